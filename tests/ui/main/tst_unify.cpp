// The unify command end to end, with the real confirmation dialog, and the history panel; the
// reference check before its confirmation, and the commands beside it: the impact of the marks
// (F8) and the possible duplicates (F7), whose group the operator marks and unifies.

#include "HostDb.h"
#include "MainBench.h"
#include "WindowState.h"

#include "ConfUsuario.h"
#include "DbMemo.h"
#include "Duplicidades.h"
#include "Gauge.h"
#include "Impacto.h"
#include "Log.h"
#include "Panel.h"
#include "engine/references/References.h"
#include "engine/text/SupportCode.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

namespace {

/// The question before the nationalities' unification (markNationalities), with the default
/// retention of the journals.
const QString Question = QStringLiteral(
    "Tem certeza que deseja unificar os registros marcados como DUPLICIDADE ao PRINCIPAL?\n\n"
    "Principal:\n   3 - BRASILEIRA\nDuplicidades:\n   7 - BRASILEIRO\n   9 - BRASIL\n\n"
    "A unificação poderá ser desfeita no histórico de unificações durante 90 dias.");

/// Runs act on the next modal dialog as soon as it is showing.
void onNextModal(std::function<void(QWidget *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act)] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start();
}

/// Answers the next confirmation dialog: operator 1 ("JOAO", password "abc"), or Cancel.
void answerConfirmation(bool confirm)
{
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
    onNextModal([](QWidget *) {
        FConfUsuario->edLogin->setText(QStringLiteral("0"));
        FConfUsuario->edSenha->setText(BuildSupportCode());
        FConfUsuario->btOK->click();
    });
}

/// Counts the times a widget is shown.
class ShowCounter : public QObject {
public:
    explicit ShowCounter(QWidget *w) { w->installEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            ++shows;
        return false;
    }
};

/// While it lives, acts on every modal dialog as soon as it is showing, and records the class of
/// each; by default it closes the dialog unanswered. A test that expects no dialog checks that
/// nothing was seen, and does not hang when one comes all the same.
class ModalWatcher {
public:
    explicit ModalWatcher(std::function<void(QDialog *)> act = {})
        : m_act(std::move(act))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || m_busy)
                return;
            m_busy = true;
            seen << QString::fromLatin1(dialog->metaObject()->className());
            if (m_act)
                m_act(dialog);
            if (dialog->isVisible())
                dialog->reject();
            m_busy = false;
        });
        m_timer.start();
    }
    ModalWatcher(const ModalWatcher &) = delete;
    ModalWatcher &operator=(const ModalWatcher &) = delete;

    QStringList seen;

private:
    std::function<void(QDialog *)> m_act;
    QTimer m_timer;
    bool m_busy = false;
};

/// Waits, handling events, until the possible-duplicates search of the dialog has ended.
bool searchEnded(TFDuplicidades *dialog)
{
    QDeadlineTimer deadline(30000);
    while (dialog->searching() && !deadline.hasExpired())
        QTest::qWait(10);
    return !dialog->searching();
}

/// The texts of a table's row, cells joined by "|".
QString rowText(const QTableWidget *table, int row)
{
    QStringList cells;
    for (int column = 0; column < table->columnCount(); ++column)
        if (const QTableWidgetItem *item = table->item(row, column))
            cells << item->text();
    return cells.join(u'|');
}

QStringList rowTexts(const QTableWidget *table)
{
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row)
        rows << rowText(table, row);
    return rows;
}

/// What a command could change in the database: every row of the tables it reads or writes.
QList<QList<QVariantList>> contents(TestDatabase &db, const QStringList &tables)
{
    QList<QList<QVariantList>> all;
    const auto reader = db.attach();
    for (const QString &table : tables)
        all << reader->rows(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table));
    return all;
}

/// The standard data, then statements of an installation's own (each "%1" is the program's
/// database user, for the grants an installation makes).
std::function<void(TestDatabase &)> standardDataAnd(const QStringList &statements)
{
    return [statements](TestDatabase &db) {
        FillStandardData(db);
        QStringList own;
        for (const QString &sql : statements)
            own << (sql.contains(QLatin1String("%1")) ? sql.arg(db.user()) : sql);
        db.execEach(own);
    };
}

/// Three clients with one CPF, which the possible-duplicates search groups: MARCOS PAULO 30
/// (lowest code, the suggested principal), MARCOS PAULO SILVA 31 and MARCOS P 32.
const QStringList ThreeMarcos{
    QStringLiteral("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO, PES_CNPJF) "
                   "VALUES (30, 'MARCOS PAULO', '1', '529.982.247-25')"),
    QStringLiteral("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO, PES_CNPJF) "
                   "VALUES (31, 'MARCOS PAULO SILVA', '1', '52998224725')"),
    QStringLiteral("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO, PES_CNPJF) "
                   "VALUES (32, 'MARCOS P', '1', '529.982.247-25')"),
};

/// Everything the marks show an operator: the keys, the check mark, the enabled states and
/// captions of the mark controls, and the current row.
QStringList markState(MainBench &bench)
{
    QStringList state{QStringLiteral("P=") + PrincipalKey, QStringLiteral("D=") + DuplicateKeys.join(u';'),
                      QStringLiteral("check=%1").arg(bench.w->MnuRegPrincipal->checkMark()),
                      bench.w->btDuplicidade->text(), bench.w->MnuRegDuplicidade->text(), bench.current()};
    for (bool enabled : bench.markStates())
        state << QString::number(enabled);
    return state;
}

QStringList listed(db::Dataset &list, const QString &field)
{
    QStringList result;
    list.last();
    for (int row = 0; row < list.fetchedCount(); ++row)
        result << list.displayTextAt(row, list.fieldIndex(field)).trimmed();
    return result;
}

