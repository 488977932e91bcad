// The dataset layer against real embedded databases: connection and transaction behaviours,
// queries and tables, lazy fetching, locate, text and value decoding.

#include "Attached.h"
#include "DataAccess.h"
#include "Statements.h"
#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace db;

namespace {

// Persons 1..count named P00001.. in code order (one statement, so it is quick).
QString insertPersons(int count) {
    // For count = 3 this inserts codes 1, 2 and 3, with names P00001, P00002 and P00003 (LPAD
    // zero-fills the code to five characters) and PES_CEP 10, 20 and 30. The loop runs inside the
    // server as one statement, so thousands of rows cost a single exec.
    return QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                          "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_CEP, PES_TIPO) VALUES (:I, 'P' || "
                          "LPAD(:I, 5, '0'), :I * 10, '1');"
                          " I = I + 1; END END")
        .arg(count);
}

} // namespace

/// One fresh database per test, the program's side of it (connection, transaction) and an
/// observer that looks at it from another attachment.
class DataAccessTest : public QObject {
    Q_OBJECT

private:
    // A fresh database for the running test, replaced by each init. Its exec and scalar calls act
    // as the outside observer, so they see only what the program's transaction has committed.
    std::unique_ptr<TestDatabase> m_db;
    // The program's connection. It stays unattached until a dataset opens through m_tr.
    std::unique_ptr<Connection> m_bd;
    // Bound to m_bd and made its default transaction. It becomes active on the first dataset open
    // and again after each commit or rollback.
    std::unique_ptr<Transaction> m_tr;

    // Replaces any earlier connection and transaction with a new, unattached pair for location.
    // Nothing reaches the server here, which is why a test can point at a database file that does
    // not exist yet and only fail at open.
    void connectTo(const QString &location) {
        m_bd = std::make_unique<Connection>();
        m_bd->setDatabaseName(location);
        m_bd->setCredentials(m_db->user(), QStringLiteral("secretx"));
        m_tr = std::make_unique<Transaction>(m_bd.get());
        m_bd->setDefaultTransaction(m_tr.get());
    }

private slots:
    // Builds the database in the given character set, runs the first statement of the
    // history-table script and grants the test user every right on UNIFICACAO. It then points the
    // program at that database. accentedTextInBothCharsets calls it again after cleanup to switch
    // the character set.
    void makeDatabase(const QString &charset) {
        TestDatabaseOptions options;
        options.charset = charset;
        options.writeSettings = false;
        m_db = std::make_unique<TestDatabase>(options);
        m_db->exec(BuildHistoryTableScript().first());
        m_db->exec(QStringLiteral("GRANT ALL ON UNIFICACAO TO USER %1").arg(m_db->user()));
        connectTo(m_db->location());
    }

    // QtTest runs init before every test function and before each data row of data-driven ones, so
    // no test or row sees rows left by another.
    void init() { makeDatabase(QStringLiteral("WIN1252")); }

    // Releases in the reverse order of creation: transaction, then connection, then database.
    // accentedTextInBothCharsets also calls it directly before rebuilding with another charset.
    void cleanup() {
        m_tr.reset();
        m_bd.reset();
        m_db.reset();
    }

    // ---- Opening ---------------------------------------------------------------------------

    void openingADatasetConnectsAndStartsTheTransaction() {
        // The handler counts its runs and records whether the connection already reports connected
        // from inside it. The hook must run after the attachment exists and only once per attach.
        int afterConnectRuns = 0;
        bool connectedInHandler = false;
        m_bd->afterConnect = [&] {
            ++afterConnectRuns;
            connectedInHandler = m_bd->connected();
        };
        Query q;
        q.setTransaction(m_tr.get());
        q.setSql(QStringLiteral("SELECT PES_CODIGO FROM PESSOA;"));
        // Setting the transaction and SQL attaches nothing and starts nothing.
        QVERIFY(!m_bd->connected());
        QVERIFY(!m_tr->active());
        // One open does the whole chain: attach, run afterConnect, start the transaction and run
        // the SELECT.
        q.open();
        QVERIFY(q.isOpen());
        QVERIFY(m_bd->connected());
        QVERIFY(m_tr->active());
        QCOMPARE(afterConnectRuns, 1);
        QVERIFY(connectedInHandler);

        // A second dataset on the same, already attached connection must reuse the attachment.
        Query second;
        second.setTransaction(m_tr.get());
        second.setSql(QStringLiteral("SELECT USU_CODIGO FROM USUARIO"));
        second.open();
        QCOMPARE(afterConnectRuns, 1); // connects once only
    }

    void afterConnectMayOpenTheDatasetThatConnects() {
        Query q;
        q.setTransaction(m_tr.get());
        q.setSql(QStringLiteral("SELECT PES_CODIGO FROM PESSOA"));
        // The handler reopens q while q's own first open is still in progress. The test requires
        // that this reentrant open does not fail and leaves q open with the transaction active.
        m_bd->afterConnect = [&] { q.open(); };
        q.open();
        QVERIFY(q.isOpen());
        QVERIFY(m_tr->active());
    }

