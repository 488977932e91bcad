#pragma once
// The last question before a unification: who stays, who goes, and for how long the run can be
// undone. Pure text, so that it is built and tested without a window or a database.

#include <QString>
#include <QStringList>

/// Duplicates named one by one in the question; the rest are counted ("e mais N").
constexpr int QuestionListedDuplicates = 10;

/// The question asked before a unification: the principal and the duplicates by their keys (the
/// first QuestionListedDuplicates, then how many more), then how long the run can be undone from
/// the history: retentionDays, or at any time when journals are kept for ever (0).
QString UnifyQuestionText(const QString &principalKey, const QStringList &duplicateKeys, int retentionDays);
