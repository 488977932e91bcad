/*
 * Packs each fetched row into large memory chunks and decodes values back from them on demand.
 * reset() sets the column layout that every later append() message must follow, and drops all
 * rows. append() builds a row in m_scratch and then copies it into space from reserve(): a null
 * bitmap first, then each non-null value in column order. find() walks that layout to reach one
 * column's bytes, which value(), text(), trimmedText(), integer() and findUpperPrefix() decode.
 * Blob contents live in m_blobs, and a row holds only their index.
 */
#include "RowStore.h"

#include "FbClient.h"

#include <QDateTime>

#include <algorithm>
#include <array>

namespace db::detail {

namespace {

// A row longer than this gets a chunk of exactly its own size from reserve().
constexpr std::size_t ChunkSize = 256 * 1024;

// Both text types are stored as a varint length followed by that many bytes; find() must skip them
// by reading the length.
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
        // A blob is stored as its 32-bit index into m_blobs.
        return sizeof(quint32);
    default:
        // Any other type keeps its message bytes at the declared length, and value() returns them
        // as raw bytes.
        return c.length;
    }
}

// Writes 7 bits per byte, low bits first, with the high bit set on every byte but the last. For
// example, 300 becomes 0xAC 0x02 and the function returns 2. Five bytes hold any value below 2^35,
// which is what append()'s worst case allows for a length prefix.
std::size_t putVarint(unsigned char *p, std::size_t v) {
    std::size_t n = 0;
    while (v >= 0x80) {
        p[n++] = static_cast<unsigned char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    p[n++] = static_cast<unsigned char>(v);
    return n;
}

// Reverses putVarint: it reads until a byte without the high bit and returns the number of bytes
// consumed.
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

// Reads the raw integer at its stored width, without applying the scale; any type other than SHORT
// or LONG is read as 64 bits.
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

// With a negative scale, the digits get a decimal point. For example, value -5 with scale -2 gives
// magnitude "5", padded to "005", then "0.05", then "-0.05".
QString decimalText(qint64 value, int scale) {
    if (scale >= 0)
        return QString::number(value * powerOfTen(scale));
    const int digits = -scale;
    const bool negative = value < 0;
    // Unsigned so that the most negative value has a magnitude too.
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(value) : static_cast<quint64>(value);
    // Padding to digits + 1 leaves at least one digit before the point.
    QString s = QString::number(magnitude).rightJustified(digits + 1, u'0');
    s.insert(s.size() - digits, u'.');
    return negative ? u'-' + s : s;
}

// How each Windows-1252 byte compares in an upper-cased search: its one upper-case character,
// or none when its upper case is more than one character ('ß' gives "SS"), and whether it
// decodes to a blank. Filled from the same decoder and toUpper() that the plain comparison
// uses, so that comparing bytes through it gives the same answer as comparing the texts.
struct UpperCaseTable {
    // The single upper-case UTF-16 unit for each byte; it is meaningful only where single is set.
    std::array<char16_t, 256> upper{};
    // True when the upper case is exactly one non-surrogate unit, so byte i lines up with
    // character i.
    std::array<bool, 256> single{};
    std::array<bool, 256> blank{};
};

const UpperCaseTable &upperCaseTable() {
    // Built once, on the first search; initialising a function-local static is thread-safe in C++.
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

RowStore::RowStore() = default;
RowStore::~RowStore() = default;

// shrink_to_fit releases the old capacity, so memoryBytes() drops as well.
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

// Hands out space from the last chunk. When a request does not fit, a new chunk starts and the old
// chunk's tail is left unused. Chunks never move, so the row pointers kept in m_rows stay valid
// until reset().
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

// The packed size is known only after trimming and measuring the text, so the row is built in
// m_scratch first. It is then copied once into a chunk, at its exact size.
void RowStore::append(const unsigned char *message, const BlobReader &readBlob) {
    const std::size_t count = m_columns.size();
    const std::size_t bitmap = (count + 7) / 8;
    // Worst case: every value present at full length with its length prefix.
    std::size_t worst = bitmap;
    for (const Column &c : m_columns)
        worst += isVariable(c.sqlType) ? c.length + 5 : fixedSize(c);
    // Zero-filling starts every null bit cleared, meaning not null.
    m_scratch.assign(worst, 0);
    unsigned char *out = m_scratch.data();
    std::size_t used = bitmap;

    for (std::size_t i = 0; i < count; ++i) {
        const Column &c = m_columns[i];
        // A nonzero null indicator sets bit i % 8 of byte i / 8; for example, column 10 uses byte
        // 1, bit 2.
        if (load<qint16>(message + c.nullOffset) != 0) {
            out[i / 8] = static_cast<unsigned char>(out[i / 8] | (1u << (i % 8)));
            continue;
        }
        const unsigned char *slot = message + c.offset;
        if (c.sqlType == SQL_TEXT) {
            std::size_t n = c.length;
            // Only 0x20 bytes are cut; text() pads back to the column length when the value is
            // read.
            while (n > 0 && slot[n - 1] == ' ')
                --n;
            used += putVarint(out + used, n);
            std::memcpy(out + used, slot, n);
            used += n;
        } else if (c.sqlType == SQL_VARYING) {
            // Clamped to the declared length so the copy never exceeds the worst-case size.
            const std::size_t n = std::min<std::size_t>(load<quint16>(slot), c.length);
            used += putVarint(out + used, n);
            std::memcpy(out + used, slot + 2, n);
            used += n;
        } else if (c.sqlType == SQL_BLOB) {
            // readBlob is called once for each non-null blob column, in column order.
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

// Returns the column's value bytes, or nullptr for NULL. It walks every earlier non-null value, so
// the cost grows with the column index. The row and column are not range-checked.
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

// Succeeds only for unscaled SHORT, LONG and INT64 columns holding a non-null value.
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
        // A negative scale gives a double; for example, a stored 1234 with scale -2 gives 12.34.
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
        // Dividing by 10 turns the stored ten-thousandths of a second into milliseconds, dropping
        // the remainder.
        return QTime::fromMSecsSinceStartOfDay(static_cast<int>(load<ISC_TIME>(p) / 10));
    case SQL_TIMESTAMP:
        // The date is in the first 4 bytes and the time in the next 4.
        return QDateTime(QDate::fromJulianDay(load<ISC_DATE>(p) + IscDateEpoch),
                         QTime::fromMSecsSinceStartOfDay(static_cast<int>(load<ISC_TIME>(p + 4) / 10)));
    case SQL_BOOLEAN:
        return *p != 0;
    case SQL_TEXT:
    case SQL_VARYING:
        return text(row, column);
    case SQL_BLOB: {
        const QByteArray &bytes = m_blobs[load<quint32>(p)];
        // Sub-type 1 is decoded as text; every other sub-type comes back as raw bytes.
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
        // Restores the cut padding; for example, a CHAR(10) stored as 3 bytes gets 7 blanks back.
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
        // Goes through value(), which calls find() a second time, and prints 15 significant
        // digits.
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
    // Fixed-length text is stored already trimmed, so it is decoded directly, without padding and
    // trimming again.
    if (c.sqlType == SQL_TEXT) {
        const unsigned char *p = find(row, column);
        if (!p)
            return {};
        std::size_t n = 0;
        p += getVarint(p, n);
        return fb::decodeText(reinterpret_cast<const char *>(p), static_cast<qsizetype>(n));
    }
    // Every other type builds the full text and then cuts the trailing blanks.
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
    // Non-text columns build each row's text and upper-case it, which is slower but covers every
    // type.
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
        // Set when a byte's upper case is several characters, for example 'ß' giving "SS". From
        // that byte on, positions no longer line up.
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
        // Every wanted character matched. An empty wanted therefore matches the first non-null
        // row. For example, "STRA" matches the bytes "straße" before ever reaching 'ß'.
        if (i == wantedLength)
            return row;
        // A byte whose upper case is longer shifts the positions after it: compare the texts.
        if (expands && trimmedText(row, column).toUpper().startsWith(wanted))
            return row;
    }
    return -1;
}

// Counts whole chunks, unused tails included, plus vector capacities and blob capacities;
// m_scratch and the column list are not counted.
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
