/*
 * Builds the live operating page of the laser sensors and drives it between start and stop. Start
 * reads the device's quality threshold before the measurement loop is started. Each tick then
 * shows the values the family read in the distance edit, the chart, the three output symbols, the
 * quality bar and the status lamp, stopping at the first missing value. The window's checkboxes 6
 * to 8 place the start and end of each switching window from the outputs page as markers on the
 * chart. The display state (lamp status, blink counter, quality threshold and last quality) lives
 * in public fields from one tick to the next.
 */
#include "families/opt/opt_display.h"

#include "ui/page_kit.h"
#include "ui/window_face.h"
#include "store/settings.h"
#include "device/connection.h"
#include "device/register_io.h"
#include "display/display_loop.h"
#include "display/output_symbols.h"
#include "families/opt/opt_pages.h"
#include "families/opt/opt_params.h"
#include "link/comport.h"
#include "ui/live_values.h"
#include "ui/radio_group.h"
#include "widgets/chart.h"
#include "widgets/colors.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QLineEdit* ValueEdit(const char* name, int pixelSize, QWidget* parent) {
    // Value fields start as "OFF", the same text ResetAfterStop writes back after a stop.
    auto* e = new QLineEdit(QStringLiteral("OFF"), parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixelSize);
    f.setBold(true);
    e->setFont(f);
    return e;
}

// A marker position from a page entry: whole millimetres, 10 when the text is no integer.
int MarkerPosition(const QLineEdit* edit) {
    bool ok = false;
    // For example, "1250" gives 1250, while an empty entry or "12.5" fails to parse and gives 10.
    const int v = edit->text().toInt(&ok);
    return ok ? v : 10;
}

}  // namespace

// The family is the QObject parent, so this display lives as long as the family; its controls are
// children of the page.
TOPTDisplay::TOPTDisplay(TWindowFace& form, TOPTFamily& family, QWidget* page)
    : QObject(&family), fForm(form), fFamily(family) {
    setObjectName(QStringLiteral("OPTDisplay"));
    // The page must be built first, because the connections below need Button5 and Button6 to
    // exist.
    BuildPage(page);
    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
    // The marker boxes are the window's own controls. Toggling one rebuilds the two chart markers
    // of its output.
    connect(form.CheckBox6, &QCheckBox::toggled, this, [this] { CheckBox6Click(); });
    connect(form.CheckBox7, &QCheckBox::toggled, this, [this] { CheckBox7Click(); });
    connect(form.CheckBox8, &QCheckBox::toggled, this, [this] { CheckBox8Click(); });
}

