// Grouping of probable duplicates: the identities of a record, the blocks records meet in, the
// evidence between two records, the groups built from it, and the documents held by unlike names.

#include "engine/candidates/Candidates.h"

#include "engine/candidates/CandidateTable.h"
#include "engine/candidates/Dismissals.h"
#include "engine/text/TextRules.h"

#include <QStringEncoder>

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <optional>
#include <thread>
#include <unordered_map>

using namespace candidates;

// ---- Identities of a record ------------------------------------------------------------------

namespace {

constexpr quint64 DocumentSeed = 0x44; // 'D'
constexpr quint64 EmailSeed = 0x4d;    // 'M'
constexpr quint64 AddressSeed = 0x41;  // 'A'

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isLetter(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 0xC0;
}

bool allSameDigit(std::string_view digits)
{
    return std::all_of(digits.begin(), digits.end(), [&](char c) { return c == digits.front(); });
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    return text;
}

/// The line a run of digits names: its country code, trunk prefix and carrier code left out, the
/// mobile's ninth digit left out, the area code kept when typed.
PhoneKey phoneKeyOf(std::string_view digits)
{
    PhoneKey key;
    if (digits.size() >= 2 && digits.substr(0, 2) == "00")
        digits.remove_prefix(2); // international prefix
    if (digits.size() >= 12 && digits.substr(0, 2) == "55")
        digits.remove_prefix(2); // Brazil's country code
    while (!digits.empty() && digits.front() == '0')
        digits.remove_prefix(1); // trunk prefix
    if (digits.size() < 8)
        return key;
    const std::string_view number = digits.substr(digits.size() - 8);
    if (allSameDigit(number))
        return key;
    std::string_view rest = digits.substr(0, digits.size() - 8);
    // Before the eight digits an odd count ending in 9 holds a mobile's ninth digit: "(21) 9
    // 7050-5808" and "(21) 7050-5808" are one line, registered before and after the change.
    if (rest.size() % 2 == 1 && rest.back() == '9') {
        rest.remove_suffix(1);
        key.mobile = true;
    }
    key.mobile = key.mobile || number.front() >= '6';
    quint32 n = 0;
    for (const char c : number)
        n = n * 10 + static_cast<quint32>(c - '0');
    key.number = n;
    if (rest.size() >= 2) {
        const char tens = rest[rest.size() - 2];
        const char units = rest[rest.size() - 1];
        // Area codes run from 11 to 99 and hold no zero.
        if (tens != '0' && units != '0')
            key.area = static_cast<quint8>((tens - '0') * 10 + (units - '0'));
    }
    return key;
}

/// The street number of an address: the first number after its last comma ("RUA X, 120 AP 3");
/// without a comma, the first number that does not begin the street's own name ("RUA 7 DE
/// SETEMBRO 450", "ALAMEDA SANTOS 2808 - AP 91"). Empty when there is none.
std::string streetNumber(std::string_view address)
{
    const std::size_t comma = address.rfind(',');
    std::size_t i = comma == std::string_view::npos ? 0 : comma + 1;
    while (i < address.size()) {
        if (!isDigit(address[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < address.size() && isDigit(address[end]))
            ++end;
        std::string number(address.substr(i, end - i));
        number.erase(0, std::min(number.find_first_not_of('0'), number.size()));
        // A number followed by DE, DA or DO names the street (7 DE SETEMBRO).
        std::size_t next = end;
        while (next < address.size() && address[next] == ' ')
            ++next;
        const std::string_view after = address.substr(next, 3);
        const bool names = comma == std::string_view::npos
            && (after == "DE " || after == "DA " || after == "DO " || after == "de " || after == "da " || after == "do ");
        if (!names && !number.empty())
            return number;
        i = end;
    }
    return std::string();
}

quint64 nonZero(quint64 h)
{
    return h ? h : 1; // 0 means "none"
}

} // namespace

namespace candidates {

int ParsePhones(std::string_view text, PhoneKey *out, int room)
{
    int found = 0;
    std::string digits;
    bool extension = false;
    const auto flush = [&] {
        if (digits.size() >= 8 && found < room) {
            const PhoneKey key = phoneKeyOf(digits);
            if (key.number && std::none_of(out, out + found, [&](const PhoneKey &k) { return k == key; }))
                out[found++] = key;
        }
        digits.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (isDigit(c)) {
            if (!extension)
                digits += c;
            continue;
        }
        if (c == '/' || c == ';' || c == ',' || c == '|') {
            flush();
            extension = false;
            continue;
        }
        if (isLetter(c) && digits.size() >= 8) {
            // After a whole number, a word: "e" or "ou" joins a second number; anything else
            // ("R.215", "ramal 215", "ext 21") is an extension, left out.
            std::size_t end = i;
            while (end < text.size() && isLetter(text[end]))
                ++end;
            const std::string_view word = text.substr(i, end - i);
            const bool joins = word == "e" || word == "E" || word == "ou" || word == "OU";
            flush();
            extension = !joins;
            i = end - 1;
        }
    }
    flush();
    return found;
}

bool SamePhone(const PhoneKey &a, const PhoneKey &b)
{
    return a.number && a.number == b.number && (!a.area || !b.area || a.area == b.area);
}

std::string DocumentDigits(std::string_view text)
{
    std::string digits;
    for (const char c : text)
        if (isDigit(c))
            digits += c;
    if (digits.size() < 8 || allSameDigit(digits))
        digits.clear();
    return digits;
}

bool CheckDigitsAgree(std::string_view digits)
{
    const auto checkDigit = [&](std::size_t count, auto weight) {
        int sum = 0;
        for (std::size_t i = 0; i < count; ++i)
            sum += (digits[i] - '0') * weight(i);
        const int rest = sum % 11;
        return rest < 2 ? 0 : 11 - rest;
    };
    if (digits.size() == 11) {
        const int first = checkDigit(9, [](std::size_t i) { return static_cast<int>(10 - i); });
        const int second = checkDigit(10, [](std::size_t i) { return static_cast<int>(11 - i); });
        return first == digits[9] - '0' && second == digits[10] - '0';
    }
    if (digits.size() == 14) {
        // Weights 5,4,3,2,9,8,...,2 for the first, 6,5,4,3,2,9,...,2 for the second.
        const auto weights = [](std::size_t start) {
            return [start](std::size_t i) { return static_cast<int>(2 + (start - i + 8) % 8); };
        };
        const int first = checkDigit(12, weights(3));
        const int second = checkDigit(13, weights(4));
        return first == digits[12] - '0' && second == digits[13] - '0';
    }
    return false;
}

void *TakeMemory(std::size_t bytes)
{
    // Small sizes from the heap; large ones mapped, so that freeing them unmaps them.
    if (bytes < (std::size_t(1) << 16))
        return ::operator new(bytes);
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    return p;
}

void GiveBackMemory(void *memory, std::size_t bytes)
{
    if (!memory)
        return;
    if (bytes < (std::size_t(1) << 16))
        ::operator delete(memory);
    else
        munmap(memory, bytes);
}

char *MatchTable::room(std::size_t bytes, quint32 &at, Writer &writer)
{
    if (writer.m_used + bytes > BlockBytes) {
        const std::lock_guard lock(m_blocksMutex);
        m_blocks.push_back(std::make_unique<SystemBlock>(BlockBytes));
        writer.m_block = m_blocks.back()->data();
        writer.m_base = static_cast<quint32>((m_blocks.size() - 1) * BlockBytes);
        writer.m_used = 0;
    }
    at = writer.m_base + static_cast<quint32>(writer.m_used);
    char *p = writer.m_block + writer.m_used;
    writer.m_used += bytes;
    return p;
}

namespace {

template <typename T>
void put(char *&p, T value)
{
    std::memcpy(p, &value, sizeof value);
    p += sizeof value;
}

template <typename T>
T get(const char *&p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    p += sizeof value;
    return value;
}

} // namespace

MatchRow MatchTable::makeRow(const RecordFields &fields, Writer &writer)
{
    MatchRow row;
    row.code = fields.code;
    row.city = fields.city;
    const NameForm form = MakeNameForm(trimmed(fields.name), m_style, m_nameWidth);
    // A name's parts are at most 255 bytes each: longer ones are cut (no column holds such a name).
    const auto words = static_cast<quint8>(std::min<std::size_t>(form.words.size(), 255));
    const auto sounds = static_cast<quint8>(std::min<std::size_t>(form.sounds.size(), 255));
    const auto flags = static_cast<quint8>(std::min<std::size_t>(form.flags.size(), 255));
    constexpr std::size_t header = 4 + 4 + 2 + 1 + 1 + 1 + 1;
    char *p = room(header + words + sounds + flags, row.name, writer);
    put(p, form.plain);
    put(p, form.unaccented);
    put(p, form.letters);
    put(p, form.traits);
    put(p, words);
    put(p, sounds);
    put(p, flags);
    p = std::copy_n(form.words.data(), words, p);
    p = std::copy_n(form.sounds.data(), sounds, p);
    std::copy_n(form.flags.data(), flags, p);
    row.key = form.key;

    if (m_style != NameStyle::Description) {
        const std::string document = DocumentDigits(fields.document);
        if (!document.empty()) {
            row.document = nonZero(HashBytes(document, DocumentSeed));
            row.validDocument = CheckDigitsAgree(document);
        }
        const std::string_view mail = trimmed(fields.email);
        const std::size_t at = mail.find('@');
        if (at != std::string_view::npos && at > 0 && at + 1 < mail.size()) {
            std::string lower(mail);
            for (char &c : lower)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            row.email = nonZero(HashBytes(lower, EmailSeed));
        }
        const std::string number = streetNumber(fields.address);
        if (fields.postalCode > 0 && !number.empty())
            row.address = static_cast<quint32>(nonZero(HashBytes(std::to_string(fields.postalCode) + '/' + number, AddressSeed) >> 32));
        std::array<PhoneKey, MaxPhones> phones{};
        int count = 0;
        for (const std::string_view field : fields.phones) {
            std::array<PhoneKey, MaxPhones> own{};
            const int got = ParsePhones(field, own.data(), MaxPhones);
            for (int k = 0; k < got && count < MaxPhones; ++k)
                if (std::none_of(phones.begin(), phones.begin() + count, [&](const PhoneKey &p) { return p == own[k]; }))
                    phones[count++] = own[k];
        }
        for (int k = 0; k < count; ++k) {
            row.phoneNumbers[k] = phones[k].number;
            row.phoneAreas[k] = phones[k].area;
            if (phones[k].mobile)
                row.phoneMobile = static_cast<quint8>(row.phoneMobile | (1u << k));
        }
    }
    return row;
}

void MatchTable::add(const RecordFields &fields)
{
    m_rows.push_back(makeRow(fields, m_writer));
}

void MatchTable::place(std::size_t index, const RecordFields &fields, Writer &writer)
{
    m_rows[index] = makeRow(fields, writer);
}

NameView MatchTable::name(std::size_t i) const
{
    const MatchRow &r = m_rows[i];
    const char *p = m_blocks[r.name / BlockBytes]->data() + r.name % BlockBytes;
    NameView v;
    v.plain = get<quint32>(p);
    v.unaccented = get<quint32>(p);
    v.letters = get<quint16>(p);
    v.traits = get<quint8>(p);
    const auto words = get<quint8>(p);
    const auto sounds = get<quint8>(p);
    const auto flags = get<quint8>(p);
    v.words = std::string_view(p, words);
    v.sounds = std::string_view(p + words, sounds);
    v.flags = std::string_view(p + words + sounds, flags);
    v.key = r.key;
    return v;
}

} // namespace candidates

// ---- Evidence between two records ------------------------------------------------------------

namespace {

using ReasonSet = quint32;

ReasonSet bit(MatchReason reason)
{
    return 1u << static_cast<unsigned>(reason);
}

QList<MatchReason> reasonList(ReasonSet set)
{
    QList<MatchReason> list;
    for (unsigned i = 0; i <= static_cast<unsigned>(MatchReason::SameCity); ++i)
        if (set & (1u << i))
            list.append(static_cast<MatchReason>(i));
    return list;
}

/// The reasons that say how two names matched.
ReasonSet nameReasons(const NameMatch &match)
{
    ReasonSet r = 0;
    const unsigned v = match.variations;
    switch (match.likeness) {
    case NameLikeness::Different: return 0;
    case NameLikeness::Same: return bit(MatchReason::SameName);
    case NameLikeness::Equivalent:
        if (v & AccentsDiffer)
            r |= bit(MatchReason::SameNameWithoutAccents);
        if (v & ParticlesDiffer)
            r |= bit(MatchReason::SameNameWithoutParticles);
        if (v & OtherOrder)
            r |= bit(MatchReason::SameWordsOtherOrder);
        if (v & Abbreviated)
            r |= bit(MatchReason::AbbreviatedName);
        return r ? r : bit(MatchReason::SameNameWithoutParticles);
    default: break;
    }
    if (v & NearSpelling)
        r |= bit(MatchReason::SimilarName);
    if (v & Abbreviated)
        r |= bit(MatchReason::AbbreviatedName);
    if (v & NicknameUsed)
        r |= bit(MatchReason::NicknameForName);
    if (v & CutAtWidth)
        r |= bit(MatchReason::CutName);
    if (v & WordsRunTogether)
        r |= bit(MatchReason::WordsRunTogether);
    if (v & NameMoreOrLess)
        r |= bit(MatchReason::NameMoreOrLess);
    if (v & OneLetterOff)
        r |= bit(MatchReason::OneLetterOff);
    if (v & OtherOrder)
        r |= bit(MatchReason::SameWordsOtherOrder);
    return r ? r : bit(MatchReason::SimilarName);
}

/// A link between two rows.
struct Link {
    quint32 a = 0;
    quint32 b = 0;
    int score = 0;
    bool strong = false;
    ReasonSet reasons = 0;
};

/// The identity fields two rows share, each a Field bit (a mobile as MobileField).
struct Shared {
    quint16 fields = 0;
};

quint64 pairKey(quint32 a, quint32 b)
{
    return a < b ? quint64(a) << 32 | b : quint64(b) << 32 | a;
}

/// The score of a link: how often links of its kind join one and the same record on realistic
/// data (see the README's table). Names alike and a document or contact shared: the closer the
/// names and the more kinds of identity shared, the higher; a document counts as one kind, as a
/// phone does. Names alone, in one city: lower.
int linkScore(NameLikeness likeness, int identities, bool sameCity)
{
    if (identities == 0) {
        switch (likeness) {
        case NameLikeness::Same: return 70;
        case NameLikeness::Equivalent: return 65;
        case NameLikeness::Similar: return 55;
        default: return 0;
        }
    }
    int base = 0;
    switch (likeness) {
    case NameLikeness::Same: base = 90; break;
    case NameLikeness::Equivalent: base = 88; break;
    case NameLikeness::Similar: base = 84; break;
    case NameLikeness::SimilarWithExtraWord: base = 76; break;
    case NameLikeness::Related: base = 72; break;
    case NameLikeness::Different: return 0;
    }
    return std::min(99, base + 4 * (identities - 1) + (sameCity ? 2 : 0));
}

/// The link two rows make from the identities they share, if any: names alike (Related or
/// better) and a value that identifies (held by few records, none of them of an unlike name).
std::optional<Link> strongLink(const MatchTable &table, quint32 a, quint32 b, const Shared &shared, const NameMatch &name)
{
    if (name.likeness == NameLikeness::Different)
        return std::nullopt;
    const bool close = name.likeness >= NameLikeness::Similar;
    // Names alike only with a name more or less are one person's where a personal identity says
    // so (a document, an e-mail, a mobile): a home's landline or address is also a mother's and
    // her daughter's, a father's and his son's. A letter off is a slip wherever it is shared.
    const quint16 personal = (name.variations & NameMoreOrLess)
        ? quint16((1u << DocumentField) | (1u << EmailField) | (1u << MobileField))
        : quint16(0xffff);
    quint16 usable = 0;
    for (unsigned f = 0; f <= MobileField; ++f) {
        const auto bitOf = static_cast<quint16>(1u << f);
        if ((shared.fields & bitOf) && (close || (personal & bitOf)))
            usable = static_cast<quint16>(usable | bitOf);
    }
    if (!usable)
        return std::nullopt;
    const MatchRow &x = table[a];
    const MatchRow &y = table[b];
    // A company's records in two cities are two of its establishments (branches share a head
    // office's e-mail and phone) unless their CNPJ says they are one.
    if (table.style() == NameStyle::Company && x.city && y.city && x.city != y.city && !(usable & (1u << DocumentField)))
        return std::nullopt;
    Link link{a, b, 0, true, nameReasons(name)};
    int identities = 0;
    if (usable & (1u << DocumentField)) {
        link.reasons |= bit(MatchReason::SameDocument);
        ++identities;
    }
    if (usable & (1u << EmailField)) {
        link.reasons |= bit(MatchReason::SameEmail);
        ++identities;
    }
    if (usable & (1u << AddressField)) {
        link.reasons |= bit(MatchReason::SamePostalAddress);
        ++identities;
    }
    if (usable & ((1u << FirstPhoneField) | (1u << MobileField))) {
        link.reasons |= bit(MatchReason::SamePhone);
        ++identities;
    }
    const bool sameCity = x.city && x.city == y.city;
    if (sameCity)
        link.reasons |= bit(MatchReason::SameCity);
    link.score = linkScore(name.likeness, identities, sameCity);
    return link;
}

/// Whether two records' own contacts say they are two: both have an e-mail and the e-mails
/// differ, and both have a mobile (a company: a phone) and none of them is shared. One contact
/// changed is a guest's new number or address; both changed, a namesake's. The name alone never
/// links such records.
bool contactsDisagree(const MatchRow &x, const MatchRow &y, NameStyle style)
{
    const bool emailsDiffer = x.email && y.email && x.email != y.email;
    if (!emailsDiffer)
        return false;
    bool both[2] = {false, false};
    for (unsigned i = 0; i < MaxPhones; ++i) {
        both[0] = both[0] || (x.phoneNumbers[i] && (style == NameStyle::Company || x.phone(i).mobile));
        both[1] = both[1] || (y.phoneNumbers[i] && (style == NameStyle::Company || y.phone(i).mobile));
    }
    if (!both[0] || !both[1])
        return false;
    for (unsigned i = 0; i < MaxPhones; ++i)
        for (unsigned j = 0; j < MaxPhones; ++j)
            if (x.phoneNumbers[i] && SamePhone(x.phone(i), y.phone(j)))
                return false;
    return true;
}

/// Whether each of two rows holds a contact the other does not, and they share none: e-mails
/// that differ, or phones on both with no line in common.
bool ownContactsDiffer(const MatchRow &x, const MatchRow &y)
{
    if (x.email && x.email == y.email)
        return false;
    if (x.email && y.email)
        return true;
    bool phones[2] = {false, false};
    for (unsigned i = 0; i < MaxPhones; ++i) {
        phones[0] = phones[0] || x.phoneNumbers[i];
        phones[1] = phones[1] || y.phoneNumbers[i];
    }
    if (!phones[0] || !phones[1])
        return false;
    for (unsigned i = 0; i < MaxPhones; ++i)
        for (unsigned j = 0; j < MaxPhones; ++j)
            if (x.phoneNumbers[i] && y.phoneNumbers[j] && SamePhone(x.phone(i), y.phone(j)))
                return false;
    return true;
}

// ---- Running work on several threads ---------------------------------------------------------

int threadCount(const CandidateRules &rules)
{
    if (rules.threads > 0)
        return rules.threads;
    const unsigned hardware = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(hardware, 1u, 8u));
}

/// Runs work(first, last, part) over [0, count) cut in parts, each on a thread of its own (the
/// first on the calling one); cut(i) says whether a part may begin at i.
template <typename Work, typename Cut>
void inParallel(std::size_t count, int threads, Work work, Cut cut)
{
    const std::size_t parts = count < 4096 ? 1 : static_cast<std::size_t>(threads);
    std::vector<std::size_t> bounds{0};
    for (std::size_t p = 1; p < parts; ++p) {
        std::size_t at = std::max(bounds.back(), count * p / parts);
        while (at < count && !cut(at))
            ++at;
        bounds.push_back(at);
    }
    bounds.push_back(count);
    std::vector<std::thread> running;
    for (std::size_t p = 1; p + 1 < bounds.size(); ++p)
        running.emplace_back(work, bounds[p], bounds[p + 1], p);
    work(bounds[0], bounds[1], std::size_t{0});
    for (std::thread &t : running)
        t.join();
}

template <typename Work>
void inParallel(std::size_t count, int threads, Work work)
{
    inParallel(count, threads, work, [](std::size_t) { return true; });
}

// ---- Groups ----------------------------------------------------------------------------------

/// Groups as links join them: the union of two sets, with the weakest link and the reasons kept,
/// and what keeps two sets apart.
class Groups {
public:
    Groups(const MatchTable &table, NameStyle style, const CandidateRules &rules, const DismissedPairs *dismissed,
           bool includeDismissed)
        : m_table(table), m_style(style), m_rules(rules), m_dismissed(dismissed && !dismissed->empty() ? dismissed : nullptr),
          m_includeDismissed(includeDismissed), m_parent(table.size())
    {
        std::iota(m_parent.begin(), m_parent.end(), 0u);
    }

    quint32 root(quint32 i)
    {
        while (m_parent[i] != i) {
            m_parent[i] = m_parent[m_parent[i]];
            i = m_parent[i];
        }
        return i;
    }

    /// Joins the groups of a link's rows where nothing keeps them apart; false otherwise.
    bool join(const Link &link)
    {
        const quint32 ra = root(link.a);
        const quint32 rb = root(link.b);
        if (ra == rb)
            return false;
        Group &x = group(ra);
        Group &y = group(rb);
        if (x.members.size() + y.members.size() > static_cast<std::size_t>(m_rules.groupLimit))
            return false;
        // Two right documents that differ are two persons or companies, whatever joins them.
        if (x.document && y.document && x.document != y.document)
            return false;
        if (!link.strong) {
            // A weak link joins records only where every name agrees with every other, all in
            // one city, and never brings a group that a document or a contact holds together
            // into another group.
            const bool single = x.members.size() == 1 || y.members.size() == 1;
            if (!(single || (!x.strong && !y.strong)))
                return false;
            if (!citiesAgree(x, y) || !namesAgree(x, y) || contactsApart(x, y))
                return false;
        }
        std::vector<qint64> decisions;
        for (const quint32 p : x.members)
            for (const quint32 q : y.members) {
                if (m_dismissed) {
                    if (const qint64 d = m_dismissed->apart(m_table[p].code, m_table[q].code)) {
                        if (!m_includeDismissed)
                            return false;
                        decisions.push_back(d);
                    }
                }
                if (NamesConflict(m_table.name(p), m_table.name(q), m_style))
                    return false;
            }
        const bool keepX = x.members.size() >= y.members.size();
        const quint32 into = keepX ? ra : rb;
        const quint32 from = keepX ? rb : ra;
        Group &kept = keepX ? x : y;
        Group &gone = keepX ? y : x;
        kept.members.insert(kept.members.end(), gone.members.begin(), gone.members.end());
        kept.score = std::min({kept.score, gone.score, link.score});
        kept.reasons |= gone.reasons | link.reasons;
        kept.strong = kept.strong || gone.strong || link.strong;
        kept.document = kept.document ? kept.document : gone.document;
        kept.city = kept.city == gone.city ? kept.city : (kept.city == 0 ? gone.city : (gone.city == 0 ? kept.city : -1));
        kept.decisions.insert(kept.decisions.end(), gone.decisions.begin(), gone.decisions.end());
        kept.decisions.insert(kept.decisions.end(), decisions.begin(), decisions.end());
        m_parent[from] = into;
        m_groups.erase(from);
        return true;
    }

    /// Every group of two records or more, as the rows it holds.
    template <typename Visit>
    void forEach(Visit visit) const
    {
        for (const auto &[r, g] : m_groups)
            if (g.members.size() >= 2)
                visit(g);
    }

    struct Group {
        std::vector<quint32> members;
        int score = 100;
        ReasonSet reasons = 0;
        bool strong = false;
        quint64 document = 0; ///< the valid document of its records, 0 when none has one
        qint32 city = 0;      ///< the city its records name; 0 none, -1 several
        std::vector<qint64> decisions;
    };

private:
    Group &group(quint32 r)
    {
        auto it = m_groups.find(r);
        if (it == m_groups.end()) {
            Group g;
            g.members = {r};
            const MatchRow &row = m_table[r];
            g.document = row.validDocument ? row.document : 0;
            g.city = row.city;
            it = m_groups.emplace(r, std::move(g)).first;
        }
        return it->second;
    }

    /// Whether no record of the two groups names another city than the others do (a record
    /// without a city names none).
    bool citiesAgree(const Group &x, const Group &y) const
    {
        if (x.city < 0 || y.city < 0)
            return false;
        return !x.city || !y.city || x.city == y.city;
    }

    /// Whether some record of one group and some of the other have contacts of their own that
    /// differ (see contactsDisagree).
    bool contactsApart(const Group &x, const Group &y) const
    {
        for (const quint32 p : x.members)
            for (const quint32 q : y.members)
                if (contactsDisagree(m_table[p], m_table[q], m_style))
                    return true;
        return false;
    }

    bool namesAgree(const Group &x, const Group &y) const
    {
        for (const quint32 p : x.members)
            for (const quint32 q : y.members)
                if (CompareNames(m_table.name(p), m_table.name(q), m_style) < NameLikeness::Similar)
                    return false;
        return true;
    }

    const MatchTable &m_table;
    NameStyle m_style;
    CandidateRules m_rules;
    const DismissedPairs *m_dismissed;
    bool m_includeDismissed;
    std::vector<quint32> m_parent;
    std::unordered_map<quint32, Group> m_groups;
};

void report(SearchControl *control, int from, int to, qint64 done, qint64 total)
{
    if (!control)
        return;
    const qint64 span = to - from;
    control->step(from + static_cast<int>(total > 0 ? span * done / total : span));
}

/// A key and the row that holds it, packed in 64 bits: the row in the low 24, the key above.
constexpr unsigned RowBits = 24;
constexpr quint64 RowMask = (quint64(1) << RowBits) - 1;

quint64 packed(quint64 key, quint32 row)
{
    return (key << RowBits) | row;
}

/// Calls visit(first, last) for each run of equal keys in sorted packed keys.
template <typename Visit>
void forEachRun(const std::vector<quint64> &keys, std::size_t begin, std::size_t end, Visit visit)
{
    std::size_t start = begin;
    while (start < end) {
        std::size_t stop = start + 1;
        while (stop < end && (keys[stop] >> RowBits) == (keys[start] >> RowBits))
            ++stop;
        visit(start, stop);
        start = stop;
    }
}

} // namespace

// ---- The grouping ----------------------------------------------------------------------------

namespace candidates {

RowGroups GroupRows(MatchTable &table, const CandidateRules &rules, const DismissedPairs *dismissed,
                    bool includeDismissed, SearchControl *control, int from, int to,
                    const std::function<void(const std::vector<quint32> &rows)> &linked)
{
    const NameStyle style = table.style();
    const std::size_t n = table.size();
    const int threads = threadCount(rules);
    const int span = to - from;
    const int identitiesEnd = from + span / 5;
    const int namesEnd = from + span * 4 / 5;
    RowGroups result;

    // How common each name is.
    {
        std::vector<quint64> keys(n);
        for (std::size_t i = 0; i < n; ++i)
            keys[i] = packed(table[i].key, static_cast<quint32>(i));
        std::sort(keys.begin(), keys.end());
        forEachRun(keys, 0, keys.size(), [&](std::size_t first, std::size_t last) {
            const auto count = static_cast<quint16>(std::min<std::size_t>(last - first, 32767));
            for (std::size_t k = first; k < last; ++k)
                table[keys[k] & RowMask].nameCount = count & 0x7fffu;
        });
    }
    // A name whose words are common (MARIA, SILVA) is borne by strangers in one city: how many
    // namesakes a record may expect in its city, were its words drawn each on its own. Where that
    // is not small, the name alone does not tell its bearers apart, and records with contacts of
    // their own that differ are two people (see weak below). A table of a few hundred records
    // says too little of its words' frequencies to tell.
    if (style != NameStyle::Description && n >= 1000) {
        std::unordered_map<quint64, quint32> words;
        std::unordered_map<qint32, quint32> cities;
        const auto eachWord = [&](std::size_t i, auto visit) {
            const std::string_view w = table.name(i).words;
            std::size_t start = 0;
            while (start < w.size()) {
                std::size_t end = w.find(' ', start);
                if (end == std::string_view::npos)
                    end = w.size();
                if (end - start > 1)
                    visit(HashBytes(w.substr(start, end - start), 0));
                start = end + 1;
            }
        };
        for (std::size_t i = 0; i < n; ++i) {
            eachWord(i, [&](quint64 h) { ++words[h]; });
            ++cities[table[i].city];
        }
        const double rows = double(n);
        for (std::size_t i = 0; i < n; ++i) {
            MatchRow &row = table[i];
            double expected = row.city ? double(cities[row.city]) : 0;
            eachWord(i, [&](quint64 h) { expected *= double(words[h]) / rows; });
            row.commonWords = expected > rules.commonNameOdds;
        }
    }

    // Identities: the rows that hold each value, the pairs that share it, and whether records
    // of unlike names hold it too (a family's phone, an agency's e-mail, a placeholder CPF).
    std::vector<std::pair<quint64, Shared>> allHits; // pair, fields shared
    if (style != NameStyle::Description) {
        // Each value a row holds, packed: the value's hash above, its field, the row below.
        constexpr unsigned FieldBits = 4;
        constexpr unsigned Low = RowBits + FieldBits;
        const auto valueKey = [](quint64 v, unsigned field) {
            const unsigned kind = field >= FirstPhoneField ? FirstPhoneField : field; // a phone never meets a postal code
            return ((v ^ kind) * 0x9e3779b97f4a7c15ULL) >> Low;
        };
        // In passes over the range of the values, so that only a part of the keys is held at a
        // time: the values of a pass are those whose key begins with the pass's two bits.
        constexpr int Passes = 4;
        constexpr unsigned PassShift = 64 - Low - 2;
        const auto nameMatch = [&](quint32 a, quint32 b) { return MatchNames(table.name(a), table.name(b), style); };
        struct Holder {
            quint32 row;
            unsigned field;
        };
        for (int pass = 0; pass < Passes; ++pass) {
        std::size_t values = 0;
        for (std::size_t i = 0; i < n; ++i)
            for (unsigned field = 0; field < FieldCount; ++field)
                if (const quint64 v = table[i].value(field))
                    values += static_cast<int>(valueKey(v, field) >> PassShift) == pass;
        std::vector<quint64> keys;
        keys.reserve(values);
        for (std::size_t i = 0; i < n; ++i) {
            const MatchRow &row = table[i];
            for (unsigned field = 0; field < FieldCount; ++field)
                if (const quint64 v = row.value(field))
                    if (static_cast<int>(valueKey(v, field) >> PassShift) == pass)
                        keys.push_back(valueKey(v, field) << Low | quint64(field) << RowBits | i);
        }
        std::sort(keys.begin(), keys.end());
        // The blocks of values on several threads, each with its own findings.
        std::vector<std::vector<std::pair<quint64, Shared>>> partHits(static_cast<std::size_t>(threads));
        std::vector<std::vector<std::vector<quint32>>> partDocuments(static_cast<std::size_t>(threads));
        const auto blocks = [&](std::size_t begin, std::size_t end, std::size_t part) {
        std::vector<Holder> holders;
        auto &hits = partHits[part];
        auto &documents = partDocuments[part];
        std::size_t start = begin;
        while (start < end) {
            std::size_t stop = start + 1;
            while (stop < end && (keys[stop] >> Low) == (keys[start] >> Low))
                ++stop;
            const std::size_t first = start;
            const std::size_t last = stop;
            start = stop;
            // Progress from the calling thread only, where the control's listeners live.
            if (part == 0 && (first & 0xfff) == 0)
                report(control, from, identitiesEnd,
                       static_cast<qint64>(pass) * 4 + 4 * static_cast<qint64>(first - begin) / static_cast<qint64>(std::max<std::size_t>(end - begin, 1)),
                       4 * Passes);
            if (last - first < 2)
                continue;
            holders.clear();
            for (std::size_t k = first; k < last; ++k)
                holders.push_back({static_cast<quint32>(keys[k] & RowMask), static_cast<unsigned>((keys[k] >> RowBits) & 15)});
            const bool document = holders.front().field == DocumentField;
            const auto sameValue = [&](const Holder &x, const Holder &y) {
                if (x.field < FirstPhoneField || y.field < FirstPhoneField)
                    return x.field == y.field && table[x.row].value(x.field) == table[y.row].value(y.field);
                return SamePhone(table[x.row].phone(x.field - FirstPhoneField),
                                 table[y.row].phone(y.field - FirstPhoneField));
            };
            const std::size_t h = holders.size();
            // A value held by more records than the limit identifies nobody. A document held by
            // many is still listed when unlike names hold it (a placeholder), from the first
            // holders compared.
            const bool crowdedBlock = h > static_cast<std::size_t>(rules.identityLimit);
            if (crowdedBlock && !document)
                continue;
            const std::size_t compared = std::min<std::size_t>(h, 64);
            // Holders joined by alike names (or by being one row).
            std::vector<std::size_t> chain(compared);
            std::iota(chain.begin(), chain.end(), std::size_t{0});
            const auto top = [&](std::size_t k) {
                while (chain[k] != k)
                    k = chain[k];
                return k;
            };
            for (std::size_t i = 0; i < compared; ++i)
                for (std::size_t j = i + 1; j < compared; ++j)
                    if (holders[i].row == holders[j].row
                        || (sameValue(holders[i], holders[j])
                            && nameMatch(holders[i].row, holders[j].row).likeness != NameLikeness::Different))
                        chain[top(j)] = top(i);
            bool unlike = false;
            for (std::size_t i = 0; i < compared && !unlike; ++i)
                for (std::size_t j = i + 1; j < compared && !unlike; ++j)
                    unlike = sameValue(holders[i], holders[j]) && top(i) != top(j);
            if (document && unlike) {
                std::vector<quint32> rows;
                for (const Holder &x : holders)
                    if (sameValue(x, holders.front()))
                        rows.push_back(x.row);
                std::sort(rows.begin(), rows.end());
                rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
                if (rows.size() >= 2)
                    documents.push_back(std::move(rows));
            }
            // A value held by unlike names (a family's phone, an agency's e-mail, a placeholder
            // CPF, a husband's CPF on his wife's record) identifies nobody either.
            if (crowdedBlock || unlike)
                continue;
            for (std::size_t i = 0; i < h; ++i)
                for (std::size_t j = i + 1; j < h; ++j) {
                    if (holders[i].row == holders[j].row || !sameValue(holders[i], holders[j]))
                        continue;
                    Shared s;
                    unsigned field = holders[i].field;
                    if (field >= FirstPhoneField) {
                        const bool mobile = table[holders[i].row].phone(field - FirstPhoneField).mobile
                            || table[holders[j].row].phone(holders[j].field - FirstPhoneField).mobile;
                        field = mobile ? MobileField : FirstPhoneField;
                    }
                    s.fields = static_cast<quint16>(1u << field);
                    hits.emplace_back(pairKey(holders[i].row, holders[j].row), s);
                }
        }
        };
        inParallel(keys.size(), threads, blocks,
                   [&](std::size_t i) { return (keys[i] >> Low) != (keys[i - 1] >> Low); });
        for (std::size_t part = 0; part < partHits.size(); ++part) {
            allHits.insert(allHits.end(), partHits[part].begin(), partHits[part].end());
            for (auto &d : partDocuments[part])
                result.documents.push_back(std::move(d));
        }
        }
    }
    report(control, from, identitiesEnd, 1, 1);

    // The strong links: each pair once, with every field it shares.
    std::vector<Link> links;
    std::vector<std::pair<quint64, Shared>> &hits = allHits;
    std::sort(hits.begin(), hits.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    for (std::size_t k = 0; k < hits.size();) {
        const quint64 pair = hits[k].first;
        Shared s;
        for (; k < hits.size() && hits[k].first == pair; ++k)
            s.fields = static_cast<quint16>(s.fields | hits[k].second.fields);
        const auto a = static_cast<quint32>(pair >> 32);
        const auto b = static_cast<quint32>(pair & 0xffffffffu);
        const NameMatch name = MatchNames(table.name(a), table.name(b), style);
        if (auto link = strongLink(table, a, b, s, name))
            links.push_back(*link);
    }
    std::vector<quint64> strongPairs;
    strongPairs.reserve(links.size());
    for (const Link &l : links)
        strongPairs.push_back(pairKey(l.a, l.b));
    std::sort(strongPairs.begin(), strongPairs.end());
    if (linked) {
        std::vector<quint32> rows;
        rows.reserve(links.size() * 2);
        for (const Link &l : links) {
            rows.push_back(l.a);
            rows.push_back(l.b);
        }
        linked(rows);
    }
    std::vector<std::pair<quint64, Shared>>().swap(hits);

    // Names alike alone: rows of one city meet by keys of their names, in passes over the range
    // of the keys so that only a part of them is held at a time.
    const bool compareAll = style == NameStyle::Description && n <= static_cast<std::size_t>(rules.compareAllLimit);
    const auto weak = [&](quint32 a, quint32 b) -> std::optional<Link> {
        const MatchRow &x = table[a];
        const MatchRow &y = table[b];
        if (style == NameStyle::Description) {
            const NameMatch m = MatchNames(table.name(a), table.name(b), style);
            if (m.likeness == NameLikeness::Different)
                return std::nullopt;
            int score = 0;
            switch (m.likeness) {
            case NameLikeness::Same: score = 95; break;
            case NameLikeness::Equivalent: score = 90; break;
            case NameLikeness::Similar: score = 50; break;
            default: score = 40; break;
            }
            return Link{a, b, score, m.likeness >= NameLikeness::Equivalent, nameReasons(m)};
        }
        if (!x.city || x.city != y.city || x.nameCount > rules.commonNameLimit || y.nameCount > rules.commonNameLimit)
            return std::nullopt;
        // Two right documents that differ, or contacts of their own that differ: two people, the
        // names notwithstanding. Namesakes are to be expected under a name of common words: there
        // any phone or e-mail of each that the other does not share tells two people, while a
        // record typed again without contacts, or with the same ones, still meets its first one.
        if ((x.validDocument && y.validDocument && x.document != y.document) || contactsDisagree(x, y, style)
            || ((x.commonWords || y.commonWords) && ownContactsDiffer(x, y)))
            return std::nullopt;
        if (std::binary_search(strongPairs.begin(), strongPairs.end(), pairKey(a, b)))
            return std::nullopt;
        const NameMatch m = MatchNames(table.name(a), table.name(b), style);
        if (m.likeness < NameLikeness::Similar)
            return std::nullopt;
        return Link{a, b, linkScore(m.likeness, 0, true), false, nameReasons(m) | bit(MatchReason::SameCity)};
    };
    const auto compareAllOf = [&](std::vector<quint64> &pairs) {
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
        std::vector<std::vector<Link>> found(static_cast<std::size_t>(threads));
        inParallel(pairs.size(), threads, [&](std::size_t first, std::size_t last, std::size_t part) {
            for (std::size_t k = first; k < last; ++k) {
                if ((k & 1023) == 0 && control && control->cancelled())
                    return;
                if (auto l = weak(static_cast<quint32>(pairs[k] >> 32), static_cast<quint32>(pairs[k] & 0xffffffffu)))
                    found[part].push_back(*l);
            }
        });
        for (auto &part : found)
            links.insert(links.end(), part.begin(), part.end());
        pairs.clear();
    };
    if (compareAll) {
        std::vector<quint64> pairs;
        for (quint32 i = 0; i < n; ++i)
            for (quint32 j = i + 1; j < n; ++j)
                pairs.push_back(quint64(i) << 32 | j);
        compareAllOf(pairs);
    } else {
        constexpr int Passes = 4;
        for (int pass = 0; pass < Passes; ++pass) {
            std::vector<std::vector<quint64>> parts(static_cast<std::size_t>(threads));
            inParallel(n, threads, [&](std::size_t first, std::size_t last, std::size_t part) {
                std::vector<quint64> own;
                std::vector<quint64> keys;
                for (std::size_t i = first; i < last; ++i) {
                    const MatchRow &row = table[i];
                    if (style != NameStyle::Description && (!row.city || row.nameCount > rules.commonNameLimit))
                        continue;
                    keys.clear();
                    NameBlockKeys(table.name(i), static_cast<quint64>(row.city) + 1, keys);
                    for (const quint64 k : keys)
                        if (static_cast<int>(k >> 62) == pass)
                            own.push_back(packed(k & ((quint64(1) << (64 - RowBits)) - 1), static_cast<quint32>(i)));
                }
                parts[part] = std::move(own);
            });
            std::size_t total = 0;
            for (const auto &p : parts)
                total += p.size();
            std::vector<quint64> keys;
            keys.reserve(total);
            for (auto &p : parts) {
                keys.insert(keys.end(), p.begin(), p.end());
                std::vector<quint64>().swap(p);
            }
            std::sort(keys.begin(), keys.end());
            std::vector<quint64> pairs;
            forEachRun(keys, 0, keys.size(), [&](std::size_t first, std::size_t last) {
                if (last - first < 2 || last - first > static_cast<std::size_t>(rules.nameBlockLimit))
                    return;
                for (std::size_t i = first; i < last; ++i)
                    for (std::size_t j = i + 1; j < last; ++j) {
                        const auto x = static_cast<quint32>(keys[i] & RowMask);
                        const auto y = static_cast<quint32>(keys[j] & RowMask);
                        if (x != y)
                            pairs.push_back(pairKey(x, y));
                    }
            });
            std::vector<quint64>().swap(keys);
            compareAllOf(pairs);
            report(control, identitiesEnd, namesEnd, pass + 1, Passes);
        }
    }

    // The strongest links first; a strong link joins whatever it meets, a weak one only brings a
    // single record into a group whose every member it resembles.
    std::sort(links.begin(), links.end(), [](const Link &x, const Link &y) {
        if (x.score != y.score)
            return x.score > y.score;
        if (x.strong != y.strong)
            return x.strong;
        return std::pair(x.a, x.b) < std::pair(y.a, y.b);
    });
    Groups groups(table, style, rules, dismissed, includeDismissed);
    for (std::size_t k = 0; k < links.size(); ++k) {
        groups.join(links[k]);
        if ((k & 4095) == 0)
            report(control, namesEnd, to, static_cast<qint64>(k), static_cast<qint64>(links.size()));
    }
    groups.forEach([&](const Groups::Group &g) {
        RowGroups::Group out;
        out.rows = g.members;
        std::sort(out.rows.begin(), out.rows.end(), [&](quint32 x, quint32 y) { return table[x].code < table[y].code; });
        out.score = g.score;
        out.reasons = g.reasons;
        out.decisions = g.decisions;
        std::sort(out.decisions.begin(), out.decisions.end());
        out.decisions.erase(std::unique(out.decisions.begin(), out.decisions.end()), out.decisions.end());
        result.groups.push_back(std::move(out));
    });
    std::sort(result.groups.begin(), result.groups.end(), [&](const RowGroups::Group &x, const RowGroups::Group &y) {
        if (x.score != y.score)
            return x.score > y.score;
        if (x.rows.size() != y.rows.size())
            return x.rows.size() > y.rows.size();
        return table[x.rows.front()].code < table[y.rows.front()].code;
    });
    std::sort(result.documents.begin(), result.documents.end(),
              [&](const auto &x, const auto &y) { return table[x.front()].code < table[y.front()].code; });
    report(control, from, to, 1, 1);
    return result;
}

} // namespace candidates

// ---- The public face -------------------------------------------------------------------------

void SearchControl::step(int percent)
{
    const int clamped = std::clamp(percent, 0, 100);
    if (m_percent.exchange(clamped) != clamped && onProgress)
        onProgress(clamped);
    if (m_cancelled)
        throw SearchCancelled();
}

QString CandidateRecord::mainPhone() const
{
    for (const QString &p : phones)
        if (!p.trimmed().isEmpty())
            return p.trimmed();
    return QString();
}

bool ValidDocument(const QString &document)
{
    const QByteArray bytes = document.toLatin1();
    const std::string digits = DocumentDigits(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    return !digits.empty() && CheckDigitsAgree(digits);
}

bool SamePhoneNumber(const QString &a, const QString &b)
{
    const QByteArray x = a.toLatin1();
    const QByteArray y = b.toLatin1();
    std::array<PhoneKey, MaxPhones> xs{};
    std::array<PhoneKey, MaxPhones> ys{};
    const int nx = ParsePhones(std::string_view(x.constData(), static_cast<std::size_t>(x.size())), xs.data(), MaxPhones);
    const int ny = ParsePhones(std::string_view(y.constData(), static_cast<std::size_t>(y.size())), ys.data(), MaxPhones);
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            if (SamePhone(xs[i], ys[j]))
                return true;
    return false;
}

QList<qint32> CandidateGroup::codes() const
{
    QList<qint32> list;
    for (const CandidateMember &m : members)
        list.append(m.record.code);
    return list;
}

QString MatchReasonText(MatchReason reason, NameStyle style)
{
    switch (reason) {
    case MatchReason::SameDocument:
        return style == NameStyle::Company ? QStringLiteral("mesmo CNPJ") : QStringLiteral("mesmo CPF");
    case MatchReason::SameName: return QStringLiteral("mesmo nome");
    case MatchReason::SameNameWithoutAccents: return QStringLiteral("nome igual sem acentos");
    case MatchReason::SameNameWithoutParticles: return QStringLiteral("nome igual sem partículas ou pontuação");
    case MatchReason::SameWordsOtherOrder: return QStringLiteral("mesmas palavras em outra ordem");
    case MatchReason::SameEmail: return QStringLiteral("mesmo e-mail");
    case MatchReason::SamePhone: return QStringLiteral("telefone igual");
    case MatchReason::SamePostalAddress: return QStringLiteral("mesmo CEP e número");
    case MatchReason::SimilarName: return QStringLiteral("nome parecido");
    case MatchReason::AbbreviatedName: return QStringLiteral("nome abreviado");
    case MatchReason::NicknameForName: return QStringLiteral("apelido no lugar do nome");
    case MatchReason::CutName: return QStringLiteral("nome cortado no limite do campo");
    case MatchReason::WordsRunTogether: return QStringLiteral("palavras emendadas");
    case MatchReason::NameMoreOrLess: return QStringLiteral("um nome a mais ou a menos");
    case MatchReason::OneLetterOff: return QStringLiteral("uma letra diferente");
    case MatchReason::SameCity: return QStringLiteral("mesma cidade");
    }
    return QString();
}

QString MatchReasonsText(const QList<MatchReason> &reasons, NameStyle style)
{
    QStringList texts;
    for (MatchReason r : reasons)
        texts << MatchReasonText(r, style);
    return texts.join(QStringLiteral(", "));
}

QString RepeatedDocumentText()
{
    return QStringLiteral("documento repetido em nomes diferentes");
}

namespace candidates {

CandidateOutcome OutcomeOf(const RowGroups &found, const std::function<CandidateRecord(quint32)> &recordOf)
{
    CandidateOutcome outcome;
    for (const RowGroups::Group &g : found.groups) {
        CandidateGroup group;
        group.score = g.score;
        group.reasons = reasonList(g.reasons);
        for (const quint32 r : g.rows)
            group.members.append({recordOf(r), 0, {}});
        group.dismissals = QList<qint64>(g.decisions.begin(), g.decisions.end());
        outcome.groups.append(std::move(group));
    }
    for (const auto &rows : found.documents) {
        RepeatedDocument d;
        for (const quint32 r : rows)
            d.holders.append(recordOf(r));
        d.document = d.holders.first().document;
        outcome.documents.append(std::move(d));
    }
    return outcome;
}

/// The Windows-1252 bytes of a text, as the database would hold it.
QByteArray Cp1252(const QString &text)
{
    QStringEncoder encoder("windows-1252");
    return encoder.encode(text);
}

} // namespace candidates

CandidateOutcome GroupCandidates(const QList<CandidateRecord> &records, NameStyle style, const CandidateRules &rules,
                                 const DismissedPairs *dismissed, bool includeDismissed, SearchControl *control,
                                 int from, int to)
{
    MatchTable table(style);
    table.reserve(static_cast<std::size_t>(records.size()));
    for (const CandidateRecord &r : records) {
        const QByteArray name = Cp1252(r.name);
        const QByteArray document = Cp1252(r.document);
        const QByteArray email = Cp1252(r.email);
        const QByteArray address = Cp1252(r.address);
        std::array<QByteArray, 4> phones;
        RecordFields fields;
        fields.code = r.code;
        fields.name = std::string_view(name.constData(), static_cast<std::size_t>(name.size()));
        fields.document = std::string_view(document.constData(), static_cast<std::size_t>(document.size()));
        fields.email = std::string_view(email.constData(), static_cast<std::size_t>(email.size()));
        for (std::size_t k = 0; k < phones.size(); ++k) {
            phones[k] = Cp1252(r.phones.value(static_cast<qsizetype>(k)));
            fields.phones[k] = std::string_view(phones[k].constData(), static_cast<std::size_t>(phones[k].size()));
        }
        fields.postalCode = r.postalCode;
        fields.address = std::string_view(address.constData(), static_cast<std::size_t>(address.size()));
        fields.city = r.city;
        table.add(fields);
    }
    const RowGroups found = GroupRows(table, rules, dismissed, includeDismissed, control, from, to);
    return OutcomeOf(found, [&](quint32 r) { return records.at(static_cast<qsizetype>(r)); });
}

CandidateChoice ChoiceOf(const CandidateGroup &group, int principal)
{
    CandidateChoice choice;
    for (int i = 0; i < group.members.size(); ++i) {
        const CandidateRecord &r = group.members.at(i).record;
        if (i == principal) {
            choice.principal = r.code;
            choice.principalKey = RecordKey(r.code, r.name);
        } else {
            choice.duplicates.append(r.code);
            choice.duplicateKeys.append(RecordKey(r.code, r.name));
        }
    }
    return choice;
}

QString CandidatesBatchText(const KindOfRecord &kind, const QList<CandidateGroup> &groups, int minScore)
{
    QString text = QStringLiteral("tipo;principal;duplicatas\n");
    for (const CandidateGroup &g : groups) {
        if (g.score < minScore)
            continue;
        const CandidateChoice choice = ChoiceOf(g, g.principal);
        QStringList duplicates;
        for (qint32 code : choice.duplicates)
            duplicates << QString::number(code);
        text += kind.name + u';' + QString::number(choice.principal) + u';' + duplicates.join(u',') + u'\n';
    }
    return text;
}
