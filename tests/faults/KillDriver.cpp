/*
 * Starts unify-run as a child process with a lock directory of its own, reads its stdout line by
 * line to follow how far the run has got, and kills it, or calls the plan's kill, once the planned
 * moment arrives. runUnifyRun drives everything. phaseOf and isLastStep read each line, readLines
 * sets the deadline from the anchor line, and the polling loop watches for the deadline, a new
 * report file or the overall timeout. Once the process has ended, its exit status and whether a
 * kill was sent decide killed, crashed and the timings. TrialTally::summary lists the counts
 * gathered by add in the key order of its std::map.
 */
#include "KillDriver.h"

#include "TestDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <sys/types.h>

#include <algorithm>

// insert replaces any FIREBIRD_LOCK the given environment already holds, so the child never shares
// the caller's lock directory.
QProcessEnvironment killableChildEnvironment(const QString &lockDir, QProcessEnvironment environment)
{
    environment.insert(QStringLiteral("FIREBIRD_LOCK"), lockDir);
    return environment;
}

QString unifyRunProgram()
{
    // UNIFY_RUN_PROGRAM is a macro expanded when this file is compiled, so the path is fixed at
    // build time.
    return QStringLiteral(UNIFY_RUN_PROGRAM);
}

namespace {

/// The place of the run a line of the runner's output shows it has reached.
QString phaseOf(const QString &line, const QString &current)
{
    // Lines other than "unifying" and progress lines keep the current phase. Progress lines are
    // also ignored while the phase is still "connecting", so bands start only after "unifying".
    // Example: "progress 5/20" gives 5*3/20 = 0, the first third, and "progress 14/20" gives 42/20
    // = 2, the last third.
    static const QRegularExpression progress(QStringLiteral("^progress (\\d+)/(\\d+)$"));
    if (line == QLatin1String("unifying"))
        return QStringLiteral("before the first statement");
    const auto match = progress.match(line);
    if (!match.hasMatch() || current == QLatin1String("connecting"))
        return current;
    const int done = match.captured(1).toInt();
    const int total = match.captured(2).toInt();
    if (done >= total)
        return QStringLiteral("history row, report file or commit");
    if (done == 0)
        return QStringLiteral("before the first statement");
    // Three bands are enough to show that kills spread over the statements.
    const int band = std::min(2, done * 3 / total);
    static const char *const bands[] = {"statements, first third", "statements, second third", "statements, last third"};
    return QLatin1String(bands[band]);
}

// True only for a progress line whose two numbers are the same text, such as "progress 20/20". It
// is what sets the LastStep anchor.
bool isLastStep(const QString &line)
{
    static const QRegularExpression progress(QStringLiteral("^progress (\\d+)/(\\d+)$"));
    const auto match = progress.match(line);
    return match.hasMatch() && match.captured(1) == match.captured(2);
}

} // namespace

