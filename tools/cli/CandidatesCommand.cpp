/*
 * Presents a candidate search for one kind in two forms: a reviewable batch file whose comment
 * lines explain each group, and a JSON object for scripts. Both forms pass the groups through the
 * same minimum-score filter, so text and JSON list the same groups. RunCandidatesCommand passes
 * the startup gate, connects, runs FindCandidates and maps settings and database errors to exit
 * codes. It then prints one of the two forms.
 */
#include "CandidatesCommand.h"

#include "Dados.h"
#include "Output.h"
#include "Session.h"
#include "Settings.h"

#include <QJsonArray>

namespace {

/// A name on one line of its own, whatever the table holds (a comment line must not end early).
QString oneLine(const QString &name)
{
    // simplified() collapses newlines, tabs and runs of blanks into single spaces. Otherwise a
    // name holding a newline would push its tail onto a line without '#', and the batch parser
    // would try to read that line as a unification.
    return name.simplified();
}

QString referencesText(qint64 references)
{
    // Singular only for exactly 1, so 0 reads "0 referências".
    return references == 1 ? QStringLiteral("1 referência") : QStringLiteral("%1 referências").arg(references);
}

// Keeps groups whose score is at least minScore, in their original order. For example, with
// minScore 70 a group scoring 70 stays and one scoring 69 goes.
QList<CandidateGroup> reaching(const QList<CandidateGroup> &groups, int minScore)
{
    QList<CandidateGroup> kept;
    for (const CandidateGroup &g : groups)
        if (g.score >= minScore)
            kept.append(g);
    return kept;
}

} // namespace

QString CandidatesText(const KindOfRecord &kind, const CandidateOutcome &outcome, int minScore)
{
    const QList<CandidateGroup> kept = reaching(outcome.groups, minScore);
    const NameStyle style = NameStyleOf(kind);
    QStringList lines;
    // The count is of the kept groups, not of all groups found, so the title matches the groups
    // listed below it.
    QString title = QStringLiteral("# Possíveis duplicidades em %1: %2")
                        .arg(kind.choiceText,
                             kept.size() == 1 ? QStringLiteral("1 grupo") : QStringLiteral("%1 grupos").arg(kept.size()));
    if (minScore > 0)
        title += QStringLiteral(" com pontuação de %1 ou mais").arg(minScore);
    lines << title << QStringLiteral("# Revise cada grupo antes de usar este arquivo com unificacao-cli batch.");
    // The batch line of each group comes from the one place that writes batch lines; the
    // comments go above it.
    const QStringList batchLines = CandidatesBatchText(kind, kept).split(u'\n', Qt::SkipEmptyParts);
    lines << batchLines.first();
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const CandidateGroup &g = kept.at(i);
        lines << QString()
              << QStringLiteral("# Grupo %1: pontuação %2; %3").arg(i + 1).arg(g.score).arg(MatchReasonsText(g.reasons, style));
        for (qsizetype m = 0; m < g.members.size(); ++m) {
            const CandidateMember &member = g.members.at(m);
            // The member at index g.principal is labelled principal, matching the principal its
            // batch line names. Every other member is labelled a duplicate.
            lines << QStringLiteral("#   %1 %2 - %3 (%4)")
                         .arg(m == g.principal ? QStringLiteral("principal") : QStringLiteral("duplicidade"))
                         .arg(member.record.code)
                         .arg(oneLine(member.record.name), referencesText(member.references));
        }
        if (g.dismissals.isEmpty()) {
            lines << batchLines.at(i + 1);
            continue;
        }
        // A group the operator said is not one record is shown, never suggested: its line stays
        // a comment unless someone takes the '#' away on purpose.
        QStringList decisions;
        for (const qint64 d : g.dismissals)
            decisions << QString::number(d);
        // The "# " prefix makes ParseBatchText skip the line as a comment, so running the file
        // untouched never unifies a dismissed group.
        lines << QStringLiteral("#   marcado como \"Não são duplicidades\" (decisão %1)").arg(decisions.join(QStringLiteral(", ")))
              << QStringLiteral("# ") + batchLines.at(i + 1);
    }
    if (!outcome.documents.isEmpty()) {
        // Company-style names carry a CNPJ; any other style carries a CPF. The one label applies
        // to every listed document.
        const QString document = style == NameStyle::Company ? QStringLiteral("CNPJ") : QStringLiteral("CPF");
        lines << QString() << QStringLiteral("# Documentos repetidos em nomes diferentes: corrija o cadastro; não são duplicidades.");
        for (const RepeatedDocument &d : outcome.documents) {
            QStringList holders;
            for (const CandidateRecord &r : d.holders)
                holders << QStringLiteral("%1 - %2").arg(r.code).arg(oneLine(r.name));
            lines << QStringLiteral("# %1 %2: %3").arg(document, d.document, holders.join(QStringLiteral("; ")));
        }
    }
    return lines.join(u'\n');
}

