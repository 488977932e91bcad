// The statement sets that move a duplicate's references over to the principal and then delete
// the duplicate. The three sets differ in letter case and quoting; each text is kept exactly
// as it stands here. Columns the installation has a set move as well ([REFERENCIAS] MOVER)
// are updates of the set's own shape after its last update; without them a set is unchanged.

#include "engine/run/Funcoes.h"
#include "engine/catalog/Kinds.h"
#include "engine/references/References.h"

#include <cassert>
#include <iterator>

namespace {

struct UpdateText {
    const char *table;   ///< the table the optional updates are asked about; null for the fixed ones
    const char *first;
    const char *second;
};

// The person updates, in their order; the three optional tables follow them.
constexpr UpdateText PersonUpdates[] = {
    {nullptr, "update PESHOSP set pes_codigo = ", " where pes_codigo = "},
    {nullptr, "update CONTA set pes_codfat = ", " where pes_codfat = "},
    {nullptr, "update CONTA set pes_codage = ", " where pes_codage = "},
    {nullptr, "update RESERVA set pes_codigo = ", " where pes_codigo = "},
    {nullptr, "update RESERVA set pes_codfat = ", " where pes_codfat = "},
    {nullptr, "update RESERVA set pes_codage = ", " where pes_codage = "},
    {nullptr, "update LANCCON set pes_codigo = ", " where pes_codigo = "},
    {nullptr, "update LANCMES set pes_codigo = ", " where pes_codigo = "},
    {nullptr, "update ESTTRANSF set pes_codigo = ", " where pes_codigo = "},
    {nullptr, "update NOTAFISC set pes_codder = ", " where pes_codder = "},
    {nullptr, "update NOTAFISC set pes_codigo = ", " where pes_codigo = "},
    {nullptr, "update BANCO set pes_codigo = ", " where pes_codigo = "},
    {nullptr, "update COMANDA set pes_codori = ", " where pes_codori = "},
    {nullptr, "update COMANDA set pes_codtra = ", " where pes_codtra = "},
    {nullptr, "update SEQCOMAN set pes_codigo = ", " where pes_codigo = "},
    {nullptr, "update GRUPO set pes_codigo = ", " where pes_codigo = "},
    {"CTRCTP", "update CTRCTP set pes_codigo = ", " where pes_codigo = "},
    {"CTRCTP2", "update CTRCTP2 set pes_codigo = ", " where pes_codigo = "},
    {"BOLETO", "update BOLETO set pes_codigo = ", " where pes_codigo = "},
};

constexpr const char *PersonDeletes[] = {
    "delete from COMISPES where pes_codigo = ",
    "delete from OBPESSOA where pes_codigo = ",
    "delete from PESSOA where pes_codigo = ",
};

/// A product statement: a delete (second is null) or an update.
struct ProductText {
    const char *first;
    const char *second;
};

constexpr ProductText ProductStatements[] = {
    {"DELETE FROM ESTMOVIM WHERE PSV_CODIGO = ", nullptr},
    {"DELETE FROM STPROSER WHERE PSV_CODIGO = ", nullptr},
    {"DELETE FROM LANCDISC WHERE PSV_CODIGO = ", nullptr},
    {"DELETE FROM ESTITEM WHERE PSV_CODIGO = ", nullptr},
    {"DELETE FROM ESTOQUE WHERE PSV_CODIGO = ", nullptr},
    {"UPDATE SETOR SET PSV_CODIGO = ", " WHERE PSV_CODIGO = "},
    {"UPDATE CFGLCAAU SET PSV_CODIGO = ", " WHERE PSV_CODIGO = "},
    {"UPDATE LANCAUTO SET PSV_CODIGO = ", " WHERE PSV_CODIGO = "},
    {"UPDATE LANCMES SET PSV_CODIGO = ", " WHERE PSV_CODIGO = "},
    {"UPDATE LANCCON SET PSV_CODIGO = ", " WHERE PSV_CODIGO = "},
    {"DELETE FROM FICHATEC WHERE PSV_CODORI = ", nullptr},
    {"DELETE FROM FICHATEC WHERE PSV_CODFTC = ", nullptr},
    {"DELETE FROM PRODSERV WHERE PSV_CODIGO = ", nullptr},
};

QString update(const char *first, qint32 principal, const char *second, qint32 duplicate)
{
    return QLatin1String(first) + QString::number(principal) + QLatin1String(second)
        + QString::number(duplicate) + u';';
}

QString remove(const char *text, qint32 duplicate)
{
    return QLatin1String(text) + QString::number(duplicate) + u';';
}

/// A code as a moved column takes it: in apostrophes for a text column, whose other rows may
/// hold text that is no number at all.
QString codeFor(const MovedColumn &move, qint32 code)
{
    const QString number = QString::number(code);
    return move.text ? u'\'' + number + u'\'' : number;
}

/// The person set's shape: lower-case keywords and column, the table as the settings write it.
QString personMove(const MovedColumn &move, qint32 principal, qint32 duplicate)
{
    const QString column = move.column.toLower();
    return QStringLiteral("update ") + move.table + QStringLiteral(" set ") + column + QStringLiteral(" = ")
        + codeFor(move, principal) + QStringLiteral(" where ") + column + QStringLiteral(" = ")
        + codeFor(move, duplicate) + u';';
}

/// The product set's shape: everything in upper case.
QString productMove(const MovedColumn &move, qint32 principal, qint32 duplicate)
{
    const QString column = move.column.toUpper();
    return QStringLiteral("UPDATE ") + move.table.toUpper() + QStringLiteral(" SET ") + column
        + QStringLiteral(" = ") + codeFor(move, principal) + QStringLiteral(" WHERE ") + column
        + QStringLiteral(" = ") + codeFor(move, duplicate) + u';';
}

/// The lookup set's shape: lower-case keywords, upper-case column, both codes in apostrophes.
QString lookupMove(const MovedColumn &move, qint32 principal, qint32 duplicate)
{
    const QString column = move.column.toUpper() + QStringLiteral(" = ");
    return QStringLiteral("update ") + move.table + QStringLiteral(" set ") + column + u'\''
        + QString::number(principal) + QStringLiteral("' where ") + column + u'\'' + QString::number(duplicate)
        + QStringLiteral("';");
}

/// Index of the product set's last update: the moved columns follow it.
constexpr std::size_t lastProductUpdate()
{
    std::size_t last = 0;
    for (std::size_t i = 0; i < std::size(ProductStatements); ++i)
        if (ProductStatements[i].second)
            last = i;
    return last;
}

} // namespace

