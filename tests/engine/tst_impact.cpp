// The catalogue of kinds, the columns MOVER adds to the statement sets, the references the sets
// do not cover, and the impact of a unification measured against what a real run changes.

#include "EngineFixture.h"
#include "HostData.h"
#include "HostDb.h"
#include "engine/references/Impact.h"
#include "ReferenceSettings.h"
#include "engine/references/References.h"
#include "Settings.h"
#include "ShortTransaction.h"

#include <QDir>
#include <QTest>

#include <functional>
#include <utility>

namespace {

// Fixed date and time that init hands to resetProcessState before every test, so each test starts
// from the same clock whatever the day it runs.
const QDateTime Clock(QDate(2005, 3, 15), QTime(14, 7, 9));

// Builds the mark of a seeded record from its code and the description the seed gave it.
// ComputeImpact and UnifyAsTheWindowDoes take these marks, and impactEqualsWhatTheRunChanges
// compares impact.principalKey and each duplicate's key against this same function. A key built
// any other way would fail those comparisons even when the impact is right.
QString key(const QString &table, int code)
{
    return RecordKey(code, seededDescription(table, code));
}

// One mark per code, in the order of codes. impactEqualsWhatTheRunChanges checks
// impact.duplicates[i] against duplicates[i], so this order has to match the order the impact
// reports.
QStringList keys(const QString &table, const QList<int> &codes)
{
    QStringList list;
    for (int code : codes)
        list << key(table, code);
    return list;
}

/// The fixture's own settings file with a [REFERENCIAS] section after its [BD] one.
void writeReferenceSettings(TestDatabase &db, const QString &section)
{
    // The [BD] lines carry the fixture's user and password ahead of the section under test. Lines
    // end in CRLF like the rest of the settings text in this file. malformedEntryIsASettingsError
    // calls this once per list, and runStopsWhenARowNamingADuplicateAppeared calls it between two
    // runs.
    db.writeOwnSettings(QStringLiteral("[BD]\r\nUSUARIO=%1\r\nSENHA=%2\r\n").arg(db.user(), db.password())
                        + section);
}

/// Runs the statements as the fixture's administrator, each committed, on one attachment; then
/// grants the program's user every table, as an installation grants it the tables it adds.
void execAll(TestDatabase &db, const QStringList &statements)
{
    // The extras create tables and alter PESSOA, so they run under SYSDBA rather than the
    // program's user. The empty password is what this attach passes.
    auto admin = hostdb::Database::attach(db.path(), QStringLiteral("SYSDBA"), QString());
    // Statements run in list order, so each table is created before its inserts, VENDEDOR comes
    // before VISITA references it, and an ALTER ... ADD comes before the UPDATE that fills the new
    // column.
    admin->executeEach(statements);
    // The grant comes after every statement so the program's user can read the tables just made.
    // refusedCountThroughTheServerIsAnError depends on the reverse: a table made after the
    // fixture's grant stays unreadable.
    admin->grantAccess(db.user());
}

// The words are the ones the expected lists in uncoveredReferences_data use after the row count.
QString outcomeWord(ReferenceOutcome outcome)
{
    switch (outcome) {
    case ReferenceOutcome::DeleteFails: return QStringLiteral("fails");
    case ReferenceOutcome::RowsDeleted: return QStringLiteral("cascades");
    case ReferenceOutcome::ReferenceCleared: return QStringLiteral("cleared");
    case ReferenceOutcome::RowsLeftDangling: return QStringLiteral("dangling");
    }
    // Every enumerator returns inside the switch. This line is reached only for a value outside
    // them, and it yields an empty word.
    return QString();
}

/// "TABLE.COLUMN=rows outcome" for each reference, for readable comparisons.
QStringList described(const QList<UncoveredReference> &references)
{
    // Lines follow the order of the references as given, so an expected list has to follow the
    // order the finder returns. With duplicates {23, 24}, CASCATA's single row naming 24 gives
    // "CASCATA.PES_CODIGO=1 cascades".
    QStringList lines;
    for (const UncoveredReference &r : references)
        lines << QStringLiteral("%1=%2 %3").arg(r.column.name()).arg(r.rows).arg(outcomeWord(r.column.outcome()));
    return lines;
}

/// What a run changed, from dumps taken before and after it: rows whose column changed, by
/// "TABLE.COLUMN", and rows that went, by table. Rows are matched by their first column.
struct Changes {
    // Number of rows whose value in that column differs between the dumps, keyed "TABLE.COLUMN".
    QMap<QString, qint64> moved;
    // Number of rows present before and absent after, keyed by table alone.
    QMap<QString, qint64> deleted;
    // Defaulted equality compares both maps key by key, so a key holding zero would differ from a
    // missing key. changesOf avoids creating such keys.
    bool operator==(const Changes &) const = default;
};

// Only used to print both sides when counted and done differ. QMap walks its keys in sorted order,
// so the two printed lines line up entry by entry.
QString describe(const Changes &c)
{
    QStringList parts;
    for (auto it = c.moved.cbegin(); it != c.moved.cend(); ++it)
        parts << QStringLiteral("moved %1=%2").arg(it.key()).arg(it.value());
    for (auto it = c.deleted.cbegin(); it != c.deleted.cend(); ++it)
        parts << QStringLiteral("deleted %1=%2").arg(it.key()).arg(it.value());
    return parts.join(QStringLiteral(", "));
}

// Only rows of the before dump are walked. A row that appears only in the after dump is never
// counted, which suits a run that only updates and deletes.
Changes changesBetween(const Dump &before, const Dump &after)
{
    Changes changes;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        // UNIFICACAO is left out of the comparison, so nothing the run does to that table's
        // existing rows counts as moved or deleted.
        if (it.key() == QLatin1String("UNIFICACAO"))
            continue;
        // Index of the after rows by their first column as text. A table missing from after yields
        // no rows, so every one of its earlier rows counts as deleted. Two rows with the same
        // first value keep only the later one.
        QHash<QString, QVariantList> remaining;
        for (const QVariantList &row : after.value(it.key()).rows)
            remaining.insert(row.first().toString(), row);
        for (const QVariantList &row : it.value().rows) {
            const auto now = remaining.constFind(row.first().toString());
            // No row with the same first value remains, so the row counts as deleted and its
            // columns are not compared.
            if (now == remaining.cend()) {
                ++changes.deleted[it.key()];
                continue;
            }
            // Column 0 is the matching value, so comparison starts at 1. Each differing column is
            // named with before's column list. For example, VISITA row (1, 23, '23') becoming (1,
            // 15, '15') adds one to VISITA.PES_CODVIS and one to VISITA.PES_CODTXT.
            for (qsizetype c = 1; c < row.size(); ++c)
                if (row[c] != now.value()[c])
                    ++changes.moved[it.key() + u'.' + it.value().columns[c]];
        }
    }
    return changes;
}

// Turns the impact into the same shape as changesBetween: a Moved statement adds its rows under
// TABLE.COLUMN, and any other action adds them under the table. The duplicate's own record
// deletion is therefore counted under the kind's table, the same way its vanished row shows up in
// the dumps.
Changes changesOf(const UnificationImpact &impact)
{
    Changes changes;
    for (const DuplicateImpact &d : impact.duplicates) {
        for (const StatementImpact &s : d.statements) {
            // Statements that touch no row are skipped so they create no zero-valued keys. Such
            // keys would make Changes::operator== fail against dumps that could never produce
            // them.
            if (s.rows == 0)
                continue;
            if (s.action == ImpactAction::Moved)
                changes.moved[s.table + u'.' + s.column] += s.rows;
            else
                changes.deleted[s.table] += s.rows;
        }
    }
    return changes;
}

/// The id of the data module's transaction, as the server numbers it.
qint64 browsingTransactionId()
{
    // The query is bound to DM->Transaction itself, so the number read is the browsing
    // transaction's own and not that of a fresh one.
    db::Query q;
    q.setTransaction(&DM->Transaction);
    // Firebird's CURRENT_TRANSACTION. If the same number is read before and after a check, the
    // data module's transaction was not ended and restarted in between.
    q.setSql(QStringLiteral("SELECT CURRENT_TRANSACTION FROM RDB$DATABASE"));
    q.open();
    const qint64 id = q.field(0).value().toLongLong();
    q.close();
    return id;
}

