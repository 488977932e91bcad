/*
 * Writes the program's output and turns impact and run outcomes into text for people or JSON
 * objects for scripts. ImpactText lays each duplicate's statements out with columns, using
 * ImpactActionText and ReferenceOutcomeText, while ImpactJson uses actionName and outcomeName for
 * fixed English identifiers. RunJson adds keys only when they apply. Each print function flushes
 * its stream right away, so standard output and standard error appear in the order they were
 * written.
 */
#include "Output.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cstdio>

namespace {

QString actionName(ImpactAction action)
{
    switch (action) {
    case ImpactAction::Moved:
        return QStringLiteral("moved");
    case ImpactAction::Deleted:
        return QStringLiteral("deleted");
    case ImpactAction::RecordDeleted:
        return QStringLiteral("recordDeleted");
    }
    // An action outside the listed enumerators gives an empty string; outcomeName below does the
    // same.
    return QString();
}

QString outcomeName(ReferenceOutcome outcome)
{
    switch (outcome) {
    case ReferenceOutcome::DeleteFails:
        return QStringLiteral("deleteFails");
    case ReferenceOutcome::RowsDeleted:
        return QStringLiteral("rowsDeleted");
    case ReferenceOutcome::ReferenceCleared:
        return QStringLiteral("referenceCleared");
    case ReferenceOutcome::RowsLeftDangling:
        return QStringLiteral("rowsLeftDangling");
    }
    return QString();
}

/// Rows of text cells as columns padded to their widest cell; numbers to the right.
QStringList columns(const QList<QStringList> &rows, const QList<bool> &rightAligned)
{
    // One width per entry of rightAligned, so no row may have more cells than rightAligned has;
    // each width is the widest cell in that column over all rows, header included.
    QList<qsizetype> widths(rightAligned.size(), 0);
    for (const QStringList &row : rows)
        for (qsizetype i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    QStringList lines;
    for (const QStringList &row : rows) {
        QStringList cells;
        for (qsizetype i = 0; i < row.size(); ++i) {
            const int width = static_cast<int>(widths[i]);
            cells << (rightAligned[i] ? row[i].rightJustified(width) : row[i].leftJustified(width));
        }
        // Cells are joined by two spaces and the line trimmed, removing the last column's padding:
        // with widths 6 and 6, "X" and a right-aligned "12" give "X" followed by eleven spaces and
        // "12".
        lines << cells.join(QStringLiteral("  ")).trimmed();
    }
    return lines;
}

QString plural(qint64 n, const QString &one, const QString &many)
{
    // Only exactly 1 takes the singular, so 0 gives "0 linhas".
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? one : many);
}

} // namespace

