// unificacao-cli when the connection drops while a commit's answer is on its way back and the
// server stays out of reach: it cannot tell whether the unification (or the undo) happened, says
// so, ends with exit code 4, and leaves the report pending for the next run to settle. The
// moment is made on purpose by the commit gate of the fault tests.

#include "CliRun.h"
#include "CommitGate.h"

#include <QtTest>

namespace {

// Runs unificacao-cli against a GatedDatabase whose commit gate either lets the commit reach the
// database or refuses it, and then drops the answer, for unify, unify --json, batch and undo. Each
// row builds its own gated database and argument list; the undo row first makes an ordinary
// unification so there is a report to undo. After the lost answer the test checks the exit code,
// here UnknownExitCode, the message, one pending report and an unchanged count of finished
// reports. A second, ordinary unify on other persons must then settle the pending report into the
// history.
constexpr int UnknownExitCode = 4;
// The tool's sentence for a lost unification commit; the test looks for it anywhere in standard
// output or standard error.
const QString UnifyUnknownText =
    QStringLiteral("A conexão com o banco de dados caiu enquanto a unificação era gravada");
// Expected only on the undo row, which swaps it into expectedText.
const QString UndoUnknownText =
    QStringLiteral("A conexão com o banco de dados caiu enquanto o desfazimento era gravado");

// UnifyJson reuses the unify arguments plus --json so the JSON reply can be checked on top of the
// common checks.
enum class Command { Unify, UnifyJson, Batch, Undo };

// Joins codes with commas, the form --duplicates and the batch file take: {5, 6} gives "5,6", and
// an empty list gives an empty string.
QString codes(const QList<int> &list)
{
    QStringList text;
    for (int code : list)
        text << QString::number(code);
    return text.join(u',');
}

} // namespace

// Registers Command so QTest::addColumn<Command> and QFETCH can carry it as a QVariant.
Q_DECLARE_METATYPE(Command)

class CommitLostCliTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void unknownOutcomeExitsFour_data();
    void unknownOutcomeExitsFour();
};

void CommitLostCliTest::initTestCase()
{
    if (!serverAvailable())
        QSKIP("no Firebird server on loopback for tests (UNIF_TEST_SERVER=1)");
}

void CommitLostCliTest::unknownOutcomeExitsFour_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<bool>("lands");
    QTest::newRow("unify, landed") << Command::Unify << true;
    // The only row where the commit is refused, so the final count expects no report from the lost
    // run itself.
    QTest::newRow("unify, refused") << Command::Unify << false;
    QTest::newRow("unify --json") << Command::UnifyJson << true;
    QTest::newRow("batch") << Command::Batch << true;
    QTest::newRow("undo") << Command::Undo << true;
}

