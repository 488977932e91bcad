// The text rules behind record keys, and the date and time formatter.

#include "engine/text/Formats.h"
#include "engine/text/TextRules.h"
#include "engine/text/UnifyQuestion.h"

#include <QTest>

#include <algorithm>

// Each private slot named x_data fills the rows for slot x, which QtTest then runs once per row.
// The four slots without a _data partner run once each.
class TextRulesTest : public QObject {
    Q_OBJECT
private slots:
    void trimToPrintable_data();
    void trimToPrintable();
    void storedPasswordKeepsItsOwnRule_data();
    void storedPasswordKeepsItsOwnRule();
    void unifyQuestion_data();
    void unifyQuestion();
    void splitText_data();
    void splitText();
    void splitTextAppendsToTheGivenList();
    void keyPart_data();
    void keyPart();
    void keyPartBeyondTheLastPieceIsAnError();
    void recordKey_data();
    void recordKey();
    void keyCode_data();
    void keyCode();
    void keyCodeRejects_data();
    void keyCodeRejects();
    void keyCollatorCompares_data();
    void keyCollatorCompares();
    void keyCollatorSortsMarkedKeys();
    void formatDateTime_data();
    void formatDateTime();
    void dateAndTimeFollowTheProcessWideFormats();
};

void TextRulesTest::trimToPrintable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // 300 and 255 X's: the trim keeps at most 255 characters, so a 300-character name comes back
    // as its first 255.
    const QString x300(300, u'X');
    const QString x255(255, u'X');
    // U+00A0, the no-break space, which the trim treats as white space at the ends but leaves
    // alone inside.
    const QString nbsp(QChar(0x00A0));
    // Accented letters and signs of Windows-1252 are part of a name, at its ends as inside it.
    QTest::newRow("leading blanks and accented first letter")
        << QStringLiteral("  ÁGUA MINERAL") + QString(36, u' ') << QStringLiteral("ÁGUA MINERAL");
    QTest::newRow("trailing blanks after accented last letter") << QStringLiteral("CAFÉ     ") << QStringLiteral("CAFÉ");
    QTest::newRow("nationality ending in a tilde") << QStringLiteral("ALEMÃ") + QString(25, u' ') << QStringLiteral("ALEMÃ");
    QTest::newRow("guest beginning with a circumflex") << QStringLiteral("ÂNGELA MARIA   ") << QStringLiteral("ÂNGELA MARIA");
    // Š, Œ and Ÿ sit in Windows-1252's 0x80 row yet are letters, so they stay. The C1 control
    // characters U+0081 and U+009D further down are trimmed, so the rule goes by the character and
    // not by its byte row.
    QTest::newRow("capitals of the 0x80 row at both ends") << QStringLiteral("ŠOŒ ŸÇ") << QStringLiteral("ŠOŒ ŸÇ");
    QTest::newRow("euro sign and other signs kept") << QStringLiteral("€A€B€") << QStringLiteral("€A€B€");
    QTest::newRow("signs above the ASCII range kept") << QStringLiteral("ºª§°") << QStringLiteral("ºª§°");
    QTest::newRow("inner accent and blank stay") << QStringLiteral("SÃO PAULO") << QStringLiteral("SÃO PAULO");
    // What goes: white space of every kind, the no-break space too, and control characters.
    QTest::newRow("no-break spaces at both ends") << nbsp + QStringLiteral("ÉDEN") + nbsp + nbsp << QStringLiteral("ÉDEN");
    QTest::newRow("inner no-break space stays") << QStringLiteral("A") + nbsp + QStringLiteral("B") << QStringLiteral("A") + nbsp + QStringLiteral("B");
    QTest::newRow("tabs and line breaks at both ends") << QStringLiteral("\t\r\nÓTICA\t\n") << QStringLiteral("ÓTICA");
    QTest::newRow("inner tab stays") << QStringLiteral("ABC\tDEF") << QStringLiteral("ABC\tDEF");
    // DEL is trimmed, although it lies between the ASCII letters and the accented range.
    QTest::newRow("DEL at both ends") << QStringLiteral("\x7F" "A" "\x7F") << QStringLiteral("A");
    QTest::newRow("C1 control characters at both ends") << QString(QChar(0x0081)) + QStringLiteral("Ú") + QChar(0x009D)
                                                       << QStringLiteral("Ú");
    // Empty input, and input made only of characters that trim away, both give an empty string.
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("blanks only") << QStringLiteral("     ") << QString();
    QTest::newRow("control characters and no-break spaces only") << QStringLiteral("\r\n\t\x01") + nbsp << QString();
    QTest::newRow("cut to 255") << x300 << x255;
    // Leading blanks are dropped before the cut, so 10 blanks plus 300 X's still give 255 X's, not
    // 245.
    QTest::newRow("cut after leading blanks") << QString(10, u' ') + x300 << x255;
    // The trim runs again after the cut. The first 255 characters end in the blank, which then
    // goes, leaving 254 X's.
    QTest::newRow("blank at the cut goes too")
        << QString(254, u'X') + QStringLiteral(" YYY") << QString(254, u'X');
    // The same position holding É keeps it as the 255th character.
    QTest::newRow("accented letter at the cut stays") << QString(254, u'X') + QStringLiteral("ÉYYY")
                                                      << QString(254, u'X') + QStringLiteral("É");
    // The blank at each end goes, while '!' and '~', the first and last visible ASCII characters,
    // stay.
    QTest::newRow("range limits kept") << QStringLiteral(" !~ ") << QStringLiteral("!~");
}

