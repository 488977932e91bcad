// Grouping of probable duplicates: the identity of a record, the blocks records meet in, the
// evidence between two records, and the groups built from it.

#include "engine/candidates/Candidates.h"

#include "engine/text/TextRules.h"

#include <algorithm>
#include <numeric>
#include <optional>

namespace {

// ---- What the grouping keeps of a record -----------------------------------------------------

constexpr quint64 DocumentSeed = 0x44; // 'D'
constexpr quint64 EmailSeed = 0x4d;    // 'M'
constexpr quint64 PhoneSeed = 0x46;    // 'F'
constexpr quint64 AddressSeed = 0x41;  // 'A'

constexpr int PhoneFields = 4;

/// A phone reduced to what identifies it: the last eight digits, and the digits before them
/// (area code, mobile nine, country) to tell apart equal numbers of different areas.
struct Phone {
    quint64 key = 0; ///< 0: no usable phone
    quint32 prefix = 0;
    quint8 prefixDigits = 0;
};

/// The fields that can identify a record, each a bit of MatchRow::identifying.
enum Field : unsigned { DocumentField, EmailField, AddressField, FirstPhoneField, FieldCount = FirstPhoneField + PhoneFields };

/// What the grouping holds of each record: compact, since a whole table is held at once.
struct MatchRow {
    NameForm name;
    qint32 city = 0;
    quint64 document = 0; ///< 0: none or not usable
    bool validDocument = false; ///< a CPF or CNPJ whose check digits are right
    quint64 email = 0;
    quint64 address = 0;
    Phone phones[PhoneFields];
    /// The fields whose value is rare enough in the table, and not shared by unlike names, to
    /// identify the record.
    unsigned identifying = 0;
    int nameCount = 0; ///< records of the table with the same folded words

