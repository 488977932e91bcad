#include "KeyPreview.h"

#include "DataAccess.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

/// Whether a key types a character into a control. Tab, Delete and control chords carry a
/// character code too, but they navigate, delete or reach the clipboard instead.
bool typesCharacter(const QKeyEvent *event)
{
    if (event->text().isEmpty() || (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    const int key = vk::FromToolkitKey(event->key());
    return key != vk::Tab && key != vk::Delete;
}

} // namespace

int VirtualKeyOf(const QKeyEvent *event)
{
    return vk::FromToolkitKey(event->key());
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
    {
        const QPointer<QWidget> outerTarget = m_target;
        m_target = target;
        if (key != vk::None && m_handler)
            m_handler(key, keyEvent->modifiers());
        if (!self)
            return true;
        bool kept = pressed != vk::None && key == vk::None;
        // The character comes after the key-down, as the window system sends them, and only
        // for a key the key-down handler let go on.
        if (!kept && m_characterHandler && typesCharacter(keyEvent)) {
            QChar character = keyEvent->text().at(0);
            m_characterHandler(character);
            if (!self)
                return true;
            kept = character.isNull();
        }
        m_target = outerTarget;
        if (kept) {
            event->accept();
            return true;
        }
    }
    if (key == vk::Escape && m_closeOnEscape && m_window)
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
