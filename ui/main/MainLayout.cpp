// The main window's components: their kinds, captions, colours, fonts, sizes and places.

#include "Main.h"

#include "Controls.h"
#include "DbEdit.h"
#include "DbGrid.h"
#include "Fonts.h"
#include "Gauge.h"
#include "KeyPreview.h"
#include "Panel.h"
#include "Pictures.h"
#include "Splitter.h"

#include "SessionState.h"

#include "engine/catalog/Kinds.h"
#include "engine/operators/Operators.h"
#include "engine/text/Formats.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Navy fills the title bar and the button bar, and it is the caption colour of the selected-record
// panel; Grey is the title colour of every column of both grids.
const QColor Navy(0, 0, 128);
const QColor Grey(128, 128, 128);
/// Caption of a disabled button, the system's grey text.
const QColor DisabledGrey(128, 128, 128);
// Background of the selected-record panel, the only place it is used.
const QColor MenuColour(255, 255, 255);
// These packed values are passed through ColorFromBgr wherever they are used. BorderOrange is the
// colour of the body's frame and of the history panel. FixedGreen is the grids' fixed colour, the
// history title strip and the gauge bar. TitleGrey is the history title's caption.
constexpr unsigned BorderOrange = 33279;    // red 255, green 129, blue 0
constexpr unsigned FixedGreen = 12910532;   // red 196, green 255, blue 196
constexpr unsigned TitleGrey = 6118749;     // red 93, green 93, blue 93

// Family of most of the window's fonts; the title bar uses Times New Roman and the button bar
// Tahoma.
const QString MsSansSerif = QStringLiteral("MS Sans Serif");
/// The bar's other buttons are 97 wide; this caption needs more.
constexpr int PossibleDuplicatesButtonWidth = 161;
/// The operator code a supervisor's unification is recorded with.
constexpr int SupervisorOperatorCode = 0;

// Title face of both grids: the record grid's columns copy it from the "P" column, and the history
// grid's columns copy it from the date column.
QFont gridTitleFont()
{
    return DesignFont(MsSansSerif, 11, true);
}

// Labels are placed at fixed positions, not in a layout; adjustSize sizes each one to its text so
// that a long caption is not cut at the default width.
QLabel *label(const QString &text, QWidget *parent, int x, int y)
{
    auto *l = new QLabel(text, parent);
    l->move(x, y);
    l->adjustSize();
    return l;
}

// Every person field is a data-aware edit 21 high, the same height as the search box. Its caption
// label is made its buddy, as Lb_Pesquisa is for the search box.
DbEdit *dbEdit(const QString &field, QWidget *parent, int x, int y, int width, QLabel *caption)
{
    auto *e = new DbEdit(parent);
    // The values in the regular face: the group box's bold is for the captions.
    e->setFont(DesignFont(MsSansSerif, 11));
    e->setDataField(field);
    e->setGeometry(x, y, width, 21);
    caption->setBuddy(e);
    return e;
}

} // namespace

// Set by the constructor and cleared by the destructor, so it names a window only while one
// exists.
TFMain *FMain = nullptr;

