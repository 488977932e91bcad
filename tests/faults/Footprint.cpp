/*
 * Measures what one unification of persons leaves behind and grades a run from two such
 * measurements. readFootprint counts, for each column holding a person's code, the rows naming the
 * principal and the rows naming any duplicate. It then adds the duplicates' PESSOA rows, every
 * history log and the report directory's names. classifyRun compares the footprints taken before
 * and after a run. Unchanged is Nothing. Every reference moved or kept as its entry says, no
 * duplicate left, one new history row and one matching report file is Everything. Anything else is
 * Partial, with its reasons.
 */
#include "Footprint.h"

#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace {

/// Every column that holds a person's code, and whether a unification moves its rows to the
/// principal (true) or deletes them (false).
struct PersonReference {
    const char *table;
    const char *column;
    bool moved;
};

// Each entry fixes an end state. A moved column ends with the principal's rows plus the
// duplicates' rows, and a deleted one with the principal's rows alone, with no duplicate rows
// either way. For example, CONTA.PES_CODFAT with 3 and 2 rows before should show 5 and 0 after.
const PersonReference personReferences[] = {
    {"PESHOSP", "PES_CODIGO", true},  {"CONTA", "PES_CODFAT", true},    {"CONTA", "PES_CODAGE", true},
    {"RESERVA", "PES_CODIGO", true},  {"RESERVA", "PES_CODFAT", true},  {"RESERVA", "PES_CODAGE", true},
    {"LANCCON", "PES_CODIGO", true},  {"LANCMES", "PES_CODIGO", true},  {"ESTTRANSF", "PES_CODIGO", true},
    {"NOTAFISC", "PES_CODDER", true}, {"NOTAFISC", "PES_CODIGO", true}, {"BANCO", "PES_CODIGO", true},
    {"COMANDA", "PES_CODORI", true},  {"COMANDA", "PES_CODTRA", true},  {"SEQCOMAN", "PES_CODIGO", true},
    {"GRUPO", "PES_CODIGO", true},    {"COMISPES", "PES_CODIGO", false}, {"OBPESSOA", "PES_CODIGO", false},
};

// Builds the IN list of the queries; for example, codes 7, 9 and 12 give "7,9,12".
QString codeList(const QList<int> &codes)
{
    QStringList texts;
    for (int code : codes)
        texts << QString::number(code);
    return texts.join(u',');
}

// Both readFootprint and classifyRun key references with this, as in "CONTA.PES_CODFAT principal".
QString keyOf(const PersonReference &r, const char *which)
{
    return QStringLiteral("%1.%2 %3").arg(QLatin1String(r.table), QLatin1String(r.column), QLatin1String(which));
}

// An unreadable file comes back as an empty string, which then differs from any non-empty history
// log.
QString readCp1252(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QStringDecoder decoder("windows-1252");
    return decoder(file.readAll());
}

} // namespace

