#pragma once
// "Não são duplicidades": the operator's decisions that records the search for possible
// duplicates put together are not one and the same. They are kept in two tables of the
// program's own, created when the first decision is recorded (as the history table is created
// when missing): UNIDISTINTO, one row per decision (its kind, operator, date and time), and
// UNIDISTINTOITEM, one row per record of the decision with its side. Records on different sides
// of a decision are never suggested together again; records on one side may still be.
//
// A decision names each record by its own code, one row each, and nothing else: a unification
// or an undo that deletes or brings back a record leaves the decisions on every other record as
// they were, and the columns are named so that the reference check (References.h) never takes
// them for references to a record (UDX_REGISTRO, not PES_CODIGO): a decision never stops a
// unification.

#include "DataAccess.h"
#include "engine/catalog/Kinds.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QTime>

/// The decision table and its records' table.
extern const QString DismissalTable;     // "UNIDISTINTO"
extern const QString DismissalItemTable; // "UNIDISTINTOITEM"

/// One decision as recorded.
struct Dismissal {
    qint64 id = 0;
    QString kind;         ///< the kind's command-line name: pessoa, empresa, midia...
    qint32 operatorCode = 0;
    QDate date;
    QTime time;
    /// The records, by code, each with its side.
    QList<QPair<qint32, int>> records;

    QList<qint32> codes() const;
};

/// The pairs of records the decisions set apart, for the grouping to look up.
class DismissedPairs {
public:
    void add(const Dismissal &dismissal);
    bool empty() const { return m_sides.isEmpty(); }
    /// Whether any decision names the record.
    bool involves(qint32 code) const { return m_sides.contains(code); }
    /// The first decision that puts the two records on different sides; 0 when none does.
    qint64 apart(qint32 a, qint32 b) const;

private:
    /// For each record, the decisions naming it with its side there.
    QHash<qint32, QList<QPair<qint64, int>>> m_sides;
};

/// The statements that create the two tables.
QStringList BuildDismissalTablesScript();

/// The decisions recorded for a kind (every kind when empty), oldest first; none when the
/// tables are not there. Reads in the given transaction.
QList<Dismissal> ReadDismissals(db::Transaction &transaction, const QString &kind = QString());

/// A decision to record: the group's records, each a side of its own (none of them is another's
/// duplicate), or one member set apart from the rest of its group.
struct DismissRequest {
    QString kind;            ///< the kind's command-line name
    QList<qint32> group;     ///< the group's codes
    qint32 member = 0;       ///< 0: the whole group; otherwise the record set apart from the others
    qint32 operatorCode = 0; ///< the operator confirmed for it
};

/// What recording a decision did.
struct DismissOutcome {
    bool done = false;
    qint64 id = 0;   ///< the decision recorded
    QString error;   ///< when not done, in the operator's language with the server's text
};

/// Records the decision through the data module's connection, in a transaction of its own,
/// creating the tables first when they are missing. Never throws.
DismissOutcome DismissCandidates(const DismissRequest &request);

/// Removes a decision: its records may be suggested together again. False when there is no such
/// decision. Through the data module's connection, in a transaction of its own; throws DbError.
bool RemoveDismissal(qint64 id);

/// The decisions recorded, read through the data module's connection (see ReadDismissals).
QList<Dismissal> ListDismissals(const QString &kind = QString());
