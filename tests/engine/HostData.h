#pragma once
// A small host data set with a row in every referencing table for each record, whole-database
// dumps, and the dump a unification must leave behind.

#include "TestDatabase.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

/// Codes of the seeded records, by host table; descriptions in seededDescription().
namespace seed {
inline const QList<int> Persons = {15, 23, 24, 25, 30};
inline const QList<int> Media = {1, 2, 4, 6};
inline const QList<int> Nationalities = {3, 7, 9, 11};
inline const QList<int> Products = {10, 11, 12, 13};
inline const QList<int> Professions = {1, 2, 3, 4};
/// Code and name of the operator the seed holds.
inline constexpr int OperatorCode = 5;
} // namespace seed

/// Fills the fixture's empty host tables (and the optional ones when they exist).
void seedHostData(TestDatabase &db);
/// The description the seed gave a record of a host table ("PESSOA", "NACIONAL"...).
QString seededDescription(const QString &table, int code);

/// One table's columns and rows, rows ordered by their first two columns.
struct TableDump {
    QStringList columns;
    QList<QVariantList> rows;
    bool operator==(const TableDump &) const = default;
};
using Dump = QMap<QString, TableDump>;

/// Every user table of the database but the journal's.
Dump dumpDatabase(TestDatabase &db);

/// What a unification of the given kind's table must make of the dump: every reference to a
/// duplicate moved to the principal or its row removed, and the duplicates deleted.
Dump expectedAfterUnification(const Dump &before, const QString &table, int principal, const QList<int> &duplicates);

/// Names the first difference between two dumps, for a readable failure.
QString firstDifference(const Dump &actual, const Dump &expected);
