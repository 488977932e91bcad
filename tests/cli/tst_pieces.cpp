// The pieces of the command-line tool that need no database: the command line, a unification
// as written, the batch file and its encodings, the progress text and the order of the marks.

#include "BatchFile.h"
#include "CliOptions.h"
#include "Group.h"
#include "Progress.h"
#include "Records.h"

#include <QStringEncoder>
#include <QTest>

// Checks the pure pieces of the command-line tool: ReadGroup for one unification,
// ParseCliArguments for the command line, DecodeUserText for batch-file bytes, ParseBatchText for
// its lines and problems, ProgressText for the progress line and SortAsDuplicateKeys for the order
// of marks. Each data-driven test flattens the parsed result into a short summary string, so a row
// states its expected result in one column. Kinds is the catalogue passed to every parser. Errors
// are compared with startsWith, so a row fixes only the beginning of a message. The macro
// registers CliCommand so it can sit in a data column.
Q_DECLARE_METATYPE(CliCommand)

namespace {

// The expected unknown-kind message lists the kinds in this same order.
const QStringList Kinds = {QStringLiteral("pessoa"), QStringLiteral("empresa"), QStringLiteral("midia"),
                           QStringLiteral("nacionalidade"), QStringLiteral("produto"), QStringLiteral("profissao")};

// Encodes to Windows-1252, where € and the accented capitals of the decoding sample each take a
// single byte.
QByteArray cp1252(const QString &text)
{
    QStringEncoder encoder("windows-1252");
    return encoder(text);
}

// Same joining as the commit test's helper, for the qint32 lists the group holds.
QString codes(const QList<qint32> &list)
{
    QStringList texts;
    for (qint32 code : list)
        texts << QString::number(code);
    return texts.join(u',');
}

} // namespace

class TestPieces : public QObject {
    Q_OBJECT

private slots:
    void group_data();
    void group();
    void arguments_data();
    void arguments();
    void refusedArguments_data();
    void refusedArguments();
    void decoding_data();
    void decoding();
    void batchLines_data();
    void batchLines();
    void batchProblems_data();
    void batchProblems();
    void progressText_data();
    void progressText();
    void marksSortAsTheWindowSortsThem();
};

void TestPieces::group_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("principal");
    QTest::addColumn<QString>("duplicates");
    QTest::addColumn<QString>("read"); // "kind principal duplicates", or the error
    QTest::addColumn<bool>("ok");

    QTest::newRow("one duplicate") << "pessoa" << "15" << "23" << "pessoa 15 23" << true;
    QTest::newRow("several, in the order given") << "nacionalidade" << "3" << "9,7,11" << "nacionalidade 3 9,7,11" << true;
    // Blanks around the kind, the principal and each duplicate code are trimmed before reading.
    QTest::newRow("blanks around the pieces") << " produto " << " 10 " << " 11 , 12 " << "produto 10 11,12" << true;
    // Both ends of qint32 are accepted, and so are negative codes.
    QTest::newRow("negative and 32-bit limits") << "midia" << "-1" << "2147483647,-2147483648"
                                                << "midia -1 2147483647,-2147483648" << true;
    QTest::newRow("unknown kind") << "clientes" << "1" << "2"
                                  << "tipo desconhecido \"clientes\" (use pessoa, empresa, midia, nacionalidade, "
                                     "produto ou profissao)"
                                  << false;
    // Kinds are taken in any letter case and kept as the catalogue names them.
    QTest::newRow("kind in capitals") << "PESSOA" << "1" << "2" << "pessoa 1 2" << true;
    QTest::newRow("kind capitalised, with blanks") << " Nacionalidade " << "3" << "7" << "nacionalidade 3 7" << true;
    QTest::newRow("principal not a number") << "pessoa" << "15a" << "2"
                                            << "código do principal inválido \"15a\" (um número inteiro)" << false;
    // 2147483648 is one past the largest qint32, so it is refused although it is all digits.
    QTest::newRow("principal beyond 32 bits") << "pessoa" << "2147483648" << "2"
                                              << "código do principal inválido \"2147483648\"" << false;
    // An optional minus is allowed, as the -1 row shows, but a leading plus is not.
    QTest::newRow("principal with a plus sign") << "pessoa" << "+1" << "2" << "código do principal inválido \"+1\""
                                                << false;
    // A list of blanks counts as no duplicate at all.
    QTest::newRow("no duplicate") << "pessoa" << "1" << " " << "nenhuma duplicidade informada" << false;
    // Empty pieces between or after commas are refused rather than skipped.
    QTest::newRow("empty piece") << "pessoa" << "1" << "2,,3" << "código de duplicidade vazio na lista \"2,,3\"" << false;
    QTest::newRow("trailing comma") << "pessoa" << "1" << "2," << "código de duplicidade vazio na lista \"2,\"" << false;
    QTest::newRow("duplicate not a number") << "pessoa" << "1" << "2,x" << "código de duplicidade inválido \"x\"" << false;
    QTest::newRow("principal among the duplicates") << "pessoa" << "15" << "23,15"
                                                    << "o principal 15 também está entre as duplicidades" << false;
    QTest::newRow("duplicate twice") << "pessoa" << "15" << "23,24,23" << "a duplicidade 23 aparece mais de uma vez"
                                     << false;
}

