// The real unificacao-cli on fixture databases, driven as a script drives it: the secrets on
// standard input, text and JSON on standard output, the exit codes. A unification through it
// must leave the database exactly as the same marks run through the engine directly.

#include "CliRun.h"
#include "EngineFixture.h"
#include "HostData.h"
#include "HostDb.h"
#include "engine/text/Formats.h"
#include "engine/text/TextRules.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// Name of the table that records each run, with the date and time it was made. hostTables and
// authenticationRefused drop it from their dumps so that two runs made at different moments can
// still compare equal. historyRows and hasHistoryTable name the same table in their own SQL text.
const QString HistoryTable = QStringLiteral("UNIFICACAO");

// The files ReportFolderFiles lists in the database's log folder. An empty list is how these tests
// show that no report was written.
QStringList reportFiles(const TestDatabase &db)
{
    return ReportFolderFiles(db.logDir());
}

QString readReport(const QString &path)
{
    // A report that cannot be opened gives an empty text, so the comparisons that follow fail on
    // it instead of reading anything.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Decodes the whole file as windows-1252, the encoding the reports are written in, so accented
    // words compare with the QString literals.
    return QStringDecoder("windows-1252")(file.readAll());
}

/// A report or history text with the database's directory and the moment of the run left
/// out (lines 2 to 4), which differ between two fixtures.
QString withoutMoment(const QString &text)
{
    // Reports separate lines with CRLF. A text with bare "\n" line ends splits into a single
    // element and comes back unchanged.
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // Only a text with more than four lines is touched. The fixed placeholders go at indexes 1 to
    // 3, so the same run on two fixtures compares equal.
    if (lines.size() > 4) {
        lines[1] = QStringLiteral("  Caminho do Banco: -");
        lines[2] = QStringLiteral("  Data: -");
        lines[3] = QStringLiteral("  Hora: -");
    }
    return lines.join(QStringLiteral("\r\n"));
}

/// The history rows without their date and time: operator, letter, report text.
QList<QStringList> historyRows(TestDatabase &db)
{
    // Each row keeps only the operator code, the kind's letter and the report text with its moment
    // blanked. Date and time are used only to order the rows.
    QList<QStringList> rows;
    // Ordering by date, then time, lists the rows in the order the runs made them, so two
    // databases that ran the same steps give equal lists.
    for (const QVariantList &row :
         db.rows(QStringLiteral("SELECT USU_CODIGO, UNI_TABELA, UNI_LOG FROM UNIFICACAO ORDER BY UNI_DATA, UNI_HORA")))
        rows << QStringList{row[0].toString(), row[1].toString(), withoutMoment(row[2].toString())};
    return rows;
}

bool hasHistoryTable(TestDatabase &db)
{
    // Counts the table in the server's catalogue of relations. The count is 1 only once some
    // connection has created the history table.
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'UNIFICACAO'")).toInt()
        == 1;
}

/// Every table but the history, which holds the moment of each run.
Dump hostTables(TestDatabase &db)
{
    // Dumps every table, then removes the history one by name.
    Dump dump = dumpDatabase(db);
    dump.remove(HistoryTable);
    return dump;
}

// Joins the codes with commas in the given order, as --duplicates takes them: {9, 11, 7} gives
// "9,11,7" and an empty list gives "".
QString codesText(const QList<int> &codes)
{
    QStringList texts;
    for (int code : codes)
        texts << QString::number(code);
    return texts.join(u',');
}

// The key RecordKey builds from a code and the description the seed gave that row. JSON fields and
// report lines are compared against it.
QString seededKey(const QString &table, int code)
{
    return RecordKey(code, seededDescription(table, code));
}

/// A database with the seed, the test secrets and the test operator.
std::unique_ptr<TestDatabase> seededDatabase()
{
    // The host data is seeded first and then prepared for the program, so the secrets and the
    // operator land in a database that already holds the records.
    auto db = std::make_unique<TestDatabase>();
    seedHostData(*db);
    prepareCliDatabase(*db);
    return db;
}

/// Person 30's delete is refused by the server, as a hotel's own audit trigger may refuse it.
void protectPerson30(TestDatabase &db)
{
    // The exception carries the message text that the tests later look for in the program's error
    // output.
    db.exec(QStringLiteral("CREATE EXCEPTION E_PROTEGIDO 'registro protegido pela auditoria'"));
    // The trigger fires before the delete and raises for code 30 alone. Every other person, 24
    // included, can still be deleted.
    db.exec(QStringLiteral("CREATE TRIGGER T_PROTEGE FOR PESSOA BEFORE DELETE AS BEGIN "
                           "IF (OLD.PES_CODIGO = 30) THEN EXCEPTION E_PROTEGIDO; END"));
    // Lets the trigger raise the exception. The message then comes from the server when the delete
    // is refused.
    db.exec(QStringLiteral("GRANT USAGE ON EXCEPTION E_PROTEGIDO TO TRIGGER T_PROTEGE"));
}

/// A hotel's own table whose column names a person as the host schema names references, which
/// no statement of the person set moves; its one row names person 24.
void addUncoveredReference(TestDatabase &db)
{
    // PES_CODCLI is a reference that no statement of the person set moves. A row naming person 24
    // would be left pointing at a deleted record.
    db.exec(QStringLiteral("CREATE TABLE FIDELIDADE (FID_CODIGO INTEGER NOT NULL PRIMARY KEY, PES_CODCLI INTEGER)"));
    db.exec(QStringLiteral("INSERT INTO FIDELIDADE VALUES (1, 24)"));
    // The program's user is granted the table, so its reference check can read the row. PASSAPORTE
    // in impactThatCannotBeWorkedOutSaysSoOnce gets no such grant.
    db.exec(QStringLiteral("GRANT ALL ON FIDELIDADE TO USER %1").arg(db.user()));
}

QString writeBatch(const QTemporaryDir &dir, const QByteArray &bytes)
{
    // The name is fixed, so a second write into the same folder replaces the first batch.
    const QString path = dir.filePath(QStringLiteral("lote.csv"));
    QFile file(path);
    // The path is returned even when the file could not be written.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
    return path;
}

QStringList unifyArguments(const TestDatabase &db, const QString &kind, int principal, const QList<int> &duplicates,
                           const QString &operatorCode)
{
    // The unify command comes first, then the place arguments, then kind, principal, duplicates
    // and operator. reportNamedWhileOthersWriteIntoTheSameFolder finds "--log-dir" in this list
    // and overwrites the value after it.
    return QStringList{QStringLiteral("unify")} + placeArguments(db)
        + QStringList{QStringLiteral("--kind"), kind, QStringLiteral("--principal"), QString::number(principal),
                      QStringLiteral("--duplicates"), codesText(duplicates), QStringLiteral("--operator"), operatorCode};
}

/// A batch whose third line fails at the server: unifying person 30 away.
const QByteArray ThirdLineFails = "tipo;principal;duplicatas\n"
                                  "nacionalidade;3;7\n"
                                  "# the third line of the batch is on line 5 of the file\n"
                                  "profissao;1;2\n"
                                  "pessoa;15;30,24\n"
                                  "midia;1;2\n";

} // namespace

// Runs the built program as a child process for each case. Every slot ending in _data fills the
// rows that the slot of the same name without the suffix then runs once per row, and each test
// builds its own seeded database.
class TestProgram : public QObject {
    Q_OBJECT

private slots:
    // Help, usage and settings errors. These fail before any secret is read, with exit code 0 for
    // help and 2 for mistakes; a database that cannot be reached gives 1.
    void helpAndVersion();
    void helpOfOneCommand_data();
    void helpOfOneCommand();
    void usageMistakesExitTwo_data();
    void usageMistakesExitTwo();
    void malformedBatchIsRefusedWholeBeforeAnything();
    void unusableSettingsExitTwo_data();
    void unusableSettingsExitTwo();
    void unreachableDatabaseExitsOne();

