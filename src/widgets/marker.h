#pragma once
// Horizontal marker line shared by the line chart and the bar meter. The chart places
// markers in data units (real), the bar meter in its integer scale units.

#include <QString>
#include <cstdint>

template <typename TPosition>
struct TMarkerOf {
    bool Visible = false;
    TPosition Position = TPosition(0);
    uint32_t Color = 0x000000FF;  // red, 0x00BBGGRR
    QString Caption;
};
