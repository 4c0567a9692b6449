/*
 * Builds the family's base, offset, edge and normal parameter pages and its operating display,
 * wires their controls, and moves values between them and the shared TPYRParameters record. Every
 * edit goes through Changed, which marks the transfer as changed unless fQuiet is raised, as
 * DefaultRange does. The temperature lists are refilled from a TPYRRange chosen by product
 * variant, and the mode handler RadioGroup20Click refills them and then sets captions, help and
 * which entries are enabled. While CheckBox4 is checked, Q2's controls are disabled and follow
 * Q1's through the individual click handlers. Parameter2Dialog and Dialog2Parameter copy the
 * record to the controls and back, while Teach, the factory reset and the live timer talk to the
 * device over the connection and the COM port.
 */
#include "families/pyr/pyr_pages.h"

#include "ui/page_kit.h"
#include "ui/window_face.h"
#include "ui/prompts.h"
#include "device/connection.h"
#include "device/device_family.h"
#include "device/live_tick.h"
#include "device/register_io.h"
#include "device/transfer.h"
#include "families/pyr/pyr_display.h"
#include "families/pyr/pyr_params.h"
#include "link/comport.h"
#include "ui/panel.h"
#include "ui/radio_group.h"
#include "widgets/vumeter.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {

QSlider* NewTrackBar(const char* name, QWidget* parent) {
    QSlider* t = NewSlider(name, kPYRFlankeMin, kPYRFlankeMax, 10, parent);
    // The sliders start at 50 until Parameter2Dialog loads a recorded edge value.
    t->setValue(50);
    t->setMinimumWidth(320);
    return t;
}

}  // namespace

TPYRFamily::TPYRFamily(TWindowFace& form) : TFamily(form, "PYR", 0x0500) {
    setObjectName(QStringLiteral("PYRFamily"));
    BuildBasePage(form.Pages[8]);
    // The display has to exist before any range is added, because AddRange writes the scale texts
    // into Display->VUMeter1.
    Display = new TPYRDisplay(form, *this, form.Pages[9]);
    BuildOffsetPage(form.Pages[10]);
    BuildEdgePage(form.Pages[11]);
    BuildNormalPage(form.Pages[12]);

    // Binds a radio group's click to a member handler through a pointer to member, so each line
    // below names only the group and the handler.
    auto onClick = [this](TRadioGroup* g, void (TPYRFamily::*handler)()) {
        connect(g, &TRadioGroup::clicked, this, [this, handler] { (this->*handler)(); });
    };
    onClick(RadioGroup20, &TPYRFamily::RadioGroup20Click);
    onClick(RadioGroup10, &TPYRFamily::RadioGroup10Click);
    onClick(RadioGroup7, &TPYRFamily::RadioGroup7Click);
    onClick(RadioGroup12, &TPYRFamily::RadioGroup12Click);
    onClick(RadioGroup21, &TPYRFamily::RadioGroup21Click);
    onClick(RadioGroup14, &TPYRFamily::RadioGroup14Click);
    onClick(RadioGroup15, &TPYRFamily::RadioGroup15Click);
    // These groups feed no other control, so a click only marks the parameters as changed.
    for (TRadioGroup* g : {RadioGroup19, RadioGroup11, RadioGroup9, RadioGroup13, RadioGroup17, RadioGroup18,
                           RadioGroup16})
        onClick(g, &TPYRFamily::Changed);
    // toggled, textChanged and valueChanged also fire when the value is set in code.
    // Parameter2Dialog's setChecked, setText and setValue therefore run these handlers as well.
    connect(CheckBox4, &QCheckBox::toggled, this, [this] { CheckBox4Click(); });
    connect(Edit40, &QLineEdit::textChanged, this, [this] { Edit40Change(); });
    connect(Edit41, &QLineEdit::textChanged, this, [this] { Changed(); });
    for (QSlider* t : {TrackBar1, TrackBar2}) connect(t, &QSlider::valueChanged, this, [this] { Changed(); });
    connect(Button28, &QPushButton::clicked, this, [this] { Button28Click(); });
    connect(Button33, &QPushButton::clicked, this, [this] { Button33Click(); });
    connect(Button34, &QPushButton::clicked, this, [this] { Button34Click(); });

    // The family's own actions; the common ones are bound by TFamily.
    auto bind = [this](const char* name, auto handler) {
        // The action is looked up by name on the form, and its trigger runs the given lambda with
        // this as the connection context.
        connect(fForm.Action(QString::fromLatin1(name)), &QAction::triggered, this, handler);
    };
    bind("AcPYRRefreshTempValues", [this] { AcPYRRefreshTempValuesExecute(); });
    bind("AcPYRRefreshMarker", [this] { Display->AcPYRRefreshMarkerExecute(); });
}