    // The impact command, which only reads: text and JSON output, a database file already held
    // open, and an impact that cannot be computed.
    void impactText();
    void impactJsonChangesNothing();
    void localDatabaseHeldByAnotherProgram();
    void impactThatCannotBeWorkedOutSaysSoOnce();

    // Unifications through the program, checked against the engine run in this process and against
    // each other when they share a report folder.
    void unifyText();
    void unifyJson();
    void unifyLeavesWhatTheEngineLeaves_data();
    void unifyLeavesWhatTheEngineLeaves();
    void supervisorIsRecordedAsOperatorZero();
    void reportNamedWhileOthersWriteIntoTheSameFolder();

    // Refusals: by the start-up code or operator password (exit 3), and by the run itself (exit
    // 1).
    void authenticationRefused_data();
    void authenticationRefused();
    void runRefusedChangesNothing_data();
    void runRefusedChangesNothing();

    // Batches from a file, with and without --continue, and as a dry run.
    void batchStopsAtTheThirdLine_data();
    void batchStopsAtTheThirdLine();
    void batchDryRunChangesNothing_data();
    void batchDryRunChangesNothing();
    void uncoveredReferenceStopsTheRun();
};

void TestProgram::helpAndVersion()
{
    // Empty standard input: help asks nothing.
    const CliResult help = runCli({QStringLiteral("--help")}, QByteArray());
    QCOMPARE(help.exitCode, 0);
    // Each fragment is checked alone, and a failure prints the one that is missing. The fragments
    // cover every command's synopsis, the list of kinds, the batch header and the exit code 3
    // line.
    for (const QString &part : {QStringLiteral("Uso: unificacao-cli COMANDO"), QStringLiteral("impact --kind TIPO"),
                                QStringLiteral("batch ARQUIVO --operator CÓDIGO [--continue]"),
                                QStringLiteral("batch ARQUIVO --dry-run [--continue]"), QStringLiteral("undo --report"),
                                QStringLiteral("history [--kind TIPO]"), QStringLiteral("candidates --kind TIPO"),
                                QStringLiteral("pessoa, empresa, midia, nacionalidade, produto ou profissao"),
                                QStringLiteral("\"tipo;principal;duplicatas\""),
                                QStringLiteral("começam com \"#\" são ignoradas"), QStringLiteral("3  código de liberação")})
        QVERIFY2(help.out.contains(part), qPrintable(part));

    const CliResult version = runCli({QStringLiteral("--version")}, QByteArray());
    QCOMPARE(version.exitCode, 0);
    // The pattern is anchored and needs one trailing newline. "unificacao-cli 1.2\n" and
    // "unificacao-cli 1.2.3\n" pass; "unificacao-cli 1.2-beta\n" or any extra line fails.
    QVERIFY2(QRegularExpression(QStringLiteral("^unificacao-cli \\d+\\.\\d+(\\.\\d+)?\n$")).match(version.out).hasMatch(),
             qPrintable(version.out));
}

void TestProgram::helpOfOneCommand_data()
{
    // Per row: the command line, the texts its help must show, and the texts of other commands it
    // must leave out.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("left_out");
    QTest::newRow("unify --help")
        << QStringList{"unify", "--help"}
        << QStringList{"unify --kind TIPO --principal CÓDIGO", "--windows-dir", "pessoa, empresa", "Códigos de saída"}
        << QStringList{"impact --kind", "batch ARQUIVO", "undo --report", "candidates --kind", "Arquivo do lote"};
    QTest::newRow("batch -h, the file's form with it")
        << QStringList{"batch", "-h"}
        << QStringList{"batch ARQUIVO --dry-run", "Arquivo do lote", "\"tipo;principal;duplicatas\""}
        << QStringList{"unify --kind", "history [--kind"};
    QTest::newRow("history with its options and --help")
        << QStringList{"history", "--kind", "pessoa", "--help"} << QStringList{"history [--kind TIPO]"}
        << QStringList{"unify --kind", "Arquivo do lote"};
    // An unknown command with --help still gets help, the whole of it, so nothing is listed as
    // left out.
    QTest::newRow("an unknown word gives the whole help")
        << QStringList{"frobnicate", "--help"} << QStringList{"Uso: unificacao-cli COMANDO", "unify --kind", "batch ARQUIVO"}
        << QStringList{};
}

void TestProgram::helpOfOneCommand()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, left_out);
    // No input is given. The exit code is 0 in every row, including the unknown word.
    const CliResult help = runCli(arguments, QByteArray());
    QCOMPARE(help.exitCode, 0);
    // The failure message carries the whole help text, so the reader sees what was printed
    // instead.
    for (const QString &part : shown)
        QVERIFY2(help.out.contains(part), qPrintable(part + QStringLiteral(" missing from:\n") + help.out));
    for (const QString &part : left_out)
        QVERIFY2(!help.out.contains(part), qPrintable(part + QStringLiteral(" in:\n") + help.out));
}

void TestProgram::usageMistakesExitTwo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    // Each row pairs a command line with the start of the message expected on standard error.
    QTest::newRow("no command") << QStringList{} << "unificacao-cli: falta o comando";
    QTest::newRow("unknown kind") << QStringList{"impact", "--kind", "hospede", "--principal", "1", "--duplicates", "2"}
                                  << "unificacao-cli: tipo desconhecido \"hospede\"";
    QTest::newRow("principal among the duplicates")
        << QStringList{"unify", "--kind", "pessoa", "--principal", "15", "--duplicates", "23,15", "--operator", "5"}
        << "unificacao-cli: o principal 15 também está entre as duplicidades";
    QTest::newRow("duplicate twice")
        << QStringList{"unify", "--kind", "pessoa", "--principal", "15", "--duplicates", "23,24,23", "--operator", "5"}
        << "unificacao-cli: a duplicidade 23 aparece mais de uma vez";
    QTest::newRow("a password on the command line")
        << QStringList{"unify", "--kind", "pessoa", "--principal", "15", "--duplicates", "23", "--operator", "5",
                       "--senha", "X"}
        << "unificacao-cli: opção desconhecida: --senha";
    QTest::newRow("an unknown option, named as typed")
        << QStringList{"history", "--frobnicate"} << "unificacao-cli: opção desconhecida: --frobnicate";
    // The option is named without the "=3" that was typed after it.
    QTest::newRow("an unknown option with one dash and a value")
        << QStringList{"history", "-frobnicate=3"} << "unificacao-cli: opção desconhecida: -frobnicate";
    QTest::newRow("a batch run without its operator")
        << QStringList{"batch", "lote.csv"} << "unificacao-cli: falta a opção --operator para o comando batch";
    // An unreadable batch file counts as a usage mistake with exit code 2, not as a failed run.
    QTest::newRow("missing batch file") << QStringList{"batch", "/nonexistent/lote.csv", "--operator", "5"}
                                        << "não foi possível ler o arquivo do lote /nonexistent/lote.csv";
}

void TestProgram::usageMistakesExitTwo()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // Nothing is asked before the command line is right: no secret is read.
    const CliResult result = runCli(arguments, QByteArray());
    // Standard input is empty, so the run could not get past a prompt; exit code 2 shows that the
    // line was refused first.
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.err.startsWith(message), qPrintable(result.err));
    // The start-up code prompt must not appear, which proves no secret was asked for.
    QVERIFY(!result.err.contains(QStringLiteral("Código de liberação")));
}

