#pragma once
// How two names (of persons, of companies, or descriptions of lookup records) are compared when
// looking for records typed twice. A name is folded before anything else: upper case, accents
// removed, punctuation dropped, blanks collapsed, the particles DA, DE, DO, DAS, DOS and E left
// out (also with two letters swapped by a hurried hand), and the abbreviations of NameLists
// written out (FCO. FRANCISCO, Mª MARIA, APDA. APARECIDA, JR. JUNIOR; for companies COM.
// COMERCIO, CIA. COMPANHIA, IND. INDUSTRIA, REPRES. REPRESENTACOES) with the legal forms (LTDA,
// LIMITADA, ME, EPP, EIRELI, S.A.) and a person's title (DR., SRA.) left out.
//
// Beyond the same words, a near spelling is accepted word by word, as front desks type:
//  - always (the names may link on their own): the same sound (SOUZA and SOUSA, LUIZ and LUIS),
//    two neighbouring letters swapped, one letter more, less or different in a long word that is
//    not the first, a middle name written as its initial, an initial more or less, a nickname of
//    the table for the name (ZE for JOSE, BIA for BEATRIZ, MALU for MARIA LUIZA), two words run
//    together (DESOUZA, MARIAJOSE), a name cut at the column's width against the same name
//    written in full or abbreviated, the surname written first (SILVA, JOSE CARLOS);
//  - only where a document or a contact is shared as well (Related): one middle name more or
//    less, the first or the last name left out or added, one letter changed, dropped or added in
//    a short word or in the first word, a company's descriptive word more or less.
// Never: a letter that makes one given name of the list into another (MARIA and MARINA, JOSE
// and JOSUE), a changed last vowel (MARIO and MARIA) or an added final A (GABRIEL and GABRIELA),
// a generational suffix on one side only (JOSE SILVA and JOSE SILVA JUNIOR: father and son), the
// given names in another order (JOSE MARIA and MARIA JOSE are two people).

#include <QString>
#include <QStringList>

#include <string>
#include <string_view>
#include <vector>

/// What kind of text a name is; it decides which near spellings count.
enum class NameStyle {
    Person,      ///< a private customer's name
    Company,     ///< a company's name
    Description, ///< the description of a lookup record (media, nationality, product, profession)
};

/// How alike two names are, from least to most.
enum class NameLikeness {
    Different,
    Related,              ///< alike only with a shared document or contact (a name left out, a letter...)
    SimilarWithExtraWord, ///< near spellings, one having a middle name the other lacks
    Similar,              ///< near spellings: sounds, a swapped or changed letter, initials, nicknames...
    Equivalent,           ///< the same words once folded, in any order the rules allow
    Same,                 ///< the same text, letter case and blanks aside
};

/// What differs between two alike names, each a bit; the reasons shown name them.
enum NameVariation : unsigned {
    AccentsDiffer = 1u << 0,     ///< "nome igual sem acentos"
    ParticlesDiffer = 1u << 1,   ///< "nome igual sem partículas ou pontuação"
    OtherOrder = 1u << 2,        ///< "mesmas palavras em outra ordem"
    Abbreviated = 1u << 3,       ///< "nome abreviado"
    NicknameUsed = 1u << 4,      ///< "apelido no lugar do nome"
    CutAtWidth = 1u << 5,        ///< "nome cortado"
    WordsRunTogether = 1u << 6,  ///< "palavras emendadas"
    NameMoreOrLess = 1u << 7,    ///< "um nome a mais ou a menos"
    OneLetterOff = 1u << 8,      ///< "uma letra diferente"
    NearSpelling = 1u << 9,      ///< "nome parecido"
};

/// The likeness of two names and what differs.
struct NameMatch {
    NameLikeness likeness = NameLikeness::Different;
    unsigned variations = 0;
};

/// Bits of NameForm::flags, one byte per word.
enum WordFlag : unsigned char {
    InitialWord = 1,      ///< a single letter
    AbbreviatedWord = 2,  ///< written out from an abbreviation
    SuffixWord = 4,       ///< JUNIOR, FILHO, NETO, SOBRINHO
    MaleName = 8,         ///< a given name of the list, a man's
    FemaleName = 16,      ///< a given name of the list, a woman's
    NicknameWord = 32,    ///< a nickname of the table
};

