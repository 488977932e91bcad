#pragma once
// dismissed: the operator's "Não são duplicidades" decisions, listed or removed.

#include "CliOptions.h"
#include "Secrets.h"

#include "engine/candidates/Dismissals.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

/// The decisions as text: for each its number, date, time, kind and operator, then its records
/// with their names ("(não existe mais)" for a record gone since) and, for a record set apart
/// from its group, the word that says so.
QString DismissalsText(const QList<Dismissal> &decisions, const QHash<qint32, QString> &names,
                       const QHash<qint32, QString> &operators);
/// The same for scripts.
QJsonObject DismissalsJson(const QList<Dismissal> &decisions, const QHash<qint32, QString> &names,
                           const QHash<qint32, QString> &operators);

/// Lists the decisions (of one kind with --kind); changes nothing.
int RunDismissedListCommand(const CliRequest &request, SecretReader &secrets);
/// Removes one decision after the operator's confirmation.
int RunDismissedRemoveCommand(const CliRequest &request, SecretReader &secrets);
