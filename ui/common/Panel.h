#pragma once
// Panels as the windows are designed with them: a background colour, an outer and an inner
// bevel with a border between them, an optional centred caption, and a resize hook.

#include <QColor>
#include <QWidget>

#include <functional>

/// A colour written as the designer's integer, stored blue-green-red: 33279 is red 255,
/// green 129, blue 0; 12910532 is red 196, green 255, blue 196.
QColor ColorFromBgr(unsigned value);

/// The look of one edge of a panel.
enum class Bevel { None, Raised, Lowered };

/// A panel: colour, bevels, border width and caption. Its contents margins follow the frame,
/// so a layout set on it places the children inside the bevels and the border.
class Panel : public QWidget {
    Q_OBJECT
public:
    /// A panel with the usual defaults: raised outer bevel, no inner bevel, no border, the
    /// button-face colour, no caption.
    explicit Panel(QWidget *parent = nullptr);

    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    void setBevelOuter(Bevel bevel);
    Bevel bevelOuter() const { return m_outer; }
    void setBevelInner(Bevel bevel);
    Bevel bevelInner() const { return m_inner; }
    /// Gap in pixels between the outer and the inner bevel, painted in the panel's colour.
    void setBorderWidth(int width);
    int borderWidth() const { return m_border; }
    /// Pixels from the panel's edge to its client area: the bevels and the border.
    int frameWidth() const;

    void setCaption(const QString &caption);
    QString caption() const { return m_caption; }
    void setCaptionColor(const QColor &color);
    QColor captionColor() const { return m_captionColor; }
    void setCaptionAlignment(Qt::Alignment alignment);

    /// Runs after every change of the panel's size (the designer's OnResize).
    std::function<void()> onResize;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateMargins();

    QColor m_color;
    Bevel m_outer = Bevel::Raised;
    Bevel m_inner = Bevel::None;
    int m_border = 0;
    QString m_caption;
    QColor m_captionColor = Qt::black;
    Qt::Alignment m_captionAlignment = Qt::AlignCenter;
};
