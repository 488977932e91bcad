// The statement sets, text for text, the values the journal, the impact and the counts read
// from them, and the optional person tables asked of the database.

#include "EngineFixture.h"

#include "engine/catalog/MergeStatements.h"

#include <QTest>

namespace {

/// The person set for principal 15 and duplicate 23 with every optional table present.
const QStringList FullPersonSet = {
    "update PESHOSP set pes_codigo = 15 where pes_codigo = 23;",
    "update CONTA set pes_codfat = 15 where pes_codfat = 23;",
    "update CONTA set pes_codage = 15 where pes_codage = 23;",
    "update RESERVA set pes_codigo = 15 where pes_codigo = 23;",
    "update RESERVA set pes_codfat = 15 where pes_codfat = 23;",
    "update RESERVA set pes_codage = 15 where pes_codage = 23;",
    "update LANCCON set pes_codigo = 15 where pes_codigo = 23;",
    "update LANCMES set pes_codigo = 15 where pes_codigo = 23;",
    "update ESTTRANSF set pes_codigo = 15 where pes_codigo = 23;",
    "update NOTAFISC set pes_codder = 15 where pes_codder = 23;",
    "update NOTAFISC set pes_codigo = 15 where pes_codigo = 23;",
    "update BANCO set pes_codigo = 15 where pes_codigo = 23;",
    "update COMANDA set pes_codori = 15 where pes_codori = 23;",
    "update COMANDA set pes_codtra = 15 where pes_codtra = 23;",
    "update SEQCOMAN set pes_codigo = 15 where pes_codigo = 23;",
    "update GRUPO set pes_codigo = 15 where pes_codigo = 23;",
    "update CTRCTP set pes_codigo = 15 where pes_codigo = 23;",
    "update CTRCTP2 set pes_codigo = 15 where pes_codigo = 23;",
    "update BOLETO set pes_codigo = 15 where pes_codigo = 23;",
    "delete from COMISPES where pes_codigo = 23;",
    "delete from OBPESSOA where pes_codigo = 23;",
    "delete from PESSOA where pes_codigo = 23;",
};

// Expected product set for principal 15 and duplicate 23, written in upper case. It has five
// deletes of rows tied to the duplicate, then five updates that move references over to 15, then
// two FICHATEC deletes by two different columns, and the PRODSERV record last. Building it needs
// no database. A moved column from the settings is expected at index 10, right after the fifth
// update.
const QStringList ProductSet = {
    "DELETE FROM ESTMOVIM WHERE PSV_CODIGO = 23;",
    "DELETE FROM STPROSER WHERE PSV_CODIGO = 23;",
    "DELETE FROM LANCDISC WHERE PSV_CODIGO = 23;",
    "DELETE FROM ESTITEM WHERE PSV_CODIGO = 23;",
    "DELETE FROM ESTOQUE WHERE PSV_CODIGO = 23;",
    "UPDATE SETOR SET PSV_CODIGO = 15 WHERE PSV_CODIGO = 23;",
    "UPDATE CFGLCAAU SET PSV_CODIGO = 15 WHERE PSV_CODIGO = 23;",
    "UPDATE LANCAUTO SET PSV_CODIGO = 15 WHERE PSV_CODIGO = 23;",
    "UPDATE LANCMES SET PSV_CODIGO = 15 WHERE PSV_CODIGO = 23;",
    "UPDATE LANCCON SET PSV_CODIGO = 15 WHERE PSV_CODIGO = 23;",
    "DELETE FROM FICHATEC WHERE PSV_CODORI = 23;",
    "DELETE FROM FICHATEC WHERE PSV_CODFTC = 23;",
    "DELETE FROM PRODSERV WHERE PSV_CODIGO = 23;",
};

/// The full person set without the updates of the tables not in the list.
QStringList personSetWith(const QStringList &optionalTables)
{
    // Walks FullPersonSet in its own order, so the result keeps the statement order whatever order
    // optionalTables lists the names in.
    QStringList set;
    for (const QString &s : FullPersonSet) {
        // This is the second blank-separated word. For "update BOLETO set ..." it is "BOLETO"; for
        // every delete it is "from", which is never optional, so the three deletes are always
        // kept.
        const QString table = s.section(u' ', 1, 1);
        // Only these three tables can be absent; the other 16 updates stay in the set
        // unconditionally.
        const bool optional = table == "CTRCTP" || table == "CTRCTP2" || table == "BOLETO";
        if (!optional || optionalTables.contains(table))
            set.append(s);
    }
    // An empty list gives 19 statements; all three names give the whole 22.
    return set;
}

} // namespace

