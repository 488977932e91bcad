#include "KeyPreview.h"

#include "DataAccess.h"

#include <QApplication>
#include <QKeyEvent>

int VirtualKeyOf(const QKeyEvent *event)
{
    const int key = event->key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 112 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return 0;
    }
}

KeyPreview::KeyPreview(QWidget *window, Handler handler)
    : QObject(window), m_window(window), m_held(window), m_handler(std::move(handler))
{
    // Application-wide, because a key is delivered to the focused control directly: a filter
    // on the window alone would see it only after the control had ignored it.
    qApp->installEventFilter(this);
}

KeyPreview::~KeyPreview()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool KeyPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (m_delivering || !m_window)
        return false;
    if (m_held.take(watched, event))
        return true;
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    QWidget *target = static_cast<QWidget *>(watched);
    if (target->window() != m_window)
        return false;

    auto *keyEvent = static_cast<QKeyEvent *>(event);
    const int pressed = VirtualKeyOf(keyEvent);
    int key = pressed;
    // The handler may close the window or run a modal dialog: nothing here may be assumed to
    // survive it.
    const QPointer<KeyPreview> self(this);
    const QPointer<QWidget> guardedTarget(target);
    // A key that searches or moves a list whose rows are still arriving leaves the move waiting
    // for them instead of fetching them now; the window's input waits with it.
    const db::Dataset::DeferredMoves deferred;
    if (key != 0 && m_handler)
        m_handler(key, keyEvent->modifiers());
    if (!self)
        return true;
    if (pressed != 0 && key == 0) {
        event->accept(); // the handler kept the key
        return true;
    }
    if (key == 27 && m_closeOnEscape && m_window)
        m_window->close();
    if (!self || !guardedTarget)
        return true;

    // Deliver the key ourselves, with the preview switched off, and stop the original
    // delivery: the toolkit would otherwise show the same event to this filter again for each
    // parent it is passed on to. The inner delivery has passed it on to the parents already,
    // so it is marked accepted for the outer one to stop.
    m_delivering = true;
    QCoreApplication::sendEvent(guardedTarget.data(), event);
    if (self)
        m_delivering = false;
    event->accept();
    return true;
}
