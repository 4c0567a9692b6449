/*
 * Paints the two sensor diagrams into transparent pixmaps of the size the caller asks for. Canvas
 * prepares the pixmap and opens the painter on it. Sensor draws the housing and returns the lens
 * point where Beam starts. Plate draws a target with its caption, and Arrow draws a shaft with a
 * filled head. Plates, window and scale take their places as fractions of the width and height,
 * while the sensor keeps fixed x coordinates, and each drawer ends the painter before returning
 * its pixmap.
 */
#include "families/spot/spot_artwork.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {
const QColor kBody(70, 70, 75);
const QColor kLens(20, 20, 20);
const QColor kBeam(200, 40, 40);
const QColor kPlate(150, 150, 155);
const QColor kWindow(250, 200, 0, 110);
const QColor kText(40, 40, 40);
const QColor kHyst(220, 0, 0);

// Leaves the painter active on the pixmap; both drawers call p.end() after drawing and before
// returning it.
QPixmap Canvas(const QSize& size, QPainter& p) {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    p.begin(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    return pm;
}

void Arrow(QPainter& p, QPointF a, QPointF b) {
    p.drawLine(a, b);
    // Unit direction from a to b. The divisor is at least 1, so a zero-length arrow divides by
    // nothing smaller; a=(0,0), b=(3,4) gives d=(0.6,0.8).
    const QPointF d = (b - a) / std::max(1.0, std::hypot(b.x() - a.x(), b.y() - a.y()));
    // n is d turned by 90 degrees and gives the sideways direction of the head.
    const QPointF n(-d.y(), d.x());
    p.setBrush(p.pen().color());
    // Head with its tip at b, its base 8 px back along the shaft and 4 px to each side; the brush
    // stays set to the pen colour afterwards.
    p.drawPolygon(QPolygonF({b, b - d * 8 + n * 4, b - d * 8 - n * 4}));
}

// The sensor housing with its lens at the right edge; returns the beam's start.
QPointF Sensor(QPainter& p, qreal h) {
    p.setPen(Qt::NoPen);
    p.setBrush(kBody);
    // The housing spans 22% to 64% of the height, so the lens centre at 43% sits at its middle.
    p.drawRoundedRect(QRectF(10, h * 0.22, 80, h * 0.42), 5, 5);
    p.setBrush(kLens);
    p.drawEllipse(QPointF(90, h * 0.43), 7, 7);
    // The lens centre at x 90 plus its 7 px radius, so the beam leaves from the lens rim.
    return QPointF(97, h * 0.43);
}

void Beam(QPainter& p, QPointF from, qreal toX) {
    QLinearGradient g(from, QPointF(toX, from.y()));
    g.setColorAt(0, QColor(220, 40, 40, 200));
    g.setColorAt(1, QColor(220, 40, 40, 60));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // A wedge 6 px tall at the lens that widens to 28 px at toX, fading along its length.
    p.drawPolygon(QPolygonF({from + QPointF(0, -3), QPointF(toX, from.y() - 14), QPointF(toX, from.y() + 14),
                             from + QPointF(0, 3)}));
}

void Plate(QPainter& p, qreal x, qreal h, const QString& caption) {
    p.setPen(Qt::NoPen);
    p.setBrush(kPlate);
    // A 10 px bar centred on x, spanning 12% to 74% of the height, the same band the window
    // rectangles fill; the caption sits just below it.
    p.drawRect(QRectF(x - 5, h * 0.12, 10, h * 0.62));
    p.setPen(kText);
    p.drawText(QRectF(x - 60, h * 0.76, 120, 18), Qt::AlignCenter, caption);
}
}  // namespace

QPixmap DrawSPOTSwitchWindow(const QSize& size) {
    QPainter p;
    QPixmap pm = Canvas(size, p);
    const qreal w = size.width(), h = size.height();
    const QPointF from = Sensor(p, h);
    // For a width of 720: ON at 302.4, OFF at 518.4, and each hysteresis arrow 28.8 px long.
    const qreal on = w * 0.42, off = w * 0.72, hy = w * 0.04;
    // Switching window between the two plates.
    p.setPen(Qt::NoPen);
    p.setBrush(kWindow);
    p.drawRect(QRectF(on, h * 0.12, off - on, h * 0.62));
    // The beam goes over the window and under the plates, so the plates stay solid on top of it.
    Beam(p, from, w - 20);
    Plate(p, on, h, QStringLiteral("ON"));
    Plate(p, off, h, QStringLiteral("OFF"));
    // Hysteresis at both edges of the window.
    p.setPen(QPen(kHyst, 2));
    for (qreal x : {on, off}) {
        // From each edge, one arrow points left and one points right, above the plates.
        Arrow(p, QPointF(x, h * 0.08), QPointF(x - hy, h * 0.08));
        Arrow(p, QPointF(x, h * 0.08), QPointF(x + hy, h * 0.08));
    }
    // Distance scale from the sensor.
    p.setPen(QPen(kText, 1));
    Arrow(p, QPointF(from.x(), h * 0.93), QPointF(w - 20, h * 0.93));
    p.drawText(QRectF(w - 70, h * 0.80, 50, 16), Qt::AlignRight, QStringLiteral("mm"));
    p.end();
    return pm;
}

QPixmap DrawSPOTAnalogRange(const QSize& size) {
    QPainter p;
    QPixmap pm = Canvas(size, p);
    const qreal w = size.width(), h = size.height();
    const QPointF from = Sensor(p, h);
    // The fill grows more opaque from the 0/4 mA end towards the 20 mA end.
    const qreal lo = w * 0.38, hi = w * 0.78;
    p.setPen(Qt::NoPen);
    QLinearGradient g(QPointF(lo, 0), QPointF(hi, 0));
    g.setColorAt(0, QColor(250, 200, 0, 40));
    g.setColorAt(1, QColor(250, 200, 0, 170));
    p.setBrush(g);
    p.drawRect(QRectF(lo, h * 0.12, hi - lo, h * 0.62));
    Beam(p, from, w - 20);
    Plate(p, lo, h, QStringLiteral("0/4 mA"));
    Plate(p, hi, h, QStringLiteral("20 mA"));
    p.setPen(QPen(kText, 1));
    Arrow(p, QPointF(from.x(), h * 0.93), QPointF(w - 20, h * 0.93));
    p.drawText(QRectF(w - 70, h * 0.80, 50, 16), Qt::AlignRight, QStringLiteral("mm"));
    p.end();
    return pm;
}