// Counts through the browsing transaction's snapshot. In impactLeavesTheBrowsingAlone it still
// sees 1 PESHOSP row for person 23, while the impact, reading anew, sees 2.
qint64 browsingCount(const QString &sql)
{
    db::Query q;
    q.setTransaction(&DM->Transaction);
    q.setSql(sql);
    q.open();
    const qint64 n = q.field(0).value().toLongLong();
    q.close();
    return n;
}

/// The extra tables of the reference tests, their rows, and the column of another table's
/// records that a person column may refer to.
const QStringList PersonExtras = {
    "CREATE TABLE VENDEDOR (VEN_CODIGO INTEGER NOT NULL PRIMARY KEY)",
    "CREATE TABLE FIDELIDADE (FID_CODIGO INTEGER NOT NULL PRIMARY KEY, "
    "PES_CODIGO INTEGER REFERENCES PESSOA (PES_CODIGO))",
    "CREATE TABLE VISITA (VIS_CODIGO INTEGER NOT NULL PRIMARY KEY, PES_CODVIS INTEGER, PES_CODTXT VARCHAR(10), "
    "PES_CODDATA DATE, PES_CODVAL NUMERIC(9,2), PES_CODVEN INTEGER REFERENCES VENDEDOR (VEN_CODIGO), "
    "PES_CODDOBRO COMPUTED BY (PES_CODVIS * 2))",
    "CREATE TABLE CASCATA (CAS_CODIGO INTEGER NOT NULL PRIMARY KEY, "
    "PES_CODIGO INTEGER REFERENCES PESSOA (PES_CODIGO) ON DELETE CASCADE)",
    "CREATE TABLE ANULA (ANU_CODIGO INTEGER NOT NULL PRIMARY KEY, "
    "PES_CODIGO INTEGER REFERENCES PESSOA (PES_CODIGO) ON DELETE SET NULL)",
    "CREATE VIEW V_VISITA (VIS_CODIGO, PES_CODVIS) AS SELECT VIS_CODIGO, PES_CODVIS FROM VISITA",
    "ALTER TABLE PESSOA ADD PES_CODRESP INTEGER",
    "INSERT INTO VENDEDOR VALUES (23)",
    "INSERT INTO FIDELIDADE VALUES (1, 23)",
    "INSERT INTO FIDELIDADE VALUES (2, 15)",
    "INSERT INTO FIDELIDADE VALUES (3, 24)",
    "INSERT INTO FIDELIDADE VALUES (4, NULL)",
    "INSERT INTO VISITA (VIS_CODIGO, PES_CODVIS, PES_CODTXT, PES_CODVAL, PES_CODVEN) VALUES (1, 23, '23', 23, 23)",
    "INSERT INTO VISITA (VIS_CODIGO, PES_CODVIS, PES_CODTXT) VALUES (2, 30, 'ABC')",
    "INSERT INTO VISITA (VIS_CODIGO, PES_CODVIS, PES_CODTXT) VALUES (3, NULL, '024')",
    "INSERT INTO VISITA (VIS_CODIGO, PES_CODVIS, PES_CODTXT) VALUES (4, 24, '24')",
    "INSERT INTO CASCATA VALUES (1, 24)",
    "INSERT INTO ANULA VALUES (1, 23)",
    "INSERT INTO ANULA VALUES (2, 23)",
    "UPDATE PESSOA SET PES_CODRESP = 23 WHERE PES_CODIGO IN (25, 30)",
};

// The self-reference on PES_CODRESP and the unique key on PES_CNPJF give foreign keys that target
// PESSOA. CONTRATO's key points at the non-primary column. Duplicate 25 gets CNPJF '11.111', named
// once by contract 1 and once by person 30, giving "CONTRATO.CTR_CNPJ=1 fails" and
// "PESSOA.PES_CODRESP=1 fails". Contract 2's NULL is never counted.
const QStringList CompanyExtras = {
    "ALTER TABLE PESSOA ADD PES_CODRESP INTEGER",
    "ALTER TABLE PESSOA ADD CONSTRAINT FK_PESSOA_RESP FOREIGN KEY (PES_CODRESP) REFERENCES PESSOA (PES_CODIGO)",
    "ALTER TABLE PESSOA ADD CONSTRAINT UQ_PESSOA_CNPJF UNIQUE (PES_CNPJF)",
    "CREATE TABLE CONTRATO (CTR_CODIGO INTEGER NOT NULL PRIMARY KEY, "
    "CTR_CNPJ CHAR(18) REFERENCES PESSOA (PES_CNPJF))",
    "UPDATE PESSOA SET PES_CNPJF = '11.111' WHERE PES_CODIGO = 25",
    "INSERT INTO CONTRATO VALUES (1, '11.111')",
    "INSERT INTO CONTRATO VALUES (2, NULL)",
    "UPDATE PESSOA SET PES_CODRESP = 25 WHERE PES_CODIGO = 30",
};

// With duplicates {11, 12}: KIT rows hold 11 and 10, so only one names a duplicate through the
// foreign key. PRECO.PSV_CODIGO holds 12 and 11, giving 2. PSV_CODIGOTXT matches only '12', since
// 'X' and NULL match nothing. This is the expected "KIT=1 fails, PRECO.PSV_CODIGO=2,
// PSV_CODIGOTXT=1".
const QStringList ProductExtras = {
    "CREATE TABLE KIT (KIT_CODIGO INTEGER NOT NULL PRIMARY KEY, PSV_CODKIT INTEGER REFERENCES PRODSERV (PSV_CODIGO))",
    "CREATE TABLE PRECO (PRE_CODIGO INTEGER NOT NULL PRIMARY KEY, PSV_CODIGO INTEGER, PSV_CODIGOTXT CHAR(6))",
    "INSERT INTO KIT VALUES (1, 11)",
    "INSERT INTO KIT VALUES (2, 10)",
    "INSERT INTO PRECO VALUES (1, 12, '12')",
    "INSERT INTO PRECO VALUES (2, 11, 'X')",
    "INSERT INTO PRECO VALUES (3, 13, NULL)",
};

// With duplicates {7, 9}: HOSPEDE.NAC_CODIGO, a foreign key, holds 7 and 9, giving 2 fails.
// PASSAPORTE's CHAR column matches '7' only, since 'BR' and '11' are not duplicates. NAC_CODNAS
// holds 7 and 9 too, yet the expected list has no line for it.
const QStringList NationalityExtras = {
    "CREATE TABLE HOSPEDE (HOS_CODIGO INTEGER NOT NULL PRIMARY KEY, "
    "NAC_CODIGO INTEGER REFERENCES NACIONAL (NAC_CODIGO), NAC_CODNAS INTEGER)",
    "CREATE TABLE PASSAPORTE (PAS_CODIGO INTEGER NOT NULL PRIMARY KEY, NAC_CODIGO CHAR(3))",
    "INSERT INTO HOSPEDE VALUES (1, 7, 7)",
    "INSERT INTO HOSPEDE VALUES (2, 9, NULL)",
    "INSERT INTO HOSPEDE VALUES (3, 3, 9)",
    "INSERT INTO PASSAPORTE VALUES (1, '7')",
    "INSERT INTO PASSAPORTE VALUES (2, 'BR')",
    "INSERT INTO PASSAPORTE VALUES (3, '11')",
};

// One table referring to two kinds: CON_CODIGO counts for media (2 and 4 against duplicates {2, 6}
// gives 1) and NAC_CODIGO for nationalities (both rows hold 7, giving 2). Professions find nothing
// in it.
const QStringList MediaExtras = {
    "CREATE TABLE ORIGEM (ORI_CODIGO INTEGER NOT NULL PRIMARY KEY, CON_CODIGO INTEGER, NAC_CODIGO INTEGER)",
    "INSERT INTO ORIGEM VALUES (1, 2, 7)",
    "INSERT INTO ORIGEM VALUES (2, 4, 7)",
};

