// The window tests' shared reset: a test function that changes every piece of process-wide
// state, then one that needs the state the program starts with. Without the reset in init and
// cleanup, the second runs with the first one's hooks, clock, marks and operator.

#include "WindowState.h"

#include "Application.h"
#include "Dados.h"
#include "MessageBoxes.h"
#include "Screen.h"
#include "SessionState.h"
#include "Settings.h"
#include "WindowFinder.h"

#include "engine/run/Unify.h"
#include "engine/text/Formats.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QTimer>
#include <QtTest>

namespace {

/// Calls reaching the hooks the first test installs.
int hookCalls = 0;

/// Closes the first modal window to appear and returns its title through `title`.
void closeNextModalWindow(QString &title)
{
    QTimer::singleShot(0, [&title] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            title = dialog->windowTitle();
            dialog->reject();
        }
    });
}

} // namespace

class TestWindowState : public QObject {
    Q_OBJECT

private slots:
    void init() { resetWindowState(); }
    void cleanup() { resetWindowState(); }

    void leavesEveryPieceOfStateChanged();
    void startsFromTheProgramsStartState();
};

void TestWindowState::leavesEveryPieceOfStateChanged()
{
    SetMessageResponder([](const MessageRequest &) {
        ++hookCalls;
        return mb::IdYes;
    });
    SetDefaultErrorRecorder([](const QString &) { ++hookCalls; });
    SetScreenSizeForTesting(QSize(640, 480));
    WindowFinder::setLookupForTesting([](const QString &) { return std::optional<WindowFinder::Id>(42); });
    RequestTerminate();
    SetClockForTesting([] { return QDateTime(QDate(2005, 3, 15), QTime(14, 7, 9)); });
    SetRunPointHookForTesting([](RunPoint) { ++hookCalls; });
    ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    LongTimeFormat = QStringLiteral("hh:mm:ss");
    PrincipalKey = QStringLiteral("3 - BRASILEIRA");
    DuplicateKeys = QStringList{QStringLiteral("7 - BRASILEIRO")};
    OperatorCode = QStringLiteral("45");
    OperatorName = QStringLiteral("ANA");
    StartupUnlocked = true;
    OperatorConfirmed = true;
    ServerName = QStringLiteral("SERVIDOR");
    DatabasePath = QStringLiteral("C:\\KEPO\\TOV.GDB");
}

void TestWindowState::startsFromTheProgramsStartState()
{
    hookCalls = 0;

    // The real boxes: a modal window appears, and no hook hears of it.
    QString title;
    closeNextModalWindow(title);
    QCOMPARE(SystemMessageBox(QStringLiteral("Texto"), QStringLiteral("Caixa"), mb::YesNo), mb::IdNo);
    QCOMPARE(title, QStringLiteral("Caixa"));
    title.clear();
    closeNextModalWindow(title);
    ShowDefaultError(QStringLiteral("Erro"));
    QCOMPARE(title, ApplicationTitle);
    QCOMPARE(hookCalls, 0);

    QCOMPARE(ScreenSize(), QGuiApplication::primaryScreen()->size());
    QCOMPARE(WindowFinder::findByTitle(QStringLiteral("no window has this title")), std::nullopt);
    QVERIFY(!TerminateRequested());
    QVERIFY(qAbs(Now().secsTo(QDateTime::currentDateTime())) < 60);
    QCOMPARE(ShortDateFormat, QStringLiteral("dd/mm/yy"));
    QCOMPARE(LongTimeFormat, QStringLiteral("hh:mm"));
    QVERIFY(PrincipalKey.isEmpty());
    QVERIFY(DuplicateKeys.isEmpty());
    QVERIFY(OperatorCode.isEmpty());
    QVERIFY(OperatorName.isEmpty());
    QVERIFY(!StartupUnlocked);
    QVERIFY(!OperatorConfirmed);
    QVERIFY(ServerName.isEmpty());
    QVERIFY(DatabasePath.isEmpty());
    QCOMPARE(DM, nullptr);
}

QTEST_MAIN(TestWindowState)
#include "tst_windowstate.moc"
