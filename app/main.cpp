// The program's entry point: the command line, then the start-up sequence over the real
// windows, data module and platform services.

#include "Application.h"
#include "CommandLine.h"
#include "ConfUsuario.h"
#include "Dados.h"
#include "engine/run/PendingReport.h"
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

/// A refused command line: the reason and the usage on standard error, exit code 2. No window:
/// one captioned with the application title would make a real start refuse itself as already
/// open while it is on the screen.
int refuseCommandLine(const CommandLine &commandLine)
{
    const QString text = commandLine.error + QLatin1Char('\n') + CommandLineUsage();
    std::fprintf(stderr, "unificacao: %s\n", text.toLocal8Bit().constData());
    return 2;
}

/// Reads the program's own settings before anything is built. When they cannot be used, the
/// message (it names the file and the key, never a value) goes to standard error and to the
/// default error dialog, and the start ends.
bool settingsUsable()
{
    try {
        LoadOwnSettings();
        return true;
    } catch (const SettingsError &e) {
        std::fprintf(stderr, "unificacao: %s\n", e.message().toLocal8Bit().constData());
        ShowDefaultError(e.message());
        return false;
    }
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
        return refuseCommandLine(commandLine);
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
    steps.checkSettings = settingsUsable;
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
             SettlePendingReports(DM->BD);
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
