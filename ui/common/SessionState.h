#pragma once
// What the windows share for the whole life of the program: the marks of the main window, the
// operator the confirmation dialog found, and the two flags of the confirmation. The engine
// reads none of it: a window hands what a run needs over in its request.

#include <QString>
#include <QStringList>

/// RecordKey of the principal; empty when none is marked.
extern QString PrincipalKey;
/// RecordKeys of the duplicates, sorted by KeyCollator().
extern QStringList DuplicateKeys;
/// Host table of the lookup kind (or products) last loaded into the main window's lookup list:
/// "CONHECI", "NACIONAL", "PRODSERV", "PROFISS"; switching to persons leaves it as it is.
extern QString LookupTableName;
/// Code (decimal text) and trimmed name of the last operator the confirmation dialog found.
extern QString OperatorCode;
extern QString OperatorName;
/// Set once when the start-up support code is accepted.
extern bool StartupUnlocked;
/// Set by an accepted confirmation; tested and cleared by the command that asked for it.
extern bool OperatorConfirmed;
