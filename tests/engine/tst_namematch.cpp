// How two names compare, rule by rule, as front desks type them: folding, abbreviations,
// nicknames, names cut at the column's width, a name more or less, a letter off, words run
// together, companies' forms and descriptive words, word order, and the names that plainly
// belong to two people. Names that may link on their own meet in a block of their city.

#include "engine/candidates/NameMatch.h"

#include <QTest>

#include <algorithm>

// Declaring both enums as metatypes lets the rule tables hold NameStyle and NameLikeness columns
// and lets QFETCH read them back; QTest stores each cell in a QVariant, so the columns below
// depend on these declarations.
Q_DECLARE_METATYPE(NameStyle)
Q_DECLARE_METATYPE(NameLikeness)

namespace {

using L = NameLikeness;
// Short names for the two styles most rows use, so that each row fits on a line; the description
// rows spell out NameStyle::Description instead.
constexpr NameStyle Person = NameStyle::Person;
constexpr NameStyle Company = NameStyle::Company;

/// The columns every rule's table has: two names, their style, the likeness, and the variation
/// the reasons will name (0 when none must be named).
void nameColumns()
{
    // Every row streams its values in this column order: first name, second name, style, expected
    // likeness, expected variation flag.
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<NameStyle>("style");
    QTest::addColumn<NameLikeness>("likeness");
    // The variation column is unsigned, so rows write 0u or unsigned(Flag); QTest checks each
    // cell's type against its column, so a plain int 0 here would stop the row from being
    // accepted.
    QTest::addColumn<unsigned>("variation");
}

/// Both ways round, the likeness and the variation; and two names that may link on their own
/// meet in a block of one city (never in another city's).
void checkPair()
{
    // QFETCH reads the row of whichever slot is running, so checkPair may only be called from a
    // slot whose _data function built its table with nameColumns.
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(NameStyle, style);
    QFETCH(NameLikeness, likeness);
    QFETCH(unsigned, variation);
    // Each name is folded once into its form, and that form is reused for the match in both
    // directions and for the block keys below.
    const NameForm x = MakeNameForm(a, style);
    const NameForm y = MakeNameForm(b, style);
    // The match is run with the arguments in both orders and both results must give the row's
    // likeness, so any rule that fires only one way round fails the row.
    const NameMatch ab = MatchNames(x, y, style);
    const NameMatch ba = MatchNames(y, x, style);
    QCOMPARE(ab.likeness, likeness);
    QCOMPARE(ba.likeness, likeness);
    // A variation of 0 skips the flag check. Otherwise the expected bit must be set in both
    // directions' masks. Because this is a bit test, other flags may be set too. On failure both
    // masks are printed in hex.
    if (variation)
        QVERIFY2((ab.variations & variation) && (ba.variations & variation),
                 qPrintable(QStringLiteral("%1 / %2").arg(ab.variations, 0, 16).arg(ba.variations, 0, 16)));
    // Only likenesses ordered at or above Similar in the enum get the block check; Related and
    // Different pairs are not required to share a block.
    if (likeness >= L::Similar) {
        std::vector<quint64> kx;
        std::vector<quint64> ky;
        // The same form yields different keys for different city values, and 7 and 8 serve here
        // only as two distinct cities.
        NameBlockKeys(x, 7, kx);
        NameBlockKeys(y, 7, ky);
        // True when at least one key of p also appears in q. The search is linear for each key,
        // and an empty p gives false.
        const auto meet = [](const std::vector<quint64> &p, const std::vector<quint64> &q) {
            return std::any_of(p.begin(), p.end(), [&](quint64 k) { return std::find(q.begin(), q.end(), k) != q.end(); });
        };
        QVERIFY2(meet(kx, ky), "the names never meet in a block");
        std::vector<quint64> elsewhere;
        // The second name's keys for city 8 must share none with the first name's keys for city 7,
        // so the keys must carry the city and names never block across cities.
        NameBlockKeys(y, 8, elsewhere);
        QVERIFY(!meet(kx, elsewhere));
    }
}

} // namespace