void TextRulesTest::trimToPrintable()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(TrimToPrintable(text), expected);
}

void TextRulesTest::storedPasswordKeepsItsOwnRule_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("compared");

    // Passwords were stored and compared with only '!' to '~' kept at their ends: an accented
    // letter or a sign there goes, as it always went, or stored passwords would stop matching.
    QTest::newRow("accented last letter goes") << QStringLiteral("senhaé") << QStringLiteral("senha");
    QTest::newRow("accented first letter goes") << QStringLiteral("Ésenha") << QStringLiteral("senha");
    QTest::newRow("padding blanks go") << QStringLiteral("abc       ") << QStringLiteral("abc");
    // TrimToPrintable keeps "€A€B€" whole. Here each end loses its euro sign, while the inner one
    // stays.
    QTest::newRow("euro sign at both ends goes") << QStringLiteral("€A€B€") << QStringLiteral("A€B");
    QTest::newRow("no-break space goes") << QStringLiteral("X1y2") + QChar(0x00A0) << QStringLiteral("X1y2");
    QTest::newRow("inner letter stays") << QStringLiteral("sãoa") << QStringLiteral("sãoa");
    // A password made only of characters outside '!' to '~' trims to nothing.
    QTest::newRow("only accented letters") << QStringLiteral("ÇÃ") << QString();
}

void TextRulesTest::storedPasswordKeepsItsOwnRule()
{
    QFETCH(QString, stored);
    QFETCH(QString, compared);
    QCOMPARE(TrimStoredPassword(stored), compared);
}

