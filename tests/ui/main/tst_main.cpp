// The main window against a fixture database: the six kinds, the search, the marks and their
// controls, the mark columns, the keyboard, the frame rules and the lists without rows or codes.

#include "MainBench.h"
#include "WindowState.h"

#include "DbEdit.h"
#include "Gauge.h"
#include "Panel.h"
#include "Splitter.h"

#include <QAbstractItemView>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>

namespace {

// Captions that the duplicate button and its menu item switch between; the '&' marks the mnemonic
// letter. Right after a row is marked, both show the second caption. Once that row is left and
// revisited, the menu item shows the third.
const QString Duplicidade = QStringLiteral("&Duplicidade");
const QString TirarDuplicidade = QStringLiteral("Tirar &Duplicidade");
const QString TirarDaDuplicidade = QStringLiteral("Tirar da &Duplicidade");

/// Names of every row of a list, trimmed, in order.
QStringList names(db::Dataset &list, const QString &field)
{
    QStringList result;
    // Keeps the current row. last() then reads the list to its end, so fetchedCount() counts every
    // row and not only the first ones read. moveTo(keep) puts the list back, so collecting names
    // does not move the row a test checks afterwards.
    const int keep = list.currentRow();
    list.last();
    // Each name is trimmed, because the displayed text can carry padding blanks and the expected
    // rows are written without them.
    for (int row = 0; row < list.fetchedCount(); ++row)
        result << list.displayTextAt(row, list.fieldIndex(field)).trimmed();
    list.moveTo(keep);
    return result;
}

/// Letters of the history rows the history grid lists.
QString historyLetters()
{
    QString letters;
    // Adds one UNI_TABELA letter per history row already fetched, with no call to last(). Two
    // history rows of kind N give "NN".
    for (int row = 0; row < DM->Unificacao.fetchedCount(); ++row)
        letters += DM->Unificacao.displayTextAt(row, DM->Unificacao.fieldIndex(QStringLiteral("UNI_TABELA")));
    return letters;
}

} // namespace

// QtTest runs each private slot as a test function. A slot named X_data supplies rows that X reads
// with QFETCH, and X then runs once per row.
class TstMain : public QObject {
    Q_OBJECT

private slots:
    // init runs before and cleanup after every test function. Each test therefore starts from, and
    // leaves behind, the state resetWindowState sets, whatever marks or globals an earlier test
    // changed.
    void init() { resetWindowState(); }
    void cleanup() { resetWindowState(); }
    void sixKinds_data();
    void sixKinds();
    void switchEmptiesMarksAndKeepsCheckMark();
    void switchWithoutAnItemOnlyEmptiesMarks();
    void searchLocatesByPrefix_data();
    void searchLocatesByPrefix();
    void enterInSearchBoxMarksPrincipal_data();
    void enterInSearchBoxMarksPrincipal();
    void lettersInTheGridsLeaveTheRow_data();
    void lettersInTheGridsLeaveTheRow();
    void markControlsFollowTheRow();
    void principalCommand_data();
    void principalCommand();
    void duplicateCommandAndButton();
    void duplicateKeysSortedAsText();
    void markColumnsPainted();
    void markPictureCentredWithHalvesToEven_data();
    void markPictureCentredWithHalvesToEven();
    void keyboard_data();
    void keyboard();
    void keysOnBottomBarButtons();
    void upDownStayInTheButtonBar_data();
    void upDownStayInTheButtonBar();
    void disabledButtonsLookDisabled();
    void newButtonsLookLikeTheBar();
    void searchBoxHasTheFocusWhenTheWindowAppears();
    void tabOrder();
    void searchShowsTheRowFoundWithTheRowsAfterIt_data();
    void searchShowsTheRowFoundWithTheRowsAfterIt();
    void chooserOpensFromTheKeyboard_data();
    void chooserOpensFromTheKeyboard();
    void phoneBoxesShowAWholeNumber();
    void insertKey();
    void escapeWithProgressPanel();
    void frameRules_data();
    void frameRules();
    void leftHalfFollowsTheSplitter();
    void listWithoutRows();
    void rowsWithoutDescriptionOrCode();
};

// ---- The six kinds --------------------------------------------------------------------------

void TstMain::sixKinds_data()
{
    // before is a kind chosen first, so each row also checks a switch from another kind. choice is
    // the chooser index; sql, field and table are what the window must set for it. rows are the
    // list's trimmed names in order, and history is the expected UNI_TABELA letters.
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("history");

    // %1 is the PES_TIPO value: '1' for choice 0 and '0' for choice 1, the two person kinds.
    const QString person = QStringLiteral(
        "SELECT PES_CODIGO, PES_NOME, PES_ENDERE, PES_BAIRRO, PES_CEP, PES_FONERE, PES_FONECO, PES_FONECE, "
        "PES_FAX, PES_EMAIL, PES_CNPJF, CID_DESCRI, UF_CODIGO FROM PESSOA LEFT JOIN CIDADE ON "
        "CIDADE.CID_CODIGO = PESSOA.CID_CODIGO WHERE PES_TIPO = '%1' ORDER BY PES_NOME");
    // For a person kind, table repeats the lookup kind chosen just before (PROFISS after
    // Profissões, CONHECI after Mídias), since choosing persons leaves LookupTableName as it was.
    // The upper-case names sort before "Silvia Moraes".
    QTest::newRow("Clientes after Profissões")
        << 5 << 0 << person.arg(QLatin1Char('1')) << "PES_NOME" << "PROFISS"
        << QStringList{"ANA SILVA", "BRUNO LIMA", "CARLOS DEZ", "CARLOS NOVE", "SAMUEL ROCHA", "SIMONE ALVES", "Silvia Moraes"}
        << "C";
    QTest::newRow("Empresas after Mídias")
        << 2 << 1 << person.arg(QLatin1Char('0')) << "PES_NOME" << "CONHECI"
        << QStringList{"EMPRESA ALFA LTDA", "EMPRESA BETA SA"} << "E";
    QTest::newRow("Mídias") << 1 << 2 << "SELECT * FROM CONHECI ORDER BY CON_DESCRI" << "CON_DESCRI" << "CONHECI"
                            << QStringList{"JORNAL", "RADIO", "TV"} << "M";
    // Two history rows of kind N give "NN"; only history.at(0) builds the filter.
    QTest::newRow("Nacionalidades") << 0 << 3 << "SELECT * FROM NACIONAL ORDER BY NAC_DESCRI" << "NAC_DESCRI"
                                    << "NACIONAL" << QStringList{"ARGENTINA", "BRASIL", "BRASILEIRA", "BRASILEIRO"}
                                    << "NN";
    QTest::newRow("Produtos & Serviços") << 0 << 4 << "SELECT * FROM PRODSERV ORDER BY PSV_DESCRI" << "PSV_DESCRI"
                                         << "PRODSERV" << QStringList{"AGUA", "CAFE"} << "PP";
    QTest::newRow("Profissões") << 0 << 5 << "SELECT * FROM PROFISS ORDER BY PRO_DESCRI" << "PRO_DESCRI"
                                << "PROFISS" << QStringList{"ENGENHEIRO", "MEDICO"} << "PP";
}

void TstMain::sixKinds()
{
    QFETCH(int, before);
    QFETCH(int, choice);
    QFETCH(QString, sql);
    QFETCH(QString, field);
    QFETCH(QString, table);
    QFETCH(QStringList, rows);
    QFETCH(QString, history);

    MainBench bench;
    TFMain &w = *bench.w;
    // The window's designed state: private customers, history 'C'.
    QCOMPARE(w.cmbTabela->currentIndex(), 0);
    QCOMPARE(w.Grd->dataSource(), &DM->Ds_Pessoa);
    QCOMPARE(w.Pnl_RegSelecionado->caption(), QStringLiteral("ANA SILVA"));
    QCOMPARE(historyLetters(), QStringLiteral("C"));

    // Choosing before and then choice makes the second switch run from another kind. Where before
    // is 0, the first choice keeps the starting kind.
    bench.choose(before);
    bench.choose(choice);
    // Indexes 0 and 1 are the person kinds, read through QPessoa with Ds_Pessoa. Every higher
    // index is a lookup kind, read through QTabela with Ds_Tabela.
    const bool persons = choice < 2;
    db::Query &query = persons ? DM->QPessoa : DM->QTabela;
    // The query's lines are joined with single blanks, so the expected SQL must match word for
    // word.
    QCOMPARE(query.sql().join(QLatin1Char(' ')), sql);
    QCOMPARE(w.Grd->dataSource(), persons ? &DM->Ds_Pessoa : &DM->Ds_Tabela);
    QCOMPARE(w.showsPersons(), persons);
    QCOMPARE(w.tableChoice(), choice);
    QCOMPARE(w.descriptionField(), field);
    // Both the column's own title and the model's header for column 2 must carry the chooser's
    // item text.
    QCOMPARE(w.Grd->column(2).title, w.cmbTabela->itemText(choice));
    QCOMPARE(w.Grd->gridModel()->headerData(2, Qt::Horizontal).toString(), w.cmbTabela->itemText(choice));
    QCOMPARE(w.Pnl_CamposPessoa->isVisible(), persons);
    QCOMPARE(LookupTableName, table);
    QCOMPARE(names(query, field), rows);
    // The list stands on its first row, and the panel shows it even though a lookup list is
    // opened before the grid is bound to it.
    QCOMPARE(query.currentRow(), 0);
    QCOMPARE(w.Pnl_RegSelecionado->caption(), rows.first());
    QCOMPARE(w.Grd->gridModel()->index(0, 2).data().toString().trimmed(), rows.first());
    // The filter letter comes from the first history letter, e.g. "NN" gives UNI_TABELA = 'N'.
    // filtered() confirms the filter is applied, not just stored.
    QCOMPARE(DM->Unificacao.filter(), QStringLiteral("UNI_TABELA = '%1'").arg(history.at(0)));
    QVERIFY(DM->Unificacao.filtered());
    QCOMPARE(historyLetters(), history);
    QCOMPARE(w.DBGrid1->gridModel()->rowCount(), history.size());
    QCOMPARE(w.focusWidget(), static_cast<QWidget *>(w.edPesquisa));
    QVERIFY(bench.errors.isEmpty());
}

