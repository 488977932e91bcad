// The single-instance guard on a real X display: the window lookup by exact title, bringing a
// window forward, and starts of a stand-in program (guard_probe) that must be refused.

#include "Settings.h"
#include "WindowFinder.h"
#include "XTestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {
// Must match exactly, because viewableWithTitle() compares whole titles.
const QString InformationTitle = QStringLiteral("Informação");
// The same title that the probe's gate dialog sets.
const QString GateTitle = QStringLiteral("Portão de teste");
} // namespace

// Runs against its own Xvfb. Each test records the windows it creates in m_windows, and cleanup()
// destroys them after every test function.
class TestGuard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void findsAnyProgramsWindowByExactTitle_data();
    void findsAnyProgramsWindowByExactTitle();
    void noLookupWithoutAnXDisplay();
    void bringsAWindowToTheFront();
    void hiddenWindowBringsItsProgramsWindowsForward();

    void secondStartRefusedWhileTheFirstShowsOnlyItsGate();
    void anyProgramsWindowWithTheTitleRefuses();
    void simultaneousStartsDoNotBothRun();
    void gateClosedEndsTheProgram();

private:
    /// The "Informação" box of a refused start, once it is on screen.
    std::optional<xcb_window_t> waitForInformationBox();
    std::unique_ptr<DisplayProcess> startProbe(const QStringList &environment = {});

    std::unique_ptr<VirtualDisplay> m_display;
    std::unique_ptr<XClient> m_x;
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::vector<xcb_window_t> m_windows;
};

// If Xvfb is missing, the whole test case is skipped. DISPLAY is set in this process so that
// WindowFinder, called here directly, looks at the private display. QT_QPA_PLATFORM is cleared
// because its offscreen value means no display to WindowFinder.
void TestGuard::initTestCase()
{
    m_display = std::make_unique<VirtualDisplay>();
    if (!m_display->ok())
        QSKIP("Xvfb is not available");
    qputenv("DISPLAY", m_display->name().toLatin1());
    qunsetenv("QT_QPA_PLATFORM");
    m_x = std::make_unique<XClient>(m_display->name());
    QVERIFY(m_x->ok());
    m_tmp = std::make_unique<QTemporaryDir>();
}

// The client is released before the display, so the connection closes before Xvfb stops.
void TestGuard::cleanupTestCase()
{
    m_x.reset();
    m_display.reset();
}

// m_x is null when initTestCase skipped, and there is nothing to destroy then.
void TestGuard::cleanup()
{
    if (!m_x)
        return;
    for (xcb_window_t w : m_windows)
        m_x->destroyWindow(w);
    m_windows.clear();
}

// Every probe gets the same temporary directory as TMPDIR and XDG_RUNTIME_DIR. GUARD_PROBE is a
// macro holding the probe program's path.
std::unique_ptr<DisplayProcess> TestGuard::startProbe(const QStringList &environment)
{
    auto p = std::make_unique<DisplayProcess>(m_display->name(), m_tmp->path(), environment);
    p->start(QStringLiteral(GUARD_PROBE));
    return p;
}

// viewableWithTitle() is bottom first, so back() is the topmost matching box. The optional stays
// empty if none appears within waitFor's default 10 s.
std::optional<xcb_window_t> TestGuard::waitForInformationBox()
{
    std::optional<xcb_window_t> box;
    waitFor([&] {
        const auto found = m_x->viewableWithTitle(InformationTitle);
        if (!found.empty())
            box = found.back();
        return box.has_value();
    });
    return box;
}

// The kind is stored as an int and cast back to TitleKind. The rows cover mapped and unmapped
// windows and each way of carrying a title.
void TestGuard::findsAnyProgramsWindowByExactTitle_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("mapped");
    QTest::newRow("_NET_WM_NAME, mapped") << int(TitleKind::NetWmName) << true;
    QTest::newRow("_NET_WM_NAME, unmapped") << int(TitleKind::NetWmName) << false;
    QTest::newRow("WM_NAME Latin-1 only") << int(TitleKind::WmNameLatin1) << true;
    QTest::newRow("WM_NAME compound text only") << int(TitleKind::WmNameCompoundText) << false;
    QTest::newRow("WM_NAME UTF-8 only") << int(TitleKind::WmNameUtf8) << true;
}

// First confirms that no window with the title exists yet. The near misses (a trailing blank, an
// upper-case form, a different text) must not match either.
void TestGuard::findsAnyProgramsWindowByExactTitle()
{
    QFETCH(int, kind);
    QFETCH(bool, mapped);
    QVERIFY(!WindowFinder::findByTitle(ApplicationTitle));
    // Near misses are not the title.
    for (const QString &other : {ApplicationTitle + QLatin1Char(' '), ApplicationTitle.toUpper(),
                                 QStringLiteral(".:: Unificacao de Registros ::.")})
        m_windows.push_back(m_x->createWindow(other, TitleKind(kind), mapped));
    QVERIFY(!WindowFinder::findByTitle(ApplicationTitle));
    const xcb_window_t w = m_x->createWindow(ApplicationTitle, TitleKind(kind), mapped);
    m_windows.push_back(w);
    // The id found is the xcb window id itself.
    QCOMPARE(WindowFinder::findByTitle(ApplicationTitle), std::optional<WindowFinder::Id>(w));
    // The host product's window is found the same way.
    const xcb_window_t host = m_x->createWindow(QStringLiteral("KEPO - Tessaro"), TitleKind(kind), mapped);
    m_windows.push_back(host);
    QCOMPARE(WindowFinder::findByTitle(QStringLiteral("KEPO - Tessaro")), std::optional<WindowFinder::Id>(host));
}

