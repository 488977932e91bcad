// The program killed in the middle of a unification: whatever the moment, the database and
// the report directory hold every change of the run or none of them.

#include "HostDb.h"
#include "KillCampaign.h"
#include "TestDatabase.h"

#include <QtTest>

class ProgramKillTest : public QObject {
    Q_OBJECT

private slots:
    void killedRunLeavesAllOrNothing();
};

void ProgramKillTest::killedRunLeavesAllOrNothing()
{
    const int trials = faultTrials(50);
    TestDatabaseOptions options;
    options.persons = 21 * (trials + 1) + 50;
    options.lancPerPerson = 10;
    TestDatabase db(options);

    CampaignSetup setup;
    setup.settingsDir = db.settingsDir();
    setup.logDir = db.logDir();
    setup.trials = trials;
    setup.seed = faultSeed();
    setup.footprint = [&](int principal, const QList<int> &duplicates) {
        // One attachment for the whole reading; it ends before the next run opens the file.
        auto attachment = hostdb::Database::attach(db.location(), QStringLiteral("SYSDBA"), QString());
        return readFootprint([&](const QString &sql) { return attachment->rows(sql); }, db.logDir(), principal,
                             duplicates);
    };
    for (const QVariantList &row : db.rows(QStringLiteral("SELECT PES_CODIGO FROM PESSOA WHERE PES_TIPO = '1' ORDER BY PES_CODIGO")))
        setup.personCodes << row.value(0).toInt();

    const CampaignResult result = runKillCampaign(setup);
    const QString failure =
        reportCampaign(QStringLiteral("program killed mid-run (embedded), seed %1").arg(setup.seed), result, trials);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

QTEST_GUILESS_MAIN(ProgramKillTest)
#include "tst_programkill.moc"