void TstMain::switchEmptiesMarksAndKeepsCheckMark()
{
    MainBench bench;
    TFMain &w = *bench.w;
    // A principal (BRUNO LIMA) and one duplicate (CARLOS DEZ) give the switch below marks to
    // empty.
    bench.moveTo(QStringLiteral("BRUNO LIMA"));
    w.btPrincipalClick();
    bench.moveTo(QStringLiteral("CARLOS DEZ"));
    w.btDuplicidadeClick();
    QCOMPARE(DuplicateKeys.size(), 1);

    // Text typed in the search box must survive the switch unchanged.
    w.edPesquisa->setText(QStringLiteral("CA"));
    bench.choose(3);
    QVERIFY(PrincipalKey.isEmpty());
    QVERIFY(DuplicateKeys.isEmpty());
    // After the switch, the four mark states equal those with no principal, while the menu's check
    // mark stays on.
    QCOMPARE(bench.markStates(), (QList<bool>{true, true, false, false}));
    QVERIFY(w.MnuRegPrincipal->checkMark());
    QCOMPARE(w.edPesquisa->text(), QStringLiteral("CA"));

    // With the check mark still on, the first Principal command only takes it off.
    w.btPrincipalClick();
    QVERIFY(!w.MnuRegPrincipal->checkMark());
    QVERIFY(PrincipalKey.isEmpty());
    QVERIFY(bench.messages.isEmpty());
    w.btPrincipalClick();
    // ARGENTINA is the first row of the NACIONAL list, with code 10, so its key reads code, " - ",
    // description.
    QCOMPARE(PrincipalKey, QStringLiteral("10 - ARGENTINA"));

    // Back to persons: the list is read again from its first row.
    bench.choose(0);
    // The marks set on the lookup kind are dropped by this switch as well.
    QCOMPARE(DM->QPessoa.currentRow(), 0);
    QCOMPARE(w.Pnl_RegSelecionado->caption(), QStringLiteral("ANA SILVA"));
    QVERIFY(PrincipalKey.isEmpty());
}

void TstMain::switchWithoutAnItemOnlyEmptiesMarks()
{
    MainBench bench;
    TFMain &w = *bench.w;
    bench.choose(3);
    bench.moveTo(QStringLiteral("BRASIL"));
    w.btPrincipalClick();
    QVERIFY(!PrincipalKey.isEmpty());

    // Typing a text that is no item leaves no item selected.
    w.cmbTabela->lineEdit()->selectAll();
    QTest::keyClicks(w.cmbTabela->lineEdit(), QStringLiteral("xyz"));
    QCOMPARE(w.tableChoice(), -1);
    QVERIFY(PrincipalKey.isEmpty());
    // Only the marks go. The description field, column title, history filter and current row all
    // stay those of Nacionalidades, and no error is recorded.
    QCOMPARE(bench.markStates(), (QList<bool>{true, true, false, false}));
    QCOMPARE(w.descriptionField(), QStringLiteral("NAC_DESCRI"));
    QCOMPARE(w.Grd->column(2).title, QStringLiteral("Nacionalidades"));
    QCOMPARE(DM->Unificacao.filter(), QStringLiteral("UNI_TABELA = 'N'"));
    QCOMPARE(bench.current(), QStringLiteral("BRASIL"));
    QVERIFY(bench.errors.isEmpty());
}

// ---- Search ---------------------------------------------------------------------------------

void TstMain::searchLocatesByPrefix_data()
{
    // choice picks the kind and start is the row moved to first. typed is entered one character at
    // a time, and after lists the row reached after each character, so it has as many entries as
    // typed has characters.
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("after");

    // Upper and lower case sort apart in the list; the search ignores case.
    QTest::newRow("S I L") << 0 << "ANA SILVA" << "sil"
                           << QStringList{"SAMUEL ROCHA", "SIMONE ALVES", "Silvia Moraes"};
    // s reaches SAMUEL ROCHA, the first name with that prefix. No name starts with "SX", so the
    // second key leaves the row where it was.
    QTest::newRow("no match keeps the row") << 0 << "BRUNO LIMA" << "sx"
                                            << QStringList{"SAMUEL ROCHA", "SAMUEL ROCHA"};
    // The seven keys of "carlos ", blank included, all land on CARLOS DEZ, the first name with
    // those prefixes. Only the n tells CARLOS NOVE apart, and the last four keys keep it.
    QTest::newRow("whole padded name") << 0 << "ANA SILVA" << "carlos nove"
                                       << QStringList{"CARLOS DEZ", "CARLOS DEZ", "CARLOS DEZ", "CARLOS DEZ",
                                                      "CARLOS DEZ", "CARLOS DEZ", "CARLOS DEZ", "CARLOS NOVE",
                                                      "CARLOS NOVE", "CARLOS NOVE", "CARLOS NOVE"};
    // The six keys b to l reach BRASIL. e and i need "BRASILEI", first met at BRASILEIRA, which
    // sorts before BRASILEIRO.
    QTest::newRow("lookup list") << 3 << "ARGENTINA" << "brasilei"
                                 << QStringList{"BRASIL", "BRASIL", "BRASIL", "BRASIL", "BRASIL", "BRASIL",
                                                "BRASILEIRA", "BRASILEIRA"};
    // Trailing blanks are ignored: blanks alone are the empty value, which matches nothing.
    QTest::newRow("blanks only keep the row") << 0 << "CARLOS NOVE" << "   "
                                              << QStringList{"CARLOS NOVE", "CARLOS NOVE", "CARLOS NOVE"};
    // The blank after "sam" is dropped before matching, so the fourth key still finds SAMUEL
    // ROCHA.
    QTest::newRow("trailing blank") << 0 << "ANA SILVA" << "sam "
                                    << QStringList{"SAMUEL ROCHA", "SAMUEL ROCHA", "SAMUEL ROCHA", "SAMUEL ROCHA"};
}

void TstMain::searchLocatesByPrefix()
{
    QFETCH(int, choice);
    QFETCH(QString, start);
    QFETCH(QString, typed);
    QFETCH(QStringList, after);

    MainBench bench;
    bench.choose(choice);
    bench.moveTo(start);
    QStringList seen;
    // One click per character, with the row read after each, so every step of the prefix search is
    // checked and not only where it ends.
    for (const QChar c : typed) {
        QTest::keyClicks(bench.w->edPesquisa, QString(c));
        seen << bench.current();
    }
    QCOMPARE(seen, after);
    // The box shows the typed text in upper case, e.g. "sil" reads "SIL".
    QCOMPARE(bench.w->edPesquisa->text(), typed.toUpper());
    QCOMPARE(bench.w->Pnl_RegSelecionado->caption(), after.last());

    // Emptying the box matches nothing: the row stays.
    bench.w->edPesquisa->clear();
    QCOMPARE(bench.current(), after.last());
}

void TstMain::enterInSearchBoxMarksPrincipal_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("principal");
    // CARLOS DEZ is the first name starting with CAR, so its key, with code 10, becomes the
    // principal.
    QTest::newRow("the row found") << "ANA SILVA" << "car" << "10 - CARLOS DEZ";
    QTest::newRow("a blank finds nothing: the row the operator is on") << "SIMONE ALVES" << " "
                                                                        << "4 - SIMONE ALVES";
}

void TstMain::enterInSearchBoxMarksPrincipal()
{
    QFETCH(QString, start);
    QFETCH(QString, typed);
    QFETCH(QString, principal);
    MainBench bench;
    TFMain &w = *bench.w;
    bench.moveTo(start);
    w.edPesquisa->setFocus();
    QTest::keyClicks(w.edPesquisa, typed);
    // Return in the search box marks the current row as principal, turns the check mark on and
    // hands the focus to the record grid.
    QTest::keyClick(w.edPesquisa, Qt::Key_Return);
    QCOMPARE(PrincipalKey, principal);
    QVERIFY(w.MnuRegPrincipal->checkMark());
    QCOMPARE(w.focusWidget(), static_cast<QWidget *>(w.Grd));
}

