#pragma once
// The start-up sequence: single-instance check, application title, the four long-lived objects
// in their order, the support-code gate before the event loop, the event loop, the end.
// Written over steps so that each platform and window piece can be replaced in tests.

#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

/// One long-lived object: its allocation (which also sets its process-wide reference) and its
/// creation handler, run afterwards (none for objects without one).
struct StartupObject {
    QString name;
    std::function<void()> allocate;
    std::function<void()> create;
};

/// What each step of the start-up does. main() gives the real ones.
struct StartupSteps {
    /// Takes the start-up lock; false when another start holds it.
    std::function<bool()> acquireInstanceLock;
    /// A top-level window titled with the application title, of any program.
    std::function<std::optional<quint64>()> findRunningInstance;
    /// "Este programa já está aberto." as the typed information dialog; returns when closed.
    std::function<void(const QString &)> informAlreadyOpen;
    /// Brings the window found to the foreground.
    std::function<void(quint64)> bringToFront;
    /// Waits a little while another start that holds the lock has not shown its title yet.
    std::function<void(int milliseconds)> pause;
    /// Reads the program's own settings; when they cannot be used, tells why and returns false.
    std::function<bool()> checkSettings;
    /// Sets the application title on the application window.
    std::function<void()> setApplicationTitle;
    /// FMain, DM, FConfUsuario, FLog, in this order.
    std::vector<StartupObject> objects;
    /// The default error dialog, for an error escaping a creation handler.
    std::function<void(std::exception_ptr)> showError;
    /// Shows the support-code gate modally; returns when it closes.
    std::function<void()> showGate;
    /// Runs the event loop until the application is asked to end; returns the exit code.
    std::function<int()> runEventLoop;
    /// Destroys the objects in the reverse order of creation.
    std::function<void()> destroyObjects;
};

/// The message of a refused start.
extern const QString AlreadyOpenMessage; // "Este programa já está aberto."

/// The exit code of a start whose settings cannot be used.
constexpr int UnusableSettingsExitCode = 1;

/// How long a start that lost the lock waits for the other start's title to appear.
constexpr int InstanceTitleWaitMs = 5000;

/// Runs the sequence and returns the process exit code: 0, also for a refused start, or
/// UnusableSettingsExitCode.
int RunStartup(const StartupSteps &steps);
