/*
 * Kills the unification runner at chosen moments and checks that each interrupted run left all or
 * nothing, and that the runner and the restart told the truth about it. runKillCampaign first
 * times one undisturbed run. Each trial then gets its own block of 21 persons and a kill plan
 * drawn from a seeded generator. After the kill, the caller may recover, the program starts again
 * with --settle-only, and footprints taken before and after are compared. Each trial feeds a
 * tally, the partial states and the anomalies. reportCampaign logs them and turns the result into
 * a failure text, empty when all passed.
 */
#include "KillCampaign.h"

#include "TestDatabase.h"

#include <QDebug>
#include <QDir>
#include <QRandomGenerator>

#include <algorithm>

namespace {

constexpr int DuplicatesPerRun = 20;
const QString FailureMessage = QStringLiteral("Erro!: Ocorreu um erro ao tentar eliminar duplicidades");
/// The runner's exit code and message when its commit failed on the way and the history could
/// not be read: nobody can tell yet whether the run happened.
constexpr int UnknownExitCode = 4;
const QString UnknownMessage =
    QStringLiteral("ATENÇÃO!: A conexão com o banco de dados caiu enquanto a unificação era gravada");

// For example, principal 5 with duplicates 6 and 7 gives --principal 5 --duplicates 6,7.
QStringList runnerArguments(const CampaignSetup &setup, int principal, const QList<int> &duplicates)
{
    QStringList codes;
    for (int code : duplicates)
        codes << QString::number(code);
    return {QStringLiteral("--kind"), QStringLiteral("persons"),
            QStringLiteral("--windows-dir"), setup.settingsDir,
            QStringLiteral("--log-dir"), setup.logDir,
            QStringLiteral("--principal"), QString::number(principal),
            QStringLiteral("--duplicates"), codes.join(u','),
            QStringLiteral("--progress")};
}

// Any value outside the enum gives an empty name.
QString anchorName(KillAnchor anchor)
{
    switch (anchor) {
    case KillAnchor::RunStart:
        return QStringLiteral("the start");
    case KillAnchor::LastStep:
        return QStringLiteral("the last statement");
    case KillAnchor::ReportFile:
        return QStringLiteral("the report file appeared");
    }
    return QString();
}

} // namespace

// The environment can raise the trial count but not lower it. With a default of 50,
// UNIF_FAULT_TRIALS=10 still gives 50 and 200 gives 200. An unset or non-numeric variable gives
// the default.
int faultTrials(int defaultTrials)
{
    bool ok = false;
    const int wanted = qEnvironmentVariableIntValue("UNIF_FAULT_TRIALS", &ok);
    return ok ? std::max(wanted, defaultTrials) : defaultTrials;
}

// A seed from UNIF_FAULT_SEED repeats the same kill plans, and a negative one wraps when cast.
// Without it, each campaign draws its own seed.
quint32 faultSeed()
{
    bool ok = false;
    const int seed = qEnvironmentVariableIntValue("UNIF_FAULT_SEED", &ok);
    return ok ? static_cast<quint32>(seed) : QRandomGenerator::global()->generate();
}

