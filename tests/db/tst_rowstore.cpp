// The packed store of fetched rows, without a server: messages laid out by hand the way the
// client lays them out, packed and read back (fixed text with its padding restored, variable
// text, NULLs, numbers, dates and times, blobs, rows across chunks), and the prefix search on
// the stored bytes, cp1252 accented letters included.

#include "RowStore.h"

#include <QStringDecoder>
#include <QTest>

#include <algorithm>
#include <optional>
#include <vector>

using namespace db;
using namespace db::detail;

namespace {

// Builds a text column whose length holds the declared size; laidOut takes that number as the byte
// count of the value, one byte per character.
Column textColumn(unsigned sqlType, unsigned characters) {
    Column c;
    c.sqlType = sqlType;
    c.length = characters;
    c.type = FieldType::Text;
    return c;
}

// Builds a non-text column whose byte length follows from its SQL type: 2 for SMALLINT, 4 for
// INTEGER, DATE and TIME, and 8 for every other type, including TIMESTAMP (a date and a time of 4
// bytes each) and a blob id.
Column valueColumn(unsigned sqlType, FieldType type, int scale = 0, int subType = 0) {
    Column c;
    c.sqlType = sqlType;
    c.scale = scale;
    c.subType = subType;
    c.type = type;
    switch (sqlType) {
    case SQL_SHORT:
        c.length = 2;
        break;
    case SQL_LONG:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
        c.length = 4;
        break;
    default:
        c.length = 8;
        break;
    }
    return c;
}

/// A column by the name its SQL declaration gives it, e.g. "CHAR(10)" or "NUMERIC(9,2)".
Column columnOf(const QString &declaration) {
    // The part before the parenthesis is the type name; for a declaration without one, the whole
    // text is the name.
    const QString name = declaration.section(u'(', 0, 0);
    // The sizes are what lies inside the parentheses, split at the comma: "NUMERIC(9,2)" gives
    // "9,2)", chopped to "9,2" and split into "9" and "2". A declaration without parentheses gives
    // a single empty entry, which no branch below reads.
    const QStringList sizes = declaration.section(u'(', 1).chopped(declaration.contains(u'(') ? 1 : 0).split(u',');
    if (name == u"CHAR")
        return textColumn(SQL_TEXT, sizes.at(0).toUInt());
    if (name == u"VARCHAR")
        return textColumn(SQL_VARYING, sizes.at(0).toUInt());
    if (name == u"SMALLINT")
        return valueColumn(SQL_SHORT, FieldType::SmallInt);
    if (name == u"INTEGER")
        return valueColumn(SQL_LONG, FieldType::Integer);
    if (name == u"BIGINT")
        return valueColumn(SQL_INT64, FieldType::BigInt);
    // The scale is stored negative, so NUMERIC(9,2) gets scale -2, and a stored 12345 stands for
    // 123.45.
    if (name == u"NUMERIC")
        return valueColumn(SQL_INT64, FieldType::Numeric, -sizes.at(1).toInt());
    if (name == u"DOUBLE")
        return valueColumn(SQL_DOUBLE, FieldType::Double);
    if (name == u"DATE")
        return valueColumn(SQL_TYPE_DATE, FieldType::Date);
    if (name == u"TIME")
        return valueColumn(SQL_TYPE_TIME, FieldType::Time);
    if (name == u"TIMESTAMP")
        return valueColumn(SQL_TIMESTAMP, FieldType::Timestamp);
    // A memo is a blob of sub-type 1, which the store gives back as text; the plain BLOB keeps
    // sub-type 0 and comes back as bytes.
    if (name == u"MEMO")
        return valueColumn(SQL_BLOB, FieldType::Memo, 0, 1);
    if (name == u"BLOB")
        return valueColumn(SQL_BLOB, FieldType::Other);
    // Any other declaration ends the test run at once rather than yielding a column with no type.
    qFatal("unknown column declaration");
}

/// Gives each column its place in a message the way the client does: the value aligned to its
/// size, variable text after a two-byte length, each followed by its two-byte null indicator.
std::vector<Column> laidOut(std::vector<Column> columns) {
    // Running offset into the message; each column advances it past its value and its null
    // indicator. For INTEGER, CHAR(8), VARCHAR(4): the value offsets come out as 0, 6 and 16, the
    // indicators as 4, 14 and 22, and the message is 24 bytes long.
    unsigned at = 0;
    for (Column &c : columns) {
        // A variable text takes its two-byte length in front of its characters, so VARCHAR(4)
        // occupies 6 bytes.
        const unsigned bytes = c.sqlType == SQL_VARYING ? c.length + 2 : c.length;
        // Fixed text needs no alignment and variable text aligns to its two-byte length. Other
        // values align to their own size, capped at 8: SMALLINT to 2, INTEGER and DATE to 4, the
        // eight-byte types to 8.
        const unsigned align = c.sqlType == SQL_TEXT ? 1 : c.sqlType == SQL_VARYING ? 2 : std::min(bytes, 8u);
        // Rounds up to the next multiple of the alignment; for example, an offset of 6 with
        // alignment 4 becomes 8.
        at = (at + align - 1) / align * align;
        c.offset = at;
        at += bytes;
        // The null indicator is a 16-bit value, so it is placed on the next even offset after the
        // value.
        at = (at + 1) / 2 * 2;
        c.nullOffset = at;
        at += 2;
    }
    return columns;
}

// The message ends after the last two-byte null indicator; taking the maximum does not depend on
// the column order, and no columns gives a length of 0.
std::size_t messageLength(const std::vector<Column> &columns) {
    std::size_t end = 0;
    for (const Column &c : columns)
        end = std::max<std::size_t>(end, c.nullOffset + 2u);
    return end;
}

/// One message of a layout, its values written as the server writes them.
class Message {
public:
    // Every byte starts as a non-zero filler, so bytes that set() does not write are never zero. A
    // read that strays past a value's length, or counts on zeros, therefore shows up in the
    // results.
    explicit Message(const std::vector<Column> &columns)
        : m_columns(columns), m_bytes(messageLength(columns), 0xEE) {}

