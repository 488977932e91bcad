#include "engine/candidates/NameMatch.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// ---- Folding ---------------------------------------------------------------------------------

/// What each character of the Latin-1 range from 0xC0 becomes once folded (lower and upper case
/// alike); multi-letter entries are the ligatures and the sharp s.
constexpr std::array<const char *, 64> LatinFold = {
    "A", "A", "A",  "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I", //
    "D", "N", "O",  "O", "O", "O", "O",  "",  "O", "U", "U", "U", "U", "Y", "TH", "SS",
    "A", "A", "A",  "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I", //
    "D", "N", "O",  "O", "O", "O", "O",  "",  "O", "U", "U", "U", "U", "Y", "TH", "Y",
};

/// Appends the folded form of a letter or digit; false for anything else.
bool appendFolded(QChar c, std::string &out)
{
    const char16_t u = c.unicode();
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
    if (!c.isLetterOrNumber())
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

/// One folded word and how it was written.
struct RawWord {
    std::string text;
    bool abbreviated = false; ///< followed by a dot or a slash: "A.", "S.A.", "S/A"
};

std::vector<RawWord> splitWords(const QString &name)
{
    std::vector<RawWord> words;
    RawWord current;
    auto finish = [&](bool abbreviated) {
        if (!current.text.empty()) {
            current.abbreviated = abbreviated;
            words.push_back(std::move(current));
        }
        current = RawWord();
    };
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (isApostrophe(u))
            continue;
        if (appendFolded(c, current.text))
            continue;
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
    if (word.size() > 6)
        return false;
    static const std::vector<std::string> ignored =
        withSwaps({"DA", "DE", "DO", "DAS", "DOS", "E", "LTDA", "ME", "EPP", "EIRELI"});
    return std::find(ignored.begin(), ignored.end(), word) != ignored.end();
}

std::vector<std::string> foldedWords(const QString &name)
{
    std::vector<RawWord> raw = splitWords(name);
    // "S.A." and "S/A" at the end are the legal form of a company, not two initials.
    if (raw.size() >= 3 && raw[raw.size() - 2].text == "S" && raw.back().text == "A"
        && raw[raw.size() - 2].abbreviated)
        raw.resize(raw.size() - 2);
    std::vector<std::string> words;
    for (RawWord &w : raw) {
        // An abbreviated single letter is an initial ("E." of EDUARDO), never the particle E.
        if (w.text.size() == 1 && w.abbreviated) {
            words.push_back(std::move(w.text));
            continue;
        }
        if (!isIgnoredWord(w.text))
            words.push_back(std::move(w.text));
    }
    return words;
}

std::string joined(const std::vector<std::string> &words)
{
    std::string text;
    for (const std::string &w : words) {
        if (!text.empty())
            text += ' ';
        text += w;
    }
    return text;
}

/// The words of a folded text, as views into it; a name of 50 characters has at most 25.
class WordViews {
public:
    static constexpr std::size_t Capacity = 32;

    explicit WordViews(const std::string &text)
    {
        std::size_t start = 0;
        while (start < text.size() && m_count < Capacity) {
            std::size_t end = text.find(' ', start);
            if (end == std::string::npos)
                end = text.size();
            m_words[m_count++] = std::string_view(text.data() + start, end - start);
            start = end + 1;
        }
    }
    std::size_t size() const { return m_count; }
    std::string_view operator[](std::size_t i) const { return m_words[i]; }

private:
    std::array<std::string_view, Capacity> m_words{};
    std::size_t m_count = 0;
};

/// FNV-1a over several pieces, finished as HashBytes finishes.
class Hasher {
public:
    explicit Hasher(quint64 seed) : m_h(0xcbf29ce484222325ULL ^ (seed * 0x9e3779b97f4a7c15ULL)) {}
    void add(std::string_view bytes)
    {
        for (const char c : bytes) {
            m_h ^= static_cast<unsigned char>(c);
            m_h *= 0x100000001b3ULL;
        }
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

/// The hash of words joined by blanks.
template <typename Words>
quint64 hashWords(const Words &words, std::size_t count, quint64 seed, std::size_t leaveOut = SIZE_MAX)
{
    Hasher h(seed);
    bool first = true;
    for (std::size_t i = 0; i < count; ++i) {
        if (i == leaveOut)
            continue;
        if (!first)
            h.add(" ");
        h.add(words[i]);
        first = false;
    }
    return h.value();
}

quint64 hashText(const QString &text, quint64 seed)
{
    return HashBytes(std::string_view(reinterpret_cast<const char *>(text.utf16()),
                                      static_cast<std::size_t>(text.size()) * sizeof(char16_t)),
                     seed);
}

constexpr quint64 KeySeed = 0x4b;      // 'K'
constexpr quint64 PlainSeed = 0x50;    // 'P'
constexpr quint64 LettersSeed = 0x54;  // 'T'
constexpr quint64 SkeletonSeed = 0x53; // 'S'
constexpr quint64 EndsSeed = 0x46;     // 'F'
constexpr quint64 SoundsSeed = 0x57;   // 'W'
constexpr quint64 StemSeed = 0x42;     // 'B'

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

/// A slip of the keyboard between two words of the same name.
bool isTypo(std::string_view a, std::string_view b, NameStyle style, bool firstWords)
{
    std::size_t position = 0;
    const Edit edit = oneEdit(a, b, position);
    if (edit == Edit::None)
        return false;
    const std::size_t shorter = std::min(a.size(), b.size());
    const std::size_t longer = std::max(a.size(), b.size());
    if (edit == Edit::Transposition)
        return shorter >= 3;
    if (style == NameStyle::Description)
        return shorter >= 5;
    // A changed letter turns one given name into another (JOSE and JOSUE, MARIA and MARINA),
    // and the last letter carries a person's gender (MARIO and MARIA): neither is a slip.
    return !firstWords && shorter >= 6 && position < longer - 1;
}

enum class Pairing { None, Equal, Sound, Typo, Initial };

struct NameWords {
    WordViews words;
    WordViews sounds;
};

NameWords viewsOf(const NameForm &form)
{
    return {WordViews(form.words), WordViews(form.sounds)};
}

Pairing pairing(const NameWords &a, std::size_t i, const NameWords &b, std::size_t j, NameStyle style,
                bool firstWords)
{
    const std::string_view x = a.words[i];
    const std::string_view y = b.words[j];
    if (x == y)
        return Pairing::Equal;
    const bool xInitial = x.size() == 1;
    const bool yInitial = y.size() == 1;
    if (xInitial || yInitial)
        return xInitial != yInitial && x[0] == y[0] ? Pairing::Initial : Pairing::None;
    if (a.sounds[i] == b.sounds[j])
        return Pairing::Sound;
    return isTypo(x, y, style, firstWords) ? Pairing::Typo : Pairing::None;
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

NameForm MakeNameForm(const QString &name)
{
    NameForm form;
    const std::vector<std::string> words = foldedWords(name);
    form.words = joined(words);
    std::vector<std::string> sounds;
    for (const std::string &w : words) {
        sounds.push_back(w.size() == 1 ? w : SoundOf(w));
        form.letters += static_cast<int>(w.size());
    }
    form.sounds = joined(sounds);
    std::vector<std::string> sorted = words;
    std::sort(sorted.begin(), sorted.end());
    form.key = HashBytes(joined(sorted), KeySeed);
    form.plain = hashText(name.toUpper().simplified(), PlainSeed);
    return form;
}

QStringList FoldedWords(const QString &name)
{
    QStringList list;
    for (const std::string &w : foldedWords(name))
        list.append(QString::fromUtf8(w.data(), static_cast<qsizetype>(w.size())));
    return list;
}

NameLikeness CompareNames(const NameForm &a, const NameForm &b, NameStyle style)
{
    if (a.empty() || b.empty())
        return NameLikeness::Different;
    if (a.plain == b.plain)
        return NameLikeness::Same;
    if (a.key == b.key)
        return NameLikeness::Equivalent;

    const NameWords x = viewsOf(a);
    const NameWords y = viewsOf(b);
    // The first words answer for each other: JOSE CARLOS SILVA is not JOAO CARLOS SILVA.
    const Pairing first = pairing(x, 0, y, 0, style, true);
    if (first == Pairing::None)
        return NameLikeness::Different;

    std::array<int, WordViews::Capacity> partnerOfX;
    partnerOfX.fill(-1);
    std::array<bool, WordViews::Capacity> yTaken{};
    std::array<Pairing, WordViews::Capacity> how{};
    partnerOfX[0] = 0;
    yTaken[0] = true;
    how[0] = first;
    for (const Pairing pass : {Pairing::Equal, Pairing::Sound, Pairing::Typo, Pairing::Initial}) {
        for (std::size_t i = 1; i < x.words.size(); ++i) {
            if (partnerOfX[i] >= 0)
                continue;
            for (std::size_t j = 1; j < y.words.size(); ++j) {
                if (!yTaken[j] && pairing(x, i, y, j, style, false) == pass) {
                    partnerOfX[i] = static_cast<int>(j);
                    yTaken[j] = true;
                    how[i] = pass;
                    break;
                }
            }
        }
    }

    int typos = 0;
    int initials = 0;
    int sure = 0; // whole words written alike or sounding alike
    for (std::size_t i = 0; i < x.words.size(); ++i) {
        if (how[i] == Pairing::Typo)
            ++typos;
        else if (how[i] == Pairing::Initial)
            ++initials;
        else if ((how[i] == Pairing::Equal || how[i] == Pairing::Sound) && x.words[i].size() > 1)
            ++sure;
    }
    const bool oneWordEach = x.words.size() == 1 && y.words.size() == 1;
    if (sure == 0 && !oneWordEach)
        return NameLikeness::Different;
    if (typos > (std::min(a.letters, b.letters) >= 14 ? 2 : 1))
        return NameLikeness::Different;

    // Words left over may only be middle words, and whole words only on one side, one at most.
    int extraX = 0;
    int extraY = 0;
    int leftOver = 0;
    for (std::size_t i = 0; i < x.words.size(); ++i) {
        if (partnerOfX[i] >= 0)
            continue;
        if (i + 1 == x.words.size())
            return NameLikeness::Different;
        ++leftOver;
        extraX += x.words[i].size() > 1;
    }
    for (std::size_t j = 0; j < y.words.size(); ++j) {
        if (yTaken[j])
            continue;
        if (j + 1 == y.words.size())
            return NameLikeness::Different;
        ++leftOver;
        extraY += y.words[j].size() > 1;
    }
    if ((extraX > 0 && extraY > 0) || extraX + extraY > 1)
        return NameLikeness::Different;
    if (typos + initials + leftOver > 3)
        return NameLikeness::Different;
    return extraX + extraY > 0 ? NameLikeness::SimilarWithExtraWord : NameLikeness::Similar;
}

NameLikeness CompareNames(const QString &a, const QString &b, NameStyle style)
{
    return CompareNames(MakeNameForm(a), MakeNameForm(b), style);
}

std::vector<quint64> NameBlockKeys(const NameForm &form)
{
    std::vector<quint64> keys;
    if (form.empty())
        return keys;
    keys.reserve(16);
    const NameWords n = viewsOf(form);
    keys.push_back(form.key);

    Hasher skeleton(SkeletonSeed);
    skeleton.add(n.sounds[0]);
    for (std::size_t i = 1; i < n.words.size(); ++i) {
        skeleton.add(" ");
        skeleton.add(n.words[i].substr(0, 1));
    }
    keys.push_back(skeleton.value());
    // The beginning of the first word and the number of words: descriptions that differ in an
    // ending (BRASILEIRA, BRASILEIRO) or a letter further on.
    Hasher stem(StemSeed);
    stem.add(n.sounds[0].substr(0, 4));
    stem.add(std::to_string(n.words.size()));
    keys.push_back(stem.value());

    // The whole words only: initials say too little to meet by.
    std::array<std::string, WordViews::Capacity> letters;
    std::array<std::string_view, WordViews::Capacity> sounds;
    std::size_t whole = 0;
    for (std::size_t i = 0; i < n.words.size(); ++i) {
        if (n.words[i].size() < 2)
            continue;
        letters[whole] = std::string(n.words[i]);
        std::sort(letters[whole].begin(), letters[whole].end());
        sounds[whole] = n.sounds[i];
        ++whole;
    }
    if (whole == 0)
        return keys;
    if (whole >= 2) {
        Hasher ends(EndsSeed);
        ends.add(sounds[0]);
        ends.add(" ");
        ends.add(sounds[whole - 1]);
        keys.push_back(ends.value());
    }
    std::sort(letters.begin(), letters.begin() + static_cast<std::ptrdiff_t>(whole));
    keys.push_back(hashWords(letters, whole, LettersSeed));
    std::sort(sounds.begin(), sounds.begin() + static_cast<std::ptrdiff_t>(whole));
    keys.push_back(hashWords(sounds, whole, SoundsSeed));
    // A name with a middle name more than another meets it here, the extra word left out.
    if (whole >= 3)
        for (std::size_t leave = 0; leave < whole; ++leave)
            keys.push_back(hashWords(sounds, whole, SoundsSeed, leave));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}
