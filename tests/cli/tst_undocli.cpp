// unificacao-cli undo and history on fixture databases: a unification undone by its report's
// name leaves the host tables as before it, a second undo is refused, and the history lists the
// runs with their report files and whether each can still be undone.

#include "CliRun.h"
#include "EngineFixture.h"
#include "HostData.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

namespace {

// Builds a fresh database for each test and returns it by owning pointer, so it lives until the
// test ends; host rows are seeded first, then the database is prepared for the command line.
std::unique_ptr<TestDatabase> seededDatabase()
{
    auto db = std::make_unique<TestDatabase>();
    seedHostData(*db);
    prepareCliDatabase(*db);
    return db;
}

/// Every table but the history, which holds the moment of each run.
Dump hostTables(TestDatabase &db)
{
    // Two dumps taken around a unify and its undo can compare equal only once this table is
    // dropped, because the undo itself writes history rows.
    Dump dump = dumpDatabase(db);
    dump.remove(QStringLiteral("UNIFICACAO"));
    return dump;
}

/// The report file a run printed ("Relatório: PATH"), or an empty text.
QString printedReport(const CliResult &result)
{
    // Scans standard output line by line and returns the first match. The prefix "Relatório: " is
    // eleven characters, so mid(11) keeps just the path, and trimmed drops any trailing blanks. If
    // no line starts with the prefix, the empty text tells the caller the run printed no report.
    for (const QString &line : result.out.split(u'\n'))
        if (line.startsWith(QStringLiteral("Relatório: ")))
            return line.mid(11).trimmed();
    return QString();
}

// Runs the unify command for one kind, with duplicates given as a comma list such as "7,9", and
// types the operator's password through standard input. On any nonzero exit it returns an empty
// text, so callers check isEmpty before using the report path.
QString unify(TestDatabase &db, const QString &kind, int principal, const QString &duplicates)
{
    const CliResult result =
        runCli(QStringList{QStringLiteral("unify")} + placeArguments(db)
                   + QStringList{QStringLiteral("--kind"), kind, QStringLiteral("--principal"), QString::number(principal),
                                 QStringLiteral("--duplicates"), duplicates, QStringLiteral("--operator"),
                                 QString::number(CliOperatorCode)},
               secretsInput(CliOperatorPassword));
    return result.exitCode == 0 ? printedReport(result) : QString();
}

// The report may be a bare file name or a full path. Extra options such as --json go after the
// fixed ones, and the operator's password is typed in the same way as for unify.
CliResult undo(TestDatabase &db, const QString &report, const QStringList &more = {})
{
    return runCli(QStringList{QStringLiteral("undo")} + placeArguments(db)
                      + QStringList{QStringLiteral("--report"), report, QStringLiteral("--operator"),
                                    QString::number(CliOperatorCode)}
                      + more,
                  secretsInput(CliOperatorPassword));
}

} // namespace

// Each test seeds its own database, so no history rows carry over from one test to the next.
class TestUndoCli : public QObject {
    Q_OBJECT

private slots:
    void undoByTheReportsName_data();
    void undoByTheReportsName();
    void historyListsTheRunsAndWhatCanBeUndone();
    void commandLineMistakes_data();
    void commandLineMistakes();
    void helpNamesBothCommands();
};

void TestUndoCli::undoByTheReportsName_data()
{
    // Both rows undo the same kind of run, so they differ only in how the report is named.
    QTest::addColumn<bool>("withDirectory");
    QTest::newRow("the file's name") << false;
    QTest::newRow("with its directory") << true;
}

void TestUndoCli::undoByTheReportsName()
{
    QFETCH(bool, withDirectory);
    auto db = seededDatabase();
    const Dump before = hostTables(*db);
    const QString report = unify(*db, QStringLiteral("nacionalidade"), 3, QStringLiteral("7,9"));
    QVERIFY(!report.isEmpty());
    // Without this check, an undo that did nothing would still pass the comparison with the tables
    // taken before the unify.
    QVERIFY(hostTables(*db) != before);

    const CliResult result = undo(*db, withDirectory ? report : QFileInfo(report).fileName());
    QVERIFY2(result.exitCode == 0, qPrintable(result.out + result.err));
    QVERIFY(result.out.startsWith(QStringLiteral("Unificação desfeita com sucesso!\n")));
    const QString undoReport = printedReport(result);
    QVERIFY(QFileInfo::exists(undoReport));
    QVERIFY(undoReport != report);
    const Dump after = hostTables(*db);
    QVERIFY2(after == before, qPrintable(firstDifference(after, before)));
    // There are two history rows of kind N: the unification and its undo.
    QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM UNIFICACAO WHERE UNI_TABELA = 'N'")).toInt(), 2);

    // Once is all: the second undo is refused and changes nothing.
    const CliResult again = undo(*db, QFileInfo(report).fileName(), {QStringLiteral("--json")});
    // A refused undo exits with 1, while the command-line mistakes below exit with 2.
    QCOMPARE(again.exitCode, 1);
    QCOMPARE(again.json().value(QStringLiteral("ok")).toBool(), false);
    QVERIFY2(again.err.contains(QStringLiteral("- Esta unificação já foi desfeita.")), qPrintable(again.err));
    // The total stays at two, so the refused undo adds no history row.
    QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM UNIFICACAO")).toInt(), 2);
    // A name no run has.
    const CliResult unknown = undo(*db, QStringLiteral("Unificação 010101 00h00m00s.log"));
    QCOMPARE(unknown.exitCode, 1);
    QVERIFY(unknown.err.contains(QStringLiteral("Não há diário de uma unificação com o relatório")));
}

