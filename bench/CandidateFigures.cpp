// Possible duplicates: the search against fetching the persons list once, the memory it takes,
// and how many of the duplicates the generator made it finds (recall) and how many of the
// merges it suggests are right (precision).

#include "Figures.h"

#include "engine/candidates/Candidates.h"
#include "Dados.h"
#include "Generator.h"
#include "HostDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <malloc.h>

namespace {

const QString TruthFile = QStringLiteral("truth.csv");

/// The generator's record of the duplicates it made, as clusters of codes per table: a
/// duplicate's original may itself be a duplicate.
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
            const int duplicate = fields.value(1).toInt(&ok);
            if (fields.size() != 3 || !ok)
                continue;
            const QString table = QString::fromLatin1(fields[0]);
            const int original = fields[2].toInt();
            m_pairs[table].append({duplicate, original});
            join(table, duplicate, original);
        }
        return true;
    }

    QList<QPair<int, int>> pairs(const QString &table) const { return m_pairs.value(table); }

    /// The first code of the record's cluster (the record itself when it is in none).
    int cluster(const QString &table, int code) const
    {
        const QHash<int, int> &parent = m_parent[table];
        while (parent.contains(code) && parent.value(code) != code)
            code = parent.value(code);
        return code;
    }

private:
    void join(const QString &table, int a, int b)
    {
        const int ra = cluster(table, a);
        const int rb = cluster(table, b);
        if (ra != rb)
            m_parent[table][std::max(ra, rb)] = std::min(ra, rb);
    }

    QHash<QString, QList<QPair<int, int>>> m_pairs;
    mutable QHash<QString, QHash<int, int>> m_parent;
};

/// The database the figures are measured on, with the generator's truth beside it: the bench's
/// own when its generation kept the truth, otherwise a copy made once with the options the
/// bench's databases are made with (ten postings per person).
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

struct Quality {
    int found = 0;    ///< generated duplicates in the same group as their original
    int made = 0;     ///< generated duplicates of the kind
    int right = 0;    ///< suggested merges of two records of one cluster
    int merges = 0;   ///< suggested merges: every member of a group but its principal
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
    for (const auto &[duplicate, original] : truth.pairs(table)) {
        if (!codesOfKind.contains(duplicate))
            continue;
        ++q.made;
        q.found += groupOf.contains(duplicate) && groupOf.value(duplicate, -1) == groupOf.value(original, -2);
    }
    return q;
}

double percent(int part, int whole)
{
    return whole > 0 ? 100.0 * part / whole : 0;
}

} // namespace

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
        table.add({QStringLiteral("Possible duplicates: recall, %1").arg(what), db.persons, percent(q.found, q.made), 95,
                   QStringLiteral("%"), QStringLiteral("goal"),
                   QStringLiteral("%1 of %2 generated duplicates grouped with their original").arg(q.found).arg(q.made)});
        // The generator gives every person an e-mail made of the first and last word of the name:
        // in a small table only a few namesakes share each one, few enough to pass for an
        // identity. Companies have addresses of their own.
        const QString smallTable = db.persons < 100000 && kind.personType == QLatin1String("1")
            ? QStringLiteral("; in a table this small the generator's first.last e-mails pass for identities")
            : QString();
        table.add({QStringLiteral("Possible duplicates: precision, %1").arg(what), db.persons, percent(q.right, q.merges),
                   90, QStringLiteral("%"), QStringLiteral("goal"),
                   QStringLiteral("%1 of %2 suggested merges join one generated record%3")
                       .arg(q.right)
                       .arg(q.merges)
                       .arg(smallTable)});
    }
    table.add({QStringLiteral("Possible duplicates: recall, the four lookup tables"), db.persons,
               percent(lookups.found, lookups.made), 95, QStringLiteral("%"), QStringLiteral("goal"),
               QStringLiteral("%1 of %2").arg(lookups.found).arg(lookups.made)});
    table.add({QStringLiteral("Possible duplicates: precision, the four lookup tables"), db.persons,
               percent(lookups.right, lookups.merges), 90, QStringLiteral("%"), QStringLiteral("goal"),
               QStringLiteral("%1 of %2").arg(lookups.right).arg(lookups.merges)});
}
