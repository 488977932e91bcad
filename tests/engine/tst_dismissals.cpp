// "Não são duplicidades" against real fixture databases: a decision on a group or on one of its
// records, stored with its operator, date and codes in tables created when first needed, keeps
// those records apart in every later search (unless asked to show them), can be removed, never
// stops a unification, and outlives a unification and its undo that change other records.

#include "engine/candidates/Candidates.h"
#include "engine/candidates/Dismissals.h"
#include "EngineFixture.h"
#include "HostData.h"
#include "ShortTransaction.h"
#include "engine/run/JournalStore.h"
#include "engine/references/References.h"
#include "engine/run/Undo.h"

#include <QTest>

namespace {

const QDateTime Clock(QDate(2026, 3, 15), QTime(9, 30, 5));

const KindOfRecord &persons()
{
    return *KindOfName(QStringLiteral("pessoa"));
}

/// Three records of one person (one CPF, one name, one city), and another pair of one person.
void fillPersons(TestDatabase &db)
{
    db.exec(QStringLiteral(
        "EXECUTE BLOCK AS BEGIN\n"
        "INSERT INTO PAIS (PAI_CODIGO, PAI_DESCRI) VALUES (1, 'BRASIL');\n"
        "INSERT INTO UF (UF_CODIGO, PAI_CODIGO, UF_DESCRI) VALUES ('SP', 1, 'SÃO PAULO');\n"
        "INSERT INTO CIDADE (CID_CODIGO, CID_DESCRI, UF_CODIGO, PAI_CODIGO) VALUES (1, 'CAMPINAS', 'SP', 1);\n"
        "INSERT INTO PERFIL VALUES (1, 'GERENTE');\n"
        "INSERT INTO USUARIO (USU_CODIGO, USU_NOME, USU_SENHA, PFL_CODIGO) VALUES (5, 'MARIA', 'X', 1);\n"
        "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO, PES_CNPJF, CID_CODIGO) "
        "VALUES (1, 'OTÁVIO BRANDÃO LIMA', '1', '529.982.247-25', 1);\n"
        "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO, PES_CNPJF, CID_CODIGO) "
        "VALUES (2, 'OTAVIO BRANDAO LIMA', '1', '52998224725', 1);\n"
        "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO, PES_CNPJF, CID_CODIGO) "
        "VALUES (3, 'OTÁVIO B. LIMA', '1', '529.982.247-25', 1);\n"
        "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO, PES_EMAIL, CID_CODIGO) "
        "VALUES (4, 'HELOÍSA FALCÃO', '1', 'heloisa@email.com.br', 1);\n"
        "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO, PES_EMAIL, CID_CODIGO) "
        "VALUES (5, 'HELOISA FALCAO', '1', 'heloisa@email.com.br', 1);\n"
        "END"));
}

/// A decision's records, each with its side.
using Sides = QList<QPair<qint32, int>>;

QList<QList<qint32>> codesOf(const QList<CandidateGroup> &groups)
{
    QList<QList<qint32>> all;
    for (const CandidateGroup &g : groups)
        all.append(g.codes());
    return all;
}

CandidateOutcome search(TestDatabase &db, bool includeDismissed = false)
{
    return FindCandidates(CandidateRequest{persons(), {db.location(), db.user(), db.password()}, {}, {}, includeDismissed});
}

bool tablesExist(TestDatabase &db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME IN "
                                    "('UNIDISTINTO', 'UNIDISTINTOITEM')"))
               .toInt()
        == 2;
}

/// The decisions' rows as they are stored, for comparing before and after.
QList<QVariantList> storedDecisions(TestDatabase &db)
{
    return db.rows(QStringLiteral("SELECT D.UDT_CODIGO, D.UDT_TIPO, D.USU_CODIGO, D.UDT_DATA, D.UDT_HORA, "
                                  "I.UDX_REGISTRO, I.UDX_LADO FROM UNIDISTINTO D JOIN UNIDISTINTOITEM I "
                                  "ON I.UDT_CODIGO = D.UDT_CODIGO ORDER BY 1, 6"));
}

} // namespace

class DismissalsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { resetProcessState(Clock); }
    void cleanup() { endProcessState(); }

    void decisionKeepsRecordsApart_data();
    void decisionKeepsRecordsApart();
    void removedDecisionLetsThemMeetAgain();
    void aSearchWithoutDecisionsCreatesNothing();
    void refusedDecisions_data();
    void refusedDecisions();
    void aDecisionNeverStopsAUnification();
    void decisionsOutliveAUnificationAndItsUndo();
};

void DismissalsTest::decisionKeepsRecordsApart_data()
{
    QTest::addColumn<qint32>("member");                    // 0: the whole group
    QTest::addColumn<QList<QList<qint32>>>("groups");       // what the search shows afterwards
    QTest::addColumn<Sides>("stored"); // codes and sides

    QTest::newRow("the whole group") << 0 << QList<QList<qint32>>{{4, 5}}
                                     << Sides{{1, 1}, {2, 2}, {3, 3}};
    QTest::newRow("one record of it") << 3 << QList<QList<qint32>>{{1, 2}, {4, 5}}
                                      << Sides{{1, 0}, {2, 0}, {3, 1}};
}

void DismissalsTest::decisionKeepsRecordsApart()
{
    QFETCH(qint32, member);
    QFETCH(QList<QList<qint32>>, groups);
    QFETCH(Sides, stored);
    TestDatabase db;
    fillPersons(db);
    DataModuleScope dm;
    QCOMPARE(codesOf(search(db).groups), (QList<QList<qint32>>{{4, 5}, {1, 2, 3}}));
    QVERIFY(!tablesExist(db));

    const DismissOutcome outcome = DismissCandidates({QStringLiteral("pessoa"), {3, 1, 2}, member, 5});
    QVERIFY2(outcome.done, qPrintable(outcome.error));
    QVERIFY(outcome.id > 0);
    QVERIFY(tablesExist(db));
    // Stored with its kind, operator, date and time, and each record with its side.
    const QList<Dismissal> decisions = ListDismissals();
    QCOMPARE(decisions.size(), 1);
    QCOMPARE(decisions[0].id, outcome.id);
    QCOMPARE(decisions[0].kind, QStringLiteral("pessoa"));
    QCOMPARE(decisions[0].operatorCode, 5);
    QCOMPARE(decisions[0].date, Clock.date());
    QCOMPARE(decisions[0].time, Clock.time());
    QCOMPARE(decisions[0].records, stored);
    QVERIFY(ListDismissals(QStringLiteral("empresa")).isEmpty());

    // Never suggested together again; shown, with the decision, when asked.
    QCOMPARE(codesOf(search(db).groups), groups);
    const CandidateOutcome all = search(db, true);
    QCOMPARE(codesOf(all.groups), (QList<QList<qint32>>{{4, 5}, {1, 2, 3}}));
    QVERIFY(all.groups[0].dismissals.isEmpty());
    QCOMPARE(all.groups[1].dismissals, QList<qint64>{outcome.id});
}

void DismissalsTest::removedDecisionLetsThemMeetAgain()
{
    TestDatabase db;
    fillPersons(db);
    DataModuleScope dm;
    const DismissOutcome first = DismissCandidates({QStringLiteral("pessoa"), {4, 5}, 0, 5});
    const DismissOutcome second = DismissCandidates({QStringLiteral("pessoa"), {1, 2, 3}, 0, 0});
    QVERIFY(first.done && second.done);
    QVERIFY(search(db).groups.isEmpty());
    QVERIFY(RemoveDismissal(first.id));
    QCOMPARE(codesOf(search(db).groups), (QList<QList<qint32>>{{4, 5}}));
    QCOMPARE(ListDismissals().size(), 1);
    QCOMPARE(ListDismissals().at(0).operatorCode, 0);
    // Removed once: there is nothing left to remove.
    QVERIFY(!RemoveDismissal(first.id));
    QVERIFY(!RemoveDismissal(999));
}

void DismissalsTest::aSearchWithoutDecisionsCreatesNothing()
{
    TestDatabase db;
    fillPersons(db);
    DataModuleScope dm;
    QVERIFY(!search(db).groups.isEmpty());
    QVERIFY(ListDismissals().isEmpty());
    QVERIFY(!RemoveDismissal(1));
    QVERIFY(!tablesExist(db));
}

