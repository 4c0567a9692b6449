/*
 * Provides the family object for the inductive sensors: it builds the settings page into the
 * form's page 6 and creates the TCOILDisplay that owns page 7. Parameter2Dialog and
 * Dialog2Parameter copy values between the record in the form's state and the controls. Every
 * edit, check box and radio group calls the transfer's AcGeaendertExecute when it changes. The
 * teach, range-limitation and factory-default buttons each end a running measurement, open the
 * connection, make register reads or writes through TRegisterIO and close the connection again.
 * The live timer and the measurement stop are passed on to the display.
 */
#include "families/coil/coil_pages.h"

#include "ui/page_kit.h"
#include "ui/window_face.h"
#include "ui/prompts.h"
#include "device/connection.h"
#include "device/conversions.h"
#include "device/device_family.h"
#include "device/live_tick.h"
#include "device/register_io.h"
#include "device/transfer.h"
#include "families/coil/coil_display.h"
#include "families/coil/coil_params.h"
#include "link/comport.h"
#include "ui/radio_group.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TCOILFamily::TCOILFamily(TWindowFace& form) : TFamily(form, "COIL", 0x0400) {
    setObjectName(QStringLiteral("COILFamily"));
    BuildBasePage(form.Pages[6]);
    // Created after the base page. Its own constructor builds the operating page and wires its
    // buttons.
    Display = new TCOILDisplay(form, this);

    // Every editable control marks the parameters changed.
    for (int i = 0; i < kCOILPointCount; ++i)
        connect(PointEdit(i), &QLineEdit::textChanged, this, [this] { fForm.Transfer->AcGeaendertExecute(); });
    // Qt emits toggled both for clicks and for setChecked calls that change the state.
    for (QCheckBox* c : {CheckBox9, CheckBox10, CheckBox13})
        connect(c, &QCheckBox::toggled, this, [this] { fForm.Transfer->AcGeaendertExecute(); });
    for (TRadioGroup* g : {RadioGroup28, RadioGroup29})
        connect(g, &TRadioGroup::clicked, this, [this] { fForm.Transfer->AcGeaendertExecute(); });

    // Relies on BuildBasePage having assigned every button. Each entry pairs a button with the
    // member function it triggers.
    const std::pair<QPushButton*, void (TCOILFamily::*)()> buttons[] = {
        {Button9, &TCOILFamily::Button9Click},   {Button10, &TCOILFamily::Button10Click},
        {Button11, &TCOILFamily::Button11Click}, {Button12, &TCOILFamily::Button12Click},
        {Button13, &TCOILFamily::Button13Click}, {Button14, &TCOILFamily::Button14Click},
        {Button15, &TCOILFamily::Button15Click}, {Button16, &TCOILFamily::Button16Click},
        {Button17, &TCOILFamily::Button17Click}, {Button18, &TCOILFamily::Button18Click},
        {Button19, &TCOILFamily::Button19Click}, {Button37, &TCOILFamily::Button37Click},
        {Button38, &TCOILFamily::Button38Click}, {Button22, &TCOILFamily::Button22Click},
    };
    // The init-capture copies the member pointer into the lambda, because a structured binding
    // cannot be captured directly before C++20.
    for (const auto& [button, handler] : buttons)
        connect(button, &QPushButton::clicked, this, [this, handler = handler] { (this->*handler)(); });
}

TCOILParameters& TCOILFamily::Params() { return fForm.State().COILParameters; }

bool TCOILFamily::Handles(uint16_t productCode) const { return IsCOIL(productCode); }

QLineEdit* TCOILFamily::PointEdit(int index) const {
    // The edits are listed in reverse order of creation: index 0 is the bottom row (Edit35, 0 %)
    // and index 10 is the top row (Edit25, 100 %).
    QLineEdit* const edits[kCOILPointCount] = {Edit35, Edit34, Edit33, Edit32, Edit31, Edit30,
                                               Edit29, Edit28, Edit27, Edit26, Edit25};
    // An index outside 0 to 10 gives nullptr, which TeachPoint checks for. The loops in this file
    // use only valid indices.
    return index >= 0 && index < kCOILPointCount ? edits[index] : nullptr;
}

