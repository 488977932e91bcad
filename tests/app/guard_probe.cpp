// A stand-in for the program in the single-instance tests: the real application object,
// start-up lock, window lookup, message and bring-to-front, with light objects in place of the
// windows and the data module, and a small gate dialog. Every step is printed on standard
// output, one line each, so the test can tell what a start did.

#include "Application.h"
#include "InstanceLock.h"
#include "MessageBoxes.h"
#include "Settings.h"
#include "Startup.h"
#include "WindowFinder.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QVBoxLayout>

#include <cstdio>

namespace {

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QPointer<QWidget> mainWindow;
QPointer<QDialog> gate;

/// Closing the gate while the main window is hidden ends the program, as the real gate does.
class ProbeGate : public QDialog {
public:
    ProbeGate()
    {
        setWindowTitle(QStringLiteral("Portão de teste"));
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("portão"), this));
        resize(200, 80);
    }
    void done(int r) override
    {
        QDialog::done(r);
        say(QStringLiteral("gate closed"));
        if (!mainWindow || !mainWindow->isVisible())
            RequestTerminate();
    }
};

} // namespace

int main(int argc, char **argv)
{
    Application app(argc, argv);
    StartupSteps steps;
    steps.acquireInstanceLock = [] {
        const bool locked = InstanceLock::tryAcquire();
        say(locked ? QStringLiteral("lock taken") : QStringLiteral("lock held elsewhere"));
        return locked;
    };
    steps.findRunningInstance = [] { return WindowFinder::findByTitle(ApplicationTitle); };
    steps.informAlreadyOpen = [](const QString &text) {
        say(QStringLiteral("inform"));
        InformationDialog(text);
        say(QStringLiteral("inform closed"));
    };
    steps.bringToFront = [](quint64 w) {
        say(QStringLiteral("front %1 %2").arg(w).arg(WindowFinder::bringToFront(w) ? "ok" : "failed"));
    };
    steps.pause = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
    steps.setApplicationTitle = [&app] {
        app.setTitle(ApplicationTitle);
        say(QStringLiteral("title %1").arg(app.applicationWindow()->winId()));
    };
    steps.objects = {
        {QStringLiteral("FMain"), [] { mainWindow = new QWidget; mainWindow->setWindowTitle(QStringLiteral("Principal")); say(QStringLiteral("allocate FMain")); },
         [] { say(QStringLiteral("create FMain")); }},
        {QStringLiteral("DM"), [] { say(QStringLiteral("allocate DM")); }, [] { say(QStringLiteral("create DM")); }},
        {QStringLiteral("FConfUsuario"), [] { gate = new ProbeGate; say(QStringLiteral("allocate FConfUsuario")); }, {}},
        {QStringLiteral("FLog"), [] { say(QStringLiteral("allocate FLog")); }, {}},
    };
    steps.showError = [](std::exception_ptr e) { say(QStringLiteral("error ") + DefaultErrorText(e)); };
    steps.showGate = [] {
        say(QStringLiteral("gate shown"));
        gate->exec();
    };
    steps.runEventLoop = [] { return RunEventLoop(); };
    steps.destroyObjects = [] {
        delete gate;
        delete mainWindow;
    };
    // A start barrier: with GUARD_PROBE_GO set, wait until that file exists, so that a test can
    // let two starts reach the single-instance check at the same moment.
    const QString go = qEnvironmentVariable("GUARD_PROBE_GO");
    if (!go.isEmpty()) {
        say(QStringLiteral("ready"));
        while (!QFile::exists(go))
            QThread::usleep(200);
    }
    const int code = RunStartup(steps);
    say(QStringLiteral("exit %1").arg(code));
    return code;
}
