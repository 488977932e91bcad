// The state that the workspace, the confirmation dialog and the unification run share for the
// whole life of the program.

#include "engine/run/Funcoes.h"

QString PrincipalKey;
QStringList DuplicateKeys;
QString LookupTableName;
QString OperatorCode;
QString OperatorName;
bool StartupUnlocked = false;
bool OperatorConfirmed = false;

namespace {
Workspace *currentWorkspace = nullptr;
} // namespace

Workspace *CurrentWorkspace()
{
    return currentWorkspace;
}

void SetCurrentWorkspace(Workspace *w)
{
    currentWorkspace = w;
}
