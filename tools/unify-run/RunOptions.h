#pragma once
// The command line of unify-run and the names it gives the six kinds of record.

#include "engine/catalog/Kinds.h"

#include <QString>
#include <QStringList>

#include <optional>

/// The kind of that command-line name (persons, companies, media, nationalities, products,
/// professions), or nullptr.
const KindOfRecord *findRecordKind(const QString &name);
/// The command-line name of a kind.
QString runKindName(const KindOfRecord &kind);

/// What one run of unify-run is asked to do.
struct RunOptions {
    QString windowsDir;
    QString logDir;
    const KindOfRecord *kind = nullptr;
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