Footprint readFootprint(const RowsFunction &rows, const QString &logDir, int principal,
                        const QList<int> &duplicates)
{
    Footprint f;
    const QString dups = codeList(duplicates);
    // Both counts for a column come in one query, as subselects over the one-row RDB$DATABASE.
    for (const PersonReference &r : personReferences) {
        const QString sql = QStringLiteral("SELECT (SELECT COUNT(*) FROM %1 WHERE %2 = %3), "
                                           "(SELECT COUNT(*) FROM %1 WHERE %2 IN (%4)) FROM RDB$DATABASE")
                                .arg(QLatin1String(r.table), QLatin1String(r.column))
                                .arg(principal)
                                .arg(dups);
        // value(0) on an empty result yields an empty row, whose values read as 0.
        const QVariantList row = rows(sql).value(0);
        f.references[keyOf(r, "principal")] = row.value(0).toLongLong();
        f.references[keyOf(r, "duplicates")] = row.value(1).toLongLong();
    }
    f.duplicatesLeft = rows(QStringLiteral("SELECT COUNT(*) FROM PESSOA WHERE PES_CODIGO IN (%1)").arg(dups))
                           .value(0)
                           .value(0)
                           .toLongLong();
    // The history table is made by the program on its first connection, so it is looked up before
    // it is read. Without it, historyLogs stays empty.
    const bool hasHistory = !rows(QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'UNIFICACAO'"))
                                 .isEmpty();
    if (hasHistory)
        for (const QVariantList &row : rows(QStringLiteral("SELECT UNI_LOG FROM UNIFICACAO")))
            f.historyLogs << row.value(0).toString();
    f.historyLogs.sort();
    f.reportFiles = ReportFolderFiles(logDir, QDir::Files);
    // Names the default listing gives beyond the visible files are kept as hidden ones.
    for (const QString &name : ReportFolderFiles(logDir))
        if (!f.reportFiles.contains(name))
            f.hiddenFiles << name;
    return f;
}

RunOutcome classifyRun(const Footprint &before, const Footprint &after, const QString &logDir, QString &why)
{
    QStringList newFiles;
    for (const QString &name : after.reportFiles)
        if (!before.reportFiles.contains(name))
            newFiles << name;
    QStringList newLogs = after.historyLogs;
    // removeOne takes away one occurrence per earlier log, so a text logged twice still counts as
    // new the second time.
    for (const QString &log : before.historyLogs)
        newLogs.removeOne(log);

    // A report still pending once the program has started again was never settled.
    if (after.hiddenFiles != before.hiddenFiles) {
        why = QStringLiteral("pending report files left: %1").arg(after.hiddenFiles.join(QStringLiteral(", ")));
        // Returned before any other check, whatever the database holds.
        return RunOutcome::Partial;
    }
    if (after.references == before.references && after.duplicatesLeft == before.duplicatesLeft
        && newLogs.isEmpty() && after.historyLogs.size() == before.historyLogs.size() && newFiles.isEmpty())
        return RunOutcome::Nothing;

    // What the database holds of the run, and what the report directory holds, told apart so
    // that a partial state says which side is missing.
    const bool databaseUntouched = after.references == before.references
        && after.duplicatesLeft == before.duplicatesLeft && newLogs.isEmpty()
        && after.historyLogs.size() == before.historyLogs.size();
    QStringList faults;
    for (const PersonReference &r : personReferences) {
        const qint64 p0 = before.references.value(keyOf(r, "principal"));
        const qint64 d0 = before.references.value(keyOf(r, "duplicates"));
        const qint64 p1 = after.references.value(keyOf(r, "principal"));
        const qint64 d1 = after.references.value(keyOf(r, "duplicates"));
        const qint64 expected = r.moved ? p0 + d0 : p0;
        if (d1 != 0 || p1 != expected)
            faults << QStringLiteral("%1.%2: principal %3 (want %4), duplicates %5 (want 0)")
                          .arg(QLatin1String(r.table), QLatin1String(r.column))
                          .arg(p1)
                          .arg(expected)
                          .arg(d1);
    }
    if (after.duplicatesLeft != 0)
        faults << QStringLiteral("%1 duplicates still in PESSOA").arg(after.duplicatesLeft);
    // Exactly one new log text and a net growth of one history row are both required.
    if (newLogs.size() != 1 || after.historyLogs.size() != before.historyLogs.size() + 1)
        faults << QStringLiteral("%1 new history rows").arg(after.historyLogs.size() - before.historyLogs.size());
    const bool databaseWhole = faults.isEmpty();
    // An untouched database replaces every column line with one line, since those lines would only
    // restate that nothing moved. A whole one adds a line, so the report file lines that follow
    // read in context.
    if (databaseUntouched)
        faults = {QStringLiteral("the database holds nothing of the run")};
    else if (databaseWhole)
        faults << QStringLiteral("the database holds the whole run");

    bool filesRight = false;
    if (newFiles.size() != 1)
        faults << QStringLiteral("%1 new report files").arg(newFiles.size());
    else if (databaseUntouched)
        faults << QStringLiteral("but the report file %1 is there").arg(newFiles.first());
    else if (newLogs.size() == 1 && readCp1252(QDir(logDir).filePath(newFiles.first())) != newLogs.first())
        faults << QStringLiteral("the report file %1 differs from the history row").arg(newFiles.first());
    else
        filesRight = true;

    if (databaseWhole && filesRight)
        return RunOutcome::Everything;
    why = faults.join(QStringLiteral("; "));
    return RunOutcome::Partial;
}

// Partial falls through to the final return, which also answers for any value outside the enum.
QString outcomeName(RunOutcome outcome)
{
    switch (outcome) {
    case RunOutcome::Nothing:
        return QStringLiteral("nothing");
    case RunOutcome::Everything:
        return QStringLiteral("everything");
    case RunOutcome::Partial:
        break;
    }
    return QStringLiteral("PARTIAL");
}
