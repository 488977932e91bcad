// The start-up sequence with stand-in objects, and the application object's error dialog and
// request to end, on the offscreen platform.

#include "Application.h"
#include "CommandLine.h"
#include "DataAccess.h"
#include "MessageBoxes.h"
#include "Settings.h"
#include "Startup.h"
#include "WindowState.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace {

/// The four process-wide references of the stand-ins.
QObject *FakeMain = nullptr;
// Each is set by its object's allocate step and deleted and nulled by destroyObjects. Tests check
// them for null to prove nothing was built.
QObject *FakeDM = nullptr;
QObject *FakeConf = nullptr;
QObject *FakeLog = nullptr;

/// Records every step in order.
struct Journal {
    // Tests compare the whole list against an expected sequence, so both the order and the absence
    // of steps are checked.
    QStringList entries;
    void add(const QString &e) { entries.append(e); }
};

/// Counts how often a widget was shown.
class ShowCounter : public QObject {
public:
    int shows = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Show)
            ++shows;
        // Returning false only observes the event; the widget still receives its show event.
        return false;
    }
};

/// A gate like the support-code dialog: closing it while the main window is hidden asks the
/// application to end.
class FakeGate : public QDialog {
public:
    explicit FakeGate(QWidget *mainWindow) : m_main(mainWindow) { setWindowTitle(QStringLiteral("Portão")); }
    // The base done closes the dialog first. A main window that is hidden, or already deleted (the
    // QPointer is then null), turns the close into a request to end.
    void done(int r) override
    {
        QDialog::done(r);
        if (!m_main || !m_main->isVisible())
            RequestTerminate();
    }

private:
    QPointer<QWidget> m_main;
};

/// Steps over stand-ins; every call is journaled. Each object's handler checks its reference.
StartupSteps fakeSteps(Journal &j, std::optional<quint64> otherInstance = std::nullopt, bool locked = true)
{
    StartupSteps s;
    s.acquireInstanceLock = [&j, locked] {
        j.add(QStringLiteral("lock"));
        return locked;
    };
    s.findRunningInstance = [&j, otherInstance] {
        j.add(QStringLiteral("find"));
        return otherInstance;
    };
    s.informAlreadyOpen = [&j](const QString &text) { j.add(QStringLiteral("inform:") + text); };
    s.bringToFront = [&j](quint64 w) { j.add(QStringLiteral("front:%1").arg(w)); };
    s.pause = [&j](int ms) { j.add(QStringLiteral("pause:%1").arg(ms)); };
    s.checkSettings = [&j] {
        j.add(QStringLiteral("settings"));
        return true;
    };
    s.setApplicationTitle = [&j] { j.add(QStringLiteral("title")); };
    auto object = [&j](const QString &name, QObject **ref) {
        return StartupObject{name,
                             [&j, name, ref] {
                                 *ref = new QObject;
                                 j.add(QStringLiteral("allocate:") + name);
                             },
                             [&j, name, ref] {
                                 j.add(QStringLiteral("create:%1:%2").arg(name, *ref ? "set" : "unset"));
                             }};
    };
    s.objects = {object(QStringLiteral("FMain"), &FakeMain), object(QStringLiteral("DM"), &FakeDM),
                 object(QStringLiteral("FConfUsuario"), &FakeConf), object(QStringLiteral("FLog"), &FakeLog)};
    // FConfUsuario and FLog get no create step, so only their allocation is journaled.
    s.objects[2].create = {};
    s.objects[3].create = {};
    s.showError = [&j](std::exception_ptr e) { j.add(QStringLiteral("error:") + DefaultErrorText(e)); };
    s.showGate = [&j] { j.add(QStringLiteral("gate")); };
    s.runEventLoop = [&j] {
        j.add(QStringLiteral("loop"));
        return 0;
    };
    s.destroyObjects = [&j] {
        // Deleted in the reverse of allocation order and nulled, so later checks of the references
        // see nothing left over.
        for (QObject **ref : {&FakeLog, &FakeConf, &FakeDM, &FakeMain}) {
            delete *ref;
            *ref = nullptr;
        }
        j.add(QStringLiteral("destroy"));
    };
    return s;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void orderAndReferences();
    void creationErrorIsShownAndStartupGoesOn();
    void allocationErrorIsNotCaught();
    void unusableSettingsEndTheStartBeforeAnythingIsBuilt();
    void refusedWhenAWindowHasTheTitle();
    void refusedWhenAnotherStartHoldsTheLock_data();
    void refusedWhenAnotherStartHoldsTheLock();

    void gateCancelEndsWithoutTheMainWindow();
    void gateAcceptedShowsTheMainWindow();
    void requestDuringCreationEndsTheGateAtOnce();
    void requestWhileTheLoopRuns();

    void errorEscapingAnEventHandler();
    void defaultErrorText_data();
    void defaultErrorText();
    void applicationWindowCarriesTheTitle();

    void commandLine_data();
    void commandLine();

private:
    QStringList m_errors;
    QList<MessageRequest> m_messages;
};