StatementList BuildPersonMergeStatements(qint32 principal, qint32 duplicate)
{
    return BuildPersonMergeStatements(principal, duplicate, ConfiguredMoves(*KindOfChoice(0)));
}

StatementList BuildPersonMergeStatements(qint32 principal, qint32 duplicate, const QList<MovedColumn> &moves)
{
    assert(DM);
    StatementList statements;
    for (const UpdateText &u : PersonUpdates) {
        // Older installations lack some of these tables; the question is asked at every build
        // because a table may be created or dropped while the program runs.
        if (u.table && !TableExists(DM->BD, QLatin1String(u.table)))
            continue;
        statements.append(update(u.first, principal, u.second, duplicate));
    }
    for (const MovedColumn &move : moves)
        statements.append(personMove(move, principal, duplicate));
    for (const char *d : PersonDeletes)
        statements.append(remove(d, duplicate));
    return statements;
}

StatementList BuildProductMergeStatements(qint32 principal, qint32 duplicate)
{
    return BuildProductMergeStatements(principal, duplicate, ConfiguredMoves(*KindOfChoice(4)));
}

StatementList BuildProductMergeStatements(qint32 principal, qint32 duplicate, const QList<MovedColumn> &moves)
{
    StatementList statements;
    for (std::size_t i = 0; i < std::size(ProductStatements); ++i) {
        const ProductText &p = ProductStatements[i];
        statements.append(p.second ? update(p.first, principal, p.second, duplicate) : remove(p.first, duplicate));
        if (i == lastProductUpdate())
            for (const MovedColumn &move : moves)
                statements.append(productMove(move, principal, duplicate));
    }
    return statements;
}

StatementList BuildLookupMergeStatements(const QString &tableName, qint32 principal, qint32 duplicate)
{
    Workspace *workspace = CurrentWorkspace();
    assert(workspace);
    // Moved columns belong to the kind whose records live in the table; a table no lookup kind
    // lives in has none.
    const KindOfRecord *kind = KindOfTable(tableName);
    const QList<MovedColumn> moves = kind && kind->statementSet == StatementSetKind::Lookup
        ? ConfiguredMoves(*kind) : QList<MovedColumn>();
    return BuildLookupMergeStatements(tableName, workspace->descriptionField().left(3), principal, duplicate, moves);
}

StatementList BuildLookupMergeStatements(const QString &tableName, const QString &columnPrefix, qint32 principal,
                                         qint32 duplicate, const QList<MovedColumn> &moves)
{
    const QString column = columnPrefix + QStringLiteral("_CODIGO = ");
    const QString p = u'\'' + QString::number(principal) + u'\'';
    const QString d = u'\'' + QString::number(duplicate) + u'\'';
    StatementList statements;
    statements.append(QStringLiteral("update pessoa set ") + column + p + QStringLiteral(" where ") + column + d + u';');
    // Only nationalities and professions are also named by the configuration row.
    if (tableName == QLatin1String("NACIONAL") || tableName == QLatin1String("PROFISS"))
        statements.append(QStringLiteral("update CFG set ") + column + p + QStringLiteral(" where ") + column + d + u';');
    for (const MovedColumn &move : moves)
        statements.append(lookupMove(move, principal, duplicate));
    statements.append(QStringLiteral("delete from ") + tableName + QStringLiteral(" where ") + column + d + u';');
    return statements;
}
