/*
 * Builds record keys from the kind's list in the shared data module, and forwards each change of
 * progress to an optional callback. Both key functions move that list's cursor and throw
 * std::runtime_error, which unify-run's prepare step turns into a failed run before the
 * unification starts.
 */
#include "RunSupport.h"

#include "engine/text/TextRules.h"

#include "Dados.h"

#include <stdexcept>

void ReportingProgress::setProgress(int value)
{
    // The value is stored first, so the callback gets the new progress with the maximum last set
    // (100 if setMaxValue was never called).
    m_progress = value;
    if (onProgress)
        onProgress(m_progress, m_max);
}

QString recordKeyForCode(const KindOfRecord &kind, qint64 code)
{
    db::Query &list = ListOfKind(*DM, kind);
    // The code is matched as text; a miss throws naming the field, the code and the kind.
    if (!list.locateExact(kind.codeField, QString::number(code)))
        throw std::runtime_error(QStringLiteral("no record with %1 = %2 in the list of %3")
                                     .arg(kind.codeField)
                                     .arg(code)
                                     .arg(runKindName(kind))
                                     .toStdString());
    const db::Field description = list.fieldByName(kind.descriptionField);
    return RecordKey(list.fieldByName(kind.codeField).asInteger(), description.asString());
}

QStringList firstRecordKeys(const KindOfRecord &kind, qint64 principalCode, int n)
{
    db::Query &list = ListOfKind(*DM, kind);
    QStringList keys;
    // Stops at the end of the list or at n keys; the principal is skipped, so fewer than n other
    // records makes the check below throw.
    for (list.first(); !list.eof() && keys.size() < n; list.next()) {
        const int code = list.fieldByName(kind.codeField).asInteger();
        if (code != principalCode)
            keys << RecordKey(code, list.fieldByName(kind.descriptionField).asString());
    }
    if (keys.size() < n)
        throw std::runtime_error(QStringLiteral("the list of %1 has only %2 records besides the principal")
                                     .arg(runKindName(kind))
                                     .arg(keys.size())
                                     .toStdString());
    return keys;
}
