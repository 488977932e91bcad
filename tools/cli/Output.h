#pragma once
// What the program prints: tables and messages for people, JSON for scripts.

#include "Runner.h"

#include <QJsonObject>
#include <QString>

/// A line (or lines) on standard output / standard error, in the terminal's encoding.
void PrintOut(const QString &text);
void PrintErr(const QString &text);
/// The object as one JSON document on standard output (UTF-8).
void PrintJson(const QJsonObject &object);

/// The impact as a table per duplicate (table, column, action, rows), the totals and the
/// uncovered references.
QString ImpactText(const ImpactOutcome &outcome);
/// The same for scripts.
QJsonObject ImpactJson(const ImpactOutcome &outcome);
/// A run: its keys, the report file or the error.
QJsonObject RunJson(const RunOutcome &outcome);
/// The marks of a run in one line: "3 - BRASILEIRA <- 7 - BRASILEIRO, 9 - BRASIL".
QString MarksText(const QString &principalKey, const QStringList &duplicateKeys);
