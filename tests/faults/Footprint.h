#pragma once
// What a unification of persons leaves in a host database, and whether a run left all of it,
// none of it, or something in between.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

/// Runs a query on the database under test (a fresh attachment that sees only committed data).
using RowsFunction = std::function<QList<QVariantList>(const QString &sql)>;

/// The parts of the database one unification of persons touches.
struct Footprint {
    /// "TABLE.COLUMN principal" and "TABLE.COLUMN duplicates" -> rows holding those codes.
    QMap<QString, qint64> references;
    qint64 duplicatesLeft = 0;       ///< PESSOA rows of the duplicates
    QStringList historyLogs;         ///< UNI_LOG of every UNIFICACAO row (empty: no table)
    QStringList reportFiles;         ///< names in the report directory
    QStringList hiddenFiles;         ///< hidden names there (reports still pending)
};

/// Reads the footprint of principal + duplicates (persons) from the database and the report directory.
Footprint readFootprint(const RowsFunction &rows, const QString &logDir, int principal,
                        const QList<int> &duplicates);

/// How a run ended, as seen in the database and the report directory.
enum class RunOutcome { Nothing, Everything, Partial };

/// Compares the footprints before and after a run; explains a partial outcome in why.
RunOutcome classifyRun(const Footprint &before, const Footprint &after, const QString &logDir, QString &why);
QString outcomeName(RunOutcome outcome);
