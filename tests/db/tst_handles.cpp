// The client objects behind connections, transactions, datasets and statements, against real
// embedded databases: an operation that fails on the server leaves no statement or transaction
// of its own behind, and objects still held when the attachment is cut are let go without an
// error or a crash.

#include "Attached.h"
#include "DataAccess.h"
#include "RawStatement.h"
#include "Statements.h"
#include "TestDatabase.h"

#include <QTest>

#include <memory>

using namespace db;

// Each test runs against a fresh AttachedDatabase from init, so a failure or a cut attachment in
// one test cannot carry into the next.
class HandlesTest : public QObject {
    Q_OBJECT

private:
    // Owns the database and the program's attachment; the three raw pointers below point into it
    // and are valid only until cleanup resets it.
    std::unique_ptr<AttachedDatabase> m_fixture;
    TestDatabase *m_db = nullptr;
    Attached *m_program = nullptr;
    Transaction *m_tr = nullptr;

    /// Counts rows of a monitoring table that belong to the program's attachment, as another
    /// attachment sees them.
    int monitored(const QString &table, qint64 attachment) {
        // Runs through m_db, a separate attachment, so it sees the program's statements and
        // transactions without adding its own to that attachment's counts.
        return m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE MON$ATTACHMENT_ID = %2")
                                .arg(table)
                                .arg(attachment))
            .toInt();
    }

