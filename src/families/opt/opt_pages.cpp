/*
 * Builds the four parameter pages of the laser sensor family (base settings, switching outputs Q1
 * to Q3, analogue output, trigger) and its live display. It also moves the OPT parameter record in
 * the window state between those pages and the record. Parameter2Dialog writes the record into the
 * controls, and Dialog2Parameter reads them back through the window's range checks. The switching
 * outputs are shown as start, end and hysteresis but stored as threshold, range and hysteresis
 * through the OPTWindow conversions. Edits and radio groups mark the parameters changed, and the
 * live start, tick and stop go through the device knowledge and then the display.
 */
#include "families/opt/opt_pages.h"

#include "ui/page_kit.h"
#include "ui/window_face.h"
#include "device/conversions.h"
#include "device/device_family.h"
#include "device/live_tick.h"
#include "device/register_io.h"
#include "device/transfer.h"
#include "families/opt/opt_artwork.h"
#include "families/opt/opt_display.h"
#include "families/opt/opt_params.h"
#include "link/comport.h"
#include "store/settings.h"
#include "ui/radio_group.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

// Code 0x0100 chooses the device knowledge used until a device of the family is connected. "OPT"
// makes the bound actions AcOPT….
TOPTFamily::TOPTFamily(TWindowFace& form) : TFamily(form, "OPT", 0x0100) {
    setObjectName(QStringLiteral("OPTFamily"));
    // Pages 1 to 4 get the parameter pages and page 5 the live display. The display's markers
    // later read Edit8 to Edit15, so the outputs page must be built before the display.
    BuildBasePage(form.Pages[1]);
    BuildOutputsPage(form.Pages[2]);
    BuildAnalogPage(form.Pages[3]);
    BuildTriggerPage(form.Pages[4]);
    Display = new TOPTDisplay(form, *this, form.Pages[5]);
    // Room for the longest value of each edit, so a small window scrolls instead of cutting digits.
    for (QLineEdit* e : {Edit8, Edit9, Edit10, Edit11, Edit12, Edit13, Edit14, Edit15, Edit16, Edit17, Edit18})
        SetEditWidthFor(e, QStringLiteral("-500000"));
    // The averaging (1...50) and frequency (0...100) entries need fewer digits, while the trigger
    // time reaches 60000 ms.
    SetEditWidthFor(Edit1, QStringLiteral("50"));
    SetEditWidthFor(Edit2, QStringLiteral("100"));
    SetEditWidthFor(Edit19, QStringLiteral("60000"));

    // Every editable control marks the parameters changed.
    for (QLineEdit* e : {Edit1, Edit2, Edit8, Edit9, Edit10, Edit11, Edit12, Edit13, Edit14, Edit15, Edit16, Edit17,
                         Edit18, Edit19})
        connect(e, &QLineEdit::textChanged, this, [this] { fForm.Transfer->AcGeaendertExecute(); });
    for (TRadioGroup* g : {RadioGroup6, RadioGroup8, RadioGroup3, RadioGroup4, RadioGroup5})
        connect(g, &TRadioGroup::clicked, this, [this] { fForm.Transfer->AcGeaendertExecute(); });
    // The edge boxes go through EdgeClick, which can also set the trigger time to 0 before it
    // marks the change.
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    connect(CheckBox2, &QCheckBox::toggled, this, [this] { CheckBox2Click(); });
}

// The record lives in the window state, so the pages, the device knowledge and the record check
// all work on the same values.
TOPTParameters& TOPTFamily::Params() { return fForm.State().OPTParameters; }

// Only codes IsOPT accepts make Device() switch to another device knowledge.
bool TOPTFamily::Handles(uint16_t productCode) const { return IsOPT(productCode); }

