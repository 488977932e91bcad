#pragma once
// The journal's two tables, read and written in this one place.
//
//  - UNIDIARIO, one row per unification and per undo, keyed by its own generated UDR_CODIGO.
//    The history table keeps its five columns; a journal is tied to its history row by equal
//    date, time and kind letter (UDR_DATA, UDR_HORA, UDR_TABELA = UNI_DATA, UNI_HORA,
//    UNI_TABELA) and by UDR_RESUMO, the SHA-256 of the row's UNI_LOG bytes. It also holds the
//    report file's name (UDR_ARQUIVO), the record table and code column of the kind, the
//    principal's code, its state and the count of its items.
//  - UNIDIARIOITEM, one row per statement that touched rows (UDR_CODIGO, UDI_ORDEM): its table,
//    what it did (a column moved, rows deleted, the duplicate's own record deleted), the
//    statement itself, and in UDI_DADOS the rows (JournalRows.h).

#include "engine/run/HistoryRow.h"

#include "Statements.h"

#include <QChar>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QTime>

#include <memory>
#include <optional>

namespace db {
class Connection;
class Transaction;
} // namespace db

/// Table of the journals' headers and table of their items.
extern const QString JournalTable;     // "UNIDIARIO"
extern const QString JournalItemTable; // "UNIDIARIOITEM"

/// What a header or an item is.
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
/// Creates the journal tables that are missing, in a short transaction of its own that it
/// commits; nothing is run when both exist. Throws DbError.
void EnsureJournalTables(db::Connection &connection);
/// Whether both journal tables exist (committed).
bool JournalTablesExist(db::Connection &connection);
/// Whether the transaction sees both journal tables.
bool JournalTablesVisible(db::Transaction &transaction);

/// Days a journal is kept: [DESFAZER] DIAS of unificacao.ini, 90 when missing, 0 for ever.
/// A value that is no whole number of zero or more throws SettingsError naming file and key.
int JournalRetentionDays();
/// Removes, in the transaction, the journals (headers and items) dated before the retention
/// allows; their history rows stay and can no longer be undone. Returns how many went.
int PurgeExpiredJournals(db::Transaction &transaction, const QDate &today, int days);

/// A journal's header row.
struct JournalHeader {
    qint64 id = 0;
    QChar type;  ///< journal::Unification or journal::Undo
    QChar state; ///< journal::Open, journal::Undone or journal::Final
    QDate date;
    QTime time;
    QString letter;
    int operatorCode = 0;
    QString digest;     ///< LogDigest of the history row's UNI_LOG
    QString reportFile; ///< the report file's name, without its directory
    QString recordTable;
    QString codeColumn;
    qint64 principal = 0;
    int items = 0;
    qint64 dataBytes = 0;
    qint64 origin = 0; ///< of an undo's row: the journal it reversed

    /// A unification's journal that has not been undone.
    bool open() const;
};

/// Every journal header, oldest first; none when the journal tables do not exist yet.
QList<JournalHeader> ReadJournalHeaders(db::Transaction &transaction);
/// The header with that id, if there is one.
std::optional<JournalHeader> ReadJournalHeader(db::Transaction &transaction, qint64 id);
/// Locks the header with that id in the transaction (a second undo of the same run waits for the
/// first, then finds it undone). Nothing when the tables do not exist.
void LockJournalHeader(db::Transaction &transaction, qint64 id);
/// The journal of a history row: equal date, time and letter, and the digest of its UNI_LOG.
/// Among equal ones (a row and its copy), one that can still be undone comes first.
std::optional<JournalHeader> JournalOfHistoryRow(db::Transaction &transaction, const HistoryLink &link);
/// The journal of a report file, named with or without its directory.
std::optional<JournalHeader> JournalOfReport(db::Transaction &transaction, const QString &reportFile);

/// One item as the table keeps it; its rows still encoded.
struct JournalItem {
    int order = 0;
    qint32 duplicate = 0;
    char action = 0;
    QString table;
    QString column;
    QString value;
    char key = 0;
    qint64 rowCount = 0;
    QByteArray data; ///< UDI_DADOS
};
/// The items of a journal, in their order.
QList<JournalItem> ReadJournalItems(db::Transaction &transaction, qint64 id);
/// How many items a journal has.
qint64 CountJournalItems(db::Transaction &transaction, qint64 id);
/// How many items each journal has, by id.
QHash<qint64, qint64> CountAllJournalItems(db::Transaction &transaction);

/// Writes a run's journal as the run goes, in the run's transaction: the header first, the
/// items, then what ties the header to its history row.
class JournalWriter {
public:
    explicit JournalWriter(db::Transaction &transaction);
    ~JournalWriter();
    JournalWriter(const JournalWriter &) = delete;
    JournalWriter &operator=(const JournalWriter &) = delete;

    /// Inserts an open unification's header; returns its generated id.
    qint64 insertHeader(qint32 principal);
    /// Inserts one item of the header.
    void insertItem(qint64 id, const JournalItem &item, const QString &statement);
    /// Completes the header: its history row, its report file's name (without the directory),
    /// the record table and code column, the count of items and bytes.
    void finishHeader(qint64 id, const HistoryLink &link, const QString &reportFileName, const QString &recordTable,
                      const QString &codeColumn, int items, qint64 dataBytes);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

/// Records an undo in the transaction: its own row (tied to its history row and its report
/// file, naming the journal it reverses) and that journal marked as undone.
void RecordUndo(db::Transaction &transaction, const JournalHeader &undone, const HistoryLink &link,
                const QString &reportFileName);
