#include "EngineFixture.h"

#include "Settings.h"

const QList<Kind> &kinds()
{
    static const QList<Kind> all = {
        {0, QStringLiteral("Clientes (Pessoa Física)"), QStringLiteral("PESSOA"), QStringLiteral("PES_CODIGO"),
         QStringLiteral("PES_NOME"), QStringLiteral("C")},
        {1, QStringLiteral("Empresas (Pessoa Jurídica)"), QStringLiteral("PESSOA"), QStringLiteral("PES_CODIGO"),
         QStringLiteral("PES_NOME"), QStringLiteral("E")},
        {2, QStringLiteral("Mídias"), QStringLiteral("CONHECI"), QStringLiteral("CON_CODIGO"),
         QStringLiteral("CON_DESCRI"), QStringLiteral("M")},
        {3, QStringLiteral("Nacionalidades"), QStringLiteral("NACIONAL"), QStringLiteral("NAC_CODIGO"),
         QStringLiteral("NAC_DESCRI"), QStringLiteral("N")},
        {4, QStringLiteral("Produtos & Serviços"), QStringLiteral("PRODSERV"), QStringLiteral("PSV_CODIGO"),
         QStringLiteral("PSV_DESCRI"), QStringLiteral("P")},
        {5, QStringLiteral("Profissões"), QStringLiteral("PROFISS"), QStringLiteral("PRO_CODIGO"),
         QStringLiteral("PRO_DESCRI"), QStringLiteral("P")},
    };
    return all;
}

void selectKind(TestWorkspace &workspace, const Kind &kind)
{
    workspace.choice = kind.choice;
    workspace.choiceText = kind.text;
    workspace.field = kind.descriptionField;
    workspace.persons = kind.table == QLatin1String("PESSOA");
    if (workspace.persons) {
        DM->QPessoa.setSql(QStringLiteral(
            "SELECT PES_CODIGO, PES_NOME, PES_ENDERE, PES_BAIRRO, PES_CEP, PES_FONERE, PES_FONECO, "
            "PES_FONECE, PES_FAX, PES_EMAIL, PES_CNPJF, CID_DESCRI, UF_CODIGO FROM PESSOA LEFT JOIN CIDADE "
            "ON CIDADE.CID_CODIGO = PESSOA.CID_CODIGO WHERE PES_TIPO = '%1' ORDER BY PES_NOME")
                               .arg(kind.choice == 0 ? QStringLiteral("1") : QStringLiteral("0")));
        DM->QPessoa.open();
    } else {
        LookupTableName = kind.table;
        DM->QTabela.setSql(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(kind.table, kind.descriptionField));
        DM->QTabela.open();
    }
    DM->Unificacao.setFiltered(false);
    DM->Unificacao.setFilter(QStringLiteral("UNI_TABELA = '%1'").arg(kind.letter));
    DM->Unificacao.setFiltered(true);
}

DataModuleScope::DataModuleScope(Workspace &workspace)
{
    SetCurrentWorkspace(&workspace);
    LoadSettings();
    DM = new TDM;
    DM->DataModuleCreate();
}

DataModuleScope::~DataModuleScope()
{
    delete DM;
    DM = nullptr;
    SetCurrentWorkspace(nullptr);
}