/// A fixture with the host data, the extra tables and settings, and a connected data module
/// showing the kind.
struct Scene {
    // The order matters: the schema is seeded and extended, then the settings are written, and
    // only then is the data module made. Its connection therefore meets the final tables and a
    // settings file already in place.
    explicit Scene(const QStringList &extras = {}, const QString &settings = {}, bool optionalTables = false)
        : db(options(optionalTables))
    {
        seedHostData(db);
        execAll(db, extras);
        if (!settings.isEmpty())
            writeReferenceSettings(db, settings);
        // Held by pointer so it can be made after the body's steps. As it is declared after db, it
        // is destroyed before the database it connects to.
        dm = std::make_unique<DataModuleScope>();
    }
    // Needed in the initializer list, because db is built before the constructor body runs.
    static TestDatabaseOptions options(bool optionalTables)
    {
        TestDatabaseOptions o;
        o.optionalTables = optionalTables;
        return o;
    }
    TestDatabase db;
    std::unique_ptr<DataModuleScope> dm;
};

} // namespace

// Lets MergeStatement be a column type of countQueries_data and be fetched with QFETCH.
Q_DECLARE_METATYPE(MergeStatement)

class ImpactTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // Qt Test runs each test once per row its _data slot adds, with init before and cleanup after
    // every run.
    void kindSetIsItsBuildersSet_data();
    void kindSetIsItsBuildersSet();
    void setsUnchangedWithoutMovedColumns_data();
    void setsUnchangedWithoutMovedColumns();
    void movedColumnsTakeTheSetsShape_data();
    void movedColumnsTakeTheSetsShape();
    void referenceSettingsEntries_data();
    void referenceSettingsEntries();
    void malformedEntryIsASettingsError_data();
    void malformedEntryIsASettingsError();

    void bareSchemaLeavesNothingUncovered_data();
    void bareSchemaLeavesNothingUncovered();
    void uncoveredReferences_data();
    void uncoveredReferences();
    void guardInTheRunsTransactionSeesTheCatalogueAsItIsNow();
    void runStopsWhenARowNamingADuplicateAppeared();
    void warningText();

    void countQueries_data();
    void countQueries();
    void impactEqualsWhatTheRunChanges_data();
    void impactEqualsWhatTheRunChanges();
    void impactLeavesTheBrowsingAlone_data();
    void impactLeavesTheBrowsingAlone();
    void lostConnectionIsAnErrorNotAnEmptyCheck_data();
    void lostConnectionIsAnErrorNotAnEmptyCheck();
    void refusedCountThroughTheServerIsAnError();
};

void ImpactTest::init()
{
    // Every test starts from the process state fixed at Clock.
    resetProcessState(Clock);
}

void ImpactTest::cleanup()
{
    // Ends the process state init set up, so no state carries over into the next test.
    endProcessState();
}

void ImpactTest::kindSetIsItsBuildersSet_data()
{
    QTest::addColumn<int>("choice");
    // One row per kind, choices 0 to 5, named by the kind. The test data assumes kinds() holds at
    // least six entries in this order.
    for (int choice = 0; choice < 6; ++choice)
        QTest::newRow(qPrintable(kinds().at(choice).name)) << choice;
}

void ImpactTest::kindSetIsItsBuildersSet()
{
    QFETCH(int, choice);
    const KindOfRecord &k = kinds().at(choice);
    // With the optional tables present and no settings, so the configured set has nothing to add
    // to the builder's.
    Scene scene({}, {}, true);

    // The kind's set is the set of its builder, with the kind's own table and column prefix.
    MergeStatements fromBuilder;
    // Person kinds use the person builder over the database. Choice 4 uses the product builder.
    // Every other kind uses the lookup builder, with the first three characters of its description
    // field as the column prefix.
    if (k.persons())
        fromBuilder = BuildPersonMergeStatements(DM->BD, 15, 23);
    else if (choice == 4)
        fromBuilder = BuildProductMergeStatements(15, 23);
    else
        fromBuilder = BuildLookupMergeStatements(k.table, k.descriptionField.left(3), 15, 23);
    // Both the kind's plain set and its configured set must equal the builder's, text for text.
    QCOMPARE(StatementTexts(BuildMergeStatements(DM->BD, k, 15, 23)), StatementTexts(fromBuilder));
    QCOMPARE(StatementTexts(BuildConfiguredMergeStatements(DM->BD, k, 15, 23)), StatementTexts(fromBuilder));
}

void ImpactTest::setsUnchangedWithoutMovedColumns_data()
{
    QTest::addColumn<QString>("settings");
    QTest::newRow("no section") << QString();
    QTest::newRow("empty section") << QStringLiteral("[REFERENCIAS]\r\nIGNORAR=\r\nMOVER=\r\n");
    QTest::newRow("ignored columns only") << QStringLiteral("[REFERENCIAS]\r\nIGNORAR=VISITA.PES_CODVIS\r\n");
    // Entries that are no uncovered reference of any of the three kinds built below.
    QTest::newRow("entries of no kind") << QStringLiteral(
        "[REFERENCIAS]\r\nMOVER=PESHOSP.PES_CODIGO, NADA.PES_CODX, CFG.MDA_CODIGO, LANCCON.PSV_CODIGO\r\n");
}

void ImpactTest::setsUnchangedWithoutMovedColumns()
{
    QFETCH(QString, settings);
    // VISITA exists so that "ignored columns only" names a real table. It is still no reason to
    // add a statement, because IGNORAR never adds one.
    Scene scene({"CREATE TABLE VISITA (VIS_CODIGO INTEGER NOT NULL PRIMARY KEY, PES_CODVIS INTEGER)"}, settings);

    const StatementList persons = StatementTexts(BuildConfiguredMergeStatements(DM->BD, kinds().at(0), 15, 23));
    // Indexes 15 and 16 mark where the person set's updates end and its deletes begin. Moved
    // columns go in at 16 (see movedColumnsTakeTheSetsShape_data).
    QCOMPARE(persons.size(), 19);
    QCOMPARE(persons.at(15), QStringLiteral("update GRUPO set pes_codigo = 15 where pes_codigo = 23;"));
    QCOMPARE(persons.at(16), QStringLiteral("delete from COMISPES where pes_codigo = 23;"));
    QCOMPARE(persons, StatementTexts(BuildPersonMergeStatements(DM->BD, 15, 23)));

    const StatementList products = StatementTexts(BuildConfiguredMergeStatements(DM->BD, kinds().at(4), 15, 23));
    // Likewise the product set's last update is at 9 and its first delete at 10.
    // LANCCON.PSV_CODIGO, listed under MOVER in "entries of no kind", is already the update at 9.
    QCOMPARE(products.size(), 13);
    QCOMPARE(products.at(9), QStringLiteral("UPDATE LANCCON SET PSV_CODIGO = 15 WHERE PSV_CODIGO = 23;"));
    QCOMPARE(products.at(10), QStringLiteral("DELETE FROM FICHATEC WHERE PSV_CODORI = 23;"));
    QCOMPARE(products, StatementTexts(BuildProductMergeStatements(15, 23)));

    // Lookup values are written quoted, as '3' and '7', even though the codes are numbers. The two
    // updates end at index 1, so moved columns go in at 2.
    QCOMPARE(StatementTexts(BuildConfiguredMergeStatements(DM->BD, kinds().at(3), 3, 7)),
             (QStringList{"update pessoa set NAC_CODIGO = '3' where NAC_CODIGO = '7';",
                          "update CFG set NAC_CODIGO = '3' where NAC_CODIGO = '7';",
                          "delete from NACIONAL where NAC_CODIGO = '7';"}));
}

