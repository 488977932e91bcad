#pragma once
// Host databases for tests, the demo and benchmarks: creation from the one schema script, plain
// statements, and fast parameterised inserts. Talks to the Firebird client directly so it does
// not depend on the program's own database layer (which it is used to test).

#include "Error.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <stdexcept>
#include <vector>

namespace hostdb {

/// An error of the Firebird client (its formatted status text) or of this library.
class HostDbError : public ::Error {
public:
    using ::Error::Error;
};

/// How a new host database is made.
struct CreateOptions {
    bool optionalTables = false;        ///< also CTRCTP, CTRCTP2 and BOLETO
    QString charset = QStringLiteral("WIN1252"); ///< default character set: "WIN1252" or "NONE"
    QString user = QStringLiteral("SYSDBA");
    QString password;                   ///< checked only through the server
    int pageSize = 8192;
    bool forcedWrites = false;          ///< throwaway databases need no synchronous writes
};

/// Which statements of the schema script: all of it as written, or split for a bulk load (the
/// tables without their constraints, then the constraints, primary keys first). Both give the
/// same database in the end; loading between the two is several times faster.
enum class SchemaPart { Whole, TablesWithoutConstraints, Constraints };

/// The statements of the schema script, in order; the optional tables only when asked.
QStringList schemaStatements(bool optionalTables, SchemaPart part = SchemaPart::Whole);
/// Names of the tables the schema script creates (the optional ones only when asked).
QStringList schemaTableNames(bool optionalTables);

/// One value of an insert's parameter; text is sent as Windows-1252 bytes.
struct Value {
    enum class Kind { Null, Int, Double, Text, Date };
    Kind kind = Kind::Null;
    qint64 i = 0;
    double d = 0;
    QByteArray text;
    QDate date;

    // Implicit, so that a row of values reads like the INSERT it fills.
    Value() = default;
    Value(int v) : kind(Kind::Int), i(v) {}
    Value(qint64 v) : kind(Kind::Int), i(v) {}
    Value(double v) : kind(Kind::Double), d(v) {}
    Value(const QString &v);
    Value(const char *v) : Value(QString::fromUtf8(v)) {}
    Value(const QDate &v) : kind(Kind::Date), date(v) {}
    static Value null() { return Value(); }
};

/// One attachment to a database, embedded (a bare path) or through a server ("host:/path").
class Database {
public:
    /// Creates the database file and runs the schema script (each statement committed).
    static std::unique_ptr<Database> create(const QString &location, const CreateOptions &options);
    /// Creates an empty database (no tables).
    static std::unique_ptr<Database> createEmpty(const QString &location, const CreateOptions &options);
    /// Attaches to an existing database with connection character set WIN1252.
    static std::unique_ptr<Database> attach(const QString &location, const QString &user,
                                            const QString &password);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    /// Runs one statement in a transaction of its own and commits it.
    void execute(const QString &sql);
    /// Runs the statements in order, each in its own committed transaction.
    void executeEach(const QStringList &statements);
    /// Every row of a query; text decoded from Windows-1252, padding kept; NULL is a null QVariant.
    QList<QVariantList> rows(const QString &sql);
    /// First column of the first row; a null QVariant when there is no row.
    QVariant scalar(const QString &sql);
    /// True when a user table of that name (upper case) exists.
    bool tableExists(const QString &name);
    /// Names of the user tables, trimmed, ordered by name.
    QStringList tableNames();
    /// Lets a database user read and change every user table and create tables (the program
    /// creates its history table at connection). Needed embedded too: privileges still apply.
    void grantAccess(const QString &user);

    /// Starts the one transaction that the inserts below run in (replacing none).
    void begin();
    /// Prepares an INSERT (or any statement with '?' parameters) in the open transaction.
    int prepare(const QString &sql);
    /// Executes a prepared statement with the given parameter values.
    void run(int statement, const std::vector<Value> &values);
    /// Commits the transaction begun by begin() and frees the prepared statements.
    void commit();
    /// Rolls the transaction back and frees the prepared statements.
    void rollback();

    /// Detaches and deletes the database file.
    void drop();

    struct Impl;

private:
    /// Commits or rolls back the open transaction, if any.
    void finish(bool commit);
    explicit Database(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace hostdb
