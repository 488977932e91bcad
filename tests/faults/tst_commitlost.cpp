// The connection drops while a commit's answer is on its way back: the server has done the
// commit, or has refused it, and the program cannot hear which. The program must then say so
// (neither "done" nor "failed"), leave its report pending, and let the next start settle it
// against the history. When the server answers again at once, the history tells, and the
// program reports what really happened.
//
// The moment is made, not hoped for: a commit trigger of the test database waits on a row the
// test holds, so the test knows the commit is under way; the relay between the program and the
// server then loses the server's answers, the test lets the commit finish (or fail), and cuts.

#include "AnswerRelay.h"
#include "Footprint.h"
#include "HostDb.h"
#include "KillDriver.h"
#include "TestDatabase.h"

#include <QtTest>

#include <memory>

namespace {

constexpr int UnknownExitCode = 4;
const QString UnifyUnknownMessage =
    QStringLiteral("ATENÇÃO!: A conexão com o banco de dados caiu enquanto a unificação era gravada");
const QString UnifyFailureMessage = QStringLiteral("Erro!: Ocorreu um erro ao tentar eliminar duplicidades");
const QString UndoUnknownMessage =
    QStringLiteral("A conexão com o banco de dados caiu enquanto o desfazimento era gravado");
const QString UndoFailureMessage = QStringLiteral("Ocorreu um erro ao tentar desfazer a unificação.");

/// A commit that inserted a history row stops in its commit trigger until the gate row is
/// free, after noting (in a transaction of its own) that it got there.
const QStringList GateScript = {
    QStringLiteral("CREATE TABLE COMMIT_GATE (GAT_ID INTEGER NOT NULL PRIMARY KEY, GAT_N INTEGER)"),
    QStringLiteral("INSERT INTO COMMIT_GATE VALUES (1, 0)"),
    QStringLiteral("CREATE TABLE COMMIT_SEEN (SEE_AT TIMESTAMP)"),
    QStringLiteral("GRANT ALL ON COMMIT_GATE TO PUBLIC"),
    QStringLiteral("GRANT ALL ON COMMIT_SEEN TO PUBLIC"),
    QStringLiteral("CREATE TRIGGER GATE_MARK FOR UNIFICACAO AFTER INSERT AS "
                   "DECLARE DONE INTEGER; "
                   "BEGIN DONE = RDB$SET_CONTEXT('USER_TRANSACTION', 'COMMIT_GATE', '1'); END"),
    QStringLiteral("CREATE TRIGGER GATE_WAIT ON TRANSACTION COMMIT AS "
                   "BEGIN "
                   "  IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'COMMIT_GATE') = '1') THEN "
                   "  BEGIN "
                   "    IN AUTONOMOUS TRANSACTION DO INSERT INTO COMMIT_SEEN VALUES (CURRENT_TIMESTAMP); "
                   "    UPDATE COMMIT_GATE SET GAT_N = GAT_N + 1 WHERE GAT_ID = 1; "
                   "  END "
                   "END"),
};

void addEndings()
{
    QTest::addColumn<bool>("lands");
    QTest::addColumn<bool>("serverBack");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("failureMessage");
    QTest::addColumn<int>("pendingLeft");
}

/// A server database reached by the program through the relay, with the commit gate.
class GatedDatabase {
public:
    GatedDatabase()
    {
        TestDatabaseOptions options;
        options.persons = 30;
        options.lancPerPerson = 2;
        m_db = std::make_unique<ServerTestDatabase>(options);
        QVERIFY(m_relay.start());
        m_db->writeKepoIni(QStringLiteral("[BD]\r\nNOMSER=localhost/%1\r\nCAMBD=%2\r\n").arg(m_relay.port()).arg(m_db->dir()));
        // The program makes its history table when it connects; the gate hangs on it.
        const RunnerResult settle = runTool(unifyRunProgram(), {QStringLiteral("--settle-only")});
        QVERIFY2(settle.exitCode == 0, qPrintable(settle.errors));
        attach()->executeEach(GateScript);
        for (const QVariantList &row :
             m_db->rows(QStringLiteral("SELECT PES_CODIGO FROM PESSOA WHERE PES_TIPO = '1' ORDER BY PES_CODIGO")))
            m_persons << row.value(0).toInt();
    }

    TestDatabase &db() { return *m_db; }
    AnswerRelay &relay() { return m_relay; }
    const QList<int> &persons() const { return m_persons; }

    std::unique_ptr<hostdb::Database> attach() const
    {
        return hostdb::Database::attach(m_db->location(), QStringLiteral("SYSDBA"), sysdbaPassword());
    }

    QStringList placeArguments() const
    {
        return {QStringLiteral("--windows-dir"), m_db->settingsDir(), QStringLiteral("--log-dir"), m_db->logDir()};
    }

