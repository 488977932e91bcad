// undo-run: undoes one unification through the program's own engine and data module, without
// windows, so that a driver can time it or kill it.
//
//   undo-run --windows-dir DIR --log-dir DIR --report NAME [--operator 1]
//
// NAME is the run's report file name (with or without its directory). It prints "undoing" just
// before the undo starts, then "result: undone" (exit 0, with "report: FILE"), "result: refused"
// (exit 3, the reasons on stderr), "result: failed" (exit 1) or "result: unknown" (exit 4: the
// commit failed on its way and the history could not be read; the report stays pending); bad
// arguments exit 2.

#include "engine/run/PendingReport.h"
#include "engine/run/Undo.h"
#include "engine/run/UndoTexts.h"

#include "Dados.h"
#include "Settings.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

namespace {

void printLine(FILE *stream, const QString &text)
{
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stream);
}

int usage(const QString &error)
{
    printLine(stderr, QStringLiteral("undo-run: ") + error);
    printLine(stderr, QStringLiteral("usage: undo-run --windows-dir DIR --log-dir DIR --report NAME [--operator N]"));
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString windowsDir;
    QString logDir;
    QString report;
    QString operatorCode = QStringLiteral("1");
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            return usage(QStringLiteral("missing value after %1").arg(args[i]));
        if (args[i] == QLatin1String("--windows-dir"))
            windowsDir = args[i + 1];
        else if (args[i] == QLatin1String("--log-dir"))
            logDir = args[i + 1];
        else if (args[i] == QLatin1String("--report"))
            report = args[i + 1];
        else if (args[i] == QLatin1String("--operator"))
            operatorCode = args[i + 1];
        else
            return usage(QStringLiteral("unknown option %1").arg(args[i]));
    }
    if (windowsDir.isEmpty() || logDir.isEmpty() || report.isEmpty())
        return usage(QStringLiteral("--windows-dir, --log-dir and --report are required"));
    SetWindowsDirectoryOverride(windowsDir);
    SetLogDirectoryOverride(logDir);

    try {
        LoadSettings();
        DM = new TDM;
        DM->DataModuleCreate();
        SettlePendingReports(DM->BD);
    } catch (const std::exception &e) {
        printLine(stderr, QStringLiteral("error: ") + QString::fromLocal8Bit(e.what()));
        printLine(stdout, QStringLiteral("result: failed"));
        return 1;
    }

    printLine(stdout, QStringLiteral("undoing"));
    // Out of the browsing snapshot, as the window leaves it before an undo.
    if (DM->Transaction.active())
        DM->Transaction.commit();
    const Outcome outcome = Undo(DM->BD, {0, report, {operatorCode, QStringLiteral("ADMINISTRADOR")}});
    int exitCode = 1;
    switch (outcome.ending) {
    case Ending::Done:
        printLine(stdout, QStringLiteral("report: ") + outcome.reportFile);
        printLine(stdout, QStringLiteral("result: undone"));
        exitCode = 0;
        break;
    case Ending::Refused:
        printLine(stderr, UndoRefusalText(outcome.reasons));
        printLine(stdout, QStringLiteral("result: refused"));
        exitCode = 3;
        break;
    case Ending::Failed:
        printLine(stderr, UndoFailureMessage);
        printLine(stderr, QStringLiteral("error: ") + outcome.reason());
        printLine(stdout, QStringLiteral("result: failed"));
        break;
    case Ending::Unknown:
        printLine(stderr, outcome.reason());
        printLine(stdout, QStringLiteral("result: unknown"));
        exitCode = 4;
        break;
    }
    // The data module lives to the end, as in the program: deleting it commits what is pending.
    delete DM;
    DM = nullptr;
    return exitCode;
}