// Each rule has a _data table plus a slot that calls checkPair. Folding and the two-people
// conflict have slots of their own, because their tables use other columns.
class NameMatchTest : public QObject {
    Q_OBJECT
private slots:
    void foldedWords_data();
    void foldedWords();
    void nearSpellings_data();
    void nearSpellings() { checkPair(); }
    void abbreviations_data();
    void abbreviations() { checkPair(); }
    void nicknames_data();
    void nicknames() { checkPair(); }
    void cutAtTheColumnsWidth_data();
    void cutAtTheColumnsWidth() { checkPair(); }
    void aNameMoreOrLess_data();
    void aNameMoreOrLess() { checkPair(); }
    void oneLetterOff_data();
    void oneLetterOff() { checkPair(); }
    void wordsRunTogether_data();
    void wordsRunTogether() { checkPair(); }
    void wordOrder_data();
    void wordOrder() { checkPair(); }
    void companies_data();
    void companies() { checkPair(); }
    void namesOfTwoPeople_data();
    void namesOfTwoPeople();
};

// The expected word list is what FoldedWords returns after it upper-cases the name, strips accents
// and punctuation, drops particles, titles and company endings, and writes out known
// abbreviations.
void NameMatchTest::foldedWords_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<NameStyle>("style");
    QTest::addColumn<QStringList>("words");

    // Worked example: "José da Conceição e Silva" loses its accents and case, and the particles
    // "da" and "e" are dropped, which gives JOSE CONCEICAO SILVA.
    QTest::newRow("accents, case, particles") << QStringLiteral("José da Conceição e Silva") << Person
                                              << QStringList{"JOSE", "CONCEICAO", "SILVA"};
    QTest::newRow("punctuation and blanks") << QStringLiteral("  SILVA,  JOSÉ-MARIA ") << Person
                                            << QStringList{"SILVA", "JOSE", "MARIA"};
    QTest::newRow("apostrophe joins") << QStringLiteral("ANA D'ÁVILA") << Person << QStringList{"ANA", "DAVILA"};
    // With its dot, "E." is kept as an initial, unlike the bare particle "e" in the first row.
    QTest::newRow("an abbreviated E is an initial, not the particle")
        << QStringLiteral("FRANCISCA E. MACHADO") << Person << QStringList{"FRANCISCA", "E", "MACHADO"};
    // "ODS" is dropped as though it were a particle, even though its letters do not spell one
    // exactly.
    QTest::newRow("a particle with two letters swapped") << QStringLiteral("LETÍCIA GOMES ODS CARDOSO") << Person
                                                          << QStringList{"LETICIA", "GOMES", "CARDOSO"};
    // Even in Person style, the ending S.A. and the particle DE are dropped from this company
    // name.
    QTest::newRow("company endings") << QStringLiteral("ARAÚJO COMÉRCIO DE ALIMENTOS S.A.") << Person
                                     << QStringList{"ARAUJO", "COMERCIO", "ALIMENTOS"};
    QTest::newRow("LTDA typed with swapped letters") << QStringLiteral("QUEIRÓZ & SANTANA LDTA") << Company
                                                     << QStringList{"QUEIROZ", "SANTANA"};
    // Here SÁ folds to SA and is kept, while in Company style a trailing SA is dropped, as the
    // last row shows.
    QTest::newRow("the surname SÁ stays") << QStringLiteral("MARIA DE SÁ") << Person << QStringList{"MARIA", "SA"};
    // Letters such as Š and Ž, which lie outside Latin-1, also lose their marks.
    QTest::newRow("Windows-1252 letters beyond Latin-1") << QStringLiteral("ŠTEFAN ŽELJKO") << Person
                                                         << QStringList{"STEFAN", "ZELJKO"};
    QTest::newRow("FCO. and APDA. written out") << QStringLiteral("FCO. APDA. DE ASSIS") << Person
                                                << QStringList{"FRANCISCO", "APARECIDA", "ASSIS"};
    QTest::newRow("Mª is MARIA") << QStringLiteral("Mª DAS GRAÇAS") << Person << QStringList{"MARIA", "GRACAS"};
    // A bare MA as the first word is read as MARIA, just as Mª is.
    QTest::newRow("MA first, without its sign") << QStringLiteral("MA APARECIDA LIMA") << Person
                                                << QStringList{"MARIA", "APARECIDA", "LIMA"};
    QTest::newRow("ANT. and JR.") << QStringLiteral("ANT. CARLOS PINTO JR.") << Person
                                  << QStringList{"ANTONIO", "CARLOS", "PINTO", "JUNIOR"};
    QTest::newRow("a title before the name") << QStringLiteral("DR. PAULO LIMA") << Person << QStringList{"PAULO", "LIMA"};
    // In Company style, IND., COM. and REPRES. are written out, and E, DE and LTDA are dropped.
    QTest::newRow("a company's short forms") << QStringLiteral("SILVA IND. E COM. DE REPRES. LTDA") << Company
                                             << QStringList{"SILVA", "INDUSTRIA", "COMERCIO", "REPRESENTACOES"};
    QTest::newRow("CIA. and LIMITADA") << QStringLiteral("SOUZA & CIA. LIMITADA") << Company
                                       << QStringList{"SOUZA", "COMPANHIA"};
    QTest::newRow("S/A and SA") << QStringLiteral("CONSTRUTORA LIMA SA") << Company << QStringList{"CONSTRUTORA", "LIMA"};
}

