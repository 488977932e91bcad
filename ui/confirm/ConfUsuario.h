#pragma once
// The operator confirmation dialog: the start-up support-code gate, and the confirmation of
// the operator before each unification.

#include <QDialog>
#include <QPointer>

class KeyPreview;
class Panel;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

/// Operator confirmation dialog (support-code mode until the start-up code is accepted).
/// It reports its outcome only through StartupUnlocked and OperatorConfirmed.
class TFConfUsuario : public QDialog {
    Q_OBJECT
public:
    /// Builds the components; no handler runs.
    explicit TFConfUsuario(QWidget *parent = nullptr);
    ~TFConfUsuario() override;
    /// The main window the gate shows when the code is accepted (and tests for visibility on close).
    void setMainWindow(QWidget *w) { m_mainWindow = w; }

    /// Ends every showing, whatever closed it (OK, Cancel, Esc, the window system); runs FormClose.
    void done(int result) override;

    // Components, named as designed.
    Panel *Pnl_Borda;
    Panel *btBotoes;
    QPushButton *btOK;
    QPushButton *btCancelar;
    Panel *PClient;
    QFrame *Bv_Login;
    QFrame *Bv_Usuario;
    QLabel *lbCodigo;
    QLineEdit *edLogin;
    QLabel *lbSenha;
    QLineEdit *edSenha;
    Panel *PUsuario;

    // Event handlers.
    /// Empties both boxes and sets up the mode (code box, focus, name panel).
    void FormShow();
    /// Enter moves to the next control of the tab order (a focused button is pressed instead);
    /// Esc acts as Cancel. key is named as in Keys.h. Returns true when the key was used.
    bool FormKeyDown(int key);
    /// The Enter character reaches no control. Returns true when the character is discarded.
    bool FormKeyPress(QChar key);
    /// The code box takes digits, backspace and Esc only. Returns true when the character is discarded.
    bool edLoginKeyPress(QChar key);
    /// The code lookup, on every change of the code box's text.
    void edLoginChange();
    /// Checks the support code or the operator's password.
    void btOKClick();
    /// Closes the dialog; no flag changes.
    void btCancelarClick();
    /// Ends the program when the gate closes while the main window is still hidden.
    void FormClose();

protected:
    void showEvent(QShowEvent *event) override;

private:
    /// Makes the Usuario row whose code, written in decimal, equals text current; false when none.
    bool locateUser(const QString &text);
    /// "Senha inválida!", then the password box emptied and focused.
    void refusePassword();

    QPointer<QWidget> m_mainWindow;
    KeyPreview *m_keyPreview = nullptr;
};

/// The process-wide confirmation dialog.
extern TFConfUsuario *FConfUsuario;
