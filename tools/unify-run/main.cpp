// unify-run: runs one unification through the program's own engine and data module, without
// windows, so that a driver can time it or kill it at a chosen step.
//
//   unify-run --kind nationalities --windows-dir DIR --log-dir DIR --principal 3 --duplicates 7,9 --progress
//
// It prints the database location it connects to ("database: ..."). With --progress it prints
// "progress K/N" after the K-th duplicate's statements have run, and "unifying" just before the
// run starts. What the window would show of the outcome goes to stderr as "caption: text", with
// the reason of a failure as "error: ...". --settle-only does only what the program does when it
// starts again after a crash, and ends. --pause-at (tests only) stops
// the run with its report pending, before or right after its commit, prints "paused: PLACE"
// and goes on when a line arrives on standard input: meanwhile a test starts another process
// on the same log directory, or kills this one.
// Prints "result: unified" (exit 0), "result: failed" (exit 1) or "result: unknown" (exit 4:
// the commit was asked for and failed, and the history could not be read to tell whether it
// landed; the report stays pending until a later start, or --settle-only, settles it); bad
// arguments exit 2.

#include "RunOptions.h"
#include "RunSupport.h"

#include "engine/run/PendingReport.h"
#include "engine/run/Unify.h"

#include "Dados.h"
#include "Settings.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

namespace {

/// The exit codes; scripts and the fault tests tell the three endings of a run apart by them.
namespace exitcode {
constexpr int Unified = 0;
constexpr int Failed = 1;
constexpr int Usage = 2;
constexpr int Unknown = 4;
} // namespace exitcode

void printLine(FILE *stream, const QString &text)
{
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stream);
}

/// Connects as the program does when it starts; throws when it cannot.
void connectLikeTheProgram()
{
    LoadSettings();
    printLine(stdout, QStringLiteral("database: ") + BuildDatabaseLocation(ServerName, DatabasePath));
    DM = new TDM;
    DM->DataModuleCreate();
    // As the program does at start: a report left pending by a killed run is settled.
    SettlePendingReports(DM->BD);
}

/// Loads the kind's list and builds the keys; throws on anything that stops the run before
/// it starts.
void prepare(const RunOptions &options, QString &principalKey, QStringList &duplicateKeys)
{
    ShowKind(*DM, *options.kind);

    if (!options.principalCode) {
        principalKey = options.principalKey;
        duplicateKeys = options.duplicateKeys;
        return;
    }
    principalKey = recordKeyForCode(*options.kind, *options.principalCode);
    if (options.anyDuplicates > 0) {
        duplicateKeys = firstRecordKeys(*options.kind, *options.principalCode, options.anyDuplicates);
        return;
    }
    for (qint64 code : options.duplicateCodes)
        duplicateKeys << recordKeyForCode(*options.kind, code);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString error;
    const std::optional<RunOptions> parsed = parseRunOptions(app.arguments().mid(1), error);
    if (!parsed) {
        printLine(stderr, QStringLiteral("unify-run: ") + error);
        printLine(stderr, runUsage());
        return exitcode::Usage;
    }
    const RunOptions &options = *parsed;
    SetWindowsDirectoryOverride(options.windowsDir);
    SetLogDirectoryOverride(options.logDir);

    try {
        connectLikeTheProgram();
    } catch (const std::exception &e) {
        // The program would show this in its default error dialog; the text is the error's own.
        printLine(stderr, QStringLiteral("error: ") + QString::fromLocal8Bit(e.what()));
        printLine(stdout, QStringLiteral("result: failed"));
        return exitcode::Failed;
    }
    if (options.settleOnly) {
        delete DM;
        DM = nullptr;
        printLine(stdout, QStringLiteral("result: settled"));
        return exitcode::Unified;
    }

    QString principalKey;
    QStringList duplicateKeys;
    try {
        prepare(options, principalKey, duplicateKeys);
    } catch (const std::exception &e) {
        // The program would show this in its default error dialog; the text is the error's own.
        printLine(stderr, QStringLiteral("error: ") + QString::fromLocal8Bit(e.what()));
        printLine(stdout, QStringLiteral("result: failed"));
        return exitcode::Failed;
    }

    if (!options.pauseAt.isEmpty()) {
        const RunPoint pausePoint =
            options.pauseAt == QLatin1String("before-commit") ? RunPoint::BeforeCommit : RunPoint::AfterCommit;
        SetRunPointHookForTesting([pausePoint, place = options.pauseAt](RunPoint point) {
            if (point != pausePoint)
                return;
            printLine(stdout, QStringLiteral("paused: ") + place);
            // Goes on at the end of a line or of the input alike.
            for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
            }
        });
    }

    ReportingProgress gauge;
    if (options.progress)
        gauge.onProgress = [](int value, int maximum) {
            printLine(stdout, QStringLiteral("progress %1/%2").arg(value).arg(maximum));
        };

    printLine(stdout, QStringLiteral("principal: ") + principalKey);
    for (const QString &key : duplicateKeys)
        printLine(stdout, QStringLiteral("duplicate: ") + key);
    if (options.progress)
        printLine(stdout, QStringLiteral("unifying"));

    // Out of the browsing snapshot, as the window leaves it before a run. The server may be
    // gone by now: that ends the run as a failure that changed nothing, as in the window.
    try {
        if (DM->Transaction.active())
            DM->Transaction.commit();
    } catch (const std::exception &e) {
        printLine(stderr, QStringLiteral("Erro!: ") + UnifyFailureMessage);
        printLine(stderr, QStringLiteral("error: ") + QString::fromLocal8Bit(e.what()));
        printLine(stdout, QStringLiteral("result: failed"));
        delete DM;
        DM = nullptr;
        return exitcode::Failed;
    }
    const Outcome outcome =
        Unify(DM->BD, {*options.kind, principalKey, duplicateKeys, {options.operatorCode, options.operatorName}},
              &gauge);
    const bool unified = outcome.done();
    const bool unknown = outcome.ending == Ending::Unknown;
    switch (outcome.ending) {
    case Ending::Done:
        for (const QString &warning : outcome.warnings)
            printLine(stderr, QStringLiteral("ATENÇÃO!: ") + warning);
        printLine(stdout, QStringLiteral("report: ") + outcome.reportFile);
        break;
    case Ending::Unknown:
        printLine(stderr, QStringLiteral("ATENÇÃO!: ") + outcome.reason());
        break;
    case Ending::Refused:
    case Ending::Failed:
        printLine(stderr, QStringLiteral("Erro!: ") + UnifyFailureMessage);
        printLine(stderr, QStringLiteral("error: ") + outcome.reason());
        break;
    }
    printLine(stdout, unified   ? QStringLiteral("result: unified")
                      : unknown ? QStringLiteral("result: unknown")
                                : QStringLiteral("result: failed"));
    // The data module lives to the end, as in the program: deleting it commits what is pending.
    delete DM;
    DM = nullptr;
    return unified ? exitcode::Unified : unknown ? exitcode::Unknown : exitcode::Failed;
}
