#include "RowStore.h"

#include "FbClient.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

using namespace Firebird;

namespace db::detail {

namespace {

constexpr std::size_t ChunkSize = 256 * 1024;
// ISC_DATE counts days from 17 November 1858, Julian day 2400001.
constexpr qint64 IscDateEpoch = 2400001;

bool isVariable(unsigned sqlType) {
    return sqlType == SQL_TEXT || sqlType == SQL_VARYING;
}

// Bytes a non-null value occupies in a packed row when its size does not depend on the value.
std::size_t fixedSize(const Column &c) {
    switch (c.sqlType) {
    case SQL_SHORT:
        return 2;
    case SQL_LONG:
    case SQL_FLOAT:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
        return 4;
    case SQL_INT64:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
    case SQL_TIMESTAMP:
        return 8;
    case SQL_BOOLEAN:
        return 1;
    case SQL_BLOB:
        return sizeof(quint32);
    default:
        return c.length;
    }
}

template <typename T> T load(const unsigned char *p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> void store(unsigned char *p, T v) {
    std::memcpy(p, &v, sizeof v);
}

std::size_t putVarint(unsigned char *p, std::size_t v) {
    std::size_t n = 0;
    while (v >= 0x80) {
        p[n++] = static_cast<unsigned char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    p[n++] = static_cast<unsigned char>(v);
    return n;
}

std::size_t getVarint(const unsigned char *p, std::size_t &v) {
    v = 0;
    std::size_t n = 0;
    int shift = 0;
    for (;;) {
        const unsigned char b = p[n++];
        v |= static_cast<std::size_t>(b & 0x7F) << shift;
        if (!(b & 0x80))
            return n;
        shift += 7;
    }
}

qint64 scaledInteger(const Column &c, const unsigned char *p) {
    switch (c.sqlType) {
    case SQL_SHORT:
        return load<qint16>(p);
    case SQL_LONG:
        return load<qint32>(p);
    default:
        return load<qint64>(p);
    }
}

qint64 powerOfTen(int exponent) {
    qint64 v = 1;
    for (int i = 0; i < exponent; ++i)
        v *= 10;
    return v;
}

QString decimalText(qint64 value, int scale) {
    if (scale >= 0)
        return QString::number(value * powerOfTen(scale));
    const int digits = -scale;
    const bool negative = value < 0;
    // Unsigned so that the most negative value has a magnitude too.
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(value) : static_cast<quint64>(value);
    QString s = QString::number(magnitude).rightJustified(digits + 1, u'0');
    s.insert(s.size() - digits, u'.');
    return negative ? u'-' + s : s;
}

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

qint64 toWholeNumber(const QVariant &value, qint64 low, qint64 high) {
    bool ok = false;
    qint64 n = 0;
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        // Decimal text becomes the number; empty or anything else cannot be a number.
        n = value.toString().toLongLong(&ok, 10);
    } else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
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

// How each Windows-1252 byte compares in an upper-cased search: its one upper-case character,
// or none when its upper case is more than one character ('ß' gives "SS"), and whether it
// decodes to a blank. Filled from the same decoder and toUpper() that the plain comparison
// uses, so that comparing bytes through it gives the same answer as comparing the texts.
struct UpperCaseTable {
    std::array<char16_t, 256> upper{};
    std::array<bool, 256> single{};
    std::array<bool, 256> blank{};
};

const UpperCaseTable &upperCaseTable() {
    static const UpperCaseTable table = [] {
        UpperCaseTable t;
        for (int i = 0; i < 256; ++i) {
            const auto b = static_cast<std::size_t>(i);
            const char byte = static_cast<char>(i);
            const QString decoded = fb::decodeText(&byte, 1);
            const QString upper = decoded.toUpper();
            t.single[b] = upper.size() == 1 && !upper.at(0).isSurrogate();
            t.upper[b] = t.single[b] ? upper.at(0).unicode() : u'\0';
            t.blank[b] = decoded == u" ";
        }
        return t;
    }();
    return table;
}

} // namespace

int Column::size() const {
    return (sqlType == SQL_TEXT || sqlType == SQL_VARYING) ? static_cast<int>(length) : 0;
}

std::vector<Column> columnsOf(const void *metadata) {
    auto *meta = static_cast<IMessageMetadata *>(const_cast<void *>(metadata));
    fb::Status st;
    std::vector<Column> columns;
    const unsigned count = meta->getCount(&st);
    columns.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        Column c;
        const char *alias = meta->getAlias(&st, i);
        c.name = fb::decodeText(alias, static_cast<qsizetype>(qstrlen(alias)));
        if (c.name.isEmpty()) {
            const char *field = meta->getField(&st, i);
            c.name = fb::decodeText(field, static_cast<qsizetype>(qstrlen(field)));
        }
        c.sqlType = meta->getType(&st, i) & ~1u;
        c.subType = meta->getSubType(&st, i);
        c.scale = meta->getScale(&st, i);
        c.length = meta->getLength(&st, i);
        c.offset = meta->getOffset(&st, i);
        c.nullOffset = meta->getNullOffset(&st, i);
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
        if (fb::encodeText(text).size() > static_cast<qsizetype>(column.length))
            throw DbError(QStringLiteral("Text of %1 characters does not fit column %2 of %3 characters")
                              .arg(text.size())
                              .arg(column.name)
                              .arg(column.length));
        return text;
    }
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
    case FieldType::Memo:
        return value.typeId() == QMetaType::QByteArray ? QVariant(fb::decodeText(value.toByteArray()))
                                                       : QVariant(value.toString());
    case FieldType::Other:
        if (column.sqlType == SQL_BOOLEAN)
            return value.toBool();
        if (column.sqlType == SQL_BLOB)
            return value.toByteArray();
        throw DbError(QStringLiteral("Column %1 cannot be assigned").arg(column.name));
    }
    return {};
}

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
        if (column.scale < 0) {
            const double scaled =
                std::round(value.toDouble() * static_cast<double>(powerOfTen(-column.scale)));
            if (!(std::fabs(scaled) < 9.2e18))
                throw DbError(QStringLiteral("Arithmetic overflow in column %1").arg(column.name));
            n = static_cast<qint64>(scaled);
        } else {
            n = value.toLongLong();
        }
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
        store<ISC_DATE>(slot, static_cast<ISC_DATE>(value.toDate().toJulianDay() - IscDateEpoch));
        break;
    case SQL_TYPE_TIME:
        store<ISC_TIME>(slot, static_cast<ISC_TIME>(value.toTime().msecsSinceStartOfDay()) * 10u);
        break;
    case SQL_TIMESTAMP: {
        const QDateTime dt = value.toDateTime();
        store<ISC_DATE>(slot, static_cast<ISC_DATE>(dt.date().toJulianDay() - IscDateEpoch));
        store<ISC_TIME>(slot + 4, static_cast<ISC_TIME>(dt.time().msecsSinceStartOfDay()) * 10u);
        break;
    }
    case SQL_BOOLEAN:
        *slot = value.toBool() ? 1 : 0;
        break;
    case SQL_TEXT: {
        const QByteArray bytes = fb::encodeText(value.toString());
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(bytes.size()), column.length);
        std::memcpy(slot, bytes.constData(), n);
        std::memset(slot + n, ' ', column.length - n);
        break;
    }
    case SQL_VARYING: {
        const QByteArray bytes = fb::encodeText(value.toString());
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(bytes.size()), column.length);
        store<quint16>(slot, static_cast<quint16>(n));
        std::memcpy(slot + 2, bytes.constData(), n);
        break;
    }
    default:
        break;
    }
}

