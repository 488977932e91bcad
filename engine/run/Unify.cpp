// The unification run: merges the marked duplicates into the principal, records the history
// row and writes the report file, all of it committed together or not at all.

#include "engine/run/Funcoes.h"
#include "engine/run/Journal.h"
#include "engine/run/PendingReport.h"
#include "engine/references/References.h"
#include "RunTransaction.h"
#include "Settings.h"
#include "engine/run/Undo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringEncoder>

#include <cassert>
#include <limits>
#include <optional>

namespace {

const QString FailureMessage = QStringLiteral("Ocorreu um erro ao tentar eliminar duplicidades");
const QString FailureCaption = QStringLiteral("Erro!");
const QString UnnamedReportMessage = QStringLiteral(
    "A unificação foi concluída, mas não foi possível gravar o arquivo de relatório \"%1\".\n\n"
    "O relatório completo está no histórico de unificações.");
const QString UnnamedReportCaption = QStringLiteral("ATENÇÃO!");
const QString UnknownOutcomeMessage = QStringLiteral(
    "A conexão com o banco de dados caiu enquanto a unificação era gravada, e não foi possível "
    "saber se ela chegou a ser gravada.\n\n"
    "Quando o banco de dados voltar a responder, feche e abra o programa novamente: o "
    "histórico de unificações mostrará se ela foi feita, e o relatório pendente será "
    "confirmado ou descartado.");
const QString UnknownOutcomeCaption = QStringLiteral("ATENÇÃO!");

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

/// A report file that could not be written, or an operator code the history cannot take.
class RunError : public Error {
public:
    using Error::Error;
};

QByteArray reportBytes(const QString &text)
{
    QStringEncoder encoder("windows-1252");
    return encoder(text);
}

/// The report's lines as one text: each line followed by CR LF, the last one too.
QString reportText(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

db::Query &shownList(const Workspace &workspace)
{
    return workspace.showsPersons() ? DM->QPessoa : DM->QTabela;
}

MergeStatements buildStatements(const Workspace &workspace, qint32 principal, qint32 duplicate)
{
    if (workspace.showsPersons())
        return BuildPersonMergeStatements(DM->BD, principal, duplicate, ConfiguredMoves(DM->BD, *KindOfChoice(0)));
    if (workspace.tableChoice() == 4)
        return BuildProductMergeStatements(principal, duplicate, ConfiguredMoves(DM->BD, *KindOfChoice(4)));
    // Moved columns belong to the kind whose records live in the table; a table no lookup kind
    // lives in has none.
    const KindOfRecord *kind = KindOfTable(LookupTableName);
    const QList<MovedColumn> moves = kind && kind->statementSet == StatementSetKind::Lookup
        ? ConfiguredMoves(DM->BD, *kind) : QList<MovedColumn>();
    return BuildLookupMergeStatements(LookupTableName, workspace.descriptionField().left(3), principal, duplicate,
                                      moves);
}

/// The code of a key, or nothing when it cannot be read: such a key fails at its turn in the
/// run, as every key always has.
std::optional<qint32> readableCode(const QString &key)
{
    try {
        return KeyCode(key);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

/// Refuses marks that would make the run delete the principal or run one duplicate twice, then
/// makes sure, in the run's own transaction, that every marked record still exists, and locks
/// each one: the marks may be hours old, and another workstation may have unified or deleted
/// any of them since. Locked, none of them can go away before this run commits or rolls back.
void checkMarkedRecords(const Workspace &workspace, const QString &principalKey, const QStringList &duplicateKeys)
{
    const std::optional<qint32> principal = readableCode(principalKey);
    QList<qint32> duplicates;
    QSet<qint32> seen;
    for (const QString &key : duplicateKeys) {
        const std::optional<qint32> code = readableCode(key);
        if (!code)
            continue;
        if (principal && *code == *principal)
            throw RunError(QStringLiteral("The duplicate \"%1\" has the principal's code").arg(key));
        if (seen.contains(*code))
            throw RunError(QStringLiteral("The code of \"%1\" is marked twice").arg(key));
        seen.insert(*code);
        duplicates << *code;
    }

    // The record's table and code column, and the code written as the statement set writes it.
    const bool persons = workspace.showsPersons();
    const QString table = persons ? QStringLiteral("PESSOA") : LookupTableName;
    const QString column =
        persons ? QStringLiteral("PES_CODIGO") : workspace.descriptionField().left(3) + QStringLiteral("_CODIGO");
    const bool quoted = !persons && workspace.tableChoice() != 4;
    const auto literal = [&](qint32 code) {
        return quoted ? u'\'' + QString::number(code) + u'\'' : QString::number(code);
    };
    db::Query record;
    record.setTransaction(&DM->Transaction);
    const auto exists = [&](const QString &select) {
        record.setSql(select);
        record.open();
        const bool found = !record.isEmpty();
        record.close();
        return found;
    };
    // The principal's row is only read by the run: a lock that waits for another user's open
    // change of it, and then goes on, is all it needs.
    if (principal
        && !exists(QStringLiteral("SELECT %1 FROM %2 WHERE %1 = %3 WITH LOCK").arg(column, table, literal(*principal))))
        throw RunError(QStringLiteral("No record of %1 has the code %2 any more").arg(table).arg(*principal));
    // A duplicate's row is deleted by the run, which fails when another user has committed a
    // change of it meanwhile; the lock is a change of the row, so it fails in the same way,
    // before anything else of the run has happened.
    for (qint32 code : duplicates) {
        record.setSql(QStringLiteral("UPDATE %2 SET %1 = %1 WHERE %1 = %3").arg(column, table, literal(code)));
        record.open();
        if (!exists(QStringLiteral("SELECT %1 FROM %2 WHERE %1 = %3").arg(column, table, literal(code))))
            throw RunError(QStringLiteral("No record of %1 has the code %2 any more").arg(table).arg(code));
    }
}

qint16 operatorCode()
{
    qint64 value = 0;
    if (!ParseWholeNumber(OperatorCode, std::numeric_limits<qint16>::min(),
                          std::numeric_limits<qint16>::max(), value))
        throw RunError(QStringLiteral("The operator code \"%1\" is not a small whole number").arg(OperatorCode));
    return static_cast<qint16>(value);
}

/// Appends the history row inside the run's transaction, so that it is committed with the
/// merges it describes.
void appendHistoryRow(const Workspace &workspace, const QString &text)
{
    // The operator's name is a lookup into Usuario, so it opens first.
    DM->Usuario.open();
    DM->Unificacao.open();
    const qint16 code = operatorCode();
    const QDateTime now = Now();
    DM->Unificacao.append();
    DM->Unificacao.setFieldValue(QStringLiteral("UNI_DATA"), now.date());
    DM->Unificacao.setFieldValue(QStringLiteral("UNI_HORA"), now.time());
    DM->Unificacao.setFieldValue(QStringLiteral("USU_CODIGO"), static_cast<int>(code));
    // Windows-1252 bytes whatever the column: a history table made elsewhere may keep the report
    // in a binary blob, which would otherwise take the text's bytes in another encoding.
    const int log = DM->Unificacao.fieldIndex(QStringLiteral("UNI_LOG"));
    const bool binary = log >= 0 && DM->Unificacao.fieldType(log) == db::FieldType::Other;
    DM->Unificacao.setFieldValue(QStringLiteral("UNI_LOG"), binary ? QVariant(reportBytes(text)) : QVariant(text));
    DM->Unificacao.setFieldValue(QStringLiteral("UNI_TABELA"), workspace.tableChoiceText().left(1));
    DM->Unificacao.post();
}

/// Writes the report under the pending name of a new report file name and holds it. Another
/// run that took the same name a moment earlier sends this one on to the next name.
void writePendingReport(PendingReport &pending, const QString &text)
{
    const QByteArray bytes = reportBytes(text);
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (pending.create(NextReportFileName(), bytes))
            return;
    }
    throw RunError(QStringLiteral("No free report file name in %1").arg(LogDirectoryPath()));
}

/// Runs one clean-up step of a run that has already failed. The failure is reported by the
/// message that follows; a further error here (the connection is often the cause and is gone
/// by now) must not keep the remaining steps or that message from happening.
template <typename Step>
void attempt(Step step)
{
    try {
        step();
    } catch (const std::exception &) {
    }
}

/// Opens again what the browsing needs: the shown list, the operator table, the history.
void reopenBrowsing(const Workspace &workspace)
{
    attempt([&] { shownList(workspace).open(); });
    attempt([] { DM->Usuario.open(); });
    attempt([] { DM->Unificacao.open(); });
}

/// Ends a run that failed: rolls back what is left, settles its report and, unless the history
/// shows that the commit landed after all (the caller then finishes the run as committed),
/// opens the browsing again and tells the operator.
FailedCommit runFailurePath(Workspace &workspace, PendingReport &pending, const QString &text, bool commitAttempted)
{
    // The run's own transaction has been rolled back on the way here; a run that failed
    // before it began may still hold the browsing one.
    attempt([] {
        if (DM->Transaction.active())
            DM->Transaction.rollback();
    });
    const FailedCommit fate = SettleFailedRunReport(pending, text, commitAttempted);
    attempt([] {
        DM->QGeral.close();
        DM->QGeral.clearSql();
    });
    if (fate == FailedCommit::Landed)
        return fate;
    reopenBrowsing(workspace);
    if (fate == FailedCommit::Unknown) {
        // Neither a success nor a failure can be claimed: the report stays pending, and the
        // settling of the next start, or of the next run, names it or removes it.
        SetLastRunOutcomeUnknown(true);
        workspace.messageBox(UnknownOutcomeMessage, UnknownOutcomeCaption, mb::Ok | mb::IconWarning);
    } else {
        workspace.messageBox(FailureMessage, FailureCaption, mb::Ok | mb::IconError);
    }
    return fate;
}

/// Columns the statement sets do not cover must not name a duplicate: their rows would be left
/// naming a deleted record, or make the final delete fail. The window asks before the
/// confirmation; the run asks again in its own transaction before its first statement, because
/// such a row may have been written since.
void checkUncoveredReferences(const Workspace &workspace, const QStringList &duplicateKeys)
{
    const KindOfRecord *kind = KindOfWorkspace(workspace);
    if (!kind)
        return;
    // A key without a whole code fails the run at its own turn, after the duplicates before it,
    // as it always has; here it is only left out.
    QList<qint32> codes;
    for (const QString &key : duplicateKeys) {
        try {
            codes << KeyCode(key);
        } catch (const KeyError &) {
        }
    }
    if (!UnmovedReferences(*kind, codes, DM->Transaction).isEmpty())
        throw RunError(QStringLiteral("Columns outside the statement sets name a duplicate"));
}

} // namespace

bool UnifyRecords(const QString &principalKey, const QStringList &duplicateKeys, ProgressSink &gauge)
{
    SetLastRunOutcomeUnknown(false);
    if (duplicateKeys.isEmpty())
        return false;
    assert(DM);
    Workspace *workspace = CurrentWorkspace();
    assert(workspace);

    QStringList report;
    int progressCount = 0;
    PendingReport pending;
    QString text;
    bool commitAttempted = false;
    try {
        // A run killed earlier may have left its report pending: settle it before this run
        // chooses its own name.
        SettlePendingReports();

        const QDateTime started = Now();
        report << QStringLiteral("  Nome do Servidor: ") + ServerName
               << QStringLiteral("  Caminho do Banco: ") + DatabasePath
               << QStringLiteral("  Data: ") + FormatDate(started.date())
               << QStringLiteral("  Hora: ") + FormatTime(started.time())
               << QStringLiteral("  Usuário: ") + OperatorName
               << QString(48, u'-')
               << QStringLiteral(" ")
               << QStringLiteral("  REGISTRO PRINCIPAL :")
               << QStringLiteral("      ") + principalKey
               << QStringLiteral(" ")
               << QStringLiteral("  REGISTROS CONSIDERADOS DUPLICADOS:");

        gauge.setProgress(0);
        gauge.setMaxValue(static_cast<int>(duplicateKeys.size()));

        shownList(*workspace).close();
        workspace->repaintNow();

        // The browsing transaction may be an hours-old snapshot: under it an update would miss
        // rows that others committed since, and leave them pointing at a deleted record. End it
        // (its default action, commit) and run in a transaction of our own that sees the
        // database as it is now and waits for rows that others hold.
        if (DM->Transaction.active())
            DM->Transaction.commit();
        EnsureJournalTables(DM->BD, DM->QGeral);
        // Rolled back on any failure below; whatever starts the transaction after the run (a
        // connection made anew included) starts it for browsing.
        db::RunTransaction runTransaction(DM->Transaction);
        PurgeExpiredJournals(DM->Transaction, Now().date(), JournalRetentionDays());

        checkMarkedRecords(*workspace, principalKey, duplicateKeys);
        checkUncoveredReferences(*workspace, duplicateKeys);
        // What every statement moves or deletes is journaled in this transaction, so that the
        // run can be undone later.
        RunJournal journal(DM->Transaction, KeyCode(principalKey));

        for (const QString &duplicateKey : duplicateKeys) {
            const qint32 duplicate = KeyCode(duplicateKey);
            const qint32 principal = KeyCode(principalKey);
            journal.runSet(buildStatements(*workspace, principal, duplicate));
            report << QStringLiteral("       ") + duplicateKey;
            gauge.setProgress(progressCount);
            gauge.setProgress(progressCount + 1);
            ++progressCount;
        }

        // The history row and the report belong to the run: both are in place before the one
        // commit, so a run leaves merges, row and file together or none of them. The report
        // is written under a hidden pending name, held by this run, and takes its own name only
        // once the commit is done; a process killed in between leaves a pending file that the
        // next run (or the next start) settles against the committed history.
        text = reportText(report);
        appendHistoryRow(*workspace, text);
        writePendingReport(pending, text);
        journal.finish(HistoryLinkOf(DM->Unificacao), pending.reportFileName());

        reachRunPoint(RunPoint::BeforeCommit);
        if (!DM->Transaction.active())
            DM->Transaction.start();
        commitAttempted = true;
        runTransaction.commit();
    } catch (...) {
        // A commit whose answer was lost but that the history shows in place is a success.
        if (runFailurePath(*workspace, pending, text, commitAttempted) != FailedCommit::Landed)
            return false;
    }
    reachRunPoint(RunPoint::AfterCommit);

    // Committed: the report takes its name. Should that fail, the file stays pending (the next
    // settling names it) and the operator learns where the report is meanwhile.
    const QString reportFile = pending.reportFileName();
    const bool named = pending.publish();

    // Everything is committed: the unification has happened whatever follows. A list that
    // cannot be opened again shows empty until the next change of kind opens it, which
    // reports that error itself.
    reopenBrowsing(*workspace);
    if (!named)
        workspace->messageBox(UnnamedReportMessage.arg(QDir::toNativeSeparators(reportFile)), UnnamedReportCaption,
                              mb::Ok | mb::IconWarning);
    return true;
}

QString NextReportFileName()
{
    ShortDateFormat = QStringLiteral("dd/mm/yy");
    LongTimeFormat = QStringLiteral("hh:mm:ss");

    const QDateTime now = Now();
    const QString time = FormatTime(now.time());
    const QString date = FormatDate(now.date());
    const QString stamp = date.mid(0, 2) + date.mid(3, 2) + date.mid(6, 2) + u' ' + time.mid(0, 2)
        + u'h' + time.mid(3, 2) + u'm' + time.mid(6, 2) + u's';

    const QString directory = LogDirectoryPath();
    // Whether the directory could be made shows when the file is written.
    if (!QFileInfo(directory).isDir())
        QDir().mkpath(directory);

    const QDir dir(directory);
    const QString base = dir.filePath(QStringLiteral("Unificação ") + stamp);
    // A name whose report is still pending is taken too.
    const auto taken = [](const QString &name) {
        return QFileInfo::exists(name) || QFileInfo::exists(PendingReportFileName(name));
    };
    QString name = base + QStringLiteral(".log");
    for (qint64 n = 0; taken(name); ++n)
        name = base + QString::number(n) + QStringLiteral(".log");
    return name;
}

void SetRunPointHookForTesting(std::function<void(RunPoint)> hook)
{
    runPointHook() = std::move(hook);
}
