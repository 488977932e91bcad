#pragma once
// Undoing a unification from its journal (Journal.h): the deleted rows inserted again, the
// duplicate's own record before the rows that name it, and every moved row given back to the
// duplicate, in one transaction with a history row and a report of its own. When anything
// stands in the way, nothing changes and the reasons are listed.

#include "engine/run/Journal.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace db {
class Dataset;
}

/// A journal's header row as read back.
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

/// Every journal header, oldest first; none when the journal tables do not exist yet. Read in
/// the transaction.
QList<JournalHeader> ReadJournalHeaders(db::Transaction &transaction);
/// The journal of a history row: equal date, time and letter, and the digest of its UNI_LOG.
/// Among equal ones (a row and its copy), one that can still be undone comes first.
std::optional<JournalHeader> JournalOfHistoryRow(db::Transaction &transaction, const HistoryLink &link);
/// The journal of a report file, named with or without its directory.
std::optional<JournalHeader> JournalOfReport(db::Transaction &transaction, const QString &reportFile);
/// What ties the current row of a history dataset (UNIFICACAO) to its journal.
HistoryLink HistoryLinkOf(const db::Dataset &history);

/// What an undo puts back in one table.
struct RestoredRows {
    QString table;
    qint64 reinserted = 0; ///< deleted rows inserted again
    qint64 movedBack = 0;  ///< rows given back to the duplicate
    bool operator==(const RestoredRows &) const = default;
};

/// A journal read back and checked, ready to be restored.
struct UndoPlan {
    JournalHeader header;
    QByteArray runLog;           ///< UNI_LOG of the run's history row
    QList<RestoredRows> tables;  ///< what the undo puts back, per table, in the order it does
    QStringList reasons;         ///< why it cannot be undone, found without changing anything
    struct Item;
    std::shared_ptr<const QList<Item>> items;
};

/// Reads the journal's items and checks what can be checked without changing anything: the
/// journal is a unification's, not undone, complete, tied to its history row, and the principal
/// still exists. Read in the transaction.
UndoPlan PlanUndo(db::Transaction &transaction, const JournalHeader &header);
/// Puts every journaled row back, in the transaction: the reasons it could not (nothing is
/// committed here; with reasons the caller rolls back). DbError for a failure of the server.
QStringList RestoreJournal(db::Transaction &transaction, const UndoPlan &plan);

/// The question asked before an undo: what it will put back, per table.
QString UndoQuestionText(const UndoPlan &plan);
/// The refusal: every reason, one a line.
QString UndoRefusalText(const QStringList &reasons);

/// How an undo ended.
struct UndoOutcome {
    enum class Result { Done, Refused, Failed };
    Result result = Result::Failed;
    QString reportFile; ///< the undo's own report file (Done)
    QString message;    ///< the refusal or the failure, for the operator
};

/// Undoes the unification whose journal has this id, as a unification runs: in a transaction of
/// its own through the data module, with the undo's history row (the run's letter) and its
/// report file, and its own journal row; all committed together or nothing. Reopens the
/// browsing datasets afterwards. Shows no message: the caller reports the outcome.
UndoOutcome UndoUnification(qint64 journalId);
/// PlanUndo in a short transaction of its own on the data module's connection, which changes
/// nothing: what the question before an undo shows.
UndoPlan PreviewUndo(const JournalHeader &header);
/// Finds the journal of the data module's current history row (in a short transaction of its
/// own) and says whether it can be undone.
std::optional<JournalHeader> UndoableJournalOfCurrentHistoryRow();
