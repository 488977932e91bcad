#pragma once
// The dataset layer: a small connection / transaction / dataset model over the
// Firebird client's C++ interface, with the behaviours the rest of the program
// relies on:
//  1. opening a dataset whose connection is closed opens the connection first
//     (running its after-connect handler); opening a dataset while its
//     transaction is not active starts it;
//  2. opening a query whose statement is not a SELECT executes it (no rows);
//  3. changing a query's SQL text closes it first;
//  4. committing or rolling back a transaction closes every dataset bound to it;
//  5. append + post on a table inserts inside the active transaction;
//  6. closing the connection, or destroying the transaction, while it is active
//     ends it with its default action: a rollback, unless the transaction was set to
//     commit (the data module's transaction is: what it holds is committed at the end,
//     rolling back if the commit fails);
//  7. closing the last dataset does not end the transaction;
//  8. a transaction without parameters gets the server's defaults
//     (snapshot, wait, read-write);
//  9. reading table names uses a short transaction of the connection's own.
//
// Text crosses the client as Windows-1252 bytes and is decoded to QString here;
// fixed-length CHAR values keep their padding.

#include "Error.h"

#include <QByteArray>
#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace db {

/// The one error type of the database layer: the server's (or the layer's) own message text.
class DbError : public ::Error {
public:
    explicit DbError(const QString &message, long code = 0);
    /// The first Firebird error code of the status vector (0 when the error is the layer's own).
    long code() const { return m_code; }

private:
    long m_code;
};

class Transaction;
class Dataset;

/// A database connection (one attachment).
class Connection {
public:
    Connection();
    ~Connection(); // closes (see close())
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void setDatabaseName(const QString &location);
    QString databaseName() const;
    /// The parameters user_name and password of the attachment.
    void setCredentials(const QString &user, const QString &password);

    /// Attaches (dialect 3, character set WIN1252, no prompt), then runs afterConnect.
    /// Throws DbError with the server's text; the connection stays closed then.
    void open();
    /// Closes the datasets of every transaction on this connection, ends each active one with
    /// its default action (see Transaction::setDefaultAction), then detaches.
    void close();
    bool connected() const;

    void setDefaultTransaction(Transaction *t);
    Transaction *defaultTransaction() const;

    /// Runs each time the connection has just been opened, before open() returns.
    std::function<void()> afterConnect;

    /// Names of the committed user tables (no views, no system tables), trimmed, ordered by
    /// name; read in a short transaction of the connection's own. Opens the connection first.
    QStringList tableNames();

    struct Impl;
    Impl *impl() const { return m_impl.get(); }

private:
    std::unique_ptr<Impl> m_impl;
};

/// Isolation used when a transaction starts.
enum class Isolation {
    ServerDefault,      ///< no parameters: snapshot, wait, read-write
    ReadCommittedWait,  ///< read committed (record versions), wait, read-write
};

/// How a transaction still active is ended when it is destroyed or its connection is closed.
enum class EndAction {
    Rollback, ///< nothing of it becomes durable unless committed (the default)
    Commit,   ///< committed; rolled back when the server refuses the commit
};

/// A transaction on one connection. Datasets register themselves with it. Work is rolled back
/// unless committed, or unless the transaction is set to commit at its end.
class Transaction {
public:
    explicit Transaction(Connection *connection);
    ~Transaction(); // active: ended with the default action
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    Connection *connection() const { return m_connection; }
    /// How the transaction is ended when it is still active at its destruction or when its
    /// connection is closed (Rollback unless changed).
    void setDefaultAction(EndAction action) { m_defaultAction = action; }
    EndAction defaultAction() const { return m_defaultAction; }
    /// Isolation of the next start (ServerDefault unless changed).
    void setIsolation(Isolation isolation) { m_isolation = isolation; }
    Isolation isolation() const { return m_isolation; }