// Registers MergeStatement with Qt's meta-type system, so it can be a QTest column type and be
// read back with QFETCH in valuesAsTheServerTakesThem.
Q_DECLARE_METATYPE(MergeStatement)

class StatementSetsTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs each name_data slot first to fill a table of rows, then runs the matching slot
    // once per row, with each row reported under its own name.
    void personSetFollowsTheOptionalTables_data();
    void personSetFollowsTheOptionalTables();
    void personSetAsksAgainAtEveryBuild();
    void personSetWritesNegativeCodes();
    void productSet_data();
    void productSet();
    void lookupSet_data();
    void lookupSet();
    void valuesAsTheServerTakesThem_data();
    void valuesAsTheServerTakesThem();
};

void StatementSetsTest::personSetFollowsTheOptionalTables_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<int>("count");

    // Each row's count is 19 plus the number of optional tables present, since each present table
    // adds one update and an absent one adds nothing.
    QTest::newRow("none") << QStringList{} << 19;
    QTest::newRow("BOLETO only") << QStringList{"BOLETO"} << 20;
    QTest::newRow("CTRCTP2 only") << QStringList{"CTRCTP2"} << 20;
    QTest::newRow("CTRCTP and BOLETO") << QStringList{"CTRCTP", "BOLETO"} << 21;
    QTest::newRow("all three") << QStringList{"CTRCTP", "CTRCTP2", "BOLETO"} << 22;
}

void StatementSetsTest::personSetFollowsTheOptionalTables()
{
    QFETCH(QStringList, present);
    QFETCH(int, count);

    TestDatabase db;
    // Created in an order unlike the statements', which must not matter.
    for (const QString &table : {QStringLiteral("BOLETO"), QStringLiteral("CTRCTP2"), QStringLiteral("CTRCTP")}) {
        // Only the row's named tables are created, so the builder has to notice that the others
        // are absent.
        if (present.contains(table))
            db.exec(QStringLiteral("CREATE TABLE %1 (PES_CODIGO INTEGER)").arg(table));
    }
    DataModuleScope dm;

    // Principal 15 and duplicate 23 match the codes written into FullPersonSet.
    const StatementList set = StatementTexts(BuildPersonMergeStatements(DM->BD, 15, 23));
    // Comparing the size before the texts makes a missing or extra statement show up as a plain
    // count.
    QCOMPARE(set.size(), count);
    QCOMPARE(set, personSetWith(present));
}

void StatementSetsTest::personSetAsksAgainAtEveryBuild()
{
    TestDatabase db;
    DataModuleScope dm;

    // Three builds on the same scope: before CTRCTP2 exists, after it is created and after it is
    // dropped. Each result follows the table's state at that moment, so the builder looks the
    // optional tables up at every build instead of keeping an earlier answer.
    QCOMPARE(StatementTexts(BuildPersonMergeStatements(DM->BD, 15, 23)), personSetWith({}));
    db.exec(QStringLiteral("CREATE TABLE CTRCTP2 (PES_CODIGO INTEGER)"));
    QCOMPARE(StatementTexts(BuildPersonMergeStatements(DM->BD, 15, 23)), personSetWith({"CTRCTP2"}));
    db.exec(QStringLiteral("DROP TABLE CTRCTP2"));
    QCOMPARE(StatementTexts(BuildPersonMergeStatements(DM->BD, 15, 23)), personSetWith({}));
}

