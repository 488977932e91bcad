// The impact dialog, offscreen, over impacts computed on fixture databases: what it lists, the
// uncovered references set apart, the error in place of the lists, its keys, its place and
// looks, and that it changes nothing.

#include "Impacto.h"

#include "ConfUsuario.h"
#include "EngineFixture.h"
#include "HostData.h"
#include "HostDb.h"
#include "KeyRecorder.h"
#include "MessageBoxes.h"
#include "Panel.h"
#include "WindowState.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

/// A fixture with the host data, two extra tables naming persons (one with a foreign key, one
/// without) and a connected data module showing the clients.
struct Scene {
    // Builds the shared fixture: seeded host data, two extra person-naming tables added through a
    // separate administrative connection, then a data module connected to the result with the
    // clients kind selected.
    Scene()
    {
        seedHostData(db);
        // A second attachment to the same database file is used only to create the extra tables
        // and grant access to them.
        auto admin = hostdb::Database::attach(db.path(), QStringLiteral("SYSDBA"), QString());
        // FIDELIDADE declares a foreign key to PESSOA and VISITA does not. FIDELIDADE names record
        // 23, VISITA names 24 twice and 15 once. With duplicates 23 and 24 this gives one
        // FIDELIDADE row and two VISITA rows for the uncovered-references tests.
        admin->executeEach({"CREATE TABLE FIDELIDADE (FID_CODIGO INTEGER NOT NULL PRIMARY KEY, "
                            "PES_CODIGO INTEGER REFERENCES PESSOA (PES_CODIGO))",
                            "CREATE TABLE VISITA (VIS_CODIGO INTEGER NOT NULL PRIMARY KEY, PES_CODVIS INTEGER)",
                            "INSERT INTO FIDELIDADE VALUES (1, 23)", "INSERT INTO VISITA VALUES (1, 24)",
                            "INSERT INTO VISITA VALUES (2, 24)", "INSERT INTO VISITA VALUES (3, 15)"});
        // Without this grant the test user's connection, which the data module opens, could not
        // reach the new tables.
        admin->grantAccess(db.user());
        // The administrative attachment is closed before the data module connects.
        admin.reset();
        dm = std::make_unique<DataModuleScope>();
        // Kind 0 is the clients kind, shown in the principal label as "Clientes (Pessoa Física)".
        selectKind(kinds().at(0));
    }
    // Declared before dm, so members are destroyed in reverse order: the data module goes before
    // the database it is connected to.
    TestDatabase db;
    std::unique_ptr<DataModuleScope> dm;
};

// Builds the key text that the engine and dialog use from a PESSOA code and its seeded
// description, as in "15 - JOSÉ DA SILVA" in the principal label.
QString key(int code)
{
    return RecordKey(code, seededDescription(QStringLiteral("PESSOA"), code));
}

/// The texts of a table's row, cells joined by "|" (a spanned row gives its one text).
QString rowText(const QTableWidget *table, int row)
{
    // Cells without an item are skipped, so a spanned heading gives only its one text. Empty-text
    // cells still count, which is why a row with no consequence ends in a bare "|".
    QStringList cells;
    for (int column = 0; column < table->columnCount(); ++column) {
        const QTableWidgetItem *item = table->item(row, column);
        if (item)
            cells << item->text();
    }
    return cells.join(u'|');
}

QStringList rowTexts(const QTableWidget *table)
{
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row)
        rows << rowText(table, row);
    return rows;
}

} // namespace

// Each slot builds its own dialog, and most also build a fresh Scene, so no database or dialog
// state carries from one test to the next.
class ImpactDialogTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void listsEveryStatementWithTotals();
    void uncoveredReferencesStandApart();
    void nothingUncovered();
    void errorInPlaceOfTheLists();
    void keysCloseIt_data();
    void keysCloseIt();
    void keysAreSeenBeforeTheTablesOwnFilters();
    void tabReachesEveryControl_data();
    void tabReachesEveryControl();
    void modalCentredOnItsParentWithTheConfirmationLook();
    void showUnificationImpactComputesAndShows();

private:
    QList<MessageRequest> m_messages;
};

// Every message box is recorded and answered Ok, so none can block the offscreen run.
void ImpactDialogTest::init()
{
    resetWindowState();
    m_messages.clear();
    SetMessageResponder([this](const MessageRequest &r) {
        m_messages << r;
        return mb::IdOk;
    });
}

