#include "engine/candidates/NameMatch.h"

#include "engine/candidates/NameLists.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// ---- Characters ------------------------------------------------------------------------------

/// The characters of Windows-1252's bytes 0x80 to 0x9F (the rest are Latin-1's own).
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t fromCp1252(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? Cp1252High[byte - 0x80] : char16_t(byte);
}

/// What each character of the Latin-1 range from 0xC0 becomes once folded (lower and upper case
/// alike); multi-letter entries are the ligatures and the sharp s.
constexpr std::array<const char *, 64> LatinFold = {
    "A", "A", "A",  "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I", //
    "D", "N", "O",  "O", "O", "O", "O",  "",  "O", "U", "U", "U", "U", "Y", "TH", "SS",
    "A", "A", "A",  "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I", //
    "D", "N", "O",  "O", "O", "O", "O",  "",  "O", "U", "U", "U", "U", "Y", "TH", "Y",
};

/// Appends the folded form of a letter or digit; false for anything else.
bool appendFolded(char16_t u, std::string &out)
{
    if (u < 0x80) {
        if (u >= 'a' && u <= 'z') {
            out += static_cast<char>(u - ('a' - 'A'));
            return true;
        }
        if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) {
            out += static_cast<char>(u);
            return true;
        }
        return false;
    }
    if (u >= 0xC0 && u <= 0xFF) {
        const char *folded = LatinFold[static_cast<std::size_t>(u - 0xC0)];
        if (!*folded)
            return false; // the multiplication and division signs
        out += folded;
        return true;
    }
    // The rest of Windows-1252's letters, then whatever another alphabet brings.
    switch (u) {
    case 0x0160: case 0x0161: out += 'S'; return true;
    case 0x017D: case 0x017E: out += 'Z'; return true;
    case 0x0152: case 0x0153: out += "OE"; return true;
    case 0x0178: out += 'Y'; return true;
    case 0x0192: out += 'F'; return true;
    default: break;
    }
    const QChar c(u);
    if (!c.isLetterOrNumber() || u == 0xAA || u == 0xBA)
        return false;
    const QString base = QString(c).normalized(QString::NormalizationForm_D);
    if (!base.isEmpty() && base.at(0).unicode() < 0x80 && base.at(0).isLetter()) {
        out += static_cast<char>(base.at(0).toUpper().unicode());
        return true;
    }
    // A letter of another alphabet stays itself (upper case), so that it tells names apart.
    out += QString(c.toUpper()).toStdString();
    return true;
}

/// Characters that only join the letters around them (D'ÁVILA, SANT'ANNA).
bool isApostrophe(char16_t u)
{
    return u == '\'' || u == '`' || u == 0x00B4 || u == 0x2018 || u == 0x2019;
}

bool isBlank(char16_t u)
{
    return u == ' ' || u == '\t' || u == 0xA0;
}

char16_t upper(char16_t u)
{
    if (u >= 'a' && u <= 'z')
        return static_cast<char16_t>(u - ('a' - 'A'));
    if (u < 0xE0)
        return u;
    return QChar(u).toUpper().unicode();
}

/// FNV-1a over several pieces, finished as HashBytes finishes.
class Hasher {
public:
    explicit Hasher(quint64 seed) : m_h(0xcbf29ce484222325ULL ^ (seed * 0x9e3779b97f4a7c15ULL)) {}
    void add(std::string_view bytes)
    {
        for (const char c : bytes)
            add(static_cast<unsigned char>(c));
    }
    void add(unsigned value)
    {
        m_h ^= value;
        m_h *= 0x100000001b3ULL;
    }
    quint64 value() const
    {
        quint64 h = m_h;
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        return h;
    }

private:
    quint64 m_h;
};

constexpr quint64 KeySeed = 0x4b;      // 'K'
constexpr quint64 PlainSeed = 0x50;    // 'P'
constexpr quint64 BareSeed = 0x55;     // 'U'
constexpr quint64 LettersSeed = 0x54;  // 'T'
constexpr quint64 SkeletonSeed = 0x53; // 'S'
constexpr quint64 EndsSeed = 0x46;     // 'F'
constexpr quint64 SoundsSeed = 0x57;   // 'W'
constexpr quint64 StemSeed = 0x42;     // 'B'
constexpr quint64 LongSeed = 0x4c;     // 'L'

// ---- Words -----------------------------------------------------------------------------------

/// One folded word and how it was written.
struct RawWord {
    std::string text;
    bool dotted = false;   ///< followed by a dot or a slash: "A.", "S.A.", "S/A"
    char ordinal = 0;      ///< followed by ª or º ("Mª")
};

struct Word {
    std::string text;
    unsigned char flags = 0;
};

/// The characters of a name as UTF-16, however it came.
using Chars = std::u16string;

std::vector<RawWord> splitWords(const Chars &name)
{
    std::vector<RawWord> words;
    RawWord current;
    auto finish = [&](bool dotted, char ordinal = 0) {
        if (!current.text.empty()) {
            current.dotted = dotted;
            current.ordinal = ordinal;
            words.push_back(std::move(current));
        }
        current = RawWord();
    };
    for (const char16_t u : name) {
        if (isApostrophe(u))
            continue;
        if (appendFolded(u, current.text))
            continue;
        if (u == 0xAA || u == 0xBA)
            finish(true, u == 0xAA ? 'A' : 'O');
        else
            finish(u == '.' || u == '/');
    }
    finish(false);
    return words;
}

