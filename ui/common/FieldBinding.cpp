/*
 * Connects a data source's row, state and dataset signals to the control's refresh callback, and
 * reads the bound field of the current row on demand; nothing is written back.
 */
#include "FieldBinding.h"

FieldBinding::FieldBinding(QObject *context, std::function<void()> refresh)
    : m_context(context), m_refresh(std::move(refresh))
{
}

void FieldBinding::setDataSource(db::DataSource *source)
{
    // The old source's connections are dropped first, so a rebind never leaves the previous source
    // still calling refresh.
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        QObject::disconnect(c);
    m_connections.clear();
    m_source = source;
    if (source) {
        // The context object is the receiver, so the connections end when that object is
        // destroyed.
        m_connections << QObject::connect(source, &db::DataSource::rowChanged, m_context, [this] { m_refresh(); })
                      << QObject::connect(source, &db::DataSource::stateChanged, m_context, [this] { m_refresh(); })
                      << QObject::connect(source, &db::DataSource::datasetChanged, m_context, [this] { m_refresh(); });
    }
    m_refresh();
}

void FieldBinding::setDataField(const QString &fieldName)
{
    m_field = fieldName;
    m_refresh();
}

std::optional<db::Field> FieldBinding::currentField() const
{
    const db::Dataset *dataset = m_source ? m_source->dataset() : nullptr;
    // A current row below zero means the dataset stands on no row, such as when it is empty.
    if (!dataset || m_field.isEmpty() || !dataset->isOpen() || dataset->currentRow() < 0)
        return std::nullopt;
    const int index = dataset->fieldIndex(m_field);
    if (index < 0)
        return std::nullopt;
    return dataset->field(index);
}
