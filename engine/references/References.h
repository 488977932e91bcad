#pragma once
// References to a record that the statement sets do not cover. The sets name fixed tables and
// columns, while a newer version of the host product or a hotel's own tables may hold further
// columns that name a person, a product or a lookup record. Such a column is found in the
// database's own catalogue, every time it is asked, since the schema can change:
//  - a foreign key that refers to the kind's table, from a column no statement of the set
//    touches;
//  - a column without such a key whose name follows the host schema's naming of a reference
//    (the code column's own name; for persons and products the code column's prefix with a
//    suffix of its own, PES_COD..., PSV_COD...), of a whole-number or text type, in a user
//    table, not touched by the set.
// The installation adjusts the check in [REFERENCIAS] of unificacao.ini (see
// ReferenceSettings.h). IGNORAR leaves a column found by name out of the check; a foreign key
// is always a reference and cannot be ignored. MOVER has the run move a column as well; an
// entry counts for a kind only when it names one of that kind's uncovered references, so one
// list serves every kind and an entry for another kind (or for no reference at all) is left
// out without a word.

#include "engine/catalog/Kinds.h"
#include "engine/catalog/MergeStatements.h"

#include "DataAccess.h"
#include "Error.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>


/// What deleting a duplicate does to rows that still name it through a column.
enum class ReferenceOutcome {
    DeleteFails,      ///< a foreign key without a delete action: the final delete fails
    RowsDeleted,      ///< ON DELETE CASCADE: the rows go with the duplicate
    ReferenceCleared, ///< ON DELETE SET NULL or SET DEFAULT: the rows lose the reference
    RowsLeftDangling, ///< no foreign key: the rows keep naming a record that no longer exists
};

/// A column of a user table that refers to the records of a kind.
struct ReferenceColumn {
    QString table;                 ///< as the catalogue keeps it
    QStringList columns;           ///< one, or several for a foreign key over more columns
    QStringList referencedColumns; ///< of a foreign key: the columns of the kind's table it refers to
    bool text = false;             ///< a text column: compared with the code's decimal text
    QString constraintName;        ///< the foreign key; empty for a column found by its name
    QString deleteRule;            ///< the foreign key's delete rule as the catalogue writes it

    bool foreignKey() const { return !constraintName.isEmpty(); }
    ReferenceOutcome outcome() const;
    /// TABELA.COLUNA (columns of a wider key joined with "+").
    QString name() const;
};

/// An uncovered reference with the number of rows that name one of the duplicates now.
struct UncoveredReference {
    ReferenceColumn column;
    qint64 rows = 0;
};

/// The catalogue could not be read or a count could not be made: the reason, in the
/// operator's language, with the server's own text.
class ReferenceCheckError : public Error {
public:
    using Error::Error;
};

/// "TABLE.COLUMN" (upper case, as the server takes unquoted names) of every statement.
QSet<QString> TouchedColumns(const MergeStatements &statements);

/// Every column of a user table that refers to the kind, by foreign key or by name, whether
/// the set touches it or not, ordered by table and column. Read in the given transaction.
QList<ReferenceColumn> FindReferenceColumns(const KindOfRecord &kind, db::Transaction &transaction);

/// The references of the kind that neither its set nor MOVER touches and that IGNORAR does not
/// name, each with the rows that name one of the duplicates (zero included). Reads the
/// catalogue and counts in the given transaction. Throws ReferenceCheckError when the database
/// cannot answer and SettingsError for a malformed [REFERENCIAS].
QList<UncoveredReference> FindUncoveredReferences(const KindOfRecord &kind, const QList<qint32> &duplicates,
                                                  db::Transaction &transaction);

/// The unification's guard: the uncovered references that name one of the duplicates now. The
/// run calls it in its own transaction before its first statement, so that it sees what the
/// statements will see; an empty list means the run may go on.
QList<UncoveredReference> UnmovedReferences(const KindOfRecord &kind, const QList<qint32> &duplicates,
                                            db::Transaction &transaction);
/// The same, before the confirmation, in a short read-committed transaction of its own on the
/// connection; the browsing datasets and their transaction are left alone.
QList<UncoveredReference> UnmovedReferences(db::Connection &connection, const KindOfRecord &kind,
                                            const QList<qint32> &duplicates);

/// Caption of the guard's warning: "Referências não cobertas".
extern const QString UncoveredReferencesCaption;
/// The guard's warning: the columns that still name a duplicate, one "TABELA.COLUNA: n
/// registro(s)" line each, and that nothing was unified.
QString UncoveredReferencesText(const QList<UncoveredReference> &references);

/// The MOVER entries of the settings that apply to the kind: those naming a column that is a
/// reference to the kind (by a single-column foreign key on its code, or by name) and that the
/// fixed set does not touch; each column once. Without MOVER nothing is read from the
/// database; otherwise the catalogue is read in the given transaction.
QList<MovedColumn> ConfiguredMoves(const KindOfRecord &kind, db::Transaction &transaction);
/// The same in a short read-committed transaction of its own on the connection.
QList<MovedColumn> ConfiguredMoves(db::Connection &connection, const KindOfRecord &kind);
/// The kind's statement set for one pair with the columns the installation moves as well
/// (ConfiguredMoves, read on the connection).
MergeStatements BuildConfiguredMergeStatements(db::Connection &connection, const KindOfRecord &kind,
                                               qint32 principal, qint32 duplicate);
