#pragma once
// The link between a data-bound control and one field of a data source's current row.

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include "DataAccess.h"

/// Follows a data source (moves, opening, closing, a new dataset) and tells its control to
/// show the bound field again. Nothing is written back.
class FieldBinding {
public:
    /// `context` owns the connections; `refresh` runs whenever the control must read again.
    FieldBinding(QObject *context, std::function<void()> refresh);

    /// Binds to a data source (null unbinds) and refreshes at once.
    void setDataSource(db::DataSource *source);
    db::DataSource *dataSource() const { return m_source; }
    void setDataField(const QString &fieldName);
    QString dataField() const { return m_field; }

    /// The bound field of the current row; none when unbound, closed, empty, or when the
    /// dataset has no such field.
    std::optional<db::Field> currentField() const;

private:
    QObject *m_context;
    std::function<void()> m_refresh;
    QPointer<db::DataSource> m_source;
    QString m_field;
    QList<QMetaObject::Connection> m_connections;
};
