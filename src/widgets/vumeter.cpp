/*
 * A vertical bar meter. Setters store a value and repaint only when it changed. Each paint
 * recomputes the layout from the font and widget size, then draws the work area, axis, ticks,
 * scale texts, caption, markers and pointer. ValueToY maps MinValue to the bottom of the work area
 * and MaxValue to its top.
 */
#include "widgets/vumeter.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "widgets/colors.h"
#include "widgets/paint_util.h"

using widgets_detail::RoundPixel;
using widgets_detail::TextExtent;
using widgets_detail::TextOut;

TVUMeter::TVUMeter(QWidget* parent) : QWidget(parent) {
    setGeometry(10, 10, 140, 400);
}

void TVUMeter::Invalidate() { update(); }

// Shared by the four colour setters; values are 0x00BBGGRR.
void TVUMeter::SetColor(uint32_t& aField, uint32_t aValue) {
    if (aField == aValue)
        return;
    aField = aValue;
    Invalidate();
}

void TVUMeter::SetBackColor(uint32_t aValue) { SetColor(fBackColor, aValue); }
void TVUMeter::SetWorkColor(uint32_t aValue) { SetColor(fWorkColor, aValue); }
void TVUMeter::SetAxesColor(uint32_t aValue) { SetColor(fAxesColor, aValue); }
void TVUMeter::SetUnitsColor(uint32_t aValue) { SetColor(fUnitsColor, aValue); }

void TVUMeter::SetUnitCaption(const QString& aValue) {
    if (fUnitCaption == aValue)
        return;
    fUnitCaption = aValue;
    Invalidate();
}

void TVUMeter::SetScalaBigUnits(int aValue) {
    if (aValue == fScalaBigUnits)
        return;
    // The range keeps the label loop's highest index, fScalaBigUnits, below ScalaTextCount and the
    // step division above zero.
    fScalaBigUnits = std::clamp(aValue, 1, ScalaTextCount - 1);
    Invalidate();
}

void TVUMeter::SetScalaSmallUnits(int aValue) {
    if (aValue == fScalaSmallUnits)
        return;
    // 0 and 1 are accepted, but paintEvent draws small ticks only from 2 up.
    fScalaSmallUnits = std::clamp(aValue, 0, 10);
    Invalidate();
}

void TVUMeter::SetPosition(int aValue) {
    if (aValue == fPosition)
        return;
    // Upper bound first, so a reversed range ends on MinValue.
    if (aValue > MaxValue)
        aValue = MaxValue;
    if (aValue < MinValue)
        aValue = MinValue;
    fPosition = aValue;
    Invalidate();
}

void TVUMeter::CalcLayout() {
    CalcLayout(QFontMetrics(font(), this));
}

void TVUMeter::CalcLayout(const QFontMetrics& fm) {
    const QSize caption = TextExtent(fm, fUnitCaption);
    // Half the caption size is kept so the caption can be centred by subtracting it from the
    // middle of the work area.
    fUnitCaptionSize = QSize(caption.width() / 2, caption.height() / 2);
    int m = 0;
    // The widest label that is drawn sets the left edge: labels start at x 10, so a widest label
    // of 30 puts fWorkLeft at 50.
    for (int i = 0; i <= fScalaBigUnits; ++i)
        m = std::max(m, fm.horizontalAdvance(ScalaText[size_t(i)]));
    fWorkTop = 10;
    fWorkLeft = m + 20;
    fWorkRight = width() - 10;
    fWorkBottom = height() - 10;
    // Pixels per big unit. At a height of 400 the work area is 380 tall, so 10 big units give 38,
    // and 10 small units per big unit give 3.8.
    fStepBigR = double(fWorkBottom - fWorkTop) / fScalaBigUnits;
    if (fScalaSmallUnits != 0)
        fStepSmallR = fStepBigR / fScalaSmallUnits;
}

int TVUMeter::ValueToY(int aValue) const {
    // 64-bit product and difference: a 32-bit one overflows for wide scales.
    const long long span = (long long)MaxValue - MinValue;
    // The 64-bit product keeps the value before the division. With top 10, bottom 390, range
    // 0..100 and value 25, the product is 9500 and the result is 390 - 95 = 295. paintEvent calls
    // this only when MinValue differs from MaxValue, so the span is never zero here.
    const long long product = (long long)(fWorkBottom - fWorkTop) * ((long long)aValue - MinValue);
    return fWorkBottom - RoundPixel(double(product) / double(span));
}

void TVUMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    const QFontMetrics fm = p.fontMetrics();
    CalcLayout(fm);
    // With less than one pixel per big unit, nothing at all is painted, not even the background.
    if (fStepBigR < 1.0)
        return;

    const QColor back = ColorFromBGR(fBackColor);
    const QColor work = ColorFromBGR(fWorkColor);
    const QColor axes = ColorFromBGR(fAxesColor);
    const QColor text = palette().color(QPalette::WindowText);

    p.fillRect(rect(), back);
    // Scale area, outlined in the background colour.
    p.fillRect(QRect(QPoint(fWorkLeft + 1, fWorkTop + 1), QPoint(fWorkRight - 1, fWorkBottom - 1)),
               work);

    p.setPen(QPen(axes, 1, Qt::SolidLine));
    p.drawLine(fWorkLeft, fWorkTop, fWorkLeft, fWorkBottom);

    // Ticks from the bottom up while they stay inside the scale area; both steps are
    // at least a tenth of a pixel here, so the loops end.
    auto drawTicks = [&](double step, int length) {
        // The tick is drawn before the test, so the bottom tick always appears. Rounding the
        // accumulated double each step avoids drift: a step of 38 gives ticks at 390, 352, ... 10.
        double yr = fWorkBottom;
        int y = fWorkBottom;
        do {
            p.drawLine(fWorkLeft, y, fWorkLeft + length, y);
            yr -= step;
            y = RoundPixel(yr);
        } while (y >= fWorkTop);
    };
    // Small ticks come first, so the big ticks paint over them.
    if (fScalaSmallUnits >= 2) {
        p.setPen(QPen(ColorFromBGR(fUnitsColor), 1, Qt::SolidLine));
        drawTicks(fStepSmallR, 10);
    }
    QPen bigPen(axes, 2, Qt::SolidLine);
    // A flat cap keeps the 2-pixel big tick from reaching past its 20-pixel length.
    bigPen.setCapStyle(Qt::FlatCap);
    p.setPen(bigPen);
    drawTicks(fStepBigR, 20);

    {
        const int t = fm.height();
        // Each label starts half a line above its tick so the text is centred on it. ScalaText[0]
        // sits at the bottom, and the opaque background cell covers the tick under it.
        int y = fWorkBottom - t / 2;
        double yr = y;
        for (int i = 0; i <= fScalaBigUnits; ++i) {
            TextOut(p, 10, y, ScalaText[size_t(i)], back, text);
            yr -= fStepBigR;
            y = RoundPixel(yr);
        }
    }

    if (!fUnitCaption.isEmpty())
        TextOut(p, fWorkLeft + (fWorkRight - fWorkLeft) / 2 - fUnitCaptionSize.width(),
                fWorkTop + (fWorkBottom - fWorkTop) / 2 - fUnitCaptionSize.height(), fUnitCaption,
                work, text);

    // This also keeps ValueToY from dividing by a zero span.
    if (MinValue == MaxValue)
        return;  // no markers and no pointer on an empty scale

    for (const TMarker& marker : Marker) {
        if (!marker.Visible)
            continue;
        // The marker is a two-row line from 10 px right of the axis to just before its caption.
        // The caption ends 10 px inside fWorkRight and is centred vertically on the line.
        const int y = ValueToY(marker.Position);
        const QSize size = TextExtent(fm, marker.Caption);
        const int w = size.width() + 10;
        p.setPen(QPen(ColorFromBGR(marker.Color), 1, Qt::SolidLine));
        p.drawLine(fWorkLeft + 10, y, fWorkRight - w - 10, y);
        p.drawLine(fWorkLeft + 11, y - 1, fWorkRight - w - 10, y - 1);
        TextOut(p, fWorkRight - w, y - size.height() / 2, marker.Caption, work, text);
    }

    // Pointer: a bar pointing left, blue on and above its centre row, grey below.
    const int y = ValueToY(fPosition);
    const int xEnd = fWorkRight - 10;
    p.setPen(QPen(ColorFromBGR(fPointerColor1), 1, Qt::SolidLine));
    p.drawLine(fWorkLeft + 10, y, xEnd, y);
    p.drawLine(fWorkLeft + 11, y - 1, xEnd, y - 1);
    p.drawLine(fWorkLeft + 12, y - 2, xEnd, y - 2);
    p.setPen(QPen(ColorFromBGR(fPointerColor2), 1, Qt::SolidLine));
    p.drawLine(fWorkLeft + 11, y + 1, xEnd, y + 1);
    p.drawLine(fWorkLeft + 12, y + 2, xEnd, y + 2);
}
