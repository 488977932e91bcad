#include "Focus.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

/// Keys typed ahead into a window that has just closed go to the window taking over from it.
/// The display keeps sending keys to the closed window until it has moved the focus, and
/// those keys come in two ways: some the toolkit had already taken in, and it hands them to
/// the closed window's controls; the rest name a native window that closing has destroyed,
/// and the toolkit would drop them.
class KeyHandOver : public QObject, public QAbstractNativeEventFilter {
public:
    explicit KeyHandOver(QObject *parent) : QObject(parent)
    {
        qApp->installEventFilter(this);
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            qApp->installNativeEventFilter(this);
    }

    ~KeyHandOver() override
    {
        if (qApp)
            qApp->removeNativeEventFilter(this);
    }

    void handOver(QWidget *from, QWidget *to)
    {
        m_from = from;
        m_to = to;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // Shown again, the window takes its own keys.
        if (type == QEvent::Show && watched == m_from) {
            m_from = nullptr;
            return false;
        }
        if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !m_from || !m_to
            || !watched->isWidgetType() || static_cast<QWidget *>(watched)->window() != m_from
            || m_from->isVisible() || !m_to->isVisible())
            return false;
        const auto *key = static_cast<const QKeyEvent *>(event);
        QKeyEvent copy(type, key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                       key->nativeModifiers(), key->text(), key->isAutoRepeat(),
                       static_cast<quint16>(key->count()));
        QCoreApplication::sendEvent(m_to->focusWidget() ? m_to->focusWidget() : m_to.data(), &copy);
        return true;
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (!m_from || !m_to || !m_to->isVisible() || eventType != "xcb_generic_event_t")
            return false;
        auto *generic = static_cast<xcb_generic_event_t *>(message);
        const int type = generic->response_type & 0x7f;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return false;
        // Key press and release events share one layout.
        auto *key = reinterpret_cast<xcb_key_press_event_t *>(generic);
        const xcb_window_t target = static_cast<xcb_window_t>(m_to->internalWinId());
        if (target != 0 && !isLiveWindow(key->event))
            key->event = target;
        return false;
    }

private:
    /// Whether a native window is one of the program's windows that still exists.
    static bool isLiveWindow(xcb_window_t id)
    {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (const QWidget *w : windows)
            if (w->internalWinId() == id)
                return true;
        return false;
    }

    QPointer<QWidget> m_from;
    QPointer<QWidget> m_to;
};

KeyHandOver &keyHandOver()
{
    static QPointer<KeyHandOver> instance;
    if (!instance)
        instance = new KeyHandOver(qApp);
    return *instance;
}

/// Gives a window the display's keyboard focus at once, where no window manager stands in
/// between. The toolkit asks for it only once the window is mapped, and keys typed meanwhile
/// go wherever the pointer is; the display carries out requests in order, so a window whose
/// mapping was asked for is on screen by the time this request is carried out.
void focusNow(QWidget *window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    const auto id = static_cast<xcb_window_t>(window->internalWinId());
    if (!c || id == 0)
        return;
    // A window manager redirects the mapping of top-level windows: it maps them, and gives the
    // focus, in its own time.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr);
    const bool managed = !attributes || (attributes->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
    std::free(attributes);
    if (managed)
        return;
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
    xcb_flush(c);
}

/// The window last handed the focus: a window that is still waiting for it is not the
/// toolkit's active window yet, and a dialog opened meanwhile must know where to go back to.
QPointer<QWidget> &lastActivated()
{
    static QPointer<QWidget> window;
    return window;
}

/// The window a modal dialog about to open is shown over.
QWidget *windowBehind(const QDialog &dialog)
{
    if (QWidget *active = QApplication::activeWindow(); active && active != &dialog)
        return active;
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != &dialog && modal->isVisible())
        return modal;
    QWidget *last = lastActivated();
    return last && last != &dialog && last->isVisible() ? last : nullptr;
}

} // namespace

void ActivateWindow(QWidget *window, QWidget *closed)
{
    if (!window || !window->isVisible())
        return;
    lastActivated() = window;
    if (closed)
        keyHandOver().handOver(closed, window);
    window->raise();
    window->activateWindow();
    focusNow(window);
}

int ExecModal(QDialog &dialog)
{
    const QPointer<QWidget> behind = windowBehind(dialog);
    const QPointer<QWidget> focus = behind ? behind->focusWidget() : nullptr;
    const int result = dialog.exec();
    if (behind && behind->isVisible()) {
        if (focus && focus->isVisible() && focus->isEnabled())
            focus->setFocus(Qt::ActiveWindowFocusReason);
        ActivateWindow(behind, &dialog);
    }
    return result;
}
