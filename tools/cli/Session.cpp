#include "Session.h"

#include "Dados.h"
#include "ReferenceSettings.h"
#include "Settings.h"

#include "engine/operators/Operators.h"
#include "engine/run/JournalStore.h"
#include "engine/run/PendingReport.h"

#include <cstdio>

CliFailure::CliFailure(int exitCode, const QString &message)
    : Error(message), m_exitCode(exitCode)
{
}

namespace {

const QString HeldDatabaseHint = QStringLiteral(
    "O arquivo do banco local (NOMSER vazio) já está aberto por outro programa: a janela da "
    "Unificação de Registros, o KEPO ou outra execução deste comando. Só um programa por vez pode "
    "abrir um banco local; feche o outro e tente de novo, ou use o banco pelo servidor (NOMSER).");

/// The embedded engine refuses a file that another process has open with its own text ("I/O
/// error during \"lock\" operation ... Database already opened with engine instance,
/// incompatible with current"), which says nothing of what to do; its error code is only the
/// generic one of an I/O error.
bool heldByAnotherProcess(const db::DbError &e)
{
    return ServerName.isEmpty()
        && e.message().contains(QStringLiteral("already opened with engine instance"), Qt::CaseInsensitive);
}

void printMessage(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

/// Asks until check accepts an answer or the reader's attempts run out.
template <typename Check>
void askUntilAccepted(SecretReader &secrets, const QString &prompt, const QString &refusal, Check check)
{
    for (int attempt = 1; attempt <= secrets.attempts(); ++attempt) {
        const std::optional<QString> answer = secrets.read(prompt);
        if (!answer)
            throw CliFailure(exitcode::Refused, QStringLiteral("%1: nenhuma resposta recebida").arg(refusal));
        // Typed as into the dialog's password box: capitals, at most its length.
        if (answer->size() <= PasswordBoxLength && check(PasswordBoxText(*answer)))
            return;
        printMessage(QStringLiteral("Senha inválida!"));
    }
    throw CliFailure(exitcode::Refused, refusal);
}

} // namespace

Session::Session(const CliRequest &request)
{
    SetWindowsDirectoryOverride(request.windowsDir);
    SetLogDirectoryOverride(request.logDir);
    LoadSettings();
}

Session::~Session()
{
    delete DM;
    DM = nullptr;
}

void Session::checkRunSettings(bool forChanges)
{
    try {
        LoadReferenceSettings();
        if (forChanges)
            JournalRetentionDays();
    } catch (const SettingsError &e) {
        throw CliFailure(exitcode::Usage, e.message());
    }
}

void Session::passStartupGate(SecretReader &secrets)
{
    try {
        askUntilAccepted(secrets, QStringLiteral("Código de liberação: "),
                         QStringLiteral("Código de liberação recusado"),
                         [](const QString &typed) { return StartupCodeAccepted(typed); });
    } catch (const SettingsError &e) {
        throw CliFailure(exitcode::Usage, e.message());
    }
}

void Session::connect(bool forChanges)
{
    DM = new TDM;
    try {
        // A look that must change nothing leaves out what the connection handler writes (the
        // history table when missing) and what only the browsing needs.
        if (!forChanges)
            DM->BD.afterConnect = nullptr;
        DM->DataModuleCreate();
        if (forChanges)
            SettlePendingReports(DM->BD);
    } catch (const SettingsError &e) {
        throw CliFailure(exitcode::Usage, e.message());
    } catch (const db::DbError &e) {
        QString message = QStringLiteral("Não foi possível conectar ao banco %1: %2")
                              .arg(BuildDatabaseLocation(ServerName, DatabasePath), e.message());
        if (heldByAnotherProcess(e))
            message += QStringLiteral("\n%1").arg(HeldDatabaseHint);
        throw CliFailure(exitcode::RunFailed, message);
    }
}

void Session::confirmOperator(SecretReader &secrets, const QString &operatorCode)
{
    OperatorCheck accepted;
    try {
        const OperatorLookup lookup = LookUpOperator(operatorCode);
        if (!lookup.supervisor && !lookup.found)
            throw CliFailure(exitcode::Refused,
                             QStringLiteral("Usuário inválido! Nenhum operador tem o código %1.").arg(operatorCode));
        const QString who = lookup.supervisor ? SupervisorOperatorName : lookup.name;
        askUntilAccepted(secrets, QStringLiteral("Senha do operador %1 (%2): ").arg(operatorCode, who),
                         QStringLiteral("Senha do operador %1 recusada").arg(operatorCode),
                         [&](const QString &typed) {
                             accepted = ConfirmOperator(operatorCode, typed);
                             return accepted.outcome == Confirmation::Confirmed;
                         });
    } catch (const SettingsError &e) {
        throw CliFailure(exitcode::Usage, e.message());
    } catch (const db::DbError &e) {
        throw CliFailure(exitcode::RunFailed,
                         QStringLiteral("Não foi possível ler os operadores: %1").arg(e.message()));
    }
    m_operator = {accepted.code, accepted.name};
}
