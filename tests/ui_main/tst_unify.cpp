// The unify command end to end, with the real confirmation dialog, and the history panel.

#include "MainBench.h"

#include "ConfUsuario.h"
#include "DbMemo.h"
#include "Gauge.h"
#include "Log.h"
#include "Panel.h"
#include "SupportCode.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

namespace {

const QString Question = QStringLiteral(
    "Tem certeza que deseja unificar os registros marcados como DUPLICIDADE ao PRINCIPAL?\n\n"
    "ATENÇÃO! Este procedimento é irreversível.");

/// Runs act on the next modal dialog as soon as it is showing.
void onNextModal(std::function<void(QWidget *)> act)
{
    // Polls every 5 ms because the dialog is run modally inside the F9 press, which does not
    // return until the dialog closes. The timer fires inside that dialog's event loop. It has no
    // parent and keeps polling until some modal widget is active.
    auto *timer = new QTimer;
    timer->setInterval(5);
    // The timer is the connection's context, so the lambda and the moved-in act go away with the
    // timer.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act)] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            // Stopping before act runs means act runs once, and a dialog that act itself opens is
            // not handled by this same timer.
            timer->stop();
            // deleteLater rather than delete, because this code runs inside the timer's own
            // timeout signal.
            timer->deleteLater();
            act(modal);
        }
    });
    // Must be started before the call that opens the dialog, since that call blocks until the
    // dialog is closed.
    timer->start();
}

/// Answers the next confirmation dialog: operator 1 ("JOAO", password "abc"), or Cancel.
void answerConfirmation(bool confirm)
{
    // The widget argument is ignored and the global FConfUsuario is filled in, so init must have
    // created it. The password is typed in upper case, while USUARIO holds it in lower case.
    onNextModal([confirm](QWidget *) {
        if (confirm) {
            FConfUsuario->edLogin->setText(QStringLiteral("1"));
            FConfUsuario->edSenha->setText(QStringLiteral("ABC"));
            FConfUsuario->btOK->click();
        } else {
            FConfUsuario->btCancelar->click();
        }
    });
}

/// Answers the next confirmation dialog as the supervisor: code "0" and the support code.
void answerAsSupervisor()
{
    // The supervisor logs in with code "0" and the text BuildSupportCode returns;
    // supervisorRunListedAsSupervisor expects such a run to be recorded under operator 0.
    onNextModal([](QWidget *) {
        FConfUsuario->edLogin->setText(QStringLiteral("0"));
        FConfUsuario->edSenha->setText(BuildSupportCode());
        FConfUsuario->btOK->click();
    });
}

/// Counts the times a widget is shown.
class ShowCounter : public QObject {
public:
    // The counter filters the widget's events from construction; a filter object that is destroyed
    // is removed from the widget by Qt.
    explicit ShowCounter(QWidget *w) { w->installEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            ++shows;
        // Returning false lets the show event go on to the widget, so counting changes nothing on
        // screen.
        return false;
    }
};

// Lists a field's display text for every row of a dataset, in order.
QStringList listed(db::Dataset &list, const QString &field)
{
    QStringList result;
    // Moving to the last row first fetches all rows, so fetchedCount covers the whole list and not
    // only what was fetched so far. The rows are then read by index without moving the cursor any
    // further.
    list.last();
    for (int row = 0; row < list.fetchedCount(); ++row)
        result << list.displayTextAt(row, list.fieldIndex(field)).trimmed();
    return result;
}

/// The nationalities marked: principal BRASILEIRA (3), duplicates BRASILEIRO (7) and BRASIL (9).
void markNationalities(MainBench &bench)
{
    // Index 3 of the chooser is the nationalities list (NAC_DESCRI), the list whose history rows
    // are the two 'N' ones.
    bench.choose(3);
    bench.moveTo(QStringLiteral("BRASILEIRA"));
    bench.w->btPrincipalClick();
    for (const QString &name : {QStringLiteral("BRASILEIRO"), QStringLiteral("BRASIL")}) {
        bench.moveTo(name);
        bench.w->btDuplicidadeClick();
    }
    // Keys are "code - description", kept in the order the duplicates were marked.
    QCOMPARE(DuplicateKeys, (QStringList{QStringLiteral("7 - BRASILEIRO"), QStringLiteral("9 - BRASIL")}));
    // A search text and grid focus are set so the tests can tell a cancelled run (both left as
    // they are) from a finished or refused one (box emptied and focused).
    bench.w->edPesquisa->setText(QStringLiteral("BRA"));
    bench.w->Grd->setFocus();
}