RunnerResult runUnifyRun(const QStringList &arguments, const std::optional<KillPlan> &plan, int timeoutMs,
                         const QProcessEnvironment &environment)
{
    RunnerResult result;
    // Declared before the process, so it is destroyed after it and the lock directory outlives the
    // child object.
    QTemporaryDir lockDir;
    QProcess process;
    process.setProcessEnvironment(killableChildEnvironment(lockDir.path(), environment));
    process.start(unifyRunProgram(), arguments);
    // If the program does not start within 10 s, started stays false and every other field keeps
    // its default.
    if (!process.waitForStarted(10000))
        return result;
    result.started = true;

    QElapsedTimer clock;
    clock.start();
    // Empty until the anchor line, or for ReportFile the new file, is seen. The kill is timed from
    // it.
    std::optional<qint64> deadline;
    qint64 runStart = -1;
    qint64 lastStep = -1;
    QString phase = QStringLiteral("connecting");
    // Holds the bytes after the last newline until the rest of the line arrives, so a line split
    // across two reads is parsed whole.
    QByteArray pending;

    auto readLines = [&] {
        pending += process.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromLocal8Bit(pending.left(end));
            pending.remove(0, end + 1);
            result.output << line;
            phase = phaseOf(line, phase);
            if (line == QLatin1String("unifying")) {
                runStart = clock.elapsed();
                if (plan && plan->anchor == KillAnchor::RunStart)
                    deadline = runStart + plan->delayMs;
            } else if (isLastStep(line)) {
                lastStep = clock.elapsed();
                if (plan && plan->anchor == KillAnchor::LastStep)
                    deadline = lastStep + plan->delayMs;
            }
        }
    };

    const bool watchFiles = plan && plan->anchor == KillAnchor::ReportFile;
    // The files present before the start are listed, so that only a file that appears during the
    // run counts.
    const QStringList filesBefore = watchFiles ? ReportFolderFiles(plan->logDir) : QStringList();
    auto newReportFile = [&] {
        // A file that appears before "unifying" does not count.
        if (!watchFiles || runStart < 0)
            return false;
        const QStringList files = ReportFolderFiles(plan->logDir);
        return std::any_of(files.begin(), files.end(), [&](const QString &f) { return !filesBefore.contains(f); });
    };

    bool killSent = false;
    // Each pass checks, in this order, the overall timeout, the deadline and the report file, then
    // waits at most 20 ms for output.
    while (process.state() != QProcess::NotRunning) {
        // The timeout SIGKILLs the runner whatever the plan says and leaves the loop.
        if (clock.elapsed() > timeoutMs) {
            result.timedOut = true;
            ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
            process.waitForFinished(5000);
            break;
        }
        // The kill is made at most once. phaseAtKill is the phase of the last line read before it.
        if (!killSent && deadline && clock.elapsed() >= *deadline) {
            result.phaseAtKill = phase;
            killSent = true;
            if (plan->kill)
                plan->kill(process.processId());
            else
                ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
        }
        // Once a new file is seen the deadline is set delayMs later, so this branch is never taken
        // again. continue skips the wait, so the kill check comes round at once.
        if (!killSent && !deadline && newReportFile()) {
            phase = QStringLiteral("report file written, commit to come");
            deadline = clock.elapsed() + plan->delayMs;
            continue;
        }
        // The wait runs to the deadline but never past 20 ms. A deadline 7 ms away waits 7 ms, and
        // a deadline already past waits 0.
        int wait = 20;
        if (!killSent && deadline)
            wait = static_cast<int>(std::clamp<qint64>(*deadline - clock.elapsed(), 0, 20));
        else if (watchFiles && !killSent)
            wait = 0; // the file is looked for as often as possible
        process.waitForReadyRead(wait);
        readLines();
    }
    // Taken when the loop sees the process gone, before the final waits, so runMs and tailMs leave
    // those out.
    const qint64 end = clock.elapsed();
    process.waitForFinished(1000);
    // Picks up lines still buffered when the process ended.
    readLines();
    result.errors = QString::fromLocal8Bit(process.readAllStandardError());

    // CrashExit covers any death by signal, including the SIGKILL sent above.
    const bool signalled = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = signalled ? -1 : process.exitCode();
    // The runner counts as killed only when it had not finished by itself before the kill.
    const bool killedRunner = killSent && !plan->kill;
    result.killed = killSent && (killedRunner ? signalled : true);
    // A signal death counts as a crash only when the runner was not the target and the timeout did
    // not fire.
    result.crashed = signalled && !killedRunner && !result.timedOut;
    // The runner exited by itself before the SIGKILL reached it.
    if (killSent && killedRunner && !signalled)
        result.phaseAtKill = QStringLiteral("finished");
    // runMs and tailMs stay -1 when their lines were never printed.
    if (runStart >= 0)
        result.runMs = end - runStart;
    if (lastStep >= 0)
        result.tailMs = end - lastStep;
    return result;
}

QString TrialTally::summary() const
{
    QStringList lines;
    // Each key is "phase -> outcome", listed in the map's sorted order.
    for (const auto &[key, count] : m_counts)
        lines << QStringLiteral("  %1: %2").arg(key).arg(count);
    return QStringLiteral("%1 trials\n").arg(m_total) + lines.join(u'\n');
}