/// The nationalities marked: principal BRASILEIRA (3), duplicates BRASILEIRO (7) and BRASIL (9).
void markNationalities(MainBench &bench)
{
    bench.choose(3);
    bench.moveTo(QStringLiteral("BRASILEIRA"));
    bench.w->btPrincipalClick();
    for (const QString &name : {QStringLiteral("BRASILEIRO"), QStringLiteral("BRASIL")}) {
        bench.moveTo(name);
        bench.w->btDuplicidadeClick();
    }
    QCOMPARE(DuplicateKeys, (QStringList{QStringLiteral("7 - BRASILEIRO"), QStringLiteral("9 - BRASIL")}));
    bench.w->edPesquisa->setText(QStringLiteral("BRA"));
    bench.w->Grd->setFocus();
}

/// Presses F9 in the window.
void pressF9(MainBench &bench)
{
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
    void successLeavesNoMarkInTheControls();
    void questionNamesTheMarksAndTheRetention_data();
    void questionNamesTheMarksAndTheRetention();
    void failureKeepsTheMarks();
    void historyColumns();
    void historyNamesTheOperator_data();
    void historyNamesTheOperator();
    void supervisorRunListedAsSupervisor();
    void historyDetailsShowThatRow_data();
    void historyDetailsShowThatRow();
    void historyHasItsOwnPopup();

    void impactWithoutDuplicatesSaysWhatF9Says_data();
    void impactWithoutDuplicatesSaysWhatF9Says();
    void impactShowsTheMarksAndChangesNothing_data();
    void impactShowsTheMarksAndChangesNothing();
    void uncoveredReferenceStopsBeforeTheConfirmation_data();
    void uncoveredReferenceStopsBeforeTheConfirmation();
    void checkThatCannotBeMadeStops_data();
    void checkThatCannotBeMadeStops();
    void possibleDuplicatesMarkedAsByHandThenUnified();
    void possibleDuplicatesClosedMarkNothing_data();
    void possibleDuplicatesClosedMarkNothing();
    void possibleDuplicatesNoLongerListedMarkNothing();
    void accessKeys_data();
    void accessKeys();

private:
    /// A bench on a database that prepare makes, the start-up code accepted, the clock stopped.
    void start(const std::function<void(TestDatabase &)> &prepare);
    /// A new bench on a database that prepare makes, with the confirmation dialog over it.
    void restart(const std::function<void(TestDatabase &)> &prepare);

    std::unique_ptr<MainBench> m_bench;
};

void TstUnify::init()
{
    resetWindowState();
    FConfUsuario = new TFConfUsuario;
    start(FillStandardData);
}

void TstUnify::start(const std::function<void(TestDatabase &)> &prepare)
{
    m_bench = std::make_unique<MainBench>(QSize(1024, 768), prepare);
    StartupUnlocked = true;
    FConfUsuario->setMainWindow(FMain);
    SetClockForTesting([] { return QDateTime(QDate(2005, 3, 15), QTime(14, 7, 9)); });
}

void TstUnify::restart(const std::function<void(TestDatabase &)> &prepare)
{
    // As if the program started again, the confirmation dialog kept.
    FConfUsuario->setMainWindow(nullptr);
    m_bench.reset();
    resetWindowState();
    start(prepare);
}

void TstUnify::cleanup()
{
    delete FLog;
    delete FConfUsuario;
    m_bench.reset();
    resetWindowState();
}

void TstUnify::principalWithoutDuplicates()
{
    MainBench &bench = *m_bench;
    QSignalSpy dialogs(FConfUsuario, &QDialog::finished);
    bench.w->btPrincipalClick();
    pressF9(bench);
    QCOMPARE(bench.messages.size(), 1);
    QCOMPARE(bench.messages.first().kind, MessageKind::System);
    QCOMPARE(bench.messages.first().text, QStringLiteral("Não há registros de duplicidade selecionados"));
    QCOMPARE(bench.messages.first().caption, QStringLiteral("Informação!"));
    QCOMPARE(bench.messages.first().flags, 0x40u);
    QCOMPARE(dialogs.count(), 0);
    QCOMPARE(PrincipalKey, QStringLiteral("1 - ANA SILVA"));
    QVERIFY(bench.w->MnuRegPrincipal->checkMark());
}

void TstUnify::confirmationCancelled()
{
    MainBench &bench = *m_bench;
    markNationalities(bench);
    QSignalSpy dialogs(FConfUsuario, &QDialog::finished);
    QWidget *focus = bench.w->focusWidget();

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
    pressF9(bench);
    QCOMPARE(dialogs.count(), 2);
}

void TstUnify::answeredNo()
{
    MainBench &bench = *m_bench;
    markNationalities(bench);
    QSignalSpy dialogs(FConfUsuario, &QDialog::finished);
    bench.onMessage = [&](const MessageRequest &) {
        // The confirmation was consumed before the question was asked.
        QVERIFY(!OperatorConfirmed);
        QVERIFY(!bench.w->Pnl_Progresso->isVisible());
    };
    answerConfirmation(true);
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
    QCOMPARE(DM->QTabela.fetchedCount(), 4);

    // A first Principal command on the principal's row only sets the check mark again.
    bench.moveTo(QStringLiteral("BRASILEIRA"));
    bench.w->btPrincipalClick();
    QVERIFY(bench.w->MnuRegPrincipal->checkMark());
    QCOMPARE(DuplicateKeys.size(), 2);

    // The next attempt asks for the operator again.
    answerConfirmation(false);
    pressF9(bench);
    QCOMPARE(dialogs.count(), 2);
    QCOMPARE(bench.messages.size(), 1);
}