void TstMain::lettersInTheGridsLeaveTheRow_data()
{
    // history picks the history grid instead of the record grid. column is the cell clicked in the
    // grid's current row, and typed holds the keys sent to that grid afterwards.
    QTest::addColumn<bool>("history");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    // The operator clicks a cell of the current row, then types. The record grid, on SIMONE
    // ALVES, its name clicked: "a" and "s" start other names ("ANA SILVA", "SAMUEL ROCHA").
    // The history grid (lookup kind N, two rows) on its first row, its date clicked: "0"
    // starts the second row's date.
    QTest::newRow("record grid") << false << 2 << "as";
    QTest::newRow("history grid") << true << 0 << "0";
}

void TstMain::lettersInTheGridsLeaveTheRow()
{
    QFETCH(bool, history);
    QFETCH(int, column);
    QFETCH(QString, typed);
    MainBench bench;
    TFMain &w = *bench.w;
    // Kind N has two history rows, as checked next, so the history grid has a second row that a
    // typed "0" could reach.
    DM->Unificacao.setFilter(QStringLiteral("UNI_TABELA = 'N'"));
    QCOMPARE(DM->Unificacao.fetchedCount(), 2);
    bench.moveTo(QStringLiteral("SIMONE ALVES"));
    DbGrid *grid = history ? w.DBGrid1 : w.Grd;
    // The click goes to the centre of a cell in the grid's current row, so only the current column
    // changes, as the following compare checks.
    const QModelIndex clicked = grid->gridModel()->index(grid->currentIndex().row(), column);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(clicked).center());
    QCOMPARE(grid->currentIndex(), clicked);
    // The keys go straight to the grid. Neither the record list nor the history list may move, and
    // the history grid stays on row 0.
    QTest::keyClicks(grid, typed);
    QCOMPARE(bench.current(), QStringLiteral("SIMONE ALVES"));
    QCOMPARE(DM->Unificacao.currentRow(), 0);
    QCOMPARE(w.DBGrid1->currentIndex().row(), 0);
    // Insert then marks the row the operator picked.
    QTest::keyClick(grid, Qt::Key_Insert);
    // Insert sent to the grid still works: with no principal yet, it marks SIMONE ALVES, code 4.
    QCOMPARE(PrincipalKey, QStringLiteral("4 - SIMONE ALVES"));
}

// ---- Marks ----------------------------------------------------------------------------------

void TstMain::markControlsFollowTheRow()
{
    MainBench bench;
    TFMain &w = *bench.w;
    // Expected mark states in three cases: with no principal, on the principal's own row, and on
    // any other row while a principal exists.
    const QList<bool> noPrincipal{true, true, false, false};
    const QList<bool> onPrincipal{true, true, false, false};
    const QList<bool> elsewhere{false, false, true, true};

    // No principal: the same on every row.
    QCOMPARE(bench.markStates(), noPrincipal);
    bench.moveTo(QStringLiteral("SIMONE ALVES"));
    QCOMPARE(bench.markStates(), noPrincipal);

    bench.moveTo(QStringLiteral("BRUNO LIMA"));
    w.btPrincipalClick();
    QVERIFY(w.MnuRegPrincipal->checkMark());
    QCOMPARE(PrincipalKey, QStringLiteral("5 - BRUNO LIMA"));
    QCOMPARE(bench.markStates(), onPrincipal);

    bench.moveTo(QStringLiteral("CARLOS NOVE"));
    // On another row the states flip, while the duplicate captions stay plain until that row is
    // marked.
    QCOMPARE(bench.markStates(), elsewhere);
    QCOMPARE(w.btDuplicidade->text(), Duplicidade);
    QCOMPARE(w.MnuRegDuplicidade->text(), Duplicidade);

    // Marking adds the key "9 - CARLOS NOVE" and switches both captions at once. The mark states
    // stay those of any non-principal row.
    w.btDuplicidadeClick();
    QCOMPARE(DuplicateKeys, QStringList{QStringLiteral("9 - CARLOS NOVE")});
    QCOMPARE(w.btDuplicidade->text(), TirarDuplicidade);
    QCOMPARE(w.MnuRegDuplicidade->text(), TirarDuplicidade);
    QCOMPARE(bench.markStates(), elsewhere);

    // Away and back: the refresh finds the row among the duplicates.
    bench.moveTo(QStringLiteral("ANA SILVA"));
    QCOMPARE(w.btDuplicidade->text(), Duplicidade);
    bench.moveTo(QStringLiteral("CARLOS NOVE"));
    QCOMPARE(w.btDuplicidade->text(), TirarDuplicidade);
    QCOMPARE(w.MnuRegDuplicidade->text(), TirarDaDuplicidade);

    // On the principal's row the duplicate captions are plain again.
    bench.moveTo(QStringLiteral("BRUNO LIMA"));
    QCOMPARE(bench.markStates(), onPrincipal);
    QCOMPARE(w.btDuplicidade->text(), Duplicidade);
    QCOMPARE(w.MnuRegDuplicidade->text(), Duplicidade);

    // The Duplicate command again removes the row.
    bench.moveTo(QStringLiteral("CARLOS NOVE"));
    // A second Duplicate command on a row already in DuplicateKeys takes it out, and both captions
    // return to plain.
    w.btDuplicidadeClick();
    QVERIFY(DuplicateKeys.isEmpty());
    QCOMPARE(w.btDuplicidade->text(), Duplicidade);
    QCOMPARE(w.MnuRegDuplicidade->text(), Duplicidade);

    // The menu items behind the buttons are the guard, whatever invokes them.
    QVERIFY(!w.MnuRegPrincipal->isEnabled());
    // With the principal's row current, MnuRegPrincipal is disabled. btPrincipalClick then changes
    // nothing: the key and the check mark stay, and no message appears.
    w.btPrincipalClick();
    QCOMPARE(PrincipalKey, QStringLiteral("5 - BRUNO LIMA"));
    QVERIFY(w.MnuRegPrincipal->checkMark());
    QVERIFY(bench.messages.isEmpty());
}

void TstMain::principalCommand_data()
{
    // withDuplicates adds a duplicate before the unmarking command. answer is the reply queued for
    // the question, where -1 queues none because none is asked. unmarked says whether principal
    // and duplicates end up empty.
    QTest::addColumn<bool>("withDuplicates");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("unmarked");
    QTest::newRow("no duplicates") << false << -1 << true;
    // The answers are stored as int, the column's type.
    QTest::newRow("duplicates, Yes") << true << int(mb::IdYes) << true;
    QTest::newRow("duplicates, No") << true << int(mb::IdNo) << false;
}

void TstMain::principalCommand()
{
    QFETCH(bool, withDuplicates);
    QFETCH(int, answer);
    QFETCH(bool, unmarked);

    MainBench bench;
    TFMain &w = *bench.w;
    // Nacionalidades: BRASILEIRA (code 3) becomes the principal, and in the rows with duplicates,
    // BRASIL becomes one.
    bench.choose(3);
    bench.moveTo(QStringLiteral("BRASILEIRA"));
    // clickFromCode runs the menu item's command as a click would.
    w.MnuRegPrincipal->clickFromCode();
    if (withDuplicates) {
        bench.moveTo(QStringLiteral("BRASIL"));
        w.MnuRegDuplicidade->clickFromCode();
    }
    // The duplicates are copied here, to check later that answering No leaves them unchanged.
    const QStringList duplicates = DuplicateKeys;
    bench.moveTo(QStringLiteral("BRASILEIRA"));
    // The answer is queued before the second Principal command on the principal's own row, the
    // command that unmarks.
    if (answer >= 0)
        bench.answers << answer;
    w.MnuRegPrincipal->clickFromCode();

    // In every row the check mark goes off, even when No keeps the marks.
    QVERIFY(!w.MnuRegPrincipal->checkMark());
    if (withDuplicates) {
        QCOMPARE(bench.messages.size(), 1);
        const MessageRequest &question = bench.messages.first();
        QCOMPARE(question.kind, MessageKind::System);
        QCOMPARE(question.text, QStringLiteral("Isto irá desmarcar também os registros marcados como Duplicidade.\n"
                                               "Deseja continuar?"));
        QCOMPARE(question.caption, QStringLiteral("Confirmação!"));
        QCOMPARE(question.flags, mb::YesNo | mb::IconQuestion);
    } else {
        QVERIFY(bench.messages.isEmpty());
    }
    if (unmarked) {
        QVERIFY(PrincipalKey.isEmpty());
        QVERIFY(DuplicateKeys.isEmpty());
        QCOMPARE(bench.markStates(), (QList<bool>{true, true, false, false}));
        return;
    }
    // After No, the principal and the copied duplicates remain, though the check mark is off.
    QCOMPARE(PrincipalKey, QStringLiteral("3 - BRASILEIRA"));
    QCOMPARE(DuplicateKeys, duplicates);
    // The next command marks the same row again without asking; the one after asks again.
    w.MnuRegPrincipal->clickFromCode();
    QVERIFY(w.MnuRegPrincipal->checkMark());
    QCOMPARE(PrincipalKey, QStringLiteral("3 - BRASILEIRA"));
    QCOMPARE(bench.messages.size(), 1);
    // This queued Yes answers the third command's question, which empties the principal. Two
    // questions have then been asked in all.
    bench.answers << mb::IdYes;
    w.MnuRegPrincipal->clickFromCode();
    QCOMPARE(bench.messages.size(), 2);
    QVERIFY(PrincipalKey.isEmpty());
}

