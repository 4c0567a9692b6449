#pragma once
// The main window's texts in German and English, kept as a table: each entry names a control
// by its object name, which text of it the entry sets (caption, hint, ...), and both texts.
// SetLanguage applies the table by name, so a control is translated wherever a page builds it.

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

class QObject;
class QWidget;

enum class TTextMark {
    Caption,      // caption of a label, button, box, panel, action or menu
    Hint,         // tool tip
    Items,        // the items of a radio group, in item order
    XCaption,     // chart axis captions
    YCaption,
    UnitCaption,  // bar meter
    Filter,       // file dialog filter, "Text(*.a)|*.a|..."
};

struct TLanguageText {
    QString objectName;
    TTextMark mark = TTextMark::Caption;
    QString german;   // Items: one item per line
    QString english;
};

// Every text of the main window, in table order; both languages set the same controls.
const std::vector<TLanguageText>& MainWindowTexts();

// The objects named so that belong to the window itself: its controls, actions, menus and
// non-visual parts, not those of other windows it owns.
QList<QObject*> LanguageTargets(QWidget* window, const QString& objectName);

// Writes the texts of language 1 (German) or 2 (English) into the window's controls; any
// other language changes nothing. Returns the object names that did not resolve to exactly
// one control of a fitting kind (those are left alone).
QStringList ApplyLanguage(QWidget* window, int language);

// The text a control shows for a mark (Items: one item per line); empty for a control that
// has no such text.
QString ShownText(QObject* target, TTextMark mark);