void TestStartup::init()
{
    // Called here and in cleanup so each test starts from the same window state.
    resetWindowState();
    m_errors.clear();
    m_messages.clear();
    // Default errors are collected in m_errors instead of being shown as dialogs.
    SetDefaultErrorRecorder([this](const QString &text) { m_errors.append(text); });
    // Every message request is recorded and answered with 1 without any dialog opening.
    SetMessageResponder([this](const MessageRequest &r) {
        m_messages.append(r);
        return 1;
    });
}

void TestStartup::cleanup()
{
    resetWindowState();
}

void TestStartup::orderAndReferences()
{
    Journal j;
    // The sequence is lock, find, settings and title, then each object's allocate and any create
    // in order, then the gate, the loop and destroy.
    QCOMPARE(RunStartup(fakeSteps(j)), 0);
    QCOMPARE(j.entries, (QStringList{"lock", "find", "settings", "title", "allocate:FMain", "create:FMain:set",
                                     "allocate:DM", "create:DM:set", "allocate:FConfUsuario", "allocate:FLog",
                                     "gate", "loop", "destroy"}));
}

void TestStartup::creationErrorIsShownAndStartupGoesOn()
{
    Journal j;
    StartupSteps s = fakeSteps(j);
    // An exception from a create step is shown through showError and start-up continues with the
    // next object. The journal holds the exception's message text.
    s.objects[0].create = [] { throw std::runtime_error("Configuração inválida"); };
    s.objects[1].create = [] { throw db::DbError(QStringLiteral("unavailable database"), 335544375); };
    QCOMPARE(RunStartup(s), 0);
    QCOMPARE(j.entries, (QStringList{"lock", "find", "settings", "title", "allocate:FMain",
                                     "error:Configuração inválida", "allocate:DM", "error:unavailable database",
                                     "allocate:FConfUsuario", "allocate:FLog", "gate", "loop", "destroy"}));
}

void TestStartup::allocationErrorIsNotCaught()
{
    Journal j;
    StartupSteps s = fakeSteps(j);
    s.objects[1].allocate = [] { throw std::runtime_error("client library missing"); };
    // An exception from an allocate step is not caught and leaves RunStartup, so the gate never
    // comes.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, RunStartup(s));
    QVERIFY(!j.entries.contains(QStringLiteral("gate")));
    s.destroyObjects();
}

void TestStartup::unusableSettingsEndTheStartBeforeAnythingIsBuilt()
{
    // The settings were told to be unusable: no window, no connection, no gate whose every OK
    // would only repeat the error; the process ends with a code that says it failed.
    Journal j;
    StartupSteps s = fakeSteps(j);
    s.checkSettings = [&j] {
        j.add(QStringLiteral("settings"));
        return false;
    };
    // The exit code must be non-zero, and the journal stops at the settings check, before the
    // title and any object.
    QCOMPARE(RunStartup(s), UnusableSettingsExitCode);
    QVERIFY(UnusableSettingsExitCode != 0);
    QCOMPARE(j.entries, (QStringList{"lock", "find", "settings"}));
    QVERIFY(!FakeMain && !FakeDM && !FakeConf && !FakeLog);
}

