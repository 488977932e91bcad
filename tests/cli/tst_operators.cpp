// The operator rules without a window, on the confirmation dialog's own cases: what the boxes
// hold, the start-up gate, the code lookup, and OK on the supervisor and user paths. One fixture
// database holds the dialog test's operators for the whole case (nothing here writes to it),
// and the clock stands at a known hour.

#include "Dados.h"
#include "engine/text/Formats.h"
#include "engine/text/TextRules.h"
#include "engine/operators/Operators.h"
#include "Settings.h"
#include "engine/text/SupportCode.h"
#include "TestDatabase.h"

#include <QTest>

#include <memory>

namespace {

/// Secrets of the test installation: at 07/03/2024 09:15 the support code is "367F20" and the
/// start-up code "02F763".
const QString TestSecrets = QStringLiteral("[SUPORTE]\r\n"
                                           "MULT_HORA=3\r\nSOMA_HORA=5\r\n"
                                           "MULT_DIA=2\r\nSOMA_DIA=40\r\n"
                                           "MULT_MES=9\r\nSOMA_MES=100\r\n"
                                           "ORDEM=DMH\r\nPERMUTACAO=543210\r\n");
// Tests the operator rules the confirmation dialog applies by calling the engine functions
// directly, against one TestDatabase that initTestCase fills with five operators and the
// installation secrets, with a TDM data module built on it. Before each test init pins the clock
// to Morning so the support and start-up codes equal MorningCode and MorningStartupCode, and
// cleanup gives the real clock back. Data-driven cases cover the password and code boxes, the
// start-up gate, the code lookup, and the confirmation outcome with its message. Two further tests
// check the time format the supervisor path leaves and that a rolled-back transaction does not
// stop a later confirmation.
const QDateTime Morning(QDate(2024, 3, 7), QTime(9, 15, 0));
// Valid only at Morning under TestSecrets; any other clock gives other codes, which is why init
// sets Morning before every test.
const QString MorningCode = QStringLiteral("367F20");
const QString MorningStartupCode = QStringLiteral("02F763");

} // namespace

class TestOperators : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void passwordBox_data();
    void passwordBox();
    void codeBox_data();
    void codeBox();
    void startupGate_data();
    void startupGate();
    void startupCodeRefusedAfterTheFullHour();
    void codeLookup_data();
    void codeLookup();
    void confirmation_data();
    void confirmation();
    void confirmationSetsTheDateAndTimeFormatsOnTheSupervisorPath();
    void confirmationReopensAClosedOperatorTable();

private:
    // SetClockForTesting takes a function returning the current time; capturing when by value
    // keeps the fixed time alive after this call returns.
    void setClock(const QDateTime &when)
    {
        SetClockForTesting([when] { return when; });
    }

    // Built once for the whole case; cleanupTestCase releases m_dm before m_db, the reverse of the
    // order they are built in.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDM> m_dm;
};

void TestOperators::initTestCase()
{
    m_db = std::make_unique<TestDatabase>();
    // The settings carry the database login followed by the [SUPORTE] secrets, and are written
    // before LoadSettings so it can read them.
    m_db->writeOwnSettings(QStringLiteral("[BD]\r\nUSUARIO=%1\r\nSENHA=%2\r\n").arg(m_db->user(), m_db->password())
                           + TestSecrets);
    // Names and passwords padded to the column widths, as the host product stores them.
    m_db->exec(QStringLiteral("INSERT INTO USUARIO (USU_CODIGO, USU_NOME, USU_SENHA) VALUES (1, '  MARIA SILVA', 'abc')"));
    m_db->exec(QStringLiteral("INSERT INTO USUARIO (USU_CODIGO, USU_NOME, USU_SENHA) VALUES (7, 'SUPERVISOR', 'sup')"));
    m_db->exec(QStringLiteral("INSERT INTO USUARIO (USU_CODIGO, USU_NOME, USU_SENHA) VALUES (12, 'JOSÉ', 'senhaé')"));
    m_db->exec(QStringLiteral("INSERT INTO USUARIO (USU_CODIGO, USU_NOME, USU_SENHA) VALUES (45, 'ANA', 'X1y2')"));
    m_db->exec(QStringLiteral("INSERT INTO USUARIO (USU_CODIGO, USU_NOME, USU_SENHA) VALUES (13, 'PAULO', 'sãoa')"));
    // Runs after the settings and operators exist and before the data module is created.
    LoadSettings();
    m_dm = std::make_unique<TDM>();
    m_dm->DataModuleCreate();
}

