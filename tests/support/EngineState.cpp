#include "EngineState.h"

#include "engine/run/Unify.h"
#include "engine/text/Formats.h"

#include "Dados.h"
#include "Settings.h"

#include <QTest>

void resetEngineState()
{
    ShortDateFormat = QStringLiteral("dd/mm/yy");
    LongTimeFormat = QStringLiteral("hh:mm");
    SetClockForTesting({});
    SetRunPointHookForTesting({});
    // A test that connects without reading the settings must not reach the database an
    // earlier test read.
    ServerName.clear();
    DatabasePath.clear();
    // The settings places are not reset here: a fixture database points them at itself for
    // its life and gives the earlier ones back when it goes.

    // Whoever made the data module owns it; a reset cannot free it, only say that it outlived
    // its test. The reference is cleared so that nothing after runs against it.
    const bool dataModuleLeft = DM != nullptr;
    DM = nullptr;
    QVERIFY2(!dataModuleLeft, "a data module outlived the test that made it");
}
