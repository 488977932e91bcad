// unificacao-cli candidates on fixture databases: the groups of possible duplicates as a batch
// file that "batch" reads back, the same groups in JSON, the lowest score, and the mistakes and
// refusals that end it before it reads anything.

#include "CliRun.h"
#include "HostData.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

namespace {

/// The seed (whose companies 23 JOSE DA SILVA and 25 JOSÉ SILVA differ only by accents and a
/// particle: score 40) and two more companies of one CNPJ and one name, the second with two
/// stays (score 95).
std::unique_ptr<TestDatabase> databaseWithDuplicates()
{
    auto db = std::make_unique<TestDatabase>();
    seedHostData(*db);
    prepareCliDatabase(*db);
    // Companies 901 and 902 share a CNPJ written with and without punctuation, and their names
    // differ only in case and a doubled space. Both PESHOSP rows point at 902, which gives 902 two
    // references and 901 none, so 902 is expected as the principal.
    db->exec(QStringLiteral(
        "EXECUTE BLOCK AS BEGIN\n"
        "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO, PES_CNPJF, CID_CODIGO) "
        "VALUES (901, 'HOTEL MARQUES', '0', '12.345.678/0001-95', 1);\n"
        "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO, PES_CNPJF, CID_CODIGO) "
        "VALUES (902, 'Hotel  Marques', '0', '12345678000195', 1);\n"
        "INSERT INTO PESHOSP (PHO_CODIGO, PES_CODIGO) VALUES (901, 902);\n"
        "INSERT INTO PESHOSP (PHO_CODIGO, PES_CODIGO) VALUES (902, 902);\n"
        "END"));
    return db;
}

// The extra options go after the fixture's place arguments.
QStringList candidatesArguments(const TestDatabase &db, const QString &kind, const QStringList &more = {})
{
    return QStringList{QStringLiteral("candidates"), QStringLiteral("--kind"), kind} + placeArguments(db) + more;
}

// Looks up UNIFICACAO in the Firebird catalog, so the read-only runs can be shown not to have
// created the history table.
bool hasHistoryTable(TestDatabase &db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'UNIFICACAO'")).toInt()
        == 1;
}

} // namespace

// Each slot starts the real program as a child process; the slots with a _data twin run once per
// row, with that row's columns fetched by QFETCH.
class TestCandidatesCli : public QObject {
    Q_OBJECT

private slots:
    void helpNamesTheCommand();
    void usageMistakesExitTwo_data();
    void usageMistakesExitTwo();
    void textIsABatchFileThatBatchReads();
    void jsonGroups();
    void lowestScore_data();
    void lowestScore();
    void everyKind_data();
    void everyKind();
    void refusedAtTheGate();
};

void TestCandidatesCli::helpNamesTheCommand()
{
    // Help needs neither a database nor standard input, so it runs with empty input and no place
    // arguments.
    const CliResult help = runCli({QStringLiteral("--help")}, QByteArray());
    QCOMPARE(help.exitCode, 0);
    for (const QString &part : {QStringLiteral("  candidates --kind TIPO [--min-score PONTUAÇÃO]\n"),
                                QStringLiteral("em linhas de comentário"), QStringLiteral("Não pede a senha do operador")})
        QVERIFY2(help.out.contains(part), qPrintable(part));
}

void TestCandidatesCli::usageMistakesExitTwo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    // Each row must end with exit code 2 and its message on standard error.
    QTest::newRow("no kind") << QStringList{"candidates"} << "falta a opção --kind para o comando candidates";
    QTest::newRow("unknown kind") << QStringList{"candidates", "--kind", "hospede"}
                                  << "tipo desconhecido \"hospede\" (use pessoa, empresa, midia, nacionalidade, "
                                     "produto ou profissao)";
    const QString range = QStringLiteral("\" em --min-score: um número inteiro de 1 a 100");
    // Zero, values above 100, non-numbers, a decimal, a negative number and an empty value all get
    // the same message form: for "0" it reads pontuação mínima inválida "0" em --min-score: um
    // número inteiro de 1 a 100.
    for (const char *score : {"0", "101", "abc", "50.5", "-5", "", "1000"})
        QTest::addRow("min-score \"%s\"", score) << QStringList{"candidates", "--kind", "empresa", "--min-score", score}
                                                 << QStringLiteral("pontuação mínima inválida \"%1").arg(score) + range;
    QTest::newRow("min-score twice") << QStringList{"candidates", "--kind", "empresa", "--min-score", "5", "--min-score",
                                                    "6"}
                                     << "a opção --min-score foi dada mais de uma vez";
    // Options are checked per command, so an option that candidates accepts is still refused for
    // history, and --operator, which batch takes, is refused for candidates.
    QTest::newRow("min-score is not for history") << QStringList{"history", "--min-score", "5"}
                                                  << "a opção --min-score não vale para o comando history";
    QTest::newRow("operator is not for candidates")
        << QStringList{"candidates", "--kind", "empresa", "--operator", "5"}
        << "a opção --operator não vale para o comando candidates";
}