// The whole list is compared, so word order and word count both count, not just which words are
// present.
void NameMatchTest::foldedWords()
{
    QFETCH(QString, name);
    QFETCH(NameStyle, style);
    QFETCH(QStringList, words);
    QCOMPARE(FoldedWords(name, style), words);
}

// Case and blank differences alone give Same. Accent or particle differences give Equivalent.
// Small slips give Similar.
void NameMatchTest::nearSpellings_data()
{
    nameColumns();
    QTest::newRow("letter case and blanks") << "Lucas  Ribeiro" << "LUCAS RIBEIRO" << Person << L::Same << 0u;
    QTest::newRow("accents") << "JOSÉ DA CONCEIÇÃO SILVA" << "JOSE DA CONCEICAO SILVA" << Person << L::Equivalent
                             << unsigned(AccentsDiffer);
    QTest::newRow("particles") << "JOSE DA SILVA" << "JOSE SILVA" << Person << L::Equivalent << unsigned(ParticlesDiffer);
    QTest::newRow("two letters swapped") << "JOSE CARLOS SILVA" << "JOSE CRALOS SILVA" << Person << L::Similar
                                         << unsigned(NearSpelling);
    QTest::newRow("first name's letters swapped") << "RODRIGO ALVES" << "RDORIGO ALVES" << Person << L::Similar
                                                  << unsigned(NearSpelling);
    QTest::newRow("a letter missing in a long word") << "JOAO OLIVEIRA MARTINS" << "JOAO OLIVERA MARTINS" << Person
                                                     << L::Similar << unsigned(NearSpelling);
    QTest::newRow("the same sound") << "LUIZ SOUZA" << "LUIS SOUSA" << Person << L::Similar << unsigned(NearSpelling);
    QTest::newRow("middle name as its initial") << "MARIA APARECIDA SOUZA" << "MARIA A. SOUZA" << Person << L::Similar
                                                << unsigned(NearSpelling);
    // Two slips spread over a three-word name still give Similar, yet two typos in the two-word
    // name at the "two typos" row give Different.
    QTest::newRow("slips in two words of a long name") << "BRUNA LIMA CAMPOS" << "BRUNA LMIA ACMPOS" << Person
                                                       << L::Similar << 0u;
    QTest::newRow("particles and accents") << "Maria das Graças" << "MARIA GRACAS" << Person << L::Equivalent << 0u;
    // A missing middle name gives SimilarWithExtraWord, while a trailing word more, as in the
    // PEDRO ALVES NETO row, gives Different.
    QTest::newRow("a missing middle name") << "MARIA APARECIDA SOUZA" << "MARIA SOUZA" << Person
                                           << L::SimilarWithExtraWord << unsigned(NameMoreOrLess);
    QTest::newRow("company ending left out") << "SILVA & SANTOS LTDA" << "SILVA & SANTOS" << Company << L::Equivalent << 0u;
    QTest::newRow("another first name, same surname") << "JOSE SILVA" << "JOAO SILVA" << Person << L::Different << 0u;
    QTest::newRow("father and son: first names differ") << "JOSE CARLOS SILVA" << "JOAO CARLOS SILVA" << Person
                                                        << L::Different << 0u;
    QTest::newRow("a last name more is not a middle name") << "PEDRO ALVES" << "PEDRO ALVES NETO" << Person
                                                           << L::Different << 0u;
    QTest::newRow("two different middle names") << "JOSE CARLOS SILVA" << "JOSE ROBERTO SILVA" << Person
                                                 << L::Different << 0u;
    QTest::newRow("two typos in a short name") << "JOSE SILVA" << "JSOE SIVLA" << Person << L::Different << 0u;
    // An empty name never matches, and because it is Different, checkPair runs no block check on
    // it.
    QTest::newRow("empty") << "" << "JOSE" << Person << L::Different << 0u;
    // In Description style, a changed ending and a doubled letter are both tolerated as Similar.
    QTest::newRow("description's ending") << "BRASILEIRA" << "BRASILEIRO" << NameStyle::Description << L::Similar << 0u;
    QTest::newRow("description's sound") << "PROFESSOR" << "PROFESOR" << NameStyle::Description << L::Similar << 0u;
    QTest::newRow("different descriptions") << "DIÁRIA STANDARD" << "DIÁRIA LUXO" << NameStyle::Description
                                            << L::Different << 0u;
}

