// The real program started on a private virtual display: the command line, the support-code
// gate before the main window, a refused second start, settings that cannot be used, and a
// database that cannot be reached.

#include "Settings.h"
#include "TestDatabase.h"
#include "XTestSupport.h"

#include <QFile>
#include <QTest>

#include <algorithm>

namespace {
const QString GateTitle = QStringLiteral("Confirmação do usuário");
const QString MainTitle = QStringLiteral("KEPO - Automação Hoteleira - Tessaro");
const QString InformationTitle = QStringLiteral("Informação");
} // namespace

class TestProgram : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void commandLineRefused_data();
    void commandLineRefused();
    void commandLineRefusalOpensNoWindow();
    void gateFirstThenSecondStartRefusedThenCancelEnds();
    void unusableSettingsEndTheProgramWithoutTheGate_data();
    void unusableSettingsEndTheProgramWithoutTheGate();
    void unreachableDatabaseIsShownBeforeTheGate();

private:
    std::unique_ptr<DisplayProcess> startProgram(const TestDatabase &db);
    /// The first mapped window with the title, waiting for it as long as the program works
    /// towards it.
    std::optional<xcb_window_t> waitForWindow(DisplayProcess &program, const QString &title);
    /// Whether any top-level window is on the screen.
    bool anyViewableWindow();

    std::unique_ptr<VirtualDisplay> m_display;
    std::unique_ptr<XClient> m_x;
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::vector<xcb_window_t> m_windows;
};

void TestProgram::initTestCase()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    m_display = std::make_unique<VirtualDisplay>();
    if (m_display->ok()) {
        m_x = std::make_unique<XClient>(m_display->name());
        QVERIFY(m_x->ok());
    }
}

void TestProgram::cleanupTestCase()
{
    m_x.reset();
    m_display.reset();
}

void TestProgram::cleanup()
{
    for (xcb_window_t w : m_windows)
        m_x->destroyWindow(w);
    m_windows.clear();
}

std::unique_ptr<DisplayProcess> TestProgram::startProgram(const TestDatabase &db)
{
    auto p = std::make_unique<DisplayProcess>(m_display->name(), m_tmp->path());
    p->start(QStringLiteral(UNIFICACAO), {QStringLiteral("--windows-dir"), db.settingsDir(),
                                          QStringLiteral("--log-dir"), db.logDir()});
    return p;
}

std::optional<xcb_window_t> TestProgram::waitForWindow(DisplayProcess &program, const QString &title)
{
    // Generous: an embedded attach that fails can take seconds while other processes use the
    // engine's lock files. Bounded by the program's work, not the clock: a sanitizer build's
    // first window takes about 7 s on a quiet machine and over 30 s on one loaded four times over.
    std::optional<xcb_window_t> found;
    waitForProgram(
        program,
        [&] {
            const auto all = m_x->viewableWithTitle(title);
            if (!all.empty())
                found = all.front();
            return found.has_value();
        },
        30000);
    return found;
}

bool TestProgram::anyViewableWindow()
{
    const std::vector<xcb_window_t> windows = m_x->stacking();
    return std::any_of(windows.begin(), windows.end(), [&](xcb_window_t w) { return m_x->viewable(w); });
}

void TestProgram::commandLineRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown option") << QStringList{"--bogus"} << "Argumento desconhecido: --bogus";
    QTest::newRow("plain argument") << QStringList{"tov.gdb"} << "Argumento desconhecido: tov.gdb";
    QTest::newRow("missing directory") << QStringList{"--windows-dir"} << "Falta o diretório depois de --windows-dir";
}

void TestProgram::commandLineRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(UNIFICACAO), arguments);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 2);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QVERIFY2(err.contains(message), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("--windows-dir")) && err.contains(QStringLiteral("--log-dir")), qPrintable(err));
}

void TestProgram::commandLineRefusalOpensNoWindow()
{
    // With a display at hand the refusal still opens no window: one captioned with the
    // application title would make a real start refuse itself as already open.
    if (!m_display->ok())
        QSKIP("Xvfb is not available");
    DisplayProcess p(m_display->name(), m_tmp->path());
    p.start(QStringLiteral(UNIFICACAO), {QStringLiteral("--verbose")});
    bool windowSeen = false;
    waitForProgram(p, [&] {
        windowSeen = windowSeen || anyViewableWindow();
        return p.waitForExit(0).has_value();
    });
    QVERIFY(!windowSeen);
    QCOMPARE(p.waitForExit(0), std::optional<int>(2));
    const QString err = QString::fromLocal8Bit(p.standardError());
    QVERIFY2(err.contains(QStringLiteral("Argumento desconhecido: --verbose")), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("Uso: unificacao [--windows-dir")), qPrintable(err));
}

