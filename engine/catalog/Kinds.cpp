// The catalogue of the six kinds of record, and a kind loaded into the data module.

#include "engine/catalog/Kinds.h"

#include "Dados.h"

namespace {

// The %1 is filled with the kind's personType ('1' or '0'). The LEFT JOIN keeps persons with no
// city, whose CID_DESCRI and UF_CODIGO come back null.
const QString PersonListSql = QStringLiteral(
    "SELECT PES_CODIGO, PES_NOME, PES_ENDERE, PES_BAIRRO, PES_CEP, PES_FONERE, PES_FONECO, PES_FONECE, "
    "PES_FAX, PES_EMAIL, PES_CNPJF, CID_DESCRI, UF_CODIGO FROM PESSOA LEFT JOIN CIDADE "
    "ON CIDADE.CID_CODIGO = PESSOA.CID_CODIGO WHERE PES_TIPO = '%1' ORDER BY PES_NOME");

KindOfRecord kind(int choice, const QString &text, const QString &name, const QString &table,
                  const QString &codeField, const QString &descriptionField, const QString &personType,
                  StatementSetKind set)
{
    // The history letter is the chooser text's first character, so "Clientes (Pessoa Física)"
    // gives 'C'.
    return {choice, text, name, table, codeField, descriptionField, text.at(0), personType, set};
}

} // namespace

QString KindOfRecord::listSql() const
{
    if (persons())
        return PersonListSql.arg(personType);
    // Lookups and products list every column of their table, ordered by the description column.
    return QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, descriptionField);
}

QString KindOfRecord::historyFilter() const
{
    return QStringLiteral("UNI_TABELA = '%1'").arg(historyLetter);
}

bool KindOfRecord::namesReference(const QString &column) const
{
    // Lookup codes are referred to by the code column's name alone; persons and products are
    // named in several roles (PES_CODFAT, PES_CODAGE, PSV_CODORI...), all after "_COD".
    if (statementSet == StatementSetKind::Lookup)
        return column == codeField;
    // For "PES_CODIGO", indexOf('_') is 3, and left(3 + 4) gives "PES_COD". That prefix matches
    // "PES_CODFAT" and "PES_CODAGE" as well as the code column itself. A code field with no '_'
    // gives left(3).
    return column.startsWith(codeField.left(codeField.indexOf(u'_') + 4));
}

const QList<KindOfRecord> &KindsOfRecord()
{
    using S = StatementSetKind;
    // Built once on first call. The entries are in choice order, so an entry's position equals its
    // choice, which KindOfChoice relies on.
    static const QList<KindOfRecord> kinds = {
        kind(0, QStringLiteral("Clientes (Pessoa Física)"), QStringLiteral("pessoa"), QStringLiteral("PESSOA"),
             QStringLiteral("PES_CODIGO"), QStringLiteral("PES_NOME"), QStringLiteral("1"), S::Person),
        kind(1, QStringLiteral("Empresas (Pessoa Jurídica)"), QStringLiteral("empresa"), QStringLiteral("PESSOA"),
             QStringLiteral("PES_CODIGO"), QStringLiteral("PES_NOME"), QStringLiteral("0"), S::Person),
        kind(2, QStringLiteral("Mídias"), QStringLiteral("midia"), QStringLiteral("CONHECI"),
             QStringLiteral("CON_CODIGO"), QStringLiteral("CON_DESCRI"), QString(), S::Lookup),
        kind(3, QStringLiteral("Nacionalidades"), QStringLiteral("nacionalidade"), QStringLiteral("NACIONAL"),
             QStringLiteral("NAC_CODIGO"), QStringLiteral("NAC_DESCRI"), QString(), S::Lookup),
        kind(4, QStringLiteral("Produtos & Serviços"), QStringLiteral("produto"), QStringLiteral("PRODSERV"),
             QStringLiteral("PSV_CODIGO"), QStringLiteral("PSV_DESCRI"), QString(), S::Product),
        kind(5, QStringLiteral("Profissões"), QStringLiteral("profissao"), QStringLiteral("PROFISS"),
             QStringLiteral("PRO_CODIGO"), QStringLiteral("PRO_DESCRI"), QString(), S::Lookup),
    };
    return kinds;
}

QStringList ChooserTexts()
{
    QStringList texts;
    for (const KindOfRecord &k : KindsOfRecord())
        texts << k.choiceText;
    return texts;
}

const KindOfRecord *KindOfChoice(int choice)
{
    const QList<KindOfRecord> &kinds = KindsOfRecord();
    // Returns a pointer into the static list, which stays valid for the whole run.
    return choice >= 0 && choice < kinds.size() ? &kinds.at(choice) : nullptr;
}

const KindOfRecord *KindOfName(const QString &name)
{
    for (const KindOfRecord &k : KindsOfRecord())
        if (k.name == name)
            return &k;
    return nullptr;
}

const KindOfRecord *KindOfTable(const QString &table)
{
    for (const KindOfRecord &k : KindsOfRecord())
        if (k.table.compare(table, Qt::CaseInsensitive) == 0)
            return &k;
    return nullptr;
}

db::Query &ListOfKind(TDM &dm, const KindOfRecord &kind)
{
    // Persons and companies share QPessoa, so showing one replaces the other's list.
    return kind.persons() ? dm.QPessoa : dm.QTabela;
}

void ShowKind(TDM &dm, const KindOfRecord &kind, const ShowKindSteps &steps)
{
    db::Query &list = ListOfKind(dm, kind);
    list.close();
    list.setSql(kind.listSql());
    if (steps.beforeOpen)
        steps.beforeOpen();
    list.open();
    if (steps.afterOpen)
        steps.afterOpen();
    // The filter is switched off while its text changes and switched back on. The history then
    // shows only rows carrying this kind's letter.
    dm.Unificacao.setFiltered(false);
    dm.Unificacao.setFilter(kind.historyFilter());
    dm.Unificacao.setFiltered(true);
}