RowStore::RowStore() = default;
RowStore::~RowStore() = default;

void RowStore::reset(std::vector<Column> columns) {
    m_columns = std::move(columns);
    m_chunks.clear();
    m_chunkSizes.clear();
    m_chunkUsed = 0;
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_blobs.clear();
    m_blobs.shrink_to_fit();
}

unsigned char *RowStore::reserve(std::size_t bytes) {
    if (m_chunks.empty() || m_chunkUsed + bytes > m_chunkSizes.back()) {
        const std::size_t size = std::max(ChunkSize, bytes);
        m_chunks.push_back(std::make_unique<unsigned char[]>(size));
        m_chunkSizes.push_back(size);
        m_chunkUsed = 0;
    }
    unsigned char *p = m_chunks.back().get() + m_chunkUsed;
    m_chunkUsed += bytes;
    return p;
}

void RowStore::append(const unsigned char *message, const BlobReader &readBlob) {
    const std::size_t count = m_columns.size();
    const std::size_t bitmap = (count + 7) / 8;
    // Worst case: every value present at full length with its length prefix.
    std::size_t worst = bitmap;
    for (const Column &c : m_columns)
        worst += isVariable(c.sqlType) ? c.length + 5 : fixedSize(c);
    m_scratch.assign(worst, 0);
    unsigned char *out = m_scratch.data();
    std::size_t used = bitmap;

    for (std::size_t i = 0; i < count; ++i) {
        const Column &c = m_columns[i];
        if (load<qint16>(message + c.nullOffset) != 0) {
            out[i / 8] = static_cast<unsigned char>(out[i / 8] | (1u << (i % 8)));
            continue;
        }
        const unsigned char *slot = message + c.offset;
        if (c.sqlType == SQL_TEXT) {
            std::size_t n = c.length;
            while (n > 0 && slot[n - 1] == ' ')
                --n;
            used += putVarint(out + used, n);
            std::memcpy(out + used, slot, n);
            used += n;
        } else if (c.sqlType == SQL_VARYING) {
            const std::size_t n = std::min<std::size_t>(load<quint16>(slot), c.length);
            used += putVarint(out + used, n);
            std::memcpy(out + used, slot + 2, n);
            used += n;
        } else if (c.sqlType == SQL_BLOB) {
            m_blobs.push_back(readBlob(static_cast<int>(i), slot));
            store<quint32>(out + used, static_cast<quint32>(m_blobs.size() - 1));
            used += sizeof(quint32);
        } else {
            const std::size_t n = fixedSize(c);
            std::memcpy(out + used, slot, n);
            used += n;
        }
    }
    unsigned char *row = reserve(used);
    std::memcpy(row, out, used);
    m_rows.push_back(row);
}

