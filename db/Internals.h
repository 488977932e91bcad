#pragma once
// Internal to the dataset layer: the private state of connections, transactions and datasets.

#include "DataAccess.h"
#include "FbClient.h"
#include "Handles.h"
#include "MessageCodec.h"
#include "RowStore.h"

#include <QHash>

#include <vector>

namespace db {

struct Connection::Impl {
    QString location;
    QString user;
    QString password;
    fb::Owned<Firebird::IAttachment> attachment;
    Transaction *defaultTransaction = nullptr;
    /// Every transaction made on this connection, so that closing it can end them.
    std::vector<Transaction *> transactions;
};

struct Transaction::Impl {
    fb::Owned<Firebird::ITransaction> handle;
    /// Datasets bound to this transaction, in the order they were bound.
    std::vector<Dataset *> datasets;
};

namespace detail {

/// A lookup field of a table dataset.
struct LookupField {
    QString name;
    QString keyField;
    Table *table = nullptr;
    QString lookupKey;
    QString resultField;
    int size = 0;
};

/// One field as the dataset shows it: a column of the result or a computed value.
struct FieldInfo {
    QString name;
    FieldType type = FieldType::Other;
    int size = 0;
    int column = -1; ///< column of the row store, -1 for a computed field
    int lookup = -1; ///< index into the dataset's lookup fields, -1 otherwise
};

} // namespace detail

struct Dataset::Impl {
    bool open = false;
    // Declared in this order so that the cursor ends before its statement.
    fb::Owned<Firebird::IStatement> statement;
    fb::Owned<Firebird::IResultSet> cursor;
    std::vector<unsigned char> message;
    detail::RowStore rows;
    std::vector<detail::FieldInfo> fields;
    QHash<QString, int> fieldIndex; ///< upper-case name to field index
    bool allFetched = true;
    bool opening = false; ///< the first batch belongs to the opening, not reported as fetched
    int current = -1;
    bool bof = true;
    bool eof = true;
    int paintRow = -1;                      ///< row standing in for the current one while painting
    QHash<QString, QString> displayFormats; ///< upper-case field name to format
    std::vector<detail::LookupField> lookups;
    bool inserting = false;
    std::vector<QVariant> insertValues; ///< per row-store column, already converted

    /// Ends the cursor, then its statement, the quiet way (the server side may be gone).
    void endStatement() {
        cursor.reset();
        statement.reset();
    }
};

} // namespace db
