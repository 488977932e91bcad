// Journals and undos under kills: a unification killed at any moment leaves its journal exactly
// when it leaves its merges and history row; an undo killed at any moment, the program's or the
// server's, leaves the whole undo (rows back, journal used up, its history row and report) or
// nothing of it.

#include "Generator.h"
#include "HostDb.h"
#include "JournalCheck.h"
#include "KillCampaign.h"
#include "KillDriver.h"
#include "PrivateServer.h"
#include "TestDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

#include <memory>

namespace {

// Each trial takes 21 consecutive person codes, one principal and these 20 duplicates, so the
// trials never share persons; 21 * (trials + 1) + 50 persons leave 50 spare.
constexpr int DuplicatesPerRun = 20;
/// undo-run's exit code when its commit failed on the way and the history could not be read:
/// nobody can tell yet whether the undo happened.
constexpr int UnknownExitCode = 4;
// Only looked for when undo-run exits with UnknownExitCode, and matched as a substring of its
// standard error.
const QString UnknownMessage = QStringLiteral("A conexão com o banco de dados caiu enquanto o desfazimento era gravado");

/// The database of a campaign: embedded through a fixture, or on a private server that the
/// campaign kills.
class CampaignDatabase {
public:
    // The destructor is virtual because killedUndoLeavesAllOrNothing owns either campaign through
    // a std::unique_ptr<CampaignDatabase>.
    virtual ~CampaignDatabase() = default;
    virtual QString settingsDir() const = 0;
    virtual QString logDir() const = 0;
    // Every call opens a fresh attachment, which the caller owns and closes by dropping it.
    virtual std::unique_ptr<hostdb::Database> attach() = 0;
    /// Kills the server of the database, when the campaign kills servers.
    virtual void killServer() {}
    /// Starts a killed server again; false with the reason when it cannot.
    virtual bool recover(QString &) { return true; }
    // When false, the kill callback in killedUndoLeavesAllOrNothing sends SIGKILL to the program
    // instead of stopping a server.
    virtual bool killsServer() const { return false; }

    RowsFunction rows()
    {
        // A new attachment is opened and dropped for each query, so each read after a restart sees
        // what is committed then; the lambda holds `this`, so the campaign must outlive it.
        return [this](const QString &sql) { return attach()->rows(sql); };
    }
};

class EmbeddedCampaign : public CampaignDatabase {
public:
    explicit EmbeddedCampaign(int persons)
    {
        TestDatabaseOptions options;
        options.persons = persons;
        // Ten rows per person, the same amount ServerCampaign::start generates, so both campaigns
        // start from comparable data.
        options.lancPerPerson = 10;
        m_db = std::make_unique<TestDatabase>(options);
    }
    QString settingsDir() const override { return m_db->settingsDir(); }
    QString logDir() const override { return m_db->logDir(); }
    std::unique_ptr<hostdb::Database> attach() override
    {
        // The embedded database is attached as SYSDBA with an empty password.
        return hostdb::Database::attach(m_db->location(), QStringLiteral("SYSDBA"), QString());
    }

private:
    std::unique_ptr<TestDatabase> m_db;
};

class ServerCampaign : public CampaignDatabase {
public:
    // The steps must run in this order: the server first, because the database location and the
    // settings text come from it; then the database is created, filled, and the two settings files
    // are written. Returns false with the reason when the server or the temporary directory fails.
    bool start(int persons, QString &error)
    {
        if (!m_server.start(error))
            return false;
        if (!m_places.isValid()) {
            error = QStringLiteral("no temporary directory");
            return false;
        }
        // The database file lives in the server's own data directory.
        m_location = m_server.location(m_server.dataDir() + QStringLiteral("/tov.gdb"));
        hostdb::CreateOptions create;
        create.user = QStringLiteral("SYSDBA");
        create.password = m_server.adminPassword();
        auto db = hostdb::Database::create(m_location, create);
        hostdb::GenerateOptions generate;
        generate.persons = persons;
        generate.lancPerPerson = 10;
        hostdb::generate(*db, generate);
        QDir().mkpath(settingsDir());
        // The settings use CRLF line ends; kepo.ini names the server and the data directory (with
        // a trailing slash), unificacao.ini the credentials.
        write(settingsDir() + QStringLiteral("/kepo.ini"),
              QStringLiteral("[BD]\r\nNOMSER=%1\r\nCAMBD=%2/\r\n").arg(m_server.serverName(), m_server.dataDir()));
        write(settingsDir() + QStringLiteral("/unificacao.ini"),
              QStringLiteral("[BD]\r\nUSUARIO=SYSDBA\r\nSENHA=%1\r\n").arg(m_server.adminPassword()));
        return true;
    }
    QString settingsDir() const override { return m_places.filePath(QStringLiteral("windows")); }
    QString logDir() const override { return m_places.filePath(QStringLiteral("Log")); }
    std::unique_ptr<hostdb::Database> attach() override
    {
        return hostdb::Database::attach(m_location, QStringLiteral("SYSDBA"), m_server.adminPassword());
    }
    void killServer() override { m_server.kill(); }
    // Restarts the server only when the kill left it down; a running server counts as recovered.
    bool recover(QString &error) override { return m_server.running() || m_server.start(error); }
    bool killsServer() const override { return true; }

private:
    // The text is written as Latin-1; an open failure is ignored, so a missing settings file shows
    // up later when the helper programs run.
    static void write(const QString &path, const QString &text)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text.toLatin1());
    }

    PrivateServer m_server;
    QTemporaryDir m_places;
    QString m_location;
};