TPYRParameters& TPYRFamily::Params() { return fForm.State().PYRParameters; }

bool TPYRFamily::Handles(uint16_t productCode) const { return IsPYR(productCode); }

void TPYRFamily::Changed() {
    // fQuiet is a counter, so nested suppressions undo correctly; only at 0 is a change reported.
    if (fQuiet == 0) fForm.Transfer->AcGeaendertExecute();
}

// --- Pages ----------------------------------------------------------------------------------

void TPYRFamily::BuildBasePage(QWidget* page) {
    QWidget* c = page;
    auto* g = new QGridLayout(c);
    g->setContentsMargins(16, 16, 16, 16);
    g->setHorizontalSpacing(24);
    g->setVerticalSpacing(12);
    RadioGroup20 = new TRadioGroup("RadioGroup20", QStringLiteral("Betriebsart"),
                                   {QStringLiteral("Standardmodus"), QStringLiteral("Alarmmodus"),
                                    QStringLiteral("Versatzmodus"), QStringLiteral("Sprungerkennung")},
                                   c);
    RadioGroup20->SetItemIndex(0);
    g->addWidget(RadioGroup20, 0, 0);
    RadioGroup19 = new TRadioGroup("RadioGroup19", QStringLiteral("Funktions-Eingang"),
                                   {QStringLiteral("Aus"), QStringLiteral("Kontrolle"), QStringLiteral("Teach-In")}, c);
    RadioGroup19->SetItemIndex(0);
    RadioGroup19->hide();  // only the variants with a function input show it
    g->addWidget(RadioGroup19, 1, 0);
    // Index 0 is Öffner and 1 is Schliesser, which RadioGroup10Click relies on when it mirrors Q1
    // as 1 minus the index.
    const QStringList contacts = {QString::fromUtf8("Öffner"), QStringLiteral("Schliesser")};
    RadioGroup10 = new TRadioGroup("RadioGroup10", QStringLiteral("Ausgang Q1"), contacts, c);
    RadioGroup10->SetItemIndex(0);
    g->addWidget(RadioGroup10, 0, 1);
    RadioGroup11 = new TRadioGroup("RadioGroup11", QStringLiteral("Ausgang Q2"), contacts, c);
    RadioGroup11->SetItemIndex(0);
    g->addWidget(RadioGroup11, 0, 2);
    CheckBox4 = new QCheckBox(QStringLiteral("Antivalent"), c);
    CheckBox4->setObjectName(QStringLiteral("CheckBox4"));
    g->addWidget(CheckBox4, 1, 1, Qt::AlignTop);
    Button34 = NewButton("Button34", QStringLiteral("Werkseinstellung"), c);
    g->addWidget(Button34, 1, 2, Qt::AlignTop);
    for (TRadioGroup* r : {RadioGroup20, RadioGroup10, RadioGroup11}) r->setMinimumWidth(200);
    g->setColumnStretch(3, 1);
    g->setRowStretch(2, 1);
}

