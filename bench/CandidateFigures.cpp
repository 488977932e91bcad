// Possible duplicates: the search against fetching the persons list once and the memory it
// takes; how many of the duplicates the plain generator made it finds; and, on data typed as
// front desks type it (hostdb's desk typing, several seeds of the size of a hotel's table), its
// pairwise precision and recall for persons and companies, kind by kind of variation and of hard
// negative, and the precision of each band of scores.

#include "Figures.h"

#include "engine/candidates/Candidates.h"
#include "Dados.h"
#include "DeskTyping.h"
#include "Generator.h"
#include "HostDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <malloc.h>

#include <map>

namespace {

const QString TruthFile = QStringLiteral("truth.csv");

/// Records grouped into clusters of one person or company, by union.
class Clusters {
public:
    void join(int a, int b)
    {
        const int ra = root(a);
        const int rb = root(b);
        if (ra != rb)
            m_parent[std::max(ra, rb)] = std::min(ra, rb);
    }
    int root(int code) const
    {
        while (m_parent.contains(code) && m_parent.value(code) != code)
            code = m_parent.value(code);
        return code;
    }

private:
    QHash<int, int> m_parent;
};

/// What the generator says of its records: the clusters of one person or company, each
/// duplicate's variations, and the hard negatives.
class Truth {
public:
    bool read(const QString &fileName)
    {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.trimmed().split(';');
            bool ok = false;
            const int record = fields.value(1).toInt(&ok);
            if (!ok || (fields.size() != 3 && fields.size() != 5))
                continue;
            // Codes are each table's own: the lookup tables' respellings share their numbers
            // with persons, so pairs and clusters are kept table by table.
            const QString table = QString::fromLatin1(fields.value(0));
            const int other = fields.value(2).toInt();
            const bool duplicate = fields.size() == 3 || fields.value(3) == "duplicata";
            const QString kind = QString::fromUtf8(fields.value(4));
            if (duplicate) {
                m_duplicates[table].append({record, other, kind});
                m_clusters[table].join(record, other);
            } else {
                m_negatives[table].append({record, other, kind});
            }
        }
        return true;
    }

    struct Pair {
        int record;
        int other;
        QString kind;
    };
    QList<Pair> duplicates(const QString &table) const { return m_duplicates.value(table); }
    QList<Pair> negatives(const QString &table) const { return m_negatives.value(table); }
    /// The first code of the record's cluster in its table (the record itself when it is in none).
    int cluster(const QString &table, int code) const { return m_clusters.value(table).root(code); }

private:
    QHash<QString, QList<Pair>> m_duplicates;
    QHash<QString, QList<Pair>> m_negatives;
    QHash<QString, Clusters> m_clusters;
};

/// The database the search is timed on, with the plain generator's truth beside it: the
/// bench's own when its generation kept the truth, otherwise a copy made once with the options
/// the bench's databases are made with (ten postings per person).
BenchDatabase withTruth(const BenchDatabase &db)
{
    if (QFileInfo::exists(db.dir + TruthFile))
        return db;
    const BenchDatabase copy{db.persons, db.dir + QStringLiteral("candidates/")};
    if (QFileInfo::exists(copy.path()) && QFileInfo::exists(copy.dir + TruthFile))
        return copy;
    std::fprintf(stderr, "generating %d persons with the record of their duplicates (once)...\n", db.persons);
    QDir().mkpath(copy.dir);
    // Made under another name, so that an interrupted generation is not taken for a finished one.
    const QString making = copy.dir + QStringLiteral("new.gdb");
    QFile::remove(making);
    hostdb::GenerateOptions options;
    options.persons = db.persons;
    options.lancPerPerson = 10;
    hostdb::GenerateReport report;
    hostdb::createGenerated(making, hostdb::CreateOptions(), options, &report).reset();
    QFile truth(copy.dir + TruthFile);
    if (!truth.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || truth.write(hostdb::duplicatesText(report.duplicates).toLatin1()) < 0)
        throw std::runtime_error("cannot write the record of the generated duplicates");
    truth.close();
    QFile::remove(copy.path());
    QFile::rename(making, copy.path());
    return copy;
}

