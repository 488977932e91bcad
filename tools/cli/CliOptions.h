#pragma once
// The command line of unificacao-cli: a sub-command and its options.

#include "Group.h"

#include <QString>
#include <QStringList>

/// What the program was asked to do.
enum class CliCommand { Help, Version, Impact, Unify, Batch, Undo, History, Candidates, Dismissed };

/// The exit codes scripts can rely on.
namespace exitcode {
constexpr int Success = 0;
constexpr int RunFailed = 1;    ///< a run, a line or the database failed; that run changed nothing
constexpr int Usage = 2;        ///< the command line, the batch file or the settings are wrong
constexpr int Refused = 3;      ///< the start-up code or the operator's password was refused
/// The connection fell while a run's commit was on its way, and the history could not be read
/// to tell whether it landed: its report stays pending until the next start settles it.
constexpr int Unknown = 4;
} // namespace exitcode

/// The parsed command line.
struct CliRequest {
    CliCommand command = CliCommand::Help;
    /// Help: the sub-command whose help was asked for ("unify --help"); Help for the whole text.
    CliCommand helpTopic = CliCommand::Help;
    QString windowsDir;   ///< --windows-dir
    QString logDir;       ///< --log-dir
    bool json = false;    ///< --json
    UnificationGroup group; ///< impact and unify: --kind, --principal, --duplicates
    QString operatorCode; ///< unify, batch (not with --dry-run) and undo: --operator
    QString batchFile;    ///< batch: FILE
    bool dryRun = false;  ///< batch: --dry-run
    bool keepGoing = false; ///< batch: --continue
    QString reportFile;   ///< undo: --report, the run's report file (with or without its directory)
    QString historyKind;  ///< history: --kind, empty for every kind
    QString candidatesKind; ///< candidates: --kind
    int minScore = 0;     ///< candidates: --min-score, 0 when not given (every group)
    bool includeDismissed = false; ///< candidates: --include-dismissed
    QString dismissedAction; ///< dismissed: list or remove
    QString dismissedKind;   ///< dismissed list: --kind, empty for every kind
    qint64 decision = 0;     ///< dismissed remove: --decision
};

/// The scores a group of possible duplicates can have, and so the values --min-score takes.
constexpr int LowestCandidateScore = 1;
constexpr int HighestCandidateScore = 100;

/// Reads the arguments after the program's name. On a mistake returns false and sets error to
/// a message that names it (in the operator's language).
bool ParseCliArguments(const QStringList &arguments, const QStringList &kindNames, CliRequest &request,
                       QString &error);

/// The text of --help: every sub-command's, or with a topic (impact, unify, ...) that
/// sub-command's alone with what applies to it.
QString CliHelpText(const QStringList &kindNames, CliCommand topic = CliCommand::Help);
/// The text of --version.
QString CliVersionText();
