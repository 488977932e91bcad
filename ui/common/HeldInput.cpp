#include "HeldInput.h"

#include "Controls.h"
#include "DbGrid.h"
#include "KeyPreview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QTimer>

namespace {

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Shortcut:
        return true;
    default:
        return false;
    }
}

bool isEscape(const QEvent *event)
{
    return (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
           && static_cast<const QKeyEvent *>(event)->key() == Qt::Key_Escape;
}

/// A modifier or lock key pressed or released on its own. It does nothing by itself: the keys
/// pressed with it carry it in their own modifiers and text. Held, it would make every key after
/// it wait, a capital typed with Shift among them.
bool isModifier(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    switch (static_cast<const QKeyEvent *>(event)->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

/// A key that only edits the text of an edit box: printable text, Backspace, Delete, the
/// cursor moving sideways, with no Alt (an access key).
bool isTyping(const QKeyEvent *key)
{
    if (key->modifiers() & Qt::AltModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return true;
    default:
        break;
    }
    // Enter, Tab, the function keys and the list's keys have no printable text, or a control
    // character for one.
    const QString text = key->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

/// Focus as a click gives it: the first widget from the one clicked up that takes the focus
/// by clicking. A click given back is not the window system's, so the toolkit does not do it.
void focusAsClicked(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus)) {
            w->setFocus(Qt::MouseFocusReason);
            return;
        }
        if (w->isWindow())
            return;
    }
}

/// The enabled, visible button of the window whose access key the key is, if any.
QAbstractButton *buttonOfAccessKey(QWidget *window, const QKeyEvent *key)
{
    if (!window || !(key->modifiers() & Qt::AltModifier))
        return nullptr;
    const QKeySequence pressed(key->keyCombination());
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
        if (button->isEnabled() && button->isVisible() && !button->shortcut().isEmpty()
            && button->shortcut().matches(pressed) == QKeySequence::ExactMatch)
            return button;
    return nullptr;
}

/// An access key's click, made at once: the toolkit's own animated click would come after the
/// events held behind it. As with the toolkit's, the focus stays where it is (only an access
/// key shared by several buttons moves it, and none is here).
void clickAtOnce(QAbstractButton *button)
{
    button->click();
}

} // namespace

HeldInput::HeldInput(QWidget *window, QObject *parent)
    : QObject(parent), m_window(window)
{
    watchGrids();
}

HeldInput::~HeldInput() = default;

bool HeldInput::waiting() const
{
    if (!m_window)
        return false;
    const QList<DbGrid *> grids = m_window->findChildren<DbGrid *>();
    return std::any_of(grids.cbegin(), grids.cend(), [](const DbGrid *g) { return g->movesPending(); });
}

void HeldInput::watchGrids()
{
    if (!m_window)
        return;
    for (DbGrid *grid : m_window->findChildren<DbGrid *>()) {
        if (m_grids.contains(grid))
            continue;
        m_grids << grid;
        connect(grid, &DbGrid::movesSettled, this, &HeldInput::settled);
    }
}

bool HeldInput::mustWait(QObject *watched, QEvent *event) const
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<const QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape)
            return false;
        return !(qobject_cast<Edit *>(watched) && isTyping(key));
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
    case QEvent::Shortcut:
        return true;
    default:
        // The release of a key or button pressed before the wait, and the wheel, which only
        // scrolls, go on.
        return false;
    }
}

bool HeldInput::take(QObject *watched, QEvent *event)
{
    if (!m_window || event == m_replaying || !isInput(event->type()) || !watched->isWidgetType() || isModifier(event))
        return false;
    if (static_cast<QWidget *>(watched)->window() != m_window)
        return false;
    if (m_events.empty()) {
        if (!waiting() || !mustWait(watched, event))
            return false;
        watchGrids();
    } else if (isEscape(event)) {
        return false;
    }
    m_events.push_back({watched, std::unique_ptr<QEvent>(event->clone())});
    event->accept();
    return true;
}

void HeldInput::settled(bool completed)
{
    if (waiting())
        return;
    if (!completed) {
        // The list the moves were for was closed or replaced: what the operator did next was
        // meant for a row that is no longer there.
        m_events.clear();
        return;
    }
    if (m_events.empty() || m_replayQueued)
        return;
    // Given back from the event loop, not from inside the dataset's fetching.
    m_replayQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_replayQueued = false;
        replay();
    });
}

void HeldInput::replay()
{
    // A held event given back may run a modal dialog, in whose event loop this may be asked
    // again: the outer replay goes on when the dialog ends.
    if (m_replaying)
        return;
    const QPointer<HeldInput> self(this);
    while (self && !m_events.empty() && !waiting()) {
        Held held = std::move(m_events.front());
        m_events.pop_front();
        deliver(held);
    }
}

void HeldInput::deliver(Held &held)
{
    QEvent *event = held.event.get();
    QObject *receiver = held.receiver;
    const QPointer<HeldInput> self(this);
    m_replaying = event;
    const auto done = qScopeGuard([&] {
        if (self)
            m_replaying = nullptr;
    });
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // A key goes where the focus is now, as it would have had the operator waited: Enter
        // in the search box hands the focus to the grid, and the keys after it go there.
        QWidget *focus = QApplication::focusWidget();
        if (focus && m_window && focus->window() == m_window)
            receiver = focus;
        // An access key pressed while its button was disabled came as a plain key; the row
        // located may have enabled the button since, and then the key clicks it, as it would
        // have for an operator who waited.
        if (event->type() == QEvent::KeyPress) {
            if (QAbstractButton *button = buttonOfAccessKey(m_window, static_cast<QKeyEvent *>(event))) {
                clickAtOnce(button);
                return;
            }
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (receiver)
            focusAsClicked(static_cast<QWidget *>(receiver));
        break;
    case QEvent::Shortcut:
        if (auto *button = qobject_cast<QAbstractButton *>(receiver)) {
            if (button->isEnabled())
                clickAtOnce(button);
            return;
        }
        break;
    default:
        break;
    }
    if (receiver)
        QCoreApplication::sendEvent(receiver, event);
}
