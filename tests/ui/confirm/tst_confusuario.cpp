// The operator confirmation dialog in both modes, against a fixture database and a fixed clock:
// the start-up gate, the supervisor and user paths, the code lookup, the failure table, the key
// rules and the boxes' limits.

#include "Application.h"
#include "ConfUsuario.h"
#include "Dados.h"
#include "SessionState.h"
#include "engine/text/Formats.h"
#include "engine/text/TextRules.h"
#include "KeyRecorder.h"
#include "MessageBoxes.h"
#include "Panel.h"
#include "Settings.h"
#include "engine/text/SupportCode.h"
#include "TestDatabase.h"
#include "WindowState.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

/// Secrets of the test installation (see the support-code tests for what they give).
const QString TestSecrets = QStringLiteral("[SUPORTE]\r\n"
                                           "MULT_HORA=3\r\nSOMA_HORA=5\r\n"
                                           "MULT_DIA=2\r\nSOMA_DIA=40\r\n"
                                           "MULT_MES=9\r\nSOMA_MES=100\r\n"
                                           "ORDEM=DMH\r\nPERMUTACAO=543210\r\n");
/// 07/03/2024 09:15: support code "367F20", start-up code "02F763".
const QDateTime Morning(QDate(2024, 3, 7), QTime(9, 15, 0));
// The support code the dialog computes while the clock reads Morning; supervisorPath accepts it
// after code 0 in either case, and userPath shows it is no user's password.
const QString MorningCode = QStringLiteral("367F20");
// What the start-up gate accepts at Morning: the support code passed through
// ApplyStartupPermutation, as startupCodeRefusedAfterTheFullHour rebuilds it for another hour; in
// confirmation mode the supervisor path refuses it.
const QString MorningStartupCode = QStringLiteral("02F763");

// One message the dialog asked to show, kept in the order raised, so tests can check the count,
// the kind and the exact wording.
struct Message {
    MessageKind kind;
    QString text;
};

} // namespace

// Each slot runs against a database, data module, main window and dialog that init builds afresh
// and cleanup destroys, while the clock and the message responder are replaced for the whole run.
class TestConfUsuario : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void design();
    void startupAsksOnlyForTheCode();
    void startupCodeAccepted_data();
    void startupCodeAccepted();
    void startupCodeAcceptedThroughExec();
    void startupCodeRefusedAfterTheFullHour();
    void startupClosedWithoutTheCodeEndsTheProgram_data();
    void startupClosedWithoutTheCodeEndsTheProgram();
    void confirmationStartsFromEmptyBoxes();
    void codeLookup_data();
    void codeLookup();
    void codeBoxTakesTwoDigitsOnly();
    void passwordBoxLimitsAndUpperCases();
    void supervisorPath_data();
    void supervisorPath();
    void userPath_data();
    void userPath();
    void unknownCodeAtOk();
    void cancelledConfirmationLeavesTheFlagsAlone_data();
    void cancelledConfirmationLeavesTheFlagsAlone();
    void enterWalksTheTabOrderAndPressesButtons();
    void keysAreSeenBeforeTheBoxesOwnFilters();

private:
    // Opens the dialog in start-up mode; open() rather than exec() keeps control with the test,
    // which then drives keys and clicks itself.
    void showStartup();
    // Opens the dialog in confirmation mode. The main window is shown first, as after start-up, so
    // that a cancelled confirmation finds it visible and does not end the program.
    void showConfirmation();
    void type(QLineEdit *box, const QString &text);
    // A real mouse click, so the press goes through the button as an operator's would instead of
    // calling the dialog's slot.
    void pressOk() { QTest::mouseClick(m_dlg->btOK, Qt::LeftButton); }
    QWidget *focused() const { return QApplication::focusWidget(); }
    // The lambda captures one fixed moment, so every reading of the clock returns it until the
    // next setClock; the support code is built from this clock at each press of OK.
    void setClock(const QDateTime &when)
    {
        SetClockForTesting([when] { return when; });
    }

    // init builds these from database to dialog and cleanup releases them in the reverse order,
    // dialog first, so nothing is destroyed while an object built after it still exists.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<QWidget> m_main;
    std::unique_ptr<TFConfUsuario> m_dlg;
    // Filled by the message responder; an empty list means the dialog raised no message at all.
    QList<Message> m_messages;
};

