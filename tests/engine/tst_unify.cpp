// The unification as a request and its outcome, against real fixture databases, on the
// program's own connection with no window and no data module: what it moves and deletes, the
// history row and the report file it leaves, the progress it reports, every ending it can have
// (done, each refusal, a failure with its reason, a commit whose answer was lost) and what each
// leaves behind, and the browsing of a data module on the same connection left alone.

#include "EngineFixture.h"
#include "HostData.h"

#include "engine/catalog/MergeStatements.h"
#include "engine/run/HistoryRow.h"
#include "engine/run/PendingReport.h"
#include "engine/run/Report.h"
#include "engine/run/Undo.h"
#include "engine/run/Unify.h"
#include "engine/text/Formats.h"

#include "Dados.h"
#include "DiagnosticLog.h"
#include "HostDb.h"
#include "LoopbackRelay.h"
#include "Settings.h"
#include "Statements.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>
#include <QThread>

#include <atomic>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

const QDateTime Clock(QDate(2005, 3, 15), QTime(14, 7, 9));

QString key(const QString &table, int code)
{
    return RecordKey(code, seededDescription(table, code));
}

QStringList keys(const QString &table, const QList<int> &codes)
{
    QStringList list;
    for (int code : codes)
        list << key(table, code);
    return list;
}

QByteArray cp1252(const QString &text)
{
    QStringEncoder encoder("windows-1252");
    return encoder(text);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The files of the report directory, hidden pending reports included (none when it does not
/// exist); the diagnostic log is not one of them.
QStringList reportFiles(const TestDatabase &db)
{
    return ReportFolderFiles(db.logDir());
}

/// The request of a unification of the seed's records by its operator.
UnifyRequest request(const Kind &kind, int principal, const QList<int> &duplicates)
{
    return {kind, key(kind.table, principal), keys(kind.table, duplicates), seedOperator()};
}

/// Isolation of a transaction as the server sees it: 1 snapshot, 2 or 3 read committed.
int isolationOf(db::Transaction &transaction, const QString &which)
{
    db::Query q;
    q.setTransaction(&transaction);
    q.setSql(QStringLiteral("SELECT MON$ISOLATION_MODE FROM MON$TRANSACTIONS WHERE %1").arg(which));
    q.open();
    const int mode = q.isEmpty() ? -1 : q.fieldByName(QStringLiteral("MON$ISOLATION_MODE")).asInteger();
    q.close();
    return mode;
}

/// A host database as some installations have it: no foreign key anywhere, so nothing in the
/// database itself stops a reference to a record that is gone.
void dropForeignKeys(TestDatabase &db)
{
    const auto keys = db.rows(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME), TRIM(RDB$CONSTRAINT_NAME) "
                                             "FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'"));
    for (const QVariantList &key : keys)
        db.exec(QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2").arg(key[0].toString(), key[1].toString()));
}

/// What the diagnostic log holds now, as text.
QString diagnosticLog()
{
    return QStringDecoder("windows-1252")(readFile(DiagnosticLogPath()));
}

/// A commit that inserted a history row stops in its commit trigger until the gate row is free,
/// after noting (in a transaction of its own) that it got there.
const QStringList GateScript = {
    QStringLiteral("CREATE TABLE COMMIT_GATE (GAT_ID INTEGER NOT NULL PRIMARY KEY, GAT_N INTEGER)"),
    QStringLiteral("INSERT INTO COMMIT_GATE VALUES (1, 0)"),
    QStringLiteral("CREATE TABLE COMMIT_SEEN (SEE_AT TIMESTAMP)"),
    QStringLiteral("GRANT ALL ON COMMIT_GATE TO PUBLIC"),
    QStringLiteral("GRANT ALL ON COMMIT_SEEN TO PUBLIC"),
    QStringLiteral("CREATE TRIGGER GATE_MARK FOR UNIFICACAO AFTER INSERT AS "
                   "DECLARE DONE INTEGER; "
                   "BEGIN DONE = RDB$SET_CONTEXT('USER_TRANSACTION', 'COMMIT_GATE', '1'); END"),
    QStringLiteral("CREATE TRIGGER GATE_WAIT ON TRANSACTION COMMIT AS "
                   "BEGIN "
                   "  IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'COMMIT_GATE') = '1') THEN "
                   "  BEGIN "
                   "    IN AUTONOMOUS TRANSACTION DO INSERT INTO COMMIT_SEEN VALUES (CURRENT_TIMESTAMP); "
                   "    UPDATE COMMIT_GATE SET GAT_N = GAT_N + 1 WHERE GAT_ID = 1; "
                   "  END "
                   "END"),
};

/// Runs the work with the gate held. Once the commit waits at the gate, the relay loses the
/// server's answers, the commit is let through (lands) or made to fail on the server, and the
/// relay stops: the commit's answer never comes, and the server is out of reach when the run
/// asks its history. Empty `why` when the moment was made.
Outcome throughLostAnswer(TestDatabase &db, LoopbackRelay &relay, bool lands, const std::function<Outcome()> &work,
                          QString &why)
{
    const QString location = db.location();
    auto holder = hostdb::Database::attach(location, QStringLiteral("SYSDBA"), sysdbaPassword());
    holder->begin();
    holder->run(holder->prepare(QStringLiteral("UPDATE COMMIT_GATE SET GAT_N = GAT_N + 1 WHERE GAT_ID = 1")), {});
    std::thread watcher([&] {
        auto watch = hostdb::Database::attach(location, QStringLiteral("SYSDBA"), sysdbaPassword());
        const auto waitFor = [&](const QString &sql) {
            QDeadlineTimer deadline(30000);
            while (watch->scalar(sql).toInt() == 0) {
                if (deadline.hasExpired())
                    return false;
                QThread::msleep(20);
            }
            return true;
        };
        if (!waitFor(QStringLiteral("SELECT COUNT(*) FROM COMMIT_SEEN"))) {
            why = QStringLiteral("the commit never reached the gate");
            holder->rollback();
            return;
        }
        relay.loseAnswers();
        if (lands) {
            holder->rollback();
            // The commit is done once its history row is visible to others.
            if (!waitFor(QStringLiteral("SELECT COUNT(*) FROM UNIFICACAO")))
                why = QStringLiteral("the commit did not land when let through");
        } else {
            // The gate row changed under the waiting commit: its trigger fails, and so does the
            // commit, on the server.
            holder->commit();
        }
        relay.stop();
    });
    const Outcome outcome = work();
    watcher.join();
    relay.start();
    return outcome;
}

/// The endings a unification is driven into.
enum class Setup {
    Sound,
    NoDuplicates,
    PrincipalCodeNotWhole,
    DuplicateCodeNotWhole,
    DuplicateCodeBeyond32Bits,
    DuplicateWithThePrincipalsCode,
    DuplicateCodeTwice,
    PrincipalGone,
    DuplicateGone,
    DuplicateUnifiedElsewhere,
    UncoveredReference,
    RejectedSecondOfThree,
    MissingTable,
    ReportDirectoryIsAFile,
    EmptyOperatorCode,
    OperatorCodeNotANumber,
    OperatorCodeBeyondItsColumn,
    CommitRefused,
    ConnectionLost,
    AnswerLostCommitLanded,
    AnswerLostCommitFailed,
};

} // namespace

Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Ending)

class UnifyTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void runMovesEveryReferenceToThePrincipal_data();
    void runMovesEveryReferenceToThePrincipal();
    void browsingOnTheSameConnectionIsLeftAlone();
    void nationalitiesReportAndHistoryRowByteForByte();
    void everyRunShowsSecondsAndALaterOneTakesTheNextName();
    void progressRangeAndSteps();
    void runSeesRowsCommittedAfterBrowsingBegan();
    void runReadsCommittedInATransactionOfItsOwn();
    void outcomes_data();
    void outcomes();

    void reportFileNameAndCollisions();
    void reportDirectoryIsCreated();
    void reportDirectoryThatCannotBeMadeStillGivesAName();
    void pendingReportIsSettledByTheCommittedHistory();
    void pendingReportOfARunStillGoingIsLeftAlone();
    void settlingLeavesWhatItCannotJudge();
    void draftOfARunKilledWhileWritingIsRemoved();
    void historyLogColumnOfAnotherType_data();
    void historyLogColumnOfAnotherType();
    void reportThatCannotTakeItsNameIsReported();
};

void UnifyTest::init()
{
    resetProcessState(Clock);
}

void UnifyTest::cleanup()
{
    endProcessState();
}

void UnifyTest::runMovesEveryReferenceToThePrincipal_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("optionalTables");
    QTest::addColumn<int>("principal");
    QTest::addColumn<QList<int>>("duplicates");

    QTest::newRow("clients") << 0 << false << 15 << QList<int>{23, 24};
    QTest::newRow("clients, optional tables") << 0 << true << 15 << QList<int>{23, 24, 25};
    QTest::newRow("companies") << 1 << true << 23 << QList<int>{25};
    QTest::newRow("media") << 2 << false << 1 << QList<int>{2, 6};
    QTest::newRow("nationalities") << 3 << false << 3 << QList<int>{7, 9};
    QTest::newRow("products and services") << 4 << false << 10 << QList<int>{11, 12};
    QTest::newRow("professions") << 5 << false << 1 << QList<int>{2, 3};
}

void UnifyTest::runMovesEveryReferenceToThePrincipal()
{
    QFETCH(int, choice);
    QFETCH(bool, optionalTables);
    QFETCH(int, principal);
    QFETCH(QList<int>, duplicates);
    const Kind &kind = kinds().at(choice);

    TestDatabaseOptions options;
    options.optionalTables = optionalTables;
    TestDatabase db(options);
    seedHostData(db);
    EngineConnection connection;
    const Dump before = dumpDatabase(db);

    TestGauge gauge;
    const Outcome outcome = Unify(connection, request(kind, principal, duplicates), &gauge);
    QVERIFY2(outcome.done(), qPrintable(outcome.reason()));
    QVERIFY(outcome.warnings.isEmpty());
    QVERIFY(outcome.reasons.isEmpty());

    Dump after = dumpDatabase(db);
    const TableDump history = after.take(QStringLiteral("UNIFICACAO"));
    Dump expected = expectedAfterUnification(before, kind.table, principal, duplicates);
    expected.remove(QStringLiteral("UNIFICACAO"));
    QVERIFY2(after == expected, qPrintable(firstDifference(after, expected)));

    QCOMPARE(history.rows.size(), 1);
    const QVariantList row = history.rows.first();
    QCOMPARE(history.columns, (QStringList{"UNI_DATA", "UNI_HORA", "UNI_LOG", "USU_CODIGO", "UNI_TABELA"}));
    QCOMPARE(row[0].toDate(), Clock.date());
    QCOMPARE(row[1].toTime(), Clock.time());
    QCOMPARE(row[3].toInt(), seed::OperatorCode);
    QCOMPARE(row[4].toString(), QString(kind.historyLetter));

    // The outcome names the report the run wrote, and only that one is there.
    const QString reportFile = db.logDir() + QStringLiteral("/Unificação 150305 14h07m09s.log");
    QCOMPARE(QDir::cleanPath(outcome.reportFile), QDir::cleanPath(reportFile));
    QCOMPARE(reportFiles(db), QStringList{QStringLiteral("Unificação 150305 14h07m09s.log")});
    QCOMPARE(readFile(reportFile), cp1252(row[2].toString()));
    QCOMPARE(gauge.progress(), duplicates.size());
    // A plain success writes nothing to the diagnostic log.
    QVERIFY(!QFileInfo::exists(DiagnosticLogPath()));
}

void UnifyTest::browsingOnTheSameConnectionIsLeftAlone()
{
    TestDatabase db;
    seedHostData(db);
    DataModuleScope dm;
    selectKind(kinds().at(0));
    DM->QPessoa.moveTo(2);
    const int row = DM->QPessoa.currentRow();
    const QString browsing = QStringLiteral("MON$TRANSACTION_ID = CURRENT_TRANSACTION");
    QCOMPARE(isolationOf(DM->Transaction, browsing), 1);
    const QVariant browsingId = [] {
        db::Query q;
        q.setTransaction(&DM->Transaction);
        q.setSql(QStringLiteral("SELECT CURRENT_TRANSACTION FROM RDB$DATABASE"));
        q.open();
        const QVariant id = q.field(0).value();
        q.close();
        return id;
    }();

    // The run has a transaction of its own on the connection: the browsing snapshot, its
    // datasets and their rows stay as they were, even the list of the kind it unifies.
    const Outcome outcome = Unify(DM->BD, request(kinds().at(0), 15, {24}));
    QVERIFY2(outcome.done(), qPrintable(outcome.reason()));
    QVERIFY(DM->Transaction.active());
    QCOMPARE(DM->Transaction.isolation(), db::Isolation::ServerDefault);
    QVERIFY(DM->QPessoa.isOpen());
    QCOMPARE(DM->QPessoa.currentRow(), row);
    QVERIFY(DM->Usuario.isOpen());
    QVERIFY(DM->Unificacao.isOpen());
    QVERIFY(DM->QGeral.sql().isEmpty());
    db::Query same;
    same.setTransaction(&DM->Transaction);
    same.setSql(QStringLiteral("SELECT CURRENT_TRANSACTION FROM RDB$DATABASE"));
    same.open();
    QCOMPARE(same.field(0).value(), browsingId);
    same.close();
    // The snapshot still sees the duplicate; the database no longer holds it.
    QVERIFY(DM->QPessoa.locateExact(QStringLiteral("PES_CODIGO"), QStringLiteral("24")));
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM PESSOA WHERE PES_CODIGO = 24")).toInt(), 0);
}

