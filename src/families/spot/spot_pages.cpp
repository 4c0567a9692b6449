/*
 * Sets up the SPOT device family. It builds the base, outputs and analogue pages into the form's
 * pages 13, 14 and 16 and the operating display on page 15, and it wires the editable controls so
 * that they mark the parameters changed. Parameter2Dialog fills the widgets from the shared
 * SPOTParameters record, and Dialog2Parameter reads them back with range checks done by the form.
 * The rate label is derived from the rate slider and the oversampling choice. Teach buttons and
 * the factory reset open the connection, refresh the address, talk through TRegisterIO and close
 * the connection on every path after opening it, while live ticks feed one sample at a time to the
 * display.
 */
#include "families/spot/spot_pages.h"

#include "ui/page_kit.h"
#include "ui/window_face.h"
#include "ui/prompts.h"
#include "device/connection.h"
#include "device/device_family.h"
#include "device/live_tick.h"
#include "device/register_io.h"
#include "device/transfer.h"
#include "families/spot/spot_artwork.h"
#include "families/spot/spot_display.h"
#include "families/spot/spot_params.h"
#include "link/comport.h"
#include "ui/radio_group.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {

const QString kDistanceHint = QStringLiteral("-40 000...80 000 mm");

}  // namespace

TSPOTFamily::TSPOTFamily(TWindowFace& form) : TFamily(form, "SPOT", 0x0101) {
    setObjectName(QStringLiteral("SPOTFamily"));
    BuildBasePage(form.Pages[13]);
    BuildOutputsPage(form.Pages[14]);
    BuildAnalogPage(form.Pages[16]);
    // The display's parent is this family, so the display lives as long as the family does.
    Display = new TSPOTDisplay(form, form.Pages[15], this);
    // Room for the longest value of each edit, so a small window scrolls instead of cutting digits.
    for (QLineEdit* e : {Edit4, Edit5, Edit22, Edit23, Edit39, Edit43, Edit42})
        SetEditWidthFor(e, QStringLiteral("-40000"));
    for (QLineEdit* e : {Edit24, Edit37}) SetEditWidthFor(e, QStringLiteral("40000"));
    SetEditWidthFor(LabeledEdit2, QStringLiteral("65535"));

    // Every editable control marks the parameters changed.
    auto changed = [this] { fForm.Transfer->AcGeaendertExecute(); };
    for (QLineEdit* e : {LabeledEdit2, Edit42, Edit4, Edit5, Edit24, Edit22, Edit23, Edit37, Edit39, Edit43})
        connect(e, &QLineEdit::textChanged, this, changed);
    for (TRadioGroup* g : {RadioGroup27, RadioGroup24, RadioGroup25, RadioGroup26})
        connect(g, &TRadioGroup::clicked, this, changed);
    for (QSlider* s : {TrackBar4, TrackBar3}) connect(s, &QSlider::valueChanged, this, changed);
    // The rate slider and the oversampling group do not just mark a change: AcSPOTCalcFrameExecute
    // rewrites the record's rate fields and the rate label, then marks the change itself.
    connect(TrackBar5, &QSlider::valueChanged, this, [this] { AcSPOTCalcFrameExecute(); });
    connect(RadioGroup23, &TRadioGroup::clicked, this, [this] { AcSPOTCalcFrameExecute(); });
    // The LED automatic box also switches the LED power choice on or off.
    connect(CheckBox12, &QCheckBox::toggled, this, [this] { CheckBox12Click(); });

    // Each teach entry names its page and button, and the lookup happens per page because the same
    // name may exist on several pages.
    for (const TSPOTTeach& t : SPOTTeachTable()) {
        // Names are unique on a page, not across the families' pages.
        auto* b = fForm.Pages[t.page]->findChild<QPushButton*>(QString::fromLatin1(t.button));
        connect(b, &QPushButton::clicked, this, [this, &t] { TeachClick(t); });
    }
    connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
    // Button8 shows the restart action's caption and hint and runs it.
    QAction* reset = fForm.Action(QStringLiteral("AcOPTReset"));
    auto mirror = [this, reset] {
        Button8->setText(reset->text());
        Button8->setToolTip(reset->toolTip());
    };
    // The button copies the action once now and again on every change of the action, so its
    // caption and hint keep following the action.
    mirror();
    connect(reset, &QAction::changed, Button8, mirror);
    // A click fires the action itself, so the button and the action run the same restart.
    connect(Button8, &QPushButton::clicked, reset, &QAction::trigger);

    // The family's own actions; the common ones are bound by TFamily.
    auto bind = [this](const char* name, auto handler) {
        connect(fForm.Action(QString::fromLatin1(name)), &QAction::triggered, this, handler);
    };
    bind("AcSPOTCalcFrame", [this] { AcSPOTCalcFrameExecute(); });

    // Before any set was read, the rate shows what the slider and the default oversampling give.
    ShowRate();
}

