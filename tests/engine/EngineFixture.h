#pragma once
// What the engine tests share: a workspace and a gauge that record what the run asks of them,
// the kinds of record shown as the main window shows them, and a connected data module over a
// fresh fixture database.

#include "engine/run/Funcoes.h"
#include "engine/catalog/Kinds.h"
#include "TestDatabase.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

/// One system message box the run asked for.
struct ShownMessage {
    QString text;
    QString caption;
    unsigned flags;
    bool operator==(const ShownMessage &) const = default;
};

/// The workspace as the main window would present it, recording repaints and messages.
class TestWorkspace : public Workspace {
public:
    bool persons = true;
    int choice = 0;
    QString choiceText = KindOfChoice(0)->choiceText;
    QString field = KindOfChoice(0)->descriptionField;
    int repaints = 0;
    QList<ShownMessage> messages;

    bool showsPersons() const override { return persons; }
    int tableChoice() const override { return choice; }
    QString tableChoiceText() const override { return choiceText; }
    QString descriptionField() const override { return field; }
    void repaintNow() override { ++repaints; }
    int messageBox(const QString &text, const QString &caption, unsigned flags) override
    {
        messages.append({text, caption, flags});
        return mb::IdOk;
    }
};

/// A gauge that keeps every call, and can act when the progress changes (to disturb a run).
class TestGauge : public ProgressSink {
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
    int progress() const override { return m_progress; }
    void setMaxValue(int value) override
    {
        m_max = value;
        calls.append(QStringLiteral("max %1").arg(value));
    }
    int maxValue() const override { return m_max; }

private:
    int m_progress = 0;
    int m_max = 100;
};

/// A kind of record as the table chooser offers it: the catalogue's entry.
using Kind = KindOfRecord;
/// The six kinds, indexed by the chooser's item index (the catalogue itself).
const QList<Kind> &kinds();

/// Sets the workspace as the window shows the kind, then loads the kind as a change of the
/// table chooser does (list, LookupTableName, history filter).
void selectKind(TestWorkspace &workspace, const Kind &kind);

/// Sets the process-wide state that start-up leaves, for one test: the start state of
/// resetEngineState(), with the clock stopped at `clock` and the seed's operator confirmed.
/// endProcessState() gives the start state back, the real clock included.
void resetProcessState(const QDateTime &clock);
void endProcessState();

/// Creates the data module over the fixture (as start-up does) and points the engine at the
/// workspace; deleting the data module is the caller's, through DataModuleScope.
class DataModuleScope {
public:
    explicit DataModuleScope(Workspace &workspace);
    ~DataModuleScope();
    DataModuleScope(const DataModuleScope &) = delete;
    DataModuleScope &operator=(const DataModuleScope &) = delete;
};
