#include "ui/radio_group.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

TRadioGroup::TRadioGroup(const QString& objectName, const QString& caption, const QStringList& items,
                         QWidget* parent, int columns)
    : QGroupBox(caption, parent), fGroup(new QButtonGroup(this)), fLayout(new QGridLayout(this)),
      fColumns(qMax(1, columns)) {
    setObjectName(objectName);
    // A real radio group: one checked item, the arrow keys move it. Mouse, keyboard and the
    // accessibility actions all end in a button checked, so that is where the handler runs.
    fGroup->setExclusive(true);
    connect(fGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (!checked || id == fIndex) return;
        fIndex = id;
        Q_EMIT clicked();
    });
    Rebuild(items);
}

void TRadioGroup::Rebuild(const QStringList& items) {
    for (QRadioButton* b : fButtons) {
        fGroup->removeButton(b);
        delete b;
    }
    fButtons.clear();
    const int rows = (int(items.size()) + fColumns - 1) / fColumns;
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        b->setObjectName(objectName() + QStringLiteral("_") + QString::number(i));
        fGroup->addButton(b, i);
        fLayout->addWidget(b, rows ? i % rows : 0, rows ? i / rows : 0);
        fButtons << b;
    }
    fIndex = -1;
}

void TRadioGroup::SetItems(const QStringList& items) {
    const int keep = fIndex;
    Rebuild(items);
    if (keep >= 0 && keep < Count()) {
        fIndex = keep;
        fButtons[keep]->setChecked(true);
    }
}

QStringList TRadioGroup::Items() const {
    QStringList r;
    for (QRadioButton* b : fButtons) r << b->text();
    return r;
}

QRadioButton* TRadioGroup::Button(int index) const { return fButtons.value(index); }

void TRadioGroup::SetColumns(int columns) {
    fColumns = qMax(1, columns);
    SetItems(Items());
}

void TRadioGroup::SetItemIndex(int index) {
    if (index >= Count()) index = Count() - 1;
    if (index < 0) index = -1;
    const bool changed = index != fIndex;
    fIndex = index;  // the button's toggle below then reports nothing twice
    if (index >= 0) {
        fButtons[index]->setChecked(true);
    } else if (QAbstractButton* checked = fGroup->checkedButton()) {
        // An exclusive group keeps one button checked; clearing needs it lifted for a moment.
        fGroup->setExclusive(false);
        checked->setChecked(false);
        fGroup->setExclusive(true);
    }
    if (changed) Q_EMIT clicked();
}
