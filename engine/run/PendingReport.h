#pragma once
// A run's report while its commit is not confirmed: a hidden file beside the reports, locked
// by the run that writes it for as long as that run holds it. Another run, in this process or
// in another one sharing the log directory, settles only pending files that nobody holds, that
// this program wrote, and that name the database it is connected to.

#include <QByteArray>
#include <QString>

namespace db {
class Connection;
}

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
    /// RunError, with the system's own reason, when the file cannot be made or written (nothing
    /// is left behind).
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

/// The hidden name under which a run writes its report until its commit is confirmed:
/// ".Unificação ... .log.pendente" beside the report's own name.
QString PendingReportFileName(const QString &reportFileName);

/// Writes the report's text under the pending name of a new report file name and holds it:
/// firstName when given and free, otherwise the next free name (NextReportFileName). Another
/// run that took the same name a moment earlier sends this one on to the next name. Throws
/// RunError when no name can be had or the file cannot be written.
void WritePendingReport(PendingReport &pending, const QString &text, const QString &firstName = QString());

/// What a run whose commit failed knows of it once it has looked at the committed history.
enum class FailedCommit {
    Absent,  ///< nothing of the run is in the database: the commit was never asked for, or the
             ///< history shows that it did not land
    Landed,  ///< the history holds the run's row: the commit landed, only its answer was lost
    Unknown, ///< the history could not be read (the server is out of reach): nobody can tell yet
};

/// Settles the report held by a run that failed, once the run's transaction has ended. Before
/// its commit was asked for, the run left nothing in the database and the report goes. A commit
/// that failed may still have reached the server (the connection can drop while its answer is
/// on the way back), so the committed history decides, read on the connection made anew when
/// the commit's own has dropped: Absent removes the report, Landed leaves it held for the run to
/// name, and Unknown lets go of it where it is, pending, for the settling of a later start or
/// run. Throws nothing.
FailedCommit SettleFailedRunReport(db::Connection &connection, PendingReport &pending, const QString &text,
                                   bool commitAsked);

/// Settles a pending report whose run has ended: gives it its own name when the committed
/// history holds its text, removes it otherwise, and says so in the diagnostic log. A file is
/// left alone (false) unless it has the form of a pending report, no run holds it, and it names
/// the connected database. Database errors propagate; the file then stays pending.
bool SettlePendingReport(db::Connection &connection, const QString &pendingFileName);
/// Settles every pending report of the log directory (a run killed before it could), and
/// removes the drafts nobody holds.
void SettlePendingReports(db::Connection &connection);
/// Whether a file name has the form of a pending report this program writes:
/// ".Unificação ddmmyy hhhnnmsss[N].log.pendente".
bool IsPendingReportName(const QString &fileName);
/// Removes the draft of a pending report (its name and ".novo") that no run holds any more:
/// a draft's run had not committed, or had already linked it under its pending name.
bool RemoveAbandonedDraft(const QString &draftFileName);