/// A database typed as desks type it, made once under DIR/desk-typing/seed-N.
BenchDatabase deskDatabase(const QString &dataDir, int persons, int companies, unsigned seed)
{
    const BenchDatabase db{persons, QDir(dataDir).absoluteFilePath(QStringLiteral("desk-typing/%1-seed-%2").arg(persons).arg(seed)) + u'/'};
    if (QFileInfo::exists(db.path()) && QFileInfo::exists(db.dir + TruthFile))
        return db;
    std::fprintf(stderr, "generating %d persons typed as desks type them, seed %u (once)...\n", persons, seed);
    QDir().mkpath(db.dir);
    const QString making = db.dir + QStringLiteral("new.gdb");
    QFile::remove(making);
    hostdb::GenerateOptions options;
    options.persons = persons;
    options.companies = companies;
    options.seed = seed;
    options.deskTyping = true;
    options.lancPerPerson = 2;
    hostdb::GenerateReport report;
    hostdb::createGenerated(making, hostdb::CreateOptions(), options, &report).reset();
    QFile truth(db.dir + TruthFile);
    if (!truth.open(QIODevice::WriteOnly | QIODevice::Truncate) || truth.write(hostdb::labelledText(report.labelled).toUtf8()) < 0)
        throw std::runtime_error("cannot write the labels of the generated records");
    truth.close();
    QFile::remove(db.path());
    QFile::rename(making, db.path());
    return db;
}

double percent(qint64 part, qint64 whole)
{
    return whole > 0 ? 100.0 * double(part) / double(whole) : 0;
}

/// Recall and precision of the old measure: a generated duplicate in its original's group, and a
/// suggested merge of two records of one cluster.
struct Quality {
    int found = 0;
    int made = 0;
    int right = 0;
    int merges = 0;
    QString missed; ///< table;duplicate;original of each duplicate not grouped with its original
};

Quality qualityOf(const QList<CandidateGroup> &groups, const Truth &truth, const QString &table,
                  const QSet<int> &codesOfKind)
{
    Quality q;
    QHash<int, int> groupOf;
    for (int g = 0; g < groups.size(); ++g) {
        const CandidateGroup &group = groups.at(g);
        const int principal = truth.cluster(table, group.members.at(group.principal).record.code);
        for (int m = 0; m < group.members.size(); ++m) {
            const int code = group.members.at(m).record.code;
            groupOf.insert(code, g);
            if (m == group.principal)
                continue;
            ++q.merges;
            q.right += truth.cluster(table, code) == principal;
        }
    }
    for (const Truth::Pair &p : truth.duplicates(table)) {
        if (!codesOfKind.contains(p.record))
            continue;
        ++q.made;
        const bool found = groupOf.contains(p.record) && groupOf.value(p.record, -1) == groupOf.value(p.other, -2);
        q.found += found;
        if (!found)
            q.missed += QStringLiteral("%1;%2;%3\n").arg(table).arg(p.record).arg(p.other);
    }
    return q;
}

/// Counts of pairs, added up over several databases.
struct Tally {
    qint64 hits = 0;
    qint64 of = 0;
};

/// Pairwise figures of one kind of record over several databases.
struct DeskQuality {
    qint64 predicted = 0;  ///< pairs of records in one group
    qint64 right = 0;      ///< of those, pairs of one cluster
    qint64 truePairs = 0;  ///< pairs of records of one cluster
    qint64 twoDocuments = 0; ///< groups holding two right documents that differ
    std::map<QString, Tally> recall;      ///< per variation: duplicates grouped with their original
    std::map<QString, Tally> precision;   ///< per variation: pairs with such a duplicate that are right
    std::map<QString, Tally> apart;       ///< per hard negative: pairs kept apart
    std::map<int, Tally> bands;           ///< per band of scores (its lowest score): right pairs
};

