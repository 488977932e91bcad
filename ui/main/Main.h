#pragma once
// The main window: the marking workspace.

#include "Dados.h"

#include <QList>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>

class Button;
class DbEdit;
class DbGrid;
class Edit;
class Gauge;
class KeyPreview;
class MenuItem;
class Panel;
class Picture;
class Splitter;
struct CandidateChoice;
struct DbGridColumn;
struct KindOfRecord;
class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPainter;

/// The marking workspace (table chooser, record grid, marks, history, unify command).
///
/// Lists without rows and rows without a code or description are handled here as follows:
///  - a NULL description is shown, and keyed, as an empty text;
///  - a row whose code is NULL is listed, but it cannot be marked: the mark commands, Insert
///    and the Duplicate button do nothing on it, and the grid draws no mark for it;
///  - on a list without rows the panel of the selected record is empty, the refresh of the
///    mark controls leaves them as they are, the mark commands and Insert do nothing.
class TFMain : public QWidget, public ListScrollListener {
    Q_OBJECT
public:
    /// Builds every component with its designed settings; no handler runs.
    explicit TFMain(QWidget *parent = nullptr);
    ~TFMain() override;
    /// Creation handler: sizes to the screen, sets the date/time formats, creates the
    /// duplicate list, reads the configuration, selects the first kind.
    void FormCreate();
    /// Binds the window to the data module DM: the grids and the person details to their
    /// data sources, and the lists' after-scroll events to this window. Called once DM is
    /// allocated, before its creation handler connects and opens the lists.
    void attachDataModule();

    // ---- The workspace on screen ----
    /// The record grid shows DM->Ds_Pessoa (persons or companies).
    bool showsPersons() const;
    /// Item index of the table chooser, 0..5 (-1 when its text is no item).
    int tableChoice() const;
    /// Text shown by the table chooser.
    QString tableChoiceText() const;
    /// Field name of the record grid's third column.
    QString descriptionField() const;
    /// The kind of record whose list is on screen: persons by the grid, otherwise the chooser's
    /// lookup kind, or the one last loaded (LookupTableName) when the chooser's text is no item.
    /// nullptr when none fits.
    const KindOfRecord *shownKind() const;
    /// Repaints the main window at once.
    void repaintNow();
    /// A system message box owned by the application; returns the button id (mb::IdOk...).
    int messageBox(const QString &text, const QString &caption, unsigned flags);

    // ---- After-scroll events of the two lists ----
    void pessoaScrolled(db::Dataset *dataSet) override;
    void tabelaScrolled(db::Dataset *dataSet) override;

    // ---- Components, named as designed ----
    Panel *Pnl_Titulo;
    Picture *Img_Kepo;
    QComboBox *cmbTabela;
    Picture *Img_Fechar;
    Panel *Pnl_Borda;
    Panel *Pnl_Grd;
    QLabel *Lb_Pesquisa;
    Edit *edPesquisa;
    DbGrid *Grd;
    Splitter *Spl;
    Panel *Pnl_Detalhes;
    Panel *Pnl_RegSelecionado;
    QGroupBox *Grp_Detalhes;
    Panel *Pnl_CamposPessoa;
    QLabel *Lb_CNPJF, *Lb_Cidade, *Lb_UF, *Lb_Endereco, *Lb_Bairro, *Lb_CEP;
    QLabel *Lb_FoneRes, *Lb_FoneCom, *Lb_FoneCel, *Lb_Fax, *Lb_Email;
    DbEdit *Db_CNPJF, *Db_Cidade, *Db_UF, *Db_Endereco, *Db_Bairro, *Db_CEP;
    DbEdit *Db_FoneRes, *Db_FoneCom, *Db_FoneCel, *Db_Fax, *Db_Email;
    Panel *Pnl_Log;
    Panel *Panel1;
    DbGrid *DBGrid1;
    Panel *Pnl_Botoes;
    Button *btPrincipal;
    Button *btDuplicidade;
    Button *btUnificar;
    Button *btImpacto;
    Button *btPossiveis;
    Panel *Pnl_Progresso;
    Panel *Pnl_ProgressoInterno;
    QLabel *Lb_Progresso;
    Gauge *Gg;
    QMenu *Pop_Grd;
    MenuItem *MnuRegPrincipal;
    QAction *N1;
    MenuItem *MnuRegDuplicidade;
    /// The history grid's own popup menu: "&Detalhes" opens the current row's report. The mark
    /// commands belong to the record grid only.
    QMenu *Pop_Log;
    MenuItem *MnuDetalhes;
    /// The two mark pictures, 16 × 16: 0 the principal, 1 a duplicate.
    QList<QPixmap> Img_Grd;