// Fixture order matters: settings are written before LoadSettings, the user rows exist before the
// data module connects, and the dialog is built only after the data module.
void TestConfUsuario::init()
{
    resetWindowState();
    // Every test starts at Morning so MorningCode and MorningStartupCode are the codes the dialog
    // computes; a test needing another hour sets the clock after this.
    setClock(Morning);
    m_messages.clear();
    // No message box ever shows: each request is recorded and answered with OK at once, so a
    // refused try never blocks the test.
    SetMessageResponder([this](const MessageRequest &r) {
        m_messages.append({r.kind, r.text});
        return mb::IdOk;
    });

    m_db = std::make_unique<TestDatabase>();
    // The own settings carry the database login and the support secrets; LoadSettings below reads
    // both, so they must be written first.
    m_db->writeOwnSettings(QStringLiteral("[BD]\r\nUSUARIO=%1\r\nSENHA=%2\r\n").arg(m_db->user(), m_db->password())
                           + TestSecrets);
    // Names and passwords padded to the column widths, as the host product stores them.
    m_db->exec(QStringLiteral("INSERT INTO USUARIO (USU_CODIGO, USU_NOME, USU_SENHA) VALUES (1, '  MARIA SILVA', 'abc')"));
    // User 7 is named SUPERVISOR: its panel shows that name and supervisorPath shows it is then
    // checked against the support code, not against its own password.
    m_db->exec(QStringLiteral("INSERT INTO USUARIO (USU_CODIGO, USU_NOME, USU_SENHA) VALUES (7, 'SUPERVISOR', 'sup')"));
    // User 12 has an accented letter at the end of both name and password, for the lookup and
    // password-comparison rows.
    m_db->exec(QStringLiteral("INSERT INTO USUARIO (USU_CODIGO, USU_NOME, USU_SENHA) VALUES (12, 'JOSÉ', 'senhaé')"));
    // User 45, ANA, is what codeLookup types before each row and what supervisorPath leaves as the
    // earlier operator.
    m_db->exec(QStringLiteral("INSERT INTO USUARIO (USU_CODIGO, USU_NOME, USU_SENHA) VALUES (45, 'ANA', 'X1y2')"));
    LoadSettings();
    m_dm = std::make_unique<TDM>();
    // Connects with the settings just loaded, so it sees the four users inserted above.
    m_dm->DataModuleCreate();

    m_main = std::make_unique<QWidget>();
    m_main->setWindowTitle(QStringLiteral("main"));
    m_dlg = std::make_unique<TFConfUsuario>();
    // Set before anything shows the dialog, so code reaching it through the global FConfUsuario
    // finds this instance.
    FConfUsuario = m_dlg.get();
    // The window shown once the start-up code is accepted and checked for visibility when the
    // dialog is closed.
    m_dlg->setMainWindow(m_main.get());
}

void TestConfUsuario::cleanup()
{
    m_dlg.reset();
    m_main.reset();
    m_dm.reset();
    m_db.reset();
    // Done after the widgets are gone, so the next test starts from the same window state as this
    // one did.
    resetWindowState();
}