// Returns a reference into the form's shared state, so every read and write acts on the record
// itself.
TSPOTParameters& TSPOTFamily::Params() { return fForm.State().SPOTParameters; }

bool TSPOTFamily::Handles(uint16_t productCode) const { return IsSPOT(productCode); }

QPushButton* TSPOTFamily::NewTeachButton(const char* name, QWidget* parent) {
    // The caption comes from the teach table entry found by the button's object name.
    const TSPOTTeach* t = SPOTTeachOfButton(QString::fromLatin1(name));
    auto* b = new QPushButton(QString::fromLatin1(t->caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QSlider* TSPOTFamily::NewStepSlider(const char* name, int min, int max, QWidget* parent) {
    // Step 1, with room wide enough that each position of the slider can be told apart.
    QSlider* s = NewSlider(name, min, max, 1, parent);
    s->setMinimumWidth(260);
    return s;
}

void TSPOTFamily::BuildBasePage(QWidget* page) {
    QWidget* c = page;  // the frame scrolls it
    auto* g = new QGridLayout(c);
    g->setContentsMargins(16, 16, 16, 16);
    g->setHorizontalSpacing(28);
    g->setVerticalSpacing(12);

    // Left: outputs and LED.
    auto* left = new QVBoxLayout;
    left->setSpacing(10);
    RadioGroup27 = new TRadioGroup("RadioGroup27", QStringLiteral("Analog-Ausgang"),
                                   {QStringLiteral("0...20 mA"), QStringLiteral("4...20 mA")}, c);
    left->addWidget(RadioGroup27);
    CheckBox12 = new QCheckBox(QStringLiteral("LED Automatik"), c);
    CheckBox12->setObjectName(QStringLiteral("CheckBox12"));
    left->addWidget(CheckBox12);
    RadioGroup24 = new TRadioGroup("RadioGroup24", QStringLiteral("LED-Power"),
                                   {QStringLiteral("10 %"), QStringLiteral("20 %"), QStringLiteral("35 %"),
                                    QStringLiteral("55 %"), QStringLiteral("75 %"), QStringLiteral("100 %")},
                                   c, 2);
    left->addWidget(RadioGroup24);
    // Passed through only: the device's meaning of the delay is not shown to the user.
    LabeledEdit2Label = NewLabel("LabeledEdit2Label", QStringLiteral("LED-Power Change Delay"), c);
    // Hidden, yet Parameter2Dialog still fills it and Dialog2Parameter range-checks it under the
    // hidden label's text, so the device's value travels unchanged.
    LabeledEdit2 = NewEdit("LabeledEdit2", QString(), c);
    LabeledEdit2Label->hide();
    LabeledEdit2->hide();
    left->addWidget(LabeledEdit2Label);
    left->addWidget(LabeledEdit2);
    RadioGroup23 = new TRadioGroup("RadioGroup23", QStringLiteral("Oversampling"),
                                   {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("8")},
                                   c, 4);
    // Hidden and disabled, but its selection still feeds ShowRate and AcSPOTCalcFrameExecute;
    // Dialog2Parameter writes spot::kOverSampling instead.
    RadioGroup23->hide();
    RadioGroup23->setEnabled(false);
    left->addWidget(RadioGroup23);
    left->addStretch(1);
    g->addLayout(left, 0, 0, 3, 1);

    // Middle: measurement rate, sampling, smoothing.
    auto sliderRow = [&](int row, QLabel** caption, const char* captionName, const QString& captionText,
                         QLabel** lo, const char* loName, const QString& loText, QSlider* slider, QLabel** hi,
                         const char* hiName, const QString& hiText) {
        auto* box = new QGridLayout;
        *caption = NewLabel(captionName, captionText, c);
        SetFont(*caption, 13);
        box->addWidget(*caption, 0, 0, 1, 3, Qt::AlignHCenter);
        *lo = NewLabel(loName, loText, c);
        *hi = NewLabel(hiName, hiText, c);
        box->addWidget(*lo, 1, 0);
        box->addWidget(slider, 1, 1);
        box->addWidget(*hi, 1, 2);
        g->addLayout(box, row, 1);
        return box;
    };
    // One position per rate step; SPOTAccumulationOfPosition turns a position into the record's
    // accumulation exponent.
    TrackBar5 = NewStepSlider("TrackBar5", 0, spot::kRatePositions - 1, c);
    QGridLayout* rate = sliderRow(0, &Label109, "Label109", QStringLiteral("Measurement Rate"), &Label107, "Label107",
                                  QStringLiteral("Min"), TrackBar5, &Label108, "Label108", QStringLiteral("Max"));
    Label98 = NewLabel("Label98", QString(), c);
    SetFont(Label98, 13);
    Label98->setStyleSheet(QStringLiteral("color: navy"));
    Label98->setAlignment(Qt::AlignCenter);
    // Row 2 of the rate box shows the rate text and row 3 holds the hidden frame text, and
    // ShowRate sets both.
    rate->addWidget(Label98, 2, 0, 1, 3, Qt::AlignHCenter);
    Label97 = NewLabel("Label97", QString(), c);
    Label97->hide();
    rate->addWidget(Label97, 3, 0, 1, 3, Qt::AlignHCenter);
    TrackBar4 = NewStepSlider("TrackBar4", spot::kBaseSampleMin, spot::kBaseSampleMax, c);
    sliderRow(1, &Label104, "Label104", QStringLiteral("Base Sample Count"), &Label105, "Label105",
              QStringLiteral("Min"), TrackBar4, &Label106, "Label106", QStringLiteral("Max"));
    TrackBar3 = NewStepSlider("TrackBar3", spot::kSmoothingMin, spot::kSmoothingMax, c);
    TrackBar3->setTickInterval(3);
    sliderRow(2, &Label101, "Label101", QStringLiteral("Smoothing"), &Label102, "Label102", QStringLiteral("Off"),
              TrackBar3, &Label103, "Label103", QStringLiteral("Max"));

    // Right: device functions and the offset.
    auto* right = new QVBoxLayout;
    right->setSpacing(10);
    Button7 = new QPushButton(QStringLiteral("Werkseinstellung"), c);
    Button7->setObjectName(QStringLiteral("Button7"));
    // Left without a caption here, because the constructor copies it from the restart action.
    Button8 = new QPushButton(c);
    Button8->setObjectName(QStringLiteral("Button8"));
    right->addWidget(Button7);
    right->addWidget(Button8);
    right->addSpacing(16);
    auto* offset = new QHBoxLayout;
    Label99 = NewLabel("Label99", QStringLiteral("Offset"), c);
    Edit42 = NewEdit("Edit42", QStringLiteral("-40 000...40 000 mm"), c);
    // The "0" is set before the constructor connects the change handlers, so it does not mark the
    // parameters changed.
    Edit42->setText(QStringLiteral("0"));
    Label100 = NewLabel("Label100", QStringLiteral("mm"), c);
    offset->addWidget(Label99);
    offset->addWidget(Edit42);
    offset->addWidget(Label100);
    offset->addStretch(1);
    right->addLayout(offset);
    Button47 = NewTeachButton("Button47", c);
    right->addWidget(Button47);
    right->addStretch(1);
    g->addLayout(right, 0, 2, 3, 1);
    // The stretch goes to the empty column and row, which keeps the three groups packed at the top
    // left.
    g->setColumnStretch(3, 1);
    g->setRowStretch(3, 1);
}

void TSPOTFamily::BuildOutputsPage(QWidget* page) {
    QWidget* c = page;  // the frame scrolls it
    auto* v = new QVBoxLayout(c);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(14);
    // One entry per output holds the members to fill and the object names to give, so Q1 and Q2
    // are built by the same loop.
    struct Row {
        const char *name, *nameLabel, *picture;
        QLabel** label;
        QPushButton **teachOn, **teachOff;
        const char *teachOnName, *teachOffName;
        QLineEdit **on, **off, **hyst;
        const char *onName, *offName, *hystName, *onUnit, *offUnit, *hystUnit;
        QLabel** hystLabel;
        const char* hystLabelName;
        TRadioGroup** contact;
        const char* contactName;
    } rows[] = {
        {"Q1", "Label29", "Image14", &Label29, &Button40, &Button41, "Button40", "Button41", &Edit4, &Edit5, &Edit24,
         "Edit4", "Edit5", "Edit24", "Label86", "Label87", "Label91", &Label1, "Label1", &RadioGroup25,
         "RadioGroup25"},
        {"Q2", "Label31", "Image15", &Label31, &Button42, &Button43, "Button42", "Button43", &Edit22, &Edit23, &Edit37,
         "Edit22", "Edit23", "Edit37", "Label88", "Label89", "Label90", &Label2, "Label2", &RadioGroup26,
         "RadioGroup26"},
    };
    // Drawn to fit the page of the 1024 x 768 window.
    const QPixmap diagram = DrawSPOTSwitchWindow(QSize(720, 140));
    // The diagram is drawn once before the loop and shown in both rows.
    for (const Row& r : rows) {
        auto* box = new QFrame(c);
        box->setFrameShape(QFrame::StyledPanel);
        auto* g = new QGridLayout(box);
        g->setHorizontalSpacing(10);
        *r.label = NewLabel(r.nameLabel, QString::fromLatin1(r.name), box);
        SetFont(*r.label, 19);
        g->addWidget(*r.label, 0, 0, Qt::AlignTop);
        g->addWidget(NewPicture(diagram, box, r.picture, true), 0, 1, 1, 8);
        *r.teachOn = NewTeachButton(r.teachOnName, box);
        *r.on = NewEdit(r.onName, kDistanceHint, box);
        *r.teachOff = NewTeachButton(r.teachOffName, box);
        *r.off = NewEdit(r.offName, kDistanceHint, box);
        *r.hystLabel = NewLabel(r.hystLabelName, QStringLiteral("Schalthysterese"), box);
        SetFont(*r.hystLabel, 15);
        (*r.hystLabel)->setStyleSheet(QStringLiteral("color: red"));
        *r.hyst = NewEdit(r.hystName, QStringLiteral("0...40 000 mm"), box);
        g->addWidget(*r.teachOn, 1, 1);
        g->addWidget(*r.on, 1, 2);
        g->addWidget(NewLabel(r.onUnit, QStringLiteral("mm"), box), 1, 3);
        g->addWidget(*r.teachOff, 1, 4);
        g->addWidget(*r.off, 1, 5);
        g->addWidget(NewLabel(r.offUnit, QStringLiteral("mm"), box), 1, 6);
        auto* hyst = new QHBoxLayout;
        hyst->setSpacing(8);
        hyst->addSpacing(12);
        hyst->addWidget(*r.hystLabel);
        hyst->addWidget(*r.hyst);
        hyst->addWidget(NewLabel(r.hystUnit, QStringLiteral("mm"), box));
        // The hysteresis below the switching distances and the contact type beside both,
        // so the row fits the page of the 1024 x 768 window.
        hyst->addStretch(1);
        g->addLayout(hyst, 2, 1, 1, 6);
        *r.contact = new TRadioGroup(r.contactName, QStringLiteral("Ausgang"),
                                     {QString::fromUtf8("Öffner"), QStringLiteral("Schliesser")}, box, 2);
        // The contact type spans the teach row and the hysteresis row in column 7.
        g->addWidget(*r.contact, 1, 7, 2, 1, Qt::AlignTop);
        g->setColumnStretch(8, 1);
        v->addWidget(box);
    }
    v->addStretch(1);
}

void TSPOTFamily::BuildAnalogPage(QWidget* page) {
    QWidget* c = page;  // the frame scrolls it
    auto* g = new QGridLayout(c);
    g->setContentsMargins(16, 16, 16, 16);
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(10);
    Label33 = NewLabel("Label33", QStringLiteral("QA"), c);
    SetFont(Label33, 19);
    g->addWidget(Label33, 0, 0, Qt::AlignTop);
    // The picture spans the four columns that hold both ends of the range below it.
    g->addWidget(NewPicture(DrawSPOTAnalogRange(QSize(720, 140)), c, "Image16", true), 0, 1, 1, 4);
    Label52 = NewLabel("Label52", QString::fromUtf8("Distanz für 0/4 mA in mm"), c);
    Edit43 = NewEdit("Edit43", kDistanceHint, c);
    Button45 = NewTeachButton("Button45", c);
    Label37 = NewLabel("Label37", QString::fromUtf8("Distanz für 20 mA in mm"), c);
    Edit39 = NewEdit("Edit39", kDistanceHint, c);
    Button44 = NewTeachButton("Button44", c);
    // The 4 mA end sits at the near target of the picture, the 20 mA end at the far one.
    g->addWidget(Label52, 1, 1);
    g->addWidget(Edit43, 2, 1);
    g->addWidget(Button45, 3, 1);
    g->addWidget(Label37, 1, 3);
    g->addWidget(Edit39, 2, 3);
    g->addWidget(Button44, 3, 3);
    // The empty columns 2 and 5 take the spare width, so the two end columns keep their natural
    // size.
    g->setColumnStretch(2, 1);
    g->setColumnStretch(5, 1);
    g->setRowStretch(4, 1);
}

// --- Transfer -------------------------------------------------------------------------------

void TSPOTFamily::Parameter2Dialog() {
    const TSPOTParameters& p = Params();
    // A negative position means the exponent has no slider position, and the slider then stays
    // where it was.
    const int rate = SPOTPositionOfAccumulation(p.AccumulationExpo);
    if (rate >= 0) TrackBar5->setValue(rate);
    // An oversampling value outside 1, 2, 4 and 8 leaves the group's selection as it was.
    const int oversampling[] = {1, 2, 4, 8};
    for (int i = 0; i < 4; ++i)
        if (p.OverSampling == oversampling[i]) RadioGroup23->SetItemIndex(i);
    TrackBar4->setValue(p.BaseSampleCount);  // the slider clamps
    TrackBar3->setValue(p.Smoothing);
    RadioGroup24->SetItemIndex(SPOTLEDPowerIndex(p.LEDPower));
    LabeledEdit2->setText(QString::number(p.LEDChangeDelay));
    CheckBox12->setChecked(p.LEDPowerMode == 1);
    Edit4->setText(QString::number(p.Q1_On));
    Edit5->setText(QString::number(p.Q1_Off));
    Edit24->setText(QString::number(p.Q1_Hyst));
    RadioGroup25->SetItemIndex(p.Q1_NONC);
    Edit22->setText(QString::number(p.Q2_On));
    Edit23->setText(QString::number(p.Q2_Off));
    Edit37->setText(QString::number(p.Q2_Hyst));
    RadioGroup26->SetItemIndex(p.Q2_NONC);
    Edit39->setText(QString::number(p.QA_High));
    Edit43->setText(QString::number(p.QA_Low));
    Edit42->setText(QString::number(p.QO_Offset));
    // Bit 1 of QA_KByte selects 4...20 mA, so a value of 2 or 3 gives index 1 and a value of 0 or
    // 1 gives index 0.
    RadioGroup27->SetItemIndex((p.QA_KByte & 2) ? 1 : 0);
    // The box's handler runs only when its state changes.
    RadioGroup24->setEnabled(!CheckBox12->isChecked());
}

void TSPOTFamily::ShowReceived() {
    // The rate label is refreshed after the widgets, because it reads the rate slider that
    // Parameter2Dialog has just moved.
    Parameter2Dialog();
    ShowRate();
}

void TSPOTFamily::Dialog2Parameter() {
    TSPOTParameters& p = Params();
    p.AccumulationExpo = SPOTAccumulationOfPosition(TrackBar5->value());
    // The oversampling is the fixed constant here, not the hidden group's choice.
    p.OverSampling = spot::kOverSampling;
    p.BaseSampleCount = TrackBar4->value();
    p.Smoothing = TrackBar3->value();
    // With no LED power selected, the record keeps its value.
    if (RadioGroup24->ItemIndex() >= 0) p.LEDPower = SPOTLEDPowerOfIndex(RadioGroup24->ItemIndex());
    // Each CheckEdit call gets a field name for its message, the text and the allowed range.
    p.LEDChangeDelay = fForm.CheckEdit(LabeledEdit2Label->text(), LabeledEdit2->text(), 0, spot::kDelayMax);
    p.LEDPowerMode = CheckBox12->isChecked() ? 1 : 0;
    // The hysteresis fields are named after Label1's text, which gives "Q1 Schalthysterese" for
    // the first one.
    const QString hyst = Label1->text();
    p.Q1_On = fForm.CheckEdit(QStringLiteral("Q1 ON"), Edit4->text(), spot::kDistanceMin, spot::kDistanceMax);
    p.Q1_Off = fForm.CheckEdit(QStringLiteral("Q1 OFF"), Edit5->text(), spot::kDistanceMin, spot::kDistanceMax);
    p.Q1_Hyst = fForm.CheckEdit(QStringLiteral("Q1 ") + hyst, Edit24->text(), 0, spot::kHystMax);
    // A list without a selection keeps the record's value.
    if (RadioGroup25->ItemIndex() >= 0) p.Q1_NONC = RadioGroup25->ItemIndex();
    p.Q2_On = fForm.CheckEdit(QStringLiteral("Q2 ON"), Edit22->text(), spot::kDistanceMin, spot::kDistanceMax);
    p.Q2_Off = fForm.CheckEdit(QStringLiteral("Q2 OFF"), Edit23->text(), spot::kDistanceMin, spot::kDistanceMax);
    p.Q2_Hyst = fForm.CheckEdit(QStringLiteral("Q2 ") + hyst, Edit37->text(), 0, spot::kHystMax);
    if (RadioGroup26->ItemIndex() >= 0) p.Q2_NONC = RadioGroup26->ItemIndex();
    // Written back as 2 or 0, so QA_KByte keeps no bit other than bit 1.
    if (RadioGroup27->ItemIndex() >= 0) p.QA_KByte = RadioGroup27->ItemIndex() == 1 ? 2 : 0;
    p.QA_High = fForm.CheckEdit(QStringLiteral("QA 20 mA"), Edit39->text(), spot::kDistanceMin, spot::kDistanceMax);
    p.QA_Low = fForm.CheckEdit(QStringLiteral("QA 4 mA"), Edit43->text(), spot::kDistanceMin, spot::kDistanceMax);
    p.QO_Offset = fForm.CheckEdit(QStringLiteral("Offset"), Edit42->text(), spot::kOffsetMin, spot::kOffsetMax);
}

// --- Rate, LED automatic ----------------------------------------------------------------------

void TSPOTFamily::ShowRate() {
    // With nothing selected, the oversampling lookup receives nullptr instead of a caption.
    const int index = RadioGroup23->ItemIndex();
    const QString caption = index >= 0 ? RadioGroup23->Items().value(index) : QString();
    const double rate = SPOTRate(SPOTAccumulationOfPosition(TrackBar5->value()),
                                 SPOTOverSamplingOfCaption(index >= 0 ? &caption : nullptr));
    Label98->setText(SPOTRateText(rate));
    // Fills the hidden frame label as well, so it always matches the rate shown.
    Label97->setText(SPOTFrameText(rate));
}

void TSPOTFamily::AcSPOTCalcFrameExecute() {
    // Skipped while the form's state says parameters are loading, so widget moves made while
    // filling neither rewrite the record nor mark it changed.
    if (fForm.State().ParamsLoading) return;
    TSPOTParameters& p = Params();
    const int index = RadioGroup23->ItemIndex();
    const QString caption = index >= 0 ? RadioGroup23->Items().value(index) : QString();
    p.AccumulationExpo = SPOTAccumulationOfPosition(TrackBar5->value());
    // Unlike Dialog2Parameter, this takes the oversampling from the group's caption.
    p.OverSampling = SPOTOverSamplingOfCaption(index >= 0 ? &caption : nullptr);
    ShowRate();
    fForm.Transfer->AcGeaendertExecute();
}

void TSPOTFamily::CheckBox12Click() {
    RadioGroup24->setEnabled(!CheckBox12->isChecked());
    fForm.Transfer->AcGeaendertExecute();
}

// --- Device functions -------------------------------------------------------------------------

void TSPOTFamily::FinishMeasurement() { fForm.FinishMeasurement(); }

void TSPOTFamily::TeachClick(const TSPOTTeach& teach) {
    // Any running measurement is finished before the port is opened.
    FinishMeasurement();
    TConnection& c = *fForm.Connection;
    c.RSOpen();
    // The address the user sees, not only the stored one; nothing goes out when it fails.
    if (!c.AddressRefresh()) {
        c.RSClose();
        return;
    }
    // Register access goes through the form's COM port, which was opened just above.
    TRegisterIO io(*fForm.COMPort1);
    // A failed teach leaves field and edit as they were.
    if (SPOTTeach(io, fForm, Params(), teach)) {
        // The edit's change handler marks the parameters changed.
        if (auto* e = fForm.Pages[teach.page]->findChild<QLineEdit*>(QString::fromLatin1(teach.edit)))
            e->setText(QString::number(Params().*teach.field));
    }
    // Reached both after a successful teach and after a failed one.
    c.RSClose();
}

void TSPOTFamily::Button7Click() {
    // Nothing happens unless the user confirms catalogue text 2.
    if (!fForm.Prompts().Confirm(fForm.CatalogText(2))) return;
    FinishMeasurement();
    fForm.ClearMeldungen();
    TConnection& c = *fForm.Connection;
    c.RSOpen();
    // The parameters read afterwards come from the address the user sees: the reset goes there.
    if (!c.AddressRefresh()) {
        c.RSClose();
        return;
    }
    TRegisterIO io(*fForm.COMPort1);
    // On success the parameters are read back from the device; on failure, error 32 is reported,
    // the same code the display uses for unanswered reads.
    if (io.Write16(spot::kRegFactoryDefault, 0xAA55))
        fForm.Transfer->AcReceiveParameterExecute();
    else
        fForm.ReportError(32);
    // Closed on both outcomes of the write.
    c.RSClose();
}

// --- Live display ----------------------------------------------------------------------------

void TSPOTFamily::Timer(TRegisterIO& io) {
    // Reads one tick through io and passes the SPOT view of it to the display.
    Display->AcSPOTTimerExecute(ReadLiveTick(io).Of<TSPOTLive>());
}

bool TSPOTFamily::StopMeasurement(TRegisterIO& io) {
    (void)io;
    // The port is not used here: stopping only resets the display and always reports success.
    Display->ResetAfterStop();
    return true;
}