void TestProgram::malformedBatchIsRefusedWholeBeforeAnything()
{
    auto db = seededDatabase();
    // Full dump, the history table included, because a refused batch must not even create it.
    const Dump before = dumpDatabase(*db);
    QTemporaryDir dir;
    const QString path = writeBatch(dir, "tipo;principal;duplicatas\n"
                                         "nacionalidade;3;7\n"
                                         "nacionalidade;3\n"
                                         "nacionalidades;3;9\n");
    // Secrets are supplied as for a real run, so an unchanged database proves the file check stops
    // everything, not a lack of answers.
    const CliResult result = runCli(QStringList{QStringLiteral("batch"), path, QStringLiteral("--operator"),
                                                QString::number(CliOperatorCode), QStringLiteral("--json")}
                                        + placeArguments(*db),
                                    secretsInput(CliOperatorPassword));
    QCOMPARE(result.exitCode, 2);
    // Both bad lines are reported in one run, so the whole file is checked before the program
    // stops. The line numbers count the header.
    QVERIFY2(result.err.contains(path + QStringLiteral(", linha 3: esperados 3 campos")), qPrintable(result.err));
    QVERIFY2(result.err.contains(path + QStringLiteral(", linha 4: tipo desconhecido \"nacionalidades\"")),
             qPrintable(result.err));
    // With --json the exit code is repeated in the JSON output.
    QCOMPARE(result.json().value(QStringLiteral("exitCode")).toInt(), 2);
    // Line 2 was fine, and still nothing ran.
    QCOMPARE(dumpDatabase(*db), before);
    QVERIFY(reportFiles(*db).isEmpty());
}

void TestProgram::unusableSettingsExitTwo_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("key");
    // Each section holds a value the program cannot use: a non-numeric multiplier, a reference
    // entry naming a table and column, or a retention given in words.
    const QString support = QStringLiteral("[SUPORTE]\r\nMULT_HORA=x\r\n");
    const QString references = QStringLiteral("[REFERENCIAS]\r\nMOVER=FIDELIDADE PES_CODIGO\r\n");
    const QString retention = QStringLiteral("[DESFAZER]\r\nDIAS=noventa\r\n");
    // The key is empty, and every text contains the empty string, so this row checks only that the
    // file path is named.
    QTest::newRow("support secrets, impact") << support << "impact" << "";
    QTest::newRow("references, impact") << references << "impact" << "[REFERENCIAS] MOVER";
    QTest::newRow("references, unify") << references << "unify" << "[REFERENCIAS] MOVER";
    QTest::newRow("references, batch") << references << "batch" << "[REFERENCIAS] MOVER";
    // A dry run reads the references setting too and fails on it in the same way.
    QTest::newRow("references, batch --dry-run") << references << "batch --dry-run" << "[REFERENCIAS] MOVER";
    QTest::newRow("retention, unify") << retention << "unify" << "[DESFAZER] DIAS";
    QTest::newRow("retention, batch") << retention << "batch" << "[DESFAZER] DIAS";
}

void TestProgram::unusableSettingsExitTwo()
{
    QFETCH(QString, section);
    QFETCH(QString, command);
    QFETCH(QString, key);
    auto db = seededDatabase();
    const Dump before = dumpDatabase(*db);
    // The answers a sound installation would take, read before its settings are spoilt.
    const QByteArray answers = secretsInput(CliOperatorPassword);
    // The whole settings file is rewritten. The [BD] user and password are kept valid, so only the
    // appended section is wrong.
    db->writeOwnSettings(QStringLiteral("[BD]\r\nUSUARIO=%1\r\nSENHA=%2\r\n").arg(db->user(), db->password()) + section);
    QTemporaryDir dir;
    QStringList arguments;
    // Builds the command line for the row's command. Each variant uses a nationality 3 <- 7
    // unification, which is valid on the seed.
    if (command == u"impact")
        arguments = QStringList{"impact", "--kind", "nacionalidade", "--principal", "3", "--duplicates", "7"}
            + placeArguments(*db);
    else if (command == u"unify")
        arguments = unifyArguments(*db, QStringLiteral("nacionalidade"), 3, {7}, QString::number(CliOperatorCode));
    else
        arguments = QStringList{"batch", writeBatch(dir, "tipo;principal;duplicatas\nnacionalidade;3;7\n")}
            + (command == u"batch" ? QStringList{"--operator", QString::number(CliOperatorCode)}
                                   : QStringList{"--dry-run"})
            + placeArguments(*db);
    // --json is added to every variant, so the JSON exit code can be checked as well.
    const CliResult result = runCli(arguments + QStringList{QStringLiteral("--json")}, answers);
    // A settings error, not a failed run: exit code 2 and the message naming the file and the
    // key, never the value; nothing asked, nothing changed.
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.json().value(QStringLiteral("exitCode")).toInt(), 2);
    // The message names the settings file by its full path in the database's settings folder.
    QVERIFY2(result.err.contains(db->settingsDir() + QStringLiteral("/unificacao.ini")), qPrintable(result.err));
    QVERIFY2(result.err.contains(key), qPrintable(result.err));
    // An empty password is contained in any text, so the check is meaningful only when the
    // password is not empty.
    QVERIFY(!result.err.contains(db->password()) || db->password().isEmpty());
    QVERIFY(!result.err.contains(QStringLiteral("Código de liberação")));
    QCOMPARE(dumpDatabase(*db), before);
    QVERIFY(reportFiles(*db).isEmpty());
}

void TestProgram::unreachableDatabaseExitsOne()
{
    auto db = seededDatabase();
    // NOMSER is empty and CAMBD points into a subfolder that does not exist. The program looks for
    // tov.gdb there and cannot connect.
    db->writeKepoIni(QStringLiteral("[BD]\r\nNOMSER=\r\nCAMBD=%1missing/\r\n").arg(db->dir()));
    const CliResult result = runCli(unifyArguments(*db, QStringLiteral("nacionalidade"), 3, {7}, QStringLiteral("5"))
                                        + QStringList{QStringLiteral("--json")},
                                    secretsInput(QStringLiteral("x")));
    // A connection failure is exit code 1, not the 2 that settings and usage errors give.
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.startsWith(QStringLiteral("Não foi possível conectar ao banco %1missing/tov.gdb: ").arg(db->dir())),
             qPrintable(result.err));
    QCOMPARE(result.json().value(QStringLiteral("exitCode")).toInt(), 1);
}