void TOPTFamily::BuildBasePage(QWidget* page) {
    QWidget* c = page;  // the frame scrolls it
    auto* g = new QGridLayout(c);
    g->setContentsMargins(16, 16, 16, 16);
    // Columns 10 px apart: the English texts fit the page of the 1024 x 768 window.
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(12);

    GroupBox10 = new QGroupBox(QStringLiteral("Autostart"), c);
    GroupBox10->setObjectName(QStringLiteral("GroupBox10"));
    auto* g10 = new QVBoxLayout(GroupBox10);
    // The item order is fixed by the record: Dialog2Parameter stores the index + 4 as Autostart,
    // so "Extern-Trigger" is 4, "Dauerdistanzmessung" 5 and "Kontinuierliches Tracking" 6.
    RadioGroup6 = new TRadioGroup("RadioGroup6", QStringLiteral("Funktion"),
                                  {QStringLiteral("Extern-Trigger"), QStringLiteral("Dauerdistanzmessung *"),
                                   QStringLiteral("Kontinuierliches Tracking *")},
                                  GroupBox10);
    g10->addWidget(RadioGroup6);
    Label71 = NewLabel("Label71", QString::fromUtf8("* Aktivierungszeit für Trigger muss auf  0 stehen"), GroupBox10);
    g10->addWidget(Label71);
    g->addWidget(GroupBox10, 0, 0);

    GroupBox16 = new QGroupBox(QStringLiteral("Fehlermodus"), c);
    GroupBox16->setObjectName(QStringLiteral("GroupBox16"));
    auto* g16 = new QVBoxLayout(GroupBox16);
    // The item index is stored as ErrorMode unchanged, so "letzter Zustand" is 0.
    RadioGroup8 = new TRadioGroup(
        "RadioGroup8", QString::fromUtf8("Ausgänge"),
        {QStringLiteral("letzter Zustand"), QString::fromUtf8("Schliesser aktiv / Öffner inaktiv / Analogausgang 3 mA"),
         QString::fromUtf8("Schliesser inaktiv / Öffner aktiv / Analogausgang 21 mA")},
        GroupBox16);
    g16->addWidget(RadioGroup8);
    g->addWidget(GroupBox16, 1, 0);

    auto* right = new QVBoxLayout;
    GroupBox1 = new QGroupBox(QStringLiteral("Mittelwertbildung"), c);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* g1 = new QHBoxLayout(GroupBox1);
    Edit1 = NewEdit("Edit1", QString(), GroupBox1);
    g1->addWidget(Edit1);
    g1->addWidget(new QLabel(QStringLiteral("1...50"), GroupBox1));
    right->addWidget(GroupBox1);
    GroupBox2 = new QGroupBox(QStringLiteral("Messfrequenz"), c);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto* g2 = new QHBoxLayout(GroupBox2);
    Edit2 = NewEdit("Edit2", QString(), GroupBox2);
    g2->addWidget(Edit2);
    g2->addWidget(new QLabel(QStringLiteral("0...100"), GroupBox2));
    right->addWidget(GroupBox2);
    Button4 = new QPushButton(c);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button3 = new QPushButton(c);
    Button3->setObjectName(QStringLiteral("Button3"));
    // The buttons show their actions' captions and hints and run them.
    for (auto [b, a] : {std::pair{Button4, "AcOPTFactoryDefault"}, std::pair{Button3, "AcOPTReset"}}) {
        QAction* action = fForm.Action(QString::fromLatin1(a));
        b->setText(action->text());
        b->setToolTip(action->toolTip());
        connect(b, &QPushButton::clicked, action, &QAction::trigger);
        // The button follows later changes of its action's caption and hint.
        connect(action, &QAction::changed, b, [b, action] {
            b->setText(action->text());
            b->setToolTip(action->toolTip());
        });
        right->addWidget(b);
    }
    right->addStretch(1);
    g->addLayout(right, 0, 1, 2, 1);
    // The sensor picture stands in a third column at the top, and column 3 takes the spare width.
    g->addWidget(NewPicture(DrawOPTSensor(QSize(260, 110)), c), 0, 2, Qt::AlignTop);
    g->setColumnStretch(3, 1);
    g->setRowStretch(2, 1);
}