void TestStartup::refusedWhenAWindowHasTheTitle()
{
    Journal j;
    // The lock is held but a window is found. The result is the message and then that window to
    // the front, and the start still ends with 0.
    QCOMPARE(RunStartup(fakeSteps(j, quint64(0x2a00007))), 0);
    // The message first, then the other window to the front; nothing else at all.
    QCOMPARE(j.entries, (QStringList{"lock", "find", "inform:Este programa já está aberto.",
                                     QStringLiteral("front:%1").arg(0x2a00007)}));
    QVERIFY(!FakeMain && !FakeDM && !FakeConf && !FakeLog);
}

void TestStartup::refusedWhenAnotherStartHoldsTheLock_data()
{
    QTest::addColumn<int>("titleAfterPolls"); // -1: the other start never shows its title
    QTest::newRow("title appears") << 3;
    QTest::newRow("title never appears") << -1;
}

void TestStartup::refusedWhenAnotherStartHoldsTheLock()
{
    QFETCH(int, titleAfterPolls);
    Journal j;
    StartupSteps s = fakeSteps(j, std::nullopt, false);
    int polls = 0;
    s.findRunningInstance = [&] {
        j.add(QStringLiteral("find"));
        // With titleAfterPolls = 3, polls 0, 1 and 2 give nothing and the fourth call returns 77.
        // With -1 the first condition short-circuits and nothing is ever found.
        return titleAfterPolls >= 0 && polls++ >= titleAfterPolls ? std::optional<quint64>(77) : std::nullopt;
    };
    QCOMPARE(RunStartup(s), 0);
    // The lock was refused, so neither the title nor any object is set up, whatever the polling
    // finds.
    QVERIFY(!j.entries.contains(QStringLiteral("title")));
    QVERIFY(!FakeMain);
    QCOMPARE(j.entries.filter(QStringLiteral("inform:")).size(), 1);
    if (titleAfterPolls >= 0) {
        QCOMPARE(j.entries.last(), QStringLiteral("front:77"));
        QCOMPARE(j.entries.at(j.entries.size() - 2), QStringLiteral("inform:Este programa já está aberto."));
    } else {
        QCOMPARE(j.entries.last(), QStringLiteral("inform:Este programa já está aberto."));
        // It waited, but not for ever.
        QCOMPARE(j.entries.filter(QStringLiteral("pause:")).size(), InstanceTitleWaitMs / 100);
    }
}

void TestStartup::gateCancelEndsWithoutTheMainWindow()
{
    Journal j;
    StartupSteps s = fakeSteps(j);
    QWidget mainWindow;
    ShowCounter counter;
    mainWindow.installEventFilter(&counter);
    FakeGate gate(&mainWindow);
    s.showGate = [&] {
        // The single-shot timer fires inside exec's own loop, so the gate is rejected just as a
        // user would cancel it.
        QTimer::singleShot(0, &gate, [&] { gate.reject(); }); // Cancel
        gate.exec();
    };
    // The real loop: after the gate's request to end it returns at once with 0 instead of waiting.
    s.runEventLoop = [] { return RunEventLoop(); };
    QCOMPARE(RunStartup(s), 0);
    QVERIFY(TerminateRequested());
    // The event filter counted no show, so the main window never appeared.
    QCOMPARE(counter.shows, 0);
}