const unsigned char *RowStore::find(int row, int column) const {
    const unsigned char *p = m_rows[static_cast<std::size_t>(row)];
    const auto isNullBit = [p](std::size_t i) { return (p[i / 8] >> (i % 8)) & 1u; };
    const auto target = static_cast<std::size_t>(column);
    if (isNullBit(target))
        return nullptr;
    const unsigned char *q = p + (m_columns.size() + 7) / 8;
    for (std::size_t i = 0; i < target; ++i) {
        if (isNullBit(i))
            continue;
        const Column &c = m_columns[i];
        if (isVariable(c.sqlType)) {
            std::size_t n = 0;
            q += getVarint(q, n);
            q += n;
        } else {
            q += fixedSize(c);
        }
    }
    return q;
}

bool RowStore::isNull(int row, int column) const {
    const unsigned char *p = m_rows[static_cast<std::size_t>(row)];
    const auto i = static_cast<std::size_t>(column);
    return (p[i / 8] >> (i % 8)) & 1u;
}

bool RowStore::integer(int row, int column, qint64 &out) const {
    const Column &c = m_columns[static_cast<std::size_t>(column)];
    if (c.scale != 0 || (c.sqlType != SQL_SHORT && c.sqlType != SQL_LONG && c.sqlType != SQL_INT64))
        return false;
    const unsigned char *p = find(row, column);
    if (!p)
        return false;
    out = scaledInteger(c, p);
    return true;
}

QVariant RowStore::value(int row, int column) const {
    const Column &c = m_columns[static_cast<std::size_t>(column)];
    const unsigned char *p = find(row, column);
    if (!p)
        return {};
    switch (c.sqlType) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        const qint64 n = scaledInteger(c, p);
        if (c.scale < 0)
            return static_cast<double>(n) / static_cast<double>(powerOfTen(-c.scale));
        if (c.sqlType == SQL_INT64)
            return static_cast<qlonglong>(n * powerOfTen(c.scale));
        return static_cast<int>(n * powerOfTen(c.scale));
    }
    case SQL_FLOAT:
        return static_cast<double>(load<float>(p));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return load<double>(p);
    case SQL_TYPE_DATE:
        return QDate::fromJulianDay(load<ISC_DATE>(p) + IscDateEpoch);
    case SQL_TYPE_TIME:
        return QTime::fromMSecsSinceStartOfDay(static_cast<int>(load<ISC_TIME>(p) / 10));
    case SQL_TIMESTAMP:
        return QDateTime(QDate::fromJulianDay(load<ISC_DATE>(p) + IscDateEpoch),
                         QTime::fromMSecsSinceStartOfDay(static_cast<int>(load<ISC_TIME>(p + 4) / 10)));
    case SQL_BOOLEAN:
        return *p != 0;
    case SQL_TEXT:
    case SQL_VARYING:
        return text(row, column);
    case SQL_BLOB: {
        const QByteArray &bytes = m_blobs[load<quint32>(p)];
        if (c.subType == 1)
            return fb::decodeText(bytes);
        return bytes;
    }
    default:
        return QByteArray(reinterpret_cast<const char *>(p), static_cast<qsizetype>(c.length));
    }
}

