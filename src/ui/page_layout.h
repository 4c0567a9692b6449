#pragma once
// Layout helpers that keep the window usable on small screens (800 x 600).
//
// The frame places every page of the page control in a scroll box of its own, so a page
// that does not fit scrolls instead of squeezing its controls. A page's edits should be
// given a minimum width that shows their longest value (SetEditWidthFor); otherwise a
// squeezed edit shows "00" for 1000.

#include <QString>

class QLineEdit;

// Gives the edit a minimum width that shows the longest text it is meant to hold (for
// example "-500000"), frame and margins included; a smaller maximum width is raised to it.
void SetEditWidthFor(QLineEdit* edit, const QString& longest);

// Installs, once per application, a style that spaces the controls of nested layouts as
// a dialog's button row is spaced, also where the style itself gives no spacing (buttons
// side by side in a layout whose horizontal and vertical spacings differ would touch).
void InstallLayoutStyle();
