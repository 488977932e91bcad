#include "ConfUsuario.h"

#include "Dados.h"
#include "SessionState.h"
#include "engine/text/TextRules.h"
#include "engine/operators/Operators.h"
#include "engine/text/SupportCode.h"

#include "Application.h"
#include "Controls.h"
#include "Focus.h"
#include "Fonts.h"
#include "KeyPreview.h"
#include "MessageBoxes.h"
#include "Panel.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

TFConfUsuario *FConfUsuario = nullptr;

namespace {

const QString SupportModeCaption = QStringLiteral("VUVIZOR KEPO");

const QColor Blue(0, 0, 255);
const QColor Navy(0, 0, 128);
/// The system's menu colour, in which the disabled code box is greyed.
const QColor MenuColour(212, 208, 200);

/// Only the letters "a" to "z" change: the host product stored passwords that way.
QString upperCaseAsciiLetters(QString text)
{
    for (QChar &c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - ('a' - 'A'));
    return text;
}

/// A panel without bevels; a colour given replaces the button face.
Panel *makePanel(QWidget *parent, const QString &name, const QColor &colour = QColor())
{
    auto *panel = new Panel(parent);
    panel->setObjectName(name);
    panel->setBevelOuter(Bevel::None);
    if (colour.isValid())
        panel->setColor(colour);
    return panel;
}

QFrame *makeBevel(QWidget *parent, const QString &name, const QRect &geometry)
{
    auto *bevel = new QFrame(parent);
    bevel->setObjectName(name);
    bevel->setFrameShape(QFrame::Box);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(geometry);
    return bevel;
}

QPushButton *makeButton(QWidget *parent, const QString &name, const QString &caption, const QRect &geometry)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    // Neither button is a default button: Enter and Esc follow the dialog's own key rules.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &caption, const QPoint &pos)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->move(pos);
    label->adjustSize();
    return label;
}

QLineEdit *makeEdit(QWidget *parent, const QString &name, const QRect &geometry, int maxLength)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(geometry);
    edit->setMaxLength(maxLength);
    return edit;
}

void paintBase(QLineEdit *edit, const QColor &colour)
{
    QPalette pal = edit->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::Base, colour);
    edit->setPalette(pal);
}

} // namespace

TFConfUsuario::TFConfUsuario(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("FConfUsuario"));
    setWindowTitle(QStringLiteral("Confirmação do usuário"));
    setFont(DesignFont(QStringLiteral("MS Sans Serif"), 11));
    setFixedSize(256, 107);

    Pnl_Borda = makePanel(this, QStringLiteral("Pnl_Borda"), Blue);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(Pnl_Borda);

    // The border width of one pixel lets the blue show around everything inside.
    Pnl_Borda->setBorderWidth(1);
    auto *inner = new QVBoxLayout(Pnl_Borda);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    PClient = makePanel(Pnl_Borda, QStringLiteral("PClient"));
    btBotoes = makePanel(Pnl_Borda, QStringLiteral("btBotoes"), Navy);
    btBotoes->setFixedHeight(37);
    inner->addWidget(PClient, 1);
    inner->addWidget(btBotoes);

    btOK = makeButton(btBotoes, QStringLiteral("btOK"), QStringLiteral("O&k"), QRect(93, 7, 75, 25));
    btCancelar = makeButton(btBotoes, QStringLiteral("btCancelar"), QStringLiteral("&Cancelar"),
                            QRect(173, 7, 75, 25));

    Bv_Login = makeBevel(PClient, QStringLiteral("Bv_Login"), QRect(4, 4, 245, 35));
    Bv_Usuario = makeBevel(PClient, QStringLiteral("Bv_Usuario"), QRect(4, 39, 245, 25));
    lbCodigo = makeLabel(PClient, QStringLiteral("lbCodigo"), QStringLiteral("Código:"), QPoint(14, 15));
    edLogin = makeEdit(PClient, QStringLiteral("edLogin"), QRect(53, 12, 52, 21), 2);
    // Typed keys are filtered by edLoginKeyPress; the validator keeps pasted text to digits too.
    edLogin->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edLogin));
    lbSenha = makeLabel(PClient, QStringLiteral("lbSenha"), QStringLiteral("Senha:"), QPoint(120, 16));
    edSenha = makeEdit(PClient, QStringLiteral("edSenha"), QRect(157, 12, 68, 21), 10);
    edSenha->setEchoMode(QLineEdit::Password);
    edSenha->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    edSenha->setValidator(new UpperCaseValidator(edSenha));

    // A panel of the usual kind (raised edge, centred caption) whose caption is the name.
    PUsuario = new Panel(PClient);
    PUsuario->setObjectName(QStringLiteral("PUsuario"));
    PUsuario->setGeometry(8, 42, 238, 19);
    PUsuario->setFont(DesignFont(QStringLiteral("MS Sans Serif"), 11, true));
    PUsuario->setCaptionColor(Navy);

    setTabOrder(btOK, btCancelar);
    setTabOrder(btCancelar, edLogin);
    setTabOrder(edLogin, edSenha);

    connect(edLogin, &QLineEdit::textChanged, this, [this] { edLoginChange(); });
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btCancelar, &QPushButton::clicked, this, [this] { btCancelarClick(); });

    m_keyPreview = new KeyPreview(this, [this](int &key, Qt::KeyboardModifiers) {
        if (FormKeyDown(key))
            key = vk::None;
    });
    m_keyPreview->setCharacterHandler([this](QChar &key) {
        if (FormKeyPress(key) || (m_keyPreview->target() == edLogin && edLoginKeyPress(key)))
            key = QChar();
    });
}