/// Presses F9 in the window.
void pressF9(MainBench &bench)
{
    // The key goes to the focused widget, as a user's key press would, or to the window when
    // nothing has focus.
    QTest::keyClick(bench.w->focusWidget() ? bench.w->focusWidget() : bench.w, Qt::Key_F9);
}

} // namespace

class TstUnify : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void principalWithoutDuplicates();
    void confirmationCancelled();
    void answeredNo();
    void success();
    void successLeavesTheButtonsLookingAsTheyAre();
    void failureKeepsTheMarks();
    void historyColumns();
    void historyNamesTheOperator_data();
    void historyNamesTheOperator();
    void supervisorRunListedAsSupervisor();
    void historyDoubleClickShowsThatRow();
    void historyPopupIsTheRecordGridsMenu();

private:
    // A fresh bench is built for each test by init and dropped by cleanup.
    std::unique_ptr<MainBench> m_bench;
};

void TstUnify::init()
{
    // The bench comes first: it creates FMain, which the confirmation dialog is then given.
    m_bench = std::make_unique<MainBench>();
    StartupUnlocked = true;
    FConfUsuario = new TFConfUsuario;
    FConfUsuario->setMainWindow(FMain);
    // A fixed clock; success expects the new history row to read "15/03/05" and "14:07:09".
    SetClockForTesting([] { return QDateTime(QDate(2005, 3, 15), QTime(14, 7, 9)); });
}

void TstUnify::cleanup()
{
    SetClockForTesting({});
    // FLog is only created by historyDoubleClickShowsThatRow, and FConfUsuario may already be null
    // after failureKeepsTheMarks; deleting null does nothing.
    delete FLog;
    FLog = nullptr;
    delete FConfUsuario;
    FConfUsuario = nullptr;
    m_bench.reset();
    StartupUnlocked = false;
    // Tests change LongTimeFormat, so both formats are put back to the values the history shows at
    // startup ("13/03/05", "14:07").
    ShortDateFormat = QStringLiteral("dd/mm/yy");
    LongTimeFormat = QStringLiteral("hh:mm");
}

void TstUnify::principalWithoutDuplicates()
{
    MainBench &bench = *m_bench;
    // Each confirmation dialog that was shown and closed adds one to this count.
    QSignalSpy dialogs(FConfUsuario, &QDialog::finished);
    // The list opens on persons, at ANA SILVA, so she becomes the principal with no duplicates
    // marked.
    bench.w->btPrincipalClick();
    pressF9(bench);
    QCOMPARE(bench.messages.size(), 1);
    QCOMPARE(bench.messages.first().kind, MessageKind::System);
    QCOMPARE(bench.messages.first().text, QStringLiteral("Não há registros de duplicidade selecionados"));
    QCOMPARE(bench.messages.first().caption, QStringLiteral("Informação!"));
    QCOMPARE(bench.messages.first().flags, 0x40u);
    // The missing-duplicates box comes before any operator is asked for.
    QCOMPARE(dialogs.count(), 0);
    QCOMPARE(PrincipalKey, QStringLiteral("1 - ANA SILVA"));
    QVERIFY(bench.w->MnuRegPrincipal->checkMark());
}

