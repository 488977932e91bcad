#pragma once
// A read-only memo bound to one field of a data source's current row.

#include <QPlainTextEdit>
#include <QPointer>

namespace db {
class DataSource;
}

/// Read-only multi-line text bound to a field of a data source: it shows the field's text of the
/// current row from its first line, and follows the dataset's moves, opening and closing.
class DbMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    /// An unbound memo: empty, read-only, lines wrapped at its width, both scroll bars shown.
    explicit DbMemo(QWidget *parent = nullptr);

    /// Binds the memo to a data source (null unbinds) and shows the current value at once.
    void setDataSource(db::DataSource *source);
    db::DataSource *dataSource() const { return m_source; }
    /// The field whose text is shown.
    void setDataField(const QString &fieldName);
    QString dataField() const { return m_field; }

    /// Reads the field of the current row again (empty when closed, empty or unbound).
    void refresh();

private:
    QPointer<db::DataSource> m_source;
    QString m_field;
    QList<QMetaObject::Connection> m_connections;
};