/// The word and each form of it with two neighbouring letters swapped.
std::vector<std::string> withSwaps(std::initializer_list<const char *> words)
{
    std::vector<std::string> all;
    for (const char *w : words) {
        const std::string word(w);
        all.push_back(word);
        for (std::size_t i = 0; i + 1 < word.size(); ++i) {
            std::string swapped = word;
            std::swap(swapped[i], swapped[i + 1]);
            all.push_back(swapped);
        }
    }
    return all;
}

/// Words that never tell two names apart: the particles and the company endings, also typed
/// with two letters swapped ("DSO", "LDTA").
bool isIgnoredWord(const std::string &word)
{
    if (word.size() > 8)
        return false;
    static const std::vector<std::string> ignored =
        withSwaps({"DA", "DE", "DO", "DAS", "DOS", "E", "LTDA", "ME", "EPP", "EIRELI", "LIMITADA"});
    return std::find(ignored.begin(), ignored.end(), word) != ignored.end();
}

unsigned char flagsOf(const std::string &word, NameStyle style, bool first)
{
    unsigned char flags = 0;
    if (word.size() == 1)
        flags |= InitialWord;
    if (style != NameStyle::Person)
        return flags;
    if (!first && names::IsGenerationalSuffix(word))
        flags |= SuffixWord;
    switch (names::GivenNameGender(word)) {
    case names::Gender::Male: flags |= MaleName; break;
    case names::Gender::Female: flags |= FemaleName; break;
    case names::Gender::Unknown: break;
    }
    if (!names::NicknameOf(word).empty())
        flags |= NicknameWord;
    return flags;
}

std::vector<Word> foldedWords(const Chars &name, NameStyle style)
{
    std::vector<RawWord> raw = splitWords(name);
    // "S.A." and "S/A" at the end are the legal form of a company, not two initials; so is "SA"
    // typed as one word after a company's name of its own.
    if (raw.size() >= 3 && raw[raw.size() - 2].text == "S" && raw.back().text == "A" && raw[raw.size() - 2].dotted)
        raw.resize(raw.size() - 2);
    else if (style == NameStyle::Company && raw.size() >= 3 && raw.back().text == "SA")
        raw.pop_back();
    std::vector<Word> words;
    for (RawWord &w : raw) {
        // Mª is MARIA.
        if (w.ordinal == 'A' && w.text == "M") {
            words.push_back({"MARIA", AbbreviatedWord});
            continue;
        }
        if (style == NameStyle::Person && words.empty() && names::IsTitle(w.text))
            continue;
        // An abbreviated single letter is an initial ("E." of EDUARDO), never the particle E.
        if (w.text.size() == 1 && w.dotted) {
            words.push_back({std::move(w.text), 0});
            continue;
        }
        // Mª typed without its ordinal sign ("MA APARECIDA") is MARIA as well, first.
        const bool dotted = w.dotted || (words.empty() && w.text == "MA");
        const std::string_view full = style == NameStyle::Person  ? names::PersonAbbreviation(w.text, dotted)
                                      : style == NameStyle::Company ? names::CompanyAbbreviation(w.text)
                                                                    : std::string_view();
        if (!full.empty()) {
            words.push_back({std::string(full), AbbreviatedWord});
            continue;
        }
        if (!isIgnoredWord(w.text))
            words.push_back({std::move(w.text), 0});
    }
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i].flags |= flagsOf(words[i].text, style, i == 0);
    return words;
}

/// A company's word in the singular: REPRESENTACOES and REPRESENTACAO, PRODUTOS and PRODUTO,
/// COMERCIAIS and COMERCIAL sound alike.
std::string singular(std::string word)
{
    const auto ends = [&](std::string_view end) {
        return word.size() > end.size() + 2 && word.compare(word.size() - end.size(), end.size(), end) == 0;
    };
    if (ends("OES"))
        word.replace(word.size() - 3, 3, "AO");
    else if (ends("AIS"))
        word.replace(word.size() - 3, 3, "AL");
    else if (word.size() > 4 && word.back() == 'S' && std::string_view("AEIO").find(word[word.size() - 2]) != std::string_view::npos)
        word.pop_back();
    return word;
}

quint32 hash32(const Chars &text, quint64 seed, bool accents)
{
    Hasher h(seed);
    bool blank = true;
    std::string folded;
    for (const char16_t u : text) {
        if (isBlank(u)) {
            blank = true;
            continue;
        }
        if (blank) {
            h.add(' ');
            blank = false;
        }
        if (accents) {
            h.add(upper(u));
            continue;
        }
        folded.clear();
        if (appendFolded(u, folded))
            h.add(folded);
        else
            h.add(u);
    }
    return static_cast<quint32>(h.value());
}

