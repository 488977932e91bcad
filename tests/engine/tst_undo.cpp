// Undoing unifications against real fixture databases: every table the run touched back exactly
// as it was, the refusals that leave everything as it is, the journal's tie to its history row,
// and the journals' retention.

#include "EngineFixture.h"
#include "HostData.h"
#include "HostDb.h"

#include "engine/run/HistoryRow.h"
#include "engine/run/JournalRows.h"
#include "engine/run/JournalStore.h"
#include "engine/run/Undo.h"
#include "engine/run/UndoTexts.h"
#include "engine/text/Formats.h"

#include "Dados.h"
#include "Settings.h"
#include "ShortTransaction.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTest>

namespace {

const QDateTime Clock(QDate(2005, 3, 15), QTime(14, 7, 9, 250));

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

/// One table, every value as the server stores it: scaled numbers, times and timestamps as the
/// server writes them in text (every digit it keeps), the rest as the client reads them (CHAR
/// with its padding, text blobs as their Windows-1252 text, binary blobs as bytes).
struct ExactTable {
    QStringList columns;
    QList<QVariantList> rows;
    bool operator==(const ExactTable &) const = default;
};
using ExactDump = QMap<QString, ExactTable>;

/// Every host table; the program's own history and journal tables are left out.
ExactDump exactDump(TestDatabase &db)
{
    ExactDump dump;
    // One attachment for the whole reading: a file nothing else holds open is opened once.
    const auto reader = db.attach();
    const auto tables = reader->rows(QStringLiteral(
        "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 AND RDB$VIEW_BLR IS NULL"));
    for (const QVariantList &t : tables) {
        const QString table = t[0].toString();
        if (table == QLatin1String("UNIFICACAO") || table == JournalTable || table == JournalItemTable)
            continue;
        ExactTable e;
        QStringList selected;
        QStringList order;
        const auto columns = reader->rows(QStringLiteral(
            "SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, COALESCE(F.RDB$FIELD_SCALE, 0) "
            "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
            "WHERE RF.RDB$RELATION_NAME = '%1' ORDER BY RF.RDB$FIELD_POSITION").arg(table));
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const QString name = columns[i][0].toString();
            const int type = columns[i][1].toInt();
            const bool exactText = type == 13 || type == 35 || columns[i][2].toInt() < 0;
            e.columns << name;
            selected << (exactText ? QStringLiteral("CAST(\"%1\" AS VARCHAR(40))").arg(name)
                                   : QStringLiteral("\"%1\"").arg(name));
            if (type != 261)
                order << QString::number(i + 1);
        }
        e.rows = reader->rows(QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY %3")
                             .arg(selected.join(u','), table, order.join(u',')));
        dump.insert(table, e);
    }
    return dump;
}

QString describeDifference(const ExactDump &actual, const ExactDump &expected)
{
    if (actual.keys() != expected.keys())
        return QStringLiteral("tables %1 instead of %2").arg(actual.keys().join(u','), expected.keys().join(u','));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const ExactTable &a = actual[it.key()];
        if (a == it.value())
            continue;
        if (a.rows.size() != it.value().rows.size())
            return QStringLiteral("%1: %2 rows instead of %3").arg(it.key()).arg(a.rows.size()).arg(it.value().rows.size());
        for (qsizetype i = 0; i < a.rows.size(); ++i)
            if (a.rows[i] != it.value().rows[i]) {
                QStringList got, want;
                for (const QVariant &v : a.rows[i])
                    got << v.toString();
                for (const QVariant &v : it.value().rows[i])
                    want << v.toString();
                return QStringLiteral("%1 row %2: (%3) instead of (%4)")
                    .arg(it.key()).arg(i).arg(got.join(u','), want.join(u','));
            }
        return QStringLiteral("%1: columns differ").arg(it.key());
    }
    return QString();
}

