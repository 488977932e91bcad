// The history table as the runs write and read it.

#include "engine/run/HistoryRow.h"

#include "engine/run/Report.h"
#include "engine/text/TextRules.h"

#include "DataAccess.h"
#include "HostTables.h"
#include "RawStatement.h"
#include "ShortTransaction.h"
#include "Statements.h"

#include <QCryptographicHash>

#include <limits>

namespace {

db::RawParameter dateParameter(const QDate &date)
{
    return db::RawParameter::text(date.toString(Qt::ISODate));
}

db::RawParameter timeParameter(const QTime &time)
{
    return db::RawParameter::text(time.toString(QStringLiteral("HH:mm:ss.zzz")));
}

QString trimmedRight(QString text)
{
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1) == u' ')
        --n;
    text.truncate(n);
    return text;
}

/// A history row's UNI_LOG bytes as the run wrote them. A history table made elsewhere may keep
/// the report in fixed text, which comes back padded with blanks; a report ends with CR LF, so
/// blanks at its end are never its own.
QByteArray unpadded(QByteArray bytes)
{
    qsizetype n = bytes.size();
    while (n > 0 && bytes.at(n - 1) == ' ')
        --n;
    bytes.truncate(n);
    return bytes;
}

} // namespace

void EnsureHistoryTable(db::Connection &connection)
{
    if (TableExists(connection, host::UNIFICACAO))
        return;
    db::Transaction create(&connection);
    for (const QString &statement : BuildHistoryTableScript())
        db::ExecuteCounted(create, statement);
    create.commit();
}

qint16 HistoryOperatorCode(const Operator &confirmedBy)
{
    qint64 value = 0;
    if (!ParseWholeNumber(confirmedBy.code, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max(),
                          value))
        throw RunError(QStringLiteral("o código do operador \"%1\" não é um número inteiro pequeno, como o histórico "
                                      "o guarda")
                           .arg(confirmedBy.code));
    return static_cast<qint16>(value);
}

HistoryLink AppendHistoryRow(db::Transaction &transaction, const QDateTime &when, qint16 operatorCode,
                             const QString &report, const QString &letter)
{
    db::RawStatement insert(transaction, QStringLiteral("INSERT INTO UNIFICACAO (UNI_DATA, UNI_HORA, USU_CODIGO, "
                                                        "UNI_LOG, UNI_TABELA) VALUES (?, ?, ?, ?, ?)"));
    const QByteArray bytes = ReportBytes(report);
    // A blob takes the bytes as they are, whatever its sub-type; a text column takes the text,
    // which the connection sends as the same Windows-1252 bytes.
    const bool blob = insert.parameterTypes().at(3).isBlob();
    insert.execute({dateParameter(when.date()), timeParameter(when.time()), db::RawParameter::bigInt(operatorCode),
                    blob ? db::RawParameter{{}, db::RawValue::of(bytes)} : db::RawParameter::text(report),
                    db::RawParameter::text(letter)});
    return {when.date(), when.time(), letter, bytes, operatorCode};
}

HistoryLink HistoryLinkOf(const db::Dataset &history)
{
    HistoryLink link;
    link.date = history.fieldByName(QStringLiteral("UNI_DATA")).value().toDate();
    link.time = history.fieldByName(QStringLiteral("UNI_HORA")).value().toTime();
    link.letter = history.fieldByName(QStringLiteral("UNI_TABELA")).asString().trimmed();
    const QVariant log = history.fieldByName(QStringLiteral("UNI_LOG")).value();
    link.log = unpadded(log.typeId() == QMetaType::QByteArray ? log.toByteArray() : ReportBytes(log.toString()));
    link.operatorCode = history.fieldByName(QStringLiteral("USU_CODIGO")).value().toInt();
    return link;
}

QString LogDigest(const QByteArray &logBytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(logBytes, QCryptographicHash::Sha256).toHex());
}

std::optional<QByteArray> HistoryLogOf(db::Transaction &transaction, const QDate &date, const QTime &time,
                                       const QString &letter, const QString &digest)
{
    db::RawStatement select(transaction, QStringLiteral("SELECT UNI_LOG FROM UNIFICACAO WHERE UNI_DATA = ? AND "
                                                        "UNI_HORA = ? AND UNI_TABELA = ?"));
    for (const db::RawRow &row :
         select.fetchAll({dateParameter(date), timeParameter(time), db::RawParameter::text(letter)}))
        if (!row.at(0).null && LogDigest(unpadded(row.at(0).bytes)) == digest)
            return unpadded(row.at(0).bytes);
    return std::nullopt;
}

bool HistoryHoldsReport(db::Connection &connection, const QString &text)
{
    // Read the history as it is committed now: a browsing snapshot may be older than the commit
    // in question.
    return db::ReadInOwnTransaction(connection, [&](db::Transaction &check) {
        db::Query history;
        history.setTransaction(&check);
        history.setSql(QStringLiteral("SELECT UNI_LOG FROM UNIFICACAO"));
        history.open();
        const int column = history.fieldIndex(QStringLiteral("UNI_LOG"));
        const db::FieldType type = history.fieldType(column);
        // A history table made elsewhere may keep the report in fixed text, which comes back
        // padded with blanks, or in a binary blob, which holds its bytes.
        const QString held = type == db::FieldType::Text ? trimmedRight(text) : text;
        const QByteArray legacyBytes = text.toUtf8();
        bool found = false;
        for (; !history.eof() && !found; history.next()) {
            const db::Field log = history.field(column);
            if (log.isNull())
                continue;
            if (type == db::FieldType::Text)
                found = trimmedRight(log.asString()) == held;
            else
                // Earlier versions wrote a binary blob as UTF-8; a report pending since then is
                // recognised by those bytes too.
                found = log.asString() == held
                    || (type == db::FieldType::Other && log.value().toByteArray() == legacyBytes);
        }
        history.close();
        return found;
    });
}
