// unificacao-cli: the unification of duplicate records for support staff, from a shell. The
// same engine, statements, history row and report file as the window, reviewed first with
// "impact" or "batch --dry-run", and driven by scripts through exit codes and --json.
//
//   unificacao-cli impact --kind nacionalidade --principal 3 --duplicates 7,9
//   unificacao-cli unify --kind pessoa --principal 15 --duplicates 23,24 --operator 5
//   unificacao-cli batch lote.csv --operator 5 [--dry-run] [--continue]
//   unificacao-cli undo --report "Unificação 150305 14h07m09s.log" --operator 5
//   unificacao-cli history [--kind nacionalidade] [--json]
//   unificacao-cli candidates --kind empresa [--min-score 50] [--include-dismissed] [--json] > lote.csv
//   unificacao-cli dismissed list [--kind pessoa] | dismissed remove --decision 3 --operator 5
//
// See --help for the batch file, the authentication and the exit codes.

#include "CandidatesCommand.h"
#include "DismissedCommand.h"
#include "CliOptions.h"
#include "Commands.h"
#include "Output.h"
#include "Secrets.h"
#include "Session.h"
#include "UndoCommands.h"

#include <QCoreApplication>
#include <QJsonObject>

namespace {

QString commandName(CliCommand command)
{
    switch (command) {
    case CliCommand::Impact:
        return QStringLiteral("impact");
    case CliCommand::Unify:
        return QStringLiteral("unify");
    case CliCommand::Batch:
        return QStringLiteral("batch");
    case CliCommand::Undo:
        return QStringLiteral("undo");
    case CliCommand::History:
        return QStringLiteral("history");
    case CliCommand::Candidates:
        return QStringLiteral("candidates");
    case CliCommand::Dismissed:
        return QStringLiteral("dismissed");
    default:
        return QString();
    }
}

int run(const CliRequest &request)
{
    const std::unique_ptr<SecretReader> secrets = MakeSecretReader();
    switch (request.command) {
    case CliCommand::Impact:
        return RunImpactCommand(request, *secrets);
    case CliCommand::Unify:
        return RunUnifyCommand(request, *secrets);
    case CliCommand::Batch:
        return RunBatchCommand(request, *secrets);
    case CliCommand::Undo:
        return RunUndoCommand(request, *secrets);
    case CliCommand::History:
        return RunHistoryCommand(request, *secrets);
    case CliCommand::Candidates:
        return RunCandidatesCommand(request, *secrets);
    case CliCommand::Dismissed:
        return request.dismissedAction == QLatin1String("remove") ? RunDismissedRemoveCommand(request, *secrets)
                                                                  : RunDismissedListCommand(request, *secrets);
    case CliCommand::Help:
        PrintOut(CliHelpText(KindNames(), request.helpTopic));
        return exitcode::Success;
    case CliCommand::Version:
        PrintOut(CliVersionText());
        return exitcode::Success;
    }
    return exitcode::Usage;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("unificacao-cli"));

    CliRequest request;
    QString error;
    if (!ParseCliArguments(QCoreApplication::arguments().mid(1), KindNames(), request, error)) {
        PrintErr(QStringLiteral("unificacao-cli: %1").arg(error));
        PrintErr(QStringLiteral("Use unificacao-cli --help para ver os comandos e as opções."));
        return exitcode::Usage;
    }
    try {
        return run(request);
    } catch (const CliFailure &failure) {
        PrintErr(failure.message());
        if (request.json)
            PrintJson(QJsonObject{{QStringLiteral("command"), commandName(request.command)},
                                  {QStringLiteral("ok"), false},
                                  {QStringLiteral("exitCode"), failure.exitCode()},
                                  {QStringLiteral("error"), failure.message()}});
        return failure.exitCode();
    }
}
