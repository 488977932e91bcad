#pragma once
// The restoration of an undo: every journaled row put back, in reverse order, so that each step
// meets the database exactly as the run's statement left it.

#include "engine/run/UndoPlan.h"

#include <QStringList>

namespace db {
class Transaction;
}

/// Puts every journaled row of a plan back, in the transaction: the reasons it could not
/// (nothing is committed here; with reasons the caller rolls back). DbError for a failure of
/// the server.
QStringList RestoreJournal(db::Transaction &transaction, const UndoPlan &plan);