    quint64 value(unsigned field) const
    {
        switch (field) {
        case DocumentField: return document;
        case EmailField: return email;
        case AddressField: return address;
        default: return phones[field - FirstPhoneField].key;
        }
    }
    bool identifies(unsigned field) const { return identifying & (1u << field); }
};

/// The decimal digits of a text, in order.
std::string digitsOf(const QString &text)
{
    std::string digits;
    digits.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits += static_cast<char>(c.unicode());
    return digits;
}

bool allSameDigit(std::string_view digits)
{
    return std::all_of(digits.begin(), digits.end(), [&](char c) { return c == digits.front(); });
}

quint64 hashOf(std::string_view bytes, quint64 seed)
{
    const quint64 h = HashBytes(bytes, seed);
    return h ? h : 1; // 0 means "none"
}

quint64 hashOf(const QString &text, quint64 seed)
{
    return hashOf(std::string_view(reinterpret_cast<const char *>(text.utf16()),
                                   static_cast<std::size_t>(text.size()) * sizeof(char16_t)),
                  seed);
}

Phone phoneOf(const QString &text)
{
    const std::string all = digitsOf(text);
    std::string_view digits(all);
    while (!digits.empty() && digits.front() == '0')
        digits.remove_prefix(1);
    Phone phone;
    if (digits.size() < 8 || allSameDigit(digits))
        return phone;
    phone.key = hashOf(digits.substr(digits.size() - 8), PhoneSeed);
    std::string_view before = digits.substr(0, digits.size() - 8);
    if (before.size() > 9)
        before.remove_prefix(before.size() - 9);
    for (const char c : before)
        phone.prefix = phone.prefix * 10 + static_cast<quint32>(c - '0');
    phone.prefixDigits = static_cast<quint8>(before.size());
    return phone;
}

/// Two phones with the same last digits are one phone unless both say their area and the
/// areas differ: the shorter prefix must end the longer one.
bool samePhone(const Phone &a, const Phone &b)
{
    if (!a.key || a.key != b.key)
        return false;
    const Phone &shorter = a.prefixDigits <= b.prefixDigits ? a : b;
    const Phone &longer = a.prefixDigits <= b.prefixDigits ? b : a;
    quint32 scale = 1;
    for (int i = 0; i < shorter.prefixDigits; ++i)
        scale *= 10;
    return longer.prefix % scale == shorter.prefix;
}

/// Whether the digits are a CPF (11) or a CNPJ (14) whose two check digits are right. A slip of
/// one digit, or two neighbouring digits swapped, breaks them.
bool checkDigitsAgree(std::string_view digits)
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

/// The street number of an address: the first number after its last comma ("RUA X, 120 AP 3"),
/// or its last number when there is no comma. Empty when there is none.
std::string streetNumber(const QString &address)
{
    const qsizetype comma = address.lastIndexOf(u',');
    std::string number;
    std::string current;
    for (qsizetype i = comma + 1; i <= address.size(); ++i) {
        const QChar c = i < address.size() ? address.at(i) : QChar(u' ');
        if (c >= u'0' && c <= u'9') {
            if (!(current.empty() && c == u'0'))
                current += static_cast<char>(c.unicode());
            continue;
        }
        if (!current.empty()) {
            number = current;
            if (comma >= 0)
                break;
            current.clear();
        }
    }
    return number;
}

MatchRow matchRowOf(const CandidateRecord &r)
{
    MatchRow row;
    row.name = MakeNameForm(r.name);
    row.city = r.city;
    const std::string document = digitsOf(r.document);
    if (document.size() >= 8 && !allSameDigit(document)) {
        row.document = hashOf(document, DocumentSeed);
        row.validDocument = checkDigitsAgree(document);
    }
    const QString email = r.email.trimmed().toLower();
    const qsizetype at = email.indexOf(u'@');
    if (at > 0 && at < email.size() - 1)
        row.email = hashOf(email, EmailSeed);
    const std::string number = streetNumber(r.address);
    if (r.postalCode > 0 && !number.empty())
        row.address = hashOf(std::to_string(r.postalCode) + '/' + number, AddressSeed);
    for (int i = 0; i < PhoneFields && i < r.phones.size(); ++i)
        row.phones[i] = phoneOf(r.phones.at(i));
    return row;
}

// ---- Evidence between two records ------------------------------------------------------------

/// Points of each reason. A shared document is the strongest sign; a name of its own says less
/// than a name with something else the two records share.
int pointsOf(MatchReason reason, NameStyle style, NameLikeness likeness)
{
    if (style == NameStyle::Description) {
        // A description is all a lookup record has: its name decides alone.
        switch (likeness) {
        case NameLikeness::Same: return 95;
        case NameLikeness::Equivalent: return 90;
        case NameLikeness::Similar: return 50;
        case NameLikeness::SimilarWithExtraWord: return 40;
        case NameLikeness::Different: return 0;
        }
    }
    switch (reason) {
    case MatchReason::SameDocument: return 50;
    case MatchReason::SameName: return 40;
    case MatchReason::SameNameWithoutAccents: return 35;
    case MatchReason::SameEmail: return 25;
    case MatchReason::SamePhone: return 20;
    case MatchReason::SamePostalAddress: return 20;
    case MatchReason::SimilarName: return likeness == NameLikeness::SimilarWithExtraWord ? 15 : 20;
    case MatchReason::SameCity: return 5;
    }
    return 0;
}

using ReasonSet = unsigned;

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

struct Evidence {
    int score = 0;
    bool strong = false;
    ReasonSet reasons = 0;
};

/// Whether the names of two records are alike enough to let a single record join a group.
bool namesAgree(NameLikeness likeness)
{
    return likeness >= NameLikeness::Similar;
}

class Matcher {
public:
    Matcher(NameStyle style, const CandidateRules &rules) : m_style(style), m_rules(rules) {}