void TPYRFamily::BuildNormalPage(QWidget* page) {
    QWidget* c = page;
    auto* h = new QHBoxLayout(c);
    h->setContentsMargins(16, 16, 16, 16);
    h->setSpacing(16);
    const QStringList levels = {QStringLiteral("0 unempfindlich"), QStringLiteral("1 normal"),
                                QStringLiteral("2 empfindlich")};

    GroupBox6 = NewGroup("GroupBox6", QStringLiteral("Ausgang Q1"), c);
    auto* g6 = new QGridLayout(GroupBox6);
    // The list starts empty, and AddRange fills it. RadioGroup20Click replaces the title by the
    // mode's Q1 caption.
    RadioGroup7 = new TRadioGroup("RadioGroup7", fForm.CatalogText(18), {}, GroupBox6);
    g6->addWidget(RadioGroup7, 0, 0, 2, 1);
    RadioGroup12 = new TRadioGroup("RadioGroup12", QStringLiteral("Teach Level"), levels, GroupBox6);
    RadioGroup12->SetItemIndex(0);
    g6->addWidget(RadioGroup12, 0, 1, Qt::AlignTop);
    Button28 = NewButton("Button28", QStringLiteral("Teach Q1"), GroupBox6);
    g6->addWidget(Button28, 1, 1, Qt::AlignTop);
    g6->setRowStretch(1, 1);
    h->addWidget(GroupBox6, 0, Qt::AlignTop);

    GroupBox7 = NewGroup("GroupBox7", QStringLiteral("Ausgang Q2"), c);
    auto* g7 = new QGridLayout(GroupBox7);
    RadioGroup9 = new TRadioGroup("RadioGroup9", fForm.CatalogText(18), {}, GroupBox7);
    g7->addWidget(RadioGroup9, 0, 0, 3, 1);
    RadioGroup13 = new TRadioGroup("RadioGroup13", QStringLiteral("Teach Level"), levels, GroupBox7);
    RadioGroup13->SetItemIndex(0);
    g7->addWidget(RadioGroup13, 0, 1, Qt::AlignTop);
    Button33 = NewButton("Button33", QStringLiteral("Teach Q2"), GroupBox7);
    g7->addWidget(Button33, 1, 1, Qt::AlignTop);
    RadioGroup21 = new TRadioGroup("RadioGroup21", QStringLiteral("Alarm bei..."),
                                   {QStringLiteral("Verschmutzung"), QString::fromUtf8("Interne Temp. > 70 °C"),
                                    QStringLiteral("Beides")},
                                   GroupBox7);
    // RadioGroup20Click shows it for modes other than 0.
    RadioGroup21->hide();  // alarm mode only
    g7->addWidget(RadioGroup21, 2, 1, Qt::AlignTop);
    g7->setRowStretch(2, 1);
    h->addWidget(GroupBox7, 0, Qt::AlignTop);
    for (TRadioGroup* r : {RadioGroup7, RadioGroup9}) r->setMinimumWidth(220);
    h->addStretch(1);
}

void TPYRFamily::BuildOffsetPage(QWidget* page) {
    QWidget* c = page;
    auto* h = new QHBoxLayout(c);
    h->setContentsMargins(16, 16, 16, 16);
    h->setSpacing(16);
    // The table holds the addresses of the member fields. One loop therefore builds both the Q1
    // and Q2 groups and stores each new widget in its field.
    struct Side {
        QGroupBox** box;
        const char* boxName;
        const char* title;
        TRadioGroup** on;
        const char* onName;
        TRadioGroup** off;
        const char* offName;
        QLabel** label;
        const char* labelName;
        QLineEdit** edit;
        const char* editName;
    } sides[] = {
        {&GroupBox8, "GroupBox8", "Q1", &RadioGroup14, "RadioGroup14", &RadioGroup15, "RadioGroup15", &Label66,
         "Label66", &Edit40, "Edit40"},
        {&GroupBox9, "GroupBox9", "Q2", &RadioGroup17, "RadioGroup17", &RadioGroup18, "RadioGroup18", &Label67,
         "Label67", &Edit41, "Edit41"},
    };
    for (const Side& s : sides) {
        *s.box = NewGroup(s.boxName, QString::fromLatin1(s.title), c);
        auto* g = new QGridLayout(*s.box);
        *s.on = new TRadioGroup(s.onName, QStringLiteral("Einschalttemperatur"), {}, *s.box);
        *s.off = new TRadioGroup(s.offName, QStringLiteral("Ausschalttemperatur"), {}, *s.box);
        g->addWidget(*s.on, 0, 0);
        g->addWidget(*s.off, 0, 1);
        *s.label = NewLabel(s.labelName, QString::fromUtf8("Abschaltverzögerung (ms)"), *s.box);
        g->addWidget(*s.label, 1, 0, 1, 2);
        *s.edit = new QLineEdit(QStringLiteral("2500"), *s.box);
        (*s.edit)->setObjectName(QString::fromLatin1(s.editName));
        (*s.edit)->setToolTip(QStringLiteral("1...60000"));
        (*s.edit)->setMaximumWidth(110);
        g->addWidget(*s.edit, 2, 0);
        h->addWidget(*s.box, 0, Qt::AlignTop);
    }
    h->addStretch(1);
}