int bandOf(int score)
{
    if (score >= 90)
        return 90;
    if (score >= 80)
        return 80;
    if (score >= 70)
        return 70;
    if (score >= 60)
        return 60;
    return 1;
}

void addDeskQuality(DeskQuality &q, const CandidateOutcome &outcome, const Truth &truth, const QSet<int> &codesOfKind)
{
    const QString table = QStringLiteral("PESSOA");
    QHash<int, int> groupOf;
    QHash<int, QStringList> kindsOf;
    for (const Truth::Pair &p : truth.duplicates(table))
        kindsOf[p.record] = p.kind.split(u'+');
    for (int g = 0; g < outcome.groups.size(); ++g) {
        const CandidateGroup &group = outcome.groups.at(g);
        QSet<QString> documents;
        for (const CandidateMember &m : group.members) {
            groupOf.insert(m.record.code, g);
            if (ValidDocument(m.record.document)) {
                QString digits = m.record.document;
                digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
                documents.insert(digits);
            }
        }
        q.twoDocuments += documents.size() > 1;
        for (int i = 0; i < group.members.size(); ++i)
            for (int j = i + 1; j < group.members.size(); ++j) {
                const int a = group.members[i].record.code;
                const int b = group.members[j].record.code;
                const bool right = truth.cluster(table, a) == truth.cluster(table, b);
                ++q.predicted;
                q.right += right;
                Tally &band = q.bands[bandOf(group.score)];
                ++band.of;
                band.hits += right;
                QSet<QString> kinds;
                for (const QString &k : kindsOf.value(a) + kindsOf.value(b))
                    kinds.insert(k);
                for (const QString &k : kinds) {
                    ++q.precision[k].of;
                    q.precision[k].hits += right;
                }
            }
    }
    QHash<int, int> clusterSize;
    for (const int code : codesOfKind)
        ++clusterSize[truth.cluster(table, code)];
    for (const int size : clusterSize)
        q.truePairs += qint64(size) * (size - 1) / 2;
    for (const Truth::Pair &p : truth.duplicates(table)) {
        if (!codesOfKind.contains(p.record))
            continue;
        const bool found = groupOf.contains(p.record) && groupOf.value(p.record) == groupOf.value(p.other, -1);
        for (const QString &k : p.kind.split(u'+')) {
            ++q.recall[k].of;
            q.recall[k].hits += found;
        }
    }
    // A hard negative is merged when any record of one is grouped with any record of the other.
    QHash<int, QSet<int>> groupsOfCluster;
    for (auto it = groupOf.cbegin(); it != groupOf.cend(); ++it)
        groupsOfCluster[truth.cluster(table, it.key())].insert(it.value());
    for (const Truth::Pair &p : truth.negatives(table)) {
        if (!codesOfKind.contains(p.record))
            continue;
        const QSet<int> &x = groupsOfCluster[truth.cluster(table, p.record)];
        const QSet<int> &y = groupsOfCluster[truth.cluster(table, p.other)];
        ++q.apart[p.kind].of;
        q.apart[p.kind].hits += !x.intersects(y);
    }
}

} // namespace