void TstUnify::success()
{
    MainBench &bench = *m_bench;
    markNationalities(bench);
    ShowCounter progressShown(bench.w->Pnl_Progresso);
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
    QCOMPARE(bench.w->Gg->maxValue(), 2);
    QCOMPARE(bench.w->Gg->progress(), 2);
    QVERIFY(bench.errors.isEmpty());

    // The workspace is reset and the list no longer has the duplicates.
    QVERIFY(PrincipalKey.isEmpty());
    QVERIFY(DuplicateKeys.isEmpty());
    QVERIFY(!bench.w->MnuRegPrincipal->checkMark());
    QCOMPARE(bench.w->edPesquisa->text(), QString());
    QCOMPARE(bench.w->focusWidget(), static_cast<QWidget *>(bench.w->edPesquisa));
    QCOMPARE(listed(DM->QTabela, QStringLiteral("NAC_DESCRI")),
             (QStringList{QStringLiteral("ARGENTINA"), QStringLiteral("BRASILEIRA")}));
    QCOMPARE(bench.w->Grd->gridModel()->rowCount(), 2);
    const QImage image = bench.w->Grd->viewport()->grab().toImage();
    const QRect current = bench.w->Grd->cellRect(DM->QTabela.currentRow(), 0);
    QCOMPARE(image.pixelColor(current.center()), bench.w->Grd->palette().color(QPalette::Highlight));

    // The new history row is listed at once, its time with seconds whatever the process-wide
    // time format says.
    QCOMPARE(DM->Unificacao.fetchedCount(), 3);
    const QAbstractItemModel *history = bench.w->DBGrid1->gridModel();
    QCOMPARE(history->index(2, 0).data().toString(), QStringLiteral("15/03/05"));
    QCOMPARE(history->index(2, 1).data().toString(), QStringLiteral("14:07:09"));
    QCOMPARE(history->index(2, 2).data().toString().trimmed(), QStringLiteral("JOAO"));
    LongTimeFormat = QStringLiteral("hh:mm");
    QCOMPARE(history->index(2, 1).data().toString(), QStringLiteral("14:07:09"));
}

void TstUnify::successLeavesNoMarkInTheControls()
{
    MainBench &bench = *m_bench;
    markNationalities(bench);
    // The duplicate's captions read "Tirar" on a marked row before the run.
    bench.moveTo(QStringLiteral("BRASIL"));
    QCOMPARE(bench.w->btDuplicidade->text(), QStringLiteral("Tirar &Duplicidade"));
    answerConfirmation(true);
    bench.answers << mb::IdYes;
    pressF9(bench);
    QCOMPARE(bench.messages.size(), 2);
    QVERIFY(PrincipalKey.isEmpty());
    // The list was reopened inside the run while the marks still stood, on a row other than the
    // principal; with no mark left the controls are those of no principal, and the bar shows it.
    QCOMPARE(bench.markStates(), (QList<bool>{true, true, false, false}));
    QCOMPARE(bench.w->btDuplicidade->text(), QStringLiteral("&Duplicidade"));
    QCOMPARE(bench.w->MnuRegDuplicidade->text(), QStringLiteral("&Duplicidade"));
    QVERIFY(darkestPixel(bench.w->btPrincipal) < 60);
    QVERIFY2(darkestPixel(bench.w->btDuplicidade) >= 100,
             qPrintable(QString::number(darkestPixel(bench.w->btDuplicidade))));

    // Insert marks the current row as the next principal at once, and Alt+D says nothing.
    const QString first = bench.current();
    QTest::keyClick(bench.w->focusWidget(), Qt::Key_Insert);
    QCOMPARE(PrincipalKey, bench.keyOf(first));
    QVERIFY(bench.w->MnuRegPrincipal->checkMark());
    QCOMPARE(bench.messages.size(), 2);
}

void TstUnify::questionNamesTheMarksAndTheRetention_data()
{
    QTest::addColumn<QString>("retention");
    QTest::addColumn<QString>("lastLine");
    QTest::newRow("default") << QString()
                             << "A unificação poderá ser desfeita no histórico de unificações durante 90 dias.";
    QTest::newRow("thirty days") << "30"
                                 << "A unificação poderá ser desfeita no histórico de unificações durante 30 dias.";
    QTest::newRow("kept for ever") << "0"
                                   << "A unificação poderá ser desfeita no histórico de unificações a qualquer momento.";
    // A retention that cannot be read is a settings error: said before the operator is asked.
    QTest::newRow("malformed") << "noventa" << QString();
}

void TstUnify::questionNamesTheMarksAndTheRetention()
{
    QFETCH(QString, retention);
    QFETCH(QString, lastLine);
    MainBench &bench = *m_bench;
    if (!retention.isEmpty())
        bench.db.writeOwnSettings(QStringLiteral("[BD]\r\nUSUARIO=%1\r\nSENHA=%2\r\n[DESFAZER]\r\nDIAS=%3\r\n")
                                      .arg(bench.db.user(), bench.db.password(), retention));
    markNationalities(bench);
    QSignalSpy dialogs(FConfUsuario, &QDialog::finished);
    if (!lastLine.isEmpty())
        answerConfirmation(true);
    pressF9(bench);

    QCOMPARE(bench.messages.size(), 1);
    if (lastLine.isEmpty()) {
        QCOMPARE(dialogs.count(), 0);
        QCOMPARE(bench.messages.first().caption, QStringLiteral("Erro!"));
        QVERIFY2(bench.messages.first().text.contains(QStringLiteral("[DESFAZER] DIAS")),
                 qPrintable(bench.messages.first().text));
        QVERIFY(bench.messages.first().text.endsWith(QStringLiteral("Nenhum registro foi unificado.")));
        QCOMPARE(DuplicateKeys.size(), 2);
        return;
    }
    // Who stays and who goes, by the keys the marks hold, and how long the run can be undone;
    // the caption, the icon, the buttons and the default stay those of the warning.
    const QStringList lines = bench.messages.first().text.split(u'\n');
    QCOMPARE(lines.mid(0, 8), (QStringList{"Tem certeza que deseja unificar os registros marcados como DUPLICIDADE ao PRINCIPAL?",
                                           "", "Principal:", "   3 - BRASILEIRA", "Duplicidades:", "   7 - BRASILEIRO",
                                           "   9 - BRASIL", ""}));
    QCOMPARE(lines.last(), lastLine);
    QCOMPARE(bench.messages.first().caption, QStringLiteral("ATENÇÃO!"));
    QCOMPARE(bench.messages.first().flags, 0x34u);
}

