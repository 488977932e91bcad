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

#include "Dados.h"
#include "HostTables.h"
#include "engine/references/References.h"
#include "Settings.h"

#include <QHash>
#include <QSet>
#include <QThread>

#include <algorithm>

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

/// The records of a kind as one query fetched them, read row by row as the grouping asks.
class DatasetRecords : public CandidateRecords {
public:
    DatasetRecords(const KindOfRecord &kind, db::Transaction &transaction, SearchControl *control, int from, int to)
    {
        const bool persons = kind.persons();
        const QString where = persons ? QStringLiteral(" WHERE %1 = '%2'").arg(host::PES_TIPO, kind.personType) : QString();
        db::Query count;
        openWhole(count, transaction, QStringLiteral("SELECT COUNT(*) FROM %1%2").arg(kind.table, where));
        const qint64 total = count.isEmpty() ? 0 : count.valueAt(0, 0).toLongLong();

        if (persons) {
            db::Query cities;
            openWhole(cities, transaction,
                      QStringLiteral("SELECT %1, %2, %3 FROM %4").arg(host::CID_CODIGO, host::CID_DESCRI, host::UF_CODIGO, host::CIDADE));
            for (int r = 0; r < cities.fetchedCount(); ++r) {
                QString name = withoutTrailingBlanks(cities.valueAt(r, 1).toString());
                const QString uf = withoutTrailingBlanks(cities.valueAt(r, 2).toString());
                if (!uf.isEmpty())
                    name += u'/' + uf;
                m_cities.insert(cities.valueAt(r, 0).toInt(), name);
            }
            m_query.setTransaction(&transaction);
            m_query.setSql(QStringLiteral("SELECT %1, %2, %3, %4, %5, %6, %7, %8, %9, %10, %11 FROM %12%13")
                               .arg(host::PES_CODIGO, host::PES_NOME, host::PES_CNPJF, host::PES_EMAIL, host::PES_FONERE,
                                    host::PES_FONECO, host::PES_FONECE, host::PES_FAX, host::PES_CEP)
                               .arg(host::PES_ENDERE, host::CID_CODIGO, host::PESSOA, where));
        } else {
            m_query.setTransaction(&transaction);
            m_query.setSql(QStringLiteral("SELECT %1, %2 FROM %3").arg(kind.codeField, kind.descriptionField, kind.table));
        }
        m_persons = persons;
        m_query.open();
        while (!m_query.allFetched()) {
            m_query.fetchMore();
            if (control)
                control->step(from + static_cast<int>(total > 0 ? (to - from) * m_query.fetchedCount() / total : 0));
        }
        // A row without a code cannot be named in a unification; it takes part in nothing.
        for (int r = 0; r < m_query.fetchedCount(); ++r)
            if (!m_query.isNullAt(r, 0))
                m_rows.push_back(r);
    }

    int count() const override { return static_cast<int>(m_rows.size()); }

    CandidateRecord record(int index) const override
    {
        const int row = m_rows[static_cast<std::size_t>(index)];
        CandidateRecord r;
        r.code = static_cast<qint32>(m_query.valueAt(row, 0).toLongLong());
        r.name = withoutTrailingBlanks(m_query.valueAt(row, 1).toString());
        if (!m_persons)
            return r;
        r.document = text(row, 2);
        r.email = text(row, 3);
        r.phones = {text(row, 4), text(row, 5), text(row, 6), text(row, 7)};
        r.postalCode = m_query.valueAt(row, 8).toInt();
        r.address = text(row, 9);
        r.city = m_query.valueAt(row, 10).toInt();
        r.cityName = m_cities.value(r.city);
        return r;
    }

private:
    QString text(int row, int column) const { return m_query.valueAt(row, column).toString().trimmed(); }

    db::Query m_query;
    bool m_persons = false;
    QHash<int, QString> m_cities;
    std::vector<int> m_rows;
};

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

QList<CandidateGroup> FindCandidates(const KindOfRecord &kind, const CandidateSource &source,
                                     const QList<CountedReference> &references, SearchControl *control,
                                     const CandidateRules &rules)
{
    db::Connection connection;
    connection.setDatabaseName(source.location);
    connection.setCredentials(source.user, source.password);
    // A snapshot: the records and the counts of their references are read as of one moment.
    db::Transaction transaction(&connection);
    transaction.start();
    try {
        QList<CandidateGroup> groups;
        {
            const DatasetRecords records(kind, transaction, control, 0, 40);
            groups = GroupCandidates(records, NameStyleOf(kind), rules, control, 40, 90);
        }
        CountReferences(groups, references, transaction, control, 90, 100);
        // Nothing was written: ending with a rollback says so.
        transaction.rollback();
        connection.close();
        return groups;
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

// ---- The search in a thread of its own ---------------------------------------------------------

struct CandidateSearch::Outcome {
    QList<CandidateGroup> groups;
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
    Q_ASSERT(!m_thread);
    m_groups.clear();
    m_error.clear();
    m_cancelled = false;
    m_control = std::make_shared<SearchControl>();
    m_outcome = std::make_shared<Outcome>();
    m_control->onProgress = [this](int percent) {
        // From the searching thread: the signal is emitted on the owner's thread.
        QMetaObject::invokeMethod(this, [this, percent] { emit progressed(percent); }, Qt::QueuedConnection);
    };
    std::shared_ptr<SearchControl> control = m_control;
    std::shared_ptr<Outcome> outcome = m_outcome;
    m_thread = QThread::create([kind, source, references, rules, control, outcome] {
        try {
            outcome->groups = FindCandidates(kind, source, references, control.get(), rules);
        } catch (const SearchCancelled &) {
            outcome->cancelled = true;
        } catch (const db::DbError &e) {
            outcome->error = e.message();
        } catch (const std::exception &e) {
            outcome->error = QString::fromLocal8Bit(e.what());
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
    m_groups = std::move(m_outcome->groups);
    m_error = m_outcome->error;
    m_cancelled = m_outcome->cancelled;
    m_outcome.reset();
    emit finished();
}
