/*
 * Sets up a generated server database with a commit gate and runs programs against it through a
 * relay. The constructor starts the relay, points the settings at its port and lets the program
 * make its history table. Only then does it install the gate, whose insert trigger needs that
 * table. runTool runs a program undisturbed. runThroughLostAnswer holds the gate row, waits for
 * the program's commit to arrive, makes the relay drop answers and decides the commit's fate, then
 * cuts or stops the relay and starts it again.
 */
#include "CommitGate.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <functional>

namespace {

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

// Returns true as soon as the condition holds, checking it every 20 ms, and false only once 30
// seconds have passed with it still false.
bool waitFor(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(30000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Waits up to 60 s, and a process still running then is killed and given 5 s to go. Standard error
// is appended, so a reason already in errors stays ahead of the program's own messages.
void collect(QProcess &process, RunnerResult &result)
{
    result.timedOut = !process.waitForFinished(60000);
    if (result.timedOut) {
        process.kill();
        process.waitForFinished(5000);
    }
    // A crash or kill reports -1, kept apart from any code the program itself returns.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    result.errors += QString::fromUtf8(process.readAllStandardError());
}

} // namespace

GatedDatabase::GatedDatabase()
{
    TestDatabaseOptions options;
    options.persons = 30;
    options.lancPerPerson = 2;
    m_db = std::make_unique<ServerTestDatabase>(options);
    // The relay must be listening before the settings are written, because its port goes into
    // NOMSER.
    QVERIFY(m_relay.start());
    m_db->writeKepoIni(
        QStringLiteral("[BD]\r\nNOMSER=localhost/%1\r\nCAMBD=%2\r\n").arg(m_relay.port()).arg(m_db->dir()));
    // The program makes its history table when it connects; the gate hangs on it.
    const RunnerResult settle = runTool(unifyRunProgram(), {QStringLiteral("--settle-only")});
    QVERIFY2(settle.exitCode == 0, qPrintable(settle.errors));
    // The gate script goes in through a direct attachment, and the settle run before it committed
    // with no gate in place.
    attach()->executeEach(GateScript);
    for (const QVariantList &row :
         m_db->rows(QStringLiteral("SELECT PES_CODIGO FROM PESSOA WHERE PES_TIPO = '1' ORDER BY PES_CODIGO")))
        m_persons << row.value(0).toInt();
}

std::unique_ptr<hostdb::Database> GatedDatabase::attach() const
{
    return hostdb::Database::attach(m_db->location(), QStringLiteral("SYSDBA"), sysdbaPassword());
}

QStringList GatedDatabase::placeArguments() const
{
    return {QStringLiteral("--windows-dir"), m_db->settingsDir(), QStringLiteral("--log-dir"), m_db->logDir()};
}

RunnerResult GatedDatabase::runTool(const QString &program, const QStringList &arguments,
                                    const QByteArray &input) const
{
    QProcess process;
    process.start(program, arguments + placeArguments());
    RunnerResult result;
    result.started = process.waitForStarted(10000);
    process.write(input);
    process.closeWriteChannel();
    collect(process, result);
    return result;
}

RunnerResult GatedDatabase::runThroughLostAnswer(const QString &program, const QStringList &arguments, bool lands,
                                                 bool serverBack, const QByteArray &input)
{
    RunnerResult result;
    // Counted before the run, so the waits below look for growth rather than absolute numbers.
    const int seenBefore = count(QStringLiteral("COMMIT_SEEN"));
    const int historyBefore = count(QStringLiteral("UNIFICACAO"));
    auto holder = attach();
    holder->begin();
    // The holder's uncommitted update locks the gate row, so the commit trigger's update of the
    // same row waits. Its autonomous insert into COMMIT_SEEN commits at once and shows the test
    // that the commit has arrived.
    holder->run(holder->prepare(QStringLiteral("UPDATE COMMIT_GATE SET GAT_N = GAT_N + 1 WHERE GAT_ID = 1")), {});

    QProcess process;
    process.start(program, arguments + placeArguments());
    result.started = process.waitForStarted(10000);
    process.write(input);
    // Written now: nothing drives the process's channels while the gate is watched.
    process.waitForBytesWritten(10000);
    process.closeWriteChannel();
    // If no arrival shows within 30 s, the gate is released and the program is collected as it
    // ends.
    if (!waitFor([&] { return count(QStringLiteral("COMMIT_SEEN")) > seenBefore; })) {
        holder->rollback();
        result.errors = QStringLiteral("the commit never reached the gate\n");
        collect(process, result);
        return result;
    }
    // Answers are lost before the gate opens, so the server's reply to the commit never reaches
    // the program.
    m_relay.loseAnswers();
    if (lands) {
        // Rolling back frees the row, so the waiting update goes on and the commit completes on
        // the server.
        holder->rollback();
        // The commit is done once its history row is visible to others.
        if (!waitFor([&] { return count(QStringLiteral("UNIFICACAO")) > historyBefore; }))
            result.errors = QStringLiteral("the commit did not land when let through\n");
    } else {
        // The gate row changed under the waiting commit: its trigger fails, and so does the
        // commit, on the server.
        holder->commit();
    }
    // Cutting connections keeps the relay listening, so the program may reconnect at once.
    // Stopping it leaves the server unreachable until the relay starts again below.
    if (serverBack)
        m_relay.cutConnections();
    else
        m_relay.stop();
    collect(process, result);
    m_relay.start();
    return result;
}

int GatedDatabase::count(const QString &table) const
{
    return m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
}

Footprint GatedDatabase::footprint(int principal, const QList<int> &duplicates) const
{
    auto db = attach();
    return readFootprint([&](const QString &sql) { return db->rows(sql); }, m_db->logDir(), principal, duplicates);
}

QStringList GatedDatabase::pendingReports() const
{
    // QDir::Hidden is needed for the dot-prefixed pending names to be listed.
    return QDir(m_db->logDir()).entryList({QStringLiteral(".*.pendente")}, QDir::Files | QDir::Hidden);
}

QStringList GatedDatabase::reports() const
{
    return ReportFolderFiles(m_db->logDir(), QDir::Files);
}
