/*
 * Shows a dataset's fetched rows in a table view. The model counts only rows already fetched and
 * grows by row insertions when more arrive. The header and delegate handle drawing, and DbGrid
 * links the view's current row to the dataset's current row in both directions. Dataset signals
 * make DbGrid follow: the model syncs its rows, then the grid selects the dataset's row with
 * m_following set, so the selection handler does not move the dataset back. Column widths are
 * stored without the one-pixel grid line and set on the view with it.
 */
#include "DbGrid.h"

#include "DiagnosticLog.h"

#include "DataAccess.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QStyleOptionFocusRect>

namespace {

/// Pixels of the line between two columns or two rows.
constexpr int GridLineWidth = 1;

/// The designer's highlight colour for the selected row.
const QColor Highlight(0, 120, 215);

} // namespace

// ---- DbGridModel ---------------------------------------------------------------------------

DbGridModel::DbGridModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

// Null when no data source is bound.
db::Dataset *DbGridModel::dataset() const
{
    return m_source ? m_source->dataset() : nullptr;
}

// Old connections are dropped first so a previous source cannot reach the model; the reload at the
// end also runs for a null source, which leaves zero rows.
void DbGridModel::setDataSource(db::DataSource *source)
{
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_source = source;
    if (source) {
        // Dataset and state changes reset the whole model; a fetch only appends rows through
        // syncRows.
        m_connections << connect(source, &db::DataSource::datasetChanged, this, &DbGridModel::reload)
                      << connect(source, &db::DataSource::stateChanged, this, &DbGridModel::reload)
                      << connect(source, &db::DataSource::rowsFetched, this, &DbGridModel::syncRows);
    }
    reload();
}

void DbGridModel::setColumns(const QList<DbGridColumn> &columns)
{
    // A full reset, because the column count may change; the field indexes are rebuilt before
    // endResetModel so views read matching data.
    beginResetModel();
    m_columns = columns;
    updateFieldIndexes();
    endResetModel();
}

void DbGridModel::setColumnFieldName(int column, const QString &fieldName)
{
    // The column must be an existing index; only that column's cells are announced as changed, and
    // with no rows nothing is announced.
    m_columns[column].fieldName = fieldName;
    updateFieldIndexes();
    if (m_rows > 0)
        emit dataChanged(index(0, column), index(m_rows - 1, column));
}

void DbGridModel::setColumnTitle(int column, const QString &title)
{
    m_columns[column].title = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void DbGridModel::setColumnWidth(int column, int width)
{
    // Stored only; DbGrid sets the view's section width itself.
    m_columns[column].width = width;
}

void DbGridModel::updateFieldIndexes()
{
    // One entry per column, and each is -1 while there is no open dataset; data() treats a
    // negative index as no field.
    m_fieldIndexes.clear();
    const db::Dataset *ds = dataset();
    for (const DbGridColumn &column : std::as_const(m_columns))
        m_fieldIndexes << (ds && ds->isOpen() ? ds->fieldIndex(column.fieldName) : -1);
}

void DbGridModel::reload()
{
    beginResetModel();
    const db::Dataset *ds = dataset();
    // m_rows counts the rows fetched so far, not the whole result.
    m_rows = ds && ds->isOpen() ? ds->fetchedCount() : 0;
    updateFieldIndexes();
    endResetModel();
}

void DbGridModel::syncRows()
{
    // Views and model checkers may ask for more rows while an insertion is being announced;
    // the rows that arrive then are announced by the call in progress, after its own.
    if (m_syncing)
        return;
    m_syncing = true;
    // The guard clears the flag on every way out of the loop, including an exception.
    const auto done = qScopeGuard([this] { m_syncing = false; });
    // Repeats because announcing rows can make more rows arrive: with 50 rows shown and 80
    // fetched, rows 50 to 79 are inserted; if 100 are fetched by then, the next pass inserts 80 to
    // 99, and the loop stops when the counts match.
    for (;;) {
        const db::Dataset *ds = dataset();
        const int fetched = ds && ds->isOpen() ? ds->fetchedCount() : 0;
        if (fetched == m_rows)
            return;
        // A shrinking row count cannot be announced as an insertion, so the model resets instead.
        if (fetched < m_rows) {
            reload();
            return;
        }
        beginInsertRows(QModelIndex(), m_rows, fetched - 1);
        m_rows = fetched;
        endInsertRows();
    }
}

int DbGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DbGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant DbGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    const DbGridColumn &column = m_columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole: {
        const int field = m_fieldIndexes.value(index.column(), -1);
        const db::Dataset *ds = dataset();
        // The dataset is checked again because it can hold fewer rows than the model announced
        // before the next sync.
        if (!ds || !ds->isOpen() || index.row() >= ds->fetchedCount())
            return {};
        // A column's rowText takes precedence and works even when the column has no field.
        if (column.rowText)
            return column.rowText(*ds, index.row());
        if (field < 0)
            return {};
        // format receives the raw value; otherwise the dataset's own display text is used.
        if (column.format)
            return column.format(ds->valueAt(index.row(), field));
        return ds->displayTextAt(index.row(), field);
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(column.alignment);
    default:
        return {};
    }
}

