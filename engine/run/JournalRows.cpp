// The rows of a journal item as UDI_DADOS keeps them.

#include "engine/run/JournalRows.h"

#include "engine/run/TableShape.h"

#include <QDataStream>
#include <QIODevice>

namespace {

/// Format of UDI_DADOS: a tag and the rows compressed (codes in sequence, padded text and
/// repeated values shrink several times); inside, a tag, the columns, then the rows.
constexpr quint32 CompressedTag = 0x55445A31; // "UDZ1"
// Both tags are written by EncodeJournalRows and checked by DecodeJournalRows. Changing either
// makes every stored item unreadable as damaged.
constexpr quint32 RowsTag = 0x55444931;       // "UDI1"

} // namespace

// Writes columns, then values row by row without counts per row, compresses them, and wraps the
// block after the outer tag, all with a pinned stream version.
QByteArray EncodeJournalRows(const JournalRows &rows)
{
    QByteArray raw;
    QDataStream out(&raw, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << RowsTag << static_cast<quint32>(rows.columns.size());
    for (const JournalColumn &c : rows.columns)
        out << c.name << c.declaredType << static_cast<quint32>(c.type.sqlType) << static_cast<qint32>(c.type.subType)
            << static_cast<qint32>(c.type.scale) << static_cast<quint32>(c.type.length)
            << static_cast<quint32>(c.type.charSet);
    out << static_cast<quint32>(rows.rows.size());
    for (const db::RawRow &row : rows.rows)
        for (const db::RawValue &value : row)
            out << value.null << value.bytes;
    QByteArray bytes;
    QDataStream packed(&bytes, QIODevice::WriteOnly);
    packed.setVersion(QDataStream::Qt_6_0);
    packed << CompressedTag << qCompress(raw);
    return bytes;
}

// Every stage is checked: outer tag, nothing after the block, inner tag, column cap, stream
// status, and nothing left at the end. Each failure throws the same damage error.
JournalRows DecodeJournalRows(const QByteArray &bytes)
{
    const JournalError damaged(QStringLiteral("Os dados de um item do diário estão danificados."));
    QDataStream packed(bytes);
    packed.setVersion(QDataStream::Qt_6_0);
    quint32 packedTag = 0;
    QByteArray compressed;
    packed >> packedTag >> compressed;
    if (packed.status() != QDataStream::Ok || packedTag != CompressedTag || !packed.atEnd())
        throw damaged;
    const QByteArray raw = qUncompress(compressed);
    QDataStream in(raw);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 tag = 0;
    quint32 columnCount = 0;
    in >> tag >> columnCount;
    if (in.status() != QDataStream::Ok || tag != RowsTag || columnCount > 10000)
        throw damaged;
    JournalRows rows;
    for (quint32 i = 0; i < columnCount; ++i) {
        JournalColumn c;
        quint32 sqlType = 0, length = 0, charSet = 0;
        qint32 subType = 0, scale = 0;
        in >> c.name >> c.declaredType >> sqlType >> subType >> scale >> length >> charSet;
        c.type = {sqlType, subType, scale, length, charSet};
        rows.columns.push_back(c);
    }
    quint32 rowCount = 0;
    in >> rowCount;
    if (in.status() != QDataStream::Ok)
        throw damaged;
    for (quint32 r = 0; r < rowCount; ++r) {
        // Each row is sized to the decoded column count, since rows carry no count of their own.
        db::RawRow row(columnCount);
        for (db::RawValue &value : row)
            in >> value.null >> value.bytes;
        if (in.status() != QDataStream::Ok)
            throw damaged;
        rows.rows.push_back(std::move(row));
    }
    if (!in.atEnd())
        throw damaged;
    return rows;
}

// Joins "NAME = text" for the listed positions, in the order given. Positions {0, 2} over columns
// A, B, C give "A = 1, C = x".
QString DescribeJournalRow(const JournalRows &rows, const db::RawRow &row, const QList<int> &columns)
{
    QStringList parts;
    for (int i : columns) {
        const JournalColumn &c = rows.columns.at(static_cast<std::size_t>(i));
        parts << c.name + QStringLiteral(" = ") + db::DisplayText(c.type, row.at(static_cast<std::size_t>(i)));
    }
    return parts.join(QStringLiteral(", "));
}

// Returns, for each name in order, the first column with that exact name, or -1 when none has it.
QList<int> JournalColumnPositions(const JournalRows &rows, const QStringList &names)
{
    QList<int> positions;
    for (const QString &name : names) {
        int found = -1;
        for (std::size_t i = 0; i < rows.columns.size(); ++i)
            if (rows.columns[i].name == name) {
                found = static_cast<int>(i);
                break;
            }
        positions << found;
    }
    return positions;
}

// Pairs the column's stored type with the row's raw value, so the value can be bound back to the
// server byte for byte.
db::RawParameter JournalParameter(const JournalRows &rows, const db::RawRow &row, int column)
{
    const auto i = static_cast<std::size_t>(column);
    return {rows.columns.at(i).type, row.at(i)};
}

// Prepares "SELECT COUNT(*) ... WHERE k1 = ? AND k2 = ?" once, with one test per key column. The
// positions must line up with the key columns in the same order.
KeyLookup::KeyLookup(db::Transaction &transaction, const QString &table, const QStringList &key,
                     const QList<int> &positions)
    : m_positions(positions)
{
    QStringList where;
    for (const QString &column : key)
        where << QuotedName(column) + QStringLiteral(" = ?");
    m_count = std::make_unique<db::RawStatement>(
        transaction,
        QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(QuotedName(table), where.join(QStringLiteral(" AND "))));
}

KeyLookup::~KeyLookup() = default;

// Binds the row's values at the stored positions, in key order, and returns true when at least one
// row in the table has that key.
bool KeyLookup::taken(const JournalRows &rows, const db::RawRow &row)
{
    std::vector<db::RawParameter> parameters;
    for (int position : m_positions)
        parameters.push_back(JournalParameter(rows, row, position));
    const auto result = m_count->fetchAll(parameters);
    return db::IntegerOf(m_count->columns().at(0).type, result.at(0).at(0)) > 0;
}
