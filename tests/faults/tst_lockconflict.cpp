// Another user holds an uncommitted change on a row the unification must change: the run waits
// for that transaction; when it commits, the run fails cleanly and leaves nothing behind; when
// it rolls back, the run goes through.

#include "Dados.h"
#include "Footprint.h"
#include "engine/catalog/MergeStatements.h"
#include "engine/run/Unify.h"
#include "RunSupport.h"
#include "HostDb.h"
#include "Settings.h"
#include "TestDatabase.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr int HoldMs = 1500;

/// A second connection that changes one row and keeps its transaction open for a while, then
/// commits or rolls back, from a thread of its own (the run blocks the test's thread meanwhile).
class RowHolder {
public:
    RowHolder(const QString &location, const QString &statement, bool commit)
        : m_db(hostdb::Database::attach(location, QStringLiteral("SYSDBA"), QString()))
    {
        m_db->begin();
        m_db->run(m_db->prepare(statement), {});
        m_thread = std::thread([this, commit] {
            std::this_thread::sleep_for(std::chrono::milliseconds(HoldMs));
            m_runEndedWhileHeld = m_runEnded.load();
            if (commit)
                m_db->commit();
            else
                m_db->rollback();
        });
    }
    ~RowHolder() { release(); }

    /// Waits for the holder to end its transaction.
    void release()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    /// Called by the test when the run has returned.
    void runEnded() { m_runEnded = true; }
    /// The run returned before the holder ended its transaction: it did not wait.
    bool runEndedWhileHeld() const { return m_runEndedWhileHeld; }

private:
    std::unique_ptr<hostdb::Database> m_db;
    std::thread m_thread;
    std::atomic<bool> m_runEnded{false};
    bool m_runEndedWhileHeld = false;
};

const KindOfRecord &persons()
{
    return *KindOfChoice(0);
}

/// The messages the window shows for an outcome, as "caption: text".
QStringList shownMessages(const Outcome &outcome)
{
    switch (outcome.ending) {
    case Ending::Done: {
        QStringList warnings;
        for (const QString &warning : outcome.warnings)
            warnings << QStringLiteral("ATENÇÃO!: ") + warning;
        return warnings;
    }
    case Ending::Unknown:
        return {QStringLiteral("ATENÇÃO!: ") + outcome.reason()};
    case Ending::Refused:
    case Ending::Failed:
        break;
    }
    return {QStringLiteral("Erro!: ") + UnifyFailureMessage};
}

} // namespace

class LockConflictTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void runWaitsForTheHolder_data();
    void runWaitsForTheHolder();
    void conflictAfterTheHolderCommitsIsAnUpdateConflict();

private:
    std::unique_ptr<TestDatabase> m_db;
    int m_principal = 0;
    QList<int> m_duplicates;
};

void LockConflictTest::init()
{
    TestDatabaseOptions options;
    options.persons = 40;
    options.lancPerPerson = 3;
    m_db = std::make_unique<TestDatabase>(options);
    const QList<QVariantList> codes =
        m_db->rows(QStringLiteral("SELECT FIRST 4 PES_CODIGO FROM PESSOA WHERE PES_TIPO = '1' ORDER BY PES_CODIGO"));
    m_principal = codes.value(0).value(0).toInt();
    m_duplicates = {codes.value(1).value(0).toInt(), codes.value(2).value(0).toInt(), codes.value(3).value(0).toInt()};

    LoadSettings();
    DM = new TDM;
    DM->DataModuleCreate();
    ShowKind(*DM, persons());
}

void LockConflictTest::cleanup()
{
    delete DM;
    DM = nullptr;
    m_db.reset();
}

void LockConflictTest::runWaitsForTheHolder_data()
{
    QTest::addColumn<QString>("heldRow");
    QTest::addColumn<bool>("holderCommits");
    QTest::addColumn<bool>("unified");

    // A posting of the second duplicate: its reference is moved half-way through the run.
    const QString posting = QStringLiteral(
        "UPDATE LANCCON SET LCC_VALOR = LCC_VALOR + 1 WHERE LCC_CODIGO = "
        "(SELECT MIN(LCC_CODIGO) FROM LANCCON WHERE PES_CODIGO = {second})");
    // The third duplicate's own row: it is deleted by the last statement of the run.
    const QString person = QStringLiteral("UPDATE PESSOA SET PES_FONERE = '5555-0000' WHERE PES_CODIGO = {third}");
    // The journal reads the rows a statement will move with a lock before the statement runs; a
    // read-committed lock waits for the holder and then takes the row as the holder committed it,
    // so a change to another column of a posting no longer fails the run: the posting is moved
    // as it now stands, and journaled as it was moved.
    QTest::newRow("posting, holder commits") << posting << true << true;
    QTest::newRow("posting, holder rolls back") << posting << false << true;
    QTest::newRow("duplicate's row, holder commits") << person << true << false;
    QTest::newRow("duplicate's row, holder rolls back") << person << false << true;
}

