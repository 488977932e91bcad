/*
 * Shows the bound field's display text read-only; the binding calls refresh on changes.
 */
#include "DbEdit.h"

#include "DataAccess.h"

DbEdit::DbEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setReadOnly(true);
}

void DbEdit::refresh()
{
    const auto field = m_binding.currentField();
    setText(field ? field->displayText() : QString());
    setCursorPosition(0);
}