void UnifyTest::nationalitiesReportAndHistoryRowByteForByte()
{
    TestDatabase db;
    seedHostData(db);
    EngineConnection connection;

    const Outcome outcome = Unify(connection, {kinds().at(3), QStringLiteral("3 - BRASILEIRA"),
                                               {QStringLiteral("7 - BRASILEIRO"), QStringLiteral("9 - BRASIL")},
                                               seedOperator()});
    QVERIFY2(outcome.done(), qPrintable(outcome.reason()));

    const QByteArray expected = QByteArray("  Nome do Servidor: \r\n")
        + "  Caminho do Banco: " + db.dir().toUtf8() + "\r\n"
        + "  Data: 15/03/05\r\n"
        + "  Hora: 14:07:09\r\n"
        + "  Usu\xE1rio: MARIA\r\n"
        + "------------------------------------------------\r\n"
        + " \r\n"
        + "  REGISTRO PRINCIPAL :\r\n"
        + "      3 - BRASILEIRA\r\n"
        + " \r\n"
        + "  REGISTROS CONSIDERADOS DUPLICADOS:\r\n"
        + "       7 - BRASILEIRO\r\n"
        + "       9 - BRASIL\r\n";
    const QString fileName = db.logDir() + QStringLiteral("/Unificação 150305 14h07m09s.log");
    QCOMPARE(readFile(fileName), expected);
    QCOMPARE(expected.count("\r\n"), 13);

    const auto history = db.rows(QStringLiteral("SELECT UNI_DATA, UNI_HORA, USU_CODIGO, UNI_LOG, UNI_TABELA FROM UNIFICACAO"));
    QCOMPARE(history.size(), 1);
    QCOMPARE(history[0][0].toDate(), QDate(2005, 3, 15));
    QCOMPARE(history[0][1].toTime(), QTime(14, 7, 9));
    QCOMPARE(history[0][2].toInt(), 5);
    QCOMPARE(cp1252(history[0][3].toString()), expected);
    QCOMPARE(history[0][4].toString(), QStringLiteral("N"));
    // The report file's name changed the process-wide formats.
    QCOMPARE(ShortDateFormat, QStringLiteral("dd/mm/yy"));
    QCOMPARE(LongTimeFormat, QStringLiteral("hh:mm:ss"));
}

void UnifyTest::everyRunShowsSecondsAndALaterOneTakesTheNextName()
{
    TestDatabase db;
    seedHostData(db);
    EngineConnection connection;

    QVERIFY(Unify(connection, request(kinds().at(5), 1, {2})).done());
    // Same second: the first name is taken, so the numbered one follows.
    const Outcome secondRun = Unify(connection, request(kinds().at(5), 1, {3}));
    QVERIFY(secondRun.done());
    QCOMPARE(QFileInfo(secondRun.reportFile).fileName(), QStringLiteral("Unificação 150305 14h07m09s0.log"));

    QCOMPARE(reportFiles(db), (QStringList{"Unificação 150305 14h07m09s.log", "Unificação 150305 14h07m09s0.log"}));
    const QString first = QStringDecoder("windows-1252")(readFile(db.logDir() + "/Unificação 150305 14h07m09s.log"));
    const QString second = QStringDecoder("windows-1252")(readFile(db.logDir() + "/Unificação 150305 14h07m09s0.log"));
    // Every run's report gives its time with the seconds, the first one of the session too.
    QCOMPARE(first.split(QStringLiteral("\r\n")).at(3), QStringLiteral("  Hora: 14:07:09"));
    QCOMPARE(second.split(QStringLiteral("\r\n")).at(3), QStringLiteral("  Hora: 14:07:09"));
    QVERIFY(second.endsWith(QStringLiteral("       3 - MEDICA\r\n")));
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM UNIFICACAO WHERE UNI_TABELA = 'P'")).toInt(), 2);
}

void UnifyTest::progressRangeAndSteps()
{
    TestDatabase db;
    seedHostData(db);
    EngineConnection connection;

    TestGauge gauge;
    QVERIFY(Unify(connection, request(kinds().at(0), 15, {23, 24, 25}), &gauge).done());
    QCOMPARE(gauge.calls, (QStringList{"progress 0", "max 3", "progress 0", "progress 1", "progress 1",
                                       "progress 2", "progress 2", "progress 3"}));
    QCOMPARE(gauge.maxValue(), 3);
    // Without a progress the run is the same.
    QVERIFY(Unify(connection, request(kinds().at(0), 15, {30})).done());
}

void UnifyTest::runSeesRowsCommittedAfterBrowsingBegan()
{
    TestDatabase db;
    seedHostData(db);
    DataModuleScope dm;
    QVERIFY(DM->Transaction.active());
    // Someone else books a reservation for the duplicate while the list is being browsed.
    db.exec(QStringLiteral("INSERT INTO RESERVA (RES_CODIGO, PES_CODIGO) VALUES (100, 23)"));

    QVERIFY(Unify(DM->BD, request(kinds().at(0), 15, {23})).done());
    QCOMPARE(db.scalar(QStringLiteral("SELECT PES_CODIGO FROM RESERVA WHERE RES_CODIGO = 100")).toInt(), 15);
}

void UnifyTest::runReadsCommittedInATransactionOfItsOwn()
{
    TestDatabase db;
    seedHostData(db);
    EngineConnection connection;
    // Read while the run goes on, from a transaction of its own on the same connection (the
    // monitoring tables hold still for the length of a transaction).
    const QString others = QStringLiteral("MON$ATTACHMENT_ID = CURRENT_CONNECTION AND MON$TRANSACTION_ID <> "
                                          "CURRENT_TRANSACTION");
    const auto othersIsolation = [&] {
        db::Transaction observer(&connection.connection());
        const int mode = isolationOf(observer, others);
        observer.rollback();
        return mode;
    };
    QList<int> during;
    TestGauge gauge;
    gauge.onProgress = [&](int value) {
        if (value > 0)
            during << othersIsolation();
    };
    QVERIFY(Unify(connection, request(kinds().at(0), 15, {23, 24}), &gauge).done());
    QCOMPARE(during.size(), 3);
    for (int mode : during)
        QVERIFY2(mode == 2 || mode == 3, qPrintable(QString::number(mode)));
    // Ended with the run: nothing of it is left open on the connection.
    QCOMPARE(othersIsolation(), -1);
}