void TestPieces::group()
{
    QFETCH(QString, kind);
    QFETCH(QString, principal);
    QFETCH(QString, duplicates);
    QFETCH(QString, read);
    QFETCH(bool, ok);

    UnificationGroup group;
    QString error;
    QCOMPARE(ReadGroup(kind, principal, duplicates, Kinds, group, error), ok);
    // On success the duplicates are printed in the order kept, which the "several" row expects as
    // given: 9,7,11.
    if (ok)
        QCOMPARE(QStringLiteral("%1 %2 %3").arg(group.kind).arg(group.principal).arg(codes(group.duplicates)), read);
    else
        QVERIFY2(error.startsWith(read), qPrintable(error));
}

void TestPieces::arguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CliCommand>("command");
    QTest::addColumn<QString>("summary");

    // Help with no command carries no topic, shown as an empty topic=.
    QTest::newRow("help") << QStringList{"--help"} << CliCommand::Help << "topic=";
    // -h after a command wins over running it and makes that command the topic.
    QTest::newRow("help wins over a command") << QStringList{"unify", "-h"} << CliCommand::Help << "topic=unify";
    QTest::newRow("version") << QStringList{"--version"} << CliCommand::Version << "";
    // impact takes no operator and no directories, so those parts of the summary stay empty: "op=
    // dirs=,".
    QTest::newRow("impact") << QStringList{"impact", "--kind", "nacionalidade", "--principal", "3", "--duplicates", "7,9"}
                            << CliCommand::Impact << "nacionalidade 3 7,9 op= json=0 dirs=,";
    // --json may come before the command, and --log-dir is also taken in the --option=value form.
    QTest::newRow("unify with places and json")
        << QStringList{"--json", "unify", "--windows-dir", "/w", "--log-dir=/l", "--kind", "pessoa",
                       "--principal", "15", "--duplicates", "23", "--operator", "5"}
        << CliCommand::Unify << "pessoa 15 23 op=5 json=1 dirs=/w,/l";
    QTest::newRow("batch") << QStringList{"batch", "lote.csv", "--operator", "0"} << CliCommand::Batch
                           << "file=lote.csv op=0 dry=0 continue=0";
    // Options and the file name may come in any order.
    QTest::newRow("batch, dry run and continue")
        << QStringList{"batch", "--dry-run", "--continue", "--operator", "12", "lote.csv"} << CliCommand::Batch
        << "file=lote.csv op=12 dry=1 continue=1";
    // A dry run changes nothing: no operator answers for it.
    QTest::newRow("batch, dry run without an operator") << QStringList{"batch", "lote.csv", "--dry-run"}
                                                        << CliCommand::Batch << "file=lote.csv op= dry=1 continue=0";
    // The kind is stored as the catalogue spells it, "empresa" for "Empresa".
    QTest::newRow("candidates, the kind capitalised") << QStringList{"candidates", "--kind", "Empresa"}
                                                      << CliCommand::Candidates << "kind=empresa min=0 json=0";
    QTest::newRow("help of one command") << QStringList{"batch", "--help"} << CliCommand::Help << "topic=batch";
    // --help after an unknown word gives general help instead of an unknown-command error.
    QTest::newRow("help of an unknown word") << QStringList{"merge", "--help"} << CliCommand::Help << "topic=";
    QTest::newRow("candidates") << QStringList{"candidates", "--kind", "empresa"} << CliCommand::Candidates
                                << "kind=empresa min=0 json=0";
    // The --min-score value " 75 " is trimmed to 75.
    QTest::newRow("candidates, lowest score and json")
        << QStringList{"candidates", "--json", "--min-score", " 75 ", "--kind", "midia"} << CliCommand::Candidates
        << "kind=midia min=75 json=1";
}

