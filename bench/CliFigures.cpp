// A batch of unifications through unificacao-cli against isql-fb running the same statements,
// and what one run costs beyond its statements.

#include "Figures.h"

#include "Dados.h"
#include "engine/run/Unify.h"
#include "HostDb.h"
#include "engine/catalog/Kinds.h"
#include "Records.h"
#include "engine/references/References.h"
#include "engine/text/SupportCode.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

namespace {

constexpr int BatchGroups = 1000;
/// Runs timed step by step in this process, before and after the batch.
constexpr int TimedRuns = 50;
/// The generated databases' first operator.
const QString OperatorCodeText = QStringLiteral("1");
const QString OperatorPassword = QStringLiteral("kepo");

QList<qint32> clientCodes(const QString &databasePath, int count)
{
    QList<qint32> codes;
    auto attachment = hostdb::Database::attach(databasePath, QStringLiteral("SYSDBA"), QString());
    for (const QVariantList &row : attachment->rows(
             QStringLiteral("SELECT PES_CODIGO FROM PESSOA WHERE PES_TIPO = '1' ORDER BY PES_CODIGO ROWS 1 TO %1").arg(count)))
        codes << row.value(0).toInt();
    return codes;
}

/// A run's time split at the places the engine passes through.
struct RunSteps {
    double checks = 0;     ///< the records read by the kind's list and the uncovered references
    double statements = 0; ///< the run up to its last statement
    double recording = 0;  ///< the history row and the pending report
    double commit = 0;
    double after = 0;      ///< the report named, the browsing lists read again
};

/// Unifies the groups one by one in this process, as the program's batch does, timing each step.
QList<RunSteps> timedRuns(const KindOfRecord &kind, const QList<QPair<qint32, qint32>> &groups)
{
    QList<RunSteps> steps;
    {
        ConnectedDataModule connected;
        QElapsedTimer clock;
        double mark = 0;
        auto lap = [&] {
            const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            const double taken = now - mark;
            mark = now;
            return taken;
        };
        struct Gauge : RunProgress {
            std::function<void()> done;
            int value = 0, maximum = 0;
            void setProgress(int v) override
            {
                value = v;
                if (v == maximum && done)
                    done();
            }
            void setMaxValue(int v) override { maximum = v; }
        };
        for (const auto &[principal, duplicate] : groups) {
            RunSteps run;
            clock.start();
            mark = 0;
            const MarkedRecords records = ReadMarkedRecords(kind, UnificationGroup{kind.name, principal, {duplicate}});
            UnmovedReferences(DM->BD, kind, {duplicate});
            run.checks = lap();
            Gauge gauge;
            gauge.done = [&] { run.statements = lap(); };
            SetRunPointHookForTesting([&](RunPoint point) {
                if (point == RunPoint::BeforeCommit)
                    run.recording = lap();
                else
                    run.commit = lap();
            });
            const Outcome outcome = Unify(
                DM->BD, {kind, records.principalKey, records.duplicateKeys, {OperatorCodeText, QStringLiteral("ADMINISTRADOR")}},
                &gauge);
            if (!outcome.done())
                throw std::runtime_error(outcome.reason().toStdString());
            run.after = lap();
            steps << run;
        }
        SetRunPointHookForTesting({});
    }
    return steps;
}

double medianOf(const QList<RunSteps> &runs, double RunSteps::*step)
{
    QList<double> values;
    for (const RunSteps &run : runs)
        values << run.*step;
    return median(values);
}

void addSteps(FigureTable &table, int persons, const QString &when, const QList<RunSteps> &runs, double isqlPerGroup)
{
    const QString baseline = QStringLiteral("isql-fb, one group's statements and commit");
    const QString name = QStringLiteral("CLI run, one person group, %1").arg(when);
    const double overhead =
        medianOf(runs, &RunSteps::recording) + medianOf(runs, &RunSteps::commit) + medianOf(runs, &RunSteps::after);
    table.add({name, persons, medianOf(runs, &RunSteps::checks), isqlPerGroup, QStringLiteral("ms"), baseline,
               QStringLiteral("checks before the run")});
    table.add({name, persons, medianOf(runs, &RunSteps::statements), isqlPerGroup, QStringLiteral("ms"), baseline,
               QStringLiteral("statements")});
    table.add({name, persons, medianOf(runs, &RunSteps::recording), isqlPerGroup, QStringLiteral("ms"), baseline,
               QStringLiteral("history row and report")});
    table.add({name, persons, medianOf(runs, &RunSteps::commit), isqlPerGroup, QStringLiteral("ms"), baseline,
               QStringLiteral("commit")});
    table.add({name, persons, medianOf(runs, &RunSteps::after), isqlPerGroup, QStringLiteral("ms"), baseline,
               QStringLiteral("report named, lists read again")});
    table.add({name, persons, overhead, isqlPerGroup, QStringLiteral("ms"), baseline,
               QStringLiteral("overhead: all after the statements")});
}

} // namespace

