// The toolkit layer: data-bound grid and edit, key preview, buttons and menu items, gauge,
// upper-case edit and splitter.

#include "Controls.h"
#include "DbEdit.h"
#include "DbGrid.h"
#include "FocusStyle.h"
#include "Gauge.h"
#include "KeyPreview.h"
#include "Keys.h"
#include "Splitter.h"

#include "DataAccess.h"
#include "HostDb.h"
#include "TestDatabase.h"
#include "WindowState.h"

#include <QAbstractItemModelTester>
#include <QDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

/// A fixture database whose NACIONAL holds `rows` rows, codes 1..rows, descriptions
/// "NAC 00001"..., and a query over it ordered by code.
struct NationalList {
    explicit NationalList(int rows)
    {
        auto db = hostdb::Database::attach(fixture.location(), QStringLiteral("SYSDBA"), QString());
        db->begin();
        const int insert = db->prepare(QStringLiteral("INSERT INTO NACIONAL (NAC_CODIGO, NAC_DESCRI) VALUES (?, ?)"));
        for (int i = 1; i <= rows; ++i)
            db->run(insert, {i, QStringLiteral("NAC %1").arg(i, 5, 10, QLatin1Char('0'))});
        db->commit();

        connection.setDatabaseName(fixture.location());
        connection.setCredentials(fixture.user(), fixture.password());
        connection.setDefaultTransaction(&transaction);
        query.setTransaction(&transaction);
        query.setSql(QStringLiteral("SELECT NAC_CODIGO, NAC_DESCRI FROM NACIONAL ORDER BY NAC_CODIGO"));
        source.setDataset(&query);
    }

    TestDatabase fixture;
    db::Connection connection;
    db::Transaction transaction{&connection};
    db::Query query;
    db::DataSource source;
};

DbGridColumn column(const QString &field, const QString &title, int width)
{
    DbGridColumn c;
    c.fieldName = field;
    c.title = title;
    c.width = width;
    return c;
}

/// A grid of the three columns used below, shown offscreen at a fixed size.
std::unique_ptr<DbGrid> shownGrid(db::DataSource &source)
{
    auto grid = std::make_unique<DbGrid>();
    grid->setColumns({column(QStringLiteral("REG_MARCA"), QStringLiteral("M"), 20),
                      column(QStringLiteral("NAC_CODIGO"), QStringLiteral("Código"), 60),
                      column(QStringLiteral("NAC_DESCRI"), QStringLiteral("Descrição"), 120)});
    grid->setDataSource(&source);
    grid->resize(260, 200);
    grid->show();
    return grid;
}

/// An edit that counts the key presses it receives.
class CountingEdit : public QLineEdit {
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        keys << event->key();
        QLineEdit::keyPressEvent(event);
    }
};

} // namespace

class TstToolkit : public QObject {
    Q_OBJECT

private slots:
    void init() { resetWindowState(); }
    void cleanup() { resetWindowState(); }
    void gridAnnouncesRowsAsTheyAreFetched();
    void gridAnnouncesRowsFetchedInIdleTime();
    void gridFollowsTheDatasetAndAClickMovesIt();
    void drawingHookSeesTheRowBeingPainted();
    void gridColumnsAndSelectionWithoutFocus();
    void dbEditFollowsTheCurrentRow();
    void keyPreviewSeesEveryKeyFirst_data();
    void keyPreviewSeesEveryKeyFirst();
    void keyPreviewClosesOnEscape();
    void keyPreviewNamesTheKeys_data();
    void keyPreviewNamesTheKeys();
    void keyPreviewComesBeforeTheControlsOwnFilters_data();
    void keyPreviewComesBeforeTheControlsOwnFilters();
    void keyPreviewShowsTheCharacterTyped();
    void buttonPressedFromCodeRunsWhileDisabled();
    void menuItemGuardsAndKeepsItsCheckMark();
    void gaugeShowsItsPercentage();
    void gaugePercentageStandsOutOnItsBar_data();
    void gaugePercentageStandsOutOnItsBar();
    void focusFrameShowsOnButtonsAndGridRows();
    void upperCaseEditConvertsTyping();
    void upperCaseIsOneCharacterForOne_data();
    void upperCaseIsOneCharacterForOne();
    void splitterMovesAndSnaps_data();
    void splitterMovesAndSnaps();
};

