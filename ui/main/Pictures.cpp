#include "Pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QColor Navy(0, 0, 128);
const QColor Orange(255, 129, 0);
const QColor ArrowRed(220, 0, 0);

QPixmap transparentPixmap(int w, int h)
{
    QPixmap pixmap(w, h);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

QPixmap KepoLogoPicture()
{
    QPixmap pixmap = transparentPixmap(32, 33);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // An orange rounded tile with a white key-shaped "K".
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(Orange);
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 30), 6, 6);
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawLine(QPointF(10, 7), QPointF(10, 26));
    p.drawPolyline(QPolygonF{QPointF(23, 7), QPointF(12, 16.5), QPointF(23, 26)});
    p.setPen(Qt::NoPen);
    p.setBrush(Navy);
    p.drawEllipse(QPointF(24, 16.5), 2.5, 2.5);
    return pixmap;
}

QPixmap ExitPicture()
{
    QPixmap pixmap = transparentPixmap(35, 33);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Door frame with the dark opening.
    p.setPen(QPen(QColor(90, 55, 20), 2));
    p.setBrush(QColor(30, 30, 30));
    p.drawRect(QRectF(4, 3, 16, 27));
    // The door, swung open towards the viewer.
    QPainterPath door;
    door.moveTo(4, 3);
    door.lineTo(13, 7);
    door.lineTo(13, 33);
    door.lineTo(4, 30);
    door.closeSubpath();
    p.setPen(QPen(QColor(90, 55, 20), 1));
    p.setBrush(QColor(176, 116, 56));
    p.drawPath(door);
    p.setBrush(QColor(250, 210, 60));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(11, 19), 1.2, 1.2);
    // The red arrow, leaving through the door to the right.
    QPainterPath arrow;
    arrow.moveTo(15, 14);
    arrow.lineTo(25, 14);
    arrow.lineTo(25, 9);
    arrow.lineTo(34, 17);
    arrow.lineTo(25, 25);
    arrow.lineTo(25, 20);
    arrow.lineTo(15, 20);
    arrow.closeSubpath();
    p.setPen(QPen(QColor(120, 0, 0), 1));
    p.setBrush(ArrowRed);
    p.drawPath(arrow);
    return pixmap;
}

QPixmap PrincipalMarkPicture()
{
    // Drawn without antialiasing, so that every pixel has one of three plain colours.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 128, 0));
    p.drawEllipse(QRect(1, 1, 14, 14));
    // A white check mark.
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPolyline(QPolygon{QPoint(4, 8), QPoint(7, 11), QPoint(12, 5)});
    return pixmap;
}

QPixmap DuplicateMarkPicture()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    // Two overlapping red sheets: a copy.
    p.setPen(QColor(128, 0, 0));
    p.setBrush(QColor(255, 160, 160));
    p.drawRect(QRect(1, 1, 9, 10));
    p.setBrush(QColor(200, 0, 0));
    p.drawRect(QRect(5, 4, 9, 10));
    p.setPen(Qt::white);
    p.drawLine(7, 7, 12, 7);
    p.drawLine(7, 9, 12, 9);
    p.drawLine(7, 11, 12, 11);
    return pixmap;
}
