/*
 * A QLabel that picks its drawing font on every paint from the current contents width. The font
 * steps down one pixel at a time from the font's pixel size to fSmallest, and the text is elided
 * only at that smallest size. minimumSizeHint lets the layout shrink the label to a few
 * characters.
 */
#include "widgets/fit_label.h"

#include <QFontMetrics>
#include <QPainter>

TFitLabel::TFitLabel(const QString& text, int smallestPixelSize, QWidget* parent)
    : QLabel(text, parent), fSmallest(smallestPixelSize) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize TFitLabel::minimumSizeHint() const {
    QFont f = font();
    f.setPixelSize(fSmallest);
    const QMargins m = contentsMargins();
    // The width is four "M" at the smallest size plus the horizontal margins; the height stays
    // QLabel's own.
    return QSize(QFontMetrics(f).horizontalAdvance(QStringLiteral("MMMM")) + m.left() + m.right(),
                 QLabel::minimumSizeHint().height());
}

QFont TFitLabel::ShownFont() const {
    QFont f = font();
    const int width = contentsRect().width();
    // A font set in points reports a pixel size of -1, so the search then starts at fSmallest.
    int size = qMax(f.pixelSize(), fSmallest);
    f.setPixelSize(size);
    while (size > fSmallest && QFontMetrics(f).horizontalAdvance(text()) > width) f.setPixelSize(--size);
    return f;
}

QString TFitLabel::ShownText() const {
    // The same font as the one drawn, so eliding happens only when even fSmallest is too wide.
    return QFontMetrics(ShownFont()).elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void TFitLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(ShownFont());
    p.setPen(palette().color(foregroundRole()));
    // Only the plain text is drawn here, not QLabel's own rendering.
    p.drawText(contentsRect(), int(alignment()), ShownText());
}
