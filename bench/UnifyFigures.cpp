// Unifications through the engine against isql-fb running the same statements.

#include "Figures.h"

#include "Dados.h"
#include "RunSupport.h"
#include "engine/catalog/MergeStatements.h"
#include "engine/references/References.h"
#include "engine/run/Unify.h"
#include "HostDb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace {

/// The codes of one kind that one comparison uses: a principal and, for each of the four runs
/// (ours and isql-fb's, of 1 and of 10 duplicates), its own duplicates.
struct KindPlan {
    const KindOfRecord *kind;
    qint64 principal;
    QList<QList<qint64>> duplicates; // ours 1, isql 1, ours 10, isql 10
};

QList<qint64> codes(hostdb::Database &db, const QString &sql)
{
    QList<qint64> result;
    for (const QVariantList &row : db.rows(sql))
        result << row.value(0).toLongLong();
    return result;
}

/// Splits a list of codes into the principal and the four sets of duplicates.
bool planFrom(const KindOfRecord *kind, const QList<qint64> &available, KindPlan &plan)
{
    if (available.size() < 23)
        return false;
    plan.kind = kind;
    plan.principal = available[0];
    plan.duplicates = {available.mid(1, 1), available.mid(2, 1), available.mid(3, 10), available.mid(13, 10)};
    return true;
}

/// The work copy gets 24 nationalities of its own, each held by a share of the persons, since
/// the generated list of nationalities is too short for four runs.
void addNationalities(hostdb::Database &db)
{
    for (int i = 0; i < 24; ++i)
        db.execute(QStringLiteral("INSERT INTO NACIONAL (NAC_CODIGO, NAC_DESCRI) VALUES (%1, 'NACIONALIDADE %2')")
                       .arg(1000 + i)
                       .arg(i, 2, 10, QLatin1Char('0')));
    db.execute(QStringLiteral("UPDATE PESSOA SET NAC_CODIGO = 1000 + MOD(PES_CODIGO, 24) WHERE MOD(PES_CODIGO, 3) = 0"));
}

/// One run through the engine, timed whole and up to its last statement; the statements of
/// isql-fb's twin run are built meanwhile, with the same builders.
struct OurRun {
    bool ok = false;
    double wholeMs = 0;
    double statementsMs = 0;
    QStringList twinStatements;
};

OurRun runOurs(const KindPlan &plan, const QList<qint64> &duplicates, const QList<qint64> &twinDuplicates)
{
    OurRun run;
    {
        ConnectedDataModule connected;
        ShowKind(*DM, *plan.kind);
        const QString principalKey = recordKeyForCode(*plan.kind, plan.principal);
        QStringList duplicateKeys;
        for (qint64 code : duplicates)
            duplicateKeys << recordKeyForCode(*plan.kind, code);
        for (qint64 code : twinDuplicates)
            run.twinStatements << StatementTexts(BuildConfiguredMergeStatements(
                DM->BD, *plan.kind, static_cast<qint32>(plan.principal), static_cast<qint32>(code)));

        QElapsedTimer clock;
        ReportingProgress gauge;
        gauge.onProgress = [&](int value, int maximum) {
            if (value == maximum && maximum == duplicates.size())
                run.statementsMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        };
        clock.start();
        run.ok = Unify(DM->BD, {*plan.kind, principalKey, duplicateKeys, BenchOperator}, &gauge).done();
        run.wholeMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    return run;
}

} // namespace

void measureUnification(const BenchDatabase &db, FigureTable &table)
{
    // A copy, so that the generated database stays as it is for the next run of the benchmark.
    BenchDatabase work{db.persons, db.dir + QStringLiteral("work/")};
    QDir(work.dir).removeRecursively();
    QDir().mkpath(work.dir);
    if (!QFile::copy(db.path(), work.path())) {
        table.skip(QStringLiteral("Unification"), db.persons, QStringLiteral("cannot copy the database"));
        return;
    }
    useDatabase(work);

    QList<KindPlan> plans;
    {
        auto attachment = hostdb::Database::attach(work.path(), QStringLiteral("SYSDBA"), QString());
        addNationalities(*attachment);
        KindPlan plan;
        // Persons from the middle of the code range, a few codes apart.
        const QList<qint64> persons = codes(*attachment, QStringLiteral(
            "SELECT PES_CODIGO FROM PESSOA WHERE PES_TIPO = '1' AND MOD(PES_CODIGO, 7) = 0 "
            "ORDER BY PES_CODIGO ROWS %1 TO %2").arg(db.persons / 14).arg(db.persons / 14 + 30));
        if (planFrom(findRecordKind(QStringLiteral("persons")), persons, plan))
            plans << plan;
        if (planFrom(findRecordKind(QStringLiteral("products")), codes(*attachment, QStringLiteral(
                "SELECT PSV_CODIGO FROM PRODSERV ORDER BY PSV_CODIGO")), plan))
            plans << plan;
        if (planFrom(findRecordKind(QStringLiteral("nationalities")), codes(*attachment, QStringLiteral(
                "SELECT NAC_CODIGO FROM NACIONAL WHERE NAC_CODIGO >= 1000 ORDER BY NAC_CODIGO")), plan))
            plans << plan;
    }

    for (const KindPlan &plan : plans) {
        for (int n : {1, 10}) {
            const int ours = n == 1 ? 0 : 2;
            const OurRun run = runOurs(plan, plan.duplicates[ours], plan.duplicates[ours + 1]);
            const QString name = QStringLiteral("Unification, %1, %2 duplicate%3")
                                     .arg(runKindName(*plan.kind))
                                     .arg(n)
                                     .arg(n == 1 ? QString() : QStringLiteral("s"));
            if (!run.ok) {
                table.skip(name, db.persons, QStringLiteral("the run failed"));
                continue;
            }
            const IsqlRun isql = runIsql(work.path(), run.twinStatements.join(u'\n') + QStringLiteral("\nCOMMIT;\n"));
            if (!isql.ok) {
                table.skip(name, db.persons, QStringLiteral("isql-fb failed: ") + isql.error);
                continue;
            }
            const QString baseline = QStringLiteral("isql-fb, the same statements in one transaction");
            table.add({name, db.persons, run.wholeMs, isql.innerMs, QStringLiteral("ms"), baseline,
                       QStringLiteral("whole run")});
            table.add({name, db.persons, run.statementsMs, isql.innerMs, QStringLiteral("ms"), baseline,
                       QStringLiteral("statements only")});
        }
    }
    QDir(work.dir).removeRecursively();
}