/// One run of a helper program, killed (or its server killed) at a chosen moment.
struct Killed {
    // Stays -1 when the program was killed by a signal or never started.
    int exitCode = -1;
    bool signalled = false;
    // Set once the kill callback has been called; a run that finished earlier reports false.
    bool killSent = false;
    bool timedOut = false;
    // Stays -1 when the anchor line never appeared.
    qint64 workMs = -1; ///< from the "undoing" line to the end
    QStringList output;
    QString errors;
};

/// Runs the program; delayMs after its line `anchor` (or, with watchDir, after a new file shows
/// there) the kill is made.
Killed runKilled(const QString &program, const QStringList &arguments, const QString &anchor, int delayMs,
                 const QString &watchDir, const std::function<void(qint64)> &kill)
{
    // When the program does not start within 10 s, the result keeps its defaults: exit -1, not
    // signalled, not timed out.
    Killed result;
    QTemporaryDir lockDir;
    QProcess process;
    // The lock directory is temporary and is removed when this call returns.
    process.setProcessEnvironment(killableChildEnvironment(lockDir.path()));
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return result;
    QElapsedTimer clock;
    clock.start();
    // Elapsed milliseconds at the first anchor line, -1 until it is seen.
    qint64 anchored = -1;
    // Stays empty when delayMs is negative, so such a run is never killed.
    std::optional<qint64> deadline;
    // Snapshot of the report folder, compared later to notice the first new file.
    const QStringList filesBefore = watchDir.isEmpty() ? QStringList()
                                                       : ReportFolderFiles(watchDir);
    // Output arrives in arbitrary chunks; bytes after the last newline wait here until their line
    // is complete.
    QByteArray pending;
    auto readLines = [&] {
        pending += process.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromLocal8Bit(pending.left(end));
            pending.remove(0, end + 1);
            result.output << line;
            // Only the first anchor line counts, so a repeated line cannot move the deadline.
            if (line == anchor && anchored < 0) {
                anchored = clock.elapsed();
                // In watch mode the deadline is set later, once a new report file appears.
                if (watchDir.isEmpty() && delayMs >= 0)
                    deadline = anchored + delayMs;
            }
        }
    };
    while (process.state() != QProcess::NotRunning) {
        // After two minutes the program gets SIGKILL directly, not through the callback, so a
        // campaign server is left running.
        if (clock.elapsed() > 120000) {
            result.timedOut = true;
            ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
            process.waitForFinished(5000);
            break;
        }
        // The callback runs at most once and receives the program's pid.
        if (!result.killSent && deadline && clock.elapsed() >= *deadline) {
            result.killSent = true;
            kill(process.processId());
        }
        // The folder is only watched after the anchor. For example, with delayMs 3 the kill
        // follows 3 ms after the loop first sees the listing differ from filesBefore.
        if (!result.killSent && !deadline && !watchDir.isEmpty() && anchored >= 0 && delayMs >= 0
            && ReportFolderFiles(watchDir) != filesBefore)
            deadline = clock.elapsed() + delayMs;
        // While a deadline is pending or the folder is watched, the wait does not block, so the
        // clock and folder are polled on every pass; otherwise it waits up to 20 ms for output.
        process.waitForReadyRead(deadline || !watchDir.isEmpty() ? 0 : 20);
        readLines();
    }
    // Taken before the final wait, so workMs leaves out that second. An anchor at 150 ms and an
    // exit at 900 ms give workMs 750.
    const qint64 end = clock.elapsed();
    process.waitForFinished(1000);
    readLines();
    result.errors = QString::fromLocal8Bit(process.readAllStandardError());
    // A program ended by a signal counts as a crash exit, so its exit code is not used.
    result.signalled = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = result.signalled ? -1 : process.exitCode();
    if (anchored >= 0)
        result.workMs = end - anchored;
    return result;
}