    /// Starts the transaction (nothing when already active); opens the connection first when
    /// it is closed.
    void start();
    /// Closes every dataset bound to this transaction, then commits. DbError when not active;
    /// when the server refuses the commit the transaction stays active (the caller rolls back).
    void commit();
    /// Closes every dataset bound to this transaction, then rolls back. DbError when not active.
    /// When the server cannot be told to roll back, the transaction is dropped all the same,
    /// together with the connection's attachment (the server rolls back what it held), and
    /// DbError is thrown; the next use of the connection attaches again.
    void rollback();
    bool active() const;

    /// Bookkeeping used by Dataset: binds a dataset to this transaction.
    void attach(Dataset *d);
    /// Bookkeeping used by Dataset: unbinds a dataset.
    void detach(Dataset *d);

    struct Impl;
    Impl *impl() const { return m_impl.get(); }

private:
    /// Closes every bound dataset, then commits or rolls back.
    void finish(bool commit);
    friend class Connection;
    Connection *m_connection;
    Isolation m_isolation = Isolation::ServerDefault;
    EndAction m_defaultAction = EndAction::Rollback;
    std::unique_ptr<Impl> m_impl;
};

/// Column type as the layer sees it.
enum class FieldType { Integer, SmallInt, BigInt, Numeric, Double, Text, Date, Time, Timestamp, Memo, Other };

/// One field of a dataset's current row (or of the row standing in for painting).
class Field {
public:
    Field(const Dataset *owner, int index) : m_owner(owner), m_index(index) {}
    QString name() const;
    FieldType type() const;
    int size() const;          ///< characters of a text column
    bool isNull() const;
    QVariant value() const;    ///< null QVariant for NULL; int/qlonglong/double/QString/QDate/QTime/QDateTime
    /// Text form, padding kept; NULL gives "". Numbers in decimal, dates/times in ISO.
    QString asString() const;
    /// Throws DbError when NULL or not convertible to a 32-bit integer.
    int asInteger() const;
    /// The text a bound control shows (the field's display format applied, e.g. "00000-000").
    QString displayText() const;

private:
    const Dataset *m_owner;
    int m_index;
};

/// A dataset: a list of rows fetched lazily from the server, with a current row.
class Dataset : public QObject {
    Q_OBJECT
public:
    explicit Dataset(QObject *parent = nullptr);
    ~Dataset() override;

    void setTransaction(Transaction *t); // also binds the connection
    Transaction *transaction() const { return m_transaction; }

    /// See behaviours 1 and 2; fetches the first batch and fires afterScroll for the first row
    /// when there is one. A failing statement leaves the dataset closed and throws DbError.
    void open();
    /// Releases the statement and the fetched rows; the transaction goes on (behaviour 7).
    void close();
    bool isOpen() const;

    // Navigation (DbError on a closed dataset). next/prior fire afterScroll when the row moves;
    // first and last fire it whenever there is a row; eof/bof follow the usual loop
    // "for (first(); !eof(); next())".
    void first();
    void last();   ///< fetches everything
    void next();   ///< fetches the next batch when needed; at the last row sets eof
    void prior();
    bool eof() const;
    bool bof() const;
    bool isEmpty() const;
    /// Index of the current row, -1 when closed or empty.
    int currentRow() const;
    /// Makes the given row current (fetching up to it); fires afterScroll when it changed.
    void moveTo(int row);

    /// Rows fetched so far; the server does not say how many there are.
    int fetchedCount() const;
    bool allFetched() const;
    /// Fetches up to n more rows; returns how many arrived. Batches are 1000 rows.
    int fetchMore(int n = 1000);
    /// With it on, every open is followed by fetching the remaining rows in idle time: one
    /// short batch (at most 1000 rows, and no longer than a few milliseconds) each time the
    /// event loop comes round, so that painting and keys are handled in between, until every
    /// row is fetched or the dataset closes. The rows arrive through rowsFetched; the current
    /// row stays and afterScroll does not run. Off by default.
    void setIdleFetching(bool on);
    bool idleFetching() const { return m_idleFetching; }
    /// True while the rows are still being fetched in idle time.
    bool fetchingInIdleTime() const { return m_idleTimer != 0; }