TFConfUsuario::~TFConfUsuario()
{
    if (FConfUsuario == this)
        FConfUsuario = nullptr;
}

void TFConfUsuario::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    if (!event->spontaneous())
        FormShow();
}

void TFConfUsuario::FormShow()
{
    // Emptying the code box runs the code lookup on the empty text, which blanks the name panel
    // and forgets the last name; when it was empty already the lookup is run all the same.
    if (edLogin->text().isEmpty())
        edLoginChange();
    else
        edLogin->clear();
    edSenha->clear();

    if (StartupUnlocked) {
        edLogin->setEnabled(true);
        paintBase(edLogin, Qt::white);
        edLogin->setFocus();
    } else {
        edLogin->setEnabled(false);
        paintBase(edLogin, MenuColour);
        edSenha->setFocus();
        PUsuario->setCaption(SupportModeCaption);
    }
}

bool TFConfUsuario::FormKeyDown(int key)
{
    if (key == vk::Return) {
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        else
            focusNextChild();
        return true;
    }
    if (key == vk::Escape) {
        btCancelarClick();
        return true;
    }
    return false;
}

bool TFConfUsuario::FormKeyPress(QChar key)
{
    return key == QChar(vk::Return);
}

bool TFConfUsuario::edLoginKeyPress(QChar key)
{
    return !(key.isDigit() && key.unicode() < 0x80) && key != QChar(vk::Backspace) && key != QChar(vk::Escape);
}

bool TFConfUsuario::locateUser(const QString &text)
{
    // The empty text finds nobody; it is also what every showing looks up, so a database that
    // could not be reached at start-up does not stop the dialog from coming up.
    if (text.isEmpty() || !DM)
        return false;
    return DM->Usuario.locateExact(QStringLiteral("USU_CODIGO"), text);
}

void TFConfUsuario::edLoginChange()
{
    const QString text = edLogin->text();
    if (text == QLatin1String("0")) {
        PUsuario->setCaption(SupervisorOperatorName);
        return;
    }
    if (locateUser(text)) {
        const QString name = TrimToPrintable(DM->Usuario.fieldByName(QStringLiteral("USU_NOME")).asString());
        PUsuario->setCaption(name);
        OperatorCode = QString::number(DM->Usuario.fieldByName(QStringLiteral("USU_CODIGO")).asInteger());
        OperatorName = name;
    } else {
        PUsuario->setCaption(QString());
        OperatorName.clear();
    }
}

void TFConfUsuario::refusePassword()
{
    InformationDialog(QStringLiteral("Senha inválida!"));
    edSenha->clear();
    edSenha->setFocus();
}

void TFConfUsuario::btOKClick()
{
    if (!StartupUnlocked) {
        if (edSenha->text() == ApplyStartupPermutation(BuildSupportCode())) {
            StartupUnlocked = true;
            // The main window is shown before closing, so that FormClose finds it visible. It
            // takes the keyboard over from the dialog before the dialog goes, so that what the
            // operator types on without waiting reaches it.
            if (m_mainWindow) {
                m_mainWindow->show();
                ActivateWindow(m_mainWindow, this);
            }
            accept();
        } else {
            refusePassword();
        }
        return;
    }

    if (PUsuario->caption() == SupervisorOperatorName) {
        if (edSenha->text() == BuildSupportCode()) {
            // The supervisor is recorded as operator 0, so that the history row never carries
            // whichever user was looked up last, nor lacks a code.
            OperatorCode = QStringLiteral("0");
            OperatorName = SupervisorOperatorName;
            OperatorConfirmed = true;
            accept();
        } else {
            refusePassword();
        }
        return;
    }

    if (!locateUser(edLogin->text())) {
        InformationDialog(QStringLiteral("Usuário inválido!"));
        if (edLogin->text().isEmpty())
            edLoginChange();
        else
            edLogin->clear();
        edSenha->clear();
        edLogin->setFocus();
        return;
    }
    const QString stored = upperCaseAsciiLetters(
        TrimStoredPassword(DM->Usuario.fieldByName(QStringLiteral("USU_SENHA")).asString()));
    if (edSenha->text() == stored) {
        OperatorConfirmed = true;
        accept();
    } else {
        refusePassword();
    }
}

void TFConfUsuario::btCancelarClick()
{
    reject();
}

void TFConfUsuario::FormClose()
{
    if (!m_mainWindow || !m_mainWindow->isVisible())
        RequestTerminate();
}

void TFConfUsuario::done(int result)
{
    if (isVisible())
        FormClose();
    QDialog::done(result);
}