void TstMain::duplicateCommandAndButton()
{
    MainBench bench;
    TFMain &w = *bench.w;
    // No principal: the button says so and changes nothing.
    w.btDuplicidadeClick();
    // With no principal, the button shows one information message with an OK button, and
    // DuplicateKeys stays empty.
    QCOMPARE(bench.messages.size(), 1);
    QCOMPARE(bench.messages.first().text, QStringLiteral("Não há nenhum registro definido como Principal."));
    QCOMPARE(bench.messages.first().caption, QStringLiteral("Informação!"));
    QCOMPARE(bench.messages.first().flags, mb::Ok | mb::IconInformation);
    QVERIFY(DuplicateKeys.isEmpty());

    bench.moveTo(QStringLiteral("SAMUEL ROCHA"));
    // SAMUEL ROCHA becomes principal and stays current, so the Duplicate command below is tried on
    // the principal's own row.
    w.btPrincipalClick();
    // On the principal's row the button does nothing, also while disabled and pressed from code.
    QVERIFY(!w.btDuplicidade->isEnabled());
    w.btDuplicidade->clickFromCode();
    QVERIFY(DuplicateKeys.isEmpty());
    // Forced past its guard, the command would mark the row; the button compares the codes first.
    w.MnuRegDuplicidade->setEnabled(true);
    w.btDuplicidadeClick();
    QVERIFY(DuplicateKeys.isEmpty());

    // On another row the button works: SIMONE ALVES, code 4, is added, and no message beyond the
    // first appears.
    bench.moveTo(QStringLiteral("SIMONE ALVES"));
    w.btDuplicidade->clickFromCode();
    QCOMPARE(DuplicateKeys, QStringList{QStringLiteral("4 - SIMONE ALVES")});
    QCOMPARE(bench.messages.size(), 1);
}

void TstMain::duplicateKeysSortedAsText()
{
    MainBench bench;
    TFMain &w = *bench.w;
    bench.choose(3);
    bench.moveTo(QStringLiteral("BRASILEIRA"));
    w.btPrincipalClick();
    // Three duplicates are added in the order BRASIL, BRASILEIRO, ARGENTINA.
    for (const QString &name : {QStringLiteral("BRASIL"), QStringLiteral("BRASILEIRO"), QStringLiteral("ARGENTINA")}) {
        bench.moveTo(name);
        w.btDuplicidadeClick();
    }
    // DuplicateKeys is kept sorted as text, not by code. "10 - …" sorts before "7 - …" and "9 - …"
    // because '1' < '7' < '9'.
    QCOMPARE(DuplicateKeys, (QStringList{QStringLiteral("10 - ARGENTINA"), QStringLiteral("7 - BRASILEIRO"),
                                         QStringLiteral("9 - BRASIL")}));
    // The lookup ignores case: "7 - brasileiro" is found at index 1. On a miss, FoundIndex is the
    // position the key would take. "8 - X" falls between the 7 and 9 keys (2), and "99 - Z" falls
    // after "9 - BRASIL" (3), because '9' follows the blank.
    QVERIFY(w.FindDuplicateKey(QStringLiteral("7 - brasileiro")));
    QCOMPARE(w.FoundIndex, 1);
    QVERIFY(!w.FindDuplicateKey(QStringLiteral("8 - X")));
    QCOMPARE(w.FoundIndex, 2);
    QVERIFY(!w.FindDuplicateKey(QStringLiteral("99 - Z")));
    QCOMPARE(w.FoundIndex, 3);

    // Marking a listed row again removes it, and the remaining keys keep their order.
    bench.moveTo(QStringLiteral("BRASILEIRO"));
    w.btDuplicidadeClick();
    QCOMPARE(DuplicateKeys, (QStringList{QStringLiteral("10 - ARGENTINA"), QStringLiteral("9 - BRASIL")}));
}

// ---- Mark columns ---------------------------------------------------------------------------

namespace {

/// True when the 16 × 16 picture stands in the image with its top-left corner at `at`.
bool pictureAt(const QImage &image, const QPixmap &picture, QPoint at)
{
    // Each pixel of the picture, taken in RGB32, must equal the grabbed pixel at the same offset
    // from at. The first difference returns false.
    const QImage expected = picture.toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if (image.pixel(at.x() + x, at.y() + y) != expected.pixel(x, y))
                return false;
    return true;
}

bool plain(const QImage &image, const QRect &rect, const QColor &colour)
{
    // right() and bottom() are the last pixels inside the rect, so the inclusive loops cover
    // exactly the cell. Every pixel must have the given colour.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixelColor(x, y) != colour)
                return false;
    return true;
}

} // namespace

void TstMain::markColumnsPainted()
{
    MainBench bench;
    TFMain &w = *bench.w;
    bench.choose(3); // ARGENTINA, BRASIL, BRASILEIRA, BRASILEIRO
    // The current row's cells carry this colour wherever the window paints no mark of its own.
    const QColor highlight = w.Grd->palette().color(QPalette::Highlight);
    const auto cell = [&](int row, int column) { return w.Grd->cellRect(row, column); };
    const auto grab = [&] { return w.Grd->viewport()->grab().toImage(); };

    // No principal: no pictures and no white, even with keys in the duplicate list.
    DuplicateKeys = QStringList{QStringLiteral("9 - BRASIL")};
    bench.moveTo(QStringLiteral("BRASIL"));
    QImage image = grab();
    QVERIFY(plain(image, cell(1, 0), highlight));
    QVERIFY(plain(image, cell(1, 1), highlight));
    DuplicateKeys.clear();

    // Principal BRASILEIRA (row 2), duplicates ARGENTINA (row 0) and BRASILEIRO (row 3); the
    // current row is BRASIL (row 1).
    bench.moveTo(QStringLiteral("BRASILEIRA"));
    w.btPrincipalClick();
    for (const QString &name : {QStringLiteral("ARGENTINA"), QStringLiteral("BRASILEIRO")}) {
        bench.moveTo(name);
        w.btDuplicidadeClick();
    }
    bench.moveTo(QStringLiteral("BRASIL"));
    image = grab();
    // The centre of column 0 minus half the 16-pixel picture, halved as an integer. For example,
    // left 0 and width 20 give x 2.
    const int pictureLeft = (cell(0, 0).left() + cell(0, 0).left() + cell(0, 0).width() - 16) / 2;
    QVERIFY(pictureAt(image, w.Img_Grd.at(0), QPoint(pictureLeft, cell(2, 0).top())));
    for (int row : {0, 1, 3}) // white in every other row of "P", the current row included
        QVERIFY2(plain(image, cell(row, 0), Qt::white), qPrintable(QString::number(row)));
    // The same centring, applied to column 1.
    const int dLeft = (cell(0, 1).left() * 2 + cell(0, 1).width() - 16) / 2;
    for (int row : {0, 3})
        QVERIFY(pictureAt(image, w.Img_Grd.at(1), QPoint(dLeft, cell(row, 1).top())));
    QVERIFY(plain(image, cell(1, 1), highlight)); // not a duplicate: the grid's own drawing
    QVERIFY(plain(image, cell(2, 1), Qt::white)); // the principal is no duplicate

    // After the marks are emptied (the switch run again), the repaint shows plain cells again.
    w.cmbTabelaChange();
    image = grab();
    QVERIFY(plain(image, cell(0, 0), highlight));
    QVERIFY(!pictureAt(image, w.Img_Grd.at(1), QPoint(dLeft, cell(3, 1).top())));
}

void TstMain::markPictureCentredWithHalvesToEven_data()
{
    // width is set on column 0, and x is where the picture must start. (width − 16) / 2 halves to
    // even when it ends in .5: 20 gives 2, 21 gives 2.5 and so 2, and 23 gives 3.5 and so 4.
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("x");
    QTest::newRow("20: 2") << 20 << 2;
    QTest::newRow("21: 2.5 to 2") << 21 << 2;
    QTest::newRow("23: 3.5 to 4") << 23 << 4;
}

