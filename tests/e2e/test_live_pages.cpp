// The live pages of all four families on their simulators: after a stop every live element
// shows that nothing is measured while the curve stays for reading, and a display whose
// values do not change writes nothing to its controls (no repaint, no accessibility event).

#include "e2e/sim_fixture.h"

#include "device/connection.h"
#include "display/display_loop.h"
#include "display/output_symbols.h"
#include "widgets/chart.h"
#include "widgets/vumeter.h"

#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QThread>

#include <functional>
#include <set>

namespace {

struct TFamilyCase {
    const char* name;
    tsim::Family family;
    const char* port;
    const char* start;
    const char* stop;
    const char* chart;     // null: the family has none
    double pinned;         // a process value that keeps the display still
};

const TFamilyCase kFamilies[] = {
    {"OPT", tsim::Family::OPT, "SIM-OPT", "Button5", "Button6", "Chart1", 1500.0},
    {"COIL", tsim::Family::COIL, "SIM-COIL", "Button23", "Button24", "Chart2", 2.0},
    {"PYR", tsim::Family::PYR, "SIM-PYR", "Button26", "Button27", nullptr, 700.0},
    {"SPOT", tsim::Family::SPOT, "SIM-SPOT", "Button31", "Button39", "Chart3", 1500.0},
};

class LivePages : public SimWindow {
protected:
    void Open(const TFamilyCase& f) {
        tsim::DeviceConfig config;
        config.family = f.family;
        StartOn(f.port, config);
        Form().Connection->Edit20->setText("1");
        Form().Connection->Button29->click();
        ASSERT_NE(Form().State().ProductCode, 0);
        ASSERT_TRUE(Codes().empty());
        Form().PanelClick(Form().Panel10);
        fTicks = 0;
        QObject::connect(Form().DisplayLoop, &TDisplayLoop::tickDone, [this] { ++fTicks; });
    }
    template <typename T>
    T* Find(const char* name) {
        return Form().findChild<T*>(QString::fromLatin1(name));
    }
    bool WaitTicks(int n) {
        const int target = fTicks + n;
        return WaitUntil([&] { return fTicks >= target; });
    }
    int fTicks = 0;
};

TEST_F(LivePages, AfterTheStopNothingLooksMeasuredButTheCurveStays) {
    for (const TFamilyCase& f : kFamilies) {
        SCOPED_TRACE(f.name);
        Open(f);
        Find<QPushButton>(f.start)->click();
        ASSERT_TRUE(WaitTicks(4));
        // While it runs, the live elements show values.
        if (QString(f.name) == "OPT") {
            EXPECT_NE(Find<TShape>("Shape4")->BrushColor(), QColor(Qt::white));
            EXPECT_GT(Find<QProgressBar>("Gauge1")->value(), 0);
        }
        if (QString(f.name) == "SPOT") {
            EXPECT_GT(Find<QProgressBar>("Gauge2")->value(), 0);
            EXPECT_GT(Find<QListWidget>("ListBox2")->count(), 0);
        }
        if (QString(f.name) == "PYR") {
            EXPECT_GT(Find<TVUMeter>("VUMeter1")->Position(), 0);
        }
        const int held = f.chart ? Find<TChart>(f.chart)->DataCount() : 0;

        // The stop from another device operation, not the stop button: the page resets all
        // the same.
        Form().FinishMeasurement();
        ASSERT_FALSE(Form().DisplayLoop->Active());
        if (f.chart) {
            EXPECT_GE(Find<TChart>(f.chart)->DataCount(), held) << "the curve stays";
        }
        if (QString(f.name) == "OPT") {
            EXPECT_EQ(Find<QLineEdit>("Edit6")->text(), "OFF");
            EXPECT_EQ(Find<TShape>("Shape4")->BrushColor(), QColor(Qt::white)) << "lamp off";
            EXPECT_EQ(Find<QProgressBar>("Gauge1")->value(), 0);
            for (const char* image : {"Image11", "Image12", "Image13"})
                EXPECT_EQ(Find<TOutputImage>(image)->CurrentSymbol(), TOutputImage::Blank) << image;
        }
        if (QString(f.name) == "COIL") {
            EXPECT_EQ(Find<QLineEdit>("Edit36")->text(), "OFF");
            EXPECT_EQ(Find<QLineEdit>("Edit38")->text(), "");
        }
        if (QString(f.name) == "PYR") {
            EXPECT_EQ(Find<TVUMeter>("VUMeter1")->Position(), 0) << "pointer at rest";
            EXPECT_EQ(Find<QListWidget>("ListBox1")->count(), 0);
            for (const char* image : {"Image9", "Image10"})
                EXPECT_EQ(Find<TOutputImage>(image)->CurrentSymbol(), TOutputImage::Blank) << image;
        }
        if (QString(f.name) == "SPOT") {
            EXPECT_EQ(Find<QLineEdit>("Edit3")->text(), "OFF");
            EXPECT_EQ(Find<QProgressBar>("Gauge2")->value(), 0);
            EXPECT_EQ(Find<QListWidget>("ListBox2")->count(), 0);
            for (const char* image : {"Image17", "Image18"})
                EXPECT_EQ(Find<TOutputImage>(image)->CurrentSymbol(), TOutputImage::Blank) << image;
        }
        EXPECT_TRUE(Codes().empty());
    }
}

// With a still process value, the ticks after the first write nothing but the heartbeat
// bar: no text, list, colour or picture is set again, so nothing is repainted (nor, with a
// screen reader attached, announced). Counted as the paint events of the window's widgets.
class PaintCounter : public QObject {
public:
    std::multiset<QWidget*> painted;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted.insert(static_cast<QWidget*>(watched));
        return false;
    }
};

TEST_F(LivePages, AStillDisplayRepaintsNothingButTheHeartbeatAndTheCurve) {
    for (const TFamilyCase& f : kFamilies) {
        SCOPED_TRACE(f.name);
        Open(f);
        Sim().model().pinProcessValue(f.pinned);
        Sim().model().pinInternalTemperature(30);
        Find<QPushButton>(f.start)->click();
        ASSERT_TRUE(WaitTicks(3));
        PaintCounter counter;
        const QList<QWidget*> widgets = Form().findChildren<QWidget*>();
        for (QWidget* w : widgets) w->installEventFilter(&counter);
        ASSERT_TRUE(WaitTicks(6));
        for (QWidget* w : widgets) w->removeEventFilter(&counter);
        // The heartbeat moves every tick, the curve scrolls, the simulated quality jitters;
        // what lies under them is painted with them.
        std::set<QWidget*> moving;
        for (const char* name : {"ProgressBar1", "Chart1", "Chart2", "Chart3", "Gauge1", "Gauge2"}) {
            for (QWidget* w = Find<QWidget>(name); w; w = w->parentWidget()) moving.insert(w);
        }
        EXPECT_GE(counter.painted.count(Find<QWidget>("ProgressBar1")), 2u) << "the check sees repaints at all";
        QStringList still;
        for (QWidget* w : std::set<QWidget*>(counter.painted.begin(), counter.painted.end()))
            if (!moving.count(w))
                still << QString("%1 %2 in %3").arg(w->metaObject()->className(), w->objectName(),
                                                    w->parentWidget() ? w->parentWidget()->objectName() : "");
        EXPECT_TRUE(still.isEmpty()) << still.join(", ").toStdString();
        Form().FinishMeasurement();
    }
}

}  // namespace
