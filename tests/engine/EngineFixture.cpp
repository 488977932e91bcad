#include "EngineFixture.h"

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
    SetClockForTesting([clock] { return clock; });
    ShortDateFormat = QStringLiteral("dd/mm/yy");
    LongTimeFormat = QStringLiteral("hh:mm");
    OperatorCode = QString::number(seed::OperatorCode);
    OperatorName = QStringLiteral("MARIA");
    LookupTableName.clear();
}

void endProcessState()
{
    SetClockForTesting({});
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