void TestStartup::gateAcceptedShowsTheMainWindow()
{
    Journal j;
    StartupSteps s = fakeSteps(j);
    QWidget mainWindow;
    FakeGate gate(&mainWindow);
    s.showGate = [&] {
        QTimer::singleShot(0, &gate, [&] {
            // Shown before accept, so FakeGate::done sees a visible main window and makes no
            // request to end.
            mainWindow.show(); // the code was accepted
            gate.accept();
        });
        gate.exec();
    };
    s.runEventLoop = [&] {
        // Closing the main window lets the real loop finish. QVERIFY inside this lambda returns
        // from the lambda only.
        QTimer::singleShot(0, &mainWindow, [&] { QVERIFY(mainWindow.isVisible()); mainWindow.close(); });
        return RunEventLoop();
    };
    QCOMPARE(RunStartup(s), 0);
    QVERIFY(!TerminateRequested());
}

void TestStartup::requestDuringCreationEndsTheGateAtOnce()
{
    // The screen-width refusal asks to end while the main window is being created: the data
    // module is still created, the gate ends at once as cancelled, the loop then ends.
    Journal j;
    StartupSteps s = fakeSteps(j);
    // Replaces FMain's create step with one that shows a message and then asks to end,
    // mid-creation.
    s.objects[0].create = [&] {
        j.add(QStringLiteral("create:FMain"));
        ShowPlainMessage(QStringLiteral("Este programa só poderá ser executado em resolução maior ou igual a 800 X 600."));
        RequestTerminate();
    };
    QWidget mainWindow;
    FakeGate gate(&mainWindow);
    int gateResult = -1;
    QElapsedTimer gateTime;
    s.showGate = [&] {
        gateTime.start();
        // Nobody presses anything; the timer only keeps a fault from hanging the test.
        QTimer::singleShot(3000, &gate, [&] { gate.reject(); });
        // The request made earlier must make exec return Rejected almost at once, well before the
        // 3 s timer.
        gateResult = gate.exec();
        j.add(QStringLiteral("gate ended"));
    };
    s.runEventLoop = [] { return RunEventLoop(); };
    QCOMPARE(RunStartup(s), 0);
    QCOMPARE(gateResult, int(QDialog::Rejected));
    QVERIFY(gateTime.elapsed() < 2000);
    // Objects after FMain are still created after the request.
    QVERIFY(j.entries.contains(QStringLiteral("create:DM:set")));
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages[0].kind, MessageKind::Plain);
    // The plain message is captioned with the application title, as recorded by the responder from
    // init.
    QCOMPARE(m_messages[0].caption, ApplicationTitle);
}

void TestStartup::requestWhileTheLoopRuns()
{
    // The request arrives after the loop has started; RunEventLoop still returns 0.
    QTimer::singleShot(0, [] { RequestTerminate(); });
    QCOMPARE(RunEventLoop(), 0);
    // A modal dialog shown after the request is ended too, as cancelled.
    QDialog later;
    QTimer::singleShot(3000, &later, [&] { later.reject(); }); // keeps a fault from hanging
    QElapsedTimer time;
    time.start();
    // The dialog returns Rejected within 2 s, so the request also cuts short dialogs opened after
    // it.
    QCOMPARE(later.exec(), int(QDialog::Rejected));
    QVERIFY(time.elapsed() < 2000);
}

void TestStartup::errorEscapingAnEventHandler()
{
    class Thrower : public QObject {
    public:
        // Throwing from event() lets the exception escape an event handler during the loop.
        bool event(QEvent *e) override
        {
            if (e->type() == QEvent::User)
                throw db::DbError(QStringLiteral("Falha na conexão"));
            return QObject::event(e);
        }
    } thrower;
    bool goneOn = false;
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    // Ten milliseconds later this ends the loop; reaching it shows the loop survived the
    // exception.
    QTimer::singleShot(10, [&] {
        goneOn = true;
        QCoreApplication::exit(0);
    });
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(goneOn);
    // Exactly one default error is recorded, holding the database error's message.
    QCOMPARE(m_errors, QStringList{QStringLiteral("Falha na conexão")});
}

