#pragma once
// Diagrams of the infrared distance sensor's pages, drawn at the size the page lays out.

#include <QPixmap>

// The sensor at the left, its beam, target plates at the switch-on and switch-off distance,
// the switching window bracketed between them and the hysteresis arrows at both edges.
QPixmap DrawSPOTSwitchWindow(const QSize& size);
// The sensor and its beam with two target plates at the ends of the analogue range.
QPixmap DrawSPOTAnalogRange(const QSize& size);