void TOPTDisplay::BuildPage(QWidget* page) {
    // The frame already puts the page into its scroll box.
    ScrollBox6 = fForm.PageScrollBoxes[5];
    QWidget* c = page;
    auto* v = new QVBoxLayout(c);
    v->setContentsMargins(12, 12, 12, 12);
    v->setSpacing(10);

    auto* top = new QHBoxLayout;
    top->setSpacing(18);

    // Start, stop and the options.
    auto* controls = new QVBoxLayout;
    Button5 = new QPushButton(QStringLiteral("Aktivieren"), c);
    Button5->setObjectName(QStringLiteral("Button5"));
    Button6 = new QPushButton(QStringLiteral("Stopp"), c);
    Button6->setObjectName(QStringLiteral("Button6"));
    Button6->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button5);
    buttons->addWidget(Button6);
    controls->addLayout(buttons);
    // RadioGroup2 and checkboxes 6 to 8 belong to the window. They are moved onto this page by
    // reparenting, and the window keeps using them through its own pointers.
    fForm.RadioGroup2->setParent(c);
    controls->addWidget(fForm.RadioGroup2);
    for (QCheckBox* b : {fForm.CheckBox6, fForm.CheckBox7, fForm.CheckBox8}) {
        b->setParent(c);
        controls->addWidget(b);
    }
    CheckBox19 = new QCheckBox(QString::fromUtf8("Anzeige nicht löschen"), c);
    CheckBox19->setObjectName(QStringLiteral("CheckBox19"));
    CheckBox19->setToolTip(QStringLiteral("Beim aktivieren der Anzeige, die letzten Werte nicht löschen"));
    CheckBox20 = new QCheckBox(QStringLiteral("Protokollieren"), c);
    CheckBox20->setObjectName(QStringLiteral("CheckBox20"));
    controls->addWidget(CheckBox19);
    controls->addWidget(CheckBox20);
    controls->addStretch(1);
    top->addLayout(controls);

    // Distance, current, lamp and outputs.
    auto* values = new QGridLayout;
    values->setVerticalSpacing(6);
    Label6 = NewLabel("Label6", QStringLiteral("Aktuelle Entfernung in mm"), c);
    Edit6 = ValueEdit("Edit6", 36, c);
    Edit6->setMinimumWidth(180);
    Label35 = NewLabel("Label35", QStringLiteral("Analogausgang"), c);
    Edit7 = ValueEdit("Edit7", 18, c);
    Label36 = NewLabel("Label36", QStringLiteral("Sensor-Status"), c);
    // The status lamp; SetOPTLEDStatus and ResetAfterStop paint it.
    Shape4 = new TShape(QStringLiteral("Shape4"), c);
    values->addWidget(Label6, 0, 0, 1, 3);
    values->addWidget(Edit6, 1, 0, 1, 3);
    values->addWidget(Label35, 2, 0, 1, 3);
    values->addWidget(Edit7, 3, 0, 1, 3);
    values->addWidget(Label36, 4, 0, 1, 3);
    values->addWidget(Shape4, 5, 0, 1, 3, Qt::AlignLeft);
    // The current is a service-mode value.
    Label35->hide();
    Edit7->hide();
    // Pointers to the member pointers let one loop create the captions Q1 to Q3 and their output
    // symbols. It puts them in grid rows 6 and 7, with column n for output n + 1.
    QLabel** labels[] = {&Label16, &Label17, &Label18};
    TOutputImage** images[] = {&Image11, &Image12, &Image13};
    const char* labelNames[] = {"Label16", "Label17", "Label18"};
    const char* imageNames[] = {"Image11", "Image12", "Image13"};
    for (int n = 0; n < 3; ++n) {
        *labels[n] = NewLabel(labelNames[n], QStringLiteral("Q%1").arg(n + 1), c);
        (*labels[n])->setAlignment(Qt::AlignCenter);
        *images[n] = new TOutputImage(QString::fromLatin1(imageNames[n]), c);
        values->addWidget(*labels[n], 6, n, Qt::AlignCenter);
        values->addWidget(*images[n], 7, n, Qt::AlignCenter);
    }
    // The empty row 8 takes the spare height, so the values stay packed at the top of their
    // column.
    values->setRowStretch(8, 1);
    top->addLayout(values);

    // Quality bar.
    auto* quality = new QVBoxLayout;
    Label34 = NewLabel("Label34", QString::fromUtf8("Qualität"), c);
    Gauge1 = new QProgressBar(c);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setOrientation(Qt::Vertical);
    Gauge1->setTextVisible(false);
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    Gauge1->setMinimumHeight(150);
    quality->addWidget(Label34);
    quality->addWidget(Gauge1, 1, Qt::AlignHCenter);
    top->addLayout(quality);

    // Device messages.
    auto* messages = new QVBoxLayout;
    Label40 = NewLabel("Label40", QString::fromUtf8("Geräte Meldungen"), c);
    Memo1 = new QPlainTextEdit(c);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    // The memo keeps at most MemoLines (500) blocks, and the text edit drops the oldest ones
    // first.
    Memo1->setMaximumBlockCount(MemoLines);
    Memo1->setMinimumWidth(240);
    messages->addWidget(Label40);
    messages->addWidget(Memo1, 1);
    top->addLayout(messages, 1);
    v->addLayout(top);
    // The window's Memo1 points at this list from now on, so device messages the window writes
    // land on this page.
    fForm.Memo1 = Memo1;

    Chart1 = new TChart(c);
    Chart1->setObjectName(QStringLiteral("Chart1"));
    QFont cf(QStringLiteral("Arial"));
    cf.setPixelSize(12);
    cf.setBold(true);
    Chart1->setFont(cf);
    Chart1->SetXCaption(QStringLiteral("Messungen"));
    Chart1->SetYCaption(QStringLiteral("Entfernung in mm"));
    // The x axis has 50 units and the chart holds 50 data points, one per measurement tick that
    // brought a distance.
    Chart1->SetXUnitsCount(50);
    Chart1->SetYUnitsCount(1);
    Chart1->YPostComma = 2;
    Chart1->SetScaleAuto(true);
    Chart1->ScaleMax = 5000.0;
    // The chart takes its colours as BGR values, so each QColor goes through BGRFromColor.
    Chart1->SetWorkColor(BGRFromColor(QColor(255, 251, 240)));
    Chart1->SetDataSize(50);
    // The chart takes the room that is left; this much keeps the curve readable.
    Chart1->setMinimumHeight(180);
    v->addWidget(Chart1, 1);
}

