#pragma once
// One unification of a group, as the window's unify command runs it once the operator has
// said yes: the marks built from the records, the check for references the statements do not
// cover, then the engine's own run; and the impact of the same group, which changes nothing.

#include "CliWorkspace.h"
#include "Group.h"
#include "engine/references/Impact.h"

#include <QString>
#include <QStringList>

/// What became of one unification.
struct RunOutcome {
    bool unified = false;
    /// Not unified as far as anyone can tell yet: the commit failed on its way and the history
    /// could not be read (the error is then the run's message).
    bool unknown = false;
    QString principalKey;      ///< empty when the records could not be read
    QStringList duplicateKeys; ///< in the order the run took them
    QString reportFile;        ///< the report's full path, when it was written
    QString error;             ///< why nothing was unified; the server's own text where it has one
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

/// Runs the unifications of one program run through the engine, on the data module.
class Runner {
public:
    Runner();
    ~Runner();
    Runner(const Runner &) = delete;
    Runner &operator=(const Runner &) = delete;

    /// Unifies one group: reads its records by the kind's list (a code that is not a record of
    /// the kind stops it), refuses it while a reference the statements do not move names a
    /// duplicate, then runs UnifyRecords with the marks and the workspace of that kind. Throws
    /// nothing: every failure comes back in the outcome, and then that run changed nothing.
    RunOutcome unify(const UnificationGroup &group);
    /// Counts what the group's unification would do now, changing nothing.
    ImpactOutcome impact(const UnificationGroup &group);

private:
    /// Points the workspace and the data module at the kind, as a change of kind does.
    void show(const KindOfRecord &kind);

    CliWorkspace m_workspace;
    const KindOfRecord *m_shown = nullptr;
};
