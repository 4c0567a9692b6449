/*
 * Builds the live operating page into the form's page 7 and shows each measurement tick on it. The
 * constructor lays out the widgets first and only then connects the start and stop buttons and the
 * form's chart-refresh action, because the button pointers are assigned only while the page is
 * built. Each tick passes its output value through COILOutputValue into Chart2, Edit36, the
 * display loop's big value and the protocol, then its temperature into Edit38. Starting sets the
 * chart scale for the connected variant. ResetPage puts both fields back to their idle text.
 */
#include "families/coil/coil_display.h"

#include "ui/window_face.h"
#include "device/conversions.h"
#include "display/display_loop.h"
#include "families/coil/coil_params.h"
#include "ui/live_values.h"
#include "widgets/chart.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const uint32_t kCream = 0x00F0FBFF;  // RGB 255, 251, 240
}

TCOILDisplay::TCOILDisplay(TWindowFace& form, QObject* parent) : QObject(parent), fForm(form) {
    setObjectName(QStringLiteral("COILDisplay"));
    // Must come before the connects below, since Button23 and Button24 are still unset until
    // BuildPage assigns them.
    BuildPage(form.Pages[7]);
    connect(Button23, &QPushButton::clicked, this, [this] { Button23Click(); });
    connect(Button24, &QPushButton::clicked, this, [this] { Button24Click(); });
    // The action is found by its object name on the form, so renaming it there breaks this
    // connection.
    connect(fForm.Action(QStringLiteral("AcCOILRefreshChart")), &QAction::triggered, this,
            [this] { AcCOILRefreshChartExecute(); });
}

void TCOILDisplay::BuildPage(QWidget* page) {
    // The frame already puts the page into its scroll box.
    QWidget* c = page;

    auto* v = new QVBoxLayout(c);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(12);
    auto* top = new QGridLayout;
    top->setHorizontalSpacing(14);
    Button23 = new QPushButton(QStringLiteral("Aktivieren"), c);
    Button23->setObjectName(QStringLiteral("Button23"));
    Button24 = new QPushButton(QStringLiteral("Stopp"), c);
    Button24->setObjectName(QStringLiteral("Button24"));
    // Stop starts disabled, and nothing in this class enables it.
    Button24->setEnabled(false);
    top->addWidget(Button23, 0, 0);
    top->addWidget(Button24, 1, 0);

    // The caption follows the variant (set by the device change).
    Label46 = new QLabel(QStringLiteral("Ausgang (mA)"), c);
    Label46->setObjectName(QStringLiteral("Label46"));
    Edit36 = new QLineEdit(QStringLiteral("OFF"), c);
    Edit36->setObjectName(QStringLiteral("Edit36"));
    Edit36->setReadOnly(true);
    Edit36->setAlignment(Qt::AlignRight);
    QFont big = Edit36->font();
    big.setPixelSize(22);
    big.setBold(true);
    Edit36->setFont(big);
    Edit36->setMinimumWidth(140);
    Edit36->setMaximumWidth(180);
    top->addWidget(Label46, 0, 1);
    top->addWidget(Edit36, 1, 1);

    Label53 = new QLabel(QStringLiteral("Interne Sensor Temperatur"), c);
    Label53->setObjectName(QStringLiteral("Label53"));
    Edit38 = new QLineEdit(c);
    Edit38->setObjectName(QStringLiteral("Edit38"));
    Edit38->setReadOnly(true);
    Edit38->setAlignment(Qt::AlignRight);
    Edit38->setMaximumWidth(120);
    top->addWidget(Label53, 0, 2);
    top->addWidget(Edit38, 1, 2);

    // The display loop binds the two options ("Protokollieren", "Anzeige nicht löschen").
    CheckBox16 = new QCheckBox(QStringLiteral("Protokollieren"), c);
    CheckBox16->setObjectName(QStringLiteral("CheckBox16"));
    CheckBox18 = new QCheckBox(QString::fromUtf8("Anzeige nicht löschen"), c);
    CheckBox18->setObjectName(QStringLiteral("CheckBox18"));
    CheckBox18->setToolTip(QString::fromUtf8("Beim aktivieren der Anzeige, die letzten Werte nicht löschen"));
    top->addWidget(CheckBox16, 0, 3);
    top->addWidget(CheckBox18, 1, 3);
    // The empty fifth column takes all spare width, so the four used columns stay packed to the
    // left.
    top->setColumnStretch(4, 1);
    v->addLayout(top);

    Chart2 = new TChart(c);
    Chart2->setObjectName(QStringLiteral("Chart2"));
    Chart2->SetXCaption(QStringLiteral("Messung"));
    Chart2->SetYCaption(QStringLiteral("Ausgang"));
    Chart2->SetXUnitsCount(50);
    Chart2->SetYUnitsCount(10);
    Chart2->YPostComma = 0;
    // These fixed 0 to 20 bounds apply only until AcCOILRefreshChartExecute sets the scale for the
    // connected variant.
    Chart2->SetScaleAuto(false);
    Chart2->ScaleMax = 20.0;
    Chart2->ScaleMin = 0.0;
    Chart2->ScaleFactor = 1.0;
    Chart2->SetDataSize(50);
    Chart2->SetWorkColor(kCream);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    f.setBold(true);
    Chart2->setFont(f);
    Chart2->setMinimumSize(400, 300);
    v->addWidget(Chart2, 1);
}

void TCOILDisplay::AcCOILTimerExecute(const TCOILLive& live) {
    const AppState& s = fForm.State();
    // A missing output ends the tick before the chart or any text changes, so the temperature is
    // not shown and the messages are not cleared.
    if (!live.HaveOutput) {
        fForm.ReportError(32);
        return;
    }
    // For example, a current device with OutputRange 1 and raw 5000 gives 5000 × 16 / 10000 + 4 =
    // 12.0, shown as "12.00".
    const double value = COILOutputValue(s.ProductCode, s.COILParameters.OutputRange, live.Output);
    Chart2->AddData(value);
    const QString text = COILOutputText(value);
    SetLiveText(Edit36, text);
    // The same formatted text goes to the display loop's big value and to the protocol, so all
    // three always match.
    fForm.DisplayLoop->ShowBigValue(text);
    fForm.DisplayLoop->ProtocollWrite(text);

    // At this point the output is already shown and logged. Only the temperature field keeps its
    // old text.
    if (!live.HaveTemperature) {
        fForm.ReportError(32);
        return;
    }
    SetLiveText(Edit38, FormatTemperature(QString(), live.Temperature, s.UseFahrenheit));
    // Messages are cleared only after both reads were answered.
    fForm.ClearMeldungen();
}

void TCOILDisplay::AcCOILRefreshChartExecute() {
    const TCOILChartScale scale = COILChartScale(fForm.State().ProductCode);
    // The unit count is set to 1 before the new bounds and to the variant's count after them. A
    // voltage device, for example, ends with 0 to 12 and 12 units.
    Chart2->SetYUnitsCount(1);
    Chart2->ScaleMax = scale.ScaleMax;
    Chart2->ScaleMin = scale.ScaleMin;
    Chart2->SetYUnitsCount(scale.YUnitsCount);
}

void TCOILDisplay::ResetPage() {
    // "OFF" is the same text Edit36 starts with in BuildPage.
    SetLiveText(Edit36, QStringLiteral("OFF"));
    SetLiveText(Edit38, QString());
}

void TCOILDisplay::Button23Click() {
    fForm.MessungStart();
    // Runs after the start so the scale follows the product code of the device that is connected
    // now.
    AcCOILRefreshChartExecute();
}

void TCOILDisplay::Button24Click() { fForm.MessungStop(); }
