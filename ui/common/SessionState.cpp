/*
 * Defines the shared session globals; both confirmation flags start false.
 */
#include "SessionState.h"

QString PrincipalKey;
QStringList DuplicateKeys;
QString LookupTableName;
QString OperatorCode;
QString OperatorName;
bool StartupUnlocked = false;
bool OperatorConfirmed = false;
