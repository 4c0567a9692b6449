/*
 * Each setter compares the control's present content with the wanted one and writes only on a
 * difference; a null control is skipped and reports no change.
 */
#include "ui/live_values.h"

#include <QLineEdit>
#include <QListWidget>

bool SetLiveText(QLineEdit* edit, const QString& text) {
    if (!edit || edit->text() == text) return false;
    edit->setText(text);
    return true;
}

bool SetLiveLines(QListWidget* list, const QStringList& lines) {
    if (!list) return false;
    bool same = list->count() == lines.size();
    // The loop stops at the first differing line, and any difference rebuilds the whole list.
    for (int i = 0; same && i < lines.size(); ++i) same = list->item(i)->text() == lines[i];
    if (same) return false;
    list->clear();
    list->addItems(lines);
    return true;
}

void SetLiveTextColor(QWidget* widget, const QColor& color) {
    if (!widget || widget->palette().color(QPalette::Text) == color) return;
    QPalette p = widget->palette();
    p.setColor(QPalette::Text, color);
    widget->setPalette(p);
}