void TstMain::markPictureCentredWithHalvesToEven()
{
    QFETCH(int, width);
    QFETCH(int, x);
    MainBench bench;
    TFMain &w = *bench.w;
    // With ANA SILVA as principal and BRUNO LIMA current, row 0's mark cell holds the picture
    // without being the current row.
    w.btPrincipalClick(); // ANA SILVA, row 0
    bench.moveTo(QStringLiteral("BRUNO LIMA"));
    w.Grd->setColumnCellWidth(0, width);
    const QRect cell = w.Grd->cellRect(0, 0);
    // With the cell's left edge at 0, x is also the offset within the cell.
    QCOMPARE(cell.left(), 0);
    QVERIFY(pictureAt(w.Grd->viewport()->grab().toImage(), w.Img_Grd.at(0), QPoint(x, cell.top())));
}

// ---- Keyboard -------------------------------------------------------------------------------

void TstMain::keyboard_data()
{
    // focus names the widget that gets the key, after is the row expected afterwards, and
    // historyRow is the history list's row, 0 in every case.
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("historyRow");

    // Start on CARLOS DEZ, history (lookup kind N, two rows) on its first row.
    QTest::newRow("Down in the search box") << "search" << int(Qt::Key_Down) << "CARLOS NOVE" << 0;
    QTest::newRow("Up in the search box") << "search" << int(Qt::Key_Up) << "BRUNO LIMA" << 0;
    QTest::newRow("Down in the history grid") << "history" << int(Qt::Key_Down) << "CARLOS NOVE" << 0;
    QTest::newRow("Up in the record grid") << "grid" << int(Qt::Key_Up) << "BRUNO LIMA" << 0;
    QTest::newRow("Home in the chooser") << "chooser" << int(Qt::Key_Home) << "ANA SILVA" << 0;
    // Home and End jump to the first and last rows. "Silvia Moraes" is last because it sorts after
    // the upper-case names.
    QTest::newRow("End in the search box") << "search" << int(Qt::Key_End) << "Silvia Moraes" << 0;
    QTest::newRow("Home in a person detail") << "detail" << int(Qt::Key_Home) << "ANA SILVA" << 0;
    // F5 is no list key, so the row stays on CARLOS DEZ.
    QTest::newRow("other keys left alone") << "grid" << int(Qt::Key_F5) << "CARLOS DEZ" << 0;
}

void TstMain::keyboard()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(QString, after);
    QFETCH(int, historyRow);

    MainBench bench;
    TFMain &w = *bench.w;
    DM->Unificacao.setFilter(QStringLiteral("UNI_TABELA = 'N'"));
    bench.moveTo(QStringLiteral("CARLOS DEZ"));
    // Maps the focus name to a widget; any other name, here "chooser", means cmbTabela.
    QWidget *target = focus == QLatin1String("search")    ? static_cast<QWidget *>(w.edPesquisa)
                      : focus == QLatin1String("history") ? static_cast<QWidget *>(w.DBGrid1)
                      : focus == QLatin1String("grid")    ? static_cast<QWidget *>(w.Grd)
                      : focus == QLatin1String("detail")  ? static_cast<QWidget *>(w.Db_Endereco)
                                                          : static_cast<QWidget *>(w.cmbTabela);
    target->setFocus();
    QTest::keyClick(target, static_cast<Qt::Key>(key));
    QCOMPARE(bench.current(), after);
    QCOMPARE(w.Pnl_RegSelecionado->caption(), after);
    QCOMPARE(DM->Unificacao.currentRow(), historyRow);
    // The grid's current row must follow the list's, whichever widget moved it.
    QCOMPARE(w.Grd->currentIndex().row(), DM->QPessoa.currentRow());
    // The key must neither close the window nor raise a message.
    QVERIFY(w.isVisible());
    QVERIFY(bench.messages.isEmpty());
}

void TstMain::keysOnBottomBarButtons()
{
    MainBench bench;
    TFMain &w = *bench.w;
    // On a button of the bottom bar Up and Down move the focus, not the list.
    w.btPrincipal->setFocus();
    QTest::keyClick(w.btPrincipal, Qt::Key_Down);
    QCOMPARE(w.focusWidget(), static_cast<QWidget *>(w.btUnificar)); // btDuplicidade is disabled
    QTest::keyClick(w.btUnificar, Qt::Key_Up);
    QCOMPARE(w.focusWidget(), static_cast<QWidget *>(w.btPrincipal));
    // Moving the focus leaves the list on ANA SILVA.
    QCOMPARE(bench.current(), QStringLiteral("ANA SILVA"));

    // F9 presses the unify button: without duplicates, its message.
    QTest::keyClick(w.btPrincipal, Qt::Key_F9);
    QCOMPARE(bench.messages.size(), 1);
    QCOMPARE(bench.messages.first().text, QStringLiteral("Não há registros de duplicidade selecionados"));
}

void TstMain::upDownStayInTheButtonBar_data()
{
    // principalMarked puts a principal on ANA SILVA and then moves to BRUNO LIMA. from and to are
    // button names looked up in the map below, and key is Up or Down.
    QTest::addColumn<bool>("principalMarked");
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("to");
    // Without a principal "Duplicidade" is disabled; with a principal and another row current,
    // "Principal" is. A disabled button is passed by; past either end the focus comes round.
    QTest::newRow("Down to the next enabled") << false << "btPrincipal" << int(Qt::Key_Down) << "btUnificar";
    // The bar's order is btPrincipal, btDuplicidade, btUnificar, btImpacto, btPossiveis, and the
    // focus wraps at both ends.
    QTest::newRow("Down from Unificar to Impacto") << false << "btUnificar" << int(Qt::Key_Down) << "btImpacto";
    QTest::newRow("Down from Impacto") << false << "btImpacto" << int(Qt::Key_Down) << "btPossiveis";
    QTest::newRow("Down from the last") << false << "btPossiveis" << int(Qt::Key_Down) << "btPrincipal";
    QTest::newRow("Up from the first") << false << "btPrincipal" << int(Qt::Key_Up) << "btPossiveis";
    QTest::newRow("Up from Impacto") << false << "btImpacto" << int(Qt::Key_Up) << "btUnificar";
    QTest::newRow("Up to the previous enabled") << false << "btUnificar" << int(Qt::Key_Up) << "btPrincipal";
    QTest::newRow("Down, Duplicidade enabled") << true << "btDuplicidade" << int(Qt::Key_Down) << "btUnificar";
    // Wrapping down from btPossiveis passes over the disabled btPrincipal and lands on
    // btDuplicidade.
    QTest::newRow("Down from the last, Principal disabled") << true << "btPossiveis" << int(Qt::Key_Down)
                                                           << "btDuplicidade";
    QTest::newRow("Up from Duplicidade, Principal disabled") << true << "btDuplicidade" << int(Qt::Key_Up)
                                                            << "btPossiveis";
}

void TstMain::upDownStayInTheButtonBar()
{
    QFETCH(bool, principalMarked);
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QString, to);
    MainBench bench;
    TFMain &w = *bench.w;
    if (principalMarked) {
        w.btPrincipalClick();
        bench.moveTo(QStringLiteral("BRUNO LIMA"));
    }
    // Maps each name used in the rows to its button.
    const QMap<QString, QWidget *> buttons{
        {QStringLiteral("btPrincipal"), w.btPrincipal},
        {QStringLiteral("btDuplicidade"), w.btDuplicidade},
        {QStringLiteral("btUnificar"), w.btUnificar},
        {QStringLiteral("btImpacto"), w.btImpacto},
        {QStringLiteral("btPossiveis"), w.btPossiveis}};
    // The row read before the key must be unchanged after it.
    const QString row = bench.current();
    buttons.value(from)->setFocus();
    QTest::keyClick(buttons.value(from), static_cast<Qt::Key>(key));
    QCOMPARE(w.focusWidget(), buttons.value(to));
    QCOMPARE(bench.current(), row);
    QVERIFY(bench.messages.isEmpty());
}

void TstMain::disabledButtonsLookDisabled()
{
    MainBench bench;
    TFMain &w = *bench.w;
    // No principal: "Principal" enabled, "Duplicidade" disabled.
    QVERIFY(darkestPixel(w.btPrincipal) < 60);
    QVERIFY(darkestPixel(w.btUnificar) < 60);
    QVERIFY2(darkestPixel(w.btDuplicidade) >= 100, qPrintable(QString::number(darkestPixel(w.btDuplicidade))));
    // A principal and another row: the other way round.
    w.btPrincipalClick();
    // A principal on ANA SILVA with BRUNO LIMA current disables btPrincipal and enables
    // btDuplicidade.
    bench.moveTo(QStringLiteral("BRUNO LIMA"));
    QVERIFY(!w.btPrincipal->isEnabled());
    QVERIFY2(darkestPixel(w.btPrincipal) >= 100, qPrintable(QString::number(darkestPixel(w.btPrincipal))));
    QVERIFY(darkestPixel(w.btDuplicidade) < 60);
}