// Setting QT_QPA_PLATFORM in this process is enough to switch off both the lookup and
// bringToFront, even while a matching window exists. After setLookupForTesting({}), the real
// lookup is back and finds the window again.
void TestGuard::noLookupWithoutAnXDisplay()
{
    m_windows.push_back(m_x->createWindow(ApplicationTitle, TitleKind::NetWmName, true));
    QVERIFY(WindowFinder::findByTitle(ApplicationTitle));
    // A program on the offscreen platform has no windows on any display to compare with.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QVERIFY(!WindowFinder::findByTitle(ApplicationTitle));
    QVERIFY(!WindowFinder::bringToFront(m_windows.back()));
    qunsetenv("QT_QPA_PLATFORM");
    // Tests can stand in for the lookup.
    WindowFinder::setLookupForTesting([](const QString &title) {
        return title == QLatin1String("KEPO - Tessaro") ? std::optional<WindowFinder::Id>(7) : std::nullopt;
    });
    QCOMPARE(WindowFinder::findByTitle(QStringLiteral("KEPO - Tessaro")), std::optional<WindowFinder::Id>(7));
    QVERIFY(!WindowFinder::findByTitle(ApplicationTitle));
    WindowFinder::setLookupForTesting({});
    QVERIFY(WindowFinder::findByTitle(ApplicationTitle));
}

// With no window manager, the stacking order changes only through explicit requests. So b, created
// later, starts above a.
void TestGuard::bringsAWindowToTheFront()
{
    const xcb_window_t a = m_x->createWindow(QStringLiteral("A"), TitleKind::NetWmName, true);
    const xcb_window_t b = m_x->createWindow(QStringLiteral("B"), TitleKind::NetWmName, true);
    m_windows = {a, b};
    QVERIFY(m_x->above(b, a));
    QVERIFY(WindowFinder::bringToFront(a));
    QVERIFY(m_x->above(a, b));
    // This id names no window on the display, so bringToFront reports false.
    QVERIFY(!WindowFinder::bringToFront(0x7ffffff0)); // no such window
}

// The dialog and the hidden window share one _NET_WM_PID, and the other window has a different
// one. Bringing the hidden window forward must raise the visible dialog above the other window and
// leave the hidden one unmapped.
void TestGuard::hiddenWindowBringsItsProgramsWindowsForward()
{
    // A program's hidden application window carries the title; its visible dialog comes
    // forward, the hidden window stays hidden.
    const quint32 pid = 424242;
    const xcb_window_t dialog = m_x->createWindow(QStringLiteral("Portão"), TitleKind::NetWmName, true, pid);
    const xcb_window_t hidden = m_x->createWindow(ApplicationTitle, TitleKind::NetWmName, false, pid);
    const xcb_window_t other = m_x->createWindow(QStringLiteral("Outro"), TitleKind::NetWmName, true, pid + 1);
    m_windows = {dialog, hidden, other};
    QVERIFY(m_x->above(other, dialog));
    QVERIFY(WindowFinder::bringToFront(hidden));
    QVERIFY(m_x->above(dialog, other));
    QVERIFY(!m_x->viewable(hidden));
}

void TestGuard::secondStartRefusedWhileTheFirstShowsOnlyItsGate()
{
    if (!haveXdotool())
        QSKIP("xdotool is not available");
    auto first = startProbe();
    QVERIFY(first->waitForLine(QStringLiteral("gate shown")));
    std::vector<xcb_window_t> gates;
    QVERIFY(waitFor([&] { return !(gates = m_x->viewableWithTitle(GateTitle)).empty(); }));
    // Only the gate is on screen; the application window that carries the title is hidden.
    QVERIFY(m_x->viewableWithTitle(ApplicationTitle).empty());
    const xcb_window_t gate = gates.front();
    // Another program's window over the gate, to see the gate come forward later.
    const xcb_window_t cover = m_x->createWindow(QStringLiteral("Cobertura"), TitleKind::NetWmName, true);
    m_windows.push_back(cover);
    QVERIFY(m_x->above(cover, gate));

    // The second start must find the first one's title on its hidden window and show the
    // information box instead of starting.
    auto second = startProbe();
    const auto box = waitForInformationBox();
    QVERIFY(box);
    QVERIFY(second->waitForLine(QStringLiteral("inform")));
    // The message comes first: the gate is still covered while it shows.
    QVERIFY(m_x->above(cover, gate));
    // Return closes the box, after which the refused start must exit with 0.
    QVERIFY(pressKey(m_display->name(), *box, QStringLiteral("Return")));
    QCOMPARE(second->waitForExit(), std::optional<int>(0));
    // Then the running instance comes forward; the refused start created nothing.
    QVERIFY(m_x->above(gate, cover));
    const QStringList said = second->lines();
    // Exactly one bring-to-front, no objects allocated, and no title set. Using indexOf with a
    // regular expression finds the first "front" line, which must come after "inform closed".
    QCOMPARE(said.filter(QStringLiteral("front ")).size(), 1);
    QVERIFY(said.filter(QStringLiteral("allocate")).isEmpty());
    QVERIFY(said.filter(QStringLiteral("title")).isEmpty());
    QVERIFY(!said.contains(QStringLiteral("gate shown")));
    QVERIFY(said.indexOf(QStringLiteral("inform closed")) < said.indexOf(QRegularExpression(QStringLiteral("front .*"))));
    // The first one is still at its gate.
    QVERIFY(!first->waitForExit(100));
}

