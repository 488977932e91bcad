/*
 * Builds the select text that the Query and Table datasets open, and lets a Table insert rows.
 * Changing a Query's lines or a Table's name closes the dataset first, while a Table's filter
 * settings reread it when it is open. Lookup fields are resolved on demand by scanning the rows
 * another open Table has delivered, fetching more as needed. Inserting follows the order append(),
 * then setFieldValue() for any fields, then post() or cancel(). post() sends an INSERT naming
 * every column and creates any blobs first, then packs the row into the row store and makes it
 * current.
 */
#include "Internals.h"

#include <cstring>

using namespace Firebird;

namespace db {

// ---- Query ---------------------------------------------------------------------------------

void Query::setSql(const QStringList &lines) {
    // The open result belongs to the old text, so it is closed before the text changes; the new
    // lines take effect on the next open.
    close();
    m_sql = lines;
}

void Query::addSqlLine(const QString &line) {
    close();
    m_sql.append(line);
}

void Query::clearSql() {
    close();
    m_sql.clear();
}

QString Query::selectText() const {
    return m_sql.join(u'\n');
}

// ---- Table ---------------------------------------------------------------------------------

void Table::setTableName(const QString &name) {
    close();
    m_tableName = name;
}

// Builds text such as "SELECT * FROM CLIENTES WHERE ID > 5" from the name and the filter as given.
// A filter of only blanks, or filtering off, adds no WHERE clause.
QString Table::selectText() const {
    QString text = QStringLiteral("SELECT * FROM ") + m_tableName;
    if (m_filtered && !m_filter.trimmed().isEmpty())
        text += QStringLiteral(" WHERE ") + m_filter;
    return text;
}

namespace {
// Reads the table again with the current filter settings (the filter runs on the server).
void reread(Table &table) {
    table.close();
    table.open();
}
} // namespace

void Table::setFilter(const QString &condition) {
    // An unchanged condition returns without rereading. A new condition alone rereads only when
    // filtering is on.
    if (m_filter == condition)
        return;
    m_filter = condition;
    if (m_filtered && isOpen())
        reread(*this);
}

void Table::setFiltered(bool on) {
    if (m_filtered == on)
        return;
    m_filtered = on;
    if (isOpen())
        reread(*this);
}

void Table::addLookupField(const QString &name, const QString &keyField, Table *lookupTable,
                           const QString &lookupKey, const QString &resultField, int size) {
    // The lookup is added at the end of the list, and a field's lookup member is an index into
    // that list.
    close();
    m_impl->lookups.push_back({name, keyField, lookupTable, lookupKey, resultField, size});
}

// Returns a null QVariant for a field that is not a lookup, a missing or closed lookup table, a
// key or result field that cannot be found, or a NULL key. Otherwise it scans the other table from
// its first row on every call.
QVariant Table::computedValue(int row, int column) const {
    const auto &f = m_impl->fields.at(static_cast<std::size_t>(column));
    if (f.lookup < 0)
        return {};
    const detail::LookupField &lookup = m_impl->lookups[static_cast<std::size_t>(f.lookup)];
    Table *other = lookup.table;
    const int keyIndex = fieldIndex(lookup.keyField);
    if (!other || !other->isOpen() || keyIndex < 0)
        return {};
    const int keyColumn = m_impl->fields[static_cast<std::size_t>(keyIndex)].column;
    const int otherKey = other->fieldIndex(lookup.lookupKey);
    const int otherResult = other->fieldIndex(lookup.resultField);
    if (keyColumn < 0 || otherKey < 0 || otherResult < 0 || m_impl->rows.isNull(row, keyColumn))
        return {};
    const detail::RowStore &mine = m_impl->rows;
    const detail::RowStore &theirs = other->m_impl->rows;
    const int theirKeyColumn = other->m_impl->fields[static_cast<std::size_t>(otherKey)].column;
    if (theirKeyColumn < 0)
        return {};
    qint64 wantedNumber = 0;
    // A key that reads as a whole number is matched by number against the other table's key. Any
    // other key is matched by QVariant equality, skipping that table's NULL keys.
    const bool numeric = mine.integer(row, keyColumn, wantedNumber);
    const QVariant wanted = numeric ? QVariant() : mine.value(row, keyColumn);
    for (int r = 0;; ++r) {
        // Reaching the end of the rows delivered so far asks for more. A fully fetched table, or a
        // fetch that brings no rows, means no match.
        if (r >= theirs.rowCount()) {
            // The lookup table may not have delivered every row yet; a lookup reads on as a
            // locate would.
            if (other->allFetched() || other->fetchMore() == 0)
                return {};
        }
        qint64 n = 0;
        const bool match =
            numeric ? (theirs.integer(r, theirKeyColumn, n) && n == wantedNumber)
                    : (!theirs.isNull(r, theirKeyColumn) && theirs.value(r, theirKeyColumn) == wanted);
        if (match)
            return other->valueAt(r, otherResult);
    }
}

// Fetching everything first makes the new row's index come after every existing row. Each column
// starts as a null QVariant, so a column never assigned is posted as NULL.
void Table::append() {
    if (!isOpen())
        throw DbError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    // The new row goes after every row of the result, as the server would list it.
    while (!allFetched())
        fetchMore();
    m_impl->inserting = true;
    m_impl->insertValues.assign(m_impl->rows.columns().size(), QVariant());
}

void Table::setFieldValue(const QString &name, const QVariant &value) {
    if (!m_impl->inserting)
        throw DbError(QStringLiteral("Dataset not in edit or insert mode"));
    const int index = fieldIndex(name);
    if (index < 0)
        throw DbError(QStringLiteral("Field '%1' not found").arg(name));
    // A field that has no column of the result cannot be assigned.
    const int column = m_impl->fields[static_cast<std::size_t>(index)].column;
    if (column < 0)
        throw DbError(QStringLiteral("Field '%1' cannot be modified").arg(name));
    // Conversion happens at assignment, so a value the column cannot take throws DbError here
    // rather than at post().
    m_impl->insertValues[static_cast<std::size_t>(column)] =
        detail::convertForColumn(m_impl->rows.columns()[static_cast<std::size_t>(column)], value);
}

void Table::cancel() {
    m_impl->inserting = false;
    m_impl->insertValues.clear();
}

namespace {

// Doubles embedded quotes: my"col becomes "my""col".
QString quoted(const QString &identifier) {
    QString s = identifier;
    s.replace(u'"', QStringLiteral("\"\""));
    return u'"' + s + u'"';
}

QByteArray blobBytes(const detail::Column &column, const QVariant &value) {
    // A blob of subtype 1 holds text encoded in the connection's character set; any other blob
    // takes the value's raw bytes.
    return column.subType == 1 ? fb::encodeText(value.toString()) : value.toByteArray();
}

} // namespace

void Table::post() {
    Impl &d = *m_impl;
    if (!d.inserting)
        throw DbError(QStringLiteral("Dataset not in edit or insert mode"));
    if (!m_transaction->active())
        m_transaction->start();
    const std::vector<detail::Column> &columns = d.rows.columns();

    // Every column is listed in result order with one marker each, so parameter i is column i,
    // e.g. columns A and B give INSERT INTO T ("A", "B") VALUES (?, ?).
    QStringList names;
    QStringList marks;
    for (const detail::Column &c : columns) {
        names.append(quoted(c.name));
        marks.append(QStringLiteral("?"));
    }
    const QString sql =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(m_tableName, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));