    // The pointer handed to RowStore::append; it is only usable while this Message exists.
    const unsigned char *data() const { return m_bytes.data(); }

    /// Writes a value given as the server holds it: text as Windows-1252 bytes (a CHAR padded
    /// with blanks), numbers as their stored integer, dates and times as dates and times, a
    /// blob as its id; an invalid QVariant is NULL.
    void set(int column, const QVariant &value) {
        // The column gives where the value and its indicator sit, as laidOut placed them.
        const Column &c = m_columns[static_cast<std::size_t>(column)];
        unsigned char *slot = m_bytes.data() + c.offset;
        // The indicator is 0 for a value and -1 for NULL, and it is written before the early
        // return, so a NULL column has a set indicator and filler left in its value bytes.
        const qint16 indicator = value.isValid() ? 0 : -1;
        std::memcpy(m_bytes.data() + c.nullOffset, &indicator, sizeof indicator);
        if (!value.isValid())
            return;
        switch (c.sqlType) {
        case SQL_TEXT: {
            const QByteArray bytes = value.toByteArray();
            // A CHAR is blank-filled to its full length first, then the given bytes are copied
            // over the front, so "ABC" in CHAR(8) becomes ABC followed by five blanks.
            std::memset(slot, ' ', c.length);
            std::memcpy(slot, bytes.constData(), static_cast<std::size_t>(bytes.size()));
            break;
        }
        case SQL_VARYING: {
            const QByteArray bytes = value.toByteArray();
            // The length is written in front of the characters, and no padding follows them; the
            // rest of the slot keeps the filler.
            store<quint16>(slot, static_cast<quint16>(bytes.size()));
            std::memcpy(slot + 2, bytes.constData(), static_cast<std::size_t>(bytes.size()));
            break;
        }
        case SQL_SHORT:
            // The number is taken as a 64-bit integer and cut to the column's width.
            store<qint16>(slot, static_cast<qint16>(value.toLongLong()));
            break;
        case SQL_LONG:
            store<qint32>(slot, static_cast<qint32>(value.toLongLong()));
            break;
        case SQL_INT64:
            store<qint64>(slot, value.toLongLong());
            break;
        case SQL_DOUBLE:
            store<double>(slot, value.toDouble());
            break;
        case SQL_TYPE_DATE:
            // A date is stored as a signed day count, so dates before the client's epoch are
            // negative.
            store<qint32>(slot, daysSinceEpoch(value.toDate()));
            break;
        case SQL_TYPE_TIME:
            // A TIME may be given as a QTime or as a raw count of ten-thousandths of a second.
            store<quint32>(slot, tenThousandths(value));
            break;
        case SQL_TIMESTAMP:
            // A timestamp is its date's day count in the first four bytes and its time of day in
            // the next four.
            store<qint32>(slot, daysSinceEpoch(value.toDateTime().date()));
            store<quint32>(slot + 4, tenThousandths(value.toDateTime().time()));
            break;
        case SQL_BLOB:
            // A blob is written as its 64-bit id; the store learns its contents only through the
            // BlobReader given to append.
            store<quint64>(slot, value.toULongLong());
            break;
        default:
            qFatal("no such column type in these tests");
        }
    }

private:
    // The client's dates count days from 17 November 1858.
    static qint32 daysSinceEpoch(const QDate &date) {
        // Counts days from the epoch; for example, 1800-01-01 lies before it and yields a negative
        // count.
        return static_cast<qint32>(QDate(1858, 11, 17).daysTo(date));
    }
    // A time of day in ten-thousandths of a second; an integer stands for them as they are.
    static quint32 tenThousandths(const QVariant &time) {
        // A value that is not a QTime is taken as the raw count, which lets a test store digits
        // finer than a millisecond.
        if (time.typeId() != QMetaType::QTime)
            return static_cast<quint32>(time.toULongLong());
        // Milliseconds times ten. 13:45:10.123 is 49510123 ms, stored as 495101230.
        return static_cast<quint32>(time.toTime().msecsSinceStartOfDay()) * 10u;
    }

