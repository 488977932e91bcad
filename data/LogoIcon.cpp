// Draws the desktop icon of the program at each size a menu or a panel asks for: the host
// product's logo of the title bar (KepoLogoPicture), an orange rounded tile with a white "K"
// and a navy dot, drawn as vectors on the logo's 32 × 33 grid so that every size is sharp.
//
//   logo-icon DIR SIZE...    writes DIR/<SIZE>x<SIZE>/apps/unificacao.png for each SIZE

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdio>

namespace {

const QColor Navy(0, 0, 128);
const QColor Orange(255, 129, 0);

/// The logo on its 32 × 33 design grid (the title bar's picture, stroke for stroke).
void drawLogo(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(Orange);
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 30), 6, 6);
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawLine(QPointF(10, 7), QPointF(10, 26));
    p.drawPolyline(QPolygonF{QPointF(23, 7), QPointF(12, 16.5), QPointF(23, 26)});
    p.setPen(Qt::NoPen);
    p.setBrush(Navy);
    p.drawEllipse(QPointF(24, 16.5), 2.5, 2.5);
}

/// A square icon holding the logo at full height, centred.
QImage iconOfSize(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const double scale = size / 33.0;
    p.translate((size - 32 * scale) / 2, 0);
    p.scale(scale, scale);
    drawLogo(p);
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fputs("uso: logo-icon DIR SIZE...\n", stderr);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || size < 1) {
            std::fprintf(stderr, "logo-icon: not a size: %s\n", argv[i]);
            return 2;
        }
        const QString apps = QStringLiteral("%1x%1/apps").arg(size);
        const QString file = dir.filePath(apps + QStringLiteral("/unificacao.png"));
        if (!dir.mkpath(apps) || !iconOfSize(size).save(file, "PNG")) {
            std::fprintf(stderr, "logo-icon: cannot write %s\n", file.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
