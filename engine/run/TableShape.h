#pragma once
// A table as the database's catalogue declares it: its columns with their declared types, and
// its primary key. The journal keeps rows by these columns, and an undo puts them back by them.

#include <QList>
#include <QString>
#include <QStringList>

namespace db {
class Transaction;
}

/// A table's columns as the catalogue declares them, and its primary key.
struct TableShape {
    struct Column {
        QString name;
        QString declaredType;
        bool blob = false;
        bool computed = false;
    };
    QString table;
    QList<Column> columns;  ///< in position order
    QStringList primaryKey; ///< in key order; empty when the table has none
};

/// Reads a table's shape in the transaction; throws JournalError when the table does not exist.
TableShape ReadTableShape(db::Transaction &transaction, const QString &table);
/// An identifier as a statement names it exactly: in double quotes.
QString QuotedName(const QString &name);
