#pragma once
// Undoing a unification from its journal, as a request and its outcome: the deleted rows
// inserted again, the duplicate's own record before the rows that name it, and every moved row
// given back to the duplicate, in one transaction with a history row, a report and a journal row
// of its own. When anything stands in the way, nothing changes and the reasons are listed.

#include "engine/run/JournalStore.h"
#include "engine/run/Request.h"
#include "engine/run/UndoPlan.h"

#include <optional>

namespace db {
class Connection;
}

/// Undoes the unification the request names (by its journal, or by its report file) on the
/// connection, in a transaction of its own, as a unification runs: the undo's history row
/// (the run's letter), its report file and its own journal row, all committed together or
/// nothing. Refused, with every reason, when the journal cannot be found or used or a row
/// cannot go back. Throws nothing; every ending but a plain success is written to the
/// diagnostic log.
Outcome Undo(db::Connection &connection, const UndoRequest &request);

/// PlanUndo in a short transaction of its own on the connection, which changes nothing: what the
/// question before an undo shows.
UndoPlan PreviewUndo(db::Connection &connection, const JournalHeader &header);

/// The journal of a history row when it can be undone (a unification's, not undone yet, with
/// all of its items), read in short transactions of their own; what else stands in the way is
/// found when the undo is asked for. When it cannot, whyNot (if given) says why in a few words
/// for the operator. Throws DbError when the journal cannot be read.
std::optional<JournalHeader> UndoableJournal(db::Connection &connection, const HistoryLink &link,
                                             QString *whyNot = nullptr);
