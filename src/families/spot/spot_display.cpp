/*
 * Builds the operating page into the given widget and refreshes it on each live tick.
 * AcSPOTTimerExecute turns one TSPOTLive sample into error reports, status lines, the distance
 * text, chart points, contact symbols and the quality value, and it hands the distance text to the
 * display loop's large view and log. The start button runs the form's measurement start and then
 * places the chart markers from the form's SPOTParameters record. The stop button asks the form to
 * stop, and ResetAfterStop later restores the idle look. Apart from its widgets, the page keeps no
 * data of its own.
 */
#include "families/spot/spot_display.h"

#include "ui/page_kit.h"
#include "ui/window_face.h"
#include "device/conversions.h"
#include "display/display_loop.h"
#include "display/output_symbols.h"
#include "families/spot/spot_params.h"
#include "ui/live_values.h"
#include "widgets/chart.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {

const uint32_t kCream = 0x00F0FBFF;  // RGB 255, 251, 240

}  // namespace

// --- Page -------------------------------------------------------------------------------------

TSPOTDisplay::TSPOTDisplay(TWindowFace& form, QWidget* page, QObject* parent) : QObject(parent), fForm(form) {
    setObjectName(QStringLiteral("SPOTDisplay"));
    // The frame puts the page into its scroll box (ScrollBox16).
    QWidget* c = page;
    auto* v = new QVBoxLayout(c);
    v->setContentsMargins(12, 12, 12, 12);
    v->setSpacing(10);

    auto* top = new QHBoxLayout;
    top->setSpacing(24);
    auto* control = new QVBoxLayout;
    CheckBox15 = new QCheckBox(QStringLiteral("Protokollieren"), c);
    CheckBox15->setObjectName(QStringLiteral("CheckBox15"));
    CheckBox17 = new QCheckBox(QString::fromUtf8("Anzeige nicht löschen"), c);
    CheckBox17->setObjectName(QStringLiteral("CheckBox17"));
    CheckBox17->setToolTip(QStringLiteral("Beim aktivieren der Anzeige, die letzten Werte nicht löschen"));
    Button31 = new QPushButton(QStringLiteral("Aktivieren"), c);
    Button31->setObjectName(QStringLiteral("Button31"));
    Button39 = new QPushButton(QStringLiteral("Stopp"), c);
    Button39->setObjectName(QStringLiteral("Button39"));
    // Nothing runs yet when the page is built, so Stopp starts disabled.
    Button39->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{CheckBox15, CheckBox17, Button31, Button39})
        control->addWidget(w);
    control->addStretch(1);
    top->addLayout(control);

    auto* outputs = new QGridLayout;
    Label45 = NewLabel("Label45", QStringLiteral("Ausgang"), c);
    outputs->addWidget(Label45, 0, 0, 1, 2, Qt::AlignHCenter);
    Label92 = NewLabel("Label92", QStringLiteral("Q1"), c);
    Label93 = NewLabel("Label93", QStringLiteral("Q2"), c);
    Image17 = new TOutputImage(QStringLiteral("Image17"), c);
    Image18 = new TOutputImage(QStringLiteral("Image18"), c);
    outputs->addWidget(Label92, 1, 0, Qt::AlignHCenter);
    outputs->addWidget(Label93, 1, 1, Qt::AlignHCenter);
    outputs->addWidget(Image17, 2, 0);
    outputs->addWidget(Image18, 2, 1);
    outputs->setRowStretch(3, 1);
    top->addLayout(outputs);

    auto* distance = new QVBoxLayout;
    Label96 = NewLabel("Label96", QStringLiteral("Distanz"), c);
    // Starts at the same "OFF" text that ResetAfterStop puts back.
    Edit3 = new QLineEdit(QStringLiteral("OFF"), c);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Edit3->setReadOnly(true);
    QFont big(QStringLiteral("Arial"));
    big.setPixelSize(24);
    big.setBold(true);
    Edit3->setFont(big);
    Edit3->setStyleSheet(QStringLiteral("color: black"));
    Edit3->setMinimumWidth(180);
    distance->addWidget(Label96);
    distance->addWidget(Edit3);
    distance->addStretch(1);
    top->addLayout(distance);

    auto* quality = new QVBoxLayout;
    Label94 = NewLabel("Label94", QString::fromUtf8("Qualität"), c);
    Gauge2 = new QProgressBar(c);
    Gauge2->setObjectName(QStringLiteral("Gauge2"));
    Gauge2->setOrientation(Qt::Vertical);
    // The gauge spans 0..255, the range the tick clamps the quality into.
    Gauge2->setRange(0, 255);
    Gauge2->setValue(0);
    Gauge2->setTextVisible(false);
    Gauge2->setFixedSize(28, 110);
    Gauge2->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid gray; background: white; }"
                                         " QProgressBar::chunk { background: navy; }"));
    quality->addWidget(Label94);
    quality->addWidget(Gauge2, 0, Qt::AlignHCenter);
    quality->addStretch(1);
    top->addLayout(quality);

    auto* status = new QVBoxLayout;
    Label95 = NewLabel("Label95", QStringLiteral("Status Meldungen"), c);
    ListBox2 = new QListWidget(c);
    ListBox2->setObjectName(QStringLiteral("ListBox2"));
    ListBox2->setFixedHeight(110);
    ListBox2->setMinimumWidth(200);
    ListBox2->setSelectionMode(QAbstractItemView::NoSelection);
    status->addWidget(Label95);
    status->addWidget(ListBox2);
    status->addStretch(1);
    top->addLayout(status);
    top->addStretch(1);
    v->addLayout(top);

    Chart3 = new TChart(c);
    Chart3->setObjectName(QStringLiteral("Chart3"));
    Chart3->SetXCaption(QStringLiteral("Messungen"));
    Chart3->SetYCaption(QStringLiteral("Entfernung in m"));
    Chart3->SetXUnitsCount(50);
    Chart3->SetYUnitsCount(1);
    Chart3->YPostComma = 2;
    Chart3->SetScaleAuto(true);
    Chart3->ScaleMax = 5000.0;
    Chart3->SetWorkColor(kCream);
    Chart3->SetDataSize(50);
    // The chart takes the room that is left; this much keeps the curve readable.
    Chart3->setMinimumHeight(200);
    Chart3->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    v->addWidget(Chart3, 1);

    // The display options get their handlers from the live display loop.
    connect(Button31, &QPushButton::clicked, this, [this] { Button31Click(); });
    connect(Button39, &QPushButton::clicked, this, [this] { Button39Click(); });
    // The marker refresh is also reachable through the form's shared action, not only through the
    // start button.
    connect(fForm.Action(QStringLiteral("AcSPOTRefreshMarker")), &QAction::triggered, this,
            [this] { AcSPOTRefreshMarkerExecute(); });
}