void UnifyTest::outcomes_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("principal");
    QTest::addColumn<QStringList>("duplicates");
    QTest::addColumn<Ending>("ending");
    /// Each a reason, or a piece of the reason when it holds a text of the server or the system.
    QTest::addColumn<QStringList>("reasons");
    QTest::addColumn<int>("progressReached");

    const QString person = key("PESSOA", 15);
    const QStringList three = keys("PESSOA", {23, 24, 25});
    const QString duplicateTaken =
        QStringLiteral("o registro duplicado (código %1) não existe mais em %2");

    QTest::newRow("done") << Setup::Sound << 0 << person << three << Ending::Done << QStringList{} << 3;
    // Refused before the first change: the marks do not hold.
    QTest::newRow("no duplicates") << Setup::NoDuplicates << 0 << person << QStringList{} << Ending::Refused
                                   << QStringList{"Não há registros de duplicidade selecionados"} << 0;
    QTest::newRow("principal code not a whole number")
        << Setup::PrincipalCodeNotWhole << 0 << QStringLiteral("1.5 - JOSE") << three << Ending::Refused
        << QStringList{"o registro principal \"1.5 - JOSE\" não tem um código numérico inteiro"} << 0;
    QTest::newRow("duplicate code not a whole number")
        << Setup::DuplicateCodeNotWhole << 0 << person << QStringList{three[0], "2x - JOSE", three[2]}
        << Ending::Refused << QStringList{"o registro duplicado \"2x - JOSE\" não tem um código numérico inteiro"}
        << 0;
    QTest::newRow("duplicate code beyond 32 bits")
        << Setup::DuplicateCodeBeyond32Bits << 0 << person << QStringList{three[0], "2147483648 - JOSE"}
        << Ending::Refused
        << QStringList{"o registro duplicado \"2147483648 - JOSE\" não tem um código numérico inteiro"} << 0;
    QTest::newRow("duplicate with the principal's code")
        << Setup::DuplicateWithThePrincipalsCode << 0 << person
        << QStringList{key("PESSOA", 23), RecordKey(15, QStringLiteral("OUTRO NOME"))} << Ending::Refused
        << QStringList{"o registro duplicado \"15 - OUTRO NOME\" tem o código do registro principal"} << 0;
    QTest::newRow("principal listed as its own duplicate")
        << Setup::DuplicateWithThePrincipalsCode << 3 << key("NACIONAL", 3) << keys("NACIONAL", {3})
        << Ending::Refused << QStringList{"o registro duplicado \"3 - BRASILEIRA\" tem o código do registro principal"}
        << 0;
    QTest::newRow("duplicate code twice") << Setup::DuplicateCodeTwice << 0 << person
                                          << QStringList{key("PESSOA", 23), RecordKey(23, QStringLiteral("JOSE"))}
                                          << Ending::Refused
                                          << QStringList{"o código do registro duplicado \"23 - JOSE\" foi marcado mais "
                                                         "de uma vez"}
                                          << 0;
    // Marks that no longer hold when the run starts: another workstation deleted or unified a
    // marked record since they were made.
    QTest::newRow("principal gone") << Setup::PrincipalGone << 0 << key("PESSOA", 24) << keys("PESSOA", {23, 25})
                                    << Ending::Refused
                                    << QStringList{"o registro principal (código 24) não existe mais em PESSOA"} << 0;
    QTest::newRow("two duplicates gone") << Setup::DuplicateGone << 0 << person << keys("PESSOA", {23, 25})
                                         << Ending::Refused
                                         << QStringList{duplicateTaken.arg(23).arg("PESSOA"),
                                                        duplicateTaken.arg(25).arg("PESSOA")}
                                         << 0;
    QTest::newRow("lookup duplicate gone") << Setup::DuplicateGone << 3 << key("NACIONAL", 3)
                                           << keys("NACIONAL", {7, 11}) << Ending::Refused
                                           << QStringList{duplicateTaken.arg(7).arg("NACIONAL"),
                                                          duplicateTaken.arg(11).arg("NACIONAL")}
                                           << 0;
    QTest::newRow("product duplicate gone") << Setup::DuplicateGone << 4 << key("PRODSERV", 10)
                                            << keys("PRODSERV", {11, 13}) << Ending::Refused
                                            << QStringList{duplicateTaken.arg(11).arg("PRODSERV"),
                                                           duplicateTaken.arg(13).arg("PRODSERV")}
                                            << 0;
    QTest::newRow("duplicate unified elsewhere")
        << Setup::DuplicateUnifiedElsewhere << 0 << person << keys("PESSOA", {23, 24}) << Ending::Refused
        << QStringList{duplicateTaken.arg(24).arg("PESSOA")} << 0;
    QTest::newRow("uncovered reference") << Setup::UncoveredReference << 0 << person << three << Ending::Refused
                                         << QStringList{"EXTRA.PES_CODIGO ainda cita um registro duplicado em 1 "
                                                        "registro(s), e a unificação não atualiza essa coluna"}
                                         << 0;
    // Failed on the way, nothing of it committed, with the reason in the server's or the
    // system's own words.
    QTest::newRow("statement rejected by the server")
        << Setup::RejectedSecondOfThree << 0 << person << three << Ending::Failed
        << QStringList{"o banco de dados respondeu: ", "registro protegido pela auditoria"} << 1;
    QTest::newRow("table missing") << Setup::MissingTable << 3 << key("NACIONAL", 3) << keys("NACIONAL", {7, 9})
                                   << Ending::Failed << QStringList{"A tabela CFG não existe."} << 0;
    QTest::newRow("report directory is a file")
        << Setup::ReportDirectoryIsAFile << 4 << key("PRODSERV", 10) << keys("PRODSERV", {11, 12, 13})
        << Ending::Failed
        << QStringList{"não foi possível criar o relatório pendente", ".Unificação 150305 14h07m09s.log.pendente",
                       "Not a directory"}
        << 3;
    QTest::newRow("operator code empty") << Setup::EmptyOperatorCode << 2 << key("CONHECI", 1) << keys("CONHECI", {2})
                                         << Ending::Failed
                                         << QStringList{"o código do operador \"\" não é um número inteiro pequeno"} << 1;
    QTest::newRow("operator code not a number")
        << Setup::OperatorCodeNotANumber << 0 << person << three << Ending::Failed
        << QStringList{"o código do operador \"A1\" não é um número inteiro pequeno"} << 3;
    QTest::newRow("operator code beyond its column")
        << Setup::OperatorCodeBeyondItsColumn << 0 << person << three << Ending::Failed
        << QStringList{"o código do operador \"40000\" não é um número inteiro pequeno"} << 3;
    QTest::newRow("commit refused") << Setup::CommitRefused << 5 << key("PROFISS", 1) << keys("PROFISS", {2, 3})
                                    << Ending::Failed << QStringList{"o banco de dados respondeu: ", "commit refused"}
                                    << 2;
    QTest::newRow("connection lost") << Setup::ConnectionLost << 0 << person << three << Ending::Failed
                                     << QStringList{"o banco de dados respondeu: "} << 1;
    // The commit's answer lost and the server out of reach: nobody can tell yet.
    QTest::newRow("answer lost, commit landed")
        << Setup::AnswerLostCommitLanded << 0 << person << three << Ending::Unknown
        << QStringList{UnifyUnknownOutcomeMessage} << 3;
    QTest::newRow("answer lost, commit failed")
        << Setup::AnswerLostCommitFailed << 0 << person << three << Ending::Unknown
        << QStringList{UnifyUnknownOutcomeMessage} << 3;
}

