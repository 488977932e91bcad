/*
 * Implements the undo and history sub-commands on top of Session. Both pass the start-up gate and
 * connect first. Undo connects for changes and confirms the operator, then hands the named report
 * file and that operator to the engine's Undo. History connects for a look only and lists the
 * UNIFICACAO rows, each matched to its journal headers by a key of date, time, letter and log
 * digest, inside a transaction that changes nothing. Each command prints either one JSON object or
 * text and returns an exit code; a failure raised by Session or while reading the history leaves
 * as a CliFailure, which main prints.
 */
#include "UndoCommands.h"

#include "Output.h"
#include "Session.h"

#include "engine/catalog/Kinds.h"
#include "engine/run/HistoryRow.h"
#include "engine/operators/Operators.h"
#include "engine/run/JournalStore.h"
#include "engine/run/Undo.h"
#include "engine/run/UndoTexts.h"

#include "Dados.h"
#include "RawStatement.h"
#include "ShortTransaction.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QMap>

#include <optional>

namespace {

/// One row of the history, with what its journal says.
struct HistoryEntry {
    QDate date;
    QTime time;
    // The UNI_TABELA letter, trimmed; more than one kind can share a letter.
    QString letter;
    // Stays 0 both when the column is null and for a supervisor's run.
    int operatorCode = 0;
    QString operatorName;
    // Empty when no journal header has this row's key.
    std::optional<JournalHeader> journal;
    // True only when the chosen journal is open and the items counted in the database equal its
    // header's item count.
    bool canUndo = false;
};

// Builds the key that joins a history row to its journal headers: ISO date, time to milliseconds,
// letter and digest, separated by blanks. Both sides go through this one function, so a row finds
// its journal only when all four parts agree exactly.
QString linkKey(const QDate &date, const QTime &time, const QString &letter, const QString &digest)
{
    return date.toString(Qt::ISODate) + u' ' + time.toString(QStringLiteral("HH:mm:ss.zzz")) + u' ' + letter + u' '
        + digest;
}

/// The history rows (of the kind, when given) and what their journals say, read in the transaction.
QList<HistoryEntry> historyEntries(db::Transaction &read, const KindOfRecord *kind)
{
    QList<HistoryEntry> entries;
    {
        // The history table may be missing (a look that changes nothing does not create it), so
        // its absence gives an empty list instead of a failed query.
        db::RawStatement tables(read, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = "
                                                     "'UNIFICACAO'"));
        const auto found = tables.fetchAll();
        // COUNT(*) always yields one row with one column; IntegerOf reads it by the column's
        // declared type.
        if (db::IntegerOf(tables.columns().at(0).type, found.at(0).at(0)) == 0)
            return entries;
        // Operator names by code, trimmed; a row with a null code is left out, and a code without
        // a row later gives an empty name.
        QMap<qint64, QString> operators;
        db::RawStatement users(read, QStringLiteral("SELECT USU_CODIGO, USU_NOME FROM USUARIO"));
        for (const db::RawRow &row : users.fetchAll())
            if (!row.at(0).null)
                operators.insert(db::IntegerOf(users.columns().at(0).type, row.at(0)),
                                 db::TextOf(row.at(1)).trimmed());

        // Several headers can share one key (a run and the same run again within one second), so
        // each key keeps a list in the order ReadJournalHeaders returns them.
        QMap<QString, QList<JournalHeader>> journals;
        for (const JournalHeader &h : ReadJournalHeaders(read))
            journals[linkKey(h.date, h.time, h.letter, h.digest)] << h;
        // Item counts per journal id, read only when there is at least one journal to check.
        QHash<qint64, qint64> itemCounts;
        if (!journals.isEmpty())
            itemCounts = CountAllJournalItems(read);

        // Date and time come as text so they parse with the same formats linkKey writes; ordering
        // by date, then time, lists the runs oldest first.
        db::RawStatement history(read, QStringLiteral("SELECT CAST(UNI_DATA AS VARCHAR(10)), CAST(UNI_HORA AS "
                                                      "VARCHAR(13)), UNI_TABELA, USU_CODIGO, UNI_LOG FROM UNIFICACAO "
                                                      "ORDER BY UNI_DATA, UNI_HORA"));
        for (const db::RawRow &row : history.fetchAll()) {
            HistoryEntry e;
            e.date = QDate::fromString(db::TextOf(row.at(0)), Qt::ISODate);
            // The text is cut to 12 characters, HH:mm:ss.zzz, so that the format below accepts it
            // even when the cast gives one more fractional digit.
            e.time = QTime::fromString(db::TextOf(row.at(1)).left(12), QStringLiteral("HH:mm:ss.zzz"));
            e.letter = db::TextOf(row.at(2)).trimmed();
            if (!row.at(3).null)
                e.operatorCode = static_cast<int>(db::IntegerOf(history.columns().at(3).type, row.at(3)));
            // A supervisor's run is recorded as operator 0, whom no row of USUARIO names: named as
            // the run's report and the window's history list name it.
            e.operatorName = e.operatorCode == 0 ? SupervisorOperatorName : operators.value(e.operatorCode);
            // The digest of the row's UNI_LOG bytes completes the key; a row whose log or
            // timestamp differs from every header gets no journal.
            const QList<JournalHeader> own =
                journals.value(linkKey(e.date, e.time, e.letter, LogDigest(row.at(4).bytes)));
            // Of two identical rows (a run, its undo and the same run again in one second), the
            // journal that can still be undone is the one offered, as in the history dialog.
            for (auto it = own.crbegin(); it != own.crend() && !e.journal; ++it)
                if (it->open())
                    e.journal = *it;
            // With no open journal in the group, the last one is taken, so a run already undone
            // still shows its report file.
            if (!e.journal && !own.isEmpty())
                e.journal = own.last();
            // A journal id missing from itemCounts reads as 0, so such a journal counts as
            // undoable only when its header also says 0 items.
            e.canUndo = e.journal && e.journal->open() && itemCounts.value(e.journal->id) == e.journal->items;
            if (kind) {
                // With a kind, rows of other letters drop out; a row of the letter without a
                // journal, or whose journal names no table, stays in the list of every kind that
                // shares the letter.
                if (e.letter != QString(kind->historyLetter))
                    continue;
                // Products and professions share their letter; the journal tells them apart.
                if (e.journal && !e.journal->recordTable.isEmpty()
                    && e.journal->recordTable.compare(kind->table, Qt::CaseInsensitive) != 0)
                    continue;
            }
            entries << e;
        }
    }
    return entries;
}

