// The undo command of the history details dialog: enabled only for a row whose journal can be
// used, the operator confirmed by the real confirmation dialog, a question naming what comes
// back, and the outcome shown; the history then lists the undo's own row.

#include "ConfUsuario.h"
#include "DbMemo.h"
#include "EngineFixture.h"
#include "HostData.h"
#include "Log.h"
#include "MessageBoxes.h"
#include "Panel.h"
#include "SessionState.h"
#include "Settings.h"
#include "WindowState.h"

#include "engine/run/HistoryRow.h"
#include "engine/run/Undo.h"
#include "engine/text/Formats.h"
#include "engine/text/TextRules.h"

#include "Dados.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

const QDateTime Clock(QDate(2005, 3, 15), QTime(14, 7, 9));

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

/// Answers the next confirmation dialog: the seed's operator 5 ("MARIA", password "X"), or Cancel.
void answerConfirmation(bool confirm)
{
    onNextModal([confirm](QWidget *) {
        if (confirm) {
            FConfUsuario->edLogin->setText(QString::number(seed::OperatorCode));
            FConfUsuario->edSenha->setText(QStringLiteral("X"));
            FConfUsuario->btOK->click();
        } else {
            FConfUsuario->btCancelar->click();
        }
    });
}

QString key(const QString &table, int code)
{
    return RecordKey(code, seededDescription(table, code));
}

/// The journal of the current history row, when it can be undone.
std::optional<JournalHeader> undoableJournal()
{
    return UndoableJournal(DM->BD, HistoryLinkOf(DM->Unificacao));
}

/// Moves the history to the row whose report holds the text.
bool selectHistoryRow(const QString &text)
{
    DM->Unificacao.last();
    for (int row = 0; row < DM->Unificacao.fetchedCount(); ++row) {
        DM->Unificacao.moveTo(row);
        if (DM->Unificacao.fieldByName(QStringLiteral("UNI_LOG")).asString().contains(text))
            return true;
    }
    return false;
}

} // namespace

class TestLogUndo : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void buttonOnlyForARowThatCanBeUndone();
    void undoAfterConfirmationAndQuestion();
    void cancelledOrAnsweredNoChangesNothing_data();
    void cancelledOrAnsweredNoChangesNothing();
    void refusalListsWhy();
    void undoRefusedOnItsWayKeepsTheRunShown();

private:
    /// A nationalities run (3 <- 7, 9) and an older history row without a journal.
    void unifyNationalities();
    int nationalities() { return m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM NACIONAL")).toInt(); }

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<DataModuleScope> m_dm;
    std::unique_ptr<QWidget> m_mainWindow;
    std::unique_ptr<TFLog> m_log;
    QList<MessageRequest> m_messages;
    QList<int> m_answers;
};

void TestLogUndo::init()
{
    resetWindowState();
    SetClockForTesting([] { return Clock; });
    OperatorCode = QString::number(seed::OperatorCode);
    OperatorName = QStringLiteral("MARIA");
    StartupUnlocked = true;
    m_messages.clear();
    m_answers.clear();
    SetMessageResponder([this](const MessageRequest &request) {
        m_messages << request;
        return m_answers.isEmpty() ? mb::IdOk : m_answers.takeFirst();
    });
    m_db = std::make_unique<TestDatabase>();
    seedHostData(*m_db);
    m_dm = std::make_unique<DataModuleScope>();
    // The confirmation dialog ends the program when it closes without a visible main window.
    m_mainWindow = std::make_unique<QWidget>();
    m_mainWindow->show();
    FConfUsuario = new TFConfUsuario;
    FConfUsuario->setMainWindow(m_mainWindow.get());
    m_log = std::make_unique<TFLog>();
    FLog = m_log.get();
}

void TestLogUndo::cleanup()
{
    m_log.reset();
    delete FConfUsuario;
    m_mainWindow.reset();
    m_dm.reset();
    m_db.reset();
    resetWindowState();
}

void TestLogUndo::unifyNationalities()
{
    m_db->exec(QStringLiteral("INSERT INTO UNIFICACAO VALUES ('2004-01-02', '10:00:00', 'ANTIGA', 5, 'N')"));
    selectKind(kinds().at(3));
    QVERIFY(UnifyAsTheWindowDoes(kinds().at(3), key("NACIONAL", 3), {key("NACIONAL", 7), key("NACIONAL", 9)}).done());
    QCOMPARE(nationalities(), 2);
}

