#pragma once
// Colours are kept as 0x00BBGGRR integers (red in the low byte), as stored in the settings.

#include <QColor>
#include <cstdint>

inline QColor ColorFromBGR(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

inline uint32_t BGRFromColor(const QColor& c) {
    return uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16);
}
