#pragma once
// The process-wide state of the window layer as the program starts, for the window tests'
// init and cleanup: one list of every global a window test may change, reset in one place.

/// The toolkit's state: the real message boxes and default error dialog, the real screen size,
/// the real lookup of windows by title and no request to end; the windows' shared state: no
/// marks, no lookup table, no operator found or confirmed, start-up locked; then resetEngineState().
void resetWindowState();