// A written-out abbreviation keeps the pair Equivalent and sets the Abbreviated flag.
void NameMatchTest::abbreviations_data()
{
    nameColumns();
    const unsigned v = Abbreviated;
    QTest::newRow("FCO.") << "FCO. DE ASSIS PEREIRA" << "FRANCISCO DE ASSIS PEREIRA" << Person << L::Equivalent << v;
    QTest::newRow("Mª") << "Mª DAS GRAÇAS LIMA" << "MARIA DAS GRAÇAS LIMA" << Person << L::Equivalent << v;
    QTest::newRow("APDA.") << "MARIA APDA. SOUZA" << "MARIA APARECIDA SOUZA" << Person << L::Equivalent << v;
    QTest::newRow("ANT.") << "ANT. CARLOS RAMOS" << "ANTONIO CARLOS RAMOS" << Person << L::Equivalent << v;
    QTest::newRow("JR. and JUNIOR") << "PAULO LIMA JR." << "PAULO LIMA JUNIOR" << Person << L::Equivalent << v;
    QTest::newRow("JR without its dot") << "PAULO LIMA JR" << "PAULO LIMA JUNIOR" << Person << L::Equivalent << v;
    // A particle reduced to its initial only reaches Similar, and no single flag is demanded.
    QTest::newRow("a particle as its initial") << "MARIA DA SILVA" << "MARIA D. SILVA" << Person << L::Similar << 0u;
    // An abbreviation combined with a middle initial drops the pair to Similar, and the initial
    // counts as a NearSpelling, as in the "middle name as its initial" row.
    QTest::newRow("an abbreviation and a middle initial") << "FCO. J. MOTA" << "FRANCISCO JOSE MOTA" << Person
                                                          << L::Similar << unsigned(NearSpelling);
}

// A nickname never makes a pair more than Similar. Only a nickname of the other name counts, and
// the surname must still agree.
void NameMatchTest::nicknames_data()
{
    nameColumns();
    const unsigned v = NicknameUsed;
    QTest::newRow("ZÉ for JOSÉ") << "ZÉ CARLOS MOURA" << "JOSÉ CARLOS MOURA" << Person << L::Similar << v;
    QTest::newRow("BIA for BEATRIZ") << "BIA FONSECA" << "BEATRIZ FONSECA" << Person << L::Similar << v;
    // MALU stands for two words, MARIA LUIZA, so one word can match two.
    QTest::newRow("MALU for MARIA LUIZA") << "MALU TAVARES" << "MARIA LUIZA TAVARES" << Person << L::Similar << v;
    QTest::newRow("CHICO for FRANCISCO") << "CHICO BRAGA" << "FRANCISCO BRAGA" << Person << L::Similar << v;
    QTest::newRow("BETO for one of its names") << "BETO AMARAL" << "HUMBERTO AMARAL" << Person << L::Similar << v;
    QTest::newRow("two nicknames of one name") << "ZE PAIVA" << "ZECA PAIVA" << Person << L::Similar << v;
    QTest::newRow("a nickname for another name") << "BIA FONSECA" << "BRUNA FONSECA" << Person << L::Different << 0u;
    QTest::newRow("a nickname with another surname") << "ZE MOURA" << "JOSE SOUZA" << Person << L::Different << 0u;
}