void TstUnify::failureKeepsTheMarks()
{
    MainBench &bench(*m_bench);
    // The server refuses to delete a nationality: the run rolls back.
    bench.db.exec(QStringLiteral("CREATE EXCEPTION E_KEEP 'kept'"));
    bench.db.exec(QStringLiteral("CREATE TRIGGER T_KEEP FOR NACIONAL BEFORE DELETE AS BEGIN EXCEPTION E_KEEP; END"));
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

    QCOMPARE(bench.messages.size(), 2);
    QCOMPARE(bench.messages.at(1).text, QStringLiteral("Ocorreu um erro ao tentar eliminar duplicidades"));
    QCOMPARE(bench.messages.at(1).caption, QStringLiteral("Erro!"));
    QCOMPARE(PrincipalKey, QStringLiteral("3 - BRASILEIRA"));
    QCOMPARE(DuplicateKeys, (QStringList{QStringLiteral("7 - BRASILEIRO"), QStringLiteral("9 - BRASIL")}));
    QVERIFY(!bench.w->MnuRegPrincipal->checkMark());
    QVERIFY(!bench.w->Pnl_Progresso->isVisible());
    QCOMPARE(bench.w->edPesquisa->text(), QString());
    QVERIFY(!OperatorConfirmed);
    QCOMPARE(listed(DM->QTabela, QStringLiteral("NAC_DESCRI")).size(), 4);
    QCOMPARE(bench.db.scalar(QStringLiteral("SELECT COUNT(*) FROM NACIONAL")).toInt(), 4);
}

void TstUnify::historyColumns()
{
    MainBench &bench = *m_bench;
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
    QCOMPARE(history->index(0, 1).data().toString(), QStringLiteral("14:07:13"));
    QCOMPARE(history->index(0, 2).data().toString().trimmed(), QStringLiteral("JOAO"));
    // An operator code that names nobody shows an empty name.
    QCOMPARE(history->index(1, 0).data().toString(), QStringLiteral("01/04/05"));
    QCOMPARE(history->index(1, 2).data().toString(), QString());
    // A run's time always with its seconds, whatever the process-wide time format says.
    for (const QString &format : {QStringLiteral("hh:mm"), QStringLiteral("hh:mm:ss")}) {
        LongTimeFormat = format;
        QCOMPARE(history->index(1, 1).data().toString(), QStringLiteral("09:30:15"));
    }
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
    bench.db.exec(QStringLiteral("INSERT INTO UNIFICACAO VALUES ('2005-05-02', '10:00:00', 'report', %1, 'M')").arg(code));
    // The history, and the operators it names, are read again in a new transaction.
    DM->Transaction.commit();
    DM->Usuario.open();
    DM->Unificacao.open();
    bench.choose(2);
    const QAbstractItemModel *history = bench.w->DBGrid1->gridModel();
    QCOMPARE(history->rowCount(), 2);
    QCOMPARE(history->index(0, 2).data().toString().trimmed(), QStringLiteral("JOAO"));
    QCOMPARE(history->index(1, 2).data().toString().trimmed(), name);
}

void TstUnify::supervisorRunListedAsSupervisor()
{
    MainBench &bench = *m_bench;
    markNationalities(bench);
    answerAsSupervisor();
    bench.answers << mb::IdYes;
    pressF9(bench);
    QCOMPARE(bench.messages.size(), 2);
    QCOMPARE(bench.messages.at(1).text, QStringLiteral("Unificação de registros realizada com sucesso!"));
    QCOMPARE(bench.db.scalar(QStringLiteral("SELECT USU_CODIGO FROM UNIFICACAO WHERE UNI_LOG CONTAINING '9 - BRASIL'"))
                 .toInt(),
             0);
    // The run's report names the supervisor, and so does its row in the list.
    const QAbstractItemModel *history = bench.w->DBGrid1->gridModel();
    QCOMPARE(history->rowCount(), 3);
    QCOMPARE(history->index(2, 2).data().toString(), QStringLiteral("SUPERVISOR"));
}

void TstUnify::historyDetailsShowThatRow_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("double-click") << "double-click";
    QTest::newRow("Enter") << "Enter";
    QTest::newRow("Menu key, Detalhes") << "Menu key";
    QTest::newRow("right click, Detalhes") << "right click";
}