// The helper programs read their settings and write reports where the campaign says, not in the
// default places.
QStringList placesOf(const CampaignDatabase &db)
{
    return {QStringLiteral("--windows-dir"), db.settingsDir(), QStringLiteral("--log-dir"), db.logDir()};
}

/// Unifies undisturbed; the report file's name, empty when the run failed.
QString unify(CampaignDatabase &db, int principal, const QList<int> &duplicates)
{
    QStringList codes;
    for (int code : duplicates)
        codes << QString::number(code);
    // Only the arguments of the unification plus the campaign's places; no kill is arranged.
    const RunnerResult run = runUnifyRun(QStringList{QStringLiteral("--kind"), QStringLiteral("persons"),
                                                     QStringLiteral("--principal"), QString::number(principal),
                                                     QStringLiteral("--duplicates"), codes.join(u',')}
                                             + placesOf(db),
                                         std::nullopt);
    // The first "report: " line gives the path; mid(8) skips that 8-character prefix and only the
    // file name is kept.
    for (const QString &line : run.output)
        if (line.startsWith(QLatin1String("report: ")))
            return QFileInfo(line.mid(8)).fileName();
    return {};
}

// Returns an empty string when the file cannot be opened; the content is decoded as Windows-1252
// so it can be compared with the history row's text.
QString readCp1252(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder decoder("windows-1252");
    return decoder(file.readAll());
}

} // namespace

class JournalKillTest : public QObject {
    Q_OBJECT

private slots:
    void killedRunLeavesItsJournalWithItOrNothing();
    void killedUndoLeavesAllOrNothing_data();
    void killedUndoLeavesAllOrNothing();
};

void JournalKillTest::killedRunLeavesItsJournalWithItOrNothing()
{
    // A run with 16 trials needs 21 * 17 + 50 = 407 persons.
    const int trials = faultTrials(16);
    EmbeddedCampaign db(21 * (trials + 1) + 50);
    CampaignSetup setup;
    setup.settingsDir = db.settingsDir();
    setup.logDir = db.logDir();
    setup.trials = trials;
    setup.seed = faultSeed();
    // Every footprint is read after the program has started again: the journals must agree
    // with the history then, whatever the kill left.
    QStringList broken;
    int checks = 0;
    // Called by the campaign for each footprint; every call counts as one check, and any journal
    // disagreement is recorded with that check's number.
    setup.footprint = [&](int principal, const QList<int> &duplicates) {
        auto attachment = db.attach();
        const RowsFunction rows = [&](const QString &sql) { return attachment->rows(sql); };
        ++checks;
        for (const QString &problem : journalInconsistencies(rows))
            broken << QStringLiteral("check %1: %2").arg(checks).arg(problem);
        return readFootprint(rows, db.logDir(), principal, duplicates);
    };
    // The same query and order as in killedUndoLeavesAllOrNothing give the campaign its person
    // codes.
    for (const QVariantList &row : db.attach()->rows(
             QStringLiteral("SELECT PES_CODIGO FROM PESSOA WHERE PES_TIPO = '1' ORDER BY PES_CODIGO")))
        setup.personCodes << row.value(0).toInt();

    const CampaignResult result = runKillCampaign(setup);
    const QString failure = reportCampaign(
        QStringLiteral("program killed mid-run, journal checked (embedded), seed %1").arg(setup.seed), result, trials);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // The campaign must have read footprints at least twice per trial, 32 checks for 16 trials, or
    // the journal was checked too rarely to count.
    QVERIFY(checks >= 2 * trials);
    QVERIFY2(broken.isEmpty(), qPrintable(broken.join(u'\n')));
    // The journal was there to be checked: one per committed run.
    QVERIFY(db.attach()->scalar(QStringLiteral("SELECT COUNT(*) FROM UNIDIARIO")).toInt() >= 1);
}

void JournalKillTest::killedUndoLeavesAllOrNothing_data()
{
    QTest::addColumn<bool>("server");
    QTest::newRow("the program killed (embedded)") << false;
    QTest::newRow("the server killed") << true;
}

