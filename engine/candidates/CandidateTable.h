#pragma once
// Internal to the search for possible duplicates: what it keeps of each record of a table, read
// straight from the bytes the database sends, compact enough for a table of a million records,
// and the identities a record's fields give (document, e-mail, phones, postal address).

#include "engine/candidates/Candidates.h"
#include "engine/candidates/NameMatch.h"

#include <QtGlobal>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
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

/// Phones a record keeps: four fields; one may hold two ("3456-7890 / 99876-5432") in place of
/// an empty one.
constexpr int MaxPhones = 4;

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

/// The identity fields of a row, each a bit where two rows' shared fields are noted.
enum Field : unsigned { DocumentField, EmailField, AddressField, FirstPhoneField, FieldCount = FirstPhoneField + MaxPhones };
/// Two records sharing a mobile rather than a landline (a bit beside the fields).
constexpr unsigned MobileField = FieldCount;

/// What the search keeps of a record: 64 bytes, its name's text apart.
struct MatchRow {
    qint32 code = 0;
    qint32 city = 0;          ///< 0: none
    quint32 name = 0;         ///< where the name's details start in the table's blocks
    quint32 address = 0;      ///< postal code and street number, hashed; 0: none
    quint64 key = 0;          ///< NameView::key
    quint64 document = 0;     ///< hash of the digits; 0: none
    quint64 email = 0;        ///< hash; 0: none
    std::array<quint32, MaxPhones> phoneNumbers{};
    quint16 nameCount : 15 = 0; ///< records of the table with the same folded words (saturating)
    /// The name's words are so common that namesakes are to be expected in its city.
    quint16 commonWords : 1 = 0;
    std::array<quint8, MaxPhones> phoneAreas{};
    quint8 phoneMobile = 0;   ///< bit k: phone k is a mobile
    bool validDocument = false;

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
};

/// Memory taken straight from the system and given back to it when freed, whatever thread takes
/// it and whatever the allocator's thresholds: a search of a large table gives back every byte of
/// its rows when it ends, before the results it keeps are read.
void *TakeMemory(std::size_t bytes);
void GiveBackMemory(void *memory, std::size_t bytes);

template <typename T>
struct SystemAllocator {
    using value_type = T;
    SystemAllocator() = default;
    template <typename U>
    SystemAllocator(const SystemAllocator<U> &) {}
    T *allocate(std::size_t n) { return static_cast<T *>(TakeMemory(n * sizeof(T))); }
    void deallocate(T *p, std::size_t n) { GiveBackMemory(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const SystemAllocator<U> &) const { return true; }
};

/// A block of memory of the system's, given back when it goes.
class SystemBlock {
public:
    explicit SystemBlock(std::size_t bytes) : m_bytes(bytes), m_data(static_cast<char *>(TakeMemory(bytes))) {}
    ~SystemBlock() { GiveBackMemory(m_data, m_bytes); }
    SystemBlock(const SystemBlock &) = delete;
    SystemBlock &operator=(const SystemBlock &) = delete;
    char *data() const { return m_data; }

private:
    std::size_t m_bytes;
    char *m_data;
};

/// The rows of a table and their names' details, in blocks that never move once written. Rows
/// may be placed by several threads at once, each with a Writer of its own, each in slots of
/// its own.
class MatchTable {
    static constexpr std::size_t BlockBytes = 1u << 18;

public:
    explicit MatchTable(NameStyle style, int nameWidth = 0) : m_style(style), m_nameWidth(nameWidth) {}
    MatchTable(const MatchTable &) = delete;
    MatchTable &operator=(const MatchTable &) = delete;

    /// Where one thread writes names: a block of its own at a time.
    class Writer {
    public:
        explicit Writer(MatchTable &table) : m_table(table) {}

    private:
        friend class MatchTable;
        MatchTable &m_table;
        char *m_block = nullptr;
        quint32 m_base = 0;
        std::size_t m_used = BlockBytes;
    };

    /// Takes a record in, at the end: its name folded, its identities read.
    void add(const RecordFields &fields);
    /// The same into a slot made by resize(), from any thread with its own writer.
    void place(std::size_t index, const RecordFields &fields, Writer &writer);
    void resize(std::size_t rows) { m_rows.resize(rows); }
    void reserve(std::size_t rows) { m_rows.reserve(rows); }

    std::size_t size() const { return m_rows.size(); }
    const MatchRow &operator[](std::size_t i) const { return m_rows[i]; }
    MatchRow &operator[](std::size_t i) { return m_rows[i]; }
    NameView name(std::size_t i) const;
    NameStyle style() const { return m_style; }

private:
    MatchRow makeRow(const RecordFields &fields, Writer &writer);
    char *room(std::size_t bytes, quint32 &at, Writer &writer);

    NameStyle m_style;
    int m_nameWidth;
    std::vector<MatchRow, SystemAllocator<MatchRow>> m_rows;
    std::mutex m_blocksMutex;
    std::vector<std::unique_ptr<SystemBlock>> m_blocks;
    Writer m_writer{*this};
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
/// `linked` hears, from the calling thread, the rows that strong links join, as soon as they are
/// known (before the names alone are compared).
RowGroups GroupRows(MatchTable &table, const CandidateRules &rules, const DismissedPairs *dismissed,
                    bool includeDismissed, SearchControl *control, int from, int to,
                    const std::function<void(const std::vector<quint32> &rows)> &linked = {});

/// The groups and documents of rows as the public types give them, each record made by recordOf.
CandidateOutcome OutcomeOf(const RowGroups &found, const std::function<CandidateRecord(quint32)> &recordOf);

} // namespace candidates