void TstUnify::historyDetailsShowThatRow()
{
    QFETCH(QString, how);
    MainBench &bench = *m_bench;
    FLog = new TFLog;
    bench.choose(3);
    bench.w->btPrincipalClick();
    const QStringList marks = markState(bench);
    DbGrid *grid = bench.w->DBGrid1;
    const QPoint second = grid->visualRect(grid->gridModel()->index(1, 1)).center();
    QString shown;
    int modals = 0;
    ModalWatcher watcher([&](QDialog *dialog) {
        ++modals;
        if (dialog == FLog)
            shown = FLog->Db_Log->toPlainText();
    });
    if (how == u"double-click") {
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, second);
    } else {
        // The second row made current with a click; Enter and the Menu key then act on the grid's
        // current row.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, second);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(grid));
        if (how == u"Enter") {
            QTest::keyClick(grid, Qt::Key_Return);
        } else {
            // The Menu key asks for the popup from the keyboard, the right button from the mouse;
            // the access key chooses "&Detalhes" in it.
            QContextMenuEvent request(how == u"Menu key" ? QContextMenuEvent::Keyboard : QContextMenuEvent::Mouse,
                                      second, grid->viewport()->mapToGlobal(second));
            QApplication::sendEvent(how == u"Menu key" ? static_cast<QWidget *>(grid) : grid->viewport(), &request);
            QTRY_VERIFY(bench.w->Pop_Log->isVisible());
            QVERIFY(!bench.w->Pop_Grd->isVisible());
            QTest::keyClick(bench.w->Pop_Log, Qt::Key_D);
        }
    }
    QTRY_COMPARE(modals, 1);
    QCOMPARE(watcher.seen, QStringList{QStringLiteral("TFLog")});
    QCOMPARE(shown, QStringLiteral("report N2"));
    QCOMPARE(DM->Unificacao.currentRow(), 1);
    // Nothing of the marks moved: the record list, the principal, the controls.
    QCOMPARE(markState(bench), marks);
}

void TstUnify::historyHasItsOwnPopup()
{
    MainBench &bench = *m_bench;
    QCOMPARE(bench.w->Grd->popupMenu(), bench.w->Pop_Grd);
    QCOMPARE(bench.w->DBGrid1->popupMenu(), bench.w->Pop_Log);
    const QList<QAction *> marking = bench.w->Pop_Grd->actions();
    QCOMPARE(marking.size(), 3);
    QCOMPARE(marking.at(0)->text(), QStringLiteral("&Principal"));
    QVERIFY(marking.at(1)->isSeparator());
    QCOMPARE(marking.at(2)->text(), QStringLiteral("&Duplicidade"));
    const QList<QAction *> history = bench.w->Pop_Log->actions();
    QCOMPARE(history.size(), 1);
    QCOMPARE(history.at(0)->text(), QStringLiteral("&Detalhes"));
}

// ---- Impact (F8) ----------------------------------------------------------------------------

void TstUnify::impactWithoutDuplicatesSaysWhatF9Says_data()
{
    QTest::addColumn<bool>("principal");
    QTest::addColumn<QString>("how");
    QTest::newRow("no marks, F8 in the grid") << false << "F8 in the grid";
    QTest::newRow("no marks, the button") << false << "button";
    QTest::newRow("a principal alone, F8 on a bar button") << true << "F8 on a bar button";
    QTest::newRow("a principal alone, the button") << true << "button";
}

void TstUnify::impactWithoutDuplicatesSaysWhatF9Says()
{
    QFETCH(bool, principal);
    QFETCH(QString, how);
    MainBench &bench = *m_bench;
    if (principal)
        bench.w->btPrincipalClick();
    const QStringList marks = markState(bench);
    QSignalSpy dialogs(FConfUsuario, &QDialog::finished);
    pressF9(bench);
    const QList<MessageRequest> byF9 = bench.messages;
    QCOMPARE(byF9.size(), 1);
    bench.messages.clear();

    ModalWatcher watcher;
    if (how == QLatin1String("button")) {
        QTest::mouseClick(bench.w->btImpacto, Qt::LeftButton);
    } else {
        QWidget *target = how == QLatin1String("F8 in the grid") ? static_cast<QWidget *>(bench.w->Grd)
                                                                   : static_cast<QWidget *>(bench.w->btUnificar);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_F8);
    }
    QCOMPARE(bench.messages.size(), 1);
    QCOMPARE(bench.messages.first().kind, byF9.first().kind);
    QCOMPARE(bench.messages.first().text, byF9.first().text);
    QCOMPARE(bench.messages.first().caption, byF9.first().caption);
    QCOMPARE(bench.messages.first().flags, byF9.first().flags);
    QVERIFY(watcher.seen.isEmpty());
    QCOMPARE(dialogs.count(), 0);
    QCOMPARE(markState(bench), marks);
}

void TstUnify::impactShowsTheMarksAndChangesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("F8 in the grid") << "F8 in the grid";
    QTest::newRow("F8 in the search box") << "F8 in the search box";
    QTest::newRow("the button") << "button";
}

