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
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    qInfo().noquote() << QStringLiteral("program killed mid-run (embedded), seed %1; %2\n%3")
                             .arg(setup.seed)
                             .arg(result.calibration, result.tally.summary())
                      + QStringLiteral("\n  reports left pending by a kill, settled when the program started again: "
                                       "%1 given their name (the commit was done), %2 removed (it was not)")
                            .arg(result.pendingKept)
                            .arg(result.pendingDropped);
    for (const QString &line : result.partialDetails + result.anomalies)
        qWarning().noquote() << line;
    QCOMPARE(result.trials, trials);
    QVERIFY2(result.anomalies.isEmpty(), qPrintable(result.anomalies.join(u'\n')));
    QVERIFY2(result.partial == 0, qPrintable(QStringLiteral("%1 partial states in %2 trials").arg(result.partial).arg(result.trials)));
}

QTEST_GUILESS_MAIN(ProgramKillTest)
#include "tst_programkill.moc"