void TestCandidatesCli::usageMistakesExitTwo()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // Refused before anything is asked: no secret is read.
    const CliResult result = runCli(arguments, QByteArray());
    QCOMPARE(result.exitCode, 2);
    // The message must follow the program's prefix and end with its own line.
    QVERIFY2(result.err.startsWith(QStringLiteral("unificacao-cli: ") + message + u'\n'), qPrintable(result.err));
    QVERIFY(!result.err.contains(QStringLiteral("Código de liberação")));
    QVERIFY(result.out.isEmpty());
}

void TestCandidatesCli::textIsABatchFileThatBatchReads()
{
    auto db = databaseWithDuplicates();
    // The dump taken here is compared at the end, after both candidates and batch have run.
    const Dump before = dumpDatabase(*db);
    // Without a password, standard input carries only the start-up code, which is enough for
    // candidates.
    const CliResult result = runCli(candidatesArguments(*db, QStringLiteral("empresa")), secretsInput());
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    const QStringList lines = result.out.split(u'\n');
    // The text output keeps the principal's name with the doubled space collapsed, while the JSON
    // in jsonGroups keeps it as stored.
    QCOMPARE(lines.mid(0, 9),
             (QStringList{"# Possíveis duplicidades em Empresas (Pessoa Jurídica): 2 grupos",
                          "# Revise cada grupo antes de usar este arquivo com unificacao-cli batch.",
                          "tipo;principal;duplicatas", "",
                          "# Grupo 1: pontuação 95; mesmo CNPJ, mesmo nome, mesma cidade",
                          "#   duplicidade 901 - HOTEL MARQUES (0 referências)",
                          "#   principal 902 - Hotel Marques (2 referências)", "empresa;902;901", ""}));
    // The order of 23 and 25 is left open, because the principal depends on the seed's reference
    // counts.
    QCOMPARE(lines.at(9), QStringLiteral("# Grupo 2: pontuação 40; nome igual sem acentos, mesma cidade"));
    QVERIFY2(lines.at(10).startsWith(QStringLiteral("#   ")) && lines.at(10).contains(QStringLiteral(" 23 - JOSE DA SILVA (")),
             qPrintable(lines.at(10)));
    QVERIFY2(lines.at(11).contains(QStringLiteral(" 25 - JOSÉ SILVA (")), qPrintable(lines.at(11)));
    QVERIFY(lines.at(12) == QStringLiteral("empresa;23;25") || lines.at(12) == QStringLiteral("empresa;25;23"));
    // Thirteen lines plus the empty string that split leaves after the final newline.
    QCOMPARE(lines.size(), 14); // the last line's end
    QVERIFY(lines.last().isEmpty());

    // The output as it stands is a batch file: its look ahead checks both lines.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("candidatos.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Written unchanged, so the batch reader has to skip the comment and blank lines itself.
    file.write(result.out.toUtf8());
    file.close();
    // batch asks for the operator's password, so the input carries it after the start-up code;
    // --dry-run only checks the lines, and --json returns a per-line report.
    const CliResult batch = runCli(QStringList{QStringLiteral("batch"), path, QStringLiteral("--operator"),
                                               QString::number(CliOperatorCode), QStringLiteral("--dry-run"),
                                               QStringLiteral("--json")}
                                       + placeArguments(*db),
                                   secretsInput(CliOperatorPassword));
    QVERIFY2(batch.exitCode == 0, qPrintable(batch.err + batch.out));
    const QJsonArray checked = batch.json().value(QStringLiteral("lines")).toArray();
    QCOMPARE(checked.size(), 2);
    QCOMPARE(checked.at(0).toObject().value(QStringLiteral("line")).toInt(), 8);
    QCOMPARE(checked.at(0).toObject().value(QStringLiteral("principalCode")).toInt(), 902);
    QCOMPARE(checked.at(0).toObject().value(QStringLiteral("status")).toString(), QStringLiteral("checked"));
    QCOMPARE(checked.at(1).toObject().value(QStringLiteral("line")).toInt(), 13);

    // Neither changed anything, not even by creating the history table.
    QCOMPARE(dumpDatabase(*db), before);
    QVERIFY(!hasHistoryTable(*db));
}