void TstUnify::confirmationCancelled()
{
    MainBench &bench = *m_bench;
    markNationalities(bench);
    QSignalSpy dialogs(FConfUsuario, &QDialog::finished);
    // Kept so the test can check that a cancelled confirmation leaves focus where it was.
    QWidget *focus = bench.w->focusWidget();

    // Armed before F9, because F9 blocks in the dialog.
    answerConfirmation(false);
    pressF9(bench);
    QCOMPARE(dialogs.count(), 1);
    QVERIFY(bench.messages.isEmpty());
    QVERIFY(!OperatorConfirmed);
    QCOMPARE(PrincipalKey, QStringLiteral("3 - BRASILEIRA"));
    QCOMPARE(DuplicateKeys.size(), 2);
    QVERIFY(bench.w->MnuRegPrincipal->checkMark());
    QCOMPARE(bench.w->edPesquisa->text(), QStringLiteral("BRA"));
    QCOMPARE(bench.w->focusWidget(), focus);

    // The next F9 shows the dialog again.
    answerConfirmation(false);
    // Cancelling leaves nothing that would let a later F9 skip the confirmation.
    pressF9(bench);
    QCOMPARE(dialogs.count(), 2);
}

void TstUnify::answeredNo()
{
    MainBench &bench = *m_bench;
    markNationalities(bench);
    QSignalSpy dialogs(FConfUsuario, &QDialog::finished);
    // Runs while the question box is up, so it sees the window's state at the moment of asking.
    bench.onMessage = [&](const MessageRequest &) {
        // The confirmation was consumed before the question was asked.
        QVERIFY(!OperatorConfirmed);
        QVERIFY(!bench.w->Pnl_Progresso->isVisible());
    };
    answerConfirmation(true);
    // answer() would also give No with the queue empty; the explicit No is consumed by the one
    // question.
    bench.answers << mb::IdNo;
    pressF9(bench);

    QCOMPARE(dialogs.count(), 1);
    QCOMPARE(OperatorCode, QStringLiteral("1"));
    QCOMPARE(bench.messages.size(), 1);
    QCOMPARE(bench.messages.first().text, Question);
    QCOMPARE(bench.messages.first().caption, QStringLiteral("ATENÇÃO!"));
    QCOMPARE(bench.messages.first().flags, 0x34u);
    QVERIFY(!OperatorConfirmed);
    // The marks stay, the check mark goes, the search box is emptied and focused.
    QCOMPARE(PrincipalKey, QStringLiteral("3 - BRASILEIRA"));
    QCOMPARE(DuplicateKeys.size(), 2);
    QVERIFY(!bench.w->MnuRegPrincipal->checkMark());
    QCOMPARE(bench.w->edPesquisa->text(), QString());
    QCOMPARE(bench.w->focusWidget(), static_cast<QWidget *>(bench.w->edPesquisa));
    QVERIFY(!bench.w->Pnl_Progresso->isVisible());
    // All four nationalities are listed: nothing was deleted and the search no longer filters.
    QCOMPARE(DM->QTabela.fetchedCount(), 4);

    // A first Principal command on the principal's row only sets the check mark again.
    bench.moveTo(QStringLiteral("BRASILEIRA"));
    // After No, the check mark is gone while the marks remain; Principal on the principal's row
    // restores only the mark.
    bench.w->btPrincipalClick();
    QVERIFY(bench.w->MnuRegPrincipal->checkMark());
    QCOMPARE(DuplicateKeys.size(), 2);

    // The next attempt asks for the operator again.
    answerConfirmation(false);
    pressF9(bench);
    QCOMPARE(dialogs.count(), 2);
    // Cancel again: a second dialog, but no second question box.
    QCOMPARE(bench.messages.size(), 1);
}

