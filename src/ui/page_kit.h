#pragma once
// The controls the family pages are built from. Each gets its object name ("Label71",
// "Edit8"): the language tables, the tests and anyone reading the code find it by it.
// Edits sized to their longest value are in page_layout.h.

#include "ui/page_layout.h"

#include <QString>
#include <QStringList>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPixmap;
class QPushButton;
class QSlider;
class QWidget;
class TRadioGroup;

// A caption; name may be null. Its text is never read as markup.
QLabel* NewLabel(const char* name, const QString& text, QWidget* parent);
QPushButton* NewButton(const char* name, const QString& text, QWidget* parent);
QCheckBox* NewCheckBox(const char* name, const QString& text, QWidget* parent);
QGroupBox* NewGroup(const char* name, const QString& title, QWidget* parent);
// A parameter entry; the hint (its range) shows as tool tip.
QLineEdit* NewEdit(const char* name, const QString& hint, QWidget* parent);
// A picture of the page; name may be null. fixedSize: the label keeps the picture's size.
QLabel* NewPicture(const QPixmap& pm, QWidget* parent, const char* name = nullptr, bool fixedSize = false);
// A horizontal slider with ticks below, every step a tick, at min.
QSlider* NewSlider(const char* name, int min, int max, int step, QWidget* parent);
// Arial at a pixel size.
void SetFont(QWidget* w, int pixels, bool bold = true);

// Choice groups: empties the list and fills it anew (the selection is gone and every entry
// enabled); enables or disables one entry.
void Refill(TRadioGroup* g, const QStringList& items);
void EnableEntry(TRadioGroup* g, int i, bool on);