void TestPieces::arguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(CliCommand, command);
    QFETCH(QString, summary);

    CliRequest request;
    QString error;
    QVERIFY2(ParseCliArguments(arguments, Kinds, request, error), qPrintable(error));
    QCOMPARE(request.command, command);
    // Each command's summary prints only the fields that command fills.
    if (command == CliCommand::Batch)
        QCOMPARE(QStringLiteral("file=%1 op=%2 dry=%3 continue=%4")
                     .arg(request.batchFile, request.operatorCode)
                     .arg(int(request.dryRun))
                     .arg(int(request.keepGoing)),
                 summary);
    else if (command == CliCommand::Candidates)
        QCOMPARE(QStringLiteral("kind=%1 min=%2 json=%3")
                     .arg(request.candidatesKind)
                     .arg(request.minScore)
                     .arg(int(request.json)),
                 summary);
    else if (command == CliCommand::Help)
        QCOMPARE(QStringLiteral("topic=%1")
                     .arg(request.helpTopic == CliCommand::Help
                              ? QString()
                              : QStringList{"impact", "unify", "batch", "undo", "history", "candidates"}.value(
                                    int(request.helpTopic) - int(CliCommand::Impact))),
                 summary);
    else if (command == CliCommand::Impact || command == CliCommand::Unify)
        QCOMPARE(QStringLiteral("%1 %2 %3 op=%4 json=%5 dirs=%6,%7")
                     .arg(request.group.kind)
                     .arg(request.group.principal)
                     .arg(codes(request.group.duplicates), request.operatorCode)
                     .arg(int(request.json))
                     .arg(request.windowsDir, request.logDir),
                 summary);
}

void TestPieces::refusedArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    const QStringList unify{"unify", "--kind", "pessoa", "--principal", "15", "--duplicates", "23"};
    // With no arguments at all the error lists the commands.
    QTest::newRow("nothing") << QStringList{} << "falta o comando: impact, unify, batch, undo, history, candidates ou dismissed";
    QTest::newRow("unknown command") << QStringList{"merge"} << "comando desconhecido \"merge\"";
    QTest::newRow("unknown option") << QStringList{"impact", "--tipo", "pessoa"} << "opção desconhecida: --tipo";
    // There is no --password option, so a password can never be given as an argument.
    QTest::newRow("no password on the command line") << unify + QStringList{"--operator", "5", "--password", "x"}
                                                     << "opção desconhecida: --password";
    QTest::newRow("missing value") << QStringList{"impact", "--kind"} << "falta o valor depois de --kind";
    QTest::newRow("missing operator") << unify << "falta a opção --operator para o comando unify";
    QTest::newRow("missing duplicates") << QStringList{"impact", "--kind", "pessoa", "--principal", "15"}
                                        << "falta a opção --duplicates para o comando impact";
    // Operator codes are one or two digits, as in the dialog's code box: "100" is refused.
    QTest::newRow("operator code of three digits") << unify + QStringList{"--operator", "100"}
                                                   << "código de operador inválido \"100\"";
    QTest::newRow("operator code not digits") << unify + QStringList{"--operator", "a1"}
                                              << "código de operador inválido \"a1\"";
    // Each option is checked against the command it is given to.
    QTest::newRow("dry run is not for unify") << unify + QStringList{"--operator", "5", "--dry-run"}
                                              << "a opção --dry-run não vale para o comando unify";
    QTest::newRow("operator is not for impact")
        << QStringList{"impact", "--kind", "pessoa", "--principal", "1", "--duplicates", "2", "--operator", "5"}
        << "a opção --operator não vale para o comando impact";
    QTest::newRow("kind is not for batch") << QStringList{"batch", "f", "--operator", "5", "--kind", "pessoa"}
                                           << "a opção --kind não vale para o comando batch";
    QTest::newRow("option given twice") << unify + QStringList{"--operator", "5", "--operator", "6"}
                                        << "a opção --operator foi dada mais de uma vez";
    QTest::newRow("batch without its file") << QStringList{"batch", "--operator", "5"}
                                            << "falta o arquivo do lote";
    // batch takes exactly one positional argument; the second, "b", is named in the error.
    QTest::newRow("an argument too many") << QStringList{"batch", "a", "b", "--operator", "5"}
                                          << "argumento a mais: b";
    // An empty directory value is refused, not taken as the current one.
    QTest::newRow("empty directory") << unify + QStringList{"--operator", "5", "--log-dir", ""}
                                     << "diretório vazio em --log-dir";
    // The parser applies the same group rules as ReadGroup.
    QTest::newRow("principal among duplicates")
        << QStringList{"impact", "--kind", "pessoa", "--principal", "15", "--duplicates", "15"}
        << "o principal 15 também está entre as duplicidades";
}

