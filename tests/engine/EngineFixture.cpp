/*
 * Implements the engine test helpers. The free functions pass through to the catalogue and to DM,
 * and reset the process-wide engine state with a stopped clock. EngineConnection builds a bare
 * connection from the settings alone, while DataModuleScope creates and deletes the global DM.
 * UnifyAsTheWindowDoes needs DM set, so it runs inside a DataModuleScope: it closes the kind's
 * list and commits the browsing transaction before Unify, then reopens the list, operators and
 * history.
 */
#include "EngineFixture.h"

#include "EngineState.h"
#include "HostData.h"

#include "engine/run/Unify.h"
#include "engine/text/Formats.h"

#include "Dados.h"
#include "Settings.h"

const QList<Kind> &kinds()
{
    return KindsOfRecord();
}

Operator seedOperator()
{
    return {QString::number(seed::OperatorCode), QStringLiteral("MARIA")};
}

void selectKind(const Kind &kind)
{
    ShowKind(*DM, kind);
}

void resetProcessState(const QDateTime &clock)
{
    resetEngineState();
    // The clock is captured by value, so every call returns the same moment until endProcessState
    // puts the real clock back.
    SetClockForTesting([clock] { return clock; });
}

void endProcessState()
{
    resetEngineState();
}

EngineConnection::EngineConnection() : m_connection(std::make_unique<db::Connection>())
{
    LoadSettings();
    const OwnSettings own = LoadOwnSettings();
    m_connection->setDatabaseName(BuildDatabaseLocation(ServerName, DatabasePath));
    m_connection->setCredentials(own.databaseUser, own.databasePassword);
}

EngineConnection::~EngineConnection() = default;

DataModuleScope::DataModuleScope()
{
    LoadSettings();
    DM = new TDM;
    DM->DataModuleCreate();
}

DataModuleScope::~DataModuleScope()
{
    delete DM;
    DM = nullptr;
}

Outcome UnifyAsTheWindowDoes(const Kind &kind, const QString &principal, const QStringList &duplicates,
                             RunProgress *progress)
{
    db::Query &list = ListOfKind(*DM, kind);
    list.close();
    if (DM->Transaction.active())
        DM->Transaction.commit();
    const Outcome outcome = Unify(DM->BD, {kind, principal, duplicates, seedOperator()}, progress);
    list.open();
    DM->Usuario.open();
    DM->Unificacao.open();
    return outcome;
}