    std::optional<Evidence> between(const MatchRow &a, const MatchRow &b) const
    {
        const NameLikeness likeness = CompareNames(a.name, b.name, m_style);
        Evidence e;
        auto add = [&](MatchReason reason) {
            e.reasons |= bit(reason);
            e.score += pointsOf(reason, m_style, likeness);
        };
        switch (likeness) {
        case NameLikeness::Same: add(MatchReason::SameName); break;
        case NameLikeness::Equivalent: add(MatchReason::SameNameWithoutAccents); break;
        case NameLikeness::Similar:
        case NameLikeness::SimilarWithExtraWord: add(MatchReason::SimilarName); break;
        case NameLikeness::Different: break;
        }
        if (m_style == NameStyle::Description) {
            if (likeness == NameLikeness::Different)
                return std::nullopt;
            e.strong = likeness >= NameLikeness::Equivalent;
            e.score = std::min(e.score, 100);
            return e;
        }

        // Two right CPFs or CNPJs that differ are two persons or companies (a company's
        // branches among them), however alike the rest: nothing else links them.
        if (a.validDocument && b.validDocument && a.document != b.document)
            return std::nullopt;
        const bool document = a.identifies(DocumentField) && a.document == b.document;
        const bool email = a.identifies(EmailField) && a.email == b.email;
        const bool address = a.identifies(AddressField) && a.address == b.address;
        bool phone = false;
        for (unsigned i = 0; i < PhoneFields && !phone; ++i)
            for (unsigned j = 0; j < PhoneFields && !phone; ++j)
                phone = a.identifies(FirstPhoneField + i) && samePhone(a.phones[i], b.phones[j]);
        if (document)
            add(MatchReason::SameDocument);
        if (email)
            add(MatchReason::SameEmail);
        if (phone)
            add(MatchReason::SamePhone);
        if (address)
            add(MatchReason::SamePostalAddress);
        const bool named = likeness != NameLikeness::Different;
        const bool sameCity = a.city && a.city == b.city;
        if (named && sameCity)
            add(MatchReason::SameCity);
        e.score = std::min(e.score, 100);

        if (document || (named && (email || phone || address))) {
            e.strong = true;
            return e;
        }
        // The name alone: only a name that is rare in the table, written alike but for slips
        // (a middle name more or less could be a relative), where both live, as far as known.
        const bool cityAgrees = sameCity || !a.city || !b.city;
        if (namesAgree(likeness) && cityAgrees && a.nameCount <= m_rules.commonNameLimit
            && b.nameCount <= m_rules.commonNameLimit)
            return e;
        return std::nullopt;
    }