void TestUndoCli::historyListsTheRunsAndWhatCanBeUndone()
{
    auto db = seededDatabase();
    // A row from before the journal existed, a run undone, a run open, and a profession run that
    // shares the letter P with products.
    const QString nationalities = unify(*db, QStringLiteral("nacionalidade"), 3, QStringLiteral("7"));
    // A hand-written history row has no report file, so the history must show it without a report
    // and as not undoable.
    db->exec(QStringLiteral("INSERT INTO UNIFICACAO VALUES ('2004-01-02', '10:00:00', 'ANTIGA', 5, 'N')"));
    // A supervisor's run of before the journal: operator 0, the letter products and professions share.
    db->exec(QStringLiteral("INSERT INTO UNIFICACAO VALUES ('2004-01-03', '11:00:00', 'SUPERVISOR', 0, 'P')"));
    const QString products = unify(*db, QStringLiteral("produto"), 10, QStringLiteral("11"));
    const QString professions = unify(*db, QStringLiteral("profissao"), 1, QStringLiteral("2"));
    QVERIFY(!nationalities.isEmpty() && !products.isEmpty() && !professions.isEmpty());
    const CliResult undone = undo(*db, nationalities);
    QCOMPARE(undone.exitCode, 0);

    const CliResult all = runCli(QStringList{QStringLiteral("history"), QStringLiteral("--json")} + placeArguments(*db),
                                 secretsInput());
    QVERIFY2(all.exitCode == 0, qPrintable(all.err));
    const QJsonArray runs = all.json().value(QStringLiteral("runs")).toArray();
    // Six runs: the three unifications, their one undo, and the two inserted rows.
    QCOMPARE(runs.size(), 6);
    // Rows without a report file would all share one key here, so the old row is found by its date
    // below instead.
    QMap<QString, QJsonObject> byReport;
    for (const QJsonValue &run : runs)
        byReport.insert(run.toObject().value(QStringLiteral("reportFile")).toString(), run.toObject());
    QJsonObject old;
    for (const QJsonValue &run : runs)
        if (run.toObject().value(QStringLiteral("date")).toString() == u"2004-01-02")
            old = run.toObject();
    QVERIFY(old.value(QStringLiteral("reportFile")).isNull());
    QCOMPARE(old.value(QStringLiteral("canUndo")).toBool(), false);
    const QJsonObject undoneRun = byReport.value(QFileInfo(nationalities).fileName());
    QCOMPARE(undoneRun.value(QStringLiteral("kind")).toString(), QStringLiteral("N"));
    QCOMPARE(undoneRun.value(QStringLiteral("kindName")).toString(), QStringLiteral("nacionalidade"));
    QCOMPARE(undoneRun.value(QStringLiteral("action")).toString(), QStringLiteral("unificacao"));
    QCOMPARE(undoneRun.value(QStringLiteral("canUndo")).toBool(), false);
    QCOMPARE(undoneRun.value(QStringLiteral("operatorCode")).toInt(), CliOperatorCode);
    // The undo's own report names its history row, which is listed as an undo and cannot itself be
    // undone.
    const QJsonObject undoRow = byReport.value(QFileInfo(printedReport(undone)).fileName());
    QCOMPARE(undoRow.value(QStringLiteral("action")).toString(), QStringLiteral("desfazimento"));
    QCOMPARE(undoRow.value(QStringLiteral("canUndo")).toBool(), false);
    // The products run was never undone, so it is the only one checked here as still undoable.
    QCOMPARE(byReport.value(QFileInfo(products).fileName()).value(QStringLiteral("canUndo")).toBool(), true);

    // As text: each run's kind by its name (products and professions told apart by the journal,
    // named both without one) and its operator by code and name, the supervisor too.
    const CliResult text = runCli(QStringList{QStringLiteral("history")} + placeArguments(*db), secretsInput());
    QVERIFY2(text.exitCode == 0, qPrintable(text.err));
    const QStringList lines = text.out.trimmed().split(u'\n');
    // Seven lines: one header line and the six runs.
    QCOMPARE(lines.size(), 7);
    // Returns the first line holding the text, or an empty text, which makes the regex checks
    // below fail.
    const auto lineOf = [&](const QString &part) {
        for (const QString &line : lines)
            if (line.contains(part))
                return line;
        return QString();
    };
    // Dates show as day/month/year. With no journal, the kind can be told only by its letter, so
    // the supervisor's P row is named as both products and professions.
    const QRegularExpression supervisor(QStringLiteral("^03/01/2004  11:00:00  produto/profissao +0 SUPERVISOR +não"));
    QVERIFY2(supervisor.match(lineOf(QStringLiteral("03/01/2004"))).hasMatch(), qPrintable(text.out));
    QVERIFY2(QRegularExpression(QStringLiteral("  nacionalidade +5 MARIA +não +\\(sem diário\\)$"))
                 .match(lineOf(QStringLiteral("02/01/2004")))
                 .hasMatch(),
             qPrintable(text.out));
    // The operator's code is put into the pattern, so the check follows CliOperatorCode if that
    // value changes.
    QVERIFY2(QRegularExpression(QStringLiteral("  produto +%1 CARLOS +sim ").arg(CliOperatorCode))
                 .match(lineOf(QFileInfo(products).fileName()))
                 .hasMatch(),
             qPrintable(text.out));
    QVERIFY2(QRegularExpression(QStringLiteral("  profissao +%1 CARLOS +sim ").arg(CliOperatorCode))
                 .match(lineOf(QFileInfo(professions).fileName()))
                 .hasMatch(),
             qPrintable(text.out));

    // One kind: products only, though professions share their letter.
    const CliResult onlyProducts = runCli(QStringList{QStringLiteral("history"), QStringLiteral("--kind"),
                                                      QStringLiteral("produto")}
                                              + placeArguments(*db),
                                          secretsInput());
    QCOMPARE(onlyProducts.exitCode, 0);
    QVERIFY(onlyProducts.out.startsWith(QStringLiteral("Data ")));
    QVERIFY(onlyProducts.out.contains(QFileInfo(products).fileName()));
    QVERIFY(!onlyProducts.out.contains(QFileInfo(professions).fileName()));
    QVERIFY(!onlyProducts.out.contains(QFileInfo(nationalities).fileName()));
    // The header, the products' run, and the supervisor's run without a journal, which may be either.
    QCOMPARE(onlyProducts.out.trimmed().split(u'\n').size(), 3);
}

