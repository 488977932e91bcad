#pragma once
// Internal to the search for possible duplicates: what it keeps of each record of a table, read
// straight from the bytes the database sends, compact enough for a table of a million records,
// and the identities a record's fields give (document, e-mail, phones, postal address).

#include "Candidates.h"
#include "NameMatch.h"

#include <QtGlobal>

#include <array>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace candidates {

/// A phone reduced to what identifies a line: the last eight digits of the subscriber's number
/// (a mobile's ninth digit left out, so that a number typed before and after it was added is one)
/// and the area code when it was typed.
struct PhoneKey {
    quint32 number = 0; ///< 0: no usable phone
    quint8 area = 0;    ///< 0: not typed
    /// A mobile (typed with its ninth digit, or its eight digits begin with 6 to 9): a person's
    /// own line, where a landline is a home's or an office's.
    bool mobile = false;
    bool operator==(const PhoneKey &) const = default;
};

/// Phones of a record: four fields, and a field may hold two ("3456-7890 / 99876-5432").
constexpr int MaxPhones = 5;

/// Up to `room` phones of a text as typed, from the front: "(21) 97050-5808", "21 7050-5808",
/// "+55 21 97050-5808 R.215", "0xx21 7050 5808 ramal 215". An extension, anything after the
/// number's digits that is not a digit, is left out.
int ParsePhones(std::string_view text, PhoneKey *out, int room);
/// Whether two phones are one line: the same number, and the same area where both say it.
bool SamePhone(const PhoneKey &a, const PhoneKey &b);

/// The digits of a CPF or CNPJ field; empty when it holds too few or all the same digit.
std::string DocumentDigits(std::string_view text);
/// Whether the digits are a CPF (11) or a CNPJ (14) whose two check digits are right.
bool CheckDigitsAgree(std::string_view digits);

/// The fields of one record as the database sends them (Windows-1252, CHAR padding included).
struct RecordFields {
    qint32 code = 0;
    std::string_view name;
    std::string_view document;
    std::string_view email;
    std::array<std::string_view, 4> phones;
    qint32 postalCode = 0;
    std::string_view address;
    qint32 city = 0;
};

/// The identity fields of a row; each bit of MatchRow::identifying and MatchRow::shared.
enum Field : unsigned { DocumentField, EmailField, AddressField, FirstPhoneField, FieldCount = FirstPhoneField + MaxPhones };
/// Two records sharing a mobile rather than a landline (a bit beside the fields).
constexpr unsigned MobileField = FieldCount;

/// What the search keeps of a record.
struct MatchRow {
    qint32 code = 0;
    qint32 city = 0;          ///< 0: none
    quint64 key = 0;          ///< NameView::key
    quint64 document = 0;     ///< the digits as a number, with their count above bit 56; 0: none
    quint64 email = 0;        ///< hash; 0: none
    quint64 address = 0;      ///< postal code and street number; 0: none
    quint32 name = 0;         ///< where the name's folded text starts in the arena
    quint32 plain = 0;
    quint32 unaccented = 0;
    quint16 letters = 0;
    quint16 nameCount = 0;    ///< records of the table with the same folded words (saturating)
    quint16 identifying = 0;  ///< Field bits: the value is rare enough to identify the record
    quint16 shared = 0;       ///< Field bits: records of unlike names hold the value too
    quint8 wordsLength = 0;
    quint8 soundsLength = 0;
    quint8 flagsLength = 0;
    quint8 traits = 0;
    bool validDocument = false;
    std::array<quint32, MaxPhones> phoneNumbers{};
    std::array<quint8, MaxPhones> phoneAreas{};
    quint8 phoneMobile = 0; ///< bit k: phone k is a mobile

    PhoneKey phone(unsigned k) const { return {phoneNumbers[k], phoneAreas[k], bool(phoneMobile & (1u << k))}; }

    quint64 value(unsigned field) const
    {
        switch (field) {
        case DocumentField: return document;
        case EmailField: return email;
        case AddressField: return address;
        default: return phoneNumbers[field - FirstPhoneField];
        }
    }
    bool identifies(unsigned field) const { return identifying & (1u << field); }
    bool isShared(unsigned field) const { return shared & (1u << field); }
};

/// The rows of a table and their names' text, in blocks that never move once written.
class MatchTable {
public:
    explicit MatchTable(NameStyle style, int nameWidth = 0) : m_style(style), m_nameWidth(nameWidth) {}

    /// Takes a record in: its name folded, its identities read.
    void add(const RecordFields &fields);
    void reserve(std::size_t rows) { m_rows.reserve(rows); }

    std::size_t size() const { return m_rows.size(); }
    const MatchRow &operator[](std::size_t i) const { return m_rows[i]; }
    MatchRow &operator[](std::size_t i) { return m_rows[i]; }
    NameView name(std::size_t i) const;
    NameStyle style() const { return m_style; }
    /// Bytes held, rows and names.
    std::size_t bytes() const;

private:
    char *room(std::size_t bytes, quint32 &at);

    NameStyle m_style;
    int m_nameWidth;
    std::vector<MatchRow> m_rows;
    static constexpr std::size_t BlockBytes = 1u << 20;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::size_t m_used = BlockBytes;
};

/// The groups of a table as its rows, and the documents held by unlike names.
struct RowGroups {
    struct Group {
        std::vector<quint32> rows;       ///< by code
        int score = 0;
        quint32 reasons = 0;             ///< MatchReason bits
        std::vector<qint64> decisions;   ///< dismissals the group goes against
    };
    std::vector<Group> groups;                 ///< strongest first
    std::vector<std::vector<quint32>> documents; ///< the holders of each, by row
};

/// The grouping of the rows (see GroupCandidates). Counts how common each name is in the table
/// and notes which values identify their rows, so it takes the table to change.
RowGroups GroupRows(MatchTable &table, const CandidateRules &rules, const DismissedPairs *dismissed,
                    bool includeDismissed, SearchControl *control, int from, int to);

/// The groups and documents of rows as the public types give them, each record made by recordOf.
CandidateOutcome OutcomeOf(const RowGroups &found, const std::function<CandidateRecord(quint32)> &recordOf);

} // namespace candidates