    // The layout from laidOut, giving each column's value offset and indicator offset.
    std::vector<Column> m_columns;
    // The message bytes, sized by messageLength.
    std::vector<unsigned char> m_bytes;
};

// Returns the bytes unchanged, so the escapes in a literal are the stored Windows-1252 bytes
// themselves.
QByteArray cp1252(const char *text) {
    return QByteArray(text);
}

// Decodes bytes as Windows-1252; the exhaustive prefix test uses it to get the reference text for
// each stored name.
QString decoded(const QByteArray &bytes) {
    return QStringDecoder("windows-1252").decode(bytes);
}

} // namespace

// Each test builds a layout with laidOut, writes rows as Message objects, appends them to a
// RowStore reset to that layout, and reads them back by row and column.
class RowStoreTest : public QObject {
    Q_OBJECT

private slots:
    // ---- Packing and reading back --------------------------------------------------------

    void valuesComeBackAsTheyWere_data() {
        // The declaration of the tested column and the value as given to Message::set.
        QTest::addColumn<QString>("declaration");
        QTest::addColumn<QVariant>("stored");
        // The expected results of value(), text() and trimmedText() for that column.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");

        // A CHAR comes back with its padding in value() and text(); only trimmedText() drops the
        // trailing blanks.
        QTest::newRow("char with its padding") << "CHAR(8)" << QVariant(cp1252("ABC")) << QVariant("ABC     ")
                                               << "ABC     " << "ABC";
        QTest::newRow("char filled") << "CHAR(3)" << QVariant(cp1252("ABC")) << QVariant("ABC") << "ABC" << "ABC";
        // An empty CHAR is all blanks, and its trimmed text is empty.
        QTest::newRow("char of blanks") << "CHAR(4)" << QVariant(cp1252("")) << QVariant("    ") << "    " << "";
        // Only trailing blanks are trimmed; leading and inner blanks stay.
        QTest::newRow("char with inner and leading blanks")
            << "CHAR(9)" << QVariant(cp1252(" A  B")) << QVariant(" A  B    ") << " A  B    " << " A  B";
        QTest::newRow("char cp1252 letters") << "CHAR(8)" << QVariant(cp1252("JOS\xC9 \x80\x9C"))
                                             << QVariant(u"JOSÉ €œ "_qs) << u"JOSÉ €œ "_qs << u"JOSÉ €œ"_qs;
        // A VARCHAR keeps blanks that were stored as part of it; trimmedText() still removes them.
        QTest::newRow("varchar keeps its blanks") << "VARCHAR(10)" << QVariant(cp1252("AB  "))
                                                  << QVariant("AB  ") << "AB  " << "AB";
        QTest::newRow("varchar empty") << "VARCHAR(10)" << QVariant(cp1252("")) << QVariant("") << "" << "";
        QTest::newRow("varchar cp1252 letters") << "VARCHAR(10)" << QVariant(cp1252("a\xE7\xE3o\xFF"))
                                                << QVariant(u"açãoÿ"_qs) << u"açãoÿ"_qs << u"açãoÿ"_qs;
        QTest::newRow("varchar longer than a one-byte length")
            << "VARCHAR(300)" << QVariant(QByteArray(200, 'x')) << QVariant(QString(200, u'x'))
            << QString(200, u'x') << QString(200, u'x');
        QTest::newRow("smallint") << "SMALLINT" << QVariant(-5) << QVariant(-5) << "-5" << "-5";
        QTest::newRow("integer") << "INTEGER" << QVariant(2147483647) << QVariant(2147483647) << "2147483647"
                                 << "2147483647";
        QTest::newRow("bigint") << "BIGINT" << QVariant(Q_INT64_C(-1099511627776))
                                << QVariant(Q_INT64_C(-1099511627776)) << "-1099511627776" << "-1099511627776";
        // The stored integer 12345 with scale -2 reads back as 123.45, both as a number and as
        // text.
        QTest::newRow("numeric") << "NUMERIC(9,2)" << QVariant(12345) << QVariant(123.45) << "123.45" << "123.45";
        // A value below one keeps its leading zero and its sign in the text: -5 becomes -0.05.
        QTest::newRow("numeric below one") << "NUMERIC(9,2)" << QVariant(-5) << QVariant(-0.05) << "-0.05"
                                           << "-0.05";
        QTest::newRow("double") << "DOUBLE" << QVariant(2.5) << QVariant(2.5) << "2.5" << "2.5";
        QTest::newRow("date") << "DATE" << QVariant(QDate(2024, 2, 29)) << QVariant(QDate(2024, 2, 29))
                              << "2024-02-29" << "2024-02-29";
        QTest::newRow("date before the client's epoch")
            << "DATE" << QVariant(QDate(1800, 1, 1)) << QVariant(QDate(1800, 1, 1)) << "1800-01-01" << "1800-01-01";
        QTest::newRow("time to the millisecond")
            << "TIME" << QVariant(QTime(13, 45, 10, 123)) << QVariant(QTime(13, 45, 10, 123)) << "13:45:10"
            << "13:45:10";
        // The raw count 495101239 is 9 ten-thousandths past 13:45:10.123; it reads back as that
        // time, with the extra digit dropped.
        QTest::newRow("time with ten-thousandths")
            << "TIME" << QVariant(quint32(495101239)) << QVariant(QTime(13, 45, 10, 123)) << "13:45:10"
            << "13:45:10";
        QTest::newRow("timestamp") << "TIMESTAMP" << QVariant(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58)))
                                   << QVariant(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58)))
                                   << "1999-12-31T23:59:58" << "1999-12-31T23:59:58";
        // Each NULL row expects an invalid value and empty text, whatever the column type.
        for (const char *declaration : {"CHAR(5)", "VARCHAR(5)", "INTEGER", "NUMERIC(9,2)", "DATE", "TIMESTAMP"})
            QTest::addRow("%s NULL", declaration) << declaration << QVariant() << QVariant() << "" << "";
    }

    void valuesComeBackAsTheyWere() {
        QFETCH(QString, declaration);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        // The value sits between two others, so that reading it depends on skipping what is
        // packed before it and reading what follows depends on its packed size.
        const std::vector<Column> columns =
            laidOut({columnOf(QStringLiteral("INTEGER")), columnOf(declaration), columnOf(QStringLiteral("VARCHAR(4)"))});
        // The middle column carries the tested value; the INTEGER and VARCHAR(4) around it hold
        // fixed values.
        Message message(columns);
        message.set(0, 7);
        message.set(1, stored);
        message.set(2, cp1252("end"));
        RowStore store;
        store.reset(columns);
        // No blob column here, so an empty BlobReader is passed.
        store.append(message.data(), {});

        QCOMPARE(store.rowCount(), 1);
        QCOMPARE(store.isNull(0, 1), !stored.isValid());
        const QVariant got = store.value(0, 1);
        QCOMPARE(got.isValid(), value.isValid());
        // Expected doubles are compared as numbers and other valid values as QVariants; for a
        // NULL, only the invalid value checked above is required.
        if (value.typeId() == QMetaType::Double)
            QCOMPARE(got.toDouble(), value.toDouble());
        else if (value.isValid())
            QCOMPARE(got, value);
        QCOMPARE(store.text(0, 1), text);
        QCOMPARE(store.trimmedText(0, 1), trimmed);
        // Both neighbours must still read correctly, which shows the tested value was skipped by
        // its actual packed size.
        QCOMPARE(store.value(0, 0), QVariant(7));
        QCOMPARE(store.value(0, 2), QVariant("end"));
    }

    void aRowOfManyColumnsIsReadColumnByColumn() {
        // Nine columns that mix fixed text, long and short variable text, numbers and a date, so
        // each read has to step over values of every kind.
        const std::vector<Column> columns = laidOut({columnOf(QStringLiteral("CHAR(5)")),
                                                     columnOf(QStringLiteral("VARCHAR(300)")),
                                                     columnOf(QStringLiteral("SMALLINT")),
                                                     columnOf(QStringLiteral("CHAR(3)")),
                                                     columnOf(QStringLiteral("DATE")),
                                                     columnOf(QStringLiteral("BIGINT")),
                                                     columnOf(QStringLiteral("VARCHAR(2)")),
                                                     columnOf(QStringLiteral("INTEGER")),
                                                     columnOf(QStringLiteral("CHAR(1)"))});
        RowStore store;
        store.reset(columns);
        // Every row NULLs a different column, so that each column is read after a NULL.
        const auto rowValue = [](int row, int column) -> QVariant {
            // Row r nulls column r, so rows 0 to 8 each null one column and row 9 nulls none.
            if (row == column)
                return {};
            switch (column) {
            case 0:
                return cp1252("R") + QByteArray::number(row);
            case 1:
                // Row r holds 150 + r copies of one letter, so each row's text is longer than any
                // fixed width used here.
                return QByteArray(150 + row, static_cast<char>('a' + row));
            case 2:
                return -row;
            case 3:
                return cp1252("\xC1");
            case 4:
                return QDate(2000, 1, 1).addDays(row);
            case 5:
                // Row 0 gives 4294967296, so every value needs more than 32 bits.
                return Q_INT64_C(1) << (32 + row);
            case 6:
                return cp1252("z");
            case 7:
                return row * 1000;
            default:
                return cp1252("S");
            }
        };
        for (int row = 0; row < 10; ++row) {
            Message message(columns);
            for (int column = 0; column < 9; ++column)
                message.set(column, rowValue(row, column));
            store.append(message.data(), {});
        }
        QCOMPARE(store.rowCount(), 10);
        for (int row = 0; row < 10; ++row) {
            for (int column = 0; column < 9; ++column)
                QCOMPARE(store.isNull(row, column), row == column);
            // A CHAR(5) holding "R" and the row number comes back padded to five characters; for
            // row 1 that is "R1" and three blanks.
            QCOMPARE(store.text(row, 0), row == 0 ? QString() : QStringLiteral("R%1   ").arg(row).left(5));
            QCOMPARE(store.text(row, 1), row == 1 ? QString() : QString(150 + row, QChar(u'a' + row)));
            QCOMPARE(store.value(row, 2), row == 2 ? QVariant() : QVariant(-row));
            // The one stored letter comes back with the two blanks that pad CHAR(3).
            QCOMPARE(store.text(row, 3), row == 3 ? QString() : u"Á  "_qs);
            QCOMPARE(store.value(row, 4), row == 4 ? QVariant() : QVariant(QDate(2000, 1, 1).addDays(row)));
            QCOMPARE(store.value(row, 5), row == 5 ? QVariant() : QVariant(qlonglong(Q_INT64_C(1) << (32 + row))));
            QCOMPARE(store.text(row, 6), row == 6 ? QString() : QStringLiteral("z"));
            QCOMPARE(store.value(row, 7), row == 7 ? QVariant() : QVariant(row * 1000));
            QCOMPARE(store.text(row, 8), row == 8 ? QString() : QStringLiteral("S"));
        }
    }

    // Ten VARCHAR(30000) columns, of which the first 3000 rows fill only the first with 200 bytes.
    void rowsAcrossChunksAndARowLargerThanAChunk() {
        // Rows of about 200 bytes fill several chunks; then one row of ten long texts is larger
        // than a chunk on its own.
        std::vector<Column> wide;
        for (int i = 0; i < 10; ++i)
            wide.push_back(columnOf(QStringLiteral("VARCHAR(30000)")));
        const std::vector<Column> columns = laidOut(wide);
        RowStore store;
        store.reset(columns);
        // The row number and a dash, repeated and cut to exactly 200 bytes; row 12 gives "12-12-…"
        // up to 200 bytes.
        const auto rowText = [](int row) { return (QByteArray::number(row) + '-').repeated(200).left(200); };
        constexpr int Rows = 3000;
        for (int row = 0; row < Rows; ++row) {
            Message message(columns);
            message.set(0, rowText(row));
            for (int column = 1; column < 10; ++column)
                message.set(column, QVariant());
            store.append(message.data(), {});
        }
        Message large(columns);
        // The last row carries 10 × 30000 = 300000 bytes of text, more than a single chunk holds.
        for (int column = 0; column < 10; ++column)
            large.set(column, QByteArray(30000, static_cast<char>('A' + column)));
        store.append(large.data(), {});

        QCOMPARE(store.rowCount(), Rows + 1);
        for (int row = 0; row < Rows; ++row)
            QCOMPARE(store.text(row, 0), QString::fromLatin1(rowText(row)));
        for (int column = 0; column < 10; ++column)
            QCOMPARE(store.text(Rows, column), QString(30000, QChar(u'A' + column)));
        // The store must account for at least the texts it holds: 3000 × 200 + 300000 = 900000
        // bytes.
        QVERIFY(store.memoryBytes() >= qint64(Rows) * 200 + 300000);

        // Resetting with the same layout drops every row.
        store.reset(columns);
        QCOMPARE(store.rowCount(), 0);
    }

    void blobsAreKeptAsTheReaderGaveThem() {
        const std::vector<Column> columns = laidOut(
            {columnOf(QStringLiteral("MEMO")), columnOf(QStringLiteral("INTEGER")), columnOf(QStringLiteral("BLOB"))});
        RowStore store;
        store.reset(columns);
        std::vector<std::pair<int, quint64>> asked;
        // The reader records which column it was asked for and the id read from the slot. It gives
        // text bytes for the memo column and raw bytes for the other one.
        const RowStore::BlobReader reader = [&](int column, const unsigned char *slot) {
            asked.emplace_back(column, load<quint64>(slot));
            return column == 0 ? cp1252("Relat\xF3rio\r\nlinha 2") : QByteArray("\x00\x01\xFF", 3);
        };
        Message first(columns);
        first.set(0, quint64(41));
        first.set(1, 1);
        first.set(2, quint64(42));
        store.append(first.data(), reader);
        Message second(columns);
        // The second row's blobs are NULL, so the reader must not be asked for them.
        second.set(0, QVariant());
        second.set(1, 2);
        second.set(2, QVariant());
        store.append(second.data(), reader);

        // The reader is asked for each non-null blob, with the slot holding its id.
        QCOMPARE(asked, (std::vector<std::pair<int, quint64>>{{0, 41}, {2, 42}}));
        // The memo's bytes come back decoded into a QString, line break included.
        QCOMPARE(store.value(0, 0), QVariant(u"Relatório\r\nlinha 2"_qs));
        QCOMPARE(store.text(0, 0), u"Relatório\r\nlinha 2"_qs);
        // The plain blob comes back as its raw bytes, including the zero byte.
        QCOMPARE(store.value(0, 2), QVariant(QByteArray("\x00\x01\xFF", 3)));
        QCOMPARE(store.value(0, 1), QVariant(1));
        QVERIFY(store.isNull(1, 0));
        QVERIFY(store.isNull(1, 2));
        QCOMPARE(store.value(1, 1), QVariant(2));
    }

    // integer() must report true only for non-null SMALLINT, INTEGER and BIGINT values, and then
    // give the number.
    void wholeNumbers_data() {
        QTest::addColumn<QString>("declaration");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("isWhole");
        QTest::addColumn<qint64>("number");
        QTest::newRow("smallint") << "SMALLINT" << QVariant(-32768) << true << qint64(-32768);
        QTest::newRow("integer") << "INTEGER" << QVariant(123456) << true << qint64(123456);
        QTest::newRow("bigint") << "BIGINT" << QVariant(Q_INT64_C(9000000000)) << true << Q_INT64_C(9000000000);
        QTest::newRow("NULL integer") << "INTEGER" << QVariant() << false << qint64(0);
        // A NUMERIC with a scale is not taken as whole, even when the value has no fraction.
        QTest::newRow("numeric with scale") << "NUMERIC(9,2)" << QVariant(100) << false << qint64(0);
        QTest::newRow("text of digits") << "CHAR(3)" << QVariant(cp1252("123")) << false << qint64(0);
        QTest::newRow("double") << "DOUBLE" << QVariant(3.0) << false << qint64(0);
    }

    void wholeNumbers() {
        QFETCH(QString, declaration);
        QFETCH(QVariant, stored);
        QFETCH(bool, isWhole);
        QFETCH(qint64, number);
        const std::vector<Column> columns = laidOut({columnOf(declaration)});
        Message message(columns);
        message.set(0, stored);
        RowStore store;
        store.reset(columns);
        store.append(message.data(), {});
        // Preset to -1; the number is only checked when integer() reports true.
        qint64 got = -1;
        QCOMPARE(store.integer(0, 0, got), isWhole);
        if (isWhole)
            QCOMPARE(got, number);
    }

    // ---- Prefix search --------------------------------------------------------------------

    void prefixSearch_data() {
        // The wanted text is given in upper case; row is the first matching row from "from"
        // onward, or -1 for none.
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("row");
        QTest::newRow("plain letters") << "AGUA" << 0 << 0;
        QTest::newRow("accented capital") << u"ÁG"_qs << 0 << 1;
        // From row 1 on, the accented first letter no longer matches a plain "AG", and no later
        // row starts with it.
        QTest::newRow("from a later row") << "AG" << 1 << -1;
        QTest::newRow("accented small letter") << u"JOSÉ"_qs << 0 << 2;
        QTest::newRow("whole value") << u"JOSÉ DA SILVA"_qs << 0 << 2;
        QTest::newRow("longer than the value") << u"JOSÉ DA SILVAS"_qs << 0 << -1;
        // The sharp s upper-cases to two letters, so the upper-cased value is longer than the
        // stored bytes.
        QTest::newRow("sharp s grows in upper case") << "STRASSE" << 0 << 4;
        QTest::newRow("sharp s, more than the value") << "STRASSEN" << 0 << -1;
        QTest::newRow("y with diaeresis") << u"ŸVON"_qs << 0 << 5;
        QTest::newRow("oe ligature") << u"ŒUV"_qs << 0 << 6;
        // Leading blanks of the stored value are part of the prefix.
        QTest::newRow("leading blanks count") << "  LEAD" << 0 << 7;
        QTest::newRow("without the leading blanks") << "LEAD" << 0 << -1;
        // The stored value's trailing blanks do not keep it from matching.
        QTest::newRow("trailing blanks of the value ignored") << "TRAIL" << 0 << 8;
        // The micro sign upper-cases to a letter that Windows-1252 cannot hold, so the match has
        // to be made on the upper-cased text.
        QTest::newRow("micro sign upper-cases out of cp1252") << u"\u039CM"_qs << 0 << 9;
        QTest::newRow("euro sign") << u"€URO"_qs << 0 << 11;
        QTest::newRow("no match") << "XYZ" << 0 << -1;
        // The stored value is upper-cased but the wanted text is not, so a lower-case wanted text
        // finds nothing.
        QTest::newRow("lower-case wanted matches nothing") << "agua" << 0 << -1;
        // A start row past the last row finds nothing.
        QTest::newRow("from past the end") << "AGUA" << 12 << -1;
    }

    void prefixSearch() {
        QFETCH(QString, wanted);
        QFETCH(int, from);
        QFETCH(int, row);
        // Twelve rows, 0 to 11; row 3 is NULL and row 10 is empty, and neither may match.
        const std::vector<std::optional<QByteArray>> names = {
            cp1252("agua"),          cp1252("\xC1GUA"),  cp1252("Jos\xE9 da Silva"), std::nullopt,
            cp1252("Stra\xDF" "e"),  cp1252("\xFFvon"),   cp1252("\x9Cuvre"),          cp1252("  lead blank"),
            cp1252("trail   "),      cp1252("\xB5m"),     cp1252(""),                  cp1252("\x80uro"),
        };
        // The same names in a fixed and in a variable text column: the first stored without its
        // padding, the second with its blanks.
        const std::vector<Column> columns =
            laidOut({columnOf(QStringLiteral("CHAR(20)")), columnOf(QStringLiteral("VARCHAR(20)"))});
        RowStore store;
        store.reset(columns);
        for (const auto &name : names) {
            Message message(columns);
            // The same bytes go into both columns; the CHAR(20) pads them with blanks, the
            // VARCHAR(20) keeps them as they are.
            message.set(0, name ? QVariant(*name) : QVariant());
            message.set(1, name ? QVariant(*name) : QVariant());
            store.append(message.data(), {});
        }
        // The fixed and the variable column must agree on every search.
        QCOMPARE(store.findUpperPrefix(0, wanted, from), row);
        QCOMPARE(store.findUpperPrefix(1, wanted, from), row);
    }

    void prefixSearchAgreesWithTheTextsForEveryCp1252Byte() {
        // One name per byte value, the byte followed by letters; each name is searched for by
        // its own upper-cased text and by its first character, and the answer must be the row
        // the plain comparison of the decoded texts finds.
        const std::vector<Column> columns =
            laidOut({columnOf(QStringLiteral("CHAR(4)")), columnOf(QStringLiteral("VARCHAR(4)"))});
        RowStore store;
        store.reset(columns);
        QStringList texts;
        // One row per byte value from 1 to 255, each the byte followed by "ab".
        for (int b = 1; b < 256; ++b) {
            const QByteArray name = QByteArray(1, static_cast<char>(b)) + "ab";
            Message message(columns);
            message.set(0, name);
            message.set(1, name);
            store.append(message.data(), {});
            QString text = decoded(name);
            while (text.endsWith(u' '))
                text.chop(1);
            // The reference list holds each row's decoded text, upper-cased, in row order.
            texts.append(text.toUpper());
        }
        // The reference answer: a linear scan for the first upper-cased text that starts with the
        // wanted text.
        const auto plainFirst = [&](const QString &wanted) {
            for (int r = 0; r < texts.size(); ++r)
                if (texts.at(r).startsWith(wanted))
                    return r;
            return -1;
        };
        for (int r = 0; r < texts.size(); ++r) {
            // Each row is searched by its full upper-cased text, by its first character alone and
            // with an extra X appended. Several bytes can upper-case alike, so the expected row is
            // the reference scan's answer, not r.
            for (const QString &wanted : {texts.at(r), texts.at(r).left(1), texts.at(r) + u'X'}) {
                const int expected = plainFirst(wanted);
                QCOMPARE(store.findUpperPrefix(0, wanted, 0), expected);
                QCOMPARE(store.findUpperPrefix(1, wanted, 0), expected);
            }
        }
    }

    // A number column is searched by the text of its values.
    void prefixSearchOnANumberColumnReadsItsText() {
        const std::vector<Column> columns = laidOut({columnOf(QStringLiteral("INTEGER"))});
        RowStore store;
        store.reset(columns);
        for (const QVariant &value : {QVariant(99), QVariant(), QVariant(1234), QVariant(-12)}) {
            Message message(columns);
            message.set(0, value);
            store.append(message.data(), {});
        }
        // Row 1 is NULL and is skipped; 1234 in row 2 is the first value starting with "12".
        QCOMPARE(store.findUpperPrefix(0, QStringLiteral("12"), 0), 2);
        // The minus sign is part of the text, so "-1" finds -12 in row 3.
        QCOMPARE(store.findUpperPrefix(0, QStringLiteral("-1"), 0), 3);
        // None of 99, 1234 and -12 starts with "5".
        QCOMPARE(store.findUpperPrefix(0, QStringLiteral("5"), 0), -1);
    }
};

// Runs the tests with a non-GUI application object.
QTEST_GUILESS_MAIN(RowStoreTest)
#include "tst_rowstore.moc"
