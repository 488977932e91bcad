#include "DbEdit.h"

#include "DataAccess.h"

DbEdit::DbEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setReadOnly(true);
}

void DbEdit::setDataSource(db::DataSource *source)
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

void DbEdit::setDataField(const QString &fieldName)
{
    m_field = fieldName;
    refresh();
}

void DbEdit::refresh()
{
    QString text;
    const db::Dataset *dataset = m_source ? m_source->dataset() : nullptr;
    if (dataset && !m_field.isEmpty() && dataset->isOpen() && dataset->currentRow() >= 0
        && dataset->fieldIndex(m_field) >= 0)
        text = dataset->fieldByName(m_field).displayText();
    setText(text);
    setCursorPosition(0);
}