void TestLogUndo::buttonOnlyForARowThatCanBeUndone()
{
    unifyNationalities();
    QCOMPARE(m_log->Bt_Desfazer->text(), QStringLiteral("&Desfazer"));
    QCOMPARE(m_log->Bt_Desfazer->parentWidget(), m_log->Pnl_Bottom);

    // A row from before the journal existed: nothing to undo with.
    QVERIFY(selectHistoryRow(QStringLiteral("ANTIGA")));
    m_log->open();
    QVERIFY(QTest::qWaitForWindowExposed(m_log.get()));
    QVERIFY(!m_log->Bt_Desfazer->isEnabled());
    // Beside the greyed button, why.
    QCOMPARE(m_log->Lb_Desfazer->text(), QStringLiteral("Sem diário: não pode ser desfeita."));
    // The run's row, while the dialog is open: the button follows the row as the memo does.
    QVERIFY(selectHistoryRow(QStringLiteral("BRASILEIRA")));
    QVERIFY(m_log->Bt_Desfazer->isEnabled());
    QCOMPARE(m_log->Lb_Desfazer->text(), QString());
    m_log->Bt_Ok->click();

    // Pressed from code on a row without a journal it does nothing at all.
    QVERIFY(selectHistoryRow(QStringLiteral("ANTIGA")));
    m_log->open();
    m_log->Bt_DesfazerClick();
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(nationalities(), 2);
}

void TestLogUndo::undoAfterConfirmationAndQuestion()
{
    unifyNationalities();
    QVERIFY(selectHistoryRow(QStringLiteral("BRASILEIRA")));
    m_log->open();
    QVERIFY(QTest::qWaitForWindowExposed(m_log.get()));
    QVERIFY(m_log->Bt_Desfazer->isEnabled());

    answerConfirmation(true);
    m_answers << mb::IdYes << mb::IdOk;
    // While the success message is up, nothing behind it shows another run's report: the
    // details of the undone run are closed before it.
    bool detailsShownBehindSuccess = true;
    SetMessageResponder([&](const MessageRequest &request) {
        m_messages << request;
        if (request.text.startsWith(QStringLiteral("Unificação desfeita com sucesso!")))
            detailsShownBehindSuccess = m_log->isVisible();
        return m_answers.isEmpty() ? mb::IdOk : m_answers.takeFirst();
    });
    QTest::mouseClick(m_log->Bt_Desfazer, Qt::LeftButton);

    QVERIFY(!detailsShownBehindSuccess);
    QCOMPARE(m_messages.size(), 2);
    // The question names the run and what comes back, table by table.
    const MessageRequest &question = m_messages[0];
    QCOMPARE(question.caption, QStringLiteral("Confirmação!"));
    QCOMPARE(question.flags, mb::YesNo | mb::IconQuestion);
    QVERIFY(question.text.startsWith(
        QStringLiteral("Tem certeza que deseja desfazer a unificação do relatório \"Unificação 150305 14h07m09s.log\"?")));
    QVERIFY(question.text.contains(QStringLiteral("Volta a existir: 7 - BRASILEIRO")));
    QVERIFY(question.text.contains(QStringLiteral("NACIONAL: 2 linha(s) recolocada(s)")));
    QVERIFY(question.text.contains(QStringLiteral("PESSOA: ")));
    QCOMPARE(m_messages[1].text,
             QStringLiteral("Unificação desfeita com sucesso!\n\nRelatório: Unificação 150305 14h07m09s0.log"));
    QCOMPARE(m_messages[1].caption, QStringLiteral("Informação!"));
    QVERIFY(!OperatorConfirmed);
    QVERIFY(!m_log->isVisible());

    QCOMPARE(nationalities(), 4);
    // The history lists the undo's own row at once; its journal cannot be undone in turn, nor
    // can the run again, and the dialog says why beside the greyed button.
    QVERIFY(selectHistoryRow(QStringLiteral("UNIFICAÇÃO DESFEITA")));
    QVERIFY(!undoableJournal());
    m_log->open();
    QVERIFY(!m_log->Bt_Desfazer->isEnabled());
    QCOMPARE(m_log->Lb_Desfazer->text(), QStringLiteral("É um desfazimento: não se desfaz."));
    QVERIFY(selectHistoryRow(QStringLiteral("REGISTROS CONSIDERADOS DUPLICADOS")));
    QVERIFY(!undoableJournal());
    QVERIFY(!m_log->Bt_Desfazer->isEnabled());
    QCOMPARE(m_log->Lb_Desfazer->text(), QStringLiteral("Esta unificação já foi desfeita."));
    m_log->Bt_Ok->click();
}