/// Values a plain seed never has: blobs of both kinds, NULLs, padded and accented text, times
/// to the ten-thousandth of a second, long scaled numbers, doubles, trailing blanks in VARCHAR.
void addUnusualValues(TestDatabase &db)
{
    const QStringList tables{"PESSOA",   "OBPESSOA", "COMISPES", "ESTMOVIM", "FICHATEC",
                             "PRODSERV", "NACIONAL", "CONHECI",  "PROFISS"};
    QStringList statements;
    for (const QString &table : tables)
        statements << QStringLiteral("ALTER TABLE %1 ADD X_MEMO BLOB SUB_TYPE TEXT, ADD X_FOTO BLOB SUB_TYPE 0, "
                                     "ADD X_HORA TIME, ADD X_VALOR NUMERIC(18,4), ADD X_TAXA DOUBLE PRECISION, "
                                     "ADD X_QUANDO TIMESTAMP, ADD X_NOTA VARCHAR(20), ADD X_VAZIO CHAR(10)")
                          .arg(table);
    statements << QStringLiteral("GRANT ALL ON PESSOA TO USER %1").arg(db.user());
    const QString values = QString::fromUtf8(
        "X_MEMO = 'Observação: São João, ação – “aspas” €', X_FOTO = x'00FF10803C0D0A00', "
        "X_HORA = '10:11:12.3456', X_VALOR = 12345678901234.5678, X_TAXA = 0.1, "
        "X_QUANDO = '2005-03-15 14:07:09.1234', X_NOTA = 'açúcar  ', X_VAZIO = 'ab'");
    for (const QString &table : tables)
        statements << QStringLiteral("UPDATE %1 SET %2").arg(table, values);
    statements << QString::fromUtf8("UPDATE PESSOA SET PES_ENDERE = 'Rua São João, 1º andar', PES_FAX = NULL");
    db.execEach(statements);
}

/// The kind whose list the main window shows: the one the last unification loaded.
const Kind *shownKind = nullptr;

/// A run of the unification as the window runs it, journal included.
bool unify(const Kind &kind, int principal, const QList<int> &duplicates)
{
    selectKind(kind);
    shownKind = &kind;
    return UnifyAsTheWindowDoes(kind, key(kind.table, principal), keys(kind.table, duplicates)).done();
}

/// An undo as the history dialog runs it: the list on screen closed, the browsing transaction
/// ended, the request, then the list on screen (whether or not it was open just before), the
/// operators and the history opened again.
Outcome undo(qint64 journal)
{
    if (shownKind)
        ListOfKind(*DM, *shownKind).close();
    if (DM->Transaction.active())
        DM->Transaction.commit();
    const Outcome outcome = Undo(DM->BD, {journal, QString(), seedOperator()});
    if (shownKind)
        ListOfKind(*DM, *shownKind).open();
    DM->Usuario.open();
    DM->Unificacao.open();
    return outcome;
}

/// The journal of the history's current row, when it can be undone.
std::optional<JournalHeader> undoableJournal()
{
    return UndoableJournal(DM->BD, HistoryLinkOf(DM->Unificacao));
}

/// The journal headers as they are committed now.
QList<JournalHeader> committedHeaders()
{
    return db::ReadInOwnTransaction(DM->BD, [](db::Transaction &read) { return ReadJournalHeaders(read); });
}

/// The newest journal of a unification.
JournalHeader lastRun()
{
    const QList<JournalHeader> headers = committedHeaders();
    for (auto it = headers.crbegin(); it != headers.crend(); ++it)
        if (it->type == QLatin1Char(journal::Unification))
            return *it;
    return {};
}

/// Moves the history to the row whose report holds the text.
bool selectHistoryRow(const QString &text)
{
    // A new snapshot: the history as it is committed now.
    if (DM->Transaction.active())
        DM->Transaction.commit();
    DM->Unificacao.open();
    DM->Unificacao.last();
    for (int row = 0; row < DM->Unificacao.fetchedCount(); ++row) {
        DM->Unificacao.moveTo(row);
        if (DM->Unificacao.fieldByName(QStringLiteral("UNI_LOG")).asString().contains(text))
            return true;
    }
    return false;
}

/// The ways an undo is refused.
enum class Refusal {
    AlreadyUndone,
    DuplicateCodeTakenAgain,
    MovedRowNamesSomeoneElse,
    MovedRowDeleted,
    PrincipalDeleted,
    JournalIncomplete,
    HistoryRowGone,
};

} // namespace

Q_DECLARE_METATYPE(Refusal)

class UndoTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void journalRowsRoundTrip();
    void journalTablesAreCreatedWhenMissing();

    void undoRestoresEveryTableExactly_data();
    void undoRestoresEveryTableExactly();
    void undoLeavesLaterChangesToOtherRowsAlone();
    void tableWithoutPrimaryKey();
    void manyMovedRows_data();
    void manyMovedRows();
    void hostTriggersWritingElsewhere();
    void undoThroughTheServer();
    void undoWritesItsHistoryRowReportAndJournalRow();
    void runsInTheSameSecondKeepTheirOwnJournals();
    void refusalChangesNothing_data();
    void refusalChangesNothing();

    void retentionSetting_data();
    void retentionSetting();
    void expiredJournalsGoAtTheStartOfARun();
};

