/*
 * Runs the possible-duplicates dialog. search starts a CandidateSearch whose progressed signal
 * drives the gauge and whose finished signal reaches searchFinished, which hands the groups and
 * repeated documents to showGroups. showGroups copies them into m_groups and m_documents and
 * builds m_principals, a list kept index-aligned with m_groups that holds each group's chosen
 * principal row. CandidateGroupsModel reads m_groups through a pointer, so every change to that
 * list is followed by a model reset. Moving the current group refills the records grid through
 * showMembers, and the buttons act on that group: Marcar accepts with a choice, Não são
 * duplicidades records a dismissal and drops the group or record.
 */
#include "Duplicidades.h"

#include "ConfUsuario.h"
#include "DataAccess.h"
#include "engine/candidates/Dismissals.h"
#include "Focus.h"
#include "SessionState.h"
#include "Fonts.h"
#include "Gauge.h"
#include "KeyPreview.h"
#include "MessageBoxes.h"
#include "Panel.h"
#include "Settings.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The colours of the other dialogs: a blue edge, a navy button bar, navy captions; the grids'
// titles in the main grid's pale green.
const QColor Blue(0, 0, 255);
// Navy is shared by the label captions, the title caption, the button bar's background and the
// progress bar.
const QColor Navy(0, 0, 128);
const QColor TitleGreen(196, 255, 196);

// The window title, and the base of the title panel's caption, which showGroups extends with " - "
// and the kind's choice text.
const QString Caption = QStringLiteral("Possíveis duplicidades");

// Columns of Grd_Registros in display order; MemberColumns is their count and sizes the grid, the
// widths array and each row's item array. Tool tips copy the text of every column before
// ReferencesColumn, so ReferencesColumn has to stay last.
enum MemberColumn { MarkColumn, CodeColumn, NameColumn, DocumentColumn, EmailColumn, PhoneColumn, CityColumn,
                    ReferencesColumn, MemberColumns };

// Every font in the dialog comes from here, with the same face and size, so bold principal rows
// and headers match the body text.
QFont designFont(bool bold = false)
{
    return DesignFont(QStringLiteral("MS Sans Serif"), 11, bold);
}

// Formats counts with Brazilian Portuguese digit grouping, so 12345 shows as 12.345.
QString number(qint64 n)
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(n);
}

// An invalid default colour leaves the panel's own colour as it is; every panel made here has no
// outer bevel.
Panel *makePanel(QWidget *parent, const QString &name, const QColor &colour = QColor())
{
    auto *panel = new Panel(parent);
    panel->setObjectName(name);
    panel->setBevelOuter(Bevel::None);
    if (colour.isValid())
        panel->setColor(colour);
    return panel;
}

// The ampersand in the text marks the access key, which setBuddy later ties to a grid.
QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(designFont(true));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Navy);
    label->setPalette(pal);
    return label;
}

// Every button gets the same 90 by 25 size; btDistintos is resized afterwards for its longer
// caption.
QPushButton *makeButton(QWidget *parent, const QString &name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setFixedSize(90, 25);
    // No default button: Enter and Esc follow the dialog's own key rules.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

/// The look both grids share: whole rows selected, one at a time, read-only, bold green titles.
void styleGrid(QAbstractItemView *view, QHeaderView *header, QHeaderView *rows)
{
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the grid instead of moving between cells, so the dialog's own tab order through
    // grids and buttons holds.
    view->setTabKeyNavigation(false);
    // Row numbers are hidden; 17 pixels is the row height of every grid styled here.
    rows->hide();
    rows->setDefaultSectionSize(17);
    header->setFont(designFont(true));
    header->setHighlightSections(false);
    // The colour is set by style sheet on the header alone, so the cells keep the view's default
    // background.
    header->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: %1; }").arg(TitleGreen.name()));
}

// Vertical centring is added to whatever horizontal alignment is asked for; setItem later hands
// the item to the table, which then owns it.
QTableWidgetItem *cell(const QString &text, Qt::Alignment alignment = Qt::AlignLeft)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    return item;
}

} // namespace