NameForm makeForm(const Chars &name, NameStyle style, int width)
{
    NameForm form;
    const std::vector<Word> words = foldedWords(name, style);
    std::vector<std::string_view> sorted;
    sorted.reserve(words.size());
    for (const Word &w : words) {
        if (!form.words.empty()) {
            form.words += ' ';
            form.sounds += ' ';
        }
        form.words += w.text;
        if (w.text.size() == 1)
            form.sounds += w.text;
        else
            form.sounds += SoundOf(style == NameStyle::Company ? singular(w.text) : w.text);
        form.flags += static_cast<char>(w.flags);
        form.letters = static_cast<quint16>(form.letters + w.text.size());
        sorted.push_back(w.text);
    }
    std::sort(sorted.begin(), sorted.end());
    Hasher key(KeySeed);
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (i)
            key.add(' ');
        key.add(sorted[i]);
    }
    form.key = key.value();
    form.plain = hash32(name, PlainSeed, true);
    form.unaccented = hash32(name, BareSeed, false);

    qsizetype length = static_cast<qsizetype>(name.size());
    while (length > 0 && isBlank(name[static_cast<std::size_t>(length - 1)]))
        --length;
    const int columns = width > 0 ? width : NameColumnWidth;
    if (style != NameStyle::Description && length >= columns - 1)
        form.traits |= PossiblyCut;
    if (std::any_of(name.begin(), name.end(), [](char16_t u) { return u >= 0xC0 && u != 0xD7 && u != 0xF7; }))
        form.traits |= HasAccents;
    return form;
}

/// A name's words ready for comparing: the text, sound and flags of each, in one of the orders
/// tried.
struct Words {
    static constexpr std::size_t Capacity = 24;
    std::array<std::string_view, Capacity> text{};
    std::array<std::string_view, Capacity> sounds{};
    std::array<unsigned char, Capacity> flags{};
    std::size_t n = 0;
    bool cut = false;

    static Words of(const NameView &v)
    {
        Words w;
        w.cut = v.traits & PossiblyCut;
        std::size_t t = 0;
        std::size_t s = 0;
        while (t < v.words.size() && w.n < Capacity) {
            std::size_t te = v.words.find(' ', t);
            std::size_t se = v.sounds.find(' ', s);
            if (te == std::string_view::npos)
                te = v.words.size();
            if (se == std::string_view::npos)
                se = v.sounds.size();
            w.text[w.n] = v.words.substr(t, te - t);
            w.sounds[w.n] = s < v.sounds.size() ? v.sounds.substr(s, se - s) : w.text[w.n];
            w.flags[w.n] = w.n < v.flags.size() ? static_cast<unsigned char>(v.flags[w.n]) : 0;
            ++w.n;
            t = te + 1;
            s = se + 1;
        }
        return w;
    }

    /// The words turned so that word r comes first (SILVA, JOSE CARLOS read as JOSE CARLOS SILVA).
    Words rotated(std::size_t r) const
    {
        Words w;
        w.n = n;
        w.cut = cut;
        for (std::size_t i = 0; i < n; ++i) {
            w.text[i] = text[(i + r) % n];
            w.sounds[i] = sounds[(i + r) % n];
            w.flags[i] = flags[(i + r) % n];
        }
        return w;
    }

    bool whole(std::size_t i) const { return text[i].size() > 1; }
    bool contains(std::string_view word) const
    {
        for (std::size_t i = 0; i < n; ++i)
            if (text[i] == word)
                return true;
        return false;
    }
};

// ---- Comparing words -------------------------------------------------------------------------

enum class Edit { None, Transposition, Other };

/// Whether two different words are one edit apart: a swap of neighbouring letters, or one
/// letter changed, added or removed; position is where, counted in the longer word.
Edit oneEdit(std::string_view a, std::string_view b, std::size_t &position)
{
    if (a.size() < b.size())
        std::swap(a, b);
    std::size_t i = 0;
    while (i < b.size() && a[i] == b[i])
        ++i;
    position = i;
    if (a.size() == b.size()) {
        if (i == a.size())
            return Edit::None;
        if (a.substr(i + 1) == b.substr(i + 1))
            return Edit::Other;
        if (i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] && a.substr(i + 2) == b.substr(i + 2))
            return Edit::Transposition;
        return Edit::None;
    }
    if (a.size() == b.size() + 1 && a.substr(i + 1) == b.substr(i))
        return Edit::Other;
    return Edit::None;
}

bool isVowel(char c)
{
    return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U';
}

/// A change that a person's name makes between a man and a woman: the last vowel changed (MARIO
/// and MARIA) or a final vowel added (GABRIEL and GABRIELA, DANIEL and DANIELE).
bool genderChange(std::string_view a, std::string_view b)
{
    if (a.size() < b.size())
        std::swap(a, b);
    if (a.size() == b.size())
        return isVowel(a.back()) && isVowel(b.back()) && a.substr(0, a.size() - 1) == b.substr(0, b.size() - 1);
    return a.size() == b.size() + 1 && isVowel(a.back()) && a.substr(0, b.size()) == b;
}

/// Whether a is a particle run into the word b: DESOUZA and SOUZA, DASILVA and SILVA.
bool particleRunInto(std::string_view a, std::string_view b)
{
    if (b.size() < 3)
        return false;
    for (std::string_view p : {"DA", "DE", "DO", "DAS", "DOS"})
        if (a.size() == p.size() + b.size() && a.substr(0, p.size()) == p && a.substr(p.size()) == b)
            return true;
    return false;
}

/// Whether one of the words is a nickname standing for the other (or both for one name).
bool nicknameFor(std::string_view a, std::string_view b)
{
    const auto &ofA = names::NicknameOf(a);
    const auto &ofB = names::NicknameOf(b);
    if (std::find(ofA.begin(), ofA.end(), b) != ofA.end() || std::find(ofB.begin(), ofB.end(), a) != ofB.end())
        return true;
    for (std::string_view x : ofA)
        if (std::find(ofB.begin(), ofB.end(), x) != ofB.end())
            return true;
    return false;
}