void TPYRFamily::BuildEdgePage(QWidget* page) {
    QWidget* c = page;
    auto* g = new QGridLayout(c);
    g->setContentsMargins(16, 16, 16, 16);
    g->setVerticalSpacing(8);
    g->setHorizontalSpacing(12);
    Label68 = NewLabel("Label68", QStringLiteral("Temperaturanstieg"), c);
    g->addWidget(Label68, 0, 1);
    Label63 = NewLabel("Label63", QStringLiteral("Schnell"), c);
    TrackBar1 = NewTrackBar("TrackBar1", c);
    Label74 = NewLabel("Label74", QStringLiteral("Langsam"), c);
    g->addWidget(Label63, 1, 0);
    g->addWidget(TrackBar1, 1, 1);
    g->addWidget(Label74, 1, 2);
    Label70 = NewLabel("Label70", QStringLiteral("Temperaturabfall"), c);
    g->addWidget(Label70, 2, 1);
    Label64 = NewLabel("Label64", QStringLiteral("Schnell"), c);
    TrackBar2 = NewTrackBar("TrackBar2", c);
    Label75 = NewLabel("Label75", QStringLiteral("Langsam"), c);
    g->addWidget(Label64, 3, 0);
    g->addWidget(TrackBar2, 3, 1);
    g->addWidget(Label75, 3, 2);
    g->setRowMinimumHeight(4, 16);
    RadioGroup16 = new TRadioGroup("RadioGroup16", QStringLiteral("Absolute Ausschalttemperatur"), {}, c, 8);
    g->addWidget(RadioGroup16, 5, 0, 1, 4);
    g->setColumnStretch(3, 1);
    g->setRowStretch(6, 1);
}

// --- Temperature lists ----------------------------------------------------------------------

void TPYRFamily::AddRange(const TPYRRange& range) {
    // Switch-on lists get the ">" prefix, and switch-off and absolute lists get "<".
    const bool f = fForm.State().UseFahrenheit;
    const QString above = QStringLiteral(">");
    const QString below = QStringLiteral("<");
    Refill(RadioGroup7, PYRStepTexts(range, above, f));
    Refill(RadioGroup9, PYRStepTexts(range, above, f));
    Refill(RadioGroup14, PYRStepTexts(range, above, f));
    Refill(RadioGroup15, PYRStepTexts(range, below, f));
    Refill(RadioGroup16, PYRAbsoluteTexts(range, below, f));
    Refill(RadioGroup17, PYRStepTexts(range, above, f));
    Refill(RadioGroup18, PYRStepTexts(range, below, f));
    const QStringList scale = PYRScaleTexts(range, f);
    // Scale entries 0 to 11 go to the meter's twelve scale captions.
    for (int k = 11; k >= 0; --k) Display->VUMeter1->ScalaText[size_t(k)] = scale[k];
    Display->VUMeter1->update();
    // Each refilled list then selects its first entry, which is why ShowReceived loads the record
    // a second time.
    for (TRadioGroup* g : {RadioGroup7, RadioGroup9, RadioGroup14, RadioGroup15, RadioGroup16, RadioGroup17,
                           RadioGroup18})
        g->SetItemIndex(0);
}

void TPYRFamily::AddAlarmRange(const TPYRRange& range) {
    // Only Q2's list changes, to "<" entries, for alarm mode; the other lists stay as AddRange
    // left them.
    Refill(RadioGroup9, PYRStepTexts(range, QStringLiteral("<"), fForm.State().UseFahrenheit));
}

void TPYRFamily::Add100_600() { AddRange(kPYRAdd100_600); }
void TPYRFamily::Add250_900() { AddRange(kPYRAdd250_900); }
void TPYRFamily::Add400_1200() { AddRange(kPYRAdd400_1200); }
void TPYRFamily::Add250_600() { AddRange(kPYRAdd250_600); }
void TPYRFamily::AddAlarm100_600() { AddAlarmRange(kPYRAdd100_600); }
void TPYRFamily::AddAlarm250_900() { AddAlarmRange(kPYRAdd250_900); }
void TPYRFamily::AddAlarm400_1200() { AddAlarmRange(kPYRAdd400_1200); }
void TPYRFamily::AddAlarm250_600() { AddAlarmRange(kPYRAdd250_600); }

