#pragma once
// The six kinds of record the table chooser offers, in one catalogue: what the chooser shows,
// where the records live, how they are listed, which letter their history carries and which
// statement set merges them.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TDM;
namespace db {
class Query;
}

/// Which statement set merges the records of a kind.
enum class StatementSetKind { Person, Product, Lookup };

/// One entry of the table chooser.
struct KindOfRecord {
    int choice;               ///< item index of the chooser, 0..5
    QString choiceText;       ///< item text of the chooser
    QString name;             ///< short name for command lines: pessoa, empresa, midia, ...
    QString table;            ///< host table of the records
    QString codeField;        ///< code column of that table
    QString descriptionField; ///< description column (the grid's third column)
    QChar historyLetter;      ///< UNI_TABELA of its history rows: the choice text's first character
    QString personType;       ///< PES_TIPO of persons ('1') and companies ('0'); empty otherwise
    StatementSetKind statementSet;

    bool persons() const { return statementSet == StatementSetKind::Person; }
    /// The SELECT that lists the records in the grid, as one line.
    QString listSql() const;
    /// The history filter of the kind: UNI_TABELA = 'letter'.
    QString historyFilter() const;
    /// Whether a column's name follows the host schema's naming of a reference to this kind:
    /// the code column's own name, or for persons and products the code column's prefix with a
    /// suffix of its own (PES_COD..., PSV_COD...). Letter case counts: catalogue names are
    /// upper case.
    bool namesReference(const QString &column) const;
};

/// The six kinds in the chooser's order.
const QList<KindOfRecord> &KindsOfRecord();
/// The chooser's six texts, in its order.
QStringList ChooserTexts();
/// The kind of a chooser index, or nullptr outside 0..5.
const KindOfRecord *KindOfChoice(int choice);
/// The kind of a short name (pessoa, empresa, ...), or nullptr.
const KindOfRecord *KindOfName(const QString &name);
/// The kind whose records are in that host table (letter case ignored); persons give the
/// clients' entry. nullptr when no kind lives there.
const KindOfRecord *KindOfTable(const QString &table);

/// What a caller does around the loading of a kind's list; either step may be left empty.
struct ShowKindSteps {
    /// Runs once the list is closed and holds the kind's SQL, before it opens: the after-scroll
    /// handler that the opening runs reads what is set here (the window's description column).
    std::function<void()> beforeOpen;
    /// Runs once the list is open, before the history filter changes.
    std::function<void()> afterOpen;
};

/// The data module's list of a kind's records: QPessoa for persons, QTabela otherwise.
db::Query &ListOfKind(TDM &dm, const KindOfRecord &kind);
/// Loads a kind into the data module as a change of the table chooser does: the kind's list
/// closed, given its SQL and opened, then the history filtered on the kind's letter. A database error stops it where
/// it happens: a list that cannot open leaves the history filter as it was.
void ShowKind(TDM &dm, const KindOfRecord &kind, const ShowKindSteps &steps = {});