TFMain::TFMain(QWidget *parent)
    : QWidget(parent)
{
    // FMain points at this window from the first step of construction, before any component is
    // built.
    FMain = this;
    setWindowTitle(QStringLiteral("KEPO - Automação Hoteleira - Tessaro"));
    // A caption bar without a system menu, minimise, zoom or close box: the window is closed
    // by the exit picture or by Esc.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(DesignFont(MsSansSerif, 11));
    // The window's designed size; the layouts below share it out among the panels.
    resize(792, 500);

    Img_Grd = {PrincipalMarkPicture(), DuplicateMarkPicture()};

    // The order matters: buildLeftHalf creates Pnl_Detalhes, which buildRightHalf fills, and
    // buildPopupMenu attaches its menus to Grd and DBGrid1, which the two halves create.
    buildTitleBar();
    buildLeftHalf();
    buildRightHalf();
    buildButtonBar();
    buildProgressPanel();
    buildPopupMenu();

    // Only the grid half stretches. The splitter and the 372-wide details half keep their width,
    // so widening the window widens the record grid, and Pnl_Grd's resize handler then lays it out
    // again.
    auto *body = new QHBoxLayout(Pnl_Borda);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(Pnl_Grd, 1);
    body->addWidget(Spl);
    body->addWidget(Pnl_Detalhes);

    // The title bar (45 high) and the button bar (43 high) keep their heights; the body takes all
    // the height that is left.
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    frame->addWidget(Pnl_Titulo);
    frame->addWidget(Pnl_Borda, 1);
    frame->addWidget(Pnl_Botoes);
    // The progress panel is in no layout and sits at a fixed place. Raising it keeps it above its
    // sibling panels, so once shown it covers the grid area and is not hidden behind it.
    Pnl_Progresso->raise();

    // Done last because it needs every control, and it also gives the search box the first focus.
    setTabOrder();

    m_keyPreview = new KeyPreview(this, [this](int &key, Qt::KeyboardModifiers shift) {
        // Dialog navigation comes first: on a button of the bottom bar, Up and Down move the
        // focus between the bar's buttons and never reach the window's key handler.
        if ((key == vk::Up || key == vk::Down) && moveAlongButtonBar(key == vk::Down)) {
            // The key is passed by reference, so clearing it here hands vk::None back to the key
            // preview.
            key = vk::None;
            return;
        }
        // Any other key runs the window's key handler inside guarded, so an error it raises is
        // shown in a dialog and does not leave the key event.
        guarded([&] { FormKeyDown(key, shift); });
    });
}

TFMain::~TFMain()
{
    // Frees DuplicateKeys through the destruction handler, then unhooks the window from the data
    // module's scroll events so that DM no longer calls it; DM may be absent.
    FormDestroy();
    if (DM)
        DM->setScrollListener(nullptr);
    // The constructor sets FMain without condition, so it is cleared only when it still names this
    // window.
    if (FMain == this)
        FMain = nullptr;
}

void TFMain::buildTitleBar()
{
    Pnl_Titulo = new Panel(this);
    Pnl_Titulo->setFixedHeight(45);
    Pnl_Titulo->setBevelOuter(Bevel::None);
    Pnl_Titulo->setColor(Navy);
    Pnl_Titulo->setCaption(QStringLiteral("U n i f i c a ç ã o    de    R e g i s t r o s"));
    Pnl_Titulo->setCaptionColor(Qt::white);
    Pnl_Titulo->setFont(DesignFont(QStringLiteral("Times New Roman"), 21, true, true));

    Img_Kepo = new Picture(Pnl_Titulo);
    Img_Kepo->move(5, 6);
    Img_Kepo->setPixmap(KepoLogoPicture(), true);

    // The chooser is editable with NoInsert: the operator can type into it, but typed text never
    // becomes an item, which is how tableChoice() can return -1.
    cmbTabela = new QComboBox(Pnl_Titulo);
    cmbTabela->setEditable(true);
    cmbTabela->setInsertPolicy(QComboBox::NoInsert);
    // The six kinds of record, in the catalogue's order and with its texts.
    cmbTabela->addItems(ChooserTexts());
    cmbTabela->setFont(DesignFont(QStringLiteral("Times New Roman"), 13, true));
    QPalette comboPalette = cmbTabela->palette();
    comboPalette.setColor(QPalette::Text, Qt::black);
    comboPalette.setColor(QPalette::WindowText, Qt::black);
    cmbTabela->setPalette(comboPalette);
    // The chooser ends at x 750 (566 + 184), just left of the exit picture at 753.
    cmbTabela->setGeometry(566, 11, 184, 23);
    // The chooser's change event: a choice from the list, or the text typed into its edit.
    connect(cmbTabela, &QComboBox::currentIndexChanged, this, [this] { guarded([this] { cmbTabelaChange(); }); });
    // textEdited fires only for the operator's typing, never for text set by code. Picking an item
    // therefore runs cmbTabelaChange once, through currentIndexChanged, and not a second time for
    // the text that changes with it.
    connect(cmbTabela->lineEdit(), &QLineEdit::textEdited, this, [this] { guarded([this] { cmbTabelaChange(); }); });

    Img_Fechar = new Picture(Pnl_Titulo);
    // 753 + 35 = 788, which leaves 4 pixels of the 792-wide design to the right of the picture.
    Img_Fechar->setGeometry(753, 6, 35, 33);
    Img_Fechar->setPixmap(ExitPicture());
    Img_Fechar->onClick = [this] { Img_FecharClick(); };
}

