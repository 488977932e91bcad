#include "HeadlessWorkspace.h"

#include "Dados.h"
#include "Funcoes.h"

#include <cstdio>
#include <stdexcept>

int HeadlessWorkspace::messageBox(const QString &text, const QString &caption, unsigned flags)
{
    const QString line = caption + QStringLiteral(": ") + text;
    m_messages << line;
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
    return (flags & mb::YesNo) ? mb::IdYes : mb::IdOk;
}

void ReportingProgress::setProgress(int value)
{
    m_progress = value;
    if (onProgress)
        onProgress(m_progress, m_max);
}

namespace {

QString personSql(const QString &personType)
{
    return QStringLiteral("SELECT PES_CODIGO, PES_NOME, PES_ENDERE, PES_BAIRRO, PES_CEP, PES_FONERE, "
                          "PES_FONECO, PES_FONECE, PES_FAX, PES_EMAIL, PES_CNPJF, CID_DESCRI, UF_CODIGO "
                          "FROM PESSOA LEFT JOIN CIDADE ON CIDADE.CID_CODIGO = PESSOA.CID_CODIGO "
                          "WHERE PES_TIPO = '%1' ORDER BY PES_NOME")
        .arg(personType);
}

db::Query &listOf(const RecordKind &kind)
{
    return kind.persons() ? DM->QPessoa : DM->QTabela;
}

} // namespace

void showRecordKind(const RecordKind &kind)
{
    if (kind.persons()) {
        DM->QPessoa.close();
        DM->QPessoa.setSql(personSql(kind.personType));
        DM->QPessoa.open();
        return;
    }
    LookupTableName = kind.lookupTable;
    DM->QTabela.close();
    DM->QTabela.setSql(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(kind.lookupTable, kind.descriptionField));
    DM->QTabela.open();
}

QString recordKeyForCode(const RecordKind &kind, qint64 code)
{
    db::Query &list = listOf(kind);
    if (!list.locateExact(kind.codeField(), QString::number(code)))
        throw std::runtime_error(QStringLiteral("no record with %1 = %2 in the list of %3")
                                     .arg(kind.codeField())
                                     .arg(code)
                                     .arg(kind.name)
                                     .toStdString());
    const db::Field description = list.fieldByName(kind.descriptionField);
    return RecordKey(list.fieldByName(kind.codeField()).asInteger(), description.asString());
}

QStringList firstRecordKeys(const RecordKind &kind, qint64 principalCode, int n)
{
    db::Query &list = listOf(kind);
    QStringList keys;
    for (list.first(); !list.eof() && keys.size() < n; list.next()) {
        const int code = list.fieldByName(kind.codeField()).asInteger();
        if (code != principalCode)
            keys << RecordKey(code, list.fieldByName(kind.descriptionField).asString());
    }
    if (keys.size() < n)
        throw std::runtime_error(QStringLiteral("the list of %1 has only %2 records besides the principal")
                                     .arg(kind.name)
                                     .arg(keys.size())
                                     .toStdString());
    return keys;
}
