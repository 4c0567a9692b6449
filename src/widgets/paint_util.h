#pragma once
// Small drawing helpers shared by the chart and the bar meter (internal to widgets/).

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QSize>
#include <QString>
#include <cmath>

namespace widgets_detail {

// Halves away from zero, like the program's RoundNearest, but limited to a range the
// raster engine can still draw: a wild value gives a far-away coordinate, never an
// overflow. NaN maps to 0.
inline int RoundPixel(double x) {
    constexpr double kLimit = double(1 << 22);
    if (std::isnan(x))
        return 0;
    if (x > kLimit)
        x = kLimit;
    else if (x < -kLimit)
        x = -kLimit;
    return int(std::lround(x));
}

// Width and height of a text cell in the given font (an empty text has width 0 and the
// full line height).
inline QSize TextExtent(const QFontMetrics& fm, const QString& text) {
    return QSize(fm.horizontalAdvance(text), fm.height());
}

// Writes text with its top left corner at (x, y) on an opaque background cell.
inline void TextOut(QPainter& p, int x, int y, const QString& text, const QColor& background,
                    const QColor& foreground) {
    if (text.isEmpty())
        return;
    const QFontMetrics fm = p.fontMetrics();
    p.fillRect(QRect(x, y, fm.horizontalAdvance(text), fm.height()), background);
    p.setPen(foreground);
    p.drawText(x, y + fm.ascent(), text);
}

}  // namespace widgets_detail
