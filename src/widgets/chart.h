#pragma once
// TChart: self-painting line chart of the most recent measurement values.
//
// The chart keeps a fixed-size shift buffer (DataSize values, the oldest drops out on the
// left), scales the vertical axis automatically from the held values or from fixed limits,
// and overlays up to 21 horizontal markers. Everything is drawn in paintEvent; setters
// only store and request a repaint.

#include <QRect>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <vector>

#include "widgets/marker.h"

class QFontMetrics;
class QMouseEvent;

class TChart : public QWidget {
    Q_OBJECT
public:
    using TMarker = TMarkerOf<double>;
    static constexpr int MarkerCount = 21;

    // One grid label as the paint writes it; Line tells whether a dotted grid line is drawn
    // at Row (the first label sits on the X axis, the last one above the top line).
    struct TGridLabel {
        int Row;
        double Value;
        bool Line;
    };

    explicit TChart(QWidget* parent = nullptr);

    // Colours are 0x00BBGGRR values; each setter repaints only when the value changes.
    uint32_t BackColor() const { return fBackColor; }
    void SetBackColor(uint32_t aValue);
    uint32_t WorkColor() const { return fWorkColor; }
    void SetWorkColor(uint32_t aValue);
    uint32_t AxesColor() const { return fAxesColor; }
    void SetAxesColor(uint32_t aValue);
    uint32_t UnitsColor() const { return fUnitsColor; }
    void SetUnitsColor(uint32_t aValue);
    uint32_t DataColor() const { return fDataColor; }
    void SetDataColor(uint32_t aValue);

    QString XCaption() const { return fXCaption; }
    void SetXCaption(const QString& aValue);
    QString YCaption() const { return fYCaption; }
    void SetYCaption(const QString& aValue);

    // Counts below 1 are stored as 1.
    int XUnitsCount() const { return fXUnitsCount; }
    void SetXUnitsCount(int aValue);
    int YUnitsCount() const { return fYUnitsCount; }
    void SetYUnitsCount(int aValue);

    // Always repaints.
    bool ScaleAuto() const { return fScaleAuto; }
    void SetScaleAuto(bool aValue);

    // Resizes the buffer (negative counts as 0) and clears it.
    int DataSize() const { return fDataSize; }
    void SetDataSize(int aValue);

    // Number of values held. Writing stores at most DataSize and does not touch the extremes.
    int DataCount() const { return fDataCount; }
    void SetDataCount(int aValue);

    // Plain fields: read at the next paint. In automatic mode the paint overwrites
    // ScaleMax, ScaleMin and YPostComma (and YUnitsCount).
    int YPostComma = 0;
    double ScaleMax = 5000.0;
    double ScaleMin = 0.0;
    double ScaleFactor = 1.0;

    // Written directly by the users; shown at the next repaint.
    std::array<TMarker, MarkerCount> Marker;

    void AddData(double aData);
    void ClearData();

    // Held values, oldest first (index 0 .. DataCount-1).
    double Data(int aIndex) const;
    // Largest and smallest held value, bounded by 0 (max never below 0, min never above 0).
    double DataMaxR() const { return fDataMaxR; }
    double DataMinR() const { return fDataMinR; }

    // Moves the scale end v outward to a nice value and returns its grid step; sets
    // YPostComma from the magnitude. A zero v returns 0 and changes nothing.
    double NiceScale(double& v);

    // Layout step of the paint, with the control's font. Paint runs it itself; calling it
    // directly is only useful to read the layout without painting.
    void CalcLayout();

    // Results of the last layout step.
    double ScaleGesamt() const { return fScaleGesamt; }
    int WorkLeft() const { return fWorkLeft; }
    int WorkTop() const { return fWorkTop; }
    int WorkRight() const { return fWorkRight; }
    int WorkBottom() const { return fWorkBottom; }
    int WorkWidth() const { return fWorkWidth; }
    int WorkHeight() const { return fWorkHeight; }
    double XStepR() const { return fXStepR; }
    double YStepR() const { return fYStepR; }
    double YUnitsStepsR() const { return fYUnitsStepsR; }

    // Pixel row of a data value (not limited to the work area).
    int ValueToY(double x) const;
    // Grid labels of the current layout, bottom to top, in the order the paint writes them.
    // The label after the last grid line is kept only where it labels the top edge (steps
    // that overshoot the scale end); one step above the plot it would be cut off and name
    // a value beyond the scale.
    std::vector<TGridLabel> GridLabels() const;
    // Grid label text: locale's separators, YPostComma decimals (more where the grid step
    // needs them, see LabelDecimals), 7 significant digits, exponent notation beyond 7
    // integer digits.
    QString FormatValue(double aValue) const;
    // Decimals the labels of the current layout need to show the grid step: 0.025 needs 3,
    // where YPostComma 2 would print 0.12, 0.15, 0.17 for even steps. Never below
    // YPostComma.
    int LabelDecimals() const;

    // Where a visible marker's caption is written: the caption's cell and the row of its
    // line. Captions of markers at nearly the same value are moved apart so none covers
    // another; every cell lies inside the control.
    struct TMarkerLabel {
        int Index;
        int LineY;
        QRect Cell;
    };
    std::vector<TMarkerLabel> MarkerLabels() const;

Q_SIGNALS:
    void MouseUp(Qt::MouseButton aButton, Qt::KeyboardModifiers aModifiers, const QPoint& aPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Requests a repaint; the only way the chart asks for one.
    virtual void Invalidate();

private:
    void CalcLayout(const QFontMetrics& fm);
    std::vector<TMarkerLabel> MarkerLabels(const QFontMetrics& fm) const;
    void SetColor(uint32_t& aField, uint32_t aValue);

    uint32_t fBackColor = 0x00FFFFFF;
    uint32_t fWorkColor = 0x00C0C0C0;
    uint32_t fAxesColor = 0x00000000;
    uint32_t fUnitsColor = 0x000000FF;
    uint32_t fDataColor = 0x00FF0000;
    QString fXCaption = QStringLiteral("X-Achse");
    QString fYCaption = QStringLiteral("Y-Achse");
    int fXUnitsCount = 10;
    int fYUnitsCount = 10;
    bool fScaleAuto = true;
    int fDataSize = 0;
    int fDataCount = 0;

    std::vector<double> fDataArray;
    double fDataMaxR = 0.0;
    double fDataMinR = 0.0;

    double fScaleGesamt = 0.0;
    int fWorkLeft = 0;
    int fWorkTop = 0;
    int fWorkRight = 0;
    int fWorkBottom = 0;
    int fWorkWidth = 0;
    int fWorkHeight = 0;
    double fXStepR = 1.0;
    double fYStepR = 1.0;
    double fYUnitsStepsR = 0.0;
    int fStepDecimals = 0;
    QSize fXCaptionSize;
    QSize fYCaptionSize;
    QSize fYValueSize;
};
