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
    return name.simplified();
}

QString referencesText(qint64 references)
{
    return references == 1 ? QStringLiteral("1 referência") : QStringLiteral("%1 referências").arg(references);
}

QList<CandidateGroup> reaching(const QList<CandidateGroup> &groups, int minScore)
{
    QList<CandidateGroup> kept;
    for (const CandidateGroup &g : groups)
        if (g.score >= minScore)
            kept.append(g);
    return kept;
}

} // namespace

QString CandidatesText(const KindOfRecord &kind, const QList<CandidateGroup> &groups, int minScore)
{
    const QList<CandidateGroup> kept = reaching(groups, minScore);
    const NameStyle style = NameStyleOf(kind);
    QStringList lines;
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
            lines << QStringLiteral("#   %1 %2 - %3 (%4)")
                         .arg(m == g.principal ? QStringLiteral("principal") : QStringLiteral("duplicidade"))
                         .arg(member.record.code)
                         .arg(oneLine(member.record.name), referencesText(member.references));
        }
        lines << batchLines.at(i + 1);
    }
    return lines.join(u'\n');
}

QJsonObject CandidatesJson(const KindOfRecord &kind, const QList<CandidateGroup> &groups, int minScore)
{
    const NameStyle style = NameStyleOf(kind);
    QJsonArray all;
    for (const CandidateGroup &g : reaching(groups, minScore)) {
        QJsonArray reasons;
        for (MatchReason reason : g.reasons)
            reasons.append(MatchReasonText(reason, style));
        QJsonArray members;
        QJsonArray duplicates;
        for (qsizetype m = 0; m < g.members.size(); ++m) {
            const CandidateMember &member = g.members.at(m);
            QJsonObject byTable;
            for (const ReferenceCount &count : member.referencesByTable)
                byTable.insert(count.reference, count.rows);
            members.append(QJsonObject{{QStringLiteral("code"), member.record.code},
                                       {QStringLiteral("name"), member.record.name},
                                       {QStringLiteral("references"), member.references},
                                       {QStringLiteral("referencesByTable"), byTable}});
            if (m != g.principal)
                duplicates.append(member.record.code);
        }
        all.append(QJsonObject{{QStringLiteral("score"), g.score},
                               {QStringLiteral("reasons"), reasons},
                               {QStringLiteral("principal"), g.members.at(g.principal).record.code},
                               {QStringLiteral("duplicates"), duplicates},
                               {QStringLiteral("members"), members}});
    }
    return QJsonObject{{QStringLiteral("command"), QStringLiteral("candidates")},
                       {QStringLiteral("ok"), true},
                       {QStringLiteral("kind"), kind.name},
                       {QStringLiteral("minScore"), minScore},
                       {QStringLiteral("groups"), all}};
}

int RunCandidatesCommand(const CliRequest &request, SecretReader &secrets)
{
    const KindOfRecord &kind = *KindOfName(request.candidatesKind);
    Session session(request);
    session.passStartupGate(secrets);
    session.connect(false);
    QList<CandidateGroup> groups;
    try {
        // The columns are read where the data module lives (a person's set depends on the
        // optional tables it finds); the search itself reads on a connection of its own.
        const QList<CountedReference> references = CountedReferences(kind);
        groups = FindCandidates(kind, DataModuleSource(), references);
    } catch (const SettingsError &e) {
        throw CliFailure(exitcode::Usage, e.message());
    } catch (const db::DbError &e) {
        throw CliFailure(exitcode::RunFailed,
                         QStringLiteral("Não foi possível procurar as possíveis duplicidades: %1").arg(e.message()));
    }
    if (request.json)
        PrintJson(CandidatesJson(kind, groups, request.minScore));
    else
        PrintOut(CandidatesText(kind, groups, request.minScore));
    return exitcode::Success;
}