/// Whether a nickname stands for the two words "b1 b2" (MALU for MARIA LUIZA).
bool nicknameForTwo(std::string_view nickname, std::string_view b1, std::string_view b2)
{
    for (std::string_view full : names::NicknameOf(nickname)) {
        const std::size_t blank = full.find(' ');
        if (blank != std::string_view::npos && full.substr(0, blank) == b1 && full.substr(blank + 1) == b2)
            return true;
    }
    return false;
}

enum class Op : unsigned char {
    Equal,       ///< the same word
    Sound,       ///< the same sound
    Initial,     ///< a word and its initial
    Typo,        ///< a slip of the keyboard that any name may carry
    Nickname,    ///< a nickname and its name
    Joined,      ///< two words, or a particle and a word, run together
    Prefix,      ///< the last word of a name cut at its column's width
    Letter,      ///< one letter off in a short word or in the first word
    SkipInitial, ///< an initial more
    Extra,       ///< a middle name more
    DropFirst,   ///< a first name more
    DropLast,    ///< a last name more
    CutTail,     ///< words beyond the end of a name cut at its column's width
    None,
};

int costOf(Op op)
{
    switch (op) {
    case Op::Equal: return 0;
    case Op::Sound: return 1;
    case Op::Initial: return 2;
    case Op::Joined: return 2;
    case Op::Prefix: return 2;
    case Op::SkipInitial: return 2;
    case Op::Typo: return 3;
    case Op::Nickname: return 3;
    case Op::Extra: return 5;
    case Op::Letter: return 6;
    case Op::DropFirst: return 8;
    case Op::DropLast: return 8;
    case Op::CutTail: return 0;
    case Op::None: break;
    }
    return 1000;
}

/// How word i of x answers for word j of y, if at all.
Op pairing(const Words &x, std::size_t i, const Words &y, std::size_t j, NameStyle style)
{
    const std::string_view a = x.text[i];
    const std::string_view b = y.text[j];
    if (a == b)
        return Op::Equal;
    // A generational suffix is only ever itself.
    if ((x.flags[i] | y.flags[j]) & SuffixWord)
        return Op::None;
    const bool aInitial = a.size() == 1;
    const bool bInitial = b.size() == 1;
    if (aInitial || bInitial)
        return aInitial != bInitial && a[0] == b[0] ? Op::Initial : Op::None;
    if (style == NameStyle::Person && ((x.flags[i] | y.flags[j]) & NicknameWord) && nicknameFor(a, b))
        return Op::Nickname;
    if (x.sounds[i] == y.sounds[j])
        return Op::Sound;
    if ((x.cut && i + 1 == x.n && b.size() > a.size() && b.substr(0, a.size()) == a)
        || (y.cut && j + 1 == y.n && a.size() > b.size() && a.substr(0, b.size()) == b))
        return Op::Prefix;
    // A particle never comes before the first name.
    if (i > 0 && j > 0 && (particleRunInto(a, b) || particleRunInto(b, a)))
        return Op::Joined;

    std::size_t position = 0;
    const Edit edit = oneEdit(a, b, position);
    if (edit == Edit::None)
        return Op::None;
    const std::size_t shorter = std::min(a.size(), b.size());
    const std::size_t longer = std::max(a.size(), b.size());
    const bool first = i == 0 || j == 0;
    if (edit == Edit::Transposition && shorter >= 3)
        return Op::Typo;
    if (style == NameStyle::Description)
        return shorter >= 5 ? Op::Typo : Op::None;
    // A changed letter turns one given name into another (JOSE and JOSUE, MARIA and MARINA),
    // and the last letter carries a person's gender (MARIO and MARIA): neither is a slip.
    if (style == NameStyle::Person && (genderChange(a, b) || (names::IsGivenName(a) && names::IsGivenName(b))))
        return Op::None;
    if (!first && shorter >= 6 && position < longer - 1)
        return Op::Typo;
    // One letter off in a short word or in the first word of a person's name: a slip, when a
    // document or a contact says so.
    return style == NameStyle::Person && shorter >= 2 ? Op::Letter : Op::None;
}

/// The cheapest way to answer the words of x with those of y, as the list of what was done.
struct Alignment {
    bool found = false;
    std::array<Op, 2 * Words::Capacity> ops{};
    std::size_t count = 0;
    std::size_t extraX = 0;
    std::size_t extraY = 0;
    std::size_t sure = 0;       ///< whole words written or sounding alike
    bool abbreviated = false;   ///< a word written out from an abbreviation was answered
};

