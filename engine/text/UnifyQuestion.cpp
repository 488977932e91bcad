// The last question before a unification.

#include "engine/text/UnifyQuestion.h"

#include <algorithm>

// Appends, in order: the fixed question, the principal's key, a heading, the first keys, a count
// of the rest, a blank line and the retention sentence. Only exactly one duplicate takes the
// singular heading; an empty list gets the plural one and no key lines. Example: 13 duplicates
// list the first 10 and then "e mais 3".
QString UnifyQuestionText(const QString &principalKey, const QStringList &duplicateKeys, int retentionDays)
{
    QString text = QStringLiteral("Tem certeza que deseja unificar os registros marcados como DUPLICIDADE ao "
                                  "PRINCIPAL?\n\n");
    text += QStringLiteral("Principal:\n   %1\n").arg(principalKey);
    text += duplicateKeys.size() == 1 ? QStringLiteral("Duplicidade:\n") : QStringLiteral("Duplicidades:\n");
    const qsizetype listed = std::min<qsizetype>(duplicateKeys.size(), QuestionListedDuplicates);
    for (qsizetype i = 0; i < listed; ++i)
        text += QStringLiteral("   %1\n").arg(duplicateKeys.at(i));
    if (duplicateKeys.size() > listed)
        text += QStringLiteral("   e mais %1\n").arg(duplicateKeys.size() - listed);
    // A negative retentionDays falls into the first branch below, the same as 0.
    text += u'\n';
    // The journal of a run is removed after the days of retention; with none it stays.
    if (retentionDays <= 0)
        text += QStringLiteral("A unificação poderá ser desfeita no histórico de unificações a qualquer momento.");
    else if (retentionDays == 1)
        text += QStringLiteral("A unificação poderá ser desfeita no histórico de unificações durante 1 dia.");
    else
        text += QStringLiteral("A unificação poderá ser desfeita no histórico de unificações durante %1 dias.")
                    .arg(retentionDays);
    return text;
}