void UndoTest::init()
{
    resetProcessState(Clock);
    shownKind = nullptr;
}

void UndoTest::cleanup()
{
    endProcessState();
}

void UndoTest::journalRowsRoundTrip()
{
    JournalRows rows;
    rows.columns.push_back({QStringLiteral("OBP_CODIGO"), QStringLiteral("INTEGER"), {8 * 62, 0, 0, 4, 0}});
    rows.columns.push_back({QStringLiteral("OBP_TEXTO"), QStringLiteral("CHAR(60)"), {452, 0, 0, 60, 53}});
    rows.rows.push_back({db::RawValue::of(QByteArray("\x07\0\0\0", 4)), db::RawValue{}});
    rows.rows.push_back({db::RawValue::of(QByteArray("\x08\0\0\0", 4)), db::RawValue::of(QByteArray(60, ' '))});
    const QByteArray bytes = EncodeJournalRows(rows);
    const JournalRows back = DecodeJournalRows(bytes);
    QCOMPARE(back.columns, rows.columns);
    QVERIFY(back.rows == rows.rows);
    // Cut short or with bytes to spare, the data is refused rather than half read.
    QVERIFY_THROWS_EXCEPTION(JournalError, DecodeJournalRows(bytes.left(bytes.size() - 3)));
    QVERIFY_THROWS_EXCEPTION(JournalError, DecodeJournalRows(bytes + QByteArray(1, '\0')));
    QVERIFY_THROWS_EXCEPTION(JournalError, DecodeJournalRows(QByteArray("not a journal")));
    // Many rows of consecutive codes keep a small fraction of their plain size.
    JournalRows many;
    many.columns = rows.columns;
    for (qint32 code = 1; code <= 10000; ++code)
        many.rows.push_back({db::RawValue::of(QByteArray(reinterpret_cast<const char *>(&code), 4)),
                             db::RawValue::of(QByteArray(60, ' '))});
    QVERIFY(EncodeJournalRows(many).size() < 10000 * 64 / 5);
    QCOMPARE(DecodeJournalRows(EncodeJournalRows(many)).rows.size(), std::size_t(10000));
}

void UndoTest::journalTablesAreCreatedWhenMissing()
{
    TestDatabase db;
    DataModuleScope dm;
    QVERIFY(!JournalTablesExist(DM->BD));
    // Made and committed in a transaction of their own: the browsing goes on as it was.
    QVERIFY(DM->Unificacao.isOpen());
    EnsureJournalTables(DM->BD);
    QVERIFY(JournalTablesExist(DM->BD));
    QVERIFY(DM->Transaction.active());
    QVERIFY(DM->Unificacao.isOpen());
    // Present: nothing runs.
    EnsureJournalTables(DM->BD);
    QVERIFY(DM->Unificacao.isOpen());
    const auto columns = db.rows(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME), COUNT(*) FROM RDB$RELATION_FIELDS "
                                                "WHERE RDB$RELATION_NAME IN ('UNIDIARIO', 'UNIDIARIOITEM') "
                                                "GROUP BY 1 ORDER BY 1"));
    QCOMPARE(columns.size(), 2);
    QCOMPARE(columns[0][1].toInt(), 15);
    QCOMPARE(columns[1][1].toInt(), 11);
    // The history table keeps exactly its five columns.
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                                      "'UNIFICACAO'")).toInt(),
             5);
}

void UndoTest::undoRestoresEveryTableExactly_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("optionalTables");
    QTest::addColumn<int>("principal");
    QTest::addColumn<QList<int>>("duplicates");
    QTest::addColumn<QStringList>("restoredRows");

    // What each run deletes besides its duplicates' own records is named, so that a run that
    // deleted nothing could not pass for one that deleted and restored.
    QTest::newRow("clients, with COMISPES and OBPESSOA") << 0 << true << 15 << QList<int>{23, 25}
                                                         << QStringList{"COMISPES", "OBPESSOA", "PESSOA"};
    QTest::newRow("companies") << 1 << false << 23 << QList<int>{25} << QStringList{"COMISPES", "OBPESSOA", "PESSOA"};
    QTest::newRow("media") << 2 << false << 1 << QList<int>{2, 6} << QStringList{"CONHECI"};
    QTest::newRow("nationalities") << 3 << false << 3 << QList<int>{7, 9} << QStringList{"NACIONAL"};
    QTest::newRow("products and services, every deleting table")
        << 4 << false << 10 << QList<int>{11, 12}
        << QStringList{"ESTITEM", "ESTMOVIM", "ESTOQUE", "FICHATEC", "LANCDISC", "PRODSERV", "STPROSER"};
    QTest::newRow("professions") << 5 << false << 1 << QList<int>{2, 3} << QStringList{"PROFISS"};
}