void TestStartup::defaultErrorText_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("database error: its message") << 0 << QStringLiteral("Your user name and password are not defined");
    QTest::newRow("settings error: its message") << 1 << QStringLiteral("Configuração inválida: [SUPORTE] ORDEM");
    QTest::newRow("other error: its UTF-8 text") << 2 << QStringLiteral("Não foi possível");
    QTest::newRow("anything else") << 3 << QStringLiteral("Erro desconhecido.");
}

void TestStartup::defaultErrorText()
{
    QFETCH(int, kind);
    QFETCH(QString, expected);
    std::exception_ptr e;
    switch (kind) {
    case 0: e = std::make_exception_ptr(db::DbError(expected, 335544472)); break;
    case 1: e = std::make_exception_ptr(SettingsError(expected)); break;
    case 2: e = std::make_exception_ptr(std::runtime_error(expected.toStdString())); break;
    // An int is not an exception class, so it falls to the fixed text "Erro desconhecido.".
    default: e = std::make_exception_ptr(42); break;
    }
    QCOMPARE(DefaultErrorText(e), expected);
    // Showing the error goes through the recorder from init, with the same text as
    // DefaultErrorText.
    ShowDefaultError(e);
    QCOMPARE(m_errors, QStringList{expected});
}

void TestStartup::applicationWindowCarriesTheTitle()
{
    // The cast succeeds only because main builds an Application instead of a plain application
    // object.
    auto *app = qobject_cast<Application *>(QCoreApplication::instance());
    QVERIFY(app);
    app->setTitle(ApplicationTitle);
    QWidget *w = app->applicationWindow();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), ApplicationTitle);
    QVERIFY(w->internalWinId() != 0); // a native window, so other starts can find it
    // The window exists and has a native id but stays hidden.
    QVERIFY(!w->isVisible());
    QCOMPARE(ApplicationTitle, QStringLiteral(".:: Unificação de Registros ::."));
}

void TestStartup::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("windowsDir");
    QTest::addColumn<QString>("logDir");
    QTest::newRow("none") << QStringList{} << true << "" << "";
    QTest::newRow("both") << QStringList{"--windows-dir", "/w", "--log-dir", "/l"} << true << "/w" << "/l";
    QTest::newRow("equals form") << QStringList{"--log-dir=/l", "--windows-dir=/w"} << true << "/w" << "/l";
    QTest::newRow("directory with blanks") << QStringList{"--windows-dir", "/a b"} << true << "/a b" << "";
    QTest::newRow("unknown option") << QStringList{"--verbose"} << false << "" << "";
    QTest::newRow("plain argument") << QStringList{"tov.gdb"} << false << "" << "";
    // Toolkit options are refused too, since the parser sees every argument.
    QTest::newRow("toolkit option") << QStringList{"-platform", "offscreen"} << false << "" << "";
    QTest::newRow("missing directory") << QStringList{"--windows-dir"} << false << "" << "";
    // An empty directory after '=' is refused, as is a directory option given twice.
    QTest::newRow("empty directory") << QStringList{"--log-dir="} << false << "" << "";
    QTest::newRow("given twice") << QStringList{"--log-dir", "/a", "--log-dir", "/b"} << false << "" << "";
}

void TestStartup::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, ok);
    QFETCH(QString, windowsDir);
    QFETCH(QString, logDir);
    const CommandLine c = ParseCommandLine(arguments);
    QCOMPARE(c.ok, ok);
    // On a refusal only the presence of an error text is checked, not the directory fields.
    if (ok) {
        QCOMPARE(c.windowsDir, windowsDir);
        QCOMPARE(c.logDir, logDir);
    } else {
        QVERIFY(!c.error.isEmpty());
    }
}

int main(int argc, char **argv)
{
    // An Application object is needed for the error routing, the terminate request and
    // applicationWindowCarriesTheTitle.
    Application app(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