void TestCandidatesCli::jsonGroups()
{
    auto db = databaseWithDuplicates();
    const CliResult result = runCli(candidatesArguments(*db, QStringLiteral("empresa"), {QStringLiteral("--json")}),
                                    secretsInput());
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    const QJsonObject json = result.json();
    QCOMPARE(json.value(QStringLiteral("command")).toString(), QStringLiteral("candidates"));
    QCOMPARE(json.value(QStringLiteral("ok")).toBool(), true);
    QCOMPARE(json.value(QStringLiteral("kind")).toString(), QStringLiteral("empresa"));
    const QJsonArray groups = json.value(QStringLiteral("groups")).toArray();
    QCOMPARE(groups.size(), 2);

    const QJsonObject strong = groups.at(0).toObject();
    QCOMPARE(strong.value(QStringLiteral("score")).toInt(), 95);
    // The same reasons that the text output joins with commas.
    QCOMPARE(strong.value(QStringLiteral("reasons")).toArray(),
             QJsonArray::fromStringList({"mesmo CNPJ", "mesmo nome", "mesma cidade"}));
    QCOMPARE(strong.value(QStringLiteral("principal")).toInt(), 902);
    QCOMPARE(strong.value(QStringLiteral("duplicates")).toArray(), QJsonArray{901});
    const QJsonArray members = strong.value(QStringLiteral("members")).toArray();
    QCOMPARE(members.size(), 2);
    QCOMPARE(members.at(0).toObject().value(QStringLiteral("code")).toInt(), 901);
    QCOMPARE(members.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("HOTEL MARQUES"));
    // References are read as 64-bit integers with toInteger.
    QCOMPARE(members.at(0).toObject().value(QStringLiteral("references")).toInteger(), 0);
    QCOMPARE(members.at(1).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Hotel  Marques"));
    QCOMPARE(members.at(1).toObject().value(QStringLiteral("references")).toInteger(), 2);
    // References are counted per TABLE.COLUMN; 902's two come from the two PESHOSP rows.
    QCOMPARE(members.at(1).toObject().value(QStringLiteral("referencesByTable")).toObject(),
             (QJsonObject{{QStringLiteral("PESHOSP.PES_CODIGO"), 2}}));

    // The seed's companies: the one with more references is the principal, the lower code on a tie.
    const QJsonObject weak = groups.at(1).toObject();
    QCOMPARE(weak.value(QStringLiteral("score")).toInt(), 40);
    const QJsonArray seeded = weak.value(QStringLiteral("members")).toArray();
    QCOMPARE(seeded.size(), 2);
    const qint64 first = seeded.at(0).toObject().value(QStringLiteral("references")).toInteger();
    const qint64 second = seeded.at(1).toObject().value(QStringLiteral("references")).toInteger();
    // Both must have references, or the comparison below would not test the rule.
    QVERIFY(first > 0 && second > 0);
    // The expression takes the first member as 23 and the second as 25, so a tie or more
    // references on 23 gives 23.
    QCOMPARE(weak.value(QStringLiteral("principal")).toInt(), second > first ? 25 : 23);
}

void TestCandidatesCli::lowestScore_data()
{
    QTest::addColumn<QString>("minScore");
    QTest::addColumn<QList<int>>("principals");

    // The thresholds bracket the two scores, 40 and 95: 40 keeps the weaker group because the
    // bound is inclusive, 41 drops it, 95 keeps the stronger one, and 96 leaves nothing.
    QTest::newRow("1: every group") << "1" << QList<int>{902, -1};
    QTest::newRow("40: the weaker group's own score") << "40" << QList<int>{902, -1};
    QTest::newRow("41") << "41" << QList<int>{902};
    QTest::newRow("95") << "95" << QList<int>{902};
    QTest::newRow("96: none") << "96" << QList<int>{};
    QTest::newRow("100") << "100" << QList<int>{};
}

void TestCandidatesCli::lowestScore()
{
    QFETCH(QString, minScore);
    QFETCH(QList<int>, principals);
    auto db = databaseWithDuplicates();

    const CliResult json = runCli(
        candidatesArguments(*db, QStringLiteral("empresa"), {QStringLiteral("--min-score"), minScore, QStringLiteral("--json")}),
        secretsInput());
    QVERIFY2(json.exitCode == 0, qPrintable(json.err));
    // The JSON repeats the threshold it applied.
    QCOMPARE(json.json().value(QStringLiteral("minScore")).toInt(), minScore.toInt());
    const QJsonArray groups = json.json().value(QStringLiteral("groups")).toArray();
    QCOMPARE(groups.size(), principals.size());
    // Only positive entries are compared; the others count only toward the expected number of
    // groups.
    for (qsizetype i = 0; i < principals.size(); ++i)
        if (principals.at(i) > 0)
            QCOMPARE(groups.at(i).toObject().value(QStringLiteral("principal")).toInt(), principals.at(i));

    const CliResult text =
        runCli(candidatesArguments(*db, QStringLiteral("empresa"), {QStringLiteral("--min-score"), minScore}), secretsInput());
    QVERIFY2(text.exitCode == 0, qPrintable(text.err));
    // Singular only for exactly one group, so zero reads "0 grupos".
    const QString title = principals.size() == 1 ? QStringLiteral("1 grupo") : QStringLiteral("%1 grupos").arg(principals.size());
    // With --min-score, the header adds the threshold after the group count.
    QVERIFY2(text.out.startsWith(QStringLiteral("# Possíveis duplicidades em Empresas (Pessoa Jurídica): %1 com pontuação de %2 ou mais\n")
                                     .arg(title, minScore)),
             qPrintable(text.out));
    // Both patterns begin with a newline, so the header line itself is never counted.
    QCOMPARE(text.out.count(QStringLiteral("\nempresa;")), principals.size());
    QCOMPARE(text.out.count(QStringLiteral("\n# Grupo ")), principals.size());
}

void TestCandidatesCli::everyKind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("firstLine"); // the first group's batch line

    // The seed's respellings: BRASILEIRA and BRASILEIRO, ÁGUA MINERAL and AGUA MINERAL, MÉDICO
    // and MEDICO. Its persons are no one's duplicates, nor are its media (JORNAL and JORNAIS
    // differ by more than a slip): the file is then the header alone.
    QTest::newRow("pessoa") << "pessoa" << "";
    QTest::newRow("midia") << "midia" << "";
    QTest::newRow("nacionalidade") << "nacionalidade" << "nacionalidade;";
    QTest::newRow("produto") << "produto" << "produto;";
    QTest::newRow("profissao") << "profissao" << "profissao;";
}

