/*
 * Sets up the program's QApplication subclass: it loads the font mapping before the base
 * constructor runs, then installs the terminate agent and the focus style. Errors that escape any
 * event handler are caught in notify. They go to ShowDefaultError, which passes the text to a
 * recorder function if one is set and otherwise shows a modal message box. A request to end sets a
 * shared flag and posts a private event to the agent. The agent then ends the open modal windows
 * and exits the loop, and while the flag stays set it also ends each modal window shown later.
 */
#include "Application.h"

#include "DataAccess.h"
#include "Focus.h"
#include "FocusStyle.h"
#include "Fonts.h"
#include "MessageBoxes.h"
#include "Settings.h"

#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

namespace {

// A function-local static, so the recorder exists on first use whatever the order of static
// initialisation; while it is empty, the message box is shown instead.
std::function<void(const QString &)> &errorRecorder()
{
    static std::function<void(const QString &)> recorder;
    return recorder;
}

// The flag is shared by RequestTerminate, the agent and RunEventLoop, and it stays set until
// ResetTerminateRequest clears it.
bool &terminateFlag()
{
    static bool requested = false;
    return requested;
}

// registerEventType hands out an unused type number, so the agent can tell its own event apart
// from all others.
const QEvent::Type TerminateEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

/// Carries out a request to end: ends the modal dialogs, then the event loop. While the
/// request stands, a modal window shown later is ended as soon as events are handled.
class TerminateAgent : public QObject {
public:
    // The filter sits on the application object, so it sees the Show events of every widget,
    // including modal windows created later.
    explicit TerminateAgent(QObject *parent) : QObject(parent) { parent->installEventFilter(this); }

    bool event(QEvent *e) override
    {
        if (e->type() != TerminateEvent)
            return QObject::event(e);
        // The flag is read again at delivery: if ResetTerminateRequest ran after the post, the
        // event is swallowed and nothing ends.
        if (terminateFlag()) {
            endModalWindows();
            QCoreApplication::exit(0);
        }
        return true;
    }

    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (terminateFlag() && e->type() == QEvent::Show && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (w->isWindow() && w->isModal()) {
                QPointer<QWidget> guard(w);
                // The window is ended on the next turn of the event loop, once its show and its
                // own modal loop have begun; the guard turns null if the window is deleted first.
                QTimer::singleShot(0, this, [guard] {
                    if (guard && guard->isVisible())
                        endWindow(guard);
                });
            }
        }
        // The filter never consumes an event, so the window is still shown before it is ended.
        return false;
    }

private:
    static void endWindow(QWidget *w)
    {
        // reject makes a dialog's exec return as cancelled; any other window is closed.
        if (auto *dialog = qobject_cast<QDialog *>(w))
            dialog->reject();
        else
            w->close();
    }

    static void endModalWindows()
    {
        // Innermost first; stop when a window refuses to go, so this never spins.
        while (QWidget *w = QApplication::activeModalWidget()) {
            endWindow(w);
            if (QApplication::activeModalWidget() == w)
                break;
        }
    }
};

TerminateAgent *terminateAgent()
{
    // The QPointer turns null when the agent dies with its application, so a later application
    // object gets a new agent; the result is null while no application exists.
    static QPointer<TerminateAgent> agent;
    if (!agent && QCoreApplication::instance())
        agent = new TerminateAgent(QCoreApplication::instance());
    return agent;
}

} // namespace

// withFontMapping runs while the base-class argument is evaluated, so the mapping is loaded before
// QApplication's constructor.
Application::Application(int &argc, char **argv) : QApplication(withFontMapping(argc), argv)
{
    terminateAgent();
    UseFocusStyle();
}

int &Application::withFontMapping(int &argc)
{
    LoadFontMapping();
    return argc;
}

Application::~Application()
{
    // The hidden window has no parent, so this destructor deletes it; the QPointer makes the
    // delete do nothing if the window is already gone.
    delete m_window;
}

void Application::setTitle(const QString &title)
{
    m_title = title;
    if (!m_window) {
        // A real native window, never shown: other starts find the running instance by its
        // title even while only the support-code dialog is on screen.
        m_window = new QWidget(nullptr, Qt::Window);
        // Without this, closing the hidden window could count toward quitting on the last window
        // closed.
        m_window->setAttribute(Qt::WA_QuitOnClose, false);
        // winId forces the native window to be created without showing it.
        m_window->winId();
    }
    m_window->setWindowTitle(title);
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // The error is reported and the event counts as unhandled; the event loop keeps running.
        ShowDefaultError(std::current_exception());
        return false;
    }
}

QString DefaultErrorText(std::exception_ptr error)
{
    try {
        // Rethrowing lets the error be matched by type: database and settings errors give their
        // own message, a std::exception gives its what() read as UTF-8, and anything else gives a
        // fixed text.
        std::rethrow_exception(error);
    } catch (const db::DbError &e) {
        return e.message();
    } catch (const SettingsError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Erro desconhecido.");
    }
}

void ShowDefaultError(std::exception_ptr error)
{
    ShowDefaultError(DefaultErrorText(error));
}

void ShowDefaultError(const QString &text)
{
    if (errorRecorder()) {
        errorRecorder()(text);
        return;
    }
    // The dialog's parent is the active window, or none if no window is active.
    QMessageBox box(QMessageBox::Critical, ApplicationTitle, text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    ExecModal(box);
}

void SetDefaultErrorRecorder(std::function<void(const QString &)> recorder)
{
    errorRecorder() = std::move(recorder);
}

void ShowPlainMessage(const QString &text)
{
    PlainMessage(text);
}

void RequestTerminate()
{
    // The flag is set before the post, so RunEventLoop still honours the request when no
    // application (and so no agent) exists yet.
    terminateFlag() = true;
    if (TerminateAgent *agent = terminateAgent())
        QCoreApplication::postEvent(agent, new QEvent(TerminateEvent));
}

bool TerminateRequested()
{
    return terminateFlag();
}

void ResetTerminateRequest()
{
    terminateFlag() = false;
}

int RunEventLoop()
{
    // A request made before the loop ran ends it as soon as it starts.
    if (terminateFlag())
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    // The zero timer set above fires only after exec has started, so its exit reaches the running
    // loop.
    return QApplication::exec();
}
