// The history details dialog: its memo follows the current history row, and Esc closes it
// whatever control has the focus.

#include "Dados.h"
#include "DbMemo.h"
#include "KeyRecorder.h"
#include "Log.h"
#include "Panel.h"
#include "Settings.h"
#include "Statements.h"
#include "TestDatabase.h"
#include "WindowState.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <memory>

namespace {

/// A report as the unification run writes it: CR LF after every line.
QString report(const QString &title, int lines = 3)
{
    QString text = title + QStringLiteral("\r\n");
    for (int i = 1; i < lines; ++i)
        text += QStringLiteral("       %1 - LINHA\r\n").arg(i);
    return text;
}

// What the memo gives back from toPlainText: the same text with each CR LF turned into a single
// LF.
QString shown(const QString &reportText)
{
    return QString(reportText).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

// Each test builds its own history rows through connectWith, and cleanup destroys dialog, data
// module and database in that order.
class TestLog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void design();
    void memoShowsTheCurrentRowsReport_data();
    void memoShowsTheCurrentRowsReport();
    void memoFollowsTheRowWhileOpen();
    void reportIsShownFromItsFirstLine();
    void closesWithoutChangingTheRow_data();
    void closesWithoutChangingTheRow();
    void emptyHistoryShowsAnEmptyMemo();
    void keysAreSeenBeforeTheMemosOwnFilters();

private:
    // Must be called once per test, before anything uses m_dm or m_log.
    void connectWith(const QStringList &inserts);

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TFLog> m_log;
};

void TestLog::init()
{
    resetWindowState();
    // Only the database is made here; the data module and dialog wait for connectWith, because the
    // rows must exist before they connect.
    m_db = std::make_unique<TestDatabase>();
}

void TestLog::cleanup()
{
    m_log.reset();
    m_dm.reset();
    m_db.reset();
    resetWindowState();
}

void TestLog::connectWith(const QStringList &inserts)
{
    // The history table is made here, as the program's first run would have made it, so that
    // the rows are there before the data module connects.
    m_db->execEach(QStringList{BuildHistoryTableScript().first(),
                               QStringLiteral("GRANT ALL ON UNIFICACAO TO USER %1").arg(m_db->user())}
                   + inserts);
    // Settings are read after the rows exist, then the data module connects and the dialog is
    // built on it.
    LoadSettings();
    m_dm = std::make_unique<TDM>();
    m_dm->DataModuleCreate();
    m_log = std::make_unique<TFLog>();
    // Code reaching the dialog through the global FLog finds this instance.
    FLog = m_log.get();
}

void TestLog::design()
{
    connectWith({});
    m_log->open();
    QVERIFY(QTest::qWaitForWindowExposed(m_log.get()));
    QCOMPARE(m_log->windowTitle(), QStringLiteral("Detalhes sobre a Unificação"));
    QCOMPARE(m_log->size(), QSize(364, 421));
    QCOMPARE(m_log->Panel1->geometry(), QRect(0, 0, 364, 384));
    QCOMPARE(m_log->Db_Log->geometry(), QRect(1, 1, 362, 382)); // inside a one-pixel frame
    QCOMPARE(m_log->Pnl_Bottom->geometry(), QRect(0, 384, 364, 37));
    QCOMPARE(m_log->Bt_Ok->geometry(), QRect(285, 7, 75, 25));
    QCOMPARE(m_log->Bt_Ok->text(), QStringLiteral("O&k"));
    // Unlike the confirmation dialog, Ok here is the default button.
    QVERIFY(m_log->Bt_Ok->isDefault());
    // The memo shows the report without letting it be edited.
    QVERIFY(m_log->Db_Log->isReadOnly());
    QVERIFY(!(m_log->windowFlags() & Qt::WindowMinMaxButtonsHint));
    QVERIFY(m_log->windowFlags() & Qt::WindowCloseButtonHint);
}

void TestLog::memoShowsTheCurrentRowsReport_data()
{
    QTest::addColumn<int>("row");
    // Indexes count only visible history rows, so index 1 is SEGUNDA although the hidden row was
    // inserted before it.
    QTest::newRow("first row") << 0;
    QTest::newRow("second row") << 1;
    QTest::newRow("third row") << 2;
}

void TestLog::memoShowsTheCurrentRowsReport()
{
    QFETCH(int, row);
    const QStringList reports{report(QStringLiteral("PRIMEIRA")), report(QStringLiteral("SEGUNDA")),
                              report(QStringLiteral("TERCEIRA"))};
    const QString insert = QStringLiteral(
        "INSERT INTO UNIFICACAO VALUES ('2024-03-07', '10:%1:00', '%2', 1, '%3')");
    // A row of another kind stands between them: the filter hides it.
    connectWith({insert.arg(10).arg(reports[0], QStringLiteral("C")),
                 insert.arg(15).arg(report(QStringLiteral("OUTRO TIPO")), QStringLiteral("N")),
                 insert.arg(20).arg(reports[1], QStringLiteral("C")),
                 insert.arg(30).arg(reports[2], QStringLiteral("C"))});

    // The current row is chosen before opening; the memo shows that row's report.
    m_dm->Unificacao.moveTo(row);
    QCOMPARE(m_dm->Unificacao.currentRow(), row);
    m_log->open();
    QVERIFY(QTest::qWaitForWindowExposed(m_log.get()));
    QCOMPARE(m_log->Db_Log->toPlainText(), shown(reports[row]));
}

void TestLog::memoFollowsTheRowWhileOpen()
{
    const QString insert = QStringLiteral("INSERT INTO UNIFICACAO VALUES ('2024-03-07', '10:00:00', '%1', 1, 'C')");
    connectWith({insert.arg(report(QStringLiteral("UM"))), insert.arg(report(QStringLiteral("DOIS")))});

    m_log->open();
    QCOMPARE(m_log->Db_Log->toPlainText(), shown(report(QStringLiteral("UM"))));
    // Moving to the next row while the dialog is open updates the memo at once.
    m_dm->Unificacao.next();
    QCOMPARE(m_log->Db_Log->toPlainText(), shown(report(QStringLiteral("DOIS"))));
    // With the history data set closed the memo has no row and shows nothing.
    m_dm->Unificacao.close();
    QCOMPARE(m_log->Db_Log->toPlainText(), QString());
}

void TestLog::reportIsShownFromItsFirstLine()
{
    const QString insert = QStringLiteral("INSERT INTO UNIFICACAO VALUES ('2024-03-07', '10:00:00', '%1', 1, 'C')");
    // Two hundred lines are far more than the memo shows, so it has something to scroll.
    connectWith({insert.arg(report(QStringLiteral("LONGO"), 200)), insert.arg(report(QStringLiteral("OUTRO"), 200))});

    m_log->open();
    QVERIFY(QTest::qWaitForWindowExposed(m_log.get()));
    QScrollBar *bar = m_log->Db_Log->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    // The scroll position is left at the bottom of the first report before the dialog closes.
    bar->setValue(bar->maximum());
    m_log->Bt_Ok->click();

    m_dm->Unificacao.next();
    m_log->open();
    QVERIFY(QTest::qWaitForWindowExposed(m_log.get()));
    // Opening with another row starts at the top of its report, not where the last one was left.
    QCOMPARE(bar->value(), 0);
    QVERIFY(m_log->Db_Log->toPlainText().startsWith(QStringLiteral("OUTRO\n")));
}

void TestLog::closesWithoutChangingTheRow_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc in the memo") << "esc-memo";
    QTest::newRow("Esc on the button") << "esc-button";
    QTest::newRow("Ok button") << "ok";
    QTest::newRow("Enter on the button") << "enter-button";
    QTest::newRow("close box") << "close";
}