    NameStyle style() const { return m_style; }

private:
    NameStyle m_style;
    CandidateRules m_rules;
};

// ---- Blocks ----------------------------------------------------------------------------------

/// A key and the row (or the row and field, see below) that holds it.
using KeyedRow = std::pair<quint64, int>;

/// Calls visit(first, last) for each run of equal keys in sorted keyed rows.
template <typename Visit>
void forEachRun(const std::vector<KeyedRow> &keyed, Visit visit)
{
    std::size_t start = 0;
    while (start < keyed.size()) {
        std::size_t end = start + 1;
        while (end < keyed.size() && keyed[end].first == keyed[start].first)
            ++end;
        visit(start, end);
        start = end;
    }
}

/// Appends every pair of rows that meet in a block of at most `limit` keys; the row is the
/// keyed value shifted right by `shift` bits (identity keys carry their field below it).
void pairsInBlocks(std::vector<KeyedRow> &keyed, int limit, int shift, std::vector<quint64> &pairs)
{
    std::sort(keyed.begin(), keyed.end());
    forEachRun(keyed, [&](std::size_t first, std::size_t last) {
        if (last - first < 2 || last - first > static_cast<std::size_t>(limit))
            return;
        for (std::size_t i = first; i < last; ++i)
            for (std::size_t j = i + 1; j < last; ++j) {
                const auto x = static_cast<quint64>(keyed[i].second >> shift);
                const auto y = static_cast<quint64>(keyed[j].second >> shift);
                if (x != y)
                    pairs.push_back(std::min(x, y) << 32 | std::max(x, y));
            }
    });
    keyed.clear();
    keyed.shrink_to_fit();
}

/// Whether the holders of one e-mail, phone or address, keyed as row times 8 plus field in
/// keyed[first, last), are more than one record: some two of them hold the very same value (a
/// phone's area included) and no chain of alike names leads from one to the other. One record
/// typed three times (HOTEL LOPES, HOTEL LPOES, HOETL LPOES) is one chain though its ends look
/// unlike; a family or an agency sharing a phone is not. A CPF or CNPJ belongs to one person or
/// company whatever the names (under another name it is a typing slip the operator should see).
bool sharedByUnlikeNames(const std::vector<KeyedRow> &keyed, std::size_t first, std::size_t last,
                         const std::vector<MatchRow> &rows, NameStyle style)
{
    const std::size_t n = last - first;
    const auto rowAt = [&](std::size_t k) { return keyed[first + k].second >> 3; };
    const auto fieldAt = [&](std::size_t k) { return static_cast<unsigned>(keyed[first + k].second & 7); };
    const auto sameValue = [&](std::size_t i, std::size_t j) {
        if (fieldAt(i) < FirstPhoneField || fieldAt(j) < FirstPhoneField)
            return true;
        return samePhone(rows[static_cast<std::size_t>(rowAt(i))].phones[fieldAt(i) - FirstPhoneField],
                         rows[static_cast<std::size_t>(rowAt(j))].phones[fieldAt(j) - FirstPhoneField]);
    };
    for (std::size_t k = 0; k < n; ++k)
        if (fieldAt(k) == DocumentField)
            return false;

    // Holders joined by alike names (or by being one row); a run is at most identityLimit long.
    std::vector<std::size_t> chain(n);
    std::iota(chain.begin(), chain.end(), std::size_t{0});
    const auto top = [&](std::size_t k) {
        while (chain[k] != k)
            k = chain[k];
        return k;
    };
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (rowAt(i) == rowAt(j)
                || (sameValue(i, j)
                    && CompareNames(rows[static_cast<std::size_t>(rowAt(i))].name,
                                    rows[static_cast<std::size_t>(rowAt(j))].name, style)
                           != NameLikeness::Different))
                chain[top(j)] = top(i);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (sameValue(i, j) && top(i) != top(j))
                return true;
    return false;
}

// ---- Groups ----------------------------------------------------------------------------------

struct Link {
    int a = 0;
    int b = 0;
    Evidence evidence;
};

/// Groups as links join them: the union of two sets, with the weakest link and the reasons kept.
class Groups {
public:
    explicit Groups(int rows) : m_parent(static_cast<std::size_t>(rows)), m_members(static_cast<std::size_t>(rows))
    {
        std::iota(m_parent.begin(), m_parent.end(), 0);
        for (int i = 0; i < rows; ++i)
            m_members[static_cast<std::size_t>(i)] = {i};
        m_score.assign(static_cast<std::size_t>(rows), 100);
        m_reasons.assign(static_cast<std::size_t>(rows), 0);
        m_strong.assign(static_cast<std::size_t>(rows), false);
    }

    int root(int i)
    {
        while (m_parent[static_cast<std::size_t>(i)] != i) {
            int &p = m_parent[static_cast<std::size_t>(i)];
            p = m_parent[static_cast<std::size_t>(p)];
            i = p;
        }
        return i;
    }
    const std::vector<int> &members(int root) const { return m_members[static_cast<std::size_t>(root)]; }

    void join(int ra, int rb, const Evidence &e)
    {
        if (m_members[static_cast<std::size_t>(ra)].size() < m_members[static_cast<std::size_t>(rb)].size())
            std::swap(ra, rb);
        auto &into = m_members[static_cast<std::size_t>(ra)];
        auto &from = m_members[static_cast<std::size_t>(rb)];
        into.insert(into.end(), from.begin(), from.end());
        from.clear();
        from.shrink_to_fit();
        m_parent[static_cast<std::size_t>(rb)] = ra;
        const auto r = static_cast<std::size_t>(ra);
        const auto o = static_cast<std::size_t>(rb);
        m_score[r] = std::min({m_score[r], m_score[o], e.score});
        m_reasons[r] |= m_reasons[o] | e.reasons;
        m_strong[r] = m_strong[r] || m_strong[o] || e.strong;
    }

