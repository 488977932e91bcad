// The endings of a run.

#include "engine/run/RunEnding.h"

#include "DataAccess.h"
#include "DiagnosticLog.h"

#include <QDir>

QString ReasonOf(const std::exception_ptr &error)
{
    // Rethrowing the stored exception lets the catch clauses sort it by type. The first clause
    // that matches gives the text, so a db::DbError gets the server prefix and never reaches the
    // later clauses.
    try {
        std::rethrow_exception(error);
    } catch (const db::DbError &e) {
        return QStringLiteral("o banco de dados respondeu: %1").arg(e.message());
    } catch (const Error &e) {
        return e.message();
    } catch (const std::exception &e) {
        // what() is read in the local 8-bit encoding, so a system message in the operator's locale
        // keeps its accents.
        return QStringLiteral("erro do sistema: %1").arg(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        // Anything thrown that is not a std::exception still yields a reason, so no ending is left
        // without one.
        return QStringLiteral("erro desconhecido");
    }
}

Outcome RefusedOutcome(const QStringList &reasons)
{
    Outcome outcome;
    outcome.ending = Ending::Refused;
    outcome.reasons = reasons;
    return outcome;
}

Outcome FailedOutcome(const QString &reason)
{
    Outcome outcome;
    outcome.ending = Ending::Failed;
    outcome.reasons = {reason};
    return outcome;
}

// The pending report's name travels in reportFile, the same field that holds the full path on
// Done, so callers read one field whatever the ending.
Outcome UnknownOutcome(const QString &meaning, const QString &pendingReportFile)
{
    Outcome outcome;
    outcome.ending = Ending::Unknown;
    outcome.reasons = {meaning};
    outcome.reportFile = pendingReportFile;
    return outcome;
}

void LogOutcome(const QString &request, const Outcome &outcome)
{
    // Done writes one entry per warning, so a success with no warnings writes nothing. Each other
    // ending writes exactly one entry.
    switch (outcome.ending) {
    case Ending::Done:
        for (const QString &warning : outcome.warnings)
            WriteDiagnostic(Diagnostic::Swallowed, request + QStringLiteral(": feita, com um aviso: ") + warning);
        return;
    case Ending::Refused:
        WriteDiagnostic(Diagnostic::Refusal, request + QStringLiteral(":\n") + outcome.reasons.join(u'\n'));
        return;
    case Ending::Failed:
        WriteDiagnostic(Diagnostic::Failure, request + QStringLiteral(": ") + outcome.reason());
        return;
    case Ending::Unknown:
        // The reasons are not written here. The entry names the pending report in the platform's
        // separators, so support staff can find the file as the system shows it.
        WriteDiagnostic(Diagnostic::Unknown,
                        request
                            + QStringLiteral(": a resposta da confirmação se perdeu e o histórico não pôde ser lido; "
                                             "o relatório \"%1\" fica pendente")
                                  .arg(QDir::toNativeSeparators(outcome.reportFile)));
        return;
    }
}
