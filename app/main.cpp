// The program's entry point: the command line, then the start-up sequence over the real
// windows, data module and platform services.

#include "Application.h"
#include "CommandLine.h"
#include "ConfUsuario.h"
#include "Dados.h"
#include "Funcoes.h"
#include "InstanceLock.h"
#include "Log.h"
#include "Main.h"
#include "MessageBoxes.h"
#include "Settings.h"
#include "Startup.h"
#include "WindowFinder.h"

#include <QThread>

#include <cstdio>

namespace {

/// Whether a window can be shown at all (else the toolkit cannot even start).
bool displayAvailable()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

/// A refused command line: told on standard error and, where a window can be shown, in a
/// plain message. Exit code 2.
int refuseCommandLine(const CommandLine &commandLine, char *program)
{
    const QString text = commandLine.error + QLatin1Char('\n') + CommandLineUsage();
    std::fprintf(stderr, "unificacao: %s\n", text.toLocal8Bit().constData());
    if (displayAvailable()) {
        int argc = 1;
        char *argv[] = {program, nullptr};
        Application app(argc, argv);
        ShowPlainMessage(text);
    }
    return 2;
}

void destroyObjects()
{
    delete FLog;
    FLog = nullptr;
    delete FConfUsuario;
    FConfUsuario = nullptr;
    delete DM; // commits a transaction that is still active
    DM = nullptr;
    delete FMain;
    FMain = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine commandLine = ParseCommandLine(arguments);
    if (!commandLine.ok)
        return refuseCommandLine(commandLine, argv[0]);
    SetWindowsDirectoryOverride(commandLine.windowsDir);
    SetLogDirectoryOverride(commandLine.logDir);

    // Step 1: the toolkit sees no arguments of ours.
    int toolkitArgc = 1;
    char *toolkitArgv[] = {argv[0], nullptr};
    Application app(toolkitArgc, toolkitArgv);

    StartupSteps steps;
    steps.acquireInstanceLock = [] { return InstanceLock::tryAcquire(); };
    steps.findRunningInstance = [] { return WindowFinder::findByTitle(ApplicationTitle); };
    steps.informAlreadyOpen = [](const QString &text) { InformationDialog(text); };
    steps.bringToFront = [](quint64 window) { WindowFinder::bringToFront(window); };
    steps.pause = [](int milliseconds) { QThread::msleep(static_cast<unsigned long>(milliseconds)); };
    steps.setApplicationTitle = [&app] { app.setTitle(ApplicationTitle); };
    steps.objects = {
        {QStringLiteral("FMain"), [] { FMain = new TFMain; }, [] { FMain->FormCreate(); }},
        {QStringLiteral("DM"),
         [] {
             DM = new TDM;
             // The window's links to the data module's sources exist before it connects.
             FMain->attachDataModule();
         },
         [] {
             DM->DataModuleCreate();
             // A run killed between its report and its commit left the report pending.
             SettlePendingReports();
         }},
        {QStringLiteral("FConfUsuario"),
         [] {
             FConfUsuario = new TFConfUsuario;
             FConfUsuario->setMainWindow(FMain);
         },
         {}},
        {QStringLiteral("FLog"), [] { FLog = new TFLog; }, {}},
    };
    steps.showError = [](std::exception_ptr error) { ShowDefaultError(error); };
    steps.showGate = [] { FConfUsuario->exec(); };
    steps.runEventLoop = [] { return RunEventLoop(); };
    steps.destroyObjects = destroyObjects;

    try {
        return RunStartup(steps);
    } catch (...) {
        // An error outside every handler (an object that cannot even be built): reported,
        // and the process ends.
        const QString text = DefaultErrorText(std::current_exception());
        std::fprintf(stderr, "unificacao: %s\n", text.toLocal8Bit().constData());
        ShowDefaultError(text);
        return 1;
    }
}
