/*
 * Answers the engine's window-side calls without a screen and builds record keys from the kind's
 * list in the shared data module. Each message box is kept in m_messages and echoed to stderr, and
 * each progress change goes to an optional callback. Both key functions move the cursor of that
 * list as they search, and both throw std::runtime_error when the list cannot supply what was
 * asked.
 */
#include "HeadlessWorkspace.h"

#include "Dados.h"
#include "engine/run/Funcoes.h"

#include <cstdio>
#include <stdexcept>

int HeadlessWorkspace::messageBox(const QString &text, const QString &caption, unsigned flags)
{
    const QString line = caption + QStringLiteral(": ") + text;
    m_messages << line;
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
    // The box answers itself, Yes when the flags ask a yes/no question and OK otherwise, so a run
    // never waits for a person.
    return (flags & mb::YesNo) ? mb::IdYes : mb::IdOk;
}

void ReportingProgress::setProgress(int value)
{
    m_progress = value;
    if (onProgress)
        onProgress(m_progress, m_max);
}

QString recordKeyForCode(const KindOfRecord &kind, qint64 code)
{
    db::Query &list = ListOfKind(*DM, kind);
    // The code is matched as text, so 7 is sought as "7"; on a miss the message names the field,
    // the code and the kind's command-line name.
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
    // Walks from the first row and stops at the end of the list or once n keys are gathered.
    for (list.first(); !list.eof() && keys.size() < n; list.next()) {
        const int code = list.fieldByName(kind.codeField).asInteger();
        // The principal is skipped, so n keys may take n + 1 rows; finding fewer than n leads to
        // the throw below.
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
