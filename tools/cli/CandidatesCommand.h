#pragma once
// candidates: the possible duplicates of a kind, as a batch file to review and then run.

#include "CliOptions.h"
#include "Secrets.h"

#include "engine/candidates/Candidates.h"

#include <QJsonObject>
#include <QString>

/// The groups as a batch file for "batch": the header, then for each group whose score reaches
/// minScore its score, reasons and members (names and references) as comment lines and its
/// batch line with the suggested principal. The first comment line names the kind and the count.
QString CandidatesText(const KindOfRecord &kind, const QList<CandidateGroup> &groups, int minScore);
/// The same groups for scripts: score, reasons, principal, duplicates and members.
QJsonObject CandidatesJson(const KindOfRecord &kind, const QList<CandidateGroup> &groups, int minScore);

/// Searches the kind's possible duplicates and prints them; changes nothing.
int RunCandidatesCommand(const CliRequest &request, SecretReader &secrets);