void TCOILFamily::BuildBasePage(QWidget* page) {
    QWidget* c = page;
    auto* g = new QGridLayout(c);
    g->setContentsMargins(16, 16, 16, 16);
    g->setHorizontalSpacing(16);
    g->setVerticalSpacing(12);

    // Left column: the device-wide settings.
    auto* left = new QVBoxLayout;
    left->setSpacing(12);
    CheckBox10 = NewCheckBox("CheckBox10", QStringLiteral("Dauermessung"), c);
    left->addWidget(CheckBox10);
    RadioGroup28 = new TRadioGroup("RadioGroup28", QStringLiteral("Ausgangsbereich"),
                                   {QStringLiteral("0...20 mA / 0...10 V"), QStringLiteral("4...20 mA")}, c);
    // Enabled by the device change for current-output devices.
    RadioGroup28->setEnabled(false);
    left->addWidget(RadioGroup28);
    GroupBox3 = new QGroupBox(QStringLiteral("Bereichstest"), c);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    auto* g3 = new QVBoxLayout(GroupBox3);
    CheckBox13 = NewCheckBox("CheckBox13", QStringLiteral("Aktiv"), GroupBox3);
    g3->addWidget(CheckBox13);
    RadioGroup29 = new TRadioGroup("RadioGroup29", QString::fromUtf8("bei Über-/Unterschreitung"),
                                   {QStringLiteral("3 mA"), QStringLiteral("21 mA/10,5 V")}, GroupBox3);
    g3->addWidget(RadioGroup29);
    left->addWidget(GroupBox3);
    Button22 = NewButton("Button22", QStringLiteral("Werkseinstellung"), c);
    left->addWidget(Button22);
    left->addStretch(1);
    g->addLayout(left, 0, 0);

    // Right: the customer linearisation, one row per point from 100 % down to 0 %.
    GroupBox5 = new QGroupBox(QStringLiteral("Kunden Linearisierung"), c);
    GroupBox5->setObjectName(QStringLiteral("GroupBox5"));
    auto* g5 = new QGridLayout(GroupBox5);
    g5->setHorizontalSpacing(16);
    CheckBox9 = NewCheckBox("CheckBox9", QStringLiteral("Aktiv"), GroupBox5);
    g5->addWidget(CheckBox9, 0, 0, 1, 2);

    GroupBox17 = new QGroupBox(QStringLiteral("11 Punkte Linearisierung"), GroupBox5);
    GroupBox17->setObjectName(QStringLiteral("GroupBox17"));
    auto* g17 = new QGridLayout(GroupBox17);
    g17->setVerticalSpacing(4);
    Label76 = NewLabel("Label76", QStringLiteral("100 % = "), GroupBox17);
    Label47 = NewLabel("Label47", QStringLiteral("% von AB"), GroupBox17);
    g17->addWidget(Label76, 0, 0, Qt::AlignRight);
    g17->addWidget(Label47, 0, 1);
    // Row r holds point 10 - r. For example, r = 0 is Button9 and Edit25 with caption "100 %", and
    // r = 10 is Button19 and Edit35 with caption "0 %". This matches the order in PointEdit and
    // the click handlers in the header.
    const struct {
        QPushButton** button;
        const char* buttonName;
        QLineEdit** edit;
        const char* editName;
    } rows[kCOILPointCount] = {
        {&Button9, "Button9", &Edit25, "Edit25"},   {&Button10, "Button10", &Edit26, "Edit26"},
        {&Button11, "Button11", &Edit27, "Edit27"}, {&Button12, "Button12", &Edit28, "Edit28"},
        {&Button13, "Button13", &Edit29, "Edit29"}, {&Button14, "Button14", &Edit30, "Edit30"},
        {&Button15, "Button15", &Edit31, "Edit31"}, {&Button16, "Button16", &Edit32, "Edit32"},
        {&Button17, "Button17", &Edit33, "Edit33"}, {&Button18, "Button18", &Edit34, "Edit34"},
        {&Button19, "Button19", &Edit35, "Edit35"},
    };
    for (int r = 0; r < kCOILPointCount; ++r) {
        const int point = 10 - r;
        *rows[r].button = NewButton(rows[r].buttonName, COILPointName(point), GroupBox17);
        // Never below what the caption needs: a narrow window scrolls instead.
        (*rows[r].button)->setMinimumWidth(qMax(70, (*rows[r].button)->minimumSizeHint().width()));
        auto* e = new QLineEdit(GroupBox17);
        e->setObjectName(QString::fromLatin1(rows[r].editName));
        e->setMaximumWidth(110);
        e->setAlignment(Qt::AlignRight);
        *rows[r].edit = e;
        // Grid row 0 holds the two heading labels, so the points start at row 1.
        g17->addWidget(*rows[r].button, r + 1, 0);
        g17->addWidget(e, r + 1, 1);
    }
    g5->addWidget(GroupBox17, 1, 0);

    GroupBox12 = new QGroupBox(QStringLiteral("Bereichseingrenzung"), GroupBox5);
    GroupBox12->setObjectName(QStringLiteral("GroupBox12"));
    auto* g12 = new QVBoxLayout(GroupBox12);
    Button37 = NewButton("Button37", QStringLiteral("100 %"), GroupBox12);
    Button38 = NewButton("Button38", QStringLiteral("0 %"), GroupBox12);
    g12->addWidget(Button37);
    g12->addStretch(1);
    g12->addWidget(Button38);
    g5->addWidget(GroupBox12, 1, 1);
    g5->setColumnStretch(2, 1);
    g->addWidget(GroupBox5, 0, 1);
    g->setColumnStretch(2, 1);
    // The empty column 2 and row 1 take the spare space, so the content stays at the top left.
    g->setRowStretch(1, 1);
}

// --- Transfer -------------------------------------------------------------------------------