void TestConfUsuario::type(QLineEdit *box, const QString &text)
{
    // keyClicks knows ASCII only; accented letters go as key events carrying their text.
    for (const QChar c : text) {
        // ASCII goes through keyClick; any other character goes as a key event whose key is its
        // upper-case code and whose text is the character, e.g. 'é' goes as key 0xC9 with text
        // "é".
        if (c.unicode() < 0x80)
            QTest::keyClick(box, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    }
}

void TestConfUsuario::showStartup()
{
    // False selects start-up mode: the code box is disabled and only the start-up code unlocks the
    // program.
    StartupUnlocked = false;
    m_dlg->open();
    // Waits for activation so focus checks that follow see the dialog's own focus and not a
    // leftover.
    QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
}

void TestConfUsuario::showConfirmation()
{
    // True selects confirmation mode, in which the code box is enabled and an operator is looked
    // up.
    StartupUnlocked = true;
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    m_dlg->open();
    QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
}

void TestConfUsuario::design()
{
    // Start-up mode is used, but the checks below are on the layout and texts shared by both
    // modes.
    showStartup();
    QCOMPARE(m_dlg->windowTitle(), QStringLiteral("Confirmação do usuário"));
    QCOMPARE(m_dlg->size(), QSize(256, 107));
    // The title bar offers no close or system menu; closing by other means still ends the program,
    // as startupClosedWithoutTheCodeEndsTheProgram shows.
    QVERIFY(!(m_dlg->windowFlags() & (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)));
    QCOMPARE(m_dlg->btBotoes->geometry(), QRect(1, 69, 254, 37));
    QCOMPARE(m_dlg->btOK->geometry(), QRect(93, 7, 75, 25));
    QCOMPARE(m_dlg->btCancelar->geometry(), QRect(173, 7, 75, 25));
    QCOMPARE(m_dlg->edLogin->geometry(), QRect(53, 12, 52, 21));
    QCOMPARE(m_dlg->edSenha->geometry(), QRect(157, 12, 68, 21));
    QCOMPARE(m_dlg->PUsuario->geometry(), QRect(8, 42, 238, 19));
    QCOMPARE(m_dlg->btOK->text(), QStringLiteral("O&k"));
    QCOMPARE(m_dlg->btCancelar->text(), QStringLiteral("&Cancelar"));
    QCOMPARE(m_dlg->lbCodigo->text(), QStringLiteral("Código:"));
    QCOMPARE(m_dlg->lbSenha->text(), QStringLiteral("Senha:"));
    // Neither button is a default, so Enter is not routed to a button by the dialog box; the
    // dialog's own key handling moves focus instead, as enterWalksTheTabOrderAndPressesButtons
    // checks.
    QVERIFY(!m_dlg->btOK->isDefault() && !m_dlg->btOK->autoDefault());
    QVERIFY(!m_dlg->btCancelar->isDefault() && !m_dlg->btCancelar->autoDefault());
}

void TestConfUsuario::startupAsksOnlyForTheCode()
{
    showStartup();
    // In start-up mode there is no operator to pick, so the code box is disabled and focus starts
    // in the password box.
    QVERIFY(!m_dlg->edLogin->isEnabled());
    QCOMPARE(m_dlg->PUsuario->caption(), QStringLiteral("VUVIZOR KEPO"));
    QCOMPARE(focused(), m_dlg->edSenha);
    QVERIFY(m_dlg->edLogin->text().isEmpty());
    QVERIFY(m_dlg->edSenha->text().isEmpty());

    // Tab goes round OK, Cancel and the password box: the disabled code box is skipped.
    QTest::keyClick(focused(), Qt::Key_Tab);
    // The disabled code box drops out of the tab order: three Tabs go OK, Cancel and back to the
    // password box.
    QCOMPARE(focused(), m_dlg->btOK);
    QTest::keyClick(focused(), Qt::Key_Tab);
    QCOMPARE(focused(), m_dlg->btCancelar);
    QTest::keyClick(focused(), Qt::Key_Tab);
    QCOMPARE(focused(), m_dlg->edSenha);
}

void TestConfUsuario::startupCodeAccepted_data()
{
    QTest::addColumn<QString>("typed");
    // Both rows must end in the same upper-case text, since the password box upper-cases what is
    // typed.
    QTest::newRow("upper case") << MorningStartupCode;
    QTest::newRow("lower case") << MorningStartupCode.toLower();
}

void TestConfUsuario::startupCodeAccepted()
{
    QFETCH(QString, typed);
    showStartup();
    type(m_dlg->edSenha, typed);
    // The lower-case row arrives here upper-cased by the box itself.
    QCOMPARE(m_dlg->edSenha->text(), MorningStartupCode);
    // Enter moves from the password box to OK, and a second Enter presses it.
    QTest::keyClick(focused(), Qt::Key_Return);
    QCOMPARE(focused(), m_dlg->btOK);
    // The second Enter presses OK because the focused control is a button.
    QTest::keyClick(focused(), Qt::Key_Return);

    QVERIFY(m_messages.isEmpty());
    QVERIFY(StartupUnlocked);
    // Unlocking start-up is not an operator confirmation: OperatorConfirmed stays false.
    QVERIFY(!OperatorConfirmed);
    QVERIFY(m_main->isVisible());
    QVERIFY(!m_dlg->isVisible());
    // A successful start-up accepts the dialog, so a caller of exec() sees Accepted.
    QCOMPARE(m_dlg->result(), int(QDialog::Accepted));
    QVERIFY(!TerminateRequested());
}

void TestConfUsuario::startupCodeAcceptedThroughExec()
{
    // As at start-up: a modal showing before any event loop of the program's own.
    StartupUnlocked = false;
    // A zero-delay timer runs inside exec()'s own event loop, so typing and clicking happen while
    // the modal is blocking.
    QTimer::singleShot(0, m_dlg.get(), [this] {
        type(m_dlg->edSenha, MorningStartupCode);
        m_dlg->btOK->click();
    });
    // Rejects after five seconds if the first timer did not get the dialog closed, so a failure
    // ends the test instead of hanging it.
    QTimer::singleShot(5000, m_dlg.get(), [this] { m_dlg->reject(); }); // never stay blocked
    m_dlg->exec();
    QVERIFY(StartupUnlocked);
    QVERIFY(m_main->isVisible());
    QVERIFY(!TerminateRequested());

    // From now on every showing is in confirmation mode.
    m_dlg->open();
    QVERIFY(m_dlg->edLogin->isEnabled());
    QCOMPARE(m_dlg->PUsuario->caption(), QString());
}

void TestConfUsuario::startupCodeRefusedAfterTheFullHour()
{
    // At 09:59:30 the support code is still that of hour 9.
    setClock(QDateTime(Morning.date(), QTime(9, 59, 30)));
    // Built with the same functions the dialog uses, so it is exactly what the gate would accept
    // at 09:59:30.
    const QString early = ApplyStartupPermutation(BuildSupportCode());
    showStartup();
    type(m_dlg->edSenha, early);
    // The hour turns before OK is pressed; the code is checked against the clock at the press, so
    // the hour-9 code is now refused.
    setClock(QDateTime(Morning.date(), QTime(10, 0, 0)));
    pressOk();

    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages[0].kind, MessageKind::Information);
    QCOMPARE(m_messages[0].text, QStringLiteral("Senha inválida!"));
    QVERIFY(m_dlg->isVisible());
    QVERIFY(!StartupUnlocked);
    QVERIFY(!m_main->isVisible());
    // After a refusal the password box is emptied and gets the focus back, while the code box
    // stays empty and disabled.
    QVERIFY(m_dlg->edSenha->text().isEmpty());
    QCOMPARE(focused(), m_dlg->edSenha);
    QVERIFY(m_dlg->edLogin->text().isEmpty() && !m_dlg->edLogin->isEnabled());

    // Retries are unlimited: the code of the new hour gets in.
    type(m_dlg->edSenha, ApplyStartupPermutation(BuildSupportCode()));
    pressOk();
    QVERIFY(StartupUnlocked);
    QVERIFY(!TerminateRequested());
}

