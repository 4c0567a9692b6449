/*
 * Builds a dialog that compares a parameter file with the device, from a list of comparisons: a
 * label counting the differing rows, a read-only table with one row per comparison, and three
 * buttons. Each cell of a row whose comparison reports a difference gets the DiffColor background
 * and bold text. MarkedKeys later finds those rows again by that background alone, so the colour
 * is the only record of which rows are marked. Load and Report only emit signals for the caller;
 * Load closes the dialog before it emits. Language 2 selects the English texts, and any other
 * value selects German.
 */
#include "ui/dialogs/dialog_compare.h"

#include "widgets/save_pos.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// ColCount is the number of columns and sizes the per-row cell array, so a new column goes before
// it, with a header label and a cell text at the same position.
enum TColumn { ColPage, ColCaption, ColFile, ColDevice, ColUnit, ColKey, ColCount };

// Text from a file or a device: shown as it is, never interpreted.
QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    // Qt::ItemIsEditable is left out, so a cell stays read-only even if edit triggers are enabled
    // later.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

}  // namespace

TDlgCompare::TDlgCompare(const QList<TParamComparison>& rows, const QString& fileName, int language,
                         QWidget* parent)
    : QDialog(parent), fRows(rows) {
    setObjectName(QStringLiteral("DlgCompare"));
    const bool en = language == 2;
    setWindowTitle(en ? QStringLiteral("Compare with file") : QStringLiteral("Mit Datei vergleichen"));
    auto* v = new QVBoxLayout(this);

    int differ = 0;
    // For example, three rows of which two differ give the label "name: 2 of 3 values differ from
    // the device".
    for (const TParamComparison& r : rows) differ += r.differs() ? 1 : 0;
    const QString name = QFileInfo(fileName).fileName();
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // Plain text, so a file name that looks like markup is shown exactly as it is.
    Label1->setTextFormat(Qt::PlainText);
    Label1->setText(en ? QStringLiteral("%1: %2 of %3 values differ from the device").arg(name).arg(differ).arg(rows.size())
                       : QStringLiteral("%1: %2 von %3 Werten weichen vom Sensor ab").arg(name).arg(differ).arg(rows.size()));
    v->addWidget(Label1);

    CompareTable = new QTableWidget(int(rows.size()), ColCount, this);
    CompareTable->setObjectName(QStringLiteral("CompareTable"));
    CompareTable->setHorizontalHeaderLabels(
        en ? QStringList{"Page", "Parameter", "File", "Device", "Unit", "Key"}
           : QStringList{"Seite", "Parameter", "Datei", "Sensor", "Einheit", "Schlüssel"});
    CompareTable->verticalHeader()->hide();
    CompareTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CompareTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int i = 0; i < rows.size(); ++i) {
        const TParamComparison& r = rows[i];
        // The order must follow TColumn; cells[ColKey] holds the key that MarkedKeys reads back.
        const QString cells[ColCount] = {r.page, r.caption, r.referenceText, r.deviceText, r.unit, r.key};
        for (int c = 0; c < ColCount; ++c) {
            QTableWidgetItem* item = Cell(cells[c]);
            // Every cell of a differing row is coloured, the key cell included, and MarkedKeys
            // depends on that.
            if (r.differs()) {
                item->setBackground(DiffColor());
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
            }
            CompareTable->setItem(i, c, item);
        }
    }
    CompareTable->resizeColumnsToContents();
    // This runs after the columns are sized to their content, so the last column, Key, takes
    // whatever width is left.
    CompareTable->horizontalHeader()->setStretchLastSection(true);
    v->addWidget(CompareTable, 1);

    auto* buttons = new QHBoxLayout;
    ButtonLoad = new QPushButton(en ? QStringLiteral("Load file into the pages") : QStringLiteral("Datei in die Seiten laden"), this);
    ButtonLoad->setObjectName(QStringLiteral("ButtonLoad"));
    ButtonLoad->setToolTip(en ? QStringLiteral("The pages show the file's values; \"Transmit parameters\" writes them")
                              : QString::fromUtf8("Die Seiten zeigen die Werte der Datei; \"Parameter übertragen\" schreibt sie"));
    ButtonReport = new QPushButton(en ? QStringLiteral("Create report…") : QString::fromUtf8("Bericht erstellen…"), this);
    ButtonReport->setObjectName(QStringLiteral("ButtonReport"));
    ButtonClose = new QPushButton(en ? QStringLiteral("Close") : QString::fromUtf8("Schließen"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    buttons->addWidget(ButtonLoad);
    buttons->addWidget(ButtonReport);
    buttons->addStretch(1);
    buttons->addWidget(ButtonClose);
    v->addLayout(buttons);

    connect(ButtonLoad, &QPushButton::clicked, this, [this] {
        // The dialog goes first: the load fills the pages behind it.
        close();
        Q_EMIT loadRequested();
    });
    connect(ButtonReport, &QPushButton::clicked, this, [this] { Q_EMIT reportRequested(); });
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::close);
    resize(SizeWithinScreen(this, QSize(820, 560)));
}

QStringList TDlgCompare::MarkedKeys() const {
    QStringList keys;
    for (int i = 0; i < CompareTable->rowCount(); ++i)
        if (CompareTable->item(i, ColKey)->background().color() == DiffColor()) keys << CompareTable->item(i, ColKey)->text();
    return keys;
}
