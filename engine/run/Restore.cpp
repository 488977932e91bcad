// Undoing a unification's journal: the deleted rows inserted again, the duplicate's own record
// before the rows that name it, and every moved row given back to the duplicate.

#include "engine/run/Restore.h"

#include "engine/run/TableShape.h"

#include "DataAccess.h"
#include "RawStatement.h"

#include <map>
#include <optional>

namespace {

/// Rows moved back by one statement when their key is a single column.
constexpr std::size_t MoveBackBatch = 100;

/// Puts back the rows one delete statement removed.
void reinsert(db::Transaction &transaction, const UndoPlan::Item &item, QStringList &reasons)
{
    const JournalRows &rows = item.data;
    TableShape shape;
    try {
        shape = ReadTableShape(transaction, item.table);
    } catch (const JournalError &e) {
        reasons << e.message();
        return;
    }
    const QList<int> key = JournalColumnPositions(rows, shape.primaryKey);
    const bool keyKnown = !shape.primaryKey.isEmpty() && !key.contains(-1);
    QStringList names;
    QStringList marks;
    for (const JournalColumn &c : rows.columns) {
        names << QuotedName(c.name);
        marks << QStringLiteral("?");
    }
    std::unique_ptr<db::RawStatement> insert;
    try {
        insert = std::make_unique<db::RawStatement>(
            transaction, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                             .arg(QuotedName(item.table), names.join(QStringLiteral(", ")),
                                  marks.join(QStringLiteral(", "))));
    } catch (const db::DbError &e) {
        reasons << QStringLiteral("As linhas excluídas de %1 não podem voltar: %2").arg(item.table, e.message());
        return;
    }
    std::optional<KeyLookup> lookup;
    if (keyKnown)
        lookup.emplace(transaction, item.table, shape.primaryKey, key);
    for (const db::RawRow &row : rows.rows) {
        const QString named = keyKnown ? DescribeJournalRow(rows, row, key) : DescribeJournalRow(rows, row, {0});
        if (lookup && lookup->taken(rows, row)) {
            if (item.action == journal::Record)
                reasons << QStringLiteral("O código da duplicidade (%1) já é usado por outro registro em %2.")
                               .arg(named, item.table);
            else
                reasons << QStringLiteral("A linha de %1 com %2 já existe de novo: a chave foi usada por outra linha.")
                               .arg(item.table, named);
            continue;
        }
        std::vector<db::RawParameter> parameters;
        for (std::size_t i = 0; i < rows.columns.size(); ++i)
            parameters.push_back({rows.columns[i].type, row[i]});
        try {
            insert->execute(parameters);
        } catch (const db::DbError &e) {
            // The server undoes the failed statement alone; the undo goes on to list the rest.
            reasons << QStringLiteral("A linha de %1 com %2 não pôde voltar: %3").arg(item.table, named, e.message());
        }
    }
}

/// Gives the rows one update statement moved back to the duplicate.
void moveBack(db::Transaction &transaction, const UndoPlan::Item &item, QStringList &reasons)
{
    const JournalRows &rows = item.data;
    const int old = static_cast<int>(rows.columns.size()) - 1;
    // The identity without the moved column, which now holds the principal's code.
    QList<int> identity;
    for (int i = 0; i < old; ++i)
        if (rows.columns[static_cast<std::size_t>(i)].name != item.column)
            identity << i;
    const QString table = QuotedName(item.table);
    const QString column = QuotedName(item.column);
    const QString comparison = item.key == journal::ByPrimaryKey ? QStringLiteral(" = ?")
                                                                 : QStringLiteral(" IS NOT DISTINCT FROM ?");
    QStringList where;
    for (int i : identity)
        where << QuotedName(rows.columns[static_cast<std::size_t>(i)].name) + comparison;
    where << column + QStringLiteral(" = ") + item.value;
    const QString condition = where.join(QStringLiteral(" AND "));

    if (item.key == journal::ByPrimaryKey) {
        db::RawStatement update(transaction,
                                QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3").arg(table, column, condition));
        const auto one = [&](const db::RawRow &row) {
            std::vector<db::RawParameter> parameters{JournalParameter(rows, row, old)};
            for (int i : identity)
                parameters.push_back(JournalParameter(rows, row, i));
            if (update.execute(parameters) == 1)
                return;
            // Tell a row that is gone from one that names someone else now.
            QStringList byKey;
            std::vector<db::RawParameter> keyValues;
            for (int i : identity) {
                byKey << QuotedName(rows.columns[static_cast<std::size_t>(i)].name) + QStringLiteral(" = ?");
                keyValues.push_back(JournalParameter(rows, row, i));
            }
            const QString named = DescribeJournalRow(rows, row, identity);
            db::RawStatement now(transaction, QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                                  .arg(column, table, byKey.join(QStringLiteral(" AND "))));
            const auto found = now.fetchAll(keyValues);
            if (found.empty())
                reasons << QStringLiteral("A linha de %1 com %2 não existe mais.").arg(item.table, named);
            else
                reasons << QStringLiteral("A linha de %1 com %2 não aponta mais para o principal em %3 (agora: %4).")
                               .arg(item.table, named, item.column,
                                    db::DisplayText(now.columns().at(0).type, found.front().at(0)));
        };
        if (identity.size() != 1 || rows.rows.size() < MoveBackBatch) {
            for (const db::RawRow &row : rows.rows)
                one(row);
            return;
        }
        // A key of one column: the rows that had the same old value go back a batch at a time;
        // a batch that does not move all of its rows is done again row by row, to say which.
        const int key = identity.first();
        std::map<QByteArray, std::vector<const db::RawRow *>> byOld;
        for (const db::RawRow &row : rows.rows) {
            if (row[static_cast<std::size_t>(old)].null)
                one(row);
            else
                byOld[row[static_cast<std::size_t>(old)].bytes].push_back(&row);
        }
        const QString marks = QStringList(MoveBackBatch, QStringLiteral("?")).join(QStringLiteral(", "));
        db::RawStatement batch(transaction, QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = %3 AND %4 IN (%5)")
                                                .arg(table, column, item.value,
                                                     QuotedName(rows.columns[static_cast<std::size_t>(key)].name),
                                                     marks));
        // A batch that falls short is taken back to its savepoint, so that each of its rows
        // meets the statement as the run left it.
        db::RawStatement mark(transaction, QStringLiteral("SAVEPOINT UNIDESFAZ_LOTE"));
        db::RawStatement release(transaction, QStringLiteral("RELEASE SAVEPOINT UNIDESFAZ_LOTE"));
        db::RawStatement back(transaction, QStringLiteral("ROLLBACK TO SAVEPOINT UNIDESFAZ_LOTE"));
        for (const auto &[value, group] : byOld) {
            std::size_t at = 0;
            for (; at + MoveBackBatch <= group.size(); at += MoveBackBatch) {
                std::vector<db::RawParameter> parameters{JournalParameter(rows, *group[at], old)};
                for (std::size_t i = at; i < at + MoveBackBatch; ++i)
                    parameters.push_back(JournalParameter(rows, *group[i], key));
                mark.execute();
                if (batch.execute(parameters) == MoveBackBatch) {
                    release.execute();
                    continue;
                }
                back.execute();
                release.execute();
                for (std::size_t i = at; i < at + MoveBackBatch; ++i)
                    one(*group[i]);
            }
            for (; at < group.size(); ++at)
                one(*group[at]);
        }
        return;
    }

    // Without a primary key, rows equal in every column are told apart by their number only:
    // that many of them go back.
    std::vector<std::pair<const db::RawRow *, qint64>> groups;
    for (const db::RawRow &row : rows.rows) {
        auto same = std::find_if(groups.begin(), groups.end(), [&](const auto &g) {
            for (int i : identity)
                if (!((*g.first)[static_cast<std::size_t>(i)] == row[static_cast<std::size_t>(i)]))
                    return false;
            return (*g.first)[static_cast<std::size_t>(old)] == row[static_cast<std::size_t>(old)];
        });
        if (same == groups.end())
            groups.emplace_back(&row, 1);
        else
            ++same->second;
    }
    for (const auto &[row, count] : groups) {
        db::RawStatement update(transaction, QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 ROWS %4")
                                                 .arg(table, column, condition)
                                                 .arg(count));
        std::vector<db::RawParameter> parameters{JournalParameter(rows, *row, old)};
        for (int i : identity)
            parameters.push_back(JournalParameter(rows, *row, i));
        const quint64 moved = update.execute(parameters);
        if (moved < static_cast<quint64>(count))
            reasons << QStringLiteral("%1 linha(s) de %2 com %3 não existe(m) mais com o principal em %4.")
                           .arg(static_cast<quint64>(count) - moved)
                           .arg(item.table, DescribeJournalRow(rows, *row, identity), item.column);
    }
}

} // namespace

QStringList RestoreJournal(db::Transaction &transaction, const UndoPlan &plan)
{
    if (!plan.reasons.isEmpty() || !plan.items)
        return plan.reasons.isEmpty() ? QStringList{QStringLiteral("O diário desta unificação está incompleto.")}
                                      : plan.reasons;
    QStringList reasons;
    // In reverse: each step finds the rows as the statement it reverses left them, the
    // duplicate's own record (deleted last) comes back before the rows that name it.
    for (auto it = plan.items->crbegin(); it != plan.items->crend(); ++it) {
        if (it->action == journal::Moved)
            moveBack(transaction, *it, reasons);
        else
            reinsert(transaction, *it, reasons);
    }
    return reasons;
}