void TstUnify::impactShowsTheMarksAndChangesNothing()
{
    QFETCH(QString, how);
    MainBench &bench = *m_bench;
    markNationalities(bench);
    QWidget *focus = how == QLatin1String("button")           ? static_cast<QWidget *>(bench.w->btImpacto)
                     : how == QLatin1String("F8 in the grid") ? static_cast<QWidget *>(bench.w->Grd)
                                                              : static_cast<QWidget *>(bench.w->edPesquisa);
    focus->setFocus();
    const QStringList marks = markState(bench);
    const QStringList tables{QStringLiteral("NACIONAL"), QStringLiteral("PESSOA"), QStringLiteral("UNIFICACAO")};
    const auto before = contents(bench.db, tables);
    QSignalSpy confirmations(FConfUsuario, &QDialog::finished);

    QString principal;
    QStringList shown;
    {
        ModalWatcher watcher([&](QDialog *dialog) {
            if (auto *impact = qobject_cast<TFImpacto *>(dialog)) {
                principal = impact->Lb_Principal->text();
                shown = rowTexts(impact->Grd_Comandos);
                QTest::keyClick(impact, Qt::Key_Escape);
            }
        });
        if (how == QLatin1String("button"))
            QTest::mouseClick(bench.w->btImpacto, Qt::LeftButton);
        else
            QTest::keyClick(focus, Qt::Key_F8);
        QCOMPARE(watcher.seen, QStringList{QStringLiteral("TFImpacto")});
    }

    // The kind on screen and the marks: each duplicate's statements, its own record deleted last.
    QCOMPARE(principal, QStringLiteral("Nacionalidades - registro principal: 3 - BRASILEIRA"));
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.first(), QStringLiteral("Duplicidade: 7 - BRASILEIRO"));
    QVERIFY2(shown.contains(QStringLiteral("Duplicidade: 9 - BRASIL")), qPrintable(shown.join(u'\n')));
    QCOMPARE(shown.count(QStringLiteral("NACIONAL|NAC_CODIGO|registro da duplicidade excluído|1")), 2);
    QVERIFY(shown.last().startsWith(QStringLiteral("Total geral|")));

    // It asks nothing and changes nothing; the focus is where it was.
    QVERIFY(bench.messages.isEmpty());
    QCOMPARE(confirmations.count(), 0);
    QCOMPARE(markState(bench), marks);
    QCOMPARE(bench.w->edPesquisa->text(), QStringLiteral("BRA"));
    QVERIFY(bench.w->MnuRegPrincipal->checkMark());
    QCOMPARE(bench.w->focusWidget(), focus);
    QCOMPARE(contents(bench.db, tables), before);
}

// ---- Reference check before the confirmation ------------------------------------------------

void TstUnify::uncoveredReferenceStopsBeforeTheConfirmation_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("line");

    // The marks of markNationalities: duplicates BRASILEIRO (7) and BRASIL (9).
    const QString hospede = QStringLiteral("CREATE TABLE HOSPEDE (HOS_CODIGO INTEGER NOT NULL PRIMARY KEY, "
                                           "NAC_CODIGO INTEGER REFERENCES NACIONAL (NAC_CODIGO))");
    QTest::newRow("a foreign key")
        << QStringList{hospede, "INSERT INTO HOSPEDE VALUES (1, 7)", "INSERT INTO HOSPEDE VALUES (2, 10)",
                       "GRANT ALL ON HOSPEDE TO USER %1"}
        << "HOSPEDE" << "HOSPEDE.NAC_CODIGO: 1 registro(s)";
    QTest::newRow("a column named like a reference, without a key")
        << QStringList{"CREATE TABLE PASSAPORTE (PAS_CODIGO INTEGER NOT NULL PRIMARY KEY, NAC_CODIGO INTEGER)",
                       "INSERT INTO PASSAPORTE VALUES (1, 9)", "INSERT INTO PASSAPORTE VALUES (2, 9)",
                       "INSERT INTO PASSAPORTE VALUES (3, 3)", "GRANT ALL ON PASSAPORTE TO USER %1"}
        << "PASSAPORTE" << "PASSAPORTE.NAC_CODIGO: 2 registro(s)";
    // Nothing names a duplicate: the command goes on to the confirmation, as it always did.
    QTest::newRow("rows naming no duplicate")
        << QStringList{hospede, "INSERT INTO HOSPEDE VALUES (1, 10)", "INSERT INTO HOSPEDE VALUES (2, 3)",
                       "GRANT ALL ON HOSPEDE TO USER %1"}
        << "HOSPEDE" << "";
}

void TstUnify::uncoveredReferenceStopsBeforeTheConfirmation()
{
    QFETCH(QStringList, statements);
    QFETCH(QString, table);
    QFETCH(QString, line);
    restart(standardDataAnd(statements));
    MainBench &bench = *m_bench;
    markNationalities(bench);
    QWidget *focus = bench.w->focusWidget();
    const QStringList marks = markState(bench);
    const QStringList tables{QStringLiteral("NACIONAL"), table, QStringLiteral("UNIFICACAO")};
    const auto before = contents(bench.db, tables);

    ModalWatcher watcher;
    pressF9(bench);
    if (line.isEmpty()) {
        QCOMPARE(watcher.seen, QStringList{QStringLiteral("TFConfUsuario")});
        QVERIFY(bench.messages.isEmpty());
    } else {
        // Stopped before the operator is asked for anything, with everything as it was.
        QVERIFY2(watcher.seen.isEmpty(), qPrintable(watcher.seen.join(u',')));
        QCOMPARE(bench.messages.size(), 1);
        const MessageRequest &message = bench.messages.first();
        QCOMPARE(message.kind, MessageKind::System);
        QCOMPARE(message.caption, QStringLiteral("Referências não cobertas"));
        QCOMPARE(message.flags, 0x30u);
        QVERIFY2(message.text.contains(u'\n' + line + u'\n'), qPrintable(message.text));
        QVERIFY(message.text.contains(QStringLiteral("Nenhum registro foi unificado.")));
        QCOMPARE(bench.w->edPesquisa->text(), QStringLiteral("BRA"));
        QCOMPARE(bench.w->focusWidget(), focus);
        QCOMPARE(bench.w->Gg->progress(), 0);
    }
    QVERIFY(!OperatorConfirmed);
    QVERIFY(!bench.w->Pnl_Progresso->isVisible());
    QCOMPARE(markState(bench), marks);
    QCOMPARE(contents(bench.db, tables), before);
}

