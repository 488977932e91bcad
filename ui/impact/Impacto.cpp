/*
 * Shows, in a fixed-size modal dialog, what a unification would do. The principal's caption goes
 * on top. One table groups the statements under each duplicate, with totals per duplicate and
 * overall. A tinted panel lists the references the statements leave uncovered. When the impact
 * failed, a selectable error text takes the place of all three. The helpers in the anonymous
 * namespace build the panels, labels, tables and rows that the constructor and the fill methods
 * use. ShowUnificationImpact works out the impact, builds the dialog, hands the impact to
 * setImpact and runs the dialog modally; showEvent then centres it over its owner.
 */
#include "Impacto.h"

#include "Focus.h"
#include "Fonts.h"
#include "KeyPreview.h"
#include "Panel.h"
#include "Dados.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The colours of the confirmation dialog: a blue edge, a navy button bar, navy captions.
const QColor Blue(0, 0, 255);
// Navy colours the button bar, the main and total captions, and the per-duplicate caption rows.
const QColor Navy(0, 0, 128);
/// The uncovered references stand apart: dark red on the pale yellow of a hint.
const QColor WarningText(128, 0, 0);
// Pale background for Pnl_Referencias, so uncovered references stand apart from the statements
// above them.
const QColor WarningBack(255, 255, 225);

// The column order matters: the constructor sets resize modes by index, so column 2 (action)
// stretches here and column 3 stretches in ReferenceTitles.
const QStringList StatementTitles = {QStringLiteral("Tabela"), QStringLiteral("Coluna"), QStringLiteral("Ação"),
                                     QStringLiteral("Registros")};
const QStringList ReferenceTitles = {QStringLiteral("Tabela"), QStringLiteral("Coluna"),
                                     QStringLiteral("Registros"), QStringLiteral("O que aconteceria")};

// Groups digits with the Brazilian Portuguese separator, so 1234567 is shown as "1.234.567".
QString rowsText(qint64 rows)
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(rows);
}

// The default colour is invalid, so a panel built without one keeps its own colour and only gets
// the flat bevel.
Panel *makePanel(QWidget *parent, const QString &name, const QColor &colour = QColor())
{
    auto *panel = new Panel(parent);
    panel->setObjectName(name);
    panel->setBevelOuter(Bevel::None);
    if (colour.isValid())
        panel->setColor(colour);
    return panel;
}

// The colour goes into the palette's WindowText role, because that is the role a QLabel paints its
// text with; word wrap lets long reasons break over lines.
QLabel *makeLabel(QWidget *parent, const QString &name, bool bold, const QColor &colour)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(DesignFont(QStringLiteral("MS Sans Serif"), 11, bold));
    label->setWordWrap(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}

// Starts with no rows and one column per title. The table is read-only and selects one whole row
// at a time; rows are 17 pixels high.
QTableWidget *makeTable(QWidget *parent, const QString &name, const QStringList &titles)
{
    auto *table = new QTableWidget(0, static_cast<int>(titles.size()), parent);
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(titles);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setWordWrap(false);
    // Tab goes on to the next control, as everywhere else; the arrows walk the rows.
    table->setTabKeyNavigation(false);
    table->horizontalHeader()->setFont(DesignFont(QStringLiteral("MS Sans Serif"), 11, true));
    table->horizontalHeader()->setHighlightSections(false);
    table->verticalHeader()->setDefaultSectionSize(17);
    return table;
}

// Vertical centring is always added, so the alignment argument only chooses the horizontal side.
QTableWidgetItem *cell(const QString &text, bool bold = false, Qt::Alignment alignment = Qt::AlignLeft)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    if (bold) {
        QFont font = DesignFont(QStringLiteral("MS Sans Serif"), 11, true);
        item->setFont(font);
    }
    return item;
}

/// A row that spans the table: a duplicate's key, above its statements.
void addCaptionRow(QTableWidget *table, const QString &text)
{
    // The row is appended at the bottom and its item spans every column, so the caption in column
    // 0 runs across the whole width.
    const int row = table->rowCount();
    table->insertRow(row);
    QTableWidgetItem *item = cell(text, true);
    item->setForeground(Navy);
    table->setItem(row, 0, item);
    table->setSpan(row, 0, 1, table->columnCount());
}

/// A total: its label across the first columns, the number in the last.
void addTotalRow(QTableWidget *table, const QString &label, qint64 rows)
{
    // The label spans all columns but the last. With the four statement columns, the label covers
    // columns 0 to 2 and the number sits in column 3.
    const int row = table->rowCount();
    const int last = table->columnCount() - 1;
    table->insertRow(row);
    table->setItem(row, 0, cell(label, true, Qt::AlignRight));
    table->setSpan(row, 0, 1, last);
    table->setItem(row, last, cell(rowsText(rows), true, Qt::AlignRight));
}

} // namespace

