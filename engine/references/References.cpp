// References to a kind of record that its statement set does not cover, read from the
// database's catalogue, and the columns an installation has the sets move as well.

#include "engine/references/References.h"

#include "ReferenceSettings.h"
#include "ShortTransaction.h"

#include <algorithm>

namespace {

// Catalogue field types (RDB$FIELDS.RDB$FIELD_TYPE) of the columns that can hold a code.
constexpr int SmallIntType = 7;
constexpr int IntegerType = 8;
constexpr int BigIntType = 16;
constexpr int CharType = 14;
constexpr int VarCharType = 37;

/// Codes in one IN list of a count; well below the server's limit of 1,500.
constexpr qsizetype CodesPerCount = 500;

bool isWholeNumberType(int type, int scale)
{
    return (type == SmallIntType || type == IntegerType || type == BigIntType) && scale == 0;
}

bool isTextType(int type)
{
    return type == CharType || type == VarCharType;
}

/// A catalogue name as the statements must write it: in double quotes, so that a name made in
/// quotes with lower-case letters or blanks is still found.
QString quoted(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

/// A catalogue name inside a string literal.
QString literal(const QString &text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

/// Runs a catalogue query in the transaction and hands each row to the reader.
template <typename Reader>
void readRows(db::Transaction &transaction, const QString &sql, Reader reader)
{
    db::Query query;
    query.setTransaction(&transaction);
    query.setSql(sql);
    query.open();
    for (; !query.eof(); query.next())
        reader(query);
    query.close();
}

QString text(const db::Dataset &row, int column)
{
    return row.field(column).asString().trimmed();
}

int number(const db::Dataset &row, int column)
{
    return row.field(column).value().toInt();
}

/// The foreign keys of user tables that refer to the kind's table, one entry per key.
QList<ReferenceColumn> foreignKeysTo(const KindOfRecord &kind, db::Transaction &transaction)
{
    const QString sql = QStringLiteral(
        "SELECT RC.RDB$RELATION_NAME, RC.RDB$CONSTRAINT_NAME, REF.RDB$DELETE_RULE, FS.RDB$FIELD_NAME, "
        "PS.RDB$FIELD_NAME, F.RDB$FIELD_TYPE "
        "FROM RDB$RELATION_CONSTRAINTS RC "
        "JOIN RDB$REF_CONSTRAINTS REF ON REF.RDB$CONSTRAINT_NAME = RC.RDB$CONSTRAINT_NAME "
        "JOIN RDB$RELATION_CONSTRAINTS UQ ON UQ.RDB$CONSTRAINT_NAME = REF.RDB$CONST_NAME_UQ "
        "JOIN RDB$INDEX_SEGMENTS FS ON FS.RDB$INDEX_NAME = RC.RDB$INDEX_NAME "
        "JOIN RDB$INDEX_SEGMENTS PS ON PS.RDB$INDEX_NAME = UQ.RDB$INDEX_NAME "
        "AND PS.RDB$FIELD_POSITION = FS.RDB$FIELD_POSITION "
        "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RC.RDB$RELATION_NAME "
        "JOIN RDB$RELATION_FIELDS RF ON RF.RDB$RELATION_NAME = RC.RDB$RELATION_NAME "
        "AND RF.RDB$FIELD_NAME = FS.RDB$FIELD_NAME "
        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "WHERE RC.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY' AND UQ.RDB$RELATION_NAME = %1 "
        "AND COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND R.RDB$VIEW_BLR IS NULL "
        "ORDER BY RC.RDB$RELATION_NAME, RC.RDB$CONSTRAINT_NAME, FS.RDB$FIELD_POSITION")
                            .arg(literal(kind.table));
    QList<ReferenceColumn> keys;
    readRows(transaction, sql, [&](const db::Dataset &row) {
        const QString table = text(row, 0);
        const QString constraint = text(row, 1);
        if (keys.isEmpty() || keys.last().table != table || keys.last().constraintName != constraint) {
            ReferenceColumn key;
            key.table = table;
            key.constraintName = constraint;
            key.deleteRule = text(row, 2);
            keys.append(key);
        }
        ReferenceColumn &key = keys.last();
        key.columns.append(text(row, 3));
        key.referencedColumns.append(text(row, 4));
        // A key is compared as text when any of its columns is text; for the usual key of one
        // column that is simply the column's type.
        key.text = key.text || isTextType(number(row, 5));
    });
    return keys;
}

/// Columns of user tables named like a reference to the kind that are in no foreign key: a
/// column with a key to another table refers to that table's records, not to the kind's.
QList<ReferenceColumn> namedReferences(const KindOfRecord &kind, db::Transaction &transaction)
{
    const QString nameTest = kind.statementSet == StatementSetKind::Lookup
        ? QStringLiteral("RF.RDB$FIELD_NAME = %1").arg(literal(kind.codeField))
        : QStringLiteral("RF.RDB$FIELD_NAME STARTING WITH %1").arg(literal(kind.codeField.left(7)));
    const QString sql = QStringLiteral(
        "SELECT RF.RDB$RELATION_NAME, RF.RDB$FIELD_NAME, F.RDB$FIELD_TYPE, COALESCE(F.RDB$FIELD_SCALE, 0) "
        "FROM RDB$RELATION_FIELDS RF "
        "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "WHERE %1 AND COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND R.RDB$VIEW_BLR IS NULL "
        "AND F.RDB$COMPUTED_BLR IS NULL "
        "AND NOT EXISTS (SELECT 1 FROM RDB$RELATION_CONSTRAINTS C "
        "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
        "WHERE C.RDB$RELATION_NAME = RF.RDB$RELATION_NAME AND C.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY' "
        "AND S.RDB$FIELD_NAME = RF.RDB$FIELD_NAME) "
        "ORDER BY RF.RDB$RELATION_NAME, RF.RDB$FIELD_NAME")
                            .arg(nameTest);
    QList<ReferenceColumn> columns;
    readRows(transaction, sql, [&](const db::Dataset &row) {
        const QString table = text(row, 0);
        const QString column = text(row, 1);
        const int type = number(row, 2);
        if (!kind.namesReference(column) || (table == kind.table && column == kind.codeField))
            return;
        if (!isWholeNumberType(type, number(row, 3)) && !isTextType(type))
            return;
        ReferenceColumn reference;
        reference.table = table;
        reference.columns = {column};
        reference.text = isTextType(type);
        columns.append(reference);
    });
    return columns;
}

QString key(const QString &table, const QString &column)
{
    return table.toUpper() + u'.' + column.toUpper();
}

/// A reference the set (or MOVER) can take over: one column holding the kind's code.
bool isMovable(const ReferenceColumn &reference, const KindOfRecord &kind)
{
    if (reference.columns.size() != 1)
        return false;
    return !reference.foreignKey() || reference.referencedColumns == QStringList{kind.codeField};
}

/// Whether no statement of the set touches the reference. A key over several columns is never
/// covered: the sets change one column at a time.
bool isUncovered(const ReferenceColumn &reference, const QSet<QString> &touched)
{
    if (reference.columns.size() != 1)
        return true;
    return !touched.contains(reference.table + u'.' + reference.columns.first());
}

bool namedIn(const ReferenceColumn &reference, const QList<SettingsColumn> &entries)
{
    if (reference.columns.size() != 1)
        return false;
    // Names without quotes are upper case to the server: that is the column an entry reaches.
    for (const SettingsColumn &entry : entries)
        if (key(entry.table, entry.column) == reference.table + u'.' + reference.columns.first())
            return true;
    return false;
}

/// The MOVER entries that name one of the references the fixed set leaves uncovered.
QList<MovedColumn> resolveMoves(const KindOfRecord &kind, const QList<ReferenceColumn> &references,
                                const QSet<QString> &fixedTouched, const QList<SettingsColumn> &entries)
{
    QList<MovedColumn> moves;
    QSet<QString> taken;
    for (const SettingsColumn &entry : entries) {
        const QString name = key(entry.table, entry.column);
        if (taken.contains(name))
            continue;
        for (const ReferenceColumn &reference : references) {
            if (!isMovable(reference, kind) || !isUncovered(reference, fixedTouched)
                || reference.table + u'.' + reference.columns.first() != name)
                continue;
            moves.append({entry.table, entry.column, reference.text});
            taken.insert(name);
            break;
        }
    }
    return moves;
}

/// The set's columns without any moved ones; the codes do not matter.
QSet<QString> fixedTouchedColumns(const KindOfRecord &kind, db::Connection &connection)
{
    return TouchedColumns(BuildMergeStatements(connection, kind, 0, 0, {}));
}

/// Rows of the reference that name one of the duplicates now.
qint64 countNaming(const ReferenceColumn &reference, const KindOfRecord &kind, const QList<qint32> &duplicates,
                   db::Transaction &transaction)
{
    qint64 rows = 0;
    for (qsizetype from = 0; from < duplicates.size(); from += CodesPerCount) {
        QStringList numbers;
        QStringList texts;
        for (qint32 code : duplicates.mid(from, CodesPerCount)) {
            numbers << QString::number(code);
            texts << u'\'' + QString::number(code) + u'\'';
        }
        QString sql;
        if (isMovable(reference, kind)) {
            // A text column is compared with the code's decimal text: comparing it with a number
            // would convert every row's text, and fail on the first that is not one.
            sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IN (%3)")
                      .arg(quoted(reference.table), quoted(reference.columns.first()),
                           (reference.text ? texts : numbers).join(QStringLiteral(", ")));
        } else {
            // A key on other columns of the kind's table: the rows that name a duplicate's row.
            QStringList pairs;
            for (qsizetype i = 0; i < reference.columns.size(); ++i)
                pairs << QStringLiteral("K.%1 = R.%2").arg(quoted(reference.referencedColumns.at(i)),
                                                          quoted(reference.columns.at(i)));
            sql = QStringLiteral("SELECT COUNT(*) FROM %1 R WHERE EXISTS (SELECT 1 FROM %2 K WHERE K.%3 IN (%4) "
                                 "AND %5)")
                      .arg(quoted(reference.table), quoted(kind.table), quoted(kind.codeField),
                           numbers.join(QStringLiteral(", ")), pairs.join(QStringLiteral(" AND ")));
        }
        readRows(transaction, sql, [&](const db::Dataset &row) { rows += row.field(0).value().toLongLong(); });
    }
    return rows;
}

/// Turns the database's refusal into the check's own error, which says what could not be done.
template <typename Work>
auto checked(Work work)
{
    try {
        return work();
    } catch (const db::DbError &e) {
        throw ReferenceCheckError(
            QStringLiteral("Não foi possível verificar as referências no banco de dados: %1").arg(e.message()));
    }
}

} // namespace

// ---- Reference columns ---------------------------------------------------------------------

ReferenceOutcome ReferenceColumn::outcome() const
{
    if (!foreignKey())
        return ReferenceOutcome::RowsLeftDangling;
    const QString rule = deleteRule.toUpper();
    if (rule == QLatin1String("CASCADE"))
        return ReferenceOutcome::RowsDeleted;
    if (rule == QLatin1String("SET NULL") || rule == QLatin1String("SET DEFAULT"))
        return ReferenceOutcome::ReferenceCleared;
    return ReferenceOutcome::DeleteFails;
}

QString ReferenceColumn::name() const
{
    return table + u'.' + columns.join(u'+');
}

// ---- Statements ----------------------------------------------------------------------------

QSet<QString> TouchedColumns(const MergeStatements &statements)
{
    QSet<QString> touched;
    for (const MergeStatement &statement : statements)
        touched.insert(key(statement.serverTable(), statement.serverColumn()));
    return touched;
}

// ---- The check -----------------------------------------------------------------------------

QList<ReferenceColumn> FindReferenceColumns(const KindOfRecord &kind, db::Transaction &transaction)
{
    return checked([&] {
        QList<ReferenceColumn> all = foreignKeysTo(kind, transaction);
        all += namedReferences(kind, transaction);
        std::sort(all.begin(), all.end(), [](const ReferenceColumn &a, const ReferenceColumn &b) {
            return a.table != b.table ? a.table < b.table : a.columns < b.columns;
        });
        return all;
    });
}

QList<UncoveredReference> FindUncoveredReferences(const KindOfRecord &kind, const QList<qint32> &duplicates,
                                                  db::Transaction &transaction)
{
    const ReferenceSettings settings = LoadReferenceSettings();
    const QList<ReferenceColumn> references = FindReferenceColumns(kind, transaction);
    const QSet<QString> fixedTouched = checked([&] { return fixedTouchedColumns(kind, *transaction.connection()); });
    const QList<MovedColumn> moves = resolveMoves(kind, references, fixedTouched, settings.moved);
    QSet<QString> touched = fixedTouched;
    for (const MovedColumn &move : moves)
        touched.insert(key(move.table, move.column));

    QList<UncoveredReference> uncovered;
    for (const ReferenceColumn &reference : references) {
        if (!isUncovered(reference, touched))
            continue;
        // A foreign key is a reference whatever the settings say; only a column taken for one
        // by its name can be declared something else.
        if (!reference.foreignKey() && namedIn(reference, settings.ignored))
            continue;
        uncovered.append({reference, checked([&] { return countNaming(reference, kind, duplicates, transaction); })});
    }
    return uncovered;
}

QList<UncoveredReference> UnmovedReferences(const KindOfRecord &kind, const QList<qint32> &duplicates,
                                            db::Transaction &transaction)
{
    QList<UncoveredReference> naming;
    for (const UncoveredReference &reference : FindUncoveredReferences(kind, duplicates, transaction))
        if (reference.rows > 0)
            naming.append(reference);
    return naming;
}

QList<UncoveredReference> UnmovedReferences(db::Connection &connection, const KindOfRecord &kind,
                                            const QList<qint32> &duplicates)
{
    return checked([&] {
        return db::ReadInOwnTransaction(connection,
                                        [&](db::Transaction &t) { return UnmovedReferences(kind, duplicates, t); });
    });
}

const QString UncoveredReferencesCaption = QStringLiteral("Referências não cobertas");

QString UncoveredReferencesText(const QList<UncoveredReference> &references)
{
    QStringList lines;
    lines << QStringLiteral("Os registros marcados como DUPLICIDADE ainda são citados em colunas que a "
                            "unificação não atualiza:")
          << QString();
    for (const UncoveredReference &reference : references)
        lines << QStringLiteral("%1: %2 registro(s)").arg(reference.column.name()).arg(reference.rows);
    lines << QString()
          << QStringLiteral("Nenhum registro foi unificado. Essas colunas precisam ser incluídas na seção "
                            "[REFERENCIAS] do arquivo unificacao.ini (MOVER ou IGNORAR) antes da unificação.");
    return lines.join(u'\n');
}

// ---- Moved columns -------------------------------------------------------------------------

QList<MovedColumn> ConfiguredMoves(const KindOfRecord &kind, db::Transaction &transaction)
{
    const ReferenceSettings settings = LoadReferenceSettings();
    if (settings.moved.isEmpty())
        return {};
    const QList<ReferenceColumn> references = FindReferenceColumns(kind, transaction);
    return resolveMoves(kind, references,
                        checked([&] { return fixedTouchedColumns(kind, *transaction.connection()); }),
                        settings.moved);
}

QList<MovedColumn> ConfiguredMoves(db::Connection &connection, const KindOfRecord &kind)
{
    // Without entries there is nothing to ask the database, and the sets stay as they always were.
    if (LoadReferenceSettings().moved.isEmpty())
        return {};
    return checked([&] {
        return db::ReadInOwnTransaction(connection, [&](db::Transaction &t) { return ConfiguredMoves(kind, t); });
    });
}

MergeStatements BuildConfiguredMergeStatements(db::Connection &connection, const KindOfRecord &kind,
                                               qint32 principal, qint32 duplicate)
{
    return BuildMergeStatements(connection, kind, principal, duplicate, ConfiguredMoves(connection, kind));
}
