// The unification run: merges the duplicates into the principal, records the history row and
// writes the report file, all of it committed together or not at all.

#include "engine/run/Unify.h"

#include "engine/catalog/MergeStatements.h"
#include "engine/references/References.h"
#include "engine/run/HistoryRow.h"
#include "engine/run/JournalStore.h"
#include "engine/run/PendingReport.h"
#include "engine/run/Report.h"
#include "engine/run/RunEnding.h"
#include "engine/run/RunJournal.h"
#include "engine/text/Formats.h"
#include "engine/text/TextRules.h"

#include "DataAccess.h"
#include "RawStatement.h"

#include <QDir>
#include <QSet>

#include <optional>

const QString UnifyFailureMessage = QStringLiteral("Ocorreu um erro ao tentar eliminar duplicidades");
const QString UnifyUnknownOutcomeMessage = QStringLiteral(
    "A conexão com o banco de dados caiu enquanto a unificação era gravada, e não foi possível "
    "saber se ela chegou a ser gravada.\n\n"
    "Quando o banco de dados voltar a responder, feche e abra o programa novamente: o "
    "histórico de unificações mostrará se ela foi feita, e o relatório pendente será "
    "confirmado ou descartado.");

namespace {

const QString NothingMarked = QStringLiteral("Não há registros de duplicidade selecionados");
const QString UnnamedReportMessage = QStringLiteral(
    "A unificação foi concluída, mas não foi possível gravar o arquivo de relatório \"%1\".\n\n"
    "O relatório completo está no histórico de unificações.");

std::function<void(RunPoint)> &runPointHook()
{
    static std::function<void(RunPoint)> hook;
    return hook;
}

void reachRunPoint(RunPoint point)
{
    if (runPointHook())
        runPointHook()(point);
}

/// The request in a line, for the diagnostic log.
QString described(const UnifyRequest &request)
{
    return QStringLiteral("unificação de %1, principal %2, duplicados %3 (operador %4 %5)")
        .arg(request.kind.choiceText, request.principal, request.duplicates.join(QStringLiteral("; ")),
             request.confirmedBy.code, request.confirmedBy.name);
}

/// The codes of the marks, or the reasons they cannot be unified as they are: a key without a
/// whole code, a duplicate with the principal's code (the run would delete the principal), a
/// code marked twice (the run would delete it twice).
QStringList readMarks(const UnifyRequest &request, qint32 &principal, QList<qint32> &duplicates)
{
    if (request.duplicates.isEmpty())
        return {NothingMarked};
    QStringList reasons;
    bool principalRead = false;
    try {
        principal = KeyCode(request.principal);
        principalRead = true;
    } catch (const KeyError &) {
        reasons << QStringLiteral("o registro principal \"%1\" não tem um código numérico inteiro").arg(request.principal);
    }
    QSet<qint32> seen;
    for (const QString &key : request.duplicates) {
        qint32 code = 0;
        try {
            code = KeyCode(key);
        } catch (const KeyError &) {
            reasons << QStringLiteral("o registro duplicado \"%1\" não tem um código numérico inteiro").arg(key);
            continue;
        }
        if (principalRead && code == principal)
            reasons << QStringLiteral("o registro duplicado \"%1\" tem o código do registro principal").arg(key);
        else if (seen.contains(code))
            reasons << QStringLiteral("o código do registro duplicado \"%1\" foi marcado mais de uma vez").arg(key);
        seen.insert(code);
        duplicates << code;
    }
    return reasons;
}

/// Makes sure, in the run's transaction, that every marked record still exists, and locks each
/// one: the marks may be hours old, and another workstation may have unified or deleted any of
/// them since. Locked, none of them can go away before this run commits or rolls back. The
/// reasons of the records that are gone.
QStringList lockMarkedRecords(db::Transaction &run, const KindOfRecord &kind, qint32 principal,
                              const QList<qint32> &duplicates)
{
    // The code written as the statement set writes it.
    const bool quoted = kind.statementSet == StatementSetKind::Lookup;
    const auto literal = [&](qint32 code) {
        return quoted ? u'\'' + QString::number(code) + u'\'' : QString::number(code);
    };
    const auto exists = [&](const QString &select) { return !db::RawStatement(run, select).fetchAll().empty(); };
    QStringList reasons;
    // The principal's row is only read by the run: a lock that waits for another user's open
    // change of it, and then goes on, is all it needs.
    if (!exists(QStringLiteral("SELECT %1 FROM %2 WHERE %1 = %3 WITH LOCK")
                    .arg(kind.codeField, kind.table, literal(principal))))
        reasons << QStringLiteral("o registro principal (código %1) não existe mais em %2").arg(principal).arg(kind.table);
    // A duplicate's row is deleted by the run, which fails when another user has committed a
    // change of it meanwhile; the lock is a change of the row, so it fails in the same way,
    // before anything else of the run has happened.
    for (qint32 code : duplicates) {
        db::ExecuteCounted(run, QStringLiteral("UPDATE %2 SET %1 = %1 WHERE %1 = %3")
                                    .arg(kind.codeField, kind.table, literal(code)));
        if (!exists(QStringLiteral("SELECT %1 FROM %2 WHERE %1 = %3").arg(kind.codeField, kind.table, literal(code))))
            reasons << QStringLiteral("o registro duplicado (código %1) não existe mais em %2").arg(code).arg(kind.table);
    }
    return reasons;
}

/// Columns the statement sets do not cover must not name a duplicate: their rows would be left
/// naming a deleted record, or make the final delete fail. The window asks before the
/// confirmation; the run asks again in its own transaction before its first statement, because
/// such a row may have been written since.
QStringList uncoveredReferences(db::Transaction &run, const KindOfRecord &kind, const QList<qint32> &duplicates)
{
    QStringList reasons;
    for (const UncoveredReference &reference : UnmovedReferences(kind, duplicates, run))
        reasons << QStringLiteral("%1 ainda cita um registro duplicado em %2 registro(s), e a unificação não "
                                  "atualiza essa coluna")
                       .arg(reference.column.name())
                       .arg(reference.rows);
    return reasons;
}

/// The run up to its commit. Returns the reasons of a refusal (the transaction rolled back), or
/// nothing once committed; throws on a failure, after its transaction has been rolled back.
std::optional<QStringList> runUnification(db::Connection &connection, const UnifyRequest &request, qint32 principal,
                               const QList<qint32> &duplicates, RunProgress *progress, PendingReport &pending,
                               QString &text, bool &commitAsked)
{
    const KindOfRecord &kind = request.kind;
    // A run killed earlier may have left its report pending: settle it before this run chooses
    // its own name.
    SettlePendingReports(connection);

    QStringList report = UnificationReportLines(Now(), request.confirmedBy.name, request.principal);
    if (progress) {
        progress->setProgress(0);
        progress->setMaxValue(static_cast<int>(duplicates.size()));
    }

    EnsureHistoryTable(connection);
    EnsureJournalTables(connection);
    // A transaction of the run's own that sees the database as it is now and waits for rows that
    // others hold; rolled back, by its end, unless committed.
    db::Transaction transaction(&connection);
    transaction.setIsolation(db::Isolation::ReadCommittedWait);
    transaction.start();
    PurgeExpiredJournals(transaction, Now().date(), JournalRetentionDays());

    QStringList reasons = lockMarkedRecords(transaction, kind, principal, duplicates);
    if (reasons.isEmpty())
        reasons = uncoveredReferences(transaction, kind, duplicates);
    if (!reasons.isEmpty())
        return reasons;

    // The columns the installation moves as well, resolved once in the run's transaction.
    const QList<MovedColumn> moves = ConfiguredMoves(kind, transaction);
    // What every statement moves or deletes is journaled in this transaction, so that the run
    // can be undone later.
    RunJournal journal(transaction, principal);
    for (qsizetype i = 0; i < duplicates.size(); ++i) {
        journal.runSet(BuildMergeStatements(connection, kind, principal, duplicates.at(i), moves));
        report << DuplicateReportLine(request.duplicates.at(i));
        if (progress) {
            progress->setProgress(static_cast<int>(i));
            progress->setProgress(static_cast<int>(i + 1));
        }
    }

    // The history row and the report belong to the run: both are in place before the one
    // commit, so a run leaves merges, row and file together or none of them. The report is
    // written under a hidden pending name, held by this run, and takes its own name only once
    // the commit is done; a process killed in between leaves a pending file that the next run
    // (or the next start) settles against the committed history.
    text = ReportText(report);
    const qint16 operatorCode = HistoryOperatorCode(request.confirmedBy);
    const HistoryLink link =
        AppendHistoryRow(transaction, Now(), operatorCode, text, QString(kind.historyLetter));
    WritePendingReport(pending, text);
    journal.finish(link, pending.reportFileName());

    reachRunPoint(RunPoint::BeforeCommit);
    commitAsked = true;
    transaction.commit();
    return std::nullopt;
}

} // namespace