/// The groups as the upper grid lists them: score, number of records, reasons and names.
class CandidateGroupsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Keeps only a pointer to the dialog's list, so any change to that list needs another reset
    // before views reread the rows.
    void reset(const QList<CandidateGroup> *groups, NameStyle style)
    {
        beginResetModel();
        m_groups = groups;
        m_style = style;
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A flat table: a valid parent has no children, and there are no rows before the first
        // reset.
        return parent.isValid() || !m_groups ? 0 : static_cast<int>(m_groups->size());
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 4; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || !m_groups)
            return {};
        // The row indexes m_groups directly; rowCount bounds it as long as the list is unchanged
        // since the last reset.
        const CandidateGroup &g = m_groups->at(index.row());
        // The two numeric columns are right-aligned; the text columns fall back to the view's
        // default.
        if (role == Qt::TextAlignmentRole)
            return index.column() < 2 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
        // Tool tips carry the same text as the display, so a reasons or names cell cut by its
        // width can be read whole.
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return {};
        switch (index.column()) {
        case 0: return g.score;
        case 1: return static_cast<int>(g.members.size());
        case 2: return MatchReasonsText(g.reasons, m_style);
        default: {
            QStringList names;
            for (const CandidateMember &m : g.members)
                names << m.record.name;
            return names.join(QStringLiteral(" / "));
        }
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const QStringList titles{QStringLiteral("Pontos"), QStringLiteral("Registros"),
                                        QStringLiteral("Motivos"), QStringLiteral("Nomes")};
        // value() gives an empty string for any section beyond the four titles.
        return titles.value(section);
    }

private:
    const QList<CandidateGroup> *m_groups = nullptr;
    // Person until the first reset supplies the kind's style.
    NameStyle m_style = NameStyle::Person;
};

QString CandidateGroupsText(qsizetype groups)
{
    if (groups == 0)
        return QStringLiteral("Nenhuma possível duplicidade encontrada.");
    if (groups == 1)
        return QStringLiteral("1 grupo de possíveis duplicidades.");
    return QStringLiteral("%1 grupos de possíveis duplicidades, do mais provável ao menos provável.").arg(number(groups));
}