CampaignResult runKillCampaign(const CampaignSetup &setup)
{
    CampaignResult result;
    const int perRun = DuplicatesPerRun + 1;
    // The calibration run and every trial use disjoint blocks of 21 codes, so 10 trials need 231
    // persons.
    if (setup.personCodes.size() < perRun * (setup.trials + 1)) {
        result.error = QStringLiteral("%1 persons are not enough for %2 trials").arg(setup.personCodes.size()).arg(setup.trials);
        return result;
    }
    // Block 2, for example, takes the code at index 42 as principal and those at 43 to 62 as
    // duplicates.
    auto block = [&](int index, int &principal, QList<int> &duplicates) {
        principal = setup.personCodes[index * perRun];
        duplicates = setup.personCodes.mid(index * perRun + 1, DuplicatesPerRun);
    };

    // One undisturbed run tells how long a run and its last stretch take here, so that the
    // kills can be spread over them.
    int principal = 0;
    QList<int> duplicates;
    block(0, principal, duplicates);
    const Footprint calibrationBefore = setup.footprint(principal, duplicates);
    const RunnerResult calibration = runUnifyRun(runnerArguments(setup, principal, duplicates), std::nullopt);
    QString why;
    const RunOutcome calibrationOutcome =
        classifyRun(calibrationBefore, setup.footprint(principal, duplicates), setup.logDir, why);
    // The campaign stops here unless the undisturbed run exited 0 and left everything, since its
    // timings aim the kills.
    if (calibration.exitCode != 0 || calibrationOutcome != RunOutcome::Everything) {
        result.error = QStringLiteral("the undisturbed run did not unify (exit %1, %2 %3):\n%4%5")
                           .arg(calibration.exitCode)
                           .arg(outcomeName(calibrationOutcome), why, calibration.output.join(u'\n'), calibration.errors);
        return result;
    }
    // The floors keep the random ranges below non-empty even when a run is timed at 0 ms.
    qint64 runMs = std::max<qint64>(calibration.runMs, 5);
    qint64 tailMs = std::max<qint64>(calibration.tailMs, 2);
    result.calibration = QStringLiteral("undisturbed run: %1 ms from the start of the run, %2 ms after the last statement")
                             .arg(runMs)
                             .arg(tailMs);

    QRandomGenerator random(setup.seed);
    for (int trial = 1; trial <= setup.trials; ++trial) {
        block(trial, principal, duplicates);
        const Footprint before = setup.footprint(principal, duplicates);

        // Half the kills are spread over the whole run; the others aim at its last stretch,
        // where the history row, the report file and the commit happen within a few
        // milliseconds: after the last statement, or right after the report file appears.
        KillPlan plan;
        plan.logDir = setup.logDir;
        // Trials 1, 5, 9 and so on kill 0 to tailMs+1 ms after the last statement, so tailMs 6
        // gives 0 to 7. Trials 3, 7, 11 kill 0 to 3 ms after the report file appears. Even trials
        // kill 0 to runMs ms after the start.
        if (trial % 4 == 1) {
            plan.anchor = KillAnchor::LastStep;
            plan.delayMs = static_cast<int>(random.bounded(tailMs + 2));
        } else if (trial % 4 == 3) {
            plan.anchor = KillAnchor::ReportFile;
            plan.delayMs = static_cast<int>(random.bounded(4));
        } else {
            plan.anchor = KillAnchor::RunStart;
            plan.delayMs = static_cast<int>(random.bounded(runMs + 1));
        }
        plan.kill = setup.kill;
        const RunnerResult run = runUnifyRun(runnerArguments(setup, principal, duplicates), plan);
        // The optional recovery hook runs before the report directory is looked at.
        if (setup.recover)
            setup.recover();
        const QStringList visibleBefore = ReportFolderFiles(setup.logDir, QDir::Files);
        // Hidden names left by the killed run are counted before the restart settles them.
        const qsizetype pendingBefore = ReportFolderFiles(setup.logDir).size() - visibleBefore.size();
        const RunnerResult restart = runUnifyRun({QStringLiteral("--settle-only"), QStringLiteral("--windows-dir"),
                                                  setup.settingsDir, QStringLiteral("--log-dir"), setup.logDir},
                                                 std::nullopt);
        // Runs get quicker once caches are warm: aim at the quickest run seen.
        if (run.exitCode == 0 && run.runMs > 0) {
            runMs = std::min(runMs, run.runMs);
            if (run.tailMs > 0)
                tailMs = std::min(tailMs, run.tailMs);
        }

        qsizetype named = 0;
        // The visible names the restart added are reports it named, and the rest of the pending
        // ones it removed. One pending report and no new visible name, for example, counts one
        // dropped.
        if (pendingBefore > 0) {
            named = ReportFolderFiles(setup.logDir, QDir::Files).size() - visibleBefore.size();
            result.pendingKept += static_cast<int>(named);
            result.pendingDropped += static_cast<int>(pendingBefore - named);
        }
        const RunOutcome outcome = classifyRun(before, setup.footprint(principal, duplicates), setup.logDir, why);
        QString phase = run.phaseAtKill.isEmpty() ? QStringLiteral("finished before the kill") : run.phaseAtKill;
        // When the runner was not the process killed and still exited 0 after a kill in an earlier
        // phase, the label says the commit came first.
        if (!setup.runnerKilled && run.exitCode == 0 && !run.phaseAtKill.isEmpty()
            && run.phaseAtKill != QLatin1String("history row, report file or commit"))
            phase += QStringLiteral(" (the commit came first)");
        // Adds the phase with the outcome name, marked when the runner answered unknown.
        result.tally.add(phase, outcomeName(outcome)
                                    + (run.exitCode == UnknownExitCode ? QStringLiteral(" (runner: unknown)") : QString()));
        ++result.trials;

        const QString label = QStringLiteral("trial %1 (kill %2 ms after %3, landed: %4)")
                                  .arg(trial)
                                  .arg(plan.delayMs)
                                  .arg(anchorName(plan.anchor))
                                  .arg(phase);
        if (outcome == RunOutcome::Partial) {
            ++result.partial;
            result.partialDetails << label + QStringLiteral(": ") + why;
        }
        if (!run.started)
            result.anomalies << label + QStringLiteral(": the runner did not start");
        if (restart.exitCode != 0)
            result.anomalies << label + QStringLiteral(": the program did not start again:\n") + restart.errors;
        if (run.timedOut)
            result.anomalies << label + QStringLiteral(": the runner hung and was stopped");
        if (run.crashed)
            result.anomalies << label + QStringLiteral(": the runner crashed:\n") + run.errors;
        // A runner that outlived the kill must tell the truth about what the database holds, or
        // say that it cannot know: then its report must stay pending, and the restart must name
        // it exactly when the database holds the run, and remove it otherwise.
        const bool runnerEnded = !run.timedOut && !run.crashed && run.exitCode >= 0;
        if (runnerEnded && run.exitCode == UnknownExitCode) {
            ++result.unknown;
            if (!run.errors.contains(UnknownMessage))
                result.anomalies << label + QStringLiteral(": unknown without its message:\n") + run.errors;
            // An unknown answer must leave exactly one pending report. If it does, a restart that
            // named the report needs Everything, and one that removed it needs Nothing.
            if (pendingBefore != 1)
                result.anomalies << label + QStringLiteral(": the runner said unknown but left %1 pending reports")
                                                .arg(pendingBefore);
            else if (outcome != RunOutcome::Partial && (named == 1) != (outcome == RunOutcome::Everything))
                result.anomalies << label + QStringLiteral(": the restart %1 the pending report but the database holds %2")
                                                .arg(named == 1 ? QStringLiteral("named") : QStringLiteral("removed"),
                                                     outcomeName(outcome));
        } else if (runnerEnded && outcome != RunOutcome::Partial) {
            const bool saidUnified = run.exitCode == 0;
            if (saidUnified != (outcome == RunOutcome::Everything))
                result.anomalies << label + QStringLiteral(": the runner said %1 but the database holds %2")
                                                .arg(saidUnified ? QStringLiteral("unified") : QStringLiteral("failed"),
                                                     outcomeName(outcome));
            if (!saidUnified && !run.errors.contains(FailureMessage))
                result.anomalies << label + QStringLiteral(": failed without the failure message:\n") + run.errors;
        }
    }
    return result;
}

