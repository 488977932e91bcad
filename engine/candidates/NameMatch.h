#pragma once
// How two names (of persons, of companies, or descriptions of lookup records) are compared when
// looking for records typed twice. A name is folded before anything else: upper case, accents
// removed, punctuation dropped, blanks collapsed, and the particles DA, DE, DO, DAS, DOS and E
// (and the company endings LTDA, ME, EPP, EIRELI, S.A.) left out, also when two of their letters
// were swapped by a hurried hand. Word order does not matter for an exact match.
//
// Beyond an exact match, a near spelling is accepted word by word: the same sound (SOUZA and
// SOUSA, LUIZ and LUIS), two neighbouring letters swapped, one letter more, less or different in
// a long word, a middle name written as its initial, an initial more or less, or one middle name
// more or less. The first words must answer for each other, and a person's word may not change in
// its last letter: MARIO and MARIA, PAULO and PAULA are different people.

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
    SimilarWithExtraWord, ///< near spellings, one having a middle name the other lacks
    Similar,              ///< near spellings: sounds, a swapped or changed letter, initials
    Equivalent,           ///< the same words once folded, in any order
    Same,                 ///< the same text, letter case and blanks aside
};

/// A name taken apart for comparing.
struct NameForm {
    std::string words;  ///< folded words in written order, one blank between ("MARIA A SOUZA")
    std::string sounds; ///< the sound of each word, in the same order and number
    quint64 key = 0;    ///< hash of the folded words sorted: equal for the same words in any order
    quint64 plain = 0;  ///< hash of the text upper-cased with blanks collapsed, accents kept
    int letters = 0;    ///< letters of the folded words

    bool empty() const { return words.empty(); }
};

/// Takes a name apart for CompareNames and NameBlockKeys.
NameForm MakeNameForm(const QString &name);

/// How alike two names are under the rules of their style.
NameLikeness CompareNames(const NameForm &a, const NameForm &b, NameStyle style);
/// The same for two texts (tests and one-off comparisons).
NameLikeness CompareNames(const QString &a, const QString &b, NameStyle style);

/// The folded words of a name, in written order.
QStringList FoldedWords(const QString &name);

/// The sound of a folded word: the letters that sound alike in Portuguese written alike (Z and
/// S between vowels, SS, Ç, C and G before E and I, QU, PH, TH, Y, W, K, silent H, doubled letters).
std::string SoundOf(std::string_view word);

/// Keys under which two names that may be alike meet at least once: the exact words, the words
/// with their letters sorted (swapped letters), the first word's sound with the initials of the
/// others, the start of the first word's sound with the number of words, the first and last
/// sounds, and the set of sounds with each word left out in turn. Names of one word give fewer.
std::vector<quint64> NameBlockKeys(const NameForm &form);

/// A 64-bit hash of bytes, seeded so that keys of different meanings never meet.
quint64 HashBytes(std::string_view bytes, quint64 seed);