void ImpactTest::movedColumnsTakeTheSetsShape_data()
{
    // Each row names a kind, whether the optional tables exist, where the added statements go, and
    // the statements themselves. The table keeps the spelling of the first MOVER entry naming it,
    // such as "Visita" or "hospede". The column takes the casing of the set's own statements, and
    // lookup values are quoted.
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("optionalTables");
    QTest::addColumn<int>("at");
    QTest::addColumn<QStringList>("added");

    // One list serves every kind: each takes the entries that name its own uncovered references.
    QTest::newRow("persons") << 0 << false << 16
                             << QStringList{"update Visita set pes_codvis = 15 where pes_codvis = 23;",
                                            "update VISITA set pes_codtxt = '15' where pes_codtxt = '23';",
                                            "update PESSOA set pes_codresp = 15 where pes_codresp = 23;"};
    // The optional tables bring three more statements before the deletes, so the same three
    // additions move from 16 to 19.
    QTest::newRow("persons, optional tables") << 0 << true << 19
                                              << QStringList{"update Visita set pes_codvis = 15 where pes_codvis = 23;",
                                                             "update VISITA set pes_codtxt = '15' where pes_codtxt = '23';",
                                                             "update PESSOA set pes_codresp = 15 where pes_codresp = 23;"};
    // Companies share PESSOA, so they take the same three person entries at the same place.
    QTest::newRow("companies") << 1 << false << 16
                               << QStringList{"update Visita set pes_codvis = 15 where pes_codvis = 23;",
                                              "update VISITA set pes_codtxt = '15' where pes_codtxt = '23';",
                                              "update PESSOA set pes_codresp = 15 where pes_codresp = 23;"};
    // Additions follow the order of the MOVER list, so PRECO comes before KIT. LANCCON stays out
    // because the set already updates it.
    QTest::newRow("products") << 4 << false << 10
                              << QStringList{"UPDATE PRECO SET PSV_CODIGO = 15 WHERE PSV_CODIGO = 23;",
                                             "UPDATE KIT SET PSV_CODKIT = 15 WHERE PSV_CODKIT = 23;"};
    // HOSPEDE and PASSAPORTE go right after the two updates at 0 and 1, as PESSOA and CFG, before
    // the NACIONAL delete.
    QTest::newRow("nationalities") << 3 << false << 2
                                   << QStringList{"update hospede set NAC_CODIGO = '15' where NAC_CODIGO = '23';",
                                                  "update Passaporte set NAC_CODIGO = '15' where NAC_CODIGO = '23';"};
    // The media set has a single update, so ORIGEM goes in at 1.
    QTest::newRow("media") << 2 << false << 1
                           << QStringList{"update ORIGEM set CON_CODIGO = '15' where CON_CODIGO = '23';"};
    // No entry names a profession column, so the set equals the plain one.
    QTest::newRow("professions") << 5 << false << 2 << QStringList{};
}

void ImpactTest::movedColumnsTakeTheSetsShape()
{
    QFETCH(int, choice);
    QFETCH(bool, optionalTables);
    QFETCH(int, at);
    QFETCH(QStringList, added);
    const KindOfRecord &k = kinds().at(choice);
    // The settings mix every kind's entries, repeat VISITA.PES_CODVIS in another casing, and name
    // PESHOSP.PES_CODIGO, which the person set already covers, and NADA, which is no table. None
    // of these adds a statement twice or at all.
    Scene scene({"CREATE TABLE VISITA (VIS_CODIGO INTEGER NOT NULL PRIMARY KEY, PES_CODVIS INTEGER, "
                 "PES_CODTXT VARCHAR(10))",
                 "ALTER TABLE PESSOA ADD PES_CODRESP INTEGER",
                 "CREATE TABLE KIT (KIT_CODIGO INTEGER NOT NULL PRIMARY KEY, "
                 "PSV_CODKIT INTEGER REFERENCES PRODSERV (PSV_CODIGO))",
                 "CREATE TABLE PRECO (PRE_CODIGO INTEGER NOT NULL PRIMARY KEY, PSV_CODIGO INTEGER)",
                 "CREATE TABLE HOSPEDE (HOS_CODIGO INTEGER NOT NULL PRIMARY KEY, "
                 "NAC_CODIGO INTEGER REFERENCES NACIONAL (NAC_CODIGO))",
                 "CREATE TABLE PASSAPORTE (PAS_CODIGO INTEGER NOT NULL PRIMARY KEY, NAC_CODIGO CHAR(3))",
                 "CREATE TABLE ORIGEM (ORI_CODIGO INTEGER NOT NULL PRIMARY KEY, CON_CODIGO INTEGER)"},
                QStringLiteral("[REFERENCIAS]\r\nMOVER=Visita.Pes_CodVis, VISITA.PES_CODTXT, PESHOSP.PES_CODIGO, "
                               "NADA.PES_CODX, preco.psv_codigo, hospede.nac_codigo, PESSOA.PES_CODRESP, "
                               "Passaporte.Nac_Codigo, VISITA.PES_CODVIS, ORIGEM.CON_CODIGO, KIT.PSV_CODKIT\r\n"),
                optionalTables);

    // The expected list is the plain set, given an explicit empty fourth argument, with the
    // additions inserted one after another from index at.
    StatementList expected = StatementTexts(BuildMergeStatements(DM->BD, k, 15, 23, {}));
    for (qsizetype i = 0; i < added.size(); ++i)
        expected.insert(at + i, added.at(i));

    const MergeStatements built = BuildConfiguredMergeStatements(DM->BD, k, 15, 23);
    QCOMPARE(StatementTexts(built), expected);
    // Right after the set's last update, right before the deletes that follow it.
    if (!added.isEmpty()) {
        // The statement before the first addition is an update, and the one after the last
        // addition is not. This places the moved columns between the updates and the deletes.
        QVERIFY(built.at(at - 1).update());
        QVERIFY(!built.at(at + added.size()).update());
    }
}

void ImpactTest::referenceSettingsEntries_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("entries");

    // Entries become "TABLE|COLUMN" to show where the dot split each one.
    QTest::newRow("one") << "VISITA.PES_CODVIS" << QStringList{"VISITA|PES_CODVIS"};
    // Blanks around pieces are trimmed and empty pieces between commas are dropped. Case is kept
    // as written, and '_', '$' and digits after the first character are accepted.
    QTest::newRow("blanks and empty pieces") << " a.b ,, Tab_1.Col$2 ," << QStringList{"a|b", "Tab_1|Col$2"};
    // Quotes around the whole value are removed before splitting.
    QTest::newRow("quoted whole value") << "\"A.B, C.D\"" << QStringList{"A|B", "C|D"};
    QTest::newRow("empty") << "" << QStringList{};
    // A 31-character table name is accepted. The 37-character one in
    // malformedEntryIsASettingsError_data is refused.
    QTest::newRow("31 characters") << QString(31, u'T') + ".C" << QStringList{QString(31, u'T') + "|C"};
}

void ImpactTest::referenceSettingsEntries()
{
    QFETCH(QString, value);
    QFETCH(QStringList, entries);
    TestDatabase db;
    // The same value goes into both lists, so one parse checks both.
    writeReferenceSettings(db, QStringLiteral("[REFERENCIAS]\r\nIGNORAR=%1\r\nMOVER=%1\r\n").arg(value));
    const ReferenceSettings settings = LoadReferenceSettings();
    QStringList ignored;
    for (const SettingsColumn &c : settings.ignored)
        ignored << c.table + u'|' + c.column;
    QCOMPARE(ignored, entries);
    // MOVER is read exactly as IGNORAR is.
    QCOMPARE(settings.moved, settings.ignored);
}