void TestConfUsuario::startupClosedWithoutTheCodeEndsTheProgram_data()
{
    QTest::addColumn<QString>("how");
    // Every row leaves the dialog without pressing OK; each must end the program in start-up mode.
    QTest::newRow("Cancelar") << "cancel";
    QTest::newRow("Esc in the password box") << "esc";
    QTest::newRow("Esc on OK") << "esc-ok";
    QTest::newRow("Enter on Cancelar") << "enter-cancel";
    QTest::newRow("closed by the window system") << "close";
}

void TestConfUsuario::startupClosedWithoutTheCodeEndsTheProgram()
{
    QFETCH(QString, how);
    showStartup();
    // Typing the right code does not unlock anything by itself: only a press of OK checks it.
    type(m_dlg->edSenha, MorningStartupCode); // the right code, never confirmed
    if (how == QLatin1String("cancel")) {
        QTest::mouseClick(m_dlg->btCancelar, Qt::LeftButton);
    } else if (how == QLatin1String("esc")) {
        QTest::keyClick(focused(), Qt::Key_Escape);
    } else if (how == QLatin1String("esc-ok")) {
        m_dlg->btOK->setFocus();
        // Esc with OK focused must close the dialog, not press the button.
        QTest::keyClick(m_dlg->btOK, Qt::Key_Escape);
    } else if (how == QLatin1String("enter-cancel")) {
        m_dlg->btCancelar->setFocus();
        // Enter on a focused Cancel presses Cancel, so this too closes without the code.
        QTest::keyClick(m_dlg->btCancelar, Qt::Key_Return);
    } else {
        // close() stands for the window system closing the dialog.
        m_dlg->close();
    }
    QVERIFY(!m_dlg->isVisible());
    // In start-up mode closing without the code asks for termination, quietly, with no message.
    QVERIFY(TerminateRequested());
    QVERIFY(!StartupUnlocked);
    QVERIFY(!m_main->isVisible());
    QVERIFY(m_messages.isEmpty());
}

