// The search for possible duplicates against the database: one read of the kind's table on a
// connection of its own, the reference counts of the groups' members, and the thread that runs
// it while a window waits.
//
// The Firebird client serves several attachments of one process from several threads, each
// attachment used by one thread at a time; the embedded engine shares its database file between
// the attachments of its process. So a search runs in a thread of its own with an attachment of
// its own, and never touches the data module's connection, transaction or datasets, which belong
// to the window's thread.

#include "engine/candidates/Candidates.h"

#include "engine/candidates/CandidateTable.h"
#include "Dados.h"
#include "engine/candidates/Dismissals.h"
#include "HostTables.h"
#include "RawStatement.h"
#include "engine/references/References.h"
#include "Settings.h"

#include <QHash>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

using namespace candidates;


namespace {

/// Codes counted by one block: their list is one text literal of the block.
constexpr qsizetype CodesPerCount = 2500;

QString withoutTrailingBlanks(QString text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u' ')
        --end;
    text.truncate(end);
    return text;
}

/// Runs a query in the transaction and fetches every row.
void openWhole(db::Query &query, db::Transaction &transaction, const QString &sql)
{
    query.setTransaction(&transaction);
    query.setSql(sql);
    query.open();
    while (!query.allFetched())
        query.fetchMore();
}

/// A block that counts, for each code of the list it is given ("1,5,9,"), the rows of the
/// reference naming it, and returns the codes with at least one. A long IN list is compared with
/// every row the index brings, so its cost grows with the square of its length; the block looks
/// each code up on its own instead. Prepared once, run for each list.
QString countBlock(const CountedReference &reference)
{
    const QString value = reference.text ? QStringLiteral("CAST(:C AS VARCHAR(11))") : QStringLiteral(":C");
    return QStringLiteral("EXECUTE BLOCK (S VARCHAR(32000) CHARACTER SET NONE = ?) RETURNS (C INTEGER, N BIGINT) AS\n"
                          "DECLARE P INTEGER = 1;\n"
                          "DECLARE Q INTEGER;\n"
                          "BEGIN\n"
                          "  WHILE (P < CHAR_LENGTH(S)) DO BEGIN\n"
                          "    Q = POSITION(',', S, P);\n"
                          "    C = CAST(SUBSTRING(S FROM P FOR Q - P) AS INTEGER);\n"
                          "    P = Q + 1;\n"
                          "    SELECT COUNT(*) FROM %1 WHERE %2 = %3 INTO :N;\n"
                          "    IF (N > 0) THEN SUSPEND;\n"
                          "  END\n"
                          "END")
        .arg(reference.table, reference.column, value);
}

/// The codes as lists of at most CodesPerCount, each "1,5,9,".
std::vector<db::RawParameter> codeLists(const QList<qint32> &codes)
{
    std::vector<db::RawParameter> lists;
    for (qsizetype start = 0; start < codes.size(); start += CodesPerCount) {
        QString list;
        for (const qint32 code : codes.mid(start, CodesPerCount))
            list += QString::number(code) + u',';
        lists.push_back(db::RawParameter::text(list));
    }
    return lists;
}

QString text(const db::RawRowView &row, std::size_t column)
{
    const std::string_view bytes = row.bytes(column);
    return db::TextOf(db::RawValue::of(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())))).trimmed();
}

/// How a kind's records are read: the columns of the one SELECT and the table they come from.
class KindReader {
public:
    explicit KindReader(const KindOfRecord &kind) : m_kind(kind) {}

    /// The columns read, the code first and the name second.
    QStringList columns() const
    {
        if (m_kind.persons())
            return {host::PES_CODIGO, host::PES_NOME, host::PES_CNPJF, host::PES_EMAIL, host::PES_FONERE, host::PES_FONECO,
                    host::PES_FONECE, host::PES_FAX, host::PES_CEP, host::PES_ENDERE, host::CID_CODIGO};
        return {m_kind.codeField, m_kind.descriptionField};
    }

