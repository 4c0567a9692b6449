// The operating display of the hot-metal detectors: bar meter with threshold markers,
// contact symbols of Q1/Q2, status texts, and the device's function check.

#include "families/pyr/pyr_display.h"

#include "ui/page_kit.h"
#include "ui/window_face.h"
#include "ui/prompts.h"
#include "device/connection.h"
#include "device/register_io.h"
#include "display/display_loop.h"
#include "display/output_symbols.h"
#include "families/pyr/pyr_pages.h"
#include "families/pyr/pyr_params.h"
#include "link/comport.h"
#include "ui/live_values.h"
#include "ui/radio_group.h"
#include "widgets/vumeter.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// Builds the operating page and keeps it current during a measurement. The page has start and stop
// buttons, Q1/Q2 contact symbols, a list of status texts and a bar meter with threshold markers.
// Each live tick hands a TPYRLive to AcPYRTimerExecute, which moves the pointer, draws the
// contacts from the status bits and lists the texts chosen by mode and alarm function;
// ResetAfterStop blanks all of it again. Markers are computed from the family's selected list
// entries, and the start button refreshes them before measuring. The function-check button
// switches the device's mode register, shows the status it reads back, and restores the mode from
// the parameter record.
TPYRDisplay::TPYRDisplay(TWindowFace& form, TPYRFamily& family, QWidget* page)
    : QObject(&family), fForm(form), fFamily(family) {
    setObjectName(QStringLiteral("PYRDisplay"));
    BuildPage(page);
}

void TPYRDisplay::BuildPage(QWidget* page) {
    // The frame already puts the page into its scroll box.
    QWidget* c = page;

    auto* h = new QHBoxLayout(c);
    h->setContentsMargins(16, 8, 16, 8);
    h->setSpacing(24);
    auto* left = new QVBoxLayout;
    left->setSpacing(10);
    auto* buttons = new QHBoxLayout;
    Button26 = new QPushButton(QStringLiteral("Aktivieren"), c);
    Button26->setObjectName(QStringLiteral("Button26"));
    Button27 = new QPushButton(QStringLiteral("Stopp"), c);
    Button27->setObjectName(QStringLiteral("Button27"));
    Button27->setEnabled(false);
    buttons->addWidget(Button26);
    buttons->addWidget(Button27);
    buttons->addStretch(1);
    left->addLayout(buttons);

    Label69 = NewLabel("Label69", QString::fromUtf8("Ausgänge"), c);
    Label69->setAlignment(Qt::AlignHCenter);
    auto* outputs = new QGridLayout;
    outputs->addWidget(Label69, 0, 0, 1, 2, Qt::AlignHCenter);
    Label50 = NewLabel("Label50", QStringLiteral("Q1"), c);
    Label51 = NewLabel("Label51", QStringLiteral("Q2"), c);
    outputs->addWidget(Label50, 1, 0, Qt::AlignHCenter);
    outputs->addWidget(Label51, 1, 1, Qt::AlignHCenter);
    Image9 = new TOutputImage(QStringLiteral("Image9"), c);
    Image10 = new TOutputImage(QStringLiteral("Image10"), c);
    outputs->addWidget(Image9, 2, 0, Qt::AlignHCenter);
    outputs->addWidget(Image10, 2, 1, Qt::AlignHCenter);
    outputs->setHorizontalSpacing(24);
    auto* outputsRow = new QHBoxLayout;
    outputsRow->addLayout(outputs);
    outputsRow->addStretch(1);
    left->addLayout(outputsRow);

    Label65 = NewLabel("Label65", QStringLiteral("Fehler Status"), c);
    left->addWidget(Label65);
    ListBox1 = new QListWidget(c);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    QFont lf(QStringLiteral("Arial"));
    lf.setPixelSize(13);
    ListBox1->setFont(lf);
    ListBox1->setStyleSheet(QStringLiteral("color: #800000"));  // maroon
    ListBox1->setFixedHeight(120);
    left->addWidget(ListBox1);
    Button35 = new QPushButton(QStringLiteral("Funktionskontrolle"), c);
    Button35->setObjectName(QStringLiteral("Button35"));
    left->addWidget(Button35, 0, Qt::AlignLeft);
    left->addStretch(1);
    auto* leftBox = new QWidget(c);
    leftBox->setLayout(left);
    leftBox->setFixedWidth(320);
    h->addWidget(leftBox);

    VUMeter1 = new TVUMeter(c);
    VUMeter1->setObjectName(QStringLiteral("VUMeter1"));
    VUMeter1->SetWorkColor(0x00FFFFFF);
    VUMeter1->SetUnitCaption(QStringLiteral("Ansprechtemperatur"));
    VUMeter1->SetScalaBigUnits(11);
    VUMeter1->SetScalaSmallUnits(5);
    VUMeter1->MaxValue = kPYRMeterMax;
    VUMeter1->MinValue = 0;
    QFont mf(QStringLiteral("Arial"));
    mf.setPixelSize(13);
    mf.setBold(true);
    VUMeter1->setFont(mf);
    VUMeter1->setFixedWidth(297);
    VUMeter1->setMinimumHeight(400);
    VUMeter1->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    h->addWidget(VUMeter1);
    h->addStretch(1);

    // The connections use this as their context object, so Qt drops them when the display is
    // destroyed.
    connect(Button26, &QPushButton::clicked, this, [this] { Button26Click(); });
    connect(Button27, &QPushButton::clicked, this, [this] { Button27Click(); });
    connect(Button35, &QPushButton::clicked, this, [this] { Button35Click(); });
}

