// The start-up gate and the operator confirmation as the dialog's boxes and OK button decide
// them, over the data module's operator table.

#include "engine/operators/Operators.h"

#include "Dados.h"
#include "engine/text/TextRules.h"
#include "engine/text/SupportCode.h"

const QString SupervisorOperatorName = QStringLiteral("SUPERVISOR");

namespace {

const QString CodeField = QStringLiteral("USU_CODIGO");
const QString NameField = QStringLiteral("USU_NOME");
const QString PasswordField = QStringLiteral("USU_SENHA");

/// Whether a capital can be typed into a single-byte text: Latin-1, or one of the capitals
/// Windows-1252 adds (Œ, Š, Ž, Ÿ).
bool singleByteCapital(QChar upper)
{
    const char16_t c = upper.unicode();
    return c <= 0xFF || c == 0x0152 || c == 0x0160 || c == 0x017D || c == 0x0178;
}

/// The host product compares stored passwords with only "a" to "z" raised.
QString upperCaseAsciiLetters(QString text)
{
    for (QChar &c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - ('a' - 'A'));
    return text;
}

db::Table &operatorTable()
{
    // The table is open while the program runs; a run that failed may have left it closed.
    if (!DM->Usuario.isOpen())
        DM->Usuario.open();
    return DM->Usuario;
}

} // namespace

QString PasswordBoxText(const QString &typed)
{
    QString text = typed.left(PasswordBoxLength);
    for (QChar &c : text) {
        const QChar upper = c.toUpper();
        if (singleByteCapital(upper))
            c = upper;
    }
    return text;
}

bool IsCodeBoxText(const QString &text)
{
    if (text.isEmpty() || text.size() > CodeBoxLength)
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

bool StartupCodeAccepted(const QString &passwordBoxText)
{
    return passwordBoxText == ApplyStartupPermutation(BuildSupportCode());
}

OperatorLookup LookUpOperator(const QString &codeBoxText)
{
    OperatorLookup lookup;
    if (codeBoxText == QLatin1String("0")) {
        lookup.supervisor = true;
        return lookup;
    }
    // The match is on the code's text, so "01" is not user 1; the empty text finds nobody.
    if (codeBoxText.isEmpty())
        return lookup;
    db::Table &users = operatorTable();
    if (!users.locateExact(CodeField, codeBoxText))
        return lookup;
    lookup.found = true;
    lookup.code = QString::number(users.fieldByName(CodeField).asInteger());
    lookup.name = TrimToPrintable(users.fieldByName(NameField).asString());
    lookup.supervisor = lookup.name == SupervisorOperatorName;
    return lookup;
}

OperatorCheck ConfirmOperator(const QString &codeBoxText, const QString &passwordBoxText)
{
    OperatorCheck check;
    const OperatorLookup lookup = LookUpOperator(codeBoxText);
    // The dialog chooses the path by the name it shows, so a user named SUPERVISOR is asked for
    // the support code too; either way the history then names the supervisor, never whoever
    // was looked up last.
    if (lookup.supervisor) {
        if (passwordBoxText != BuildSupportCode()) {
            check.outcome = Confirmation::WrongPassword;
            return check;
        }
        check.outcome = Confirmation::Confirmed;
        check.code = QStringLiteral("0");
        check.name = SupervisorOperatorName;
        return check;
    }
    if (!lookup.found) {
        check.outcome = Confirmation::UnknownOperator;
        return check;
    }
    const QString stored =
        upperCaseAsciiLetters(TrimStoredPassword(DM->Usuario.fieldByName(PasswordField).asString()));
    if (passwordBoxText != stored) {
        check.outcome = Confirmation::WrongPassword;
        return check;
    }
    check.outcome = Confirmation::Confirmed;
    check.code = lookup.code;
    check.name = lookup.name;
    return check;
}

QString ConfirmationMessage(Confirmation outcome)
{
    switch (outcome) {
    case Confirmation::Confirmed:
        return QString();
    case Confirmation::UnknownOperator:
        return QStringLiteral("Usuário inválido!");
    case Confirmation::WrongPassword:
        return QStringLiteral("Senha inválida!");
    }
    return QString();
}