void TestProgram::impactText()
{
    auto db = seededDatabase();
    // The kind as written by hand, capitalised.
    const CliResult result = runCli(QStringList{QStringLiteral("impact"), QStringLiteral("--kind"),
                                                QStringLiteral("Nacionalidade"), QStringLiteral("--principal"),
                                                QStringLiteral("3"), QStringLiteral("--duplicates"), QStringLiteral("9,7")}
                                        + placeArguments(*db),
                                    secretsInput());
    QCOMPARE(result.exitCode, 0);
    const QStringList lines = result.out.split(u'\n');
    // The capitalised kind is accepted. Its title and the principal's key make up the first two
    // output lines.
    QCOMPARE(lines.mid(0, 2), (QStringList{"Impacto da unificação em Nacionalidades", "Principal: 3 - BRASILEIRA"}));
    // The duplicates in the window's order of marks, whatever the order given.
    QCOMPARE(lines.at(3), QStringLiteral("Duplicidade: 7 - BRASILEIRO"));
    // The second duplicate is found by its text somewhere below, not at a fixed index.
    const qsizetype second = lines.indexOf(QStringLiteral("Duplicidade: 9 - BRASIL"));
    QVERIFY(second > 3);
    // One person of each nationality, one CFG row naming 7 and one naming 9, the record itself.
    // The table as the statement writes it, whatever its letter case.
    const QRegularExpression persons(QStringLiteral("^  pessoa +NAC_CODIGO +movido para o principal +1$"),
                                     QRegularExpression::CaseInsensitiveOption);
    // The line with index 5 is the person row of the first duplicate's block.
    QVERIFY2(persons.match(lines.at(5)).hasMatch(), qPrintable(lines.at(5)));
    QVERIFY(QRegularExpression(QStringLiteral("^  NACIONAL +NAC_CODIGO +registro da duplicidade excluído +1$")).match(lines.at(7)).hasMatch());
    // Three one-row statements give a subtotal of 3 per duplicate. Two duplicates give the total
    // of 6 checked below.
    QVERIFY(QRegularExpression(QStringLiteral("^  Subtotal +3$")).match(lines.at(8)).hasMatch());
    QVERIFY2(result.out.contains(QStringLiteral("Total: 2 duplicidades, 6 linhas.\n")), qPrintable(result.out));
    QVERIFY(result.out.contains(QStringLiteral("Referências não cobertas: nenhuma.\nNada foi alterado.\n")));
}

void TestProgram::localDatabaseHeldByAnotherProgram()
{
    auto db = seededDatabase();
    const QStringList impact{"impact", "--kind", "nacionalidade", "--principal", "3", "--duplicates", "7"};
    {
        // This test holds the local file open, as the window does while it runs on it.
        auto other = hostdb::Database::attach(db->location(), QStringLiteral("SYSDBA"), QString());
        const CliResult held = runCli(impact + placeArguments(*db), secretsInput());
        // A held file is a connection failure, exit 1. The message adds why, with NOMSER empty
        // meaning a local file.
        QCOMPARE(held.exitCode, 1);
        QVERIFY2(held.err.startsWith(QStringLiteral("Não foi possível conectar ao banco %1tov.gdb: ").arg(db->dir())),
                 qPrintable(held.err));
        QVERIFY2(held.err.contains(QStringLiteral("O arquivo do banco local (NOMSER vazio) já está aberto por outro "
                                                  "programa")),
                 qPrintable(held.err));
    }
    // Once the other program lets it go, the same command works.
    const CliResult free = runCli(impact + placeArguments(*db), secretsInput());
    // Out of the block the handle is destroyed, and the same command must now succeed.
    QVERIFY2(free.exitCode == 0, qPrintable(free.err));
}

void TestProgram::impactThatCannotBeWorkedOutSaysSoOnce()
{
    auto db = seededDatabase();
    // A table naming a nationality that the program's user may not read: the reference check
    // cannot be made, and the impact with it.
    db->exec(QStringLiteral("CREATE TABLE PASSAPORTE (PAS_CODIGO INTEGER NOT NULL PRIMARY KEY, NAC_CODIGO INTEGER)"));
    db->exec(QStringLiteral("INSERT INTO PASSAPORTE VALUES (1, 7)"));
    const CliResult result = runCli(QStringList{"impact", "--kind", "nacionalidade", "--principal", "3",
                                                "--duplicates", "7"}
                                        + placeArguments(*db),
                                    secretsInput());
    // No partial impact is printed; the run ends with exit 1 and nothing on standard output.
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.startsWith(QStringLiteral("Não foi possível calcular o impacto da unificação.")),
             qPrintable(result.err));
    // The failure is reported once, with the table that caused it named.
    QCOMPARE(result.err.count(QStringLiteral("Não foi possível calcular o impacto")), 1);
    QVERIFY2(result.err.contains(QStringLiteral("PASSAPORTE")), qPrintable(result.err));
    QVERIFY(result.out.isEmpty());
}

void TestProgram::impactJsonChangesNothing()
{
    auto db = seededDatabase();
    const Dump before = dumpDatabase(*db);
    const CliResult result = runCli(QStringList{QStringLiteral("impact"), QStringLiteral("--json"),
                                                QStringLiteral("--kind"), QStringLiteral("pessoa"),
                                                QStringLiteral("--principal"), QStringLiteral("15"),
                                                QStringLiteral("--duplicates"), QStringLiteral("24")}
                                        + placeArguments(*db),
                                    secretsInput());
    QCOMPARE(result.exitCode, 0);
    const QJsonObject json = result.json();
    QCOMPARE(json.value(QStringLiteral("command")).toString(), QStringLiteral("impact"));
    QCOMPARE(json.value(QStringLiteral("ok")).toBool(), true);
    // Keys come back as RecordKey text, code and description together.
    QCOMPARE(json.value(QStringLiteral("principal")).toString(), seededKey(QStringLiteral("PESSOA"), 15));
    const QJsonArray duplicates = json.value(QStringLiteral("duplicates")).toArray();
    QCOMPARE(duplicates.size(), 1);
    const QJsonObject duplicate = duplicates.first().toObject();
    QCOMPARE(duplicate.value(QStringLiteral("key")).toString(), seededKey(QStringLiteral("PESSOA"), 24));
    const QJsonArray statements = duplicate.value(QStringLiteral("statements")).toArray();
    // The count of statements the person set runs for one duplicate on this seed.
    QCOMPARE(statements.size(), 19);
    // The last statement deletes the duplicate's own record, after the references to it have been
    // moved.
    const QJsonObject last = statements.last().toObject();
    QCOMPARE(last.value(QStringLiteral("table")).toString(), QStringLiteral("PESSOA"));
    QCOMPARE(last.value(QStringLiteral("action")).toString(), QStringLiteral("recordDeleted"));
    QCOMPARE(last.value(QStringLiteral("rows")).toInt(), 1);
    QCOMPARE(last.value(QStringLiteral("statement")).toString(), QStringLiteral("delete from PESSOA where pes_codigo = 24;"));
    // The duplicate's row count must equal the sum over its statements. With one duplicate, the
    // top-level total equals the same sum.
    qint64 sum = 0;
    for (const QJsonValue &s : statements)
        sum += s.toObject().value(QStringLiteral("rows")).toInteger();
    QCOMPARE(duplicate.value(QStringLiteral("rows")).toInteger(), sum);
    QCOMPARE(json.value(QStringLiteral("rows")).toInteger(), sum);
    // Nothing outside the statements names person 24, so the run would not be refused.
    QCOMPARE(json.value(QStringLiteral("uncovered")).toArray().size(), 0);
    QCOMPARE(json.value(QStringLiteral("wouldBeRefused")).toBool(), false);

    // Not even the history table that a connection for a unification creates.
    QCOMPARE(dumpDatabase(*db), before);
    QVERIFY(!hasHistoryTable(*db));
    QVERIFY(reportFiles(*db).isEmpty());
}