void TstUnify::checkThatCannotBeMadeStops_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("references");
    QTest::addColumn<QString>("named");
    QTest::newRow("malformed [REFERENCIAS]")
        << QStringList{} << "[REFERENCIAS]\r\nMOVER=PASSAPORTE\r\n" << "[REFERENCIAS] MOVER";
    // A table the program's user may not read cannot be taken for one that names nothing.
    QTest::newRow("a table the user may not read")
        << QStringList{"CREATE TABLE PASSAPORTE (PAS_CODIGO INTEGER NOT NULL PRIMARY KEY, NAC_CODIGO INTEGER)",
                       "INSERT INTO PASSAPORTE VALUES (1, 9)"}
        << "" << "PASSAPORTE";
}

void TstUnify::checkThatCannotBeMadeStops()
{
    QFETCH(QStringList, statements);
    QFETCH(QString, references);
    QFETCH(QString, named);
    restart(standardDataAnd(statements));
    MainBench &bench = *m_bench;
    if (!references.isEmpty())
        bench.db.writeOwnSettings(QStringLiteral("[BD]\r\nUSUARIO=%1\r\nSENHA=%2\r\n").arg(bench.db.user(), bench.db.password())
                                  + references);
    markNationalities(bench);
    const QStringList marks = markState(bench);
    const QStringList tables{QStringLiteral("NACIONAL"), QStringLiteral("UNIFICACAO")};
    const auto before = contents(bench.db, tables);

    ModalWatcher watcher;
    pressF9(bench);
    QVERIFY2(watcher.seen.isEmpty(), qPrintable(watcher.seen.join(u',')));
    QCOMPARE(bench.messages.size(), 1);
    const MessageRequest &message = bench.messages.first();
    QCOMPARE(message.caption, QStringLiteral("Erro!"));
    QCOMPARE(message.flags, 0x10u);
    QVERIFY2(message.text.contains(named), qPrintable(message.text));
    QVERIFY(message.text.endsWith(QStringLiteral("Nenhum registro foi unificado.")));
    QCOMPARE(markState(bench), marks);
    QCOMPARE(bench.w->edPesquisa->text(), QStringLiteral("BRA"));
    QCOMPARE(contents(bench.db, tables), before);
}

// ---- Possible duplicates (F7) ---------------------------------------------------------------

void TstUnify::possibleDuplicatesMarkedAsByHandThenUnified()
{
    restart(standardDataAnd(ThreeMarcos));
    MainBench &bench = *m_bench;
    // Marks made before: the group takes their place.
    bench.w->btPrincipalClick();
    bench.moveTo(QStringLiteral("BRUNO LIMA"));
    bench.w->btDuplicidadeClick();
    bench.w->Grd->setFocus();

    QList<qint32> offered;
    {
        ModalWatcher watcher([&](QDialog *dialog) {
            auto *candidates = qobject_cast<TFDuplicidades *>(dialog);
            if (!candidates || !searchEnded(candidates) || candidates->groups().isEmpty())
                return;
            offered = candidates->groups().first().codes();
            candidates->btMarcar->click();
        });
        QTest::keyClick(bench.w->Grd, Qt::Key_F7);
        QCOMPARE(watcher.seen, QStringList{QStringLiteral("TFDuplicidades")});
    }
    QCOMPARE(offered, (QList<qint32>{30, 31, 32}));
    QVERIFY(bench.messages.isEmpty());
    QCOMPARE(PrincipalKey, QStringLiteral("30 - MARCOS PAULO"));
    QCOMPARE(DuplicateKeys, (QStringList{QStringLiteral("31 - MARCOS PAULO SILVA"), QStringLiteral("32 - MARCOS P")}));
    QCOMPARE(bench.w->focusWidget(), static_cast<QWidget *>(bench.w->Grd));
    const QStringList chosen = markState(bench);
    const QImage shown = bench.w->Grd->viewport()->grab().toImage();

    // The same group marked by hand, from no marks, ending on the principal's row, looks the same.
    bench.answers << mb::IdYes;
    bench.w->btPrincipalClick();
    QVERIFY(PrincipalKey.isEmpty());
    bench.messages.clear();
    bench.moveTo(QStringLiteral("MARCOS PAULO"));
    bench.w->btPrincipalClick();
    for (const QString &name : {QStringLiteral("MARCOS PAULO SILVA"), QStringLiteral("MARCOS P")}) {
        bench.moveTo(name);
        bench.w->btDuplicidadeClick();
    }
    bench.moveTo(QStringLiteral("MARCOS PAULO"));
    QCOMPARE(markState(bench), chosen);
    QCOMPARE(bench.w->Grd->viewport()->grab().toImage(), shown);

    // F9 unifies the group through the usual confirmation.
    answerConfirmation(true);
    bench.answers << mb::IdYes;
    pressF9(bench);
    QCOMPARE(bench.messages.size(), 2);
    // The question names the group the operator marked.
    QVERIFY2(bench.messages.at(0).text.contains(QStringLiteral("Principal:\n   30 - MARCOS PAULO\nDuplicidades:\n"
                                                               "   31 - MARCOS PAULO SILVA\n   32 - MARCOS P\n")),
             qPrintable(bench.messages.at(0).text));
    QCOMPARE(bench.messages.at(1).text, QStringLiteral("Unificação de registros realizada com sucesso!"));
    QCOMPARE(bench.db.rows(QStringLiteral("SELECT PES_CODIGO FROM PESSOA WHERE PES_CODIGO >= 30")),
             QList<QVariantList>{QVariantList{30}});
    QVERIFY(PrincipalKey.isEmpty());
    QVERIFY(DuplicateKeys.isEmpty());
}

void TstUnify::possibleDuplicatesClosedMarkNothing_data()
{
    QTest::addColumn<QString>("close");
    QTest::addColumn<QString>("focus");
    QTest::newRow("Fechar, F7 in the grid") << "Fechar" << "grid";
    QTest::newRow("Esc, F7 in the chooser") << "Esc" << "chooser";
    QTest::newRow("Esc, F7 on a bar button") << "Esc" << "button";
}

