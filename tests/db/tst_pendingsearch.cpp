// Moves that wait for their rows, against real embedded databases: while a list's rows still
// arrive in idle time, a search or a move asked for inside a DeferredMoves scope returns at
// once and is made when the rows up to its target have arrived, in the order asked, with the
// after-scroll handler run exactly as a move made on the spot runs it.

#include "DataAccess.h"
#include "Attached.h"
#include "TestDatabase.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace db;

namespace {

constexpr int Persons = 20000;

// Persons 1..count named P00001.. in code order (one statement, so it is quick).
QString insertPersons(int count) {
    return QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                          "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO) VALUES (:I, 'P' || "
                          "LPAD(:I, 5, '0'), '1');"
                          " I = I + 1; END END")
        .arg(count);
}

const QString Name = QStringLiteral("PES_NOME");

} // namespace

/// One fresh database of 20,000 persons per test, and a person list fetched in idle time.
class PendingSearchTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Attached> m_attached;
    std::unique_ptr<Query> m_list;
    QList<int> m_scrolledTo;

    /// Waits until no move waits (the rows arrive meanwhile).
    bool settled() {
        return QTest::qWaitFor([&] { return !m_list->movesPending(); }, 20000);
    }

private slots:
    void initTestCase() {
        TestDatabaseOptions options;
        options.writeSettings = false;
        m_db = std::make_unique<TestDatabase>(options);
        m_db->exec(insertPersons(Persons));
    }

    void init() {
        m_attached = std::make_unique<Attached>(*m_db);
        m_list = std::make_unique<Query>();
        m_list->setTransaction(m_attached->transaction.get());
        m_list->setSql(QStringLiteral("SELECT PES_CODIGO, PES_NOME FROM PESSOA ORDER BY PES_CODIGO"));
        m_list->setIdleFetching(true);
        m_scrolledTo.clear();
        m_list->afterScroll = [this](Dataset *d) { m_scrolledTo << d->currentRow(); };
        m_list->open();
        m_scrolledTo.clear();
    }

    void cleanup() {
        m_list.reset();
        m_attached.reset();
    }

    void cleanupTestCase() { m_db.reset(); }

    void moveWaitsForItsRows_data() {
        QTest::addColumn<QString>("move");
        QTest::addColumn<int>("row");   // the row made current, -1: the row stays
        QTest::newRow("search, match far down") << "prefix P15000" << 14999;
        QTest::newRow("search, lower case") << "prefix p1800" << 17999;
        QTest::newRow("search, no match") << "prefix ZZZ" << -1;
        QTest::newRow("exact search") << "exact P12345" << 12344;
        QTest::newRow("last row") << "last" << Persons - 1;
        QTest::newRow("row far down") << "row 16000" << 16000;
    }

    void moveWaitsForItsRows() {
        QFETCH(QString, move);
        QFETCH(int, row);
        QSignalSpy waiting(m_list.get(), &Dataset::movesWaiting);
        QSignalSpy settledSpy(m_list.get(), &Dataset::movesSettled);
        const QStringList words = move.split(u' ');
        bool found = false;
        {
            const Dataset::DeferredMoves deferred;
            if (words[0] == u"prefix")
                found = m_list->locatePrefix(Name, words[1]);
            else if (words[0] == u"exact")
                found = m_list->locateExact(Name, words[1]);
            else if (words[0] == u"last")
                m_list->last();
            else
                m_list->moveTo(words[1].toInt());
        }
        // Returned before the rows came: nothing fetched, nothing moved yet.
        QVERIFY(m_list->fetchedCount() < 2000);
        QVERIFY(!found);
        QVERIFY(m_list->movesPending());
        QCOMPARE(waiting.count(), 1);
        QCOMPARE(m_list->currentRow(), 0);
        QVERIFY(m_scrolledTo.isEmpty());

        QVERIFY(settled());
        QCOMPARE(settledSpy.count(), 1);
        QCOMPARE(settledSpy.at(0).at(0).toBool(), true);
        QCOMPARE(m_list->currentRow(), row < 0 ? 0 : row);
        QCOMPARE(m_scrolledTo, row < 0 ? QList<int>{} : QList<int>{row});
        // Made as soon as its rows were there: a match does not wait for the whole list.
        if (row >= 0 && row < Persons - 1 && words[0] != u"row")
            QVERIFY(m_list->fetchedCount() < Persons);
    }

    void moveAmongFetchedRowsIsMadeAtOnce() {
        const Dataset::DeferredMoves deferred;
        QVERIFY(m_list->locatePrefix(Name, QStringLiteral("P00500")));
        QCOMPARE(m_list->currentRow(), 499);
        QVERIFY(!m_list->movesPending());
        m_list->next();
        QCOMPARE(m_list->currentRow(), 500);
        QCOMPARE(m_scrolledTo, (QList<int>{499, 500}));
    }

    void laterSearchReplacesTheWaitingOne() {
        {
            const Dataset::DeferredMoves deferred;
            m_list->locatePrefix(Name, QStringLiteral("P0"));     // among the fetched rows
            m_list->locatePrefix(Name, QStringLiteral("P15"));    // waits
            m_list->locatePrefix(Name, QStringLiteral("P150"));   // replaces it
            m_list->locatePrefix(Name, QStringLiteral("P1500"));  // replaces it
        }
        QVERIFY(settled());
        QCOMPARE(m_list->currentRow(), 14999);
        // The texts in between never moved the list.
        QCOMPARE(m_scrolledTo, (QList<int>{0, 14999}));
    }

    void movesAfterAWaitingOneKeepTheirOrder() {
        {
            const Dataset::DeferredMoves deferred;
            m_list->locatePrefix(Name, QStringLiteral("P15000"));
            m_list->next();
            m_list->next();
            m_list->prior();
            m_list->first();
            m_list->locatePrefix(Name, QStringLiteral("P0002"));  // among the fetched, yet after the rest
            QCOMPARE(m_list->currentRow(), 0);
        }
        QVERIFY(settled());
        QCOMPARE(m_scrolledTo, (QList<int>{14999, 15000, 15001, 15000, 0, 19}));
    }

    void withoutTheScopeMovesAreMadeAtOnce() {
        {
            const Dataset::DeferredMoves deferred;
            m_list->locatePrefix(Name, QStringLiteral("P15000"));
        }
        // Code outside the window's input handling gets its move made before the call returns,
        // after the waiting one.
        m_list->next();
        QVERIFY(!m_list->movesPending());
        QCOMPARE(m_scrolledTo, (QList<int>{14999, 15000}));
        QVERIFY(m_list->locatePrefix(Name, QStringLiteral("P19999")));
        QCOMPARE(m_list->currentRow(), 19998);
    }

    void closingDropsTheWaitingMoves_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("close") << "close";
        QTest::newRow("commit") << "commit";
        QTest::newRow("rollback") << "rollback";
        QTest::newRow("new SQL text") << "sql";
        QTest::newRow("cancel") << "cancel";
    }

    void closingDropsTheWaitingMoves() {
        QFETCH(QString, how);
        QSignalSpy settledSpy(m_list.get(), &Dataset::movesSettled);
        {
            const Dataset::DeferredMoves deferred;
            m_list->locatePrefix(Name, QStringLiteral("P15000"));
            m_list->next();
        }
        QVERIFY(m_list->movesPending());
        if (how == u"close")
            m_list->close();
        else if (how == u"commit")
            m_attached->transaction->commit();
        else if (how == u"rollback")
            m_attached->transaction->rollback();
        else if (how == u"sql")
            m_list->setSql(QStringLiteral("SELECT PES_CODIGO, PES_NOME FROM PESSOA ORDER BY PES_NOME"));
        else
            m_list->cancelPendingMoves();
        QVERIFY(!m_list->movesPending());
        QCOMPARE(settledSpy.count(), 1);
        QCOMPARE(settledSpy.at(0).at(0).toBool(), false);
        QTest::qWait(200);
        QVERIFY(m_scrolledTo.isEmpty());
        QCOMPARE(settledSpy.count(), 1);
        if (how == u"cancel")
            QCOMPARE(m_list->currentRow(), 0);
        else
            QVERIFY(!m_list->isOpen());
    }

    void switchingIdleFetchingOffMakesTheWaitingMoves() {
        {
            const Dataset::DeferredMoves deferred;
            m_list->last();
        }
        QVERIFY(m_list->movesPending());
        m_list->setIdleFetching(false);
        QVERIFY(!m_list->movesPending());
        QCOMPARE(m_list->currentRow(), Persons - 1);
        QCOMPARE(m_scrolledTo, QList<int>{Persons - 1});
    }

    void withoutIdleFetchingNothingWaits() {
        m_list->setIdleFetching(false);
        const Dataset::DeferredMoves deferred;
        QVERIFY(m_list->locatePrefix(Name, QStringLiteral("P15000")));
        QCOMPARE(m_list->currentRow(), 14999);
        QVERIFY(!m_list->movesPending());
    }
};

QTEST_GUILESS_MAIN(PendingSearchTest)
#include "tst_pendingsearch.moc"