void ImpactDialogTest::cleanup()
{
    resetWindowState();
    // The impact dialog is informational only: any message recorded during a test fails it here.
    QVERIFY2(m_messages.isEmpty(), "the dialog asks nothing");
}

void ImpactDialogTest::listsEveryStatementWithTotals()
{
    Scene scene;
    // A full dump taken before the dialog is used, compared at the end to prove that computing and
    // showing the impact writes nothing.
    const Dump before = dumpDatabase(scene.db);
    // Kind 0 with principal 15 and duplicates 23 and 24, so the grid has one block per duplicate.
    const UnificationImpact impact = ComputeImpact(DM->BD, {*KindOfChoice(0), key(15), {key(23), key(24)}});
    QVERIFY2(impact.ok(), qPrintable(impact.error));

    TFImpacto dialog;
    dialog.setImpact(impact);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QCOMPARE(dialog.windowTitle(), QStringLiteral("Impacto da unificação"));
    QCOMPARE(dialog.Lb_Principal->text(), QStringLiteral("Clientes (Pessoa Física) - registro principal: 15 - JOSÉ DA SILVA"));
    const QTableWidget *grid = dialog.Grd_Comandos;
    QCOMPARE(grid->horizontalHeaderItem(0)->text(), QStringLiteral("Tabela"));
    QCOMPARE(grid->horizontalHeaderItem(1)->text(), QStringLiteral("Coluna"));
    QCOMPARE(grid->horizontalHeaderItem(2)->text(), QStringLiteral("Ação"));
    QCOMPARE(grid->horizontalHeaderItem(3)->text(), QStringLiteral("Registros"));

    // For each duplicate: its key, its 19 statements, its total; then the total of all.
    const QStringList rows = rowTexts(grid);
    // Each duplicate has a heading row, 19 statement rows and a total row, plus one grand-total
    // row: 2 × 21 + 1 = 43. The first block spans rows 0–20, the second rows 21–41, and the grand
    // total is row 42.
    QCOMPARE(rows.size(), 2 * (1 + 19 + 1) + 1);
    QCOMPARE(rows.at(0), QStringLiteral("Duplicidade: 23 - JOSE DA SILVA"));
    // The heading spans all four columns, so rowText yields a single text for it.
    QCOMPARE(grid->columnSpan(0, 0), 4);
    QCOMPARE(rows.at(1), QStringLiteral("PESHOSP|PES_CODIGO|movido para o principal|1"));
    QCOMPARE(rows.at(17), QStringLiteral("COMISPES|PES_CODIGO|linhas excluídas|1"));
    QCOMPARE(rows.at(19), QStringLiteral("PESSOA|PES_CODIGO|registro da duplicidade excluído|1"));
    QCOMPARE(rows.at(20), QStringLiteral("Total da duplicidade|%1").arg(impact.duplicates.at(0).rows()));
    // The total row spans the first three columns, leaving its count alone in the "Registros"
    // column.
    QCOMPARE(grid->columnSpan(20, 0), 3);
    QCOMPARE(rows.at(21), QStringLiteral("Duplicidade: 24 - JOSÉ DA SILVA - FILIAL"));
    QCOMPARE(rows.at(41), QStringLiteral("Total da duplicidade|%1").arg(impact.duplicates.at(1).rows()));
    QCOMPARE(rows.at(42), QStringLiteral("Total geral|%1").arg(impact.rows()));
    // The grand total is the plain sum of the two duplicates' totals.
    QCOMPARE(impact.rows(), impact.duplicates.at(0).rows() + impact.duplicates.at(1).rows());
    // Each statement's row tells exactly what runs.
    QCOMPARE(grid->item(1, 0)->toolTip(), QStringLiteral("update PESHOSP set pes_codigo = 15 where pes_codigo = 23;"));
    QCOMPARE(dialog.Lb_Total->text(),
             QStringLiteral("%1 registro(s) seriam alterados ou excluídos, em 2 duplicidade(s).").arg(impact.rows()));
    // When the impact is ok, the error label stays hidden.
    QVERIFY(!dialog.Lb_Erro->isVisible());

    dialog.close();
    const Dump after = dumpDatabase(scene.db);
    QVERIFY2(after == before, qPrintable(firstDifference(after, before)));
}

