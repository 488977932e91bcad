// A table's columns and primary key, read from the database's catalogue.

#include "engine/run/TableShape.h"

#include "engine/run/JournalRows.h"

#include "DataAccess.h"

namespace {

/// The text as an SQL literal.
QString quotedText(const QString &text)
{
    // Example: O'Brien becomes 'O''Brien', so a name can sit inside the catalogue queries as a
    // literal.
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// Turns a catalogue field type code into the text of a declaration. Example: code 8 with scale -2,
// precision 9 and sub-type 0 gives DECIMAL(9,2), since a negative scale means a fixed-point
// number. Sub-type 1 gives NUMERIC instead.
QString declaredType(int type, int subType, int scale, int precision, int length)
{
    switch (type) {
    case 7:
    case 8:
    case 16:
        if (scale < 0 || subType == 1 || subType == 2)
            return QStringLiteral("%1(%2,%3)")
                .arg(subType == 1 ? QStringLiteral("NUMERIC") : QStringLiteral("DECIMAL"))
                .arg(precision)
                .arg(-scale);
        return type == 7 ? QStringLiteral("SMALLINT") : type == 8 ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT");
    case 10:
        return QStringLiteral("FLOAT");
    case 27:
        return QStringLiteral("DOUBLE PRECISION");
    case 12:
        return QStringLiteral("DATE");
    case 13:
        return QStringLiteral("TIME");
    case 35:
        return QStringLiteral("TIMESTAMP");
    case 14:
        return QStringLiteral("CHAR(%1)").arg(length);
    case 37:
        return QStringLiteral("VARCHAR(%1)").arg(length);
    case 23:
        return QStringLiteral("BOOLEAN");
    case 261:
        return QStringLiteral("BLOB SUB_TYPE %1").arg(subType);
    default:
        // A code not in this switch is still described, by its number, instead of failing the
        // read.
        return QStringLiteral("TIPO %1").arg(type);
    }
}

/// Rows of a catalogue query, each column's text trimmed.
QList<QStringList> catalogueRows(db::Transaction &transaction, const QString &sql)
{
    // Every field is read as text and trimmed, because the Firebird catalogue pads names with
    // trailing spaces that would break comparisons with column names.
    db::Query query;
    query.setTransaction(&transaction);
    query.setSql(sql);
    query.open();
    QList<QStringList> rows;
    for (; !query.eof(); query.next()) {
        QStringList row;
        for (int i = 0; i < query.fieldCount(); ++i)
            row << query.field(i).asString().trimmed();
        rows << row;
    }
    query.close();
    return rows;
}

} // namespace

// Example: a"b becomes "a""b". Names are quoted exactly as stored, so case and unusual characters
// survive in generated SQL.
QString QuotedName(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

TableShape ReadTableShape(db::Transaction &transaction, const QString &table)
{
    TableShape shape;
    shape.table = table;
    const QString name = quotedText(table);
    // Columns come in declared position order. Views are excluded. For text columns the character
    // length is preferred over the byte length, and the last field flags a computed column.
    const auto columns = catalogueRows(
        transaction,
        QStringLiteral("SELECT RF.RDB$FIELD_NAME, F.RDB$FIELD_TYPE, COALESCE(F.RDB$FIELD_SUB_TYPE, 0), "
                       "COALESCE(F.RDB$FIELD_SCALE, 0), COALESCE(F.RDB$FIELD_PRECISION, 0), "
                       "COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH), "
                       "IIF(F.RDB$COMPUTED_BLR IS NULL, 0, 1) "
                       "FROM RDB$RELATION_FIELDS RF "
                       "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                       "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
                       "WHERE RF.RDB$RELATION_NAME = %1 AND R.RDB$VIEW_BLR IS NULL "
                       "ORDER BY RF.RDB$FIELD_POSITION")
            .arg(name));
    // No columns means the name is not a table here: it is either absent or a view. The journal
    // cannot work without a shape, so this stops the run.
    if (columns.isEmpty())
        throw JournalError(QStringLiteral("A tabela %1 não existe.").arg(table));
    for (const QStringList &c : columns) {
        TableShape::Column column;
        column.name = c[0];
        const int type = c[1].toInt();
        column.declaredType = declaredType(type, c[2].toInt(), c[3].toInt(), c[4].toInt(), c[5].toInt());
        column.blob = type == 261;
        column.computed = c[6].toInt() != 0;
        shape.columns << column;
    }
    // Key columns come in index segment order. A table without a primary key leaves primaryKey
    // empty, which the journal's callers take as keying by all columns.
    const auto key = catalogueRows(
        transaction,
        QStringLiteral("SELECT S.RDB$FIELD_NAME FROM RDB$RELATION_CONSTRAINTS RC "
                       "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = RC.RDB$INDEX_NAME "
                       "WHERE RC.RDB$RELATION_NAME = %1 AND RC.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                       "ORDER BY S.RDB$FIELD_POSITION")
            .arg(name));
    for (const QStringList &k : key)
        shape.primaryKey << k[0];
    return shape;
}