void TOPTFamily::BuildOutputsPage(QWidget* page) {
    QWidget* c = page;  // the frame scrolls it
    auto* v = new QVBoxLayout(c);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(14);
    // One entry per switching output, listing where each created control is stored and the object
    // names of its edits, radio group and captions.
    struct Row {
        const char* name;
        QLineEdit** start;
        const char* startName;
        QLineEdit** end;
        const char* endName;
        QLineEdit** hyst;
        const char* hystName;
        TRadioGroup** contact;
        const char* contactName;
        const char* fromLabel;
        const char* toLabel;
        const char* hystLabel;
    } rows[] = {
        // The hysteresis captions: Label1 and Label2 belong to the SPOT outputs page.
        {"Q1", &Edit8, "Edit8", &Edit9, "Edit9", &Edit10, "Edit10", &RadioGroup3, "RadioGroup3", "Label10", "Label56",
         "Label5"},
        {"Q2", &Edit11, "Edit11", &Edit12, "Edit12", &Edit13, "Edit13", &RadioGroup4, "RadioGroup4", "Label3", "Label58",
         "Label9"},
        {"Q3", &Edit14, "Edit14", &Edit15, "Edit15", &Edit16, "Edit16", &RadioGroup5, "RadioGroup5", "Label7", "Label60",
         "Label12"},
    };
    // The window picture is drawn once and shared by all three rows.
    const QPixmap window = DrawOPTWindow(QSize(220, 80));
    for (const Row& r : rows) {
        auto* box = new QFrame(c);
        box->setFrameShape(QFrame::StyledPanel);
        auto* g = new QGridLayout(box);
        auto* name = new QLabel(QString::fromLatin1(r.name), box);
        QFont f = name->font();
        f.setBold(true);
        f.setPixelSize(18);
        name->setFont(f);
        g->addWidget(name, 0, 0, 2, 1);
        g->addWidget(NewPicture(window, box), 0, 1, 2, 1);
        g->addWidget(NewLabel(r.fromLabel, QStringLiteral("Aktiver Bereich      von"), box), 0, 2);
        *r.start = NewEdit(r.startName, QStringLiteral("Anfang des Schaltbereichs (Entfernung Objekt <-> Sensor)"), box);
        g->addWidget(*r.start, 0, 3);
        g->addWidget(new QLabel(QStringLiteral("mm"), box), 0, 4);
        g->addWidget(NewLabel(r.toLabel, QStringLiteral("bis"), box), 0, 5);
        *r.end = NewEdit(r.endName, QStringLiteral("Bereich, in dem der Ausgang aktiv ist"), box);
        g->addWidget(*r.end, 0, 6);
        g->addWidget(new QLabel(QStringLiteral("mm"), box), 0, 7);
        g->addWidget(NewLabel(r.hystLabel, QStringLiteral("Schalthysterese"), box), 1, 2);
        *r.hyst = NewEdit(r.hystName, QString::fromUtf8("Hysterese für Bereichsanfang bzw. Bereichsende"), box);
        g->addWidget(*r.hyst, 1, 3);
        g->addWidget(new QLabel(QStringLiteral("mm"), box), 1, 4);
        *r.contact = new TRadioGroup(r.contactName, QStringLiteral("Ausgang"),
                                     {QString::fromUtf8("Öffner"), QStringLiteral("Schliesser")}, box);
        g->addWidget(*r.contact, 0, 8, 2, 1);
        g->setColumnStretch(9, 1);
        v->addWidget(box);
    }
    v->addStretch(1);
}

void TOPTFamily::BuildAnalogPage(QWidget* page) {
    QWidget* c = page;  // the frame scrolls it
    auto* g = new QGridLayout(c);
    g->setContentsMargins(16, 16, 16, 16);
    g->setSpacing(10);
    Label44 = NewLabel("Label44", QStringLiteral("Analogausgang"), c);
    QFont f = Label44->font();
    f.setBold(true);
    f.setPixelSize(18);
    Label44->setFont(f);
    g->addWidget(Label44, 0, 0, 1, 2);
    // The picture spans rows 1 to 4 beside the two caption and edit pairs.
    g->addWidget(NewPicture(DrawOPTAnalog(QSize(300, 170)), c), 1, 0, 4, 1);
    g->addWidget(NewLabel("Label13", QString::fromUtf8("Distanz für 20 mA in mm"), c), 1, 1);
    Edit17 = NewEdit("Edit17", QStringLiteral("0...500.000 mm"), c);
    g->addWidget(Edit17, 2, 1);
    g->addWidget(NewLabel("Label14", QString::fromUtf8("Distanz für 4 mA in mm"), c), 3, 1);
    Edit18 = NewEdit("Edit18", QStringLiteral("0...500.000 mm"), c);
    g->addWidget(Edit18, 4, 1);
    g->setColumnStretch(2, 1);
    g->setRowStretch(5, 1);
}