void TPYRFamily::DefaultRange() {
    // The lists of every device change; nothing on the pages was edited by this.
    ++fQuiet;
    Add250_900();
    --fQuiet;
}

void TPYRFamily::AcPYRRefreshTempValuesExecute() {
    // The low byte of the product code selects the variant, so for example 0x0512 looks up 0x12.
    const TPYRRange* range = PYRRangeForVariant(fForm.State().ProductCode & 0xFF);
    if (!range) return;  // an unknown variant keeps the lists it has
    AddRange(*range);
    // Value 1 is alarm mode, where Q2's list is then replaced by the alarm list.
    if (Params().Betriebsmodus == 1) AddAlarmRange(*range);
}

// --- Mode and coupling ----------------------------------------------------------------------

void TPYRFamily::RadioGroup20Click() {
    // The selection goes into the record first, and PYRChoiceOfEntry with 4 entries maps it to the
    // mode value that the refresh and the view lookup then read.
    Changed();
    TPYRParameters& p = Params();
    PYRChoiceOfEntry(RadioGroup20->ItemIndex(), 4, &p.Betriebsmodus);
    AcPYRRefreshTempValuesExecute();
    // The refill may leave entries disabled from a previous alarm restriction, so Q1's top entry
    // and all of Q2's entries are enabled again before the mode applies its own limits.
    EnableEntry(RadioGroup7, 0, true);
    for (int i = 0; i < kPYRStepCount; ++i) EnableEntry(RadioGroup9, i, true);

    const int mode = PYRModeOfValue(p.Betriebsmodus);
    const TPYRModeView& v = PYRModeView(mode);
    // A mode view with help context 0 leaves the previous normal-page help in place.
    if (v.normalHelpContext) fNormalHelpContext = v.normalHelpContext;
    fForm.SetPanel5(v.page, fForm.CatalogText(v.panelText));
    if (v.antivalentAllowed) {
        CheckBox4->setEnabled(true);
    } else {
        CheckBox4->setEnabled(false);
        // Unchecking fires toggled, so CheckBox4Click re-enables Q2's controls and redraws the
        // markers.
        CheckBox4->setChecked(false);
    }
    RadioGroup7->setTitle(fForm.CatalogText(v.q1Caption));
    RadioGroup9->setTitle(fForm.CatalogText(v.q2Caption));
    // Modes without a normal page stop here and leave the teach controls as they were.
    if (!v.normalPage) return;
    RadioGroup12->setEnabled(true);
    if (mode == 0) {
        RadioGroup12->show();
        RadioGroup21->hide();
        RadioGroup9->setEnabled(true);
        Button28->setEnabled(true);
        Button28->show();
        RadioGroup13->setEnabled(true);
        Button33->setEnabled(true);
        return;
    }
    RadioGroup21->show();
    RadioGroup9->setEnabled(true);
    Button28->setEnabled(true);
    // In alarm mode the alarm source decides the teach controls, and RadioGroup7Click then applies
    // the Q1-dependent limits to Q2's list.
    ApplyAlarmSource();
    RadioGroup7Click();
}

// Alarm mode: which teach and which alarm list the alarm source allows.
void TPYRFamily::ApplyAlarmSource() {
    const TPYRAlarmEnabling e = PYRAlarmEnabling(RadioGroup21->ItemIndex());
    // An alarm source the table does not know leaves every control as it was.
    if (!e.known) return;
    RadioGroup12->setEnabled(e.teachQ1);
    Button28->setEnabled(e.teachQ1);
    RadioGroup13->setEnabled(e.teachQ2);
    Button33->setEnabled(e.teachQ2);
    // A true alarmList leaves RadioGroup9 as enabled earlier in the calling handler.
    if (!e.alarmList) RadioGroup9->setEnabled(false);
}

