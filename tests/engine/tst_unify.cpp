// The unification run against real fixture databases: what it moves and deletes, the history
// row and the report file it leaves, the gauge, and the failures that must leave nothing.

#include "EngineFixture.h"

#include "engine/catalog/MergeStatements.h"
#include "HostData.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QDateTime Clock(QDate(2005, 3, 15), QTime(14, 7, 9));
const QString FailureMessage = QStringLiteral("Ocorreu um erro ao tentar eliminar duplicidades");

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
/// exist).
QStringList reportFiles(const TestDatabase &db)
{
    return QDir(db.logDir()).entryList(QDir::Files | QDir::Hidden);
}

/// Isolation of the data module's transaction as the server sees it: 1 snapshot, 2 or 3 read
/// committed.
int serverIsolation()
{
    db::Query q;
    q.setTransaction(&DM->Transaction);
    q.setSql(QStringLiteral("SELECT MON$ISOLATION_MODE FROM MON$TRANSACTIONS WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION"));
    q.open();
    const int mode = q.fieldByName(QStringLiteral("MON$ISOLATION_MODE")).asInteger();
    q.close();
    return mode;
}

/// Codes listed by the browsing query of the workspace.
QList<int> listedCodes(const Kind &kind)
{
    db::Query &list = ListOfKind(*DM, kind);
    QList<int> codes;
    if (!list.isOpen())
        return codes;
    list.last();
    const int column = list.fieldIndex(kind.codeField);
    for (int row = 0; row < list.fetchedCount(); ++row)
        codes << list.valueAt(row, column).toInt();
    return codes;
}

/// The history rows the reopened history dataset shows: (letter, log).
QList<QStringList> shownHistory()
{
    QList<QStringList> rows;
    if (!DM->Unificacao.isOpen())
        return rows;
    DM->Unificacao.last();
    const int letter = DM->Unificacao.fieldIndex(QStringLiteral("UNI_TABELA"));
    const int log = DM->Unificacao.fieldIndex(QStringLiteral("UNI_LOG"));
    for (int row = 0; row < DM->Unificacao.fetchedCount(); ++row)
        rows << QStringList{DM->Unificacao.valueAt(row, letter).toString(), DM->Unificacao.valueAt(row, log).toString()};
    return rows;
}

/// The ways a run can fail.
enum class Failure {
    RejectedSecondOfThree,
    MissingTable,
    DuplicateCodeNotWhole,
    DuplicateCodeBeyond32Bits,
    PrincipalCodeNotWhole,
    ReportDirectoryIsAFile,
    EmptyOperatorCode,
    OperatorCodeNotANumber,
    OperatorCodeBeyondItsColumn,
    CommitRefused,
    ConnectionLost,
    PrincipalGoneWithoutForeignKeys,
    DuplicateGoneWithoutForeignKeys,
    DuplicateUnifiedElsewhere,
    DuplicateWithThePrincipalsCode,
    DuplicateCodeTwice,
};

/// A host database as some installations have it: no foreign key anywhere, so nothing in the
/// database itself stops a reference to a record that is gone.
void dropForeignKeys(TestDatabase &db)
{
    const auto keys = db.rows(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME), TRIM(RDB$CONSTRAINT_NAME) "
                                             "FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'"));
    for (const QVariantList &key : keys)
        db.exec(QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2").arg(key[0].toString(), key[1].toString()));
}

} // namespace

Q_DECLARE_METATYPE(Failure)

class UnifyTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void runMovesEveryReferenceToThePrincipal_data();
    void runMovesEveryReferenceToThePrincipal();
    void nationalitiesReportAndHistoryRowByteForByte();
    void laterRunShowsSecondsAndTakesTheNextName();
    void gaugeRangeAndSteps();
    void emptyListChangesNothing();
    void runSeesRowsCommittedAfterBrowsingBegan();
    void runReadsCommittedThenBrowsingGetsASnapshotAgain();
    void failureLeavesEverythingAsBefore_data();
    void failureLeavesEverythingAsBefore();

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
    TestWorkspace workspace;
    DataModuleScope dm(workspace);
    selectKind(workspace, kind);
    const Dump before = dumpDatabase(db);

    TestGauge gauge;
    QVERIFY(UnifyRecords(key(kind.table, principal), keys(kind.table, duplicates), gauge));

    QVERIFY(workspace.messages.isEmpty());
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

    const QStringList files = reportFiles(db);
    QCOMPARE(files, QStringList{QStringLiteral("Unificação 150305 14h07m09s.log")});
    QCOMPARE(readFile(db.logDir() + u'/' + files.first()), cp1252(row[2].toString()));

    // After the commit the browsing is back: the list without the duplicates, the history
    // showing the new row at once, and a snapshot transaction again.
    const QList<int> listed = listedCodes(kind);
    QVERIFY(listed.contains(principal));
    for (int d : duplicates)
        QVERIFY(!listed.contains(d));
    QVERIFY(DM->Usuario.isOpen());
    const QList<QStringList> shown = shownHistory();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first(), (QStringList{QString(kind.historyLetter), row[2].toString()}));
    QCOMPARE(DM->Transaction.isolation(), db::Isolation::ServerDefault);
    QCOMPARE(serverIsolation(), 1);
    QVERIFY(DM->QGeral.sql().isEmpty());
    QCOMPARE(gauge.progress(), duplicates.size());
    QCOMPARE(workspace.repaints, 1);
}