void TestConfUsuario::confirmationStartsFromEmptyBoxes()
{
    showConfirmation();
    QVERIFY(m_dlg->edLogin->isEnabled());
    // The enabled code box shows a white base colour in confirmation mode.
    QCOMPARE(m_dlg->edLogin->palette().color(QPalette::Base), QColor(Qt::white));
    QCOMPARE(focused(), m_dlg->edLogin);
    QCOMPARE(m_dlg->PUsuario->caption(), QString());

    type(m_dlg->edLogin, QStringLiteral("1"));
    type(m_dlg->edSenha, QStringLiteral("abc"));
    // Accepting here sets OperatorName, which the next showing must clear.
    pressOk();
    QVERIFY(OperatorConfirmed);
    OperatorConfirmed = false; // as the unify command does

    // The next showing forgets the previous operator's boxes and name.
    m_dlg->open();
    QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
    QVERIFY(m_dlg->edLogin->text().isEmpty());
    QVERIFY(m_dlg->edSenha->text().isEmpty());
    QCOMPARE(m_dlg->PUsuario->caption(), QString());
    QCOMPARE(OperatorName, QString());
    QCOMPARE(focused(), m_dlg->edLogin);

    // Also after a refused try and a cancel.
    type(m_dlg->edLogin, QStringLiteral("45"));
    // A wrong password for user 45, so the first press only refuses and empties the password box.
    type(m_dlg->edSenha, QStringLiteral("zz"));
    pressOk();
    type(m_dlg->edSenha, QStringLiteral("zz"));
    // The cancel slot is called directly; it closes the dialog as the button would.
    m_dlg->btCancelarClick();
    m_dlg->open();
    QVERIFY(m_dlg->edLogin->text().isEmpty());
    QVERIFY(m_dlg->edSenha->text().isEmpty());
    QCOMPARE(m_dlg->PUsuario->caption(), QString());
    // Neither the refused try nor the cancel confirmed anyone.
    QVERIFY(!OperatorConfirmed);
}

void TestConfUsuario::codeLookup_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("operatorCode");
    QTest::addColumn<QString>("operatorName");

    // Before each row the code box held "45" (ANA) and was then emptied: OperatorCode is "45"
    // and OperatorName is empty.
    QTest::newRow("1 finds user 1") << "1" << "MARIA SILVA" << "1" << "MARIA SILVA";
    // "01" and "00" find nobody although user 1 exists and "0" is the supervisor, so the code is
    // matched as typed, not read as a number; on a miss OperatorCode keeps "45".
    QTest::newRow("01 finds nobody") << "01" << "" << "45" << "";
    // The supervisor shows in the panel with no database lookup, and OperatorCode is not changed.
    QTest::newRow("0 is the supervisor, no lookup") << "0" << "SUPERVISOR" << "45" << "";
    QTest::newRow("00 finds nobody") << "00" << "" << "45" << "";
    // A user named SUPERVISOR is found like any other, with its own code 7.
    QTest::newRow("user named SUPERVISOR") << "7" << "SUPERVISOR" << "7" << "SUPERVISOR";
    QTest::newRow("unknown code") << "99" << "" << "45" << "";
    // The name keeps its accented letters, at its ends too.
    QTest::newRow("accented last letter") << "12" << "JOSÉ" << "12" << "JOSÉ";
}

void TestConfUsuario::codeLookup()
{
    QFETCH(QString, typed);
    QFETCH(QString, panel);
    QFETCH(QString, operatorCode);
    QFETCH(QString, operatorName);

    showConfirmation();
    // Typing 45 first gives OperatorCode a value, so a row that finds nobody can be told apart by
    // OperatorCode staying "45".
    type(m_dlg->edLogin, QStringLiteral("45"));
    QCOMPARE(m_dlg->PUsuario->caption(), QStringLiteral("ANA"));
    // Emptying the box clears the panel and OperatorName but keeps OperatorCode, as the comment on
    // the rows describes.
    m_dlg->edLogin->clear();
    type(m_dlg->edLogin, typed);
    QCOMPARE(m_dlg->edLogin->text(), typed);
    QCOMPARE(m_dlg->PUsuario->caption(), panel);
    QCOMPARE(OperatorCode, operatorCode);
    QCOMPARE(OperatorName, operatorName);
}

