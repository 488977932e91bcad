#pragma once
// The report of a unification or an undo, in one place: its lines, its text (each line ended by
// CR LF), its Windows-1252 bytes (the report file's whole content and the history row's
// UNI_LOG), the keys read back from it, and the name of its file in the log folder.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

/// The lines as one text: each line followed by CR LF, the last one too.
QString ReportText(const QStringList &lines);
/// The report's bytes: its text in Windows-1252.
QByteArray ReportBytes(const QString &text);
/// The text of a report's bytes.
QString ReportTextOf(const QByteArray &bytes);

/// Lines 1 to 11 of a unification's report: the database, the date and time the run started
/// (in the process-wide formats), the operator, then the principal's key and the heading of
/// the duplicates.
QStringList UnificationReportLines(const QDateTime &started, const QString &operatorName, const QString &principalKey);
/// The line of one duplicate, added after its statements have run.
QString DuplicateReportLine(const QString &duplicateKey);

/// What an undo puts back in one table.
struct RestoredRows {
    QString table;
    qint64 reinserted = 0; ///< deleted rows inserted again
    qint64 movedBack = 0;  ///< rows given back to the duplicate
    bool operator==(const RestoredRows &) const = default;
};

/// The keys a unification's report lists.
struct ReportKeys {
    QString principal;
    QStringList duplicates;
};
/// The principal's and the duplicates' keys as a unification's report lists them.
ReportKeys KeysOfReport(const QByteArray &log);

/// The undo's report, in the style of a unification's, naming the run it reverses: its report
/// file, when it was made, its keys and what comes back, table by table.
QStringList UndoReportLines(const QDateTime &now, const QString &operatorName, const QString &runReportFile,
                            const QDate &runDate, const QTime &runTime, const ReportKeys &keys,
                            const QList<RestoredRows> &tables);

/// Whether a report names, in its first two lines, the database the program is set up for.
bool ReportNamesThisDatabase(const QString &text);

/// Full path of a report file name that no file, and no pending report, has yet:
/// "Unificação ddmmyy hhhnnmsss.log", or with a number before ".log" when taken. Makes the log
/// folder when missing, and sets the process-wide formats to "dd/mm/yy" and "hh:mm:ss".
QString NextReportFileName();
