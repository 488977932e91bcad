/*
 * Paints a panel filled with its colour and framed by an optional outer bevel, a border of fill
 * colour and an optional inner bevel, with an optional caption in the space left. Each frame
 * setter recomputes the contents margins from the same frameWidth the painting uses, so child
 * widgets sit inside the frame.
 */
#include "Panel.h"

#include <QPainter>

QColor ColorFromBgr(unsigned value)
{
    // Red is in the lowest byte, then green, then blue: 0x0000FF is pure red.
    return QColor(static_cast<int>(value & 0xFFu), static_cast<int>((value >> 8) & 0xFFu),
                  static_cast<int>((value >> 16) & 0xFFu));
}

namespace {

/// The classic 3-D edge colours (highlight white, shadow grey).
const QColor EdgeLight(255, 255, 255);
const QColor EdgeShadow(128, 128, 128);
const QColor ButtonFace(212, 208, 200);

/// Draws a one-pixel bevel just inside rect.
void drawBevel(QPainter &p, const QRect &rect, Bevel bevel)
{
    if (bevel == Bevel::None)
        return;
    const QColor topLeft = bevel == Bevel::Raised ? EdgeLight : EdgeShadow;
    const QColor bottomRight = bevel == Bevel::Raised ? EdgeShadow : EdgeLight;
    p.setPen(topLeft);
    p.drawLine(rect.topLeft(), rect.topRight());
    p.drawLine(rect.topLeft(), rect.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(rect.bottomLeft(), rect.bottomRight());
    p.drawLine(rect.topRight(), rect.bottomRight());
}

} // namespace

Panel::Panel(QWidget *parent)
    : QWidget(parent), m_color(ButtonFace)
{
    updateMargins();
}

void Panel::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void Panel::setBevelOuter(Bevel bevel)
{
    m_outer = bevel;
    updateMargins();
}

void Panel::setBevelInner(Bevel bevel)
{
    m_inner = bevel;
    updateMargins();
}

void Panel::setBorderWidth(int width)
{
    m_border = width;
    updateMargins();
}

int Panel::frameWidth() const
{
    // A raised outer bevel, a border of 2 and a lowered inner bevel give 1 + 2 + 1 = 4 pixels on
    // every side.
    return (m_outer == Bevel::None ? 0 : 1) + m_border + (m_inner == Bevel::None ? 0 : 1);
}

void Panel::setCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

void Panel::setCaptionColor(const QColor &color)
{
    m_captionColor = color;
    update();
}

void Panel::setCaptionAlignment(Qt::Alignment alignment)
{
    m_captionAlignment = alignment;
    update();
}

void Panel::updateMargins()
{
    const int w = frameWidth();
    setContentsMargins(w, w, w, w);
    update();
}

void Panel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QRect r = rect();
    p.fillRect(r, m_color);
    drawBevel(p, r, m_outer);
    // The rectangle shrinks in the order the frame is drawn (outer bevel, border, inner bevel), so
    // the caption's rectangle is inset by frameWidth on each side.
    if (m_outer != Bevel::None)
        r.adjust(1, 1, -1, -1);
    r.adjust(m_border, m_border, -m_border, -m_border);
    drawBevel(p, r, m_inner);
    if (m_inner != Bevel::None)
        r.adjust(1, 1, -1, -1);
    if (!m_caption.isEmpty()) {
        p.setFont(font());
        p.setPen(m_captionColor);
        p.drawText(r, static_cast<int>(m_captionAlignment) | Qt::TextSingleLine, m_caption);
    }
}

void Panel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Runs after the base class handling; an empty callback is skipped.
    if (onResize)
        onResize();
}