void TstToolkit::gridAnnouncesRowsAsTheyAreFetched()
{
    NationalList list(2500);
    list.query.open();
    auto grid = shownGrid(list.source);

    // Opening fetches one batch; the grid announces exactly what is there.
    QCOMPARE(grid->gridModel()->rowCount(), list.query.fetchedCount());
    QVERIFY(grid->gridModel()->rowCount() < 2500);
    QVERIFY(grid->gridModel()->canFetchMore(QModelIndex()));

    // Scrolling to the end asks for one more chunk at a time, never for everything.
    const int before = grid->gridModel()->rowCount();
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    QCOMPARE(grid->gridModel()->rowCount(), before + DbGridModel::FetchChunk);
    for (int i = 0; i < 3 && grid->gridModel()->canFetchMore(QModelIndex()); ++i) {
        grid->verticalScrollBar()->setValue(0);
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    }
    QCOMPARE(grid->gridModel()->rowCount(), 2500);
    QCOMPARE(grid->gridModel()->index(2499, 2).data().toString().trimmed(), QStringLiteral("NAC 02500"));

    // Closing empties the grid; reopening starts from the first batch again.
    list.query.close();
    QCOMPARE(grid->gridModel()->rowCount(), 0);
    list.query.open();
    QCOMPARE(grid->gridModel()->rowCount(), list.query.fetchedCount());

    // The model keeps the toolkit's rules while it grows to the whole list.
    QAbstractItemModelTester tester(grid->gridModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.query.last();
    QCOMPARE(grid->gridModel()->rowCount(), 2500);
    QCOMPARE(grid->currentIndex().row(), 2499);
}

void TstToolkit::gridAnnouncesRowsFetchedInIdleTime()
{
    NationalList list(3500);
    list.query.setIdleFetching(true);
    int scrolls = 0;
    list.query.afterScroll = [&](db::Dataset *) { ++scrolls; };
    list.query.open();
    auto grid = shownGrid(list.source);
    QAbstractItemModelTester tester(grid->gridModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.query.moveTo(10);
    QCOMPARE(grid->currentIndex().row(), 10);
    const int scrollsBefore = scrolls;

    // Rows the dataset fetches on its own reach the grid without the view asking for them.
    QTRY_COMPARE(grid->gridModel()->rowCount(), 3500);
    QVERIFY(list.query.allFetched());
    QVERIFY(!grid->gridModel()->canFetchMore(QModelIndex()));
    QCOMPARE(grid->gridModel()->index(3499, 2).data().toString().trimmed(), QStringLiteral("NAC 03500"));
    // The grid's row and the dataset's row stay where they were.
    QCOMPARE(grid->currentIndex().row(), 10);
    QCOMPARE(list.query.currentRow(), 10);
    QCOMPARE(scrolls, scrollsBefore);
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    QVERIFY(grid->rowAt(grid->viewport()->height() - 2) > 3400);
}

void TstToolkit::gridFollowsTheDatasetAndAClickMovesIt()
{
    NationalList list(2500);
    int scrolls = 0;
    list.query.afterScroll = [&](db::Dataset *) { ++scrolls; };
    list.query.open();
    auto grid = shownGrid(list.source);
    QCOMPARE(grid->currentIndex().row(), 0);

    // A move that fetches past the announced rows: the grid grows and follows.
    list.query.moveTo(1700);
    QCOMPARE(grid->currentIndex().row(), 1700);
    QVERIFY(grid->viewport()->rect().intersects(grid->visualRect(grid->currentIndex())));
    QVERIFY(grid->selectionModel()->isRowSelected(1700, QModelIndex()));

    // A click on another visible row moves the dataset, which runs its after-scroll handler once.
    scrolls = 0;
    const QRect target = grid->visualRect(grid->gridModel()->index(1698, 1));
    QVERIFY(grid->viewport()->rect().contains(target.center()));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, target.center());
    QCOMPARE(list.query.currentRow(), 1698);
    QCOMPARE(scrolls, 1);
    QCOMPARE(list.query.fieldByName(QStringLiteral("NAC_CODIGO")).asInteger(), 1699);
}

void TstToolkit::drawingHookSeesTheRowBeingPainted()
{
    NationalList list(50);
    list.query.open();
    list.query.moveTo(3);
    auto grid = shownGrid(list.source);
    struct Call {
        QRect rect;
        QString field;
        int code;
    };
    QList<Call> calls;
    grid->onDrawColumnCell = [&](QPainter &canvas, const QRect &rect, const DbGridColumn &c) {
        calls << Call{rect, c.fieldName, list.query.fieldByName(QStringLiteral("NAC_CODIGO")).asInteger()};
        if (c.fieldName == QLatin1String("REG_MARCA"))
            canvas.fillRect(rect, Qt::magenta);
    };
    const QImage image = grid->viewport()->grab().toImage();

    QVERIFY(!calls.isEmpty());
    for (const Call &call : std::as_const(calls)) {
        // The hook gets the whole cell (the column's width, the grid line excluded) and reads
        // the row being painted, while the dataset's current row stays where it was.
        const int row = grid->rowAt(call.rect.center().y());
        QCOMPARE(call.code, row + 1);
        const int col = grid->columnAt(call.rect.center().x());
        QCOMPARE(call.field, grid->column(col).fieldName);
        QCOMPARE(call.rect, grid->cellRect(row, col));
        QCOMPARE(call.rect.width(), grid->column(col).width);
    }
    QCOMPARE(list.query.currentRow(), 3);
    // The hook draws over the default drawing, the selected row included.
    const QRect selected = grid->cellRect(3, 0);
    QCOMPARE(image.pixelColor(selected.center()), QColor(Qt::magenta));
    QCOMPARE(image.pixelColor(selected.topLeft()), QColor(Qt::magenta));
    QCOMPARE(image.pixelColor(selected.bottomRight()), QColor(Qt::magenta));
}

void TstToolkit::gridColumnsAndSelectionWithoutFocus()
{
    NationalList list(10);
    list.query.open();
    auto grid = shownGrid(list.source);
    grid->setFixedColor(QColor(196, 255, 196));
    QCOMPARE(grid->columnCellWidth(0), 20);
    QCOMPARE(grid->columnCellWidth(2), 120);
    grid->setColumnCellWidth(2, 150);
    QCOMPARE(grid->cellRect(0, 2).width(), 150);
    grid->setColumnTitle(2, QStringLiteral("Nacionalidades"));
    QCOMPARE(grid->gridModel()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Nacionalidades"));

    // A column bound to a field the dataset does not have stays empty.
    QCOMPARE(grid->gridModel()->index(0, 0).data().toString(), QString());
    grid->setColumnFieldName(0, QStringLiteral("NAC_CODIGO"));
    QCOMPARE(grid->gridModel()->index(0, 0).data().toString(), QStringLiteral("1"));

    // The title row has the fixed colour; the current row is highlighted without the focus.
    QVERIFY(!grid->hasFocus());
    const QImage header = grid->horizontalHeader()->grab().toImage();
    QCOMPARE(header.pixelColor(grid->columnViewportPosition(2) + 5, header.height() / 2), QColor(196, 255, 196));
    list.query.moveTo(2);
    const QImage cells = grid->viewport()->grab().toImage();
    const QColor highlight = grid->palette().color(QPalette::Active, QPalette::Highlight);
    QCOMPARE(cells.pixelColor(grid->cellRect(2, 2).topRight() + QPoint(-2, 2)), highlight);
    QCOMPARE(grid->palette().color(QPalette::Inactive, QPalette::Highlight), highlight);
}

void TstToolkit::dbEditFollowsTheCurrentRow()
{
    NationalList list(5);
    DbEdit edit;
    edit.setDataField(QStringLiteral("NAC_DESCRI"));
    edit.setDataSource(&list.source);
    QCOMPARE(edit.text(), QString());
    list.query.open();
    QCOMPARE(edit.text().trimmed(), QStringLiteral("NAC 00001"));
    list.query.last();
    QCOMPARE(edit.text().trimmed(), QStringLiteral("NAC 00005"));
    QVERIFY(edit.isReadOnly());
    edit.setDataField(QStringLiteral("NO_SUCH_FIELD"));
    QCOMPARE(edit.text(), QString());
    edit.setDataField(QStringLiteral("NAC_DESCRI"));
    list.query.close();
    QCOMPARE(edit.text(), QString());
}

void TstToolkit::keyPreviewSeesEveryKeyFirst_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("discard");
    QTest::addColumn<int>("virtualKey");
    QTest::addColumn<bool>("reachesEdit");
    QTest::newRow("letter passed on") << int(Qt::Key_A) << false << int('A') << true;
    // Up is ignored by the edit and passed to its parents: the window still sees it once.
    QTest::newRow("key the edit ignores") << int(Qt::Key_Up) << false << vk::Up << true;
    QTest::newRow("key discarded") << int(Qt::Key_Down) << true << vk::Down << false;
    QTest::newRow("function key") << int(Qt::Key_F9) << false << vk::F9 << true;
    QTest::newRow("enter") << int(Qt::Key_Return) << false << vk::Return << true;
}

void TstToolkit::keyPreviewSeesEveryKeyFirst()
{
    QFETCH(int, key);
    QFETCH(bool, discard);
    QFETCH(int, virtualKey);
    QFETCH(bool, reachesEdit);

    QWidget window;
    auto *edit = new CountingEdit;
    auto *layout = new QHBoxLayout(&window);
    layout->addWidget(edit);
    QList<int> seen;
    QList<int> editKeysWhenSeen;
    new KeyPreview(&window, [&](int &k, Qt::KeyboardModifiers) {
        seen << k;
        editKeysWhenSeen << static_cast<int>(edit->keys.size());
        if (discard)
            k = 0;
    });
    window.show();
    edit->setFocus();

    QTest::keyClick(edit, static_cast<Qt::Key>(key));
    QCOMPARE(seen, QList<int>{virtualKey});
    QCOMPARE(editKeysWhenSeen, QList<int>{0}); // the window saw it before the edit
    QCOMPARE(edit->keys.size(), reachesEdit ? 1 : 0);

    // Keys of another window are not shown to this one.
    QWidget other;
    auto *otherEdit = new QLineEdit(&other);
    other.show();
    QTest::keyClick(otherEdit, Qt::Key_B);
    QCOMPARE(seen.size(), 1);
}

void TstToolkit::keyPreviewClosesOnEscape()
{
    QWidget window;
    auto *edit = new QLineEdit(&window);
    auto *preview = new KeyPreview(&window, [](int &, Qt::KeyboardModifiers) {});
    window.show();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Escape);
    QVERIFY(window.isVisible());
    preview->setCloseOnEscape(true);
    QTest::keyClick(edit, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
}

void TstToolkit::keyPreviewNamesTheKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("named");
    QTest::newRow("F7") << int(Qt::Key_F7) << Qt::KeyboardModifiers() << vk::F7;
    QTest::newRow("F8") << int(Qt::Key_F8) << Qt::KeyboardModifiers() << vk::F8;
    QTest::newRow("F9") << int(Qt::Key_F9) << Qt::KeyboardModifiers() << vk::F9;
    QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << vk::Return;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << vk::Return;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers() << vk::Escape;
    QTest::newRow("Insert") << int(Qt::Key_Insert) << Qt::KeyboardModifiers() << vk::Insert;
    QTest::newRow("Up") << int(Qt::Key_Up) << Qt::KeyboardModifiers() << vk::Up;
    QTest::newRow("Down") << int(Qt::Key_Down) << Qt::KeyboardModifiers() << vk::Down;
    QTest::newRow("Home") << int(Qt::Key_Home) << Qt::KeyboardModifiers() << vk::Home;
    QTest::newRow("End") << int(Qt::Key_End) << Qt::KeyboardModifiers() << vk::End;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << Qt::KeyboardModifiers() << vk::Delete;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << Qt::KeyboardModifiers() << vk::Tab;
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << Qt::KeyboardModifiers(Qt::ShiftModifier) << vk::Tab;
    QTest::newRow("letter") << int(Qt::Key_M) << Qt::KeyboardModifiers(Qt::AltModifier) << int('M');
    QTest::newRow("digit") << int(Qt::Key_7) << Qt::KeyboardModifiers() << int('7');
}