void UnifyTest::outcomes()
{
    QFETCH(Setup, setup);
    QFETCH(int, choice);
    QFETCH(QString, principal);
    QFETCH(QStringList, duplicates);
    QFETCH(Ending, ending);
    QFETCH(QStringList, reasons);
    QFETCH(int, progressReached);
    const Kind &kind = kinds().at(choice);
    const bool lostAnswer = setup == Setup::AnswerLostCommitLanded || setup == Setup::AnswerLostCommitFailed;
    if (lostAnswer && !serverAvailable())
        QSKIP("no Firebird server on loopback (UNIF_TEST_SERVER=1 and the SYSDBA password are needed)");

    TestDatabaseOptions options;
    options.optionalTables = true;
    std::unique_ptr<TestDatabase> fixture = lostAnswer ? std::make_unique<ServerTestDatabase>(options)
                                                       : std::make_unique<TestDatabase>(options);
    TestDatabase &db = *fixture;
    seedHostData(db);
    LoopbackRelay relay;
    Operator confirmedBy = seedOperator();
    switch (setup) {
    case Setup::UncoveredReference:
        // A table the statements do not know still refers to the second duplicate.
        db.exec(QStringLiteral("CREATE TABLE EXTRA (EXT_CODIGO INTEGER NOT NULL PRIMARY KEY, "
                               "PES_CODIGO INTEGER REFERENCES PESSOA (PES_CODIGO))"));
        db.exec(QStringLiteral("INSERT INTO EXTRA VALUES (1, 24)"));
        // As an installation grants the tables it adds: the run's reference check reads it.
        db.exec(QStringLiteral("GRANT ALL ON EXTRA TO USER %1").arg(db.user()));
        break;
    case Setup::RejectedSecondOfThree:
        // The host product's own rule refuses the second duplicate's delete.
        db.exec(QStringLiteral("CREATE EXCEPTION PROTEGIDO 'registro protegido pela auditoria'"));
        db.exec(QStringLiteral("CREATE TRIGGER PROTEGE_24 FOR PESSOA BEFORE DELETE AS BEGIN "
                               "IF (OLD.PES_CODIGO = 24) THEN EXCEPTION PROTEGIDO; END"));
        db.exec(QStringLiteral("GRANT USAGE ON EXCEPTION PROTEGIDO TO TRIGGER PROTEGE_24"));
        break;
    case Setup::MissingTable:
        db.exec(QStringLiteral("DROP TABLE CFG"));
        break;
    case Setup::ReportDirectoryIsAFile: {
        QFile file(db.logDir());
        QVERIFY(file.open(QIODevice::WriteOnly));
        break;
    }
    case Setup::EmptyOperatorCode: confirmedBy.code.clear(); break;
    case Setup::OperatorCodeNotANumber: confirmedBy.code = QStringLiteral("A1"); break;
    case Setup::OperatorCodeBeyondItsColumn: confirmedBy.code = QStringLiteral("40000"); break;
    case Setup::CommitRefused:
        // The history table is made here so that the trigger can name it.
        db.exec(BuildHistoryTableScript().first());
        db.exec(QStringLiteral("GRANT ALL ON UNIFICACAO TO USER %1").arg(db.user()));
        db.exec(QStringLiteral("CREATE EXCEPTION NO_COMMIT 'commit refused'"));
        db.exec(QStringLiteral("CREATE TRIGGER REFUSE_HISTORY ON TRANSACTION COMMIT AS BEGIN "
                               "IF (EXISTS(SELECT 1 FROM UNIFICACAO)) THEN EXCEPTION NO_COMMIT; END"));
        break;
    case Setup::DuplicateWithThePrincipalsCode:
        // Nothing in the database would stop the deletion of the principal then.
        dropForeignKeys(db);
        break;
    case Setup::PrincipalGone:
    case Setup::DuplicateGone: {
        dropForeignKeys(db);
        const QStringList gone = setup == Setup::PrincipalGone ? QStringList{principal} : duplicates;
        for (const QString &record : gone)
            db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = %3").arg(kind.table, kind.codeField).arg(KeyCode(record)));
        break;
    }
    case Setup::AnswerLostCommitLanded:
    case Setup::AnswerLostCommitFailed:
        QVERIFY(relay.start());
        db.writeKepoIni(QStringLiteral("[BD]\r\nNOMSER=localhost/%1\r\nCAMBD=%2\r\n").arg(relay.port()).arg(db.dir()));
        db.exec(BuildHistoryTableScript().first());
        db.exec(QStringLiteral("GRANT ALL ON UNIFICACAO TO USER %1").arg(db.user()));
        for (const QString &statement : GateScript)
            db.exec(statement);
        break;
    default:
        break;
    }
    EngineConnection connection;
    if (setup == Setup::DuplicateUnifiedElsewhere) {
        // Another workstation unified the second duplicate into another record since the marks
        // were made: its references moved there and its row is gone.
        for (const QString &statement :
             StatementTexts(BuildPersonMergeStatements(connection, 25, KeyCode(duplicates.last()))))
            db.exec(statement);
    }
    // The history table is there as the program's connection leaves it; the gate's tables are no
    // host tables to compare.
    EnsureHistoryTable(connection);
    const Dump before = lostAnswer ? Dump() : dumpDatabase(db);
    const QStringList filesBefore = reportFiles(db);

    TestGauge gauge;
    if (setup == Setup::ConnectionLost) {
        gauge.onProgress = [&](int) {
            if (gauge.calls.size() == 4)
                db.exec(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                       "AND MON$SYSTEM_FLAG = 0"));
        };
    }
    const UnifyRequest asked{kind, principal, duplicates, confirmedBy};
    Outcome outcome;
    if (lostAnswer) {
        QString why;
        outcome = throughLostAnswer(db, relay, setup == Setup::AnswerLostCommitLanded,
                                    [&] { return Unify(connection, asked, &gauge); }, why);
        QVERIFY2(why.isEmpty(), qPrintable(why));
    } else {
        outcome = Unify(connection, asked, &gauge);
    }

    QVERIFY2(outcome.ending == ending, qPrintable(outcome.reason()));
    QCOMPARE(gauge.progress(), progressReached);
    if (ending == Ending::Done) {
        QVERIFY(outcome.reasons.isEmpty());
        QVERIFY(QFileInfo::exists(outcome.reportFile));
        return;
    }
    // Every reason, each in its words (or holding the server's or the system's).
    if (ending == Ending::Refused) {
        QCOMPARE(outcome.reasons, reasons);
    } else {
        QCOMPARE(outcome.reasons.size(), 1);
        for (const QString &piece : reasons)
            QVERIFY2(outcome.reasons.first().contains(piece), qPrintable(outcome.reason()));
        QVERIFY2(outcome.reasons.first().size() > 20, qPrintable(outcome.reason()));
    }
    // The ending and its reason are kept for support staff; where the log folder is a file, no
    // log can be written, and the run ends all the same.
    if (setup == Setup::ReportDirectoryIsAFile) {
        QVERIFY(!QFileInfo(DiagnosticLogPath()).isFile());
        return;
    }
    const QString log = diagnosticLog();
    const QString word = ending == Ending::Refused ? QStringLiteral("] recusa: ")
        : ending == Ending::Failed                 ? QStringLiteral("] falha: ")
                                                   : QStringLiteral("] resultado desconhecido: ");
    QVERIFY2(log.contains(word + QStringLiteral("unificação de ") + kind.choiceText), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("[%1 ").arg(QCoreApplication::applicationPid())), qPrintable(log));
    if (ending != Ending::Unknown)
        QVERIFY2(log.contains(outcome.reasons.first().section(u'\n', 0, 0)), qPrintable(log));

    if (lostAnswer) {
        // The report stays pending, named in the outcome; the next run's settling, against a
        // server that answers again, names it or removes it as the history says.
        const QString pending = PendingReportFileName(outcome.reportFile);
        const QByteArray pendingBytes = readFile(pending);
        QVERIFY(!pendingBytes.isEmpty());
        const bool landed = setup == Setup::AnswerLostCommitLanded;
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM UNIFICACAO")).toInt(), landed ? 1 : 0);
        db.exec(QStringLiteral("DROP TRIGGER GATE_WAIT"));
        QVERIFY(Unify(connection, request(kinds().at(0), 15, {30})).done());
        QVERIFY(!QFileInfo::exists(pending));
        // Named when its run committed; otherwise removed, its name free for the next run's.
        QCOMPARE(readFile(outcome.reportFile) == pendingBytes, landed);
        QVERIFY2(diagnosticLog().contains(QStringLiteral("] relatório pendente: ")), qPrintable(diagnosticLog()));
        return;
    }

    const Dump after = dumpDatabase(db);
    QVERIFY2(after == before, qPrintable(firstDifference(after, before)));
    QCOMPARE(reportFiles(db), filesBefore);
    // The failure left nothing behind that would stop a sound run, nor anything that such a
    // run's commit would make durable; after a lost connection, on a connection made anew.
    if (kind.choice == 0) {
        const Dump beforeSoundRun = dumpDatabase(db);
        const Outcome sound = Unify(connection, request(kinds().at(0), 15, {30}));
        QVERIFY2(sound.done(), qPrintable(sound.reason()));
        Dump afterSoundRun = dumpDatabase(db);
        afterSoundRun.remove(QStringLiteral("UNIFICACAO"));
        Dump expected = expectedAfterUnification(beforeSoundRun, QStringLiteral("PESSOA"), 15, {30});
        expected.remove(QStringLiteral("UNIFICACAO"));
        QVERIFY2(afterSoundRun == expected, qPrintable(firstDifference(afterSoundRun, expected)));
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM UNIFICACAO")).toInt(), 1);
    }
}

