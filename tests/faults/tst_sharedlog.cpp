// Runs that share a log directory, a history table of another shape and marks that no longer
// hold, end to end through build/unify-run: a report still pending belongs to its run until
// that run ends, a settling judges only the reports of its own database, and a run on records
// that are gone changes nothing.

#include "Footprint.h"
#include "KillDriver.h"
#include "TestDatabase.h"

#include <QtTest>

#include <QStringDecoder>
#include <QStringEncoder>

#include <csignal>
#include <sys/types.h>

namespace {

QStringList baseArguments(const TestDatabase &db, const QString &logDir)
{
    return {QStringLiteral("--windows-dir"), db.settingsDir(), QStringLiteral("--log-dir"), logDir};
}

QStringList runArguments(const TestDatabase &db, const QString &logDir, int principal, const QList<int> &duplicates)
{
    QStringList codes;
    for (int code : duplicates)
        codes << QString::number(code);
    return baseArguments(db, logDir)
        + QStringList{QStringLiteral("--kind"), QStringLiteral("persons"), QStringLiteral("--principal"),
                      QString::number(principal), QStringLiteral("--duplicates"), codes.join(u',')};
}

QString describe(const RunnerResult &run)
{
    return QStringLiteral("exit %1\n%2\n%3").arg(run.exitCode).arg(run.output.join(u'\n'), run.errors);
}

/// Every file of the directory, hidden pending reports included, sorted.
QStringList filesIn(const QString &dir)
{
    QStringList files = ReportFolderFiles(dir);
    files.sort();
    return files;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The history's reports as the bytes they were written from (text columns read back as
/// Windows-1252, blanks that pad fixed text dropped).
QList<QByteArray> historyReports(TestDatabase &db)
{
    QList<QByteArray> reports;
    for (const QVariantList &row : db.rows(QStringLiteral("SELECT UNI_LOG FROM UNIFICACAO"))) {
        const QVariant &log = row.value(0);
        QByteArray bytes = log.typeId() == QMetaType::QByteArray ? log.toByteArray()
                                                                 : QStringEncoder("windows-1252")(log.toString());
        while (bytes.endsWith(' '))
            bytes.chop(1);
        reports << bytes;
    }
    return reports;
}

/// The first persons of a fixture database by code.
QList<int> personCodes(TestDatabase &db, int count)
{
    QList<int> codes;
    for (const QVariantList &row : db.rows(
             QStringLiteral("SELECT FIRST %1 PES_CODIGO FROM PESSOA WHERE PES_TIPO = '1' ORDER BY PES_CODIGO").arg(count)))
        codes << row.value(0).toInt();
    return codes;
}

/// unify-run stopped at --pause-at with its report pending, until it is resumed or killed.
class PausedRun {
public:
    explicit PausedRun(const QStringList &arguments)
    {
        m_process.setProcessEnvironment(killableChildEnvironment(m_lockDir.path()));
        m_process.start(unifyRunProgram(), arguments);
    }
    ~PausedRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    /// Waits until the run says it has paused; false when it ended or took too long.
    bool waitUntilPaused()
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000) {
            if (m_process.canReadLine()) {
                const QString line = QString::fromLocal8Bit(m_process.readLine()).trimmed();
                m_output << line;
                if (line.startsWith(QLatin1String("paused: ")))
                    return true;
                continue;
            }
            if (m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(100);
        }
        return false;
    }
    /// Lets the run go on and waits for its end; its exit code.
    int resume()
    {
        m_process.write("\n");
        m_process.closeWriteChannel();
        m_process.waitForFinished(60000);
        readRest();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    /// Ends the run as a crash or a power cut would.
    void kill()
    {
        ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL);
        m_process.waitForFinished(10000);
        readRest();
    }
    QStringList output() const { return m_output; }
    QString describe() const { return m_output.join(u'\n') + u'\n' + m_errors; }

private:
    void readRest()
    {
        for (const QByteArray &line : m_process.readAllStandardOutput().split('\n'))
            if (!line.isEmpty())
                m_output << QString::fromLocal8Bit(line);
        m_errors += QString::fromLocal8Bit(m_process.readAllStandardError());
    }

    QTemporaryDir m_lockDir; // before the process: it outlives it
    QProcess m_process;
    QStringList m_output;
    QString m_errors;
};

const QString FailureLine = QStringLiteral("Erro!: Ocorreu um erro ao tentar eliminar duplicidades");

} // namespace

