// The statement sets, each statement a value rendered to its text when it is sent. The three sets
// differ in letter case and quoting; each text comes out exactly as it always has. Columns the
// installation has a set move as well ([REFERENCIAS] MOVER) are updates of the set's own shape
// after its last update; without them a set is unchanged.

#include "engine/catalog/MergeStatements.h"

#include "Statements.h"

#include <iterator>

namespace {

/// A fixed statement of a set: what it does, its table and its column as the set names them.
struct Fixed {
    StatementAction action;
    const char *table;
    const char *column;
    /// For the person updates of tables older installations lack: asked about at every build.
    bool optional = false;
};

constexpr StatementAction Move = StatementAction::Move;
constexpr StatementAction Rows = StatementAction::DeleteRows;
constexpr StatementAction Record = StatementAction::DeleteRecord;

// The person updates, in their order, the three optional tables last.
constexpr Fixed PersonUpdates[] = {
    {Move, "PESHOSP", "pes_codigo"},   {Move, "CONTA", "pes_codfat"},    {Move, "CONTA", "pes_codage"},
    {Move, "RESERVA", "pes_codigo"},   {Move, "RESERVA", "pes_codfat"},  {Move, "RESERVA", "pes_codage"},
    {Move, "LANCCON", "pes_codigo"},   {Move, "LANCMES", "pes_codigo"},  {Move, "ESTTRANSF", "pes_codigo"},
    {Move, "NOTAFISC", "pes_codder"},  {Move, "NOTAFISC", "pes_codigo"}, {Move, "BANCO", "pes_codigo"},
    {Move, "COMANDA", "pes_codori"},   {Move, "COMANDA", "pes_codtra"},  {Move, "SEQCOMAN", "pes_codigo"},
    {Move, "GRUPO", "pes_codigo"},     {Move, "CTRCTP", "pes_codigo", true},
    {Move, "CTRCTP2", "pes_codigo", true}, {Move, "BOLETO", "pes_codigo", true},
};

constexpr Fixed PersonDeletes[] = {
    {Rows, "COMISPES", "pes_codigo"},
    {Rows, "OBPESSOA", "pes_codigo"},
    {Record, "PESSOA", "pes_codigo"},
};

constexpr Fixed ProductStatements[] = {
    {Rows, "ESTMOVIM", "PSV_CODIGO"}, {Rows, "STPROSER", "PSV_CODIGO"}, {Rows, "LANCDISC", "PSV_CODIGO"},
    {Rows, "ESTITEM", "PSV_CODIGO"},  {Rows, "ESTOQUE", "PSV_CODIGO"},  {Move, "SETOR", "PSV_CODIGO"},
    {Move, "CFGLCAAU", "PSV_CODIGO"}, {Move, "LANCAUTO", "PSV_CODIGO"}, {Move, "LANCMES", "PSV_CODIGO"},
    {Move, "LANCCON", "PSV_CODIGO"},  {Rows, "FICHATEC", "PSV_CODORI"}, {Rows, "FICHATEC", "PSV_CODFTC"},
    {Record, "PRODSERV", "PSV_CODIGO"},
};

/// Index of the product set's last update: the moved columns follow it.
constexpr std::size_t lastProductUpdate()
{
    std::size_t last = 0;
    for (std::size_t i = 0; i < std::size(ProductStatements); ++i)
        if (ProductStatements[i].action == Move)
            last = i;
    return last;
}

MergeStatement statement(StatementSetKind set, const Fixed &fixed, qint32 principal, qint32 duplicate)
{
    return {set, fixed.action, QLatin1String(fixed.table), QLatin1String(fixed.column), principal, duplicate, false};
}

MergeStatement moved(StatementSetKind set, const MovedColumn &move, qint32 principal, qint32 duplicate)
{
    // The lookup set writes every code in apostrophes; the others only a text column's.
    return {set, Move, move.table, move.column, principal, duplicate, set == StatementSetKind::Lookup || move.text};
}

/// The column as the set writes it: lower case in the person set, upper case in the others.
QString writtenColumn(const MergeStatement &s)
{
    return s.set == StatementSetKind::Person ? s.column.toLower() : s.column.toUpper();
}

/// A code as the statement writes it: in decimal, in apostrophes when its codes are quoted.
QString writtenCode(const MergeStatement &s, qint32 code)
{
    const QString number = QString::number(code);
    return s.quotedCodes ? u'\'' + number + u'\'' : number;
}

} // namespace