void TextRulesTest::unifyQuestion_data()
{
    QTest::addColumn<QStringList>("duplicates");
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("expected");

    // The fixed text before the list: the question, a blank line and the principal as given,
    // indented by three blanks.
    const QString lead = QStringLiteral("Tem certeza que deseja unificar os registros marcados como DUPLICIDADE ao "
                                        "PRINCIPAL?\n\nPrincipal:\n   7 - VINÍCIUS ALVES LIMA\n");
    // The closing sentence starts with its own line break, which leaves a blank line after the
    // list.
    const QString undo = QStringLiteral("\nA unificação poderá ser desfeita no histórico de unificações durante 90 dias.");
    // One duplicate takes the singular heading, and its text is shown as given, double blank
    // included.
    QTest::newRow("one duplicate, named as keyed")
        << QStringList{QStringLiteral("8 - VINÍCIUS  ALVES LIMA")} << 90
        << lead + QStringLiteral("Duplicidade:\n   8 - VINÍCIUS  ALVES LIMA\n") + undo;
    QStringList ten;
    QString tenListed;
    // Ten keys, "10 - X" to "19 - X", each listed on its own indented line.
    for (int code = 10; code < 20; ++code) {
        ten << QStringLiteral("%1 - X").arg(code);
        tenListed += QStringLiteral("   %1 - X\n").arg(code);
    }
    QTest::newRow("ten duplicates, all named") << ten << 90 << lead + QStringLiteral("Duplicidades:\n") + tenListed + undo;
    // Beyond ten, only the first ten are named and the rest are counted, here 2, on one more
    // indented line.
    QTest::newRow("twelve duplicates, ten named and two counted")
        << ten + QStringList{QStringLiteral("20 - X"), QStringLiteral("21 - X")} << 90
        << lead + QStringLiteral("Duplicidades:\n") + tenListed + QStringLiteral("   e mais 2\n") + undo;
    // Zero days changes the closing sentence to say the unification can be undone at any moment,
    // instead of during 0 days.
    QTest::newRow("journals kept for ever")
        << QStringList{QStringLiteral("8 - B"), QStringLiteral("9 - C")} << 0
        << lead + QStringLiteral("Duplicidades:\n   8 - B\n   9 - C\n\nA unificação poderá ser desfeita no "
                                 "histórico de unificações a qualquer momento.");
    // One day takes the singular "dia".
    QTest::newRow("one day") << QStringList{QStringLiteral("8 - B")} << 1
                             << lead + QStringLiteral("Duplicidade:\n   8 - B\n\nA unificação poderá ser desfeita "
                                                      "no histórico de unificações durante 1 dia.");
}

void TextRulesTest::unifyQuestion()
{
    QFETCH(QStringList, duplicates);
    QFETCH(int, days);
    QFETCH(QString, expected);
    QCOMPARE(UnifyQuestionText(QStringLiteral("7 - VINÍCIUS ALVES LIMA"), duplicates, days), expected);
}

void TextRulesTest::splitText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("expected");

    // The separator is the full three characters: blank, hyphen, blank. A hyphen without a blank
    // on both sides is ordinary text.
    const QString sep = QStringLiteral(" - ");
    QTest::newRow("code and description") << QStringLiteral("12 - BRASILEIRA") << sep
                                          << QStringList{"12", "BRASILEIRA"};
    QTest::newRow("three pieces") << QStringLiteral("12 - HOTEL - BAR") << sep
                                  << QStringList{"12", "HOTEL", "BAR"};
    QTest::newRow("no separator") << QStringLiteral("12") << sep << QStringList{"12"};
    // Empty text still yields one empty piece. Empty pieces are also kept where the text begins or
    // ends with a separator or two separators meet.
    QTest::newRow("empty text") << QString() << sep << QStringList{QString()};
    QTest::newRow("empty last piece") << QStringLiteral("12 - ") << sep << QStringList{"12", ""};
    QTest::newRow("empty first piece") << QStringLiteral(" - X") << sep << QStringList{"", "X"};
    // After the first separator the rest is "- 2", whose hyphen has no blank before it, so it
    // stays in the piece.
    QTest::newRow("hyphen without its own blank") << QStringLiteral("1 - - 2") << sep << QStringList{"1", "- 2"};
    QTest::newRow("negative code") << QStringLiteral("-5 - X") << sep << QStringList{"-5", "X"};
    // Blank, hyphen, two blanks, hyphen, blank form two separators back to back, leaving an empty
    // piece between A and B.
    QTest::newRow("adjacent separators") << QStringLiteral("A -  - B") << sep << QStringList{"A", "", "B"};
    // An empty separator does not split, so the text comes back as one piece.
    QTest::newRow("empty separator") << QStringLiteral("1 - 2") << QString() << QStringList{"1 - 2"};
}

void TextRulesTest::splitText()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(QStringList, expected);
    QStringList parts;
    // SplitText fills the list it is given and returns a reference to that same list rather than a
    // copy, which the address check confirms.
    QStringList &result = SplitText(text, separator, parts);
    QCOMPARE(&result, &parts);
    QCOMPARE(parts, expected);
}