void TFMain::buildLeftHalf()
{
    Pnl_Borda = new Panel(this);
    Pnl_Borda->setBevelOuter(Bevel::None);
    Pnl_Borda->setBorderWidth(4);
    Pnl_Borda->setColor(ColorFromBgr(BorderOrange));

    Pnl_Grd = new Panel(Pnl_Borda);
    Pnl_Grd->setBorderWidth(4);
    // This is only the starting size; the body layout gives this panel all the width that is left.
    Pnl_Grd->resize(409, 404);

    Lb_Pesquisa = label(QStringLiteral("Digite o nome para pesquisar:"), Pnl_Grd, 5, 7);

    edPesquisa = new Edit(Pnl_Grd);
    edPesquisa->setUpperCase(true);
    // 5 + 399 = 404 of the panel's 409 width at design time; Pnl_GrdResize then makes the box
    // follow the panel's width.
    edPesquisa->setGeometry(5, 22, 399, 21);
    edPesquisa->onChange = [this] { guarded([this] { edPesquisaChange(); }); };
    // The key is passed by reference, so edPesquisaKeyDown can change or clear it.
    edPesquisa->onKeyDown = [this](int &key, Qt::KeyboardModifiers shift) {
        guarded([&] { edPesquisaKeyDown(key, shift); });
    };
    Lb_Pesquisa->setBuddy(edPesquisa);

    Grd = new DbGrid(Pnl_Grd);
    // The three columns are built from one template. "P" and "D" are 20 wide and centred; the
    // description column copies the title font and colour, but it is 327 wide and left-aligned.
    DbGridColumn principal;
    principal.fieldName = QStringLiteral("REG_PRINCIPAL");
    principal.title = QStringLiteral("P");
    principal.width = 20;
    principal.alignment = Qt::AlignCenter;
    principal.titleAlignment = Qt::AlignCenter;
    principal.titleFont = gridTitleFont();
    principal.titleColor = Grey;
    DbGridColumn duplicate = principal;
    duplicate.fieldName = QStringLiteral("REG_DUPLICIDADE");
    duplicate.title = QStringLiteral("D");
    // The grid starts on persons: the third column names PES_NOME. For QTabela, the code field is
    // taken from this column's field name, so a third column of CID_DESCRI would give CID_CODIGO.
    DbGridColumn description = principal;
    description.fieldName = QStringLiteral("PES_NOME");
    // This needs the catalogue to have a kind at index 0, because the result is dereferenced.
    description.title = KindOfChoice(0)->choiceText;
    description.width = 327;
    description.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    description.titleAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    // The column order must stay as it is: descriptionField reads the third column.
    Grd->setColumns({principal, duplicate, description});
    Grd->setFixedColor(ColorFromBgr(FixedGreen));
    Grd->onDrawColumnCell = [this](QPainter &canvas, const QRect &rect, const DbGridColumn &column) {
        GrdDrawColumnCell(canvas, rect, column);
    };

    // The grid fills the half below the search box; then the designer's resize handler.
    Pnl_Grd->onResize = [this] {
        // The grid sits 50 pixels down, below the search box, which ends at 43 (22 + 21), and it
        // is inset by the frame on the left, right and bottom. For a 409 × 404 panel with a frame
        // of 4, the grid is at (4, 50) and is 401 × 350. The height is held at 0 or more for a
        // panel shorter than 50 plus the frame.
        const int f = Pnl_Grd->frameWidth();
        Grd->setGeometry(f, 50, Pnl_Grd->width() - 2 * f, std::max(0, Pnl_Grd->height() - 50 - f));
        Pnl_GrdResize();
    };

    Pnl_Detalhes = new Panel(Pnl_Borda);
    Pnl_Detalhes->setBorderWidth(4);
    Pnl_Detalhes->setFixedWidth(372);

    // Placed between the two halves in the body layout, so dragging it trades width between them.
    Spl = new Splitter(Pnl_Grd, Pnl_Detalhes, Pnl_Borda);
}