void TestLog::closesWithoutChangingTheRow()
{
    QFETCH(QString, how);
    const QString insert = QStringLiteral("INSERT INTO UNIFICACAO VALUES ('2024-03-07', '10:00:00', '%1', 1, 'C')");
    connectWith({insert.arg(report(QStringLiteral("UM"))), insert.arg(report(QStringLiteral("DOIS")))});
    m_dm->Unificacao.moveTo(1);

    m_log->open();
    QVERIFY(QTest::qWaitForWindowActive(m_log.get()));
    if (how == QLatin1String("esc-memo")) {
        m_log->Db_Log->setFocus();
        // Waits for focus to land on the memo before sending the key, so Esc really starts from
        // the memo.
        QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() == m_log->Db_Log; }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else if (how == QLatin1String("esc-button")) {
        m_log->Bt_Ok->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() == m_log->Bt_Ok; }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else if (how == QLatin1String("ok")) {
        QTest::mouseClick(m_log->Bt_Ok, Qt::LeftButton);
    } else if (how == QLatin1String("enter-button")) {
        m_log->Bt_Ok->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() == m_log->Bt_Ok; }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    } else {
        m_log->close();
    }
    QVERIFY(!m_log->isVisible());
    // Every way of closing leaves the current row as it was and deletes no history row.
    QCOMPARE(m_dm->Unificacao.currentRow(), 1);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM UNIFICACAO")).toInt(), 2);
}

void TestLog::emptyHistoryShowsAnEmptyMemo()
{
    // The only row is of kind M, which the filter hides, so the history data set is empty.
    connectWith({QStringLiteral("INSERT INTO UNIFICACAO VALUES ('2024-03-07', '10:00:00', 'X', 1, 'M')")});
    QVERIFY(m_dm->Unificacao.isEmpty());
    m_log->open();
    QCOMPARE(m_log->Db_Log->toPlainText(), QString());
    // Esc closes the dialog even with nothing in the memo.
    QTest::keyClick(m_log->Db_Log, Qt::Key_Escape);
    QVERIFY(!m_log->isVisible());
}

// Generates the program's main, which runs every private slot of TestLog, the one defined below
// included.
QTEST_MAIN(TestLog)
void TestLog::keysAreSeenBeforeTheMemosOwnFilters()
{
    // A filter put on the memo after the dialog was built sees only the keys the dialog let go
    // on: the dialog previews its keys ahead of every control, as the main window does.
    connectWith({QStringLiteral("INSERT INTO UNIFICACAO VALUES ('2024-03-07', '10:00:00', '%1', 1, 'C')")
                     .arg(report(QStringLiteral("UM")))});
    m_log->open();
    QVERIFY(QTest::qWaitForWindowActive(m_log.get()));
    KeyRecorder recorder;
    // Installed after the dialog was built and opened, so it sits after the dialog's own preview
    // of keys.
    m_log->Db_Log->installEventFilter(&recorder);
    m_log->Db_Log->setFocus();
    QTest::keyClick(m_log->Db_Log, Qt::Key_Down);
    QTest::keyClick(m_log->Db_Log, Qt::Key_Return); // kept by the memo: "O&k" is not pressed
    QVERIFY(m_log->isVisible());
    QTest::keyClick(m_log->Db_Log, Qt::Key_Escape);
    // Of Down, Return and Esc, only Down gets past the dialog's preview to the memo's filter.
    QCOMPARE(recorder.keys, QList<int>{Qt::Key_Down});
    QVERIFY(!m_log->isVisible());
    // Esc closes the dialog as rejected.
    QCOMPARE(m_log->result(), int(QDialog::Rejected));
}

#include "tst_log.moc"
