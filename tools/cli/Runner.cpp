#include "Runner.h"

#include "engine/run/Funcoes.h"
#include "engine/run/PendingReport.h"
#include "Records.h"
#include "engine/references/References.h"
#include "Settings.h"

#include <QDir>
#include <QSet>

namespace {

/// The gauge nobody watches: the engine drives it all the same.
class SilentGauge : public ProgressSink {
public:
    void setProgress(int value) override { m_progress = value; }
    int progress() const override { return m_progress; }
    void setMaxValue(int value) override { m_max = value; }
    int maxValue() const override { return m_max; }

private:
    int m_progress = 0;
    int m_max = 100;
};

/// The visible files of the log directory: the report a run writes is the one that appears.
QSet<QString> reportFiles()
{
    const QStringList names = QDir(LogDirectoryPath()).entryList(QDir::Files, QDir::NoSort);
    return QSet<QString>(names.begin(), names.end());
}

QList<qint32> codesOf(const UnificationGroup &group)
{
    return group.duplicates;
}

} // namespace

Runner::Runner()
{
    SetCurrentWorkspace(&m_workspace);
}

Runner::~Runner()
{
    SetCurrentWorkspace(nullptr);
}

void Runner::show(const KindOfRecord &kind)
{
    m_workspace.setKind(kind);
    // As in the window, the list and the history are set up again only when the kind changes.
    if (m_shown == &kind)
        return;
    ShowKind(kind);
    m_shown = &kind;
}

RunOutcome Runner::unify(const UnificationGroup &group)
{
    RunOutcome outcome;
    const KindOfRecord *kind = KindOfName(group.kind);
    if (!kind) {
        outcome.error = QStringLiteral("tipo desconhecido \"%1\"").arg(group.kind);
        return outcome;
    }
    try {
        show(*kind);
        const MarkedRecords records = ReadMarkedRecords(*kind, group);
        outcome.principalKey = records.principalKey;
        outcome.duplicateKeys = records.duplicateKeys;
        // The window refuses to unify while such a reference names a duplicate: deleting it
        // would fail, or leave rows naming a record that no longer exists.
        const QList<UncoveredReference> unmoved = UnmovedReferences(DM->BD, *kind, codesOf(group));
        if (!unmoved.isEmpty()) {
            outcome.error = UncoveredReferencesText(unmoved);
            return outcome;
        }
    } catch (const RecordError &e) {
        outcome.error = e.message();
        return outcome;
    } catch (const ReferenceCheckError &e) {
        outcome.error = e.message();
        return outcome;
    } catch (const SettingsError &e) {
        outcome.error = e.message();
        return outcome;
    } catch (const db::DbError &e) {
        outcome.error = e.message();
        return outcome;
    }

    // The marks as the window hands them to the run, and emptied again after a success.
    PrincipalKey = outcome.principalKey;
    DuplicateKeys = outcome.duplicateKeys;
    m_workspace.clear();
    SilentGauge gauge;
    const QSet<QString> before = reportFiles();
    outcome.unified = UnifyRecords(PrincipalKey, DuplicateKeys, gauge);
    const QSet<QString> written = reportFiles() - before;
    if (outcome.unified) {
        PrincipalKey.clear();
        DuplicateKeys.clear();
        // Another program writing into the same directory at this moment could add a file
        // too; the run's own is then not told apart, and none is named rather than a wrong one.
        if (written.size() == 1)
            outcome.reportFile = QDir(LogDirectoryPath()).absoluteFilePath(*written.begin());
        outcome.warnings = m_workspace.messages();
    } else if (LastRunOutcomeUnknown()) {
        // The server's own text would only say that the connection fell; the run's message
        // says what that means for this unification.
        outcome.unknown = true;
        outcome.error = m_workspace.lastMessageText();
    } else {
        outcome.error = m_workspace.errorText();
        if (outcome.error.isEmpty())
            outcome.error = m_workspace.messages().join(u'\n');
    }
    return outcome;
}

ImpactOutcome Runner::impact(const UnificationGroup &group)
{
    ImpactOutcome outcome;
    const KindOfRecord *kind = KindOfName(group.kind);
    if (!kind) {
        outcome.error = QStringLiteral("tipo desconhecido \"%1\"").arg(group.kind);
        return outcome;
    }
    try {
        const MarkedRecords records = ReadMarkedRecords(*kind, group);
        outcome.principalKey = records.principalKey;
        outcome.duplicateKeys = records.duplicateKeys;
    } catch (const RecordError &e) {
        outcome.error = e.message();
        return outcome;
    }
    outcome.impact = ComputeImpact(DM->BD, {*kind, outcome.principalKey, outcome.duplicateKeys});
    outcome.ok = outcome.impact.ok();
    if (!outcome.ok)
        outcome.error = outcome.impact.error;
    return outcome;
}
