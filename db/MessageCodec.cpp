/*
 * Moves values between the client's message buffers and program values. columnsOf turns a
 * statement's message metadata into Column descriptions, each with the offsets of its slot and
 * null flag and a field type chosen from its SQL type. convertForColumn checks a caller's value
 * against one such column and brings it to the form that column holds, throwing DbError when it
 * cannot. writeToMessage stores such a converted value at the column's offsets; besides the flag,
 * it checks only the ranges of integer slots and otherwise relies on the conversion done before
 * it. Text goes through the Windows-1252 codec in both directions.
 */
#include "MessageCodec.h"

#include "FbClient.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Firebird;

namespace db::detail {

namespace {

DbError conversionError(const QVariant &value, const QString &kind) {
    return DbError(QStringLiteral("'%1' is not a valid %2 value").arg(value.toString(), kind));
}

bool isNumberType(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Accepts decimal text, finite whole floating values, other numeric types and Bool; any other
// type, such as a date, leaves ok false and throws. The range check follows, so "40000" for a
// 16-bit column fails with "between -32768 and 32767".
qint64 toWholeNumber(const QVariant &value, qint64 low, qint64 high) {
    bool ok = false;
    qint64 n = 0;
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        // Decimal text becomes the number; empty or anything else cannot be a number.
        n = value.toString().toLongLong(&ok, 10);
    } else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
        // 9.2e18 lies below 2^63 (about 9.22e18), so the cast to qint64 below cannot overflow; 3.0
        // passes as 3, while 3.5 fails as not whole.
        ok = std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18;
        n = ok ? static_cast<qint64>(d) : 0;
    } else if (isNumberType(value) || value.typeId() == QMetaType::Bool) {
        n = value.toLongLong(&ok);
    }
    if (!ok)
        throw conversionError(value, QStringLiteral("integer"));
    if (n < low || n > high)
        throw DbError(QStringLiteral("%1 is not a valid value: it must be between %2 and %3")
                          .arg(n)
                          .arg(low)
                          .arg(high));
    return n;
}

} // namespace

// Produces one Column per message field, in the metadata's order. Any failing client call throws
// through the Status.
std::vector<Column> columnsOf(IMessageMetadata *meta) {
    fb::Status st;
    std::vector<Column> columns;
    const unsigned count = meta->getCount(&st);
    columns.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        Column c;
        const char *alias = meta->getAlias(&st, i);
        c.name = fb::decodeText(alias, static_cast<qsizetype>(qstrlen(alias)));
        // An empty alias falls back to the field's own name.
        if (c.name.isEmpty()) {
            const char *field = meta->getField(&st, i);
            c.name = fb::decodeText(field, static_cast<qsizetype>(qstrlen(field)));
        }
        // Clearing the low bit drops the client's nullable marker, so a nullable column and a
        // required one map to the same SQL type.
        c.sqlType = meta->getType(&st, i) & ~1u;
        c.subType = meta->getSubType(&st, i);
        c.scale = meta->getScale(&st, i);
        c.length = meta->getLength(&st, i);
        c.offset = meta->getOffset(&st, i);
        c.nullOffset = meta->getNullOffset(&st, i);
        // An integer storage type with a negative scale holds a fixed-point value and becomes
        // Numeric; a blob of subtype 1 is text and becomes Memo.
        switch (c.sqlType) {
        case SQL_SHORT:
            c.type = c.scale < 0 ? FieldType::Numeric : FieldType::SmallInt;
            break;
        case SQL_LONG:
            c.type = c.scale < 0 ? FieldType::Numeric : FieldType::Integer;
            break;
        case SQL_INT64:
            c.type = c.scale < 0 ? FieldType::Numeric : FieldType::BigInt;
            break;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            c.type = FieldType::Double;
            break;
        case SQL_TEXT:
        case SQL_VARYING:
            c.type = FieldType::Text;
            break;
        case SQL_TYPE_DATE:
            c.type = FieldType::Date;
            break;
        case SQL_TYPE_TIME:
            c.type = FieldType::Time;
            break;
        case SQL_TIMESTAMP:
            c.type = FieldType::Timestamp;
            break;
        case SQL_BLOB:
            c.type = c.subType == 1 ? FieldType::Memo : FieldType::Other;
            break;
        default:
            c.type = FieldType::Other;
            break;
        }
        columns.push_back(c);
    }
    return columns;
}

