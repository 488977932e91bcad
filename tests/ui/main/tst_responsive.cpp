// The main window while a long list is still arriving: keys typed at once do what the same keys
// typed by an operator who waits for every row to appear do, and the window never fetches the
// rest of the list on the spot. Against a fixture database with 30,000 persons more than the
// standard data, so that the list is far from complete when the keys come.

#include "MainBench.h"
#include "WindowState.h"

#include "KeyPreview.h"
#include "Panel.h"

#include <QApplication>
#include <QClipboard>

namespace {

constexpr int ExtraPersons = 30000;

/// The standard data and 30,000 persons named PESSOA 00001.. (codes from 1001), which the list
/// shows between CARLOS NOVE and SAMUEL ROCHA.
void fillLongList(TestDatabase &db)
{
    FillStandardData(db);
    db.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                           "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO) VALUES (:I + 1000, "
                           "'PESSOA ' || LPAD(:I, 5, '0'), '1'); I = I + 1; END END")
                .arg(ExtraPersons));
}

/// Sends one step of a script to the focused control: "<Enter>", "<Down>", "<Alt+D>"... a key;
/// "<click X>" a click on the button X; "<paste TEXT>" TEXT pasted into the search box;
/// "<focus edPesquisa>" the search box given the focus;
/// anything else, its letters one by one.
void sendStep(TFMain &w, const QString &step)
{
    static const QHash<QString, Qt::Key> keys{
        {QStringLiteral("<Enter>"), Qt::Key_Return}, {QStringLiteral("<Down>"), Qt::Key_Down},
        {QStringLiteral("<Up>"), Qt::Key_Up},         {QStringLiteral("<Insert>"), Qt::Key_Insert},
        {QStringLiteral("<End>"), Qt::Key_End},       {QStringLiteral("<Home>"), Qt::Key_Home},
        {QStringLiteral("<Backspace>"), Qt::Key_Backspace}, {QStringLiteral("<Esc>"), Qt::Key_Escape},
    };
    QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : &w;
    if (keys.contains(step)) {
        QTest::keyClick(focus, keys.value(step));
    } else if (step == u"<Alt+P>" || step == u"<Alt+D>") {
        QTest::keyClick(focus, step == u"<Alt+P>" ? Qt::Key_P : Qt::Key_D, Qt::AltModifier);
    } else if (step.startsWith(u"<paste ")) {
        // Text pasted with the mouse: the paste that the box's popup menu and the middle
        // button make, with no key involved.
        QGuiApplication::clipboard()->setText(step.mid(7).chopped(1));
        w.edPesquisa->paste();
    } else if (step == u"<focus edPesquisa>") {
        w.edPesquisa->setFocus();
    } else if (step == u"<click btPrincipal>") {
        QTest::mouseClick(w.btPrincipal, Qt::LeftButton);
    } else if (step == u"<click btDuplicidade>") {
        QTest::mouseClick(w.btDuplicidade, Qt::LeftButton);
    } else {
        for (const QChar c : step)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, c.toLatin1());
    }
}

} // namespace

class TstResponsive : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void keysTypedWhileTheListArrives_data();
    void keysTypedWhileTheListArrives();
    void listClosedWhileASearchWaits_data();
    void listClosedWhileASearchWaits();
    void escapeIsNeverHeld();
    void capitalsTypedWithShiftShowAtOnce_data();
    void capitalsTypedWithShiftShowAtOnce();

private:
    /// The window's held input.
    const HeldInput &held() const { return m_bench->w->findChild<KeyPreview *>()->heldInput(); }
    /// Nothing waits, nothing is held and no button is still showing an access key's click.
    bool quiet() const
    {
        const TFMain &w = *m_bench->w;
        return !w.Grd->movesPending() && held().heldCount() == 0 && !w.btPrincipal->isDown()
            && !w.btDuplicidade->isDown();
    }
    /// The persons list opened again, with its rows still to come, the marks and the box empty.
    void reopenList();
    /// What the operator sees and has marked.
    QString outcome() const;

    std::unique_ptr<MainBench> m_bench;
};

void TstResponsive::init()
{
    resetWindowState();
}

void TstResponsive::cleanup()
{
    m_bench.reset();
    resetWindowState();
}

