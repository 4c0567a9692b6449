#pragma once
// A titled group of radio buttons addressed by index, as the pages expect of a choice list:
// an index beyond the last selects the last, a negative one clears the selection, and the
// click handler runs whenever the index changes, from the user or from code.

#include <QGroupBox>
#include <QList>

class QButtonGroup;
class QGridLayout;
class QRadioButton;

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& objectName, const QString& caption, const QStringList& items,
                QWidget* parent = nullptr, int columns = 1);
    int ItemIndex() const { return fIndex; }
    void SetItemIndex(int index);
    int Count() const { return int(fButtons.size()); }
    void SetItems(const QStringList& items);
    QStringList Items() const;
    QRadioButton* Button(int index) const;
    void SetColumns(int columns);

Q_SIGNALS:
    // The click handler: the index changed.
    void clicked();

private:
    void Rebuild(const QStringList& items);
    QButtonGroup* fGroup;
    QGridLayout* fLayout;
    QList<QRadioButton*> fButtons;
    int fIndex = -1;
    int fColumns = 1;
};
