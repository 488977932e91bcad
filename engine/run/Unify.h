#pragma once
// A unification as a request and its outcome. For every duplicate, in the order of the request,
// the kind's statement set moves the duplicate's references to the principal and deletes the
// duplicate, each statement journaled; then the history row, the report (pending until the
// commit, named after it) and the journal's header; all in one transaction of its own on the
// connection, committed together or not at all.

#include "engine/run/Request.h"

#include <QString>

#include <functional>

namespace db {
class Connection;
}

/// The message a window shows for a unification that failed or was refused:
/// "Ocorreu um erro ao tentar eliminar duplicidades".
extern const QString UnifyFailureMessage;
/// What a unification whose commit's answer was lost means for the operator (the reason of an
/// Unknown outcome).
extern const QString UnifyUnknownOutcomeMessage;

/// Runs the unification on the connection in a transaction of its own (read committed, waiting
/// for rows others hold), never in another transaction of the connection and never touching
/// its datasets. Reports its steps to progress when given: 0, then the number of duplicates as
/// the maximum, then after each duplicate its number. Before the first statement it settles
/// the pending reports of runs that ended without naming them, and refuses marks that do not
/// hold (a key without a whole code, a duplicate with the principal's code or marked twice, a
/// record that no longer exists) and columns the sets do not cover that still name a duplicate.
/// Throws nothing: every ending is in the outcome, and every ending but a plain success is
/// written to the diagnostic log.
Outcome Unify(db::Connection &connection, const UnifyRequest &request, RunProgress *progress = nullptr);

/// Places in a run where a test may stop it: its report is pending, and the commit is to come
/// or has just been made.
enum class RunPoint { BeforeCommit, AfterCommit };
/// Called by every unification at each RunPoint; an empty function (the default) does nothing.
void SetRunPointHookForTesting(std::function<void(RunPoint)> hook);
