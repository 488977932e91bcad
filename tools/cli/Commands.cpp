/*
 * Carries out the impact, unify and batch sub-commands. Each one builds a Session from the
 * request, checks the run settings, passes the start-up gate and connects, in that order. The flag
 * given to the settings check and the connection is true only when the run may change data, and
 * only then is the operator confirmed. The groups then go to a Runner, and the results are printed
 * as one JSON object or as text, with an exitcode value returned. During a batch, the file-scope
 * flag stopRequested is shared between the SIGINT handler and the loop that runs the lines.
 */
#include "Commands.h"

#include "BatchFile.h"
#include "engine/catalog/Kinds.h"
#include "Output.h"
#include "Progress.h"
#include "Runner.h"
#include "Session.h"

#include <QFile>
#include <QJsonArray>

#include <csignal>

// Gives the names of KindsOfRecord in their catalog order; batch parsing uses this list to accept
// or reject each line's kind.
QStringList KindNames()
{
    QStringList names;
    for (const KindOfRecord &kind : KindsOfRecord())
        names << kind.name;
    return names;
}

namespace {

// Gives the JSON for a group: kind, principalCode, and duplicateCodes in the group's own order.
QJsonObject groupJson(const UnificationGroup &group)
{
    QJsonArray duplicates;
    for (qint32 code : group.duplicates)
        duplicates.append(code);
    return QJsonObject{{QStringLiteral("kind"), group.kind},
                       {QStringLiteral("principalCode"), group.principal},
                       {QStringLiteral("duplicateCodes"), duplicates}};
}

// Takes its own copy of object and inserts every key of more, so on a shared key the value from
// more wins; for example, merging {ok:true} with {ok:false} gives {ok:false}.
QJsonObject merged(QJsonObject object, const QJsonObject &more)
{
    for (auto it = more.begin(); it != more.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// Gives the one-line text of a group; a group with principal 10 and duplicates 11 and 12 reads
// "<kind> 10 <- 11,12".
QString groupText(const UnificationGroup &group)
{
    QStringList duplicates;
    for (qint32 code : group.duplicates)
        duplicates << QString::number(code);
    return QStringLiteral("%1 %2 <- %3").arg(group.kind).arg(group.principal).arg(duplicates.join(u','));
}

// A first Ctrl-C during a batch lets the line under way finish and stops before the next; a
// second one ends the program at once (the database then rolls that line back).
volatile std::sig_atomic_t stopRequested = 0;

// Sets the flag and puts back the default action, so a second SIGINT is no longer caught and ends
// the process.
extern "C" void requestStop(int)
{
    stopRequested = 1;
    std::signal(SIGINT, SIG_DFL);
}

/// The batch's own handling of Ctrl-C for its lifetime.
class StopOnInterrupt {
public:
    // Resets the flag so a stop left over from an earlier batch does not end this one, and keeps
    // the handler it replaces.
    StopOnInterrupt() : m_previous(std::signal(SIGINT, requestStop)) { stopRequested = 0; }
    // Puts back the handler in place before the batch; when installing ours failed (SIG_ERR), the
    // default action is restored instead.
    ~StopOnInterrupt() { std::signal(SIGINT, m_previous == SIG_ERR ? SIG_DFL : m_previous); }
    StopOnInterrupt(const StopOnInterrupt &) = delete;
    StopOnInterrupt &operator=(const StopOnInterrupt &) = delete;

private:
    void (*m_previous)(int);
};

/// A message of several lines (the server's, as a rule) kept under the line it belongs to.
QString indented(const QString &text)
{
    // Every line after the first gets six leading spaces; for example, "a\nb" becomes "a\n
    // b".
    return QString(text).replace(u'\n', QStringLiteral("\n      "));
}

// Throws CliFailure with the Usage code when the file cannot be opened or when the parse reports
// any problem. Every problem gets one line in the message, and a problem numbered 0 or less is
// about the whole file, so no line number is shown for it.
BatchFile readBatchFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CliFailure(exitcode::Usage,
                         QStringLiteral("não foi possível ler o arquivo do lote %1: %2").arg(path, file.errorString()));
    BatchFile batch = ParseBatchText(DecodeUserText(file.readAll()), KindNames());
    if (!batch.ok()) {
        QStringList lines;
        for (const BatchProblem &problem : batch.problems)
            lines << (problem.number > 0 ? QStringLiteral("%1, linha %2: %3").arg(path).arg(problem.number).arg(problem.message)
                                         : QStringLiteral("%1: %2").arg(path, problem.message));
        throw CliFailure(exitcode::Usage, lines.join(u'\n'));
    }
    return batch;
}

} // namespace

// Only counts what a unification would touch, so it connects without the change flag and asks no
// operator.
int RunImpactCommand(const CliRequest &request, SecretReader &secrets)
{
    Session session(request);
    session.checkRunSettings(false);
    session.passStartupGate(secrets);
    session.connect(false);
    Runner runner;
    const ImpactOutcome outcome = runner.impact(request.group);
    if (request.json) {
        PrintJson(merged(QJsonObject{{QStringLiteral("command"), QStringLiteral("impact")},
                                     {QStringLiteral("ok"), outcome.ok}},
                         merged(groupJson(request.group), ImpactJson(outcome))));
    } else if (outcome.ok) {
        PrintOut(ImpactText(outcome));
    }
    // An empty impact.error means the count itself did not fail, so the generic prefix is added;
    // otherwise the outcome's error already says so.
    if (!outcome.ok) {
        // A failure of the count itself already says that the impact could not be worked out.
        PrintErr(outcome.impact.error.isEmpty() ? QStringLiteral("Não foi possível calcular o impacto: %1").arg(outcome.error)
                                                : outcome.error);
        return exitcode::RunFailed;
    }
    return exitcode::Success;
}

// Changes data, so the operator must be confirmed before the Runner is built with that operator.
int RunUnifyCommand(const CliRequest &request, SecretReader &secrets)
{
    Session session(request);
    session.checkRunSettings(true);
    session.passStartupGate(secrets);
    session.connect(true);
    session.confirmOperator(secrets, request.operatorCode);
    Runner runner(session.confirmedOperator());
    const RunOutcome outcome = runner.unify(request.group);
    // The JSON is printed before the exit code is chosen, so a script gets the object even when
    // the run failed or its result is unknown.
    if (request.json)
        PrintJson(merged(QJsonObject{{QStringLiteral("command"), QStringLiteral("unify")},
                                     {QStringLiteral("ok"), outcome.unified}},
                         merged(groupJson(request.group), RunJson(outcome))));
    for (const QString &warning : outcome.warnings)
        PrintErr(warning);
    // Unknown is checked before unified, so a commit whose landing could not be confirmed exits
    // with 4, never 1.
    if (outcome.unknown) {
        PrintErr(outcome.error);
        return exitcode::Unknown;
    }
    if (!outcome.unified) {
        PrintErr(QStringLiteral("Nada foi unificado: %1").arg(outcome.error));
        return exitcode::RunFailed;
    }
    if (!request.json) {
        PrintOut(QStringLiteral("Unificação de registros realizada com sucesso!"));
        PrintOut(QStringLiteral("Registros: %1").arg(MarksText(outcome.principalKey, outcome.duplicateKeys)));
        PrintOut(QStringLiteral("Relatório: %1").arg(outcome.reportFile));
    }
    return exitcode::Success;
}

// Reading the file comes first, so a malformed file exits with Usage before any start-up code or
// password is asked.
int RunBatchCommand(const CliRequest &request, SecretReader &secrets)
{
    // The whole file is checked before anything is asked or changed.
    const BatchFile batch = readBatchFile(request.batchFile);
    Session session(request);
    session.checkRunSettings(!request.dryRun);
    session.passStartupGate(secrets);
    session.connect(!request.dryRun);
    // A dry run changes nothing: no operator answers for it.
    if (!request.dryRun)
        session.confirmOperator(secrets, request.operatorCode);

    Runner runner(session.confirmedOperator());
    // Installed only after the operator is confirmed, so a Ctrl-C during the prompts still ends
    // the program at once.
    StopOnInterrupt interrupt;
    ProgressLine progress(static_cast<int>(batch.lines.size()));
    QJsonArray lines;
    QList<QPair<int, QString>> failures;
    // Lines whose commit may or may not have landed: they stop the batch as a failure does, and
    // the exit code tells them apart.
    int unknown = 0;
    int done = 0;
    // Declared outside the loop because after it ends, next is the index of the first line that
    // did not run, and both skipped and the final progress depend on it.
    qsizetype next = 0;
    for (; next < batch.lines.size(); ++next) {
        // Checked before each line, so a Ctrl-C lets the current line finish. The first failure
        // also stops the batch unless --continue was given.
        if (stopRequested || (!failures.isEmpty() && !request.keepGoing))
            break;
        const BatchLine &line = batch.lines.at(next);
        progress.show(static_cast<int>(next));
        QJsonObject result = merged(QJsonObject{{QStringLiteral("line"), line.number}}, groupJson(line.group));
        QString text;
        QString error;
        if (request.dryRun) {
            const ImpactOutcome outcome = runner.impact(line.group);
            result = merged(result, ImpactJson(outcome));
            if (!outcome.ok)
                error = outcome.error;
            else if (!outcome.impact.blocking().isEmpty())
                error = QStringLiteral("seria recusada: há referências não cobertas que apontam para uma duplicidade");
            text = outcome.ok ? ImpactText(outcome) : QString();
        } else {
            const RunOutcome outcome = runner.unify(line.group);
            result = merged(result, RunJson(outcome));
            if (outcome.unified)
                text = QStringLiteral("unificada: %1; relatório: %2")
                           .arg(MarksText(outcome.principalKey, outcome.duplicateKeys), outcome.reportFile);
            else
                error = outcome.error;
            if (outcome.unknown)
                ++unknown;
            for (const QString &warning : outcome.warnings)
                text += QStringLiteral("\n  aviso: ") + warning;
        }
        // For a real run, the unknown state is read back from the key that RunJson put in the
        // result.
        const bool lineUnknown = !request.dryRun && result.value(QStringLiteral("unknown")).toBool();
        // An empty error gives checked (dry run) or done; an error gives unknown when the commit's
        // fate is open, and failed otherwise.
        result[QStringLiteral("status")] = error.isEmpty() ? (request.dryRun ? QStringLiteral("checked") : QStringLiteral("done"))
            : lineUnknown                                  ? QStringLiteral("unknown")
                                                           : QStringLiteral("failed");
        lines.append(result);
        if (error.isEmpty())
            ++done;
        else
            failures.append({line.number, error});

        // Progress is cleared before each printed line so the two never share a terminal line.
        if (!request.json) {
            progress.clear();
            if (error.isEmpty() && request.dryRun)
                PrintOut(QStringLiteral("Linha %1 (%2):\n%3\n").arg(line.number).arg(groupText(line.group), text));
            else if (error.isEmpty())
                PrintOut(QStringLiteral("Linha %1 (%2): %3").arg(line.number).arg(groupText(line.group), text));
            else if (request.dryRun && !text.isEmpty())
                PrintOut(QStringLiteral("Linha %1 (%2): ERRO: %3\n%4\n")
                             .arg(line.number)
                             .arg(groupText(line.group), indented(error), text));
            else
                PrintOut(QStringLiteral("Linha %1 (%2): %3: %4")
                             .arg(line.number)
                             .arg(groupText(line.group),
                                  lineUnknown ? QStringLiteral("RESULTADO DESCONHECIDO") : QStringLiteral("ERRO"),
                                  indented(error)));
        }
    }
    progress.show(static_cast<int>(next));
    progress.clear();

    // With 10 lines and a failure on the third without --continue, next is 3 and skipped is 7.
    const int skipped = static_cast<int>(batch.lines.size() - next);
    // Skipped lines still appear in the JSON, with status skipped, so the array always holds every
    // line of the file.
    for (qsizetype i = next; i < batch.lines.size(); ++i)
        lines.append(merged(QJsonObject{{QStringLiteral("line"), batch.lines.at(i).number},
                                        {QStringLiteral("status"), QStringLiteral("skipped")}},
                            groupJson(batch.lines.at(i).group)));

    if (request.json) {
        QJsonArray failed;
        for (const auto &[number, error] : failures)
            failed.append(QJsonObject{{QStringLiteral("line"), number}, {QStringLiteral("error"), error}});
        QJsonObject summary{{QStringLiteral("total"), static_cast<int>(batch.lines.size())},
                            {QStringLiteral("done"), done},
                            {QStringLiteral("failed"), failed},
                            {QStringLiteral("skipped"), skipped}};
        if (unknown > 0)
            summary.insert(QStringLiteral("unknown"), unknown);
        PrintJson(QJsonObject{
            {QStringLiteral("command"), QStringLiteral("batch")},
            {QStringLiteral("ok"), failures.isEmpty() && skipped == 0},
            {QStringLiteral("file"), request.batchFile},
            {QStringLiteral("dryRun"), request.dryRun},
            {QStringLiteral("interrupted"), stopRequested != 0},
            {QStringLiteral("lines"), lines},
            {QStringLiteral("summary"), summary},
        });
    } else {
        PrintOut(QStringLiteral("Resumo: %1 de %2 linhas %3, %4 com erro, %5 não %6.")
                     .arg(done)
                     .arg(batch.lines.size())
                     .arg(request.dryRun ? QStringLiteral("verificadas") : QStringLiteral("unificadas"))
                     .arg(failures.size())
                     .arg(skipped)
                     .arg(skipped == 1 ? QStringLiteral("executada") : QStringLiteral("executadas")));
        for (const auto &[number, error] : failures)
            PrintOut(QStringLiteral("  linha %1: %2").arg(number).arg(indented(error)));
        if (stopRequested)
            PrintOut(QStringLiteral("Interrompido pelo operador: as linhas seguintes não foram executadas."));
        if (request.dryRun)
            PrintOut(QStringLiteral("Nada foi alterado."));
    }
    // Any line of unknown result overrides the other outcomes, so the caller knows a history check
    // is needed.
    if (unknown > 0)
        return exitcode::Unknown;
    return failures.isEmpty() && skipped == 0 ? exitcode::Success : exitcode::RunFailed;
}