void TstMain::newButtonsLookLikeTheBar()
{
    MainBench bench;
    TFMain &w = *bench.w;
    QCOMPARE(w.btImpacto->text(), QStringLiteral("&Impacto (F8)"));
    QCOMPARE(w.btPossiveis->text(), QStringLiteral("Po&ssíveis duplicidades (F7)"));
    // Both new buttons must match btUnificar in parent bar, font, palette, height and top edge.
    // They must also be enabled and have no autoDefault.
    for (Button *b : {w.btImpacto, w.btPossiveis}) {
        QCOMPARE(b->parentWidget(), static_cast<QWidget *>(w.Pnl_Botoes));
        QCOMPARE(b->font(), w.btUnificar->font());
        QCOMPARE(b->palette(), w.btUnificar->palette());
        QCOMPARE(b->height(), w.btUnificar->height());
        QCOMPARE(b->y(), w.btUnificar->y());
        QVERIFY(!b->autoDefault());
        QVERIFY(b->isEnabled());
        QVERIFY2(darkestPixel(b) < 60, qPrintable(b->text()));
        // The whole caption shows, and the bar keeps the window's width.
        QVERIFY2(b->sizeHint().width() <= b->width(), qPrintable(QString::number(b->sizeHint().width())));
        QVERIFY(b->geometry().right() < w.Pnl_Botoes->width());
        // Disabling the button must grey it like the other buttons of the bar; it is enabled again
        // before the next checks.
        b->setEnabled(false);
        QVERIFY2(darkestPixel(b) >= 100, qPrintable(QString::number(darkestPixel(b))));
        b->setEnabled(true);
    }
    // btImpacto has btUnificar's width, and the two new buttons follow btUnificar from left to
    // right without overlapping.
    QCOMPARE(w.btImpacto->width(), w.btUnificar->width());
    QVERIFY(w.btImpacto->x() > w.btUnificar->geometry().right());
    QVERIFY(w.btPossiveis->x() > w.btImpacto->geometry().right());
}

void TstMain::searchBoxHasTheFocusWhenTheWindowAppears()
{
    MainBench bench;
    QCOMPARE(bench.w->focusWidget(), static_cast<QWidget *>(bench.w->edPesquisa));
    // The application's focus widget is also checked, so the search box holds the focus in the
    // active window too.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(bench.w->edPesquisa));
}

void TstMain::tabOrder()
{
    MainBench bench;
    TFMain &w = *bench.w;
    const QList<QWidget *> expected{w.edPesquisa, w.Grd, w.Db_CNPJF, w.Db_Cidade, w.Db_UF, w.Db_Endereco,
                                    w.Db_Bairro, w.Db_CEP, w.Db_FoneRes, w.Db_FoneCom, w.Db_FoneCel, w.Db_Fax,
                                    w.Db_Email, w.DBGrid1, w.btPrincipal, w.btUnificar, w.btImpacto,
                                    w.btPossiveis, w.cmbTabela, w.edPesquisa};
    w.edPesquisa->setFocus();
    QList<QWidget *> seen{w.focusWidget()};
    // Twenty expected widgets, the last being the search box again: nineteen Tabs go once round
    // the chain and return to its start.
    for (qsizetype i = 1; i < expected.size(); ++i) {
        QTest::keyClick(w.focusWidget(), Qt::Key_Tab);
        QWidget *focus = w.focusWidget();
        // The chooser's focus sits in its edit field.
        seen << (focus && focus->parentWidget() == w.cmbTabela ? w.cmbTabela : focus);
    }
    QCOMPARE(seen, expected); // btDuplicidade is disabled, so Tab passes it by
    // Tab moves only the focus, never the list.
    QCOMPARE(bench.current(), QStringLiteral("ANA SILVA"));
}

void TstMain::searchShowsTheRowFoundWithTheRowsAfterIt_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("shown");

    // The list: ANA SILVA 0, BRUNO LIMA 1, CARLOS DEZ 2, CARLOS NOVE 3, PESSOA 001 to PESSOA 200
    // (4 to 203), SAMUEL ROCHA 204, SIMONE ALVES 205, Silvia Moraes 206.
    QTest::newRow("forward, far down") << "ANA SILVA" << "PESSOA 1" << "PESSOA 100" << "first line";
    QTest::newRow("forward, within the rows shown") << "ANA SILVA" << "CARLOS N" << "CARLOS NOVE" << "first line";
    // SAMUEL ROCHA (row 204) has only two rows after it, so the grid scrolls to its end and shows
    // the row among the last ones.
    QTest::newRow("forward, near the end: as far as the list allows")
        << "ANA SILVA" << "SAM" << "SAMUEL ROCHA" << "last rows";
    // From Silvia Moraes, the last row, the search goes back to PESSOA 050 (row 53), which must
    // also end on the top line.
    QTest::newRow("backward: brought into view") << "Silvia Moraes" << "PESSOA 05" << "PESSOA 050" << "first line";
}

void TstMain::searchShowsTheRowFoundWithTheRowsAfterIt()
{
    QFETCH(QString, from);
    QFETCH(QString, typed);
    QFETCH(QString, found);
    QFETCH(QString, shown);
    // The standard data plus 200 persons of type '1', with codes 1001 to 1200, named PESSOA 001 to
    // PESSOA 200 by LPAD to three digits.
    MainBench bench(QSize(1024, 768), [](TestDatabase &db) {
        FillStandardData(db);
        db.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 200) DO BEGIN "
                               "INSERT INTO PESSOA (PES_CODIGO, PES_NOME, PES_TIPO) VALUES (:I + 1000, "
                               "'PESSOA ' || LPAD(:I, 3, '0'), '1'); I = I + 1; END END"));
    });
    TFMain &w = *bench.w;
    // last() reads the list to its end before the search starts.
    DM->QPessoa.last();
    bench.moveTo(from);
    w.edPesquisa->setFocus();
    QTest::keyClicks(w.edPesquisa, typed);
    QCOMPARE(bench.current(), found);
    const int row = DM->QPessoa.currentRow();
    const QScrollBar *bar = w.Grd->verticalScrollBar();
    if (shown == u"first line") {
        // rowAt(0) is the row at the viewport's top edge.
        QCOMPARE(w.Grd->rowAt(0), row);
    } else {
        // The list ends before a screenful after the row: the last rows are shown, the row among them.
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(w.Grd->rowAt(0) < row);
        // A negative rowAt at the bottom edge means no row is there, which also counts as the
        // found row being in view.
        QVERIFY(w.Grd->rowAt(w.Grd->viewport()->height() - 1) >= row || w.Grd->rowAt(w.Grd->viewport()->height() - 1) < 0);
    }
    // Moving on with Down is no search: the rows shown stay where they are.
    const int top = w.Grd->rowAt(0);
    QTest::keyClick(w.edPesquisa, Qt::Key_Down);
    QCOMPARE(DM->QPessoa.currentRow(), row + 1);
    QCOMPARE(w.Grd->rowAt(0), top);
}

void TstMain::chooserOpensFromTheKeyboard_data()
{
    // inChooser sends the key to the chooser's edit field, otherwise to the search box. opens is
    // whether the chooser's popup must show, and after is the row then current.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("inChooser");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("after");
    // Alt+Down and F4 on the chooser open its popup and leave the list on CARLOS DEZ. A plain Down
    // there, or Alt+Down anywhere else, moves the list to CARLOS NOVE instead.
    QTest::newRow("Alt+Down on the chooser") << int(Qt::Key_Down) << int(Qt::AltModifier) << true << true << "CARLOS DEZ";
    QTest::newRow("F4 on the chooser") << int(Qt::Key_F4) << int(Qt::NoModifier) << true << true << "CARLOS DEZ";
    QTest::newRow("Down on the chooser moves the list") << int(Qt::Key_Down) << int(Qt::NoModifier) << true << false
                                                        << "CARLOS NOVE";
    QTest::newRow("Alt+Down elsewhere moves the list") << int(Qt::Key_Down) << int(Qt::AltModifier) << false << false
                                                       << "CARLOS NOVE";
}

void TstMain::chooserOpensFromTheKeyboard()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, inChooser);
    QFETCH(bool, opens);
    QFETCH(QString, after);
    MainBench bench;
    TFMain &w = *bench.w;
    bench.moveTo(QStringLiteral("CARLOS DEZ"));
    QWidget *target = inChooser ? static_cast<QWidget *>(w.cmbTabela->lineEdit()) : static_cast<QWidget *>(w.edPesquisa);
    target->setFocus();
    QTest::keyClick(target, static_cast<Qt::Key>(key), static_cast<Qt::KeyboardModifiers>(modifiers));
    QCOMPARE(w.cmbTabela->view()->isVisible(), opens);
    QCOMPARE(bench.current(), after);
    if (opens) {
        // The list open, Down and Enter choose the next kind, as on any combo box.
        QTest::keyClick(w.cmbTabela->view(), Qt::Key_Down);
        QTest::keyClick(w.cmbTabela->view(), Qt::Key_Return);
        // The check polls until the popup has closed. Down from Clientes selects Empresas, whose
        // list starts on EMPRESA ALFA LTDA.
        QTRY_VERIFY(!w.cmbTabela->view()->isVisible());
        QCOMPARE(w.cmbTabela->currentText(), QStringLiteral("Empresas (Pessoa Jurídica)"));
        QCOMPARE(bench.current(), QStringLiteral("EMPRESA ALFA LTDA"));
    }
}