    // ---- Event handlers ----
    /// The table switch: loads the chosen kind of record and empties the marks.
    void cmbTabelaChange();
    /// The search: moves the list to the first record whose name starts with the text.
    void edPesquisaChange();
    /// Enter in the search box presses the Principal button, then focuses the grid.
    void edPesquisaKeyDown(int &Key, Qt::KeyboardModifiers Shift);
    /// The Principal command: marks the current record as principal, or unmarks it.
    void MnuRegPrincipalClick();
    /// The Duplicate command: marks the current record as a duplicate, or unmarks it.
    void MnuRegDuplicidadeClick();
    /// Invokes the Principal command (nothing happens while its menu item is disabled).
    void btPrincipalClick();
    /// Checks that a principal is marked, then invokes the Duplicate command unless the
    /// current record is the principal.
    void btDuplicidadeClick();
    /// Looks the key up in DuplicateKeys by binary search; sets FoundIndex to its position,
    /// or to the position where it would be inserted.
    bool FindDuplicateKey(const QString &key);
    /// Draws the marks over the "P" and "D" cells of the record grid.
    void GrdDrawColumnCell(QPainter &Canvas, const QRect &Rect, const DbGridColumn &Column);
    /// Destruction handler: frees DuplicateKeys.
    void FormDestroy();
    /// The exit picture closes the window.
    void Img_FecharClick();
    /// The left half changed size: the description column and the search box follow it.
    void Pnl_GrdResize();
    /// Every key pressed in the window, before the focused control sees it.
    void FormKeyDown(int &Key, Qt::KeyboardModifiers Shift);
    /// The unify command.
    void btUnificarClick();
    /// The impact command: shows what unifying the marks would do now. Changes and asks nothing.
    void btImpactoClick();
    /// The possible-duplicates command: searches the kind on screen for records typed twice and
    /// marks the group the operator picks, as the mark commands would.
    void btPossiveisClick();
    /// Shows the report of the current history row (a double-click or Enter on the history grid).
    void DBGrid1DblClick();
    /// The history grid's popup item "&Detalhes": the same as DBGrid1DblClick.
    void MnuDetalhesClick();

    /// Position found by the last lookup in DuplicateKeys.
    int FoundIndex = 0;

private:
    void buildTitleBar();
    void buildLeftHalf();
    void buildRightHalf();
    void buildPersonDetails();
    void buildHistoryPanel();
    void buildButtonBar();
    void buildProgressPanel();
    void buildPopupMenu();
    void setTabOrder();
    /// Up and Down on a button of the bottom bar: the focus goes to the next (or previous)
    /// enabled button of the bar, round from the last to the first. False when no button of
    /// the bar has the focus.
    bool moveAlongButtonBar(bool forward);

    /// The list on screen: QPessoa when the grid shows persons, otherwise QTabela.
    db::Query &browseDataset() const;
    /// Name of a list's description field: PES_NOME for QPessoa, the grid's third column's
    /// field for QTabela.
    QString descriptionFieldOf(const db::Dataset &dataSet) const;
    /// Name of a list's code field: PES_CODIGO for QPessoa, the description field's first
    /// three letters and "_CODIGO" for QTabela.
    QString codeFieldOf(const db::Dataset &dataSet) const;
    /// Text of a field of the list's current row; empty for NULL, no row or no such field.
    static QString fieldText(const db::Dataset &dataSet, const QString &fieldName);
    /// Code of the list's current row; none when the list has no current row or the code is NULL.
    std::optional<int> currentCode(const db::Dataset &dataSet) const;
    /// RecordKey of the list's current row; none when the row has no code (see the class note).
    std::optional<QString> currentRecordKey(const db::Dataset &dataSet) const;

    /// The refresh of the mark controls for the current row of a list.
    void refreshMarkControls(const db::Dataset &dataSet);
    void setMarkControlsEnabled(bool principal, bool duplicate);
    void setDuplicateCaptions(const QString &button, const QString &menuItem);
    /// Runs the after-scroll handler of the list on screen directly.
    void runBrowseAfterScroll();
    /// Tells the operator when no duplicate is marked (the unify and impact commands share the
    /// message); true when there is something to unify.
    bool duplicatesMarked();
    /// The reference check before the confirmation: false, after telling the operator why, when
    /// a column the statement sets do not touch still names a duplicate, or when the check
    /// itself could not be made.
    bool referencesCovered();
    /// The unification of the marks, run as the window runs it: the list on screen closed and
    /// repainted, the browsing transaction ended, the engine's run, the list, the operators and
    /// the history opened again, then what the outcome says shown. True when it is done.
    bool runUnification(const KindOfRecord &kind);
    /// Replaces the marks with a group chosen among the possible duplicates, through the mark
    /// commands on each record's row; marks nothing when a record is no longer listed.
    void markChoice(const CandidateChoice &choice);
    /// Makes the record with the code the list's current row; false when the list lacks it.
    bool locateCode(db::Query &list, qint32 code);
    void repaintGrid();
    void sortDuplicateKeys();
    /// Runs a handler; an error it raises is shown in the toolkit's default error dialog.
    void guarded(const std::function<void()> &handler);

    KeyPreview *m_keyPreview = nullptr;
};

/// The process-wide main window.
extern TFMain *FMain;