void TestConfUsuario::codeBoxTakesTwoDigitsOnly()
{
    showConfirmation();
    // Only digits get in: "a 1-x.4" leaves "1" and "4", giving "14".
    type(m_dlg->edLogin, QStringLiteral("a 1-x.4"));
    QCOMPARE(m_dlg->edLogin->text(), QStringLiteral("14"));
    // The box holds two characters, so a third digit is dropped.
    type(m_dlg->edLogin, QStringLiteral("5"));
    QCOMPARE(m_dlg->edLogin->text(), QStringLiteral("14"));
    // The lookup follows every change of text: deleting the "4" leaves "1" and shows user 1.
    QTest::keyClick(m_dlg->edLogin, Qt::Key_Backspace);
    QCOMPARE(m_dlg->edLogin->text(), QStringLiteral("1"));
    QCOMPARE(m_dlg->PUsuario->caption(), QStringLiteral("MARIA SILVA"));

    // Pasting anything but digits does not get in either.
    m_dlg->edLogin->clear();
    // A paste holding any non-digit is refused whole, even when a digit is in it.
    QApplication::clipboard()->setText(QStringLiteral("4a"));
    m_dlg->edLogin->paste();
    QCOMPARE(m_dlg->edLogin->text(), QString());
    QApplication::clipboard()->setText(QStringLiteral(" 1"));
    m_dlg->edLogin->paste();
    QCOMPARE(m_dlg->edLogin->text(), QString());
    // A paste of digits only is cut to the two-character limit, "456" becoming "45", and the
    // lookup runs on the result.
    QApplication::clipboard()->setText(QStringLiteral("456"));
    m_dlg->edLogin->paste();
    QCOMPARE(m_dlg->edLogin->text(), QStringLiteral("45"));
    QCOMPARE(m_dlg->PUsuario->caption(), QStringLiteral("ANA"));
}

void TestConfUsuario::passwordBoxLimitsAndUpperCases()
{
    showConfirmation();
    // Ten characters at most, each upper-cased as typed; the box masks them with asterisks.
    type(m_dlg->edSenha, QStringLiteral("abcdefghijklm"));
    QCOMPARE(m_dlg->edSenha->text(), QStringLiteral("ABCDEFGHIJ"));
    QCOMPARE(m_dlg->edSenha->displayText(), QStringLiteral("**********"));

    m_dlg->edSenha->clear();
    // The length is kept: x becomes X, é becomes É, and the blank and ß stay as they are, five
    // characters in and five out.
    type(m_dlg->edSenha, QStringLiteral("x1é ß"));
    QCOMPARE(m_dlg->edSenha->text(), QStringLiteral("X1É ß")); // one character for each typed

    m_dlg->edSenha->clear();
    // A paste goes through the same rules: cut to ten characters, "pasted-tex", and upper-cased.
    QApplication::clipboard()->setText(QStringLiteral("pasted-text-too-long"));
    m_dlg->edSenha->paste();
    QCOMPARE(m_dlg->edSenha->text(), QStringLiteral("PASTED-TEX"));
}

void TestConfUsuario::supervisorPath_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("0 and the support code") << "0" << MorningCode << true;
    QTest::newRow("0 and the code in lower case") << "0" << MorningCode.toLower() << true;
    // The start-up code opens the program but never confirms the supervisor.
    QTest::newRow("0 and the start-up code") << "0" << MorningStartupCode << false;
    // An empty password is refused like a wrong one.
    QTest::newRow("0 and nothing") << "0" << "" << false;
    // A user named SUPERVISOR takes the supervisor's support code, and its own stored password is
    // refused.
    QTest::newRow("user named SUPERVISOR, support code") << "7" << MorningCode << true;
    QTest::newRow("user named SUPERVISOR, own password") << "7" << "sup" << false;
}

void TestConfUsuario::supervisorPath()
{
    QFETCH(QString, code);
    QFETCH(QString, password);
    QFETCH(bool, accepted);

    LongTimeFormat = QStringLiteral("hh:mm:ss"); // as a unification leaves it
    OperatorCode = QStringLiteral("45");         // an earlier operator of this run
    showConfirmation();
    type(m_dlg->edLogin, code);
    // Code 0 and user 7 both show SUPERVISOR before any password is checked.
    QCOMPARE(m_dlg->PUsuario->caption(), QStringLiteral("SUPERVISOR"));
    type(m_dlg->edSenha, password);
    pressOk();

    // Every press computes the support code, which puts the time format back to "hh:mm".
    QCOMPARE(LongTimeFormat, QStringLiteral("hh:mm"));
    // An accepted press confirms and hides the dialog; a refused one keeps it open.
    QCOMPARE(OperatorConfirmed, accepted);
    QCOMPARE(m_dlg->isVisible(), !accepted);
    QVERIFY(!TerminateRequested());
    if (accepted) {
        QVERIFY(m_messages.isEmpty());
        // The supervisor path records code "0" and the name SUPERVISOR even when user 7 was typed.
        QCOMPARE(OperatorCode, QStringLiteral("0"));
        QCOMPARE(OperatorName, QStringLiteral("SUPERVISOR"));
    } else {
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].kind, MessageKind::Information);
        QCOMPARE(m_messages[0].text, QStringLiteral("Senha inválida!"));
        // On refusal only the password box is reset; the code and the panel stay so the operator
        // can retry the password.
        QVERIFY(m_dlg->edSenha->text().isEmpty());
        QCOMPARE(focused(), m_dlg->edSenha);
        QCOMPARE(m_dlg->edLogin->text(), code);
        QCOMPARE(m_dlg->PUsuario->caption(), QStringLiteral("SUPERVISOR"));
    }
}

