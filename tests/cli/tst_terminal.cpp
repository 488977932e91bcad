// The real unificacao-cli at a terminal: a pseudo-terminal stands for standard input and
// standard error, as when support staff type at a remote shell. The secrets are typed without
// echo, three wrong answers end the program, and a batch shows its progress line.

#include "CliRun.h"
#include "HostData.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

/// The program with its standard input and standard error on a pseudo-terminal; its standard
/// output stays a pipe.
class TerminalRun {
public:
    TerminalRun()
    {
        if (::openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0)
            m_master = m_slave = -1;
        const int slave = m_slave;
        m_process.setChildProcessModifier([slave] {
            ::dup2(slave, STDIN_FILENO);
            ::dup2(slave, STDERR_FILENO);
        });
    }
    ~TerminalRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        if (m_master >= 0)
            ::close(m_master);
        if (m_slave >= 0)
            ::close(m_slave);
    }
    TerminalRun(const TerminalRun &) = delete;
    TerminalRun &operator=(const TerminalRun &) = delete;

    bool ok() const { return m_master >= 0; }

    void start(const QStringList &arguments)
    {
        m_process.start(cliProgram(), arguments);
        m_process.waitForStarted(10000);
    }

    /// Reads what the terminal shows until it holds the text (counted from the given place).
    bool waitFor(const QByteArray &text, qsizetype from = 0, int timeoutMs = 60000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (m_screen.indexOf(text, from) < 0) {
            if (deadline.hasExpired())
                return false;
            if (!readSome(200) && m_process.state() == QProcess::NotRunning)
                return m_screen.indexOf(text, from) >= 0;
        }
        return true;
    }

    /// Whether the terminal echoes what is typed (as it did before the program ran).
    bool echoes() const
    {
        termios settings{};
        return ::tcgetattr(m_slave, &settings) == 0 && (settings.c_lflag & ECHO);
    }

    /// Types a line at the terminal.
    void type(const QByteArray &line)
    {
        const QByteArray bytes = line + '\n';
        [[maybe_unused]] const ssize_t written = ::write(m_master, bytes.constData(), static_cast<size_t>(bytes.size()));
    }

    /// Waits for the program's end; the rest of the screen is read meanwhile.
    int finish(int timeoutMs = 120000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (m_process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            readSome(50);
            m_process.waitForFinished(50);
        }
        while (readSome(50)) {
        }
        return m_process.exitStatus() == QProcess::NormalExit && m_process.state() == QProcess::NotRunning
            ? m_process.exitCode()
            : -1;
    }

    const QByteArray &screen() const { return m_screen; }
    QByteArray output() { return m_process.readAllStandardOutput(); }

private:
    bool readSome(int timeoutMs)
    {
        pollfd fd{m_master, POLLIN, 0};
        if (::poll(&fd, 1, timeoutMs) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        m_screen.append(buffer, n);
        return true;
    }

    int m_master = -1;
    int m_slave = -1;
    QProcess m_process;
    QByteArray m_screen;
};

const QByteArray GatePrompt = "Código de liberação: ";

std::unique_ptr<TestDatabase> seededDatabase()
{
    auto db = std::make_unique<TestDatabase>();
    seedHostData(*db);
    prepareCliDatabase(*db);
    return db;
}

QStringList impactArguments(const TestDatabase &db)
{
    return QStringList{QStringLiteral("impact"), QStringLiteral("--kind"), QStringLiteral("nacionalidade"),
                       QStringLiteral("--principal"), QStringLiteral("3"), QStringLiteral("--duplicates"),
                       QStringLiteral("7")}
        + placeArguments(db);
}

} // namespace

class TestTerminal : public QObject {
    Q_OBJECT

private slots:
    void threeWrongAnswersEndTheProgram();
    void aWrongAnswerMayBeTypedAgain();
    void passwordIsTypedWithoutEcho();
    void batchShowsItsProgress();
};

