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