void TPYRFamily::RadioGroup7Click() {
    Changed();
    // Both lists are enabled first, so a restriction from an earlier call or mode does not linger.
    RadioGroup7->setEnabled(true);
    RadioGroup9->setEnabled(true);
    if (RadioGroup20->ItemIndex() == 1) {
        ApplyAlarmSource();
        // When the source does not limit the alarm list, the method returns before the coupling
        // step.
        if (!PYRAlarmEnabling(RadioGroup21->ItemIndex()).limitAlarmList) return;
        // Q1 cannot take the highest step, and the alarm lies above Q1's threshold.
        EnableEntry(RadioGroup7, 0, false);
        const int q1 = RadioGroup7->ItemIndex();
        // Each Q2 entry is enabled according to its index and Q1's current selection.
        for (int i = 0; i < kPYRStepCount; ++i) EnableEntry(RadioGroup9, i, PYRAlarmEntryEnabled(i, q1));
    }
    if (CheckBox4->isChecked()) {
        RadioGroup9->setEnabled(false);
        // While coupled, Q2's list is disabled and copies Q1's index.
        RadioGroup9->SetItemIndex(RadioGroup7->ItemIndex());
    }
}

void TPYRFamily::RadioGroup21Click() { RadioGroup7Click(); }

void TPYRFamily::CheckBox4Click() {
    Changed();
    const bool on = CheckBox4->isChecked();
    // Checking the box disables all of Q2's controls, and unchecking enables them again.
    for (QWidget* w : std::initializer_list<QWidget*>{RadioGroup9, RadioGroup11, RadioGroup13, RadioGroup17,
                                                      RadioGroup18, Label67, Edit41, Button33})
        w->setEnabled(!on);
    if (on) {
        // Replaying Q1's handlers copies each Q1 value to Q2 at once, instead of waiting for the
        // next edit.
        RadioGroup7Click();
        RadioGroup10Click();
        RadioGroup12Click();
        RadioGroup14Click();
        RadioGroup15Click();
        Edit40Change();
    }
    // The markers depend on the coupling flag, so they are redrawn both on and off.
    Display->AcPYRRefreshMarkerExecute();
}

void TPYRFamily::RadioGroup10Click() {
    Changed();
    // Q2's contact is the opposite of Q1's.
    if (CheckBox4->isChecked() && RadioGroup10->ItemIndex() >= 0)
        RadioGroup11->SetItemIndex(1 - RadioGroup10->ItemIndex());
}

void TPYRFamily::RadioGroup12Click() {
    Changed();
    if (CheckBox4->isChecked()) RadioGroup13->SetItemIndex(RadioGroup12->ItemIndex());
}

void TPYRFamily::RadioGroup14Click() {
    Changed();
    if (CheckBox4->isChecked()) RadioGroup17->SetItemIndex(RadioGroup14->ItemIndex());
}

void TPYRFamily::RadioGroup15Click() {
    Changed();
    if (CheckBox4->isChecked()) RadioGroup18->SetItemIndex(RadioGroup15->ItemIndex());
}

void TPYRFamily::Edit40Change() {
    Changed();
    if (CheckBox4->isChecked()) Edit41->setText(Edit40->text());
}

// --- Transfer -------------------------------------------------------------------------------

void TPYRFamily::Parameter2Dialog() {
    // The handlers run as the controls change and may touch the mode; read the record as
    // each control is set.
    const TPYRParameters& p = Params();
    // qBound keeps out-of-range record values between -1 and 1000 before the int conversion.
    RadioGroup20->SetItemIndex(int(qBound<int32_t>(-1, p.Betriebsmodus, 1000)));
    // Alarm mode has no coupling.
    CheckBox4->setChecked(p.Antivalent && PYRModeOfValue(p.Betriebsmodus) != 1);
    RadioGroup19->SetItemIndex(0);
    if (p.KON) RadioGroup19->SetItemIndex(1);
    // When both flags are set, Teach-In wins because it is applied last.
    if (p.TeachIn) RadioGroup19->SetItemIndex(2);
    auto choice = [](int32_t v) { return int(qBound<int32_t>(-1, v, 1000)); };
    RadioGroup10->SetItemIndex(choice(p.Q1Ausgang));
    RadioGroup11->SetItemIndex(choice(p.Q2Ausgang));
    // Q1's switch-on point feeds two lists: the normal page through PYRThresholdEntry and the
    // offset page through PYREntryOfCode.
    RadioGroup7->SetItemIndex(PYRThresholdEntry(p.Q1EinSchaltpunkt));
    RadioGroup9->SetItemIndex(PYRThresholdEntry(p.Q2EinSchaltpunkt));
    RadioGroup14->SetItemIndex(PYREntryOfCode(p.Q1EinSchaltpunkt));
    RadioGroup15->SetItemIndex(PYREntryOfCode(p.Q1AusSchaltpunkt));
    RadioGroup17->SetItemIndex(PYREntryOfCode(p.Q2EinSchaltpunkt));
    RadioGroup18->SetItemIndex(PYREntryOfCode(p.Q2AusSchaltpunkt));
    RadioGroup12->SetItemIndex(choice(p.Q1TeachLevel));
    RadioGroup13->SetItemIndex(choice(p.Q2TeachLevel));
    Edit40->setText(QString::number(p.Q1WarteZeit));
    Edit41->setText(QString::number(p.Q2WarteZeit));
    TrackBar1->setValue(p.EinSchaltFlanke);
    TrackBar2->setValue(p.AusSchaltFlanke);
    RadioGroup16->SetItemIndex(PYRAbsoluteEntry(p.MaxHintergrundTemp));
    RadioGroup21->SetItemIndex(choice(p.AlarmFunktion));
}