void UnifyTest::nationalitiesReportAndHistoryRowByteForByte()
{
    TestDatabase db;
    seedHostData(db);
    TestWorkspace workspace;
    DataModuleScope dm(workspace);
    selectKind(workspace, kinds().at(3));

    TestGauge gauge;
    QVERIFY(UnifyRecords(QStringLiteral("3 - BRASILEIRA"), QStringList{"7 - BRASILEIRO", "9 - BRASIL"}, gauge));

    const QByteArray expected = QByteArray("  Nome do Servidor: \r\n")
        + "  Caminho do Banco: " + db.dir().toUtf8() + "\r\n"
        + "  Data: 15/03/05\r\n"
        + "  Hora: 14:07\r\n"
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

void UnifyTest::laterRunShowsSecondsAndTakesTheNextName()
{
    TestDatabase db;
    seedHostData(db);
    TestWorkspace workspace;
    DataModuleScope dm(workspace);
    selectKind(workspace, kinds().at(5));

    TestGauge gauge;
    QVERIFY(UnifyRecords(key("PROFISS", 1), {key("PROFISS", 2)}, gauge));
    // Same second: the first name is taken, so the numbered one follows.
    QVERIFY(UnifyRecords(key("PROFISS", 1), {key("PROFISS", 3)}, gauge));

    QCOMPARE(reportFiles(db), (QStringList{"Unificação 150305 14h07m09s.log", "Unificação 150305 14h07m09s0.log"}));
    const QString first = QStringDecoder("windows-1252")(readFile(db.logDir() + "/Unificação 150305 14h07m09s.log"));
    const QString second = QStringDecoder("windows-1252")(readFile(db.logDir() + "/Unificação 150305 14h07m09s0.log"));
    QCOMPARE(first.split(QStringLiteral("\r\n")).at(3), QStringLiteral("  Hora: 14:07"));
    QCOMPARE(second.split(QStringLiteral("\r\n")).at(3), QStringLiteral("  Hora: 14:07:09"));
    QVERIFY(second.endsWith(QStringLiteral("       3 - MEDICA\r\n")));
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM UNIFICACAO WHERE UNI_TABELA = 'P'")).toInt(), 2);
    QCOMPARE(shownHistory().size(), 2);
}

void UnifyTest::gaugeRangeAndSteps()
{
    TestDatabase db;
    seedHostData(db);
    TestWorkspace workspace;
    DataModuleScope dm(workspace);
    selectKind(workspace, kinds().at(0));

    TestGauge gauge;
    // What the list shows at each step: closed from the start of the run to its end.
    QList<bool> listOpen;
    gauge.onProgress = [&](int) { listOpen << DM->QPessoa.isOpen(); };
    QVERIFY(UnifyRecords(key("PESSOA", 15), keys("PESSOA", {23, 24, 25}), gauge));

    QCOMPARE(gauge.calls, (QStringList{"progress 0", "max 3", "progress 0", "progress 1", "progress 1",
                                       "progress 2", "progress 2", "progress 3"}));
    QCOMPARE(listOpen.first(), true);
    QCOMPARE(listOpen.mid(1), QList<bool>(6, false));
    QCOMPARE(gauge.maxValue(), 3);
    QVERIFY(DM->QPessoa.isOpen());
}

void UnifyTest::emptyListChangesNothing()
{
    TestDatabase db;
    seedHostData(db);
    TestWorkspace workspace;
    DataModuleScope dm(workspace);
    const Dump before = dumpDatabase(db);
    DM->QPessoa.moveTo(2);

    TestGauge gauge;
    QVERIFY(!UnifyRecords(key("PESSOA", 15), QStringList(), gauge));

    QVERIFY(gauge.calls.isEmpty());
    QVERIFY(workspace.messages.isEmpty());
    QCOMPARE(workspace.repaints, 0);
    QVERIFY(DM->QPessoa.isOpen());
    QCOMPARE(DM->QPessoa.currentRow(), 2);
    QVERIFY(DM->Transaction.active());
    QCOMPARE(LongTimeFormat, QStringLiteral("hh:mm"));
    QVERIFY(!QFileInfo::exists(db.logDir()));
    const Dump after = dumpDatabase(db);
    QVERIFY2(after == before, qPrintable(firstDifference(after, before)));
}

void UnifyTest::runSeesRowsCommittedAfterBrowsingBegan()
{
    TestDatabase db;
    seedHostData(db);
    TestWorkspace workspace;
    DataModuleScope dm(workspace);
    QVERIFY(DM->Transaction.active());
    // Someone else books a reservation for the duplicate while the list is being browsed.
    db.exec(QStringLiteral("INSERT INTO RESERVA (RES_CODIGO, PES_CODIGO) VALUES (100, 23)"));

    TestGauge gauge;
    QVERIFY(UnifyRecords(key("PESSOA", 15), {key("PESSOA", 23)}, gauge));
    QVERIFY(workspace.messages.isEmpty());
    QCOMPARE(db.scalar(QStringLiteral("SELECT PES_CODIGO FROM RESERVA WHERE RES_CODIGO = 100")).toInt(), 15);
}

void UnifyTest::runReadsCommittedThenBrowsingGetsASnapshotAgain()
{
    TestDatabase db;
    seedHostData(db);
    TestWorkspace workspace;
    DataModuleScope dm(workspace);
    QCOMPARE(serverIsolation(), 1);

    TestGauge gauge;
    QList<int> during;
    gauge.onProgress = [&](int value) {
        if (value > 0)
            during << serverIsolation();
    };
    QVERIFY(UnifyRecords(key("PESSOA", 15), keys("PESSOA", {23, 24}), gauge));
    QCOMPARE(during, (QList<int>{2, 2, 2}));
    QCOMPARE(DM->Transaction.isolation(), db::Isolation::ServerDefault);
    QCOMPARE(serverIsolation(), 1);
}

void UnifyTest::failureLeavesEverythingAsBefore_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("principalKey");
    QTest::addColumn<QStringList>("duplicateKeys");
    QTest::addColumn<int>("progressReached");

    const QString person = key("PESSOA", 15);
    const QStringList three = keys("PESSOA", {23, 24, 25});
    // The run's reference check finds the table the statements do not know before the first
    // statement, so the gauge never moves.
    QTest::newRow("second of three rejected by the server")
        << Failure::RejectedSecondOfThree << 0 << person << three << 0;
    QTest::newRow("table missing") << Failure::MissingTable << 3 << key("NACIONAL", 3)
                                   << keys("NACIONAL", {7, 9}) << 0;
    QTest::newRow("duplicate code not a whole number")
        << Failure::DuplicateCodeNotWhole << 0 << person << QStringList{three[0], "2x - JOSE", three[2]} << 1;
    QTest::newRow("duplicate code beyond 32 bits")
        << Failure::DuplicateCodeBeyond32Bits << 0 << person << QStringList{three[0], "2147483648 - JOSE"} << 1;
    QTest::newRow("principal code not a whole number")
        << Failure::PrincipalCodeNotWhole << 0 << QStringLiteral("1.5 - JOSE") << three << 0;
    QTest::newRow("report directory is a file") << Failure::ReportDirectoryIsAFile << 4 << key("PRODSERV", 10)
                                                << keys("PRODSERV", {11, 12, 13}) << 3;
    QTest::newRow("operator code empty") << Failure::EmptyOperatorCode << 2 << key("CONHECI", 1)
                                         << keys("CONHECI", {2}) << 1;
    QTest::newRow("operator code not a number") << Failure::OperatorCodeNotANumber << 0 << person << three << 3;
    QTest::newRow("operator code beyond its column")
        << Failure::OperatorCodeBeyondItsColumn << 0 << person << three << 3;
    QTest::newRow("commit refused") << Failure::CommitRefused << 5 << key("PROFISS", 1)
                                    << keys("PROFISS", {2, 3}) << 2;
    QTest::newRow("connection lost") << Failure::ConnectionLost << 0 << person << three << 1;
    // Marks that no longer hold when the run starts: another workstation deleted or unified a
    // marked record since they were made, or they name one record twice.
    QTest::newRow("principal gone, no foreign keys") << Failure::PrincipalGoneWithoutForeignKeys << 0
                                                     << key("PESSOA", 24) << keys("PESSOA", {23, 25}) << 0;
    QTest::newRow("duplicate gone, no foreign keys") << Failure::DuplicateGoneWithoutForeignKeys << 0 << person
                                                     << keys("PESSOA", {23, 25}) << 0;
    QTest::newRow("duplicate unified elsewhere") << Failure::DuplicateUnifiedElsewhere << 0 << person
                                                 << keys("PESSOA", {23, 24}) << 0;
    QTest::newRow("lookup duplicate gone, no foreign keys")
        << Failure::DuplicateGoneWithoutForeignKeys << 3 << key("NACIONAL", 3) << keys("NACIONAL", {7, 11}) << 0;
    QTest::newRow("lookup principal gone, no foreign keys")
        << Failure::PrincipalGoneWithoutForeignKeys << 5 << key("PROFISS", 4) << keys("PROFISS", {1, 2}) << 0;
    QTest::newRow("product duplicate gone, no foreign keys")
        << Failure::DuplicateGoneWithoutForeignKeys << 4 << key("PRODSERV", 10) << keys("PRODSERV", {11, 13}) << 0;
    QTest::newRow("duplicate with the principal's code, no foreign keys")
        << Failure::DuplicateWithThePrincipalsCode << 0 << person
        << QStringList{key("PESSOA", 23), RecordKey(15, QStringLiteral("OUTRO NOME"))} << 0;
    QTest::newRow("principal listed as its own duplicate, no foreign keys")
        << Failure::DuplicateWithThePrincipalsCode << 3 << key("NACIONAL", 3) << keys("NACIONAL", {3}) << 0;
    QTest::newRow("duplicate code twice") << Failure::DuplicateCodeTwice << 0 << person
                                          << QStringList{key("PESSOA", 23), RecordKey(23, QStringLiteral("JOSE"))}
                                          << 0;
}