// Column-width cuts only count when the name fills the column; each long name here is exactly 50
// characters.
void NameMatchTest::cutAtTheColumnsWidth_data()
{
    nameColumns();
    const unsigned v = CutAtWidth;
    // Fifty characters each: the rest of the name did not fit the column.
    const QString cut = QStringLiteral("MARIA APARECIDA DOS SANTOS OLIVEIRA DE ALBUQUERQUE");
    // The cut name ends cleanly after ALBUQUERQUE, and the other name fits the column by
    // abbreviating two middle names, so the words still line up.
    QTest::newRow("cut between words against the same name abbreviated to fit")
        << cut << "MARIA A. DOS S. OLIVEIRA DE ALBUQUERQUE CAVALCANTI" << Person << L::Similar << v;
    QTest::newRow("cut in a word, against the name abbreviated") << "JOAQUIM PAULO DA SILVA DE SOUZA DE OLIVEIRA RODRIG"
                                                                << "JOAQUIM P. DA S. DE S. DE O. RODRIGUES JUNIOR" << Person
                                                                << L::Similar << v;
    // This name is only 31 characters long, well under 50, so OLIV is not taken as a cut-off
    // OLIVEIRA and the pair is Different.
    QTest::newRow("a short name is no cut one") << "MARIA APARECIDA DOS SANTOS OLIV" << "MARIA APARECIDA DOS SANTOS OLIVEIRA"
                                                << Person << L::Different << 0u;
    // RODRIG cannot be the start of BRITO, so even a cut name does not match here.
    QTest::newRow("cut, yet another name") << "JOAQUIM PAULO DA SILVA DE SOUZA DE OLIVEIRA RODRIG"
                                           << "JOAQUIM PAULO DA SILVA DE SOUZA DE OLIVEIRA BRITO" << Person << L::Different
                                           << 0u;
}

// A middle name more gives SimilarWithExtraWord, while a first or last name added or left out only
// gives Related.
void NameMatchTest::aNameMoreOrLess_data()
{
    nameColumns();
    const unsigned v = NameMoreOrLess;
    QTest::newRow("a middle name more") << "PEDRO ALVES" << "PEDRO HENRIQUE ALVES" << Person << L::SimilarWithExtraWord << v;
    QTest::newRow("the first name left out") << "MARIA APARECIDA SOUZA" << "APARECIDA SOUZA" << Person << L::Related << v;
    QTest::newRow("the last name added") << "ANA PAULA LIMA" << "ANA PAULA LIMA FERREIRA" << Person << L::Related << v;
    QTest::newRow("the last name left out") << "CARLOS DIAS MOTA" << "CARLOS DIAS" << Person << L::Related << v;
    // A suffix such as JUNIOR, NETO or FILHO marks another person, so the extra word makes the
    // pair Different.
    QTest::newRow("father and son: a suffix more") << "JOSE CARLOS SILVA" << "JOSE CARLOS SILVA JUNIOR" << Person
                                                   << L::Different << 0u;
    QTest::newRow("father and son: NETO and FILHO") << "PEDRO ALVES NETO" << "PEDRO ALVES FILHO" << Person
                                                    << L::Different << 0u;
    // More than one extra word, or a different extra word on each side, is Different.
    QTest::newRow("two names more") << "ANA LIMA" << "ANA PAULA LIMA FERREIRA" << Person << L::Different << 0u;
    QTest::newRow("one name each way") << "ANA CLARA LIMA" << "ANA LUIZA LIMA" << Person << L::Different << 0u;
}