// Builds the nested layout: outer border panel, then the client area above the button bar, then
// the client's labels, tables and reference panel.
TFImpacto::TFImpacto(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FImpacto"));
    setWindowTitle(QStringLiteral("Impacto da unificação"));
    setModal(true);
    setFont(DesignFont(QStringLiteral("MS Sans Serif"), 11));
    // The dialog cannot be resized; the stretch factors below share out the fixed 460 pixels of
    // height.
    setFixedSize(600, 460);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    Pnl_Borda = makePanel(this, QStringLiteral("Pnl_Borda"), Blue);
    // The border width of one pixel lets the blue show around everything inside.
    Pnl_Borda->setBorderWidth(1);
    outer->addWidget(Pnl_Borda);

    auto *inner = new QVBoxLayout(Pnl_Borda);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    PClient = makePanel(Pnl_Borda, QStringLiteral("PClient"));
    btBotoes = makePanel(Pnl_Borda, QStringLiteral("btBotoes"), Navy);
    btBotoes->setFixedHeight(37);
    // Stretch 1 lets the client area take all height the 37-pixel button bar leaves.
    inner->addWidget(PClient, 1);
    inner->addWidget(btBotoes);

    auto *client = new QVBoxLayout(PClient);
    client->setContentsMargins(8, 8, 8, 8);
    client->setSpacing(6);
    Lb_Principal = makeLabel(PClient, QStringLiteral("Lb_Principal"), true, Navy);
    Grd_Comandos = makeTable(PClient, QStringLiteral("Grd_Comandos"), StatementTitles);
    Lb_Total = makeLabel(PClient, QStringLiteral("Lb_Total"), true, Navy);
    Lb_Erro = makeLabel(PClient, QStringLiteral("Lb_Erro"), true, WarningText);
    Lb_Erro->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Lb_Erro->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Hidden until setImpact finds an impact that is not ok.
    Lb_Erro->hide();

    Pnl_Referencias = makePanel(PClient, QStringLiteral("Pnl_Referencias"), WarningBack);
    Pnl_Referencias->setBevelOuter(Bevel::Lowered);
    auto *references = new QVBoxLayout(Pnl_Referencias);
    references->setContentsMargins(6, 4, 6, 6);
    references->setSpacing(4);
    Lb_Referencias = makeLabel(Pnl_Referencias, QStringLiteral("Lb_Referencias"), true, WarningText);
    Grd_Referencias = makeTable(Pnl_Referencias, QStringLiteral("Grd_Referencias"), ReferenceTitles);
    // The reference table keeps a fixed height, so the statements table, stretched below, gets the
    // remaining space.
    Grd_Referencias->setFixedHeight(96);
    references->addWidget(Lb_Referencias);
    references->addWidget(Grd_Referencias);

    // The action takes what the names and the counts leave.
    for (int column : {0, 1, 3})
        Grd_Comandos->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    Grd_Comandos->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    for (int column : {0, 1, 2})
        Grd_Referencias->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    Grd_Referencias->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);

    client->addWidget(Lb_Principal);
    // Grd_Comandos and Lb_Erro both stretch, but setImpact shows only one of them, so the visible
    // one takes the free height.
    client->addWidget(Grd_Comandos, 1);
    client->addWidget(Lb_Total);
    client->addWidget(Pnl_Referencias);
    client->addWidget(Lb_Erro, 1);

    Bt_Fechar = new QPushButton(QStringLiteral("&Fechar"), btBotoes);
    Bt_Fechar->setObjectName(QStringLiteral("Bt_Fechar"));
    Bt_Fechar->setFixedSize(75, 25);
    Bt_Fechar->setDefault(true);
    auto *buttons = new QHBoxLayout(btBotoes);
    buttons->setContentsMargins(8, 6, 8, 6);
    buttons->addStretch(1);
    buttons->addWidget(Bt_Fechar);
    // Fechar only accepts the dialog; the dialog changes nothing whichever way it is closed.
    connect(Bt_Fechar, &QPushButton::clicked, this, &QDialog::accept);

    // The key preview sees keys before the focused child. A key FormKeyDown uses is set to
    // vk::None, so the table or button never gets it.
    new KeyPreview(this, [this](int &key, Qt::KeyboardModifiers) {
        if (FormKeyDown(key))
            key = vk::None;
    });
}

// Can run more than once: both tables are emptied each time before anything is filled.
void TFImpacto::setImpact(const UnificationImpact &impact)
{
    // The principal's caption is set whether or not the impact is ok.
    Lb_Principal->setText(QStringLiteral("%1 - registro principal: %2").arg(impact.kindText, impact.principalKey));
    const bool ok = impact.ok();
    Grd_Comandos->setVisible(ok);
    Lb_Total->setVisible(ok);
    Pnl_Referencias->setVisible(ok);
    Lb_Erro->setVisible(!ok);
    // The error text is set even for an ok impact, where the label stays hidden.
    Lb_Erro->setText(impact.error);
    Grd_Comandos->setRowCount(0);
    Grd_Referencias->setRowCount(0);
    if (!ok)
        return;
    // Statements go first; fillStatements also writes Lb_Total.
    fillStatements(impact);
    fillReferences(impact);
}