    IAttachment *att = m_transaction->connection()->impl()->attachment.get();
    ITransaction *tra = m_transaction->impl()->handle.get();
    {
        fb::Status st;
        const QByteArray text = fb::encodeText(sql);
        const fb::Owned<IStatement> stmt(att->prepare(&st, tra, static_cast<unsigned>(text.size()), text.constData(),
                                                      3, IStatement::PREPARE_PREFETCH_METADATA));
        const fb::Owned<IMessageMetadata> meta(stmt->getInputMetadata(&st));
        const std::vector<detail::Column> params = detail::columnsOf(meta.get());
        std::vector<unsigned char> message(meta->getMessageLength(&st), 0);
        // A blob value is written as a new blob in pieces of 32768 bytes, e.g. 70000 bytes go as
        // 32768, 32768 and 4464. Its id then goes into the slot with a null indicator of 0.
        for (std::size_t i = 0; i < params.size() && i < d.insertValues.size(); ++i) {
            const QVariant &value = d.insertValues[i];
            if (params[i].sqlType == SQL_BLOB && !value.isNull()) {
                const QByteArray bytes = blobBytes(columns[i], value);
                ISC_QUAD id;
                fb::Owned<IBlob> blob(att->createBlob(&st, tra, &id, 0, nullptr));
                for (qsizetype at = 0; at < bytes.size(); at += 32768) {
                    const qsizetype n = std::min<qsizetype>(32768, bytes.size() - at);
                    blob->putSegment(&st, static_cast<unsigned>(n), bytes.constData() + at);
                }
                fb::close(blob);
                std::memcpy(message.data() + params[i].offset, &id, sizeof id);
                const qint16 present = 0;
                std::memcpy(message.data() + params[i].nullOffset, &present, sizeof present);
            } else {
                detail::writeToMessage(params[i], message.data(), value);
            }
        }
        stmt->execute(&st, tra, meta.get(), message.data(), nullptr, nullptr);
    }

    // The posted row joins the rows already read, packed like a fetched one.
    std::fill(d.message.begin(), d.message.end(), 0);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].sqlType == SQL_BLOB) {
            const qint16 flag = d.insertValues[i].isNull() ? -1 : 0;
            std::memcpy(d.message.data() + columns[i].nullOffset, &flag, sizeof flag);
        } else {
            detail::writeToMessage(columns[i], d.message.data(), d.insertValues[i]);
        }
    }
    // The values are moved to a local so the callback can still read them after insertValues is
    // cleared.
    const std::vector<QVariant> values = std::move(d.insertValues);
    d.rows.append(d.message.data(), [&](int column, const unsigned char *) {
        return blobBytes(columns[static_cast<std::size_t>(column)], values[static_cast<std::size_t>(column)]);
    });
    d.inserting = false;
    d.insertValues.clear();
    // The posted row becomes current and is announced as both the first and last row fetched.
    const int row = d.rows.rowCount() - 1;
    d.current = row;
    d.bof = d.eof = false;
    emit rowsFetched(row, row);
    emit currentRowChanged(row);
}

} // namespace db