void ImpactTest::malformedEntryIsASettingsError_data()
{
    QTest::addColumn<QString>("entry");

    // Each entry is refused for one reason: a missing dot or empty part, a leading digit, a second
    // dot, a blank, a semicolon, quotes, a 37-character table name, or a non-ASCII letter.
    for (const QString &bad : {QStringLiteral("PESSOA"), QStringLiteral("PESSOA."), QStringLiteral(".PES_CODIGO"),
                               QStringLiteral("1ABC.PES_CODIGO"), QStringLiteral("A.B.C"), QStringLiteral("A B.C"),
                               QStringLiteral("A.B;DROP TABLE X"), QStringLiteral("A.\"B\""),
                               QStringLiteral("SEGREDO") + QString(30, u'X') + QStringLiteral(".C"),
                               QStringLiteral("T.Ç")})
        QTest::newRow(qPrintable(bad)) << bad;
    // A list the reader would cut might lose the end of a name and still look well formed.
    QStringList many;
    // Valid entries are added until the joined list reaches 2100 characters. Only its length can
    // make it fail.
    for (int i = 0; many.join(u',').size() < 2100; ++i)
        many << QStringLiteral("TABELA%1.PES_CODIGO").arg(i);
    QTest::newRow("too long") << many.join(u',');
}

void ImpactTest::malformedEntryIsASettingsError()
{
    QFETCH(QString, entry);
    // A connected data module, so that the readers below have DM->BD to build and check with.
    Scene scene;
    // The message must name the file as the platform writes its path, hence the native separators.
    const QString file = QDir::toNativeSeparators(OwnSettingsFilePath());

    // Every reader of the section refuses it, whichever of the two lists holds the entry.
    const QList<std::pair<QString, std::function<QString()>>> readers = {
        {"settings", [] { LoadReferenceSettings(); return QString(); }},
        {"person set", [] { BuildConfiguredMergeStatements(DM->BD, kinds().at(0), 15, 23); return QString(); }},
        {"product set", [] { BuildConfiguredMergeStatements(DM->BD, kinds().at(4), 15, 23); return QString(); }},
        {"guard", [] { UnmovedReferences(DM->BD, kinds().at(0), {23}); return QString(); }},
        {"impact",
         [] { return ComputeImpact(DM->BD, {kinds().at(0), key("PESSOA", 15), {key("PESSOA", 23)}}).error; }},
    };
    // Each bad entry is tried in both lists. Between the two passes the settings file is
    // rewritten.
    for (const QString &listKey : {QStringLiteral("IGNORAR"), QStringLiteral("MOVER")}) {
        // A valid entry comes first, so the bad one is not the first piece read. That first valid
        // piece must not appear in the message either.
        const QString value = QStringLiteral("PESHOSP.PES_CODIGO, ") + entry;
        writeReferenceSettings(scene.db, QStringLiteral("[REFERENCIAS]\r\n%1=%2\r\n").arg(listKey, value));
        for (const auto &[name, read] : readers) {
            QString message;
            // A reader either throws SettingsError or, for the impact, returns its error text. A
            // reader that returns an empty string fails the file-name check below.
            try {
                message = read();
            } catch (const SettingsError &e) {
                message = e.message();
            }
            const QString where = listKey + u' ' + name + QStringLiteral(": ") + message;
            // The message has to point to the settings file and to the exact section and key.
            QVERIFY2(message.contains(file), qPrintable(where));
            QVERIFY2(message.contains(QStringLiteral("[REFERENCIAS] ") + listKey), qPrintable(where));
            // The file holds the database password: no value of it is ever repeated.
            for (const QString &piece : value.split(u','))
                QVERIFY2(!message.contains(piece.trimmed()), qPrintable(where));
        }
    }
}

// ---- References the sets do not cover ------------------------------------------------------

void ImpactTest::bareSchemaLeavesNothingUncovered_data()
{
    // Twelve rows: each kind with and without the optional tables.
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("optionalTables");
    for (int choice = 0; choice < 6; ++choice) {
        QTest::newRow(qPrintable(kinds().at(choice).name)) << choice << false;
        QTest::newRow(qPrintable(kinds().at(choice).name + ", optional tables")) << choice << true;
    }
}

void ImpactTest::bareSchemaLeavesNothingUncovered()
{
    QFETCH(int, choice);
    QFETCH(bool, optionalTables);
    Scene scene({}, {}, optionalTables);
    const KindOfRecord &k = kinds().at(choice);

    // Every reference of the host schema is a foreign key the set covers.
    QList<ReferenceColumn> references;
    // Read in a transaction of its own on the same connection.
    db::ReadInOwnTransaction(DM->BD, [&](db::Transaction &t) { references = FindReferenceColumns(k, t); });
    // An empty list would make the loop below prove nothing.
    QVERIFY(!references.isEmpty());
    // Set of columns named by the configured set's statements. Each reference found must be among
    // them.
    const QSet<QString> touched = TouchedColumns(BuildConfiguredMergeStatements(DM->BD, k, 15, 23));
    for (const ReferenceColumn &r : references) {
        QVERIFY2(r.foreignKey(), qPrintable(r.name()));
        QVERIFY2(touched.contains(r.name()), qPrintable(r.name()));
    }
    QList<UncoveredReference> uncovered;
    // With no extra table, neither the finder nor the guard reports anything for duplicates 23, 24
    // and 25.
    db::ReadInOwnTransaction(DM->BD, [&](db::Transaction &t) { uncovered = FindUncoveredReferences(k, {23, 24, 25}, t); });
    QCOMPARE(described(uncovered), QStringList{});
    QCOMPARE(described(UnmovedReferences(DM->BD, k, {23, 24, 25})), QStringList{});
}

void ImpactTest::uncoveredReferences_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QStringList>("extras");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QList<int>>("duplicates");
    QTest::addColumn<QStringList>("expected");

    // With duplicates {23, 24}: ANULA holds 23 twice and CASCATA holds 24 once. FIDELIDADE holds
    // 23 and 24, while 15 and NULL do not count. PES_CODRESP is 23 for persons 25 and 30.
    // PES_CODTXT matches '23' and '24' but not '024' or 'ABC'. The date, numeric, computed and
    // VENDEDOR-keyed columns, and the view, give no line even though some hold 23.
    QTest::newRow("persons") << 0 << PersonExtras << QString() << QList<int>{23, 24}
                             << QStringList{"ANULA.PES_CODIGO=2 cleared", "CASCATA.PES_CODIGO=1 cascades",
                                            "FIDELIDADE.PES_CODIGO=2 fails", "PESSOA.PES_CODRESP=2 dangling",
                                            "VISITA.PES_CODTXT=2 dangling", "VISITA.PES_CODVIS=2 dangling"};
    // IGNORAR takes out a column found by its name, never a foreign key; MOVER takes out what
    // the run then moves; entries for other kinds change nothing here.
    QTest::newRow("persons, settings")
        << 0 << PersonExtras
        << QStringLiteral("[REFERENCIAS]\r\nIGNORAR=visita.pes_codtxt, FIDELIDADE.PES_CODIGO, CASCATA.PES_CODIGO\r\n"
                          "MOVER=VISITA.PES_CODVIS, HOSPEDE.NAC_CODIGO\r\n")
        << QList<int>{23, 24}
        << QStringList{"ANULA.PES_CODIGO=2 cleared", "CASCATA.PES_CODIGO=1 cascades", "FIDELIDADE.PES_CODIGO=2 fails",
                       "PESSOA.PES_CODRESP=2 dangling"};
    // No row names 25, yet every reference is still listed with 0. The guard drops those.
    QTest::newRow("persons, none named") << 0 << PersonExtras << QString() << QList<int>{25}
                                         << QStringList{"ANULA.PES_CODIGO=0 cleared", "CASCATA.PES_CODIGO=0 cascades",
                                                        "FIDELIDADE.PES_CODIGO=0 fails",
                                                        "PESSOA.PES_CODRESP=0 dangling", "VISITA.PES_CODTXT=0 dangling",
                                                        "VISITA.PES_CODVIS=0 dangling"};
    // Two fails from foreign keys that point at PESSOA: one at its own table, one at a column
    // other than the code.
    QTest::newRow("companies, self-reference and a key on another column")
        << 1 << CompanyExtras << QString() << QList<int>{25}
        << QStringList{"CONTRATO.CTR_CNPJ=1 fails", "PESSOA.PES_CODRESP=1 fails"};
    QTest::newRow("products") << 4 << ProductExtras << QString() << QList<int>{11, 12}
                              << QStringList{"KIT.PSV_CODKIT=1 fails", "PRECO.PSV_CODIGO=2 dangling",
                                             "PRECO.PSV_CODIGOTXT=1 dangling"};
    // IGNORAR takes out the text column, which has no foreign key. MOVER takes out KIT, whose rows
    // the run will update.
    QTest::newRow("products, settings") << 4 << ProductExtras
                                        << QStringLiteral("[REFERENCIAS]\r\nIGNORAR=PRECO.PSV_CODIGOTXT\r\n"
                                                          "MOVER=KIT.PSV_CODKIT\r\n")
                                        << QList<int>{11, 12} << QStringList{"PRECO.PSV_CODIGO=2 dangling"};
    QTest::newRow("nationalities") << 3 << NationalityExtras << QString() << QList<int>{7, 9}
                                   << QStringList{"HOSPEDE.NAC_CODIGO=2 fails", "PASSAPORTE.NAC_CODIGO=1 dangling"};
    QTest::newRow("media") << 2 << MediaExtras << QString() << QList<int>{2, 6}
                           << QStringList{"ORIGEM.CON_CODIGO=1 dangling"};
    // The same table as "media", seen from the nationality kind.
    QTest::newRow("nationalities of the media table") << 3 << MediaExtras << QString() << QList<int>{7}
                                                      << QStringList{"ORIGEM.NAC_CODIGO=2 dangling"};
    QTest::newRow("professions") << 5 << MediaExtras << QString() << QList<int>{2, 3} << QStringList{};
}

