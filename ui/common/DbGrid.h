#pragma once
// A data-bound grid over a dataset, through a data source:
//  - persistent columns by field name, each with its title, width, alignment and title font;
//  - rows are announced as the dataset fetches them (the view asks for more in chunks as it
//    scrolls), so a list of hundreds of thousands of rows opens and scrolls at once and
//    painting only reads rows already fetched;
//  - the grid's current row follows the dataset's, and a click in the grid moves the
//    dataset (which runs its after-scroll handler);
//  - a per-cell drawing hook, called after the default drawing of each data cell with the
//    cell rectangle, the column and a painter, while the dataset stands on the row drawn;
//  - whole-row selection, shown also while the grid does not have the focus; a popup menu;
//  - while the dataset fetches its rows in idle time, the grid never fetches them itself: the
//    rows come in short batches, and a move asked for on rows still to come waits for them
//    (the grid tells when, so that the window can hold the operator's input meanwhile); a
//    move still waiting when the grid is given another data source is dropped.

#include <QAbstractTableModel>
#include <QFont>
#include <QHeaderView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

#include <QMenu>

#include "DataAccess.h"

/// One persistent column of a data-bound grid.
struct DbGridColumn {
    /// Field shown in the column; a name the dataset does not have leaves the cells empty.
    QString fieldName;
    QString title;
    /// Width of the cells in pixels, the grid line not included.
    int width = 64;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    Qt::Alignment titleAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    QFont titleFont;
    QColor titleColor = Qt::black;
    /// Text of a cell from the field's value, called each time the cell is painted; when
    /// empty the field's own display text is shown.
    std::function<QString(const QVariant &value)> format;
    /// Text of a cell from its whole row, for a column whose text depends on more than its own
    /// field; called each time the cell is painted, in place of format.
    std::function<QString(const db::Dataset &dataset, int row)> rowText;
};

/// The rows of a data source's dataset as a table model, announced as they are fetched.
class DbGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    /// Rows asked of the dataset each time the view wants more.
    static constexpr int FetchChunk = 1000;

    explicit DbGridModel(QObject *parent = nullptr);

    void setDataSource(db::DataSource *source);
    db::DataSource *dataSource() const { return m_source; }
    /// The dataset behind the data source, or null.
    db::Dataset *dataset() const;

    void setColumns(const QList<DbGridColumn> &columns);
    const QList<DbGridColumn> &columns() const { return m_columns; }
    void setColumnFieldName(int column, const QString &fieldName);
    void setColumnTitle(int column, const QString &title);
    void setColumnWidth(int column, int width);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    /// Announces the rows the dataset has fetched since the last announcement.
    void syncRows();
    /// Starts again from the dataset's state (opened, closed, re-read, another dataset).
    void reload();

private:
    void updateFieldIndexes();

    QPointer<db::DataSource> m_source;
    QList<QMetaObject::Connection> m_connections;
    QList<DbGridColumn> m_columns;
    QList<int> m_fieldIndexes;
    int m_rows = 0;
    /// Set while syncRows announces rows.
    bool m_syncing = false;
};

class DbGrid;

/// Title row of a data-bound grid: the fixed colour, and each column's title font, colour
/// and alignment.
class DbGridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit DbGridHeader(DbGrid *grid);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    DbGrid *m_grid;
};

/// Default drawing of a cell, then the grid's drawing hook.
class DbGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit DbGridDelegate(DbGrid *grid);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    DbGrid *m_grid;
};

/// The data-bound grid (read-only, whole-row selection, no row indicator).
class DbGrid : public QTableView {
    Q_OBJECT
public:
    explicit DbGrid(QWidget *parent = nullptr);

    void setDataSource(db::DataSource *source);
    db::DataSource *dataSource() const { return m_model->dataSource(); }
    db::Dataset *dataset() const { return m_model->dataset(); }

    void setColumns(const QList<DbGridColumn> &columns);
    const DbGridColumn &column(int index) const { return m_model->columns().at(index); }
    int columnCountShown() const { return static_cast<int>(m_model->columns().size()); }
    void setColumnFieldName(int column, const QString &fieldName);
    void setColumnTitle(int column, const QString &title);
    /// Width of a column's cells in pixels (the grid line is added to it).
    void setColumnCellWidth(int column, int width);
    int columnCellWidth(int column) const;

    /// Background of the title row.
    void setFixedColor(const QColor &color);
    QColor fixedColor() const { return m_fixedColor; }
    /// Menu shown on a right click in the grid.
    void setPopupMenu(QMenu *menu) { m_popup = menu; }
    QMenu *popupMenu() const { return m_popup; }

    /// Rectangle of a data cell in viewport pixels, as the drawing hook gets it.
    QRect cellRect(int row, int column) const;

    /// The drawing hook: runs after the default drawing of every data cell.
    std::function<void(QPainter &canvas, const QRect &rect, const DbGridColumn &column)> onDrawColumnCell;
    /// Runs on a double click in the grid.
    std::function<void()> onDblClick;

    /// True while a move of the grid's dataset waits for its rows.
    bool movesPending() const;

    DbGridModel *gridModel() const { return m_model; }
    /// The grid has no incremental search: letters typed in it leave the current row alone.
    void keyboardSearch(const QString &search) override;
    /// Runs the drawing hook for one painted cell (used by the delegate).
    void drawCellOverlay(QPainter &painter, const QRect &rect, const QModelIndex &index);

signals:
    /// A move of the grid's dataset started waiting for its rows.
    void movesWaiting();
    /// The grid's dataset has no move waiting any more: made (completed) or dropped.
    void movesSettled(bool completed);

protected:
    void showEvent(QShowEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    /// The cells, then the focus frame around the whole current row while the grid has the
    /// keyboard: the highlight alone shows the current row also without the focus.
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    /// Makes the grid's current row the dataset's current row.
    void followDataset();
    void applyColumnWidths();

    DbGridModel *m_model;
    QColor m_fixedColor = QColor(212, 208, 200);
    QPointer<QMenu> m_popup;
    QList<QMetaObject::Connection> m_connections;
    /// Set while the grid itself moves its current row to follow the dataset.
    bool m_following = false;
};