QString MergeStatement::text() const
{
    const bool upper = set == StatementSetKind::Product;
    const auto keyword = [upper](const char *word) {
        const QString text = QLatin1String(word);
        return upper ? text.toUpper() : text;
    };
    const QString named = upper ? table.toUpper() : table;
    if (update())
        return keyword("update ") + named + keyword(" set ") + writtenColumn(*this) + QStringLiteral(" = ")
            + newValue() + keyword(" where ") + condition() + u';';
    return keyword("delete from ") + named + keyword(" where ") + condition() + u';';
}

QString MergeStatement::serverTable() const
{
    return table.toUpper();
}

QString MergeStatement::serverColumn() const
{
    return column.toUpper();
}

QString MergeStatement::condition() const
{
    return writtenColumn(*this) + QStringLiteral(" = ") + writtenCode(*this, duplicate);
}

QString MergeStatement::newValue() const
{
    return writtenCode(*this, principal);
}

StatementList StatementTexts(const MergeStatements &statements)
{
    StatementList texts;
    for (const MergeStatement &s : statements)
        texts.append(s.text());
    return texts;
}

MergeStatements BuildPersonMergeStatements(db::Connection &connection, qint32 principal, qint32 duplicate,
                                           const QList<MovedColumn> &moves)
{
    constexpr StatementSetKind set = StatementSetKind::Person;
    MergeStatements statements;
    for (const Fixed &u : PersonUpdates) {
        if (u.optional && !TableExists(connection, QLatin1String(u.table)))
            continue;
        statements.append(statement(set, u, principal, duplicate));
    }
    for (const MovedColumn &move : moves)
        statements.append(moved(set, move, principal, duplicate));
    for (const Fixed &d : PersonDeletes)
        statements.append(statement(set, d, principal, duplicate));
    return statements;
}

MergeStatements BuildProductMergeStatements(qint32 principal, qint32 duplicate, const QList<MovedColumn> &moves)
{
    constexpr StatementSetKind set = StatementSetKind::Product;
    MergeStatements statements;
    for (std::size_t i = 0; i < std::size(ProductStatements); ++i) {
        statements.append(statement(set, ProductStatements[i], principal, duplicate));
        if (i == lastProductUpdate())
            for (const MovedColumn &move : moves)
                statements.append(moved(set, move, principal, duplicate));
    }
    return statements;
}

MergeStatements BuildLookupMergeStatements(const QString &tableName, const QString &columnPrefix, qint32 principal,
                                           qint32 duplicate, const QList<MovedColumn> &moves)
{
    constexpr StatementSetKind set = StatementSetKind::Lookup;
    const QString column = columnPrefix + QStringLiteral("_CODIGO");
    MergeStatements statements;
    statements.append({set, Move, QStringLiteral("pessoa"), column, principal, duplicate, true});
    // Only nationalities and professions are also named by the configuration row.
    if (tableName == QLatin1String("NACIONAL") || tableName == QLatin1String("PROFISS"))
        statements.append({set, Move, QStringLiteral("CFG"), column, principal, duplicate, true});
    for (const MovedColumn &move : moves)
        statements.append(moved(set, move, principal, duplicate));
    statements.append({set, Record, tableName, column, principal, duplicate, true});
    return statements;
}

MergeStatements BuildMergeStatements(db::Connection &connection, const KindOfRecord &kind, qint32 principal,
                                     qint32 duplicate, const QList<MovedColumn> &moves)
{
    switch (kind.statementSet) {
    case StatementSetKind::Person:
        return BuildPersonMergeStatements(connection, principal, duplicate, moves);
    case StatementSetKind::Product:
        return BuildProductMergeStatements(principal, duplicate, moves);
    case StatementSetKind::Lookup:
        break;
    }
    return BuildLookupMergeStatements(kind.table, kind.codeField.left(3), principal, duplicate, moves);
}
