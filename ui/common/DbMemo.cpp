#include "DbMemo.h"

#include "DataAccess.h"

#include <QScrollBar>
#include <QTextCursor>

DbMemo::DbMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A read-only memo still takes the focus, so its text can be scrolled and selected by keys.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(Qt::StrongFocus);
}

void DbMemo::setDataSource(db::DataSource *source)
{
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_source = source;
    if (source) {
        m_connections << connect(source, &db::DataSource::rowChanged, this, [this] { refresh(); })
                      << connect(source, &db::DataSource::stateChanged, this, [this] { refresh(); })
                      << connect(source, &db::DataSource::datasetChanged, this, [this] { refresh(); });
    }
    refresh();
}

void DbMemo::setDataField(const QString &fieldName)
{
    m_field = fieldName;
    refresh();
}

void DbMemo::refresh()
{
    QString text;
    const db::Dataset *dataset = m_source ? m_source->dataset() : nullptr;
    if (dataset && !m_field.isEmpty() && dataset->isOpen() && dataset->currentRow() >= 0)
        text = dataset->fieldByName(m_field).asString();
    // Reports are written with CR LF line ends; the editor wants bare line feeds.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    setPlainText(text);
    moveCursor(QTextCursor::Start);
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
}