/// Bits of NameForm::traits.
enum NameTrait : unsigned char {
    PossiblyCut = 1, ///< as long as its column: the end may have been cut off
    HasAccents = 2,  ///< typed with an accented letter
};

/// A name taken apart for comparing, read in place: the search keeps the words of a whole table
/// in one block of memory and compares views of it.
struct NameView {
    std::string_view words;  ///< folded words in written order, one blank between ("MARIA A SOUZA")
    std::string_view sounds; ///< the sound of each word, in the same order and number
    std::string_view flags;  ///< one WordFlag byte per word
    quint64 key = 0;         ///< hash of the folded words sorted: equal for the same words in any order
    quint32 plain = 0;       ///< hash of the text upper-cased with blanks collapsed, accents kept
    quint32 unaccented = 0;  ///< the same without accents
    quint16 letters = 0;     ///< letters of the folded words
    quint8 traits = 0;       ///< NameTrait bits

    bool empty() const { return words.empty(); }
};

/// A name taken apart, owning its text.
struct NameForm {
    std::string words;
    std::string sounds;
    std::string flags;
    quint64 key = 0;
    quint32 plain = 0;
    quint32 unaccented = 0;
    quint16 letters = 0;
    quint8 traits = 0;

    bool empty() const { return words.empty(); }
    NameView view() const { return {words, sounds, flags, key, plain, unaccented, letters, traits}; }
    operator NameView() const { return view(); }
};

/// The width of PES_NOME, the column persons' and companies' names are typed into.
constexpr int NameColumnWidth = 50;

/// Takes a name apart under the rules of its style. A name of `width` characters or one less
/// (trailing blanks aside) may have been cut at its column's width; 0 means NameColumnWidth.
NameForm MakeNameForm(const QString &name, NameStyle style = NameStyle::Person, int width = 0);
/// The same from the Windows-1252 bytes the database holds.
NameForm MakeNameForm(std::string_view cp1252, NameStyle style, int width);

/// How alike two names are under the rules of their style, and what differs.
NameMatch MatchNames(const NameView &a, const NameView &b, NameStyle style);
/// The likeness alone.
NameLikeness CompareNames(const NameView &a, const NameView &b, NameStyle style);
/// The same for two texts (tests and one-off comparisons).
NameLikeness CompareNames(const QString &a, const QString &b, NameStyle style);
NameMatch MatchNames(const QString &a, const QString &b, NameStyle style);

/// Whether two names plainly belong to two people whatever else they share: a man's and a
/// woman's given name first, a generational suffix on one side only or two different ones, or
/// two different given names of the list where the other name has neither. Such records are
/// never put in one group, however a chain of links would join them.
bool NamesConflict(const NameView &a, const NameView &b, NameStyle style);

/// The folded words of a name, in written order.
QStringList FoldedWords(const QString &name, NameStyle style = NameStyle::Person);

/// The sound of a folded word: the letters that sound alike in Portuguese written alike (Z and
/// S between vowels, SS, Ç, C and G before E and I, QU, PH, TH, Y, W, K, silent H, doubled letters).
std::string SoundOf(std::string_view word);

/// Keys under which two names that may be alike without anything else shared meet at least once,
/// each mixed with the seed (the search gives the city, so that only names of one city meet):
/// the words in any order, the words with their letters sorted (swapped letters), the first
/// word's sound with the initials of the others, the start of the first word's sound with the
/// number of words, the first and last sounds, the set of sounds with each word left out in
/// turn, the name with a nickname written out, two words run together or a particle run into a
/// word taken apart, and for long names the first four words' initials (a name cut at the
/// column's width). Appends to keys.
void NameBlockKeys(const NameView &name, quint64 seed, std::vector<quint64> &keys);
/// The same, seed 0, as a list (tests).
std::vector<quint64> NameBlockKeys(const NameView &name);

/// A 64-bit hash of bytes, seeded so that keys of different meanings never meet.
quint64 HashBytes(std::string_view bytes, quint64 seed);