void TestProgram::unifyText()
{
    auto db = seededDatabase();
    // Duplicates are given as 9, 11, 7 to show that the program reorders them.
    const CliResult result = runCli(unifyArguments(*db, QStringLiteral("nacionalidade"), 3, {9, 11, 7},
                                                   QString::number(CliOperatorCode)),
                                    secretsInput(CliOperatorPassword));
    QCOMPARE(result.exitCode, 0);
    const QStringList files = reportFiles(*db);
    // Exactly one report for one run.
    QCOMPARE(files.size(), 1);
    const QString report = QDir(db->logDir()).absoluteFilePath(files.first());
    // Standard output is exactly three lines. The duplicates follow the key text's order: "11 - …"
    // before "7 - …" before "9 - …", with no numeric comparison.
    QCOMPARE(result.out, QStringLiteral("Unificação de registros realizada com sucesso!\n"
                                        "Registros: 3 - BRASILEIRA <- 11 - ARGENTINA, 7 - BRASILEIRO, 9 - BRASIL\n"
                                        "Relatório: %1\n")
                             .arg(report));
    // The prompts go to standard error, the secrets themselves nowhere.
    QVERIFY(!result.err.contains(CliOperatorPassword));

    // The report lists the duplicates in the order the window sorts its marks; the history
    // row is the operator's, with the kind's letter.
    const QString text = readReport(report);
    // The report ends with the principal block and then the duplicates in the same order as
    // standard output, each line ending in CRLF.
    QVERIFY2(text.endsWith(QStringLiteral("  REGISTRO PRINCIPAL :\r\n      3 - BRASILEIRA\r\n \r\n"
                                          "  REGISTROS CONSIDERADOS DUPLICADOS:\r\n       11 - ARGENTINA\r\n"
                                          "       7 - BRASILEIRO\r\n       9 - BRASIL\r\n")),
             qPrintable(text));
    // The report names the operator by the name the prepared database gives the operator code.
    QVERIFY(text.contains(QStringLiteral("\r\n  Usuário: CARLOS\r\n")));
    const QList<QStringList> history = historyRows(*db);
    QCOMPARE(history.size(), 1);
    // The history row is recorded under the operator's code with N, the letter for nationalities.
    QCOMPARE(history.first().mid(0, 2), (QStringList{QString::number(CliOperatorCode), "N"}));
    // The history's report text matches the report file once both have their moment blanked.
    QCOMPARE(history.first().at(2), withoutMoment(text));
}

void TestProgram::unifyJson()
{
    auto db = seededDatabase();
    // Uses the seed's own operator, whose password answer is "x", rather than the operator
    // prepareCliDatabase adds.
    const CliResult result = runCli(unifyArguments(*db, QStringLiteral("produto"), 10, {12, 11},
                                                   QString::number(seed::OperatorCode))
                                        + QStringList{QStringLiteral("--json")},
                                    secretsInput(QStringLiteral("x")));
    QCOMPARE(result.exitCode, 0);
    const QJsonObject json = result.json();
    QCOMPARE(json.value(QStringLiteral("command")).toString(), QStringLiteral("unify"));
    QCOMPARE(json.value(QStringLiteral("ok")).toBool(), true);
    QCOMPARE(json.value(QStringLiteral("unified")).toBool(), true);
    QCOMPARE(json.value(QStringLiteral("kind")).toString(), QStringLiteral("produto"));
    QCOMPARE(json.value(QStringLiteral("principal")).toString(), seededKey(QStringLiteral("PRODSERV"), 10));
    // Duplicates given as 12, 11 come back as 11, 12, in key order.
    QCOMPARE(json.value(QStringLiteral("duplicates")).toArray(),
             QJsonArray::fromStringList({seededKey(QStringLiteral("PRODSERV"), 11), seededKey(QStringLiteral("PRODSERV"), 12)}));
    const QString report = json.value(QStringLiteral("report")).toString();
    // The report the JSON names is the only file in the log folder.
    QCOMPARE(QStringList{QFileInfo(report).fileName()}, reportFiles(*db));
    QCOMPARE(QFileInfo(report).absolutePath(), QDir(db->logDir()).absolutePath());
    // P is the letter recorded for products.
    QCOMPARE(historyRows(*db).first().mid(0, 2), (QStringList{QString::number(seed::OperatorCode), "P"}));
}

void TestProgram::unifyLeavesWhatTheEngineLeaves_data()
{
    // choice indexes kinds(). The unify slot keeps a list of names in the same order, so row 3 is
    // "nacionalidade" on both sides.
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("principal");
    QTest::addColumn<QList<int>>("duplicates");

    // Duplicates are given out of key order, for instance 30 before 24, so the two paths must
    // agree on the order.
    QTest::newRow("pessoa") << 0 << 15 << QList<int>{30, 24};
    QTest::newRow("empresa") << 1 << 23 << QList<int>{25};
    QTest::newRow("midia") << 2 << 1 << QList<int>{6, 2};
    QTest::newRow("nacionalidade") << 3 << 3 << QList<int>{9, 7};
    QTest::newRow("produto") << 4 << 10 << QList<int>{13, 11, 12};
    QTest::newRow("profissao") << 5 << 1 << QList<int>{3, 2};
}

void TestProgram::unifyLeavesWhatTheEngineLeaves()
{
    QFETCH(int, choice);
    QFETCH(int, principal);
    QFETCH(QList<int>, duplicates);
    // Must list the kinds in the order kinds() returns them, or a row would give the program one
    // kind and the engine another.
    static const QStringList names{"pessoa", "empresa", "midia", "nacionalidade", "produto", "profissao"};
    const Kind &kind = kinds().at(choice);

    auto throughProgram = seededDatabase();
    // Taken before the run so the run can be shown to have changed something.
    const Dump before = hostTables(*throughProgram);
    const CliResult result = runCli(unifyArguments(*throughProgram, names.at(choice), principal, duplicates,
                                                   QString::number(seed::OperatorCode)),
                                    secretsInput(QStringLiteral("X")));
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));

    // The same marks, as the window holds them, through the engine in this process.
    auto throughEngine = seededDatabase();
    {
        DataModuleScope dm;
        selectKind(kind);
        // These shared formats are set before the engine runs here, so every row runs the engine
        // under the same date and time formats.
        ShortDateFormat = QStringLiteral("dd/mm/yy");
        LongTimeFormat = QStringLiteral("hh:mm");
        QStringList keys;
        for (int code : duplicates)
            keys << seededKey(kind.table, code);
        // In the order the window keeps its marks in.
        std::sort(keys.begin(), keys.end(),
                  [](const QString &a, const QString &b) { return KeyCollator().compare(a, b) < 0; });
        const Outcome outcome = UnifyAsTheWindowDoes(kind, seededKey(kind.table, principal), keys);
        // A failed engine run prints its reason instead of only failing.
        QVERIFY2(outcome.done(), qPrintable(outcome.reason()));
    }

    const Dump program = hostTables(*throughProgram);
    const Dump engine = hostTables(*throughEngine);
    // On a mismatch the message shows the first differing table or row.
    QVERIFY2(program == engine, qPrintable(firstDifference(program, engine)));
    // Guards against both paths doing nothing and comparing equal.
    QVERIFY(program != before);
    // The history row and the report alike, but for the moment they were made.
    QCOMPARE(historyRows(*throughProgram), historyRows(*throughEngine));
    const QStringList programReports = reportFiles(*throughProgram);
    const QStringList engineReports = reportFiles(*throughEngine);
    QCOMPARE(programReports.size(), 1);
    QCOMPARE(engineReports.size(), 1);
    // Each side has exactly one report. Blanking the moment leaves only what the runs decided.
    QCOMPARE(withoutMoment(readReport(throughProgram->logDir() + u'/' + programReports.first())),
             withoutMoment(readReport(throughEngine->logDir() + u'/' + engineReports.first())));
}

