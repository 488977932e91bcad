#pragma once
// Who may work: the start-up gate and the confirmation of an operator, without a window. The
// rules are those of the confirmation dialog's boxes and its OK button, as functions over the
// data module's operator table, so that every way into a unification confirms alike.

#include <QString>

/// Characters the password box holds; what is typed beyond them never reaches it.
constexpr int PasswordBoxLength = 10;
/// Digits the code box holds.
constexpr int CodeBoxLength = 2;
/// The name shown for the supervisor, and recorded for a supervisor's unification.
extern const QString SupervisorOperatorName; // "SUPERVISOR"

/// What the password box holds once the text has been typed into it: letters in capitals (when
/// the capital is a single-byte character), at most PasswordBoxLength characters.
QString PasswordBoxText(const QString &typed);

/// Whether the text could stand in the code box: one or two digits from '0' to '9'.
bool IsCodeBoxText(const QString &text);

/// Whether the password box's text opens the start-up gate: the support code of this hour in
/// the start-up permutation. Builds the support code, so it sets the process-wide date and
/// time formats as the dialog's OK does. Throws SettingsError when the secrets are unusable.
bool StartupCodeAccepted(const QString &passwordBoxText);

/// What the code lookup makes of the code box's text.
struct OperatorLookup {
    bool found = false;      ///< a row of USUARIO has this code (never for the supervisor)
    /// The name shown would be SupervisorOperatorName: code "0", or a user of that name.
    bool supervisor = false;
    QString code;            ///< USU_CODIGO in decimal when found
    QString name;            ///< the trimmed USU_NOME when found
};

/// The code lookup: "0" is the supervisor without a lookup; any other text finds the USUARIO
/// row whose code, written in decimal without leading zeros, equals it ("01" and the empty text
/// find nobody). Leaves the found row current in the data module's Usuario.
OperatorLookup LookUpOperator(const QString &codeBoxText);

/// The outcome of OK in the confirmation dialog.
enum class Confirmation {
    Confirmed,       ///< the operator may work
    UnknownOperator, ///< "Usuário inválido!"
    WrongPassword,   ///< "Senha inválida!"
};

/// An outcome and, when confirmed, the identity the history row and the report record.
struct OperatorCheck {
    Confirmation outcome = Confirmation::UnknownOperator;
    QString code; ///< OperatorCode to record: the user's code, "0" for the supervisor
    QString name; ///< OperatorName to record: the user's trimmed name, or SupervisorOperatorName
};

/// OK of the confirmation dialog for the two boxes' texts. The supervisor (code "0", or a user
/// whose trimmed name is SupervisorOperatorName) needs the support code of this hour in its
/// built order, and is recorded as operator 0 named SupervisorOperatorName; a user needs the
/// stored password, trimmed and with "a" to "z" in capitals. Building the support code sets the date and time
/// formats as the dialog does. Throws SettingsError and DbError.
OperatorCheck ConfirmOperator(const QString &codeBoxText, const QString &passwordBoxText);

/// The dialog's message for a refusal: "Usuário inválido!" or "Senha inválida!"; empty when
/// confirmed.
QString ConfirmationMessage(Confirmation outcome);