void TstToolkit::keyPreviewNamesTheKeys()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, named);

    QCOMPARE(vk::FromToolkitKey(key), named);
    const QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QCOMPARE(VirtualKeyOf(&event), named);

    // Pressed in a window, the key reaches the window's handler under its name, with the
    // modifiers held.
    QWidget window;
    auto *edit = new QLineEdit(&window);
    QList<int> seen;
    Qt::KeyboardModifiers seenModifiers;
    new KeyPreview(&window, [&](int &k, Qt::KeyboardModifiers shift) {
        // The modifiers held are pressed first, as keys of their own.
        if (k == vk::Shift || k == vk::Control || k == vk::Alt)
            return;
        seen << k;
        seenModifiers = shift;
        k = vk::None;
    });
    window.show();
    edit->setFocus();
    QTest::keyClick(edit, static_cast<Qt::Key>(key), modifiers);
    QCOMPARE(seen, QList<int>{named});
    QCOMPARE(seenModifiers, modifiers);
}

void TstToolkit::keyPreviewComesBeforeTheControlsOwnFilters_data()
{
    QTest::addColumn<bool>("dialog");
    QTest::newRow("main window") << false;
    QTest::newRow("dialog") << true;
}

void TstToolkit::keyPreviewComesBeforeTheControlsOwnFilters()
{
    QFETCH(bool, dialog);

    // A filter a control gets after its window was built (as a grid or a box installs on its
    // own parts) sees only what the window's handler let go on.
    struct Recorder : QObject {
        QList<int> keys;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::KeyPress)
                keys << static_cast<QKeyEvent *>(event)->key();
            return false;
        }
    };
    std::unique_ptr<QWidget> window(dialog ? new QDialog : new QWidget);
    auto *edit = new QLineEdit(window.get());
    QList<int> handled;
    QList<QWidget *> targets;
    KeyPreview *preview = nullptr;
    preview = new KeyPreview(window.get(), [&](int &k, Qt::KeyboardModifiers) {
        handled << k;
        targets << preview->target();
        if (k == vk::Escape || k == vk::Return)
            k = vk::None;
    });
    Recorder recorder;
    edit->installEventFilter(&recorder);
    window->show();
    edit->setFocus();

    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_B);
    // Keys sent to the window itself, with no control in the way, are previewed too.
    QTest::keyClick(window.get(), Qt::Key_F9);
    QCOMPARE(handled, (QList<int>{vk::Escape, vk::Return, 'B', vk::F9}));
    QCOMPARE(targets, (QList<QWidget *>{edit, edit, edit, window.get()}));
    QVERIFY(!preview->target());
    QCOMPARE(recorder.keys, QList<int>{Qt::Key_B});
    QCOMPARE(edit->text(), QStringLiteral("b"));
    // A dialog's own Esc would have closed it.
    QVERIFY(window->isVisible());
}