Alignment align(const Words &x, const Words &y, NameStyle style)
{
    constexpr int Infinite = 1 << 20;
    constexpr std::size_t Side = Words::Capacity + 1;
    struct Cell {
        int cost = Infinite;
        Op op = Op::None;
        unsigned char di = 0;
        unsigned char dj = 0;
    };
    std::array<std::array<Cell, Side>, Side> cells;
    const std::size_t n = x.n;
    const std::size_t m = y.n;
    cells[0][0].cost = 0;
    const auto relax = [&](std::size_t i, std::size_t j, std::size_t di, std::size_t dj, Op op) {
        const int c = cells[i][j].cost + costOf(op);
        Cell &to = cells[i + di][j + dj];
        if (c < to.cost)
            to = {c, op, static_cast<unsigned char>(di), static_cast<unsigned char>(dj)};
    };
    const auto skip = [&](const Words &w, std::size_t k, std::size_t count, const Words &other, std::size_t used) {
        if (other.cut && used == other.n && used > 0)
            return Op::CutTail;
        // The end of a name cut at its column's width must answer for a word of the other.
        if (w.cut && k + 1 == count)
            return Op::None;
        if (w.flags[k] & SuffixWord)
            return Op::None;
        if (w.text[k].size() == 1 && k > 0)
            return Op::SkipInitial;
        if (k == 0)
            return Op::DropFirst;
        if (k + 1 == count)
            return Op::DropLast;
        return Op::Extra;
    };
    for (std::size_t i = 0; i <= n; ++i) {
        for (std::size_t j = 0; j <= m; ++j) {
            if (cells[i][j].cost >= Infinite)
                continue;
            if (i < n && j < m) {
                const Op p = pairing(x, i, y, j, style);
                if (p != Op::None)
                    relax(i, j, 1, 1, p);
            }
            if (i < n && j + 1 < m && x.whole(i) && y.whole(j) && y.whole(j + 1)) {
                const std::string_view a = x.text[i];
                const std::string_view b1 = y.text[j];
                const std::string_view b2 = y.text[j + 1];
                if (a.size() == b1.size() + b2.size() && a.substr(0, b1.size()) == b1 && a.substr(b1.size()) == b2)
                    relax(i, j, 1, 2, Op::Joined);
                else if (style == NameStyle::Person && (x.flags[i] & NicknameWord) && nicknameForTwo(a, b1, b2))
                    relax(i, j, 1, 2, Op::Nickname);
            }
            if (j < m && i + 1 < n && y.whole(j) && x.whole(i) && x.whole(i + 1)) {
                const std::string_view b = y.text[j];
                const std::string_view a1 = x.text[i];
                const std::string_view a2 = x.text[i + 1];
                if (b.size() == a1.size() + a2.size() && b.substr(0, a1.size()) == a1 && b.substr(a1.size()) == a2)
                    relax(i, j, 2, 1, Op::Joined);
                else if (style == NameStyle::Person && (y.flags[j] & NicknameWord) && nicknameForTwo(b, a1, a2))
                    relax(i, j, 2, 1, Op::Nickname);
            }
            if (i < n) {
                const Op op = skip(x, i, n, y, j);
                if (op != Op::None)
                    relax(i, j, 1, 0, op);
            }
            if (j < m) {
                const Op op = skip(y, j, m, x, i);
                if (op != Op::None)
                    relax(i, j, 0, 1, op);
            }
        }
    }
    Alignment a;
    if (cells[n][m].cost >= Infinite)
        return a;
    a.found = true;
    std::size_t i = n;
    std::size_t j = m;
    while (i > 0 || j > 0) {
        const Cell &c = cells[i][j];
        a.ops[a.count++] = c.op;
        if (c.di == 1 && c.dj == 0 && c.op == Op::Extra)
            ++a.extraX;
        if (c.di == 0 && c.dj == 1 && c.op == Op::Extra)
            ++a.extraY;
        if (c.di == 1 && c.dj == 1) {
            const std::size_t xi = i - 1;
            const std::size_t yj = j - 1;
            if ((c.op == Op::Equal || c.op == Op::Sound) && x.whole(xi))
                ++a.sure;
            // The end of a name cut at the column's width, four letters or more, is as good.
            if (c.op == Op::Prefix && std::min(x.text[xi].size(), y.text[yj].size()) >= 4)
                ++a.sure;
            if (c.op == Op::Equal && ((x.flags[xi] | y.flags[yj]) & AbbreviatedWord))
                a.abbreviated = true;
        }
        if (c.op == Op::Joined && c.di + c.dj == 3)
            ++a.sure;
        i -= c.di;
        j -= c.dj;
    }
    return a;
}

/// What an alignment makes of two names under the rules of their style.
NameMatch judge(const Alignment &a, const Words &x, const Words &y, const NameView &nx, const NameView &ny,
                NameStyle style)
{
    NameMatch result;
    if (!a.found)
        return result;
    int typos = 0;
    int initials = 0;
    int loose = 0;
    int others = 0; // nicknames and words run together
    int cut = 0;
    unsigned variations = a.abbreviated ? unsigned(Abbreviated) : 0u;
    for (std::size_t k = 0; k < a.count; ++k) {
        switch (a.ops[k]) {
        case Op::Equal: break;
        case Op::Sound: variations |= NearSpelling; break;
        case Op::Initial:
        case Op::SkipInitial: ++initials; variations |= NearSpelling; break;
        case Op::Typo: ++typos; variations |= NearSpelling; break;
        case Op::Nickname: ++others; variations |= NicknameUsed; break;
        case Op::Joined: ++others; variations |= WordsRunTogether; break;
        case Op::Prefix:
        case Op::CutTail: ++cut; variations |= CutAtWidth; break;
        case Op::Letter: ++loose; variations |= OneLetterOff; break;
        case Op::Extra: variations |= NameMoreOrLess; break;
        case Op::DropFirst:
        case Op::DropLast: ++loose; variations |= NameMoreOrLess; break;
        case Op::None: return result;
        }
    }
    const bool oneWordEach = x.n == 1 && y.n == 1;
    if (a.sure == 0 && !oneWordEach)
        return result;
    // A cut name is long: most of it must be there, written alike.
    if (cut > 0 && a.sure < 2)
        return result;
    if (typos > (std::min(nx.letters, ny.letters) >= 14 ? 2 : 1))
        return result;
    const std::size_t extras = a.extraX + a.extraY;
    if ((a.extraX > 0 && a.extraY > 0) || extras > 1)
        return result;
    if (loose > 1 || (loose > 0 && extras > 0))
        return result;
    const int allowed = std::min(x.n, y.n) >= 5 ? 4 : 3;
    if (typos + initials + others + static_cast<int>(extras) + loose > allowed)
        return result;
    if (style == NameStyle::Description && loose > 0)
        return result;
    result.variations = variations;
    if (loose > 0)
        result.likeness = NameLikeness::Related;
    else if (extras > 0)
        result.likeness = NameLikeness::SimilarWithExtraWord;
    else
        result.likeness = NameLikeness::Similar;
    return result;
}