void measureDeskTyping(const QString &dataDir, FigureTable &table)
{
    // The data typed as desks type it does not depend on the size measured: once per run.
    static bool measured = false;
    if (measured)
        return;
    measured = true;
    constexpr int Persons = 4000;
    constexpr int Companies = 400;
    const QList<unsigned> seeds{1, 2, 3, 4, 5};
    for (const char *kindName : {"pessoa", "empresa"}) {
        const KindOfRecord &kind = *KindOfName(QLatin1String(kindName));
        DeskQuality q;
        for (const unsigned seed : seeds) {
            const BenchDatabase db = deskDatabase(dataDir, Persons, Companies, seed);
            Truth truth;
            if (!truth.read(db.dir + TruthFile))
                throw std::runtime_error("cannot read the labels of the generated records");
            auto reader = hostdb::Database::attach(db.path(), QStringLiteral("SYSDBA"), QStringLiteral("masterkey"));
            QSet<int> codes;
            for (const QVariantList &row :
                 reader->rows(QStringLiteral("SELECT PES_CODIGO FROM PESSOA WHERE PES_TIPO = '%1'").arg(kind.personType)))
                codes.insert(row.value(0).toInt());
            reader.reset();
            const CandidateOutcome outcome =
                FindCandidates(CandidateRequest{kind, {db.path(), QStringLiteral("SYSDBA"), QString()}, {}, {}, false});
            addDeskQuality(q, outcome, truth, codes);
        }
        const QString what = kind.choiceText;
        const QString runs = QStringLiteral("%1 databases of %2 persons and %3 companies").arg(seeds.size()).arg(Persons).arg(Companies);
        table.add({QStringLiteral("Desk typing: pairwise precision, %1").arg(what), Persons, percent(q.right, q.predicted), 98,
                   QStringLiteral("%"), QStringLiteral("goal"),
                   QStringLiteral("%1 of %2 pairs grouped are one record; %3").arg(q.right).arg(q.predicted).arg(runs)});
        table.add({QStringLiteral("Desk typing: pairwise recall, %1").arg(what), Persons, percent(q.right, q.truePairs), 93,
                   QStringLiteral("%"), QStringLiteral("goal"),
                   QStringLiteral("%1 of %2 pairs of one record grouped").arg(q.right).arg(q.truePairs)});
        table.add({QStringLiteral("Desk typing: groups holding two right documents that differ, %1").arg(what), Persons,
                   double(q.twoDocuments), 0, QString(), QStringLiteral("goal"), QString()});
        for (const QString &k : hostdb::desk::VariationKinds()) {
            if (!q.recall.count(k))
                continue;
            const Tally &r = q.recall[k];
            const Tally &p = q.precision[k];
            table.add({QStringLiteral("Desk typing, %1: recall, %2").arg(what, k), Persons, percent(r.hits, r.of), 93,
                       QStringLiteral("%"), QStringLiteral("goal"),
                       QStringLiteral("%1 of %2 duplicates; precision of their pairs %3 % (%4 of %5)")
                           .arg(r.hits)
                           .arg(r.of)
                           .arg(percent(p.hits, p.of), 0, 'f', 1)
                           .arg(p.hits)
                           .arg(p.of)});
        }
        for (const QString &k : hostdb::desk::HardNegativeKinds()) {
            if (!q.apart.count(k))
                continue;
            const Tally &a = q.apart[k];
            table.add({QStringLiteral("Desk typing, %1: kept apart, %2").arg(what, k), Persons, percent(a.hits, a.of), 100,
                       QStringLiteral("%"), QStringLiteral("goal"),
                       QStringLiteral("%1 of %2 pairs").arg(a.hits).arg(a.of)});
        }
        for (auto it = q.bands.rbegin(); it != q.bands.rend(); ++it) {
            const int low = it->first;
            const int high = low == 1 ? 59 : low + 9 + (low == 90 ? 1 : 0);
            table.add({QStringLiteral("Desk typing, %1: precision of scores %2 to %3").arg(what).arg(low).arg(high), Persons,
                       percent(it->second.hits, it->second.of), 100, QStringLiteral("%"), QStringLiteral("every pair right"),
                       QStringLiteral("%1 of %2 pairs").arg(it->second.hits).arg(it->second.of)});
        }
    }
}

