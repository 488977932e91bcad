#pragma once
// A run's report while its commit is not confirmed: a hidden file beside the reports, locked
// by the run that writes it for as long as that run holds it. Another run, in this process or
// in another one sharing the log directory, settles only pending files that nobody holds, that
// this program wrote, and that name the database it is connected to.

#include <QByteArray>
#include <QString>

/// The hidden pending file of one run, created new and held locked until it is named or removed.
class PendingReport {
public:
    PendingReport() = default;
    /// Lets go of the file without naming or removing it (it stays pending).
    ~PendingReport();
    PendingReport(const PendingReport &) = delete;
    PendingReport &operator=(const PendingReport &) = delete;

    /// Creates the pending file of the report file name, new, locks it and writes the bytes.
    /// False when a file of that name exists already (the name went to someone else); throws
    /// std::runtime_error when the file cannot be made or written (nothing is left behind).
    bool create(const QString &reportFileName, const QByteArray &bytes);
    /// The file is held by this object.
    bool held() const { return m_fd >= 0; }
    /// The name the report takes once committed.
    QString reportFileName() const { return m_report; }

    /// Gives the held file its report name and lets go of it; false when the rename failed,
    /// the file then stays pending for a later settling.
    bool publish();
    /// Removes the held file and lets go of it.
    void discard();
    /// Lets go of the held file, leaving it where it is.
    void release();

private:
    int m_fd = -1;
    QString m_pending;
    QString m_report;
};

/// What a run whose commit failed knows of it once it has looked at the committed history.
enum class FailedCommit {
    Absent,  ///< nothing of the run is in the database: the commit was never asked for, or the
             ///< history shows that it did not land
    Landed,  ///< the history holds the run's row: the commit landed, only its answer was lost
    Unknown, ///< the history could not be read (the server is out of reach): nobody can tell yet
};

/// Settles the report held by a run that failed. Before its commit was asked for, the run left
/// nothing in the database and the report goes. A commit that failed may still have reached the
/// server (the connection can drop while its answer is on the way back), so the committed
/// history decides, read on a connection made anew when the commit's own has dropped (the
/// run's transaction has ended by then): Absent removes the report, Landed leaves it held for the run to name, and
/// Unknown lets go of it where it is, pending, for the settling of a later start or run. Throws
/// nothing.
FailedCommit SettleFailedRunReport(PendingReport &pending, const QString &text, bool commitAsked);

/// Whether the last unification or undo of this process ended without knowing whether its
/// commit landed (FailedCommit::Unknown). A run answers only "done" or "failed"; the tools
/// without windows tell this third ending apart by it. Each run clears it as it starts.
bool LastRunOutcomeUnknown();
/// Set by the unification and the undo runs.
void SetLastRunOutcomeUnknown(bool unknown);

/// Whether the committed history holds a row whose UNI_LOG is this report: read in a short
/// transaction of its own, compared as far as the column can hold it. Throws DbError.
bool HistoryHoldsReport(const QString &text);
/// Whether a file name has the form of a pending report this program writes:
/// ".Unificação ddmmyy hhhnnmsss[N].log.pendente".
bool IsPendingReportName(const QString &fileName);
/// Removes the draft of a pending report (its name and ".novo") that no run holds any more:
/// a draft's run had not committed, or had already linked it under its pending name.
bool RemoveAbandonedDraft(const QString &draftFileName);
/// Whether a report names the database the program is set up for in its first two lines.
bool ReportNamesThisDatabase(const QString &text);