    int score(int root) const { return m_score[static_cast<std::size_t>(root)]; }
    ReasonSet reasons(int root) const { return m_reasons[static_cast<std::size_t>(root)]; }
    /// Whether a strong link holds some of the group together.
    bool strong(int root) const { return m_strong[static_cast<std::size_t>(root)]; }

private:
    std::vector<int> m_parent;
    std::vector<std::vector<int>> m_members;
    std::vector<int> m_score;
    std::vector<ReasonSet> m_reasons;
    std::vector<bool> m_strong;
};

void report(SearchControl *control, int from, int to, qint64 done, qint64 total)
{
    if (!control)
        return;
    const qint64 span = to - from;
    control->step(from + static_cast<int>(total > 0 ? span * done / total : span));
}

} // namespace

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
    case MatchReason::SameEmail: return QStringLiteral("mesmo e-mail");
    case MatchReason::SamePhone: return QStringLiteral("telefone igual");
    case MatchReason::SamePostalAddress: return QStringLiteral("mesmo CEP e número");
    case MatchReason::SimilarName: return QStringLiteral("nome parecido");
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

QList<CandidateGroup> GroupCandidates(const CandidateRecords &records, NameStyle style, const CandidateRules &rules,
                                      SearchControl *control, int from, int to)
{
    const int n = records.count();
    const int span = to - from;
    const int keysEnd = from + span / 5;
    const int compareEnd = from + span * 9 / 10;

    // What each record is.
    std::vector<MatchRow> rows(static_cast<std::size_t>(n));
    std::vector<KeyedRow> nameKeys;
    std::vector<KeyedRow> identityKeys; // the row times 8 plus the field
    identityKeys.reserve(static_cast<std::size_t>(n) * 3);
    for (int i = 0; i < n; ++i) {
        MatchRow &row = rows[static_cast<std::size_t>(i)];
        row = matchRowOf(records.record(i));
        if (!row.name.empty())
            nameKeys.emplace_back(row.name.key, i);
        for (unsigned field = 0; field < FieldCount; ++field) {
            const quint64 v = row.value(field);
            // A phone typed in two of its fields is held once.
            bool again = false;
            for (unsigned earlier = FirstPhoneField; earlier < field && field >= FirstPhoneField; ++earlier)
                again = again || row.value(earlier) == v;
            if (v && !again)
                identityKeys.emplace_back(v, i * 8 + static_cast<int>(field));
        }
        if ((i & 4095) == 0)
            report(control, from, keysEnd, i, n);
    }

    // How common each name is.
    std::sort(nameKeys.begin(), nameKeys.end());
    forEachRun(nameKeys, [&](std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k)
            rows[static_cast<std::size_t>(nameKeys[k].second)].nameCount = static_cast<int>(last - first);
    });
    nameKeys.clear();

    // Which values identify their records: those few records hold. An e-mail, phone or address
    // that records of unlike names hold is a family's, a company's or an agency's: it identifies
    // nobody. (A CPF or CNPJ belongs to one person or company; under another name it is a typing
    // slip the operator should see.)
    std::sort(identityKeys.begin(), identityKeys.end());
    forEachRun(identityKeys, [&](std::size_t first, std::size_t last) {
        if (last - first > static_cast<std::size_t>(rules.identityLimit))
            return;
        const auto rowOf = [&](std::size_t k) -> MatchRow & {
            return rows[static_cast<std::size_t>(identityKeys[k].second >> 3)];
        };
        const auto fieldOf = [&](std::size_t k) { return static_cast<unsigned>(identityKeys[k].second & 7); };
        if (sharedByUnlikeNames(identityKeys, first, last, rows, style))
            return;
        for (std::size_t k = first; k < last; ++k)
            rowOf(k).identifying |= 1u << fieldOf(k);
    });

    const bool compareAll = style == NameStyle::Description && n <= rules.compareAllLimit;
    if (!compareAll)
        for (int i = 0; i < n; ++i)
            for (quint64 key : NameBlockKeys(rows[static_cast<std::size_t>(i)].name))
                nameKeys.emplace_back(key, i);

    // The pairs worth comparing: those that meet in a block that is not too large.
    std::vector<quint64> pairs;
    pairsInBlocks(identityKeys, rules.identityLimit, 3, pairs);
    if (compareAll) {
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                pairs.push_back(static_cast<quint64>(i) << 32 | static_cast<quint64>(j));
    } else {
        pairsInBlocks(nameKeys, rules.nameBlockLimit, 0, pairs);
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    report(control, from, keysEnd, 1, 1);

    const Matcher matcher(style, rules);
    std::vector<Link> links;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const int a = static_cast<int>(pairs[k] >> 32);
        const int b = static_cast<int>(pairs[k] & 0xffffffffu);
        if (const auto e = matcher.between(rows[static_cast<std::size_t>(a)], rows[static_cast<std::size_t>(b)]))
            links.push_back({a, b, *e});
        if ((k & 4095) == 0)
            report(control, keysEnd, compareEnd, static_cast<qint64>(k), static_cast<qint64>(pairs.size()));
    }
    pairs.clear();
    pairs.shrink_to_fit();

    // The strongest links first; a strong link joins whatever it meets, a weak one only brings a
    // single record into a group whose every member it resembles.
    std::sort(links.begin(), links.end(), [](const Link &x, const Link &y) {
        if (x.evidence.score != y.evidence.score)
            return x.evidence.score > y.evidence.score;
        if (x.evidence.strong != y.evidence.strong)
            return x.evidence.strong;
        return std::pair(x.a, x.b) < std::pair(y.a, y.b);
    });
    Groups groups(n);
    const auto agree = [&](int ra, int rb) {
        for (int x : groups.members(ra))
            for (int y : groups.members(rb))
                if (!namesAgree(CompareNames(rows[static_cast<std::size_t>(x)].name,
                                             rows[static_cast<std::size_t>(y)].name, style)))
                    return false;
        return true;
    };
    for (const Link &link : links) {
        const int ra = groups.root(link.a);
        const int rb = groups.root(link.b);
        if (ra == rb)
            continue;
        // A weak link joins records only where every name agrees with every other, and never
        // brings a group that a document or a contact holds together into another group.
        if (!link.evidence.strong) {
            const bool single = groups.members(ra).size() == 1 || groups.members(rb).size() == 1;
            const bool loose = !groups.strong(ra) && !groups.strong(rb);
            if (!(single || loose) || !agree(ra, rb))
                continue;
        }
        groups.join(ra, rb, link.evidence);
    }
    report(control, from, compareEnd, 1, 1);

    QList<CandidateGroup> result;
    for (int i = 0; i < n; ++i) {
        if (groups.root(i) != i || groups.members(i).size() < 2)
            continue;
        CandidateGroup g;
        g.score = groups.score(i);
        g.reasons = reasonList(groups.reasons(i));
        std::vector<int> members = groups.members(i);
        for (int m : members)
            g.members.append({records.record(m), 0, {}});
        std::sort(g.members.begin(), g.members.end(),
                  [](const CandidateMember &x, const CandidateMember &y) { return x.record.code < y.record.code; });
        result.append(std::move(g));
    }
    std::sort(result.begin(), result.end(), [](const CandidateGroup &x, const CandidateGroup &y) {
        if (x.score != y.score)
            return x.score > y.score;
        if (x.members.size() != y.members.size())
            return x.members.size() > y.members.size();
        return x.members.front().record.code < y.members.front().record.code;
    });
    report(control, from, to, 1, 1);
    return result;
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