// Two duplicates with two and one statements give a caption, 2 rows and a total, then a caption, 1
// row and a total, then the grand total: 8 rows.
void TFImpacto::fillStatements(const UnificationImpact &impact)
{
    for (const DuplicateImpact &duplicate : impact.duplicates) {
        addCaptionRow(Grd_Comandos, QStringLiteral("Duplicidade: %1").arg(duplicate.key));
        for (const StatementImpact &statement : duplicate.statements) {
            const int row = Grd_Comandos->rowCount();
            Grd_Comandos->insertRow(row);
            Grd_Comandos->setItem(row, 0, cell(statement.table));
            Grd_Comandos->setItem(row, 1, cell(statement.column));
            Grd_Comandos->setItem(row, 2, cell(ImpactActionText(statement.action)));
            Grd_Comandos->setItem(row, 3, cell(rowsText(statement.rows), false, Qt::AlignRight));
            // The statement itself, for whoever wants to know exactly what runs.
            for (int column = 0; column < Grd_Comandos->columnCount(); ++column)
                Grd_Comandos->item(row, column)->setToolTip(statement.statement);
        }
        addTotalRow(Grd_Comandos, QStringLiteral("Total da duplicidade"), duplicate.rows());
    }
    addTotalRow(Grd_Comandos, QStringLiteral("Total geral"), impact.rows());
    // The overall count comes from impact.rows(), the same figure as the grand-total row.
    Lb_Total->setText(QStringLiteral("%1 registro(s) seriam alterados ou excluídos, em %2 duplicidade(s).")
                          .arg(rowsText(impact.rows()))
                          .arg(impact.duplicates.size()));
}

// Fills only the lower panel. Rows are appended to the table that setImpact has already emptied.
void TFImpacto::fillReferences(const UnificationImpact &impact)
{
    // With nothing uncovered the grid is hidden and the label alone says every citing column is
    // updated.
    if (impact.uncovered.isEmpty()) {
        Lb_Referencias->setText(QStringLiteral("Referências não cobertas: nenhuma. Todas as colunas que citam "
                                               "este tipo de registro são atualizadas pela unificação."));
        Grd_Referencias->hide();
        return;
    }
    Grd_Referencias->show();
    // Only when impact.blocking() is not empty does the label add that the unification will not
    // run while those columns hold rows.
    const QList<UncoveredReference> blocking = impact.blocking();
    QString text = QStringLiteral("Referências não cobertas: colunas que citam este tipo de registro e que a "
                                  "unificação não atualiza.");
    if (!blocking.isEmpty())
        text += QStringLiteral(" Enquanto houver registros nelas, a unificação não será feita.");
    Lb_Referencias->setText(text);
    for (const UncoveredReference &reference : impact.uncovered) {
        const int row = Grd_Referencias->rowCount();
        Grd_Referencias->insertRow(row);
        // A reference holding rows is drawn bold and dark red and gets its outcome text. One with
        // zero rows keeps the normal text colour and an empty outcome cell.
        const bool naming = reference.rows > 0;
        Grd_Referencias->setItem(row, 0, cell(reference.column.table, naming));
        Grd_Referencias->setItem(row, 1, cell(reference.column.columns.join(u'+'), naming));
        Grd_Referencias->setItem(row, 2, cell(rowsText(reference.rows), naming, Qt::AlignRight));
        Grd_Referencias->setItem(row, 3,
                                 cell(naming ? ReferenceOutcomeText(reference.column.outcome()) : QString(), naming));
        for (int column = 0; column < Grd_Referencias->columnCount(); ++column)
            Grd_Referencias->item(row, column)->setForeground(naming ? WarningText : palette().color(QPalette::Text));
    }
}

// Esc rejects and Enter accepts; the result code changes nothing, since the caller ignores it.
bool TFImpacto::FormKeyDown(int key)
{
    if (key == vk::Escape) {
        reject();
        return true;
    }
    if (key == vk::Return) {
        accept();
        return true;
    }
    return false;
}

// Placement runs after the base class's show, so frameGeometry already includes the window frame.
void TFImpacto::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Over the window it was opened from; on the screen's centre when there is none.
    QRect frame = frameGeometry();
    // The owner is the parent's top-level window, so a parent nested in a form still centres the
    // dialog over the whole form.
    if (const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr) {
        frame.moveCenter(owner->frameGeometry().center());
    } else if (const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        frame.moveCenter(screen->availableGeometry().center());
    }
    move(frame.topLeft());
}

// With no kind, no query runs: the impact carries only the principal key and an error asking the
// operator to choose a kind.
void ShowUnificationImpact(QWidget *parent, const KindOfRecord *kind, const QString &principalKey,
                           const QStringList &duplicateKeys)
{
    UnificationImpact impact;
    if (kind) {
        impact = ComputeImpact(DM->BD, {*kind, principalKey, duplicateKeys});
    } else {
        impact.principalKey = principalKey;
        impact.error = QStringLiteral("Não foi possível calcular o impacto da unificação.\n\n"
                                      "Escolha na lista um tipo de registro.");
    }
    // The dialog lives on the stack and is destroyed when ExecModal returns.
    TFImpacto dialog(parent);
    dialog.setImpact(impact);
    ExecModal(dialog);
}