void TestProgram::supervisorIsRecordedAsOperatorZero()
{
    auto db = seededDatabase();
    // Start-up code, then the supervisor password in lower case, which the run still accepts for
    // operator 0.
    const QByteArray input = currentStartupCode().toUtf8() + '\n' + currentSupervisorPassword().toLower().toUtf8() + '\n';
    const CliResult result = runCli(unifyArguments(*db, QStringLiteral("profissao"), 1, {2}, QStringLiteral("0")), input);
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    const QList<QStringList> history = historyRows(*db);
    QCOMPARE(history.size(), 1);
    QCOMPARE(history.first().at(0), QStringLiteral("0"));
    // The report is signed with the supervisor's name even though the code recorded is 0.
    QVERIFY(history.first().at(2).contains(QStringLiteral("\r\n  Usuário: SUPERVISOR\r\n")));
}

void TestProgram::reportNamedWhileOthersWriteIntoTheSameFolder()
{
    // Several workstations, each with its own database, write their reports into one shared
    // folder at the same moment: each program names the report its own run wrote, never the
    // newest file of the folder, even when the runs fall in the same second and the names are
    // numbered.
    struct Station {
        // Each station has its own database; only the log folder is shared.
        std::unique_ptr<TestDatabase> db;
        int principal;
        int duplicate;
        std::unique_ptr<QProcess> process;
    };
    // Each pair is a media principal and one duplicate. Every seeded database holds the same
    // codes, so the pairs can overlap across stations.
    const QList<QPair<int, int>> groups{{1, 2}, {1, 6}, {4, 2}, {6, 4}};
    std::vector<Station> stations;
    for (const auto &[principal, duplicate] : groups)
        stations.push_back({seededDatabase(), principal, duplicate, std::make_unique<QProcess>()});
    // The first station's log folder becomes the shared folder for all stations.
    const QString folder = stations.front().db->logDir();
    const QByteArray input = secretsInput(QStringLiteral("x"));
    // All processes are started before any gets input, so their runs overlap in time.
    for (Station &station : stations) {
        QStringList arguments = unifyArguments(*station.db, QStringLiteral("midia"), station.principal,
                                               {station.duplicate}, QString::number(seed::OperatorCode))
            + QStringList{QStringLiteral("--json")};
        // Replaces the value after "--log-dir" so each station writes into the shared folder.
        arguments[arguments.indexOf(QStringLiteral("--log-dir")) + 1] = folder;
        station.process->start(cliProgram(), arguments);
    }
    for (Station &station : stations) {
        QVERIFY(station.process->waitForStarted(10000));
        // Closing the write channel gives the child an end of input after the answers.
        station.process->write(input);
        station.process->closeWriteChannel();
    }

    QStringList named;
    for (Station &station : stations) {
        // Waits up to two minutes for each process in turn. The others keep running meanwhile, so
        // waiting in order costs nothing.
        QVERIFY(station.process->waitForFinished(120000));
        const QByteArray out = station.process->readAllStandardOutput();
        QCOMPARE(station.process->exitCode(), 0);
        const QString report = QJsonDocument::fromJson(out).object().value(QStringLiteral("report")).toString();
        QVERIFY2(!report.isEmpty(), out.constData());
        QCOMPARE(QFileInfo(report).absolutePath(), QDir(folder).absolutePath());
        // The report it names is the one of its own run: its database, its records.
        const QStringList lines = readReport(report).split(QStringLiteral("\r\n"));
        // The checks below read the report lines with indexes 1, 8 and 11.
        QVERIFY2(lines.size() > 11, qPrintable(report));
        // The report's database path must be this station's, so a report from another station is
        // caught.
        QCOMPARE(lines.at(1), QStringLiteral("  Caminho do Banco: ") + station.db->dir());
        // The line with index 8 holds the principal's key and the line with index 11 the
        // duplicate's, as in the report layout unifyText checks.
        QCOMPARE(lines.at(8).trimmed(), seededKey(QStringLiteral("CONHECI"), station.principal));
        QCOMPARE(lines.at(11).trimmed(), seededKey(QStringLiteral("CONHECI"), station.duplicate));
        named << QFileInfo(report).fileName();
    }
    // One report each, under the names the programs gave; nothing left pending.
    named.sort();
    QCOMPARE(named.size(), stations.size());
    // A set with as many entries as the list proves that no two programs named the same file.
    QCOMPARE(QSet<QString>(named.cbegin(), named.cend()).size(), named.size());
    // Every station's log folder is the shared folder, so reading it through the first database
    // lists all reports.
    QStringList present = reportFiles(*stations.front().db);
    present.sort();
    QCOMPARE(present, named);
    // Hidden files ending in ".pendente" must all be gone once the runs end.
    QVERIFY(QDir(folder).entryList({QStringLiteral(".*.pendente")}, QDir::Files | QDir::Hidden).isEmpty());
}

void TestProgram::authenticationRefused_data()
{
    // The startup column chooses the first answer: the right start-up code, a wrong one, the
    // supervisor password, or nothing.
    QTest::addColumn<QString>("operatorCode");
    QTest::addColumn<QString>("startup"); // "right", "wrong", "none"
    // "(none)" sends no password line; "(startup)" sends the start-up code as the password.
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");

    // Exit code 3 in every row; the message tells which gate refused.
    QTest::newRow("wrong start-up code") << "8" << "wrong" << "" << "Senha inválida!\nCódigo de liberação recusado\n";
    QTest::newRow("the supervisor password at the gate")
        << "8" << "supervisor" << "" << "Senha inválida!\nCódigo de liberação recusado\n";
    // Empty input is reported as no answer received, not as a wrong code.
    QTest::newRow("nothing on standard input")
        << "8" << "none" << "(none)" << "Código de liberação recusado: nenhuma resposta recebida\n";
    QTest::newRow("wrong password") << "8" << "right" << "segredx" << "Senha inválida!\nSenha do operador 8 recusada\n";
    // One character too many for the password is refused like a wrong one.
    QTest::newRow("password too long for the box")
        << "8" << "right" << "segredo1234" << "Senha inválida!\nSenha do operador 8 recusada\n";
    QTest::newRow("no password") << "8" << "right" << "(none)" << "Senha do operador 8 recusada: nenhuma resposta recebida\n";
    QTest::newRow("unknown operator") << "99" << "right" << "x"
                                      << "Usuário inválido! Nenhum operador tem o código 99.\n";
    // The operator code is matched as typed, so "08" does not reach operator 8.
    QTest::newRow("01 is not operator 1") << "08" << "right" << "segredo"
                                          << "Usuário inválido! Nenhum operador tem o código 08.\n";
    // The start-up code does not work as the supervisor's password.
    QTest::newRow("supervisor with the start-up code")
        << "0" << "right" << "(startup)" << "Senha inválida!\nSenha do operador 0 recusada\n";
}

void TestProgram::authenticationRefused()
{
    QFETCH(QString, operatorCode);
    QFETCH(QString, startup);
    QFETCH(QString, password);
    QFETCH(QString, message);

    auto db = seededDatabase();
    const Dump before = dumpDatabase(*db);
    QByteArray input;
    // The start-up answer is read first, and on its own line.
    if (startup == QLatin1String("right"))
        input = currentStartupCode().toUtf8() + '\n';
    else if (startup == QLatin1String("wrong"))
        input = "000000\n";
    else if (startup == QLatin1String("supervisor"))
        input = currentSupervisorPassword().toUtf8() + '\n';
    // The password answer follows on the next line, unless the row sends none.
    if (password == QLatin1String("(startup)"))
        input += currentStartupCode().toUtf8() + '\n';
    else if (password != QLatin1String("(none)"))
        input += password.toUtf8() + '\n';
    // Further answers are never read: from a script the first wrong one ends the program.
    if (startup != QLatin1String("none") && password != QLatin1String("(none)"))
        input += CliOperatorPassword.toUtf8() + '\n' + currentStartupCode().toUtf8() + '\n';

    const CliResult result =
        runCli(unifyArguments(*db, QStringLiteral("nacionalidade"), 3, {7}, operatorCode) + QStringList{"--json"}, input);
    // Exit code 3 marks a refused authentication, apart from the 1 of a failed run.
    QCOMPARE(result.exitCode, 3);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    QCOMPARE(result.json().value(QStringLiteral("exitCode")).toInt(), 3);
    QCOMPARE(result.json().value(QStringLiteral("ok")).toBool(), false);
    // With a wrong start-up code the database is never touched, so not even the history table
    // exists.
    if (startup != QLatin1String("right"))
        QVERIFY(!hasHistoryTable(*db)); // refused at the gate, before the database was touched
    Dump after = dumpDatabase(*db);
    // After a right start-up code the connection may create the history table, so it is left out
    // before comparing.
    after.remove(HistoryTable);
    QCOMPARE(after, before);
    QVERIFY(reportFiles(*db).isEmpty());
}

