/*
 * Draws the explanatory pixmaps of the laser sensor pages with QPainter on transparent,
 * antialiased canvases: the sensor and its beam, a switching window with hysteresis bands, the 4
 * to 20 mA analogue ramp, and a trigger pulse with one edge marked. Every picture places its
 * shapes at fractions of the requested width and height, so one drawing serves any size. Only the
 * pen widths, arrowheads and a few pixel offsets stay fixed. The shared colours and the arrow
 * helper keep the pictures alike, and each drawing ends the painter that Canvas began before it
 * returns the pixmap.
 */
#include "families/opt/opt_artwork.h"

#include <QPainter>
#include <QPainterPath>

namespace {
const QColor kBody(70, 70, 75);
const QColor kBeam(220, 30, 30);
const QColor kAxis(40, 40, 40);
const QColor kWindow(250, 200, 0);

// Leaves the painter active on the new pixmap; every caller draws through it and must call p.end()
// before returning the picture.
QPixmap Canvas(const QSize& size, QPainter& p) {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    p.begin(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    return pm;
}

void Arrow(QPainter& p, QPointF a, QPointF b) {
    p.drawLine(a, b);
    // Unit direction from a to b. The max with 1 keeps a zero-length arrow from dividing by zero;
    // such an arrow gets a zero direction and a collapsed head.
    const QPointF d = (b - a) / std::max(1.0, std::hypot(b.x() - a.x(), b.y() - a.y()));
    const QPointF n(-d.y(), d.x());
    // The arrowhead is a triangle whose base lies 7 px back along the shaft and 3.5 px to each
    // side. The head is 7 px long and 7 px wide whatever the arrow's length.
    p.drawPolygon(QPolygonF({b, b - d * 7 + n * 3.5, b - d * 7 - n * 3.5}));
}
}  // namespace

QPixmap DrawOPTSensor(const QSize& size) {
    QPainter p;
    QPixmap pm = Canvas(size, p);
    const qreal w = size.width(), h = size.height();
    p.setPen(Qt::NoPen);
    p.setBrush(kBody);
    // The body fills 4% to 24% of the width and is centred vertically from 30% to 70% of the
    // height. The dark lens disc sits on its right edge.
    p.drawRoundedRect(QRectF(w * 0.04, h * 0.3, w * 0.2, h * 0.4), 4, 4);
    p.setBrush(QColor(20, 20, 20));
    p.drawEllipse(QPointF(w * 0.24, h * 0.5), h * 0.07, h * 0.07);
    p.setPen(QPen(kBeam, 2));
    // The beam runs from just right of the lens to the target plate at 80% of the width.
    p.drawLine(QPointF(w * 0.26, h * 0.5), QPointF(w * 0.8, h * 0.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(160, 160, 160));
    p.drawRect(QRectF(w * 0.8, h * 0.15, w * 0.08, h * 0.7));
    p.setPen(QPen(kAxis, 1));
    p.setBrush(kAxis);
    // The distance arrow spans the beam's length below it, and the "mm" caption is centred in the
    // strip beneath.
    Arrow(p, QPointF(w * 0.26, h * 0.85), QPointF(w * 0.79, h * 0.85));
    p.drawText(QRectF(w * 0.26, h * 0.86, w * 0.54, h * 0.14), Qt::AlignCenter, QStringLiteral("mm"));
    p.end();
    return pm;
}

QPixmap DrawOPTWindow(const QSize& size) {
    QPainter p;
    QPixmap pm = Canvas(size, p);
    const qreal w = size.width(), h = size.height();
    const qreal x0 = w * 0.05, x1 = w * 0.95, base = h * 0.78, top = h * 0.3;
    // The switching points sit at 30% and 70% of the width. Each hysteresis band is 5% of the
    // width wide (hy is a horizontal size even though it is named like a y value). For a 220 px
    // picture, the window runs from 66 to 154 px and each band is 11 px wide.
    const qreal s = w * 0.3, e = w * 0.7, hy = w * 0.05;
    // The window between the switching points and the hysteresis bands at its edges.
    p.setPen(Qt::NoPen);
    p.setBrush(kWindow);
    p.drawRect(QRectF(s, top, e - s, base - top));
    // An alpha of 90 makes the bands a translucent version of the window colour, so they read as
    // margins rather than as part of the window.
    p.setBrush(QColor(250, 200, 0, 90));
    p.drawRect(QRectF(s - hy, top, hy, base - top));
    p.drawRect(QRectF(e, top, hy, base - top));
    p.setPen(QPen(kAxis, 1.5));
    p.setBrush(kAxis);
    Arrow(p, QPointF(x0, base), QPointF(x1, base));
    p.setPen(QPen(kBeam, 2));
    // The output curve lies 2 px above the axis outside the window, jumps to the top between the
    // switching points, and stops 8 px short of the arrow tip so it does not cover the head.
    p.drawPolyline(QPolygonF({QPointF(x0, base - 2), QPointF(s, base - 2), QPointF(s, top), QPointF(e, top),
                              QPointF(e, base - 2), QPointF(x1 - 8, base - 2)}));
    // Small ticks under the switching points.
    p.setPen(QPen(kAxis, 1.5));
    p.drawLine(QPointF(s, base), QPointF(s, base + 8));
    p.drawLine(QPointF(e, base), QPointF(e, base + 8));
    p.end();
    return pm;
}

QPixmap DrawOPTAnalog(const QSize& size) {
    QPainter p;
    QPixmap pm = Canvas(size, p);
    const qreal w = size.width(), h = size.height();
    // The origin sits at 20% of the width and 85% of the height; the left 20% is kept free for the
    // mA captions.
    const qreal x0 = w * 0.2, x1 = w * 0.95, y0 = h * 0.85, y1 = h * 0.08;
    p.setPen(QPen(kAxis, 1.5));
    p.setBrush(kAxis);
    Arrow(p, QPointF(x0, y0), QPointF(x1, y0));
    Arrow(p, QPointF(x0, y0), QPointF(x0, y1));
    // The ramp stays at 4 mA up to 35% of the width, climbs to 20 mA at 80%, and stays there.
    // Dashed lines drop from both corners to the distance axis.
    const qreal a = w * 0.35, b = w * 0.8, lo = h * 0.7, hi = h * 0.2;
    p.setPen(QPen(kBeam, 2.5));
    p.drawPolyline(QPolygonF({QPointF(x0, lo), QPointF(a, lo), QPointF(b, hi), QPointF(x1 - 10, hi)}));
    p.setPen(QPen(kAxis, 1, Qt::DashLine));
    p.drawLine(QPointF(a, lo), QPointF(a, y0));
    p.drawLine(QPointF(b, hi), QPointF(b, y0));
    QFont f = p.font();
    // The captions are 8% of the picture height: the 170 px picture on the analogue page gets 13
    // px text.
    f.setPixelSize(int(h * 0.08));
    p.setFont(f);
    p.setPen(kAxis);
    // Each current caption is right-aligned in the margin left of the vertical axis and centred on
    // its level within a 20 px band.
    p.drawText(QRectF(0, lo - 10, x0 - 3, 20), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("4 mA"));
    p.drawText(QRectF(0, hi - 10, x0 - 3, 20), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("20 mA"));
    p.drawText(QRectF(x1 - 40, y0 + 2, 40, h * 0.14), Qt::AlignRight, QStringLiteral("mm"));
    p.end();
    return pm;
}

QPixmap DrawOPTEdge(const QSize& size, bool rising) {
    QPainter p;
    QPixmap pm = Canvas(size, p);
    const qreal w = size.width(), h = size.height();
    const qreal lo = h * 0.8, hi = h * 0.2, a = w * 0.35, b = w * 0.65;
    p.setPen(QPen(kAxis, 2));
    p.drawPolyline(QPolygonF({QPointF(2, lo), QPointF(a, lo), QPointF(a, hi), QPointF(b, hi), QPointF(b, lo),
                              QPointF(w - 2, lo)}));
    p.setPen(QPen(kBeam, 3));
    p.setBrush(kBeam);
    // The rising picture marks the left edge of the pulse and the falling picture the right edge.
    // The arrow beside the marked edge stands 8 px outside the pulse and points up for rising and
    // down for falling.
    const qreal x = rising ? a : b;
    p.drawLine(QPointF(x, lo), QPointF(x, hi));
    Arrow(p, rising ? QPointF(x - 8, lo - 4) : QPointF(x + 8, hi + 4), rising ? QPointF(x - 8, hi + 6) : QPointF(x + 8, lo - 6));
    p.end();
    return pm;
}