    /// While one of these lives (a window holds one while it handles the operator's input), a
    /// move or search of a dataset whose rows are still being fetched in idle time does not
    /// fetch them itself: when the rows it needs have not arrived, it waits for them, and so
    /// does every move asked for after it, in order (movesWaiting). A search that waits is
    /// replaced by the next search asked for right after it. The moves are made, with their
    /// afterScroll, as soon as their rows are there (movesSettled(true)); closing the dataset
    /// drops them (movesSettled(false)). Without one, every move is made before it returns,
    /// the waiting ones first, fetching what they need.
    class DeferredMoves {
    public:
        DeferredMoves();
        ~DeferredMoves();
        DeferredMoves(const DeferredMoves &) = delete;
        DeferredMoves &operator=(const DeferredMoves &) = delete;
    };
    /// True while moves wait for their rows (see DeferredMoves).
    bool movesPending() const { return !m_pending.empty(); }
    /// Drops the waiting moves: none of them moves the current row (movesSettled(false)).
    void cancelPendingMoves();

    /// Case-insensitive (locale upper-case) prefix search from the first row, trailing blanks of
    /// both texts ignored; fetches as it scans. Found: makes it current (afterScroll) and
    /// returns true. Not found: the current row stays, returns false. A search left waiting
    /// for its rows (see DeferredMoves) returns false.
    bool locatePrefix(const QString &fieldName, const QString &value);
    /// Exact match of a field's text form (trailing blanks ignored); same moves as locatePrefix.
    bool locateExact(const QString &fieldName, const QString &value);
    /// True while currentRowChanged announces a row that a search (locatePrefix, locateExact)
    /// found: a grid shows such a row with the rows after it.
    bool announcingSearchResult() const { return m_announcingSearch; }

    int fieldCount() const;
    QString fieldName(int index) const;
    int fieldIndex(const QString &name) const;   ///< case-insensitive; -1 when absent
    /// Field of the current row (or of the painting row, see PaintRow). Throws DbError when
    /// the name is unknown or the dataset is closed.
    Field fieldByName(const QString &name) const;
    Field field(int index) const { return Field(this, index); }

    /// Value of any fetched row, without moving (for grid models).
    QVariant valueAt(int row, int column) const;
    QString displayTextAt(int row, int column) const;
    bool isNullAt(int row, int column) const;
    FieldType fieldType(int column) const;
    int fieldSize(int column) const;

    void setDisplayFormat(const QString &fieldName, const QString &format);

    /// Temporarily makes field reads answer for another fetched row, without events.
    /// Used while a grid paints a row.
    class PaintRow {
    public:
        PaintRow(const Dataset *d, int row);
        ~PaintRow();
        PaintRow(const PaintRow &) = delete;
        PaintRow &operator=(const PaintRow &) = delete;

    private:
        const Dataset *m_d;
        int m_saved;
    };

    /// Bytes the fetched rows take in memory (packed rows, their index, blob contents).
    qint64 storageBytes() const;

    /// Runs whenever the current row changes (open with rows, moves, locate).
    std::function<void(Dataset *)> afterScroll;

    struct Impl;
    Impl *impl() const { return m_impl.get(); }

signals:
    void opened();
    void closed();
    /// Rows firstNew..lastNew have just been added (a batch fetched after the opening one, or a
    /// posted row).
    void rowsFetched(int firstNew, int lastNew);
    void currentRowChanged(int row);
    /// The rows were replaced as a whole (emitted by open and close, before opened/closed).
    void rowsReset();
    /// A move has started waiting for its rows (see DeferredMoves).
    void movesWaiting();
    /// No move waits any more: made (completed) or dropped by a close or a cancel.
    void movesSettled(bool completed);

protected:
    /// The statement a subclass wants to run.
    virtual QString selectText() const = 0;
    /// Lookup fields and other computed values may override this.
    virtual QVariant computedValue(int row, int column) const;
    /// One batch of idle fetching.
    void timerEvent(QTimerEvent *event) override;