void TPYRFamily::ShowReceived() {
    Parameter2Dialog();
    // The mode handler refills the lists and resets their selections. The coupling and Q1 handlers
    // then reapply enabling and mirroring, and the second load restores the selections that the
    // refill reset.
    RadioGroup20Click();
    CheckBox4Click();
    RadioGroup7Click();
    Parameter2Dialog();
    // The coupling handler set the markers while the lists were rebuilt; they follow the
    // final selections, also when a start's transmit refilled the pages after the markers.
    Display->AcPYRRefreshMarkerExecute();
}

void TPYRFamily::Dialog2Parameter() {
    TPYRParameters& p = Params();
    // A list without a selection keeps the record's value: no invalid code reaches the device.
    PYRChoiceOfEntry(RadioGroup20->ItemIndex(), 4, &p.Betriebsmodus);
    p.Antivalent = CheckBox4->isChecked();
    const int input = RadioGroup19->ItemIndex();
    // An index outside 0 to 2, such as -1 for no selection, leaves KON and TeachIn as recorded.
    if (input >= 0 && input <= 2) {
        p.KON = input == 1;
        p.TeachIn = input == 2;
    }
    PYRChoiceOfEntry(RadioGroup10->ItemIndex(), 2, &p.Q1Ausgang);
    PYRChoiceOfEntry(RadioGroup11->ItemIndex(), 2, &p.Q2Ausgang);
    // The recorded mode decides which page's lists hold the thresholds. Modes 0 and 1 use the
    // normal page, 2 the offset page and 3 the absolute list, while any other value writes no
    // threshold.
    switch (p.Betriebsmodus) {
    case 0:
    case 1:
        // A taught value (code 1) shows no selection and stays.
        PYRCodeOfEntry(RadioGroup7->ItemIndex(), &p.Q1EinSchaltpunkt);
        PYRCodeOfEntry(RadioGroup9->ItemIndex(), &p.Q2EinSchaltpunkt);
        break;
    case 2:
        PYRCodeOfEntry(RadioGroup14->ItemIndex(), &p.Q1EinSchaltpunkt);
        PYRCodeOfEntry(RadioGroup15->ItemIndex(), &p.Q1AusSchaltpunkt);
        PYRCodeOfEntry(RadioGroup17->ItemIndex(), &p.Q2EinSchaltpunkt);
        PYRCodeOfEntry(RadioGroup18->ItemIndex(), &p.Q2AusSchaltpunkt);
        break;
    case 3: PYRAbsoluteCodeOfEntry(RadioGroup16->ItemIndex(), &p.MaxHintergrundTemp); break;
    default: break;
    }
    PYRChoiceOfEntry(RadioGroup12->ItemIndex(), 3, &p.Q1TeachLevel);
    PYRChoiceOfEntry(RadioGroup13->ItemIndex(), 3, &p.Q2TeachLevel);
    // CheckEdit gets the label text alongside the entry and bounds the value between
    // kPYRWarteZeitMin and kPYRWarteZeitMax.
    p.Q1WarteZeit = fForm.CheckEdit(Label66->text(), Edit40->text(), kPYRWarteZeitMin, kPYRWarteZeitMax);
    p.Q2WarteZeit = fForm.CheckEdit(Label67->text(), Edit41->text(), kPYRWarteZeitMin, kPYRWarteZeitMax);
    p.EinSchaltFlanke = TrackBar1->value();
    p.AusSchaltFlanke = TrackBar2->value();
    PYRChoiceOfEntry(RadioGroup21->ItemIndex(), 3, &p.AlarmFunktion);
}