    /// Runs a tool to its end, undisturbed.
    RunnerResult runTool(const QString &program, const QStringList &arguments) const
    {
        QProcess process;
        process.start(program, arguments + placeArguments());
        RunnerResult result;
        result.started = process.waitForStarted(10000);
        result.timedOut = !process.waitForFinished(120000);
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.output = QString::fromLocal8Bit(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        result.errors = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }

    Footprint footprint(int principal, const QList<int> &duplicates) const
    {
        auto db = attach();
        return readFootprint([&](const QString &sql) { return db->rows(sql); }, m_db->logDir(), principal, duplicates);
    }

    /// Runs the tool with the gate held; once its commit is waiting at the gate, loses the
    /// server's answers, lets the commit land or fail, and cuts the connection, leaving the
    /// server reachable again or not. Returns what the tool did; the relay is listening again.
    RunnerResult runThroughLostAnswer(const QString &program, const QStringList &arguments, bool lands,
                                      bool serverBack)
    {
        RunnerResult result;
        const int seenBefore = count(QStringLiteral("COMMIT_SEEN"));
        const int historyBefore = count(QStringLiteral("UNIFICACAO"));
        auto holder = attach();
        holder->begin();
        holder->run(holder->prepare(QStringLiteral("UPDATE COMMIT_GATE SET GAT_N = GAT_N + 1 WHERE GAT_ID = 1")), {});

        QProcess process;
        process.start(program, arguments + placeArguments());
        result.started = process.waitForStarted(10000);
        if (!waitFor([&] { return count(QStringLiteral("COMMIT_SEEN")) > seenBefore; })) {
            holder->rollback();
            process.waitForFinished(60000);
            result.errors = QStringLiteral("the commit never reached the gate:\n")
                + QString::fromLocal8Bit(process.readAllStandardError());
            return result;
        }
        m_relay.loseAnswers();
        if (lands) {
            holder->rollback();
            // The commit is done once its history row is visible to others.
            if (!waitFor([&] { return count(QStringLiteral("UNIFICACAO")) > historyBefore; }))
                result.errors = QStringLiteral("the commit did not land when let through\n");
        } else {
            // The gate row changed under the waiting commit: its trigger fails, and so does
            // the commit, on the server.
            holder->commit();
        }
        if (serverBack) {
            m_relay.cutConnections();
        } else {
            m_relay.stop();
        }
        result.timedOut = !process.waitForFinished(60000);
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.output = QString::fromLocal8Bit(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        result.errors += QString::fromLocal8Bit(process.readAllStandardError());
        m_relay.start();
        return result;
    }

    int count(const QString &table) const
    {
        return m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
    }

    QStringList pendingReports() const
    {
        return QDir(m_db->logDir()).entryList({QStringLiteral(".*.pendente")}, QDir::Files | QDir::Hidden);
    }
    QStringList reports() const { return QDir(m_db->logDir()).entryList(QDir::Files); }

private:
    static bool waitFor(const std::function<bool()> &condition)
    {
        QDeadlineTimer deadline(30000);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    std::unique_ptr<TestDatabase> m_db;
    AnswerRelay m_relay;
    QList<int> m_persons;
};

QStringList unifyArguments(int principal, const QList<int> &duplicates)
{
    QStringList codes;
    for (int code : duplicates)
        codes << QString::number(code);
    return {QStringLiteral("--kind"), QStringLiteral("persons"), QStringLiteral("--principal"),
            QString::number(principal), QStringLiteral("--duplicates"), codes.join(u',')};
}

QString resultLine(const RunnerResult &run)
{
    for (const QString &line : run.output)
        if (line.startsWith(QLatin1String("result: ")))
            return line.mid(8);
    return QString();
}

} // namespace

class CommitLostTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void unificationWhoseAnswerIsLost_data();
    void unificationWhoseAnswerIsLost();
    void undoWhoseAnswerIsLost_data();
    void undoWhoseAnswerIsLost();
};

void CommitLostTest::initTestCase()
{
    if (!serverAvailable())
        QSKIP("no Firebird server on loopback for tests (UNIF_TEST_SERVER=1)");
}

void CommitLostTest::unificationWhoseAnswerIsLost_data()
{
    addEndings();
    // Nobody can tell: the report waits for the history.
    QTest::newRow("landed, server gone") << true << false << UnknownExitCode << "unknown" << false << 1;
    QTest::newRow("refused, server gone") << false << false << UnknownExitCode << "unknown" << false << 1;
    // The history answers at once and tells.
    QTest::newRow("landed, server back") << true << true << 0 << "unified" << false << 0;
    QTest::newRow("refused, server back") << false << true << 1 << "failed" << true << 0;
}

void CommitLostTest::unificationWhoseAnswerIsLost()
{
    QFETCH(bool, lands);
    QFETCH(bool, serverBack);
    QFETCH(int, exitCode);
    QFETCH(QString, result);
    QFETCH(bool, failureMessage);
    QFETCH(int, pendingLeft);

    GatedDatabase gated;
    if (QTest::currentTestFailed())
        return;
    const int principal = gated.persons().at(0);
    const QList<int> duplicates = gated.persons().mid(1, 3);
    const Footprint before = gated.footprint(principal, duplicates);

    const RunnerResult run =
        gated.runThroughLostAnswer(unifyRunProgram(), unifyArguments(principal, duplicates), lands, serverBack);
    const QString said = run.output.join(u'\n') + u'\n' + run.errors;
    QVERIFY2(!run.timedOut, qPrintable(said));
    QVERIFY2(run.exitCode == exitCode, qPrintable(QStringLiteral("exit %1\n").arg(run.exitCode) + said));
    QCOMPARE(resultLine(run), result);
    QCOMPARE(run.errors.contains(UnifyUnknownMessage), exitCode == UnknownExitCode);
    QCOMPARE(run.errors.contains(UnifyFailureMessage), failureMessage);
    QCOMPARE(gated.pendingReports().size(), pendingLeft);
    QCOMPARE(gated.reports().size(), exitCode == 0 ? 1 : 0);

    // The program started again settles the report against the history: named exactly when
    // the unification is in the database, removed otherwise.
    const RunnerResult restart = gated.runTool(unifyRunProgram(), {QStringLiteral("--settle-only")});
    QVERIFY2(restart.exitCode == 0, qPrintable(restart.errors));
    QString why;
    const RunOutcome outcome = classifyRun(before, gated.footprint(principal, duplicates), gated.db().logDir(), why);
    QVERIFY2(outcome == (lands ? RunOutcome::Everything : RunOutcome::Nothing), qPrintable(outcomeName(outcome) + u' ' + why));
    QVERIFY(gated.pendingReports().isEmpty());
    QCOMPARE(gated.reports().size(), lands ? 1 : 0);
}

void CommitLostTest::undoWhoseAnswerIsLost_data()
{
    addEndings();
    QTest::newRow("landed, server gone") << true << false << UnknownExitCode << "unknown" << false << 1;
    QTest::newRow("refused, server gone") << false << false << UnknownExitCode << "unknown" << false << 1;
    QTest::newRow("landed, server back") << true << true << 0 << "undone" << false << 0;
    QTest::newRow("refused, server back") << false << true << 1 << "failed" << true << 0;
}

void CommitLostTest::undoWhoseAnswerIsLost()
{
    QFETCH(bool, lands);
    QFETCH(bool, serverBack);
    QFETCH(int, exitCode);
    QFETCH(QString, result);
    QFETCH(bool, failureMessage);
    QFETCH(int, pendingLeft);

    GatedDatabase gated;
    if (QTest::currentTestFailed())
        return;
    const int principal = gated.persons().at(0);
    const QList<int> duplicates = gated.persons().mid(1, 3);
    const Footprint original = gated.footprint(principal, duplicates);
    // A unification undisturbed (the gate is open), then its undo through the lost answer.
    const RunnerResult unified = gated.runTool(unifyRunProgram(), unifyArguments(principal, duplicates));
    QVERIFY2(unified.exitCode == 0, qPrintable(unified.errors));
    QCOMPARE(gated.reports().size(), 1);
    const QString runReport = gated.reports().first();
    const int historyAfterRun = gated.count(QStringLiteral("UNIFICACAO"));

    const RunnerResult run = gated.runThroughLostAnswer(QStringLiteral(UNDO_RUN_PROGRAM),
                                                        {QStringLiteral("--report"), runReport}, lands, serverBack);
    const QString said = run.output.join(u'\n') + u'\n' + run.errors;
    QVERIFY2(!run.timedOut, qPrintable(said));
    QVERIFY2(run.exitCode == exitCode, qPrintable(QStringLiteral("exit %1\n").arg(run.exitCode) + said));
    QCOMPARE(resultLine(run), result);
    QCOMPARE(run.errors.contains(UndoUnknownMessage), exitCode == UnknownExitCode);
    QCOMPARE(run.errors.contains(UndoFailureMessage), failureMessage);
    QCOMPARE(gated.pendingReports().size(), pendingLeft);
    QCOMPARE(gated.reports().size(), exitCode == 0 ? 2 : 1);

    const RunnerResult restart = gated.runTool(unifyRunProgram(), {QStringLiteral("--settle-only")});
    QVERIFY2(restart.exitCode == 0, qPrintable(restart.errors));
    QVERIFY(gated.pendingReports().isEmpty());
    QCOMPARE(gated.reports().size(), lands ? 2 : 1);
    QCOMPARE(gated.count(QStringLiteral("UNIFICACAO")), historyAfterRun + (lands ? 1 : 0));
    // Undone, the duplicates and their references are back where they were.
    const Footprint now = gated.footprint(principal, duplicates);
    QCOMPARE(now.references == original.references, lands);
    QCOMPARE(now.duplicatesLeft, lands ? original.duplicatesLeft : 0);
}

QTEST_GUILESS_MAIN(CommitLostTest)
#include "tst_commitlost.moc"
