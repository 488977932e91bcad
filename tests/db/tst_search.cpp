// The prefix search over a list, against a real embedded database: it gives the answers of the
// plain text comparison (upper-cased texts, trailing blanks ignored, first match in list order)
// on awkward names and on every Windows-1252 character, in fixed and variable text columns.

#include "DataAccess.h"
#include "Attached.h"
#include "TestDatabase.h"

#include <QSignalSpy>
#include <QStringDecoder>
#include <QTest>

#include <memory>
#include <optional>

using namespace db;

namespace {

/// A name of the test table: its key and its text (nullopt for NULL).
struct Name {
    // The row's ID; for the CARACTERES rows it is the byte the character was decoded from.
    int id;
    // nullopt is inserted as SQL NULL; a null QString is not nullopt and is inserted as the empty
    // literal '', as row 2 of NOMES is.
    std::optional<QString> text;
};

// Drops only spaces at the end, not tabs or other blanks: "ÁLVARO   " becomes "ÁLVARO" and "   "
// becomes empty.
QString withoutTrailingBlanks(QString s) {
    while (s.endsWith(u' '))
        s.chop(1);
    return s;
}

/// The plain comparison the search must agree with: the key of the first row, in list order,
/// whose text upper-cased starts with the value upper-cased, trailing blanks of both left out;
/// 0 when none does or the value is empty.
int plainFirstMatch(const Dataset &list, int keyField, int textField, const QString &value) {
    // Only a value that is empty as given matches nothing. A value of blanks only is emptied by
    // the trimming below, and then every non-NULL text starts with it, so "   " finds key 2, whose
    // text is ''.
    if (value.isEmpty())
        return 0;
    const QString wanted = withoutTrailingBlanks(value).toUpper();
    // Looks only at the rows fetched so far, in fetch order, which is ID order for the lists built
    // here.
    for (int row = 0; row < list.fetchedCount(); ++row) {
        if (list.isNullAt(row, textField))
            continue;
        // QString::toUpper expands ß to SS and maps µ to capital mu, so "straße" compares as
        // "STRASSE" and "STRASS" finds row 7 before row 8.
        if (withoutTrailingBlanks(list.valueAt(row, textField).toString()).toUpper().startsWith(wanted))
            return list.valueAt(row, keyField).toInt();
    }
    return 0;
}

} // namespace

/// One fresh database for the test case, only read by the tests: a table NOMES of awkward
/// names and a table CARACTERES of one name per Windows-1252 character, each with a fixed
/// (CHAR) and a variable (VARCHAR) copy of the name, read by the program's connection.
class SearchTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<AttachedDatabase> m_fixture;
    TestDatabase *m_db = nullptr;
    Connection *m_bd = nullptr;
    Transaction *m_tr = nullptr;
    QList<Name> m_characters;

    /// Inserts the names into both text columns of a table, through the program's transaction.
    void insertNames(const QString &table, const QList<Name> &names) {
        // One query is reused for every row, and each setSql replaces the statement before it
        // runs. Nothing here commits, so the rows live in the program's transaction that the lists
        // read through.
        Query insert;
        insert.setTransaction(m_tr);
        for (const Name &name : names) {
            QString text = QStringLiteral("NULL");
            if (name.text)
                text = u'\'' + QString(*name.text).replace(u'\'', QStringLiteral("''")) + u'\'';
            // %3 appears twice, so FIXO and VARIAVEL get the same literal; CHAR(20) pads it with
            // blanks, which is why the comparison ignores trailing blanks.
            insert.setSql(QStringLiteral("INSERT INTO %1 (ID, FIXO, VARIAVEL) VALUES (%2, %3, %3)")
                              .arg(table)
                              .arg(name.id)
                              .arg(text));
            insert.open();
        }
    }

    // Ordered by ID, so list order is key order; the caller owns the opened query.
    std::unique_ptr<Query> list(const QString &table) {
        auto q = std::make_unique<Query>();
        q->setTransaction(m_tr);
        q->setSql(QStringLiteral("SELECT ID, FIXO, VARIAVEL FROM %1 ORDER BY ID").arg(table));
        q->open();
        return q;
    }