void TextRulesTest::splitTextAppendsToTheGivenList()
{
    // Pieces are appended after what the list already holds; nothing is cleared first.
    QStringList parts{QStringLiteral("kept")};
    SplitText(QStringLiteral("1 - A"), KeySeparator, parts);
    QCOMPARE(parts, (QStringList{"kept", "1", "A"}));
}

void TextRulesTest::keyPart_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");

    // Pieces are counted from 0, so part 0 is the code and part 2 is the last of three.
    QTest::newRow("code of a three-piece key") << QStringLiteral("12 - HOTEL - BAR") << 0 << QStringLiteral("12");
    QTest::newRow("last piece") << QStringLiteral("12 - HOTEL - BAR") << 2 << QStringLiteral("BAR");
    QTest::newRow("key without separator") << QStringLiteral("12") << 0 << QStringLiteral("12");
    // The empty key splits into one empty piece, so part 0 exists and is empty.
    QTest::newRow("empty key") << QString() << 0 << QString();
    // RecordKey trims the padding first, giving "7 - BRASILEIRA", whose part 0 is "7".
    QTest::newRow("nationality key") << RecordKey(7, QStringLiteral("BRASILEIRA          ")) << 0
                                     << QStringLiteral("7");
}

void TextRulesTest::keyPart()
{
    QFETCH(QString, key);
    QFETCH(int, n);
    QFETCH(QString, expected);
    QCOMPARE(KeyPart(key, n), expected);
}

void TextRulesTest::keyPartBeyondTheLastPieceIsAnError()
{
    // "12 - A" has only pieces 0 and 1, so asking for piece 2 throws std::out_of_range instead of
    // giving an empty string.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, KeyPart(QStringLiteral("12 - A"), 2));
}

void TextRulesTest::recordKey_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("expected");

    // The key is the code, the separator and the trimmed description.
    QTest::newRow("padded description") << 7 << QStringLiteral("BRASILEIRA                    ")
                                        << QStringLiteral("7 - BRASILEIRA");
    QTest::newRow("negative code") << -4 << QStringLiteral(" X ") << QStringLiteral("-4 - X");
    // A description holding the separator is kept whole, so its key splits into three pieces, as
    // in the keyPart rows.
    QTest::newRow("description holding the separator") << 12 << QStringLiteral("HOTEL - BAR")
                                                       << QStringLiteral("12 - HOTEL - BAR");
    // A blank description trims to empty but the separator stays, so the key still ends in " - ".
    QTest::newRow("empty description") << 3 << QStringLiteral("   ") << QStringLiteral("3 - ");
    // Accented capitals at both ends survive, as they do under TrimToPrintable.
    QTest::newRow("accented capitals at both ends") << 5 << QStringLiteral("ÂNGELA MARIA JOSÉ      ")
                                                    << QStringLiteral("5 - ÂNGELA MARIA JOSÉ");
}

void TextRulesTest::recordKey()
{
    QFETCH(int, code);
    QFETCH(QString, description);
    QFETCH(QString, expected);
    QCOMPARE(RecordKey(code, description), expected);
}

void TextRulesTest::keyCode_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<qint32>("expected");

    // The code is piece 0 read as a 32-bit whole number; the rest of the key plays no part.
    QTest::newRow("plain") << QStringLiteral("12 - HOTEL - BAR") << 12;
    QTest::newRow("negative") << QStringLiteral("-5 - X") << -5;
    // Both limits of qint32 are accepted exactly.
    QTest::newRow("largest") << QStringLiteral("2147483647 - A") << std::numeric_limits<qint32>::max();
    QTest::newRow("smallest") << QStringLiteral("-2147483648 - A") << std::numeric_limits<qint32>::min();
    // A key with no separator is all code.
    QTest::newRow("code only") << QStringLiteral("0") << 0;
}

void TextRulesTest::keyCode()
{
    QFETCH(QString, key);
    QFETCH(qint32, expected);
    QCOMPARE(KeyCode(key), expected);
}