class SharedLogTest : public QObject {
    Q_OBJECT

private slots:
    void settlingLeavesTheReportOfARunStillGoing();
    void settlingOnAnotherDatabaseLeavesACommittedReport();
    void historyLogOfAnotherTypeKeepsAKilledRunsReport_data();
    void historyLogOfAnotherTypeKeepsAKilledRunsReport();
    void marksThatNoLongerHoldChangeNothing_data();
    void marksThatNoLongerHoldChangeNothing();
};

void SharedLogTest::settlingLeavesTheReportOfARunStillGoing()
{
    // Two workstations on one database, one log directory: the second starts while the first
    // has its report pending and its commit to come.
    if (!serverAvailable())
        QSKIP("no Firebird server on loopback for two processes on one database");
    TestDatabaseOptions options;
    options.persons = 40;
    ServerTestDatabase db(options);
    const QList<int> codes = personCodes(db, 3);

    PausedRun first(runArguments(db, db.logDir(), codes[0], {codes[1], codes[2]})
                    + QStringList{QStringLiteral("--pause-at"), QStringLiteral("before-commit")});
    QVERIFY2(first.waitUntilPaused(), qPrintable(first.describe()));
    const QStringList pending = filesIn(db.logDir());
    QCOMPARE(pending.size(), 1);
    QVERIFY2(pending.first().endsWith(QLatin1String(".log.pendente")), qPrintable(pending.first()));

    const RunnerResult second = runUnifyRun(baseArguments(db, db.logDir()) + QStringList{"--settle-only"}, std::nullopt);
    QVERIFY2(second.exitCode == 0, qPrintable(describe(second)));
    QCOMPARE(filesIn(db.logDir()), pending);

    QCOMPARE(first.resume(), 0);
    QVERIFY2(first.output().contains(QStringLiteral("result: unified")), qPrintable(first.describe()));
    const QStringList files = filesIn(db.logDir());
    QCOMPARE(files, QStringList{pending.first().mid(1).chopped(QStringLiteral(".pendente").size())});
    QCOMPARE(historyReports(db), QList<QByteArray>{readFile(QDir(db.logDir()).filePath(files.first()))});
}

void SharedLogTest::settlingOnAnotherDatabaseLeavesACommittedReport()
{
    TestDatabaseOptions options;
    options.persons = 40;
    TestDatabase mine(options);
    TestDatabase other(options);
    const QList<int> codes = personCodes(mine, 3);

    // Killed between its commit and the naming of its report.
    {
        PausedRun run(runArguments(mine, mine.logDir(), codes[0], {codes[1], codes[2]})
                      + QStringList{QStringLiteral("--pause-at"), QStringLiteral("after-commit")});
        QVERIFY2(run.waitUntilPaused(), qPrintable(run.describe()));
        run.kill();
    }
    const QStringList pending = filesIn(mine.logDir());
    QCOMPARE(pending.size(), 1);
    const QByteArray bytes = readFile(QDir(mine.logDir()).filePath(pending.first()));
    QCOMPARE(historyReports(mine), QList<QByteArray>{bytes});

    // The program started on another database that shares the log directory.
    const RunnerResult elsewhere =
        runUnifyRun(baseArguments(other, mine.logDir()) + QStringList{"--settle-only"}, std::nullopt);
    QVERIFY2(elsewhere.exitCode == 0, qPrintable(describe(elsewhere)));
    QCOMPARE(filesIn(mine.logDir()), pending);

    // Started again on its own database, it names the report.
    const RunnerResult again = runUnifyRun(baseArguments(mine, mine.logDir()) + QStringList{"--settle-only"}, std::nullopt);
    QVERIFY2(again.exitCode == 0, qPrintable(describe(again)));
    const QString name = pending.first().mid(1).chopped(QStringLiteral(".pendente").size());
    QCOMPARE(filesIn(mine.logDir()), QStringList{name});
    QCOMPARE(readFile(QDir(mine.logDir()).filePath(name)), bytes);
}

void SharedLogTest::historyLogOfAnotherTypeKeepsAKilledRunsReport_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("fixed text") << "CHAR(4000)";
    QTest::newRow("binary blob") << "BLOB SUB_TYPE 0 SEGMENT SIZE 80";
}