void TstToolkit::keyPreviewShowsTheCharacterTyped()
{
    QWidget window;
    auto *edit = new QLineEdit(&window);
    QList<int> keys;
    QString characters;
    new KeyPreview(&window, [&](int &k, Qt::KeyboardModifiers) {
        keys << k;
        if (k == 'Z')
            k = vk::None;
    });
    auto *preview = window.findChild<KeyPreview *>();
    QVERIFY(preview);
    preview->setCharacterHandler([&](QChar &c) {
        characters += c;
        if (c == QLatin1Char('x'))
            c = QChar();
    });
    window.show();
    edit->setFocus();

    QTest::keyClicks(edit, QStringLiteral("axbz"));
    // A letter with no key code of its own still shows its character.
    QKeyEvent accented(QEvent::KeyPress, Qt::Key_Atilde, Qt::NoModifier, QStringLiteral("ã"));
    QCoreApplication::sendEvent(edit, &accented);
    // Tab, Delete and Ctrl chords type nothing.
    QTest::keyClick(edit, Qt::Key_Tab);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);

    // The key-down handler kept Z: its character was never typed.
    QCOMPARE(characters, QStringLiteral("axbã"));
    QCOMPARE(edit->text(), QStringLiteral("abã"));
    QCOMPARE(keys, (QList<int>{'A', 'X', 'B', 'Z', vk::Tab, vk::Delete, vk::Control, 'A'}));
}