void TestProgram::gateFirstThenSecondStartRefusedThenCancelEnds()
{
    if (!m_display->ok() || !haveXdotool())
        QSKIP("Xvfb or xdotool is not available");
    TestDatabaseOptions options;
    options.persons = 50;
    TestDatabase db(options);
    auto first = startProgram(db);
    const auto gate = waitForWindow(*first, GateTitle);
    QVERIFY2(gate, first->standardError().constData());
    // Only the gate: no error dialog, and the main window is held back.
    QVERIFY(m_x->viewableWithTitle(MainTitle).empty());
    QVERIFY(m_x->viewableWithTitle(ApplicationTitle).empty());

    const xcb_window_t cover = m_x->createWindow(QStringLiteral("Cobertura"), TitleKind::NetWmName, true);
    m_windows.push_back(cover);
    auto second = startProgram(db);
    const auto box = waitForWindow(*second, InformationTitle);
    QVERIFY(box);
    QVERIFY(m_x->above(cover, *gate)); // the message first
    QVERIFY(pressKey(m_display->name(), *box, QStringLiteral("Return")));
    QCOMPARE(second->waitForExit(), std::optional<int>(0));
    QVERIFY(m_x->above(*gate, cover)); // then the running instance to the front

    // Esc at the gate ends the program; the main window never appears.
    QVERIFY(pressKey(m_display->name(), *gate, QStringLiteral("Escape")));
    bool mainSeen = false;
    QVERIFY(waitForProgram(*first, [&] {
        mainSeen = mainSeen || !m_x->viewableWithTitle(MainTitle).empty();
        return first->waitForExit(0).has_value();
    }));
    QCOMPARE(first->waitForExit(), std::optional<int>(0));
    QVERIFY(!mainSeen);
    // The data module did connect (after the main window's creation read the configuration).
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'UNIFICACAO'"))
                 .toInt(),
             1);
}

void TestProgram::unusableSettingsEndTheProgramWithoutTheGate_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: a dangling symbolic link in the file's place
    QTest::addColumn<QString>("named");      // what the message must name besides the file
    QTest::addColumn<QString>("secret");     // what it must never show

    const QByteArray bd = "[BD]\r\nUSUARIO=tov\r\nSENHA=Segredo9\r\n";
    const QByteArray support = "[SUPORTE]\r\nMULT_HORA=3\r\nSOMA_HORA=5\r\nMULT_DIA=2\r\nSOMA_DIA=40\r\n"
                               "MULT_MES=9\r\nSOMA_MES=100\r\nORDEM=DMH\r\n";
    QTest::newRow("a value that cannot be used")
        << bd + support + "PERMUTACAO=5432X0\r\n" << "[SUPORTE] PERMUTACAO" << "5432X0";
    QTest::newRow("a key missing from [SUPORTE]") << bd + support << "[SUPORTE] PERMUTACAO" << "Segredo9";
    QTest::newRow("a misspelled key in [SUPORTE]")
        << bd + support + "PERMUTASAO=543210\r\n" << "[SUPORTE] PERMUTASAO" << "543210";
    QTest::newRow("a dangling symbolic link") << QByteArray() << "unificacao.ini" << "Segredo9";
}

void TestProgram::unusableSettingsEndTheProgramWithoutTheGate()
{
    if (!m_display->ok() || !haveXdotool())
        QSKIP("Xvfb or xdotool is not available");
    QFETCH(QByteArray, content);
    QFETCH(QString, named);
    QFETCH(QString, secret);
    TestDatabase db;
    const QString settings = db.settingsDir() + QStringLiteral("/unificacao.ini");
    QVERIFY(QFile::remove(settings));
    if (content.isEmpty()) {
        QVERIFY(QFile::link(db.settingsDir() + QStringLiteral("/gone.ini"), settings));
    } else {
        QFile file(settings);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }

    auto program = startProgram(db);
    // The error, captioned with the application title, and nothing else...
    const auto error = waitForWindow(*program, ApplicationTitle);
    QVERIFY(error);
    QVERIFY(pressKey(m_display->name(), *error, QStringLiteral("Return")));
    // ...then the end, with a code that says the start failed; the gate never comes up.
    bool gateSeen = false;
    waitForProgram(*program, [&] {
        gateSeen = gateSeen || !m_x->viewableWithTitle(GateTitle).empty();
        return program->waitForExit(0).has_value();
    });
    QVERIFY(!gateSeen);
    const std::optional<int> code = program->waitForExit(0);
    QVERIFY(code.has_value());
    QCOMPARE(*code, 1);
    // Told on standard error too, naming the file and the key but not the value.
    const QString err = QString::fromLocal8Bit(program->standardError());
    QVERIFY2(err.contains(settings) && err.contains(named), qPrintable(err));
    QVERIFY2(!err.contains(secret), qPrintable(err));
    // Nothing reached the database.
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'UNIFICACAO'"))
                 .toInt(),
             0);
}

void TestProgram::unreachableDatabaseIsShownBeforeTheGate()
{
    if (!m_display->ok() || !haveXdotool())
        QSKIP("Xvfb or xdotool is not available");
    TestDatabase db;
    db.writeKepoIni(QStringLiteral("[BD]\r\nNOMSER=\r\nCAMBD=%1nowhere/\r\n").arg(db.dir()));
    auto program = startProgram(db);
    // The default error dialog (captioned with the application title) comes first...
    const auto error = waitForWindow(*program, ApplicationTitle);
    QVERIFY(error);
    QVERIFY(m_x->viewableWithTitle(GateTitle).empty());
    QVERIFY(pressKey(m_display->name(), *error, QStringLiteral("Return")));
    // ...and start-up goes on to the gate.
    const auto gate = waitForWindow(*program, GateTitle);
    QVERIFY(gate);
    QVERIFY(pressKey(m_display->name(), *gate, QStringLiteral("Escape")));
    QCOMPARE(program->waitForExit(30000), std::optional<int>(0));
}

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