void TFMain::buildRightHalf()
{
    // A 41-high caption strip at the top of the right half; its caption is the selected record,
    // written in navy bold.
    Pnl_RegSelecionado = new Panel(Pnl_Detalhes);
    Pnl_RegSelecionado->setFixedHeight(41);
    Pnl_RegSelecionado->setColor(MenuColour);
    Pnl_RegSelecionado->setBevelInner(Bevel::Lowered);
    Pnl_RegSelecionado->setCaptionColor(Navy);
    Pnl_RegSelecionado->setFont(DesignFont(MsSansSerif, 11, true));

    Grp_Detalhes = new QGroupBox(Pnl_Detalhes);
    Grp_Detalhes->setFont(DesignFont(MsSansSerif, 11, true));

    // Both panels must exist before the group's layout below stacks the person fields above the
    // history.
    buildPersonDetails();
    buildHistoryPanel();

    auto *group = new QVBoxLayout(Grp_Detalhes);
    group->setContentsMargins(6, 4, 6, 6);
    group->setSpacing(0);
    // The person fields keep their fixed height of 231; the history takes the rest of the group
    // box.
    group->addWidget(Pnl_CamposPessoa);
    group->addWidget(Pnl_Log, 1);

    auto *half = new QVBoxLayout(Pnl_Detalhes);
    half->setContentsMargins(0, 0, 0, 0);
    half->setSpacing(0);
    half->addWidget(Pnl_RegSelecionado);
    half->addWidget(Grp_Detalhes, 1);
}

void TFMain::buildPersonDetails()
{
    Pnl_CamposPessoa = new Panel(Grp_Detalhes);
    Pnl_CamposPessoa->setBevelOuter(Bevel::None);
    Pnl_CamposPessoa->setFixedHeight(231);
    QWidget *p = Pnl_CamposPessoa;

    // Each caption sits 14 pixels above its edit, and the rows are 38 apart (2, 40, 78, 116, 154,
    // 192). Each row ends at x 334: 294 + 40, 2 + 332, 244 + 90. The last edit ends at 227 (206 +
    // 21), inside the 231 height.
    Lb_CNPJF = label(QStringLiteral("CNPJ/CNPF"), p, 2, 2);
    Db_CNPJF = dbEdit(QStringLiteral("PES_CNPJF"), p, 2, 16, 150, Lb_CNPJF);

    Lb_Cidade = label(QStringLiteral("Cidade"), p, 2, 40);
    Db_Cidade = dbEdit(QStringLiteral("CID_DESCRI"), p, 2, 54, 286, Lb_Cidade);
    Lb_UF = label(QStringLiteral("UF"), p, 294, 40);
    Db_UF = dbEdit(QStringLiteral("UF_CODIGO"), p, 294, 54, 40, Lb_UF);

    Lb_Endereco = label(QStringLiteral("Endereço"), p, 2, 78);
    Db_Endereco = dbEdit(QStringLiteral("PES_ENDERE"), p, 2, 92, 332, Lb_Endereco);

    Lb_Bairro = label(QStringLiteral("Bairro"), p, 2, 116);
    Db_Bairro = dbEdit(QStringLiteral("PES_BAIRRO"), p, 2, 130, 236, Lb_Bairro);
    Lb_CEP = label(QStringLiteral("CEP"), p, 244, 116);
    Db_CEP = dbEdit(QStringLiteral("PES_CEP"), p, 244, 130, 90, Lb_CEP);

    // A mobile number has a digit more than the others: its box is the wider one, and the row
    // still ends where the boxes above it do.
    Lb_FoneRes = label(QStringLiteral("Fone Res.:"), p, 2, 154);
    // The four boxes are 2 apart: 2 + 80 = 82 then 84, 164 then 166, 252 then 254, and the fax
    // ends at 254 + 80 = 334.
    Db_FoneRes = dbEdit(QStringLiteral("PES_FONERE"), p, 2, 168, 80, Lb_FoneRes);
    Lb_FoneCom = label(QStringLiteral("Fone Com.:"), p, 84, 154);
    Db_FoneCom = dbEdit(QStringLiteral("PES_FONECO"), p, 84, 168, 80, Lb_FoneCom);
    Lb_FoneCel = label(QStringLiteral("Fone Cel.:"), p, 166, 154);
    Db_FoneCel = dbEdit(QStringLiteral("PES_FONECE"), p, 166, 168, 86, Lb_FoneCel);
    Lb_Fax = label(QStringLiteral("Fax:"), p, 254, 154);
    Db_Fax = dbEdit(QStringLiteral("PES_FAX"), p, 254, 168, 80, Lb_Fax);

    Lb_Email = label(QStringLiteral("E-mail:"), p, 2, 192);
    Db_Email = dbEdit(QStringLiteral("PES_EMAIL"), p, 2, 206, 332, Lb_Email);
}