// One letter changed, dropped or added in a name gives Related and sets OneLetterOff.
void NameMatchTest::oneLetterOff_data()
{
    nameColumns();
    const unsigned v = OneLetterOff;
    QTest::newRow("a letter changed in the first word") << "FERNANDA LOPES" << "FERMANDA LOPES" << Person << L::Related << v;
    QTest::newRow("a letter dropped in the first word") << "FERNANDA LOPES" << "FERNADA LOPES" << Person << L::Related << v;
    QTest::newRow("a letter added in a short word") << "JOSE LIMA SOUZA" << "JOSE LIMAS SOUZA" << Person << L::Related << v;
    // A doubled letter that sounds the same rises to Similar with NearSpelling, above the Related
    // of a plain letter slip.
    QTest::newRow("a letter doubled sounds the same") << "JOSE SILVA SOUZA" << "JOSE SILVA SOUZZA" << Person
                                                      << L::Similar << unsigned(NearSpelling);
    QTest::newRow("a letter dropped in a short word") << "JOSE SILVA SOUZA" << "JOSE SILVA SOUA" << Person << L::Related << v;
    // Pairs that differ by one letter but are known distinct given names, or a company's first
    // word, stay Different.
    QTest::newRow("MARIO and MARIA: the last vowel") << "MARIO SOUZA" << "MARIA SOUZA" << Person << L::Different << 0u;
    QTest::newRow("GABRIEL and GABRIELA: a final A") << "GABRIEL SOUZA" << "GABRIELA SOUZA" << Person << L::Different << 0u;
    QTest::newRow("MARIA and MARINA: two given names") << "MARIA SILVA" << "MARINA SILVA" << Person << L::Different << 0u;
    QTest::newRow("JOSE and JOSUE: two given names") << "JOSE PRADO" << "JOSUE PRADO" << Person << L::Different << 0u;
    QTest::newRow("a letter in a company's first word") << "HOTEL SILVA" << "MOTEL SILVA" << Company << L::Different << 0u;
}

// A particle or name fused to the next word is split again, which gives Similar with
// WordsRunTogether.
void NameMatchTest::wordsRunTogether_data()
{
    nameColumns();
    const unsigned v = WordsRunTogether;
    QTest::newRow("a particle run into the surname") << "JOSE DESOUZA" << "JOSE DE SOUZA" << Person << L::Similar << v;
    QTest::newRow("DASILVA") << "MARIA DASILVA PRADO" << "MARIA DA SILVA PRADO" << Person << L::Similar << v;
    QTest::newRow("two given names") << "MARIAJOSE BATISTA" << "MARIA JOSE BATISTA" << Person << L::Similar << v;
    QTest::newRow("two surnames") << "FRANCISCA LUCIASANTOS CORREIA" << "FRANCISCA LUCIA SANTOS CORREIA" << Person
                                  << L::Similar << v;
    // DANIEL is not split into a particle DA plus NIEL, because NIEL is not left over from it.
    QTest::newRow("a name that begins like a particle") << "DANIEL COSTA" << "NIEL COSTA" << Person << L::Different << 0u;
}

void NameMatchTest::wordOrder_data()
{
    nameColumns();
    // "SILVA, JOSE CARLOS" is reordered after its comma and becomes Equivalent, with OtherOrder
    // set.
    QTest::newRow("the surname first, with a comma") << "SILVA, JOSE CARLOS" << "JOSE CARLOS SILVA" << Person
                                                     << L::Equivalent << unsigned(OtherOrder);
    // The reorder and a spelling slip together give Similar, and the OtherOrder flag is still
    // named.
    QTest::newRow("the surname first, with a slip") << "ALMEIDA, ALINE DOS SAANTOS" << "ALINE DOS SANTOS ALMEIDA"
                                                    << Person << L::Similar << unsigned(OtherOrder);
    // Swapped given names mark two people, so a person's words are not freely reordered; a
    // company's partner names are.
    QTest::newRow("given names swapped: two people") << "JOSÉ MARIA BATISTA" << "MARIA JOSÉ BATISTA" << Person
                                                     << L::Different << 0u;
    QTest::newRow("a company's partners in another order") << "SILVA & SOUZA" << "SOUZA E SILVA" << Company
                                                           << L::Equivalent << unsigned(OtherOrder);
}

