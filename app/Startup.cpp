#include "Startup.h"

const QString AlreadyOpenMessage = QStringLiteral("Este programa já está aberto.");

namespace {

/// The single-instance check: the running instance's window, or whether one is running at all.
struct InstanceCheck {
    bool refused = false;
    std::optional<quint64> window;
};

InstanceCheck checkInstance(const StartupSteps &steps)
{
    InstanceCheck check;
    const bool locked = steps.acquireInstanceLock ? steps.acquireInstanceLock() : true;
    check.window = steps.findRunningInstance ? steps.findRunningInstance() : std::nullopt;
    if (!locked && !check.window) {
        // The other start holds the lock but has not set its title yet: give it a moment so
        // that its window can be brought forward too.
        constexpr int step = 100;
        for (int waited = 0; waited < InstanceTitleWaitMs && !check.window; waited += step) {
            if (steps.pause)
                steps.pause(step);
            check.window = steps.findRunningInstance ? steps.findRunningInstance() : std::nullopt;
        }
    }
    check.refused = !locked || check.window.has_value();
    return check;
}

} // namespace

int RunStartup(const StartupSteps &steps)
{
    // Steps 1 and 2 (the application object; the main window is never shown automatically)
    // are done by the caller before this runs.

    // Steps 3 and 4: a refused start creates nothing else and reads no configuration.
    const InstanceCheck check = checkInstance(steps);
    if (check.refused) {
        if (steps.informAlreadyOpen)
            steps.informAlreadyOpen(AlreadyOpenMessage);
        if (check.window && steps.bringToFront)
            steps.bringToFront(*check.window);
        return 0;
    }

    // Settings that cannot be used end the start before anything is built: the connection and
    // the gate would only fail on them again, the gate at every OK.
    if (steps.checkSettings && !steps.checkSettings())
        return UnusableSettingsExitCode;

    // Step 5.
    if (steps.setApplicationTitle)
        steps.setApplicationTitle();

    // Steps 6 to 8. The reference is set by the allocation, before the handler runs; an error
    // of a handler is shown and start-up goes on. An error of an allocation is not caught here.
    for (const StartupObject &object : steps.objects) {
        object.allocate();
        if (!object.create)
            continue;
        try {
            object.create();
        } catch (...) {
            if (steps.showError)
                steps.showError(std::current_exception());
        }
    }

    // Step 9: the gate, before the event loop.
    if (steps.showGate)
        steps.showGate();

    // Step 10.
    const int code = steps.runEventLoop ? steps.runEventLoop() : 0;

    // Step 11.
    if (steps.destroyObjects)
        steps.destroyObjects();
    return code;
}