void TFMain::buildHistoryPanel()
{
    Pnl_Log = new Panel(Grp_Detalhes);
    Pnl_Log->setBevelOuter(Bevel::None);
    Pnl_Log->setBorderWidth(1);
    Pnl_Log->setColor(ColorFromBgr(BorderOrange));
    Pnl_Log->setFont(DesignFont(MsSansSerif, 11));

    // A 24-high title strip above the history grid; the 1-pixel border of Pnl_Log shows in orange
    // around both.
    Panel1 = new Panel(Pnl_Log);
    Panel1->setFixedHeight(24);
    Panel1->setCaption(QStringLiteral("Histórico de unificação de registro"));
    Panel1->setColor(ColorFromBgr(FixedGreen));
    Panel1->setCaptionColor(ColorFromBgr(TitleGrey));
    Panel1->setFont(DesignFont(MsSansSerif, 13, true));

    DBGrid1 = new DbGrid(Pnl_Log);
    DBGrid1->setFrameShape(QFrame::NoFrame);
    DbGridColumn data;
    data.fieldName = QStringLiteral("UNI_DATA");
    data.title = QStringLiteral("Data");
    data.width = 90;
    data.titleFont = gridTitleFont();
    data.titleColor = Grey;
    // Dates are written with the program's date format in force when painted; a run's time
    // always with its seconds, as its report and the command line write it.
    data.format = [](const QVariant &v) { return v.isNull() ? QString() : FormatDate(v.toDate()); };
    // The time column copies the date column, including its width of 90; only its field, title and
    // formatter differ.
    DbGridColumn hora = data;
    hora.fieldName = QStringLiteral("UNI_HORA");
    hora.title = QStringLiteral("Hora");
    hora.format = [](const QVariant &v) { return v.isNull() ? QString() : RunTimeText(v.toTime()); };
    DbGridColumn usuario = data;
    usuario.fieldName = QStringLiteral("USU_NOME");
    usuario.title = QStringLiteral("Usuário");
    usuario.width = 174;
    // The formatter is cleared so the user column does not inherit the date formatter; its text
    // comes from rowText instead.
    usuario.format = nullptr;
    // A supervisor's unification is recorded as operator 0, whom no row of USUARIO names: the
    // list names it as the run's report does.
    usuario.rowText = [](const db::Dataset &history, int row) {
        // Fields are looked up by name for every row. A missing or NULL USU_CODIGO falls through
        // to the name, and a missing USU_NOME gives an empty text.
        const int code = history.fieldIndex(QStringLiteral("USU_CODIGO"));
        if (code >= 0 && !history.isNullAt(row, code) && history.valueAt(row, code).toInt() == SupervisorOperatorCode)
            return SupervisorOperatorName;
        const int name = history.fieldIndex(QStringLiteral("USU_NOME"));
        return name >= 0 ? history.displayTextAt(row, name) : QString();
    };
    DBGrid1->setColumns({data, hora, usuario});
    DBGrid1->setFixedColor(ColorFromBgr(FixedGreen));
    DBGrid1->onDblClick = [this] { guarded([this] { DBGrid1DblClick(); }); };

    auto *log = new QVBoxLayout(Pnl_Log);
    log->setContentsMargins(0, 0, 0, 0);
    log->setSpacing(0);
    log->addWidget(Panel1);
    log->addWidget(DBGrid1, 1);
}