/// Reads the history and the journals in a short transaction of its own that changes nothing.
QList<HistoryEntry> readHistory(const KindOfRecord *kind)
{
    try {
        // Any database error while reading becomes RunFailed, with the server's own text after the
        // prefix.
        return db::ReadInOwnTransaction(DM->BD, [&](db::Transaction &read) { return historyEntries(read, kind); });
    } catch (const db::DbError &e) {
        throw CliFailure(exitcode::RunFailed, QStringLiteral("Não foi possível ler o histórico: %1").arg(e.message()));
    }
}

/// The kind of a history row by its short name (pessoa, empresa, ...): its letter, and for the
/// letter products and professions share, its journal's table. A row of that letter without a
/// journal names both.
QString kindName(const HistoryEntry &e)
{
    // A journal that names its table picks the one kind with both the letter and that table,
    // compared without regard to case.
    if (e.journal && !e.journal->recordTable.isEmpty()) {
        for (const KindOfRecord &kind : KindsOfRecord())
            if (kind.historyLetter == e.letter && kind.table.compare(e.journal->recordTable, Qt::CaseInsensitive) == 0)
                return kind.name;
    }
    QStringList names;
    for (const KindOfRecord &kind : KindsOfRecord())
        if (kind.historyLetter == e.letter)
            names << kind.name;
    // Otherwise every kind of the letter, joined by a slash; a letter no kind uses is shown as it
    // stands.
    return names.isEmpty() ? e.letter : names.join(u'/');
}

QString actionName(const HistoryEntry &e)
{
    if (!e.journal)
        return QString();
    // Without a journal the action is empty, and the JSON output writes null in its place.
    return e.journal->type == QLatin1Char(journal::Undo) ? QStringLiteral("desfazimento")
                                                         : QStringLiteral("unificacao");
}

} // namespace

