/*
 * Moves the border between two side-by-side widgets by fixing the right-hand one's width once a
 * left-button drag ends. The press records the global x, and the release hands the distance to
 * moveBy, which snaps and clamps the width.
 */
#include "Splitter.h"

#include <algorithm>

#include <QMouseEvent>

Splitter::Splitter(QWidget *left, QWidget *controlled, QWidget *parent)
    : QWidget(parent), m_left(left), m_controlled(controlled)
{
    setCursor(Qt::SplitHCursor);
    setFixedWidth(3);
}

void Splitter::moveBy(int dx)
{
    const int total = m_left->width() + m_controlled->width();
    int right = m_controlled->width() - dx;
    // With total 400 and minSize 30, a width under 30 snaps to 0 and one above 370 snaps to 400.
    if (right < m_minSize)
        right = 0;
    else if (total - right < m_minSize)
        right = total;
    right = std::clamp(right, 0, total);
    // The right-hand control keeps a fixed width in its layout; the left half fills the rest.
    m_controlled->setFixedWidth(right);
    if (onMoved)
        onMoved();
}

void Splitter::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        m_pressX = static_cast<int>(event->globalPosition().x());
    }
    QWidget::mousePressEvent(event);
}

void Splitter::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragging && event->button() == Qt::LeftButton) {
        m_dragging = false;
        const int dx = static_cast<int>(event->globalPosition().x()) - m_pressX;
        if (dx != 0)
            moveBy(dx);
    }
    QWidget::mouseReleaseEvent(event);
}