QVariant DbGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the horizontal header has data; the vertical header is hidden.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    const DbGridColumn &column = m_columns.at(section);
    switch (role) {
    case Qt::DisplayRole: return column.title;
    case Qt::TextAlignmentRole: return QVariant::fromValue(column.titleAlignment);
    case Qt::FontRole: return column.titleFont;
    case Qt::ForegroundRole: return column.titleColor;
    default: return {};
    }
}

bool DbGridModel::canFetchMore(const QModelIndex &parent) const
{
    const db::Dataset *ds = dataset();
    if (parent.isValid() || !ds || !ds->isOpen())
        return false;
    // Rows already fetched but not yet announced make fetchMore only sync.
    if (ds->fetchedCount() > m_rows)
        return true;
    // Rows fetched in idle time come by themselves, a short batch at a time: a view scrolled
    // to the end waits for them instead of fetching a chunk in one go.
    return !ds->allFetched() && !ds->fetchingInIdleTime();
}

void DbGridModel::fetchMore(const QModelIndex &parent)
{
    db::Dataset *ds = dataset();
    if (parent.isValid() || !ds || !ds->isOpen())
        return;
    // A new chunk is fetched only when every fetched row is already announced.
    if (ds->fetchedCount() == m_rows)
        ds->fetchMore(FetchChunk);
    syncRows();
}

// ---- DbGridHeader --------------------------------------------------------------------------

DbGridHeader::DbGridHeader(DbGrid *grid)
    : QHeaderView(Qt::Horizontal, grid), m_grid(grid)
{
    // Clicking a title neither sorts nor selects a column.
    setSectionsClickable(false);
    setHighlightSections(false);
}

void DbGridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    painter->save();
    painter->fillRect(rect, m_grid->fixedColor());
    // A raised cell, with the grid line along its right and bottom edges.
    const QRect cell = rect.adjusted(0, 0, -GridLineWidth, -GridLineWidth);
    painter->setPen(Qt::white);
    painter->drawLine(cell.topLeft(), cell.topRight());
    painter->drawLine(cell.topLeft(), cell.bottomLeft());
    painter->setPen(QColor(128, 128, 128));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());

    const QAbstractItemModel *m = model();
    // Everything the header paints is read through headerData, so the model's roles decide the
    // look.
    const QString title = m->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString();
    const QVariant font = m->headerData(logicalIndex, Qt::Horizontal, Qt::FontRole);
    const QVariant colour = m->headerData(logicalIndex, Qt::Horizontal, Qt::ForegroundRole);
    const auto alignment = m->headerData(logicalIndex, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>();
    if (font.isValid())
        painter->setFont(font.value<QFont>());
    // The title is black when the column has no colour set.
    painter->setPen(colour.isValid() ? colour.value<QColor>() : QColor(Qt::black));
    // Two pixels of padding on each side, and always one line.
    painter->drawText(cell.adjusted(2, 0, -2, 0), static_cast<int>(alignment) | Qt::TextSingleLine, title);
    painter->restore();
}

// ---- DbGridDelegate ------------------------------------------------------------------------

DbGridDelegate::DbGridDelegate(DbGrid *grid)
    : QStyledItemDelegate(grid), m_grid(grid)
{
}

void DbGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // A copy, so the option the view passed in stays unchanged.
    QStyleOptionViewItem plain(option);
    // The selected row is shown by its colour alone, without a focus frame around one cell.
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);
    // The overlay handler draws on top of the default cell, in the original rectangle.
    m_grid->drawCellOverlay(*painter, option.rect, index);
}