void DismissalsTest::refusedDecisions_data()
{
    QTest::addColumn<QList<qint32>>("group");
    QTest::addColumn<qint32>("member");

    QTest::newRow("one record") << QList<qint32>{1} << 0;
    QTest::newRow("one record twice") << QList<qint32>{1, 1} << 0;
    QTest::newRow("a member outside the group") << QList<qint32>{1, 2} << 3;
}

void DismissalsTest::refusedDecisions()
{
    QFETCH(QList<qint32>, group);
    QFETCH(qint32, member);
    TestDatabase db;
    fillPersons(db);
    DataModuleScope dm;
    const DismissOutcome outcome = DismissCandidates({QStringLiteral("pessoa"), group, member, 5});
    QVERIFY(!outcome.done);
    QVERIFY(!outcome.error.isEmpty());
    QVERIFY(!tablesExist(db));
}

void DismissalsTest::aDecisionNeverStopsAUnification()
{
    // The operator said 15 and 24 are two people, then unifies them anyway: the decision's
    // records are no reference to a person, and the run goes through.
    TestDatabase db;
    seedHostData(db);
    DataModuleScope dm;
    QVERIFY(DismissCandidates({QStringLiteral("pessoa"), {15, 24}, 0, 5}).done);
    // Not even a column found by its name, with no row naming the duplicate.
    QList<UncoveredReference> found;
    db::ReadInOwnTransaction(DM->BD, [&](db::Transaction &t) { found = FindUncoveredReferences(persons(), {24}, t); });
    for (const UncoveredReference &r : found)
        QVERIFY2(!r.column.table.startsWith(QLatin1String("UNIDISTINTO")), qPrintable(r.column.name()));
    QVERIFY(UnmovedReferences(DM->BD, persons(), {24}).isEmpty());
    selectKind(persons());
    QVERIFY(UnifyAsTheWindowDoes(persons(), RecordKey(15, seededDescription(QStringLiteral("PESSOA"), 15)),
                                 {RecordKey(24, seededDescription(QStringLiteral("PESSOA"), 24))})
                .done());
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM PESSOA WHERE PES_CODIGO = 24")).toInt(), 0);
    QCOMPARE(storedDecisions(db).size(), 2);
}

void DismissalsTest::decisionsOutliveAUnificationAndItsUndo()
{
    TestDatabase db;
    fillPersons(db);
    DataModuleScope dm;
    // 1 is not 2; 4 is not 5. Then 3 is unified into 1, and the run undone.
    QVERIFY(DismissCandidates({QStringLiteral("pessoa"), {1, 2}, 0, 5}).done);
    QVERIFY(DismissCandidates({QStringLiteral("pessoa"), {4, 5}, 0, 5}).done);
    const QList<QVariantList> before = storedDecisions(db);
    selectKind(persons());
    QVERIFY(UnifyAsTheWindowDoes(persons(), RecordKey(1, QStringLiteral("OTÁVIO BRANDÃO LIMA")),
                                 {RecordKey(3, QStringLiteral("OTÁVIO B. LIMA"))})
                .done());
    QCOMPARE(storedDecisions(db), before);
    QVERIFY(search(db).groups.isEmpty());

    const QList<JournalHeader> headers =
        db::ReadInOwnTransaction(DM->BD, [](db::Transaction &read) { return ReadJournalHeaders(read); });
    QVERIFY(!headers.isEmpty());
    if (DM->Transaction.active())
        DM->Transaction.commit();
    const Outcome undone = Undo(DM->BD, {headers.last().id, QString(), seedOperator()});
    QVERIFY2(undone.done(), qPrintable(undone.reason()));
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM PESSOA WHERE PES_CODIGO = 3")).toInt(), 1);
    QCOMPARE(storedDecisions(db), before);
    // 3 is back and meets 1 again (no decision names it); 1 and 2, 4 and 5 stay apart.
    QCOMPARE(codesOf(search(db).groups), (QList<QList<qint32>>{{1, 3}}));
}

QTEST_GUILESS_MAIN(DismissalsTest)
#include "tst_dismissals.moc"
