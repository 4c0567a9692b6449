#pragma once
// TVUMeter: self-painting bar meter showing one integer value on a vertical scale, with
// large and small ticks, labels at the large ticks, a caption, up to 21 marker lines and
// a two-coloured pointer. Everything is drawn in paintEvent.

#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>

#include "widgets/marker.h"

class QFontMetrics;

class TVUMeter : public QWidget {
    Q_OBJECT
public:
    using TMarker = TMarkerOf<int>;
    static constexpr int MarkerCount = 21;
    static constexpr int ScalaTextCount = 21;

    explicit TVUMeter(QWidget* parent = nullptr);

    // Colours are 0x00BBGGRR values; each setter repaints only when the value changes.
    uint32_t BackColor() const { return fBackColor; }
    void SetBackColor(uint32_t aValue);
    uint32_t WorkColor() const { return fWorkColor; }
    void SetWorkColor(uint32_t aValue);
    uint32_t AxesColor() const { return fAxesColor; }
    void SetAxesColor(uint32_t aValue);
    uint32_t UnitsColor() const { return fUnitsColor; }
    void SetUnitsColor(uint32_t aValue);

    QString UnitCaption() const { return fUnitCaption; }
    void SetUnitCaption(const QString& aValue);

    // Large steps, stored within 1 .. 20.
    int ScalaBigUnits() const { return fScalaBigUnits; }
    void SetScalaBigUnits(int aValue);
    // Small steps per large step, stored within 0 .. 10 (below 2 no small ticks are drawn).
    int ScalaSmallUnits() const { return fScalaSmallUnits; }
    void SetScalaSmallUnits(int aValue);

    // Clamped to MinValue .. MaxValue when it changes.
    int Position() const { return fPosition; }
    void SetPosition(int aValue);

    // Plain fields, read at the next paint; writing them does not clamp Position again.
    int MaxValue = 100;
    int MinValue = 0;

    // Label of the i-th large tick counted from the bottom.
    std::array<QString, ScalaTextCount> ScalaText;
    // Written directly by the users; shown at the next repaint.
    std::array<TMarker, MarkerCount> Marker;

    // Layout step of the paint, with the control's font (paint runs it itself).
    void CalcLayout();

    // Results of the last layout step.
    int WorkLeft() const { return fWorkLeft; }
    int WorkTop() const { return fWorkTop; }
    int WorkRight() const { return fWorkRight; }
    int WorkBottom() const { return fWorkBottom; }
    double StepBigR() const { return fStepBigR; }
    double StepSmallR() const { return fStepSmallR; }

    // Pixel row of a scale value in the last layout (not limited to the scale area).
    int ValueToY(int aValue) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Requests a repaint; the only way the meter asks for one.
    virtual void Invalidate();

private:
    void CalcLayout(const QFontMetrics& fm);
    void SetColor(uint32_t& aField, uint32_t aValue);

    uint32_t fBackColor = 0x00FFFFFF;
    uint32_t fWorkColor = 0x00C0C0C0;
    uint32_t fAxesColor = 0x00000000;
    uint32_t fUnitsColor = 0x000000FF;
    uint32_t fPointerColor1 = 0x00FF0000;  // blue
    uint32_t fPointerColor2 = 0x00C0C0C0;  // silver
    QString fUnitCaption = QStringLiteral("UnitCaption");
    int fScalaBigUnits = 10;
    int fScalaSmallUnits = 5;
    int fPosition = 0;

    int fWorkLeft = 0;
    int fWorkTop = 0;
    int fWorkRight = 0;
    int fWorkBottom = 0;
    double fStepBigR = 0.0;
    double fStepSmallR = 0.0;
    QSize fUnitCaptionSize;  // half width, half height
};
