#pragma once
// One unification of a group through the engine: the marks built from the records, the check
// for references the statements do not cover (as the window checks before it asks anything),
// then the engine's own run; and the impact of the same group, which changes nothing.

#include "Group.h"

#include "engine/references/Impact.h"
#include "engine/run/Request.h"

#include <QString>
#include <QStringList>

/// What became of one unification.
struct RunOutcome {
    bool unified = false;
    /// Not unified as far as anyone can tell yet: the commit failed on its way and the history
    /// could not be read (the error is then what that means for the run).
    bool unknown = false;
    QString principalKey;      ///< empty when the records could not be read
    QStringList duplicateKeys; ///< in the order the run took them
    QString reportFile;        ///< the report's full path, when it was written
    QString error;             ///< why nothing was unified; the server's or the system's own text where it has one
    QStringList warnings;      ///< what the run said besides (a report it could not name...)
};

/// What the impact of one group came to.
struct ImpactOutcome {
    bool ok = false;
    QString principalKey;
    QStringList duplicateKeys;
    UnificationImpact impact;
    QString error; ///< the records could not be read, or the impact could not be counted
};

/// Runs the unifications of one program run through the engine, on the data module's connection.
class Runner {
public:
    /// The operator the runs record.
    explicit Runner(const Operator &confirmedBy = {});

    /// Unifies one group: reads its records by the kind's list (a code that is not a record of
    /// the kind stops it), refuses it while a reference the statements do not move names a
    /// duplicate, then asks the engine for the unification. Throws nothing: every failure comes
    /// back in the outcome, and then that run changed nothing.
    RunOutcome unify(const UnificationGroup &group);
    /// Counts what the group's unification would do now, changing nothing.
    ImpactOutcome impact(const UnificationGroup &group);

private:
    Operator m_confirmedBy;
};