void CommitLostCliTest::unknownOutcomeExitsFour()
{
    QFETCH(Command, command);
    QFETCH(bool, lands);

    GatedDatabase gated;
    // A failure while building the gated database shows up as a failed test; returning keeps the
    // rest from running on a half-built database.
    if (QTest::currentTestFailed())
        return;
    prepareCliDatabase(gated.db());
    // Persons 0 to 2 form the group under test, while 10 and 11 feed the batch's second line and
    // 20 and 21 the settling run, so no two groups share a person.
    const int principal = gated.persons().at(0);
    const QList<int> duplicates = gated.persons().mid(1, 2);
    // The password is never an argument; every run feeds it through secretsInput on standard
    // input.
    const QStringList operatorArguments{QStringLiteral("--operator"), QString::number(CliOperatorCode)};
    const QStringList unify = QStringList{QStringLiteral("unify"), QStringLiteral("--kind"), QStringLiteral("pessoa"),
                                          QStringLiteral("--principal"), QString::number(principal),
                                          QStringLiteral("--duplicates"), codes(duplicates)}
        + operatorArguments;

    QStringList arguments;
    QString expectedText = UnifyUnknownText;
    // Finished reports before the lost run: only the undo row starts with one, from the
    // unification it undoes.
    int reportsBefore = 0;
    switch (command) {
    case Command::Unify:
        arguments = unify;
        break;
    case Command::UnifyJson:
        arguments = unify + QStringList{QStringLiteral("--json")};
        break;
    case Command::Batch: {
        // The line after the one nobody can judge is not run.
        const QString file = gated.db().dir() + QStringLiteral("lote.csv");
        QFile batch(file);
        QVERIFY(batch.open(QIODevice::WriteOnly));
        // Header plus two groups with disjoint persons; %2 receives the "p1,p2" text from codes.
        batch.write(QStringLiteral("tipo;principal;duplicatas\npessoa;%1;%2\npessoa;%3;%4\n")
                        .arg(principal)
                        .arg(codes(duplicates))
                        .arg(gated.persons().at(10))
                        .arg(gated.persons().at(11))
                        .toUtf8());
        batch.close();
        arguments = QStringList{QStringLiteral("batch"), file} + operatorArguments;
        break;
    }
    case Command::Undo: {
        // This setup run goes through runCli without the gate, so it commits normally and leaves
        // exactly one report.
        const CliResult unified = runCli(unify + placeArguments(gated.db()), secretsInput(CliOperatorPassword));
        QVERIFY2(unified.exitCode == 0, qPrintable(unified.err));
        reportsBefore = 1;
        QCOMPARE(gated.reports().size(), reportsBefore);
        // The undo names the report by what reports().first() returns.
        arguments = QStringList{QStringLiteral("undo"), QStringLiteral("--report"), gated.reports().first()}
            + operatorArguments;
        expectedText = UndoUnknownText;
        break;
    }
    }

    // lands decides whether the commit takes effect before the answer is dropped; the final count
    // depends on it.
    const RunnerResult run = gated.runThroughLostAnswer(cliProgram(), arguments, lands, false,
                                                        secretsInput(CliOperatorPassword));
    // Both streams are joined so the text checks do not depend on which one the tool wrote to.
    const QString said = run.output.join(u'\n') + u'\n' + run.errors;
    QVERIFY2(!run.timedOut, qPrintable(said));
    QVERIFY2(run.exitCode == UnknownExitCode, qPrintable(QStringLiteral("exit %1\n").arg(run.exitCode) + said));
    QVERIFY2(said.contains(expectedText), qPrintable(said));
    // The tool cannot know the outcome, so it must not claim that nothing was unified.
    QVERIFY2(!said.contains(QStringLiteral("Nada foi unificado")), qPrintable(said));
    // Exactly one report is left pending, and the finished count stays where it was, for undo too.
    QCOMPARE(gated.pendingReports().size(), 1);
    QCOMPARE(gated.reports().size(), reportsBefore);
    if (command == Command::UnifyJson) {
        const QJsonObject json = QJsonDocument::fromJson(run.output.join(u'\n').toUtf8()).object();
        // The default of true makes a missing "ok" key fail the comparison instead of passing it.
        QCOMPARE(json.value(QStringLiteral("ok")).toBool(true), false);
        QCOMPARE(json.value(QStringLiteral("unknown")).toBool(), true);
    }
    if (command == Command::Batch) {
        QVERIFY2(said.contains(QStringLiteral("RESULTADO DESCONHECIDO")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("1 não executada")), qPrintable(said));
    }

    // The next run that may change something settles the report as the history says.
    const CliResult unifyAgain =
        runCli(QStringList{QStringLiteral("unify"), QStringLiteral("--kind"), QStringLiteral("pessoa"),
                           QStringLiteral("--principal"), QString::number(gated.persons().at(20)),
                           QStringLiteral("--duplicates"), QString::number(gated.persons().at(21))}
                   + operatorArguments + placeArguments(gated.db()),
               secretsInput(CliOperatorPassword));
    // The settling run must succeed on its own; the pending report is resolved as a side effect.
    QVERIFY2(unifyAgain.exitCode == 0, qPrintable(unifyAgain.err));
    QVERIFY(gated.pendingReports().isEmpty());
    // Worked counts: the undo row starts at 1, the settled report adds 1 and the new unification
    // 1, giving 3; the refused unify row gives 0 + 0 + 1 = 1.
    QCOMPARE(gated.reports().size(), reportsBefore + (lands ? 1 : 0) + 1);
}

QTEST_GUILESS_MAIN(CommitLostCliTest)
#include "tst_commitlostcli.moc"