void TSPOTDisplay::AcSPOTTimerExecute(const TSPOTLive& live) {
    // Error 32 for each read that was not answered; a tick with an error leaves it standing.
    const int unanswered = SPOTUnansweredReads(live);
    for (int n = 0; n < unanswered; ++n) fForm.ReportError(32);
    // Without the status word nothing is known: the distance no longer stands as if it were
    // current, everything else stays as it was.
    TDisplayLoop& loop = *fForm.DisplayLoop;
    if (!live.HaveStatus) {
        SetLiveText(Edit3, QStringLiteral("N.A."));
        // The large view repeats Edit3's text, so it shows "N.A." as well.
        loop.ShowBigValue(Edit3->text());
        return;
    }

    QStringList lines;
    // One line per text number that the status word yields, with each text looked up in the form's
    // catalogue.
    for (int text : SPOTStatusTexts(live.Status)) {
        QString line = fForm.CatalogText(text);
        // Without its reading the over-temperature shows no invented value.
        if (text == spot::kTextOverTemperature && live.HaveTemperature)
            line += QStringLiteral(" (") +
                    FormatTemperature(QString(), live.Temperature, fForm.State().UseFahrenheit) +
                    QStringLiteral(")");
        lines << line;
    }
    // The list is replaced with this tick's lines, so a status that has cleared disappears.
    SetLiveLines(ListBox2, lines);

    SetLiveText(Edit3, SPOTDistanceText(live));
    // The large display shows what the page shows, "N.A." included. A distance that was not
    // read goes neither to the chart nor to the log.
    loop.ShowBigValue(Edit3->text());
    double metres = 0;
    // The chart and the log take a point only when SPOTChartValue confirms that a distance was
    // read, and the chart value is in metres to match its axis caption.
    if (SPOTChartValue(live, &metres)) {
        Chart3->AddData(metres);
        loop.ProtocollWrite(Edit3->text());
    }

    // Each contact gets one of the two symbols, chosen by whether it reads closed.
    for (auto [image, closed] : {std::pair{Image17, live.Q1()}, std::pair{Image18, live.Q2()}}) {
        if (closed)
            loop.ZeichneSchliesser(image);
        else
            loop.ZeichneOeffner(image);
    }

    // "No object" forces the gauge to 0 even when a quality was read, and a tick without a quality
    // reading keeps the last value.
    if (live.NoObject())
        Gauge2->setValue(0);
    else if (live.HaveQuality)
        Gauge2->setValue(std::clamp(int(live.Quality), 0, 255));

    // After a tick with one unanswered read, the error 32 it reported stays until a later tick
    // where every read was answered.
    if (unanswered == 0) fForm.ClearMeldungen();
}

void TSPOTDisplay::AcSPOTRefreshMarkerExecute() {
    const TSPOTParameters& p = fForm.State().SPOTParameters;
    for (int i = 0; i < 4; ++i) Chart3->Marker[size_t(i)].Visible = false;
    const struct {
        int32_t position;
        uint32_t color;  // 0x00BBGGRR
        const char* caption;
    } markers[] = {
        {p.Q1_On, 0x00FF0000, "Q1.ON"},    // blue
        {p.Q1_Off, 0x00FFFF00, "Q1.OFF"},  // aqua
        {p.Q2_On, 0x00008000, "Q2.ON"},    // green
        {p.Q2_Off, 0x0000FF00, "Q2.OFF"},  // lime
    };
    for (size_t i = 0; i < 4; ++i) {
        TChart::TMarker& m = Chart3->Marker[i];
        // The record holds millimetres and the chart axis uses metres, so Q1_On = 1500 places its
        // marker at 1.5.
        m.Position = markers[i].position / 1000.0;
        m.Color = markers[i].color;
        m.Caption = QString::fromLatin1(markers[i].caption);
        m.Visible = true;
    }
}

void TSPOTDisplay::ResetAfterStop() {
    SetLiveText(Edit3, QStringLiteral("OFF"));
    fForm.DisplayLoop->ZeichneNichts(Image17);
    // Both contacts are drawn blank because no state is known after a stop.
    fForm.DisplayLoop->ZeichneNichts(Image18);
    // Nothing is measured any more: no quality, no status; the curve stays for reading.
    Gauge2->setValue(0);
    ListBox2->clear();
}

void TSPOTDisplay::Button31Click() {
    fForm.MessungStart();
    // The markers are placed after the start, so they use the record as the start left it.
    AcSPOTRefreshMarkerExecute();
}

void TSPOTDisplay::Button39Click() {
    fForm.MessungStop();
    // The list is emptied at once, while the rest of the page waits for ResetAfterStop.
    ListBox2->clear();
}