QJsonObject CandidatesJson(const KindOfRecord &kind, const CandidateOutcome &outcome, int minScore)
{
    const NameStyle style = NameStyleOf(kind);
    QJsonArray all;
    for (const CandidateGroup &g : reaching(outcome.groups, minScore)) {
        QJsonArray reasons;
        for (MatchReason reason : g.reasons)
            reasons.append(MatchReasonText(reason, style));
        QJsonArray members;
        QJsonArray duplicates;
        for (qsizetype m = 0; m < g.members.size(); ++m) {
            const CandidateMember &member = g.members.at(m);
            QJsonObject byTable;
            // Each reference's row count goes in under the reference's name as the key.
            for (const ReferenceCount &count : member.referencesByTable)
                byTable.insert(count.reference, count.rows);
            members.append(QJsonObject{{QStringLiteral("code"), member.record.code},
                                       {QStringLiteral("name"), member.record.name},
                                       {QStringLiteral("references"), member.references},
                                       {QStringLiteral("referencesByTable"), byTable}});
            if (m != g.principal)
                duplicates.append(member.record.code);
        }
        // principal is the code of the member at index g.principal. duplicates lists the remaining
        // members' codes in member order.
        QJsonObject group{{QStringLiteral("score"), g.score},
                          {QStringLiteral("reasons"), reasons},
                          {QStringLiteral("principal"), g.members.at(g.principal).record.code},
                          {QStringLiteral("duplicates"), duplicates},
                          {QStringLiteral("members"), members}};
        // The dismissals key is present only for dismissed groups, so its absence means no
        // decision goes against the group.
        if (!g.dismissals.isEmpty()) {
            QJsonArray decisions;
            for (const qint64 d : g.dismissals)
                decisions.append(d);
            group.insert(QStringLiteral("dismissals"), decisions);
        }
        all.append(group);
    }
    QJsonArray documents;
    for (const RepeatedDocument &d : outcome.documents) {
        QJsonArray holders;
        for (const CandidateRecord &r : d.holders)
            holders.append(QJsonObject{{QStringLiteral("code"), r.code}, {QStringLiteral("name"), r.name}});
        documents.append(QJsonObject{{QStringLiteral("document"), d.document},
                                     {QStringLiteral("reason"), RepeatedDocumentText()},
                                     {QStringLiteral("records"), holders}});
    }
    return QJsonObject{{QStringLiteral("command"), QStringLiteral("candidates")},
                       {QStringLiteral("ok"), true},
                       {QStringLiteral("kind"), kind.name},
                       {QStringLiteral("minScore"), minScore},
                       {QStringLiteral("groups"), all},
                       {QStringLiteral("documents"), documents}};
}

int RunCandidatesCommand(const CliRequest &request, SecretReader &secrets)
{
    // candidatesKind was already matched against the kind names in ParseCliArguments, which
    // refuses an unknown kind, so the lookup is dereferenced directly.
    const KindOfRecord &kind = *KindOfName(request.candidatesKind);
    Session session(request);
    // Called before connect, so an exception thrown by the gate means no connection is opened by
    // this command.
    session.passStartupGate(secrets);
    session.connect(false);
    CandidateOutcome outcome;
    try {
        // The columns are read where the data module lives (a person's set depends on the
        // optional tables it finds); the search itself reads on a connection of its own.
        CandidateRequest search{kind, DataModuleSource(), CountedReferences(kind), {}, request.includeDismissed};
        outcome = FindCandidates(search);
    } catch (const SettingsError &e) {
        throw CliFailure(exitcode::Usage, e.message());
    } catch (const db::DbError &e) {
        throw CliFailure(exitcode::RunFailed,
                         QStringLiteral("Não foi possível procurar as possíveis duplicidades: %1").arg(e.message()));
    }
    if (request.json)
        PrintJson(CandidatesJson(kind, outcome, request.minScore));
    else
        PrintOut(CandidatesText(kind, outcome, request.minScore));
    return exitcode::Success;
}