void measureCliBatch(const BenchDatabase &db, const QString &program, FigureTable &table)
{
    const QString figure = QStringLiteral("CLI batch, %1 person groups").arg(BatchGroups);
    if (!QFileInfo::exists(program)) {
        table.skip(figure, db.persons, QStringLiteral("no program at %1").arg(program));
        return;
    }
    // A copy, so that the generated database stays as it is for the next run of the benchmark.
    BenchDatabase work{db.persons, db.dir + QStringLiteral("work-cli/")};
    QDir(work.dir).removeRecursively();
    QDir().mkpath(work.dir);
    if (!QFile::copy(db.path(), work.path())) {
        table.skip(figure, db.persons, QStringLiteral("cannot copy the database"));
        return;
    }
    useDatabase(work);
    const KindOfRecord &persons = *KindOfName(QStringLiteral("pessoa"));

    // Four codes a group apart: ours and isql-fb's groups interleave over the same code range.
    const int needed = 4 * BatchGroups + 4 * TimedRuns;
    const QList<qint32> codes = clientCodes(work.path(), needed);
    if (codes.size() < needed) {
        table.skip(figure, db.persons, QStringLiteral("too few clients"));
        return;
    }
    QList<QPair<qint32, qint32>> ours, theirs, timedBefore, timedAfter;
    for (int i = 0; i < BatchGroups; ++i) {
        ours.append({codes[4 * i], codes[4 * i + 1]});
        theirs.append({codes[4 * i + 2], codes[4 * i + 3]});
    }
    for (int i = 0; i < TimedRuns; ++i) {
        const int at = 4 * BatchGroups + 4 * i;
        timedBefore.append({codes[at], codes[at + 1]});
        timedAfter.append({codes[at + 2], codes[at + 3]});
    }

    // Step by step in this process, on an empty history.
    const QList<RunSteps> before = timedRuns(persons, timedBefore);

    // The program itself, from its start to its end, secrets on standard input.
    QByteArray file = "tipo;principal;duplicatas\n";
    for (const auto &[principal, duplicate] : ours)
        file += QStringLiteral("pessoa;%1;%2\n").arg(principal).arg(duplicate).toUtf8();
    const QString batchPath = work.dir + QStringLiteral("lote.csv");
    QFile batch(batchPath);
    if (!batch.open(QIODevice::WriteOnly) || batch.write(file) != file.size()) {
        table.skip(figure, db.persons, QStringLiteral("cannot write the batch file"));
        return;
    }
    batch.close();
    QProcess cli;
    QElapsedTimer clock;
    clock.start();
    cli.start(program, {QStringLiteral("batch"), batchPath, QStringLiteral("--operator"), OperatorCodeText,
                        QStringLiteral("--windows-dir"), work.settingsDir(), QStringLiteral("--log-dir"), work.logDir()});
    cli.write(ApplyStartupPermutation(BuildSupportCode()).toUtf8() + '\n' + OperatorPassword.toUtf8() + '\n');
    cli.closeWriteChannel();
    cli.waitForFinished(-1);
    const double oursMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    if (cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0) {
        table.skip(figure, db.persons,
                   QStringLiteral("the program failed: ") + QString::fromLocal8Bit(cli.readAllStandardError()).trimmed());
        return;
    }

    // Step by step again, with the batch's thousand rows in the history.
    const QList<RunSteps> after = timedRuns(persons, timedAfter);

    // isql-fb: the same statement sets, each group in a transaction of its own.
    QString statements;
    {
        ConnectedDataModule connected;
        for (const auto &[principal, duplicate] : theirs)
            statements += StatementTexts(BuildConfiguredMergeStatements(DM->BD, persons, principal, duplicate)).join(u'\n') + QStringLiteral("\nCOMMIT;\n");
    }
    const IsqlRun isql = runIsql(work.path(), statements);
    if (!isql.ok) {
        table.skip(figure, db.persons, QStringLiteral("isql-fb failed: ") + isql.error);
        return;
    }
    table.add({figure, db.persons, oursMs, isql.innerMs, QStringLiteral("ms"),
               QStringLiteral("isql-fb, the same statements in %1 transactions").arg(BatchGroups),
               QStringLiteral("whole program")});
    const double isqlPerGroup = isql.innerMs / BatchGroups;
    addSteps(table, db.persons, QStringLiteral("empty history"), before, isqlPerGroup);
    addSteps(table, db.persons, QStringLiteral("%1 rows in the history").arg(TimedRuns + BatchGroups), after,
             isqlPerGroup);
    QDir(work.dir).removeRecursively();
}
