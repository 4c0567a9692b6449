#pragma once
// Setters for the controls a display tick writes ten times a second. Each writes only when
// the shown value changes: an unchanged text set again still repaints and tells assistive
// technology about a change, which with a screen reader attached costs more than the tick.

#include <QColor>
#include <QStringList>

class QLineEdit;
class QListWidget;
class QWidget;

// True when the text changed.
bool SetLiveText(QLineEdit* edit, const QString& text);
// The list holds exactly these lines afterwards; true when anything changed.
bool SetLiveLines(QListWidget* list, const QStringList& lines);
// The colour of the widget's text (palette role Text).
void SetLiveTextColor(QWidget* widget, const QColor& color);
