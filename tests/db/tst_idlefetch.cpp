// Fetching a list in idle time, against real embedded databases: the rest of the list arrives
// batch by batch while the event loop runs, announced to bound controls, without moving the
// current row or running the after-scroll handler, and it stops when the list closes.

#include "DataAccess.h"
#include "Attached.h"
#include "TestDatabase.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace db;

namespace {

// Persons 1..count named P00001.. in code order (one statement, so it is quick).
QString insertPersons(int count) {
    return QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                          "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_CEP, PES_TIPO) VALUES (:I, 'P' || "
                          "LPAD(:I, 5, '0'), NULL, '1');"
                          " I = I + 1; END END")
        .arg(count);
}

} // namespace

/// One fresh database per test and the program's connection and transaction to it.
class IdleFetchTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Attached> m_attached;
    Connection *m_bd = nullptr;
    Transaction *m_tr = nullptr;

    std::unique_ptr<Query> personList() {
        auto q = std::make_unique<Query>();
        q->setTransaction(m_tr);
        q->setSql(QStringLiteral("SELECT PES_CODIGO, PES_NOME FROM PESSOA ORDER BY PES_CODIGO"));
        return q;
    }

private slots:
    void init() {
        TestDatabaseOptions options;
        options.writeSettings = false;
        m_db = std::make_unique<TestDatabase>(options);
        m_attached = std::make_unique<Attached>(*m_db);
        m_bd = m_attached->connection.get();
        m_tr = m_attached->transaction.get();
    }

    void cleanup() {
        m_attached.reset();
        m_db.reset();
    }

    void idleFetchingBringsTheWholeListWithoutMoving() {
        m_db->exec(insertPersons(3500));
        auto list = personList();
        list->setIdleFetching(true);
        DataSource source(list.get());
        QSignalSpy announced(&source, &DataSource::rowsFetched);
        QSignalSpy moved(list.get(), &Dataset::currentRowChanged);
        int scrolls = 0;
        list->afterScroll = [&](Dataset *) { ++scrolls; };

        list->open();
        list->moveTo(7);
        QCOMPARE(scrolls, 2);
        QCOMPARE(moved.count(), 2);
        // Nothing more arrives until the event loop runs.
        QCOMPARE(list->fetchedCount(), 1000);

        QTRY_VERIFY(list->allFetched());
        QCOMPARE(list->fetchedCount(), 3500);
        QCOMPARE(list->currentRow(), 7);
        QCOMPARE(list->fieldByName(QStringLiteral("PES_CODIGO")).asInteger(), 8);
        QCOMPARE(scrolls, 2);
        QCOMPARE(moved.count(), 2);
        QVERIFY(!list->eof());

        // Announced one batch at a time, each right after the one before.
        QCOMPARE(announced.count(), 3);
        int next = 1000;
        for (const QList<QVariant> &batch : std::as_const(announced)) {
            QCOMPARE(batch.at(0).toInt(), next);
            QVERIFY(batch.at(1).toInt() - batch.at(0).toInt() < 1000);
            next = batch.at(1).toInt() + 1;
        }
        QCOMPARE(next, 3500);

        // A search now finds its row among the fetched ones.
        QVERIFY(list->locatePrefix(QStringLiteral("PES_NOME"), QStringLiteral("p03499")));
        QCOMPARE(list->currentRow(), 3498);
    }

    void idleFetchingIsOffUnlessAsked() {
        m_db->exec(insertPersons(2500));
        auto list = personList();
        QVERIFY(!list->idleFetching());
        list->open();
        QTest::qWait(100);
        QCOMPARE(list->fetchedCount(), 1000);

        // Switched on while open it starts; switched off it stops where it is.
        list->setIdleFetching(true);
        QTRY_VERIFY(list->fetchedCount() > 1000);
        list->setIdleFetching(false);
        const int fetched = list->fetchedCount();
        QTest::qWait(100);
        QCOMPARE(list->fetchedCount(), fetched);
    }

    void idleFetchingStopsWhenTheListCloses_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("close") << "close";
        QTest::newRow("commit") << "commit";
        QTest::newRow("rollback") << "rollback";
        QTest::newRow("new SQL text") << "sql";
    }

    void idleFetchingStopsWhenTheListCloses() {
        QFETCH(QString, how);
        m_db->exec(insertPersons(5000));
        auto list = personList();
        list->setIdleFetching(true);
        list->open();
        QSignalSpy fetched(list.get(), &Dataset::rowsFetched);
        if (how == u"close")
            list->close();
        else if (how == u"commit")
            m_tr->commit();
        else if (how == u"rollback")
            m_tr->rollback();
        else
            list->setSql(QStringLiteral("SELECT PES_CODIGO, PES_NOME FROM PESSOA ORDER BY PES_NOME"));
        QVERIFY(!list->isOpen());
        QTest::qWait(100);
        QCOMPARE(fetched.count(), 0);
        QCOMPARE(list->fetchedCount(), 0);

        // Opened again, the list is fetched again in idle time, from its first row.
        int scrolls = 0;
        list->afterScroll = [&](Dataset *) { ++scrolls; };
        list->open();
        QTRY_VERIFY(list->allFetched());
        QCOMPARE(list->fetchedCount(), 5000);
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(scrolls, 1);
    }

    void idleFetchingWithinTheFirstBatch() {
        // A list that fits in the opening batch has nothing left to fetch.
        m_db->exec(insertPersons(10));
        auto list = personList();
        list->setIdleFetching(true);
        QSignalSpy fetched(list.get(), &Dataset::rowsFetched);
        list->open();
        QVERIFY(list->allFetched());
        QTest::qWait(50);
        QCOMPARE(fetched.count(), 0);
        QCOMPARE(list->fetchedCount(), 10);
    }
};

QTEST_GUILESS_MAIN(IdleFetchTest)
#include "tst_idlefetch.moc"
