#pragma once
// The program's own pictures, drawn in code so they scale and need no image files.

#include <QPixmap>

// The logo of the top panel: a stylised sensor beam and the word mark.
QPixmap DrawLogo(const QSize& size);
// The small sensor picture at the right of the top panel: a red dot in a grey ring.
QPixmap DrawSensorDot(const QSize& size);