void TestUndoCli::commandLineMistakes_data()
{
    // Each row pairs an argument list with a piece of the message expected on standard error.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("undo without a report") << QStringList{"undo", "--operator", "5"}
                                           << "falta a opção --report para o comando undo";
    QTest::newRow("undo without an operator") << QStringList{"undo", "--report", "x.log"}
                                              << "falta a opção --operator para o comando undo";
    QTest::newRow("history of an unknown kind") << QStringList{"history", "--kind", "hotel"}
                                                << "tipo desconhecido \"hotel\"";
    QTest::newRow("history with an operator") << QStringList{"history", "--operator", "5"}
                                              << "a opção --operator não vale para o comando history";
}

void TestUndoCli::commandLineMistakes()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    // Nothing is typed at standard input, and no place arguments are given, so the run fails on
    // its options.
    const CliResult result = runCli(arguments, QByteArray());
    // Exit code 2 marks a mistake in the command line, not a refused action.
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.contains(error), qPrintable(result.err));
}

void TestUndoCli::helpNamesBothCommands()
{
    // Help needs no database and no input, and it exits with 0.
    const CliResult help = runCli({QStringLiteral("--help")}, QByteArray());
    QCOMPARE(help.exitCode, 0);
    for (const QString &part : {QStringLiteral("undo --report RELATÓRIO --operator CÓDIGO"),
                                QStringLiteral("history [--kind TIPO]"),
                                QStringLiteral("em unify, batch (sem --dry-run), undo e dismissed remove, a senha do operador")})
        QVERIFY2(help.out.contains(part), qPrintable(part));
}

QTEST_GUILESS_MAIN(TestUndoCli)
#include "tst_undocli.moc"
