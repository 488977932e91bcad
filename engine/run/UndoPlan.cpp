// An undo's plan: the journal read back and checked.

#include "engine/run/UndoPlan.h"

#include "engine/run/HistoryRow.h"
#include "engine/run/TableShape.h"

#include "RawStatement.h"

#include <algorithm>

// Checks run in order, and the first two return at once with a single reason. Past them, reasons
// pile up instead: a missing history row, an unknown principal and each taken duplicate code are
// all listed together, so the operator sees every obstacle at once. A plan whose reasons are empty
// is the only kind RestoreJournal gets to act on.
UndoPlan PlanUndo(db::Transaction &transaction, const JournalHeader &header)
{
    UndoPlan plan;
    plan.header = header;
    if (header.type != QLatin1Char(journal::Unification)) {
        plan.reasons << QStringLiteral("Esta linha do histórico é a de um desfazimento, que não se desfaz.");
        return plan;
    }
    if (header.state == QLatin1Char(journal::Undone)) {
        plan.reasons << QStringLiteral("Esta unificação já foi desfeita.");
        return plan;
    }
    // A missing history row adds its reason, but the journal is still read, so an incomplete
    // journal is reported too.
    if (const auto log = HistoryLogOf(transaction, header.date, header.time, header.letter, header.digest))
        plan.runLog = *log;
    else
        plan.reasons << QStringLiteral("A linha do histórico desta unificação não foi encontrada.");

    // Shared because UndoPlan holds the list as shared const, so copies of a plan share one list
    // of decoded rows. It is filled through this non-const pointer first.
    auto items = std::make_shared<QList<UndoPlan::Item>>();
    // Both names are needed by the principal's count below; without either, the journal counts as
    // incomplete.
    bool complete = !header.recordTable.isEmpty() && !header.codeColumn.isEmpty();
    for (const JournalItem &stored : ReadJournalItems(transaction, header.id)) {
        UndoPlan::Item item;
        item.order = stored.order;
        item.duplicate = stored.duplicate;
        item.action = stored.action;
        item.table = stored.table;
        item.column = stored.column;
        item.value = stored.value;
        item.key = stored.key;
        try {
            // An item that does not decode is still appended, so the "legíveis" count below counts
            // it.
            item.data = DecodeJournalRows(stored.data);
        } catch (const JournalError &) {
            complete = false;
        }
        const bool moved = item.action == journal::Moved;
        // Orders must run 1, 2, 3… with no gap: the third item read must carry order 3. Its
        // decoded rows must match the stored row count. A moved item needs a column, a value and
        // at least two data columns, and any other action must be Deleted or Record.
        if (item.order != items->size() + 1 || static_cast<qint64>(item.data.rows.size()) != stored.rowCount
            || (moved && (item.column.isEmpty() || item.value.isEmpty() || item.data.columns.size() < 2))
            || (!moved && item.action != journal::Deleted && item.action != journal::Record))
            complete = false;
        items->append(item);
    }
    // For example, six items in the header but five read gives "5 de 6". The plan keeps no items
    // then.
    if (!complete || items->size() != header.items) {
        plan.reasons << QStringLiteral("O diário desta unificação está incompleto (%1 de %2 itens legíveis).")
                            .arg(items->size())
                            .arg(header.items);
        return plan;
    }
    plan.items = items;

    // Both names are quoted, so they match the catalogue's spelling exactly.
    db::RawStatement principal(transaction, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?")
                                                .arg(QuotedName(header.recordTable), QuotedName(header.codeColumn)));
    const auto count = principal.fetchAll({db::RawParameter::bigInt(header.principal)});
    // The count is read through the column's reported type.
    if (db::IntegerOf(principal.columns().at(0).type, count.at(0).at(0)) == 0)
        plan.reasons << QStringLiteral("O registro principal (código %1) não existe mais em %2.")
                            .arg(header.principal)
                            .arg(header.recordTable);

    // A duplicate's code given to another record since is seen before anything is asked.
    for (const UndoPlan::Item &item : *items) {
        if (item.action != journal::Record)
            continue;
        TableShape shape;
        try {
            // A table that cannot be read becomes one reason, and the other Record items are still
            // checked.
            shape = ReadTableShape(transaction, item.table);
        } catch (const JournalError &e) {
            plan.reasons << e.message();
            continue;
        }
        const QList<int> key = JournalColumnPositions(item.data, shape.primaryKey);
        // Without a primary key, or with a key column absent from the journaled rows, no lookup
        // can be made and the table is not checked.
        if (shape.primaryKey.isEmpty() || key.contains(-1))
            continue;
        KeyLookup lookup(transaction, item.table, shape.primaryKey, key);
        for (const db::RawRow &row : item.data.rows)
            if (lookup.taken(item.data, row))
                plan.reasons << QStringLiteral("O código da duplicidade (%1) já é usado por outro registro em %2.")
                                    .arg(DescribeJournalRow(item.data, row, key), item.table);
    }

    // What goes back where, in the order the undo puts it back.
    for (auto it = items->crbegin(); it != items->crend(); ++it) {
        // Walking the items from last to first lists each table where it first appears in that
        // order. Items A moved, B deleted, A record give A then B, with A's moved and reinserted
        // rows summed into one entry.
        auto t = std::find_if(plan.tables.begin(), plan.tables.end(),
                              [&](const RestoredRows &r) { return r.table == it->table; });
        if (t == plan.tables.end()) {
            plan.tables.append({it->table, 0, 0});
            t = plan.tables.end() - 1;
        }
        // Record and Deleted rows both count as reinserted, and Moved rows as given back.
        const auto n = static_cast<qint64>(it->data.rows.size());
        if (it->action == journal::Moved)
            t->movedBack += n;
        else
            t->reinserted += n;
    }
    return plan;
}