void UnifyTest::failureLeavesEverythingAsBefore()
{
    QFETCH(Failure, failure);
    QFETCH(int, choice);
    QFETCH(QString, principalKey);
    QFETCH(QStringList, duplicateKeys);
    QFETCH(int, progressReached);
    const Kind &kind = kinds().at(choice);

    TestDatabaseOptions options;
    options.optionalTables = true;
    TestDatabase db(options);
    seedHostData(db);
    switch (failure) {
    case Failure::RejectedSecondOfThree:
        // A table the statements do not know still refers to the second duplicate.
        db.exec(QStringLiteral("CREATE TABLE EXTRA (EXT_CODIGO INTEGER NOT NULL PRIMARY KEY, "
                               "PES_CODIGO INTEGER REFERENCES PESSOA (PES_CODIGO))"));
        db.exec(QStringLiteral("INSERT INTO EXTRA VALUES (1, 24)"));
        // As an installation grants the tables it adds: the run's reference check reads it.
        db.exec(QStringLiteral("GRANT ALL ON EXTRA TO USER %1").arg(db.user()));
        break;
    case Failure::MissingTable:
        db.exec(QStringLiteral("DROP TABLE CFG"));
        break;
    case Failure::ReportDirectoryIsAFile: {
        QFile file(db.logDir());
        QVERIFY(file.open(QIODevice::WriteOnly));
        break;
    }
    case Failure::EmptyOperatorCode: OperatorCode.clear(); break;
    case Failure::OperatorCodeNotANumber: OperatorCode = QStringLiteral("A1"); break;
    case Failure::OperatorCodeBeyondItsColumn: OperatorCode = QStringLiteral("40000"); break;
    case Failure::CommitRefused:
        // The history table is made here so that the trigger can name it.
        db.exec(BuildHistoryTableScript().first());
        db.exec(QStringLiteral("GRANT ALL ON UNIFICACAO TO USER %1").arg(db.user()));
        db.exec(QStringLiteral("CREATE EXCEPTION NO_COMMIT 'commit refused'"));
        db.exec(QStringLiteral("CREATE TRIGGER REFUSE_HISTORY ON TRANSACTION COMMIT AS BEGIN "
                               "IF (EXISTS(SELECT 1 FROM UNIFICACAO)) THEN EXCEPTION NO_COMMIT; END"));
        break;
    case Failure::DuplicateWithThePrincipalsCode:
        // Nothing in the database stops the deletion of the principal then.
        dropForeignKeys(db);
        break;
    case Failure::PrincipalGoneWithoutForeignKeys:
    case Failure::DuplicateGoneWithoutForeignKeys: {
        dropForeignKeys(db);
        const QString gone = failure == Failure::PrincipalGoneWithoutForeignKeys ? principalKey : duplicateKeys.last();
        db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = %3").arg(kind.table, kind.codeField).arg(KeyCode(gone)));
        break;
    }
    default: break;
    }

    TestWorkspace workspace;
    DataModuleScope dm(workspace);
    selectKind(workspace, kind);
    if (failure == Failure::DuplicateUnifiedElsewhere) {
        // Another workstation unified the second duplicate into another record since the marks
        // were made: its references moved there and its row is gone.
        for (const QString &statement : StatementTexts(BuildPersonMergeStatements(DM->BD, 25, KeyCode(duplicateKeys.last()))))
            db.exec(statement);
    }
    const Dump before = dumpDatabase(db);
    const QStringList filesBefore = reportFiles(db);

    TestGauge gauge;
    if (failure == Failure::ConnectionLost) {
        gauge.onProgress = [&](int value) {
            if (value == 1 && gauge.calls.size() == 4)
                db.exec(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                       "AND MON$SYSTEM_FLAG = 0"));
        };
    }
    QVERIFY(!UnifyRecords(principalKey, duplicateKeys, gauge));

    QCOMPARE(workspace.messages, (QList<ShownMessage>{{FailureMessage, QStringLiteral("Erro!"), 0x10}}));
    QCOMPARE(gauge.maxValue(), duplicateKeys.size());
    QCOMPARE(gauge.progress(), progressReached);
    const Dump after = dumpDatabase(db);
    QVERIFY2(after == before, qPrintable(firstDifference(after, before)));
    QCOMPARE(reportFiles(db), filesBefore);
    QCOMPARE(DM->Transaction.isolation(), db::Isolation::ServerDefault);
    QVERIFY(DM->QGeral.sql().isEmpty());
    QVERIFY(!DM->QGeral.isOpen());
    // The failure path opens the browsing again, the history list included; after a lost
    // connection, on a connection made anew.
    QVERIFY(listedCodes(kind).size() > 0);
    QVERIFY(DM->Usuario.isOpen());
    QVERIFY(DM->Unificacao.isOpen());
    QCOMPARE(serverIsolation(), 1);
    // The failure left nothing behind that would stop a sound run, nor anything that such a
    // run's commit would make durable.
    if (kind.choice == 0) {
        OperatorCode = QString::number(seed::OperatorCode);
        workspace.messages.clear();
        const Dump beforeSoundRun = dumpDatabase(db);
        QVERIFY(UnifyRecords(key("PESSOA", 15), {key("PESSOA", 23)}, gauge));
        QVERIFY(workspace.messages.isEmpty());
        Dump afterSoundRun = dumpDatabase(db);
        afterSoundRun.remove(QStringLiteral("UNIFICACAO"));
        Dump expected = expectedAfterUnification(beforeSoundRun, QStringLiteral("PESSOA"), 15, {23});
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
    TestWorkspace workspace;
    DataModuleScope dm(workspace);
    selectKind(workspace, kinds().at(3));

    TestGauge gauge;
    QVERIFY(UnifyRecords(QStringLiteral("3 - BRASILEIRA"), QStringList{"7 - BRASILEIRO"}, gauge));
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

    SettlePendingReports();
    QCOMPARE(reportFiles(db), QStringList{"Unificação 150305 14h07m09s.log"});
    QCOMPARE(readFile(report), bytes);

    // The next run settles what a killed run left, before it chooses its own name.
    QVERIFY(QFile::rename(report, pending));
    QVERIFY(UnifyRecords(QStringLiteral("3 - BRASILEIRA"), QStringList{"9 - BRASIL"}, gauge));
    QCOMPARE(reportFiles(db), (QStringList{"Unificação 150305 14h07m09s.log", "Unificação 150305 14h07m09s0.log"}));
    QCOMPARE(readFile(report), bytes);
}

