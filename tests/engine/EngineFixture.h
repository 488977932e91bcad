#pragma once
// What the engine tests share: a progress that records what a run reports, the kinds of record,
// the seed's operator, the program's own connection to a fixture database (what the engine's
// requests run on, with no window and no data module), and a connected data module for the
// tests that browse through it.

#include "engine/catalog/Kinds.h"
#include "engine/catalog/MergeStatements.h"
#include "engine/run/Request.h"
#include "engine/text/Formats.h"
#include "engine/text/TextRules.h"

#include "Dados.h"
#include "DataAccess.h"
#include "Statements.h"
#include "TestDatabase.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

/// A progress that keeps every call, and can act when the progress changes (to disturb a run).
class TestGauge : public RunProgress {
public:
    QStringList calls;
    std::function<void(int)> onProgress;

    void setProgress(int value) override
    {
        m_progress = value;
        calls.append(QStringLiteral("progress %1").arg(value));
        if (onProgress)
            onProgress(value);
    }
    void setMaxValue(int value) override
    {
        m_max = value;
        calls.append(QStringLiteral("max %1").arg(value));
    }
    int progress() const { return m_progress; }
    int maxValue() const { return m_max; }

private:
    int m_progress = 0;
    int m_max = 100;
};

/// A kind of record as the table chooser offers it: the catalogue's entry.
using Kind = KindOfRecord;
/// The six kinds, indexed by the chooser's item index (the catalogue itself).
const QList<Kind> &kinds();

/// The seed's operator as a confirmation records it: code seed::OperatorCode, named MARIA.
Operator seedOperator();

/// Loads a kind into the data module as a change of the table chooser does (list, history
/// filter).
void selectKind(const Kind &kind);

/// Sets the process-wide state that start-up leaves, for one test: the start state of
/// resetEngineState(), with the clock stopped at `clock`. endProcessState() gives the start
/// state back, the real clock included.
void resetProcessState(const QDateTime &clock);
void endProcessState();

/// The program's own connection to the database of the settings the fixture wrote (kepo.ini and
/// unificacao.ini): the location and the credentials the data module would use, and nothing of
/// the data module. Reads the settings (ServerName, DatabasePath) first.
class EngineConnection {
public:
    EngineConnection();
    ~EngineConnection();
    EngineConnection(const EngineConnection &) = delete;
    EngineConnection &operator=(const EngineConnection &) = delete;

    db::Connection &connection() { return *m_connection; }
    operator db::Connection &() { return *m_connection; }

private:
    std::unique_ptr<db::Connection> m_connection;
};

/// Creates the data module over the fixture (as start-up does); deletes it at scope exit.
class DataModuleScope {
public:
    DataModuleScope();
    ~DataModuleScope();
    DataModuleScope(const DataModuleScope &) = delete;
    DataModuleScope &operator=(const DataModuleScope &) = delete;
};

/// A unification as the window runs it around the engine, on the data module: the browsing
/// transaction ended, the request, then the kind's list, the operators and the history opened
/// again.
Outcome UnifyAsTheWindowDoes(const Kind &kind, const QString &principal, const QStringList &duplicates,
                             RunProgress *progress = nullptr);
