#pragma once
// What the journals of unifications promise about committed data, checked from the outside:
// a journal exists exactly for each unification's history row, whole, and an undone journal
// has its undo's history row.

#include "Footprint.h"

#include <QString>
#include <QStringList>

/// The journal's state of the unification whose report file is named (without its directory):
/// 'A' open, 'D' undone; a null QChar when there is none.
QChar journalState(const RowsFunction &rows, const QString &reportFile);

/// Every broken promise found, one line each; empty when the journals and the history agree:
/// each history row of a unification is tied (date, time, letter, SHA-256 of its UNI_LOG) to
/// exactly one journal holding all its items, each undo's row to one undo journal, and every
/// journal to its history row.
QStringList journalInconsistencies(const RowsFunction &rows);