void TestPieces::refusedArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);

    CliRequest request;
    QString message;
    // Every row must fail, and its message must start with the expected text.
    QVERIFY(!ParseCliArguments(arguments, Kinds, request, message));
    QVERIFY2(message.startsWith(error), qPrintable(message));
}

void TestPieces::decoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // The sample mixes accented capitals and €, so its Windows-1252 bytes differ from its UTF-8
    // bytes.
    const QString accented = QStringLiteral("profissao;1;2 # MÉDICO, AÇÚCAR €");
    QTest::newRow("UTF-8") << accented.toUtf8() << accented;
    // A leading byte order mark is dropped from the decoded text.
    QTest::newRow("UTF-8 with a byte order mark") << QByteArray("\xEF\xBB\xBF") + accented.toUtf8() << accented;
    QTest::newRow("Windows-1252") << cp1252(accented) << accented;
    QTest::newRow("ASCII") << QByteArray("pessoa;1;2") << QStringLiteral("pessoa;1;2");
    // A UTF-8 sequence cut short is not UTF-8: every byte is then a Windows-1252 character.
    QTest::newRow("cut UTF-8 sequence") << QByteArray("JOS\xC3") << QStringLiteral("JOSÃ");
}

void TestPieces::decoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(DecodeUserText(bytes), text);
}

void TestPieces::batchLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines"); // "number: kind principal duplicates"

    QTest::newRow("header and two lines")
        << "tipo;principal;duplicatas\npessoa;15;23,24\nnacionalidade;3;7\n"
        << QStringList{"2: pessoa 15 23,24", "3: nacionalidade 3 7"};
    QTest::newRow("CR LF, blank lines, comments, blanks around fields")
        << QStringLiteral("# lote de março\r\n\r\n Tipo ; Principal ; Duplicatas \r\n  # a comment\r\n\r\n"
                          " midia ; 1 ; 2 , 4 \r\n")
        << QStringList{"6: midia 1 2,4"};
    // A last line without a line end is still read.
    QTest::newRow("no final line end") << "tipo;principal;duplicatas\nprofissao;1;2" << QStringList{"2: profissao 1 2"};
}

void TestPieces::batchLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);

    const BatchFile file = ParseBatchText(text, Kinds);
    // ok() must hold before the lines are read, since a file with problems gives no usable lines.
    QVERIFY(file.ok());
    QStringList read;
    for (const BatchLine &line : file.lines)
        read << QStringLiteral("%1: %2 %3 %4")
                    .arg(line.number)
                    .arg(line.group.kind)
                    .arg(line.group.principal)
                    .arg(codes(line.group.duplicates));
    QCOMPARE(read, lines);
}