bool better(const NameMatch &a, const NameMatch &b)
{
    return static_cast<int>(a.likeness) > static_cast<int>(b.likeness);
}

/// Whether y's words are x's turned round: the surname typed first.
bool isRotation(const Words &x, const Words &y)
{
    if (x.n != y.n || x.n < 2)
        return false;
    for (std::size_t r = 1; r < x.n; ++r) {
        bool same = true;
        for (std::size_t i = 0; i < x.n && same; ++i)
            same = x.text[(i + r) % x.n] == y.text[i];
        if (same)
            return true;
    }
    return false;
}

/// The variations of two names that are the same words once folded.
unsigned equivalentVariations(const NameView &a, const NameView &b, const Words &x, const Words &y)
{
    if (a.unaccented == b.unaccented)
        return AccentsDiffer;
    unsigned v = 0;
    if ((a.traits ^ b.traits) & HasAccents)
        v |= AccentsDiffer;
    bool abbreviated = false;
    for (std::size_t i = 0; i < x.n; ++i)
        abbreviated = abbreviated || (x.flags[i] & AbbreviatedWord);
    for (std::size_t i = 0; i < y.n; ++i)
        abbreviated = abbreviated || (y.flags[i] & AbbreviatedWord);
    v |= abbreviated ? Abbreviated : ParticlesDiffer;
    return v;
}

bool sameWords(const Words &x, const Words &y)
{
    if (x.n != y.n)
        return false;
    for (std::size_t i = 0; i < x.n; ++i)
        if (x.text[i] != y.text[i])
            return false;
    return true;
}

} // namespace

quint64 HashBytes(std::string_view bytes, quint64 seed)
{
    Hasher h(seed);
    h.add(bytes);
    return h.value();
}

std::string SoundOf(std::string_view w)
{
    std::string out;
    auto at = [&](std::size_t i) { return i < w.size() ? w[i] : '\0'; };
    auto soft = [](char c) { return c == 'E' || c == 'I' || c == 'Y'; };
    for (std::size_t i = 0; i < w.size(); ++i) {
        const char c = w[i];
        const char next = at(i + 1);
        char sound = c;
        switch (c) {
        case 'P': if (next == 'H') { sound = 'F'; ++i; } break;
        case 'T': if (next == 'H') ++i; break;
        case 'C':
            if (next == 'H') { sound = 'X'; ++i; }
            else sound = soft(next) ? 'S' : 'K';
            break;
        case 'S':
            if (next == 'H') { sound = 'X'; ++i; }
            else if (next == 'C' && soft(at(i + 2))) ++i;
            break;
        case 'L': case 'N': if (next == 'H') ++i; break;
        case 'Q': sound = 'K'; if (next == 'U') ++i; break;
        case 'G':
            if (next == 'U' && soft(at(i + 2))) ++i;
            else if (soft(next)) sound = 'J';
            break;
        case 'Y': sound = 'I'; break;
        case 'W': sound = 'V'; break;
        case 'K': sound = 'K'; break;
        case 'Z': sound = 'S'; break;
        case 'H': continue;
        case 'M': if (i + 1 == w.size() && i > 0) sound = 'N'; break;
        default: break;
        }
        if (out.empty() || out.back() != sound)
            out += sound;
    }
    return out.empty() ? std::string(w) : out;
}

NameForm MakeNameForm(const QString &name, NameStyle style, int width)
{
    return makeForm(Chars(reinterpret_cast<const char16_t *>(name.utf16()), static_cast<std::size_t>(name.size())),
                    style, width);
}

NameForm MakeNameForm(std::string_view cp1252, NameStyle style, int width)
{
    Chars chars(cp1252.size(), u' ');
    for (std::size_t i = 0; i < cp1252.size(); ++i)
        chars[i] = fromCp1252(static_cast<unsigned char>(cp1252[i]));
    return makeForm(chars, style, width);
}

QStringList FoldedWords(const QString &name, NameStyle style)
{
    QStringList list;
    const Chars chars(reinterpret_cast<const char16_t *>(name.utf16()), static_cast<std::size_t>(name.size()));
    for (const Word &w : foldedWords(chars, style))
        list.append(QString::fromUtf8(w.text.data(), static_cast<qsizetype>(w.text.size())));
    return list;
}

