/*
 * Each factory creates a control under its parent, so a non-null parent's widget tree owns and
 * deletes it. It sets the object name from a Latin-1 C string and applies the fixed settings the
 * pages share. The choice-group helpers work only through TRadioGroup's SetItems and Button.
 */
#include "ui/page_kit.h"

#include "ui/radio_group.h"

#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

QLabel* NewLabel(const char* name, const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    if (name) l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    return l;
}

QPushButton* NewButton(const char* name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QCheckBox* NewCheckBox(const char* name, const QString& text, QWidget* parent) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

QGroupBox* NewGroup(const char* name, const QString& title, QWidget* parent) {
    auto* g = new QGroupBox(title, parent);
    g->setObjectName(QString::fromLatin1(name));
    return g;
}

QLineEdit* NewEdit(const char* name, const QString& hint, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setToolTip(hint);
    // The 110 pixel cap is only a default; SetEditWidthFor raises it when the longest value needs
    // more.
    e->setMaximumWidth(110);
    return e;
}

QLabel* NewPicture(const QPixmap& pm, QWidget* parent, const char* name, bool fixedSize) {
    auto* l = new QLabel(parent);
    if (name) l->setObjectName(QString::fromLatin1(name));
    l->setPixmap(pm);
    if (fixedSize) l->setFixedSize(pm.size());
    return l;
}

QSlider* NewSlider(const char* name, int min, int max, int step, QWidget* parent) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(min, max);
    // The slider starts at min, and page step and tick interval both equal step: 0..100 with step
    // 10 gives eleven ticks.
    s->setValue(min);
    s->setPageStep(step);
    s->setTickPosition(QSlider::TicksBelow);
    s->setTickInterval(step);
    return s;
}

void SetFont(QWidget* w, int pixels, bool bold) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    w->setFont(f);
}

void Refill(TRadioGroup* g, const QStringList& items) {
    // Setting an empty list first leaves the index at -1, so the second call has no selection to
    // restore.
    g->SetItems(QStringList());
    g->SetItems(items);
}

void EnableEntry(TRadioGroup* g, int i, bool on) {
    // Button gives null for an index out of range, so such an index does nothing.
    if (QRadioButton* b = g->Button(i)) b->setEnabled(on);
}