void TCOILFamily::Parameter2Dialog() {
    const TCOILParameters& p = Params();
    // Each field is reached through its member pointer and shown in hundredths of a percent.
    for (int i = 0; i < kCOILPointCount; ++i) PointEdit(i)->setText(FormatHundredths(p.*COILPointField(i)));
    RadioGroup28->SetItemIndex(p.OutputRange);
    CheckBox9->setChecked(p.UserLinActive);
    CheckBox10->setChecked(p.Dauermessung);
    CheckBox13->setChecked(p.FRCActive);
    RadioGroup29->SetItemIndex(p.FRCValue);
    // The output of the settings page; a voltage device knows only the 10.5 V fault value.
    QLabel* label73 = fForm.Connection->Label73;
    if (COILIsVoltage(fForm.State().ProductCode)) {
        label73->setText(QStringLiteral("0...10 V"));
        // For a voltage device only the control is forced to 10.5 V; the record's FRCValue is left
        // as it is.
        RadioGroup29->SetItemIndex(1);
    } else {
        // For example, OutputRange 1 shows "4...20 mA", and 0 shows "0...20 mA".
        label73->setText(p.OutputRange != 0 ? QStringLiteral("4...20 mA") : QStringLiteral("0...20 mA"));
    }
}

void TCOILFamily::ShowReceived() {
    Parameter2Dialog();
    Display->AcCOILRefreshChartExecute();
}

void TCOILFamily::Dialog2Parameter() {
    TCOILParameters& p = Params();
    for (int i = 0; i < kCOILPointCount; ++i) {
        // Not a number: error 39 and 0; beyond what the register holds: error 34 and clamped.
        const int32_t v = ParseHundredths(fForm, PointEdit(i)->text());
        // The checked value is stored even after an error. For example, a point of 70000 reports
        // error 34 and is stored as 65535.
        p.*COILPointField(i) = COILCheckPoint(fForm, i, v);
    }
    // A list without a selection keeps the record's value rather than sending -1.
    if (RadioGroup28->ItemIndex() >= 0) p.OutputRange = RadioGroup28->ItemIndex();
    p.UserLinActive = CheckBox9->isChecked();
    p.Dauermessung = CheckBox10->isChecked();
    p.FRCActive = CheckBox13->isChecked();
    // This follows the same no-selection rule as OutputRange above.
    if (RadioGroup29->ItemIndex() >= 0) p.FRCValue = RadioGroup29->ItemIndex();
}

// --- Device functions ---------------------------------------------------------------------

void TCOILFamily::TeachPoint(int index) {
    QLineEdit* edit = PointEdit(index);
    // An invalid index returns before the measurement or the connection is touched.
    if (!edit) return;
    // A running measurement is ended before the connection is opened for this single read.
    fForm.FinishMeasurement();
    TConnection& c = *fForm.Connection;
    c.RSOpen();
    fForm.ClearMeldungen();
    TRegisterIO io(*fForm.COMPort1);
    int32_t position = 0;
    // The edit's change handler marks the page changed; the point reaches the device with
    // the next transmit.
    if (io.Read16(kCOILRegPosition, &position))
        edit->setText(FormatHundredths(position));
    else
        fForm.ReportError(32);
    // The connection is closed on both paths.
    c.RSClose();
}

void TCOILFamily::RangeLimitation(int value) {
    fForm.FinishMeasurement();
    fForm.ClearMeldungen();
    TConnection& c = *fForm.Connection;
    c.RSOpen();
    TRegisterIO io(*fForm.COMPort1);
    // value is 100 from Button37 or 0 from Button38. Only a successful write triggers the full
    // re-read.
    if (io.Write16(kCOILRegRangeLimit, value))
        fForm.Transfer->AcReceiveParameterExecute();
    else
        fForm.ReportError(32);
    c.RSClose();
}

void TCOILFamily::Button22Click() {
    // If the user does not confirm, nothing is done: no measurement is stopped and no connection
    // is opened.
    if (!fForm.Prompts().Confirm(fForm.CatalogText(2))) return;
    fForm.FinishMeasurement();
    TConnection& c = *fForm.Connection;
    c.RSOpen();
    fForm.ClearMeldungen();
    // The parameters read afterwards come from the address the user sees: the reset goes there.
    if (!c.AddressRefresh()) {
        // When the address refresh fails, this method closes the connection and returns without
        // reporting an error of its own.
        c.RSClose();
        return;
    }
    TRegisterIO io(*fForm.COMPort1);
    if (io.Write16(kCOILRegFactoryDefault, kCOILFactoryDefaultValue)) {
        fForm.Transfer->AcReceiveParameterExecute();
        // Cleared after the re-read, so the freshly read set counts as unchanged.
        fForm.State().ParamsChanged = false;
    } else {
        fForm.ReportError(32);
    }
    c.RSClose();
}

// --- Live display -------------------------------------------------------------------------

void TCOILFamily::Timer(TRegisterIO& io) {
    // The tick reads from the io the caller supplies; this family does no connection handling of
    // its own here.
    Display->AcCOILTimerExecute(ReadLiveTick(io).Of<TCOILLive>());
}

bool TCOILFamily::StopMeasurement(TRegisterIO& io) {
    (void)io;
    // The io is not used. The page is reset, and the result is always true.
    Display->ResetPage();
    return true;
}
