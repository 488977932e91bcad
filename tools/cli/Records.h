#pragma once
// The records of a unification as the marking workspace would hold them: each one read with
// the list query the window shows for its kind, keyed as the window keys a row, and the
// duplicates in the order the window keeps its marks.

#include "Error.h"
#include "Group.h"
#include "engine/catalog/Kinds.h"

#include <QString>
#include <QStringList>

/// A code that is not a record of the kind, or a list that cannot be read; the message names it.
class RecordError : public Error {
public:
    using Error::Error;
};

/// The principal's key and the duplicates' keys of one unification.
struct MarkedRecords {
    QString principalKey;
    QStringList duplicateKeys; ///< sorted as DuplicateKeys are
};

/// Reads the group's records with the kind's list query (restricted to their codes) in a short
/// transaction of its own, and builds their keys: the code, " - ", the trimmed description.
/// Throws RecordError naming the first code that the list does not hold.
MarkedRecords ReadMarkedRecords(const KindOfRecord &kind, const UnificationGroup &group);

/// Sorts keys as the main window sorts its duplicate marks: the Brazilian Portuguese collation,
/// letter case ignored.
void SortAsDuplicateKeys(QStringList &keys);
