// The connection drops while a commit's answer is on its way back: the server has done the
// commit, or has refused it, and the program cannot hear which. The program must then say so
// (neither "done" nor "failed"), leave its report pending, and let the next start settle it
// against the history. When the server answers again at once, the history tells, and the
// program reports what really happened.
//
// The moment is made, not hoped for: a commit trigger of the test database waits on a row the
// test holds, so the test knows the commit is under way; the relay between the program and the
// server then loses the server's answers, the test lets the commit finish (or fail), and cuts.

#include "CommitGate.h"

#include <QtTest>

namespace {

constexpr int UnknownExitCode = 4;
const QString UnifyUnknownMessage =
    QStringLiteral("ATENÇÃO!: A conexão com o banco de dados caiu enquanto a unificação era gravada");
const QString UnifyFailureMessage = QStringLiteral("Erro!: Ocorreu um erro ao tentar eliminar duplicidades");
const QString UndoUnknownMessage =
    QStringLiteral("A conexão com o banco de dados caiu enquanto o desfazimento era gravado");
const QString UndoFailureMessage = QStringLiteral("Ocorreu um erro ao tentar desfazer a unificação.");

void addEndings()
{
    QTest::addColumn<bool>("lands");
    QTest::addColumn<bool>("serverBack");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("failureMessage");
    QTest::addColumn<int>("pendingLeft");
}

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
