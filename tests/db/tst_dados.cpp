// The data module against fixture host databases: location, connection, history-table
// bootstrap, the datasets it opens, their settings, and the end of the process.

#include "Dados.h"
#include "HostSchema.h"
#include "LoopbackRelay.h"
#include "Settings.h"
#include "Statements.h"
#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

using namespace db;

namespace {

/// Records the after-scroll calls the data module passes on.
class ScrollRecorder : public ListScrollListener {
public:
    // Each list keeps the datasets in call order, so a test can check both which list scrolled and
    // how many times.
    QList<Dataset *> pessoa;
    QList<Dataset *> tabela;
    void pessoaScrolled(Dataset *d) override { pessoa.append(d); }
    void tabelaScrolled(Dataset *d) override { tabela.append(d); }
};

/// A data module connected to the fixture the way start-up connects it.
std::unique_ptr<TDM> connectedModule() {
    // Settings come first: DataModuleCreate takes the database location and credentials from them.
    LoadSettings();
    auto dm = std::make_unique<TDM>();
    dm->DataModuleCreate();
    return dm;
}

QList<Dataset *> allDatasets(TDM &dm) {
    // The six datasets that share the module's transaction; the data sources are left out.
    return {&dm.QPessoa, &dm.QTabela, &dm.QGeral, &dm.Usuario, &dm.Unificacao, &dm.Cidade};
}

/// The history table as an earlier run of the program left it (owned by another user here).
void createHistoryTable(TestDatabase &db) {
    // Only the first statement of the script is run, creating the table as the fixture's owner;
    // the grant then lets the test user read and write it.
    db.exec(BuildHistoryTableScript().first());
    db.exec(QStringLiteral("GRANT ALL ON UNIFICACAO TO USER %1").arg(db.user()));
}

void insertOperatorsAndHistory(TestDatabase &db) {
    db.exec(QStringLiteral("INSERT INTO PERFIL (PFL_CODIGO, PFL_DESCRI) VALUES (1, 'GERAL')"));
    db.exec(QStringLiteral(
        "INSERT INTO USUARIO (USU_CODIGO, USU_NOME, USU_SENHA, PFL_CODIGO) VALUES (1, 'ANA', 'X', 1)"));
    db.exec(QString::fromUtf8(
        "INSERT INTO USUARIO (USU_CODIGO, USU_NOME, USU_SENHA, PFL_CODIGO) VALUES (2, 'JOSÉ', 'X', 1)"));
    createHistoryTable(db);
    // Three rows: 'um' for operator 2 and 'tres' for operator 77, who has no USUARIO row, both
    // 'C', and 'dois' for operator 1 as 'N'.
    db.exec(QStringLiteral("INSERT INTO UNIFICACAO VALUES ('2005-03-15', '14:07:09', 'um', 2, 'C')"));
    db.exec(QStringLiteral("INSERT INTO UNIFICACAO VALUES ('2005-03-16', '10:00:00', 'dois', 1, 'N')"));
    db.exec(QStringLiteral("INSERT INTO UNIFICACAO VALUES ('2005-03-17', '11:00:00', 'tres', 77, 'C')"));
}

} // namespace

