// The database server killed in the middle of a unification: after it is restarted, the
// database and the report directory hold every change of the run or none of them, and the
// program said which.

#include "Generator.h"
#include "HostDb.h"
#include "KillCampaign.h"
#include "PrivateServer.h"

#include <QtTest>

#include <csignal>

// A single slot drives the whole kill campaign against a private database server.
class ServerKillTest : public QObject {
    Q_OBJECT

private slots:
    void killedServerLeavesAllOrNothing();
};

namespace {

// Writes the text as Latin-1, replacing anything already in the file.
void writeText(const QString &path, const QString &text)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(text.toLatin1());
}

} // namespace

void ServerKillTest::killedServerLeavesAllOrNothing()
{
    // A non-empty reason means no private server can be run here, so the test is skipped instead
    // of failing.
    const QString unavailable = PrivateServer::unavailableReason();
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(QStringLiteral("server kill test skipped: ") + unavailable));

    PrivateServer server;
    QString error;
    QVERIFY2(server.start(error), qPrintable(error));

    const int trials = faultTrials(50);
    const QString databasePath = server.dataDir() + QStringLiteral("/tov.gdb");
    const QString location = server.location(databasePath);
    {
        // The creating attachment lives only inside this block, so it is closed before the
        // campaign attaches on its own.
        hostdb::CreateOptions create;
        create.user = QStringLiteral("SYSDBA");
        create.password = server.adminPassword();
        auto db = hostdb::Database::create(location, create);
        hostdb::GenerateOptions generate;
        // The fixture grows with the trial count: with 50 trials it holds 21 * 51 + 50 = 1121
        // persons, each with 10 postings.
        generate.persons = 21 * (trials + 1) + 50;
        generate.lancPerPerson = 10;
        hostdb::generate(*db, generate);
    }

    QTemporaryDir places;
    QVERIFY(places.isValid());
    const QString settingsDir = places.filePath(QStringLiteral("windows"));
    const QString logDir = places.filePath(QStringLiteral("Log"));
    QVERIFY(QDir().mkpath(settingsDir));
    // The settings files use CRLF line endings; the data directory is written with a trailing
    // slash.
    writeText(settingsDir + QStringLiteral("/kepo.ini"),
              QStringLiteral("[BD]\r\nNOMSER=%1\r\nCAMBD=%2/\r\n").arg(server.serverName(), server.dataDir()));
    writeText(settingsDir + QStringLiteral("/unificacao.ini"),
              QStringLiteral("[BD]\r\nUSUARIO=SYSDBA\r\nSENHA=%1\r\n").arg(server.adminPassword()));

    // Each call opens a fresh attachment, so a reading after a restart goes to the restarted
    // server.
    auto attach = [&] { return hostdb::Database::attach(location, QStringLiteral("SYSDBA"), server.adminPassword()); };

    CampaignSetup setup;
    setup.settingsDir = settingsDir;
    setup.logDir = logDir;
    setup.trials = trials;
    setup.seed = faultSeed();
    setup.runnerKilled = false;
    setup.footprint = [&](int principal, const QList<int> &duplicates) {
        auto db = attach();
        return readFootprint([&](const QString &sql) { return db->rows(sql); }, logDir, principal, duplicates);
    };
    // The kill hook ignores its argument and stops the server.
    setup.kill = [&](qint64) { server.kill(); };
    int restarts = 0;
    QStringList restartErrors;
    // Does nothing while the server still runs. A failed start is recorded and checked once the
    // campaign is over, so one bad restart does not abort the trials in between.
    setup.recover = [&] {
        if (server.running())
            return;
        QString startError;
        if (server.start(startError))
            ++restarts;
        else
            restartErrors << startError;
    };
    // The campaign picks its principals and duplicates from these codes, which are taken in
    // ascending order.
    for (const QVariantList &row : attach()->rows(QStringLiteral("SELECT PES_CODIGO FROM PESSOA WHERE PES_TIPO = '1' ORDER BY PES_CODIGO")))
        setup.personCodes << row.value(0).toInt();

    const CampaignResult result = runKillCampaign(setup);
    // Restart failures are reported before the campaign's own result.
    QVERIFY2(restartErrors.isEmpty(), qPrintable(restartErrors.join(u'\n')));
    const QString failure = reportCampaign(QStringLiteral("server killed mid-run (private server on port %1), seed %2, %3 restarts")
                                               .arg(server.port())
                                               .arg(setup.seed)
                                               .arg(restarts),
                                           result, trials);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

QTEST_GUILESS_MAIN(ServerKillTest)
#include "tst_serverkill.moc"