void ImpactTest::uncoveredReferences()
{
    QFETCH(int, choice);
    QFETCH(QStringList, extras);
    QFETCH(QString, settings);
    QFETCH(QList<int>, duplicates);
    QFETCH(QStringList, expected);
    Scene scene(extras, settings);
    const KindOfRecord &k = kinds().at(choice);
    // The finder and the guard take qint32 codes.
    const QList<qint32> codes(duplicates.cbegin(), duplicates.cend());

    QList<UncoveredReference> uncovered;
    db::ReadInOwnTransaction(DM->BD, [&](db::Transaction &t) { uncovered = FindUncoveredReferences(k, codes, t); });
    QCOMPARE(described(uncovered), expected);

    // The guard keeps those that name a duplicate.
    QStringList naming;
    // The guard keeps only references with at least one row. In "persons, none named" every line
    // reads "=0 ", so the guard must return nothing.
    for (const QString &line : expected)
        if (!line.contains(QStringLiteral("=0 ")))
            naming << line;
    QCOMPARE(described(UnmovedReferences(DM->BD, k, codes)), naming);
}

void ImpactTest::guardInTheRunsTransactionSeesTheCatalogueAsItIsNow()
{
    Scene scene;
    selectKind(kinds().at(0));
    const KindOfRecord &persons = kinds().at(0);
    // Before anything changes, the guard finds nothing for 23.
    QCOMPARE(described(UnmovedReferences(DM->BD, persons, {23})), QStringList{});

    // As the run does: the browsing transaction ended, one of the run's own started.
    DM->QPessoa.close();
    DM->Transaction.commit();
    // Read-committed sees what others commit while it is open, so the new table and row are
    // visible to this transaction.
    DM->Transaction.setIsolation(db::Isolation::ReadCommittedWait);
    DM->Transaction.start();
    // A table made, and a row naming the duplicate written, by someone else meanwhile.
    execAll(scene.db, {"CREATE TABLE VISITA (VIS_CODIGO INTEGER NOT NULL PRIMARY KEY, PES_CODVIS INTEGER)",
                       "INSERT INTO VISITA VALUES (1, 23)"});

    // The overload that takes a transaction answers within the caller's transaction and sees the
    // catalogue as it is now.
    QCOMPARE(described(UnmovedReferences(persons, {23}, DM->Transaction)), QStringList{"VISITA.PES_CODVIS=1 dangling"});
    // The caller's transaction is the caller's to end.
    QVERIFY(DM->Transaction.active());
    DM->Transaction.rollback();
    // The default isolation is restored before the overload that reads through DM->BD is tried.
    DM->Transaction.setIsolation(db::Isolation::ServerDefault);
    QCOMPARE(described(UnmovedReferences(DM->BD, persons, {23})), QStringList{"VISITA.PES_CODVIS=1 dangling"});
    scene.db.exec(QStringLiteral("DELETE FROM VISITA"));
    // Once no row names 23, the guard reports nothing, even though VISITA still exists.
    QCOMPARE(described(UnmovedReferences(DM->BD, persons, {23})), QStringList{});
}

void ImpactTest::runStopsWhenARowNamingADuplicateAppeared()
{
    // The window found nothing uncovered; a row naming the duplicate was written afterwards, in
    // a column without a foreign key: the run must not leave it naming a deleted person.
    Scene scene({"CREATE TABLE VISITA (VIS_CODIGO INTEGER NOT NULL PRIMARY KEY, PES_CODVIS INTEGER)"});
    selectKind(kinds().at(0));
    // At the time the window would check, nothing names 23 outside the set.
    QCOMPARE(described(UnmovedReferences(DM->BD, kinds().at(0), {23})), QStringList{});
    scene.db.exec(QStringLiteral("INSERT INTO VISITA VALUES (1, 23)"));

    // Taken after the insert, so any difference afterwards is the run's doing.
    const Dump before = dumpDatabase(scene.db);
    const Outcome refused =
        UnifyAsTheWindowDoes(kinds().at(0), key(QStringLiteral("PESSOA"), 15), keys(QStringLiteral("PESSOA"), {23}));
    // The run is refused with one reason that names the column and its row count.
    QCOMPARE(refused.ending, Ending::Refused);
    QCOMPARE(refused.reasons, QStringList{QStringLiteral("VISITA.PES_CODVIS ainda cita um registro duplicado em 1 "
                                                         "registro(s), e a unificação não atualiza essa coluna")});
    // Nothing in the database changed.
    QVERIFY(changesBetween(before, dumpDatabase(scene.db)) == Changes{});
    // The log directory holds only unificacao.log, and no other file.
    QCOMPARE(QDir(scene.db.logDir()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("unificacao.log")});

    // Once the column is declared as not a reference, the same marks unify.
    writeReferenceSettings(scene.db, QStringLiteral("[REFERENCIAS]\r\nIGNORAR=VISITA.PES_CODVIS\r\n"));
    // With the column under IGNORAR, the same marks go through.
    QVERIFY(UnifyAsTheWindowDoes(kinds().at(0), key(QStringLiteral("PESSOA"), 15), keys(QStringLiteral("PESSOA"), {23}))
                .done());
}

void ImpactTest::warningText()
{
    // Only the fields the text uses are filled.
    ReferenceColumn visita;
    visita.table = QStringLiteral("VISITA");
    visita.columns = {QStringLiteral("PES_CODVIS")};
    ReferenceColumn contrato;
    contrato.table = QStringLiteral("CONTRATO");
    // A multi-column reference is shown as its columns joined with '+'. Its constraint name does
    // not appear in the text.
    contrato.columns = {QStringLiteral("CTR_CNPJ"), QStringLiteral("CTR_TIPO")};
    contrato.constraintName = QStringLiteral("FK_CONTRATO");
    QCOMPARE(UncoveredReferencesCaption, QStringLiteral("Referências não cobertas"));
    // References are listed in the order given, one line each, with their row counts.
    QCOMPARE(UncoveredReferencesText({{visita, 1}, {contrato, 12}}),
             QStringLiteral("Os registros marcados como DUPLICIDADE ainda são citados em colunas que a unificação "
                            "não atualiza:\n\n"
                            "VISITA.PES_CODVIS: 1 registro(s)\n"
                            "CONTRATO.CTR_CNPJ+CTR_TIPO: 12 registro(s)\n\n"
                            "Nenhum registro foi unificado. Essas colunas precisam ser incluídas na seção "
                            "[REFERENCIAS] do arquivo unificacao.ini (MOVER ou IGNORAR) antes da unificação."));
}