// The matching window here is one the test made itself, titled through a Latin-1 WM_NAME. The
// refusal must still raise it above the cover.
void TestGuard::anyProgramsWindowWithTheTitleRefuses()
{
    if (!haveXdotool())
        QSKIP("xdotool is not available");
    const xcb_window_t foreign = m_x->createWindow(ApplicationTitle, TitleKind::WmNameLatin1, true);
    const xcb_window_t cover = m_x->createWindow(QStringLiteral("Cobertura"), TitleKind::NetWmName, true);
    m_windows = {foreign, cover};
    auto probe = startProbe();
    const auto box = waitForInformationBox();
    QVERIFY(box);
    QVERIFY(pressKey(m_display->name(), *box, QStringLiteral("Return")));
    QCOMPARE(probe->waitForExit(), std::optional<int>(0));
    QVERIFY(m_x->above(foreign, cover));
    QVERIFY(probe->lines().filter(QStringLiteral("allocate")).isEmpty());
}

void TestGuard::simultaneousStartsDoNotBothRun()
{
    if (!haveXdotool())
        QSKIP("xdotool is not available");
    // Each round uses its own barrier file, so a file left from an earlier round cannot release
    // the next pair at once.
    for (int round = 0; round < 5; ++round) {
        // Both starts wait at a barrier, then reach the check together.
        const QString go = m_tmp->filePath(QStringLiteral("go%1").arg(round));
        auto a = startProbe({QStringLiteral("GUARD_PROBE_GO=") + go});
        auto b = startProbe({QStringLiteral("GUARD_PROBE_GO=") + go});
        QVERIFY(a->waitForLine(QStringLiteral("ready")) && b->waitForLine(QStringLiteral("ready")));
        // Creating the file by opening it for writing releases both probes.
        QFile(go).open(QIODevice::WriteOnly);
        // A start has decided once it shows either its gate (it runs) or the information box (it
        // was refused).
        auto decided = [](DisplayProcess &p) { return p.saw(QStringLiteral("gate shown")) || p.saw(QStringLiteral("inform")); };
        QVERIFY(waitFor([&] { return decided(*a) && decided(*b); }));
        const bool aRuns = a->saw(QStringLiteral("gate shown"));
        const bool bRuns = b->saw(QStringLiteral("gate shown"));
        QVERIFY2(aRuns != bRuns, "exactly one of two simultaneous starts may run");
        DisplayProcess &refused = aRuns ? *b : *a;
        DisplayProcess &running = aRuns ? *a : *b;
        const auto box = waitForInformationBox();
        QVERIFY(box);
        QVERIFY(pressKey(m_display->name(), *box, QStringLiteral("Return")));
        QCOMPARE(refused.waitForExit(), std::optional<int>(0));
        QVERIFY(refused.lines().filter(QStringLiteral("allocate")).isEmpty());
        // The running start must still be at its gate. At the end of the round, both
        // DisplayProcess objects go out of scope and kill their programs.
        QVERIFY(!running.waitForExit(100));
        // Both end here (the running one is killed) before the next round.
    }
}

// Escape closes the gate while the main window is hidden, so the probe ends itself with code 0. A
// new start afterwards must reach its own gate.
void TestGuard::gateClosedEndsTheProgram()
{
    if (!haveXdotool())
        QSKIP("xdotool is not available");
    auto probe = startProbe();
    std::vector<xcb_window_t> gates;
    QVERIFY(waitFor([&] { return !(gates = m_x->viewableWithTitle(GateTitle)).empty(); }));
    QVERIFY(pressKey(m_display->name(), gates.front(), QStringLiteral("Escape")));
    QCOMPARE(probe->waitForExit(), std::optional<int>(0));
    QVERIFY(probe->saw(QStringLiteral("gate closed")));
    // The lock went with the process: the next start runs.
    auto next = startProbe();
    QVERIFY(next->waitForLine(QStringLiteral("gate shown")));
}

QTEST_GUILESS_MAIN(TestGuard)
#include "tst_guard.moc"