void UndoTest::undoRestoresEveryTableExactly()
{
    QFETCH(int, choice);
    QFETCH(bool, optionalTables);
    QFETCH(int, principal);
    QFETCH(QList<int>, duplicates);
    QFETCH(QStringList, restoredRows);
    const Kind &kind = kinds().at(choice);

    TestDatabaseOptions options;
    options.optionalTables = optionalTables;
    TestDatabase db(options);
    seedHostData(db);
    addUnusualValues(db);
    const ExactDump before = exactDump(db);

    DataModuleScope dm;
    QVERIFY(unify(kind, principal, duplicates));
    const ExactDump unified = exactDump(db);
    QVERIFY(unified != before);
    for (const QString &table : restoredRows)
        QVERIFY2(unified[table].rows.size() < before[table].rows.size(), qPrintable(table));

    const JournalHeader run = lastRun();
    QVERIFY(run.open());
    const Outcome outcome = undo(run.id);
    QVERIFY2(outcome.done(), qPrintable(outcome.reason()));

    const ExactDump after = exactDump(db);
    QVERIFY2(after == before, qPrintable(describeDifference(after, before)));
    QVERIFY(outcome.warnings.isEmpty());
    // The browsing transaction is the server's default snapshot again.
    QCOMPARE(DM->Transaction.isolation(), db::Isolation::ServerDefault);
}

void UndoTest::undoLeavesLaterChangesToOtherRowsAlone()
{
    TestDatabase db;
    seedHostData(db);
    DataModuleScope dm;
    QVERIFY(unify(kinds().at(0), 15, {23}));
    // After the run: a new stay of the principal, and a moved row changed in another column.
    db.exec(QStringLiteral("INSERT INTO PESHOSP (PHO_CODIGO, PES_CODIGO) VALUES (90, 15)"));
    db.exec(QStringLiteral("UPDATE CONTA SET CTA_VALOR = 77.5 WHERE PES_CODFAT = 15 AND CTA_CODIGO = 2"));
    const ExactDump before = exactDump(db);

    const Outcome outcome = undo(lastRun().id);
    QVERIFY2(outcome.done(), qPrintable(outcome.reason()));
    QCOMPARE(db.scalar(QStringLiteral("SELECT PES_CODIGO FROM PESHOSP WHERE PHO_CODIGO = 90")).toInt(), 15);
    const auto conta = db.rows(QStringLiteral("SELECT PES_CODFAT, CAST(CTA_VALOR AS VARCHAR(20)) FROM CONTA "
                                              "WHERE CTA_CODIGO = 2"));
    QCOMPARE(conta[0][0].toInt(), 23);
    QCOMPARE(conta[0][1].toString(), QStringLiteral("77.50"));
    QCOMPARE(exactDump(db)[QStringLiteral("PESHOSP")].rows.size(), before[QStringLiteral("PESHOSP")].rows.size());
}

void UndoTest::tableWithoutPrimaryKey()
{
    TestDatabase db;
    seedHostData(db);
    // A table named by all its columns: two rows of the duplicate equal in every column, and the
    // principal's own row equal to them but for the code. Exactly two go back.
    db.exec(QStringLiteral("ALTER TABLE GRUPO DROP CONSTRAINT PK_GRUPO"));
    db.exec(QStringLiteral("UPDATE GRUPO SET GRU_CODIGO = 7, GRU_DESCRI = 'IGUAIS' WHERE PES_CODIGO IN (15, 23)"));
    db.exec(QStringLiteral("INSERT INTO GRUPO (GRU_CODIGO, PES_CODIGO, GRU_DESCRI) VALUES (7, 23, 'IGUAIS')"));
    const ExactDump before = exactDump(db);

    DataModuleScope dm;
    QVERIFY(unify(kinds().at(0), 15, {23}));
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM GRUPO WHERE PES_CODIGO = 15 AND GRU_DESCRI = 'IGUAIS'"))
                 .toInt(),
             3);
    const Outcome outcome = undo(lastRun().id);
    QVERIFY2(outcome.done(), qPrintable(outcome.reason()));
    const ExactDump after = exactDump(db);
    QVERIFY2(after == before, qPrintable(describeDifference(after, before)));
}