void TstResponsive::reopenList()
{
    TFMain &w = *m_bench->w;
    w.MnuRegPrincipal->setCheckMark(false);
    w.edPesquisa->setText(QString());
    m_bench->choose(1);
    m_bench->choose(0);
    QVERIFY(!DM->QPessoa.allFetched());
}

QString TstResponsive::outcome() const
{
    const TFMain &w = *m_bench->w;
    QStringList states;
    for (const bool on : m_bench->markStates())
        states << (on ? QStringLiteral("on") : QStringLiteral("off"));
    return QStringLiteral("P=%1 D=%2 panel=%3 row=%4 controls=%5 caption=%6 box=%7")
        .arg(PrincipalKey, DuplicateKeys.join(u';'), w.Pnl_RegSelecionado->caption(), m_bench->current(),
             states.join(u','), w.btDuplicidade->text(), w.edPesquisa->text());
}

void TstResponsive::keysTypedWhileTheListArrives_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("principal");
    QTest::addColumn<QString>("duplicates");
    QTest::newRow("name, Enter, Down, Insert")
        << QStringList{"SAM", "<Enter>", "<Down>", "<Insert>"} << "6 - SAMUEL ROCHA" << "4 - SIMONE ALVES";
    QTest::newRow("name pasted into the box, Enter, Down, Insert")
        << QStringList{"<paste SAM>", "<Enter>", "<Down>", "<Insert>"} << "6 - SAMUEL ROCHA" << "4 - SIMONE ALVES";
    QTest::newRow("search replaced by more typing")
        << QStringList{"SIM", "<Backspace>", "<Backspace>", "AM", "<Enter>"} << "6 - SAMUEL ROCHA" << "";
    QTest::newRow("typing after Enter goes to the grid")
        << QStringList{"SAM", "<Enter>", "PES", "<Down>", "<Insert>"} << "6 - SAMUEL ROCHA" << "4 - SIMONE ALVES";
    QTest::newRow("End, Insert") << QStringList{"<End>", "<Insert>"} << "3 - Silvia Moraes" << "";
    QTest::newRow("End, Home, Insert") << QStringList{"<End>", "<Home>", "<Insert>"} << "1 - ANA SILVA" << "";
    QTest::newRow("name, clicks on the mark buttons")
        << QStringList{"SIMO", "<click btPrincipal>", "<Home>", "<click btDuplicidade>"} << "4 - SIMONE ALVES"
        << "1 - ANA SILVA";
    // An access key clicks its button and leaves the focus where it was, so the keys after it
    // still move the list.
    QTest::newRow("name, access key, Down, Insert")
        << QStringList{"SIM", "<Alt+P>", "<Down>", "<Insert>"} << "4 - SIMONE ALVES" << "3 - Silvia Moraes";
    // The access key of a button that is disabled when it is pressed (the current row is the
    // principal) but enabled on the row the search locates.
    QTest::newRow("access key of a button enabled by the row located")
        << QStringList{"<click btPrincipal>", "<focus edPesquisa>", "SIM", "<Alt+D>", "<Down>", "<Alt+D>"}
        << "1 - ANA SILVA" << "3 - Silvia Moraes;4 - SIMONE ALVES";
    QTest::newRow("search far down, Enter, Up, Insert")
        << QStringList{"PESSOA 2", "<Enter>", "<Up>", "<Up>", "<Up>", "<Insert>"} << "21000 - PESSOA 20000"
        << "20997 - PESSOA 19997";
}

void TstResponsive::keysTypedWhileTheListArrives()
{
    QFETCH(QStringList, script);
    QFETCH(QString, principal);
    QFETCH(QString, duplicates);
    m_bench = std::make_unique<MainBench>(QSize(1024, 768), fillLongList);
    TFMain &w = *m_bench->w;
    const int total = ExtraPersons + 7;

    // The patient operator: each step once the list shows what the one before asked for.
    reopenList();
    for (const QString &step : script) {
        sendStep(w, step);
        QTRY_VERIFY_WITH_TIMEOUT(quiet(), 20000);
    }
    const QString patient = outcome();
    QCOMPARE(PrincipalKey, principal);
    QCOMPARE(DuplicateKeys.join(u';'), duplicates);

    // The quick one: every step at once, while the rows still arrive.
    reopenList();
    for (const QString &step : script)
        sendStep(w, step);
    // The keys came back at once: the window fetched no long run of rows on the spot.
    QVERIFY2(DM->QPessoa.fetchedCount() < total / 2, qPrintable(QString::number(DM->QPessoa.fetchedCount())));
    QTRY_VERIFY_WITH_TIMEOUT(quiet(), 20000);
    QCOMPARE(outcome(), patient);
    QVERIFY(m_bench->errors.isEmpty());
}

