// The catalogue of the six kinds of record, and the loading of a kind into the data module as
// the table chooser does it, against real fixture databases.

#include "EngineFixture.h"
#include "HostData.h"

#include <QTest>

namespace {

const QString PersonSql = QStringLiteral(
    "SELECT PES_CODIGO, PES_NOME, PES_ENDERE, PES_BAIRRO, PES_CEP, PES_FONERE, PES_FONECO, PES_FONECE, "
    "PES_FAX, PES_EMAIL, PES_CNPJF, CID_DESCRI, UF_CODIGO FROM PESSOA LEFT JOIN CIDADE ON CIDADE.CID_CODIGO = "
    "PESSOA.CID_CODIGO WHERE PES_TIPO = '%1' ORDER BY PES_NOME");

/// Writes down what happens while a kind is loaded: the steps given to ShowKind and the
/// after-scroll events of the two lists, each with the state it sees.
class Recorder : public ListScrollListener {
public:
    QStringList events;

    void pessoaScrolled(db::Dataset *) override { note(QStringLiteral("scrolled QPessoa")); }
    void tabelaScrolled(db::Dataset *) override { note(QStringLiteral("scrolled QTabela")); }

    /// The step's name, whether the kind's list is open, and the history filter then.
    void note(const QString &what)
    {
        events << QStringLiteral("%1 open=%2 filter=%3")
                      .arg(what)
                      .arg(m_list && m_list->isOpen())
                      .arg(DM->Unificacao.filter());
    }
    void watch(const db::Query *list) { m_list = list; }

private:
    const db::Query *m_list = nullptr;
};

/// The codes a list holds, in its order.
QList<int> listedCodes(const KindOfRecord &kind)
{
    db::Query &list = ListOfKind(*DM, kind);
    QList<int> codes;
    for (list.first(); !list.eof(); list.next())
        codes << list.fieldByName(kind.codeField).asInteger();
    return codes;
}

} // namespace

class KindsTest : public QObject {
    Q_OBJECT

private slots:
    void catalogue_data();
    void catalogue();
    void lookUps();
    void showKind_data();
    void showKind();
    void stepsRunAroundTheOpening_data();
    void stepsRunAroundTheOpening();
    void aListThatCannotOpenLeavesTheHistoryFilter();
};

void KindsTest::catalogue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("codeField");
    QTest::addColumn<QString>("descriptionField");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("personType");
    QTest::addColumn<int>("set");
    QTest::addColumn<QString>("sql");
    const int person = int(StatementSetKind::Person);
    const int lookup = int(StatementSetKind::Lookup);
    QTest::newRow("0") << "Clientes (Pessoa Física)" << "pessoa" << "PESSOA" << "PES_CODIGO" << "PES_NOME"
                       << "UNI_TABELA = 'C'" << "1" << person << PersonSql.arg(QStringLiteral("1"));
    QTest::newRow("1") << "Empresas (Pessoa Jurídica)" << "empresa" << "PESSOA" << "PES_CODIGO" << "PES_NOME"
                       << "UNI_TABELA = 'E'" << "0" << person << PersonSql.arg(QStringLiteral("0"));
    QTest::newRow("2") << "Mídias" << "midia" << "CONHECI" << "CON_CODIGO" << "CON_DESCRI" << "UNI_TABELA = 'M'"
                       << "" << lookup << "SELECT * FROM CONHECI ORDER BY CON_DESCRI";
    QTest::newRow("3") << "Nacionalidades" << "nacionalidade" << "NACIONAL" << "NAC_CODIGO" << "NAC_DESCRI"
                       << "UNI_TABELA = 'N'" << "" << lookup << "SELECT * FROM NACIONAL ORDER BY NAC_DESCRI";
    QTest::newRow("4") << "Produtos & Serviços" << "produto" << "PRODSERV" << "PSV_CODIGO" << "PSV_DESCRI"
                       << "UNI_TABELA = 'P'" << "" << int(StatementSetKind::Product)
                       << "SELECT * FROM PRODSERV ORDER BY PSV_DESCRI";
    // Products and professions share the history letter, as the history rows always have.
    QTest::newRow("5") << "Profissões" << "profissao" << "PROFISS" << "PRO_CODIGO" << "PRO_DESCRI"
                       << "UNI_TABELA = 'P'" << "" << lookup << "SELECT * FROM PROFISS ORDER BY PRO_DESCRI";
}

void KindsTest::catalogue()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, table);
    QFETCH(QString, codeField);
    QFETCH(QString, descriptionField);
    QFETCH(QString, filter);
    QFETCH(QString, personType);
    QFETCH(int, set);
    QFETCH(QString, sql);
    const int choice = QString::fromLatin1(QTest::currentDataTag()).toInt();
    QCOMPARE(KindsOfRecord().size(), 6);
    const KindOfRecord &k = kinds().at(choice);
    QCOMPARE(k.choice, choice);
    QCOMPARE(k.choiceText, text);
    QCOMPARE(k.name, name);
    QCOMPARE(k.table, table);
    QCOMPARE(k.codeField, codeField);
    QCOMPARE(k.descriptionField, descriptionField);
    QCOMPARE(k.historyFilter(), filter);
    QCOMPARE(k.personType, personType);
    QCOMPARE(int(k.statementSet), set);
    QCOMPARE(k.persons(), choice < 2);
    QCOMPARE(k.listSql(), sql);
    QCOMPARE(KindOfName(name), &k);

    // The fixture's host schema has the columns the kind's list is read by.
    TestDatabaseOptions options;
    options.writeSettings = false;
    TestDatabase db(options);
    for (const QString &column : {codeField, descriptionField})
        QVERIFY2(db.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = '%1' "
                                          "AND RDB$FIELD_NAME = '%2'")
                               .arg(table, column))
                         .toInt() == 1,
                 qPrintable(table + u'.' + column));
}