// ---- DbGrid --------------------------------------------------------------------------------

DbGrid::DbGrid(QWidget *parent)
    : QTableView(parent), m_model(new DbGridModel(this))
{
    setHorizontalHeader(new DbGridHeader(this));
    setModel(m_model);
    setItemDelegate(new DbGridDelegate(this));

    // Read-only, and one whole row is selected at a time.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the grid instead of stepping between cells.
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Scrolling by whole rows keeps the top row complete.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    // The narrowest column is one pixel of cell plus the grid line.
    horizontalHeader()->setMinimumSectionSize(1 + GridLineWidth);

    // The selected row keeps its colour while the focus is elsewhere.
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    // The same colours in both groups, so the selection looks the same with or without focus.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Highlight, Highlight);
        pal.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    setPalette(pal);

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The menu appears only when a popup has been set.
        if (m_popup)
            m_popup->popup(viewport()->mapToGlobal(pos));
    });

    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                db::Dataset *ds = dataset();
                // An operator's move of the current row moves the dataset; while the grid itself
                // is following the dataset, or when the dataset is closed, nothing is moved.
                if (m_following || !current.isValid() || !ds || !ds->isOpen())
                    return;
                if (ds->currentRow() != current.row())
                    ds->moveTo(current.row());
            });

    const QFontMetrics fm(font());
    verticalHeader()->setMinimumSectionSize(1);
    // Row height is the font height plus 3 pixels plus the grid line, and operators cannot resize
    // rows.
    verticalHeader()->setDefaultSectionSize(fm.height() + 3 + GridLineWidth);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

void DbGrid::setDataSource(db::DataSource *source)
{
    // A move still waiting was asked for on the list this grid showed: once another list is on
    // screen, making it would move a row no one sees.
    db::Dataset *previous = dataset();
    // Pending moves are kept when the same dataset stays bound.
    if (previous && (!source || source->dataset() != previous))
        previous->cancelPendingMoves();
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    // The model connects first, so that it has announced the rows before the grid follows.
    m_model->setDataSource(source);
    if (source) {
        m_connections << connect(source, &db::DataSource::rowChanged, this, [this] { followDataset(); })
                      << connect(source, &db::DataSource::stateChanged, this, [this] { followDataset(); })
                      << connect(source, &db::DataSource::datasetChanged, this, [this] { followDataset(); })
                      << connect(source, &db::DataSource::movesWaiting, this, &DbGrid::movesWaiting)
                      << connect(source, &db::DataSource::movesSettled, this, &DbGrid::movesSettled);
    }
    // After the model reset, the widths are set again from the stored column widths.
    applyColumnWidths();
    followDataset();
}

void DbGrid::setColumns(const QList<DbGridColumn> &columns)
{
    m_model->setColumns(columns);
    applyColumnWidths();
    int titleHeight = 0;
    // The header height comes from the tallest title font: a font 16 pixels high gives 16+4+1 =
    // 21; with no columns, it is 5.
    for (const DbGridColumn &column : columns)
        titleHeight = std::max(titleHeight, QFontMetrics(column.titleFont).height());
    horizontalHeader()->setFixedHeight(titleHeight + 4 + GridLineWidth);
}

void DbGrid::setColumnFieldName(int column, const QString &fieldName)
{
    m_model->setColumnFieldName(column, fieldName);
    viewport()->update();
}

void DbGrid::setColumnTitle(int column, const QString &title)
{
    m_model->setColumnTitle(column, title);
    horizontalHeader()->viewport()->update();
}

void DbGrid::setColumnCellWidth(int column, int width)
{
    m_model->setColumnWidth(column, width);
    // A cell width of 80 makes a section of 81; columnCellWidth subtracts the pixel again.
    QTableView::setColumnWidth(column, width + GridLineWidth);
}

int DbGrid::columnCellWidth(int column) const
{
    return QTableView::columnWidth(column) - GridLineWidth;
}

void DbGrid::applyColumnWidths()
{
    const QList<DbGridColumn> &columns = m_model->columns();
    for (int i = 0; i < columns.size(); ++i)
        QTableView::setColumnWidth(i, columns.at(i).width + GridLineWidth);
}

void DbGrid::setFixedColor(const QColor &color)
{
    m_fixedColor = color;
    horizontalHeader()->viewport()->update();
}

QRect DbGrid::cellRect(int row, int column) const
{
    // The view's rectangle of a cell stops before the grid line, as the painted one does.
    return visualRect(m_model->index(row, column));
}

