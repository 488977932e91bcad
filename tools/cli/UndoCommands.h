#pragma once
// The sub-commands around the journal: undoing a unification, and listing the runs with
// whether each can still be undone.

#include "CliOptions.h"
#include "Secrets.h"

/// Undoes the unification whose report file is named, after the same authentication as unify,
/// and prints the undo's own report file; a refusal prints every reason and changes nothing.
int RunUndoCommand(const CliRequest &request, SecretReader &secrets);
/// Lists the history's runs (date, time, kind, operator, report file when known) and whether
/// each can still be undone; changes nothing.
int RunHistoryCommand(const CliRequest &request, SecretReader &secrets);
