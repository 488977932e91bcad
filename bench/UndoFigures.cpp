// What the journal costs a unification, how much it keeps, and how long an undo takes.

#include "Figures.h"

#include "Dados.h"
#include "RunSupport.h"
#include "engine/catalog/MergeStatements.h"
#include "engine/references/References.h"
#include "engine/run/Unify.h"
#include "HostDb.h"
#include "engine/run/JournalStore.h"
#include "engine/run/Undo.h"
#include "ShortTransaction.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace {

// Each kind needs at least twenty-one codes: the principal, ten duplicates for the journaled run
// and ten for the plain run.
constexpr int Duplicates = 10;

QList<qint64> codes(hostdb::Database &db, const QString &sql)
{
    QList<qint64> result;
    for (const QVariantList &row : db.rows(sql))
        result << row.value(0).toLongLong();
    return result;
}

/// The same statements as a run of these duplicates, without a journal: one read-committed
/// transaction as the run's, the statement runner, one commit. Milliseconds.
double plainStatements(const KindOfRecord &kind, qint64 principal, const QList<qint64> &duplicates)
{
    // Everything is timed: committing any open transaction, starting a read-committed one, running
    // the merge statements for each duplicate through QGeral, and the final commit.
    double ms = 0;
    {
        ConnectedDataModule connected;
        ShowKind(*DM, kind);
        ms = timeMs([&] {
            if (DM->Transaction.active())
                DM->Transaction.commit();
            DM->Transaction.setIsolation(db::Isolation::ReadCommittedWait);
            DM->Transaction.start();
            // Codes are narrowed to 32 bits for the statement builder.
            for (qint64 code : duplicates)
                ExecuteStatements(StatementTexts(BuildConfiguredMergeStatements(
                                      DM->BD, kind, static_cast<qint32>(principal), static_cast<qint32>(code))),
                                  DM->QGeral);
            DM->Transaction.commit();
        });
        // The isolation is set back to the server default after timing, before the data module
        // goes away.
        DM->Transaction.setIsolation(db::Isolation::ServerDefault);
    }
    return ms;
}

/// One run with its journal, and its undo.
struct JournaledRun {
    bool ok = false;
    double wholeMs = 0;
    // Filled in by the progress callback; it stays 0 if the progress never reports the last
    // duplicate.
    double statementsMs = 0;
    qint64 journalBytes = 0;
    qint64 journalRows = 0;
    qint64 reportBytes = 0;
    double undoMs = 0;
    QString undoError;
};

JournaledRun runAndUndo(const KindOfRecord &kind, qint64 principal, const QList<qint64> &duplicates,
                        const BenchDatabase &work)
{
    JournaledRun run;
    {
        ConnectedDataModule connected;
        ShowKind(*DM, kind);
        const QString principalKey = recordKeyForCode(kind, principal);
        QStringList duplicateKeys;
        for (qint64 code : duplicates)
            duplicateKeys << recordKeyForCode(kind, code);

        QElapsedTimer clock;
        ReportingProgress gauge;
        // Takes the time at which the progress reaches its end over exactly the number of
        // duplicates (10 of 10 here), as the end of the statements.
        gauge.onProgress = [&](int value, int maximum) {
            if (value == maximum && maximum == duplicates.size())
                run.statementsMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        };
        clock.start();
        run.ok = Unify(DM->BD, {kind, principalKey, duplicateKeys, BenchOperator}, &gauge).done();
        run.wholeMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        // On failure nothing else is read, and measureUndo turns the run into a skipped line.
        if (!run.ok) {
            return run;
        }

        // The last journal header is taken as this run's, and it must still be open for the undo
        // to have something to reverse.
        const QList<JournalHeader> headers =
            db::ReadInOwnTransaction(DM->BD, [](db::Transaction &read) { return ReadJournalHeaders(read); });
        if (headers.isEmpty() || !headers.last().open()) {
            run.undoError = QStringLiteral("the run left no journal");
            return run;
        }
        const JournalHeader journal = headers.last();
        auto attachment = hostdb::Database::attach(work.path(), QStringLiteral("SYSDBA"), QString());
        // What the journal keeps: every item's rows and its statement.
        run.journalBytes =
            attachment
                ->scalar(QStringLiteral("SELECT COALESCE(SUM(OCTET_LENGTH(UDI_DADOS) + OCTET_LENGTH(UDI_COMANDO)), 0) "
                                        "FROM UNIDIARIOITEM WHERE UDR_CODIGO = %1")
                             .arg(journal.id))
                .toLongLong();
        run.journalRows = attachment
                              ->scalar(QStringLiteral("SELECT COALESCE(SUM(UDI_LINHAS), 0) FROM UNIDIARIOITEM "
                                                      "WHERE UDR_CODIGO = %1")
                                           .arg(journal.id))
                              .toLongLong();
        // The largest report in the whole table, not filtered to this run.
        run.reportBytes =
            attachment->scalar(QStringLiteral("SELECT MAX(OCTET_LENGTH(UNI_LOG)) FROM UNIFICACAO")).toLongLong();
        // The attachment is released before the undo is timed.
        attachment.reset();

        Outcome outcome;
        // The undo is timed once, by the journal's id.
        run.undoMs = timeMs([&] { outcome = Undo(DM->BD, {journal.id, QString(), BenchOperator}); });
        if (!outcome.done())
            run.undoError = outcome.reason();
    }
    return run;
}

} // namespace