// Uses the same 15 ← 23, 24 impact, now checking the separate panel for references that no
// statement covers.
void ImpactDialogTest::uncoveredReferencesStandApart()
{
    Scene scene;
    const UnificationImpact impact = ComputeImpact(DM->BD, {*KindOfChoice(0), key(15), {key(23), key(24)}});
    QVERIFY2(impact.ok(), qPrintable(impact.error));

    TFImpacto dialog;
    dialog.setImpact(impact);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QVERIFY(dialog.Pnl_Referencias->isVisible());
    QCOMPARE(dialog.Pnl_Referencias->color(), QColor(255, 255, 225));
    QVERIFY(dialog.Lb_Referencias->text().startsWith(QStringLiteral("Referências não cobertas")));
    QVERIFY(dialog.Lb_Referencias->text().contains(QStringLiteral("a unificação não será feita")));
    const QTableWidget *refs = dialog.Grd_Referencias;
    QVERIFY(refs->isVisible());
    // FIDELIDADE's foreign key makes deleting 23 fail. VISITA has two rows pointing to 24 that
    // would be left dangling. VISITA's row for 15 is not counted because 15 is the principal.
    QCOMPARE(rowTexts(refs), (QStringList{"FIDELIDADE|PES_CODIGO|1|a exclusão da duplicidade falharia",
                                          "VISITA|PES_CODVIS|2|as linhas ficariam apontando para um registro excluído"}));
    QCOMPARE(refs->horizontalHeaderItem(3)->text(), QStringLiteral("O que aconteceria"));
    // The consequence column of a row with a nonzero count is drawn in bold dark red.
    QCOMPARE(refs->item(0, 3)->foreground().color(), QColor(128, 0, 0));
    QVERIFY(refs->item(0, 3)->font().bold());
    // Not among the statements: the run would not touch them.
    for (const QString &row : rowTexts(dialog.Grd_Comandos))
        QVERIFY(!row.startsWith(QStringLiteral("FIDELIDADE")) && !row.startsWith(QStringLiteral("VISITA")));
}

// The uncovered panel is still shown when every count is zero, but without the warning that the
// run will not be done.
void ImpactDialogTest::nothingUncovered()
{
    Scene scene;
    // Marks whose records no extra table names: the columns are listed, with nothing to fear.
    const UnificationImpact impact = ComputeImpact(DM->BD, {*KindOfChoice(0), key(15), {key(30)}});
    QVERIFY2(impact.ok(), qPrintable(impact.error));
    TFImpacto dialog;
    dialog.setImpact(impact);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Record 30 is named by neither extra table, so both counts are 0 and the consequence cell is
    // empty.
    QCOMPARE(rowTexts(dialog.Grd_Referencias), (QStringList{"FIDELIDADE|PES_CODIGO|0|", "VISITA|PES_CODVIS|0|"}));
    QVERIFY(!dialog.Grd_Referencias->item(0, 0)->font().bold());
    QVERIFY(!dialog.Lb_Referencias->text().contains(QStringLiteral("não será feita")));

    // With the two tables gone there is nothing to list.
    scene.db.exec(QStringLiteral("DROP TABLE FIDELIDADE"));
    scene.db.exec(QStringLiteral("DROP TABLE VISITA"));
    // The already-shown dialog is given a recomputed impact. The reference grid is emptied and
    // hidden, showing that setImpact resets what the previous call filled.
    dialog.setImpact(ComputeImpact(DM->BD, {*KindOfChoice(0), key(15), {key(30)}}));
    QVERIFY(!dialog.Grd_Referencias->isVisible());
    QCOMPARE(dialog.Grd_Referencias->rowCount(), 0);
    QVERIFY(dialog.Lb_Referencias->text().startsWith(QStringLiteral("Referências não cobertas: nenhuma.")));
}

