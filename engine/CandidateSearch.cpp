// The search for possible duplicates against the database: one read of the kind's table on a
// connection of its own, the reference counts of the groups' members, and the thread that runs
// it while a window waits.
//
// The Firebird client serves several attachments of one process from several threads, each
// attachment used by one thread at a time; the embedded engine shares its database file between
// the attachments of its process. So a search runs in a thread of its own with an attachment of
// its own, and never touches the data module's connection, transaction or datasets, which belong
// to the window's thread.

#include "Candidates.h"

#include "CandidateTable.h"
#include "Dados.h"
#include "Dismissals.h"
#include "HostTables.h"
#include "RawStatement.h"
#include "References.h"
#include "Settings.h"

#include <QHash>
#include <QSet>
#include <QThread>

#include <algorithm>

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

/// A block that counts, for each code of the list ("1,5,9,"), the rows of the reference naming
/// it, and returns the codes with at least one. A long IN list is compared with every row the
/// index brings, so its cost grows with the square of its length; the block looks each code up
/// on its own instead.
QString countBlock(const CountedReference &reference, const QString &codes)
{
    const QString value = reference.text ? QStringLiteral("CAST(:C AS VARCHAR(11))") : QStringLiteral(":C");
    return QStringLiteral("EXECUTE BLOCK RETURNS (C INTEGER, N BIGINT) AS\n"
                          "DECLARE S VARCHAR(32000) CHARACTER SET NONE = '%1';\n"
                          "DECLARE P INTEGER = 1;\n"
                          "DECLARE Q INTEGER;\n"
                          "BEGIN\n"
                          "  WHILE (P < CHAR_LENGTH(S)) DO BEGIN\n"
                          "    Q = POSITION(',', S, P);\n"
                          "    C = CAST(SUBSTRING(S FROM P FOR Q - P) AS INTEGER);\n"
                          "    P = Q + 1;\n"
                          "    SELECT COUNT(*) FROM %2 WHERE %3 = %4 INTO :N;\n"
                          "    IF (N > 0) THEN SUSPEND;\n"
                          "  END\n"
                          "END")
        .arg(codes, reference.table, reference.column, value);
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
    for (qsizetype start = 0; start < codes.size(); start += CodesPerCount) {
        QString list;
        for (const qint32 code : codes.mid(start, CodesPerCount))
            list += QString::number(code) + u',';
        const QString block = QStringLiteral("EXECUTE BLOCK RETURNS (%1) AS\n"
                                             "DECLARE S VARCHAR(32000) CHARACTER SET NONE = '%2';\n"
                                             "DECLARE P INTEGER = 1;\n"
                                             "DECLARE Q INTEGER;\n"
                                             "DECLARE C INTEGER;\n"
                                             "BEGIN\n"
                                             "  WHILE (P < CHAR_LENGTH(S)) DO BEGIN\n"
                                             "    Q = POSITION(',', S, P);\n"
                                             "    C = CAST(SUBSTRING(S FROM P FOR Q - P) AS INTEGER);\n"
                                             "    P = Q + 1;\n"
                                             "    FOR SELECT %3 FROM %4 WHERE %5 = :C INTO %6 DO SUSPEND;\n"
                                             "  END\n"
                                             "END")
                                  .arg(outputs.join(QStringLiteral(", ")), list, columns.join(QStringLiteral(", ")),
                                       table, columns.first(), into.join(QStringLiteral(", ")));
        db::RawStatement select(transaction, block);
        select.fetchEach([&](const db::RawRowView &row) {
            if (!row.isNull(0))
                records.insert(static_cast<qint32>(row.integer(0)), reader.record(row, cities));
        });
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
    for (const QString &statement : BuildMergeStatements(kind, 1, 2)) {
        const ParsedStatement parsed = ParseStatement(statement);
        // The set ends by deleting the record itself: that is not a reference to it.
        if (!parsed.update && parsed.table.compare(kind.table, Qt::CaseInsensitive) == 0
            && parsed.column.compare(kind.codeField, Qt::CaseInsensitive) == 0)
            continue;
        const QString label = parsed.table.toUpper() + u'.' + parsed.column.toUpper();
        if (seen.contains(label))
            continue;
        seen.insert(label);
        references.append({parsed.table.toUpper(), parsed.column.toUpper(), parsed.condition.contains(u'\'')});
    }
    return references;
}

void CountReferences(QList<CandidateGroup> &groups, const QList<CountedReference> &references,
                     db::Transaction &transaction, SearchControl *control, int from, int to)
{
    QList<qint32> codes;
    for (const CandidateGroup &g : groups)
        codes += g.codes();
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());

    QHash<qint32, QList<ReferenceCount>> counts;
    const qsizetype chunks = (codes.size() + CodesPerCount - 1) / CodesPerCount;
    const qint64 steps = static_cast<qint64>(chunks) * references.size();
    qint64 done = 0;
    for (const CountedReference &reference : references) {
        for (qsizetype start = 0; start < codes.size(); start += CodesPerCount) {
            QString list;
            for (qint32 code : codes.mid(start, CodesPerCount))
                list += QString::number(code) + u',';
            db::Query query;
            openWhole(query, transaction, countBlock(reference, list));
            for (int r = 0; r < query.fetchedCount(); ++r)
                counts[query.valueAt(r, 0).toInt()].append({reference.label(), query.valueAt(r, 1).toLongLong()});
            ++done;
            if (control)
                control->step(from + static_cast<int>(steps > 0 ? (to - from) * done / steps : 0));
        }
    }

    for (CandidateGroup &g : groups) {
        g.principal = 0;
        for (int i = 0; i < g.members.size(); ++i) {
            CandidateMember &m = g.members[i];
            m.referencesByTable = counts.value(m.record.code);
            m.references = 0;
            for (const ReferenceCount &c : m.referencesByTable)
                m.references += c.rows;
            // Members are ordered by code: a tie keeps the lower code.
            if (m.references > g.members.at(g.principal).references)
                g.principal = i;
        }
    }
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

        // The records as they arrive, each kept as the little the grouping needs.
        db::RawStatement select(transaction, reader.select());
        const db::ValueType nameType = select.columns().at(1).type;
        MatchTable table(NameStyleOf(kind), static_cast<int>(nameType.length));
        table.reserve(static_cast<std::size_t>(std::max<qint64>(total, 0)));
        select.fetchEach([&](const db::RawRowView &row) {
            // A row without a code cannot be named in a unification; it takes part in nothing.
            if (row.isNull(0))
                return;
            table.add(reader.fields(row));
            if (control && (table.size() & 4095) == 0)
                control->step(static_cast<int>(total > 0 ? 40 * static_cast<qint64>(table.size()) / total : 0));
        });
        if (control)
            control->step(40);

        const RowGroups found = GroupRows(table, request.rules, &dismissed, request.includeDismissed, control, 40, 85);
        QList<qint32> codes;
        for (const RowGroups::Group &g : found.groups)
            for (const quint32 r : g.rows)
                codes.append(table[r].code);
        for (const auto &holders : found.documents)
            for (const quint32 r : holders)
                codes.append(table[r].code);
        const QHash<qint32, CandidateRecord> records = readRecords(kind, codes, transaction, cities);
        if (control)
            control->step(90);
        CandidateOutcome outcome = OutcomeOf(found, [&](quint32 r) {
            const qint32 code = table[r].code;
            CandidateRecord record = records.value(code);
            record.code = code;
            return record;
        });
        CountReferences(outcome.groups, request.references, transaction, control, 90, 100);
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