void TstToolkit::buttonPressedFromCodeRunsWhileDisabled()
{
    QWidget window;
    auto *button = new Button(QStringLiteral("&Principal"), &window);
    button->resize(97, 25);
    int clicks = 0;
    button->onClick = [&] { ++clicks; };
    window.show();

    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicks, 1);
    button->setEnabled(false);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicks, 1);
    button->clickFromCode();
    QCOMPARE(clicks, 2);
}

void TstToolkit::menuItemGuardsAndKeepsItsCheckMark()
{
    QMenu menu;
    auto *item = new MenuItem(QStringLiteral("&Principal"), &menu);
    menu.addAction(item);
    int clicks = 0;
    item->onClick = [&] { ++clicks; };

    item->clickFromCode();
    QCOMPARE(clicks, 1);
    // Chosen in its menu: the handler runs and the check mark is not flipped by the toolkit.
    item->trigger();
    QCOMPARE(clicks, 2);
    QVERIFY(!item->checkMark());
    QVERIFY(!item->isChecked());
    item->setCheckMark(true);
    QVERIFY(item->isChecked());
    item->trigger();
    QVERIFY(item->checkMark());
    QVERIFY(item->isChecked());

    item->setEnabled(false);
    item->clickFromCode();
    item->trigger();
    QCOMPARE(clicks, 3);
}

