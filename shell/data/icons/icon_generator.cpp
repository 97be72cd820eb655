// Draws the program icon at every size the desktop's icon theme asks for: a brushed-metal
// tile with a blue "Q", drawn for each size (not scaled down from one picture) so that the
// small ones stay sharp. The PNGs beside this file are its output and are committed.
//   icon_generator <folder>   writes <folder>/<size>.png for every size

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>

namespace {

QImage drawIcon(int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    // Small sizes get a little less margin, so the tile fills its pixels.
    const double margin = size <= 24 ? 0.5 : s * 0.06;
    const QRectF tile(margin, margin, s - 2 * margin, s - 2 * margin);
    const double radius = tile.width() * 0.2;

    QLinearGradient metal(tile.topLeft(), tile.bottomLeft());
    metal.setColorAt(0.0, QColor(252, 252, 253));
    metal.setColorAt(0.45, QColor(214, 219, 226));
    metal.setColorAt(0.55, QColor(200, 204, 210));
    metal.setColorAt(1.0, QColor(170, 178, 190));
    p.setPen(QPen(QColor(110, 116, 126), std::max(1.0, s / 48)));
    p.setBrush(metal);
    p.drawRoundedRect(tile, radius, radius);

    // The letter: a ring and a tail, in the kit's selection blue.
    const QPointF c = tile.center() - QPointF(0, s * 0.02);
    const double r = tile.width() * 0.27;
    const double stroke = std::max(2.0, tile.width() * 0.13);
    QRadialGradient blue(c - QPointF(r * 0.4, r * 0.6), r * 2.2);
    blue.setColorAt(0.0, QColor(124, 156, 196));
    blue.setColorAt(1.0, QColor(52, 82, 124));
    QPen ring(QBrush(blue), stroke, Qt::SolidLine, Qt::RoundCap);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);
    const double a = M_PI / 4;
    p.drawLine(c + QPointF(r * 0.35 * std::cos(a), r * 0.35 * std::sin(a)),
               c + QPointF(r * 1.45 * std::cos(a), r * 1.45 * std::sin(a)));
    p.end();
    return img;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: icon_generator <folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString file = dir.filePath(QStringLiteral("%1.png").arg(size));
        if (!drawIcon(size).save(file)) {
            std::fprintf(stderr, "icon_generator: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
