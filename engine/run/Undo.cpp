// The undo of a unification, from its journal.

#include "engine/run/Undo.h"

#include "engine/run/HistoryRow.h"
#include "engine/run/PendingReport.h"
#include "engine/run/Report.h"
#include "engine/run/Restore.h"
#include "engine/run/RunEnding.h"
#include "engine/run/UndoTexts.h"
#include "engine/text/Formats.h"

#include "DataAccess.h"
#include "ShortTransaction.h"

#include <QDir>
#include <QFileInfo>

namespace {

/// The request in a line, for the diagnostic log.
QString described(const UndoRequest &request)
{
    const QString run = request.journal ? QStringLiteral("do diário %1").arg(request.journal)
                                        : QStringLiteral("do relatório \"%1\"").arg(request.report);
    return QStringLiteral("desfazimento da unificação %1 (operador %2 %3)")
        .arg(run, request.confirmedBy.code, request.confirmedBy.name);
}

/// The undo up to its commit. Returns the reasons of a refusal (the transaction rolled back), or
/// nothing once committed; throws on a failure, after its transaction has been rolled back.
std::optional<QStringList> runUndo(db::Connection &connection, const UndoRequest &request, PendingReport &pending,
                                   QString &text, bool &commitAsked)
{
    SettlePendingReports(connection);

    qint64 id = request.journal;
    if (!id) {
        const std::optional<JournalHeader> named = db::ReadInOwnTransaction(
            connection, [&](db::Transaction &read) { return JournalOfReport(read, request.report); });
        if (!named) {
            const QString name = QFileInfo(QString(request.report).replace(u'\\', u'/')).fileName();
            return QStringList{QStringLiteral("Não há diário de uma unificação com o relatório \"%1\" (feita antes "
                                              "do diário, ou o diário já passou do prazo de guarda).")
                                   .arg(name)};
        }
        id = named->id;
    }

    // As a run: a transaction of its own that sees the database as it is now and waits for rows
    // that others hold; rolled back, by its end, unless committed.
    db::Transaction transaction(&connection);
    transaction.setIsolation(db::Isolation::ReadCommittedWait);
    transaction.start();
    // The journal's header locked first: a second undo of the same run waits here, then finds
    // it undone.
    LockJournalHeader(transaction, id);
    const std::optional<JournalHeader> header = ReadJournalHeader(transaction, id);
    if (!header)
        return QStringList{QStringLiteral("O diário desta unificação não existe mais.")};
    const UndoPlan plan = PlanUndo(transaction, *header);
    if (const QStringList reasons = RestoreJournal(transaction, plan); !reasons.isEmpty())
        return reasons;

    // The undo's history row, report and journal row, all in the transaction of its changes;
    // the report pending, held by this undo, until the commit is done, as a run's is.
    const QDateTime started = Now();
    const qint16 operatorCode = HistoryOperatorCode(request.confirmedBy);
    // Its name is chosen first: choosing it sets the formats the report's time is written in.
    const QString firstName = NextReportFileName();
    text = ReportText(UndoReportLines(started, request.confirmedBy.name, header->reportFile, header->date,
                                      header->time, KeysOfReport(plan.runLog), plan.tables));
    const HistoryLink link = AppendHistoryRow(transaction, started, operatorCode, text, header->letter);
    WritePendingReport(pending, text, firstName);
    RecordUndo(transaction, *header, link, pending.reportFileName());
    commitAsked = true;
    transaction.commit();
    return std::nullopt;
}

} // namespace

Outcome Undo(db::Connection &connection, const UndoRequest &request)
{
    PendingReport pending;
    QString text;
    bool commitAsked = false;
    try {
        if (const std::optional<QStringList> refused = runUndo(connection, request, pending, text, commitAsked)) {
            const Outcome outcome = RefusedOutcome(*refused);
            LogOutcome(described(request), outcome);
            return outcome;
        }
    } catch (...) {
        const QString reason = ReasonOf(std::current_exception());
        // As after a failed run: before the commit was asked for nothing is in the database; a
        // commit that failed may still have reached the server, so the history decides.
        const FailedCommit fate = SettleFailedRunReport(connection, pending, text, commitAsked);
        if (fate != FailedCommit::Landed) {
            const Outcome outcome = fate == FailedCommit::Unknown
                ? UnknownOutcome(UndoUnknownOutcomeMessage, pending.reportFileName())
                : FailedOutcome(reason);
            LogOutcome(described(request), outcome);
            return outcome;
        }
        // The commit landed; only its answer was lost on the way back.
    }
    // Committed: the report takes its name; should that fail, it stays pending for the next
    // settling.
    Outcome outcome;
    outcome.ending = Ending::Done;
    outcome.reportFile = pending.reportFileName();
    if (!pending.publish())
        outcome.warnings << QStringLiteral("o relatório \"%1\" não pôde tomar o seu nome e fica pendente")
                                .arg(QDir::toNativeSeparators(outcome.reportFile));
    LogOutcome(described(request), outcome);
    return outcome;
}

UndoPlan PreviewUndo(db::Connection &connection, const JournalHeader &header)
{
    return db::ReadInOwnTransaction(connection, [&](db::Transaction &read) { return PlanUndo(read, header); });
}

std::optional<JournalHeader> UndoableJournal(db::Connection &connection, const HistoryLink &link, QString *whyNot)
{
    const auto refuse = [whyNot](const QString &reason) {
        if (whyNot)
            *whyNot = reason;
        return std::nullopt;
    };
    if (whyNot)
        whyNot->clear();
    const std::optional<JournalHeader> header = db::ReadInOwnTransaction(
        connection, [&](db::Transaction &read) { return JournalOfHistoryRow(read, link); });
    if (!header)
        return refuse(QStringLiteral("Sem diário: não pode ser desfeita."));
    if (header->type != QLatin1Char(journal::Unification))
        return refuse(QStringLiteral("É um desfazimento: não se desfaz."));
    if (!header->open())
        return refuse(QStringLiteral("Esta unificação já foi desfeita."));
    // A journal missing items cannot be used; what else stands in the way is found when the
    // operator asks for the undo.
    const qint64 items = db::ReadInOwnTransaction(
        connection, [&](db::Transaction &read) { return CountJournalItems(read, header->id); });
    if (items != header->items)
        return refuse(QStringLiteral("Diário incompleto: não pode ser desfeita."));
    return header;
}
