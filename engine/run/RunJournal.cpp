// The journal a unification writes as it runs.

#include "engine/run/RunJournal.h"

#include "engine/run/JournalRows.h"
#include "engine/run/JournalStore.h"
#include "engine/run/TableShape.h"

#include "DataAccess.h"
#include "RawStatement.h"

#include <QStringList>

#include <map>

// id stays 0 until the header is inserted. items numbers the journaled statements from 1.
// dataBytes sums the encoded row data. recordTable and codeColumn come from the statement that
// deletes the duplicate's record, and finish hands them to the header.
struct RunJournal::Impl {
    db::Transaction *transaction = nullptr;
    qint32 principal = 0;
    qint64 id = 0;
    int items = 0;
    qint64 dataBytes = 0;
    QString recordTable;
    QString codeColumn;
    std::map<QString, TableShape> shapes;
    std::unique_ptr<JournalWriter> writer;

    // Each table's shape is read from the catalogue once per run and then served from the map,
    // even when many statements touch the table.
    const TableShape &shape(const QString &table)
    {
        auto it = shapes.find(table);
        if (it == shapes.end())
            it = shapes.emplace(table, ReadTableShape(*transaction, table)).first;
        return it->second;
    }

    // The header gets its generated id from the writer. Every item needs that id, so the header
    // must come first.
    void writeHeader()
    {
        id = writer->insertHeader(principal);
    }
};

RunJournal::RunJournal(db::Transaction &transaction, qint32 principal) : m_impl(std::make_unique<Impl>())
{
    m_impl->transaction = &transaction;
    m_impl->principal = principal;
    m_impl->writer = std::make_unique<JournalWriter>(transaction);
}

RunJournal::~RunJournal() = default;

qint64 RunJournal::id() const
{
    return m_impl->id;
}

qint64 RunJournal::dataBytes() const
{
    return m_impl->dataBytes;
}

void RunJournal::runSet(const MergeStatements &statements)
{
    for (const MergeStatement &statement : statements)
        run(statement);
}

void RunJournal::run(const MergeStatement &statement)
{
    Impl &d = *m_impl;
    // The header is written lazily on the first statement. finish writes it too when no statement
    // ran, so every run leaves a header.
    if (!d.id)
        d.writeHeader();
    const TableShape &shape = d.shape(statement.serverTable());

    // What the statement will touch, read and locked first: nobody can change or delete these
    // rows before the statement runs, and the count below shows any row that slipped in.
    QStringList columns;
    JournalRows rows;
    char key = journal::ByPrimaryKey;
    // A move journals just enough to find each row again: the primary key, or every plain column
    // when there is none. The moved column is added last so an undo can read its old value from
    // the final position.
    if (statement.update()) {
        if (!shape.primaryKey.isEmpty()) {
            columns = shape.primaryKey;
        } else {
            key = journal::ByAllColumns;
            for (const TableShape::Column &c : shape.columns)
                if (!c.blob && !c.computed)
                    columns << c.name;
        }
        // The moved column's old value comes last.
        columns << statement.serverColumn();
    } else {
        // A delete keeps every stored column, blobs included, so the row can be inserted again
        // whole. Computed columns are left out because the server derives them.
        for (const TableShape::Column &c : shape.columns)
            if (!c.computed)
                columns << c.name;
    }
    QStringList selected;
    for (const QString &c : columns)
        selected << QuotedName(c);
    // WITH LOCK holds the selected rows in this transaction until it ends. No other transaction
    // can change them between this read and the statement below.
    db::RawStatement read(*d.transaction, QStringLiteral("SELECT %1 FROM %2 WHERE %3 WITH LOCK")
                                              .arg(selected.join(QStringLiteral(", ")),
                                                   QuotedName(statement.serverTable()), statement.condition()));
    rows.rows = read.fetchAll();
    for (qsizetype i = 0; i < columns.size(); ++i) {
        QString declared;
        for (const TableShape::Column &c : shape.columns)
            if (c.name == columns.at(i))
                declared = c.declaredType;
        // The declared type is looked up by name in the shape. A column not found there keeps an
        // empty declared type.
        rows.columns.push_back({columns.at(i), declared, read.columns().at(static_cast<std::size_t>(i)).type});
    }

    const QString text = statement.text();
    const quint64 touched = db::ExecuteCounted(*d.transaction, text);
    // Example: the read found 3 rows but the statement changed 4. Some row matched that the
    // journal never saw, so the run stops rather than keep a journal an undo could not fully
    // reverse.
    if (touched != rows.rows.size())
        throw JournalError(QStringLiteral("O comando \"%1\" alterou %2 linhas, e o diário registrou %3.")
                               .arg(text)
                               .arg(touched)
                               .arg(rows.rows.size()));
    // The record table and code column are noted before the empty check, so they reach the header
    // even when the delete touched no row.
    if (statement.action == StatementAction::DeleteRecord) {
        d.recordTable = statement.serverTable();
        d.codeColumn = statement.serverColumn();
    }
    // A statement that touched nothing leaves no item and uses no order number, so item orders
    // have no gaps.
    if (rows.rows.empty())
        return;

    JournalItem item;
    item.order = ++d.items;
    item.duplicate = statement.duplicate;
    item.action = statement.update()                               ? journal::Moved
        : statement.action == StatementAction::DeleteRecord ? journal::Record
                                                             : journal::Deleted;
    item.table = statement.serverTable();
    if (statement.update()) {
        item.column = statement.serverColumn();
        item.value = statement.newValue();
    }
    // Only a move can be keyed by all columns; a delete's item is always marked ByPrimaryKey.
    item.key = statement.update() ? key : journal::ByPrimaryKey;
    item.rowCount = static_cast<qint64>(rows.rows.size());
    item.data = EncodeJournalRows(rows);
    d.writer->insertItem(d.id, item, text);
    d.dataBytes += item.data.size();
}

void RunJournal::finish(const HistoryLink &link, const QString &reportFileName)
{
    Impl &d = *m_impl;
    if (!d.id)
        d.writeHeader();
    d.writer->finishHeader(d.id, link, reportFileName, d.recordTable, d.codeColumn, d.items, d.dataBytes);
}