// The result is what writeToMessage expects for the column's SQL type: int, qlonglong, double,
// QString, QDate, QTime, QDateTime, bool or QByteArray. An invalid result means NULL.
QVariant convertForColumn(const Column &column, const QVariant &value) {
    // An invalid QVariant is NULL; an empty text is a value (and not a number).
    if (value.isNull())
        return {};
    switch (column.type) {
    case FieldType::SmallInt:
        return static_cast<int>(
            toWholeNumber(value, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()));
    case FieldType::Integer:
        return static_cast<int>(
            toWholeNumber(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
    case FieldType::BigInt:
        return static_cast<qlonglong>(
            toWholeNumber(value, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()));
    case FieldType::Numeric:
    case FieldType::Double: {
        bool ok = false;
        const double d =
            value.typeId() == QMetaType::QString ? value.toString().toDouble(&ok) : value.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            throw conversionError(value, QStringLiteral("floating point"));
        return d;
    }
    case FieldType::Text: {
        const QString text = value.toString();
        // The limit counts encoded bytes against the slot's length, so with a length of 50 a
        // 51-character text throws.
        if (fb::encodeText(text).size() > static_cast<qsizetype>(column.length))
            throw DbError(QStringLiteral("Text of %1 characters does not fit column %2 of %3 characters")
                              .arg(text.size())
                              .arg(column.name)
                              .arg(column.length));
        return text;
    }
    // Only a QDate, the date of a QDateTime or ISO "YYYY-MM-DD" text gives a valid date; any other
    // type stays invalid and throws.
    case FieldType::Date: {
        QDate d;
        if (value.typeId() == QMetaType::QDate)
            d = value.toDate();
        else if (value.typeId() == QMetaType::QDateTime)
            d = value.toDateTime().date();
        else if (value.typeId() == QMetaType::QString)
            d = QDate::fromString(value.toString(), Qt::ISODate);
        if (!d.isValid())
            throw conversionError(value, QStringLiteral("date"));
        return d;
    }
    // Text must be ISO time, optionally with milliseconds; other types throw.
    case FieldType::Time: {
        QTime t;
        if (value.typeId() == QMetaType::QTime)
            t = value.toTime();
        else if (value.typeId() == QMetaType::QDateTime)
            t = value.toDateTime().time();
        else if (value.typeId() == QMetaType::QString)
            t = QTime::fromString(value.toString(), Qt::ISODateWithMs);
        if (!t.isValid())
            throw conversionError(value, QStringLiteral("time"));
        return t;
    }
    // A bare QDate becomes the start of that day.
    case FieldType::Timestamp: {
        QDateTime dt;
        if (value.typeId() == QMetaType::QDateTime)
            dt = value.toDateTime();
        else if (value.typeId() == QMetaType::QDate)
            dt = value.toDate().startOfDay();
        else if (value.typeId() == QMetaType::QString)
            dt = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
        if (!dt.isValid())
            throw conversionError(value, QStringLiteral("date and time"));
        return dt;
    }
    // Bytes are read as Windows-1252; any other value is taken as its text form.
    case FieldType::Memo:
        return value.typeId() == QMetaType::QByteArray ? QVariant(fb::decodeText(value.toByteArray()))
                                                       : QVariant(value.toString());
    // Only booleans and non-text blobs can be assigned here; any other unmapped SQL type throws.
    case FieldType::Other:
        if (column.sqlType == SQL_BOOLEAN)
            return value.toBool();
        if (column.sqlType == SQL_BLOB)
            return value.toByteArray();
        throw DbError(QStringLiteral("Column %1 cannot be assigned").arg(column.name));
    }
    return {};
}

// The null flag is -1 for NULL and 0 otherwise. For NULL the data slot is left as it was.
void writeToMessage(const Column &column, unsigned char *message, const QVariant &value) {
    unsigned char *slot = message + column.offset;
    store<qint16>(message + column.nullOffset, value.isNull() ? -1 : 0);
    if (value.isNull())
        return;
    switch (column.sqlType) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        qint64 n = 0;
        // The value is multiplied by ten to the power of the scale's magnitude and rounded, so
        // 12.5 at scale -2 is stored as 1250.
        if (column.scale < 0) {
            const double scaled =
                std::round(value.toDouble() * static_cast<double>(powerOfTen(-column.scale)));
            if (!(std::fabs(scaled) < 9.2e18))
                throw DbError(QStringLiteral("Arithmetic overflow in column %1").arg(column.name));
            n = static_cast<qint64>(scaled);
        } else {
            n = value.toLongLong();
        }
        // Both the scaled and the unscaled integers are checked here against the width of their
        // slot.
        if (column.sqlType == SQL_SHORT) {
            if (n < std::numeric_limits<qint16>::min() || n > std::numeric_limits<qint16>::max())
                throw DbError(QStringLiteral("Arithmetic overflow in column %1").arg(column.name));
            store<qint16>(slot, static_cast<qint16>(n));
        } else if (column.sqlType == SQL_LONG) {
            if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
                throw DbError(QStringLiteral("Arithmetic overflow in column %1").arg(column.name));
            store<qint32>(slot, static_cast<qint32>(n));
        } else {
            store<qint64>(slot, n);
        }
        break;
    }
    case SQL_FLOAT:
        store<float>(slot, static_cast<float>(value.toDouble()));
        break;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        store<double>(slot, value.toDouble());
        break;
    case SQL_TYPE_DATE:
        // A date is stored as its day count after IscDateEpoch.
        store<ISC_DATE>(slot, static_cast<ISC_DATE>(value.toDate().toJulianDay() - IscDateEpoch));
        break;
    case SQL_TYPE_TIME:
        // Time is stored in ten-thousandths of a second: 00:00:01.500 is 1500 ms, stored as 15000.
        store<ISC_TIME>(slot, static_cast<ISC_TIME>(value.toTime().msecsSinceStartOfDay()) * 10u);
        break;
    // A timestamp stores its date in the first four bytes and its time in the next four, in the
    // same units as above.
    case SQL_TIMESTAMP: {
        const QDateTime dt = value.toDateTime();
        store<ISC_DATE>(slot, static_cast<ISC_DATE>(dt.date().toJulianDay() - IscDateEpoch));
        store<ISC_TIME>(slot + 4, static_cast<ISC_TIME>(dt.time().msecsSinceStartOfDay()) * 10u);
        break;
    }
    case SQL_BOOLEAN:
        *slot = value.toBool() ? 1 : 0;
        break;
    // CHAR slots have a fixed width: longer bytes are cut at column.length, and shorter ones are
    // padded with spaces, so "AB" in a CHAR(5) becomes "AB" followed by three spaces.
    case SQL_TEXT: {
        const QByteArray bytes = fb::encodeText(value.toString());
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(bytes.size()), column.length);
        std::memcpy(slot, bytes.constData(), n);
        std::memset(slot + n, ' ', column.length - n);
        break;
    }
    // VARCHAR slots take a 16-bit byte count, then the bytes. Bytes past the count are not
    // cleared.
    case SQL_VARYING: {
        const QByteArray bytes = fb::encodeText(value.toString());
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(bytes.size()), column.length);
        store<quint16>(slot, static_cast<quint16>(n));
        std::memcpy(slot + 2, bytes.constData(), n);
        break;
    }
    // Any other SQL type, blobs included, gets only its null flag here.
    default:
        break;
    }
}

} // namespace db::detail