class DadosTest : public QObject {
    Q_OBJECT

private slots:
    // The location is server, a colon, the path and tov.gdb; a backslash is added only when the
    // path does not end in a separator, an empty server gives a local path, and a blank server is
    // used as it stands.
    void buildDatabaseLocation_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("location");
        QTest::newRow("defaults") << "LOCALHOST"
                                  << "C:\\KEPO\\"
                                  << "LOCALHOST:C:\\KEPO\\tov.gdb";
        QTest::newRow("separator added") << "srv01"
                                         << "D:\\Dados"
                                         << "srv01:D:\\Dados\\tov.gdb";
        QTest::newRow("local") << ""
                               << "C:\\KEPO\\"
                               << "C:\\KEPO\\tov.gdb";
        QTest::newRow("slash kept") << "srv01"
                                    << "/opt/db/"
                                    << "srv01:/opt/db/tov.gdb";
        QTest::newRow("blanks name a server") << " "
                                              << "/opt/db/"
                                              << " :/opt/db/tov.gdb";
    }

    void buildDatabaseLocation() {
        QFETCH(QString, server);
        QFETCH(QString, path);
        QFETCH(QString, location);
        QCOMPARE(BuildDatabaseLocation(server, path), location);
    }

    void componentsAtLoad() {
        // Constructing the module alone sets the global DM and binds every dataset to the one
        // transaction, with nothing connected or opened.
        TDM dm;
        QCOMPARE(DM, &dm);
        QVERIFY(!dm.BD.connected());
        QVERIFY(!dm.Transaction.active());
        QCOMPARE(dm.BD.defaultTransaction(), &dm.Transaction);
        for (Dataset *d : allDatasets(dm)) {
            QCOMPARE(d->transaction(), &dm.Transaction);
            QVERIFY(!d->isOpen());
        }
        // The person query is six lines ending in its ORDER BY, which the benchmark drops to time
        // the unsorted list.
        QCOMPARE(dm.QPessoa.sql().size(), 6);
        QCOMPARE(dm.QPessoa.sql().last(), QStringLiteral("ORDER BY PES_NOME;"));
        QVERIFY(dm.QTabela.sql().isEmpty());
        QVERIFY(dm.QGeral.sql().isEmpty());
        QCOMPARE(dm.Unificacao.tableName(), QStringLiteral("UNIFICACAO"));
        QCOMPARE(dm.Unificacao.filter(), QStringLiteral("UNI_TABELA = 'C'"));
        QVERIFY(dm.Unificacao.filtered());
        QCOMPARE(dm.Usuario.tableName(), QStringLiteral("USUARIO"));
        QCOMPARE(dm.Cidade.tableName(), QStringLiteral("CIDADE"));
        QCOMPARE(dm.Ds_Pessoa.dataset(), &dm.QPessoa);
        QCOMPARE(dm.Ds_Tabela.dataset(), &dm.QTabela);
        QCOMPARE(dm.Ds_Unificacao.dataset(), &dm.Unificacao);
    }

    void bootstrapCreatesAndCommitsTheHistoryTable() {
        // A fresh fixture has no UNIFICACAO table, so the module's connection has to create it.
        TestDatabase db;
        QCOMPARE(db.scalar(QStringLiteral(
                               "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'UNIFICACAO'"))
                     .toInt(),
                 0);
        auto dm = connectedModule();

        // Committed: another attachment sees it, with its five columns in order.
        const QList<QVariantList> columns = db.rows(QStringLiteral(
            "SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'UNIFICACAO'"
            " ORDER BY RDB$FIELD_POSITION"));
        QStringList names;
        for (const QVariantList &c : columns)
            names.append(c.first().toString());
        // The names are read by the other attachment in column-position order, so this checks both
        // the commit and the order.
        QCOMPARE(names, (QStringList{"UNI_DATA", "UNI_HORA", "UNI_LOG", "USU_CODIGO", "UNI_TABELA"}));

        QVERIFY(dm->BD.connected());
        QVERIFY(dm->Transaction.active());
        QVERIFY(dm->Unificacao.isOpen());
        QVERIFY(dm->Unificacao.isEmpty());
        QVERIFY(dm->Cidade.isOpen());
        QVERIFY(dm->Usuario.isOpen());
        QVERIFY(dm->QPessoa.isOpen());
        // Only the history, city, user and person datasets are opened by the connection; QTabela
        // and QGeral wait for SQL from their users.
        QVERIFY(!dm->QTabela.isOpen());
        QVERIFY(!dm->QGeral.isOpen());
        QVERIFY(dm->QGeral.sql().isEmpty());
    }

    void bootstrapCommitsOnlyWhenTheTableIsMissing_data() {
        // The expected count is of commits on the module's own attachment.
        QTest::addColumn<bool>("historyExists");
        QTest::addColumn<int>("commits");
        // The table-name read ends its own short transaction with a commit in both cases.
        QTest::newRow("missing: created and committed") << false << 2;
        QTest::newRow("present: nothing committed") << true << 1;
    }

    void bootstrapCommitsOnlyWhenTheTableIsMissing() {
        QFETCH(bool, historyExists);
        QFETCH(int, commits);
        TestDatabase db;
        if (historyExists)
            createHistoryTable(db);
        // Every commit of an attachment counts itself in a variable of that attachment.
        db.exec(QStringLiteral(
            "CREATE TRIGGER COUNT_COMMITS ON TRANSACTION COMMIT AS DECLARE N INTEGER; BEGIN "
            "N = RDB$SET_CONTEXT('USER_SESSION', 'COMMITS', "
            "COALESCE(CAST(RDB$GET_CONTEXT('USER_SESSION', 'COMMITS') AS INTEGER), 0) + 1); END"));
        // The trigger runs for each commit, but the session variable belongs to each attachment,
        // so commits made through db.exec are kept out of the count QGeral reads.
        auto dm = connectedModule();
        dm->QGeral.setSql(QStringLiteral(
            "SELECT COALESCE(RDB$GET_CONTEXT('USER_SESSION', 'COMMITS'), '0') FROM RDB$DATABASE"));
        dm->QGeral.open();
        QCOMPARE(dm->QGeral.field(0).asString().toInt(), commits);
        // QGeral's SQL is cleared again, leaving it as the module leaves it.
        dm->QGeral.clearSql();
        QVERIFY(dm->Unificacao.isOpen());
    }

    void existingHistoryIsKeptAndFiltered() {
        TestDatabase db;
        insertOperatorsAndHistory(db);
        auto dm = connectedModule();
        TDM &m = *dm;
        // The 'N' row is filtered out by UNI_TABELA = 'C', leaving 'um' and 'tres'.
        QCOMPARE(m.Unificacao.fetchedCount(), 2); // 'C' rows only
        // Six fields: the five table columns with USU_NOME, the operator's name, placed before
        // UNI_TABELA.
        QCOMPARE(m.Unificacao.fieldCount(), 6);
        const QStringList expected{"UNI_DATA", "UNI_HORA", "UNI_LOG", "USU_CODIGO", "USU_NOME", "UNI_TABELA"};
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(m.Unificacao.fieldName(i), expected[i]);
        QCOMPARE(m.Unificacao.fieldByName(QStringLiteral("USU_NOME")).asString().trimmed(),
                 QString::fromUtf8("JOSÉ"));
        QCOMPARE(m.Unificacao.fieldByName(QStringLiteral("UNI_LOG")).asString(), QStringLiteral("um"));
        m.Unificacao.next();
        QCOMPARE(m.Unificacao.fieldByName(QStringLiteral("USU_CODIGO")).asInteger(), 77);
        // Operator 77 has no USUARIO row, so the name shows empty and the row is still listed.
        QCOMPARE(m.Unificacao.fieldByName(QStringLiteral("USU_NOME")).displayText(), QString());

        // The filter is switched off, replaced and switched on again, after which only the 'N'
        // row, operator 1, ANA, is left.
        m.Unificacao.setFiltered(false);
        m.Unificacao.setFilter(QStringLiteral("UNI_TABELA = 'N'"));
        m.Unificacao.setFiltered(true);
        QCOMPARE(m.Unificacao.fetchedCount(), 1);
        QCOMPARE(m.Unificacao.fieldByName(QStringLiteral("USU_NOME")).asString().trimmed(),
                 QStringLiteral("ANA"));
    }

    // ZÉLIA has a city and a CEP, ÁUREA neither, and EMPRESA has PES_TIPO '0', which keeps it out
    // of the list, so two rows are expected.
    void personListAtConnection() {
        TestDatabase db;
        db.exec(QStringLiteral("INSERT INTO PAIS (PAI_CODIGO, PAI_DESCRI) VALUES (1, 'BRASIL')"));
        db.exec(QStringLiteral(
            "INSERT INTO UF (UF_CODIGO, PAI_CODIGO, UF_DESCRI) VALUES ('SP', 1, 'SAO PAULO')"));
        db.exec(QString::fromUtf8("INSERT INTO CIDADE (CID_CODIGO, CID_DESCRI, UF_CODIGO, PAI_CODIGO) VALUES "
                                  "(1, 'SÃO PAULO', 'SP', 1)"));
        db.exec(QString::fromUtf8("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO, PES_CEP, CID_CODIGO) "
                                  "VALUES (3, 'ZÉLIA', '1', 1001000, 1)"));
        db.exec(QString::fromUtf8(
            "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO, PES_CEP) VALUES (2, 'ÁUREA', '1', NULL)"));
        db.exec(QStringLiteral("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO, PES_CEP) VALUES (1, "
                               "'EMPRESA', '0', 12345678)"));
        ScrollRecorder recorder;
        LoadSettings();
        TDM dm;
        dm.setScrollListener(&recorder);
        // The listener is set before the connection, so the scroll onto the first person on
        // opening is recorded.
        dm.DataModuleCreate();

        QCOMPARE(recorder.pessoa, QList<Dataset *>{&dm.QPessoa}); // the first person's after-scroll
        QCOMPARE(dm.QPessoa.fetchedCount(), 2);
        const QStringList fields{"PES_CODIGO", "PES_NOME",   "PES_ENDERE", "PES_BAIRRO", "PES_CEP",
                                 "PES_FONERE", "PES_FONECO", "PES_FONECE", "PES_FAX",    "PES_EMAIL",
                                 "PES_CNPJF",  "CID_DESCRI", "UF_CODIGO"};
        QCOMPARE(dm.QPessoa.fieldCount(), fields.size());
        for (int i = 0; i < fields.size(); ++i)
            QCOMPARE(dm.QPessoa.fieldName(i), fields[i]);
        // Ordered by the server's byte order of the Windows-1252 names: Z (0x5A) before Á (0xC1).
        QCOMPARE(dm.QPessoa.fieldByName(QStringLiteral("PES_NOME")).asString(),
                 QString::fromUtf8("ZÉLIA") + QString(45, u' '));
        // The CEP 1001000 is shown with eight digits, a leading zero and a hyphen: 01001-000.
        QCOMPARE(dm.QPessoa.fieldByName(QStringLiteral("PES_CEP")).displayText(),
                 QStringLiteral("01001-000"));
        QCOMPARE(dm.QPessoa.fieldByName(QStringLiteral("CID_DESCRI")).asString().trimmed(),
                 QString::fromUtf8("SÃO PAULO"));
        dm.QPessoa.next();
        QCOMPARE(dm.QPessoa.fieldByName(QStringLiteral("PES_NOME")).asString().trimmed(),
                 QString::fromUtf8("ÁUREA"));
        QCOMPARE(dm.QPessoa.fieldByName(QStringLiteral("PES_CEP")).displayText(), QString());
        // ÁUREA has no CID_CODIGO and is still listed, with a null city.
        QVERIFY(dm.QPessoa.fieldByName(QStringLiteral("CID_DESCRI")).isNull());
        // next() added the second after-scroll call.
        QCOMPARE(recorder.pessoa.size(), 2);

        dm.QTabela.setSql(QStringLiteral("SELECT * FROM CIDADE ORDER BY CID_DESCRI"));
        dm.QTabela.open();
        // Opening QTabela calls the listener's other method, once.
        QCOMPARE(recorder.tabela, QList<Dataset *>{&dm.QTabela});
        dm.setScrollListener(nullptr);
        // With the listener removed, moving the list records nothing more.
        dm.QPessoa.first(); // no listener: nothing to call
        QCOMPARE(recorder.pessoa.size(), 2);
    }

    void theHistoryRowAtTheEnd_data() {
        QTest::addColumn<bool>("rollBack");
        QTest::addColumn<int>("rowsAfter");
        QTest::newRow("rollback loses it") << true << 0;
        QTest::newRow("process end commits it") << false << 1;
    }

    void theHistoryRowAtTheEnd() {
        // As a unification leaves it: posted after a commit, in the next transaction, uncommitted.
        QFETCH(bool, rollBack);
        QFETCH(int, rowsAfter);
        TestDatabase db;
        insertOperatorsAndHistory(db);
        // The history is emptied so that at the end the only possible row is the one posted here.
        db.exec(QStringLiteral("DELETE FROM UNIFICACAO"));
        {
            auto dm = connectedModule();
            // The commit ends the transaction that opened the datasets; Usuario and Unificacao are
            // opened again in the next one before the row is appended.
            dm->Transaction.commit();
            dm->Usuario.open();
            dm->Unificacao.open();
            dm->Unificacao.append();
            dm->Unificacao.setFieldValue(QStringLiteral("UNI_DATA"), QDate(2005, 3, 15));
            dm->Unificacao.setFieldValue(QStringLiteral("UNI_HORA"), QTime(14, 7, 9));
            // The operator's code is given as text; after post the row shows operator 2's name,
            // JOSÉ.
            dm->Unificacao.setFieldValue(QStringLiteral("USU_CODIGO"), QStringLiteral("2"));
            dm->Unificacao.setFieldValue(QStringLiteral("UNI_LOG"), QString::fromUtf8("  Usuário: JOSÉ\r\n"));
            dm->Unificacao.setFieldValue(QStringLiteral("UNI_TABELA"), QStringLiteral("C"));
            dm->Unificacao.post();
            QCOMPARE(dm->Unificacao.fetchedCount(), 1); // listed at once
            QCOMPARE(dm->Unificacao.fieldByName(QStringLiteral("USU_NOME")).asString().trimmed(),
                     QString::fromUtf8("JOSÉ"));
            // Another attachment sees no row yet: it is posted but its transaction is not
            // committed.
            QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM UNIFICACAO")).toInt(), 0);
            if (rollBack) {
                // Rolling back closes the history and throws the row away, leaving nothing for the
                // module's end to commit.
                dm->Transaction.rollback();
                QVERIFY(!dm->Unificacao.isOpen());
            }
        } // the data module goes as at process end: transaction first, then the connection
        // Without a rollback, destroying the module committed the open transaction before the
        // connection went, and the log text keeps its leading blanks and CRLF.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM UNIFICACAO")).toInt(), rowsAfter);
        if (rowsAfter)
            QCOMPARE(db.scalar(QStringLiteral("SELECT UNI_LOG FROM UNIFICACAO")).toString(),
                     QString::fromUtf8("  Usuário: JOSÉ\r\n"));
    }

    void aRefusedConnectionIsTriedAgainByTheNextOpen() {
        TestDatabase db;
        // A directory that does not exist yet, so the first attempt to attach fails.
        const QString later = db.dir() + QStringLiteral("later/");
        // An empty NOMSER makes the location local; the password set just below is checked not to
        // appear in the error.
        db.writeKepoIni(QStringLiteral("[BD]\r\nNOMSER=\r\nCAMBD=%1\r\n").arg(later));
        db.writeOwnSettings(QStringLiteral("[BD]\r\nUSUARIO=%1\r\nSENHA=segredo\r\n").arg(db.user()));
        LoadSettings();
        TDM dm;
        try {
            dm.DataModuleCreate();
            QFAIL("connected to a missing database");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(later + QStringLiteral("tov.gdb")), qPrintable(e.message()));
            QVERIFY(!e.message().contains(QStringLiteral("segredo")));
        }
        // The failed location stays set on the connection, so a later open tries it again as it
        // is.
        QCOMPARE(dm.BD.databaseName(), later + QStringLiteral("tov.gdb"));
        QVERIFY(!dm.BD.connected());
        for (Dataset *d : allDatasets(dm))
            QVERIFY(!d->isOpen());

        // The database appears; the next dataset opened connects and runs the bootstrap.
        QVERIFY(QDir().mkpath(later));
        // Copying the fixture's file makes the database appear at the location already set.
        QVERIFY(QFile::copy(db.path(), later + QStringLiteral("tov.gdb")));
        // Opening one dataset connects and runs the whole connection handler, so the history, city
        // and user datasets open too.
        dm.QPessoa.open();
        QVERIFY(dm.BD.connected());
        QVERIFY(dm.Unificacao.isOpen());
        QVERIFY(dm.Cidade.isOpen());
        QVERIFY(dm.Usuario.isOpen());
        QVERIFY(dm.QPessoa.isOpen());
    }

    void aFailingStepOfTheConnectionHandlerStopsThere() {
        TestDatabase db;
        // Taking away the rights on CIDADE makes the handler's step that opens Cidade fail.
        db.exec(QStringLiteral("REVOKE ALL ON CIDADE FROM USER %1").arg(db.user()));
        LoadSettings();
        TDM dm;
        try {
            dm.DataModuleCreate();
            QFAIL("CIDADE was read without rights");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("CIDADE")), qPrintable(e.message()));
        }
        // Steps before the failing one stay done, connected and with the history open; later steps
        // are not run, and the transaction is left active, not rolled back.
        QVERIFY(dm.BD.connected());
        QVERIFY(dm.Unificacao.isOpen());
        QVERIFY(!dm.Cidade.isOpen());
        QVERIFY(!dm.Usuario.isOpen());
        QVERIFY(!dm.QPessoa.isOpen());
        QVERIFY(dm.Transaction.active());
    }

    void wrongCredentialsThroughTheServer() {
        if (!serverAvailable())
            QSKIP("no Firebird server on loopback for tests (UNIF_TEST_SERVER=1)");
        ServerTestDatabase db;
        // A password with a varying suffix, so its absence from the message is not a match on
        // fixed text.
        const QString password = QStringLiteral("errada%1").arg(QDateTime::currentMSecsSinceEpoch() % 1000);
        db.writeOwnSettings(QStringLiteral("[BD]\r\nUSUARIO=%1\r\nSENHA=%2\r\n").arg(db.user(), password));
        LoadSettings();
        TDM dm;
        try {
            dm.DataModuleCreate();
            QFAIL("a wrong password was accepted");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("password")), qPrintable(e.message()));
            QVERIFY(!e.message().contains(password));
        }
        QVERIFY(!dm.BD.connected());

        db.writeOwnSettings(
            QStringLiteral("[BD]\r\nUSUARIO=%1\r\nSENHA=%2\r\n").arg(db.user(), db.password()));
        // The rewritten credentials are set on the existing connection; no new module is built.
        const OwnSettings own = LoadOwnSettings();
        dm.BD.setCredentials(own.databaseUser, own.databasePassword);
        dm.QPessoa.open();
        QVERIFY(dm.Unificacao.isOpen());
        // The bootstrap ran on this late connection and created the history table on the server.
        QCOMPARE(db.scalar(QStringLiteral(
                               "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'UNIFICACAO'"))
                     .toInt(),
                 1);
    }

    void theServerDownAtStartThenUp() {
        if (!serverAvailable())
            QSKIP("no Firebird server on loopback for tests (UNIF_TEST_SERVER=1)");
        LoopbackRelay server; // outlives the module, which detaches through it at the end
        ServerTestDatabase db;
        // The location goes through the relay's port, where nothing listens yet, so the first
        // attachment is refused as with the server down.
        db.writeKepoIni(
            QStringLiteral("[BD]\r\nNOMSER=localhost/%1\r\nCAMBD=%2\r\n").arg(server.port()).arg(db.dir()));
        LoadSettings();
        TDM dm;
        try {
            dm.DataModuleCreate();
            QFAIL("connected while the server was down");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("network")), qPrintable(e.message()));
            // An empty fixture password is skipped, since every message contains the empty string.
            QVERIFY(db.password().isEmpty() || !e.message().contains(db.password()));
        }
        QVERIFY(!dm.BD.connected());
        for (Dataset *d : allDatasets(dm))
            QVERIFY(!d->isOpen());

        // Starting the relay makes the same location reach the server.
        QVERIFY(server.start());
        dm.QPessoa.open(); // tries the connection again, then runs the connection handler
        QVERIFY(dm.BD.connected());
        QVERIFY(dm.Unificacao.isOpen());
        QVERIFY(dm.Cidade.isOpen());
        QVERIFY(dm.Usuario.isOpen());
        QVERIFY(dm.QPessoa.isOpen());
        dm.QGeral.setSql(
            QStringLiteral("SELECT RDB$GET_CONTEXT('SYSTEM', 'NETWORK_PROTOCOL') FROM RDB$DATABASE"));
        dm.QGeral.open();
        // The session really runs over TCP, through the relay.
        QCOMPARE(dm.QGeral.field(0).asString(), QStringLiteral("TCPv4"));
        dm.QGeral.clearSql();
    }

    void browsingListsAreFetchedInIdleTime() {
        TestDatabaseOptions options;
        // 2500 persons is more than the first batch of 1000, so 1500 rows are left for idle time.
        options.persons = 2500;
        options.companies = 1;
        options.lancPerPerson = 0;
        TestDatabase db(options);
        auto dm = connectedModule();
        ScrollRecorder recorder;
        dm->setScrollListener(&recorder);

        // The connection opens the persons list with its first batch only ...
        QCOMPARE(dm->QPessoa.fetchedCount(), 1000);
        QVERIFY(!dm->QPessoa.allFetched());
        // ... and the rest comes while the event loop runs, the current row staying put.
        QTRY_VERIFY(dm->QPessoa.allFetched());
        QCOMPARE(dm->QPessoa.fetchedCount(), 2500);
        // Fetching in idle time neither moves the current row nor calls the after-scroll listener.
        QCOMPARE(dm->QPessoa.currentRow(), 0);
        QVERIFY(recorder.pessoa.isEmpty());

        // Only the two browsing lists fetch in idle time.
        for (Dataset *d : allDatasets(*dm))
            QCOMPARE(d->idleFetching(), d == &dm->QPessoa || d == &dm->QTabela);
        // The recorder is declared after the module and so is destroyed first; the listener is
        // removed before that.
        dm->setScrollListener(nullptr);
    }

    void hostTablesMatchTheSchema() {
        TestDatabaseOptions options;
        options.optionalTables = true;
        // Only the schema is read, so no settings files are written.
        options.writeSettings = false;
        TestDatabase db(options);
        // A column exists when RDB$RELATION_FIELDS has exactly one row for that table and column
        // name.
        const auto hasColumn = [&](QLatin1String table, QLatin1String column) {
            return db.scalar(QStringLiteral(
                                 "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = '%1'"
                                 " AND RDB$FIELD_NAME = '%2'")
                                 .arg(table, column))
                       .toInt() == 1;
        };
        // Every table and column that host::References names must exist in the fixture.
        for (const host::Reference &r : host::References)
            QVERIFY2(hasColumn(r.table, r.column), qPrintable(QString(r.table) + u'.' + QString(r.column)));
        // The person columns the list and the unification use, including PES_TIPO and CID_CODIGO.
        for (QLatin1String c :
             {host::PES_CODIGO, host::PES_NOME, host::PES_ENDERE, host::PES_BAIRRO, host::PES_CEP,
              host::PES_FONERE, host::PES_FONECO, host::PES_FONECE, host::PES_FAX, host::PES_EMAIL,
              host::PES_CNPJF, host::PES_TIPO, host::CID_CODIGO})
            QVERIFY(hasColumn(host::PESSOA, c));
        for (QLatin1String c :
             {host::CID_CODIGO, host::CID_DESCRI, host::UF_CODIGO, host::PAI_CODIGO, host::CID_DDDLOCAL,
              host::CID_SIGLA, host::CID_AREA, host::CID_CAPITAL, host::CID_SETOR})
            QVERIFY(hasColumn(host::CIDADE, c));
        for (QLatin1String c : {host::USU_CODIGO, host::USU_NOME, host::USU_SENHA, host::PFL_CODIGO,
                                host::USU_DESAVI, host::USU_DESAPZ})
            QVERIFY(hasColumn(host::USUARIO, c));
    }
};

QTEST_GUILESS_MAIN(DadosTest)
#include "tst_dados.moc"