void UndoTest::manyMovedRows_data()
{
    QTest::addColumn<int>("changedSince");
    QTest::newRow("all of them come back") << 0;
    QTest::newRow("one changed since, in the middle of a batch") << 1150;
    QTest::newRow("one changed since, in the last rows") << 1249;
}

void UndoTest::manyMovedRows()
{
    QFETCH(int, changedSince);
    TestDatabase db;
    seedHostData(db);
    // Enough rows of one column's move to go back a batch at a time.
    db.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1000; BEGIN WHILE (I < 1250) DO BEGIN "
                           "INSERT INTO PESHOSP (PHO_CODIGO, PES_CODIGO) VALUES (:I, 23); I = I + 1; END END"));
    const ExactDump before = exactDump(db);
    DataModuleScope dm;
    QVERIFY(unify(kinds().at(0), 15, {23}));
    if (changedSince)
        db.exec(QStringLiteral("UPDATE PESHOSP SET PES_CODIGO = 30 WHERE PHO_CODIGO = %1").arg(changedSince));
    const ExactDump unified = exactDump(db);

    const Outcome outcome = undo(lastRun().id);
    if (!changedSince) {
        QVERIFY2(outcome.done(), qPrintable(outcome.reason()));
        const ExactDump after = exactDump(db);
        QVERIFY2(after == before, qPrintable(describeDifference(after, before)));
        return;
    }
    // Exactly that row is named, and nothing moved.
    QCOMPARE(outcome.ending, Ending::Refused);
    QCOMPARE(UndoRefusalText(outcome.reasons),
             QStringLiteral("Esta unificação não pode ser desfeita:\n\n- A linha de PESHOSP com PHO_CODIGO = %1 não "
                            "aponta mais para o principal em PES_CODIGO (agora: 30).\n\nNada foi alterado.")
                 .arg(changedSince));
    const ExactDump after = exactDump(db);
    QVERIFY2(after == unified, qPrintable(describeDifference(after, unified)));
}

void UndoTest::hostTriggersWritingElsewhere()
{
    TestDatabase db;
    seedHostData(db);
    // An audit trail kept by the host product's triggers: the rows they write are not the
    // statements' own, and must not be taken for rows that slipped in.
    db.exec(QStringLiteral("CREATE TABLE AUDITORIA (AUD_TEXTO VARCHAR(100))"));
    db.exec(QStringLiteral("GRANT ALL ON AUDITORIA TO USER %1").arg(db.user()));
    db.exec(QStringLiteral("CREATE TRIGGER PESHOSP_AUDITORIA FOR PESHOSP AFTER UPDATE AS BEGIN "
                           "INSERT INTO AUDITORIA VALUES ('PESHOSP ' || OLD.PHO_CODIGO); "
                           "INSERT INTO AUDITORIA VALUES ('PESHOSP de novo'); END"));
    db.exec(QStringLiteral("CREATE TRIGGER COMISPES_AUDITORIA FOR COMISPES AFTER DELETE AS BEGIN "
                           "INSERT INTO AUDITORIA VALUES ('COMISPES ' || OLD.CMP_CODIGO); END"));
    ExactDump before = exactDump(db);
    before.remove(QStringLiteral("AUDITORIA"));

    DataModuleScope dm;
    QVERIFY(unify(kinds().at(0), 15, {23, 25}));
    QVERIFY(db.scalar(QStringLiteral("SELECT COUNT(*) FROM AUDITORIA")).toInt() > 0);
    const Outcome outcome = undo(lastRun().id);
    QVERIFY2(outcome.done(), qPrintable(outcome.reason()));
    ExactDump after = exactDump(db);
    after.remove(QStringLiteral("AUDITORIA"));
    QVERIFY2(after == before, qPrintable(describeDifference(after, before)));
}