NameMatch MatchNames(const NameView &a, const NameView &b, NameStyle style)
{
    NameMatch result;
    if (a.empty() || b.empty())
        return result;
    if (a.plain == b.plain)
        return {NameLikeness::Same, 0};
    const Words x = Words::of(a);
    const Words y = Words::of(b);
    if (a.key == b.key) {
        if (sameWords(x, y))
            return {NameLikeness::Equivalent, equivalentVariations(a, b, x, y)};
        // The same words in another order: the surname typed first is one name; given names in
        // another order (JOSE MARIA, MARIA JOSE) are two people. A company's words may come in
        // any order.
        if (style != NameStyle::Person || isRotation(x, y)) {
            const unsigned accents = (a.traits ^ b.traits) & HasAccents ? unsigned(AccentsDiffer) : 0u;
            return {NameLikeness::Equivalent, OtherOrder | accents};
        }
        return result;
    }

    result = judge(align(x, y, style), x, y, a, b, style);
    if (result.likeness >= NameLikeness::Similar || style == NameStyle::Description)
        return result;
    // The surname typed first, with a slip besides: try the orders that bring the other's first
    // word to the front.
    if (x.n <= 8 && y.n <= 8) {
        for (int side = 0; side < 2; ++side) {
            const Words &turning = side == 0 ? x : y;
            const Words &still = side == 0 ? y : x;
            for (std::size_t r = 1; r < turning.n; ++r) {
                if (turning.sounds[r] != still.sounds[0])
                    continue;
                const Words turned = turning.rotated(r);
                NameMatch m = side == 0 ? judge(align(turned, still, style), turned, still, a, b, style)
                                        : judge(align(still, turned, style), still, turned, a, b, style);
                if (m.likeness == NameLikeness::Different)
                    continue;
                m.variations |= OtherOrder;
                if (better(m, result))
                    result = m;
            }
        }
    }
    return result;
}

NameLikeness CompareNames(const NameView &a, const NameView &b, NameStyle style)
{
    return MatchNames(a, b, style).likeness;
}

NameMatch MatchNames(const QString &a, const QString &b, NameStyle style)
{
    return MatchNames(MakeNameForm(a, style).view(), MakeNameForm(b, style).view(), style);
}

NameLikeness CompareNames(const QString &a, const QString &b, NameStyle style)
{
    return MatchNames(a, b, style).likeness;
}

bool NamesConflict(const NameView &a, const NameView &b, NameStyle style)
{
    if (style != NameStyle::Person || a.empty() || b.empty())
        return false;
    if (MatchNames(a, b, style).likeness != NameLikeness::Different)
        return false;
    const Words x = Words::of(a);
    const Words y = Words::of(b);
    const unsigned char genders = MaleName | FemaleName;
    const unsigned char gx = x.flags[0] & genders;
    const unsigned char gy = y.flags[0] & genders;
    if (gx && gy && gx != gy)
        return true;
    const bool suffixX = x.flags[x.n - 1] & SuffixWord;
    const bool suffixY = y.flags[y.n - 1] & SuffixWord;
    if ((suffixX || suffixY) && x.text[x.n - 1] != y.text[y.n - 1])
        return true;
    // Two given names of the list at the front, neither found in the other name.
    if (gx && gy && x.text[0] != y.text[0] && !x.contains(y.text[0]) && !y.contains(x.text[0]))
        return true;
    // One first name and two second given names (ANA CLARA and ANA LUIZA: twins).
    if (x.n >= 3 && y.n >= 3 && x.sounds[0] == y.sounds[0] && (x.flags[1] & genders) && (y.flags[1] & genders)
        && x.text[1] != y.text[1] && !x.contains(y.text[1]) && !y.contains(x.text[1]))
        return true;
    return false;
}

namespace {

/// Words to hash, held as views (some into a buffer of the caller's): a name's words, or the
/// same with a word written out or two run together.
struct WordList {
    std::array<std::string_view, Words::Capacity + 1> items{};
    std::size_t n = 0;

    void add(std::string_view w) { items[n++] = w; }
    /// The hash of the words sorted, as NameForm::key is made.
    quint64 sortedKey() const
    {
        std::array<std::string_view, Words::Capacity + 1> sorted = items;
        std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n));
        Hasher key(KeySeed);
        for (std::size_t i = 0; i < n; ++i) {
            if (i)
                key.add(' ');
            key.add(sorted[i]);
        }
        return key.value();
    }
};