void TOPTFamily::BuildTriggerPage(QWidget* page) {
    QWidget* c = page;  // the frame scrolls it
    auto* v = new QVBoxLayout(c);
    v->setContentsMargins(16, 16, 16, 16);
    GroupBox11 = new QGroupBox(QStringLiteral("Trigger"), c);
    GroupBox11->setObjectName(QStringLiteral("GroupBox11"));
    auto* g = new QGridLayout(GroupBox11);
    g->setSpacing(10);
    // CheckBox1 is the rising edge and CheckBox2 the falling edge, matching the pictures next to
    // them.
    CheckBox1 = new QCheckBox(GroupBox11);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setToolTip(QStringLiteral("Steigende Flanke"));
    CheckBox2 = new QCheckBox(GroupBox11);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox2->setToolTip(QStringLiteral("Fallende Flanke"));
    g->addWidget(CheckBox1, 0, 0);
    g->addWidget(NewPicture(DrawOPTEdge(QSize(90, 50), true), GroupBox11), 0, 1);
    g->addWidget(CheckBox2, 0, 2);
    g->addWidget(NewPicture(DrawOPTEdge(QSize(90, 50), false), GroupBox11), 0, 3);
    g->addWidget(NewLabel("Label49", QStringLiteral("Betriebsart \"Extern-Trigger\": Aktivierungszeit > 0 "), GroupBox11),
                 1, 0, 1, 5);
    g->addWidget(NewLabel("Label77", QStringLiteral("Andere Betriebsarten: Aktivierungszeit = 0"), GroupBox11), 2, 0, 1,
                 5);
    g->addWidget(NewLabel("Label15", QStringLiteral("Aktivierungzeit in ms (0 = Aus)"), GroupBox11), 3, 0, 1, 5);
    Edit19 = NewEdit("Edit19", QStringLiteral("1...60.000 ms, 0 = Aus"), GroupBox11);
    g->addWidget(Edit19, 4, 0, 1, 2);
    g->setColumnStretch(4, 1);
    v->addWidget(GroupBox11);
    v->addStretch(1);
}

// --- Transfer -------------------------------------------------------------------------------

bool TOPTFamily::StartMeasurement(TRegisterIO& io) {
    // The port's data is set to 0, 0 before the start command, which carries the RadioGroup2 index
    // chosen on the live page.
    io.Port().SetData(0, 0);
    return Device().SendStart(io, fForm, fForm.RadioGroup2->ItemIndex());
}

void TOPTFamily::Timer(TRegisterIO& io) {
    // One call reads the whole tick through the device knowledge. The display gets the OPT part,
    // including flags for any values that were missing.
    Display->AcOPTTimerExecute(ReadLiveTick(io).Of<TOPTLive>());
}

bool TOPTFamily::StopMeasurement(TRegisterIO& io) {
    // The device takes the write itself as the stop; its value is 0, like the start's.
    TDeviceFamily& device = Device();
    // The page is reset after the stop command whether or not the device answered it.
    const bool ok = device.SendStop(io, fForm);
    Display->ResetAfterStop();
    // The device needs a second before the next command; one that did not answer gets none.
    if (ok) BusyWait(uint32_t(device.StopPauseMs()));
    return ok;
}

void TOPTFamily::Parameter2Dialog() {
    const TOPTParameters& p = Params();
    // Autostart 4 is the first item; for example, Autostart 5 selects "Dauerdistanzmessung *".
    RadioGroup6->SetItemIndex(p.Autostart - 4);
    Edit19->setText(QString::number(p.TriggerZeit));
    {
        // The boxes are set without their click handlers, which would clear the device's
        // trigger time on the way from one edge to the other.
        const QSignalBlocker b1(CheckBox1), b2(CheckBox2);
        // TriggerFlanke 0 checks the rising edge, 1 the falling edge and 2 both. A trigger time of
        // 0 leaves both boxes off: for example, time 100 with edge 2 checks both boxes, and time 0
        // with edge 2 checks none.
        const bool on = p.TriggerZeit != 0;
        CheckBox1->setChecked(on && (p.TriggerFlanke == 0 || p.TriggerFlanke == 2));
        CheckBox2->setChecked(on && (p.TriggerFlanke == 1 || p.TriggerFlanke == 2));
    }
    Edit1->setText(QString::number(p.Mittelwert));
    Edit2->setText(QString::number(p.MessFrequenz));
    RadioGroup8->SetItemIndex(p.ErrorMode);
    const struct {
        int32_t s, b, h;
        QLineEdit *start, *end, *hyst;
    } rows[] = {{p.Q1Schwelle, p.Q1Bereich, p.Q1Hysterese, Edit8, Edit9, Edit10},
                {p.Q2Schwelle, p.Q2Bereich, p.Q2Hysterese, Edit11, Edit12, Edit13},
                {p.Q3Schwelle, p.Q3Bereich, p.Q3Hysterese, Edit14, Edit15, Edit16}};
    for (const auto& r : rows) {
        // The record keeps threshold, range and hysteresis. The page shows the window start, end
        // and hysteresis derived from them, and Dialog2Parameter converts back with
        // OPTWindowToRecord.
        const TOPTWindow w = OPTWindowFromRecord(r.s, r.b, r.h);
        r.start->setText(QString::number(w.Start));
        r.end->setText(QString::number(w.End));
        r.hyst->setText(QString::number(w.Hysteresis));
    }
    RadioGroup3->SetItemIndex(p.Q1Ausgang);
    RadioGroup4->SetItemIndex(p.Q2Ausgang);
    RadioGroup5->SetItemIndex(p.Q3Ausgang);
    // The analogue distances go through DivTen here and through TimesTen in Dialog2Parameter, so
    // the page and the record use different units for the same value.
    Edit17->setText(QString::number(DivTen(p.Analog_20mA)));
    Edit18->setText(QString::number(DivTen(p.Analog_4mA)));
}

