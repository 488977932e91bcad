#pragma once
// The three sub-commands, from an accepted command line to the exit code.

#include "CliOptions.h"
#include "Secrets.h"

#include <QStringList>

/// The short names of the kinds, in the chooser's order: pessoa, empresa, ...
QStringList KindNames();
/// Prints the impact of one group; changes nothing.
int RunImpactCommand(const CliRequest &request, SecretReader &secrets);
/// Runs one unification and prints the report file's name.
int RunUnifyCommand(const CliRequest &request, SecretReader &secrets);
/// Runs (or, with --dry-run, counts) every line of a batch file, then prints a summary.
int RunBatchCommand(const CliRequest &request, SecretReader &secrets);
