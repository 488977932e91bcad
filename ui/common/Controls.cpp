#include "Controls.h"

#include "DataAccess.h"
#include "KeyPreview.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>

#include <utility>

namespace {

/// Whether a capital can stand in a single-byte text: Latin-1, or one of the capitals
/// Windows-1252 adds (Œ, Š, Ž, Ÿ).
bool singleByteCapital(QChar upper)
{
    const char16_t c = upper.unicode();
    return c <= 0xFF || c == 0x0152 || c == 0x0160 || c == 0x017D || c == 0x0178;
}

} // namespace

QString UpperCaseLetters(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        // The character's own capital, never a spelled-out one: "ß" has no single capital.
        const QChar upper = c.toUpper();
        if (singleByteCapital(upper))
            c = upper;
    }
    return result;
}

QValidator::State UpperCaseValidator::validate(QString &input, int &) const
{
    // One character for one character, so the cursor and a length limit stay where they were.
    input = UpperCaseLetters(input);
    return Acceptable;
}

Button::Button(const QString &caption, QWidget *parent)
    : QPushButton(caption, parent)
{
    connect(this, &QPushButton::clicked, this, [this] {
        if (onClick)
            onClick();
    });
}

void Button::clickFromCode()
{
    if (onClick)
        onClick();
}

MenuItem::MenuItem(const QString &caption, QObject *parent)
    : QAction(caption, parent)
{
    // Checkable so that the menu draws the mark; the toolkit's own flip on a click is undone
    // at once, because the mark belongs to the handler.
    setCheckable(true);
    connect(this, &QAction::triggered, this, [this] {
        {
            const QSignalBlocker blocker(this);
            setChecked(m_checkMark);
        }
        if (onClick)
            onClick();
    });
}

void MenuItem::clickFromCode()
{
    if (isEnabled() && onClick)
        onClick();
}

void MenuItem::setCheckMark(bool on)
{
    m_checkMark = on;
    const QSignalBlocker blocker(this);
    setChecked(on);
}

Edit::Edit(QWidget *parent)
    : QLineEdit(parent)
{
    // The toolkit signals an operator's change (typed, pasted, dropped) just before the change
    // itself; a text set from code gets only the latter.
    connect(this, &QLineEdit::textEdited, this, [this] { m_edited = true; });
    connect(this, &QLineEdit::textChanged, this, [this] {
        const bool edited = std::exchange(m_edited, false);
        if (!onChange)
            return;
        if (!edited) {
            onChange();
            return;
        }
        // Keys reach the box inside the key preview's scope already; text pasted with the
        // mouse or the box's own menu, or dropped, changes it as well, and a search of a list
        // whose rows are still arriving must wait for them here too, not fetch them on the spot.
        const db::Dataset::DeferredMoves deferred;
        onChange();
    });
}

void Edit::setUpperCase(bool on)
{
    m_upperCase = on;
    if (on) {
        setValidator(new UpperCaseValidator(this));
        if (text() != UpperCaseLetters(text()))
            setText(UpperCaseLetters(text()));
    } else {
        setValidator(nullptr);
    }
}

void Edit::keyPressEvent(QKeyEvent *event)
{
    if (onKeyDown) {
        int key = VirtualKeyOf(event);
        if (key != vk::None) {
            onKeyDown(key, event->modifiers());
            if (key == vk::None) {
                event->accept();
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

Picture::Picture(QWidget *parent)
    : QWidget(parent)
{
}

void Picture::setPixmap(const QPixmap &pixmap, bool autoSize)
{
    m_pixmap = pixmap;
    if (autoSize)
        resize(pixmap.deviceIndependentSize().toSize());
    update();
}

void Picture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawPixmap(0, 0, m_pixmap);
}

void Picture::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void Picture::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
    if (click && onClick)
        onClick();
}