void TOPTFamily::Dialog2Parameter() {
    TOPTParameters& p = Params();
    // This is the inverse of Parameter2Dialog's Autostart - 4.
    p.Autostart = RadioGroup6->ItemIndex() + 4;
    // CheckEdit checks each entry against its limits under the given caption and returns the value
    // to store.
    p.TriggerZeit = fForm.CheckEdit(QStringLiteral("Trigger"), Edit19->text(), kOPTTriggerZeitLimit.Min,
                                   kOPTTriggerZeitLimit.Max);
    // The edge starts at 0. With a trigger time of 0, or with neither box checked, it stays 0;
    // only falling gives 1, and both boxes give 2.
    p.TriggerFlanke = 0;
    if (p.TriggerZeit != 0) {
        if (CheckBox1->isChecked()) p.TriggerFlanke = 0;
        if (CheckBox2->isChecked()) p.TriggerFlanke = 1;
        if (CheckBox1->isChecked() && CheckBox2->isChecked()) p.TriggerFlanke = 2;
    }
    p.Mittelwert = fForm.CheckEdit(GroupBox1->title(), Edit1->text(), kOPTMittelwertLimit.Min, kOPTMittelwertLimit.Max);
    p.MessFrequenz = fForm.CheckEdit(GroupBox2->title(), Edit2->text(), kOPTMessFrequenzLimit.Min,
                                     kOPTMessFrequenzLimit.Max);
    p.ErrorMode = RadioGroup8->ItemIndex();
    const struct {
        const char* name;
        QLineEdit *start, *end, *hyst;
        int32_t *s, *b, *h;
    } rows[] = {{"Q1", Edit8, Edit9, Edit10, &p.Q1Schwelle, &p.Q1Bereich, &p.Q1Hysterese},
                {"Q2", Edit11, Edit12, Edit13, &p.Q2Schwelle, &p.Q2Bereich, &p.Q2Hysterese},
                {"Q3", Edit14, Edit15, Edit16, &p.Q3Schwelle, &p.Q3Bereich, &p.Q3Hysterese}};
    for (const auto& r : rows) {
        const QString name = QString::fromLatin1(r.name);
        TOPTWindow w;
        // All three entries of an output are checked under the output's name, for example "Q2",
        // whichever of them is out of range.
        w.Start = fForm.CheckEdit(name, r.start->text(), kOPTDistanceLimit.Min, kOPTDistanceLimit.Max);
        w.End = fForm.CheckEdit(name, r.end->text(), kOPTDistanceLimit.Min, kOPTDistanceLimit.Max);
        w.Hysteresis = fForm.CheckEdit(name, r.hyst->text(), kOPTHysteresisLimit.Min, kOPTHysteresisLimit.Max);
        // Writes the threshold, range and hysteresis through the three record pointers of the row.
        OPTWindowToRecord(w, r.s, r.b, r.h);
    }
    p.Q1Ausgang = RadioGroup3->ItemIndex();
    p.Q2Ausgang = RadioGroup4->ItemIndex();
    p.Q3Ausgang = RadioGroup5->ItemIndex();
    // The distance limits apply to the page value, before TimesTen converts it for the record.
    p.Analog_20mA = TimesTen(fForm.CheckEdit(QStringLiteral("20 mA"), Edit17->text(), kOPTDistanceLimit.Min,
                                                    kOPTDistanceLimit.Max));
    p.Analog_4mA = TimesTen(fForm.CheckEdit(QStringLiteral("4 mA"), Edit18->text(), kOPTDistanceLimit.Min,
                                                   kOPTDistanceLimit.Max));
}

void TOPTFamily::EdgeClick() {
    // Both edges off means no trigger, so the time becomes 0 ("0 = Aus"). The text change also
    // marks the parameters changed through Edit19's connection.
    if (!CheckBox1->isChecked() && !CheckBox2->isChecked()) Edit19->setText(QStringLiteral("0"));
    fForm.Transfer->AcGeaendertExecute();
}

// Both edge boxes share one handler, so either box turning the last edge off clears the trigger
// time.
void TOPTFamily::CheckBox1Click() { EdgeClick(); }

void TOPTFamily::CheckBox2Click() { EdgeClick(); }