Outcome Unify(db::Connection &connection, const UnifyRequest &request, RunProgress *progress)
{
    qint32 principal = 0;
    QList<qint32> duplicates;
    if (const QStringList reasons = readMarks(request, principal, duplicates); !reasons.isEmpty()) {
        const Outcome outcome = RefusedOutcome(reasons);
        LogOutcome(described(request), outcome);
        return outcome;
    }

    PendingReport pending;
    QString text;
    bool commitAsked = false;
    try {
        if (const std::optional<QStringList> refused =
                runUnification(connection, request, principal, duplicates, progress, pending, text, commitAsked)) {
            const Outcome outcome = RefusedOutcome(*refused);
            LogOutcome(described(request), outcome);
            return outcome;
        }
    } catch (...) {
        const QString reason = ReasonOf(std::current_exception());
        // A commit whose answer was lost but that the history shows in place is a success.
        const FailedCommit fate = SettleFailedRunReport(connection, pending, text, commitAsked);
        if (fate != FailedCommit::Landed) {
            // Neither a success nor a failure can be claimed when nobody can tell: the report
            // stays pending, and the settling of the next start, or of the next run, names it
            // or removes it.
            const Outcome outcome = fate == FailedCommit::Unknown
                ? UnknownOutcome(UnifyUnknownOutcomeMessage, pending.reportFileName())
                : FailedOutcome(reason);
            LogOutcome(described(request), outcome);
            return outcome;
        }
    }
    reachRunPoint(RunPoint::AfterCommit);

    // Committed: the report takes its name. Should that fail, the file stays pending (the next
    // settling names it) and the operator learns where the report is meanwhile.
    Outcome outcome;
    outcome.ending = Ending::Done;
    outcome.reportFile = pending.reportFileName();
    if (!pending.publish())
        outcome.warnings << UnnamedReportMessage.arg(QDir::toNativeSeparators(outcome.reportFile));
    LogOutcome(described(request), outcome);
    return outcome;
}

void SetRunPointHookForTesting(std::function<void(RunPoint)> hook)
{
    runPointHook() = std::move(hook);
}
