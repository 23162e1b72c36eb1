/*
 * Draws the application icon at any pixel size, with every measure a fraction of the side, so each
 * size is the same picture scaled. appIcon puts seven sizes, from 16 to 256, into one QIcon.
 */
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace wn {

// A blue rounded tile with a Wi-Fi fan over a serial plug's pins: the module on a serial line.
static QPixmap drawIcon(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QPainterPath tile;
    tile.addRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.18, s * 0.18);
    QLinearGradient g(0, 0, 0, s);
    g.setColorAt(0, QColor(38, 132, 214));
    g.setColorAt(1, QColor(18, 78, 150));
    p.fillPath(tile, g);
    // The pen is at least 1 pixel wide so the arcs never get thinner than a pixel at small sizes.
    QPen pen(Qt::white, qMax(1.0, s * 0.07), Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    const QPointF c(s * 0.5, s * 0.58);
    for (int i = 1; i <= 3; ++i) {
        const qreal r = s * 0.12 * i;
        // Angles are in sixteenths of a degree: each arc spans 90° from 45°, the top quarter
        // around c, with radii 0.12, 0.24 and 0.36 of the side.
        p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(c, s * 0.05, s * 0.05);
    // Serial pins along the bottom.
    p.setBrush(QColor(255, 214, 90));
    for (int i = 0; i < 4; ++i)
        p.drawRoundedRect(QRectF(s * (0.24 + i * 0.15), s * 0.74, s * 0.08, s * 0.12), s * 0.02, s * 0.02);
    return pm;
}

QIcon appIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(drawIcon(size));
    return icon;
}

QPixmap appIconPixmap(int size)
{
    return drawIcon(size);
}

}  // namespace wn