void TestOperators::cleanupTestCase()
{
    m_dm.reset();
    m_db.reset();
}

void TestOperators::init()
{
    // Every test starts at Morning, including those that move the clock themselves.
    setClock(Morning);
}

void TestOperators::cleanup()
{
    // An empty function restores the real clock so nothing after this test is left at Morning.
    SetClockForTesting({});
}

void TestOperators::passwordBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("held");

    // The box keeps at most ten characters and raises letters: thirteen typed give "ABCDEFGHIJ".
    QTest::newRow("cut at ten, letters in capitals") << "abcdefghijklm" << "ABCDEFGHIJ";
    // ß has no single capital and stays as typed, so the length stays one character per character
    // typed.
    QTest::newRow("one character for each typed") << "x1é ß" << "X1É ß";
    QTest::newRow("punctuation kept") << "pasted-text-too-long" << "PASTED-TEX";
    // Capitals that exist in Windows-1252 are raised like a-z.
    QTest::newRow("capitals of Windows-1252") << "œšžÿ" << "ŒŠŽŸ";
    // The capital of ǆ lies outside Windows-1252, so the box leaves it small.
    QTest::newRow("a capital outside the single-byte set stays small") << "ǆ" << "ǆ";
    QTest::newRow("empty") << "" << "";
}

void TestOperators::passwordBox()
{
    QFETCH(QString, typed);
    QFETCH(QString, held);
    QCOMPARE(PasswordBoxText(typed), held);
}

void TestOperators::codeBox_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fits");

    // Only one or two ASCII digits fit; a leading zero fits the box even though the lookup later
    // finds nobody for "01".
    QTest::newRow("one digit") << "1" << true;
    QTest::newRow("two digits") << "45" << true;
    QTest::newRow("supervisor") << "0" << true;
    QTest::newRow("leading zero") << "01" << true;
    QTest::newRow("three digits") << "456" << false;
    QTest::newRow("letter") << "4a" << false;
    QTest::newRow("blank") << " 1" << false;
    QTest::newRow("sign") << "-1" << false;
    // An Arabic-Indic digit is a digit to Unicode but is not accepted here.
    QTest::newRow("other digits") << "١" << false;
    QTest::newRow("empty") << "" << false;
}

void TestOperators::codeBox()
{
    QFETCH(QString, text);
    QFETCH(bool, fits);
    QCOMPARE(IsCodeBoxText(text), fits);
}

void TestOperators::startupGate_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("upper case") << MorningStartupCode << true;
    QTest::newRow("lower case") << MorningStartupCode.toLower() << true;
    // The support code is the supervisor's password, not the start-up code, so the gate refuses
    // it.
    QTest::newRow("the supervisor password") << MorningCode << false;
    // The gate does not trim, so a trailing blank is refused.
    QTest::newRow("with a blank") << MorningStartupCode + u' ' << false;
    QTest::newRow("nothing") << "" << false;
}

void TestOperators::startupGate()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    // Set to seconds first so the check below can see that the gate changed it.
    LongTimeFormat = QStringLiteral("hh:mm:ss");
    QCOMPARE(StartupCodeAccepted(PasswordBoxText(typed)), accepted);
    // The gate builds the support code, which leaves the formats the dialog's OK leaves.
    QCOMPARE(LongTimeFormat, QStringLiteral("hh:mm"));
}