void UnifyTest::pendingReportOfARunStillGoingIsLeftAlone()
{
    TestDatabase db;
    seedHostData(db);
    TestWorkspace workspace;
    DataModuleScope dm(workspace);
    selectKind(workspace, kinds().at(3));

    // Another workstation sharing the log directory starts while this run's report is pending,
    // its commit still to come: its settling must leave that report to this run.
    QStringList seenBySettling;
    SetRunPointHookForTesting([&](RunPoint point) {
        if (point != RunPoint::BeforeCommit)
            return;
        SettlePendingReports();
        seenBySettling = reportFiles(db);
    });
    TestGauge gauge;
    const bool unified = UnifyRecords(QStringLiteral("3 - BRASILEIRA"), QStringList{"7 - BRASILEIRO"}, gauge);
    SetRunPointHookForTesting({});

    QVERIFY(unified);
    QCOMPARE(seenBySettling, QStringList{".Unificação 150305 14h07m09s.log.pendente"});
    QCOMPARE(reportFiles(db), QStringList{"Unificação 150305 14h07m09s.log"});
    QVERIFY(workspace.messages.isEmpty());
    QCOMPARE(cp1252(db.scalar(QStringLiteral("SELECT UNI_LOG FROM UNIFICACAO")).toString()),
             readFile(db.logDir() + QStringLiteral("/Unificação 150305 14h07m09s.log")));
}