void SharedLogTest::historyLogOfAnotherTypeKeepsAKilledRunsReport()
{
    QFETCH(QString, type);
    TestDatabaseOptions options;
    options.persons = 40;
    TestDatabase db(options);
    db.exec(QStringLiteral("CREATE TABLE UNIFICACAO (UNI_DATA DATE, UNI_HORA TIME, UNI_LOG %1, "
                           "USU_CODIGO SMALLINT, UNI_TABELA CHAR(1))")
                .arg(type));
    db.exec(QStringLiteral("GRANT ALL ON UNIFICACAO TO USER %1").arg(db.user()));
    const QList<int> codes = personCodes(db, 3);

    {
        PausedRun run(runArguments(db, db.logDir(), codes[0], {codes[1], codes[2]})
                      + QStringList{QStringLiteral("--pause-at"), QStringLiteral("after-commit"),
                                    QStringLiteral("--operator-name"), QStringLiteral("JOSÉ")});
        QVERIFY2(run.waitUntilPaused(), qPrintable(run.describe()));
        run.kill();
    }
    const QStringList pending = filesIn(db.logDir());
    QCOMPARE(pending.size(), 1);
    const QByteArray bytes = readFile(QDir(db.logDir()).filePath(pending.first()));
    QVERIFY(bytes.contains("  Usu\xE1rio: JOS\xC9\r\n"));
    // The history holds the report's Windows-1252 bytes, whatever the column's type.
    QCOMPARE(historyReports(db), QList<QByteArray>{bytes});

    const RunnerResult again = runUnifyRun(baseArguments(db, db.logDir()) + QStringList{"--settle-only"}, std::nullopt);
    QVERIFY2(again.exitCode == 0, qPrintable(describe(again)));
    const QString name = pending.first().mid(1).chopped(QStringLiteral(".pendente").size());
    QCOMPARE(filesIn(db.logDir()), QStringList{name});
    QCOMPARE(readFile(QDir(db.logDir()).filePath(name)), bytes);
}

void SharedLogTest::marksThatNoLongerHoldChangeNothing_data()
{
    QTest::addColumn<QString>("gone");
    QTest::newRow("principal unified elsewhere") << "principal";
    QTest::newRow("duplicate deleted elsewhere") << "duplicate";
}

void SharedLogTest::marksThatNoLongerHoldChangeNothing()
{
    // A database without foreign keys, as some installations have it: nothing in it stops a
    // reference to a record that is gone.
    QFETCH(QString, gone);
    TestDatabaseOptions options;
    options.persons = 40;
    options.lancPerPerson = 3;
    TestDatabase db(options);
    for (const QVariantList &key : db.rows(QStringLiteral(
             "SELECT TRIM(RDB$RELATION_NAME), TRIM(RDB$CONSTRAINT_NAME) FROM RDB$RELATION_CONSTRAINTS "
             "WHERE RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'")))
        db.exec(QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2").arg(key[0].toString(), key[1].toString()));

    const QList<int> codes = personCodes(db, 3);
    const int principal = codes[0];
    const QList<int> duplicates{codes[1], codes[2]};
    // The marks, made while every record was there.
    auto keyOf = [&](int code) {
        const QString name = db.scalar(QStringLiteral("SELECT PES_NOME FROM PESSOA WHERE PES_CODIGO = %1").arg(code)).toString();
        return QString::number(code) + QStringLiteral(" - ") + name.trimmed();
    };
    QStringList arguments = baseArguments(db, db.logDir())
        + QStringList{QStringLiteral("--kind"), QStringLiteral("persons"), QStringLiteral("--principal-key"), keyOf(principal)};
    for (int code : duplicates)
        arguments << QStringLiteral("--duplicate-key") << keyOf(code);

    // Since then another workstation unified the principal into someone else, or deleted the
    // second duplicate.
    if (gone == QLatin1String("principal"))
        db.exec(QStringLiteral("DELETE FROM PESSOA WHERE PES_CODIGO = %1").arg(principal));
    else
        db.exec(QStringLiteral("DELETE FROM PESSOA WHERE PES_CODIGO = %1").arg(duplicates[1]));

    auto footprint = [&] {
        return readFootprint([&](const QString &sql) { return db.rows(sql); }, db.logDir(), principal, duplicates);
    };
    const Footprint before = footprint();
    const RunnerResult run = runUnifyRun(arguments, std::nullopt);
    QVERIFY2(run.exitCode == 1, qPrintable(describe(run)));
    QVERIFY2(run.output.contains(QStringLiteral("result: failed")), qPrintable(describe(run)));
    QVERIFY2(run.errors.contains(FailureLine), qPrintable(describe(run)));

    QString why;
    const RunOutcome outcome = classifyRun(before, footprint(), db.logDir(), why);
    QVERIFY2(outcome == RunOutcome::Nothing, qPrintable(outcomeName(outcome) + QStringLiteral(": ") + why));
    QVERIFY(filesIn(db.logDir()).isEmpty());
}

QTEST_GUILESS_MAIN(SharedLogTest)
#include "tst_sharedlog.moc"