void TestConfUsuario::userPath_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("name");

    // Stored passwords are compared ignoring case, so "abc" and "ABC" both match the stored "abc".
    QTest::newRow("padded lower-case password typed in lower case") << "1" << "abc" << true << "MARIA SILVA";
    QTest::newRow("padded lower-case password typed in upper case") << "1" << "ABC" << true << "MARIA SILVA";
    // A leading blank makes the password differ; the comparison does not trim what is typed at its
    // start.
    QTest::newRow("password with a leading blank") << "1" << " abc" << false << "MARIA SILVA";
    // A prefix of the stored password is refused; the whole password must match.
    QTest::newRow("prefix of the password") << "1" << "ab" << false << "MARIA SILVA";
    // Case is ignored for each letter, so "x1Y2" matches the stored "X1y2".
    QTest::newRow("mixed case with digits") << "45" << "x1Y2" << true << "ANA";
    QTest::newRow("letter outside a-z, typed as stored") << "12" << "senhaé" << false << "JOSÉ";
    QTest::newRow("letter outside a-z, typed in capitals") << "12" << "SENHAÉ" << false << "JOSÉ";
    // The stored password keeps its own trimming rule: its final accented letter is not compared.
    QTest::newRow("letter outside a-z at the end, left out") << "12" << "senha" << true << "JOSÉ";
    // A password is checked only against the user of the typed code.
    QTest::newRow("another user's password") << "45" << "abc" << false << "ANA";
    QTest::newRow("the support code is no user's password") << "1" << MorningCode << false << "MARIA SILVA";
}

void TestConfUsuario::userPath()
{
    QFETCH(QString, code);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    QFETCH(QString, name);

    showConfirmation();
    type(m_dlg->edLogin, code);
    type(m_dlg->edSenha, password);
    pressOk();

    // OperatorCode and OperatorName are set by the lookup, so they hold the typed user whether or
    // not the password is accepted.
    QCOMPARE(OperatorConfirmed, accepted);
    QCOMPARE(m_dlg->isVisible(), !accepted);
    QCOMPARE(OperatorCode, code);
    QCOMPARE(OperatorName, name);
    QVERIFY(!TerminateRequested());
    if (accepted) {
        QVERIFY(m_messages.isEmpty());
        // Acceptance closes the dialog with Accepted.
        QCOMPARE(m_dlg->result(), int(QDialog::Accepted));
    } else {
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].kind, MessageKind::Information);
        QCOMPARE(m_messages[0].text, QStringLiteral("Senha inválida!"));
        QVERIFY(m_dlg->edSenha->text().isEmpty());
        QCOMPARE(focused(), m_dlg->edSenha);
        QCOMPARE(m_dlg->edLogin->text(), code);
        QCOMPARE(m_dlg->PUsuario->caption(), name);
    }
}

void TestConfUsuario::unknownCodeAtOk()
{
    showConfirmation();
    // Finding user 1 first sets the panel and OperatorName, so the checks below show that they are
    // cleared.
    type(m_dlg->edLogin, QStringLiteral("1"));
    m_dlg->edLogin->clear();
    // "01" finds nobody, so at OK there is no user behind the code box.
    type(m_dlg->edLogin, QStringLiteral("01"));
    type(m_dlg->edSenha, QStringLiteral("abc"));
    pressOk();

    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages[0].kind, MessageKind::Information);
    // An unknown code is refused with its own message, before any password check.
    QCOMPARE(m_messages[0].text, QStringLiteral("Usuário inválido!"));
    // Both boxes are emptied and focus goes to the code box, so the operator starts over.
    QVERIFY(m_dlg->edLogin->text().isEmpty());
    QVERIFY(m_dlg->edSenha->text().isEmpty());
    QCOMPARE(focused(), m_dlg->edLogin);
    QCOMPARE(m_dlg->PUsuario->caption(), QString());
    QCOMPARE(OperatorName, QString());
    QVERIFY(!OperatorConfirmed);
    QVERIFY(m_dlg->isVisible());

    // An empty code box finds nobody either.
    pressOk();
    QCOMPARE(m_messages.size(), 2);
    QCOMPARE(m_messages[1].text, QStringLiteral("Usuário inválido!"));

    // And the next try goes through.
    type(m_dlg->edLogin, QStringLiteral("1"));
    type(m_dlg->edSenha, QStringLiteral("abc"));
    pressOk();
    QVERIFY(OperatorConfirmed);
}