void TFMain::buildButtonBar()
{
    Pnl_Botoes = new Panel(this);
    Pnl_Botoes->setFixedHeight(43);
    Pnl_Botoes->setBevelOuter(Bevel::None);
    Pnl_Botoes->setColor(Navy);
    Pnl_Botoes->setFont(DesignFont(QStringLiteral("Tahoma"), 11));

    // The buttons are 104 apart (x 8, 112, 216, 320, 424); the last one ends at 424 + 161 = 585.
    btPrincipal = new Button(QStringLiteral("&Principal"), Pnl_Botoes);
    btPrincipal->setGeometry(8, 10, 97, 25);
    btPrincipal->onClick = [this] { guarded([this] { btPrincipalClick(); }); };

    btDuplicidade = new Button(QStringLiteral("&Duplicidade"), Pnl_Botoes);
    btDuplicidade->setGeometry(112, 10, 97, 25);
    // The Duplicate button and its menu item start disabled, as no principal is marked yet.
    // markChoice restores this same state with setMarkControlsEnabled(true, false).
    btDuplicidade->setEnabled(false);
    btDuplicidade->onClick = [this] { guarded([this] { btDuplicidadeClick(); }); };

    btUnificar = new Button(QStringLiteral("&Unificar (F9)"), Pnl_Botoes);
    btUnificar->setGeometry(216, 10, 97, 25);
    btUnificar->onClick = [this] { guarded([this] { btUnificarClick(); }); };

    btImpacto = new Button(QStringLiteral("&Impacto (F8)"), Pnl_Botoes);
    btImpacto->setGeometry(320, 10, 97, 25);
    btImpacto->onClick = [this] { guarded([this] { btImpactoClick(); }); };

    // Its access key is the caption's "s": P, D and U belong to the three buttons before it.
    btPossiveis = new Button(QStringLiteral("Po&ssíveis duplicidades (F7)"), Pnl_Botoes);
    btPossiveis->setGeometry(424, 10, PossibleDuplicatesButtonWidth, 25);
    btPossiveis->onClick = [this] { guarded([this] { btPossiveisClick(); }); };

    for (Button *b : {btPrincipal, btDuplicidade, btUnificar, btImpacto, btPossiveis}) {
        // Black captions, but a disabled button keeps a greyed one: the bar's enabled states
        // are what tells the operator which mark the current row takes.
        QPalette pal = b->palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive})
            pal.setColor(group, QPalette::ButtonText, Qt::black);
        pal.setColor(QPalette::Disabled, QPalette::ButtonText, DisabledGrey);
        b->setPalette(pal);
        b->setAutoDefault(false);
    }
}

void TFMain::buildProgressPanel()
{
    // A child of the window in no layout, placed at a fixed spot and hidden until a run shows it.
    Pnl_Progresso = new Panel(this);
    Pnl_Progresso->setGeometry(53, 240, 298, 57);
    Pnl_Progresso->setBorderWidth(4);
    Pnl_Progresso->setColor(Qt::white);
    Pnl_Progresso->hide();

    Pnl_ProgressoInterno = new Panel(Pnl_Progresso);
    Pnl_ProgressoInterno->setBevelOuter(Bevel::Lowered);
    Pnl_ProgressoInterno->setColor(Qt::white);
    // The inner lowered panel fills the outer one through a layout, so the outer panel's border of
    // 4 shows as a white frame around it.
    auto *fill = new QVBoxLayout(Pnl_Progresso);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(Pnl_ProgressoInterno);

    Lb_Progresso = new QLabel(QStringLiteral("Progresso da unificação de registros"), Pnl_ProgressoInterno);
    Lb_Progresso->setGeometry(10, 5, 329, 13);

    Gg = new Gauge(Pnl_ProgressoInterno);
    Gg->setGeometry(9, 24, 270, 18);
    Gg->setBarColor(ColorFromBgr(FixedGreen));
    // The gauge starts empty.
    Gg->setProgress(0);
}