// --- Device functions -----------------------------------------------------------------------

void TPYRFamily::Button28Click() { Teach(1); }

void TPYRFamily::Button33Click() { Teach(2); }

void TPYRFamily::Teach(int output) {
    // Measurement is finished and pending changes are checked before the port is opened for the
    // teach.
    fForm.FinishMeasurement();
    fForm.Transfer->AcCheckGeaendertExecute();
    fForm.ClearMeldungen();
    TConnection& c = *fForm.Connection;
    c.RSOpen();
    TPYRParameters& p = Params();
    const bool q1 = output == 1;
    int32_t& level = q1 ? p.Q1TeachLevel : p.Q2TeachLevel;
    // The level selected now goes into the record and is passed to the teach.
    PYRChoiceOfEntry((q1 ? RadioGroup12 : RadioGroup13)->ItemIndex(), 3, &level);
    TRegisterIO io(*fForm.COMPort1);
    int32_t v = 0;
    // The record and the lists change only when the teach started and returned a value.
    if (PYRTeachStart(io, fForm, output, level, &v)) {
        const bool alarm = p.Betriebsmodus == 1;
        const bool copy = q1 && CheckBox4->isChecked();
        if (q1) {
            // A taught value is kept as code 1, so the next transmit writes it back.
            p.Q1EinSchaltpunkt = v;
            RadioGroup7->SetItemIndex(PYRThresholdEntry(v));
            // While coupled, Q2 takes Q1's taught threshold only when it is a real step and not
            // the taught code.
            if (copy && v != kPYRTaughtCode) {
                p.Q2EinSchaltpunkt = v;
                RadioGroup9->SetItemIndex(PYRThresholdEntry(v));
            }
        } else {
            p.Q2EinSchaltpunkt = v;
            RadioGroup9->SetItemIndex(PYRThresholdEntry(v));
            // The alarm lies three steps above Q1's threshold.
            if (alarm) RadioGroup7->SetItemIndex(v == kPYRTaughtCode ? -1 : PYREntryOfCode(v) + 3);
        }
        uint16_t status = 0;
        // Error 38 is reported only when the finish step succeeded and its status marks the teach
        // as failed.
        if (PYRTeachFinish(io, fForm, output, v, copy, &status) && PYRTeachFailed(status)) fForm.ReportError(38);
    }
    // Every path after RSOpen reaches this close.
    c.RSClose();
}

void TPYRFamily::Button34Click() {
    // Declining the confirmation leaves the device and the connection untouched.
    if (!fForm.Prompts().Confirm(fForm.CatalogText(2))) return;
    fForm.FinishMeasurement();
    fForm.ClearMeldungen();
    TConnection& c = *fForm.Connection;
    c.RSOpen();
    // The parameters read afterwards come from the address the user sees: the reset goes there.
    if (!c.AddressRefresh()) {
        // The port is closed here as well, so an address failure does not leave it open.
        c.RSClose();
        return;
    }
    TRegisterIO io(*fForm.COMPort1);
    // After a successful reset the parameters are read back, which reloads the pages.
    if (io.Write16(kPYRRegFactoryDefault, kPYRFactoryDefault)) fForm.Transfer->AcReceiveParameterExecute();
    else fForm.ReportError(32);
    c.RSClose();
}

// --- Live display -------------------------------------------------------------------------

void TPYRFamily::Timer(TRegisterIO& io) {
    // One tick's registers are read, and the result is passed on as the PYR view of the values.
    Display->AcPYRTimerExecute(ReadLiveTick(io).Of<TPYRLive>());
}

bool TPYRFamily::StopMeasurement(TRegisterIO& io) {
    (void)io;
    // The stop needs no device access here: only the page is reset, and the stop always reports
    // success.
    Display->ResetAfterStop();
    return true;
}