void measureUndo(const BenchDatabase &db, FigureTable &table)
{
    // A copy, so that the generated database stays as it is for the next run of the benchmark.
    BenchDatabase work{db.persons, db.dir + QStringLiteral("undo-work/")};
    // Clears the earlier copy, so that QFile::copy has no existing file to stop it.
    QDir(work.dir).removeRecursively();
    QDir().mkpath(work.dir);
    if (!QFile::copy(db.path(), work.path())) {
        table.skip(QStringLiteral("Journal and undo"), db.persons, QStringLiteral("cannot copy the database"));
        return;
    }
    useDatabase(work);

    struct Plan {
        const KindOfRecord *kind;
        QList<qint64> codes; ///< the principal, the journaled run's duplicates, the plain run's
    };
    QList<Plan> plans;
    {
        auto attachment = hostdb::Database::attach(work.path(), QStringLiteral("SYSDBA"), QString());
        // With 22000 persons the query asks for ROWS 1000 TO 1020, twenty-one codes that are
        // multiples of 11, which is exactly enough.
        plans << Plan{findRecordKind(QStringLiteral("persons")),
                      codes(*attachment, QStringLiteral("SELECT PES_CODIGO FROM PESSOA WHERE PES_TIPO = '1' AND "
                                                        "MOD(PES_CODIGO, 11) = 0 ORDER BY PES_CODIGO ROWS %1 TO %2")
                                             .arg(db.persons / 22)
                                             .arg(db.persons / 22 + 2 * Duplicates))};
        plans << Plan{findRecordKind(QStringLiteral("products")),
                      codes(*attachment, QStringLiteral("SELECT PSV_CODIGO FROM PRODSERV ORDER BY PSV_CODIGO"))};
    }

    for (const Plan &plan : plans) {
        const QString kind = runKindName(*plan.kind);
        // A kind with too few codes gets a skipped line and the other kinds still run.
        if (plan.codes.size() < 2 * Duplicates + 1) {
            table.skip(QStringLiteral("Journal, %1").arg(kind), db.persons, QStringLiteral("too few records"));
            continue;
        }
        // With codes c0 to c20: c0 is the principal, c1 to c10 go to the journaled run and c11 to
        // c20 to the plain run. Neither run merges records the other one merges.
        const qint64 principal = plan.codes[0];
        const QList<qint64> journaled = plan.codes.mid(1, Duplicates);
        const QList<qint64> plain = plan.codes.mid(1 + Duplicates, Duplicates);

        // The plain run goes first, on its own ten duplicates, into the same principal.
        const double plainMs = plainStatements(*plan.kind, principal, plain);
        const JournaledRun run = runAndUndo(*plan.kind, principal, journaled, work);
        const QString suffix = QStringLiteral("%1, %2 duplicates").arg(kind).arg(Duplicates);
        if (!run.ok) {
            table.skip(QStringLiteral("Journal, ") + suffix, db.persons, QStringLiteral("the run failed"));
            continue;
        }
        table.add({QStringLiteral("Statements with their journal, ") + suffix, db.persons, run.statementsMs, plainMs,
                   QStringLiteral("ms"), QStringLiteral("the same statements without a journal"), QString()});
        // Kilobytes here are 1024 bytes.
        table.add({QStringLiteral("Journal size (rows and statements), ") + suffix, db.persons, static_cast<double>(run.journalBytes) / 1024.0,
                   static_cast<double>(run.reportBytes) / 1024.0, QStringLiteral("KB"),
                   QStringLiteral("the run's report (UNI_LOG)"),
                   QStringLiteral("%1 rows journaled").arg(run.journalRows)});
        // An undo error skips only the undo figure; the two journal figures have already been
        // added.
        if (!run.undoError.isEmpty()) {
            table.skip(QStringLiteral("Undo, ") + suffix, db.persons, run.undoError);
            continue;
        }
        table.add({QStringLiteral("Undo, ") + suffix, db.persons, run.undoMs, run.wholeMs, QStringLiteral("ms"),
                   QStringLiteral("the run it undoes (whole run)"), QString()});
    }
    // The copy is removed after every plan, including plans that were skipped.
    QDir(work.dir).removeRecursively();
}