void TstMain::phoneBoxesShowAWholeNumber()
{
    MainBench bench(QSize(1024, 768), [](TestDatabase &db) {
        FillStandardData(db);
        // ANA SILVA (code 1) gets four phone numbers, the cell number longer than the others.
        db.exec(QStringLiteral("UPDATE PESSOA SET PES_FONERE = '(27) 3333-4444', PES_FONECO = '(27) 3333-4444', "
                               "PES_FONECE = '(27) 99999-9999', PES_FAX = '(27) 3333-4444' WHERE PES_CODIGO = 1"));
    });
    TFMain &w = *bench.w;
    bench.moveTo(QStringLiteral("ANA SILVA"));
    for (QLineEdit *box : {static_cast<QLineEdit *>(w.Db_FoneRes), static_cast<QLineEdit *>(w.Db_FoneCom),
                           static_cast<QLineEdit *>(w.Db_FoneCel), static_cast<QLineEdit *>(w.Db_Fax)}) {
        QVERIFY(!box->text().trimmed().isEmpty());
        // With the end of the number in view, its first character is still at the box's left edge.
        box->setCursorPosition(static_cast<int>(box->text().trimmed().size()));
        // The box works out how far its text is scrolled when it is painted.
        box->grab();
        // The position 4 pixels into the box mapping to character 0 shows the text has not
        // scrolled left to bring its end into view.
        QCOMPARE(box->cursorPositionAt(QPoint(box->rect().left() + 4, box->height() / 2)), 0);
    }
    // The row of phones keeps inside the details, and each label over its box.
    QVERIFY(w.Db_Fax->geometry().right() <= w.Db_Email->geometry().right());
    for (const auto &[label, box] : {std::pair<QLabel *, QWidget *>{w.Lb_FoneRes, w.Db_FoneRes},
                                     {w.Lb_FoneCom, w.Db_FoneCom}, {w.Lb_FoneCel, w.Db_FoneCel}, {w.Lb_Fax, w.Db_Fax}})
        QCOMPARE(label->x(), box->x());
}

void TstMain::insertKey()
{
    MainBench bench;
    TFMain &w = *bench.w;
    w.edPesquisa->setFocus();
    // No principal: Insert marks the row as principal.
    bench.moveTo(QStringLiteral("BRUNO LIMA"));
    QTest::keyClick(w.edPesquisa, Qt::Key_Insert);
    QCOMPARE(PrincipalKey, QStringLiteral("5 - BRUNO LIMA"));
    // Another row: a duplicate; again: not a duplicate any more.
    bench.moveTo(QStringLiteral("CARLOS DEZ"));
    // On a row other than the principal, Insert toggles the duplicate mark: the first press adds
    // the row, the next removes it.
    QTest::keyClick(w.edPesquisa, Qt::Key_Insert);
    QCOMPARE(DuplicateKeys, QStringList{QStringLiteral("10 - CARLOS DEZ")});
    QCOMPARE(w.btDuplicidade->text(), TirarDuplicidade);
    QTest::keyClick(w.edPesquisa, Qt::Key_Insert);
    QVERIFY(DuplicateKeys.isEmpty());
    // The principal's row: the Principal command, which unmarks it.
    bench.moveTo(QStringLiteral("BRUNO LIMA"));
    // On the principal's row, Insert runs the Principal command. With no duplicates left, it
    // unmarks without asking.
    QTest::keyClick(w.edPesquisa, Qt::Key_Insert);
    QVERIFY(PrincipalKey.isEmpty());
    QVERIFY(!w.MnuRegPrincipal->checkMark());
    QVERIFY(bench.messages.isEmpty());
}

void TstMain::escapeWithProgressPanel()
{
    MainBench bench;
    TFMain &w = *bench.w;
    // The progress panel is shown by hand. The first Escape only hides it, and a second Escape,
    // with no panel showing, hides the window.
    w.Pnl_Progresso->show();
    QTest::keyClick(w.edPesquisa, Qt::Key_Escape);
    QVERIFY(!w.Pnl_Progresso->isVisible());
    QVERIFY(w.isVisible());
    QTest::keyClick(w.edPesquisa, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
}

// ---- Frame ----------------------------------------------------------------------------------

void TstMain::frameRules_data()
{
    // screen is the size the window is told the screen has, and hostWindow whether the window
    // lookup finds one. refused is whether FormCreate requests termination, zoomed whether the
    // window is maximized, and height its height when not. exit, chooser and progress are the
    // expected positions of Img_Fechar, cmbTabela and Pnl_Progresso.
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<bool>("hostWindow");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("zoomed");
    QTest::addColumn<int>("height");
    QTest::addColumn<QPoint>("exit");
    QTest::addColumn<QPoint>("chooser");
    QTest::addColumn<QPoint>("progress");

    // 640 × 480 gives the refusal message and a termination request, yet the window is still laid
    // out, maximized.
    QTest::newRow("640 × 480") << QSize(640, 480) << false << true << true << 536 << QPoint(600, 6)
                               << QPoint(410, 11) << QPoint(107, 144);
    // At 800 × 600 the window is not maximized and is 801 × 572 without the host window. With it,
    // in the next row, the height is 536.
    QTest::newRow("800 × 600") << QSize(800, 600) << false << false << false << 572 << QPoint(753, 6)
                               << QPoint(566, 11) << QPoint(53, 240);
    QTest::newRow("800 × 600, host open") << QSize(800, 600) << true << false << false << 536 << QPoint(753, 6)
                                          << QPoint(566, 11) << QPoint(53, 240);
    // From 1024 × 768 up the window is maximized, so its height is not compared.
    QTest::newRow("1024 × 768") << QSize(1024, 768) << false << false << true << 536 << QPoint(984, 6)
                                << QPoint(794, 11) << QPoint(171, 231);
    QTest::newRow("1024 × 768, host open") << QSize(1024, 768) << true << false << true << 536 << QPoint(984, 6)
                                           << QPoint(794, 11) << QPoint(171, 231);
    // The rule would put the panel at -28: it is kept inside the window.
    QTest::newRow("1366 × 768") << QSize(1366, 768) << false << false << true << 536 << QPoint(1326, 6)
                                << QPoint(1136, 11) << QPoint(0, 231);
}

void TstMain::frameRules()
{
    QFETCH(QSize, screen);
    QFETCH(bool, hostWindow);
    QFETCH(bool, refused);
    QFETCH(bool, zoomed);
    QFETCH(int, height);
    QFETCH(QPoint, exit);
    QFETCH(QPoint, chooser);
    QFETCH(QPoint, progress);

    QList<MessageRequest> messages;
    // Every message is recorded and answered with OK, so FormCreate gets an answer without
    // waiting.
    SetMessageResponder([&](const MessageRequest &r) {
        messages << r;
        return mb::IdOk;
    });
    SetScreenSizeForTesting(screen);
    QStringList asked;
    // Records each title looked up, and reports a window (id 42) only when hostWindow is set.
    WindowFinder::setLookupForTesting([&](const QString &title) {
        asked << title;
        return hostWindow ? std::optional<WindowFinder::Id>(42) : std::nullopt;
    });
    // These globals and DuplicateKeys get values FormCreate must replace. The compares below then
    // show that it sets the date and time formats and empties the duplicate list.
    ShortDateFormat = QStringLiteral("yyyy");
    LongTimeFormat = QStringLiteral("hh:mm:ss");
    DuplicateKeys = QStringList{QStringLiteral("1 - X")};

    {
        // The window lives in a block of its own, so it is destroyed before the test returns.
        // Index 3 is chosen before FormCreate, which must bring the chooser back to index 0.
        TFMain w;
        w.cmbTabela->setCurrentIndex(3);
        w.FormCreate();
        // In every row the window sits at (0, 0).
        QCOMPARE(w.pos(), QPoint(0, 0));
        // Termination is requested only for the screen size below 800 × 600.
        QCOMPARE(TerminateRequested(), refused);
        if (refused) {
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages.first().kind, MessageKind::Plain);
            QCOMPARE(messages.first().text,
                     QStringLiteral("Este programa só poderá ser executado em resolução maior ou igual a 800 X 600."));
        } else {
            QVERIFY(messages.isEmpty());
        }
        // The window lookup is asked exactly once, for one title, in every row, the refused one
        // included.
        QCOMPARE(asked, QStringList{QStringLiteral("KEPO - Tessaro")});
        QCOMPARE(bool(w.windowState() & Qt::WindowMaximized), zoomed);
        // Only an unmaximized window has its size compared; its width is 801 in both such rows.
        if (!zoomed)
            QCOMPARE(w.size(), QSize(801, height));
        QCOMPARE(w.Img_Fechar->pos(), exit);
        QCOMPARE(w.cmbTabela->pos(), chooser);
        QCOMPARE(w.Pnl_Progresso->pos(), progress);
        QCOMPARE(w.Pnl_Progresso->size(), QSize(298, 57));
        QVERIFY(!w.Pnl_Progresso->isVisible());
        QCOMPARE(ShortDateFormat, QStringLiteral("dd/mm/yy"));
        QCOMPARE(LongTimeFormat, QStringLiteral("hh:mm"));
        QVERIFY(DuplicateKeys.isEmpty());
        QCOMPARE(w.cmbTabela->currentIndex(), 0);
        QCOMPARE(w.cmbTabela->currentText(), QStringLiteral("Clientes (Pessoa Física)"));
        // Designed places that no rule moves.
        QCOMPARE(w.Img_Kepo->geometry(), QRect(5, 6, 32, 33));
        QCOMPARE(w.btPrincipal->geometry(), QRect(8, 10, 97, 25));
        QCOMPARE(w.btDuplicidade->geometry(), QRect(112, 10, 97, 25));
        QCOMPARE(w.btUnificar->geometry(), QRect(216, 10, 97, 25));
        QCOMPARE(w.btImpacto->geometry(), QRect(320, 10, 97, 25));
        QCOMPARE(w.btPossiveis->geometry(), QRect(424, 10, 161, 25));
        QCOMPARE(w.Gg->geometry(), QRect(9, 24, 270, 18));
    }
}