// The impact is made to fail by cutting the data module's connection, then the test checks that
// the error replaces every list.
void ImpactDialogTest::errorInPlaceOfTheLists()
{
    Scene scene;
    // Deleting rows from Firebird's MON$ATTACHMENTS terminates those attachments. This removes
    // every user attachment except the one running the statement, including the data module's, so
    // ComputeImpact through DM->BD fails.
    scene.db.exec(QStringLiteral(
        "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0"));
    const UnificationImpact impact = ComputeImpact(DM->BD, {*KindOfChoice(0), key(15), {key(23)}});
    QVERIFY(!impact.ok());

    TFImpacto dialog;
    dialog.setImpact(impact);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.Lb_Erro->isVisible());
    QCOMPARE(dialog.Lb_Erro->text(), impact.error);
    QVERIFY(dialog.Lb_Erro->text().startsWith(QStringLiteral("Não foi possível calcular o impacto da unificação.")));
    QVERIFY(!dialog.Grd_Comandos->isVisible());
    QVERIFY(!dialog.Lb_Total->isVisible());
    QVERIFY(!dialog.Pnl_Referencias->isVisible());
    // The statements grid is left empty, not just hidden.
    QCOMPARE(dialog.Grd_Comandos->rowCount(), 0);
}

// Esc rejects and both Return keys accept, whether the key is sent to the dialog or to a focused
// table.
void ImpactDialogTest::keysCloseIt_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("fromTable");
    QTest::addColumn<int>("result");
    QTest::newRow("Esc") << int(Qt::Key_Escape) << false << int(QDialog::Rejected);
    QTest::newRow("Enter") << int(Qt::Key_Return) << false << int(QDialog::Accepted);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << false << int(QDialog::Accepted);
    QTest::newRow("Esc in the table") << int(Qt::Key_Escape) << true << int(QDialog::Rejected);
    QTest::newRow("Enter in the table") << int(Qt::Key_Return) << true << int(QDialog::Accepted);
}

void ImpactDialogTest::keysCloseIt()
{
    QFETCH(int, key);
    QFETCH(bool, fromTable);
    QFETCH(int, result);
    // A hand-built impact with one statement avoids needing a database. Its grid has a heading row
    // 0 and a statement row 1.
    UnificationImpact impact;
    impact.kindText = QStringLiteral("Mídias");
    impact.principalKey = QStringLiteral("1 - JORNAL");
    impact.duplicates = {{QStringLiteral("2 - JORNAIS"), 2,
                          {{QStringLiteral("delete from CONHECI where CON_CODIGO = '2';"), QStringLiteral("CONHECI"),
                            QStringLiteral("CON_CODIGO"), ImpactAction::RecordDeleted, 1}}}};
    TFImpacto dialog;
    dialog.setImpact(impact);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QWidget *target = fromTable ? static_cast<QWidget *>(dialog.Grd_Comandos) : &dialog;
    if (fromTable) {
        dialog.Grd_Comandos->setFocus();
        // Row 1 is a statement row, so the key reaches the table while a real cell is current.
        dialog.Grd_Comandos->setCurrentCell(1, 0);
    }
    QTest::keyClick(target, Qt::Key(key));
    QVERIFY(!dialog.isVisible());
    // result() tells which key closed the dialog: Accepted or Rejected.
    QCOMPARE(dialog.result(), result);
}

void ImpactDialogTest::tabReachesEveryControl_data()
{
    QTest::addColumn<bool>("uncovered");
    QTest::newRow("with uncovered references") << true;
    QTest::newRow("without") << false;
}

void ImpactDialogTest::tabReachesEveryControl()
{
    QFETCH(bool, uncovered);
    // A database is needed only for a computed impact with uncovered references. Without them, the
    // hand-built impact leaves the reference grid out of the tab chain.
    std::unique_ptr<Scene> scene;
    UnificationImpact impact;
    if (uncovered) {
        scene = std::make_unique<Scene>();
        impact = ComputeImpact(DM->BD, {*KindOfChoice(0), key(15), {key(23)}});
        QVERIFY2(impact.ok(), qPrintable(impact.error));
        QVERIFY(!impact.uncovered.isEmpty());
    } else {
        impact.kindText = QStringLiteral("Mídias");
        impact.principalKey = QStringLiteral("1 - JORNAL");
        impact.duplicates = {{QStringLiteral("2 - JORNAIS"), 2,
                              {{QStringLiteral("delete from CONHECI where CON_CODIGO = '2';"), QStringLiteral("CONHECI"),
                                QStringLiteral("CON_CODIGO"), ImpactAction::RecordDeleted, 1}}}};
    }
    TFImpacto dialog;
    dialog.setImpact(impact);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.Grd_Comandos->setFocus();
    dialog.Grd_Comandos->setCurrentCell(1, 0);

    // Tab leaves a table for the next control instead of walking its cells, and comes round.
    QList<QWidget *> expected{dialog.Grd_Comandos};
    if (uncovered)
        expected << dialog.Grd_Referencias;
    // The chain ends back on Grd_Comandos to show that focus wraps around.
    expected << dialog.Bt_Fechar << dialog.Grd_Comandos;
    QList<QWidget *> reached{QApplication::focusWidget()};
    // Presses Tab expected.size() − 1 times: three times with uncovered references, twice without.
    for (int i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget();
    }
    QCOMPARE(reached, expected);
    // Tab only moves focus; it never closes the dialog.
    QVERIFY(dialog.isVisible());
}

