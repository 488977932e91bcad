// The impact of a unification and the reference check, against the unification of the same
// marks.

#include "Figures.h"

#include "Dados.h"
#include "RunSupport.h"
#include "engine/run/Unify.h"
#include "HostDb.h"
#include "engine/references/Impact.h"
#include "engine/references/References.h"
#include "ShortTransaction.h"

#include <QDir>
#include <QFile>

namespace {

// Each kind needs at least eleven codes: the first becomes the principal and the next ten the
// duplicates.
constexpr int Duplicates = 10;

/// A kind and the marks measured on it: a principal and ten duplicates.
struct Marks {
    const KindOfRecord *kind;
    qint64 principal;
    QList<qint64> duplicates;
};

// Takes the first column of every row as a 64-bit integer, in the order the query returns them; a
// query with no rows gives an empty list.
QList<qint64> codes(hostdb::Database &db, const QString &sql)
{
    QList<qint64> result;
    for (const QVariantList &row : db.rows(sql))
        result << row.value(0).toLongLong();
    return result;
}

/// The kind is named as unify-run names it, which the figures' names use.
bool marksFrom(const QString &kindName, const QList<qint64> &available, Marks &marks)
{
    // With too few codes the kind is left out of the plans, and no skipped line is added to the
    // table for it.
    if (available.size() < Duplicates + 1)
        return false;
    // The principal is the first code and the duplicates are the next ten; codes 7, 14, …, 77 give
    // principal 7 and duplicates 14 to 77. Codes after the eleventh are ignored.
    marks = {findRecordKind(kindName), available.first(), available.mid(1, Duplicates)};
    return true;
}

/// The figures of one kind: the impact, the guard and the catalogue read, each the median of
/// `repeat` readings, then the unification itself once.
void measureMarks(const Marks &marks, int size, int repeat, FigureTable &table)
{
    {
        // The inner block makes the data module go out of scope, and the global DM with it, before
        // the function returns.
        ConnectedDataModule connected;
        ShowKind(*DM, *marks.kind);
        // The impact and the unification take record keys, while the reference check takes the
        // codes narrowed to 32 bits.
        const QString principalKey = recordKeyForCode(*marks.kind, marks.principal);
        QStringList duplicateKeys;
        QList<qint32> duplicateCodes;
        for (qint64 code : marks.duplicates) {
            duplicateKeys << recordKeyForCode(*marks.kind, code);
            duplicateCodes << static_cast<qint32>(code);
        }

        // Holds the error of the last failing impact reading; a single failure in any repeat turns
        // all three figures into one skipped line.
        QString failure;
        const double impactMs = medianMs(repeat, [&] {
            return timeMs([&] {
                const UnificationImpact impact = ComputeImpact(DM->BD, {*marks.kind, principalKey, duplicateKeys});
                if (!impact.ok())
                    failure = impact.error;
            });
        });
        const double guardMs = medianMs(repeat, [&] {
            return timeMs([&] { UnmovedReferences(DM->BD, *marks.kind, duplicateCodes); });
        });
        const double catalogueMs = medianMs(repeat, [&] {
            return timeMs([&] {
                db::ReadInOwnTransaction(DM->BD, [&](db::Transaction &t) { FindReferenceColumns(*marks.kind, t); });
            });
        });
        // The unification runs only once, after every reading, because it deletes the duplicates
        // the readings were taken on.
        ReportingProgress gauge;
        bool unified = false;
        const double runMs = timeMs([&] { unified = Unify(DM->BD, {*marks.kind, principalKey, duplicateKeys, BenchOperator}, &gauge).done(); });

        const QString what = QStringLiteral("%1, %2 duplicates").arg(runKindName(*marks.kind)).arg(Duplicates);
        // A failed impact or a unification that did not finish replaces all three figures with one
        // skipped line.
        if (!failure.isEmpty() || !unified) {
            table.skip(QStringLiteral("Impact, ") + what, size,
                       failure.isEmpty() ? QStringLiteral("the unification failed") : failure);
        } else {
            const QString baseline = QStringLiteral("the unification of the same marks");
            // All three figures share the one unification time as their baseline.
            table.add({QStringLiteral("Impact, ") + what, size, impactMs, runMs, QStringLiteral("ms"), baseline,
                       QStringLiteral("every statement counted, and the reference check")});
            table.add({QStringLiteral("Reference check, ") + what, size, guardMs, runMs, QStringLiteral("ms"), baseline,
                       QStringLiteral("catalogue read and the counts")});
            // This name leaves out the duplicate count, because the catalogue read does not use
            // the marks.
            table.add({QStringLiteral("Reference check, ") + runKindName(*marks.kind), size, catalogueMs, runMs,
                       QStringLiteral("ms"), baseline, QStringLiteral("catalogue read alone")});
        }
    }
}

} // namespace

void measureImpact(const BenchDatabase &db, int repeat, FigureTable &table)
{
    // A copy: the unifications measured here delete records.
    BenchDatabase work{db.persons, db.dir + QStringLiteral("impact-work/")};
    // Clears what an earlier run left behind; QFile::copy fails when the destination file already
    // exists.
    QDir(work.dir).removeRecursively();
    QDir().mkpath(work.dir);
    if (!QFile::copy(db.path(), work.path())) {
        table.skip(QStringLiteral("Impact"), db.persons, QStringLiteral("cannot copy the database"));
        return;
    }
    // Points the settings at the copy, so that the data modules built later connect to it rather
    // than to the generated database.
    useDatabase(work);

    QList<Marks> plans;
    {
        auto attachment = hostdb::Database::attach(work.path(), QStringLiteral("SYSDBA"), QString());
        // One Marks is reused for both kinds, and each successful marksFrom overwrites it. With
        // 14000 persons the query asks for ROWS 1000 TO 1010, eleven rows whose codes are
        // multiples of 7, which is exactly enough.
        Marks marks;
        // Persons from the middle of the code range, a few codes apart, as the unification
        // figures take them.
        if (marksFrom(QStringLiteral("persons"),
                      codes(*attachment, QStringLiteral("SELECT PES_CODIGO FROM PESSOA WHERE PES_TIPO = '1' "
                                                        "AND MOD(PES_CODIGO, 7) = 0 ORDER BY PES_CODIGO ROWS %1 TO %2")
                                             .arg(db.persons / 14)
                                             .arg(db.persons / 14 + Duplicates)),
                      marks))
            plans << marks;
        // Products take the lowest codes in order, and marksFrom keeps only the first eleven.
        if (marksFrom(QStringLiteral("products"),
                      codes(*attachment, QStringLiteral("SELECT PSV_CODIGO FROM PRODSERV ORDER BY PSV_CODIGO")), marks))
            plans << marks;
    }
    // The kinds are measured one after the other on the same copy, so the products run sees the
    // database as the persons unification left it.
    for (const Marks &marks : plans)
        measureMarks(marks, db.persons, repeat, table);
    // The copy is removed once every plan has been measured.
    QDir(work.dir).removeRecursively();
}