    /// The kind's whole table.
    QString select() const
    {
        if (m_kind.persons())
            return QStringLiteral("SELECT %1 FROM %2 WHERE %3 = '%4'")
                .arg(columns().join(QStringLiteral(", ")), host::PESSOA, host::PES_TIPO, m_kind.personType);
        return QStringLiteral("SELECT %1 FROM %2").arg(columns().join(QStringLiteral(", ")), m_kind.table);
    }

    RecordFields fields(const db::RawRowView &row) const
    {
        RecordFields f;
        f.code = static_cast<qint32>(row.integer(0));
        f.name = row.bytes(1);
        if (!m_kind.persons())
            return f;
        f.document = row.bytes(2);
        f.email = row.bytes(3);
        f.phones = {row.bytes(4), row.bytes(5), row.bytes(6), row.bytes(7)};
        f.postalCode = static_cast<qint32>(row.integer(8));
        f.address = row.bytes(9);
        f.city = static_cast<qint32>(row.integer(10));
        return f;
    }

    CandidateRecord record(const db::RawRowView &row, const QHash<int, QString> &cities) const
    {
        CandidateRecord r;
        r.code = static_cast<qint32>(row.integer(0));
        const std::string_view name = row.bytes(1);
        r.name = withoutTrailingBlanks(
            db::TextOf(db::RawValue::of(QByteArray(name.data(), static_cast<qsizetype>(name.size())))));
        if (!m_kind.persons())
            return r;
        r.document = text(row, 2);
        r.email = text(row, 3);
        r.phones = {text(row, 4), text(row, 5), text(row, 6), text(row, 7)};
        r.postalCode = static_cast<qint32>(row.integer(8));
        r.address = text(row, 9);
        r.city = static_cast<qint32>(row.integer(10));
        r.cityName = cities.value(r.city);
        return r;
    }

private:
    const KindOfRecord &m_kind;
};

/// Takes the records of a table into it as they are fetched: on threads of their own for a
/// large table, in batches copied from the client's buffer, each row into its own slot so that
/// the table's order is the order of the fetch whatever thread folds it.
class Folder {
    static constexpr std::size_t BatchRows = 512;

public:
    /// expected: the rows the table will have at most (the count read in the same snapshot).
    Folder(MatchTable &table, std::size_t expected, const CandidateRules &rules) : m_table(table), m_expected(expected)
    {
        const unsigned hardware = rules.threads > 0 ? unsigned(rules.threads) : std::thread::hardware_concurrency();
        const std::size_t workers = expected < 20000 ? 0 : std::clamp<std::size_t>(hardware, 2, 8) - 1;
        if (workers == 0)
            return;
        m_table.resize(expected);
        for (std::size_t i = 0; i < workers; ++i)
            m_workers.emplace_back([this] { work(); });
    }
    ~Folder() { stop(); }
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;

    void add(const RecordFields &fields)
    {
        if (m_workers.empty() || m_count >= m_expected) {
            // Without threads (or should the table have grown since it was counted), at once.
            if (!m_workers.empty()) {
                finish();
            }
            m_table.add(fields);
            ++m_count;
            return;
        }
        Batch &b = m_batch;
        if (b.rows.empty())
            b.first = m_count;
        Stored row;
        row.code = fields.code;
        row.postalCode = fields.postalCode;
        row.city = fields.city;
        const std::string_view texts[] = {fields.name, fields.document, fields.email, fields.phones[0],
                                          fields.phones[1], fields.phones[2], fields.phones[3], fields.address};
        for (std::size_t t = 0; t < std::size(texts); ++t) {
            std::string_view text = texts[t];
            while (!text.empty() && text.back() == ' ')
                text.remove_suffix(1);
            row.at[t] = static_cast<quint32>(b.bytes.size());
            row.length[t] = static_cast<quint16>(text.size());
            b.bytes.append(text);
        }
        b.rows.push_back(row);
        ++m_count;
        if (b.rows.size() == BatchRows)
            push();
    }

    /// Waits for every row to be folded; the table then holds exactly the rows added.
    void finish()
    {
        if (m_workers.empty())
            return;
        if (!m_batch.rows.empty())
            push();
        stop();
        m_table.resize(m_count);
    }

