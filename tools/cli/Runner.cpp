#include "Runner.h"

#include "Records.h"

#include "engine/references/References.h"
#include "engine/run/Unify.h"

#include "Dados.h"
#include "Settings.h"

Runner::Runner(const Operator &confirmedBy) : m_confirmedBy(confirmedBy) {}

RunOutcome Runner::unify(const UnificationGroup &group)
{
    RunOutcome outcome;
    const KindOfRecord *kind = KindOfName(group.kind);
    if (!kind) {
        outcome.error = QStringLiteral("tipo desconhecido \"%1\"").arg(group.kind);
        return outcome;
    }
    try {
        const MarkedRecords records = ReadMarkedRecords(*kind, group);
        outcome.principalKey = records.principalKey;
        outcome.duplicateKeys = records.duplicateKeys;
        // The window refuses to unify while such a reference names a duplicate: deleting it
        // would fail, or leave rows naming a record that no longer exists.
        const QList<UncoveredReference> unmoved = UnmovedReferences(DM->BD, *kind, group.duplicates);
        if (!unmoved.isEmpty()) {
            outcome.error = UncoveredReferencesText(unmoved);
            return outcome;
        }
    } catch (const Error &e) {
        outcome.error = e.message();
        return outcome;
    }

    // The marks as the window hands them to the run.
    const Outcome run = Unify(DM->BD, {*kind, outcome.principalKey, outcome.duplicateKeys, m_confirmedBy});
    switch (run.ending) {
    case Ending::Done:
        outcome.unified = true;
        outcome.reportFile = run.reportFile;
        // As the window shows them, captioned.
        for (const QString &warning : run.warnings)
            outcome.warnings << QStringLiteral("ATENÇÃO! ") + warning;
        break;
    case Ending::Unknown:
        // The server's own text would only say that the connection fell; the outcome says what
        // that means for this unification.
        outcome.unknown = true;
        outcome.error = run.reason();
        break;
    case Ending::Refused:
    case Ending::Failed:
        outcome.error = run.reason();
        break;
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