// ---- The impact ----------------------------------------------------------------------------

void ImpactTest::countQueries_data()
{
    QTest::addColumn<MergeStatement>("statement");
    QTest::addColumn<MergeStatements>("earlier");
    QTest::addColumn<QString>("expected");

    using A = StatementAction;
    using S = StatementSetKind;
    // Person-set statements compare the code unquoted, and the table and column keep their
    // spelling.
    QTest::newRow("person update") << MergeStatement{S::Person, A::Move, "PESHOSP", "pes_codigo", 15, 23, false}
                                   << MergeStatements{} << "select count(*) from PESHOSP where pes_codigo = 23";
    // Lookup statements quote the value. The table comes out in upper case while the column keeps
    // its spelling.
    QTest::newRow("lookup update") << MergeStatement{S::Lookup, A::Move, "pessoa", "NAC_CODIGO", 3, 7, true}
                                   << MergeStatements{} << "select count(*) from PESSOA where NAC_CODIGO = '7'";
    // Deleting the record counts rows of the kind's own table. Codes are used as given, even
    // negative ones, and quoted.
    QTest::newRow("lookup delete") << MergeStatement{S::Lookup, A::DeleteRecord, "NACIONAL", "NAC_CODIGO", 3, -7, true}
                                   << MergeStatements{} << "select count(*) from NACIONAL where NAC_CODIGO = '-7'";
    // Rows an earlier delete of the same table already removed are excluded. "is not true" keeps
    // rows where the earlier column is NULL, since a NULL comparison is neither true nor false. So
    // a row holding 11 in PSV_CODORI and 12 in PSV_CODFTC is not counted again.
    QTest::newRow("after deletes of the table")
        << MergeStatement{S::Product, A::DeleteRows, "FICHATEC", "PSV_CODFTC", 10, 12, false}
        << MergeStatements{{S::Product, A::DeleteRows, "FICHATEC", "PSV_CODORI", 10, 11, false},
                           {S::Product, A::DeleteRows, "FICHATEC", "PSV_CODFTC", 10, 11, false}}
        << "select count(*) from FICHATEC where PSV_CODFTC = 12 and (PSV_CODORI = 11) is not true"
           " and (PSV_CODFTC = 11) is not true";
}

void ImpactTest::countQueries()
{
    QFETCH(MergeStatement, statement);
    QFETCH(MergeStatements, earlier);
    QFETCH(QString, expected);
    // Only the text is compared, so spacing and casing matter.
    QCOMPARE(CountQuery(statement, earlier), expected);
}

void ImpactTest::impactEqualsWhatTheRunChanges_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("principal");
    QTest::addColumn<QList<int>>("duplicates");
    QTest::addColumn<QStringList>("extras");
    QTest::addColumn<QString>("settings");

    // Worked through: VISITA row 1 moves in both columns. Row 2 moves only PES_CODVIS, since
    // 'NADA' is no code. Row 3 moves only PES_CODTXT. Person 30 moves PES_CODRESP. The impact must
    // count exactly VISITA.PES_CODVIS=2, PES_CODTXT=2 and PESSOA.PES_CODRESP=1, besides the
    // covered columns.
    QTest::newRow("clients") << 0 << 15 << QList<int>{23, 24}
                             << QStringList{"CREATE TABLE VISITA (VIS_CODIGO INTEGER NOT NULL PRIMARY KEY, "
                                            "PES_CODVIS INTEGER, PES_CODTXT CHAR(8))",
                                            "INSERT INTO VISITA VALUES (1, 23, '23')",
                                            "INSERT INTO VISITA VALUES (2, 24, 'NADA')",
                                            "INSERT INTO VISITA VALUES (3, 30, '24')",
                                            "ALTER TABLE PESSOA ADD PES_CODRESP INTEGER",
                                            "UPDATE PESSOA SET PES_CODRESP = 24 WHERE PES_CODIGO = 30"}
                             << QStringLiteral("[REFERENCIAS]\r\nMOVER=VISITA.PES_CODVIS, visita.pes_codtxt, "
                                               "PESSOA.PES_CODRESP\r\n");
    // The companies row has no extras and no settings: only the host data's foreign keys move.
    QTest::newRow("companies") << 1 << 23 << QList<int>{25} << QStringList{} << QString();
    QTest::newRow("media") << 2 << 1 << QList<int>{2, 6} << QStringList{} << QString();
    // PASSAPORTE holds '7' and '9', which move, and 'BR', which stays.
    QTest::newRow("nationalities") << 3 << 3 << QList<int>{7, 9}
                                   << QStringList{"CREATE TABLE PASSAPORTE (PAS_CODIGO INTEGER NOT NULL PRIMARY KEY, "
                                                  "NAC_CODIGO CHAR(3))",
                                                  "INSERT INTO PASSAPORTE VALUES (1, '7')",
                                                  "INSERT INTO PASSAPORTE VALUES (2, 'BR')",
                                                  "INSERT INTO PASSAPORTE VALUES (3, '9')"}
                                   << QStringLiteral("[REFERENCIAS]\r\nMOVER=PASSAPORTE.NAC_CODIGO\r\n");
    // FICHATEC rows naming duplicates in both columns: the second delete finds them gone.
    QTest::newRow("products") << 4 << 10 << QList<int>{11, 12}
                              << QStringList{"INSERT INTO FICHATEC (FTC_CODIGO, PSV_CODORI, PSV_CODFTC) VALUES (90, 11, 11)",
                                             "INSERT INTO FICHATEC (FTC_CODIGO, PSV_CODORI, PSV_CODFTC) VALUES (91, 12, 11)",
                                             "CREATE TABLE KIT (KIT_CODIGO INTEGER NOT NULL PRIMARY KEY, "
                                             "PSV_CODKIT INTEGER REFERENCES PRODSERV (PSV_CODIGO))",
                                             "INSERT INTO KIT VALUES (1, 11)",
                                             "INSERT INTO KIT VALUES (2, 12)"}
                              << QStringLiteral("[REFERENCIAS]\r\nMOVER=KIT.PSV_CODKIT\r\n");
    // Professions, also without extras, still delete two records, and the impact must count what
    // those deletes change.
    QTest::newRow("professions") << 5 << 1 << QList<int>{2, 3} << QStringList{} << QString();
}

void ImpactTest::impactEqualsWhatTheRunChanges()
{
    QFETCH(int, choice);
    QFETCH(int, principal);
    QFETCH(QList<int>, duplicates);
    QFETCH(QStringList, extras);
    QFETCH(QString, settings);
    const KindOfRecord &k = kinds().at(choice);
    // The optional tables are present, so their statements are counted too.
    Scene scene(extras, settings, true);
    // The window's current kind has to match the kind being unified.
    selectKind(kinds().at(choice));

    // The impact is computed before the run, against the same database the run will change.
    const UnificationImpact impact = ComputeImpact(DM->BD, {k, key(k.table, principal), keys(k.table, duplicates)});
    QVERIFY2(impact.ok(), qPrintable(impact.error));
    // One entry per duplicate, in the order the marks were given.
    QCOMPARE(impact.duplicates.size(), duplicates.size());
    QCOMPARE(impact.principalKey, key(k.table, principal));
    QCOMPARE(impact.kindText, k.choiceText);
    QCOMPARE(described(impact.uncovered), QStringList{});
    for (qsizetype i = 0; i < duplicates.size(); ++i) {
        QCOMPARE(impact.duplicates[i].code, duplicates[i]);
        QCOMPARE(impact.duplicates[i].key, key(k.table, duplicates[i]));
        QStringList statements;
        for (const StatementImpact &s : impact.duplicates[i].statements)
            statements << s.statement;
        // The impact lists the configured set's statements for each duplicate, with nothing added
        // or left out.
        QCOMPARE(statements, StatementTexts(BuildConfiguredMergeStatements(DM->BD, k, principal, duplicates[i])));
        // Each duplicate's last statement deletes its record, and it counts exactly that one row.
        QCOMPARE(impact.duplicates[i].statements.last().action, ImpactAction::RecordDeleted);
        QCOMPARE(impact.duplicates[i].statements.last().rows, qint64(1));
    }

    const Dump before = dumpDatabase(scene.db);
    const Outcome outcome = UnifyAsTheWindowDoes(k, key(k.table, principal), keys(k.table, duplicates));
    QVERIFY2(outcome.done(), qPrintable(outcome.reason()));
    QVERIFY(outcome.warnings.isEmpty());
    // What the run changed, measured from the dumps, must equal what the impact counted, table by
    // table and column by column.
    const Changes done = changesBetween(before, dumpDatabase(scene.db));
    const Changes counted = changesOf(impact);
    QVERIFY2(counted == done, qPrintable(QStringLiteral("counted: %1\nchanged: %2").arg(describe(counted), describe(done))));
    // The record deletions alone count 1 per duplicate, so a larger total shows the impact also
    // counted other rows.
    QVERIFY(impact.rows() > qint64(duplicates.size()));
}

