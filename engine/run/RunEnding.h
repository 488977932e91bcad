#pragma once
// How a unification or an undo ends, in one place for both: the reason of an error in the
// operator's language, the outcomes built from it, and the diagnostic log's entry of every
// ending that is not a plain success.

#include "engine/run/Request.h"

#include <QString>
#include <QStringList>

#include <exception>

/// The reason of an error caught in a run, in Portuguese, with the database server's or the
/// system's own text.
QString ReasonOf(const std::exception_ptr &error);

/// The outcomes of a run that did not get to its commit, or whose commit's answer was lost.
Outcome RefusedOutcome(const QStringList &reasons);
Outcome FailedOutcome(const QString &reason);
Outcome UnknownOutcome(const QString &meaning, const QString &pendingReportFile);

/// Writes the outcome of the request (described for support staff) to the diagnostic log: a
/// refusal with its reasons, a failure with its reason, an unknown ending, and the warnings of a
/// run done. A plain success writes nothing.
void LogOutcome(const QString &request, const Outcome &outcome);