void TextRulesTest::keyCodeRejects_data()
{
    QTest::addColumn<QString>("key");

    // One past either limit of qint32 is rejected with KeyError instead of wrapping.
    QTest::newRow("above 32 bits") << QStringLiteral("2147483648 - A");
    QTest::newRow("below 32 bits") << QStringLiteral("-2147483649 - A");
    // A number too large even for 64 bits is rejected the same way.
    QTest::newRow("far beyond 64 bits") << QStringLiteral("99999999999999999999999 - A");
    QTest::newRow("letters") << QStringLiteral("ABC - A");
    QTest::newRow("fraction") << QStringLiteral("1.5 - A");
    // The whole piece must be a number; digits followed by letters are not read in part.
    QTest::newRow("digits then letters") << QStringLiteral("12a - A");
    // Splitting "- - A" gives "-" as piece 0, a sign with no digits.
    QTest::newRow("sign only") << QStringLiteral("- - A");
    // The empty key gives an empty piece 0, which is no number.
    QTest::newRow("empty") << QString();
}

void TextRulesTest::keyCodeRejects()
{
    QFETCH(QString, key);
    QVERIFY_THROWS_EXCEPTION(KeyError, KeyCode(key));
}

void TextRulesTest::keyCollatorCompares_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("order"); // -1 first goes before, 0 the same place, 1 after

    // Letters are compared first without accent or case. A equals Á and v equals v, so e before i
    // decides.
    QTest::newRow("accent after the plain letter") << "Avelar" << "Ávila" << -1;
    // Á still counts as A against Azevedo, so v before z puts Ávila first.
    QTest::newRow("accented letter before the next one") << "Ávila" << "Azevedo" << -1;
    QTest::newRow("case ignored") << "JOAO" << "joao" << 0;
    QTest::newRow("case ignored, accent kept") << "joão" << "JOÃO" << 0;
    // When the letters match ignoring case and accents, the unaccented word comes first, whatever
    // its case.
    QTest::newRow("accent after the plain word, whatever the case") << "JOAO" << "joão" << -1;
    // Upper case does not sort before lower case; l before m decides.
    QTest::newRow("upper case is not before lower case") << "Silvia" << "SIMONE" << -1;
    QTest::newRow("keys: the description decides after equal codes") << "3 - avelar" << "3 - Ávila" << -1;
    // Codes are compared character by character, so '1' before '9' puts 10 first.
    QTest::newRow("codes compared as text, not as numbers") << "10 - X" << "9 - X" << -1;
    // After the shared 1, the separator's blank comes before the digit 0, so the shorter code goes
    // first whatever the descriptions.
    QTest::newRow("a shorter code with its separator first") << "1 - B" << "10 - A" << -1;
}

void TextRulesTest::keyCollatorCompares()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, order);
    // compare may return any negative or positive number; sign reduces it to -1, 0 or 1.
    const auto sign = [](int value) { return (value > 0) - (value < 0); };
    QCOMPARE(sign(KeyCollator().compare(first, second)), order);
    // Swapping the arguments must flip the sign and leave 0 as 0.
    QCOMPARE(sign(KeyCollator().compare(second, first)), -order);
}

void TextRulesTest::keyCollatorSortsMarkedKeys()
{
    // Keys as an operator marks them, in the order the marks list them.
    QStringList keys{QStringLiteral("9 - BRASIL"), QStringLiteral("7 - Azevedo"), QStringLiteral("7 - Ávila"),
                     QStringLiteral("10 - ARGENTINA"), QStringLiteral("7 - avelar"), QStringLiteral("7 - JOAO"),
                     QStringLiteral("7 - joão")};
    // std::sort needs a strict ordering, which compare < 0 gives. No two keys here compare equal,
    // so the unstable sort has only one possible result.
    std::sort(keys.begin(), keys.end(),
              [](const QString &a, const QString &b) { return KeyCollator().compare(a, b) < 0; });
    // "10" comes first as text, the four keys with code 7 follow in the collator's order, and "9"
    // comes last.
    QCOMPARE(keys, (QStringList{QStringLiteral("10 - ARGENTINA"), QStringLiteral("7 - avelar"),
                                QStringLiteral("7 - Ávila"), QStringLiteral("7 - Azevedo"), QStringLiteral("7 - JOAO"),
                                QStringLiteral("7 - joão"), QStringLiteral("9 - BRASIL")}));
}