int RunUndoCommand(const CliRequest &request, SecretReader &secrets)
{
    // The order matters: the start-up gate before any connection, connect(true) so that pending
    // reports of killed runs are settled, and the operator confirmed against the connected
    // database before Undo runs in that operator's name.
    Session session(request);
    session.passStartupGate(secrets);
    session.connect(true);
    session.confirmOperator(secrets, request.operatorCode);

    // Backslashes become slashes first, so fileName takes only the last part of a path written
    // with either separator.
    const QString reportName = QFileInfo(QString(request.reportFile).replace(u'\\', u'/')).fileName();
    // Undo receives the report file exactly as given; the shortened reportName is only for the
    // JSON output.
    const Outcome outcome = Undo(DM->BD, {0, request.reportFile, session.confirmedOperator()});
    // What the window shows for each ending; a failure says why, in the server's or the
    // system's own words.
    QString message;
    switch (outcome.ending) {
    case Ending::Done:
        break;
    case Ending::Refused:
        message = UndoRefusalText(outcome.reasons);
        break;
    case Ending::Failed:
        message = UndoFailureMessage + u'\n' + outcome.reason();
        break;
    case Ending::Unknown:
        message = outcome.reason();
        break;
    }
    const bool done = outcome.done();
    const bool unknown = outcome.ending == Ending::Unknown;
    // The JSON object always carries command, ok and report; reportFile holds the undo's own
    // report on success, error holds the same message printed on standard error otherwise.
    if (request.json) {
        QJsonObject object{{QStringLiteral("command"), QStringLiteral("undo")},
                           {QStringLiteral("ok"), done},
                           {QStringLiteral("report"), reportName}};
        if (unknown)
            object.insert(QStringLiteral("unknown"), true);
        if (done)
            object.insert(QStringLiteral("reportFile"), outcome.reportFile);
        else
            object.insert(QStringLiteral("error"), message);
        PrintJson(object);
    }
    // Warnings go to standard error in both modes, whatever the ending.
    for (const QString &warning : outcome.warnings)
        PrintErr(QStringLiteral("ATENÇÃO! ") + warning);
    if (!done) {
        PrintErr(message);
        // Ending::Unknown gets its own exit code; Refused and Failed both end with RunFailed.
        return unknown ? exitcode::Unknown : exitcode::RunFailed;
    }
    // The success lines print only without --json, so standard output then holds nothing but the
    // JSON object.
    if (!request.json) {
        PrintOut(QStringLiteral("Unificação desfeita com sucesso!"));
        PrintOut(QStringLiteral("Relatório: %1").arg(outcome.reportFile));
    }
    return exitcode::Success;
}

int RunHistoryCommand(const CliRequest &request, SecretReader &secrets)
{
    Session session(request);
    session.passStartupGate(secrets);
    session.connect(false);
    // Without --kind every kind is listed; otherwise KindOfName gives the kind to filter by.
    const KindOfRecord *kind = request.historyKind.isEmpty() ? nullptr : KindOfName(request.historyKind);
    const QList<HistoryEntry> entries = readHistory(kind);

    if (request.json) {
        QJsonArray runs;
        for (const HistoryEntry &e : entries) {
            QJsonObject run{{QStringLiteral("date"), e.date.toString(Qt::ISODate)},
                            {QStringLiteral("time"), e.time.toString(QStringLiteral("HH:mm:ss"))},
                            {QStringLiteral("kind"), e.letter},
                            {QStringLiteral("kindName"), kindName(e)},
                            {QStringLiteral("operatorCode"), e.operatorCode},
                            {QStringLiteral("operatorName"), e.operatorName},
                            {QStringLiteral("canUndo"), e.canUndo}};
            // reportFile and action are null rather than absent for a row without a journal, so
            // every run object carries the same keys.
            run.insert(QStringLiteral("reportFile"), e.journal ? QJsonValue(e.journal->reportFile) : QJsonValue());
            run.insert(QStringLiteral("action"), e.journal ? QJsonValue(actionName(e)) : QJsonValue());
            runs.append(run);
        }
        PrintJson(QJsonObject{{QStringLiteral("command"), QStringLiteral("history")},
                              {QStringLiteral("ok"), true},
                              {QStringLiteral("runs"), runs}});
        return exitcode::Success;
    }
    if (entries.isEmpty()) {
        PrintOut(QStringLiteral("Nenhuma unificação no histórico."));
        return exitcode::Success;
    }
    // The header's widths match the padding below; leftJustified pads but never cuts, so a longer
    // kind or operator pushes the rest of that line to the right.
    QStringList lines{QStringLiteral("Data        Hora      Tipo                Operador                  Desfazer  Relatório")};
    for (const HistoryEntry &e : entries) {
        // Undo runs and undone runs are marked after the report file; a row without a journal
        // shows a note instead of a file name.
        QString report = e.journal ? e.journal->reportFile : QStringLiteral("(sem diário)");
        if (e.journal && e.journal->type == QLatin1Char(journal::Undo))
            report += QStringLiteral(" (desfazimento)");
        else if (e.journal && e.journal->state == QLatin1Char(journal::Undone))
            report += QStringLiteral(" (desfeita)");
        lines << QStringLiteral("%1  %2  %3  %4  %5  %6")
                     .arg(e.date.toString(QStringLiteral("dd/MM/yyyy")), e.time.toString(QStringLiteral("HH:mm:ss")),
                          kindName(e).leftJustified(18),
                          (QString::number(e.operatorCode) + u' ' + e.operatorName).leftJustified(24),
                          (e.canUndo ? QStringLiteral("sim") : QStringLiteral("não")).leftJustified(8), report);
    }
    PrintOut(lines.join(u'\n'));
    return exitcode::Success;
}