void TPYRDisplay::DrawOutputs(uint16_t status) {
    TDisplayLoop& loop = *fForm.DisplayLoop;
    // Each symbol is paired with its status bit. With only Q1's bit set, Image9 gets the
    // closed-contact symbol and Image10 the open-contact one.
    const std::pair<TOutputImage*, uint16_t> outputs[] = {{Image9, kPYRStatusQ1}, {Image10, kPYRStatusQ2}};
    for (const auto& [image, bit] : outputs) {
        if (status & bit) loop.ZeichneSchliesser(image);
        else loop.ZeichneOeffner(image);
    }
}

void TPYRDisplay::ResetAfterStop() {
    fForm.DisplayLoop->ZeichneNichts(Image9);
    fForm.DisplayLoop->ZeichneNichts(Image10);
    // Nothing is measured any more: the pointer rests at the bottom, no status is listed.
    VUMeter1->SetPosition(VUMeter1->MinValue);
    ListBox1->clear();
}

void TPYRDisplay::AcPYRTimerExecute(const TPYRLive& live) {
    // Without a position, nothing on the page changes and error 32 is reported.
    if (!live.havePosition) {
        fForm.ReportError(32);
        return;
    }
    VUMeter1->SetPosition(live.position);
    // The large display shows the bar position, not a temperature. The family keeps no log.
    fForm.DisplayLoop->ShowBigValue(QString::number(live.position));
    // A missing status is checked only after the pointer and the big value have moved. The contact
    // symbols and the list then keep the previous tick's state, and the messages are not cleared.
    if (!live.haveStatus) {
        fForm.ReportError(32);
        return;
    }
    DrawOutputs(live.status);
    const TPYRParameters& p = fForm.State().PYRParameters;
    QStringList lines;
    // PYRStatusTexts yields catalog numbers. Which ones depends on the status word together with
    // the recorded mode and alarm function, and each is turned into its catalog text.
    for (int text : PYRStatusTexts(live.status, p.Betriebsmodus, p.AlarmFunktion)) lines << fForm.CatalogText(text);
    SetLiveLines(ListBox1, lines);
    fForm.ClearMeldungen();
}

void TPYRDisplay::AcPYRRefreshMarkerExecute() {
    const TPYRFamily& f = fFamily;
    TPYRThresholdEntries e;
    // Each entry is the current list index of the matching radio group on the family's pages.
    e.q1On = f.RadioGroup7->ItemIndex();
    e.q2On = f.RadioGroup9->ItemIndex();
    e.offQ1On = f.RadioGroup14->ItemIndex();
    e.offQ1Off = f.RadioGroup15->ItemIndex();
    e.offQ2On = f.RadioGroup17->ItemIndex();
    e.offQ2Off = f.RadioGroup18->ItemIndex();
    const TPYRParameters& p = fForm.State().PYRParameters;
    const auto markers = PYRMarkers(p.Betriebsmodus, p.AlarmFunktion, f.CheckBox4->isChecked(), e);
    // Computed marker i is applied to the meter's marker i. A hidden marker keeps its old position
    // and caption, and a marker without SetColor keeps its previous colour.
    for (size_t i = 0; i < markers.size(); ++i) {
        TVUMeter::TMarker& m = VUMeter1->Marker[i];
        m.Visible = markers[i].Visible;
        if (!m.Visible) continue;
        m.Position = markers[i].Position;
        m.Caption = markers[i].Caption;
        if (markers[i].SetColor) m.Color = markers[i].Color;
    }
    // The marker fields are set directly, so the meter needs an explicit repaint.
    VUMeter1->update();
}

void TPYRDisplay::Button26Click() {
    // The markers are refreshed before starting, so the meter reflects the selections as they
    // stand at start rather than as last drawn.
    AcPYRRefreshMarkerExecute();
    fForm.MessungStart();
}

void TPYRDisplay::Button27Click() { fForm.MessungStop(); }

void TPYRDisplay::Button35Click() {
    fForm.FinishMeasurement();
    fForm.ClearMeldungen();
    TConnection& c = *fForm.Connection;
    // This open is paired with the single RSClose at the end, which every branch reaches.
    c.RSOpen();
    TRegisterIO io(*fForm.COMPort1);
    if (!io.Write16(kPYRRegMode, kPYRFunctionCheckMode)) {
        fForm.ReportError(32);
    } else {
        int32_t status = 0;
        if (!io.Read16(kPYRRegStatus, &status)) {
            fForm.ReportError(32);
        } else {
            // The status word carries the contact bits, so the symbols show the device's outputs
            // during the check.
            DrawOutputs(uint16_t(status));
            // The symbols stay drawn while the acknowledgement prompt is shown and are blanked
            // only after it.
            fForm.Prompts().Acknowledge(fForm.CatalogText(21));
            fForm.DisplayLoop->ZeichneNichts(Image9);
            fForm.DisplayLoop->ZeichneNichts(Image10);
        }
        // The device is in its function check from the write on: the mode always goes back,
        // also when the status could not be read.
        if (!io.Write16(kPYRRegMode, PYRModeOfValue(fForm.State().PYRParameters.Betriebsmodus))) fForm.ReportError(32);
    }
    c.RSClose();
}
