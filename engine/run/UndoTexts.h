#pragma once
// What is said about an undo: the question asked before it, a refusal with its reasons, and the
// messages of an undo that failed or whose end nobody can know yet.

#include "engine/run/UndoPlan.h"

#include <QString>
#include <QStringList>

/// The message of an undo that failed: "Ocorreu um erro ao tentar desfazer a unificação."
extern const QString UndoFailureMessage;
/// What an undo whose commit's answer was lost means for the operator.
extern const QString UndoUnknownOutcomeMessage;

/// The question asked before an undo: what it will put back, per table.
QString UndoQuestionText(const UndoPlan &plan);
/// The refusal: every reason, one a line (the first thirty, then how many more).
QString UndoRefusalText(const QStringList &reasons);
