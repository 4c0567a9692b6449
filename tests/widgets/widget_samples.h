#pragma once
// Typical set-ups of the chart and the bar meter, shared by the screenshot program and the
// paint benchmark: a laser distance curve with its switching windows, and a hot-metal
// detector's temperature bar with its thresholds.

#include <QFont>
#include <QString>
#include <cmath>

#include "widgets/chart.h"
#include "widgets/vumeter.h"

inline QFont SampleFont(int pixelSize) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelSize);
    font.setBold(true);
    return font;
}

// 50 distances in millimetres: a slow wave with a ripple, as a part passes the sensor.
inline double SampleDistance(int i) {
    return 1800.0 + 650.0 * std::sin(i * 0.16) + 90.0 * std::sin(i * 0.9 + 0.4);
}

inline void SetUpSampleChart(TChart& chart, int width, int height) {
    chart.resize(width, height);
    chart.setFont(SampleFont(12));
    chart.SetWorkColor(0x00F0FBFF);  // cream
    chart.SetXCaption(QStringLiteral("Measurements"));
    chart.SetYCaption(QStringLiteral("Distance in mm"));
    chart.SetXUnitsCount(50);
    chart.SetYUnitsCount(1);
    chart.YPostComma = 2;
    chart.SetDataSize(50);
    struct {
        double position;
        uint32_t color;
        const char* caption;
    } const markers[] = {
        {1200.0, 0x000000FF, "Q1"},  // red
        {2300.0, 0x00000080, "Q1"},  // maroon
        {900.0, 0x00FFFF00, "Q2"},   // aqua
        {2600.0, 0x00FF0000, "Q2"},  // blue
    };
    int i = 0;
    for (const auto& m : markers) {
        TChart::TMarker& marker = chart.Marker[size_t(i++)];
        marker.Position = m.position;
        marker.Color = m.color;
        marker.Caption = QString::fromLatin1(m.caption);
        marker.Visible = true;
    }
    for (int k = 0; k < 50; ++k)
        chart.AddData(std::round(SampleDistance(k)));
}

inline void SetUpSampleMeter(TVUMeter& meter) {
    meter.resize(297, 612);
    meter.setFont(SampleFont(13));
    meter.SetWorkColor(0x00FFFFFF);
    meter.SetUnitCaption(QStringLiteral("Threshold temperature"));
    meter.SetScalaBigUnits(11);
    meter.SetScalaSmallUnits(5);
    meter.MaxValue = 1100;
    meter.MinValue = 0;
    // Scale of a 250 to 900 degree device: one lower step below the lowest temperature,
    // wider steps at the top.
    const int labels[12] = {200, 250, 300, 350, 400, 450, 500, 550, 600, 700, 800, 900};
    for (int i = 0; i < 12; ++i)
        meter.ScalaText[size_t(i)] = QStringLiteral("%1 °C").arg(labels[i]);
    meter.Marker[0].Position = 700;  // switch-on threshold, red
    meter.Marker[0].Caption = QStringLiteral("Q1");
    meter.Marker[0].Visible = true;
    meter.Marker[1].Position = 500;
    meter.Marker[1].Color = 0x00800080;  // purple
    meter.Marker[1].Caption = QStringLiteral("Q2");
    meter.Marker[1].Visible = true;
    meter.SetPosition(780);
}