void TestProgram::runRefusedChangesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("principal");
    QTest::addColumn<QList<int>>("duplicates");
    QTest::addColumn<QString>("message");

    // Person 23 is a company: not a record of the clients' list.
    QTest::newRow("a company among clients") << "pessoa" << 15 << QList<int>{24, 23}
                                             << "Nada foi unificado: o código 23 não é um registro de pessoa "
                                                "(Clientes (Pessoa Física))\n";
    // Code 77 is missing from the media table; the kind's label and list name appear in the
    // message.
    QTest::newRow("unknown principal") << "midia" << 77 << QList<int>{2}
                                       << "Nada foi unificado: o código 77 não é um registro de midia (Mídias)\n";
    // The run itself shows only its one message; the server's own text is what tells why.
    QTest::newRow("the server refuses a statement") << "pessoa" << 15 << QList<int>{24, 30}
                                                    << "registro protegido pela auditoria";
}

void TestProgram::runRefusedChangesNothing()
{
    QFETCH(QString, kind);
    QFETCH(int, principal);
    QFETCH(QList<int>, duplicates);
    QFETCH(QString, message);

    auto db = seededDatabase();
    // Installed for every row; only the last row reaches it.
    protectPerson30(*db);
    const Dump before = hostTables(*db);

    const CliResult result = runCli(unifyArguments(*db, kind, principal, duplicates, QString::number(CliOperatorCode)),
                                    secretsInput(CliOperatorPassword));
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.startsWith(QStringLiteral("Nada foi unificado: ")), qPrintable(result.err));
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    QVERIFY(result.out.isEmpty());
    QCOMPARE(hostTables(*db), before);
    // No history row was recorded for the refused run.
    QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM UNIFICACAO")).toInt(), 0);
    QVERIFY(reportFiles(*db).isEmpty());
}

void TestProgram::batchStopsAtTheThirdLine_data()
{
    // keepGoing adds --continue; json adds --json. Each of the four rows runs the same batch.
    QTest::addColumn<bool>("keepGoing");
    QTest::addColumn<bool>("json");
    QTest::newRow("stops, text") << false << false;
    QTest::newRow("stops, JSON") << false << true;
    QTest::newRow("--continue, text") << true << false;
    QTest::newRow("--continue, JSON") << true << true;
}

void TestProgram::batchStopsAtTheThirdLine()
{
    QFETCH(bool, keepGoing);
    QFETCH(bool, json);

    auto db = seededDatabase();
    protectPerson30(*db);
    QTemporaryDir dir;
    // Windows-1252, as a spreadsheet on the hotel's machine saves it.
    const QString path = writeBatch(dir, QByteArray(ThirdLineFails).replace("the third line", "a terceira linha \xE9"));
    QStringList arguments = QStringList{"batch", path, "--operator", QString::number(CliOperatorCode)} + placeArguments(*db);
    if (keepGoing)
        arguments << QStringLiteral("--continue");
    if (json)
        arguments << QStringLiteral("--json");
    const CliResult result = runCli(arguments, secretsInput(CliOperatorPassword));
    // A failed line gives exit code 1 even when --continue lets later lines run.
    QCOMPARE(result.exitCode, 1);

    // Lines 1 and 2 committed, line 3 left nothing, line 4 only with --continue.
    const QString serverText = QStringLiteral("registro protegido pela auditoria");
    QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM NACIONAL WHERE NAC_CODIGO = 7")).toInt(), 0);
    QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM PROFISS WHERE PRO_CODIGO = 2")).toInt(), 0);
    // Both persons remain, and 24's reservation is not moved: the failed line left nothing behind.
    QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM PESSOA WHERE PES_CODIGO IN (24, 30)")).toInt(), 2);
    QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM RESERVA WHERE PES_CODIGO = 24")).toInt(), 1);
    // Media 2 goes only when --continue ran the line after the failure.
    QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM CONHECI WHERE CON_CODIGO = 2")).toInt(), keepGoing ? 0 : 1);
    const int done = keepGoing ? 3 : 2;
    QCOMPARE(reportFiles(*db).size(), done);
    QStringList letters;
    for (const QStringList &row : historyRows(*db))
        letters << row.at(1);
    letters.sort();
    // Letters sorted: N nationality, P profession, M media.
    QCOMPARE(letters, (keepGoing ? QStringList{"M", "N", "P"} : QStringList{"N", "P"}));

    if (json) {
        const QJsonObject object = result.json();
        QCOMPARE(object.value(QStringLiteral("ok")).toBool(), false);
        const QJsonArray lines = object.value(QStringLiteral("lines")).toArray();
        QCOMPARE(lines.size(), 4);
        QStringList states;
        for (const QJsonValue &line : lines)
            states << QStringLiteral("%1 %2")
                          .arg(line.toObject().value(QStringLiteral("line")).toInt())
                          .arg(line.toObject().value(QStringLiteral("status")).toString());
        // Line numbers are the file's lines, header and comment included: 2, 4, 5, 6.
        QCOMPARE(states, (QStringList{"2 done", "4 done", "5 failed", keepGoing ? "6 done" : "6 skipped"}));
        // The first line's report path names a file that exists.
        QVERIFY(QFileInfo::exists(lines.at(0).toObject().value(QStringLiteral("report")).toString()));
        const QJsonObject summary = object.value(QStringLiteral("summary")).toObject();
        QCOMPARE(summary.value(QStringLiteral("done")).toInt(), done);
        // Without --continue the one line after the failure is counted as skipped.
        QCOMPARE(summary.value(QStringLiteral("skipped")).toInt(), keepGoing ? 0 : 1);
        const QJsonArray failed = summary.value(QStringLiteral("failed")).toArray();
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().toObject().value(QStringLiteral("line")).toInt(), 5);
        // The failure's text carries the server's own message.
        QVERIFY(failed.first().toObject().value(QStringLiteral("error")).toString().contains(serverText));
    } else {
        // Each line is echoed with its kind, principal and duplicates as given in the file.
        QVERIFY2(result.out.contains(QStringLiteral("Linha 2 (nacionalidade 3 <- 7): unificada: 3 - BRASILEIRA <- "
                                                    "7 - BRASILEIRO; relatório: ")),
                 qPrintable(result.out));
        QVERIFY(result.out.contains(QStringLiteral("Linha 5 (pessoa 15 <- 30,24): ERRO: ")));
        QVERIFY(result.out.contains(QStringLiteral("Linha 6 (midia 1 <- 2): unificada")) == keepGoing);
        // The summary counts the 4 data lines and then lists each failed line with its error.
        const QString summary = QStringLiteral("Resumo: %1 de 4 linhas unificadas, 1 com erro, %2.\n  linha 5: ")
                                    .arg(done)
                                    .arg(keepGoing ? QStringLiteral("0 não executadas") : QStringLiteral("1 não executada"));
        QVERIFY2(result.out.contains(summary), qPrintable(result.out));
        // The server's message appears after the summary, not only in the line's own entry.
        QVERIFY(result.out.mid(result.out.indexOf(summary)).contains(serverText));
        // Standard error is no terminal here: no progress line.
        QVERIFY(!result.err.contains(QStringLiteral("linhas ·")));
    }
}