// Returns a campaign error at once, without logging. Otherwise it logs the summary and each
// partial state and anomaly. It then fails on the first of a wrong trial count, any anomaly or any
// partial state, and returns empty when none applies.
QString reportCampaign(const QString &heading, const CampaignResult &result, int trialsWanted)
{
    if (!result.error.isEmpty())
        return result.error;
    qInfo().noquote() << heading + QStringLiteral("; %1\n%2").arg(result.calibration, result.tally.summary())
                      + QStringLiteral("\n  reports left pending by a kill, settled when the program started again: "
                                       "%1 given their name (the commit was done), %2 removed (it was not)")
                            .arg(result.pendingKept)
                            .arg(result.pendingDropped)
                      + QStringLiteral("\n  runs that could not tell whether their commit landed: %1").arg(result.unknown);
    for (const QString &line : result.partialDetails + result.anomalies)
        qWarning().noquote() << line;
    if (result.trials != trialsWanted)
        return QStringLiteral("%1 trials run, %2 wanted").arg(result.trials).arg(trialsWanted);
    if (!result.anomalies.isEmpty())
        return result.anomalies.join(u'\n');
    if (result.partial != 0)
        return QStringLiteral("%1 partial states in %2 trials").arg(result.partial).arg(result.trials);
    return {};
}