void TestCandidatesCli::everyKind()
{
    QFETCH(QString, kind);
    QFETCH(QString, firstLine);
    auto db = databaseWithDuplicates();
    const CliResult result = runCli(candidatesArguments(*db, kind), secretsInput());
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QStringList batchLines;
    // Dropping blank and comment lines leaves the column header followed by one line per group.
    for (const QString &line : result.out.split(u'\n'))
        if (!line.isEmpty() && !line.startsWith(u'#'))
            batchLines << line;
    QCOMPARE(batchLines.value(0), QStringLiteral("tipo;principal;duplicatas"));
    if (firstLine.isEmpty()) {
        QCOMPARE(batchLines.size(), 1);
        // The first line of the output is the header, which here must report zero groups.
        QVERIFY2(result.out.section(u'\n', 0, 0).endsWith(QStringLiteral(": 0 grupos")), qPrintable(result.out));
        return;
    }
    QVERIFY2(batchLines.size() >= 2, qPrintable(result.out));
    for (const QString &line : batchLines.mid(1))
        QVERIFY2(line.startsWith(firstLine) && line.count(u';') == 2, qPrintable(line));
    // There is one group comment per batch line.
    QCOMPARE(result.out.count(QStringLiteral("\n# Grupo ")), batchLines.size() - 1);
}

void TestCandidatesCli::refusedAtTheGate()
{
    auto db = databaseWithDuplicates();
    const CliResult result =
        runCli(candidatesArguments(*db, QStringLiteral("empresa"), {QStringLiteral("--json")}), "000000\n");
    QCOMPARE(result.exitCode, 3);
    QVERIFY2(result.err.contains(QStringLiteral("Senha inválida!\nCódigo de liberação recusado\n")), qPrintable(result.err));
    // Even when refused, --json still prints an object naming the command and the exit code, but
    // with no groups.
    QCOMPARE(result.json().value(QStringLiteral("exitCode")).toInt(), 3);
    QCOMPARE(result.json().value(QStringLiteral("command")).toString(), QStringLiteral("candidates"));
    QVERIFY(!result.json().contains(QStringLiteral("groups")));
    // Nothing was asked beyond the start-up code: no operator's password.
    QVERIFY(!result.err.contains(QStringLiteral("Senha do operador")));
}

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestCandidatesCli)
#include "tst_candidatescli.moc"