void measureCandidates(const BenchDatabase &benchDb, FigureTable &table)
{
    const BenchDatabase db = withTruth(benchDb);
    useDatabase(db);
    Truth truth;
    if (!truth.read(db.dir + TruthFile))
        throw std::runtime_error("cannot read the record of the generated duplicates");

    // The baseline: the persons list opened and fetched whole, once, in this run.
    double listMs = 0;
    qint64 listPeak = 0;
    {
        ConnectedDataModule connected(true);
        malloc_trim(0);
        resetPeakResident();
        const qint64 before = residentBytes();
        listMs = timeMs([] {
            DM->QPessoa.open();
            DM->QPessoa.last();
        });
        listPeak = peakResidentBytes() - before;
    }

    auto reader = hostdb::Database::attach(db.path(), QStringLiteral("SYSDBA"), QStringLiteral("masterkey"));
    const double mb = 1024.0 * 1024.0;
    Quality lookups;
    // The duplicates not found, for reading them beside the records.
    QFile misses(db.dir + QStringLiteral("misses.csv"));
    if (!misses.open(QIODevice::WriteOnly | QIODevice::Truncate) || misses.write("tabela;duplicata;original\n") < 0)
        throw std::runtime_error("cannot write the list of the duplicates not found");
    for (const KindOfRecord &kind : KindsOfRecord()) {
        QList<CountedReference> references;
        CandidateSource source;
        {
            ConnectedDataModule connected(true);
            references = CountedReferences(kind);
            source = DataModuleSource();
        }
        malloc_trim(0);
        resetPeakResident();
        const qint64 before = residentBytes();
        QList<CandidateGroup> groups;
        const double ms = timeMs([&] { groups = FindCandidates(kind, source, references); });
        const qint64 peak = peakResidentBytes() - before;

        QSet<int> codes;
        const QString where = kind.persons() ? QStringLiteral(" WHERE PES_TIPO = '%1'").arg(kind.personType) : QString();
        for (const QVariantList &row : reader->rows(QStringLiteral("SELECT %1 FROM %2%3").arg(kind.codeField, kind.table, where)))
            codes.insert(row.value(0).toInt());
        const Quality q = qualityOf(groups, truth, kind.table, codes);
        misses.write(q.missed.toLatin1());
        if (!kind.persons()) {
            lookups.found += q.found;
            lookups.made += q.made;
            lookups.right += q.right;
            lookups.merges += q.merges;
            continue;
        }

        const QString what = kind.choiceText;
        const QString counted = QStringLiteral("%1 records, %2 groups").arg(codes.size()).arg(groups.size());
        table.add({QStringLiteral("Possible duplicates: search, %1").arg(what), db.persons, ms, listMs,
                   QStringLiteral("ms"), QStringLiteral("persons list opened and fetched whole, same run"), counted});
        table.add({QStringLiteral("Possible duplicates: peak resident growth, %1").arg(what), db.persons,
                   static_cast<double>(peak) / mb, static_cast<double>(listPeak) / mb, QStringLiteral("MB"),
                   QStringLiteral("the same for the persons list"), QString()});
        table.add({QStringLiteral("Possible duplicates: recall, %1, plain generator").arg(what), db.persons,
                   percent(q.found, q.made), 95, QStringLiteral("%"), QStringLiteral("goal"),
                   QStringLiteral("%1 of %2 generated duplicates grouped with their original").arg(q.found).arg(q.made)});
        table.add({QStringLiteral("Possible duplicates: precision, %1, plain generator").arg(what), db.persons,
                   percent(q.right, q.merges), 90, QStringLiteral("%"), QStringLiteral("goal"),
                   QStringLiteral("%1 of %2 suggested merges join one generated record").arg(q.right).arg(q.merges)});
    }
    table.add({QStringLiteral("Possible duplicates: recall, the four lookup tables"), db.persons,
               percent(lookups.found, lookups.made), 95, QStringLiteral("%"), QStringLiteral("goal"),
               QStringLiteral("%1 of %2").arg(lookups.found).arg(lookups.made)});
    table.add({QStringLiteral("Possible duplicates: precision, the four lookup tables"), db.persons,
               percent(lookups.right, lookups.merges), 90, QStringLiteral("%"), QStringLiteral("goal"),
               QStringLiteral("%1 of %2").arg(lookups.right).arg(lookups.merges)});

    measureDeskTyping(QDir::cleanPath(benchDb.dir + QStringLiteral("/..")), table);
}
