// Times the search box on a large person list: ui_search_bench DATABASE_DIRECTORY
// The directory holds a tov.gdb made with the hostdb tool (e.g. 200,000 persons). Prints the
// time of a keystroke that matches no name, before and after the whole list was fetched, and of
// a few other moves on the list, each including the repaint that follows.

#include "Application.h"
#include "Controls.h"
#include "Dados.h"
#include "DbGrid.h"
#include "Main.h"
#include "Settings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

/// Milliseconds an action takes, with the events (painting) it leaves behind.
double timed(const std::function<void()> &action)
{
    QElapsedTimer timer;
    timer.start();
    action();
    QCoreApplication::processEvents();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    Application app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: ui_search_bench DATABASE_DIRECTORY\n");
        return 2;
    }
    QString databaseDir = QString::fromLocal8Bit(argv[1]);
    if (!databaseDir.endsWith(QLatin1Char('/')))
        databaseDir += QLatin1Char('/');
    QTemporaryDir settings;
    writeFile(settings.path() + QStringLiteral("/kepo.ini"), "[BD]\r\nNOMSER=\r\nCAMBD=" + databaseDir.toLocal8Bit() + "\r\n");
    writeFile(settings.path() + QStringLiteral("/unificacao.ini"), "[BD]\r\nUSUARIO=SYSDBA\r\nSENHA=x\r\n");
    SetWindowsDirectoryOverride(settings.path());
    SetDefaultErrorRecorder([](const QString &text) { std::fprintf(stderr, "error: %s\n", qPrintable(text)); });

    app.setTitle(ApplicationTitle);
    FMain = new TFMain;
    FMain->FormCreate();
    DM = new TDM;
    FMain->attachDataModule();
    DM->DataModuleCreate();
    FMain->show();
    QCoreApplication::processEvents();
    FMain->edPesquisa->setFocus();

    const auto report = [](const char *what, double ms) { std::printf("%-62s %9.1f ms\n", what, ms); };
    for (int round = 0; round < 3; ++round) {
        // A fresh list: only the first batch fetched.
        FMain->edPesquisa->clear();
        report("switch to persons (list read again)", timed([] { FMain->cmbTabelaChange(); }));
        std::printf("rows fetched after the switch: %d\n", DM->QPessoa.fetchedCount());
        report("keystroke, no match, list not yet fetched",
                timed([] { QTest::keyClick(FMain->edPesquisa, Qt::Key_NumberSign, Qt::NoModifier); }));
        std::printf("rows fetched after it: %d (all: %s)\n", DM->QPessoa.fetchedCount(),
                    DM->QPessoa.allFetched() ? "yes" : "no");
        report("keystroke, no match, whole list fetched",
                timed([] { QTest::keyClick(FMain->edPesquisa, Qt::Key_NumberSign, Qt::NoModifier); }));
        FMain->edPesquisa->clear();
        report("keystroke 'Z' (late match), whole list fetched",
                timed([] { QTest::keyClick(FMain->edPesquisa, Qt::Key_Z, Qt::NoModifier); }));
        report("End key (last row)", timed([] { QTest::keyClick(FMain->edPesquisa, Qt::Key_End); }));
        report("Home key (first row)", timed([] { QTest::keyClick(FMain->edPesquisa, Qt::Key_Home); }));
        report("scroll the grid to its last row and repaint", timed([] {
                   FMain->Grd->verticalScrollBar()->setValue(FMain->Grd->verticalScrollBar()->maximum());
                   FMain->Grd->viewport()->repaint();
               }));
    }
    // The same scan with the grid unbound: what fetching costs without the grid announcing rows.
    FMain->Grd->setDataSource(nullptr);
    DM->QPessoa.close();
    DM->QPessoa.open();
    report("no-match search by the dataset alone, list not yet fetched",
           timed([] { DM->QPessoa.locatePrefix(QStringLiteral("PES_NOME"), QStringLiteral("#")); }));
    delete DM;
    delete FMain;
    return 0;
}
