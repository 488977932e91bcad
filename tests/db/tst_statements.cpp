// The statement runner, the table-existence test and the history table's script.

#include "Statements.h"
#include "Attached.h"
#include "TestDatabase.h"

#include <QTest>

#include <memory>

using namespace db;

// Each test gets a fresh database from init and a query, m_geral, on the program's transaction;
// ExecuteStatements runs each statement through that query. Checks made through m_db use another
// connection and see only committed work.
class StatementsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<AttachedDatabase> m_fixture;
    TestDatabase *m_db = nullptr;
    Connection *m_bd = nullptr;
    Transaction *m_tr = nullptr;
    std::unique_ptr<Query> m_geral;

private slots:
    void init() {
        m_fixture = std::make_unique<AttachedDatabase>();
        m_db = &m_fixture->database;
        m_bd = m_fixture->program.connection.get();
        m_tr = m_fixture->program.transaction.get();
        m_geral = std::make_unique<Query>();
        m_geral->setTransaction(m_tr);
    }

    // The query goes before the fixture, so it never outlives the transaction it is set on.
    void cleanup() {
        m_geral.reset();
        m_fixture.reset();
    }

    // The script is pinned character for character: a tab between name and type in the first four
    // columns, a space in the last, 135 characters in all.
    void historyScriptIsOneStatementOf135Characters() {
        const StatementList script = BuildHistoryTableScript();
        QCOMPARE(script.size(), 1);
        const QString expected =
            QStringLiteral("CREATE TABLE UNIFICACAO(UNI_DATA\tDATE,UNI_HORA\tTIME,UNI_LOG\t"
                           "BLOB SUB_TYPE TEXT SEGMENT SIZE 80,USU_CODIGO\tSMALLINT,UNI_TABELA CHAR(1));");
        QCOMPARE(script.first(), expected);
        QCOMPARE(script.first().size(), 135);
        QCOMPARE(script.first().count(u'\t'), 4);
    }

    void historyScriptCreatesFiveColumnsInOrder() {
        // Committed first, so the system tables read through the other connection show the new
        // table.
        ExecuteStatements(BuildHistoryTableScript(), *m_geral);
        m_tr->commit();
        const QList<QVariantList> columns = m_db->rows(QStringLiteral(
            "SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, F.RDB$SEGMENT_LENGTH,"
            " F.RDB$CHARACTER_LENGTH, RF.RDB$NULL_FLAG"
            " FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE"
            " WHERE RF.RDB$RELATION_NAME = 'UNIFICACAO' ORDER BY RF.RDB$FIELD_POSITION"));
        QCOMPARE(columns.size(), 5);
        const QStringList names{"UNI_DATA", "UNI_HORA", "UNI_LOG", "USU_CODIGO", "UNI_TABELA"};
        const QList<int> types{12, 13, 261, 7, 14}; // DATE, TIME, BLOB, SMALLINT, CHAR
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(columns[i][0].toString(), names[i]);
            QCOMPARE(columns[i][1].toInt(), types[i]);
            QVERIFY(!columns[i][5].isValid()); // nullable
        }
        QCOMPARE(columns[2][2].toInt(), 1);  // text blob
        QCOMPARE(columns[2][3].toInt(), 80); // segment size
        QCOMPARE(columns[4][4].toInt(), 1);  // CHAR(1)
        // No constraints and no indexes, so the table has no primary key.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS"
                                             " WHERE RDB$RELATION_NAME = 'UNIFICACAO'"))
                     .toInt(),
                 0);
        QCOMPARE(m_db->scalar(QStringLiteral(
                                  "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$RELATION_NAME = 'UNIFICACAO'"))
                     .toInt(),
                 0);
    }

    void runsEveryStatementInTheTransactionAndLeavesTheQueryEmpty() {
        // Lower-case keywords and trailing semicolons are accepted, and an update that touches no
        // row is not an error, since code 99 does not exist.
        ExecuteStatements(
            StatementList{QStringLiteral("INSERT INTO NACIONAL VALUES (1, 'BRASILEIRA');"),
                          QStringLiteral("insert into NACIONAL values (2, 'BRASILEIRO');"),
                          QStringLiteral("update NACIONAL set NAC_DESCRI = 'X' where NAC_CODIGO = 99;")},
            *m_geral);
        // Afterwards the query is closed with an empty statement, and the transaction is left open
        // for the caller to commit.
        QVERIFY(!m_geral->isOpen());
        QVERIFY(m_geral->sql().isEmpty());
        QVERIFY(m_tr->active());
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM NACIONAL")).toInt(),
                 0); // nothing committed
        m_tr->commit();
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM NACIONAL")).toInt(), 2);
    }

    // The second insert repeats key 1; ExecuteStatements throws DbError on it without running the
    // third.
    void stopsAtTheFailingStatement() {
        const StatementList statements{QStringLiteral("INSERT INTO NACIONAL VALUES (1, 'BRASILEIRA');"),
                                       QStringLiteral("INSERT INTO NACIONAL VALUES (1, 'REPETIDA');"),
                                       QStringLiteral("INSERT INTO NACIONAL VALUES (3, 'TERCEIRA');")};
        try {
            ExecuteStatements(statements, *m_geral);
            QFAIL("the duplicate key went through");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("PRIMARY")) ||
                         e.message().contains(QStringLiteral("unique")),
                     qPrintable(e.message()));
        }
        // The query keeps the statement that failed, the only trace of which one it was.
        QCOMPARE(m_geral->sql(), QStringList{statements[1]});
        QVERIFY(!m_geral->isOpen());
        QCOMPARE(statements.size(), 3); // the list is left alone

        // Read through the program's transaction, the only one that sees the uncommitted first
        // insert; last() fetches every row, so fetchedCount counts them all.
        Query check;
        check.setTransaction(m_tr);
        check.setSql(QStringLiteral("SELECT NAC_CODIGO FROM NACIONAL ORDER BY NAC_CODIGO"));
        check.open();
        check.last();
        QCOMPARE(check.fetchedCount(), 1); // the first ran, the third did not
        QCOMPARE(check.field(0).asInteger(), 1);
        // The rollback undoes the first insert too, so nothing of the list stays.
        m_tr->rollback();
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM NACIONAL")).toInt(), 0);
    }

    // With no statements nothing is touched: no connection is made, no transaction starts, and the
    // query keeps its earlier SQL.
    void anEmptyListRunsNothing() {
        m_geral->setSql(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
        ExecuteStatements(StatementList{}, *m_geral);
        QVERIFY(!m_bd->connected());
        QVERIFY(!m_tr->active());
        QCOMPARE(m_geral->sql(), QStringList{QStringLiteral("SELECT 1 FROM RDB$DATABASE")});
    }

    // Only base tables count, matched in any case but otherwise exactly: views, system tables,
    // prefixes and names with a trailing blank are not found.
    void tableExists_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::newRow("upper case") << "NACIONAL" << true;
        QTest::newRow("lower case") << "nacional" << true;
        QTest::newRow("mixed case") << "Nacional" << true;
        QTest::newRow("view") << "V_NACIONAL" << false;
        QTest::newRow("system table") << "RDB$RELATIONS" << false;
        QTest::newRow("missing") << "CTRCTP" << false;
        QTest::newRow("prefix only") << "NACIONA" << false;
        QTest::newRow("padded") << "NACIONAL " << false;
    }

    void tableExists() {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        // The view is made anew for each row, since init gives each row a fresh database.
        m_db->exec(QStringLiteral("CREATE VIEW V_NACIONAL AS SELECT NAC_CODIGO FROM NACIONAL"));
        QCOMPARE(TableExists(*m_bd, name), exists);
        QVERIFY(m_bd->connected()); // opened on demand
        QVERIFY(!m_tr->active());   // the program's transaction was not used
    }

    // TableExists looks outside the program's transaction, so a table created there stays unseen
    // until the commit.
    void tableExistsDoesNotSeeAnUncommittedTable() {
        ExecuteStatements(StatementList{QStringLiteral("CREATE TABLE CTRCTP (PES_CODIGO INTEGER);")},
                          *m_geral);
        QVERIFY(!TableExists(*m_bd, QStringLiteral("CTRCTP")));
        m_tr->commit();
        QVERIFY(TableExists(*m_bd, QStringLiteral("CTRCTP")));
    }
};

QTEST_GUILESS_MAIN(StatementsTest)
#include "tst_statements.moc"