// Company short forms expand to Equivalent with Abbreviated, while endings such as LTDA and
// LIMITADA and the join words & and E are ignored without any flag.
void NameMatchTest::companies_data()
{
    nameColumns();
    QTest::newRow("COM. and COMÉRCIO") << "SILVA COM. DE ALIMENTOS" << "SILVA COMÉRCIO DE ALIMENTOS" << Company
                                       << L::Equivalent << unsigned(Abbreviated);
    QTest::newRow("CIA. and COMPANHIA") << "CIA. SOL DE TRANSPORTES" << "COMPANHIA SOL DE TRANSPORTES" << Company
                                        << L::Equivalent << unsigned(Abbreviated);
    QTest::newRow("IND. and INDÚSTRIA") << "IND. DE MÓVEIS LIMA" << "INDÚSTRIA DE MÓVEIS LIMA" << Company
                                        << L::Equivalent << unsigned(Abbreviated);
    QTest::newRow("REPRES. and REPRESENTAÇÕES") << "ALVES REPRES. COMERCIAIS" << "ALVES REPRESENTAÇÕES COMERCIAIS"
                                                << Company << L::Equivalent << unsigned(Abbreviated);
    QTest::newRow("LTDA and LIMITADA") << "NOGUEIRA ENGENHARIA LTDA" << "NOGUEIRA ENGENHARIA LIMITADA" << Company
                                       << L::Equivalent << 0u;
    QTest::newRow("& and E") << "SILVA & SANTOS LTDA" << "SILVA E SANTOS" << Company << L::Equivalent << 0u;
    QTest::newRow("singular and plural") << "ALVES REPRESENTAÇÃO COMERCIAL" << "ALVES REPRESENTAÇÕES COMERCIAIS"
                                         << Company << L::Similar << unsigned(NearSpelling);
    // A descriptive word more at the end gives Related, but one less in the middle gives
    // SimilarWithExtraWord.
    QTest::newRow("a descriptive word more") << "HOTEL MARQUES" << "HOTEL MARQUES TURISMO" << Company << L::Related
                                             << unsigned(NameMoreOrLess);
    QTest::newRow("a descriptive word less, in the middle") << "AGÊNCIA SOL VIAGENS TURISMO" << "AGÊNCIA SOL TURISMO"
                                                            << Company << L::SimilarWithExtraWord << unsigned(NameMoreOrLess);
    // Different kinds of business with the same surname are Different.
    QTest::newRow("HOTEL and POUSADA") << "HOTEL SILVA" << "POUSADA SILVA" << Company << L::Different << 0u;
    QTest::newRow("a company with a typo") << "CONSTRUTORA QUEIRÓZ" << "CONSTRUTORA QUEIÓRZ" << Company << L::Similar
                                           << unsigned(NearSpelling);
}

// The conflict column tells whether NamesConflict must report that the two names belong to
// different people.
void NameMatchTest::namesOfTwoPeople_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("conflict");

    QTest::newRow("a man and a woman") << "JOAO SILVA" << "MARIA SILVA" << true;
    QTest::newRow("twins, a final A") << "GABRIEL LIMA SOUZA" << "GABRIELA LIMA SOUZA" << true;
    QTest::newRow("given names swapped") << "JOSE MARIA BATISTA" << "MARIA JOSE BATISTA" << true;
    QTest::newRow("father and son") << "JOSE CARLOS SILVA" << "JOSE CARLOS SILVA JUNIOR" << true;
    QTest::newRow("twins, two second names") << "ANA CLARA LIMA" << "ANA LUIZA LIMA" << true;
    QTest::newRow("two given names, neither in the other") << "MARIA SILVA" << "APARECIDA SILVA" << true;
    // Leaving out a given name, or differing only in surname, is not reported as a conflict.
    QTest::newRow("a name left out is no conflict") << "MARIA APARECIDA SILVA" << "APARECIDA SILVA" << false;
    QTest::newRow("surnames alone differ") << "JOSE SILVA" << "JOSE SOUZA" << false;
    QTest::newRow("alike names") << "MARIA SOUZA" << "MARIA A. SOUZA" << false;
}

// The conflict is checked with the names in both orders, so it must come out the same each way;
// the forms here are built without an explicit style.
void NameMatchTest::namesOfTwoPeople()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, conflict);
    QCOMPARE(NamesConflict(MakeNameForm(a), MakeNameForm(b), Person), conflict);
    QCOMPARE(NamesConflict(MakeNameForm(b), MakeNameForm(a), Person), conflict);
}

// The tests need no Qt application object, so no QApplication or QCoreApplication is created.
QTEST_APPLESS_MAIN(NameMatchTest)
#include "tst_namematch.moc"
