#pragma once
// The toolkit's application object: the application title on a hidden native top-level window
// (by which another start finds a running instance), the default error dialog for errors that
// escape event and creation handlers, the plain message and the request to end.

#include <QApplication>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>

/// The program's application object.
class Application : public QApplication {
    Q_OBJECT
public:
    /// Initialises the toolkit, with the program's own font mapping and its style (a focus frame
    /// that shows) in force; the application window does not exist yet.
    Application(int &argc, char **argv);
    ~Application() override;

    /// Sets the application title and gives it to the hidden application window, creating
    /// that native window (never shown) the first time.
    void setTitle(const QString &title);
    QString title() const { return m_title; }
    /// The hidden application window, or null before setTitle.
    QWidget *applicationWindow() const { return m_window; }

    /// Delivers an event; an error escaping its handler goes to the default error dialog and
    /// the event loop goes on.
    bool notify(QObject *receiver, QEvent *event) override;

private:
    /// Loads the font mapping before the toolkit starts; returns argc for the base class.
    static int &withFontMapping(int &argc);

    QString m_title;
    QPointer<QWidget> m_window;
};

/// The text the default error dialog shows for an error: its own message.
QString DefaultErrorText(std::exception_ptr error);
/// The default error dialog: the error's own text, caption ".:: Unificação de Registros ::.",
/// one OK button. For errors escaping creation handlers.
void ShowDefaultError(std::exception_ptr error);
void ShowDefaultError(const QString &text);
/// Replaces the default error dialog (tests record the texts); an empty function restores it.
void SetDefaultErrorRecorder(std::function<void(const QString &)> recorder);

/// The plain message: caption the application title, one OK button.
void ShowPlainMessage(const QString &text);

/// Asks the application to end. May be called before the event loop runs: when the request is
/// handled, the modal dialog that is showing (and any shown after it) ends at once as
/// cancelled, and the event loop, once started, ends with exit code 0.
void RequestTerminate();
/// True once RequestTerminate was called (until ResetTerminateRequest).
bool TerminateRequested();
/// Forgets a request to end (tests that run several start-ups in one process).
void ResetTerminateRequest();
/// Runs the event loop until the application is asked to end; returns its exit code.
int RunEventLoop();
