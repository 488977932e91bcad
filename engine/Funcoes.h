#pragma once
// Record keys, text rules, statement sets, the unification run and the process-wide state
// they share.

#include "Dados.h"
#include "Statements.h"
#include "Workspace.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <stdexcept>

// ---- Shared state -------------------------------------------------------------------------
/// RecordKey of the principal; empty when none is marked.
extern QString PrincipalKey;
/// RecordKeys of the duplicates, sorted (locale, case-insensitive); owned by the main window's life.
extern QStringList DuplicateKeys;
/// Host table of the current lookup kind ("CONHECI", "NACIONAL", "PRODSERV", "PROFISS").
extern QString LookupTableName;
/// Code (decimal text) and trimmed name of the last operator the confirmation dialog found.
extern QString OperatorCode;
extern QString OperatorName;
/// Set once when the start-up support code is accepted.
extern bool StartupUnlocked;
/// Set by an accepted confirmation; tested and cleared by the unify command.
extern bool OperatorConfirmed;

// ---- Process-wide date and time formats ----------------------------------------------------
/// Short date format ("dd/mm/yy") and long time format ("hh:mm" or "hh:mm:ss").
extern QString ShortDateFormat;
extern QString LongTimeFormat;
/// Formats a date/time with the patterns d, dd, m, mm (minutes right after h/hh), yy, yyyy,
/// h, hh, n, nn, s, ss; '/' and ':' are written as themselves.
QString FormatDateTime(const QString &format, const QDateTime &when);
QString FormatDate(const QDate &d);  ///< with ShortDateFormat
QString FormatTime(const QTime &t);  ///< with LongTimeFormat

/// The clock every date and time of the program comes from; tests may replace it.
QDateTime Now();
void SetClockForTesting(std::function<QDateTime()> clock); ///< empty function restores the real clock

// ---- Record keys and text rules --------------------------------------------------------------
/// Joins a record's code and description in a RecordKey: " - ".
extern const QString KeySeparator; // " - "
/// The text without the characters outside '!'..'~' at either end, at most 255 characters.
QString TrimToPrintable(const QString &text);
/// Appends to parts the pieces of text between occurrences of separator; returns parts.
QStringList &SplitText(const QString &text, const QString &separator, QStringList &parts);
/// Piece n (from 0) of key split at KeySeparator; piece 0 is the code. Throws
/// std::out_of_range for a piece beyond the last.
QString KeyPart(const QString &key, int n);
/// The key that names a record in the marks, the grid and the report: code " - " description.
QString RecordKey(int code, const QString &description);

/// A key whose code (piece 0) is not a whole number that fits in 32 bits.
class KeyError : public std::runtime_error {
public:
    explicit KeyError(const QString &message);
};
/// Reads text written as a decimal whole number ("-" and digits only) within the bounds.
bool ParseWholeNumber(const QString &text, qint64 minimum, qint64 maximum, qint64 &value);
/// The record code held by a key: piece 0 as a signed 32-bit integer; throws KeyError otherwise.
qint32 KeyCode(const QString &key);

// ---- Statement sets -------------------------------------------------------------------------
/// Moves a person's references to the principal and deletes it (19 to 22 statements: the
/// updates of CTRCTP, CTRCTP2 and BOLETO only where those tables exist).
StatementList BuildPersonMergeStatements(qint32 principal, qint32 duplicate);
/// Moves or removes a product's references and deletes it (13 statements).
StatementList BuildProductMergeStatements(qint32 principal, qint32 duplicate);
/// The column prefix is the first three characters of the workspace's description field.
StatementList BuildLookupMergeStatements(const QString &tableName, qint32 principal, qint32 duplicate);

// ---- The unification run ---------------------------------------------------------------------
/// Merges every duplicate into the principal, records the history row and the report file;
/// true on success, false when the failure path ran (its message already shown).
bool UnifyRecords(const QString &principalKey, const QStringList &duplicateKeys, ProgressSink &gauge);
/// Full path of a report file name that no file has yet; creates the log directory.
QString NextReportFileName();
/// The hidden name under which a run writes its report until its commit is confirmed.
QString PendingReportFileName(const QString &reportFileName);
/// Settles a pending report whose run has ended: gives it its own name when the committed
/// history holds its text, removes it otherwise. A file is left alone (false) unless it has
/// the form of a pending report, no run holds it, and it names the connected database.
/// Database errors propagate; the file then stays pending.
bool SettlePendingReport(const QString &pendingFileName);
/// Settles every pending report of the log directory (a run killed before it could).
void SettlePendingReports();

/// Places in a run where a test may stop it: its report is pending, and the commit is to come
/// or has just been made.
enum class RunPoint { BeforeCommit, AfterCommit };
/// Called by every run at each RunPoint; an empty function (the default) does nothing.
void SetRunPointHookForTesting(std::function<void(RunPoint)> hook);
