#pragma once
// The comparison of the device's parameter set with a parameter file: every key with its
// caption, the file's value, the device's value and the unit, the keys that differ
// highlighted. Buttons hand the file to the pages or to a report; the caller does the work.

#include "report/param_compare.h"

#include <QColor>
#include <QDialog>
#include <QList>

class QLabel;
class QPushButton;
class QTableWidget;

class TDlgCompare : public QDialog {
    Q_OBJECT
public:
    // Background of a row whose values differ.
    static QColor DiffColor() { return QColor(0xFF, 0xD0, 0xC8); }

    TDlgCompare(const QList<TParamComparison>& rows, const QString& fileName, int language,
                QWidget* parent = nullptr);

    // The keys whose rows are highlighted, in the table's order.
    QStringList MarkedKeys() const;

    QLabel* Label1;            // the file and the count of differences
    QTableWidget* CompareTable;
    QPushButton* ButtonLoad;   // the file's values into the pages
    QPushButton* ButtonReport; // a service report with the file as its reference
    QPushButton* ButtonClose;

Q_SIGNALS:
    void loadRequested();
    void reportRequested();

private:
    QList<TParamComparison> fRows;
};
