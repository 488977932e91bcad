/*
 * Draws a bar that fills in proportion to progress over its maximum, with the whole percentage
 * centred on it. Each setter notes the percentage before changing its value and repaints only when
 * the percentage moves. The text is drawn twice, clipped once to the empty part and once to the
 * bar, so each part gets its own text colour.
 */
#include "Gauge.h"

#include <algorithm>

#include <QPainter>

Gauge::Gauge(QWidget *parent)
    : QWidget(parent)
{
}

int Gauge::percentDone() const
{
    if (m_max <= 0)
        return 0;
    // Widened to 64 bits so that progress times 100 cannot overflow an int. For example, 3 of 8
    // gives 300 / 8 = 37, and results outside 0..100 are clamped.
    const qint64 percent = static_cast<qint64>(m_progress) * 100 / m_max;
    return static_cast<int>(std::clamp<qint64>(percent, 0, 100));
}

void Gauge::setProgress(int value)
{
    const int old = percentDone();
    m_progress = value;
    changed(old);
}

void Gauge::setMaxValue(int value)
{
    const int old = percentDone();
    m_max = value;
    changed(old);
}

void Gauge::setBarColor(const QColor &color)
{
    m_barColor = color;
    update();
}

void Gauge::changed(int oldPercent)
{
    // repaint draws at once instead of queueing, so the bar advances even when the event loop is
    // not running.
    if (percentDone() != oldPercent && isVisible())
        repaint();
}

void Gauge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect outer = rect();
    p.fillRect(outer, Qt::white);
    p.setPen(Qt::black);
    p.drawRect(outer.adjusted(0, 0, -1, -1));

    const QRect inner = outer.adjusted(1, 1, -1, -1);
    const int filled = inner.width() * percentDone() / 100;
    p.fillRect(QRect(inner.left(), inner.top(), filled, inner.height()), m_barColor);

    // The percentage is black over the empty part and, over the bar, in the colour that stands
    // out on it: white on a dark bar, black on a light one.
    const QString text = QStringLiteral("%1%").arg(percentDone());
    const QRect bar(inner.left(), inner.top(), filled, inner.height());
    p.setFont(font());
    p.save();
    p.setClipRect(inner.adjusted(filled, 0, 0, 0));
    p.setPen(Qt::black);
    p.drawText(inner, Qt::AlignCenter, text);
    p.restore();
    if (filled > 0) {
        p.save();
        p.setClipRect(bar);
        p.setPen(TextColourOn(m_barColor));
        p.drawText(inner, Qt::AlignCenter, text);
        p.restore();
    }
}

QColor Gauge::TextColourOn(const QColor &background)
{
    return qGray(background.rgb()) < 128 ? QColor(Qt::white) : QColor(Qt::black);
}
