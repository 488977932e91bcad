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

void DbMemo::refresh()
{
    const auto field = m_binding.currentField();
    QString text = field ? field->asString() : QString();
    // Reports are written with CR LF line ends; the editor wants bare line feeds.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    setPlainText(text);
    moveCursor(QTextCursor::Start);
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
}
