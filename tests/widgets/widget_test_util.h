#pragma once
// Helpers for the widget tests: render into an image and look at pixels.

#include <QColor>
#include <QImage>
#include <QWidget>
#include <vector>

#include "widgets/colors.h"

// Renders the widget alone (no window background) into an image pre-filled with fill.
inline QImage RenderWidget(QWidget& widget, QColor fill = QColor(1, 2, 3)) {
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(fill);
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

inline bool PixelIs(const QImage& image, int x, int y, uint32_t bgr) {
    return image.valid(x, y) && QColor(image.pixel(x, y)) == ColorFromBGR(bgr);
}

// Rows of column x that show the colour.
inline std::vector<int> RowsWithColor(const QImage& image, int x, uint32_t bgr) {
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        if (PixelIs(image, x, y, bgr))
            rows.push_back(y);
    return rows;
}

inline int CountColor(const QImage& image, uint32_t bgr) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += PixelIs(image, x, y, bgr) ? 1 : 0;
    return n;
}