void ImpactTest::impactLeavesTheBrowsingAlone_data()
{
    // The same browsing checks are made after either the guard or the impact.
    QTest::addColumn<bool>("guard");
    QTest::newRow("impact") << false;
    QTest::newRow("guard") << true;
}

void ImpactTest::impactLeavesTheBrowsingAlone()
{
    QFETCH(bool, guard);
    Scene scene({"CREATE TABLE VISITA (VIS_CODIGO INTEGER NOT NULL PRIMARY KEY, PES_CODVIS INTEGER)"});
    selectKind(kinds().at(0));
    // A row other than the first is made current, so any reopen that reset the position would
    // show.
    DM->QPessoa.moveTo(2);
    const int row = DM->QPessoa.currentRow();
    const qint64 transaction = browsingTransactionId();
    // Committed by someone else after the browsing began: the browsing snapshot does not see
    // them, a run would.
    scene.db.exec(QStringLiteral("INSERT INTO PESHOSP (PHO_CODIGO, PES_CODIGO) VALUES (100, 23)"));
    scene.db.exec(QStringLiteral("INSERT INTO VISITA VALUES (1, 23)"));
    const Dump before = dumpDatabase(scene.db);

    if (guard) {
        // The guard sees the VISITA row committed after the browsing began.
        QCOMPARE(described(UnmovedReferences(DM->BD, kinds().at(0), {23})), QStringList{"VISITA.PES_CODVIS=1 dangling"});
    } else {
        const UnificationImpact impact = ComputeImpact(DM->BD, {kinds().at(0), key("PESSOA", 15), {key("PESSOA", 23)}});
        QVERIFY2(impact.ok(), qPrintable(impact.error));
        QCOMPARE(impact.duplicates.first().statements.first().table, QStringLiteral("PESHOSP"));
        // The impact counts 2 PESHOSP rows, while browsingCount below still sees 1. The impact
        // reads outside the browsing snapshot.
        QCOMPARE(impact.duplicates.first().statements.first().rows, qint64(2));
        QCOMPARE(described(impact.uncovered), QStringList{"VISITA.PES_CODVIS=1 dangling"});
    }

    QVERIFY(DM->Transaction.active());
    QCOMPARE(DM->Transaction.isolation(), db::Isolation::ServerDefault);
    // The same transaction number shows the browsing transaction was neither committed nor
    // restarted.
    QCOMPARE(browsingTransactionId(), transaction);
    QCOMPARE(browsingCount(QStringLiteral("SELECT COUNT(*) FROM PESHOSP WHERE PES_CODIGO = 23")), qint64(1));
    QVERIFY(DM->QPessoa.isOpen());
    QCOMPARE(DM->QPessoa.currentRow(), row);
    QVERIFY(DM->Usuario.isOpen());
    QVERIFY(DM->Unificacao.isOpen());
    const Dump after = dumpDatabase(scene.db);
    // Neither check wrote anything to the database.
    QVERIFY2(after == before, qPrintable(firstDifference(after, before)));
}

void ImpactTest::lostConnectionIsAnErrorNotAnEmptyCheck_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("guard") << "guard";
    QTest::newRow("impact") << "impact";
    QTest::newRow("moved columns") << "moved columns";
}

void ImpactTest::lostConnectionIsAnErrorNotAnEmptyCheck()
{
    QFETCH(QString, call);
    // MOVER names a table this scene never creates.
    Scene scene({}, QStringLiteral("[REFERENCIAS]\r\nMOVER=VISITA.PES_CODVIS\r\n"));
    selectKind(kinds().at(0));
    // Deleting rows of Firebird's MON$ATTACHMENTS ends every user attachment except this one,
    // including the data module's connection.
    scene.db.exec(QStringLiteral(
        "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0"));

    if (call == QLatin1String("guard")) {
        try {
            UnmovedReferences(DM->BD, kinds().at(0), {23});
            // Reached only if the guard returned instead of throwing.
            QFAIL("the check answered without its database");
        } catch (const ReferenceCheckError &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Não foi possível verificar as referências")),
                     qPrintable(e.message()));
            // More than the opening phrase is required, so the message carries some detail beyond
            // it.
            QVERIFY(e.message().size() > 70);
        }
    } else if (call == QLatin1String("impact")) {
        const UnificationImpact impact = ComputeImpact(DM->BD, {kinds().at(0), key("PESSOA", 15), {key("PESSOA", 23)}});
        QVERIFY(!impact.ok());
        QVERIFY2(impact.error.startsWith(QStringLiteral("Não foi possível calcular o impacto da unificação.\n\n")),
                 qPrintable(impact.error));
        QVERIFY(impact.duplicates.isEmpty());
        QVERIFY(impact.uncovered.isEmpty());
        // The failed impact carries only its error: no duplicates, no uncovered references, and
        // nothing blocking.
        QVERIFY(impact.blocking().isEmpty());
    } else {
        // The product set throws rather than falling back to the plain statements, even though the
        // only entry names a person column.
        QVERIFY_THROWS_EXCEPTION(ReferenceCheckError, BuildConfiguredMergeStatements(DM->BD, kinds().at(4), 10, 11));
    }
}

void ImpactTest::refusedCountThroughTheServerIsAnError()
{
    // This test needs a server reached over loopback. Without one it is skipped rather than
    // failed.
    if (!serverAvailable())
        QSKIP("no Firebird server on loopback (UNIF_TEST_SERVER=1)");
    ServerTestDatabase db;
    // Made after the fixture granted the program's user its tables: that user may not read it.
    db.exec(QStringLiteral("CREATE TABLE SEGREDO (SEG_CODIGO INTEGER NOT NULL PRIMARY KEY, PES_CODSEG INTEGER)"));
    db.exec(QStringLiteral("INSERT INTO SEGREDO VALUES (1, 23)"));
    DataModuleScope dm;

    try {
        // The guard has to count SEGREDO's rows. The refusal surfaces as ReferenceCheckError
        // naming the table.
        UnmovedReferences(DM->BD, kinds().at(0), {23});
        QFAIL("the check answered without counting");
    } catch (const ReferenceCheckError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("SEGREDO")), qPrintable(e.message()));
    }
    // Plain marks are enough here, as the count fails before the records matter.
    const UnificationImpact impact =
        ComputeImpact(DM->BD, {kinds().at(0), QStringLiteral("15 - A"), {QStringLiteral("23 - B")}});
    QVERIFY(!impact.ok());
    QVERIFY2(impact.error.contains(QStringLiteral("SEGREDO")), qPrintable(impact.error));
    // When the count fails, no uncovered reference is reported.
    QVERIFY(impact.uncovered.isEmpty());
    // The browsing goes on over the same connection.
    QVERIFY(DM->QPessoa.isOpen());
    // The refused count does not end the browsing transaction on the shared connection.
    QVERIFY(DM->Transaction.active());
}

// Qt Test's entry point without a GUI application: it runs every private slot of ImpactTest in
// declaration order.
QTEST_GUILESS_MAIN(ImpactTest)
#include "tst_impact.moc"