void TstToolkit::gaugeShowsItsPercentage()
{
    Gauge gauge;
    gauge.resize(270, 18);
    gauge.setBarColor(QColor(196, 255, 196));
    gauge.setProgress(0);
    gauge.setMaxValue(3);
    gauge.show();
    QCOMPARE(gauge.percentDone(), 0);
    gauge.setProgress(1);
    QCOMPARE(gauge.percentDone(), 33);
    gauge.setProgress(3);
    QCOMPARE(gauge.percentDone(), 100);
    gauge.setProgress(2);
    const QImage image = gauge.grab().toImage();
    // Two thirds of the inside are the bar, the rest white.
    QCOMPARE(image.pixelColor(5, 3), QColor(196, 255, 196));
    QCOMPARE(image.pixelColor(260, 3), QColor(Qt::white));
    gauge.setMaxValue(0);
    QCOMPARE(gauge.percentDone(), 0);
}

void TstToolkit::gaugePercentageStandsOutOnItsBar_data()
{
    QTest::addColumn<QColor>("bar");
    QTest::addColumn<bool>("lightText");
    QTest::newRow("navy bar, white figures") << QColor(0, 0, 128) << true;
    QTest::newRow("pale green bar, black figures") << QColor(196, 255, 196) << false;
}

void TstToolkit::gaugePercentageStandsOutOnItsBar()
{
    QFETCH(QColor, bar);
    QFETCH(bool, lightText);
    Gauge gauge;
    gauge.resize(220, 18);
    gauge.setBarColor(bar);
    gauge.setMaxValue(100);
    gauge.setProgress(90);
    gauge.show();
    const QImage image = gauge.grab().toImage();
    // The figures stand in the middle, all over the bar: pixels there that are not the bar's own
    // colour are the text, and they must stand out on it.
    int text = 0;
    int standingOut = 0;
    for (int y = 2; y < image.height() - 2; ++y) {
        for (int x = image.width() / 2 - 20; x < image.width() / 2 + 20; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel == bar)
                continue;
            ++text;
            if (std::abs(qGray(pixel.rgb()) - qGray(bar.rgb())) > 100)
                ++standingOut;
        }
    }
    QVERIFY(text > 0);
    QVERIFY2(standingOut * 2 > text, qPrintable(QStringLiteral("%1 of %2").arg(standingOut).arg(text)));
    QCOMPARE(Gauge::TextColourOn(bar) == QColor(Qt::white), lightText);
}

void TstToolkit::focusFrameShowsOnButtonsAndGridRows()
{
    // The program's style, as its application object sets it; the toolkit's own afterwards.
    const QString previous = QApplication::style()->name();
    const auto restore = qScopeGuard([&] { QApplication::setStyle(previous); });
    UseFocusStyle();

    NationalList list(10);
    list.query.open();
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *button = new QPushButton(QStringLiteral("&Fechar"), &window);
    auto *grid = new DbGrid(&window);
    grid->setColumns({column(QStringLiteral("NAC_CODIGO"), QStringLiteral("Código"), 60),
                      column(QStringLiteral("NAC_DESCRI"), QStringLiteral("Descrição"), 120)});
    grid->setDataSource(&list.source);
    layout->addWidget(button);
    layout->addWidget(grid);
    window.resize(420, 220);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    list.query.moveTo(2);

    // A grid row: the frame is drawn along the whole current row while the grid has the
    // keyboard, in white on the highlight; without the keyboard the highlight alone.
    const QRect row = grid->cellRect(2, 0).united(grid->cellRect(2, 1));
    const auto framePixels = [&] {
        const QImage image = grid->viewport()->grab().toImage();
        int white = 0;
        for (int x = row.left(); x <= row.right(); ++x)
            if (image.pixelColor(x, row.top()) == QColor(Qt::white))
                ++white;
        return white;
    };
    button->setFocus(Qt::TabFocusReason);
    QCOMPARE(framePixels(), 0);
    grid->setFocus(Qt::TabFocusReason);
    QVERIFY(grid->hasFocus());
    QVERIFY2(framePixels() > row.width() / 4, qPrintable(QString::number(framePixels())));

    // A button: the frame inside it, in black on its face.
    const QImage without = button->grab().toImage();
    button->setFocus(Qt::TabFocusReason);
    QVERIFY(button->hasFocus());
    const QImage with = button->grab().toImage();
    int black = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y) && qGray(with.pixel(x, y)) < 40)
                ++black;
    QVERIFY2(black > button->width() / 2, qPrintable(QString::number(black)));
}