QString RowStore::text(int row, int column) const {
    const Column &c = m_columns[static_cast<std::size_t>(column)];
    const unsigned char *p = find(row, column);
    if (!p)
        return {};
    switch (c.sqlType) {
    case SQL_TEXT:
    case SQL_VARYING: {
        std::size_t n = 0;
        p += getVarint(p, n);
        QString s = fb::decodeText(reinterpret_cast<const char *>(p), static_cast<qsizetype>(n));
        if (c.sqlType == SQL_TEXT && n < c.length)
            s.append(QString(static_cast<qsizetype>(c.length - n), u' '));
        return s;
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        return decimalText(scaledInteger(c, p), c.scale);
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return QString::number(value(row, column).toDouble(), 'g', 15);
    case SQL_TYPE_DATE:
        return value(row, column).toDate().toString(Qt::ISODate);
    case SQL_TYPE_TIME:
        return value(row, column).toTime().toString(Qt::ISODate);
    case SQL_TIMESTAMP:
        return value(row, column).toDateTime().toString(Qt::ISODate);
    case SQL_BOOLEAN:
        return *p ? QStringLiteral("True") : QStringLiteral("False");
    case SQL_BLOB:
        return fb::decodeText(m_blobs[load<quint32>(p)]);
    default:
        return {};
    }
}

QString RowStore::trimmedText(int row, int column) const {
    const Column &c = m_columns[static_cast<std::size_t>(column)];
    if (c.sqlType == SQL_TEXT) {
        const unsigned char *p = find(row, column);
        if (!p)
            return {};
        std::size_t n = 0;
        p += getVarint(p, n);
        return fb::decodeText(reinterpret_cast<const char *>(p), static_cast<qsizetype>(n));
    }
    QString s = text(row, column);
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == u' ')
        --n;
    s.truncate(n);
    return s;
}

int RowStore::findUpperPrefix(int column, const QString &wanted, int from) const {
    const Column &c = m_columns[static_cast<std::size_t>(column)];
    const int count = rowCount();
    if (!isVariable(c.sqlType)) {
        for (int row = std::max(from, 0); row < count; ++row)
            if (!isNull(row, column) && trimmedText(row, column).toUpper().startsWith(wanted))
                return row;
        return -1;
    }
    const UpperCaseTable &table = upperCaseTable();
    const char16_t *w = reinterpret_cast<const char16_t *>(wanted.utf16());
    const auto wantedLength = static_cast<std::size_t>(wanted.size());
    for (int row = std::max(from, 0); row < count; ++row) {
        const unsigned char *p = find(row, column);
        if (!p)
            continue;
        std::size_t n = 0;
        p += getVarint(p, n);
        // Fixed-length text is stored without its padding; variable text keeps its blanks.
        while (n > 0 && table.blank[p[n - 1]])
            --n;
        // While every byte so far has a one-character upper case, byte i stands for character
        // i of the upper-cased text, so the first difference settles the row.
        std::size_t i = 0;
        bool expands = false;
        for (; i < wantedLength && i < n; ++i) {
            const unsigned char b = p[i];
            if (!table.single[b]) {
                expands = true;
                break;
            }
            if (table.upper[b] != w[i])
                break;
        }
        if (i == wantedLength)
            return row;
        // A byte whose upper case is longer shifts the positions after it: compare the texts.
        if (expands && trimmedText(row, column).toUpper().startsWith(wanted))
            return row;
    }
    return -1;
}

qint64 RowStore::memoryBytes() const {
    qint64 total = 0;
    for (std::size_t size : m_chunkSizes)
        total += static_cast<qint64>(size);
    total += static_cast<qint64>(m_rows.capacity() * sizeof(const unsigned char *));
    total += static_cast<qint64>(m_blobs.capacity() * sizeof(QByteArray));
    for (const QByteArray &b : m_blobs)
        total += b.capacity();
    return total;
}

} // namespace db::detail