// Builds the widgets from the outside in: the blue border panel, then the title, the client area
// with grids and status row, and the navy button bar. The model and the search are children of the
// dialog.
TFDuplicidades::TFDuplicidades(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint),
      m_kind{}, m_model(new CandidateGroupsModel(this)), m_search(new CandidateSearch(this))
{
    setObjectName(QStringLiteral("FDuplicidades"));
    setWindowTitle(Caption);
    setFont(designFont());
    resize(780, 520);
    setMinimumSize(640, 400);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Pnl_Borda = makePanel(this, QStringLiteral("Pnl_Borda"), Blue);
    // The border width of one pixel lets the blue show around everything inside.
    Pnl_Borda->setBorderWidth(1);
    outer->addWidget(Pnl_Borda);
    auto *inner = new QVBoxLayout(Pnl_Borda);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);

    Pnl_Titulo = new Panel(Pnl_Borda);
    Pnl_Titulo->setObjectName(QStringLiteral("Pnl_Titulo"));
    Pnl_Titulo->setFixedHeight(25);
    Pnl_Titulo->setFont(designFont(true));
    Pnl_Titulo->setCaptionColor(Navy);
    Pnl_Titulo->setCaption(Caption);
    inner->addWidget(Pnl_Titulo);

    PClient = makePanel(Pnl_Borda, QStringLiteral("PClient"));
    // Stretch 1 gives all spare height to the client area; the title and the button bar keep fixed
    // heights.
    inner->addWidget(PClient, 1);
    auto *client = new QVBoxLayout(PClient);
    client->setContentsMargins(6, 6, 6, 6);
    client->setSpacing(4);

    Lb_Grupos = makeLabel(PClient, QStringLiteral("Lb_Grupos"), QStringLiteral("&Grupos"));
    Grd_Grupos = new QTableView(PClient);
    Grd_Grupos->setObjectName(QStringLiteral("Grd_Grupos"));
    // The model starts with no list, so the grid stays empty until showGroups resets it.
    Grd_Grupos->setModel(m_model);
    styleGrid(Grd_Grupos, Grd_Grupos->horizontalHeader(), Grd_Grupos->verticalHeader());
    // The names column takes the width the three fixed columns leave.
    Grd_Grupos->horizontalHeader()->setStretchLastSection(true);
    Grd_Grupos->setColumnWidth(0, 55);
    Grd_Grupos->setColumnWidth(1, 70);
    Grd_Grupos->setColumnWidth(2, 300);
    // The label's access key, Alt+G, moves the keyboard to this grid.
    Lb_Grupos->setBuddy(Grd_Grupos);

    Lb_Registros = makeLabel(PClient, QStringLiteral("Lb_Registros"), QStringLiteral("&Registros do grupo"));
    // Starts with no rows; showMembers sets the row count for each group.
    Grd_Registros = new QTableWidget(0, MemberColumns, PClient);
    Grd_Registros->setObjectName(QStringLiteral("Grd_Registros"));
    Grd_Registros->setHorizontalHeaderLabels({QStringLiteral("P/D"), QStringLiteral("Código"), QStringLiteral("Nome"),
                                              QStringLiteral("CNPJ/CNPF"), QStringLiteral("E-mail"),
                                              QStringLiteral("Telefone"), QStringLiteral("Cidade"),
                                              QStringLiteral("Referências")});
    styleGrid(Grd_Registros, Grd_Registros->horizontalHeader(), Grd_Registros->verticalHeader());
    // No wrapping keeps each record on one row; cut text is shown in tool tips and in Lb_Detalhes.
    Grd_Registros->setWordWrap(false);
    // One width per MemberColumn, in enum order.
    const int widths[MemberColumns] = {30, 55, 170, 105, 125, 100, 100, 70};
    for (int c = 0; c < MemberColumns; ++c)
        Grd_Registros->setColumnWidth(c, widths[c]);
    Lb_Registros->setBuddy(Grd_Registros);

    Lb_Detalhes = new QLabel(PClient);
    Lb_Detalhes->setObjectName(QStringLiteral("Lb_Detalhes"));
    Lb_Detalhes->setWordWrap(true);
    // Plain text, so names with markup-like characters are shown as typed.
    Lb_Detalhes->setTextFormat(Qt::PlainText);
    Lb_Detalhes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Lb_Detalhes->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Room for the reasons and a record's details, each on a line or two.
    Lb_Detalhes->setMinimumHeight(4 * QFontMetrics(designFont()).lineSpacing());
    // Documents typed on records of unlike names: data to correct, never a group to mark.
    Lb_Documentos = makeLabel(PClient, QStringLiteral("Lb_Documentos"),
                              QStringLiteral("&Documentos repetidos em nomes diferentes"));
    // Two columns, the document and its holders; showDocuments fills the rows.
    Grd_Documentos = new QTableWidget(0, 2, PClient);
    Grd_Documentos->setObjectName(QStringLiteral("Grd_Documentos"));
    Grd_Documentos->setHorizontalHeaderLabels({QStringLiteral("CNPJ/CNPF"), QStringLiteral("Registros")});
    styleGrid(Grd_Documentos, Grd_Documentos->horizontalHeader(), Grd_Documentos->verticalHeader());
    Grd_Documentos->setWordWrap(false);
    Grd_Documentos->setColumnWidth(0, 130);
    Grd_Documentos->horizontalHeader()->setStretchLastSection(true);
    Lb_Documentos->setBuddy(Grd_Documentos);
    // Hidden until showDocuments finds at least one repeated document.
    Lb_Documentos->hide();
    Grd_Documentos->hide();

    auto *status = new QHBoxLayout;
    Lb_Situacao = new QLabel(PClient);
    Lb_Situacao->setObjectName(QStringLiteral("Lb_Situacao"));
    Lb_Situacao->setWordWrap(true);
    Gge_Progresso = new Gauge(PClient);
    Gge_Progresso->setObjectName(QStringLiteral("Gge_Progresso"));
    Gge_Progresso->setFixedSize(220, 18);
    Gge_Progresso->setBarColor(Navy);
    Gge_Progresso->setMaxValue(100);
    // Visible only while a search runs; setSearching shows and hides it.
    Gge_Progresso->hide();
    status->addWidget(Lb_Situacao, 1);
    status->addWidget(Gge_Progresso);

    client->addWidget(Lb_Grupos);
    // Stretch factors 3, 2 and 1 share the spare height among the groups, records and documents
    // grids in that ratio.
    client->addWidget(Grd_Grupos, 3);
    client->addWidget(Lb_Registros);
    client->addWidget(Grd_Registros, 2);
    client->addWidget(Lb_Detalhes);
    client->addWidget(Lb_Documentos);
    client->addWidget(Grd_Documentos, 1);
    client->addLayout(status);

    btBotoes = makePanel(Pnl_Borda, QStringLiteral("btBotoes"), Navy);
    btBotoes->setFixedHeight(37);
    inner->addWidget(btBotoes);
    auto *buttons = new QHBoxLayout(btBotoes);
    buttons->setContentsMargins(6, 6, 6, 6);
    btPrincipal = makeButton(btBotoes, QStringLiteral("btPrincipal"), QStringLiteral("&Principal"));
    btMarcar = makeButton(btBotoes, QStringLiteral("btMarcar"), QStringLiteral("&Marcar"));
    btDistintos = makeButton(btBotoes, QStringLiteral("btDistintos"), QStringLiteral("&Não são duplicidades"));
    btDistintos->setFixedSize(140, 25);
    btCancelar = makeButton(btBotoes, QStringLiteral("btCancelar"), QStringLiteral("&Cancelar"));
    btFechar = makeButton(btBotoes, QStringLiteral("btFechar"), QStringLiteral("&Fechar"));
    buttons->addWidget(btPrincipal);
    buttons->addWidget(btMarcar);
    buttons->addWidget(btDistintos);
    buttons->addStretch(1);
    buttons->addWidget(btCancelar);
    buttons->addWidget(btFechar);
    // Shown only while searching, by setSearching.
    btCancelar->hide();

    // Tab goes grid to grid, then through the buttons from left to right.
    setTabOrder(Grd_Grupos, Grd_Registros);
    setTabOrder(Grd_Registros, Grd_Documentos);
    setTabOrder(Grd_Documentos, btPrincipal);
    setTabOrder(btPrincipal, btMarcar);
    setTabOrder(btMarcar, btDistintos);
    setTabOrder(btDistintos, btCancelar);
    setTabOrder(btCancelar, btFechar);

    connect(btPrincipal, &QPushButton::clicked, this, [this] { btPrincipalClick(); });
    connect(btMarcar, &QPushButton::clicked, this, [this] { btMarcarClick(); });
    connect(btDistintos, &QPushButton::clicked, this, [this] { btDistintosClick(); });
    // Which of the two grids the operator was in when the button was reached: its access key
    // and a click both take the keyboard to the button first.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Until either grid has had the focus, m_lastGrid stays null and btDistintosClick treats
        // the decision as one for the whole group.
        if (now == Grd_Grupos || now == Grd_Registros)
            m_lastGrid = now;
    });
    connect(btCancelar, &QPushButton::clicked, this, [this] { btCancelarClick(); });
    connect(btFechar, &QPushButton::clicked, this, [this] { btFecharClick(); });
    // Each change of the current group refills the records grid.
    connect(Grd_Grupos->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { showMembers(); });
    // A double-click makes the record the principal, as Enter and the Principal button do.
    connect(Grd_Registros, &QTableWidget::cellDoubleClicked, this, [this] { btPrincipalClick(); });
    // Moving within the records decides again whether Principal applies and redraws the details
    // line.
    connect(Grd_Registros, &QTableWidget::currentCellChanged, this, [this] {
        updateButtons();
        updateDetails();
    });
    // Progress goes straight to the gauge; finished comes back to searchFinished, which restores
    // the buttons and shows the results or the error.
    connect(m_search, &CandidateSearch::progressed, Gge_Progresso, &Gauge::setProgress);
    connect(m_search, &CandidateSearch::finished, this, [this] { searchFinished(); });

    // Each previewed key is offered to FormKeyDown with the widget it was aimed at; a key it used
    // is changed to vk::None through the reference.
    m_keyPreview = new KeyPreview(this, [this](int &key, Qt::KeyboardModifiers) {
        if (FormKeyDown(key, m_keyPreview->target()))
            key = vk::None;
    });
    // With no group selected yet, this disables the group buttons at the start.
    updateButtons();
}

