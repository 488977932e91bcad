#pragma once
// Runs unify-run as a child process and kills something (the child itself, or the database
// server) at a chosen moment of its run, told by the progress lines it prints.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

/// Path of the built unify-run program.
QString unifyRunProgram();

/// The environment for a child that may be killed: this process's, with a Firebird lock
/// directory of the child's own (lockDir, which must outlive the child). The embedded engine
/// keeps process-shared mutexes in its lock directory, the user-mapping cache's among them, and
/// they do not survive their holder: a child killed while it holds one would leave every later
/// attachment that shares the directory (this test program's own, the next test's) waiting for
/// ever. The database file itself is still held by one process at a time, whatever the
/// directory.
QProcessEnvironment killableChildEnvironment(const QString &lockDir,
                                             QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());

/// The moment a kill is timed from.
enum class KillAnchor {
    RunStart,  ///< the "unifying" line, printed just before the run starts
    LastStep,  ///< the last "progress N/N" line: the statements have run, the commit is to come
    ReportFile, ///< a new file (or a hidden pending one) in the report directory: the commit is near
};

/// When to kill, and what.
struct KillPlan {
    KillAnchor anchor = KillAnchor::RunStart;
    int delayMs = 0;
    /// Kills the target; receives the runner's process id. Empty: the runner itself (SIGKILL).
    std::function<void(qint64 runnerPid)> kill;
    /// The report directory watched for KillAnchor::ReportFile.
    QString logDir;
};

/// What one run did.
struct RunnerResult {
    bool started = false;
    bool killed = false;       ///< the kill was made while the runner was still running
    bool crashed = false;      ///< the runner ended by a signal it was not sent
    bool timedOut = false;
    int exitCode = -1;
    QString phaseAtKill;       ///< where the run was when the kill came (from its last line)
    QStringList output;        ///< stdout lines
    QString errors;            ///< stderr
    qint64 runMs = -1;         ///< "unifying" to the end of the process
    qint64 tailMs = -1;        ///< last progress line to the end of the process
};

/// Runs unify-run with the arguments, killing as planned; waits at most timeoutMs in all.
RunnerResult runUnifyRun(const QStringList &arguments, const std::optional<KillPlan> &plan,
                         int timeoutMs = 60000, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

/// Counts of where kills landed and what each left behind, printed at the end of a test.
class TrialTally {
public:
    void add(const QString &phase, const QString &outcome) { ++m_counts[phase + QStringLiteral(" -> ") + outcome]; ++m_total; }
    int total() const { return m_total; }
    QString summary() const;

private:
    std::map<QString, int> m_counts;
    int m_total = 0;
};
