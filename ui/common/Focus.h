#pragma once
// Keyboard focus between the program's windows. On an X display without a window manager a
// window that appears gets no keyboard focus by itself, and when a modal dialog closes the
// focus goes nowhere: keys typed then are lost. The program hands the focus over itself.

class QDialog;
class QWidget;

/// Raises a window and gives it the keyboard focus as soon as it is on screen; inside it the
/// focus goes to the control that had it last (or was given it before the window appeared).
/// When the window takes over from one that has just closed, the keys typed ahead into that
/// one (the display sends keys to the old window until it has moved the focus) come here.
void ActivateWindow(QWidget *window, QWidget *closed = nullptr);

/// Shows a modal dialog or message box and returns its result. When it closes, the window it
/// was opened over gets the keyboard focus back, on the control that had it then: the window
/// that was active, or else the modal dialog it was opened from, or else the window last
/// given the focus by ActivateWindow.
int ExecModal(QDialog &dialog);
