#pragma once
// A read-only memo bound to one field of a data source's current row.

#include <QPlainTextEdit>

#include "FieldBinding.h"

/// Read-only multi-line text bound to a field of a data source: it shows the field's text of the
/// current row from its first line, and follows the dataset's moves, opening and closing.
class DbMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    /// An unbound memo: empty, read-only, lines wrapped at its width, both scroll bars shown.
    explicit DbMemo(QWidget *parent = nullptr);

    /// Binds the memo to a data source (null unbinds) and shows the current value at once.
    void setDataSource(db::DataSource *source) { m_binding.setDataSource(source); }
    db::DataSource *dataSource() const { return m_binding.dataSource(); }
    /// The field whose text is shown.
    void setDataField(const QString &fieldName) { m_binding.setDataField(fieldName); }
    QString dataField() const { return m_binding.dataField(); }

    /// Reads the field of the current row again (empty when closed, empty or unbound).
    void refresh();

private:
    FieldBinding m_binding{this, [this] { refresh(); }};
};
