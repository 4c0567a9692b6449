#include "widgets/chart.h"

#include <QFontMetrics>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>

#include "widgets/colors.h"
#include "widgets/paint_util.h"

using widgets_detail::RoundPixel;
using widgets_detail::TextExtent;
using widgets_detail::TextOut;

namespace {
const QColor kZeroLineColor(0, 128, 0);
const QColor kGridColor(192, 192, 192);
constexpr int kSignificantDigits = 7;
constexpr int kMaxDecimals = 18;

// Fewest decimals at which the grid step and the first label are exact; a step that is
// exact at none (a span divided into 11) gets two significant digits.
int DecimalsForStep(double step, double first) {
    if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(first))
        return 0;
    auto exact = [](double v) { return std::fabs(v - std::round(v)) <= 1e-6 * std::max(1.0, std::fabs(v)); };
    double scale = 1.0;
    for (int d = 0; d <= 6; ++d, scale *= 10.0)
        if (exact(step * scale) && exact(first * scale))
            return d;
    return std::clamp(int(std::ceil(-std::log10(step))) + 1, 0, 6);
}
}  // namespace

TChart::TChart(QWidget* parent) : QWidget(parent) {
    setGeometry(10, 20, 300, 300);
    // The paint fills every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TChart::Invalidate() { update(); }

void TChart::SetColor(uint32_t& aField, uint32_t aValue) {
    if (aField == aValue)
        return;
    aField = aValue;
    Invalidate();
}

void TChart::SetBackColor(uint32_t aValue) { SetColor(fBackColor, aValue); }
void TChart::SetWorkColor(uint32_t aValue) { SetColor(fWorkColor, aValue); }
void TChart::SetAxesColor(uint32_t aValue) { SetColor(fAxesColor, aValue); }
void TChart::SetUnitsColor(uint32_t aValue) { SetColor(fUnitsColor, aValue); }
void TChart::SetDataColor(uint32_t aValue) { SetColor(fDataColor, aValue); }

void TChart::SetXCaption(const QString& aValue) {
    if (fXCaption == aValue)
        return;
    fXCaption = aValue;
    Invalidate();
}

void TChart::SetYCaption(const QString& aValue) {
    if (fYCaption == aValue)
        return;
    fYCaption = aValue;
    Invalidate();
}

void TChart::SetXUnitsCount(int aValue) {
    if (aValue == fXUnitsCount)
        return;
    fXUnitsCount = std::max(1, aValue);
    Invalidate();
}

void TChart::SetYUnitsCount(int aValue) {
    if (aValue == fYUnitsCount)
        return;
    fYUnitsCount = std::max(1, aValue);
    Invalidate();
}

void TChart::SetScaleAuto(bool aValue) {
    fScaleAuto = aValue;
    Invalidate();
}

void TChart::SetDataSize(int aValue) {
    fDataSize = std::max(0, aValue);
    fDataArray.assign(size_t(fDataSize), 0.0);
    ClearData();
}

void TChart::SetDataCount(int aValue) {
    // A negative count would make the paint read entry 0 of an empty buffer.
    fDataCount = std::clamp(aValue, 0, fDataSize);
    Invalidate();
}

double TChart::Data(int aIndex) const {
    if (aIndex < 0 || aIndex >= fDataCount)
        return 0.0;
    return fDataArray[size_t(aIndex)];
}

void TChart::AddData(double aData) {
    if (fDataSize == 0)
        return;
    if (fDataCount >= fDataSize) {
        // Full: shift left and recompute the extremes over what stays, so a peak leaves
        // the scale together with its value.
        fDataMaxR = 0.0;
        fDataMinR = 0.0;
        for (int i = 0; i <= fDataSize - 2; ++i) {
            const double v = fDataArray[size_t(i) + 1];
            fDataArray[size_t(i)] = v;
            if (v > fDataMaxR)
                fDataMaxR = v;
            if (v < fDataMinR)
                fDataMinR = v;
        }
        fDataCount = fDataSize - 1;
    }
    fDataArray[size_t(fDataCount)] = aData;
    ++fDataCount;
    if (aData > fDataMaxR)
        fDataMaxR = aData;
    if (aData < fDataMinR)
        fDataMinR = aData;
    Invalidate();
}

void TChart::ClearData() {
    std::fill(fDataArray.begin(), fDataArray.end(), 0.0);
    fDataCount = 0;
    fDataMaxR = 0.0;
    fDataMinR = 0.0;
    Invalidate();
}

double TChart::NiceScale(double& v) {
    const double a = std::fabs(v);
    // Infinite or NaN ends are treated like 0: no nice value exists for them.
    if (a == 0.0 || !std::isfinite(a))
        return 0.0;
    // std::round halves away from zero.
    const QString s = QString::number(std::round(a), 'f', 0);
    const int len = int(s.size());
    YPostComma = len == 1 ? 2 : (len == 2 ? 1 : 0);
    const int d = s.at(0).digitValue();
    const int m = d <= 1 ? 1 : d <= 3 ? 2 : d <= 6 ? 5 : 10;
    double u;
    if (len == 1)
        u = m * 0.1;
    else if (len <= 10)
        u = m * std::pow(10.0, len - 2);
    else
        u = 1.0;
    if (d == 0)
        u /= 10.0;
    double k = std::round(a / u) + 1.0;
    if (std::fmod(k, 2.0) != 0.0)
        k += 1.0;
    v = std::copysign(k * u, v);
    return std::round(k / 10.0) * u;
}

int TChart::LabelDecimals() const { return std::clamp(std::max(YPostComma, fStepDecimals), 0, kMaxDecimals); }

QString TChart::FormatValue(double aValue) const {
    const QLocale loc = locale();
    const int decimals = LabelDecimals();
    if (!std::isfinite(aValue))
        return loc.toString(aValue);
    if (aValue != 0.0) {
        // Integer digits after rounding to the significant digits.
        const QString sci = QString::number(std::fabs(aValue), 'e', kSignificantDigits - 1);
        const int intDigits = sci.mid(sci.indexOf(QLatin1Char('e')) + 1).toInt() + 1;
        if (intDigits > kSignificantDigits)
            return loc.toString(aValue, 'E', kSignificantDigits - 1);
        // Digits beyond the precision are shown as zeros.
        const int rounded = std::min(decimals, kSignificantDigits - intDigits);
        if (std::fabs(aValue) >= 0.5 * std::pow(10.0, -rounded)) {
            QString text = loc.toString(aValue, 'f', rounded);
            if (rounded < decimals) {
                if (rounded == 0)
                    text += loc.decimalPoint();
                text += QString(decimals - rounded, loc.zeroDigit().at(0));
            }
            return text;
        }
        // Rounds to zero: no "-0".
    }
    return loc.toString(0.0, 'f', decimals);
}

void TChart::CalcLayout() {
    CalcLayout(QFontMetrics(font(), this));
}

void TChart::CalcLayout(const QFontMetrics& fm) {
    if (fScaleAuto) {
        ScaleMax = fDataMaxR;
        const double tMax = NiceScale(ScaleMax);
        ScaleMin = fDataMinR;
        const double tMin = NiceScale(ScaleMin);
        fScaleGesamt = ScaleMax - ScaleMin;
        double t;
        if (ScaleMax == 0.0)
            t = tMin;
        else if (ScaleMin != 0.0)
            t = NiceScale(fScaleGesamt);  // also rounds the span outward
        else
            t = tMax;
        fYUnitsCount = t != 0.0 ? std::max(1, RoundPixel(fScaleGesamt / t)) : 1;
    } else {
        fScaleGesamt = ScaleMax - ScaleMin;
    }
    fYUnitsStepsR = fScaleGesamt / fYUnitsCount;
    fStepDecimals = DecimalsForStep(fYUnitsStepsR, ScaleMin);

    fXCaptionSize = TextExtent(fm, fXCaption);
    fYCaptionSize = TextExtent(fm, fYCaption);
    // The widest label, minus sign included.
    fYValueSize = TextExtent(
        fm, FormatValue(std::fabs(ScaleMin) >= std::fabs(ScaleMax) ? ScaleMin : -ScaleMax));

    fWorkTop = fYValueSize.height();
    fWorkLeft = fYCaptionSize.width() + fYValueSize.width() + 30;
    fWorkWidth = width() - fWorkLeft;
    fWorkHeight = height() - fWorkTop - fXCaptionSize.height() - 10;
    fWorkRight = width();
    fWorkBottom = fWorkTop + fWorkHeight - 1;
    fXStepR = fXUnitsCount != 0 ? double(fWorkWidth) / fXUnitsCount : 1.0;
    fYStepR = fYUnitsCount != 0 ? double(fWorkHeight) / fYUnitsCount : 1.0;
}

int TChart::ValueToY(double x) const {
    if (fScaleGesamt == 0.0)
        return fWorkBottom;
    return fWorkBottom - RoundPixel(fWorkHeight * ((x - ScaleMin) * ScaleFactor) / fScaleGesamt);
}

std::vector<TChart::TGridLabel> TChart::GridLabels() const {
    std::vector<TGridLabel> labels;
    labels.push_back({fWorkBottom, ScaleMin, false});
    if (fYUnitsStepsR == 0.0)
        return labels;
    // Normally the loop ends after YUnitsCount + 1 rounds. The bound keeps a step that
    // vanishes against a huge ScaleMin, or a NaN limit, from looping forever.
    const long long maxRounds = (long long)fYUnitsCount + 2;
    double yr = fWorkBottom - fYStepR;
    double show = ScaleMin + fYUnitsStepsR;
    long long rounds = 0;
    do {
        labels.push_back({RoundPixel(yr), show, true});
        yr -= fYStepR;
        show += fYUnitsStepsR;
    } while (!(show > ScaleMax) && ++rounds < maxRounds);
    if (RoundPixel(yr) >= fWorkTop - 1)
        labels.push_back({RoundPixel(yr), show, false});
    return labels;
}

std::vector<TChart::TMarkerLabel> TChart::MarkerLabels() const {
    return MarkerLabels(QFontMetrics(font(), this));
}

std::vector<TChart::TMarkerLabel> TChart::MarkerLabels(const QFontMetrics& fm) const {
    std::vector<TMarkerLabel> labels;
    for (int i = 0; i < MarkerCount; ++i) {
        const TMarker& marker = Marker[size_t(i)];
        if (!marker.Visible)
            continue;
        const int y = ValueToY(marker.Position);
        if (y < fWorkTop || y > fWorkBottom)
            continue;
        const QSize size = TextExtent(fm, marker.Caption);
        const int w = size.width() + 10;
        labels.push_back({i, y, QRect(QPoint(fWorkRight - w, y - size.height() / 2), size)});
    }
    // Captions that would overlap form a stack centred on where they would be, in the order
    // of their lines; stacks that then touch merge; a stack stays inside the control.
    std::stable_sort(labels.begin(), labels.end(),
                     [](const TMarkerLabel& a, const TMarkerLabel& b) { return a.Cell.top() < b.Cell.top(); });
    struct TStack {
        size_t first, count;
        int top, height;
        double wantedTop;  // mean of the wanted tops, less each caption's offset in the stack
    };
    std::vector<TStack> stacks;
    const int limit = height();
    auto place = [limit](TStack& st) {
        st.top = int(std::lround(st.wantedTop));
        st.top = std::max(0, std::min(st.top, limit - st.height));
    };
    for (size_t k = 0; k < labels.size(); ++k) {
        TStack st{k, 1, labels[k].Cell.top(), labels[k].Cell.height(), double(labels[k].Cell.top())};
        place(st);
        stacks.push_back(st);
        while (stacks.size() > 1) {
            TStack& a = stacks[stacks.size() - 2];
            const TStack& b = stacks.back();
            if (a.top + a.height <= b.top)
                break;
            // Merged: the wanted top is the mean over all captions of (wanted - offset).
            double sum = a.wantedTop * double(a.count);
            int offset = a.height;
            for (size_t i = b.first; i < b.first + b.count; ++i) {
                sum += labels[i].Cell.top() - offset;
                offset += labels[i].Cell.height();
            }
            a.count += b.count;
            a.height = offset;
            a.wantedTop = sum / double(a.count);
            place(a);
            stacks.pop_back();
        }
    }
    for (const TStack& st : stacks) {
        int top = st.top;
        for (size_t i = st.first; i < st.first + st.count; ++i) {
            labels[i].Cell.moveTop(top);
            top += labels[i].Cell.height();
        }
    }
    return labels;
}

void TChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    const QFontMetrics fm = p.fontMetrics();
    CalcLayout(fm);

    const QColor back = ColorFromBGR(fBackColor);
    const QColor axes = ColorFromBGR(fAxesColor);
    const QColor text = palette().color(QPalette::WindowText);

    p.fillRect(rect(), back);
    p.fillRect(QRect(QPoint(fWorkLeft, fWorkTop), QPoint(fWorkRight, fWorkBottom)),
               ColorFromBGR(fWorkColor));

    // Zero line, wherever it falls.
    p.setPen(QPen(kZeroLineColor, 1, Qt::DotLine));
    const int y0 = ValueToY(0.0);
    p.drawLine(fWorkLeft, y0, fWorkRight, y0);

    p.setPen(QPen(axes, 1, Qt::SolidLine));
    p.drawLine(fWorkLeft, fWorkBottom, fWorkRight, fWorkBottom);

    // X ticks; the first one is always drawn. The round bound only matters for a work
    // area of no width (step 0), where the ticks would never pass the right edge.
    p.setPen(QPen(ColorFromBGR(fUnitsColor), 1, Qt::SolidLine));
    {
        double xr = fWorkLeft + fXStepR;
        int x = RoundPixel(xr);
        const long long maxRounds = (long long)fXUnitsCount + 1;
        for (long long rounds = 0;; ++rounds) {
            p.drawLine(x, fWorkBottom, x, fWorkBottom - 10);
            xr += fXStepR;
            x = RoundPixel(xr);
            if (x > fWorkRight || !(fXStepR > 0.0) || rounds >= maxRounds)
                break;
        }
    }

    p.setPen(QPen(axes, 1, Qt::SolidLine));
    p.drawLine(fWorkLeft, fWorkBottom, fWorkLeft, fWorkTop);

    // Dotted grid with labels in a column between the Y caption and the work area.
    const int lx = fYCaptionSize.width() + 20;
    const int h = fYCaptionSize.height() / 2;
    const QPen gridPen(kGridColor, 1, Qt::DotLine);
    // A label is never cut: near the top or bottom edge it stays inside the control.
    const int lastLabelTop = std::max(0, height() - fm.height());
    for (const TGridLabel& label : GridLabels()) {
        if (label.Line) {
            p.setPen(gridPen);
            p.drawLine(fWorkLeft + 1, label.Row, fWorkRight, label.Row);
        }
        TextOut(p, lx, std::clamp(label.Row - h, 0, lastLabelTop), FormatValue(label.Value), back, text);
    }

    if (!fXCaption.isEmpty())
        TextOut(p, fWorkLeft + fWorkWidth / 2 - fXCaptionSize.width() / 2, fWorkBottom + 5,
                fXCaption, back, text);
    if (!fYCaption.isEmpty())
        TextOut(p, 10, fWorkTop + fWorkHeight / 2 - h, fYCaption, back, text);

    // All lines first, then the captions, so a caption moved off its line is not crossed
    // by the line of its neighbour.
    const std::vector<TMarkerLabel> markerLabels = MarkerLabels(fm);
    for (const TMarkerLabel& label : markerLabels) {
        QPen pen(ColorFromBGR(Marker[size_t(label.Index)].Color), 2, Qt::SolidLine);
        pen.setCapStyle(Qt::FlatCap);  // end where the caption begins
        p.setPen(pen);
        p.drawLine(fWorkLeft, label.LineY, label.Cell.left(), label.LineY);
    }
    for (const TMarkerLabel& label : markerLabels)
        TextOut(p, label.Cell.left(), label.Cell.top(), Marker[size_t(label.Index)].Caption, back, text);

    if (fDataCount == 0)
        return;
    // Not clipped to the work area: a value outside the scale shows where it went.
    p.setPen(QPen(ColorFromBGR(fDataColor), 1, Qt::SolidLine));
    QPolygon line(fDataCount);
    double xr = fWorkLeft + 1;
    line.setPoint(0, fWorkLeft + 1, ValueToY(fDataArray[0]));
    for (int i = 1; i < fDataCount; ++i) {
        xr += fXStepR;
        line.setPoint(i, RoundPixel(xr), ValueToY(fDataArray[size_t(i)]));
    }
    p.drawPolyline(line);
}

void TChart::mouseReleaseEvent(QMouseEvent* event) {
    Q_EMIT MouseUp(event->button(), event->modifiers(), event->position().toPoint());
    QWidget::mouseReleaseEvent(event);
}