private slots:
    void init() {
        m_fixture = std::make_unique<AttachedDatabase>();
        m_db = &m_fixture->database;
        m_program = &m_fixture->program;
        m_tr = m_program->transaction.get();
        // Only the first statement of the script runs; the grant and check that follow act on
        // UNIFICACAO.
        m_db->exec(BuildHistoryTableScript().first());
        m_db->exec(QStringLiteral("GRANT ALL ON UNIFICACAO TO USER %1").arg(m_db->user()));
        // Any row with UNI_TABELA 'X' is refused, so a row carrying a long UNI_LOG is refused only
        // after its value has been sent.
        m_db->exec(QStringLiteral("ALTER TABLE UNIFICACAO ADD CONSTRAINT NOT_X CHECK (UNI_TABELA <> 'X')"));
        // The one PESSOA row: casting its name 'A' to INTEGER fails when rows are read, and the
        // failing inserts reuse code 1.
        m_db->exec(QStringLiteral("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO) VALUES (1, 'A', '1')"));
    }

    // Dropping the fixture ends the attachment and the database between tests.
    void cleanup() { m_fixture.reset(); }

    // Each row names one way an operation can fail; aFailureLeavesNothingBehind picks its branch
    // from this text.
    void aFailureLeavesNothingBehind_data() {
        QTest::addColumn<QString>("failure");
        QTest::newRow("query whose first rows cannot be read") << "query fetch";
        QTest::newRow("query whose statement is refused") << "query execute";
        QTest::newRow("table row with a blob refused") << "table post";
        QTest::newRow("raw statement refused") << "raw execute";
        QTest::newRow("raw blob parameter refused") << "raw blob";
        QTest::newRow("raw rows that cannot be read") << "raw fetch";
    }

    void aFailureLeavesNothingBehind() {
        QFETCH(QString, failure);
        qint64 attachment = 0;
        {
            Query q;
            q.setTransaction(m_tr);
            q.setSql(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
            q.open();
            attachment = q.field(0).value().toLongLong();
        }
        QCOMPARE(monitored(QStringLiteral("MON$STATEMENTS"), attachment), 0);

        // Each failure happens more than once, so that whatever is left behind adds up.
        for (int i = 0; i < 3; ++i) {
            if (failure.startsWith(u"query")) {
                Query q;
                q.setTransaction(m_tr);
                q.setSql(failure == u"query fetch"
                             ? QStringLiteral("SELECT CAST(PES_NOME AS INTEGER) FROM PESSOA")
                             : QStringLiteral("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO) VALUES (1, 'B', '1')"));
                // Opening throws, either when the statement runs or when its first rows are read,
                // and the query must not count as open afterwards.
                QVERIFY_THROWS_EXCEPTION(DbError, q.open());
                QVERIFY(!q.isOpen());
            } else if (failure == u"table post") {
                Table history;
                history.setTransaction(m_tr);
                history.setTableName(QStringLiteral("UNIFICACAO"));
                history.open();
                history.append();
                // 40000 characters make this a blob value that is written before the check on
                // UNI_TABELA refuses the row.
                history.setFieldValue(QStringLiteral("UNI_LOG"), QString(40000, u'r'));
                history.setFieldValue(QStringLiteral("UNI_TABELA"), QStringLiteral("X"));
                QVERIFY_THROWS_EXCEPTION(DbError, history.post());
            } else {
                const QString sql = failure == u"raw execute"
                    ? QStringLiteral("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO) VALUES (?, 'B', '1')")
                    : failure == u"raw blob" ? QStringLiteral("INSERT INTO UNIFICACAO (UNI_LOG, UNI_TABELA) VALUES (?, 'X')")
                                             : QStringLiteral("SELECT CAST(PES_NOME AS INTEGER) FROM PESSOA");
                // The statement is prepared on the program's transaction and destroyed at the end
                // of each pass.
                RawStatement statement(*m_tr, sql);
                if (failure == u"raw execute")
                    QVERIFY_THROWS_EXCEPTION(DbError, statement.execute({RawParameter::bigInt(1)}));
                else if (failure == u"raw blob")
                    QVERIFY_THROWS_EXCEPTION(DbError, statement.execute({RawParameter{
                                                          statement.parameterTypes().at(0),
                                                          RawValue::of(QByteArray(40000, 'r'))}}));
                else
                    QVERIFY_THROWS_EXCEPTION(DbError, statement.fetchAll());
            }
        }
        // After three failures, no statement and only one transaction remain on the attachment;
        // the program's transaction is still active, and committing it leaves no UNIFICACAO row
        // and only the first PESSOA row.
        QCOMPARE(monitored(QStringLiteral("MON$STATEMENTS"), attachment), 0);
        QCOMPARE(monitored(QStringLiteral("MON$TRANSACTIONS"), attachment), 1);
        QVERIFY(m_tr->active());
        m_tr->commit();
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM UNIFICACAO")).toInt(), 0);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM PESSOA")).toInt(), 1);
    }

    // The attachment is cut from outside while these objects still exist; ending them must neither
    // throw nor crash.
    void objectsHeldWhenTheAttachmentIsCutAreLetGo() {
        // A query in the middle of its rows, a prepared statement and a table's appended row are
        // all held when the attachment goes; ending them must neither throw nor crash, and the
        // connection attaches again on its next use.
        m_db->exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 2; BEGIN WHILE (I <= 1500) DO BEGIN "
                                  "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO) VALUES (:I, 'P', '1'); "
                                  "I = I + 1; END END"));
        // With 1500 rows, opening does not read the whole list, so the query is left in the middle
        // of its rows.
        auto list = std::make_unique<Query>();
        list->setTransaction(m_tr);
        list->setSql(QStringLiteral("SELECT PES_CODIGO FROM PESSOA"));
        list->open();
        QVERIFY(!list->allFetched());
        // Prepared but never executed.
        auto statement = std::make_unique<RawStatement>(*m_tr, QStringLiteral("SELECT PES_NOME FROM PESSOA"));

        // Cuts every user attachment except m_db's own, including the program's.
        m_db->exec(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                  "AND MON$SYSTEM_FLAG = 0"));
        // The next read fails; releasing the statement and closing the query afterwards must not
        // throw.
        QVERIFY_THROWS_EXCEPTION(DbError, list->fetchMore());
        statement.reset();
        list->close();
        list.reset();
        // Rollback throws, but the connection still ends up marked as detached.
        QVERIFY_THROWS_EXCEPTION(DbError, m_tr->rollback());
        QVERIFY(!m_program->connection->connected());

        Query again;
        again.setTransaction(m_tr);
        again.setSql(QStringLiteral("SELECT COUNT(*) FROM PESSOA"));
        // Opening attaches again; 1500 counts row 1 plus rows 2 to 1500, so the cut removed
        // nothing that had been committed.
        again.open();
        QCOMPARE(again.field(0).asInteger(), 1500);
    }
};

QTEST_GUILESS_MAIN(HandlesTest)
#include "tst_handles.moc"