void DbGrid::followDataset()
{
    const db::Dataset *ds = dataset();
    // -1 means no open dataset, which clears the selection below.
    const int row = ds && ds->isOpen() ? ds->currentRow() : -1;
    // Rows are synced first, so the dataset's row exists in the model before it is selected.
    m_model->syncRows();
    // The flag makes the currentRowChanged handler skip, so selecting here does not move the
    // dataset back.
    m_following = true;
    if (row >= 0 && row < m_model->rowCount()) {
        const QModelIndex current = currentIndex();
        // The current column is kept; with no current cell the first column is used.
        const QModelIndex target = m_model->index(row, current.isValid() ? current.column() : 0);
        // A search that moved forward shows the row found on the first line, with the rows after
        // it: the record typed twice is usually the next one, and the operator must see it
        // before marking it. Other moves only bring the row into view.
        const bool foundForward = ds->announcingSearchResult() && current.isValid() && row > current.row();
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // A hidden grid has no size to scroll in yet; it scrolls when it is shown.
        if (isVisible())
            scrollTo(target, foundForward ? QAbstractItemView::PositionAtTop : QAbstractItemView::EnsureVisible);
    } else {
        selectionModel()->clear();
    }
    m_following = false;
    viewport()->update();
}

void DbGrid::drawCellOverlay(QPainter &painter, const QRect &rect, const QModelIndex &index)
{
    db::Dataset *ds = dataset();
    // Nothing is drawn without a handler, an open dataset or a fetched row.
    if (!onDrawColumnCell || !ds || !ds->isOpen() || index.row() >= ds->fetchedCount())
        return;
    // The PaintRow object stays alive for the whole handler call.
    const db::Dataset::PaintRow standing(ds, index.row());
    painter.save();
    // The clip keeps the handler's drawing inside the cell.
    painter.setClipRect(rect);
    try {
        onDrawColumnCell(painter, rect, m_model->columns().at(index.column()));
    } catch (const std::exception &e) {
        // Painting has no one to report to: a cell whose overlay fails keeps the default
        // drawing, and the same error shows up where the row is acted on. The diagnostic log
        // keeps it once, not at every cell of every paint.
        static QString lastLogged;
        const QString message = QString::fromUtf8(e.what());
        // The static is shared by all grids: the same message repeated is logged once, until a
        // different message comes between.
        if (message != lastLogged) {
            lastLogged = message;
            WriteDiagnostic(Diagnostic::Swallowed,
                            QStringLiteral("as marcas de uma célula da grade não puderam ser desenhadas: %1").arg(message));
        }
    }
    painter.restore();
}

// Left empty, so typing letters does not jump to a row.
void DbGrid::keyboardSearch(const QString &)
{
}

bool DbGrid::movesPending() const
{
    const db::Dataset *ds = dataset();
    // False when no dataset is bound.
    return ds && ds->movesPending();
}

void DbGrid::showEvent(QShowEvent *event)
{
    QTableView::showEvent(event);
    // Scrolling skipped in followDataset while the grid was hidden is done here.
    if (currentIndex().isValid())
        scrollTo(currentIndex(), QAbstractItemView::EnsureVisible);
}

void DbGrid::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    const QModelIndex current = currentIndex();
    // The row frame is drawn only while the grid has focus and has a current row.
    if (!hasFocus() || !current.isValid() || m_model->columnCount() == 0)
        return;
    // The frame spans the current row from its first column to its last; if either end cell has no
    // valid rectangle, the frame is not drawn.
    const QRect first = visualRect(m_model->index(current.row(), 0));
    const QRect last = visualRect(m_model->index(current.row(), m_model->columnCount() - 1));
    if (!first.isValid() || !last.isValid())
        return;
    QPainter painter(viewport());
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    frame.rect = first.united(last);
    frame.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
    // With the highlight as background, the style draws the frame to stand out against the
    // selected row's colour.
    frame.backgroundColor = palette().color(QPalette::Highlight);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
}

void DbGrid::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    // A repaint makes the row frame appear or vanish with the focus.
    viewport()->update();
}

void DbGrid::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void DbGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableView::mouseDoubleClickEvent(event);
    // The handler runs after the default handling, and only for the left button.
    if (event->button() == Qt::LeftButton && onDblClick)
        onDblClick();
}