void UnifyTest::reportFileNameAndCollisions()
{
    TestDatabase db;
    QVERIFY(QDir().mkpath(db.logDir()));
    LongTimeFormat = QStringLiteral("hh:mm");
    const QString base = db.logDir() + QStringLiteral("/Unificação 150305 14h07m09s");
    const QStringList sequence{base + ".log", base + "0.log", base + "1.log", base + "2.log"};
    for (const QString &expected : sequence) {
        const QString name = NextReportFileName();
        QCOMPARE(QDir::cleanPath(name), QDir::cleanPath(expected));
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QCOMPARE(ShortDateFormat, QStringLiteral("dd/mm/yy"));
    QCOMPARE(LongTimeFormat, QStringLiteral("hh:mm:ss"));

    // Each part of the name is two digits, whatever the date and time.
    SetClockForTesting([] { return QDateTime(QDate(2010, 1, 2), QTime(3, 4, 5)); });
    QCOMPARE(QFileInfo(NextReportFileName()).fileName(), QStringLiteral("Unificação 020110 03h04m05s.log"));
}

void UnifyTest::reportDirectoryIsCreated()
{
    TestDatabase db;
    const QString nested = db.logDir() + QStringLiteral("/kepo/Log");
    SetLogDirectoryOverride(nested);
    const QString name = NextReportFileName();
    SetLogDirectoryOverride(db.logDir());
    QVERIFY(QFileInfo(nested).isDir());
    QCOMPARE(QFileInfo(name).absolutePath(), QFileInfo(nested).absoluteFilePath());
}

void UnifyTest::reportDirectoryThatCannotBeMadeStillGivesAName()
{
    TestDatabase db;
    QFile blocker(db.logDir());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString name = NextReportFileName();
    QCOMPARE(QFileInfo(name).fileName(), QStringLiteral("Unificação 150305 14h07m09s.log"));
    QVERIFY(QFileInfo(db.logDir()).isFile());
}


void UnifyTest::pendingReportIsSettledByTheCommittedHistory()
{
    TestDatabase db;
    seedHostData(db);
    EngineConnection connection;

    QVERIFY(Unify(connection, {kinds().at(3), QStringLiteral("3 - BRASILEIRA"), QStringList{"7 - BRASILEIRO"}, seedOperator()}).done());
    const QString report = db.logDir() + QStringLiteral("/Unificação 150305 14h07m09s.log");
    const QString pending = PendingReportFileName(report);
    QCOMPARE(pending, db.logDir() + QStringLiteral("/.Unificação 150305 14h07m09s.log.pendente"));
    const QByteArray bytes = readFile(report);
    QVERIFY(!bytes.isEmpty());

    // A run killed after its commit, before its report took its name.
    QVERIFY(QFile::rename(report, pending));
    // A run killed before its commit: its report text is nowhere in the history.
    const QString uncommitted = PendingReportFileName(db.logDir() + QStringLiteral("/Unificação 150305 14h07m10s.log"));
    {
        QFile file(uncommitted);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes + "       9 - BRASIL\r\n");
    }
    // The name of a pending report is not handed out again.
    QCOMPARE(NextReportFileName(), db.logDir() + QStringLiteral("/Unificação 150305 14h07m09s0.log"));

    SettlePendingReports(connection);
    QCOMPARE(reportFiles(db), QStringList{"Unificação 150305 14h07m09s.log"});
    QCOMPARE(readFile(report), bytes);

    // The next run settles what a killed run left, before it chooses its own name.
    QVERIFY(QFile::rename(report, pending));
    QVERIFY(Unify(connection, {kinds().at(3), QStringLiteral("3 - BRASILEIRA"), QStringList{"9 - BRASIL"}, seedOperator()}).done());
    QCOMPARE(reportFiles(db), (QStringList{"Unificação 150305 14h07m09s.log", "Unificação 150305 14h07m09s0.log"}));
    QCOMPARE(readFile(report), bytes);
}