void TFMain::buildPopupMenu()
{
    // The record grid's menu: Principal, a separator, then Duplicate, which starts disabled, as
    // its button does.
    Pop_Grd = new QMenu(this);
    MnuRegPrincipal = new MenuItem(QStringLiteral("&Principal"), Pop_Grd);
    MnuRegPrincipal->onClick = [this] { guarded([this] { MnuRegPrincipalClick(); }); };
    MnuRegDuplicidade = new MenuItem(QStringLiteral("&Duplicidade"), Pop_Grd);
    MnuRegDuplicidade->setEnabled(false);
    MnuRegDuplicidade->onClick = [this] { guarded([this] { MnuRegDuplicidadeClick(); }); };
    Pop_Grd->addAction(MnuRegPrincipal);
    N1 = Pop_Grd->addSeparator();
    Pop_Grd->addAction(MnuRegDuplicidade);
    Grd->setPopupMenu(Pop_Grd);

    // The history grid has its own menu, so the mark commands are never offered on history rows.
    Pop_Log = new QMenu(this);
    MnuDetalhes = new MenuItem(QStringLiteral("&Detalhes"), Pop_Log);
    MnuDetalhes->onClick = [this] { guarded([this] { MnuDetalhesClick(); }); };
    Pop_Log->addAction(MnuDetalhes);
    DBGrid1->setPopupMenu(Pop_Log);
}

bool TFMain::moveAlongButtonBar(bool forward)
{
    // The bar's buttons in their tab order; past either end the focus comes round to the other.
    const QList<Button *> bar{btPrincipal, btDuplicidade, btUnificar, btImpacto, btPossiveis};
    // focusWidget() is the window's focus child. When it is not a bar button, the function returns
    // false, and Up or Down goes on to FormKeyDown.
    const auto at = std::find(bar.cbegin(), bar.cend(), focusWidget());
    if (at == bar.cend())
        return false;
    const auto count = bar.size();
    auto index = at - bar.cbegin();
    // At most count − 1 steps, so each other button is tried once and the one with the focus is
    // never reached again. When no other button is enabled and visible, the focus stays where it
    // is and true is still returned, so the key is still consumed.
    for (qsizetype step = 1; step < count; ++step) {
        // Adding count − 1 instead of subtracting 1 keeps the index from going negative. Down from
        // btPossiveis (4) gives (4 + 1) % 5 = 0, which is btPrincipal. Up from btUnificar (2)
        // gives (2 + 4) % 5 = 1; if btDuplicidade is disabled, the next step gives 0.
        index = (index + (forward ? 1 : count - 1)) % count;
        if (bar.at(index)->isEnabled() && bar.at(index)->isVisible()) {
            bar.at(index)->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            break;
        }
    }
    return true;
}

void TFMain::setTabOrder()
{
    // The tab order is the search box, the record grid, the person fields top to bottom, the
    // history grid, the bar's buttons, then the chooser.
    const QList<QWidget *> order{edPesquisa, Grd, Db_CNPJF, Db_Cidade, Db_UF, Db_Endereco, Db_Bairro,
                                 Db_CEP, Db_FoneRes, Db_FoneCom, Db_FoneCel, Db_Fax, Db_Email, DBGrid1,
                                 btPrincipal, btDuplicidade, btUnificar, btImpacto, btPossiveis, cmbTabela};
    // Each call puts the second control after the first, so chaining the neighbouring pairs builds
    // the whole order.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
    // The first control of the tab order has the focus when the window first appears.
    order.first()->setFocus();
}
