#include "EngineFixture.h"

#include "EngineState.h"
#include "HostData.h"
#include "Settings.h"

const QList<Kind> &kinds()
{
    return KindsOfRecord();
}

void selectKind(TestWorkspace &workspace, const Kind &kind)
{
    workspace.choice = kind.choice;
    workspace.choiceText = kind.choiceText;
    workspace.field = kind.descriptionField;
    workspace.persons = kind.persons();
    ShowKind(*DM, kind);
}

void resetProcessState(const QDateTime &clock)
{
    resetEngineState();
    SetClockForTesting([clock] { return clock; });
    OperatorCode = QString::number(seed::OperatorCode);
    OperatorName = QStringLiteral("MARIA");
}

void endProcessState()
{
    resetEngineState();
}

DataModuleScope::DataModuleScope(Workspace &workspace)
{
    SetCurrentWorkspace(&workspace);
    LoadSettings();
    DM = new TDM;
    DM->DataModuleCreate();
}

DataModuleScope::~DataModuleScope()
{
    delete DM;
    DM = nullptr;
    SetCurrentWorkspace(nullptr);
}