void TextRulesTest::formatDateTime_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("expected");

    // Three fixed moments. The morning has single-digit day, month, hour, minute and second to
    // show padding, and midnight shows zeros and a four-digit year.
    const QDateTime afternoon(QDate(2005, 3, 15), QTime(14, 7, 9));
    const QDateTime morning(QDate(2000, 1, 5), QTime(9, 5, 3));
    const QDateTime midnight(QDate(2099, 12, 31), QTime(0, 0, 0));
    QTest::newRow("short date") << "dd/mm/yy" << afternoon << "15/03/05";
    QTest::newRow("hours and minutes") << "hh:mm" << afternoon << "14:07";
    QTest::newRow("with seconds") << "hh:mm:ss" << afternoon << "14:07:09";
    QTest::newRow("padded morning") << "hh:mm:ss" << morning << "09:05:03";
    QTest::newRow("year 2000") << "dd/mm/yy" << morning << "05/01/00";
    QTest::newRow("midnight") << "hh:mm:ss" << midnight << "00:00:00";
    // A single letter gives the number without padding, so the morning prints as 5/1/00 9:5:3.
    QTest::newRow("unpadded") << "d/m/yy h:n:s" << morning << "5/1/00 9:5:3";
    QTest::newRow("four-digit year") << "dd/mm/yyyy" << midnight << "31/12/2099";
    QTest::newRow("n is always minutes") << "hh:nn" << afternoon << "14:07";
    // mm straight after an hour token means minutes, even with no separator between them.
    QTest::newRow("m after hour without separator") << "hhmm" << afternoon << "1407";
    // The first mm, with no hour before it, is the month; the second follows hh and is minutes.
    QTest::newRow("month then minutes") << "mm/dd hh:mm" << afternoon << "03/15 14:07";
    // Once a day token comes after the minutes, mm means month again.
    QTest::newRow("month again after minutes' hour is over") << "hh:mm dd/mm" << afternoon << "14:07 15/03";
    // The letter case of the tokens makes no difference.
    QTest::newRow("upper case letters") << "DD/MM/YY HH:MM" << afternoon << "15/03/05 14:07";
    // Characters that are not tokens are copied as they stand.
    QTest::newRow("other characters as they stand") << "[dd.mm-yy] hh" << afternoon << "[15.03-05] 14";
}

void TextRulesTest::formatDateTime()
{
    QFETCH(QString, format);
    QFETCH(QDateTime, when);
    QFETCH(QString, expected);
    QCOMPARE(FormatDateTime(format, when), expected);
}

void TextRulesTest::dateAndTimeFollowTheProcessWideFormats()
{
    // ShortDateFormat and LongTimeFormat are process-wide, so they are saved here and put back at
    // the end for the tests that follow.
    const QString savedDate = ShortDateFormat;
    const QString savedTime = LongTimeFormat;
    ShortDateFormat = QStringLiteral("dd/mm/yy");
    LongTimeFormat = QStringLiteral("hh:mm");
    // FormatDate follows ShortDateFormat and FormatTime follows LongTimeFormat.
    QCOMPARE(FormatDate(QDate(2005, 3, 15)), QStringLiteral("15/03/05"));
    QCOMPARE(FormatTime(QTime(14, 7, 9)), QStringLiteral("14:07"));
    // Changing the global alone changes the next result: seconds appear with no other call.
    LongTimeFormat = QStringLiteral("hh:mm:ss");
    QCOMPARE(FormatTime(QTime(14, 7, 9)), QStringLiteral("14:07:09"));
    ShortDateFormat = savedDate;
    LongTimeFormat = savedTime;
}

// Generates main() that runs every private slot of TextRulesTest under a QCoreApplication.
QTEST_GUILESS_MAIN(TextRulesTest)
#include "tst_textrules.moc"