    std::size_t count() const { return m_count; }

private:
    struct Stored {
        qint32 code = 0;
        qint32 postalCode = 0;
        qint32 city = 0;
        std::array<quint32, 8> at{};
        std::array<quint16, 8> length{};
    };
    struct Batch {
        std::size_t first = 0;
        std::string bytes;
        std::vector<Stored> rows;
    };

    void push()
    {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [&] { return m_queue.size() < 2 * m_workers.size(); });
        m_queue.push_back(std::move(m_batch));
        m_batch = Batch();
        m_ready.notify_one();
    }

    void stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_ready.notify_all();
        for (std::thread &t : m_workers)
            t.join();
        m_workers.clear();
    }

    void work()
    {
        MatchTable::Writer writer(m_table);
        for (;;) {
            Batch batch;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [&] { return m_done || !m_queue.empty(); });
                if (m_queue.empty())
                    return;
                batch = std::move(m_queue.front());
                m_queue.pop_front();
            }
            m_room.notify_one();
            for (std::size_t i = 0; i < batch.rows.size(); ++i) {
                const Stored &row = batch.rows[i];
                const auto text = [&](std::size_t t) {
                    return std::string_view(batch.bytes).substr(row.at[t], row.length[t]);
                };
                RecordFields fields;
                fields.code = row.code;
                fields.postalCode = row.postalCode;
                fields.city = row.city;
                fields.name = text(0);
                fields.document = text(1);
                fields.email = text(2);
                fields.phones = {text(3), text(4), text(5), text(6)};
                fields.address = text(7);
                m_table.place(batch.first + i, fields, writer);
            }
        }
    }

    MatchTable &m_table;
    std::size_t m_expected;
    std::size_t m_count = 0;
    Batch m_batch;
    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_room;
    std::deque<Batch> m_queue;
    bool m_done = false;
};

/// "CIDADE/UF" of every city.
QHash<int, QString> cityNames(db::Transaction &transaction)
{
    QHash<int, QString> names;
    db::Query cities;
    openWhole(cities, transaction,
              QStringLiteral("SELECT %1, %2, %3 FROM %4").arg(host::CID_CODIGO, host::CID_DESCRI, host::UF_CODIGO, host::CIDADE));
    for (int r = 0; r < cities.fetchedCount(); ++r) {
        QString name = withoutTrailingBlanks(cities.valueAt(r, 1).toString());
        const QString uf = withoutTrailingBlanks(cities.valueAt(r, 2).toString());
        if (!uf.isEmpty())
            name += u'/' + uf;
        names.insert(cities.valueAt(r, 0).toInt(), name);
    }
    return names;
}

/// The details of the records of the codes, read by code: a block that looks each code up on
/// its own (an IN list is compared with every row the index brings).
QHash<qint32, CandidateRecord> readRecords(const KindOfRecord &kind, QList<qint32> codes, db::Transaction &transaction,
                                           const QHash<int, QString> &cities)
{
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    const KindReader reader(kind);
    const QStringList columns = reader.columns();
    const QString table = kind.persons() ? QString(host::PESSOA) : kind.table;
    QStringList outputs;
    QStringList into;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        outputs << QStringLiteral("V%1 TYPE OF COLUMN %2.%3").arg(i).arg(table, columns.at(i));
        into << QStringLiteral(":V%1").arg(i);
    }
    QHash<qint32, CandidateRecord> records;
    if (codes.isEmpty())
        return records;
    {
        const QString block = QStringLiteral("EXECUTE BLOCK (S VARCHAR(32000) CHARACTER SET NONE = ?) RETURNS (%1) AS\n"
                                             "DECLARE P INTEGER = 1;\n"
                                             "DECLARE Q INTEGER;\n"
                                             "DECLARE C INTEGER;\n"
                                             "BEGIN\n"
                                             "  WHILE (P < CHAR_LENGTH(S)) DO BEGIN\n"
                                             "    Q = POSITION(',', S, P);\n"
                                             "    C = CAST(SUBSTRING(S FROM P FOR Q - P) AS INTEGER);\n"
                                             "    P = Q + 1;\n"
                                             "    FOR SELECT %2 FROM %3 WHERE %4 = :C INTO %5 DO SUSPEND;\n"
                                             "  END\n"
                                             "END")
                                  .arg(outputs.join(QStringLiteral(", ")), columns.join(QStringLiteral(", ")), table,
                                       columns.first(), into.join(QStringLiteral(", ")));
        db::RawStatement select(transaction, block);
        for (const db::RawParameter &list : codeLists(codes))
            select.fetchEach(
                [&](const db::RawRowView &row) {
                    if (!row.isNull(0))
                        records.insert(static_cast<qint32>(row.integer(0)), reader.record(row, cities));
                },
                {list});
    }
    return records;
}

} // namespace

