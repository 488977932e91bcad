#pragma once
// A read-only edit box bound to one field of a data source's current row.

#include <QLineEdit>

#include "FieldBinding.h"

/// Shows the display text of a field of the current row (the field's display format
/// applied) and follows the dataset's moves, opening and closing. Nothing is written back.
class DbEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DbEdit(QWidget *parent = nullptr);

    /// Binds the box to a data source (null unbinds) and shows the current value at once.
    void setDataSource(db::DataSource *source) { m_binding.setDataSource(source); }
    db::DataSource *dataSource() const { return m_binding.dataSource(); }
    /// The field whose text is shown.
    void setDataField(const QString &fieldName) { m_binding.setDataField(fieldName); }
    QString dataField() const { return m_binding.dataField(); }

    /// Reads the field of the current row again: empty when unbound, closed, empty, or when
    /// the dataset has no such field.
    void refresh();

private:
    FieldBinding m_binding{this, [this] { refresh(); }};
};