    std::unique_ptr<Impl> m_impl;
    Transaction *m_transaction = nullptr;
    friend class Field;
    friend class Transaction;

private:
    /// A move asked for while its rows were still arriving in idle time.
    struct Move {
        enum class Kind { Prefix, Exact, Row, First, Last, Next, Prior };
        Kind kind = Kind::Row;
        int column = -1;  ///< Prefix, Exact: the row store's column searched
        QString wanted;   ///< Prefix: upper-case; Exact: as given; trailing blanks cut
        int row = 0;      ///< Row: the target; Prefix, Exact: the rows already searched
    };
    enum class MoveResult { Done, Found, NeedsRows };

    /// Makes a move now, or leaves it waiting when moves may wait; true when a search found.
    bool requestMove(Move move);
    /// Makes one move with the rows fetched so far, fetching more first when allowed.
    MoveResult makeMove(Move &move, bool mayFetch);
    /// Makes the waiting moves, in order, as far as their rows allow (all of them when
    /// fetching is allowed).
    void settleMoves(bool mayFetch);
    /// Makes the row current, running afterScroll; bySearch when a search found it.
    void landOn(int row, bool bySearch = false);
    /// Fetches up to n rows, stopping early when the time budget (0: none) runs out.
    int fetchBatch(int n, qint64 budgetNs);
    /// Starts or stops the idle fetching timer after the dataset's state changed.
    void updateIdleFetching();
    bool m_idleFetching = false;
    bool m_announcingSearch = false;
    int m_idleTimer = 0;
    /// Rows announced through rowsFetched (or with the opening).
    int m_announced = 0;
    std::vector<Move> m_pending;
};

/// A query with an SQL text of one or more lines.
class Query : public Dataset {
    Q_OBJECT
public:
    using Dataset::Dataset;
    /// Every change of the text closes the query first.
    void setSql(const QStringList &lines);
    void setSql(const QString &text) { setSql(QStringList{text}); }
    void addSqlLine(const QString &line);
    void clearSql();
    QStringList sql() const { return m_sql; }

protected:
    QString selectText() const override;

private:
    QStringList m_sql;
};

/// A table dataset: a generated SELECT of all columns, an optional server-side filter,
/// lookup fields, and append/post.
class Table : public Dataset {
    Q_OBJECT
public:
    using Dataset::Dataset;
    void setTableName(const QString &name);
    QString tableName() const { return m_tableName; }

    /// While open, switching filtering on/off, or changing the text while on, reads again.
    void setFilter(const QString &condition);
    QString filter() const { return m_filter; }
    void setFiltered(bool on);
    bool filtered() const { return m_filtered; }

    /// A computed text field: the value of resultField in the lookupTable row whose
    /// lookupKey equals this row's keyField; empty when none matches.
    void addLookupField(const QString &name, const QString &keyField, Table *lookupTable,
                        const QString &lookupKey, const QString &resultField, int size);

    /// Starts a new row (values NULL) that post() inserts within the active transaction. Fetches
    /// every remaining row first, so that the new one comes after all of them.
    void append();
    /// Sets a value of the appended row; a text is converted to the column's type here and a
    /// value the column cannot take throws DbError.
    void setFieldValue(const QString &name, const QVariant &value);
    /// Inserts the appended row (starting the transaction when needed); it becomes the last
    /// row of the dataset and the current one.
    void post();
    /// Drops the appended row.
    void cancel();

protected:
    QString selectText() const override;
    QVariant computedValue(int row, int column) const override;

private:
    QString m_tableName;
    QString m_filter;
    bool m_filtered = false;
};

/// Tells bound controls that the dataset's row or state changed.
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(Dataset *dataset = nullptr, QObject *parent = nullptr);
    void setDataset(Dataset *d);
    Dataset *dataset() const { return m_dataset; }

signals:
    void datasetChanged();
    void stateChanged();   ///< opened, closed, reset
    void rowChanged(int row);
    void rowsFetched(int firstNew, int lastNew);
    /// The dataset's moves started waiting for their rows (Dataset::movesWaiting).
    void movesWaiting();
    /// The dataset's waiting moves were made or dropped (Dataset::movesSettled).
    void movesSettled(bool completed);

private:
    Dataset *m_dataset = nullptr;
};

} // namespace db
