#include "RunTransaction.h"

namespace db {

RunTransaction::RunTransaction(Transaction &transaction) : m_transaction(transaction) {
    m_transaction.setIsolation(Isolation::ReadCommittedWait);
    try {
        m_transaction.start();
    } catch (const DbError &) {
        // No run to guard: whatever starts the transaction next starts it for browsing.
        m_transaction.setIsolation(Isolation::ServerDefault);
        throw;
    }
}

RunTransaction::~RunTransaction() {
    if (!m_ended && m_transaction.active()) {
        try {
            m_transaction.rollback();
        } catch (const std::exception &) {
            // The failed rollback has dropped the transaction with its attachment; the error
            // that ended the run is the one its caller reports.
        }
    }
    m_transaction.setIsolation(Isolation::ServerDefault);
}

void RunTransaction::commit() {
    m_transaction.commit();
    m_ended = true;
}

void RunTransaction::rollback() {
    // Ended even when the rollback throws: the transaction is dropped then, and whatever starts
    // it again is not this run's.
    m_ended = true;
    m_transaction.setIsolation(Isolation::ServerDefault);
    m_transaction.rollback();
}

} // namespace db