void TstUnify::success()
{
    MainBench &bench = *m_bench;
    markNationalities(bench);
    // Installed before F9 so it counts the panel being shown during the run: exactly once.
    ShowCounter progressShown(bench.w->Pnl_Progresso);
    // The success box is checked to come only after the progress panel has been hidden.
    bench.onMessage = [&](const MessageRequest &request) {
        if (request.text == QLatin1String("Unificação de registros realizada com sucesso!"))
            QVERIFY(!bench.w->Pnl_Progresso->isVisible());
    };
    answerConfirmation(true);
    bench.answers << mb::IdYes;
    pressF9(bench);

    QCOMPARE(bench.messages.size(), 2);
    QCOMPARE(bench.messages.at(1).text, QStringLiteral("Unificação de registros realizada com sucesso!"));
    QCOMPARE(bench.messages.at(1).caption, QStringLiteral("Informação!"));
    QCOMPARE(bench.messages.at(1).flags, 0x40u);
    QCOMPARE(progressShown.shows, 1);
    QVERIFY(!bench.w->Pnl_Progresso->isVisible());
    // The gauge's maximum and final value match the two duplicates marked.
    QCOMPARE(bench.w->Gg->maxValue(), 2);
    QCOMPARE(bench.w->Gg->progress(), 2);
    QVERIFY(bench.errors.isEmpty());

    // The workspace is reset and the list no longer has the duplicates.
    QVERIFY(PrincipalKey.isEmpty());
    QVERIFY(DuplicateKeys.isEmpty());
    QVERIFY(!bench.w->MnuRegPrincipal->checkMark());
    QCOMPARE(bench.w->edPesquisa->text(), QString());
    QCOMPARE(bench.w->focusWidget(), static_cast<QWidget *>(bench.w->edPesquisa));
    // Only ARGENTINA and BRASILEIRA remain: both duplicates were removed from the list.
    QCOMPARE(listed(DM->QTabela, QStringLiteral("NAC_DESCRI")),
             (QStringList{QStringLiteral("ARGENTINA"), QStringLiteral("BRASILEIRA")}));
    QCOMPARE(bench.w->Grd->gridModel()->rowCount(), 2);
    // The first cell of the current row, as painted, must be in the palette's highlight colour.
    const QImage image = bench.w->Grd->viewport()->grab().toImage();
    const QRect current = bench.w->Grd->cellRect(DM->QTabela.currentRow(), 0);
    QCOMPARE(image.pixelColor(current.center()), bench.w->Grd->palette().color(QPalette::Highlight));

    // The new history row is listed at once, its time with seconds until the format goes back.
    QCOMPARE(DM->Unificacao.fetchedCount(), 3);
    const QAbstractItemModel *history = bench.w->DBGrid1->gridModel();
    QCOMPARE(history->index(2, 0).data().toString(), QStringLiteral("15/03/05"));
    QCOMPARE(history->index(2, 1).data().toString(), QStringLiteral("14:07:09"));
    QCOMPARE(history->index(2, 2).data().toString().trimmed(), QStringLiteral("JOAO"));
    // Setting the format back changes the same cell's text without any reopening.
    LongTimeFormat = QStringLiteral("hh:mm");
    QCOMPARE(history->index(2, 1).data().toString(), QStringLiteral("14:07"));
}

void TstUnify::successLeavesTheButtonsLookingAsTheyAre()
{
    MainBench &bench = *m_bench;
    markNationalities(bench);
    answerConfirmation(true);
    bench.answers << mb::IdYes;
    pressF9(bench);
    QCOMPARE(bench.messages.size(), 2);
    QVERIFY(PrincipalKey.isEmpty());
    // The list was reopened while the marks still stood, on a row other than the principal:
    // "Principal" stays disabled and "Duplicidade" enabled, and the bar shows it.
    QVERIFY(!bench.w->btPrincipal->isEnabled());
    QVERIFY(bench.w->btDuplicidade->isEnabled());
    // A greyed caption's darkest pixel is about 128 and a black one about 0. The failure message
    // shows the value measured.
    QVERIFY2(darkestPixel(bench.w->btPrincipal) >= 100, qPrintable(QString::number(darkestPixel(bench.w->btPrincipal))));
    QVERIFY(darkestPixel(bench.w->btDuplicidade) < 60);
}

