#include "Dados.h"

#include "HostTables.h"
#include "Settings.h"
#include "Statements.h"

TDM *DM = nullptr;

QString BuildDatabaseLocation(const QString &serverName, const QString &databasePath) {
    const QString file = WithTrailingBackslash(databasePath) + QStringLiteral("tov.gdb");
    // Only emptiness selects a local database: a name of blanks still names a server.
    if (serverName.isEmpty())
        return file;
    return serverName + u':' + file;
}

TDM::TDM(QObject *parent) : QObject(parent), Transaction(&BD) {
    // Other units reach the data module through DM while it is still being created.
    DM = this;

    BD.setDefaultTransaction(&Transaction);
    // The one transaction keeps the default action of the components the program was built on,
    // a commit: what it holds when the connection closes or the program ends is committed
    // (behaviour 6 of the dataset layer). Every other transaction rolls back unless committed.
    Transaction.setDefaultAction(db::EndAction::Commit);
    BD.afterConnect = [this] { BDAfterConnect(); };

    for (db::Dataset *d :
         std::initializer_list<db::Dataset *>{&QPessoa, &QTabela, &QGeral, &Usuario, &Unificacao, &Cidade})
        d->setTransaction(&Transaction);

    QPessoa.setSql(QStringList{
        QStringLiteral("SELECT"),
        QStringLiteral("PES_CODIGO, PES_NOME, PES_ENDERE, PES_BAIRRO, PES_CEP, PES_FONERE, PES_FONECO, "
                       "PES_FONECE, PES_FAX, PES_EMAIL, PES_CNPJF, CID_DESCRI, UF_CODIGO"),
        QStringLiteral("FROM PESSOA LEFT JOIN CIDADE"),
        QStringLiteral("ON CIDADE.CID_CODIGO = PESSOA.CID_CODIGO"),
        QStringLiteral("WHERE PES_TIPO = '1'"),
        QStringLiteral("ORDER BY PES_NOME;"),
    });
    QPessoa.setDisplayFormat(host::PES_CEP, QStringLiteral("00000-000"));
    QPessoa.afterScroll = [this](db::Dataset *d) { QPessoaAfterScroll(d); };
    QTabela.afterScroll = [this](db::Dataset *d) { QTabelaAfterScroll(d); };
    // The two browsing lists are searched from their first row on every keystroke: fetched
    // in idle time soon after they open, a keystroke scans rows in memory instead of waiting
    // for the rest of a long list to come from the server.
    QPessoa.setIdleFetching(true);
    QTabela.setIdleFetching(true);

    Usuario.setTableName(host::USUARIO);
    Unificacao.setTableName(host::UNIFICACAO);
    Unificacao.setFilter(QStringLiteral("UNI_TABELA = 'C'"));
    Unificacao.setFiltered(true);
    Unificacao.addLookupField(host::USU_NOME, host::USU_CODIGO, &Usuario, host::USU_CODIGO, host::USU_NOME,
                              20);
    Cidade.setTableName(host::CIDADE);

    Ds_Pessoa.setDataset(&QPessoa);
    Ds_Tabela.setDataset(&QTabela);
    Ds_Unificacao.setDataset(&Unificacao);
}

TDM::~TDM() {
    if (DM == this)
        DM = nullptr;
}

void TDM::DataModuleCreate() {
    BD.setDatabaseName(BuildDatabaseLocation(ServerName, DatabasePath));
    const OwnSettings own = LoadOwnSettings();
    BD.setCredentials(own.databaseUser, own.databasePassword);
    BD.open();
}

void TDM::BDAfterConnect() {
    if (!TableExists(BD, host::UNIFICACAO)) {
        ExecuteStatements(BuildHistoryTableScript(), QGeral);
        // Committed at once so that the history dataset below can read the new table.
        Transaction.commit();
    }
    Unificacao.open();
    Cidade.open();
    Usuario.open();
    QPessoa.open();
}

void TDM::QPessoaAfterScroll(db::Dataset *dataSet) {
    if (m_listener)
        m_listener->pessoaScrolled(dataSet);
}

void TDM::QTabelaAfterScroll(db::Dataset *dataSet) {
    if (m_listener)
        m_listener->tabelaScrolled(dataSet);
}
