/*
 * Puts the window layer's process-wide state back as the program starts it: default responders, no
 * screen-size or lookup override, cleared keys and operator fields, start-up locked, then the
 * engine's state.
 */
#include "WindowState.h"

#include "Application.h"
#include "EngineState.h"
#include "MessageBoxes.h"
#include "Screen.h"
#include "SessionState.h"
#include "WindowFinder.h"

#include <QSize>
#include <QWidget> // Application.h holds its window in a QPointer<QWidget>

void resetWindowState()
{
    SetMessageResponder({});
    SetDefaultErrorRecorder({});
    SetScreenSizeForTesting(QSize());
    WindowFinder::setLookupForTesting({});
    ResetTerminateRequest();
    PrincipalKey.clear();
    DuplicateKeys.clear();
    LookupTableName.clear();
    OperatorCode.clear();
    OperatorName.clear();
    StartupUnlocked = false;
    OperatorConfirmed = false;
    resetEngineState();
}
