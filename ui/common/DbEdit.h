#pragma once
// A read-only edit box bound to one field of a data source's current row.

#include <QLineEdit>
#include <QPointer>

namespace db {
class DataSource;
}

/// Shows the display text of a field of the current row (the field's display format
/// applied) and follows the dataset's moves, opening and closing. Nothing is written back.
class DbEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DbEdit(QWidget *parent = nullptr);

    /// Binds the box to a data source (null unbinds) and shows the current value at once.
    void setDataSource(db::DataSource *source);
    db::DataSource *dataSource() const { return m_source; }
    /// The field whose text is shown.
    void setDataField(const QString &fieldName);
    QString dataField() const { return m_field; }

    /// Reads the field of the current row again: empty when unbound, closed, empty, or when
    /// the dataset has no such field.
    void refresh();

private:
    QPointer<db::DataSource> m_source;
    QString m_field;
    QList<QMetaObject::Connection> m_connections;
};