NameStyle NameStyleOf(const KindOfRecord &kind)
{
    if (!kind.persons())
        return NameStyle::Description;
    return kind.personType == QLatin1String("0") ? NameStyle::Company : NameStyle::Person;
}

QList<CountedReference> CountedReferences(const KindOfRecord &kind)
{
    QList<CountedReference> references;
    QSet<QString> seen;
    for (const MergeStatement &statement : BuildConfiguredMergeStatements(DM->BD, kind, 1, 2)) {
        // The set ends by deleting the record itself: that is not a reference to it.
        if (statement.action == StatementAction::DeleteRecord)
            continue;
        const QString label = statement.serverTable() + u'.' + statement.serverColumn();
        if (seen.contains(label))
            continue;
        seen.insert(label);
        references.append({statement.serverTable(), statement.serverColumn(), statement.quotedCodes});
    }
    return references;
}

namespace {

/// The rows of a reference that name a record.
struct Count {
    qint32 code;
    qint32 reference; ///< its index in the references counted
    qint64 rows;
};

/// Counts the references of the codes (sorted, each once) in the transaction, appending to
/// counts; the blocks, one per reference, prepared once in `prepared`. Calls step after each
/// list of codes of each reference.
void countCodes(const QList<CountedReference> &references, const std::vector<qint32> &codes,
                db::Transaction &transaction, std::vector<std::unique_ptr<db::RawStatement>> &prepared,
                std::vector<Count> &counts, const std::function<void(qint64 done, qint64 steps)> &step)
{
    QList<qint32> list(codes.begin(), codes.end());
    const std::vector<db::RawParameter> lists = codeLists(list);
    prepared.resize(static_cast<std::size_t>(references.size()));
    const qint64 steps = static_cast<qint64>(lists.size()) * references.size();
    qint64 done = 0;
    for (qsizetype r = 0; r < references.size() && !lists.empty(); ++r) {
        std::unique_ptr<db::RawStatement> &count = prepared[static_cast<std::size_t>(r)];
        if (!count)
            count = std::make_unique<db::RawStatement>(transaction, countBlock(references.at(r)));
        for (const db::RawParameter &codesText : lists) {
            count->fetchEach(
                [&](const db::RawRowView &row) {
                    counts.push_back({static_cast<qint32>(row.integer(0)), static_cast<qint32>(r), row.integer(1)});
                },
                {codesText});
            if (step)
                step(++done, steps);
        }
    }
}

/// Gives each member of each group its counts, and each group the member with the most rows
/// (the lowest code on a tie) as suggested principal.
void attachCounts(QList<CandidateGroup> &groups, const QList<CountedReference> &references, std::vector<Count> &counts)
{
    std::sort(counts.begin(), counts.end(), [](const Count &x, const Count &y) {
        return x.code != y.code ? x.code < y.code : x.reference < y.reference;
    });
    QStringList labels;
    for (const CountedReference &reference : references)
        labels << reference.label();
    for (CandidateGroup &g : groups) {
        g.principal = 0;
        for (int i = 0; i < g.members.size(); ++i) {
            CandidateMember &m = g.members[i];
            m.referencesByTable.clear();
            m.references = 0;
            auto it = std::lower_bound(counts.begin(), counts.end(), m.record.code,
                                       [](const Count &c, qint32 code) { return c.code < code; });
            // A code counted twice (in two rounds) is taken once.
            qint32 lastReference = -1;
            for (; it != counts.end() && it->code == m.record.code; ++it) {
                if (it->reference == lastReference)
                    continue;
                lastReference = it->reference;
                m.referencesByTable.append({labels.at(it->reference), it->rows});
                m.references += it->rows;
            }
            // Members are ordered by code: a tie keeps the lower code.
            if (m.references > g.members.at(g.principal).references)
                g.principal = i;
        }
    }
}

/// The codes of the groups' members, sorted, each once.
std::vector<qint32> memberCodes(const QList<CandidateGroup> &groups)
{
    std::vector<qint32> codes;
    for (const CandidateGroup &g : groups)
        for (const CandidateMember &m : g.members)
            codes.push_back(m.record.code);
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

/// Reads, on an attachment of its own beside the search's, the references and the details of
/// records as soon as the grouping knows them to be linked, while the grouping goes on with the
/// names: the database works while the processors compare. Its snapshot starts before anything
/// of the table is read, a moment after the search's own: what it reads is what the search would.
class Prefetch {
public:
    Prefetch(const CandidateRequest &request, const QHash<int, QString> &cities)
        : m_request(request), m_cities(cities), m_thread([this] { run(); })
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_started || m_failure; });
    }
    ~Prefetch()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    Prefetch(const Prefetch &) = delete;
    Prefetch &operator=(const Prefetch &) = delete;

    /// Reads these codes too (sorted, each once).
    void add(std::vector<qint32> codes)
    {
        if (codes.empty())
            return;
        {
            const std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(codes));
        }
        m_changed.notify_all();
    }

    /// Waits until every code added is read, then hands over what was read; throws what stopped
    /// the reading.
    void finish(std::vector<Count> &counts, QHash<qint32, CandidateRecord> &records)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return (m_queue.empty() && !m_busy) || m_failure; });
        if (m_failure)
            std::rethrow_exception(m_failure);
        counts = std::move(m_counts);
        records = std::move(m_records);
    }