void TestTerminal::threeWrongAnswersEndTheProgram()
{
    auto db = seededDatabase();
    TerminalRun run;
    QVERIFY(run.ok());
    run.start(impactArguments(*db));
    qsizetype from = 0;
    for (const QByteArray &answer : {QByteArray("111111"), QByteArray("222222"), QByteArray("333333")}) {
        QVERIFY2(run.waitFor(GatePrompt, from), run.screen().constData());
        from = run.screen().size();
        run.type(answer);
    }
    QCOMPARE(run.finish(), 3);
    const QByteArray screen = run.screen();
    QCOMPARE(screen.count(GatePrompt), 3);
    QCOMPARE(screen.count("Senha inválida!"), 3);
    QVERIFY(screen.contains("Senha inválida!\r\nCódigo de liberação recusado\r\n"));
    // Not one of the answers showed.
    for (const char *answer : {"111111", "222222", "333333"})
        QVERIFY2(!screen.contains(answer), screen.constData());
    QVERIFY(run.output().isEmpty());
}

void TestTerminal::aWrongAnswerMayBeTypedAgain()
{
    auto db = seededDatabase();
    TerminalRun run;
    QVERIFY(run.ok());
    run.start(impactArguments(*db));
    QVERIFY(run.waitFor(GatePrompt));
    run.type("000000");
    QVERIFY(run.waitFor("Senha inválida!\r\n" + GatePrompt));
    // Typed in lower case: the box raises letters, as the dialog's does.
    run.type(currentStartupCode().toLower().toUtf8());
    QCOMPARE(run.finish(), 0);
    QVERIFY(run.output().startsWith("Impacto da unificação em Nacionalidades\n"));
}

void TestTerminal::passwordIsTypedWithoutEcho()
{
    auto db = seededDatabase();
    TerminalRun run;
    QVERIFY(run.ok());
    run.start(QStringList{QStringLiteral("unify"), QStringLiteral("--kind"), QStringLiteral("profissao"),
                          QStringLiteral("--principal"), QStringLiteral("1"), QStringLiteral("--duplicates"),
                          QStringLiteral("2"), QStringLiteral("--operator"), QString::number(CliOperatorCode)}
              + placeArguments(*db));
    QVERIFY(run.waitFor(GatePrompt));
    const QByteArray code = currentStartupCode().toUtf8();
    run.type(code);
    const QByteArray passwordPrompt = "Senha do operador 8 (CARLOS): ";
    QVERIFY2(run.waitFor(passwordPrompt), run.screen().constData());
    run.type(CliOperatorPassword.toUtf8());
    QCOMPARE(run.finish(), 0);
    QVERIFY(!run.screen().contains(code));
    QVERIFY(!run.screen().contains(CliOperatorPassword.toUtf8()));
    // The line end still shows, so that what follows starts on a line of its own.
    QVERIFY(run.screen().contains(passwordPrompt + "\r\n"));
    QVERIFY(run.output().startsWith("Unificação de registros realizada com sucesso!\n"));
    // The terminal echoes again once the program has ended.
    QVERIFY(run.echoes());
}

void TestTerminal::batchShowsItsProgress()
{
    auto db = seededDatabase();
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("lote.csv")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("tipo;principal;duplicatas\nnacionalidade;3;7\nprofissao;1;2\n");
    file.close();

    TerminalRun run;
    QVERIFY(run.ok());
    run.start(QStringList{QStringLiteral("batch"), file.fileName(), QStringLiteral("--operator"), QStringLiteral("5")}
              + placeArguments(*db));
    QVERIFY(run.waitFor(GatePrompt));
    run.type(currentStartupCode().toUtf8());
    QVERIFY(run.waitFor("Senha do operador 5 (MARIA): "));
    run.type("x");
    QCOMPARE(run.finish(), 0);
    const QByteArray screen = run.screen();
    // The line is rewritten in place: back to its start, the text, the rest erased.
    QVERIFY2(screen.contains("\r0/2 linhas · 00:00:"), screen.constData());
    QVERIFY2(screen.contains(" restantes\033[K"), screen.constData());
    QVERIFY(screen.contains("\r2/2 linhas · 00:00:"));
    const QByteArray out = run.output();
    QVERIFY(out.contains("Linha 2 (nacionalidade 3 <- 7): unificada"));
    QVERIFY(out.contains("Resumo: 2 de 2 linhas unificadas, 0 com erro, 0 não executadas.\n"));
}

QTEST_GUILESS_MAIN(TestTerminal)
#include "tst_terminal.moc"