    // Each row gives a statement, whether it yields a result set, and the PESSOA count expected
    // afterwards, starting from the one seeded row. For example, the delete leaves 0, the insert
    // leaves 2, and an update or DDL leaves 1.
    void statementKinds_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("hasRows");
        QTest::addColumn<int>("personsAfter");
        QTest::newRow("select with semicolon") << "SELECT PES_CODIGO FROM PESSOA;" << true << 1;
        QTest::newRow("select on several lines")
            << "SELECT\nPES_CODIGO\nFROM PESSOA\nORDER BY PES_NOME;" << true << 1;
        QTest::newRow("select for update") << "SELECT PES_CODIGO FROM PESSOA FOR UPDATE;" << true << 1;
        QTest::newRow("insert")
            << "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_CEP, PES_TIPO) VALUES (2, 'B', NULL, '1');"
            << false << 2;
        QTest::newRow("update matching nothing")
            << "UPDATE PESSOA SET PES_TIPO = '0' WHERE PES_CODIGO = 99;" << false << 1;
        QTest::newRow("delete") << "delete from PESSOA where PES_CODIGO = 1;" << false << 0;
        QTest::newRow("ddl") << "CREATE TABLE EXTRA (X INTEGER);" << false << 1;
    }

    void statementKinds() {
        // A non-SELECT runs when the query is opened and leaves it open without rows; the
        // text goes to the server as built, trailing semicolon included.
        QFETCH(QString, sql);
        QFETCH(bool, hasRows);
        QFETCH(int, personsAfter);
        // The seed goes through the program's own transaction. It stays uncommitted, but it is
        // visible to every query on m_tr below.
        Query seed;
        seed.setTransaction(m_tr.get());
        seed.setSql(QStringLiteral(
            "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_CEP, PES_TIPO) VALUES (1, 'A', NULL, '1');"));
        seed.open();

        Query q;
        q.setTransaction(m_tr.get());
        q.setSql(sql);
        q.open();
        QVERIFY(q.isOpen());
        // isEmpty and fieldCount must agree with the kind of statement. A SELECT over the seeded
        // row has columns and one row; anything else has no columns and counts as empty.
        QCOMPARE(q.isEmpty(), !hasRows);
        QCOMPARE(q.fieldCount() > 0, hasRows);

        // This count runs in the same transaction, so it sees both the uncommitted seed and the
        // effect of the statement under test.
        Query count;
        count.setTransaction(m_tr.get());
        count.setSql(QStringLiteral("SELECT COUNT(*) FROM PESSOA"));
        count.open();
        QCOMPARE(count.field(0).asInteger(), personsAfter);
    }

    // Each row gives a failing statement and a fragment the server error must contain. For the
    // constraint row, the NULL key is expected to be reported by column name.
    void failingStatementThrowsTheServerTextAndStaysClosed_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("serverText");
        QTest::newRow("unknown table") << "SELECT * FROM NO_SUCH_TABLE;"
                                       << "Table unknown";
        QTest::newRow("syntax") << "SELEC 1 FROM RDB$DATABASE;"
                                << "Token unknown";
        QTest::newRow("constraint")
            << "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_CEP, PES_TIPO) VALUES (NULL, 'X', NULL, '1');"
            << "PES_CODIGO";
    }

    void failingStatementThrowsTheServerTextAndStaysClosed() {
        QFETCH(QString, sql);
        QFETCH(QString, serverText);
        Query q;
        q.setTransaction(m_tr.get());
        q.setSql(sql);
        try {
            q.open();
            QFAIL("no error");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(serverText), qPrintable(e.message()));
            QVERIFY(e.code() != 0);
        }
        // A failed open leaves the dataset closed but keeps its SQL, as the one line that was set.
        QVERIFY(!q.isOpen());
        QCOMPARE(q.sql(), QStringList{sql});
        QVERIFY(m_tr->active()); // the failing step started it and it stays
    }

    void changingTheSqlClosesTheQuery_data() {
        QTest::addColumn<int>("change");
        QTest::newRow("replace") << 0;
        QTest::newRow("add a line") << 1;
        QTest::newRow("clear") << 2;
    }

    void changingTheSqlClosesTheQuery() {
        QFETCH(int, change);
        Query q;
        q.setTransaction(m_tr.get());
        q.setSql(QStringLiteral("SELECT * FROM PESSOA"));
        q.open();
        // The spy is attached after the open, so only the close caused by the SQL change is
        // counted. Exactly one closed signal is expected per change.
        QSignalSpy closed(&q, &Dataset::closed);
        if (change == 0)
            q.setSql(QStringLiteral("SELECT * FROM USUARIO"));
        else if (change == 1)
            q.addSqlLine(QStringLiteral("ORDER BY PES_NOME"));
        else
            q.clearSql();
        QVERIFY(!q.isOpen());
        QCOMPARE(closed.count(), 1);
        // Closing through an SQL change ends no transaction.
        QVERIFY(m_tr->active());
    }

    // ---- Transaction -----------------------------------------------------------------------

    void commitAndRollbackCloseEveryDataset_data() {
        // Both ways of ending the transaction must close every dataset that uses it.
        QTest::addColumn<bool>("commit");
        QTest::newRow("commit") << true;
        QTest::newRow("rollback") << false;
    }

    void commitAndRollbackCloseEveryDataset() {
        QFETCH(bool, commit);
        // Two queries and a table share one transaction, covering both dataset kinds.
        Query a, b;
        Table t;
        a.setTransaction(m_tr.get());
        b.setTransaction(m_tr.get());
        t.setTransaction(m_tr.get());
        a.setSql(QStringLiteral("SELECT * FROM PESSOA"));
        b.setSql(QStringLiteral("SELECT * FROM USUARIO"));
        t.setTableName(QStringLiteral("UNIFICACAO"));
        a.open();
        b.open();
        t.open();
        commit ? m_tr->commit() : m_tr->rollback();
        QVERIFY(!a.isOpen());
        QVERIFY(!b.isOpen());
        QVERIFY(!t.isOpen());
        QVERIFY(!m_tr->active());
        // Reading a field of a closed dataset throws DbError; it does not return a null value.
        QVERIFY_THROWS_EXCEPTION(DbError, a.fieldByName(QStringLiteral("PES_NOME")));
        a.open(); // the next open starts a new transaction
        QVERIFY(m_tr->active());
    }

    void closingTheLastDatasetKeepsTheTransaction() {
        // The insert leaves work pending in m_tr. Closing the only dataset must neither commit nor
        // roll it back.
        Query q;
        q.setTransaction(m_tr.get());
        q.setSql(QStringLiteral(
            "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_CEP, PES_TIPO) VALUES (1, 'A', NULL, '1')"));
        q.open();
        q.close();
        QVERIFY(m_tr->active());
        // The observer then counts 0, which proves the insert had still been pending, not
        // committed, when q closed.
        m_tr->rollback();
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM PESSOA")).toInt(), 0);
    }

    void endingAnInactiveTransactionIsAnError() {
        // Before any open the transaction is inactive, so both ends throw instead of doing
        // nothing.
        QVERIFY_THROWS_EXCEPTION(DbError, m_tr->commit());
        QVERIFY_THROWS_EXCEPTION(DbError, m_tr->rollback());
    }

    // Each row gives how the transaction ends, whether its default end action was set to Commit,
    // and how many rows the observer finds afterwards. An explicit rollback loses the row even
    // under Commit; only implicit ends follow the default action.
    void pendingWorkAtTheEnd_data() {
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("commitsAtTheEnd");
        QTest::addColumn<int>("kept");
        QTest::newRow("rollback loses it") << "rollback" << false << 0;
        QTest::newRow("commit keeps it") << "commit" << false << 1;
        QTest::newRow("destroying the transaction rolls back") << "destroy" << false << 0;
        QTest::newRow("closing the connection rolls back") << "close" << false << 0;
        QTest::newRow("destroying the connection rolls back") << "destroy connection" << false << 0;
        // The data module's transaction is set to commit at its end.
        QTest::newRow("set to commit: rollback loses it") << "rollback" << true << 0;
        QTest::newRow("set to commit: destroying the transaction commits") << "destroy" << true << 1;
        QTest::newRow("set to commit: closing the connection commits") << "close" << true << 1;
        QTest::newRow("set to commit: destroying the connection commits") << "destroy connection" << true << 1;
    }

    void pendingWorkAtTheEnd() {
        // A row appended and posted stays uncommitted until the transaction ends; its end by
        // default (closing, destruction) rolls it back, or commits it when the transaction is
        // set to.
        QFETCH(QString, end);
        QFETCH(bool, commitsAtTheEnd);
        QFETCH(int, kept);
        // Rollback is the default end action of a new transaction.
        QCOMPARE(m_tr->defaultAction(), EndAction::Rollback);
        if (commitsAtTheEnd)
            m_tr->setDefaultAction(EndAction::Commit);
        {
            // The table lives in this block, so in the destroy cases it is still open and is
            // destroyed at the closing brace, before the transaction or connection is reset below.
            Table history;
            history.setTransaction(m_tr.get());
            history.setTableName(QStringLiteral("UNIFICACAO"));
            history.open();
            history.append();
            history.setFieldValue(QStringLiteral("UNI_TABELA"), QStringLiteral("C"));
            history.setFieldValue(QStringLiteral("USU_CODIGO"), QStringLiteral("7"));
            history.post();
            // The posted row already counts among the fetched rows of the table.
            QCOMPARE(history.fetchedCount(), 1);
            // The observer sees nothing yet, because the row is uncommitted.
            QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM UNIFICACAO")).toInt(), 0);
            if (end == u"rollback")
                m_tr->rollback();
            else if (end == u"commit")
                m_tr->commit();
            else if (end == u"close")
                m_bd->close();
            // Explicit ends and closing the connection close the dataset. In the destroy cases it
            // stays open until the block ends.
            QVERIFY(!history.isOpen() || end == u"destroy" || end == u"destroy connection");
        }
        if (end == u"destroy") {
            // Destroying the transaction ends it by its default action: the row is lost under
            // Rollback and kept under Commit.
            m_tr.reset();
        } else if (end == u"destroy connection") {
            // Destroying the connection ends its transaction by the default action too. m_tr
            // survives, but it is left inactive.
            m_bd.reset();
            QVERIFY(!m_tr->active());
        }
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM UNIFICACAO")).toInt(), kept);
    }

    void aCommitTheServerRefuses_data() {
        QTest::addColumn<QString>("end");
        QTest::newRow("explicit commit") << "commit";
        QTest::newRow("destroying the transaction") << "destroy";
        QTest::newRow("closing the connection") << "close";
    }

    void aCommitTheServerRefuses() {
        // An explicit commit reports the failure and leaves the transaction to its caller; the
        // end by a default action of commit rolls back instead, and says so on the warning
        // channel.
        QFETCH(QString, end);
        // With Commit as the default end action, the implicit ends below try a commit that the
        // trigger refuses.
        m_tr->setDefaultAction(EndAction::Commit);
        m_db->exec(QStringLiteral("CREATE EXCEPTION NO_COMMIT 'commit refused'"));
        // The database trigger raises NO_COMMIT on any commit of a transaction whose context
        // variable REFUSE is '1'. Other transactions, such as the observer's, commit normally.
        m_db->exec(QStringLiteral(
            "CREATE TRIGGER REFUSE_COMMIT ON TRANSACTION COMMIT AS BEGIN "
            "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'REFUSE') = '1') THEN EXCEPTION NO_COMMIT; END"));
        Query q;
        q.setTransaction(m_tr.get());
        // Pending work that the refused commit must not keep. PES_CEP is left out of the column
        // list.
        q.setSql(QStringLiteral("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO) VALUES (1, 'A', '1')"));
        q.open();
        // Setting the SQL closes q; the reopen runs a SELECT that marks only this transaction as
        // refusing.
        q.setSql(
            QStringLiteral("SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'REFUSE', '1') FROM RDB$DATABASE"));
        q.open();
        // An explicit commit throws the exception text and closes the datasets. The transaction
        // stays active, so the caller has to roll it back.
        if (end == u"commit") {
            try {
                m_tr->commit();
                QFAIL("the commit went through");
            } catch (const DbError &e) {
                QVERIFY2(e.message().contains(QStringLiteral("commit refused")), qPrintable(e.message()));
            }
            QVERIFY(!q.isOpen());
            QVERIFY(m_tr->active());
            m_tr->rollback();
        } else {
            // Implicit ends report the refused commit as a warning and roll back.
            // DotMatchesEverythingOption lets the pattern match even if the server text spans
            // lines.
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("failed, rolling back:.*commit refused"),
                                                    QRegularExpression::DotMatchesEverythingOption));
            if (end == u"destroy")
                m_tr.reset();
            else
                m_bd->close();
        }
        // Whatever the path, the observer finds no committed person.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM PESSOA")).toInt(), 0);
    }

    // The same cut is tried on an embedded attachment and on one through a server on loopback.
    void aRollbackThatCannotReachTheServerDropsTheTransaction_data() {
        QTest::addColumn<bool>("server");
        QTest::newRow("embedded") << false;
        QTest::newRow("server on loopback") << true;
    }

    void aRollbackThatCannotReachTheServerDropsTheTransaction() {
        // The attachment is cut from another connection while work is pending, so the rollback
        // fails. The transaction must not stay active for a later commit to be asked of it:
        // it is dropped, and the next use of the connection attaches anew.
        QFETCH(bool, server);
        // The server case needs a Firebird server listening locally; without one the row is
        // skipped, not failed.
        if (server && !serverAvailable())
            QSKIP("no Firebird server on loopback for this test");
        std::unique_ptr<TestDatabase> database =
            server ? std::make_unique<ServerTestDatabase>() : std::make_unique<TestDatabase>();
        // program supplies the connection and transaction used below, on its own database, apart
        // from m_bd and m_tr.
        Attached program(*database);
        // Counts attaches, so the reattach after the cut can be told apart from a reused
        // attachment.
        int connects = 0;
        program.connection->afterConnect = [&] { ++connects; };
        Query q;
        q.setTransaction(program.transaction.get());
        q.setSql(QStringLiteral("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO) VALUES (1, 'A', '1')"));
        q.open();
        QCOMPARE(connects, 1);

        // The observer deletes every non-system attachment but its own from the monitoring table,
        // which cuts the program's attachment while its insert is pending.
        database->exec(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                      "AND MON$SYSTEM_FLAG = 0"));
        // The rollback cannot reach the server and throws. The transaction and the connection are
        // both dropped, so no later call finds a half-dead transaction still active.
        QVERIFY_THROWS_EXCEPTION(DbError, program.transaction->rollback());
        QVERIFY(!program.transaction->active());
        QVERIFY(!program.connection->connected());

        // Reopening attaches anew (connects goes to 2) and counts 0, because the insert died with
        // the cut attachment.
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM PESSOA"));
        q.open();
        QCOMPARE(connects, 2);
        QCOMPARE(q.field(0).asInteger(), 0);
        program.transaction->commit();
        program.connection->close();
        // A commit on the new attachment has nothing of the old insert to keep.
        QCOMPARE(database->scalar(QStringLiteral("SELECT COUNT(*) FROM PESSOA")).toInt(), 0);
    }

    // Under the default isolation, a transaction keeps the snapshot taken at its start. Closing
    // and reopening the query inside it repeats the old count of 0.
    void serverDefaultsGiveASnapshot() {
        Query q;
        q.setTransaction(m_tr.get());
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM PESSOA"));
        q.open();
        QCOMPARE(q.field(0).asInteger(), 0);
        m_db->exec(QStringLiteral(
            "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_CEP, PES_TIPO) VALUES (1, 'OUTRO', NULL, '1')"));
        q.close();
        q.open();
        QCOMPARE(q.field(0).asInteger(), 0); // another user's later commit is not seen
        // The commit closes q and ends the snapshot. The reopen starts a new transaction that sees
        // the observer's row.
        m_tr->commit();
        q.open();
        QCOMPARE(q.field(0).asInteger(), 1);
    }

    void readCommittedSeesLaterCommits() {
        // With read-committed isolation, a reopen inside the same transaction already sees the
        // observer's committed row.
        m_tr->setIsolation(Isolation::ReadCommittedWait);
        Query q;
        q.setTransaction(m_tr.get());
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM PESSOA"));
        q.open();
        m_db->exec(QStringLiteral(
            "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_CEP, PES_TIPO) VALUES (1, 'OUTRO', NULL, '1')"));
        q.close();
        q.open();
        QCOMPARE(q.field(0).asInteger(), 1);
    }

    void tableNamesUseTheirOwnTransaction() {
        // The observer commits a view, so tableNames can be checked for leaving views out.
        m_db->exec(QStringLiteral("CREATE VIEW V_PESSOA AS SELECT PES_CODIGO FROM PESSOA"));
        Query open;
        open.setTransaction(m_tr.get());
        open.setSql(QStringLiteral("SELECT * FROM PESSOA"));
        open.open();
        Query ddl;
        ddl.setTransaction(m_tr.get());
        // NOVA is created only inside the program's uncommitted transaction.
        ddl.setSql(QStringLiteral("CREATE TABLE NOVA (X INTEGER);"));
        ddl.open();

        // tableNames returns committed base tables only: sorted, with trailing blanks trimmed,
        // without views or RDB$ and MON$ system tables. Missing NOVA shows it reads outside m_tr,
        // yet the calls must leave m_tr and its open query untouched.
        const QStringList names = m_bd->tableNames();
        QStringList sorted = names;
        sorted.sort();
        QCOMPARE(names, sorted);
        QVERIFY(names.contains(QStringLiteral("PESSOA")));
        QVERIFY(names.contains(QStringLiteral("UNIFICACAO")));
        QVERIFY(!names.contains(QStringLiteral("V_PESSOA")));
        QVERIFY(!names.contains(QStringLiteral("NOVA")));
        for (const QString &n : names) {
            QVERIFY(!n.endsWith(u' '));
            QVERIFY(!n.startsWith(QStringLiteral("RDB$")) && !n.startsWith(QStringLiteral("MON$")));
        }
        QVERIFY(open.isOpen());
        QVERIFY(m_tr->active());
        // TableExists also misses the uncommitted table. After the commit it finds it even when
        // asked in lower case.
        QVERIFY(!TableExists(*m_bd, QStringLiteral("NOVA")));
        m_tr->commit();
        QVERIFY(TableExists(*m_bd, QStringLiteral("nova")));
    }

    // ---- Fetching --------------------------------------------------------------------------

    void rowsAreFetchedLazily() {
        // 2500 rows with the batch size these checks expect: 1000 fetched at open, another 1000 on
        // crossing, and the last 500 on last().
        m_db->exec(insertPersons(2500));
        Query q;
        q.setTransaction(m_tr.get());
        q.setSql(QStringLiteral("SELECT PES_CODIGO, PES_NOME FROM PESSOA ORDER BY PES_CODIGO"));
        // rowsFetched carries the first and last row index of each new batch. The batch read by
        // open is not reported through it.
        QSignalSpy fetched(&q, &Dataset::rowsFetched);
        q.open();
        QCOMPARE(q.fetchedCount(), 1000);
        QVERIFY(!q.allFetched());
        QCOMPARE(fetched.count(), 0); // the opening batch comes with opened()

        // Row 999 is the last fetched row, so moving there fetches nothing.
        q.moveTo(999);
        QCOMPARE(q.fetchedCount(), 1000);
        // Stepping to row 1000 fetches rows 1000 to 1999. The current row then holds code 1001,
        // since codes start at 1.
        q.next(); // crosses into the next batch
        QCOMPARE(q.fetchedCount(), 2000);
        QCOMPARE(fetched.count(), 1);
        QCOMPARE(fetched.at(0).at(0).toInt(), 1000);
        QCOMPARE(fetched.at(0).at(1).toInt(), 1999);
        QCOMPARE(q.fieldByName(QStringLiteral("PES_CODIGO")).asInteger(), 1001);

        // last() fetches the remaining 500 rows as the second reported batch. It leaves eof set on
        // row 2499, and fetchMore then returns 0 because nothing is left.
        q.last();
        QVERIFY(q.allFetched());
        QCOMPARE(q.fetchedCount(), 2500);
        QCOMPARE(q.currentRow(), 2499);
        // Field names are matched regardless of case.
        QCOMPARE(q.fieldByName(QStringLiteral("pes_codigo")).asInteger(), 2500);
        QCOMPARE(fetched.count(), 2);
        QVERIFY(q.eof());
        QCOMPARE(q.fetchMore(), 0);
    }

    void navigationAndScrollEvents() {
        m_db->exec(insertPersons(3));
        Query q;
        q.setTransaction(m_tr.get());
        q.setSql(QStringLiteral("SELECT PES_CODIGO FROM PESSOA ORDER BY PES_CODIGO"));
        QList<int> scrolled;
        // afterScroll fires only on a real move, including the positioning on the first row at
        // open. Its argument is the dataset that moved.
        q.afterScroll = [&](Dataset *d) {
            scrolled.append(d->fieldByName(QStringLiteral("PES_CODIGO")).asInteger());
        };
        q.open();
        QCOMPARE(scrolled, QList<int>{1});
        QVERIFY(q.bof());
        QVERIFY(!q.eof());
        // prior on the first row stays put and fires nothing.
        q.prior();
        QVERIFY(q.bof());
        q.next();
        q.next();
        // The third next finds no row: eof turns true, currentRow stays 2 and no event fires. So
        // the full trace is open 1, next 2, next 3, first 1, last 3.
        q.next(); // past the last row: no move, no event
        QVERIFY(q.eof());
        QCOMPARE(q.currentRow(), 2);
        q.first();
        q.last();
        QCOMPARE(scrolled, (QList<int>{1, 2, 3, 1, 3}));

        // Reading every row in the usual loop.
        QList<int> codes;
        // The handler is dropped so the loop below runs without adding to scrolled.
        q.afterScroll = nullptr;
        // In the usual loop, eof stays false on arriving at the last row by next. It turns true
        // only when next finds no further row, so all three rows are read.
        for (q.first(); !q.eof(); q.next())
            codes.append(q.fieldByName(QStringLiteral("PES_CODIGO")).asInteger());
        QCOMPARE(codes, (QList<int>{1, 2, 3}));
    }

    void anEmptyResult() {
        Query q;
        q.setTransaction(m_tr.get());
        q.setSql(QStringLiteral("SELECT PES_CODIGO, PES_NOME FROM PESSOA"));
        int events = 0;
        q.afterScroll = [&](Dataset *) { ++events; };
        q.open();
        // An empty result is both bof and eof and has no current row (-1). Its fields still exist
        // by name and read as null, with an empty string.
        QVERIFY(q.isEmpty());
        QVERIFY(q.eof() && q.bof());
        QCOMPARE(q.currentRow(), -1);
        QVERIFY(q.fieldByName(QStringLiteral("PES_NOME")).isNull());
        QCOMPARE(q.fieldByName(QStringLiteral("PES_NOME")).asString(), QString());
        // Navigating an empty result moves nothing, so afterScroll never fires.
        q.first();
        q.last();
        QCOMPARE(events, 0);
        // An unknown field name throws even when there are no rows.
        QVERIFY_THROWS_EXCEPTION(DbError, q.fieldByName(QStringLiteral("NO_SUCH_FIELD")));
    }

    // Prefix search that ignores case and accents. 'sil' finds SILVA (3), not JOÃO DA SILVA, since
    // only the start of the name counts. The name column is blank-padded, and trailing blanks of
    // the value are dropped, so 'SILVA   ' still matches. 'SILVANA' is longer than the stored name
    // and finds nothing. 'ZUL' must find the lowercase 'zulmira', whose row lies past the first
    // batch.
    void locatePrefix_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("expectedCode"); // 0: no match, the row stays
        QTest::newRow("upper prefix") << "SIL" << 3;
        QTest::newRow("lower prefix") << "sil" << 3;
        QTest::newRow("accent, lower") << "joão" << 2;
        QTest::newRow("accented first letter") << "ÁLV" << 1;
        QTest::newRow("accented first letter, lower") << "álv" << 1;
        QTest::newRow("whole padded name") << "SILVA" << 3;
        QTest::newRow("trailing blanks of the value") << "SILVA   " << 3;
        QTest::newRow("longer than any name") << "SILVANA" << 0;
        QTest::newRow("no match") << "XYZ" << 0;
        QTest::newRow("empty matches nothing") << "" << 0;
        QTest::newRow("beyond the first batch") << "ZUL" << 1500;
    }

    void locatePrefix() {
        QFETCH(QString, value);
        QFETCH(int, expectedCode);
        // Codes 10 to 1499 give 1490 filler names starting with T. By code order, code 1500 then
        // sits at row 1493, beyond the 1000 rows fetched at open.
        m_db->exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 10; BEGIN WHILE (I < 1500) DO BEGIN "
                                  "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_CEP, PES_TIPO) VALUES (:I, "
                                  "'T' || LPAD(:I, 5, '0'), NULL, '1');"
                                  " I = I + 1; END END"));
        m_db->exec(QString::fromUtf8(
            "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_CEP, PES_TIPO) VALUES (1, 'ÁLVARO', NULL, '1')"));
        m_db->exec(QString::fromUtf8("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_CEP, PES_TIPO) VALUES "
                                     "(2, 'JOÃO DA SILVA', NULL, '1')"));
        m_db->exec(QString::fromUtf8(
            "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_CEP, PES_TIPO) VALUES (3, 'SILVA', NULL, '1')"));
        m_db->exec(QString::fromUtf8("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_CEP, PES_TIPO) VALUES "
                                     "(1500, 'zulmira', NULL, '1')"));

        Query q;
        q.setTransaction(m_tr.get());
        q.setSql(QStringLiteral("SELECT PES_CODIGO, PES_NOME FROM PESSOA ORDER BY PES_CODIGO"));
        q.open();
        // The starting row 5 is where a failed locate must leave the cursor.
        q.moveTo(5);
        QCOMPARE(q.fetchedCount(), 1000);
        int events = 0;
        q.afterScroll = [&](Dataset *) { ++events; };
        // A hit moves to the found row with exactly one afterScroll. A miss, including an empty
        // value, neither moves nor fires.
        const bool found = q.locatePrefix(QStringLiteral("PES_NOME"), value);
        QCOMPARE(found, expectedCode != 0);
        QCOMPARE(events, found ? 1 : 0);
        if (found)
            QCOMPARE(q.fieldByName(QStringLiteral("PES_CODIGO")).asInteger(), expectedCode);
        else
            QCOMPARE(q.currentRow(), 5);
    }

    void locateExact() {
        m_db->exec(
            QStringLiteral("INSERT INTO USUARIO (USU_CODIGO, USU_NOME, USU_DESAVI) VALUES (1, 'ANA', NULL)"));
        m_db->exec(QStringLiteral(
            "INSERT INTO USUARIO (USU_CODIGO, USU_NOME, USU_DESAVI) VALUES (12, 'BRUNO', NULL)"));
        Table t;
        t.setTransaction(m_tr.get());
        t.setTableName(QStringLiteral("USUARIO"));
        t.open();
        // The search is exact, not by prefix: '12' finds code 12, not code 1. The matched name
        // keeps its column padding, 'BRUNO' plus 15 blanks.
        QVERIFY(t.locateExact(QStringLiteral("USU_CODIGO"), QStringLiteral("12")));
        QCOMPARE(t.fieldByName(QStringLiteral("USU_NOME")).asString(),
                 QStringLiteral("BRUNO") + QString(15, u' '));
        // 'ANA' matches the padded stored name, so trailing blanks are ignored in the comparison.
        QVERIFY(t.locateExact(QStringLiteral("USU_NOME"), QStringLiteral("ANA")));
        // A miss leaves the cursor where the previous locate put it, on ANA with code 1.
        QVERIFY(!t.locateExact(QStringLiteral("USU_CODIGO"), QStringLiteral("2")));
        QCOMPARE(t.fieldByName(QStringLiteral("USU_CODIGO")).asInteger(), 1);
    }

    // ---- Values ----------------------------------------------------------------------------

    void accentedTextInBothCharsets_data() {
        QTest::addColumn<QString>("charset");
        QTest::newRow("WIN1252") << "WIN1252";
        QTest::newRow("NONE") << "NONE";
    }

    void accentedTextInBothCharsets() {
        // The letters come back right and are stored as single Windows-1252 bytes, whether the
        // database declares WIN1252 or nothing.
        QFETCH(QString, charset);
        // This drops the WIN1252 database made by init and rebuilds it in the row's character set.
        cleanup();
        makeDatabase(charset);
        // Fifteen characters, each with a single-byte Windows-1252 code, '€' included.
        const QString name = QString::fromUtf8("AÇÃO É € Ñoño ü");

        Query insert;
        insert.setTransaction(m_tr.get());
        insert.setSql(
            QStringLiteral(
                "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_CEP, PES_TIPO) VALUES (1, '%1', NULL, '1');")
                .arg(name));
        insert.open();
        Table history;
        history.setTransaction(m_tr.get());
        history.setTableName(QStringLiteral("UNIFICACAO"));
        history.open();
        history.append();
        // The memo keeps the CR LF pair. It is read back unchanged below.
        history.setFieldValue(QStringLiteral("UNI_LOG"), name + QStringLiteral("\r\n"));
        history.post();
        m_tr->commit();

        // One byte per character: the trimmed octet length equals the character count, 15.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT OCTET_LENGTH(TRIM(PES_NOME)) FROM PESSOA")).toInt(),
                 name.size());
        // Character 2 is 'Ç', stored as its Windows-1252 byte.
        QCOMPARE(
            m_db->scalar(QStringLiteral("SELECT ASCII_VAL(SUBSTRING(PES_NOME FROM 2 FOR 1)) FROM PESSOA"))
                .toInt(),
            0xC7);
        // Character 8 is '€', whose Windows-1252 byte lies in the range where Windows-1252 and
        // Latin-1 differ.
        QCOMPARE(
            m_db->scalar(QStringLiteral("SELECT ASCII_VAL(SUBSTRING(PES_NOME FROM 8 FOR 1)) FROM PESSOA"))
                .toInt(),
            0x80);

        Query q;
        q.setTransaction(m_tr.get());
        q.setSql(QStringLiteral("SELECT PES_NOME FROM PESSOA"));
        q.open();
        // PES_NOME comes back padded with blanks to 50 characters.
        QCOMPARE(q.fieldByName(QStringLiteral("PES_NOME")).asString(),
                 name + QString(50 - name.size(), u' '));
        // The commit closed the table, so it is reopened to read back the appended row.
        history.open();
        QCOMPARE(history.fieldByName(QStringLiteral("UNI_LOG")).asString(), name + QStringLiteral("\r\n"));
        // The accent-blind, case-blind prefix search also works on text decoded from this charset.
        QVERIFY(q.locatePrefix(QStringLiteral("PES_NOME"), QString::fromUtf8("açã")));
    }

    // One filled history row joined to a user, and one all-NULL row whose join finds no user.
    void valueTypes() {
        m_db->exec(
            QStringLiteral("INSERT INTO USUARIO (USU_CODIGO, USU_NOME, USU_DESAVI) VALUES (3, 'ANA', 12.5)"));
        m_db->exec(
            QStringLiteral("INSERT INTO UNIFICACAO VALUES ('2005-03-15', '14:07:09', 'linha 1', 3, 'N')"));
        m_db->exec(QStringLiteral("INSERT INTO UNIFICACAO VALUES (NULL, NULL, NULL, NULL, NULL)"));
        Query q;
        q.setTransaction(m_tr.get());
        q.setSql(QStringLiteral(
            "SELECT U.*, S.USU_DESAVI FROM UNIFICACAO U LEFT JOIN USUARIO S ON S.USU_CODIGO = U.USU_CODIGO"));
        q.open();
        // Five UNIFICACAO columns plus the joined USU_DESAVI, in select order: date, time, memo,
        // small integer, one-character text, numeric.
        QCOMPARE(q.fieldCount(), 6);
        QCOMPARE(q.fieldType(0), FieldType::Date);
        QCOMPARE(q.fieldType(1), FieldType::Time);
        QCOMPARE(q.fieldType(2), FieldType::Memo);
        QCOMPARE(q.fieldType(3), FieldType::SmallInt);
        QCOMPARE(q.fieldType(4), FieldType::Text);
        QCOMPARE(q.fieldSize(4), 1);
        QCOMPARE(q.fieldType(5), FieldType::Numeric);
        QCOMPARE(q.valueAt(0, 0), QVariant(QDate(2005, 3, 15)));
        QCOMPARE(q.valueAt(0, 1), QVariant(QTime(14, 7, 9)));
        QCOMPARE(q.valueAt(0, 2), QVariant(QStringLiteral("linha 1")));
        QCOMPARE(q.valueAt(0, 3), QVariant(3));
        QCOMPARE(q.valueAt(0, 4), QVariant(QStringLiteral("N")));
        QCOMPARE(q.valueAt(0, 5).toDouble(), 12.5);
        // As text, the numeric shows two decimals, while valueAt gives the number itself. The date
        // reads as ISO text.
        QCOMPARE(q.fieldByName(QStringLiteral("USU_DESAVI")).asString(), QStringLiteral("12.50"));
        QCOMPARE(q.fieldByName(QStringLiteral("UNI_DATA")).asString(), QStringLiteral("2005-03-15"));
        // Every column of the second row is null, and valueAt returns an invalid QVariant for
        // each, not a zero or an empty string.
        for (int c = 0; c < 6; ++c) {
            QVERIFY(q.isNullAt(1, c));
            QVERIFY(!q.valueAt(1, c).isValid());
        }
        q.next();
        // asInteger on a null field throws, while displayText shows null as empty.
        QVERIFY_THROWS_EXCEPTION(DbError, q.fieldByName(QStringLiteral("USU_CODIGO")).asInteger());
        QCOMPARE(q.fieldByName(QStringLiteral("USU_CODIGO")).displayText(), QString());
    }

    // The mask zero-fills to its digit count: 1001000 shows as 01001-000. A ninth digit widens the
    // left part, so 123456789 shows as 123456-789, and null shows empty.
    void displayFormat_data() {
        QTest::addColumn<QVariant>("cep");
        QTest::addColumn<QString>("shown");
        QTest::newRow("eight digits") << QVariant(12345678) << "12345-678";
        QTest::newRow("seven digits are zero-filled") << QVariant(1001000) << "01001-000";
        QTest::newRow("zero") << QVariant(0) << "00000-000";
        QTest::newRow("nine digits") << QVariant(123456789) << "123456-789";
        QTest::newRow("null shows empty") << QVariant() << "";
    }

    void displayFormat() {
        QFETCH(QVariant, cep);
        QFETCH(QString, shown);
        m_db->exec(
            QStringLiteral(
                "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_CEP, PES_TIPO) VALUES (1, 'A', %1, '1')")
                .arg(cep.isValid() ? cep.toString() : QStringLiteral("NULL")));
        Query q;
        q.setTransaction(m_tr.get());
        // The format is set before the SQL and the open, and it still applies to the column of
        // that name once the query opens.
        q.setDisplayFormat(QStringLiteral("PES_CEP"), QStringLiteral("00000-000"));
        q.setSql(QStringLiteral("SELECT PES_CODIGO, PES_CEP FROM PESSOA"));
        q.open();
        QCOMPARE(q.fieldByName(QStringLiteral("PES_CEP")).displayText(), shown);
        QCOMPARE(q.displayTextAt(0, 1), shown);
        // The format affects only display text: asString keeps the bare number, and other fields
        // show unformatted.
        QCOMPARE(q.fieldByName(QStringLiteral("PES_CEP")).asString(),
                 cep.isValid() ? cep.toString() : QString());
        QCOMPARE(q.fieldByName(QStringLiteral("PES_CODIGO")).displayText(), QStringLiteral("1"));
    }

    void paintRowAnswersForAnotherRowWithoutEvents() {
        m_db->exec(insertPersons(3));
        Query q;
        q.setTransaction(m_tr.get());
        q.setSql(QStringLiteral("SELECT PES_CODIGO, PES_NOME FROM PESSOA ORDER BY PES_CODIGO"));
        q.open();
        QSignalSpy moved(&q, &Dataset::currentRowChanged);
        int events = 0;
        q.afterScroll = [&](Dataset *) { ++events; };
        {
            // PaintRow makes field reads answer for row 2 without moving the current row. Guards
            // nest, and each restores the row in effect before it, so reads return 3, then 2, then
            // 3, then 1.
            Dataset::PaintRow painting(&q, 2);
            QCOMPARE(q.fieldByName(QStringLiteral("PES_CODIGO")).asInteger(), 3);
            QCOMPARE(q.fieldByName(QStringLiteral("PES_NOME")).asString().trimmed(),
                     QStringLiteral("P00003"));
            {
                Dataset::PaintRow nested(&q, 1);
                QCOMPARE(q.fieldByName(QStringLiteral("PES_CODIGO")).asInteger(), 2);
            }
            QCOMPARE(q.fieldByName(QStringLiteral("PES_CODIGO")).asInteger(), 3);
            QCOMPARE(q.currentRow(), 0);
        }
        QCOMPARE(q.fieldByName(QStringLiteral("PES_CODIGO")).asInteger(), 1);
        // No currentRowChanged signal and no afterScroll fire throughout, and the current row
        // stays 0.
        QCOMPARE(moved.count(), 0);
        QCOMPARE(events, 0);
    }

    // ---- Tables ----------------------------------------------------------------------------

    void tableFilterAndLookupField() {
        m_db->exec(
            QStringLiteral("INSERT INTO USUARIO (USU_CODIGO, USU_NOME, USU_DESAVI) VALUES (1, 'ANA', NULL)"));
        // Three 'C' rows with codes 1 and 99, plus one 'N' row and one 'P' row whose user code is
        // NULL.
        m_db->exec(QStringLiteral("INSERT INTO UNIFICACAO VALUES (NULL, NULL, NULL, 1, 'C')"));
        m_db->exec(QStringLiteral("INSERT INTO UNIFICACAO VALUES (NULL, NULL, NULL, 99, 'C')"));
        m_db->exec(QStringLiteral("INSERT INTO UNIFICACAO VALUES (NULL, NULL, NULL, 1, 'N')"));
        m_db->exec(QStringLiteral("INSERT INTO UNIFICACAO VALUES (NULL, NULL, NULL, NULL, 'P')"));
        Table usuario, history;
        usuario.setTransaction(m_tr.get());
        usuario.setTableName(QStringLiteral("USUARIO"));
        history.setTransaction(m_tr.get());
        history.setTableName(QStringLiteral("UNIFICACAO"));
        // The filter text is a SQL condition; it is only applied while filtered is true.
        history.setFilter(QStringLiteral("UNI_TABELA = 'C'"));
        history.setFiltered(true);
        // The lookup takes USU_NOME from usuario, matching its USU_CODIGO against this table's
        // USU_CODIGO, and exposes it as a field of size 20.
        history.addLookupField(QStringLiteral("USU_NOME"), QStringLiteral("USU_CODIGO"), &usuario,
                               QStringLiteral("USU_CODIGO"), QStringLiteral("USU_NOME"), 20);
        usuario.open();
        history.open();

        // Two 'C' rows pass the filter. The lookup field is inserted right after its key column,
        // pushing UNI_TABELA to index 5.
        QCOMPARE(history.fetchedCount(), 2);
        QCOMPARE(history.fieldCount(), 6);
        QCOMPARE(history.fieldName(4), QStringLiteral("USU_NOME")); // right after its key
        QCOMPARE(history.fieldName(5), QStringLiteral("UNI_TABELA"));
        QCOMPARE(history.fieldSize(4), 20);
        // ANA comes padded to the lookup's size of 20.
        QCOMPARE(history.fieldByName(QStringLiteral("USU_NOME")).asString(),
                 QStringLiteral("ANA") + QString(17, u' '));
        // Row 1 has code 99, which no user matches, so its lookup is null and displays empty.
        QCOMPARE(history.displayTextAt(1, 4), QString()); // code 99 matches nobody
        QVERIFY(history.isNullAt(1, 4));

        // The spy counts rereads after the first open: each one emits opened.
        QSignalSpy reads(&history, &Dataset::opened);
        // Changing the filter while filtered rereads once and leaves the single 'N' row.
        history.setFilter(QStringLiteral("UNI_TABELA = 'N'"));
        QCOMPARE(reads.count(), 1);
        QCOMPARE(history.fetchedCount(), 1);
        QCOMPARE(history.fieldByName(QStringLiteral("UNI_TABELA")).asString(), QStringLiteral("N"));

        // Switching the filter off rereads every row, 4 of them.
        history.setFiltered(false);
        QCOMPARE(reads.count(), 2);
        QCOMPARE(history.fetchedCount(), 4);
        history.setFilter(QStringLiteral("UNI_TABELA = 'P'")); // takes effect when switched on
        QCOMPARE(reads.count(), 2);
        QCOMPARE(history.fetchedCount(), 4);
        // Switching on again applies the filter text changed meanwhile, leaving the 'P' row, whose
        // NULL code gives a null lookup.
        history.setFiltered(true);
        QCOMPARE(reads.count(), 3);
        QCOMPARE(history.fetchedCount(), 1);
        QVERIFY(history.fieldByName(QStringLiteral("USU_NOME")).isNull()); // NULL code

        history.setFilter(QStringLiteral("UNI_TABELA = 'C'"));
        // With its source closed, the lookup reads as an empty string instead of throwing.
        usuario.close();
        QCOMPARE(history.fieldByName(QStringLiteral("USU_NOME")).asString(), QString());
    }

    // The USU_CODIGO column is a small integer. Text is converted when the value is set, and
    // conversion failures throw at once. 40000 is above the small-integer maximum of 32767.
    void appendAndPost_data() {
        QTest::addColumn<QVariant>("code");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("decimal text") << QVariant(QStringLiteral("12")) << true;
        QTest::newRow("negative text") << QVariant(QStringLiteral("-3")) << true;
        QTest::newRow("integer") << QVariant(7) << true;
        QTest::newRow("empty text") << QVariant(QString()) << false;
        QTest::newRow("not a number") << QVariant(QStringLiteral("12a")) << false;
        QTest::newRow("too big for a small integer") << QVariant(QStringLiteral("40000")) << false;
    }

    void appendAndPost() {
        QFETCH(QVariant, code);
        QFETCH(bool, accepted);
        // A committed 'C' row, so the filtered table starts with one row.
        m_db->exec(QStringLiteral("INSERT INTO UNIFICACAO VALUES (NULL, NULL, NULL, 1, 'C')"));
        Table history;
        history.setTransaction(m_tr.get());
        history.setTableName(QStringLiteral("UNIFICACAO"));
        history.setFilter(QStringLiteral("UNI_TABELA = 'C'"));
        history.setFiltered(true);
        history.open();
        // The commit closes the table and ends the transaction; the reopen starts a new one.
        m_tr->commit();
        QVERIFY(!m_tr->active());
        history.open();
        // Created after the reopen, so only a row added by post is counted.
        QSignalSpy fetched(&history, &Dataset::rowsFetched);
        history.append();
        history.setFieldValue(QStringLiteral("UNI_DATA"), QDate(2005, 3, 15));
        history.setFieldValue(QStringLiteral("UNI_HORA"), QTime(14, 7, 9));
        history.setFieldValue(QStringLiteral("UNI_LOG"), QString::fromUtf8("Relatório\r\n"));
        history.setFieldValue(QStringLiteral("UNI_TABELA"), QStringLiteral("C"));
        if (!accepted) {
            QVERIFY_THROWS_EXCEPTION(DbError, history.setFieldValue(QStringLiteral("USU_CODIGO"), code));
            // cancel discards the pending row, leaving the one committed row.
            history.cancel();
            QCOMPARE(history.fetchedCount(), 1);
            return;
        }
        history.setFieldValue(QStringLiteral("USU_CODIGO"), code);
        history.post();
        QCOMPARE(history.fetchedCount(), 2); // visible at once, and current
        QCOMPARE(history.currentRow(), 1);
        // post reports the new row through rowsFetched, once.
        QCOMPARE(fetched.count(), 1);
        QCOMPARE(history.fieldByName(QStringLiteral("USU_CODIGO")).asInteger(), code.toInt());
        QCOMPARE(history.fieldByName(QStringLiteral("UNI_LOG")).asString(),
                 QString::fromUtf8("Relatório\r\n"));
        QCOMPARE(history.fieldByName(QStringLiteral("UNI_HORA")).value(), QVariant(QTime(14, 7, 9)));

        // In the server, inside the transaction, exactly as given.
        Query check;
        check.setTransaction(m_tr.get());
        check.setSql(QStringLiteral(
            "SELECT UNI_DATA, UNI_HORA, USU_CODIGO, UNI_LOG FROM UNIFICACAO WHERE UNI_DATA IS NOT NULL"));
        check.open();
        QCOMPARE(check.valueAt(0, 0), QVariant(QDate(2005, 3, 15)));
        QCOMPARE(check.valueAt(0, 1), QVariant(QTime(14, 7, 9)));
        QCOMPARE(check.valueAt(0, 2), QVariant(code.toInt()));
        QCOMPARE(check.valueAt(0, 3), QVariant(QString::fromUtf8("Relatório\r\n")));
    }

    void postWithoutAppendAndAppendOnClosedAreErrors() {
        Table history;
        history.setTransaction(m_tr.get());
        history.setTableName(QStringLiteral("UNIFICACAO"));
        // Appending to a closed table throws.
        QVERIFY_THROWS_EXCEPTION(DbError, history.append());
        history.open();
        // Posting or setting a field with no pending row throws.
        QVERIFY_THROWS_EXCEPTION(DbError, history.post());
        QVERIFY_THROWS_EXCEPTION(DbError,
                                 history.setFieldValue(QStringLiteral("UNI_TABELA"), QStringLiteral("C")));
        history.append();
        // 'CC' is too long for the one-character UNI_TABELA, and an unknown field name throws as
        // well.
        QVERIFY_THROWS_EXCEPTION(DbError,
                                 history.setFieldValue(QStringLiteral("UNI_TABELA"), QStringLiteral("CC")));
        QVERIFY_THROWS_EXCEPTION(DbError, history.setFieldValue(QStringLiteral("NO_SUCH"), 1));
        // The rollback closes the table and discards the appended row.
        m_tr->rollback(); // closing drops the pending row
        history.open();
        // After the reopen there is still no pending row, so post throws again.
        QVERIFY_THROWS_EXCEPTION(DbError, history.post());
    }

    // ---- Connection failures ---------------------------------------------------------------

    void refusedConnectionIsRetriedByTheNextOpen() {
        // The file does not exist yet, and neither does its directory, so the first attach is
        // refused.
        const QString location = m_db->dir() + QStringLiteral("later/tov.gdb");
        connectTo(location);
        int afterConnectRuns = 0;
        m_bd->afterConnect = [&] { ++afterConnectRuns; };
        Query q;
        q.setTransaction(m_tr.get());
        q.setSql(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
        try {
            q.open();
            QFAIL("connected to a missing database");
        } catch (const DbError &e) {
            // The error names the database location. It must not contain the password passed in
            // connectTo.
            QVERIFY2(e.message().contains(location), qPrintable(e.message()));
            QVERIFY(!e.message().contains(QStringLiteral("secretx")));
        }
        QVERIFY(!m_bd->connected());
        QVERIFY(!q.isOpen());
        // A refused attach leaves the connection unattached and never runs afterConnect.
        QCOMPARE(afterConnectRuns, 0);

        // Once the database file is copied to that place, the next open retries the attach,
        // succeeds and runs afterConnect once.
        QVERIFY(QDir().mkpath(m_db->dir() + QStringLiteral("later")));
        QVERIFY(QFile::copy(m_db->path(), location));
        q.open();
        QVERIFY(q.isOpen());
        QCOMPARE(afterConnectRuns, 1);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(DataAccessTest)
#include "tst_dataaccess.moc"