void UndoTest::undoThroughTheServer()
{
    if (!serverAvailable())
        QSKIP("no Firebird server on loopback (UNIF_TEST_SERVER=1 and the SYSDBA password are needed)");
    // Over the network the values, the blobs and the counts of changed rows travel by the
    // remote protocol, as the program's own user, who creates the journal tables.
    ServerTestDatabase db;
    seedHostData(db);
    addUnusualValues(db);
    const ExactDump before = exactDump(db);
    DataModuleScope dm;
    QVERIFY(unify(kinds().at(4), 10, {11, 12}));
    QVERIFY(exactDump(db) != before);
    const Outcome outcome = undo(lastRun().id);
    QVERIFY2(outcome.done(), qPrintable(outcome.reason()));
    const ExactDump after = exactDump(db);
    QVERIFY2(after == before, qPrintable(describeDifference(after, before)));
}

void UndoTest::undoWritesItsHistoryRowReportAndJournalRow()
{
    TestDatabase db;
    seedHostData(db);
    DataModuleScope dm;
    QVERIFY(unify(kinds().at(3), 3, {7, 9}));
    const JournalHeader run = lastRun();
    QCOMPARE(run.reportFile, QStringLiteral("Unificação 150305 14h07m09s.log"));
    QCOMPARE(run.letter, QStringLiteral("N"));
    QCOMPARE(run.recordTable, QStringLiteral("NACIONAL"));
    QCOMPARE(run.codeColumn, QStringLiteral("NAC_CODIGO"));
    QCOMPARE(run.principal, 3);

    const Outcome outcome = undo(run.id);
    QVERIFY2(outcome.done(), qPrintable(outcome.reason()));
    QCOMPARE(QFileInfo(outcome.reportFile).fileName(), QStringLiteral("Unificação 150305 14h07m09s0.log"));

    // Its own history row, under the run's letter, holding its report.
    const auto history = db.rows(QStringLiteral("SELECT UNI_TABELA, UNI_LOG, USU_CODIGO FROM UNIFICACAO "
                                                "ORDER BY UNI_HORA, UNI_LOG"));
    QCOMPARE(history.size(), 2);
    QFile file(outcome.reportFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString report = QStringDecoder("windows-1252")(file.readAll());
    QVERIFY(history[0][1].toString() == report || history[1][1].toString() == report);
    for (const QVariantList &row : history) {
        QCOMPARE(row[0].toString(), QStringLiteral("N"));
        QCOMPARE(row[2].toInt(), seed::OperatorCode);
    }
    const QStringList lines = report.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.at(7), QStringLiteral("  UNIFICAÇÃO DESFEITA: Unificação 150305 14h07m09s.log"));
    QVERIFY(lines.contains(QStringLiteral("      3 - BRASILEIRA")));
    QVERIFY(lines.contains(QStringLiteral("       7 - BRASILEIRO")));
    QVERIFY(lines.contains(QStringLiteral("       9 - BRASIL")));
    QVERIFY(lines.contains(QStringLiteral("       NACIONAL: 2 recolocada(s)")));
    QVERIFY(report.endsWith(QStringLiteral("\r\n")));
    // The report's pending file is gone.
    QCOMPARE(ReportFolderFiles(db.logDir()).size(), 2);

    // The run's journal is used up; the undo's own row names it and ties to the undo's history row.
    const QList<JournalHeader> headers = committedHeaders();
    QCOMPARE(headers.size(), 2);
    QCOMPARE(headers[0].state, QLatin1Char(journal::Undone));
    QCOMPARE(headers[1].type, QLatin1Char(journal::Undo));
    QCOMPARE(headers[1].origin, run.id);
    QCOMPARE(headers[1].reportFile, QFileInfo(outcome.reportFile).fileName());
    // The history list shows the undo's row at once.
    DM->Unificacao.last();
    QCOMPARE(DM->Unificacao.fetchedCount(), 2);
}

