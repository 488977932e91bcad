#pragma once
// The transaction of one unification run.

#include "DataAccess.h"

namespace db {

/// Runs a piece of work in the program's transaction at read-committed isolation, so that it
/// sees what others have committed since the browsing began and waits for rows they hold. The
/// work is rolled back unless commit() is reached, and however the work ends, the transaction
/// starts again for browsing (the server's default snapshot) the next time something opens.
class RunTransaction {
public:
    /// Starts the transaction at read-committed isolation (an active one goes on as it is).
    /// Throws DbError when it cannot start, leaving the browsing isolation in place.
    explicit RunTransaction(Transaction &transaction);
    /// Rolls back what was not committed, then sets the browsing isolation again. A rollback
    /// that fails has dropped the transaction with its attachment (see Transaction::rollback),
    /// which the server rolls back, so nothing is left to report here.
    ~RunTransaction();
    RunTransaction(const RunTransaction &) = delete;
    RunTransaction &operator=(const RunTransaction &) = delete;

    /// Commits the work. When the server refuses, DbError is thrown and the work is still rolled
    /// back at the end.
    void commit();
    /// Rolls the work back now, for a run that refuses to go on, and sets the browsing isolation
    /// again: what opens afterwards browses, and is left alone at the end. DbError when the
    /// server cannot be told (the transaction is dropped all the same).
    void rollback();

private:
    Transaction &m_transaction;
    /// commit() or rollback() has ended the work: the transaction, when active at the end, is
    /// the browsing one.
    bool m_ended = false;
};

} // namespace db
