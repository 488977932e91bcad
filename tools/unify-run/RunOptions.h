#pragma once
// The command line of unify-run and the six kinds of record it can unify.

#include <QString>
#include <QStringList>

#include <optional>

/// One entry of the table chooser: what the workspace shows for it.
struct RecordKind {
    QString name;             ///< command-line name: persons, companies, media, ...
    int tableChoice;          ///< item index of the chooser
    QString choiceText;       ///< item text of the chooser
    QString descriptionField; ///< field of the grid's third column
    QString lookupTable;      ///< host table of a lookup kind; empty for persons and companies
    QString personType;       ///< PES_TIPO of persons and companies
    bool persons() const { return lookupTable.isEmpty(); }
    /// PES_CODIGO, or the description field's three-letter prefix followed by "_CODIGO".
    QString codeField() const;
};

/// The six kinds in the chooser's order.
const QList<RecordKind> &recordKinds();
/// The kind of that command-line name, or nullptr.
const RecordKind *findRecordKind(const QString &name);

/// What one run of unify-run is asked to do.
struct RunOptions {
    QString windowsDir;
    QString logDir;
    const RecordKind *kind = nullptr;
    /// Keys given as they stand...
    QString principalKey;
    QStringList duplicateKeys;
    /// ...or codes whose keys are read from the list, as the workspace would build them.
    std::optional<qint64> principalCode;
    QList<qint64> duplicateCodes;
    /// Or this many duplicates taken from the list's first rows (the principal left out).
    int anyDuplicates = 0;
    QString operatorCode = QStringLiteral("1");
    QString operatorName = QStringLiteral("ADMINISTRADOR");
    bool progress = false;   ///< print a line at every step of the gauge
    /// Only what the program does when it starts again: connect and settle pending reports.
    bool settleOnly = false;
    /// Tests only: "before-commit" or "after-commit" stops the run there, its report pending,
    /// until a line arrives on standard input (or the process is killed).
    QString pauseAt;
};

/// Reads the arguments (without the program name); on a mistake returns nothing and sets error.
std::optional<RunOptions> parseRunOptions(const QStringList &arguments, QString &error);
/// The usage text.
QString runUsage();
