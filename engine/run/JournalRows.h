#pragma once
// The rows of one journal item as UDI_DADOS keeps them: the columns with the types of their
// bytes, then every row's values byte for byte, compressed.

#include "Error.h"
#include "RawStatement.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace db {
class Transaction;
}

/// The journal cannot be written or read as it must be: the reason, in the operator's language.
class JournalError : public Error {
public:
    using Error::Error;
};

/// One column of a journaled row: its name, its type as the catalogue declares it, and the type
/// of its bytes.
struct JournalColumn {
    QString name;
    QString declaredType;
    db::ValueType type;
    bool operator==(const JournalColumn &) const = default;
};

/// The rows of one journal item.
struct JournalRows {
    std::vector<JournalColumn> columns;
    std::vector<db::RawRow> rows;
};

/// The bytes UDI_DADOS keeps, and back; throws JournalError for bytes that are no such rows.
QByteArray EncodeJournalRows(const JournalRows &rows);
JournalRows DecodeJournalRows(const QByteArray &bytes);

/// Names a journaled row by some of its columns: "PHO_CODIGO = 3, ...".
QString DescribeJournalRow(const JournalRows &rows, const db::RawRow &row, const QList<int> &columns);
/// Positions of the named columns among the journaled ones; -1 where one is missing.
QList<int> JournalColumnPositions(const JournalRows &rows, const QStringList &names);
/// A journaled value as a parameter of its own type.
db::RawParameter JournalParameter(const JournalRows &rows, const db::RawRow &row, int column);

/// Tells whether a row with given key values is in a table now; prepared once for many rows.
class KeyLookup {
public:
    /// The key's columns, and their positions among the journaled ones.
    KeyLookup(db::Transaction &transaction, const QString &table, const QStringList &key, const QList<int> &positions);
    ~KeyLookup();
    KeyLookup(const KeyLookup &) = delete;
    KeyLookup &operator=(const KeyLookup &) = delete;
    /// Whether a row of the table has the journaled row's key values.
    bool taken(const JournalRows &rows, const db::RawRow &row);

private:
    QList<int> m_positions;
    std::unique_ptr<db::RawStatement> m_count;
};