void TstUnify::possibleDuplicatesClosedMarkNothing()
{
    QFETCH(QString, close);
    QFETCH(QString, focus);
    restart(standardDataAnd(ThreeMarcos));
    MainBench &bench = *m_bench;
    bench.w->btPrincipalClick();
    bench.moveTo(QStringLiteral("BRUNO LIMA"));
    bench.w->btDuplicidadeClick();
    QWidget *target = focus == QLatin1String("grid")      ? static_cast<QWidget *>(bench.w->Grd)
                      : focus == QLatin1String("chooser") ? static_cast<QWidget *>(bench.w->cmbTabela)
                                                          : static_cast<QWidget *>(bench.w->btUnificar);
    target->setFocus();
    QWidget *focused = bench.w->focusWidget();
    const QStringList marks = markState(bench);

    int groups = 0;
    {
        ModalWatcher watcher([&](QDialog *dialog) {
            auto *candidates = qobject_cast<TFDuplicidades *>(dialog);
            if (!candidates || !searchEnded(candidates))
                return;
            groups = static_cast<int>(candidates->groups().size());
            if (close == QLatin1String("Fechar"))
                candidates->btFechar->click();
            else
                QTest::keyClick(candidates->Grd_Grupos, Qt::Key_Escape);
        });
        QTest::keyClick(focused, Qt::Key_F7);
        QCOMPARE(watcher.seen, QStringList{QStringLiteral("TFDuplicidades")});
    }
    QVERIFY(groups > 0);
    QVERIFY(bench.messages.isEmpty());
    QCOMPARE(markState(bench), marks);
    QCOMPARE(bench.w->focusWidget(), focused);
}

void TstUnify::possibleDuplicatesNoLongerListedMarkNothing()
{
    restart(standardDataAnd(ThreeMarcos));
    MainBench &bench = *m_bench;
    bench.w->btPrincipalClick();
    bench.moveTo(QStringLiteral("BRUNO LIMA"));
    bench.w->btDuplicidadeClick();
    bench.moveTo(QStringLiteral("CARLOS DEZ"));
    const QStringList marks = markState(bench);
    // Added after the list was loaded: the search reads it, the list on screen does not hold it.
    bench.db.exec(QStringLiteral("INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO, PES_CNPJF) "
                                 "VALUES (33, 'MARCOS PAULO', '1', '52998224725')"));
    {
        ModalWatcher watcher([&](QDialog *dialog) {
            auto *candidates = qobject_cast<TFDuplicidades *>(dialog);
            if (candidates && searchEnded(candidates) && !candidates->groups().isEmpty())
                candidates->btMarcar->click();
        });
        QTest::keyClick(bench.w->Grd, Qt::Key_F7);
        QCOMPARE(watcher.seen, QStringList{QStringLiteral("TFDuplicidades")});
    }
    QCOMPARE(bench.messages.size(), 1);
    QCOMPARE(bench.messages.first().text,
             QStringLiteral("Registros do grupo que não estão na lista: 33.\n\nNenhum registro foi marcado."));
    QCOMPARE(bench.messages.first().caption, QStringLiteral("ATENÇÃO!"));
    QCOMPARE(bench.messages.first().flags, 0x30u);
    QCOMPARE(markState(bench), marks);
}

// ---- Access keys of the bottom bar ----------------------------------------------------------

void TstUnify::accessKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("principalMarked");
    QTest::addColumn<QString>("outcome");
    const QString noDuplicates = QStringLiteral("message Não há registros de duplicidade selecionados");
    QTest::newRow("Alt+P presses Principal") << int(Qt::Key_P) << false << "marks P=1 - ANA SILVA D=";
    QTest::newRow("Alt+D presses Duplicidade") << int(Qt::Key_D) << true << "marks P=1 - ANA SILVA D=5 - BRUNO LIMA";
    QTest::newRow("Alt+U presses Unificar") << int(Qt::Key_U) << false << noDuplicates;
    QTest::newRow("Alt+I presses Impacto") << int(Qt::Key_I) << false << noDuplicates;
    QTest::newRow("Alt+S presses Possíveis duplicidades") << int(Qt::Key_S) << false << "dialog TFDuplicidades";
}

void TstUnify::accessKeys()
{
    QFETCH(int, key);
    QFETCH(bool, principalMarked);
    QFETCH(QString, outcome);
    MainBench &bench = *m_bench;
    if (principalMarked) {
        bench.w->btPrincipalClick();
        bench.moveTo(QStringLiteral("BRUNO LIMA"));
    }
    bench.w->edPesquisa->setFocus();
    ModalWatcher watcher([](QDialog *dialog) {
        if (auto *candidates = qobject_cast<TFDuplicidades *>(dialog))
            searchEnded(candidates);
    });
    QTest::keyClick(bench.w->edPesquisa, Qt::Key(key), Qt::AltModifier);
    // An access key shows the button pressed for a moment before it clicks.
    const auto happened = [&] {
        return !watcher.seen.isEmpty()     ? QStringLiteral("dialog ") + watcher.seen.join(u',')
               : !bench.messages.isEmpty() ? QStringLiteral("message ") + bench.messages.first().text
                                           : QStringLiteral("marks P=%1 D=%2").arg(PrincipalKey, DuplicateKeys.join(u';'));
    };
    QTRY_COMPARE(happened(), outcome);
    QTest::qWait(300);
    QCOMPARE(happened(), outcome);
}

QTEST_MAIN(TstUnify)
#include "tst_unify.moc"