void TstToolkit::upperCaseEditConvertsTyping()
{
    Edit edit;
    edit.setUpperCase(true);
    QStringList changes;
    edit.onChange = [&] { changes << edit.text(); };
    edit.show();
    QTest::keyClicks(&edit, QStringLiteral("sIl a"));
    QCOMPARE(edit.text(), QStringLiteral("SIL A"));
    QCOMPARE(changes.first(), QStringLiteral("S"));
    QCOMPARE(changes.size(), 5);
    edit.setText(QString());
    QCOMPARE(changes.last(), QString());

    int enter = 0;
    edit.onKeyDown = [&](int &key, Qt::KeyboardModifiers) {
        if (key == vk::Return)
            ++enter;
        if (key == 'X')
            key = 0;
    };
    QTest::keyClick(&edit, Qt::Key_Return);
    QTest::keyClicks(&edit, QStringLiteral("xa"));
    QCOMPARE(enter, 1);
    QCOMPARE(edit.text(), QStringLiteral("A"));
}

void TstToolkit::upperCaseIsOneCharacterForOne_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("accented letters") << "joão é" << "JOÃO É";
    // "ß" has no single capital: it stays, where a text's capitals would spell it "SS".
    QTest::newRow("sharp s") << "straße" << "STRAßE";
    // Capitals outside the single-byte character set: the letter stays as typed.
    QTest::newRow("micro sign") << "µ" << "µ";
    QTest::newRow("f with hook") << "ƒ" << "ƒ";
    // The capitals Windows-1252 adds beyond Latin-1.
    QTest::newRow("Windows-1252 capitals") << "œšžÿ" << "ŒŠŽŸ";
}

void TstToolkit::upperCaseIsOneCharacterForOne()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QCOMPARE(UpperCaseLetters(typed), shown);
    Edit edit;
    edit.setUpperCase(true);
    edit.show();
    // Accented letters go as key events carrying their text.
    for (const QChar c : typed)
        QTest::sendKeyEvent(QTest::Click, &edit, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    QCOMPARE(edit.text(), shown);
    QCOMPARE(edit.text().size(), typed.size());
}

void TstToolkit::splitterMovesAndSnaps_data()
{
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("rightWidth");
    QTest::newRow("narrower right half") << 100 << 272;
    QTest::newRow("wider right half") << -50 << 422;
    QTest::newRow("right half snaps shut") << 350 << 0;
    QTest::newRow("left half snaps shut") << -390 << 781;
}

void TstToolkit::splitterMovesAndSnaps()
{
    QFETCH(int, dx);
    QFETCH(int, rightWidth);
    QWidget window;
    auto *left = new QWidget;
    auto *right = new QWidget;
    right->setFixedWidth(372);
    auto *bar = new Splitter(left, right);
    auto *layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(left, 1);
    layout->addWidget(bar);
    layout->addWidget(right);
    window.resize(784, 300);
    window.show();
    QCOMPARE(left->width(), 409);
    int moved = 0;
    bar->onMoved = [&] { ++moved; };

    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(1, 100));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(1 + dx, 100));
    QCOMPARE(moved, 1);
    QCOMPARE(right->width(), rightWidth);
    window.layout()->activate();
    QCOMPARE(left->width() + right->width(), 781);
}

QTEST_MAIN(TstToolkit)
#include "tst_toolkit.moc"
