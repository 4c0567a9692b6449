/*
 * Draws the program's pictures into transparent pixmaps of the caller's size, with antialiasing.
 * The logo takes every measure from the height and the sensor dot mostly from the width. The two
 * functions share no state.
 */
#include "widgets/artwork.h"

#include <QLinearGradient>
#include <QPainter>

QPixmap DrawLogo(const QSize& size) {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal h = size.height();
    // Four tiles for the four device families, arranged as a square.
    const qreal tile = h * 0.22;
    const qreal x0 = h * 0.14, y0 = h * 0.26;
    const QColor tiles[4] = {QColor(220, 40, 40), QColor(250, 200, 0), QColor(90, 90, 90), QColor(0, 120, 200)};
    for (int i = 0; i < 4; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(tiles[i]);
        // The four tiles form a 2x2 grid (column i % 2, row i / 2) with 3 px gaps. For h = 100 the
        // tile is 22 and tile 3 starts at (39, 51).
        p.drawRoundedRect(QRectF(x0 + (i % 2) * (tile + 3), y0 + (i / 2) * (tile + 3), tile, tile), 3, 3);
    }
    // A beam leaving the tiles.
    QLinearGradient g(x0 + 2 * tile, 0, size.width(), 0);
    // The beam fades from partly opaque red to fully transparent at the right edge.
    g.setColorAt(0, QColor(220, 40, 40, 200));
    g.setColorAt(1, QColor(220, 40, 40, 0));
    p.setBrush(g);
    // cy is the middle of the gap between the tile rows: 49.5 for h = 100.
    const qreal cy = y0 + tile + 1.5;
    p.drawPolygon(QPolygonF({QPointF(x0 + 2 * tile + 6, cy - 2), QPointF(size.width() - 4, cy - 7),
                             QPointF(size.width() - 4, cy + 7), QPointF(x0 + 2 * tile + 6, cy + 2)}));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(int(h * 0.2));
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(60, 60, 60));
    p.drawText(QRectF(x0 + 2 * tile + 8, y0 - 4, size.width(), h * 0.25), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("TESSARO"));
    f.setBold(false);
    f.setPixelSize(int(h * 0.16));
    p.setFont(f);
    p.drawText(QRectF(x0 + 2 * tile + 8, cy + 6, size.width(), h * 0.22), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("one"));
    return pm;
}

QPixmap DrawSensorDot(const QSize& size) {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(2, 2, size.width() - 4, size.height() - 4);
    p.setPen(QPen(QColor(150, 150, 150), size.width() * 0.12));
    p.setBrush(QColor(230, 230, 230));
    p.drawEllipse(r.adjusted(3, 3, -3, -3));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 0, 0));
    // The red dot's diameter is 32% of the width, centred in the ring: 16 px for a width of 50.
    const qreal d = size.width() * 0.32;
    p.drawEllipse(QRectF(r.center().x() - d / 2, r.center().y() - d / 2, d, d));
    return pm;
}