// --- Start and stop ---------------------------------------------------------------------------

void TOPTDisplay::Button5Click() {
    // Any running measurement is finished and old messages are cleared before the port is opened
    // for the threshold read.
    fForm.FinishMeasurement();
    fForm.ClearMeldungen();
    TConnection& c = *fForm.Connection;
    c.RSOpen();
    if (!fForm.COMPort1->PortOk()) {
        // Error 31 is out; the quality read would only add error 32.
        c.RSClose();
        return;
    }
    // Opening reloads the stored address; the threshold comes from the device the user sees.
    if (!c.AddressRefresh()) {
        c.RSClose();
        return;
    }
    TRegisterIO io(*fForm.COMPort1);
    uint16_t level = 0;
    // Every failure before this point, as well as a failed threshold read, closes the port again.
    // In those cases nothing starts and the quality bar keeps its old range.
    if (!OPTReadQualityLevel(io, fForm, &level)) {
        c.RSClose();
        return;
    }
    // The start opens the port once more with its own busy cursor.
    c.RestoreCursor();
    QualityLevel = level;
    // Quality level 0 would leave the bar without a range.
    Gauge1->setRange(0, qMax(1, 5 * int(QualityLevel)));
    // For example, a threshold of 20 gives a bar range of 0 to 100, while a threshold of 0 gives 0
    // to 1.
    Gauge1->setValue(0);
    // The markers are refreshed from the outputs page before the start, so the chart shows the
    // windows as they stand now.
    CheckBox6Click();
    CheckBox7Click();
    CheckBox8Click();
    // When the start fails, Memo1, the message count and the error flag keep their old values.
    if (!fForm.MessungStart()) return;
    Memo1->clear();
    // The message count and the error flag start anew with each measurement that did start.
    fForm.State().DeviceMessageCount = 0;
    fForm.State().ErrorOccurred = false;
}

void TOPTDisplay::Button6Click() { fForm.MessungStop(); }

void TOPTDisplay::ResetAfterStop() {
    SetLiveText(Edit6, QStringLiteral("OFF"));
    SetLiveText(Edit7, QStringLiteral("OFF"));
    // All three output symbols are blanked, since their states are no longer known.
    for (TOutputImage* image : {Image11, Image12, Image13}) fForm.DisplayLoop->ZeichneNichts(image);
    // Nothing is measured any more: lamp off, quality bar empty; the curve stays for reading.
    Shape4->SetBrushColor(Qt::white);
    Gauge1->setValue(Gauge1->minimum());
}

// --- The tick ---------------------------------------------------------------------------------

void TOPTDisplay::SetValueColor(const QColor& color) {
    // Distance and current always share one colour: black while the device status is 0, and grey
    // while it reports a fault.
    for (QLineEdit* e : {Edit6, Edit7}) SetLiveTextColor(e, color);
}