private slots:
    // Runs once for the whole case: the tables are built once and each test only reads them.
    void initTestCase() {
        m_fixture = std::make_unique<AttachedDatabase>();
        m_db = &m_fixture->database;
        m_bd = m_fixture->program.connection.get();
        m_tr = m_fixture->program.transaction.get();
        // Both tables are created through the test database's own statements and granted to the
        // user it reports.
        for (const char *table : {"NOMES", "CARACTERES"}) {
            m_db->exec(QStringLiteral("CREATE TABLE %1 (ID INTEGER NOT NULL, FIXO CHAR(20), VARIAVEL VARCHAR(20))")
                           .arg(QLatin1String(table)));
            m_db->exec(QStringLiteral("GRANT ALL ON %1 TO USER %2").arg(QLatin1String(table), m_db->user()));
        }

        // Pairs of rows share a prefix, 4 and 5, 7 and 8, 13 and 14, so only the first in list
        // order may be found. Rows 1 to 3 hold NULL, an empty text and blanks.
        insertNames(QStringLiteral("NOMES"), {{1, std::nullopt},
                                              {2, QString()},
                                              {3, QStringLiteral("   ")},
                                              {4, QStringLiteral("álvaro")},
                                              {5, QStringLiteral("ÁLVARO   ")},
                                              {6, QStringLiteral("µ-soft")},
                                              {7, QStringLiteral("straße")},
                                              {8, QStringLiteral("STRASSE")},
                                              {9, QStringLiteral("ßla")},
                                              {10, QStringLiteral("ÿves")},
                                              {11, QStringLiteral("joão da silva")},
                                              {12, QStringLiteral("œuvre")},
                                              {13, QStringLiteral("SILVA")},
                                              {14, QStringLiteral("sil")},
                                              {15, QStringLiteral("€uro")},
                                              {16, QStringLiteral("ñandu")}});

        // One name per character from '!' on: the character, then "k".
        for (int byte = 0x21; byte <= 0xFF; ++byte) {
            const char c = static_cast<char>(byte);
            // Decodes the single byte as Windows-1252 and appends k, so every name has a letter
            // after the character.
            const QString ch = QStringDecoder("windows-1252").decode(QByteArrayView(&c, 1));
            m_characters.append({byte, ch + u'k'});
        }
        insertNames(QStringLiteral("CARACTERES"), m_characters);
    }

    void cleanupTestCase() { m_fixture.reset(); }

    // ---- The search ------------------------------------------------------------------------

    void searchAnswersAsThePlainComparison_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("expected"); // key of the row found, 0 for none

        // Each case gives the row name, then the value searched and the key expected, with 0 for
        // none.
        const QList<std::pair<const char *, std::pair<QString, int>>> cases{
            {"accented prefix", {QStringLiteral("ÁLV"), 4}},
            {"lower case value", {QStringLiteral("álvaro"), 4}},
            {"an accent is a different letter", {QStringLiteral("ALVARO"), 0}},
            {"value with trailing blanks", {QStringLiteral("ÁLVARO   "), 4}},
            {"longer than the name", {QStringLiteral("ÁLVARO X"), 0}},
            {"micro sign", {QStringLiteral("µ"), 6}},
            {"micro sign upper-cases to capital mu", {QStringLiteral("\u039C-S"), 6}},
            {"latin M is not mu", {QStringLiteral("M"), 0}},
            {"sharp s upper-cases to SS", {QStringLiteral("STRASS"), 7}},
            {"sharp s in the value", {QStringLiteral("STRAß"), 7}},
            {"name with sharp s in full", {QStringLiteral("strasse"), 7}},
            {"past the end of the expanded name", {QStringLiteral("STRASSEX"), 0}},
            {"sharp s at the start", {QStringLiteral("SSL"), 9}},
            {"sharp s alone", {QStringLiteral("ß"), 9}},
            {"y with diaeresis", {QStringLiteral("ŸV"), 10}},
            {"y with diaeresis, lower", {QStringLiteral("ÿ"), 10}},
            {"plain Y", {QStringLiteral("Y"), 0}},
            {"tilde", {QStringLiteral("JOÃO DA"), 11}},
            {"tilde left out", {QStringLiteral("joao"), 0}},
            {"ligature", {QStringLiteral("ŒU"), 12}},
            {"first of two matches in list order", {QStringLiteral("SIL"), 13}},
            {"whole name with blanks", {QStringLiteral("SILVA   "), 13}},
            {"lower case value, first in list order", {QStringLiteral("sil"), 13}},
            {"name equal to the value", {QStringLiteral("joão da silva"), 11}},
            {"euro sign", {QStringLiteral("€"), 15}},
            {"n with tilde", {QStringLiteral("ñ"), 16}},
            {"empty value matches nothing", {QString(), 0}},
            {"blanks only: the first name that is not NULL", {QStringLiteral("   "), 2}},
            {"no match", {QStringLiteral("ZZZ"), 0}},
        };
        // Every case runs once per column, so both the padded CHAR copy and the VARCHAR copy are
        // checked; rows are named like "FIXO, accented prefix".
        for (const char *field : {"FIXO", "VARIAVEL"})
            for (const auto &[name, c] : cases)
                QTest::addRow("%s, %s", field, name) << QString::fromLatin1(field) << c.first << c.second;
    }

    void searchAnswersAsThePlainComparison() {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(int, expected);
        auto list = this->list(QStringLiteral("NOMES"));
        // Starts on the last row, ID 16: a failed search must leave the cursor there, and a found
        // one must move it.
        list->moveTo(15);
        int scrolls = 0;
        // Counts cursor moves, so a found row must come from exactly one scroll and a miss from
        // none.
        list->afterScroll = [&](Dataset *) { ++scrolls; };

        const int key = list->fieldIndex(QStringLiteral("ID"));
        const int text = list->fieldIndex(field);
        // Checks the expected key against the plain comparison first, so a wrong table entry fails
        // here rather than showing up as a search fault.
        QCOMPARE(plainFirstMatch(*list, key, text, value), expected);
        const bool found = list->locatePrefix(field, value);
        QCOMPARE(found, expected != 0);
        QCOMPARE(scrolls, found ? 1 : 0);
        QCOMPARE(list->fieldByName(QStringLiteral("ID")).asInteger(), found ? expected : 16);
    }

    // Compares the search with the plain comparison for 223 characters, five values each, in both
    // columns: 2230 searches. Disagreements are counted and logged, so one run reports them all.
    void searchAgreesOnEveryCharacter() {
        auto list = this->list(QStringLiteral("CARACTERES"));
        const int key = list->fieldIndex(QStringLiteral("ID"));
        int disagreements = 0;
        for (const QString &field : {QStringLiteral("FIXO"), QStringLiteral("VARIAVEL")}) {
            const int text = list->fieldIndex(field);
            for (const Name &name : std::as_const(m_characters)) {
                const QString ch = name.text->left(1);
                // Tries the character alone, upper and lower case, with an upper-case K that
                // matches the stored k once upper-cased, and the whole name plus x, which is
                // longer than the name.
                for (const QString &value : {ch, ch.toUpper(), ch.toLower(), ch + u'K', *name.text + u'x'}) {
                    // Each search starts from the first row, since the cursor may have moved with
                    // the last find.
                    list->moveTo(0);
                    const int plain = plainFirstMatch(*list, key, text, value);
                    // A miss is mapped to 0, as plainFirstMatch reports it.
                    const int found = list->locatePrefix(field, value)
                                          ? list->fieldByName(QStringLiteral("ID")).asInteger()
                                          : 0;
                    if (found != plain) {
                        ++disagreements;
                        qWarning("%s, value %s: found %d, plain comparison %d", qPrintable(field),
                                 qPrintable(value), found, plain);
                    }
                }
            }
        }
        QCOMPARE(disagreements, 0);
    }

    // The ID column is searched by its text: "1" also prefixes 10 to 16, but 1 comes first, and no
    // ID starts with 17.
    void searchOnANumberUsesItsText_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("first of several") << "1" << 1;
        QTest::newRow("two digits") << "12" << 12;
        QTest::newRow("none") << "17" << 0;
    }

    void searchOnANumberUsesItsText() {
        QFETCH(QString, value);
        QFETCH(int, expected);
        auto list = this->list(QStringLiteral("NOMES"));
        // Starts from the last row again, so a miss leaves ID 16.
        list->moveTo(15);
        QCOMPARE(list->locatePrefix(QStringLiteral("ID"), value), expected != 0);
        QCOMPARE(list->fieldByName(QStringLiteral("ID")).asInteger(), expected != 0 ? expected : 16);
    }
};

QTEST_GUILESS_MAIN(SearchTest)
#include "tst_search.moc"