void KindsTest::lookUps()
{
    QVERIFY(!KindOfChoice(-1));
    QVERIFY(!KindOfChoice(6));
    QVERIFY(!KindOfName(QStringLiteral("persons")));
    QCOMPARE(KindOfTable(QStringLiteral("nacional")), &kinds().at(3));
    // Both person entries live in PESSOA; the table gives the clients' one.
    QCOMPARE(KindOfTable(QStringLiteral("PESSOA")), &kinds().at(0));
    QVERIFY(!KindOfTable(QStringLiteral("CIDADE")));
    // The chooser's texts are the catalogue's, in its order.
    QCOMPARE(ChooserTexts(),
             (QStringList{"Clientes (Pessoa Física)", "Empresas (Pessoa Jurídica)", "Mídias", "Nacionalidades",
                          "Produtos & Serviços", "Profissões"}));
}

void KindsTest::showKind_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QList<int>>("codes");
    // Each kind after another kind of the same list and after one of the other list.
    QTest::newRow("clients after companies") << 1 << 0 << QList<int>{15, 24, 30};
    QTest::newRow("clients after media") << 2 << 0 << QList<int>{15, 24, 30};
    QTest::newRow("companies after clients") << 0 << 1 << QList<int>{23, 25};
    QTest::newRow("companies after media") << 2 << 1 << QList<int>{23, 25};
    QTest::newRow("media after professions") << 5 << 2 << QList<int>{2, 1, 6, 4};
    QTest::newRow("nationalities after clients") << 0 << 3 << QList<int>{11, 9, 3, 7};
    QTest::newRow("products after nationalities") << 3 << 4 << QList<int>{12, 11, 13, 10};
    QTest::newRow("professions after products") << 4 << 5 << QList<int>{4, 3, 2, 1};
}

void KindsTest::showKind()
{
    QFETCH(int, before);
    QFETCH(int, choice);
    QFETCH(QList<int>, codes);
    const KindOfRecord &kind = kinds().at(choice);
    const KindOfRecord &previous = kinds().at(before);
    TestDatabase db;
    seedHostData(db);
    DataModuleScope dm;

    ShowKind(*DM, previous);
    ShowKind(*DM, kind);

    db::Query &list = ListOfKind(*DM, kind);
    QVERIFY(list.isOpen());
    QCOMPARE(list.sql().join(u' '), kind.listSql());
    QCOMPARE(listedCodes(kind), codes);
    QCOMPARE(DM->Unificacao.filter(), kind.historyFilter());
    QVERIFY(DM->Unificacao.filtered());
    // The other list stays as the previous kind left it.
    if (kind.persons() != previous.persons()) {
        db::Query &other = ListOfKind(*DM, previous);
        QVERIFY(other.isOpen());
        QCOMPARE(other.sql().join(u' '), previous.listSql());
    }
}

void KindsTest::stepsRunAroundTheOpening_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("scrolled");
    QTest::newRow("clients") << 0 << "scrolled QPessoa";
    QTest::newRow("nationalities") << 3 << "scrolled QTabela";
}

void KindsTest::stepsRunAroundTheOpening()
{
    QFETCH(int, choice);
    QFETCH(QString, scrolled);
    const KindOfRecord &kind = kinds().at(choice);
    TestDatabase db;
    seedHostData(db);
    DataModuleScope dm;
    // Another kind first, so that the list is open and the history filtered otherwise.
    ShowKind(*DM, kinds().at(choice == 0 ? 1 : 2));
    const QString oldFilter = DM->Unificacao.filter();

    Recorder recorder;
    recorder.watch(&ListOfKind(*DM, kind));
    DM->setScrollListener(&recorder);
    ShowKindSteps steps;
    steps.beforeOpen = [&] {
        // The window binds its columns here: the list must already hold the new SQL.
        QCOMPARE(ListOfKind(*DM, kind).sql().join(u' '), kind.listSql());
        recorder.note(QStringLiteral("before"));
    };
    steps.afterOpen = [&] { recorder.note(QStringLiteral("after")); };
    ShowKind(*DM, kind, steps);
    DM->setScrollListener(nullptr);

    // The opening's after-scroll event comes between the two steps, and the history changes
    // last of all.
    QCOMPARE(recorder.events, (QStringList{QStringLiteral("before open=0 filter=") + oldFilter,
                                           scrolled + QStringLiteral(" open=1 filter=") + oldFilter,
                                           QStringLiteral("after open=1 filter=") + oldFilter}));
    QCOMPARE(DM->Unificacao.filter(), kind.historyFilter());
}

void KindsTest::aListThatCannotOpenLeavesTheHistoryFilter()
{
    TestDatabase db;
    seedHostData(db);
    db.exec(QStringLiteral("REVOKE ALL ON CONHECI FROM USER %1").arg(db.user()));
    DataModuleScope dm;
    ShowKind(*DM, kinds().at(3));

    bool afterOpen = false;
    ShowKindSteps steps;
    steps.afterOpen = [&] { afterOpen = true; };
    QVERIFY_THROWS_EXCEPTION(db::DbError, ShowKind(*DM, kinds().at(2), steps));
    QVERIFY(!afterOpen);
    QVERIFY(!DM->QTabela.isOpen());
    QCOMPARE(DM->Unificacao.filter(), kinds().at(3).historyFilter());
}

QTEST_GUILESS_MAIN(KindsTest)
#include "tst_kinds.moc"
