// Shows the main window on a fixture database with generated data, for looking at it on a
// real display: ui_show_main [--persons N] [--mark] [--lookup]
//   --mark    marks the first person as principal and the second and third as duplicates
//   --lookup  switches to "Nacionalidades" first

#include "Application.h"
#include "Dados.h"
#include "SessionState.h"
#include "engine/text/Formats.h"
#include "engine/text/TextRules.h"
#include "Main.h"
#include "Settings.h"
#include "TestDatabase.h"

#include <QComboBox>
#include <QStringList>

int main(int argc, char **argv)
{
    Application app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype personsAt = args.indexOf(QStringLiteral("--persons"));
    TestDatabaseOptions options;
    options.persons = personsAt > 0 && personsAt + 1 < args.size() ? args.at(personsAt + 1).toInt() : 300;
    TestDatabase fixture(options);

    app.setTitle(ApplicationTitle);
    FMain = new TFMain;
    FMain->FormCreate();
    DM = new TDM;
    FMain->attachDataModule();
    DM->DataModuleCreate();

    if (args.contains(QStringLiteral("--lookup")))
        FMain->cmbTabela->setCurrentIndex(3);
    if (args.contains(QStringLiteral("--mark"))) {
        FMain->btPrincipalClick();
        DM->QPessoa.next();
        FMain->btDuplicidadeClick();
        DM->QPessoa.next();
        FMain->btDuplicidadeClick();
    }
    FMain->show();
    const int code = app.exec();
    delete DM;
    delete FMain;
    return code;
}
