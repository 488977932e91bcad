#pragma once
// The journal of a unification as it runs: for each statement, the rows it is about to move or
// delete, read with a lock in the run's transaction, then the statement itself; so that merges,
// history row, report and journal are committed together or not at all, and an undo (Undo.h)
// can put every row where it was.
//
// For a move UDI_DADOS keeps the primary key of every row moved (all columns but blobs where the
// table has no primary key) and the column's old value; for a delete, every column of every
// deleted row, blobs included, as the catalogue declares them, byte for byte.

#include "engine/catalog/MergeStatements.h"
#include "engine/run/HistoryRow.h"

#include <QString>

#include <memory>

namespace db {
class Transaction;
}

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
