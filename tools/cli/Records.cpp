#include "Records.h"

#include "Dados.h"
#include "ShortTransaction.h"
#include "engine/text/TextRules.h"

#include <QCollator>
#include <QHash>

#include <algorithm>

namespace {

/// The kind's list query, kept whole as a derived table so that exactly the rows the window
/// lists qualify; the server takes the condition on the code into it and reads by the key.
QString listQueryFor(const KindOfRecord &kind, const QList<qint32> &codes)
{
    // Written as the statement sets write the kind's codes.
    const bool quoted = kind.statementSet == StatementSetKind::Lookup;
    QStringList values;
    for (qint32 code : codes)
        values << (quoted ? u'\'' + QString::number(code) + u'\'' : QString::number(code));
    return QStringLiteral("SELECT * FROM (%1) WHERE %2 IN (%3)")
        .arg(kind.listSql(), kind.codeField, values.join(QStringLiteral(", ")));
}

} // namespace

void SortAsDuplicateKeys(QStringList &keys)
{
    const QCollator &collator = KeyCollator();
    std::sort(keys.begin(), keys.end(), [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
}

MarkedRecords ReadMarkedRecords(const KindOfRecord &kind, const UnificationGroup &group)
{
    const QList<qint32> codes = QList<qint32>{group.principal} + group.duplicates;
    QHash<qint32, QString> keys;
    try {
        db::ReadInOwnTransaction(DM->BD, [&](db::Transaction &transaction) {
            db::Query list;
            list.setTransaction(&transaction);
            list.setSql(listQueryFor(kind, codes));
            for (list.open(); !list.eof(); list.next()) {
                const db::Field code = list.fieldByName(kind.codeField);
                // The window keys no row without a code; such a row cannot be one of these.
                if (code.isNull())
                    continue;
                keys.insert(code.asInteger(), RecordKey(code.asInteger(), list.fieldByName(kind.descriptionField).asString()));
            }
            list.close();
        });
    } catch (const db::DbError &e) {
        throw RecordError(QStringLiteral("não foi possível ler a lista de %1: %2").arg(kind.choiceText, e.message()));
    }
    for (qint32 code : codes)
        if (!keys.contains(code))
            throw RecordError(QStringLiteral("o código %1 não é um registro de %2 (%3)")
                                  .arg(code)
                                  .arg(kind.name, kind.choiceText));

    MarkedRecords records;
    records.principalKey = keys.value(group.principal);
    for (qint32 code : group.duplicates)
        records.duplicateKeys << keys.value(code);
    SortAsDuplicateKeys(records.duplicateKeys);
    return records;
}
