#pragma once
// Record keys, text rules, statement sets, the unification run and the process-wide state
// they share.

#include "Dados.h"
#include "Statements.h"
#include "Workspace.h"

#include <QDateTime>
#include <QStringList>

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
extern const QString KeySeparator; // " - "
QString TrimToPrintable(const QString &text);
QStringList &SplitText(const QString &text, const QString &separator, QStringList &parts);
QString KeyPart(const QString &key, int n);
QString RecordKey(int code, const QString &description);

// ---- Statement sets -------------------------------------------------------------------------
StatementList BuildPersonMergeStatements(qint32 principal, qint32 duplicate);
StatementList BuildProductMergeStatements(qint32 principal, qint32 duplicate);
/// The column prefix is the first three characters of the workspace's description field.
StatementList BuildLookupMergeStatements(const QString &tableName, qint32 principal, qint32 duplicate);

// ---- The unification run ---------------------------------------------------------------------
/// Merges every duplicate into the principal, records the history row and the report file;
/// true on success, false when the failure path ran (its message already shown).
bool UnifyRecords(const QString &principalKey, const QStringList &duplicateKeys, ProgressSink &gauge);
/// Full path of a report file name that no file has yet; creates the log directory.
QString NextReportFileName();
