#pragma once
// The journal of a unification: what each statement of the run moved or deleted, written in the
// run's own transaction, so that merges, history row, report and journal are committed together
// or not at all. An undo (Undo.h) reads it back and puts every row where it was.
//
// Two tables, created when missing:
//  - UNIDIARIO, one row per unification and per undo, keyed by its own generated UDR_CODIGO.
//    The history table keeps its five columns; a journal is tied to its history row by equal
//    date, time and kind letter (UDR_DATA, UDR_HORA, UDR_TABELA = UNI_DATA, UNI_HORA,
//    UNI_TABELA) and by UDR_RESUMO, the SHA-256 of the row's UNI_LOG bytes. It also holds the
//    report file's name (UDR_ARQUIVO, unique: no two runs ever take one name), the record table
//    and code column of the kind, the principal's code, its state and the count of its items.
//  - UNIDIARIOITEM, one row per statement that touched rows (UDR_CODIGO, UDI_ORDEM): its table,
//    what it did (a column moved, rows deleted, the duplicate's own record deleted), the
//    statement itself, and in UDI_DADOS the rows: for a move, the primary key of every row moved
//    (all columns but blobs where the table has no primary key) and the column's old value; for
//    a delete, every column of every deleted row, blobs included, with the column names and
//    types as the catalogue declares them and the values byte for byte.

#include "engine/catalog/MergeStatements.h"

#include "Error.h"
#include "RawStatement.h"
#include "Statements.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QTime>

#include <memory>
#include <vector>

/// The journal cannot be written or read as it must be: the reason, in the operator's language.
class JournalError : public Error {
public:
    using Error::Error;
};

/// Table of the journals' headers and table of their items.
extern const QString JournalTable;     // "UNIDIARIO"
extern const QString JournalItemTable; // "UNIDIARIOITEM"

/// What a header row is.
namespace journal {
constexpr char Unification = 'U'; ///< UDR_TIPO of a unification's journal
constexpr char Undo = 'D';        ///< UDR_TIPO of an undo's own row
constexpr char Open = 'A';        ///< UDR_SITUACAO: can be undone
constexpr char Undone = 'D';      ///< UDR_SITUACAO: was undone
constexpr char Final = 'F';       ///< UDR_SITUACAO of an undo's row: nothing to undo
constexpr char Moved = 'M';       ///< UDI_ACAO: a column's value moved to the principal
constexpr char Deleted = 'E';     ///< UDI_ACAO: rows naming the duplicate deleted
constexpr char Record = 'R';      ///< UDI_ACAO: the duplicate's own record deleted
constexpr char ByPrimaryKey = 'P'; ///< UDI_CHAVE: rows named by their primary key
constexpr char ByAllColumns = 'T'; ///< UDI_CHAVE: rows named by all their columns but blobs
} // namespace journal

/// The statements that create the two journal tables.
StatementList BuildJournalTablesScript();
/// Creates the journal tables that are missing, through the query in its transaction, and
/// commits it; nothing is run or committed when both exist.
void EnsureJournalTables(db::Connection &connection, db::Query &query);
/// Whether both journal tables exist (committed).
bool JournalTablesExist(db::Connection &connection);

/// Days a journal is kept: [DESFAZER] DIAS of unificacao.ini, 90 when missing, 0 for ever.
/// A value that is no whole number of zero or more throws SettingsError naming file and key.
int JournalRetentionDays();
/// Removes, in the transaction, the journals (headers and items) dated before the retention
/// allows; their history rows stay and can no longer be undone. Returns how many went.
int PurgeExpiredJournals(db::Transaction &transaction, const QDate &today, int days);

/// SHA-256, in hexadecimal, of a history row's UNI_LOG bytes (Windows-1252).
QString LogDigest(const QByteArray &logBytes);

/// What ties a journal to its history row.
struct HistoryLink {
    QDate date;
    QTime time;
    QString letter;
    QByteArray log;        ///< UNI_LOG as bytes
    int operatorCode = 0;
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

/// The journal of one run, written in the run's transaction as the run goes.
class RunJournal {
public:
    RunJournal(db::Transaction &transaction, qint32 principal);
    ~RunJournal();
    RunJournal(const RunJournal &) = delete;
    RunJournal &operator=(const RunJournal &) = delete;

    /// Runs one duplicate's statement set, each statement after reading with a lock what it will
    /// move or delete. Throws JournalError when a statement touches other rows than those read,
    /// DbError when the server refuses a statement.
    void runSet(const MergeStatements &statements);
    /// Runs one statement after journaling it.
    void run(const MergeStatement &statement);
    /// Completes the header with what ties it to its history row and the report file's name
    /// (its directory is left out).
    void finish(const HistoryLink &link, const QString &reportFileName);

    /// The header's generated id (0 before the first statement).
    qint64 id() const;
    /// Bytes of row data the journal holds so far.
    qint64 dataBytes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