TFDuplicidades::~TFDuplicidades()
{
    // The base class hides the dialog as it goes, which moves the focus: the handler must not
    // run on a dialog whose own part is already gone.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void TFDuplicidades::search(const KindOfRecord &kind)
{
    // One search at a time: the one running goes on.
    if (m_search->running())
        return;
    m_kind = kind;
    // A previous choice is dropped, so choice() reflects only this search.
    m_choice.reset();
    // Empties the grids and shows the kind's columns and caption before any database work, so a
    // failure leaves an empty list for this kind.
    showGroups(kind, {});
    QList<CountedReference> references;
    CandidateSource source;
    // Reference counts and the source are read here, before any thread starts; either error type
    // ends the search with the message shown by fail.
    try {
        references = CountedReferences(kind);
        source = DataModuleSource();
    } catch (const db::DbError &e) {
        fail(e.message());
        return;
    } catch (const SettingsError &e) {
        fail(e.message());
        return;
    }
    // The gauge and Cancel appear before the start; the group buttons were already disabled by the
    // emptied list above.
    setSearching(true);
    m_search->start(kind, source, references);
}

void TFDuplicidades::showGroups(const KindOfRecord &kind, const QList<CandidateGroup> &groups,
                                const QList<RepeatedDocument> &documents)
{
    // The lists are copied, so the caller's own lists may change afterwards without touching the
    // grids.
    m_kind = kind;
    m_groups = groups;
    m_documents = documents;
    showDocuments();
    // m_principals starts from each group's suggested principal and stays index-aligned with
    // m_groups; every removal from one list is repeated on the other.
    m_principals.clear();
    for (const CandidateGroup &g : m_groups)
        m_principals.append(g.principal);
    Pnl_Titulo->setCaption(Caption + QStringLiteral(" - ") + kind.choiceText);
    // The reset must follow the copy, since the model keeps a pointer to m_groups.
    m_model->reset(&m_groups, NameStyleOf(kind));
    const bool persons = kind.persons();
    // Document, e-mail, phone and city apply only to person kinds; other kinds show code, name and
    // references, with the name column titled Descrição.
    for (int c : {DocumentColumn, EmailColumn, PhoneColumn, CityColumn})
        Grd_Registros->setColumnHidden(c, !persons);
    Grd_Registros->horizontalHeaderItem(NameColumn)->setText(persons ? QStringLiteral("Nome")
                                                                     : QStringLiteral("Descrição"));
    Lb_Situacao->setText(CandidateGroupsText(m_groups.size()));
    // The explicit showMembers below also covers an empty list, where no current row exists to
    // signal a change.
    if (!m_groups.isEmpty())
        Grd_Grupos->setCurrentIndex(m_model->index(0, 0));
    showMembers();
}

bool TFDuplicidades::searching() const
{
    return m_search->running();
}

int TFDuplicidades::currentGroup() const
{
    const QModelIndex current = Grd_Grupos->currentIndex();
    // Rows beyond m_groups count as no group, so callers may index m_groups and m_principals with
    // any non-negative result.
    return current.isValid() && current.row() < m_groups.size() ? current.row() : -1;
}

int TFDuplicidades::principalOfCurrentGroup() const
{
    const int group = currentGroup();
    // Reads the operator's principal from m_principals, not the group's suggested one.
    return group < 0 ? -1 : m_principals.at(group);
}

void TFDuplicidades::showMembers()
{
    // Clearing first removes the previous group's items, so a group with fewer members leaves no
    // stale rows.
    Grd_Registros->setRowCount(0);
    const int group = currentGroup();
    if (group >= 0) {
        const CandidateGroup &g = m_groups.at(group);
        const int principal = m_principals.at(group);
        Grd_Registros->setRowCount(static_cast<int>(g.members.size()));
        for (int row = 0; row < g.members.size(); ++row) {
            const CandidateMember &m = g.members.at(row);
            const CandidateRecord &r = m.record;
            // The P/D mark and the bold font follow the operator's principal, so btPrincipalClick
            // only changes m_principals and calls this again.
            const bool isPrincipal = row == principal;
            QTableWidgetItem *items[MemberColumns] = {
                cell(isPrincipal ? QStringLiteral("P") : QStringLiteral("D"), Qt::AlignHCenter),
                cell(QString::number(r.code), Qt::AlignRight),
                cell(r.name),
                cell(r.document),
                cell(r.email),
                cell(r.mainPhone()),
                cell(r.cityName),
                cell(number(m.references), Qt::AlignRight),
            };
            // Per-table counts become the references tool tip, one "reference: rows" line each;
            // 1204 rows read as "...: 1.204".
            QStringList counts;
            for (const ReferenceCount &c : m.referencesByTable)
                counts << QStringLiteral("%1: %2").arg(c.reference, number(c.rows));
            // A cell cut by its column shows its whole text when pointed at.
            for (int c = 0; c < ReferencesColumn; ++c)
                items[c]->setToolTip(items[c]->text());
            items[ReferencesColumn]->setToolTip(counts.join(u'\n'));
            for (int c = 0; c < MemberColumns; ++c) {
                if (isPrincipal)
                    items[c]->setFont(designFont(true));
                Grd_Registros->setItem(row, c, items[c]);
            }
        }
        // Puts the cursor on the principal's row, so Enter or Principal starts from the current
        // choice; the calls below update buttons and details even when the cell did not change.
        Grd_Registros->setCurrentCell(principal, CodeColumn);
    }
    updateButtons();
    updateDetails();
}

void TFDuplicidades::updateDetails()
{
    // One line of reasons for the group and, when a record row is current, one line for that
    // record; with no group the label is emptied.
    QStringList lines;
    const int group = currentGroup();
    if (group >= 0) {
        const CandidateGroup &g = m_groups.at(group);
        lines << QStringLiteral("Motivos: %1.").arg(MatchReasonsText(g.reasons, NameStyleOf(m_kind)));
        const int row = Grd_Registros->currentRow();
        // currentRow is -1 when no record is current, which leaves only the reasons line.
        if (row >= 0 && row < g.members.size()) {
            const CandidateRecord &r = g.members.at(row).record;
            // For example "Duplicidade 152 - ANA SILVA; Cidade: Recife" for a person with only the
            // city filled.
            QString line = QStringLiteral("%1 %2 - %3")
                               .arg(row == m_principals.at(group) ? QStringLiteral("Principal")
                                                                   : QStringLiteral("Duplicidade"))
                               .arg(r.code)
                               .arg(r.name);
            if (m_kind.persons()) {
                const QList<QPair<QString, QString>> details{{QStringLiteral("CNPJ/CNPF"), r.document},
                                                             {QStringLiteral("E-mail"), r.email},
                                                             {QStringLiteral("Telefone"), r.mainPhone()},
                                                             {QStringLiteral("Cidade"), r.cityName}};
                for (const auto &[caption, value] : details)
                    if (!value.trimmed().isEmpty())
                        line += QStringLiteral("; %1: %2").arg(caption, value.trimmed());
            }
            lines << line;
        }
    }
    Lb_Detalhes->setText(lines.join(u'\n'));
}

void TFDuplicidades::showDocuments()
{
    // Rows are rebuilt from m_documents on each call; setRowCount drops rows left over from a
    // longer previous list.
    Grd_Documentos->setRowCount(static_cast<int>(m_documents.size()));
    for (int row = 0; row < m_documents.size(); ++row) {
        const RepeatedDocument &d = m_documents.at(row);
        QStringList holders;
        for (const CandidateRecord &r : d.holders)
            holders << QStringLiteral("%1 - %2").arg(r.code).arg(r.name);
        Grd_Documentos->setItem(row, 0, cell(d.document));
        QTableWidgetItem *records = cell(holders.join(QStringLiteral("; ")));
        records->setToolTip(RepeatedDocumentText() + u'\n' + holders.join(u'\n'));
        Grd_Documentos->setItem(row, 1, records);
    }
    const bool any = !m_documents.isEmpty();
    Lb_Documentos->setVisible(any);
    Grd_Documentos->setVisible(any);
}

void TFDuplicidades::setSearching(bool on)
{
    // The gauge is reset both when a search starts and when it ends, so the next one starts from
    // zero.
    Gge_Progresso->setProgress(0);
    Gge_Progresso->setVisible(on);
    btCancelar->setVisible(on);
    // Enabled again on start because btCancelarClick disables it once pressed.
    btCancelar->setEnabled(on);
    if (on)
        Lb_Situacao->setText(QStringLiteral("Procurando possíveis duplicidades..."));
    updateButtons();
    if (on)
        btCancelar->setFocus();
}

void TFDuplicidades::updateButtons()
{
    // Nothing acts on the groups while a search runs. Principal further needs a current record
    // that is not already the principal: with the principal in row 0 and the cursor on row 0 it
    // stays disabled.
    const bool idle = !m_search->running();
    const int group = currentGroup();
    btMarcar->setEnabled(idle && group >= 0);
    btDistintos->setEnabled(idle && group >= 0);
    btPrincipal->setEnabled(idle && group >= 0 && Grd_Registros->currentRow() >= 0
                            && Grd_Registros->currentRow() != m_principals.at(group));
}

void TFDuplicidades::searchFinished()
{
    // A cancelled search keeps the list that search emptied when it started.
    setSearching(false);
    if (m_search->cancelled()) {
        Lb_Situacao->setText(QStringLiteral("Procura interrompida."));
        return;
    }
    // A non-empty error takes the place of the results.
    if (!m_search->error().isEmpty()) {
        fail(m_search->error());
        return;
    }
    showGroups(m_kind, m_search->groups(), m_search->documents());
    // The keyboard returns to the groups grid, on the first group when there is one.
    Grd_Grupos->setFocus();
}

// The message goes both to the status line, where it stays after the box closes, and to an error
// box.
void TFDuplicidades::fail(const QString &message)
{
    const QString text = QStringLiteral("Não foi possível procurar possíveis duplicidades.");
    Lb_Situacao->setText(text + u' ' + message);
    SystemMessageBox(text + u'\n' + message, QStringLiteral("Erro!"), mb::Ok | mb::IconError);
}

void TFDuplicidades::btPrincipalClick()
{
    const int group = currentGroup();
    const int row = Grd_Registros->currentRow();
    // Checked again because the double-click and Enter paths reach this without the button's
    // enabled state.
    if (group < 0 || row < 0 || m_search->running())
        return;
    // Only the operator's choice changes; the group's own principal stays as suggested, and
    // showMembers redraws the P/D marks.
    m_principals[group] = row;
    showMembers();
}

void TFDuplicidades::btMarcarClick()
{
    const int group = currentGroup();
    if (group < 0 || m_search->running())
        return;
    // The choice is built with the operator's principal; accept then ends the dialog through done,
    // which also cancels the search.
    m_choice = ChoiceOf(m_groups.at(group), m_principals.at(group));
    accept();
}

void TFDuplicidades::btDistintosClick()
{
    const int group = currentGroup();
    if (group < 0 || m_search->running())
        return;
    const CandidateGroup &g = m_groups.at(group);
    const int row = Grd_Registros->currentRow();
    // One record is meant only when the records grid was used last, the group has more than two
    // members and a record is current; a group of two is therefore always dismissed whole.
    const bool one = m_lastGrid == Grd_Registros && g.members.size() > 2 && row >= 0 && row < g.members.size();
    // Who decides is confirmed as before a unification: a confirmation serves one question.
    if (FConfUsuario)
        ExecModal(*FConfUsuario);
    // OperatorConfirmed is a shared flag; when FConfUsuario is absent, its current value decides.
    if (!OperatorConfirmed)
        return;
    OperatorConfirmed = false;
    QString question;
    if (one) {
        const CandidateRecord &r = g.members.at(row).record;
        question = QStringLiteral("Registrar que o registro %1 - %2 não é duplicidade dos outros registros do grupo?\n\n"
                                  "Ele não será mais sugerido junto com eles.")
                       .arg(r.code)
                       .arg(r.name);
    } else {
        QStringList codes;
        // The group's codes are joined as, for example, "152, 387, 401".
        for (const qint32 code : g.codes())
            codes << QString::number(code);
        question = QStringLiteral("Registrar que os registros %1 não são duplicidades uns dos outros?\n\n"
                                  "Eles não serão mais sugeridos juntos.")
                       .arg(codes.join(QStringLiteral(", ")));
    }
    if (SystemMessageBox(question, QStringLiteral("Confirmação!"), mb::YesNo | mb::IconQuestion) != mb::IdYes)
        return;
    DismissRequest request;
    request.kind = m_kind.name;
    request.group = g.codes();
    // member is 0 when the whole group is dismissed and the record's code when only one is.
    request.member = one ? g.members.at(row).record.code : 0;
    request.operatorCode = OperatorCode.toInt();
    const DismissOutcome outcome = DismissCandidates(request);
    // On failure the list is left as it was.
    if (!outcome.done) {
        SystemMessageBox(QStringLiteral("Não foi possível registrar que não são duplicidades.\n") + outcome.error,
                         QStringLiteral("Erro!"), mb::Ok | mb::IconError);
        return;
    }
    // The decision takes the group (or the record) out of the list at once.
    if (one && g.members.size() > 2) {
        // References into both lists, so the edits below change them in place.
        CandidateGroup &kept = m_groups[group];
        int &principal = m_principals[group];
        kept.members.removeAt(row);
        // The suggestion among the records left: the most references, the lowest code on a tie.
        int best = 0;
        for (int i = 1; i < kept.members.size(); ++i)
            if (kept.members.at(i).references > kept.members.at(best).references)
                best = i;
        kept.principal = best;
        // Re-indexes after removing row r: a removed principal gives way to best, a later one
        // moves up by one, an earlier one stays. With row 1 removed, principal 3 becomes 2 and
        // principal 0 stays 0.
        principal = principal == row ? best : (principal > row ? principal - 1 : principal);
    } else {
        // Both lists lose the same index to stay aligned.
        m_groups.removeAt(group);
        m_principals.removeAt(group);
    }
    // The model is reset after the list changed, since it reads m_groups through its pointer.
    m_model->reset(&m_groups, NameStyleOf(m_kind));
    if (!m_groups.isEmpty())
        Grd_Grupos->setCurrentIndex(m_model->index(std::min(group, static_cast<int>(m_groups.size()) - 1), 0));
    showMembers();
    Lb_Situacao->setText(QStringLiteral("Decisão %1 registrada. %2").arg(outcome.id).arg(CandidateGroupsText(m_groups.size())));
    Grd_Grupos->setFocus();
}

void TFDuplicidades::btCancelarClick()
{
    m_search->cancel();
    // Cancel is disabled so repeated presses do nothing until searchFinished hides it.
    btCancelar->setEnabled(false);
}

void TFDuplicidades::btFecharClick()
{
    // reject goes through done, which cancels any running search.
    reject();
}

void TFDuplicidades::done(int result)
{
    // The search stops at its next step; its thread is waited for when the dialog goes.
    m_search->cancel();
    QDialog::done(result);
}

bool TFDuplicidades::FormKeyDown(int key, QObject *target)
{
    // Esc closes whether or not a search runs; Enter is used only in the records grid and reaches
    // the focused widget elsewhere.
    if (key == vk::Escape) {
        btFecharClick();
        return true;
    }
    if (key == vk::Return && target == Grd_Registros) {
        btPrincipalClick();
        return true;
    }
    return false;
}

void TFDuplicidades::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centres the frame on the dialog's own screen, or on the primary one when it has none.
    if (const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        QRect frameRect = frameGeometry();
        frameRect.moveCenter(screen->availableGeometry().center());
        move(frameRect.topLeft());
    }
}

std::optional<CandidateChoice> TFDuplicidades::Choose(const KindOfRecord &kind, QWidget *parent)
{
    // The search starts before the modal loop, so its progress shows once the dialog opens.
    TFDuplicidades dialog(parent);
    dialog.search(kind);
    if (ExecModal(dialog) != QDialog::Accepted)
        return std::nullopt;
    // An accepted dialog carries the choice set by btMarcarClick.
    return dialog.choice();
}
