#pragma once
// What a unification of the marked records would do, before it is done: for every statement
// of every duplicate's set, in the order the run runs them, the rows it would touch now; and
// the references the sets do not cover, with the rows that name a duplicate.

#include "engine/catalog/Kinds.h"
#include "engine/references/References.h"

#include <QList>
#include <QString>
#include <QStringList>

/// What a statement does to the rows it touches.
enum class ImpactAction {
    Moved,         ///< the reference is moved to the principal
    Deleted,       ///< the rows are deleted
    RecordDeleted, ///< the duplicate's own record is deleted
};

/// One statement of a set and the rows it would touch.
struct StatementImpact {
    QString statement; ///< its text
    QString table;  ///< as the server takes the statement's name (upper case)
    QString column; ///< as the server takes the statement's name (upper case)
    ImpactAction action;
    qint64 rows = 0;
};

/// The statements of one duplicate's set.
struct DuplicateImpact {
    QString key;
    qint32 code = 0;
    QList<StatementImpact> statements;
    qint64 rows() const;
};

/// The impact of one unification, or why it could not be worked out.
struct UnificationImpact {
    QString kindText;     ///< the chooser's text of the kind
    QString principalKey;
    QList<DuplicateImpact> duplicates;
    /// The references the sets do not cover, with the rows naming a duplicate (zero included).
    QList<UncoveredReference> uncovered;
    /// Empty when everything was counted; otherwise what went wrong, and the lists above are
    /// not to be trusted.
    QString error;

    bool ok() const { return error.isEmpty(); }
    qint64 rows() const; ///< all statements of all duplicates
    /// The uncovered references that name a duplicate now (the ones that stop a run).
    QList<UncoveredReference> blocking() const;
};

/// The unification whose impact is asked for.
struct ImpactRequest {
    KindOfRecord kind;
    QString principal;      ///< the principal's RecordKey
    QStringList duplicates; ///< the duplicates' RecordKeys, in the order a run would take them
};

/// Builds the statement sets the run would build and counts, for each statement, the rows that
/// its own condition selects now, leaving out rows an earlier delete of the same run would have
/// removed. Everything is read in one short read-committed transaction of its own on the
/// connection, so it sees what a run would see, and nothing is changed; a browsing transaction
/// and its datasets are left alone. Never throws: a failure (a key without a whole code, the
/// database refusing a query, the connection lost, malformed settings) is returned in error.
UnificationImpact ComputeImpact(db::Connection &connection, const ImpactRequest &request);

/// What a statement does, in the words the window and the command line both show.
QString ImpactActionText(ImpactAction action);
/// What deleting the duplicates would do to the rows of an uncovered reference, in the words the
/// window and the command line both show.
QString ReferenceOutcomeText(ReferenceOutcome outcome);

/// The count query of a statement: "select count(*) from T where <its condition, as written>",
/// followed by "and (<condition>) is not true" for every earlier delete of the same table.
QString CountQuery(const MergeStatement &statement, const MergeStatements &earlierDeletes);