void JournalKillTest::killedUndoLeavesAllOrNothing()
{
    QFETCH(bool, server);
    const int trials = faultTrials(12);
    const int persons = 21 * (trials + 1) + 50;
    std::unique_ptr<CampaignDatabase> db;
    // The server variant is skipped, not failed, when no private server can run here.
    if (server) {
        const QString unavailable = PrivateServer::unavailableReason();
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(QStringLiteral("server kill skipped: ") + unavailable));
        auto campaign = std::make_unique<ServerCampaign>();
        QString error;
        QVERIFY2(campaign->start(persons, error), qPrintable(error));
        db = std::move(campaign);
    } else {
        db = std::make_unique<EmbeddedCampaign>(persons);
    }
    QList<int> codes;
    for (const QVariantList &row : db->attach()->rows(
             QStringLiteral("SELECT PES_CODIGO FROM PESSOA WHERE PES_TIPO = '1' ORDER BY PES_CODIGO")))
        codes << row.value(0).toInt();
    // Each trial, trial 0 included, needs its own slice of 21 codes.
    QVERIFY(codes.size() >= 21 * (trials + 1));
    const quint32 seed = faultSeed();
    // The seed is printed at the end, so a failing sequence of delays can be replayed.
    QRandomGenerator random(seed);
    const QString undoRun = QStringLiteral(UNDO_RUN_PROGRAM);
    // In server mode the program itself is not killed; it goes on and must cope with the server
    // gone.
    auto killFor = [&](qint64 pid) {
        if (db->killsServer())
            db->killServer();
        else
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    };

    TrialTally tally;
    QStringList failures;
    // Measured by the undisturbed trial 0 and used to scale the delays of every later trial.
    qint64 undoMs = 0;
    // The loop runs trials + 1 times; trial 0 is not tallied, which is why the tally must total
    // exactly trials.
    for (int trial = 0; trial <= trials; ++trial) {
        // Trial 2, for instance, uses codes[42] as principal and codes[43] to codes[62] as
        // duplicates.
        const int principal = codes[trial * 21];
        const QList<int> duplicates = codes.mid(trial * 21 + 1, DuplicatesPerRun);
        const Footprint before = readFootprint(db->rows(), db->logDir(), principal, duplicates);
        const QString report = unify(*db, principal, duplicates);
        QVERIFY2(!report.isEmpty(), "the unification before the undo failed");
        const Footprint unified = readFootprint(db->rows(), db->logDir(), principal, duplicates);

        // Trial 0 is undisturbed: it tells how long an undo takes here.
        const bool atFile = trial % 3 == 2;
        // Trial 0 gets -1 and is never killed. Every third trial (2, 5, 8...) is killed 0 to 3 ms
        // after the report file appears; the others 0 to max(undoMs, 5) ms after "undoing", so
        // undoMs 40 gives 0 to 40 ms, and an undoMs of -1 still allows 0 to 5.
        const int delay = trial == 0 ? -1
                          : atFile   ? static_cast<int>(random.bounded(4))
                                     : static_cast<int>(random.bounded(std::max<qint64>(undoMs, 5) + 1));
        const Killed run = runKilled(undoRun, placesOf(*db) + QStringList{QStringLiteral("--report"), report},
                                     QStringLiteral("undoing"), delay, atFile ? db->logDir() : QString(), killFor);
        QString error;
        // A killed server must be up again before the restart and the reads below.
        QVERIFY2(db->recover(error), qPrintable(error));
        const QDir logDir(db->logDir());
        const QStringList visibleBefore = logDir.entryList(QDir::Files);
        // Files with Hidden minus Files alone leaves the hidden files, the pending reports,
        // counted before the restart settles them.
        const qsizetype pendingBefore = logDir.entryList(QDir::Files | QDir::Hidden).size() - visibleBefore.size();
        const RunnerResult restart =
            runUnifyRun(QStringList{QStringLiteral("--settle-only")} + placesOf(*db), std::nullopt);
        // Visible files the restart added; 1 means it named the pending report.
        const qsizetype named = logDir.entryList(QDir::Files).size() - visibleBefore.size();
        if (trial == 0) {
            // The undisturbed undo must succeed, or its timing would be meaningless.
            QVERIFY2(run.exitCode == 0, qPrintable(run.output.join(u'\n') + run.errors));
            undoMs = run.workMs;
        }

        const Footprint after = readFootprint(db->rows(), db->logDir(), principal, duplicates);
        const QChar state = journalState(db->rows(), report);
        const QStringList inconsistent = journalInconsistencies(db->rows());
        QString outcome;
        // removeOne drops one occurrence per name, so what is left is what the undo added.
        QStringList newFiles = after.reportFiles;
        for (const QString &f : unified.reportFiles)
            newFiles.removeOne(f);
        QStringList newLogs = after.historyLogs;
        for (const QString &l : unified.historyLogs)
            newLogs.removeOne(l);
        // Counted after the restart, so any hidden file left means settling did not finish.
        const bool pendingLeft = !after.hiddenFiles.isEmpty();
        // "nothing" means the footprint equals the unified one with journal state 'A';
        // "everything" means it equals the original, with one new history row, one new report
        // whose text is that row, and state 'D'; anything else is PARTIAL.
        if (after.references == unified.references && after.duplicatesLeft == unified.duplicatesLeft
            && newLogs.isEmpty() && newFiles.isEmpty() && state == u'A' && !pendingLeft)
            outcome = QStringLiteral("nothing");
        else if (after.references == before.references && after.duplicatesLeft == before.duplicatesLeft
                 && newLogs.size() == 1 && newFiles.size() == 1 && state == u'D' && !pendingLeft
                 && readCp1252(QDir(db->logDir()).filePath(newFiles.first())) == newLogs.first())
            outcome = QStringLiteral("everything");
        else
            outcome = QStringLiteral("PARTIAL");
        // A kill sent after the program had ended is tallied as finished.
        const QString phase = !run.killSent ? QStringLiteral("finished before the kill")
                              : atFile      ? QStringLiteral("report file written, commit near")
                                            : QStringLiteral("during the undo");
        // Trial 0 is left out of the tally because nothing was killed.
        if (trial > 0)
            tally.add(phase, outcome);
        const QString label = QStringLiteral("trial %1 (kill %2 ms after %3)")
                                  .arg(trial)
                                  .arg(delay)
                                  .arg(atFile ? QStringLiteral("the report file appeared")
                                              : QStringLiteral("the start of the undo"));
        if (outcome == QLatin1String("PARTIAL"))
            failures << label + QStringLiteral(": partial state: %1 duplicates left (%2 before, %3 unified), "
                                               "%4 new history rows, %5 new report files, journal '%6', %7 pending")
                                    .arg(after.duplicatesLeft)
                                    .arg(before.duplicatesLeft)
                                    .arg(unified.duplicatesLeft)
                                    .arg(newLogs.size())
                                    .arg(newFiles.size())
                                    .arg(state)
                                    .arg(after.hiddenFiles.size());
        if (!inconsistent.isEmpty())
            failures << label + QStringLiteral(": ") + inconsistent.join(QStringLiteral("; "));
        if (restart.exitCode != 0)
            failures << label + QStringLiteral(": the program did not start again: ") + restart.errors;
        if (run.timedOut)
            failures << label + QStringLiteral(": the undo hung");
        // An undo that outlived the kill must tell the truth about what it left, or say that it
        // cannot know (the server went while its commit was on the way): then its report must
        // stay pending, and the restart must name it exactly when the database holds the undo.
        const bool ended = !run.signalled && !run.timedOut && run.exitCode >= 0;
        // With exit 4 the report must stay pending, exactly one, until the restart; a restart that
        // names it must match a database holding the whole undo.
        if (ended && run.exitCode == UnknownExitCode) {
            if (!run.errors.contains(UnknownMessage))
                failures << label + QStringLiteral(": unknown without its message: ") + run.errors;
            if (pendingBefore != 1)
                failures << label + QStringLiteral(": the undo said unknown but left %1 pending reports").arg(pendingBefore);
            else if (outcome != QLatin1String("PARTIAL") && (named == 1) != (outcome == QLatin1String("everything")))
                failures << label + QStringLiteral(": the restart %1 the pending report but the database holds %2")
                                        .arg(named == 1 ? QStringLiteral("named") : QStringLiteral("removed"), outcome);
        } else if (ended && outcome != QLatin1String("PARTIAL")
                   && (run.exitCode == 0) != (outcome == QLatin1String("everything"))) {
            failures << label + QStringLiteral(": the undo said %1 but left %2").arg(run.output.value(run.output.size() - 1), outcome);
        }
    }
    qInfo().noquote() << QStringLiteral("undo killed (%1), seed %2, undisturbed undo %3 ms\n%4")
                             .arg(server ? QStringLiteral("server") : QStringLiteral("program"))
                             .arg(seed)
                             .arg(undoMs)
                             .arg(tally.summary());
    // One tally entry per disturbed trial, so a skipped trial shows up here.
    QCOMPARE(tally.total(), trials);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
}

QTEST_GUILESS_MAIN(JournalKillTest)
#include "tst_journalkill.moc"
