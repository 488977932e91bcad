#pragma once
// An undo's plan: a unification's journal read back and checked without changing anything, and
// what the undo will put back, table by table.

#include "engine/run/JournalRows.h"
#include "engine/run/JournalStore.h"
#include "engine/run/Report.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace db {
class Transaction;
}

/// A journal read back and checked, ready to be restored.
struct UndoPlan {
    /// One item of the journal with its rows decoded.
    struct Item {
        int order = 0;
        qint32 duplicate = 0;
        char action = 0;
        QString table;
        QString column;
        QString value;
        char key = 0;
        JournalRows data;
    };

    JournalHeader header;
    QByteArray runLog;          ///< UNI_LOG of the run's history row
    QList<RestoredRows> tables; ///< what the undo puts back, per table, in the order it does
    QStringList reasons;        ///< why it cannot be undone, found without changing anything
    std::shared_ptr<const QList<Item>> items;
};

/// Reads the journal's items and checks what can be checked without changing anything: the
/// journal is a unification's, not undone, complete, tied to its history row, the principal
/// still exists and no duplicate's code is taken again. Read in the transaction.
UndoPlan PlanUndo(db::Transaction &transaction, const JournalHeader &header);
