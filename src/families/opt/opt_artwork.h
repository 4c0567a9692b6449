#pragma once
// Explanatory pictures of the laser sensor pages, drawn in code.

#include <QPixmap>

// The sensor sending its beam to an object.
QPixmap DrawOPTSensor(const QSize& size);
// A switching window on the distance axis: start, end and the hysteresis at both edges.
QPixmap DrawOPTWindow(const QSize& size);
// The analogue output rising from 4 mA to 20 mA between two distances.
QPixmap DrawOPTAnalog(const QSize& size);
// A trigger pulse with its rising or falling edge marked.
QPixmap DrawOPTEdge(const QSize& size, bool rising);