void UnifyTest::pendingReportOfARunStillGoingIsLeftAlone()
{
    TestDatabase db;
    seedHostData(db);
    EngineConnection connection;

    // Another workstation sharing the log directory starts while this run's report is pending,
    // its commit still to come: its settling must leave that report to this run.
    QStringList seenBySettling;
    SetRunPointHookForTesting([&](RunPoint point) {
        if (point != RunPoint::BeforeCommit)
            return;
        SettlePendingReports(connection);
        seenBySettling = reportFiles(db);
    });
    const bool unified = Unify(connection, {kinds().at(3), QStringLiteral("3 - BRASILEIRA"), QStringList{"7 - BRASILEIRO"}, seedOperator()}).done();
    SetRunPointHookForTesting({});

    QVERIFY(unified);
    QCOMPARE(seenBySettling, QStringList{".Unificação 150305 14h07m09s.log.pendente"});
    QCOMPARE(reportFiles(db), QStringList{"Unificação 150305 14h07m09s.log"});
    QCOMPARE(cp1252(db.scalar(QStringLiteral("SELECT UNI_LOG FROM UNIFICACAO")).toString()),
             readFile(db.logDir() + QStringLiteral("/Unificação 150305 14h07m09s.log")));
}

void UnifyTest::settlingLeavesWhatItCannotJudge()
{
    TestDatabase db;
    seedHostData(db);
    EngineConnection connection;
    QVERIFY(Unify(connection, {kinds().at(3), QStringLiteral("3 - BRASILEIRA"), QStringList{"7 - BRASILEIRO"}, seedOperator()}).done());
    const QString committed = db.logDir() + QStringLiteral("/Unificação 150305 14h07m09s.log");
    const QByteArray bytes = readFile(committed);
    const QString text = QStringDecoder("windows-1252")(bytes);
    // A run killed after its commit, before its report took its name.
    QVERIFY(QFile::rename(committed, PendingReportFileName(committed)));

    // Pending files this database's history cannot judge: a run's on another database sharing
    // the directory (its commit is in the other history), and files of other forms.
    QString otherPath = text;
    otherPath.replace(QStringLiteral("  Caminho do Banco: ") + DatabasePath,
                      QStringLiteral("  Caminho do Banco: /srv/outro/"));
    QString otherServer = text;
    otherServer.replace(QStringLiteral("  Nome do Servidor: \r\n"), QStringLiteral("  Nome do Servidor: outro\r\n"));
    const QMap<QString, QByteArray> untouched = {
        {".Unificação 150305 14h07m10s.log.pendente", cp1252(otherPath)},
        {".Unificação 150305 14h07m11s3.log.pendente", cp1252(otherServer)},
        {".Unificação 150305 14h07m12s.log.pendente", QByteArray()},
        {".Unificacao 150305 14h07m13s.log.pendente", bytes + "       9 - BRASIL\r\n"},
        {".Unificação 1503 14h07m14s.log.pendente", bytes + "       9 - BRASIL\r\n"},
        {".notas.pendente", bytes + "       9 - BRASIL\r\n"},
    };
    for (auto it = untouched.begin(); it != untouched.end(); ++it) {
        QFile file(db.logDir() + u'/' + it.key());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(it.value());
    }

    SettlePendingReports(connection);

    QStringList expected = untouched.keys();
    expected << QStringLiteral("Unificação 150305 14h07m09s.log");
    expected.sort();
    QStringList files = reportFiles(db);
    files.sort();
    QCOMPARE(files, expected);
    QCOMPARE(readFile(committed), bytes);
    for (auto it = untouched.begin(); it != untouched.end(); ++it)
        QCOMPARE(readFile(db.logDir() + u'/' + it.key()), it.value());
}

