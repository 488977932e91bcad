#pragma once
// The one way to read something on the side: a short read-committed transaction of its own on a
// connection, so that the reading sees what is committed now and leaves the browsing
// transaction and its datasets alone.

#include "DataAccess.h"

#include <type_traits>
#include <utility>

namespace db {

/// Runs the work in a short read-committed transaction of its own on the connection and ends
/// it: committed when the work returns, rolled back when it throws (the work's error goes on to
/// the caller). Returns what the work returns. The connection is opened first when it is closed.
template <typename Work>
auto ReadInOwnTransaction(Connection &connection, Work &&work) -> std::invoke_result_t<Work, Transaction &>
{
    // Rolled back by its destruction when the work throws.
    Transaction transaction(&connection);
    transaction.setIsolation(Isolation::ReadCommittedWait);
    if constexpr (std::is_void_v<std::invoke_result_t<Work, Transaction &>>) {
        std::forward<Work>(work)(transaction);
        if (transaction.active())
            transaction.commit();
    } else {
        auto result = std::forward<Work>(work)(transaction);
        if (transaction.active())
            transaction.commit();
        return result;
    }
}

} // namespace db
