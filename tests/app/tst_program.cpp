// The real program started on a private virtual display: the command line, the support-code
// gate before the main window, a refused second start, and a database that cannot be reached.

#include "Settings.h"
#include "TestDatabase.h"
#include "XTestSupport.h"

#include <QTest>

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
    void commandLineRefusalShowsAPlainMessage();
    void gateFirstThenSecondStartRefusedThenCancelEnds();
    void unreachableDatabaseIsShownBeforeTheGate();

private:
    std::unique_ptr<DisplayProcess> startProgram(const TestDatabase &db);
    /// The first mapped window with the title, waiting for it.
    std::optional<xcb_window_t> waitForWindow(const QString &title);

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

std::optional<xcb_window_t> TestProgram::waitForWindow(const QString &title)
{
    // Generous: an embedded attach that fails can take seconds while other processes use the
    // engine's lock files.
    std::optional<xcb_window_t> found;
    waitFor(
        [&] {
            const auto all = m_x->viewableWithTitle(title);
            if (!all.empty())
                found = all.front();
            return found.has_value();
        },
        30000);
    return found;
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

void TestProgram::commandLineRefusalShowsAPlainMessage()
{
    if (!m_display->ok() || !haveXdotool())
        QSKIP("Xvfb or xdotool is not available");
    DisplayProcess p(m_display->name(), m_tmp->path());
    p.start(QStringLiteral(UNIFICACAO), {QStringLiteral("--verbose")});
    // The plain message is captioned with the application title.
    const auto box = waitForWindow(ApplicationTitle);
    QVERIFY(box);
    QVERIFY(pressKey(m_display->name(), *box, QStringLiteral("Return")));
    QCOMPARE(p.waitForExit(), std::optional<int>(2));
}

void TestProgram::gateFirstThenSecondStartRefusedThenCancelEnds()
{
    if (!m_display->ok() || !haveXdotool())
        QSKIP("Xvfb or xdotool is not available");
    TestDatabaseOptions options;
    options.persons = 50;
    TestDatabase db(options);
    auto first = startProgram(db);
    const auto gate = waitForWindow(GateTitle);
    QVERIFY2(gate, first->standardError().constData());
    // Only the gate: no error dialog, and the main window is held back.
    QVERIFY(m_x->viewableWithTitle(MainTitle).empty());
    QVERIFY(m_x->viewableWithTitle(ApplicationTitle).empty());

    const xcb_window_t cover = m_x->createWindow(QStringLiteral("Cobertura"), TitleKind::NetWmName, true);
    m_windows.push_back(cover);
    auto second = startProgram(db);
    const auto box = waitForWindow(InformationTitle);
    QVERIFY(box);
    QVERIFY(m_x->above(cover, *gate)); // the message first
    QVERIFY(pressKey(m_display->name(), *box, QStringLiteral("Return")));
    QCOMPARE(second->waitForExit(), std::optional<int>(0));
    QVERIFY(m_x->above(*gate, cover)); // then the running instance to the front

    // Esc at the gate ends the program; the main window never appears.
    QVERIFY(pressKey(m_display->name(), *gate, QStringLiteral("Escape")));
    bool mainSeen = false;
    QVERIFY(waitFor([&] {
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

void TestProgram::unreachableDatabaseIsShownBeforeTheGate()
{
    if (!m_display->ok() || !haveXdotool())
        QSKIP("Xvfb or xdotool is not available");
    TestDatabase db;
    db.writeKepoIni(QStringLiteral("[BD]\r\nNOMSER=\r\nCAMBD=%1nowhere/\r\n").arg(db.dir()));
    auto program = startProgram(db);
    // The default error dialog (captioned with the application title) comes first...
    const auto error = waitForWindow(ApplicationTitle);
    QVERIFY(error);
    QVERIFY(m_x->viewableWithTitle(GateTitle).empty());
    QVERIFY(pressKey(m_display->name(), *error, QStringLiteral("Return")));
    // ...and start-up goes on to the gate.
    const auto gate = waitForWindow(GateTitle);
    QVERIFY(gate);
    QVERIFY(pressKey(m_display->name(), *gate, QStringLiteral("Escape")));
    QCOMPARE(program->waitForExit(30000), std::optional<int>(0));
}

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