void TstUnify::failureKeepsTheMarks()
{
    MainBench &bench(*m_bench);
    // The server refuses to delete a nationality: the run rolls back.
    bench.db.exec(QStringLiteral("CREATE EXCEPTION E_KEEP 'kept'"));
    bench.db.exec(QStringLiteral("CREATE TRIGGER T_KEEP FOR NACIONAL BEFORE DELETE AS BEGIN EXCEPTION E_KEEP; END"));
    // The program's transaction is committed so its next one sees the trigger, and the history is
    // opened again as historyNamesTheOperator does.
    DM->Transaction.commit();
    DM->Unificacao.open();
    markNationalities(bench);
    // Without the dialog: the outcome flag as an accepted confirmation leaves it.
    delete FConfUsuario;
    FConfUsuario = nullptr;
    OperatorConfirmed = true;
    OperatorCode = QStringLiteral("1");
    bench.answers << mb::IdYes;
    pressF9(bench);

    // The question, then the error box.
    QCOMPARE(bench.messages.size(), 2);
    QCOMPARE(bench.messages.at(1).text, QStringLiteral("Ocorreu um erro ao tentar eliminar duplicidades"));
    QCOMPARE(bench.messages.at(1).caption, QStringLiteral("Erro!"));
    QCOMPARE(PrincipalKey, QStringLiteral("3 - BRASILEIRA"));
    QCOMPARE(DuplicateKeys, (QStringList{QStringLiteral("7 - BRASILEIRO"), QStringLiteral("9 - BRASIL")}));
    QVERIFY(!bench.w->MnuRegPrincipal->checkMark());
    QVERIFY(!bench.w->Pnl_Progresso->isVisible());
    QCOMPARE(bench.w->edPesquisa->text(), QString());
    // The confirmation is used up even though the run failed.
    QVERIFY(!OperatorConfirmed);
    QCOMPARE(listed(DM->QTabela, QStringLiteral("NAC_DESCRI")).size(), 4);
    // The database itself still has all four nationalities, so the deletes were rolled back.
    QCOMPARE(bench.db.scalar(QStringLiteral("SELECT COUNT(*) FROM NACIONAL")).toInt(), 4);
}