void TOPTDisplay::AcOPTTimerExecute(const TOPTLive& live) {
    TDisplayLoop& loop = *fForm.DisplayLoop;
    // A missing value reports error 32 and ends the tick. The values shown before it stay on
    // screen, and the lamp keeps its old colour.
    auto failed = [this] { fForm.ReportError(32); };
    // The lamp status starts each tick at 1. A nonzero device status replaces it with that
    // status's own lamp value, and a quality below the threshold raises it to 2.
    OPTLEDStatus = 1;
    // Counts ticks, wrapping at 65536, and goes to OPTLampColor together with the lamp status.
    BlinkCounter = uint16_t(BlinkCounter + 1);
    if (!live.HaveStatus) return failed();
    // A nonzero device status reports its error (if it has one) and shows its lamp. It then
    // empties the bar and skips the outputs, distance, quality and current.
    if (live.Status != 0) {
        const TOPTStatus status = OPTStatusOf(live.Status);
        if (status.Error) fForm.ReportError(status.Error);
        OPTLEDStatus = status.Lamp;
        SetOPTLEDStatus();
        Gauge1->setValue(0);
        // The last distance stays, greyed, while the fault lasts.
        SetValueColor(QColor(192, 192, 192));
        return;
    }
    SetValueColor(Qt::black);

    if (!live.HaveOutputs) return failed();
    TOutputImage* images[] = {Image11, Image12, Image13};
    for (int n = 0; n < 3; ++n) {
        // Bit n of Outputs belongs to output Qn+1: a set bit draws a closed contact and a clear
        // bit an open one. For example, Outputs 5 closes Q1 and Q3 and opens Q2.
        if (live.Outputs & (1 << n)) loop.ZeichneSchliesser(images[n]);
        else loop.ZeichneOeffner(images[n]);
    }

    if (!live.HaveDistance) return failed();
    // A negative distance means no measurement: the last one stays on screen.
    if (live.Distance >= 0) {
        // The raw distance is converted to whole millimetres once. The same number then goes to
        // the chart, the edit, the log and the big display.
        const int64_t mm = OPTDistanceMM(live.Distance);
        Chart1->AddData(double(mm));
        const QString text = QString::number(mm);
        SetLiveText(Edit6, text);
        loop.ProtocollWrite(text);
        loop.ShowBigValue(text);
    }

    if (!live.HaveQuality) return failed();
    QualityValue = live.Quality;
    // The quality is clamped to the bar's range. For example, a threshold of 20 (range 0 to 100)
    // and a quality of 130 show a full bar.
    Gauge1->setValue(qBound(Gauge1->minimum(), int(QualityValue), Gauge1->maximum()));
    // With a threshold of 0 this comparison never holds, because the quality is unsigned.
    if (QualityValue < QualityLevel) OPTLEDStatus = 2;

    if (!live.HaveAnalog) return failed();
    // The current is shown in the user's locale with two decimals, for example "12,34 mA" under a
    // German locale.
    SetLiveText(Edit7, QLocale().toString(OPTAnalogMilliAmps(live.Analog), 'f', 2) + QStringLiteral(" mA"));
    // The lamp is repainted only once every value of the tick was read.
    SetOPTLEDStatus();
    // Messages are cleared only at the end of a complete tick, so the error of a failed tick stays
    // visible until a later tick reads everything.
    fForm.ClearMeldungen();
}

void TOPTDisplay::SetOPTLEDStatus() {
    uint32_t color = 0;
    // When OPTLampColor returns false, the lamp keeps the colour it had.
    if (OPTLampColor(OPTLEDStatus, BlinkCounter, &color)) Shape4->SetBrushColor(ColorFromBGR(color));
}

// --- Range markers ----------------------------------------------------------------------------

void TOPTDisplay::SetMarkers(QCheckBox* box, int first, QLineEdit* startEdit, QLineEdit* endEdit) {
    // Two colours per output, start then end: markers 0 and 1 are Q1, 2 and 3 are Q2, and 4 and 5
    // are Q3.
    static const QColor colors[6] = {QColor(255, 0, 0), QColor(128, 0, 0), QColor(0, 255, 255),
                                     QColor(0, 0, 255), QColor(0, 255, 0), QColor(0, 128, 0)};
    // first / 2 + 1 names the output: for example, first 4 gives "Q3" on both of its markers.
    const QString caption = QStringLiteral("Q%1").arg(first / 2 + 1);
    const bool on = box->isChecked();
    for (int i = 0; i < 2; ++i) {
        TChart::TMarker& m = Chart1->Marker[size_t(first + i)];
        m.Visible = on;
        // A hidden marker keeps its old position, colour and caption, which are set again when it
        // is shown.
        if (!on) continue;
        // The first marker takes the window start and the second takes the window end, both read
        // as whole millimetres.
        m.Position = MarkerPosition(i == 0 ? startEdit : endEdit);
        m.Color = BGRFromColor(colors[first + i]);
        m.Caption = caption;
    }
    // The chart is repainted whether the markers were shown or hidden.
    Chart1->update();
}

// Q1's window is Edit8 (start) and Edit9 (end) on the outputs page; Q2 and Q3 follow below with
// their own edits.
void TOPTDisplay::CheckBox6Click() { SetMarkers(fForm.CheckBox6, 0, fFamily.Edit8, fFamily.Edit9); }

void TOPTDisplay::CheckBox7Click() { SetMarkers(fForm.CheckBox7, 2, fFamily.Edit11, fFamily.Edit12); }

void TOPTDisplay::CheckBox8Click() { SetMarkers(fForm.CheckBox8, 4, fFamily.Edit14, fFamily.Edit15); }