void TstResponsive::listClosedWhileASearchWaits_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("panel");
    QTest::newRow("change to Empresas") << "kind 1" << "EMPRESA ALFA LTDA";
    QTest::newRow("change to Mídias") << "kind 2" << "JORNAL";
    QTest::newRow("commit, as a unification's") << "commit" << "";
}

void TstResponsive::listClosedWhileASearchWaits()
{
    QFETCH(QString, how);
    QFETCH(QString, panel);
    m_bench = std::make_unique<MainBench>(QSize(1024, 768), fillLongList);
    TFMain &w = *m_bench->w;
    reopenList();
    for (const QString &step : {QStringLiteral("SAM"), QStringLiteral("<Enter>"), QStringLiteral("<Down>")})
        sendStep(w, step);
    QVERIFY(w.Grd->movesPending());
    QCOMPARE(held().heldCount(), 4); // Enter and Down, each pressed and released

    // The row the search was for goes with its list, and so do the keys meant for it.
    if (how == u"commit")
        DM->Transaction.commit();
    else
        m_bench->choose(how.mid(5).toInt());
    QVERIFY(quiet());
    QTest::qWait(300);
    QVERIFY(quiet());
    QCOMPARE(PrincipalKey, QString());
    QVERIFY(DuplicateKeys.isEmpty());
    QVERIFY(m_bench->errors.isEmpty());
    if (!panel.isEmpty())
        QCOMPARE(w.Pnl_RegSelecionado->caption(), panel);
}

void TstResponsive::escapeIsNeverHeld()
{
    m_bench = std::make_unique<MainBench>(QSize(1024, 768), fillLongList);
    TFMain &w = *m_bench->w;
    reopenList();
    for (const QString &step : {QStringLiteral("SAM"), QStringLiteral("<Enter>"), QStringLiteral("<Esc>")})
        sendStep(w, step);
    QVERIFY(!w.isVisible());
    QVERIFY(PrincipalKey.isEmpty());
}

void TstResponsive::capitalsTypedWithShiftShowAtOnce_data()
{
    QTest::addColumn<Qt::Key>("modifier");
    QTest::addColumn<Qt::KeyboardModifier>("modifiers");
    QTest::newRow("Shift") << Qt::Key_Shift << Qt::ShiftModifier;
    // Caps Lock pressed between the letters: a lock key alone does nothing either.
    QTest::newRow("Caps Lock") << Qt::Key_CapsLock << Qt::NoModifier;
}

void TstResponsive::capitalsTypedWithShiftShowAtOnce()
{
    QFETCH(Qt::Key, modifier);
    QFETCH(Qt::KeyboardModifier, modifiers);
    m_bench = std::make_unique<MainBench>(QSize(1024, 768), fillLongList);
    TFMain &w = *m_bench->w;
    reopenList();
    // Typed as a keyboard sends capitals: the modifier goes down, the letter, the modifier up.
    // The first letter leaves its search waiting for the rows; the modifier pressed for the
    // second one carries no text, and was held, and every letter after it with it.
    for (const QChar c : QStringLiteral("SAMUEL")) {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyPress(focus, modifier, modifiers);
        QTest::keyClick(focus, c.toLatin1(), modifiers);
        QTest::keyRelease(focus, modifier);
    }
    QVERIFY(w.Grd->movesPending());
    QCOMPARE(w.edPesquisa->text(), QStringLiteral("SAMUEL"));
    QCOMPARE(held().heldCount(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(quiet(), 20000);
    QCOMPARE(m_bench->current(), QStringLiteral("SAMUEL ROCHA"));
    QVERIFY(m_bench->errors.isEmpty());
}

QTEST_MAIN(TstResponsive)
#include "tst_responsive.moc"