void UnifyTest::settlingLeavesWhatItCannotJudge()
{
    TestDatabase db;
    seedHostData(db);
    TestWorkspace workspace;
    DataModuleScope dm(workspace);
    selectKind(workspace, kinds().at(3));
    TestGauge gauge;
    QVERIFY(UnifyRecords(QStringLiteral("3 - BRASILEIRA"), QStringList{"7 - BRASILEIRO"}, gauge));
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

    SettlePendingReports();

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
    TestWorkspace workspace;
    DataModuleScope dm(workspace);
    selectKind(workspace, kinds().at(3));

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

    SettlePendingReports();
    ::close(held);

    QStringList expected{writing, foreign};
    expected.sort();
    QStringList files = reportFiles(db);
    files.sort();
    QCOMPARE(files, expected);

    // A run settles first (the draft let go of meanwhile goes too), and its own report leaves
    // no draft behind.
    TestGauge gauge;
    QVERIFY(UnifyRecords(QStringLiteral("3 - BRASILEIRA"), QStringList{"7 - BRASILEIRO"}, gauge));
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
    TestWorkspace workspace;
    DataModuleScope dm(workspace);
    selectKind(workspace, kinds().at(3));

    TestGauge gauge;
    QVERIFY(UnifyRecords(QStringLiteral("3 - BRASILEIRA"), QStringList{"7 - BRASILEIRO", "9 - BRASIL"}, gauge));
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
    SettlePendingReports();
    QCOMPARE(reportFiles(db), QStringList{"Unificação 150305 14h07m09s.log"});
    QCOMPARE(readFile(report), bytes);
}

