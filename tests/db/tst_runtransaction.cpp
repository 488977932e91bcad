// The transaction of a unification run, against real databases: read-committed while it lasts,
// its work rolled back unless committed (an exception on the way, a refused commit, a rollback
// that cannot reach the server), and the browsing snapshot back for whatever starts next.

#include "Attached.h"
#include "DataAccess.h"
#include "RunTransaction.h"
#include "TestDatabase.h"

#include <QTest>

#include <memory>
#include <stdexcept>

using namespace db;

namespace {

const QString InsertPerson =
    QStringLiteral("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO) VALUES (%1, 'P', '1')");

/// Runs one statement in the transaction through a query of its own.
void run(Transaction &transaction, const QString &sql) {
    Query q;
    q.setTransaction(&transaction);
    q.setSql(sql);
    q.open();
}

int countIn(Transaction &transaction, const QString &sql) {
    Query q;
    q.setTransaction(&transaction);
    q.setSql(sql);
    q.open();
    return q.field(0).asInteger();
}

} // namespace

class RunTransactionTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<AttachedDatabase> m_fixture;
    TestDatabase *m_db = nullptr;
    Attached *m_program = nullptr;
    Transaction *m_tr = nullptr;

private slots:
    void init() {
        m_fixture = std::make_unique<AttachedDatabase>();
        m_db = &m_fixture->database;
        m_program = &m_fixture->program;
        m_tr = m_program->transaction.get();
    }

    void cleanup() { m_fixture.reset(); }

    void theRunSeesWhatOthersCommitWhileItLasts() {
        // The browsing snapshot is ended first, as a run does; inside, a commit made by someone
        // else after the start is seen.
        RunTransaction runTransaction(*m_tr);
        QVERIFY(m_tr->active());
        QCOMPARE(m_tr->isolation(), Isolation::ReadCommittedWait);
        QCOMPARE(countIn(*m_tr, QStringLiteral("SELECT COUNT(*) FROM PESSOA")), 0);
        m_db->exec(InsertPerson.arg(1));
        QCOMPARE(countIn(*m_tr, QStringLiteral("SELECT COUNT(*) FROM PESSOA")), 1);
        runTransaction.commit();
    }

    void howTheRunEnds_data() {
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("kept");
        QTest::newRow("committed") << "commit" << 1;
        QTest::newRow("left without a commit") << "leave" << 0;
        QTest::newRow("rolled back by the run") << "rollback" << 0;
        QTest::newRow("an exception on the way") << "throw" << 0;
        QTest::newRow("a commit the server refuses") << "refused commit" << 0;
        QTest::newRow("a rollback that cannot reach the server") << "cut" << 0;
    }

    void howTheRunEnds() {
        QFETCH(QString, end);
        QFETCH(int, kept);
        m_db->exec(QStringLiteral("CREATE EXCEPTION NO_COMMIT 'commit refused'"));
        m_db->exec(QStringLiteral(
            "CREATE TRIGGER REFUSE_COMMIT ON TRANSACTION COMMIT AS BEGIN "
            "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'REFUSE') = '1') THEN EXCEPTION NO_COMMIT; END"));
        Query browsing;
        browsing.setTransaction(m_tr);
        browsing.setSql(QStringLiteral("SELECT PES_CODIGO FROM PESSOA"));
        browsing.open();
        m_tr->commit();

        bool caught = false;
        try {
            RunTransaction runTransaction(*m_tr);
            run(*m_tr, InsertPerson.arg(1));
            if (end == u"commit") {
                runTransaction.commit();
            } else if (end == u"rollback") {
                runTransaction.rollback();
                QVERIFY(!m_tr->active());
                QCOMPARE(m_tr->isolation(), Isolation::ServerDefault);
            } else if (end == u"throw") {
                throw std::runtime_error("the run failed");
            } else if (end == u"refused commit") {
                run(*m_tr, QStringLiteral(
                               "SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'REFUSE', '1') FROM RDB$DATABASE"));
                QVERIFY_THROWS_EXCEPTION(DbError, runTransaction.commit());
                QVERIFY(m_tr->active());
            } else if (end == u"cut") {
                m_db->exec(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> "
                                          "CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0"));
            }
        } catch (const std::runtime_error &) {
            caught = true;
        }
        QCOMPARE(caught, end == u"throw");
        QVERIFY(!m_tr->active());
        QCOMPARE(m_tr->isolation(), Isolation::ServerDefault);
        QCOMPARE(m_program->connection->connected(), end != u"cut");
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM PESSOA")).toInt(), kept);

        // What opens next (attaching again after a cut) browses a snapshot: a commit made by
        // someone else meanwhile stays unseen until the transaction ends.
        browsing.open();
        QCOMPARE(m_tr->isolation(), Isolation::ServerDefault);
        m_db->exec(InsertPerson.arg(2));
        QCOMPARE(countIn(*m_tr, QStringLiteral("SELECT COUNT(*) FROM PESSOA")), kept);
    }

    void browsingOpenedAfterARollbackIsLeftAlone() {
        // A run that refuses rolls back and lets the browsing lists open again before it ends;
        // its end must not roll back the browsing transaction and close them.
        Query browsing;
        browsing.setTransaction(m_tr);
        browsing.setSql(QStringLiteral("SELECT PES_CODIGO FROM PESSOA"));
        {
            RunTransaction runTransaction(*m_tr);
            run(*m_tr, InsertPerson.arg(1));
            runTransaction.rollback();
            browsing.open();
            QCOMPARE(m_tr->isolation(), Isolation::ServerDefault);
        }
        QVERIFY(m_tr->active());
        QVERIFY(browsing.isOpen());
        QCOMPARE(m_tr->isolation(), Isolation::ServerDefault);
        // A snapshot: a commit made by someone else meanwhile stays unseen.
        m_db->exec(InsertPerson.arg(2));
        QCOMPARE(countIn(*m_tr, QStringLiteral("SELECT COUNT(*) FROM PESSOA")), 0);
    }

    void aRunThatCannotStartLeavesTheBrowsingIsolation() {
        m_program->connection->setDatabaseName(m_db->dir() + QStringLiteral("missing.gdb"));
        QVERIFY_THROWS_EXCEPTION(DbError, RunTransaction{*m_tr});
        QVERIFY(!m_tr->active());
        QCOMPARE(m_tr->isolation(), Isolation::ServerDefault);
    }
};

QTEST_GUILESS_MAIN(RunTransactionTest)
#include "tst_runtransaction.moc"