void TestConfUsuario::cancelledConfirmationLeavesTheFlagsAlone_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancelar") << false;
    QTest::newRow("Esc") << true;
}

void TestConfUsuario::cancelledConfirmationLeavesTheFlagsAlone()
{
    QFETCH(bool, escape);
    showConfirmation();
    type(m_dlg->edLogin, QStringLiteral("1"));
    // Typing the right password confirms nothing until OK is pressed.
    type(m_dlg->edSenha, QStringLiteral("abc")); // the right password, never confirmed
    if (escape)
        QTest::keyClick(focused(), Qt::Key_Escape);
    else
        QTest::mouseClick(m_dlg->btCancelar, Qt::LeftButton);

    QVERIFY(!m_dlg->isVisible());
    QVERIFY(!OperatorConfirmed);
    // A cancel in confirmation mode leaves StartupUnlocked as it was.
    QVERIFY(StartupUnlocked);
    QVERIFY(m_main->isVisible());
    QVERIFY(!TerminateRequested()); // the main window is visible: the program goes on
}

void TestConfUsuario::enterWalksTheTabOrderAndPressesButtons()
{
    showConfirmation();
    QCOMPARE(focused(), m_dlg->edLogin);
    type(m_dlg->edLogin, QStringLiteral("1"));
    // Enter moves to the next control in the tab order instead of pressing any button.
    QTest::keyClick(focused(), Qt::Key_Return);
    QCOMPARE(focused(), m_dlg->edSenha);
    QCOMPARE(m_dlg->edLogin->text(), QStringLiteral("1")); // Enter reaches no box
    type(m_dlg->edSenha, QStringLiteral("abc"));
    QTest::keyClick(focused(), Qt::Key_Enter); // the keypad's Enter alike
    QCOMPARE(focused(), m_dlg->btOK);
    // From OK, Tab goes to Cancel as usual.
    QTest::keyClick(focused(), Qt::Key_Tab);
    QCOMPARE(focused(), m_dlg->btCancelar);
    QTest::keyClick(focused(), Qt::Key_Tab);
    QCOMPARE(focused(), m_dlg->edLogin); // after the last control comes the first
    // Two Enters from the code box go through the password box to OK without pressing it.
    QTest::keyClick(focused(), Qt::Key_Return);
    QTest::keyClick(focused(), Qt::Key_Return);
    QCOMPARE(focused(), m_dlg->btOK);
    QVERIFY(m_dlg->isVisible());
    // Once a button has the focus, Enter presses it; the correct user and password then confirm.
    QTest::keyClick(focused(), Qt::Key_Return); // a focused button is pressed
    QVERIFY(OperatorConfirmed);
    QVERIFY(!m_dlg->isVisible());
}

// Generates the program's main, which creates the application and runs every private slot of
// TestConfUsuario, including the one defined below.
QTEST_MAIN(TestConfUsuario)
void TestConfUsuario::keysAreSeenBeforeTheBoxesOwnFilters()
{
    // A filter put on a box after the dialog was built sees only the keys the dialog let go on:
    // the dialog previews its keys ahead of every control, as the main window does.
    showConfirmation();
    // Installed only now, so the filter comes after anything the dialog set up when it was built.
    KeyRecorder recorder;
    m_dlg->edLogin->installEventFilter(&recorder);
    // Of "1", "a" and Return, only "1" reaches the filter: the dialog drops "a" and takes Return
    // to move the focus before the box sees them.
    QTest::keyClicks(m_dlg->edLogin, QStringLiteral("1a"));
    QTest::keyClick(m_dlg->edLogin, Qt::Key_Return);
    QCOMPARE(recorder.keys, QList<int>{Qt::Key_1});
    QCOMPARE(m_dlg->edLogin->text(), QStringLiteral("1"));
    QCOMPARE(focused(), m_dlg->edSenha);
}

#include "tst_confusuario.moc"
