#pragma once
// The statement sets that move a duplicate's references over to the principal and then delete
// the duplicate, as data: each statement is a value (what it does, its table and column, the
// two codes, and the letter case and quoting of its set) that renders to exactly the text the
// server receives. The run's journal, the impact and the reference counts read the values;
// nothing takes a statement's text apart again.

#include "engine/catalog/Kinds.h"

#include "Statements.h"

#include <QList>
#include <QString>

namespace db {
class Connection;
}

/// What a statement does to the rows it selects.
enum class StatementAction {
    Move,         ///< an update: the column takes the principal's code
    DeleteRows,   ///< a delete of rows that belong to the duplicate only
    DeleteRecord, ///< the delete of the duplicate's own record, the last statement of a set
};

/// A column the statements move to the principal besides the fixed ones ([REFERENCIAS] MOVER).
struct MovedColumn {
    QString table;  ///< as the settings write it
    QString column; ///< as the settings write it
    bool text;      ///< a text column: the codes are written in apostrophes
    bool operator==(const MovedColumn &) const = default;
};

/// One statement of a set.
struct MergeStatement {
    /// The set it belongs to, which gives its letter case: the person set writes keywords and
    /// columns in lower case, the product set everything in upper case, the lookup set its
    /// keywords in lower case and its columns in upper case; tables are written as the set
    /// names them (the product set raises them).
    StatementSetKind set = StatementSetKind::Person;
    StatementAction action = StatementAction::Move;
    QString table;  ///< as the set names it
    QString column; ///< the column the condition tests (and an update sets), as the set names it
    qint32 principal = 0;
    qint32 duplicate = 0;
    bool quotedCodes = false; ///< both codes in apostrophes

    bool update() const { return action == StatementAction::Move; }
    /// The statement exactly as it is sent, ending in ";".
    QString text() const;
    /// The table and the column as the server takes them (unquoted names: upper case).
    QString serverTable() const;
    QString serverColumn() const;
    /// The statement's condition as its text writes it: "pes_codigo = 23", "NAC_CODIGO = '7'".
    QString condition() const;
    /// The value an update sets, as its text writes it: "15", "-4", "'3'".
    QString newValue() const;

    bool operator==(const MergeStatement &) const = default;
};

/// A statement set, in the order its statements run.
using MergeStatements = QList<MergeStatement>;

/// The texts of a set, in order.
StatementList StatementTexts(const MergeStatements &statements);

/// Moves a person's references to the principal and deletes it: 19 to 22 statements, the
/// updates of CTRCTP, CTRCTP2 and BOLETO only where the connection's database has those tables
/// (asked at every build, as a table may be created or dropped while the program runs). Each
/// moved column is an update of the set's shape after its last update, before its deletes.
MergeStatements BuildPersonMergeStatements(db::Connection &connection, qint32 principal, qint32 duplicate,
                                           const QList<MovedColumn> &moves = {});
/// Moves or removes a product's references and deletes it (13 statements, and the moved
/// columns after its last update).
MergeStatements BuildProductMergeStatements(qint32 principal, qint32 duplicate,
                                            const QList<MovedColumn> &moves = {});
/// The lookup set of a table (CONHECI, NACIONAL, PROFISS) with its column prefix (CON, NAC,
/// PRO): the persons' column, the configuration row for nationalities and professions, the
/// moved columns, then the record itself.
MergeStatements BuildLookupMergeStatements(const QString &tableName, const QString &columnPrefix, qint32 principal,
                                           qint32 duplicate, const QList<MovedColumn> &moves = {});
/// The kind's set for one pair, with the moved columns given.
MergeStatements BuildMergeStatements(db::Connection &connection, const KindOfRecord &kind, qint32 principal,
                                     qint32 duplicate, const QList<MovedColumn> &moves = {});