void UnifyTest::reportThatCannotTakeItsNameIsReported()
{
    TestDatabase db;
    seedHostData(db);
    TestWorkspace workspace;
    DataModuleScope dm(workspace);
    selectKind(workspace, kinds().at(3));

    // Right after the commit something else takes the report's name.
    const QString report = db.logDir() + QStringLiteral("/Unificação 150305 14h07m09s.log");
    SetRunPointHookForTesting([&](RunPoint point) {
        if (point != RunPoint::AfterCommit)
            return;
        QFile squatter(report);
        QVERIFY(squatter.open(QIODevice::WriteOnly));
        squatter.write("outro\r\n");
    });
    TestGauge gauge;
    const bool unified = UnifyRecords(QStringLiteral("3 - BRASILEIRA"), QStringList{"7 - BRASILEIRO"}, gauge);
    SetRunPointHookForTesting({});

    // Everything is committed, so the run succeeded; the operator learns that the report file
    // is missing and where its text is.
    QVERIFY(unified);
    const QString message = QStringLiteral(
        "A unificação foi concluída, mas não foi possível gravar o arquivo de relatório \"%1\".\n\n"
        "O relatório completo está no histórico de unificações.")
                                .arg(QDir::toNativeSeparators(report));
    QCOMPARE(workspace.messages, (QList<ShownMessage>{{message, QStringLiteral("ATENÇÃO!"), 0x30}}));
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM NACIONAL WHERE NAC_CODIGO = 7")).toInt(), 0);
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM UNIFICACAO")).toInt(), 1);
    QCOMPARE(readFile(report), QByteArray("outro\r\n"));
    // The report stays pending, so that it is named once the name is free again.
    const QString pending = PendingReportFileName(report);
    const QByteArray bytes = readFile(pending);
    QCOMPARE(cp1252(db.scalar(QStringLiteral("SELECT UNI_LOG FROM UNIFICACAO")).toString()), bytes);
    QVERIFY(QFile::remove(report));
    SettlePendingReports();
    QCOMPARE(reportFiles(db), QStringList{"Unificação 150305 14h07m09s.log"});
    QCOMPARE(readFile(report), bytes);
}

QTEST_GUILESS_MAIN(UnifyTest)
#include "tst_unify.moc"