void UnifyTest::draftOfARunKilledWhileWritingIsRemoved()
{
    TestDatabase db;
    seedHostData(db);
    EngineConnection connection;

    // A run killed while it wrote its report leaves a draft that was never named pending, so
    // never committed; a draft still locked is a run writing it now; other names are not ours.
    const QString abandoned = QStringLiteral(".Unificação 150305 14h07m20s.log.pendente.novo");
    const QString writing = QStringLiteral(".Unificação 150305 14h07m21s.log.pendente.novo");
    const QString foreign = QStringLiteral(".notas.pendente.novo");
    QVERIFY(QDir().mkpath(db.logDir()));
    for (const QString &name : {abandoned, writing, foreign}) {
        QFile file(db.logDir() + u'/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("  Nome do Servidor: ");
    }
    const QByteArray writingPath = QFile::encodeName(db.logDir() + u'/' + writing);
    const int held = ::open(writingPath.constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);

    SettlePendingReports(connection);
    ::close(held);

    QStringList expected{writing, foreign};
    expected.sort();
    QStringList files = reportFiles(db);
    files.sort();
    QCOMPARE(files, expected);

    // A run settles first (the draft let go of meanwhile goes too), and its own report leaves
    // no draft behind.
    QVERIFY(Unify(connection, {kinds().at(3), QStringLiteral("3 - BRASILEIRA"), QStringList{"7 - BRASILEIRO"}, seedOperator()}).done());
    expected = QStringList{foreign, QStringLiteral("Unificação 150305 14h07m09s.log")};
    expected.sort();
    files = reportFiles(db);
    files.sort();
    QCOMPARE(files, expected);
}

void UnifyTest::historyLogColumnOfAnotherType_data()
{
    QTest::addColumn<QString>("type");

    QTest::newRow("text blob") << "BLOB SUB_TYPE TEXT SEGMENT SIZE 80";
    QTest::newRow("binary blob") << "BLOB SUB_TYPE 0";
    QTest::newRow("fixed text") << "CHAR(2000)";
    QTest::newRow("varying text") << "VARCHAR(2000)";
}

void UnifyTest::historyLogColumnOfAnotherType()
{
    QFETCH(QString, type);
    TestDatabase db;
    seedHostData(db);
    // A history table made before this program, or by hand, with the report in another type.
    db.exec(QStringLiteral("CREATE TABLE UNIFICACAO (UNI_DATA DATE, UNI_HORA TIME, UNI_LOG %1, "
                           "USU_CODIGO SMALLINT, UNI_TABELA CHAR(1))")
                .arg(type));
    db.exec(QStringLiteral("GRANT ALL ON UNIFICACAO TO USER %1").arg(db.user()));
    EngineConnection connection;

    QVERIFY(Unify(connection, {kinds().at(3), QStringLiteral("3 - BRASILEIRA"), QStringList{"7 - BRASILEIRO", "9 - BRASIL"}, seedOperator()}).done());
    const QString report = db.logDir() + QStringLiteral("/Unificação 150305 14h07m09s.log");
    const QByteArray bytes = readFile(report);
    QVERIFY(bytes.contains("  Usu\xE1rio: MARIA\r\n"));

    // The history keeps the report's Windows-1252 bytes, whatever the column's type.
    const QVariant log = db.scalar(QStringLiteral("SELECT UNI_LOG FROM UNIFICACAO"));
    QByteArray stored = log.typeId() == QMetaType::QByteArray ? log.toByteArray() : cp1252(log.toString());
    while (stored.endsWith(' '))
        stored.chop(1);
    QCOMPARE(stored, bytes);

    // A run killed after its commit, before its report took its name: the settling finds the
    // report in the history and names it.
    QVERIFY(QFile::rename(report, PendingReportFileName(report)));
    SettlePendingReports(connection);
    QCOMPARE(reportFiles(db), QStringList{"Unificação 150305 14h07m09s.log"});
    QCOMPARE(readFile(report), bytes);

    // The undo's history row is written as the run's: its report's Windows-1252 bytes, in a
    // text column and in a binary one alike.
    const Outcome undone = Undo(connection, {0, report, seedOperator()});
    QVERIFY2(undone.done(), qPrintable(undone.reason()));
    const QByteArray undoBytes = readFile(undone.reportFile);
    QVERIFY(undoBytes.contains("  Usu\xE1rio: MARIA\r\n"));
    QList<QByteArray> logs;
    for (const QVariantList &row : db.rows(QStringLiteral("SELECT UNI_LOG FROM UNIFICACAO"))) {
        QByteArray rowBytes =
            row[0].typeId() == QMetaType::QByteArray ? row[0].toByteArray() : cp1252(row[0].toString());
        while (rowBytes.endsWith(' '))
            rowBytes.chop(1);
        logs << rowBytes;
    }
    QCOMPARE(logs.size(), 2);
    QVERIFY(logs.contains(bytes));
    QVERIFY(logs.contains(undoBytes));
}

void UnifyTest::reportThatCannotTakeItsNameIsReported()
{
    TestDatabase db;
    seedHostData(db);
    EngineConnection connection;

    // Right after the commit something else takes the report's name.
    const QString report = db.logDir() + QStringLiteral("/Unificação 150305 14h07m09s.log");
    SetRunPointHookForTesting([&](RunPoint point) {
        if (point != RunPoint::AfterCommit)
            return;
        QFile squatter(report);
        QVERIFY(squatter.open(QIODevice::WriteOnly));
        squatter.write("outro\r\n");
    });
    const Outcome outcome =
        Unify(connection, {kinds().at(3), QStringLiteral("3 - BRASILEIRA"), {QStringLiteral("7 - BRASILEIRO")}, seedOperator()});
    SetRunPointHookForTesting({});

    // Everything is committed, so the run succeeded; the operator learns that the report file
    // is missing and where its text is.
    QVERIFY(outcome.done());
    QCOMPARE(outcome.reportFile, report);
    const QString message = QStringLiteral(
        "A unificação foi concluída, mas não foi possível gravar o arquivo de relatório \"%1\".\n\n"
        "O relatório completo está no histórico de unificações.")
                                .arg(QDir::toNativeSeparators(report));
    QCOMPARE(outcome.warnings, QStringList{message});
    QVERIFY(diagnosticLog().contains(QStringLiteral("feita, com um aviso: ") + message.section(u'\n', 0, 0)));
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM NACIONAL WHERE NAC_CODIGO = 7")).toInt(), 0);
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM UNIFICACAO")).toInt(), 1);
    QCOMPARE(readFile(report), QByteArray("outro\r\n"));
    // The report stays pending, so that it is named once the name is free again.
    const QString pending = PendingReportFileName(report);
    const QByteArray bytes = readFile(pending);
    QCOMPARE(cp1252(db.scalar(QStringLiteral("SELECT UNI_LOG FROM UNIFICACAO")).toString()), bytes);
    QVERIFY(QFile::remove(report));
    SettlePendingReports(connection);
    QCOMPARE(reportFiles(db), QStringList{"Unificação 150305 14h07m09s.log"});
    QCOMPARE(readFile(report), bytes);

    // The undo's history row is written as the run's: its report's Windows-1252 bytes, in a
    // text column and in a binary one alike.
    const Outcome undone = Undo(connection, {0, report, seedOperator()});
    QVERIFY2(undone.done(), qPrintable(undone.reason()));
    const QByteArray undoBytes = readFile(undone.reportFile);
    QVERIFY(undoBytes.contains("  Usu\xE1rio: MARIA\r\n"));
    QList<QByteArray> logs;
    for (const QVariantList &row : db.rows(QStringLiteral("SELECT UNI_LOG FROM UNIFICACAO"))) {
        QByteArray rowBytes =
            row[0].typeId() == QMetaType::QByteArray ? row[0].toByteArray() : cp1252(row[0].toString());
        while (rowBytes.endsWith(' '))
            rowBytes.chop(1);
        logs << rowBytes;
    }
    QCOMPARE(logs.size(), 2);
    QVERIFY(logs.contains(bytes));
    QVERIFY(logs.contains(undoBytes));
}

QTEST_GUILESS_MAIN(UnifyTest)
#include "tst_unify.moc"
