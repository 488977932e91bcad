#pragma once
// Key preview: a window sees every key pressed in it before the focused control does, and
// may keep the key from that control. It is the one way the windows handle their keys: the
// main window and every dialog alike. The keys reach the window's handler named as in Keys.h
// (vk::Escape, vk::Return, vk::F9...), and a key that types a character may also be shown,
// as that character, to a second handler. While a list of the window is still on its way to a
// row the operator asked for, the window's input waits and is then given back in order
// (HeldInput); keys are handled with the list's moves allowed to wait for their rows
// (db::Dataset::DeferredMoves), so that no key fetches a long list on the spot.

#include "HeldInput.h"
#include "Keys.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QKeyEvent;

/// The key code (Keys.h) of a key event; vk::None for keys that have none here.
int VirtualKeyOf(const QKeyEvent *event);

/// Shows every key-down meant for a window (or any control in it) to the window's key
/// handler first. The handler may set the key to vk::None: the key then goes no further.
/// Otherwise the key goes on to the control it was meant for, as if there were no preview.
class KeyPreview : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(int &key, Qt::KeyboardModifiers shift)>;
    using CharacterHandler = std::function<void(QChar &character)>;

    /// Starts previewing the keys of window; the object is owned by the window.
    KeyPreview(QWidget *window, Handler handler);
    ~KeyPreview() override;

    /// Shows each character typed in the window to handler after the key-down handler has let
    /// its key go on; the handler may set the character to null, and the key then goes no
    /// further. Tab, Delete and Ctrl chords type no character here.
    void setCharacterHandler(CharacterHandler handler) { m_characterHandler = std::move(handler); }
    /// The control the key being handled was meant for (the window itself when no control has
    /// the focus); null outside the handlers.
    QWidget *target() const { return m_target; }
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
    CharacterHandler m_characterHandler;
    QPointer<QWidget> m_target;
    bool m_closeOnEscape = false;
    /// Set while a previewed key is being delivered to its control, so that the same event,
    /// passed on from control to parent, is not previewed again.
    bool m_delivering = false;
};