void PrintOut(const QString &text)
{
    std::fprintf(stdout, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}

void PrintErr(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

void PrintJson(const QJsonObject &object)
{
    // The whole object is written in indented form, without the newline PrintOut adds after its
    // text.
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

QString MarksText(const QString &principalKey, const QStringList &duplicateKeys)
{
    // An empty duplicate list leaves the line ending in " <- ".
    return principalKey + QStringLiteral(" <- ") + duplicateKeys.join(QStringLiteral(", "));
}

QString ImpactText(const ImpactOutcome &outcome)
{
    QStringList lines;
    const UnificationImpact &impact = outcome.impact;
    lines << QStringLiteral("Impacto da unificação em %1").arg(impact.kindText)
          << QStringLiteral("Principal: %1").arg(outcome.principalKey);
    for (const DuplicateImpact &duplicate : impact.duplicates) {
        lines << QString() << QStringLiteral("Duplicidade: %1").arg(duplicate.key);
        QList<QStringList> rows{{QStringLiteral("Tabela"), QStringLiteral("Coluna"), QStringLiteral("Ação"),
                                 QStringLiteral("Linhas")}};
        for (const StatementImpact &statement : duplicate.statements)
            rows << QStringList{statement.table, statement.column, ImpactActionText(statement.action),
                                QString::number(statement.rows)};
        // The closing Subtotal row takes its number from duplicate.rows(), not from a sum made
        // here.
        rows << QStringList{QStringLiteral("Subtotal"), QString(), QString(), QString::number(duplicate.rows())};
        for (const QString &line : columns(rows, {false, false, false, true}))
            lines << QStringLiteral("  ") + line;
    }
    lines << QString()
          << QStringLiteral("Total: %1, %2.")
                 .arg(plural(impact.duplicates.size(), QStringLiteral("duplicidade"), QStringLiteral("duplicidades")),
                      plural(impact.rows(), QStringLiteral("linha"), QStringLiteral("linhas")));
    if (impact.uncovered.isEmpty()) {
        lines << QStringLiteral("Referências não cobertas: nenhuma.");
    } else {
        lines << QStringLiteral("Referências não cobertas:");
        QList<QStringList> rows;
        for (const UncoveredReference &reference : impact.uncovered)
            rows << QStringList{reference.column.name(),
                                plural(reference.rows, QStringLiteral("linha"), QStringLiteral("linhas")),
                                reference.rows > 0 ? ReferenceOutcomeText(reference.column.outcome()) : QString()};
        for (const QString &line : columns(rows, {false, true, false}))
            lines << QStringLiteral("  ") + line;
        // The refusal sentence is printed only inside the uncovered branch, and only when
        // blocking() is not empty.
        if (!impact.blocking().isEmpty())
            lines << QStringLiteral("A unificação seria recusada: há linhas que apontam para uma duplicidade "
                                    "em colunas que as instruções não alteram.");
    }
    // Every impact text ends with this line, error or not.
    lines << QStringLiteral("Nada foi alterado.");
    return lines.join(u'\n');
}

QJsonObject ImpactJson(const ImpactOutcome &outcome)
{
    QJsonObject object;
    object[QStringLiteral("principal")] = outcome.principalKey;
    QJsonArray duplicates;
    for (const DuplicateImpact &duplicate : outcome.impact.duplicates) {
        QJsonArray statements;
        for (const StatementImpact &statement : duplicate.statements)
            statements.append(QJsonObject{{QStringLiteral("table"), statement.table},
                                          {QStringLiteral("column"), statement.column},
                                          {QStringLiteral("action"), actionName(statement.action)},
                                          {QStringLiteral("rows"), statement.rows},
                                          {QStringLiteral("statement"), statement.statement}});
        duplicates.append(QJsonObject{{QStringLiteral("key"), duplicate.key},
                                      {QStringLiteral("code"), duplicate.code},
                                      {QStringLiteral("statements"), statements},
                                      {QStringLiteral("rows"), duplicate.rows()}});
    }
    object[QStringLiteral("duplicates")] = duplicates;
    object[QStringLiteral("rows")] = outcome.impact.rows();
    QJsonArray uncovered;
    for (const UncoveredReference &reference : outcome.impact.uncovered)
        uncovered.append(QJsonObject{{QStringLiteral("reference"), reference.column.name()},
                                     {QStringLiteral("foreignKey"), reference.column.foreignKey()},
                                     {QStringLiteral("outcome"), outcomeName(reference.column.outcome())},
                                     {QStringLiteral("rows"), reference.rows}});
    object[QStringLiteral("uncovered")] = uncovered;
    object[QStringLiteral("wouldBeRefused")] = !outcome.impact.blocking().isEmpty();
    // The error key is present only when the impact was not counted successfully.
    if (!outcome.ok)
        object[QStringLiteral("error")] = outcome.error;
    return object;
}

QJsonObject RunJson(const RunOutcome &outcome)
{
    QJsonObject object;
    object[QStringLiteral("unified")] = outcome.unified;
    // The unknown key appears only when it is true.
    if (outcome.unknown)
        object[QStringLiteral("unknown")] = true;
    // Keys appear only when the records were read, which the empty principal key signals.
    if (!outcome.principalKey.isEmpty()) {
        object[QStringLiteral("principal")] = outcome.principalKey;
        object[QStringLiteral("duplicates")] = QJsonArray::fromStringList(outcome.duplicateKeys);
    }
    // A unified run carries report, set to null when no report file was written; a run that did
    // not unify carries error instead.
    if (outcome.unified)
        object[QStringLiteral("report")] =
            outcome.reportFile.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(outcome.reportFile);
    else
        object[QStringLiteral("error")] = outcome.error;
    if (!outcome.warnings.isEmpty())
        object[QStringLiteral("warnings")] = QJsonArray::fromStringList(outcome.warnings);
    return object;
}