void TestPieces::batchProblems_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("problems"); // "number: beginning of the message"

    // Problems about the file as a whole carry number 0.
    QTest::newRow("empty file") << "" << QStringList{"0: o arquivo está vazio"};
    QTest::newRow("only comments") << "# nada\n\n" << QStringList{"0: o arquivo está vazio"};
    // The first line that is not a comment must be the header, and it is reported under its own
    // line number.
    QTest::newRow("no header") << "pessoa;15;23\n"
                               << QStringList{"1: esperado o cabeçalho \"tipo;principal;duplicatas\", encontrado "
                                              "\"pessoa;15;23\""};
    QTest::newRow("header only") << "tipo;principal;duplicatas\n" << QStringList{"0: o arquivo não tem nenhuma unificação"};
    QTest::newRow("every bad line with its number")
        << "tipo;principal;duplicatas\n"
           "pessoa;15;23\n"
           "pessoa;15\n"
           "pessoa;15;23;24\n"
           "cliente;15;23\n"
           "# fine\n"
           "pessoa;15;15\n"
           "pessoa;15;23,23\n"
           "pessoa;;23\n"
           "pessoa;15;\n"
        << QStringList{"3: esperados 3 campos separados por \";\" (tipo;principal;duplicatas), encontrados 2",
                       "4: esperados 3 campos", "5: tipo desconhecido \"cliente\"",
                       "7: o principal 15 também está entre as duplicidades", "8: a duplicidade 23 aparece mais de uma vez",
                       "9: código do principal inválido \"\"", "10: nenhuma duplicidade informada"};
}

void TestPieces::batchProblems()
{
    QFETCH(QString, text);
    QFETCH(QStringList, problems);

    const BatchFile file = ParseBatchText(text, Kinds);
    QVERIFY(!file.ok());
    // Equal counts make sure no problem beyond those expected is reported.
    QCOMPARE(file.problems.size(), problems.size());
    for (qsizetype i = 0; i < problems.size(); ++i) {
        const QString found = QStringLiteral("%1: %2").arg(file.problems[i].number).arg(file.problems[i].message);
        QVERIFY2(found.startsWith(problems[i]), qPrintable(found));
    }
}

void TestPieces::progressText_data()
{
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<QString>("text");

    // Nothing done yet gives no estimate, and 400 ms shows as 00:00:00.
    QTest::newRow("nothing done yet") << 0 << 1000 << qint64(400) << "0/1000 linhas · 00:00:00 decorridos";
    // 250 lines took 35 s, so the 750 left at that pace take 105 s, shown as 00:01:45.
    QTest::newRow("a quarter") << 250 << 1000 << qint64(35000)
                               << "250/1000 linhas · 00:00:35 decorridos · cerca de 00:01:45 restantes";
    // One line took 12 s, so 999 left take 11988 s, which is 3 h 19 min 48 s.
    QTest::newRow("hours left") << 1 << 1000 << qint64(12000)
                                << "1/1000 linhas · 00:00:12 decorridos · cerca de 03:19:48 restantes";
    // All done gives no estimate; 61 s shows as 00:01:01.
    QTest::newRow("all done") << 3 << 3 << qint64(61000) << "3/3 linhas · 00:01:01 decorridos";
}

void TestPieces::progressText()
{
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(qint64, elapsedMs);
    QFETCH(QString, text);
    QCOMPARE(ProgressText(done, total, elapsedMs), text);
}

void TestPieces::marksSortAsTheWindowSortsThem()
{
    // The whole key is compared as text, letter case and accents as the Brazilian collation
    // weighs them: code 10 comes before code 9, and "11 - ARGENTINA" before both.
    QStringList keys{"9 - BRASIL", "7 - BRASILEIRO", "10 - brasil", "11 - ARGENTINA", "10 - Ábaco"};
    // Within code 10, "Ábaco" comes before "brasil", since the accent and letter case weigh less
    // than the letters themselves.
    SortAsDuplicateKeys(keys);
    QCOMPARE(keys, (QStringList{"10 - Ábaco", "10 - brasil", "11 - ARGENTINA", "7 - BRASILEIRO", "9 - BRASIL"}));
}

QTEST_GUILESS_MAIN(TestPieces)
#include "tst_pieces.moc"
