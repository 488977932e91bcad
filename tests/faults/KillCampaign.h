#pragma once
// Many runs of a 20-duplicate unification of persons, each killed (the runner, or the server) at
// a random moment, each checked for all-or-nothing.

#include "Footprint.h"
#include "KillDriver.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

/// Where the runs happen and how a kill is made.
struct CampaignSetup {
    QString settingsDir;   ///< --windows-dir of the runner
    QString logDir;        ///< --log-dir of the runner
    /// Reads the footprint with a fresh attachment (only committed data).
    std::function<Footprint(int principal, const QList<int> &duplicates)> footprint;
    /// Kills the target mid-run; empty kills the runner.
    std::function<void(qint64 runnerPid)> kill;
    /// Makes the database reachable again after a trial (restarts a killed server). The
    /// program is then started again (unify-run --settle-only) before the check, as a user
    /// would after a crash.
    std::function<void()> recover;
    QList<int> personCodes;   ///< codes of persons to unify, 21 per trial, never reused
    int trials = 50;
    quint32 seed = 1;
    bool runnerKilled = true; ///< the runner itself is the target
};

/// What the campaign found.
struct CampaignResult {
    TrialTally tally;
    int trials = 0;
    int partial = 0;
    QStringList partialDetails;
    QStringList anomalies;   ///< crashes, hangs, messages that disagree with the database
    int pendingKept = 0;     ///< reports left pending by a kill that the restart gave their name
    int pendingDropped = 0;  ///< reports left pending by a kill that the restart removed
    int unknown = 0;         ///< runs that outlived the kill and could not tell whether they committed
    QString calibration;
    QString error;           ///< the campaign could not run
};

/// Prints what a campaign found (after `heading`) and returns why it failed, or an empty text
/// when every trial left all of its run or none of it.
QString reportCampaign(const QString &heading, const CampaignResult &result, int trialsWanted);

/// Runs the calibration run and then the trials.
CampaignResult runKillCampaign(const CampaignSetup &setup);
/// Trials wanted: UNIF_FAULT_TRIALS when it is larger, else the default.
int faultTrials(int defaultTrials);
/// The seed: UNIF_FAULT_SEED when set, else a new one (printed by the tests).
quint32 faultSeed();
