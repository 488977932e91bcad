#pragma once
// candidates: the possible duplicates of a kind, as a batch file to review and then run.

#include "CliOptions.h"
#include "Secrets.h"

#include "engine/candidates/Candidates.h"

#include <QJsonObject>
#include <QString>

/// The groups as a batch file for "batch": the header, then for each group whose score reaches
/// minScore its score, reasons and members (names and references) as comment lines and its
/// batch line with the suggested principal (a comment too for a group the operator dismissed);
/// then, as comments, the documents held by unlike names. The first comment line names the kind
/// and the count.
QString CandidatesText(const KindOfRecord &kind, const CandidateOutcome &outcome, int minScore);
/// The same for scripts: groups (score, reasons, principal, duplicates, members, and the
/// decisions a dismissed group goes against) and documents (document, reason, records).
QJsonObject CandidatesJson(const KindOfRecord &kind, const CandidateOutcome &outcome, int minScore);

/// Searches the kind's possible duplicates and prints them; changes nothing.
int RunCandidatesCommand(const CliRequest &request, SecretReader &secrets);