void TestProgram::batchDryRunChangesNothing_data()
{
    QTest::addColumn<bool>("json");
    QTest::addColumn<bool>("withOperator");
    QTest::newRow("text") << false << false;
    QTest::newRow("JSON") << true << false;
    QTest::newRow("text, an operator given all the same") << false << true;
}

void TestProgram::batchDryRunChangesNothing()
{
    QFETCH(bool, json);
    QFETCH(bool, withOperator);
    auto db = seededDatabase();
    protectPerson30(*db);
    const Dump before = dumpDatabase(*db);
    QTemporaryDir dir;
    // A UTF-8 byte order mark starts the file, and the header must still be recognised.
    const QString path = writeBatch(dir, QByteArray("\xEF\xBB\xBF") + ThirdLineFails);
    QStringList arguments = QStringList{"batch", path, "--dry-run"} + placeArguments(*db);
    if (withOperator)
        arguments << QStringLiteral("--operator") << QStringLiteral("5");
    if (json)
        arguments << QStringLiteral("--json");
    // Only the start-up code is answered: a dry run changes nothing, and no operator answers for it.
    const CliResult result = runCli(arguments, secretsInput());
    // Every line can be counted; the trigger only refuses the delete when it runs.
    QVERIFY2(result.exitCode == 0, qPrintable(result.err + result.out));
    QVERIFY2(!result.err.contains(QStringLiteral("Senha do operador")), qPrintable(result.err));
    if (json) {
        const QJsonObject object = result.json();
        QCOMPARE(object.value(QStringLiteral("dryRun")).toBool(), true);
        const QJsonArray lines = object.value(QStringLiteral("lines")).toArray();
        QCOMPARE(lines.size(), 4);
        const QJsonObject third = lines.at(2).toObject();
        QCOMPARE(third.value(QStringLiteral("status")).toString(), QStringLiteral("checked"));
        QCOMPARE(third.value(QStringLiteral("principal")).toString(), seededKey(QStringLiteral("PESSOA"), 15));
        QCOMPARE(third.value(QStringLiteral("duplicates")).toArray().size(), 2);
        // All 4 lines count as done in a dry run.
        QCOMPARE(object.value(QStringLiteral("summary")).toObject().value(QStringLiteral("done")).toInt(), 4);
    } else {
        QVERIFY(result.out.contains(
            QStringLiteral("Linha 2 (nacionalidade 3 <- 7):\nImpacto da unificação em Nacionalidades\n")));
        QVERIFY(result.out.contains(QStringLiteral("Linha 6 (midia 1 <- 2):\nImpacto da unificação em Mídias\n")));
        QVERIFY(result.out.endsWith(QStringLiteral("Resumo: 4 de 4 linhas verificadas, 0 com erro, 0 não executadas.\n"
                                                   "Nada foi alterado.\n")));
    }
    // Not even the history table may be created.
    QCOMPARE(dumpDatabase(*db), before);
    QVERIFY(!hasHistoryTable(*db));
    QVERIFY(reportFiles(*db).isEmpty());
}

void TestProgram::uncoveredReferenceStopsTheRun()
{
    auto db = seededDatabase();
    addUncoveredReference(*db);

    // The impact shows it and says the run would be refused.
    const CliResult impact = runCli(QStringList{QStringLiteral("impact"), QStringLiteral("--kind"), QStringLiteral("pessoa"),
                                                QStringLiteral("--principal"), QStringLiteral("15"),
                                                QStringLiteral("--duplicates"), QStringLiteral("24"), QStringLiteral("--json")}
                                        + placeArguments(*db),
                                    secretsInput());
    // The impact itself succeeds and only reports that the run would be refused.
    QCOMPARE(impact.exitCode, 0);
    QCOMPARE(impact.json().value(QStringLiteral("wouldBeRefused")).toBool(), true);
    const QJsonArray uncovered = impact.json().value(QStringLiteral("uncovered")).toArray();
    QCOMPARE(uncovered.size(), 1);
    // The uncovered reference is named as table and column, with the number of rows that still
    // name 24.
    QCOMPARE(uncovered.first().toObject().value(QStringLiteral("reference")).toString(),
             QStringLiteral("FIDELIDADE.PES_CODCLI"));
    QCOMPARE(uncovered.first().toObject().value(QStringLiteral("rows")).toInt(), 1);

    // The run is refused before its first statement, as the window refuses it.
    const Dump before = hostTables(*db);
    // 30 and 24 together: the uncovered row names 24, so the whole run is refused before any
    // statement runs.
    const CliResult run = runCli(unifyArguments(*db, QStringLiteral("pessoa"), 15, {30, 24}, QStringLiteral("5")),
                                 secretsInput(QStringLiteral("x")));
    QCOMPARE(run.exitCode, 1);
    // The refusal names the reference and its row count and says nothing was unified.
    QVERIFY2(run.err.contains(QStringLiteral("FIDELIDADE.PES_CODCLI: 1 registro(s)")), qPrintable(run.err));
    QVERIFY(run.err.contains(QStringLiteral("Nenhum registro foi unificado.")));
    QCOMPARE(hostTables(*db), before);
    QVERIFY(reportFiles(*db).isEmpty());

    // A batch's look ahead counts that line as one that would fail.
    QTemporaryDir dir;
    const QString path = writeBatch(dir, "tipo;principal;duplicatas\npessoa;15;24\nprofissao;1;2\n");
    // With --continue, the profession line after the refused person line is still checked.
    const CliResult dryRun = runCli(QStringList{"batch", path, "--dry-run", "--continue", "--operator", "5"}
                                        + placeArguments(*db),
                                    secretsInput(QStringLiteral("x")));
    // A line that would be refused makes the dry run exit 1.
    QCOMPARE(dryRun.exitCode, 1);
    QVERIFY2(dryRun.out.contains(QStringLiteral("Linha 2 (pessoa 15 <- 24): ERRO: seria recusada")), qPrintable(dryRun.out));
    // The uncovered reference is listed under its own heading with the row count and the
    // consequence.
    QVERIFY(QRegularExpression(QStringLiteral("Referências não cobertas:\n  FIDELIDADE.PES_CODCLI +1 linha +as linhas "
                                              "ficariam apontando para um registro excluído\n"))
                .match(dryRun.out)
                .hasMatch());
    // 1 of 2 checked: the person line is counted as an error and the profession line as checked.
    QVERIFY(dryRun.out.contains(QStringLiteral("Resumo: 1 de 2 linhas verificadas, 1 com erro, 0 não executadas.\n")));
    QCOMPARE(hostTables(*db), before);

    // A person nobody else names is unified all the same.
    const CliResult other = runCli(unifyArguments(*db, QStringLiteral("pessoa"), 15, {30}, QStringLiteral("5")),
                                   secretsInput(QStringLiteral("x")));
    QCOMPARE(other.exitCode, 0);
}

// Test entry point with a QCoreApplication and no GUI, which running child processes needs.
QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
