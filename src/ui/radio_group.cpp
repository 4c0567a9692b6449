#include "ui/radio_group.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

TRadioGroup::TRadioGroup(const QString& objectName, const QString& caption, const QStringList& items,
                         QWidget* parent, int columns)
    : QGroupBox(caption, parent), fGroup(new QButtonGroup(this)), fLayout(new QGridLayout(this)),
      fColumns(qMax(1, columns)) {
    setObjectName(objectName);
    fGroup->setExclusive(false);  // lets code clear the selection
    connect(fGroup, &QButtonGroup::idClicked, this, [this](int id) {
        // A click on the checked button must not uncheck it.
        SetItemIndex(id);
        if (fButtons.value(id)) fButtons[id]->setChecked(true);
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
    for (int i = 0; i < Count(); ++i) fButtons[i]->setChecked(i == index);
    if (index == fIndex) return;
    fIndex = index;
    Q_EMIT clicked();
}