void TestOperators::startupCodeRefusedAfterTheFullHour()
{
    // A start-up code built at 09:59:30 is still accepted within that hour, refused once the clock
    // reaches 10:00, and replaced by the one built at 10:00.
    setClock(QDateTime(Morning.date(), QTime(9, 59, 30)));
    const QString early = ApplyStartupPermutation(BuildSupportCode());
    QVERIFY(StartupCodeAccepted(early));
    setClock(QDateTime(Morning.date(), QTime(10, 0, 0)));
    QVERIFY(!StartupCodeAccepted(early));
    QVERIFY(StartupCodeAccepted(ApplyStartupPermutation(BuildSupportCode())));
}

void TestOperators::codeLookup_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("supervisor");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");

    // The code is matched as typed text: "01" and "00" find nobody and only "0" is the supervisor,
    // found without a database lookup. The stored name comes back without its padding.
    QTest::newRow("1 finds user 1") << "1" << true << false << "1" << "MARIA SILVA";
    QTest::newRow("01 finds nobody") << "01" << false << false << "" << "";
    QTest::newRow("0 is the supervisor, no lookup") << "0" << false << true << "" << "";
    QTest::newRow("00 finds nobody") << "00" << false << false << "" << "";
    // User 7 is found in the table, yet its name SUPERVISOR marks it as the supervisor.
    QTest::newRow("user named SUPERVISOR") << "7" << true << true << "7" << "SUPERVISOR";
    QTest::newRow("unknown code") << "99" << false << false << "" << "";
    QTest::newRow("empty") << "" << false << false << "" << "";
    // The name keeps its accented letters, at its ends too.
    QTest::newRow("accented last letter") << "12" << true << false << "12" << "JOSÉ";
}

void TestOperators::codeLookup()
{
    QFETCH(QString, typed);
    QFETCH(bool, found);
    QFETCH(bool, supervisor);
    QFETCH(QString, code);
    QFETCH(QString, name);

    const OperatorLookup lookup = LookUpOperator(typed);
    QCOMPARE(lookup.found, found);
    QCOMPARE(lookup.supervisor, supervisor);
    QCOMPARE(lookup.code, code);
    QCOMPARE(lookup.name, name);
}

void TestOperators::confirmation_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("recordedCode");
    QTest::addColumn<QString>("recordedName");

    // The outcomes travel as int so the column needs no metatype for Confirmation.
    const int ok = int(Confirmation::Confirmed);
    const int wrong = int(Confirmation::WrongPassword);
    const int unknown = int(Confirmation::UnknownOperator);

    // The supervisor path.
    QTest::newRow("0 and the support code") << "0" << MorningCode << ok << "0" << "SUPERVISOR";
    QTest::newRow("0 and the code in lower case") << "0" << MorningCode.toLower() << ok << "0" << "SUPERVISOR";
    QTest::newRow("0 and the start-up code") << "0" << MorningStartupCode << wrong << "" << "";
    QTest::newRow("0 and nothing") << "0" << "" << wrong << "" << "";
    // User 7 takes the supervisor path: the support code is accepted and the operation is recorded
    // as code 0.
    QTest::newRow("user named SUPERVISOR, support code") << "7" << MorningCode << ok << "0" << "SUPERVISOR";
    // On that path the user's own stored password is refused.
    QTest::newRow("user named SUPERVISOR, own password") << "7" << "sup" << wrong << "" << "";

    // The user path.
    QTest::newRow("padded lower-case password typed in lower case") << "1" << "abc" << ok << "1" << "MARIA SILVA";
    // The box raises "abc" and "ABC" alike to "ABC", and the stored lowercase password still
    // matches, so stored a-z letters compare as capitals.
    QTest::newRow("padded lower-case password typed in upper case") << "1" << "ABC" << ok << "1" << "MARIA SILVA";
    // The leading blank is kept by the box and so breaks the match.
    QTest::newRow("password with a leading blank") << "1" << " abc" << wrong << "" << "";
    // A prefix is refused: the whole password must match.
    QTest::newRow("prefix of the password") << "1" << "ab" << wrong << "" << "";
    QTest::newRow("mixed case with digits") << "45" << "x1Y2" << ok << "45" << "ANA";
    // The box raises é to É while the stored é is not raised, so neither spelling matches.
    QTest::newRow("letter outside a-z, typed as stored") << "12" << "senhaé" << wrong << "" << "";
    QTest::newRow("letter outside a-z, typed in capitals") << "12" << "SENHAÉ" << wrong << "" << "";
    // The stored password keeps its own trimming rule: its final accented letter is not compared.
    QTest::newRow("letter outside a-z at the end, left out") << "12" << "senha" << ok << "12" << "JOSÉ";
    // Inside the text the letter stays; the box raises it, the stored password does not.
    QTest::newRow("inner letter outside a-z, typed as stored") << "13" << "sãoa" << wrong << "" << "";
    QTest::newRow("another user's password") << "45" << "abc" << wrong << "" << "";
    // The support code opens only the supervisor path, never a user's.
    QTest::newRow("the support code is no user's password") << "1" << MorningCode << wrong << "" << "";

    // Codes that find nobody.
    QTest::newRow("01 is not user 1") << "01" << "abc" << unknown << "" << "";
    QTest::newRow("00 is not the supervisor") << "00" << MorningCode << unknown << "" << "";
    QTest::newRow("no code") << "" << "abc" << unknown << "" << "";
    QTest::newRow("unknown code") << "99" << "abc" << unknown << "" << "";
}