void UndoTest::runsInTheSameSecondKeepTheirOwnJournals()
{
    TestDatabase db;
    seedHostData(db);
    DataModuleScope dm;
    // A batch: three runs of one kind at one instant (the clock stands still).
    QVERIFY(unify(kinds().at(2), 1, {2}));
    QVERIFY(unify(kinds().at(2), 1, {6}));
    QVERIFY(unify(kinds().at(2), 4, {1}));
    const QList<JournalHeader> headers = committedHeaders();
    QCOMPARE(headers.size(), 3);

    // Each history row finds its own journal by date, time, letter and report.
    DM->Unificacao.open();
    QList<qint64> found;
    for (DM->Unificacao.first(); !DM->Unificacao.eof(); DM->Unificacao.next()) {
        const auto journal = undoableJournal();
        QVERIFY(journal);
        found << journal->id;
    }
    std::sort(found.begin(), found.end());
    QCOMPARE(found, (QList<qint64>{headers[0].id, headers[1].id, headers[2].id}));
    const auto named = db::ReadInOwnTransaction(DM->BD, [](db::Transaction &read) {
        return JournalOfReport(read, QStringLiteral("c:\\kepo\\Log\\Unificação 150305 14h07m09s0.log"));
    });
    QCOMPARE(named->id, headers[1].id);
    if (DM->Transaction.active())
        DM->Transaction.commit();

    // Undone in any order, the database comes back as it was before the three.
    QVERIFY(undo(headers[2].id).done());
    QVERIFY(undo(headers[0].id).done());
    QVERIFY(undo(headers[1].id).done());
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM CONHECI")).toInt(), seed::Media.size());
}

void UndoTest::refusalChangesNothing_data()
{
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<QString>("reason");
    // Whether the history dialog still offers the undo: only a journal that is open and whole.
    QTest::addColumn<bool>("offered");
    QTest::newRow("already undone") << Refusal::AlreadyUndone << "Esta unificação já foi desfeita." << false;
    QTest::newRow("duplicate's code taken again")
        << Refusal::DuplicateCodeTakenAgain
        << "O código da duplicidade (PES_CODIGO = 23) já é usado por outro registro em PESSOA." << true;
    QTest::newRow("moved row names someone else")
        << Refusal::MovedRowNamesSomeoneElse
        << "A linha de PESHOSP com PHO_CODIGO = 2 não aponta mais para o principal em PES_CODIGO (agora: 30)."
        << true;
    QTest::newRow("moved row deleted") << Refusal::MovedRowDeleted
                                       << "A linha de PESHOSP com PHO_CODIGO = 2 não existe mais." << true;
    QTest::newRow("principal deleted") << Refusal::PrincipalDeleted
                                       << "O registro principal (código 15) não existe mais em PESSOA." << true;
    QTest::newRow("journal incomplete") << Refusal::JournalIncomplete
                                        << "O diário desta unificação está incompleto (%1 de %2 itens legíveis)."
                                        << false;
    QTest::newRow("history row gone") << Refusal::HistoryRowGone
                                      << "A linha do histórico desta unificação não foi encontrada." << false;
}

void UndoTest::refusalChangesNothing()
{
    QFETCH(Refusal, refusal);
    QFETCH(QString, reason);
    QFETCH(bool, offered);
    TestDatabase db;
    seedHostData(db);
    DataModuleScope dm;
    QVERIFY(unify(kinds().at(0), 15, {23}));
    const JournalHeader run = lastRun();

    switch (refusal) {
    case Refusal::AlreadyUndone:
        QVERIFY(undo(run.id).done());
        break;
    case Refusal::DuplicateCodeTakenAgain:
        db.exec(QStringLiteral("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO) VALUES (23, 'OUTRO', '1')"));
        break;
    case Refusal::MovedRowNamesSomeoneElse:
        db.exec(QStringLiteral("UPDATE PESHOSP SET PES_CODIGO = 30 WHERE PHO_CODIGO = 2"));
        break;
    case Refusal::MovedRowDeleted:
        db.exec(QStringLiteral("DELETE FROM PESHOSP WHERE PHO_CODIGO = 2"));
        break;
    case Refusal::PrincipalDeleted:
        // A later run unified the principal itself into another record.
        QVERIFY(unify(kinds().at(0), 24, {15}));
        break;
    case Refusal::JournalIncomplete:
        db.exec(QStringLiteral("DELETE FROM UNIDIARIOITEM WHERE UDR_CODIGO = %1 AND UDI_ORDEM = 2").arg(run.id));
        reason = reason.arg(run.items - 1).arg(run.items);
        break;
    case Refusal::HistoryRowGone:
        db.exec(QStringLiteral("DELETE FROM UNIFICACAO"));
        break;
    }
    QCOMPARE(selectHistoryRow(QStringLiteral("       23 - JOSE DA SILVA")) && undoableJournal(),
             offered);
    if (DM->Transaction.active())
        DM->Transaction.commit();
    const ExactDump before = exactDump(db);
    const QList<JournalHeader> headersBefore = committedHeaders();
    const qint64 historyBefore = db.scalar(QStringLiteral("SELECT COUNT(*) FROM UNIFICACAO")).toLongLong();
    const QStringList filesBefore = ReportFolderFiles(db.logDir());

    const Outcome outcome = undo(run.id);
    QCOMPARE(outcome.ending, Ending::Refused);
    const QString said = UndoRefusalText(outcome.reasons);
    QVERIFY2(said.contains(QStringLiteral("- ") + reason + u'\n'), qPrintable(said));
    QVERIFY(outcome.reasons.contains(reason));

    const ExactDump after = exactDump(db);
    QVERIFY2(after == before, qPrintable(describeDifference(after, before)));
    const QList<JournalHeader> headersAfter = committedHeaders();
    QCOMPARE(headersAfter.size(), headersBefore.size());
    for (qsizetype i = 0; i < headersAfter.size(); ++i)
        QCOMPARE(headersAfter[i].state, headersBefore[i].state);
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM UNIFICACAO")).toLongLong(), historyBefore);
    QCOMPARE(ReportFolderFiles(db.logDir()), filesBefore);
    QVERIFY(DM->QPessoa.isOpen());
}