void LockConflictTest::runWaitsForTheHolder()
{
    QFETCH(QString, heldRow);
    QFETCH(bool, holderCommits);
    QFETCH(bool, unified);

    const QString principalKey = recordKeyForCode(persons(), m_principal);
    QStringList duplicateKeys;
    for (int code : m_duplicates)
        duplicateKeys << recordKeyForCode(persons(), code);

    auto footprint = [&] {
        return readFootprint([&](const QString &sql) { return m_db->rows(sql); }, m_db->logDir(), m_principal,
                             m_duplicates);
    };
    const Footprint before = footprint();

    ReportingProgress gauge;
    QElapsedTimer clock;
    QString statement = heldRow;
    statement.replace(QStringLiteral("{second}"), QString::number(m_duplicates[1]))
        .replace(QStringLiteral("{third}"), QString::number(m_duplicates[2]));
    RowHolder holder(m_db->location(), statement, holderCommits);
    clock.start();
    // Out of the browsing snapshot, as the window leaves it before a run.
    if (DM->Transaction.active())
        DM->Transaction.commit();
    const Outcome run =
        Unify(DM->BD, {persons(), principalKey, duplicateKeys, {QStringLiteral("1"), QStringLiteral("ADMINISTRADOR")}},
              &gauge);
    const bool result = run.done();
    holder.runEnded();
    const qint64 waitedMs = clock.elapsed();
    holder.release();

    QVERIFY2(!holder.runEndedWhileHeld(), "the run did not wait for the other transaction");
    QVERIFY2(waitedMs >= HoldMs - 100, qPrintable(QStringLiteral("the run took only %1 ms").arg(waitedMs)));
    QCOMPARE(result, unified);

    QString why;
    const RunOutcome outcome = classifyRun(before, footprint(), m_db->logDir(), why);
    if (unified) {
        QCOMPARE(outcomeName(outcome), outcomeName(RunOutcome::Everything));
        QVERIFY(shownMessages(run).isEmpty());
    } else {
        QVERIFY2(outcome == RunOutcome::Nothing, qPrintable(outcomeName(outcome) + QStringLiteral(": ") + why));
        QCOMPARE(shownMessages(run),
                 QStringList{QStringLiteral("Erro!: Ocorreu um erro ao tentar eliminar duplicidades")});
    }
    qInfo().noquote() << QStringLiteral("%1: the run waited %2 ms and %3")
                             .arg(QString::fromLatin1(QTest::currentDataTag()))
                             .arg(waitedMs)
                             .arg(unified ? QStringLiteral("unified") : QStringLiteral("failed, leaving nothing"));
}

void LockConflictTest::conflictAfterTheHolderCommitsIsAnUpdateConflict()
{
    // The error the run swallows, seen through the statement runner in a transaction like the
    // run's own.
    const int duplicate = m_duplicates[0];
    DM->QPessoa.close();
    if (DM->Transaction.active())
        DM->Transaction.commit();
    DM->Transaction.setIsolation(db::Isolation::ReadCommittedWait);
    DM->Transaction.start();
    RowHolder holder(m_db->location(),
                     QStringLiteral("UPDATE LANCCON SET LCC_VALOR = 1 WHERE LCC_CODIGO = "
                                    "(SELECT MIN(LCC_CODIGO) FROM LANCCON WHERE PES_CODIGO = %1)")
                         .arg(duplicate),
                     true);
    QString error;
    try {
        ExecuteStatements(StatementTexts(BuildPersonMergeStatements(DM->BD, m_principal, duplicate)), DM->QGeral);
    } catch (const db::DbError &e) {
        error = e.message();
    }
    holder.runEnded();
    holder.release();
    DM->Transaction.rollback();
    DM->Transaction.setIsolation(db::Isolation::ServerDefault);
    QVERIFY2(!holder.runEndedWhileHeld(), "the statement did not wait for the other transaction");
    QVERIFY2(error.contains(QStringLiteral("update conflicts with concurrent update")), qPrintable(error));
    QVERIFY2(DM->QGeral.sql().join(u' ').contains(QStringLiteral("update LANCCON set pes_codigo")),
             qPrintable(DM->QGeral.sql().join(u' ')));
    qInfo().noquote() << QStringLiteral("the server's error: ") + error.simplified();
}

QTEST_GUILESS_MAIN(LockConflictTest)
#include "tst_lockconflict.moc"