void TstUnify::historyColumns()
{
    MainBench &bench = *m_bench;
    // The nationalities' history: the standard 'N' row and the one whose operator 99 is in no
    // USUARIO row.
    bench.choose(3);
    const QAbstractItemModel *history = bench.w->DBGrid1->gridModel();
    QCOMPARE(history->rowCount(), 2);
    QCOMPARE(history->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Data"));
    QCOMPARE(history->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Hora"));
    QCOMPARE(history->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Usuário"));
    QCOMPARE(bench.w->DBGrid1->columnCellWidth(0), 90);
    QCOMPARE(bench.w->DBGrid1->columnCellWidth(1), 90);
    QCOMPARE(bench.w->DBGrid1->columnCellWidth(2), 174);
    QCOMPARE(history->index(0, 0).data().toString(), QStringLiteral("13/03/05"));
    QCOMPARE(history->index(0, 1).data().toString(), QStringLiteral("14:07"));
    QCOMPARE(history->index(0, 2).data().toString().trimmed(), QStringLiteral("JOAO"));
    // An operator code that names nobody shows an empty name.
    QCOMPARE(history->index(1, 0).data().toString(), QStringLiteral("01/04/05"));
    // Not trimmed: the name is empty, not blank-padded.
    QCOMPARE(history->index(1, 2).data().toString(), QString());
    // Formats in force when painted.
    LongTimeFormat = QStringLiteral("hh:mm:ss");
    QCOMPARE(history->index(1, 1).data().toString(), QStringLiteral("09:30:15"));
}

void TstUnify::historyNamesTheOperator_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("an operator") << 1 << "JOAO";
    QTest::newRow("a code that names nobody") << 99 << "";
    // A supervisor's run is recorded as operator 0, whom USUARIO does not name.
    QTest::newRow("the supervisor") << 0 << "SUPERVISOR";
}

void TstUnify::historyNamesTheOperator()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    MainBench &bench = *m_bench;
    // Added through the test's own connection, under letter 'M', so the list chosen at index 2
    // shows the standard 'M' row (JOAO) and this one.
    bench.db.exec(QStringLiteral("INSERT INTO UNIFICACAO VALUES ('2005-05-02', '10:00:00', 'report', %1, 'M')").arg(code));
    // The history, and the operators it names, are read again in a new transaction.
    DM->Transaction.commit();
    DM->Usuario.open();
    DM->Unificacao.open();
    bench.choose(2);
    const QAbstractItemModel *history = bench.w->DBGrid1->gridModel();
    QCOMPARE(history->rowCount(), 2);
    QCOMPARE(history->index(0, 2).data().toString().trimmed(), QStringLiteral("JOAO"));
    // Operator 0 reads "SUPERVISOR" though USUARIO has no row 0; 99 reads empty.
    QCOMPARE(history->index(1, 2).data().toString().trimmed(), name);
}

void TstUnify::supervisorRunListedAsSupervisor()
{
    MainBench &bench = *m_bench;
    markNationalities(bench);
    // Armed before F9, like answerConfirmation.
    answerAsSupervisor();
    bench.answers << mb::IdYes;
    pressF9(bench);
    QCOMPARE(bench.messages.size(), 2);
    QCOMPARE(bench.messages.at(1).text, QStringLiteral("Unificação de registros realizada com sucesso!"));
    // The run's report is found by one of its duplicate keys; the run is stored under operator 0.
    QCOMPARE(bench.db.scalar(QStringLiteral("SELECT USU_CODIGO FROM UNIFICACAO WHERE UNI_LOG CONTAINING '9 - BRASIL'"))
                 .toInt(),
             0);
    // The run's report names the supervisor, and so does its row in the list.
    const QAbstractItemModel *history = bench.w->DBGrid1->gridModel();
    QCOMPARE(history->rowCount(), 3);
    QCOMPARE(history->index(2, 2).data().toString(), QStringLiteral("SUPERVISOR"));
}

void TstUnify::historyDoubleClickShowsThatRow()
{
    MainBench &bench = *m_bench;
    // Created here because the double click shows this window; cleanup deletes it.
    FLog = new TFLog;
    bench.choose(3);
    DbGrid *grid = bench.w->DBGrid1;
    // The centre of the second history row's time cell.
    const QPoint second = grid->visualRect(grid->gridModel()->index(1, 1)).center();
    QString shown;
    // The text is read while the dialog is up, and the dialog is closed so the double click
    // returns.
    onNextModal([&](QWidget *dialog) {
        shown = FLog->Db_Log->toPlainText();
        dialog->close();
    });
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, second);
    // The double click moved the history to its second row, and it stays there after the dialog
    // closes; the record list stays on its first nationality.
    QCOMPARE(DM->Unificacao.currentRow(), 1);
    QCOMPARE(shown, QStringLiteral("report N2"));
    QCOMPARE(DM->Unificacao.currentRow(), 1);
    QCOMPARE(bench.current(), QStringLiteral("ARGENTINA"));
}

void TstUnify::historyPopupIsTheRecordGridsMenu()
{
    MainBench &bench = *m_bench;
    // Both grids share one popup menu.
    QCOMPARE(bench.w->DBGrid1->popupMenu(), bench.w->Pop_Grd);
    QCOMPARE(bench.w->Grd->popupMenu(), bench.w->Pop_Grd);
    const QList<QAction *> items = bench.w->Pop_Grd->actions();
    QCOMPARE(items.size(), 3);
    QCOMPARE(items.at(0)->text(), QStringLiteral("&Principal"));
    QVERIFY(items.at(1)->isSeparator());
    QCOMPARE(items.at(2)->text(), QStringLiteral("&Duplicidade"));
    // Chosen on the history grid, the item acts on the record list's current row.
    bench.moveTo(QStringLiteral("CARLOS DEZ"));
    bench.w->DBGrid1->setFocus();
    items.at(0)->trigger();
    // The key comes from the record list's row, not from the history grid that had focus.
    QCOMPARE(PrincipalKey, QStringLiteral("10 - CARLOS DEZ"));
}

QTEST_MAIN(TstUnify)
#include "tst_unify.moc"