private:
    void run()
    {
        try {
            db::Connection connection;
            connection.setDatabaseName(m_request.source.location);
            connection.setCredentials(m_request.source.user, m_request.source.password);
            db::Transaction transaction(&connection);
            transaction.start();
            {
                const std::lock_guard lock(m_mutex);
                m_started = true;
            }
            m_changed.notify_all();
            std::vector<std::unique_ptr<db::RawStatement>> prepared;
            try {
                for (;;) {
                    std::vector<qint32> codes;
                    {
                        std::unique_lock lock(m_mutex);
                        m_changed.wait(lock, [&] { return m_stop || !m_queue.empty(); });
                        if (m_stop)
                            break;
                        codes = std::move(m_queue.front());
                        m_queue.pop_front();
                        m_busy = true;
                    }
                    std::vector<Count> counts;
                    countCodes(m_request.references, codes, transaction, prepared, counts, {});
                    QHash<qint32, CandidateRecord> records =
                        readRecords(m_request.kind, QList<qint32>(codes.begin(), codes.end()), transaction, m_cities);
                    {
                        const std::lock_guard lock(m_mutex);
                        m_counts.insert(m_counts.end(), counts.begin(), counts.end());
                        m_records.insert(records);
                        m_busy = false;
                    }
                    m_changed.notify_all();
                }
                prepared.clear();
                // Nothing was written: ending with a rollback says so.
                transaction.rollback();
                connection.close();
            } catch (...) {
                prepared.clear();
                if (transaction.active()) {
                    try {
                        transaction.rollback();
                    } catch (const db::DbError &) {
                        // The connection is lost or refuses; the error on its way out says why.
                    }
                }
                throw;
            }
        } catch (...) {
            {
                const std::lock_guard lock(m_mutex);
                m_failure = std::current_exception();
                m_busy = false;
            }
            m_changed.notify_all();
        }
    }

    const CandidateRequest &m_request;
    const QHash<int, QString> &m_cities;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<qint32>> m_queue;
    std::vector<Count> m_counts;
    QHash<qint32, CandidateRecord> m_records;
    std::exception_ptr m_failure;
    bool m_started = false;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace

void CountReferences(QList<CandidateGroup> &groups, const QList<CountedReference> &references,
                     db::Transaction &transaction, SearchControl *control, int from, int to)
{
    std::vector<Count> counts;
    std::vector<std::unique_ptr<db::RawStatement>> prepared;
    countCodes(references, memberCodes(groups), transaction, prepared, counts, [&](qint64 done, qint64 steps) {
        if (control)
            control->step(from + static_cast<int>(steps > 0 ? (to - from) * done / steps : 0));
    });
    prepared.clear();
    attachCounts(groups, references, counts);
    if (control)
        control->step(to);
}

CandidateSource DataModuleSource()
{
    const OwnSettings own = LoadOwnSettings();
    return {DM ? DM->BD.databaseName() : BuildDatabaseLocation(ServerName, DatabasePath), own.databaseUser,
            own.databasePassword};
}

CandidateOutcome FindCandidates(const CandidateRequest &request, SearchControl *control)
{
    const KindOfRecord &kind = request.kind;
    db::Connection connection;
    connection.setDatabaseName(request.source.location);
    connection.setCredentials(request.source.user, request.source.password);
    // A snapshot: the records, the decisions on them and the counts of their references are
    // read as of one moment.
    db::Transaction transaction(&connection);
    transaction.start();
    try {
        DismissedPairs dismissed;
        for (const Dismissal &d : ReadDismissals(transaction, kind.name))
            dismissed.add(d);
        const KindReader reader(kind);
        qint64 total = 0;
        {
            const QString where = kind.persons() ? QStringLiteral(" WHERE %1 = '%2'").arg(host::PES_TIPO, kind.personType)
                                                 : QString();
            db::RawStatement count(transaction, QStringLiteral("SELECT COUNT(*) FROM %1%2").arg(kind.table, where));
            const auto rows = count.fetchAll();
            total = db::IntegerOf(count.columns().at(0).type, rows.at(0).at(0));
        }
        const QHash<int, QString> cities = kind.persons() ? cityNames(transaction) : QHash<int, QString>();
        // A large table's linked records are read beside the grouping.
        std::optional<Prefetch> prefetch;
        if (total >= 20000)
            prefetch.emplace(request, cities);

        // The records as they arrive, each kept as the little the grouping needs, folded on
        // other threads while this one fetches.
        db::RawStatement select(transaction, reader.select());
        const db::ValueType nameType = select.columns().at(1).type;
        auto owned = std::make_unique<MatchTable>(NameStyleOf(kind), static_cast<int>(nameType.length));
        MatchTable &table = *owned;
        {
            Folder folder(table, static_cast<std::size_t>(std::max<qint64>(total, 0)), request.rules);
            select.fetchEach([&](const db::RawRowView &row) {
                // A row without a code cannot be named in a unification; it takes part in nothing.
                if (row.isNull(0))
                    return;
                folder.add(reader.fields(row));
                if (control && (folder.count() & 4095) == 0)
                    control->step(static_cast<int>(total > 0 ? 40 * static_cast<qint64>(folder.count()) / total : 0));
            });
            folder.finish();
        }
        if (control)
            control->step(40);

        std::vector<qint32> prefetched;
        const auto linked = [&](const std::vector<quint32> &rows) {
            if (!prefetch)
                return;
            for (const quint32 r : rows)
                prefetched.push_back(table[r].code);
            std::sort(prefetched.begin(), prefetched.end());
            prefetched.erase(std::unique(prefetched.begin(), prefetched.end()), prefetched.end());
            prefetch->add(prefetched);
        };
        RowGroups found = GroupRows(table, request.rules, &dismissed, request.includeDismissed, control, 40, 85, linked);
        // The groups by the records' codes: the table goes before their details are read.
        std::vector<qint32> codes;
        for (RowGroups::Group &g : found.groups)
            for (quint32 &r : g.rows)
                codes.push_back(static_cast<qint32>(r = static_cast<quint32>(table[r].code)));
        for (auto &holders : found.documents)
            for (quint32 &r : holders)
                codes.push_back(static_cast<qint32>(r = static_cast<quint32>(table[r].code)));
        owned.reset();
        std::sort(codes.begin(), codes.end());
        codes.erase(std::unique(codes.begin(), codes.end()), codes.end());

        std::vector<Count> counts;
        QHash<qint32, CandidateRecord> records;
        const bool prefetched_ = prefetch.has_value();
        if (prefetch) {
            std::vector<qint32> rest;
            std::set_difference(codes.begin(), codes.end(), prefetched.begin(), prefetched.end(), std::back_inserter(rest));
            prefetch->add(std::move(rest));
            prefetch->finish(counts, records);
            prefetch.reset();
        } else {
            records = readRecords(kind, QList<qint32>(codes.begin(), codes.end()), transaction, cities);
        }
        CandidateOutcome outcome = OutcomeOf(found, [&](quint32 r) {
            const auto code = static_cast<qint32>(r);
            CandidateRecord record = records.value(code);
            record.code = code;
            return record;
        });
        records.clear();
        if (control)
            control->step(90);
        if (!prefetched_) {
            std::vector<std::unique_ptr<db::RawStatement>> prepared;
            countCodes(request.references, memberCodes(outcome.groups), transaction, prepared, counts,
                       [&](qint64 done, qint64 steps) {
                           if (control)
                               control->step(90 + static_cast<int>(steps > 0 ? 10 * done / steps : 0));
                       });
        }
        attachCounts(outcome.groups, request.references, counts);
        if (control)
            control->step(100);
        // Nothing was written: ending with a rollback says so.
        transaction.rollback();
        connection.close();
        return outcome;
    } catch (...) {
        if (transaction.active()) {
            try {
                transaction.rollback();
            } catch (const db::DbError &) {
                // The connection is lost or refuses; the error on its way out says why.
            }
        }
        throw;
    }
}