void UndoTest::retentionSetting_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("malformed");
    QTest::newRow("no section") << "" << 90 << false;
    QTest::newRow("thirty days") << "[DESFAZER]\r\nDIAS=30\r\n" << 30 << false;
    QTest::newRow("zero keeps them for ever") << "[DESFAZER]\r\nDIAS=0\r\n" << 0 << false;
    QTest::newRow("empty value") << "[DESFAZER]\r\nDIAS=\r\n" << 0 << true;
    QTest::newRow("not a number") << "[DESFAZER]\r\nDIAS=noventa\r\n" << 0 << true;
    QTest::newRow("negative") << "[DESFAZER]\r\nDIAS=-5\r\n" << 0 << true;
}

void UndoTest::retentionSetting()
{
    QFETCH(QString, settings);
    QFETCH(int, days);
    QFETCH(bool, malformed);
    TestDatabase db;
    db.writeOwnSettings(QStringLiteral("[BD]\r\nUSUARIO=tov\r\nSENHA=segredo\r\n") + settings);
    if (!malformed) {
        QCOMPARE(JournalRetentionDays(), days);
        return;
    }
    try {
        JournalRetentionDays();
        QFAIL("A malformed DIAS was taken");
    } catch (const SettingsError &e) {
        QVERIFY(e.message().contains(QDir::toNativeSeparators(OwnSettingsFilePath())));
        QVERIFY(e.message().contains(QStringLiteral("[DESFAZER] DIAS")));
        QVERIFY(!e.message().contains(QStringLiteral("noventa")));
        QVERIFY(!e.message().contains(QStringLiteral("-5")));
    }
}

void UndoTest::expiredJournalsGoAtTheStartOfARun()
{
    TestDatabase db;
    seedHostData(db);
    db.writeOwnSettings(QStringLiteral("[BD]\r\nUSUARIO=%1\r\nSENHA=%2\r\n[DESFAZER]\r\nDIAS=30\r\n")
                            .arg(db.user(), db.password()));
    DataModuleScope dm;
    QVERIFY(unify(kinds().at(3), 3, {7}));
    const JournalHeader old = lastRun();

    // Thirty days later the journal is still kept; thirty-one days later a run removes it.
    SetClockForTesting([] { return Clock.addDays(30); });
    QVERIFY(unify(kinds().at(2), 1, {2}));
    QCOMPARE(committedHeaders().size(), 2);
    SetClockForTesting([] { return Clock.addDays(31); });
    QVERIFY(unify(kinds().at(5), 1, {2}));
    const QList<JournalHeader> headers = committedHeaders();
    QCOMPARE(headers.size(), 2);
    QVERIFY(headers[0].id != old.id);
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM UNIDIARIOITEM WHERE UDR_CODIGO = %1").arg(old.id)).toInt(),
             0);
    // Its history row stays and can no longer be undone.
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM UNIFICACAO")).toInt(), 3);
    DM->Unificacao.setFiltered(false);
    DM->Unificacao.setFilter(QStringLiteral("UNI_TABELA = 'N'"));
    DM->Unificacao.setFiltered(true);
    DM->Unificacao.first();
    QVERIFY(!undoableJournal());
    QVERIFY(undo(old.id).ending == Ending::Refused);
}

QTEST_GUILESS_MAIN(UndoTest)
#include "tst_undo.moc"