void TestLogUndo::undoRefusedOnItsWayKeepsTheRunShown()
{
    unifyNationalities();
    QVERIFY(selectHistoryRow(QStringLiteral("BRASILEIRA")));
    const int runRow = DM->Unificacao.currentRow();
    QVERIFY(runRow > 0);
    const QString report = m_log->Db_Log->toPlainText();
    m_log->open();
    QVERIFY(QTest::qWaitForWindowExposed(m_log.get()));
    answerConfirmation(true);
    // Between the question and the undo another workstation gives a duplicate's code to a new
    // nationality: the undo itself refuses, after the history was opened again.
    QString behindRefusal;
    SetMessageResponder([&](const MessageRequest &request) {
        m_messages << request;
        if (request.caption == QStringLiteral("Confirmação!")) {
            m_db->exec(QStringLiteral("INSERT INTO NACIONAL (NAC_CODIGO, NAC_DESCRI) VALUES (9, 'OUTRA')"));
            return int(mb::IdYes);
        }
        behindRefusal = m_log->Db_Log->toPlainText();
        return int(mb::IdOk);
    });
    QTest::mouseClick(m_log->Bt_Desfazer, Qt::LeftButton);

    QCOMPARE(m_messages.size(), 2);
    QCOMPARE(m_messages[1].caption, QStringLiteral("ATENÇÃO!"));
    QVERIFY(m_messages[1].text.contains(QStringLiteral("(NAC_CODIGO = 9)")));
    // The dialog still shows the run it was opened on, behind the refusal and after it.
    QCOMPARE(behindRefusal, report);
    QVERIFY(m_log->isVisible());
    QCOMPARE(DM->Unificacao.currentRow(), runRow);
    QCOMPARE(m_log->Db_Log->toPlainText(), report);
    QCOMPARE(nationalities(), 3);
}

void TestLogUndo::cancelledOrAnsweredNoChangesNothing_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmation cancelled") << false;
    QTest::newRow("question answered No") << true;
}

void TestLogUndo::cancelledOrAnsweredNoChangesNothing()
{
    QFETCH(bool, confirm);
    unifyNationalities();
    QVERIFY(selectHistoryRow(QStringLiteral("BRASILEIRA")));
    m_log->open();
    QVERIFY(QTest::qWaitForWindowExposed(m_log.get()));
    answerConfirmation(confirm);
    m_answers << mb::IdNo;
    QTest::mouseClick(m_log->Bt_Desfazer, Qt::LeftButton);

    QCOMPARE(m_messages.size(), confirm ? 1 : 0);
    QVERIFY(!OperatorConfirmed);
    QCOMPARE(nationalities(), 2);
    QVERIFY(m_log->isVisible());
    QVERIFY(m_log->Bt_Desfazer->isEnabled());
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM UNIFICACAO")).toInt(), 2);
}

void TestLogUndo::refusalListsWhy()
{
    unifyNationalities();
    // Another workstation gave a duplicate's code to a new nationality meanwhile.
    m_db->exec(QStringLiteral("INSERT INTO NACIONAL (NAC_CODIGO, NAC_DESCRI) VALUES (9, 'OUTRA')"));
    QVERIFY(selectHistoryRow(QStringLiteral("BRASILEIRA")));
    m_log->open();
    QVERIFY(QTest::qWaitForWindowExposed(m_log.get()));
    answerConfirmation(true);
    QTest::mouseClick(m_log->Bt_Desfazer, Qt::LeftButton);

    // Refused before any question: nothing to answer.
    QCOMPARE(m_messages.size(), 1);
    const MessageRequest &refusal = m_messages[0];
    QCOMPARE(refusal.caption, QStringLiteral("ATENÇÃO!"));
    QCOMPARE(refusal.flags, mb::Ok | mb::IconWarning);
    QCOMPARE(refusal.text,
             QStringLiteral("Esta unificação não pode ser desfeita:\n\n"
                            "- O código da duplicidade (NAC_CODIGO = 9) já é usado por outro registro em "
                            "NACIONAL.\n\nNada foi alterado."));
    QCOMPARE(nationalities(), 3);
    QVERIFY(m_log->isVisible());
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM UNIFICACAO")).toInt(), 2);
}

QTEST_MAIN(TestLogUndo)
#include "tst_logundo.moc"