void TstMain::leftHalfFollowsTheSplitter()
{
    // On an 800 × 600 screen the window is not maximized, so its width is 801 and the sums below
    // hold.
    MainBench bench(QSize(800, 600));
    TFMain &w = *bench.w;
    QCOMPARE(w.size(), QSize(801, 572));
    QCOMPARE(w.Pnl_Detalhes->width(), 372);
    const auto check = [&] {
        // Ties grid column 2 and the search box to Pnl_Grd's width, at 73 and 10 pixels less.
        QCOMPARE(w.Grd->columnCellWidth(2), w.Pnl_Grd->width() - 73);
        QCOMPARE(w.edPesquisa->width(), w.Pnl_Grd->width() - 10);
    };
    // 801 − 8 − 3 − 372 = 418 for Pnl_Grd, so column 2 is 345 and the search box 408.
    QCOMPARE(w.Pnl_Grd->width(), 801 - 8 - 3 - 372);
    check();
    // moveBy(100) narrows Pnl_Detalhes to 272 and widens Pnl_Grd to 518. processEvents lets the
    // layout run before the checks.
    w.Spl->moveBy(100);
    QApplication::processEvents();
    QCOMPARE(w.Pnl_Detalhes->width(), 272);
    QCOMPARE(w.Pnl_Grd->width(), 801 - 8 - 3 - 272);
    check();
    // moveBy(−200) from there gives Pnl_Detalhes 472 and Pnl_Grd 318.
    w.Spl->moveBy(-200);
    QApplication::processEvents();
    QCOMPARE(w.Pnl_Grd->width(), 801 - 8 - 3 - 472);
    check();
}

// ---- Lists without rows, rows without description or code ------------------------------------

void TstMain::listWithoutRows()
{
    MainBench bench(QSize(1024, 768), [](TestDatabase &db) {
        FillStandardData(db);
        // An empty PRODSERV table makes kind 4 list no rows.
        db.exec(QStringLiteral("DELETE FROM PRODSERV"));
    });
    TFMain &w = *bench.w;
    bench.choose(4);
    QVERIFY(bench.errors.isEmpty());
    // With no rows, the panel is empty and the grid has no rows. The history filter still takes
    // the kind's letter, and the focus returns to the search box.
    QCOMPARE(w.Pnl_RegSelecionado->caption(), QString());
    QCOMPARE(w.Grd->gridModel()->rowCount(), 0);
    QCOMPARE(DM->Unificacao.filter(), QStringLiteral("UNI_TABELA = 'P'"));
    QCOMPARE(w.focusWidget(), static_cast<QWidget *>(w.edPesquisa));

    // Commands, keys and the search do nothing and report nothing.
    w.btPrincipalClick();
    QTest::keyClick(w.edPesquisa, Qt::Key_Insert);
    QTest::keyClick(w.edPesquisa, Qt::Key_Down);
    QTest::keyClick(w.edPesquisa, Qt::Key_End);
    QTest::keyClicks(w.edPesquisa, QStringLiteral("a"));
    QTest::keyClick(w.edPesquisa, Qt::Key_Return);
    QVERIFY(PrincipalKey.isEmpty());
    QVERIFY(!w.MnuRegPrincipal->checkMark());
    QVERIFY(bench.errors.isEmpty());
    QVERIFY(bench.messages.isEmpty());

    // An empty person list leaves the panel empty too.
    bench.db.exec(QStringLiteral("DELETE FROM PESSOA WHERE PES_TIPO = '0'"));
    DM->Transaction.commit(); // the next list is read in a new transaction
    bench.choose(1);
    QCOMPARE(w.Pnl_RegSelecionado->caption(), QString());
    QCOMPARE(w.Db_Endereco->text(), QString());
    QVERIFY(bench.errors.isEmpty());
}

void TstMain::rowsWithoutDescriptionOrCode()
{
    MainBench bench(QSize(1024, 768), [](TestDatabase &db) {
        FillStandardData(db);
        // The constraints are dropped so CONHECI can hold one row without a description and one
        // without a code.
        db.exec(QStringLiteral("ALTER TABLE PESSOA DROP CONSTRAINT FK_PESSOA_CONHECI"));
        db.exec(QStringLiteral("ALTER TABLE CONHECI DROP CONSTRAINT PK_CONHECI"));
        db.exec(QStringLiteral("ALTER TABLE CONHECI ALTER CON_CODIGO DROP NOT NULL"));
        db.exec(QStringLiteral("ALTER TABLE CONHECI ALTER CON_DESCRI DROP NOT NULL"));
        db.exec(QStringLiteral("INSERT INTO CONHECI VALUES (4, NULL)"));
        db.exec(QStringLiteral("INSERT INTO CONHECI VALUES (NULL, 'SEM CODIGO')"));
    });
    TFMain &w = *bench.w;
    bench.choose(2); // (NULL description, code 4) first, then JORNAL, RADIO, SEM CODIGO, TV
    QVERIFY(bench.errors.isEmpty());
    // The row without a description is current, and the panel shows empty text for it.
    QCOMPARE(DM->QTabela.currentRow(), 0);
    QCOMPARE(w.Pnl_RegSelecionado->caption(), QString());

    // A NULL description is keyed as an empty text.
    w.btPrincipalClick();
    QCOMPARE(PrincipalKey, QStringLiteral("4 - "));

    // A row without a code is listed, but cannot be marked.
    bench.moveTo(QStringLiteral("SEM CODIGO"));
    QCOMPARE(w.Pnl_RegSelecionado->caption(), QStringLiteral("SEM CODIGO"));
    // The code-less row shows the same four states as any non-principal row. Still, none of the
    // three routes below (button, menu item, Insert) marks it.
    QCOMPARE(bench.markStates(), (QList<bool>{false, false, true, true}));
    w.btDuplicidadeClick();
    w.MnuRegDuplicidade->clickFromCode();
    QTest::keyClick(w.edPesquisa, Qt::Key_Insert);
    QVERIFY(DuplicateKeys.isEmpty());
    const int row = DM->QTabela.currentRow();
    const QImage image = w.Grd->viewport()->grab().toImage();
    // The code-less current row's cell in column 0 is plain white, while the principal's picture
    // sits at x 2 on row 0.
    QVERIFY(plain(image, w.Grd->cellRect(row, 0), Qt::white));
    QVERIFY(pictureAt(image, w.Img_Grd.at(0), QPoint(2, w.Grd->cellRect(0, 0).top())));

    bench.moveTo(QStringLiteral("RADIO"));
    w.btDuplicidadeClick();
    // A row with a code still becomes a duplicate as usual.
    QCOMPARE(DuplicateKeys, QStringList{QStringLiteral("2 - RADIO")});

    // Once the principal is unmarked, the row without a code cannot become the principal either.
    bench.answers << mb::IdYes;
    // first() returns to the principal's row. The Principal command there unmarks, and the queued
    // Yes answers its question about the duplicate.
    DM->QTabela.first();
    w.btPrincipalClick();
    QVERIFY(PrincipalKey.isEmpty());
    bench.moveTo(QStringLiteral("SEM CODIGO"));
    // The code-less row is then refused as principal too: no key, no check mark and no error.
    w.btPrincipalClick();
    QVERIFY(PrincipalKey.isEmpty());
    QVERIFY(!w.MnuRegPrincipal->checkMark());
    QVERIFY(bench.errors.isEmpty());
}

// QTEST_MAIN creates the application object and runs every test slot of TstMain. The moc include
// supplies the meta-object of the Q_OBJECT class defined in this source file.
QTEST_MAIN(TstMain)
#include "tst_main.moc"
