// unif-bench: figures of speed and memory on generated host databases, each beside a baseline
// measured in the same run, printed as a table.
//
//   unif-bench --data-dir DIR [--sizes 20000,200000] [--repeat 3]
//              [--only list,memory,search,responsive,unify,undo,impact,startup,cli]
//              [--isql isql-fb] [--program build/unificacao] [--dialog build/bench-dialog]
//              [--cli build/unificacao-cli]
//
// --only also takes candidates: possible duplicates, measured against persons-N/truth.csv, the
// record of the generated duplicates (hostdb generate --truth), or a copy made once with one;
// and, with desk alone, their quality on data typed as front desks type it (made once under
// DIR/desk-typing).
//
// DIR holds persons-N/tov.gdb for each size N (made by the hostdb tool). The settings files
// the program needs are written beside each database.

#include "Figures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

namespace {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

int usage(const QString &error)
{
    QTextStream err(stderr);
    err << "unif-bench: " << error << "\n"
        << "usage: unif-bench --data-dir DIR [--sizes 20000,200000] [--repeat N]\n"
           "                  [--only list,memory,search,responsive,unify,undo,impact,startup,cli]\n"
           "                  [--isql PROGRAM]\n"
           "                  [--program UNIFICACAO] [--dialog BENCH-DIALOG] [--cli UNIFICACAO-CLI]\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString here = QCoreApplication::applicationDirPath();
    QString dataDir;
    QList<int> sizes{20000, 200000};
    int repeat = 3;
    QStringList only{QStringLiteral("list"), QStringLiteral("memory"), QStringLiteral("search"),
                     QStringLiteral("responsive"),
                     QStringLiteral("unify"), QStringLiteral("undo"), QStringLiteral("startup"),
                     QStringLiteral("cli")};
    only << QStringLiteral("candidates");
    only << QStringLiteral("impact");
    QString program = here + QStringLiteral("/unificacao");
    QString dialog = here + QStringLiteral("/bench-dialog");
    QString cli = here + QStringLiteral("/unificacao-cli");

    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (i + 1 >= args.size())
            return usage(QStringLiteral("missing value after %1").arg(args[i]));
        const QString &option = args[i];
        const QString value = args[++i];
        if (option == QLatin1String("--data-dir")) {
            dataDir = value;
        } else if (option == QLatin1String("--sizes")) {
            sizes.clear();
            for (const QString &piece : value.split(u',', Qt::SkipEmptyParts))
                sizes << piece.toInt();
        } else if (option == QLatin1String("--repeat")) {
            repeat = std::max(1, value.toInt());
        } else if (option == QLatin1String("--only")) {
            only = value.split(u',', Qt::SkipEmptyParts);
        } else if (option == QLatin1String("--isql")) {
            setIsqlProgram(value);
        } else if (option == QLatin1String("--cli")) {
            cli = value;
        } else if (option == QLatin1String("--program")) {
            program = value;
        } else if (option == QLatin1String("--dialog")) {
            dialog = value;
        } else {
            return usage(QStringLiteral("unknown option %1").arg(option));
        }
    }
    if (dataDir.isEmpty())
        return usage(QStringLiteral("--data-dir is required"));

    FigureTable table;
    for (int size : sizes) {
        BenchDatabase db{size, QDir(dataDir).absoluteFilePath(QStringLiteral("persons-%1").arg(size)).append(u'/')};
        if (!QFileInfo::exists(db.path())) {
            table.skip(QStringLiteral("Every figure"), size, QStringLiteral("no database at %1").arg(db.path()));
            continue;
        }
        auto step = [&](const QString &what, const std::function<void()> &measure) {
            if (!only.contains(what))
                return;
            std::fprintf(stderr, "measuring %s on %d persons...\n", qPrintable(what), size);
            useDatabase(db);
            try {
                measure();
            } catch (const std::exception &e) {
                table.skip(what, size, QString::fromLocal8Bit(e.what()));
            }
        };
        step(QStringLiteral("list"), [&] { measurePersonList(db, repeat, table); });
        step(QStringLiteral("memory"), [&] { measureListMemory(db, table); });
        step(QStringLiteral("search"), [&] { measureSearch(db, repeat, table); });
        step(QStringLiteral("responsive"), [&] { measureResponsiveList(db, repeat, table); });
        step(QStringLiteral("unify"), [&] { measureUnification(db, table); });
        step(QStringLiteral("undo"), [&] { measureUndo(db, table); });
        step(QStringLiteral("impact"), [&] { measureImpact(db, repeat, table); });
        step(QStringLiteral("startup"), [&] { measureStartup(db, program, dialog, repeat, table); });
        step(QStringLiteral("candidates"), [&] { measureCandidates(db, table); });
        step(QStringLiteral("desk"), [&] { measureDeskTyping(dataDir, table); });
        step(QStringLiteral("cli"), [&] { measureCliBatch(db, cli, table); });
    }
    out() << table.text() << "\n";
    return 0;
}
