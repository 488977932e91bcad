#pragma once
// A splitter bar between two side-by-side halves, moving the border between them.

#include <QWidget>

#include <functional>

/// A vertical bar the operator drags to change the width of the control to its right (the
/// left half takes the rest). Nothing is drawn while dragging; the new width is applied when
/// the mouse button is released. A half dragged below minSize snaps shut.
class Splitter : public QWidget {
    Q_OBJECT
public:
    /// controlled is the right-hand control whose width the bar changes; left the half
    /// that takes the rest.
    Splitter(QWidget *left, QWidget *controlled, QWidget *parent = nullptr);
    void setMinSize(int pixels) { m_minSize = pixels; }
    int minSize() const { return m_minSize; }
    /// Moves the border by dx pixels (positive to the right), as a drag of that length does.
    void moveBy(int dx);
    /// Runs after a drag has changed the widths.
    std::function<void()> onMoved;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *m_left;
    QWidget *m_controlled;
    int m_minSize = 30;
    int m_pressX = 0;
    bool m_dragging = false;
};
