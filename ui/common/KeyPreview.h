#pragma once
// Key preview: a window sees every key pressed in it before the focused control does, and
// may keep the key from that control. The keys reach the window's handler as the Windows
// virtual-key codes its handlers are written with (Esc 27, End 35, Home 36, Up 38, Down 40,
// Insert 45, Enter 13, F9 120...). While a list of the window is still on its way to a row the
// operator asked for, the window's input waits and is then given back in order (HeldInput);
// keys are handled with the list's moves allowed to wait for their rows
// (db::Dataset::DeferredMoves), so that no key fetches a long list on the spot.

#include "HeldInput.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QKeyEvent;

/// Virtual-key code of a key event; 0 for keys that have none here.
int VirtualKeyOf(const QKeyEvent *event);

/// Shows every key-down meant for a window (or any control in it) to the window's key
/// handler first. The handler may set the key to 0: the key then goes no further. Otherwise
/// the key goes on to the control it was meant for, as if there were no preview.
class KeyPreview : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(int &key, Qt::KeyboardModifiers shift)>;

    /// Starts previewing the keys of window; the object is owned by the window.
    KeyPreview(QWidget *window, Handler handler);
    ~KeyPreview() override;

    /// Also close the window on Esc when the handler leaves the key alone.
    void setCloseOnEscape(bool on) { m_closeOnEscape = on; }
    /// The window's input held while a list moves (see HeldInput).
    const HeldInput &heldInput() const { return m_held; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    HeldInput m_held;
    Handler m_handler;
    bool m_closeOnEscape = false;
    /// Set while a previewed key is being delivered to its control, so that the same event,
    /// passed on from control to parent, is not previewed again.
    bool m_delivering = false;
};