void TestOperators::confirmation()
{
    QFETCH(QString, code);
    QFETCH(QString, typed);
    QFETCH(int, outcome);
    QFETCH(QString, recordedCode);
    QFETCH(QString, recordedName);

    // Typed text goes through PasswordBoxText first, as the dialog's box would hold it.
    const OperatorCheck check = ConfirmOperator(code, PasswordBoxText(typed));
    QCOMPARE(int(check.outcome), outcome);
    QCOMPARE(check.code, recordedCode);
    QCOMPARE(check.name, recordedName);
    const QString message = ConfirmationMessage(check.outcome);
    // A confirmation has no message; each failure has its own fixed text.
    if (outcome == int(Confirmation::Confirmed))
        QVERIFY(message.isEmpty());
    else if (outcome == int(Confirmation::WrongPassword))
        QCOMPARE(message, QStringLiteral("Senha inválida!"));
    else
        QCOMPARE(message, QStringLiteral("Usuário inválido!"));
}

void TestOperators::confirmationSetsTheDateAndTimeFormatsOnTheSupervisorPath()
{
    // As a unification leaves them; the supervisor's OK builds the support code, a user's does not.
    LongTimeFormat = QStringLiteral("hh:mm:ss");
    // The user path leaves the seconds format alone.
    ConfirmOperator(QStringLiteral("1"), QStringLiteral("ABC"));
    QCOMPARE(LongTimeFormat, QStringLiteral("hh:mm:ss"));
    // A wrong password on the supervisor path still builds the support code, so the format changes
    // even when the confirmation fails.
    ConfirmOperator(QStringLiteral("0"), QStringLiteral("WRONG"));
    QCOMPARE(LongTimeFormat, QStringLiteral("hh:mm"));
}

void TestOperators::confirmationReopensAClosedOperatorTable()
{
    // A failed run rolls back, which closes every dataset; the next confirmation must still
    // find its operator.
    DM->Transaction.rollback();
    // Checks that the rollback really closed the operator table before asking ConfirmOperator to
    // find user 45.
    QVERIFY(!DM->Usuario.isOpen());
    QCOMPARE(int(ConfirmOperator(QStringLiteral("45"), QStringLiteral("X1Y2")).outcome), int(Confirmation::Confirmed));
}

QTEST_GUILESS_MAIN(TestOperators)
#include "tst_operators.moc"
