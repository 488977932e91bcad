#pragma once
// Statement sets, the unification run and the process-wide state they share. The record keys,
// the text rules and the date and time formats have headers of their own (they need no
// database); they come with this one, so that one include gives the whole engine.

#include "Dados.h"
#include "engine/text/Formats.h"
#include "Statements.h"
#include "engine/text/TextRules.h"
#include "engine/run/Workspace.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <stdexcept>

// ---- Shared state -------------------------------------------------------------------------
/// RecordKey of the principal; empty when none is marked.
extern QString PrincipalKey;
/// RecordKeys of the duplicates, sorted by KeyCollator(); owned by the main window's life.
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