/// Appends the keys of the words as NameBlockKeys describes them.
void blockKeys(const Words &n, quint64 seed, std::vector<quint64> &keys, quint64 wordsKey)
{
    const auto mixed = [&](quint64 h) { return h ^ (seed * 0xd6e8feb86659fd93ULL); };
    keys.push_back(mixed(wordsKey));

    Hasher skeleton(SkeletonSeed);
    skeleton.add(n.sounds[0]);
    for (std::size_t i = 1; i < n.n; ++i) {
        skeleton.add(' ');
        skeleton.add(n.text[i].substr(0, 1));
    }
    keys.push_back(mixed(skeleton.value()));
    // The beginning of the first word and the number of words: descriptions that differ in an
    // ending (BRASILEIRA, BRASILEIRO) or a letter further on.
    Hasher stem(StemSeed);
    stem.add(n.sounds[0].substr(0, 4));
    stem.add(static_cast<unsigned>(n.n));
    keys.push_back(mixed(stem.value()));
    // A long name, perhaps cut at its column's width: its first four words' initials.
    if (n.n >= 4) {
        Hasher longName(LongSeed);
        longName.add(n.sounds[0]);
        for (std::size_t i = 1; i < 4; ++i)
            longName.add(n.text[i].substr(0, 1));
        keys.push_back(mixed(longName.value()));
    }

    // The whole words only: initials say too little to meet by. Each word's letters sorted
    // into one buffer.
    std::array<char, 256> buffer{};
    std::size_t used = 0;
    std::array<std::string_view, Words::Capacity> letters;
    std::array<std::string_view, Words::Capacity> sounds;
    std::size_t whole = 0;
    for (std::size_t i = 0; i < n.n; ++i) {
        if (!n.whole(i) || used + n.text[i].size() > buffer.size())
            continue;
        char *start = buffer.data() + used;
        std::copy(n.text[i].begin(), n.text[i].end(), start);
        std::sort(start, start + n.text[i].size());
        letters[whole] = std::string_view(start, n.text[i].size());
        used += n.text[i].size();
        sounds[whole] = n.sounds[i];
        ++whole;
    }
    if (whole == 0)
        return;
    if (whole >= 2) {
        Hasher ends(EndsSeed);
        ends.add(sounds[0]);
        ends.add(' ');
        ends.add(sounds[whole - 1]);
        keys.push_back(mixed(ends.value()));
    }
    const auto hashOf = [](const auto &items, std::size_t count, quint64 hashSeed, std::size_t leaveOut) {
        Hasher h(hashSeed);
        bool first = true;
        for (std::size_t i = 0; i < count; ++i) {
            if (i == leaveOut)
                continue;
            if (!first)
                h.add(' ');
            h.add(items[i]);
            first = false;
        }
        return h.value();
    };
    std::sort(letters.begin(), letters.begin() + static_cast<std::ptrdiff_t>(whole));
    keys.push_back(mixed(hashOf(letters, whole, LettersSeed, SIZE_MAX)));
    std::sort(sounds.begin(), sounds.begin() + static_cast<std::ptrdiff_t>(whole));
    keys.push_back(mixed(hashOf(sounds, whole, SoundsSeed, SIZE_MAX)));
    // A name with a middle name more than another meets it here, the extra word left out.
    if (whole >= 3)
        for (std::size_t leave = 0; leave < whole; ++leave)
            keys.push_back(mixed(hashOf(sounds, whole, SoundsSeed, leave)));
}

} // namespace

void NameBlockKeys(const NameView &name, quint64 seed, std::vector<quint64> &keys)
{
    if (name.empty())
        return;
    const std::size_t start = keys.size();
    const Words n = Words::of(name);
    blockKeys(n, seed, keys, name.key);
    const auto mixed = [&](quint64 h) { return h ^ (seed * 0xd6e8feb86659fd93ULL); };

    // A nickname first: the name written out meets the nickname's.
    if (n.flags[0] & NicknameWord) {
        for (std::string_view full : names::NicknameOf(n.text[0])) {
            Words written;
            std::array<std::string, 2> fullSounds;
            std::size_t k = 0;
            const std::size_t blank = full.find(' ');
            const std::string_view parts[2] = {full.substr(0, blank),
                                               blank == std::string_view::npos ? std::string_view() : full.substr(blank + 1)};
            WordList list;
            for (const std::string_view part : parts) {
                if (part.empty())
                    continue;
                fullSounds[k] = SoundOf(part);
                written.text[written.n] = part;
                written.sounds[written.n] = fullSounds[k];
                ++written.n;
                ++k;
                list.add(part);
            }
            for (std::size_t i = 1; i < n.n && written.n < Words::Capacity; ++i) {
                written.text[written.n] = n.text[i];
                written.sounds[written.n] = n.sounds[i];
                written.flags[written.n] = n.flags[i];
                ++written.n;
                list.add(n.text[i]);
            }
            blockKeys(written, seed, keys, list.sortedKey());
        }
    }
    // Two neighbouring words run together, and a particle taken off the front of a word: the
    // name typed apart meets the name run together.
    std::array<char, 128> joined{};
    for (std::size_t i = 0; i + 1 < n.n; ++i) {
        if (!n.whole(i) || !n.whole(i + 1) || n.text[i].size() + n.text[i + 1].size() > joined.size())
            continue;
        const std::size_t length = n.text[i].size() + n.text[i + 1].size();
        std::copy(n.text[i].begin(), n.text[i].end(), joined.begin());
        std::copy(n.text[i + 1].begin(), n.text[i + 1].end(), joined.begin() + static_cast<std::ptrdiff_t>(n.text[i].size()));
        WordList list;
        for (std::size_t j = 0; j < n.n; ++j) {
            if (j == i)
                list.add(std::string_view(joined.data(), length));
            else if (j != i + 1)
                list.add(n.text[j]);
        }
        keys.push_back(mixed(list.sortedKey()));
    }
    for (std::size_t i = 0; i < n.n; ++i) {
        for (std::string_view p : {"DA", "DE", "DO", "DAS", "DOS"}) {
            const std::string_view w = n.text[i];
            if (w.size() >= p.size() + 3 && w.substr(0, p.size()) == p) {
                WordList list;
                for (std::size_t j = 0; j < n.n; ++j)
                    list.add(j == i ? w.substr(p.size()) : n.text[j]);
                keys.push_back(mixed(list.sortedKey()));
            }
        }
    }
    std::sort(keys.begin() + static_cast<std::ptrdiff_t>(start), keys.end());
    keys.erase(std::unique(keys.begin() + static_cast<std::ptrdiff_t>(start), keys.end()), keys.end());
}

std::vector<quint64> NameBlockKeys(const NameView &name)
{
    std::vector<quint64> keys;
    NameBlockKeys(name, 0, keys);
    return keys;
}