void ImpactDialogTest::modalCentredOnItsParentWithTheConfirmationLook()
{
    QWidget parent;
    parent.setGeometry(40, 30, 900, 700);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    TFImpacto dialog(&parent);
    // An empty impact is enough, because only placement and looks are checked.
    dialog.setImpact({});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QVERIFY(dialog.isModal());
    // One pixel of slack allows for integer rounding when centring.
    QVERIFY(qAbs(dialog.frameGeometry().center().x() - parent.frameGeometry().center().x()) <= 1);
    QVERIFY(qAbs(dialog.frameGeometry().center().y() - parent.frameGeometry().center().y()) <= 1);

    // The dialog's font, border, button bar, caption colour and button size must match the
    // confirmation dialog.
    TFConfUsuario confirmation;
    QCOMPARE(dialog.font(), confirmation.font());
    QCOMPARE(dialog.Pnl_Borda->color(), confirmation.Pnl_Borda->color());
    QCOMPARE(dialog.Pnl_Borda->borderWidth(), confirmation.Pnl_Borda->borderWidth());
    QCOMPARE(dialog.btBotoes->color(), confirmation.btBotoes->color());
    QCOMPARE(dialog.btBotoes->height(), confirmation.btBotoes->height());
    QCOMPARE(dialog.Bt_Fechar->text(), QStringLiteral("&Fechar"));
    QCOMPARE(dialog.Lb_Principal->palette().color(QPalette::WindowText), confirmation.PUsuario->captionColor());
    QCOMPARE(dialog.Bt_Fechar->size(), confirmation.btOK->size());
}

// ShowUnificationImpact computes the impact itself and shows it modally, so the test can only
// inspect the dialog from a timer.
void ImpactDialogTest::showUnificationImpactComputesAndShows()
{
    Scene scene;
    QStringList shown;
    bool modal = false;
    // The dialog runs its own event loop: look at it from inside, then close it as a user would.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<TFImpacto *>(QApplication::activeModalWidget());
        // If no impact dialog is up, nothing is recorded, so the later check on modal fails
        // instead of the test hanging here.
        if (!dialog)
            return;
        modal = dialog->isModal();
        shown = rowTexts(dialog->Grd_Referencias);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    ShowUnificationImpact(nullptr, &kinds().at(0), key(15), {key(23)});
    QVERIFY(modal);
    // With only 23 as duplicate, VISITA's rows (for 24 and 15) give it a count of 0, while
    // FIDELIDADE still has one blocking row.
    QCOMPARE(shown, (QStringList{"FIDELIDADE|PES_CODIGO|1|a exclusão da duplicidade falharia", "VISITA|PES_CODVIS|0|"}));
}

// Generates main, which runs every private slot of ImpactDialogTest.
QTEST_MAIN(ImpactDialogTest)
void ImpactDialogTest::keysAreSeenBeforeTheTablesOwnFilters()
{
    // A filter put on the table after the dialog was built sees only the keys the dialog let
    // go on: the dialog previews its keys ahead of every control, as the main window does.
    TFImpacto dialog;
    // Installed only after the dialog is built, so it sees a key only if the dialog's own handling
    // passed it on.
    KeyRecorder recorder;
    dialog.Grd_Comandos->installEventFilter(&recorder);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.Grd_Comandos->setFocus();
    QTest::keyClick(dialog.Grd_Comandos, Qt::Key_Down);
    QTest::keyClick(dialog.Grd_Comandos, Qt::Key_Escape);
    // Down reaches the table's filter, but Escape does not: the dialog consumed it first and
    // closed.
    QCOMPARE(recorder.keys, QList<int>{Qt::Key_Down});
    QVERIFY(!dialog.isVisible());
    // Escape sent through the table closes the dialog as a rejection.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

#include "tst_impact_dialog.moc"