QList<CandidateGroup> FindCandidates(const KindOfRecord &kind, const CandidateSource &source,
                                     const QList<CountedReference> &references, SearchControl *control,
                                     const CandidateRules &rules)
{
    return FindCandidates(CandidateRequest{kind, source, references, rules, false}, control).groups;
}

// ---- The search in a thread of its own ---------------------------------------------------------

struct CandidateSearch::Result {
    CandidateOutcome outcome;
    QString error;
    bool cancelled = false;
};

CandidateSearch::CandidateSearch(QObject *parent) : QObject(parent) {}

CandidateSearch::~CandidateSearch()
{
    if (!m_thread)
        return;
    m_control->cancel();
    m_thread->wait();
    delete m_thread;
}

void CandidateSearch::start(const KindOfRecord &kind, const CandidateSource &source,
                            const QList<CountedReference> &references, const CandidateRules &rules)
{
    start(CandidateRequest{kind, source, references, rules, false});
}

void CandidateSearch::start(const CandidateRequest &request)
{
    Q_ASSERT(!m_thread);
    m_outcome = {};
    m_error.clear();
    m_cancelled = false;
    m_control = std::make_shared<SearchControl>();
    m_result = std::make_shared<Result>();
    m_control->onProgress = [this](int percent) {
        // From the searching thread: the signal is emitted on the owner's thread.
        QMetaObject::invokeMethod(this, [this, percent] { emit progressed(percent); }, Qt::QueuedConnection);
    };
    std::shared_ptr<SearchControl> control = m_control;
    std::shared_ptr<Result> result = m_result;
    m_thread = QThread::create([request, control, result] {
        try {
            result->outcome = FindCandidates(request, control.get());
        } catch (const SearchCancelled &) {
            result->cancelled = true;
        } catch (const db::DbError &e) {
            result->error = e.message();
        } catch (const std::exception &e) {
            result->error = QString::fromLocal8Bit(e.what());
        }
    });
    connect(m_thread, &QThread::finished, this, &CandidateSearch::collect);
    m_thread->start();
}

void CandidateSearch::cancel()
{
    if (m_control)
        m_control->cancel();
}

bool CandidateSearch::running() const
{
    return m_thread != nullptr;
}

bool CandidateSearch::wait(int milliseconds)
{
    return !m_thread || m_thread->wait(QDeadlineTimer(milliseconds));
}

void CandidateSearch::collect()
{
    if (!m_thread)
        return;
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_outcome = std::move(m_result->outcome);
    m_error = m_result->error;
    m_cancelled = m_result->cancelled;
    m_result.reset();
    emit finished();
}