void StatementSetsTest::personSetWritesNegativeCodes()
{
    // Creates the database with the optional tables, which gives the full 22-statement set. GRUPO
    // is at index 15 and the PESSOA delete is last either way, because the optional updates come
    // after GRUPO.
    TestDatabaseOptions options;
    options.optionalTables = true;
    TestDatabase db(options);
    DataModuleScope dm;

    // A negative duplicate is written as is, minus sign included, in each where clause.
    const StatementList set = StatementTexts(BuildPersonMergeStatements(DM->BD, 15, -4));
    QCOMPARE(set.at(15), QStringLiteral("update GRUPO set pes_codigo = 15 where pes_codigo = -4;"));
    QCOMPARE(set.last(), QStringLiteral("delete from PESSOA where pes_codigo = -4;"));
    // The 32-bit extremes, the smallest as principal and the largest as duplicate, come out as
    // plain decimals with no wrap or clipping.
    const StatementList extremes = StatementTexts(
        BuildPersonMergeStatements(DM->BD, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
    QCOMPARE(extremes.first(),
             QStringLiteral("update PESHOSP set pes_codigo = -2147483648 where pes_codigo = 2147483647;"));
}

void StatementSetsTest::productSet_data()
{
    QTest::addColumn<qint32>("principal");
    QTest::addColumn<qint32>("duplicate");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("15 and 23") << 15 << 23 << ProductSet;
    // Derives the negative row by text replacement. "= 15" occurs only after SET and "= 23" only
    // after WHERE, so "UPDATE SETOR SET PSV_CODIGO = 15 WHERE PSV_CODIGO = 23;" becomes "UPDATE
    // SETOR SET PSV_CODIGO = -7 WHERE PSV_CODIGO = -1;" and each delete changes only its where
    // value.
    QStringList negative = ProductSet;
    for (QString &s : negative)
        s.replace(QStringLiteral("= 15"), QStringLiteral("= -7")).replace(QStringLiteral("= 23"), QStringLiteral("= -1"));
    QTest::newRow("negative codes") << -7 << -1 << negative;
}

void StatementSetsTest::productSet()
{
    QFETCH(qint32, principal);
    QFETCH(qint32, duplicate);
    QFETCH(QStringList, expected);
    // The product builder takes only the two codes and no database, so its output depends on
    // nothing else.
    QCOMPARE(StatementTexts(BuildProductMergeStatements(principal, duplicate)), expected);
    // The same pair gives the same texts every time.
    QCOMPARE(StatementTexts(BuildProductMergeStatements(principal, duplicate)), expected);
}

void StatementSetsTest::lookupSet_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::addColumn<qint32>("principal");
    QTest::addColumn<qint32>("duplicate");
    QTest::addColumn<QStringList>("expected");

    // The code column's prefix is the first three characters of the field, so NAC_DESCRI gives
    // NAC_CODIGO. Codes are written quoted, and the CFG update sits between the pessoa update and
    // the delete of the record.
    QTest::newRow("nationalities") << "NACIONAL" << "NAC_DESCRI" << 3 << 7
                                   << QStringList{"update pessoa set NAC_CODIGO = '3' where NAC_CODIGO = '7';",
                                                  "update CFG set NAC_CODIGO = '3' where NAC_CODIGO = '7';",
                                                  "delete from NACIONAL where NAC_CODIGO = '7';"};
    // A negative duplicate keeps its sign inside the quotes.
    QTest::newRow("professions") << "PROFISS" << "PRO_DESCRI" << 12 << -5
                                 << QStringList{"update pessoa set PRO_CODIGO = '12' where PRO_CODIGO = '-5';",
                                                "update CFG set PRO_CODIGO = '12' where PRO_CODIGO = '-5';",
                                                "delete from PROFISS where PRO_CODIGO = '-5';"};
    // CONHECI is not one of the names that bring the CFG update, so its set has just two
    // statements.
    QTest::newRow("media") << "CONHECI" << "CON_DESCRI" << 1 << 2
                           << QStringList{"update pessoa set CON_CODIGO = '1' where CON_CODIGO = '2';",
                                          "delete from CONHECI where CON_CODIGO = '2';"};
    // Only the exact upper-case names carry the configuration row along.
    QTest::newRow("lower-case table name") << "nacional" << "NAC_DESCRI" << 3 << 7
                                           << QStringList{"update pessoa set NAC_CODIGO = '3' where NAC_CODIGO = '7';",
                                                          "delete from nacional where NAC_CODIGO = '7';"};
    // The column prefix is the one given, whatever the table is called.
    QTest::newRow("prefix given") << "NACIONAL" << "XYZ_DESCRI" << 3 << 7
                                           << QStringList{"update pessoa set XYZ_CODIGO = '3' where XYZ_CODIGO = '7';",
                                                          "update CFG set XYZ_CODIGO = '3' where XYZ_CODIGO = '7';",
                                                          "delete from NACIONAL where XYZ_CODIGO = '7';"};
}

void StatementSetsTest::lookupSet()
{
    QFETCH(QString, table);
    QFETCH(QString, field);
    QFETCH(qint32, principal);
    QFETCH(qint32, duplicate);
    QFETCH(QStringList, expected);

    // Only the prefix is passed: field.left(3) turns "PRO_DESCRI" into "PRO", and the builder
    // writes "PRO_CODIGO".
    QCOMPARE(StatementTexts(BuildLookupMergeStatements(table, field.left(3), principal, duplicate)), expected);
}

// Each row checks one built statement five ways: its full text, its table and column in upper
// case, its where condition exactly as the text holds it, and its new value, quoted only where the
// text quotes it.
void StatementSetsTest::valuesAsTheServerTakesThem_data()
{
    QTest::addColumn<MergeStatement>("statement");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("value");

    using A = StatementAction;
    using S = StatementSetKind;
    // Names as the server takes them whatever the set writes; condition and value as written.
    QTest::newRow("person update") << MergeStatement{S::Person, A::Move, "GRUPO", "pes_codigo", 15, -4, false}
                                   << "update GRUPO set pes_codigo = 15 where pes_codigo = -4;" << "GRUPO"
                                   << "PES_CODIGO" << "pes_codigo = -4" << "15";
    // A delete still reports the principal as its new value, though its text contains only the
    // duplicate.
    QTest::newRow("person record") << MergeStatement{S::Person, A::DeleteRecord, "PESSOA", "pes_codigo", 15, 23, false}
                                   << "delete from PESSOA where pes_codigo = 23;" << "PESSOA" << "PES_CODIGO"
                                   << "pes_codigo = 23" << "15";
    // A moved column of the settings: the table as written there, the set's letter case.
    QTest::newRow("person moved text column")
        << MergeStatement{S::Person, A::Move, "Fidelidade", "PES_CODANT", 15, 23, true}
        << "update Fidelidade set pes_codant = '15' where pes_codant = '23';" << "FIDELIDADE" << "PES_CODANT"
        << "pes_codant = '23'" << "'15'";
    // A settings column given in lower case comes out upper case in the product text. It lands at
    // index 10, after the five updates, which moves the FICHATEC and PRODSERV deletes down one
    // place.
    const MergeStatements products = BuildProductMergeStatements(15, 23, {{"fidelidade", "psv_codant", true}});
    QTest::newRow("product delete") << products.at(0) << "DELETE FROM ESTMOVIM WHERE PSV_CODIGO = 23;"
                                    << "ESTMOVIM" << "PSV_CODIGO" << "PSV_CODIGO = 23" << "15";
    QTest::newRow("product moved column after the last update")
        << products.at(10) << "UPDATE FIDELIDADE SET PSV_CODANT = '15' WHERE PSV_CODANT = '23';" << "FIDELIDADE"
        << "PSV_CODANT" << "PSV_CODANT = '23'" << "'15'";
    // The moved column is expected at index 2, between the CFG update and the record delete. It
    // keeps its table name's lower case in the text, with the column written as NAC_CODIGO, and
    // its false flag does not stop the quotes.
    const MergeStatements lookups = BuildLookupMergeStatements("NACIONAL", "NAC", 3, 7, {{"passaporte", "nac_codigo", false}});
    QTest::newRow("lookup update of the persons") << lookups.at(0)
                                                  << "update pessoa set NAC_CODIGO = '3' where NAC_CODIGO = '7';"
                                                  << "PESSOA" << "NAC_CODIGO" << "NAC_CODIGO = '7'" << "'3'";
    // The lookup set quotes every code, a whole-number column's too.
    QTest::newRow("lookup moved column") << lookups.at(2)
                                         << "update passaporte set NAC_CODIGO = '3' where NAC_CODIGO = '7';"
                                         << "PASSAPORTE" << "NAC_CODIGO" << "NAC_CODIGO = '7'" << "'3'";
    // The record delete sits at index 3 and, like the person delete, reports the principal '3' as
    // its new value.
    QTest::newRow("lookup record") << lookups.at(3) << "delete from NACIONAL where NAC_CODIGO = '7';" << "NACIONAL"
                                   << "NAC_CODIGO" << "NAC_CODIGO = '7'" << "'3'";
}

void StatementSetsTest::valuesAsTheServerTakesThem()
{
    QFETCH(MergeStatement, statement);
    QFETCH(QString, text);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, condition);
    QFETCH(QString, value);

    // The four accessors after text() are checked against pieces of that same text, so they must
    // agree with it.
    QCOMPARE(statement.text(), text);
    QCOMPARE(statement.serverTable(), table);
    QCOMPARE(statement.serverColumn(), column);
    QCOMPARE(statement.condition(), condition);
    QCOMPARE(statement.newValue(), value);
}

// Generates main() with a QCoreApplication instead of a GUI application, since no test here needs
// widgets.
QTEST_GUILESS_MAIN(StatementSetsTest)
#include "tst_statements.moc"
