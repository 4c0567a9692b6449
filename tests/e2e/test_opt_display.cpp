// The laser sensor's operating page on the simulator: status codes and the lamp, distance
// rounding, outputs, quality, current, markers, the message list and the large display.

#include "e2e/live_fixture.h"

#include "device/register_io.h"
#include "display/big_screen.h"
#include "display/output_symbols.h"
#include "ui/panel.h"
#include "widgets/chart.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextBlock>
#include <QTextDocument>

namespace {

const QColor kGreen(0, 128, 0), kRed(255, 0, 0), kBlue(0, 0, 255), kWhite(255, 255, 255);

class OptDisplay : public LiveWindow {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void TearDown() override {
        LiveWindow::TearDown();
        QLocale::setDefault(QLocale::c());
    }
    void Start() {
        Display().Button5->click();
        ASSERT_TRUE(Form().State().MeasurementRunning);
    }
    void Stop() {
        Display().Button6->click();
        ASSERT_TRUE(WaitStopped());
    }
    QColor Lamp() { return Display().Shape4->BrushColor(); }
    QColor TextColor() { return Display().Edit6->palette().color(QPalette::Text); }
};

TEST_F(OptDisplay, DeviceStatusReportsSetTheLampAndEndTheTickAfterOneRead) {
    struct Case {
        uint16_t status;
        int code;      // reported every tick, 0 for nothing
        QColor lit;    // lamp colour on odd blink counts
        bool blinking;
    };
    const Case cases[] = {
        {1150, 41, kBlue, true},
        {1208, 42, kBlue, false},
        {1201, 43, kRed, false},
        {1901, 44, kRed, true},
        {1199, 0, kGreen, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        Connect();
        Sim().model().pinProcessValue(10000);
        Start();
        ASSERT_TRUE(WaitTicks(1));
        EXPECT_EQ(Display().Edit6->text(), "1000");
        EXPECT_EQ(TextColor(), QColor(Qt::black));
        Sim().model().setStatusCode(c.status);
        ASSERT_TRUE(WaitTicks(1));
        Codes();
        Sim().clearLog();
        std::vector<QColor> lamps;
        std::vector<int> counters;
        for (int k = 0; k < 2; ++k) {
            ASSERT_TRUE(WaitTicks(1));
            lamps.push_back(Lamp());
            counters.push_back(Display().BlinkCounter);
        }
        // One read per tick, the status; the last distance stays in silver.
        for (const tsim::RequestRecord& q : Sim().requestLog()) EXPECT_EQ(q.reg, 131);
        EXPECT_EQ(Display().Edit6->text(), "1000");
        EXPECT_EQ(TextColor(), QColor(192, 192, 192));
        EXPECT_EQ(Display().Gauge1->value(), 0);
        const std::vector<int> codes = Codes();
        if (c.code) {
            EXPECT_EQ(codes, std::vector<int>(2, c.code));
        } else {
            EXPECT_TRUE(codes.empty());
        }
        ASSERT_EQ(counters[1], counters[0] + 1);
        for (int k = 0; k < 2; ++k) {
            const bool odd = counters[size_t(k)] % 2 == 1;
            EXPECT_EQ(lamps[size_t(k)], c.blinking && !odd ? kWhite : c.lit) << "tick " << k;
        }
        if (c.code) {
            EXPECT_GE(Display().Memo1->blockCount(), 2);  // device messages, numbered
        }
        Sim().model().setStatusCode(0);
        ASSERT_TRUE(WaitTicks(2));
        EXPECT_EQ(TextColor(), QColor(Qt::black));
        Stop();
    }
}

TEST_F(OptDisplay, DistanceOutputsQualityAndCurrent) {
    Connect();
    // Q1 (normally open) active at 1000 mm, Q2 (normally open) not, Q3 normally closed: 5.
    Sim().model().setStoredValue(236, 0);
    Sim().model().pinProcessValue(10000);
    Start();
    ASSERT_TRUE(WaitTicks(2));
    EXPECT_EQ(Display().Image11->CurrentSymbol(), TOutputImage::Closed);
    EXPECT_EQ(Display().Image12->CurrentSymbol(), TOutputImage::Open);
    EXPECT_EQ(Display().Image13->CurrentSymbol(), TOutputImage::Closed);
    // Quality threshold 20 from register 9: the bar spans 0 to 100.
    EXPECT_EQ(Display().QualityLevel, 20);
    EXPECT_EQ(Display().Gauge1->maximum(), 100);
    EXPECT_EQ(Display().Gauge1->value(), qMin(100, int(Display().QualityValue)));

    const struct {
        double raw;
        QString shown;
    } distances[] = {{12345, "1235"}, {12344, "1234"}, {12000, "1200"}};
    for (const auto& d : distances) {
        Sim().model().pinProcessValue(d.raw);
        ASSERT_TRUE(WaitTicks(2));
        EXPECT_EQ(Display().Edit6->text(), d.shown);
        EXPECT_EQ(Display().Chart1->Data(Display().Chart1->DataCount() - 1), d.shown.toDouble());
    }
    // 12000 is the 20 mA end of the analogue range: 3590 counts.
    EXPECT_EQ(Display().Edit7->text(), "20,00 mA");

    // A negative distance changes neither the number nor the curve.
    const int count = Display().Chart1->DataCount();
    Sim().model().pinProcessValue(-500);
    ASSERT_TRUE(WaitTicks(2));
    EXPECT_EQ(Display().Edit6->text(), "1200");
    EXPECT_EQ(Display().Chart1->DataCount(), count);

    // Quality below the threshold blinks green; at or above it the lamp is steady.
    Display().QualityLevel = 1000;
    ASSERT_TRUE(WaitTicks(1));
    const QColor first = Lamp();
    ASSERT_TRUE(WaitTicks(1));
    EXPECT_NE(Lamp(), first);
    EXPECT_TRUE((first == kGreen && Lamp() == kWhite) || (first == kWhite && Lamp() == kGreen));
    Display().QualityLevel = 0;
    ASSERT_TRUE(WaitTicks(1));
    EXPECT_EQ(Lamp(), kGreen);
    Stop();
    EXPECT_EQ(Display().Image11->CurrentSymbol(), TOutputImage::Blank);
    EXPECT_EQ(Display().Edit7->text(), "OFF");
    EXPECT_TRUE(Codes().empty());
}

TEST_F(OptDisplay, QualityLevelZeroStillGivesTheBarARange) {
    Connect();
    Sim().model().setStoredValue(9, 0);
    Start();
    ASSERT_TRUE(WaitTicks(1));
    EXPECT_EQ(Display().Gauge1->minimum(), 0);
    EXPECT_EQ(Display().Gauge1->maximum(), 1);
    EXPECT_LE(Display().Gauge1->value(), 1);
    EXPECT_GE(Display().Gauge1->value(), 0);
    Stop();
}

TEST_F(OptDisplay, RangeMarkersFollowTheOutputPages) {
    Connect();
    Opt().Edit8->setText("abc");
    Opt().Edit9->setText("1100");
    Opt().Edit14->setText("1500");
    Form().CheckBox6->setChecked(false);
    Form().CheckBox6->setChecked(true);
    const auto& m = Display().Chart1->Marker;
    EXPECT_TRUE(m[0].Visible);
    EXPECT_EQ(m[0].Position, 10);
    EXPECT_EQ(m[0].Caption, "Q1");
    EXPECT_EQ(m[0].Color, 0x0000FFu);
    EXPECT_EQ(m[1].Position, 1100);
    EXPECT_EQ(m[1].Color, 0x000080u);
    Form().CheckBox6->setChecked(false);
    EXPECT_FALSE(m[0].Visible);
    EXPECT_FALSE(m[1].Visible);
    // The start sets them from the pages as they are now.
    Form().CheckBox8->setChecked(true);
    Opt().Edit14->setText("1600");
    Start();
    EXPECT_EQ(m[4].Position, 1600);
    EXPECT_EQ(m[4].Color, 0x00FF00u);
    EXPECT_EQ(m[5].Color, 0x008000u);
    EXPECT_EQ(m[5].Caption, "Q3");
    Stop();
}

TEST_F(OptDisplay, TheMessageListKeepsABoundedNumberOfLines) {
    Connect();
    for (int k = 0; k < TOPTDisplay::MemoLines + 100; ++k) Form().ReportError(41);
    EXPECT_EQ(Display().Memo1->blockCount(), TOPTDisplay::MemoLines);
    EXPECT_TRUE(Display().Memo1->document()->lastBlock().text().startsWith(QString::number(TOPTDisplay::MemoLines + 100)));
    // A start begins a new list.
    Start();
    EXPECT_EQ(Display().Memo1->toPlainText(), "");
    EXPECT_EQ(Form().State().DeviceMessageCount, 0);
    Stop();
}

TEST_F(OptDisplay, TheLargeDisplayShowsTheValueWhileTheMeasurementRuns) {
    Connect();
    Form().CheckBox11->setChecked(true);
    Sim().model().pinProcessValue(43210);
    TDlgBigScreen* big = Loop().DlgBigScreen();
    EXPECT_FALSE(big->isVisible());
    Start();
    EXPECT_TRUE(big->isVisible());
    ASSERT_TRUE(WaitTicks(1));
    EXPECT_EQ(big->Label1->text(), "4321");
    Display().Button6->click();
    EXPECT_FALSE(big->isVisible());
    ASSERT_TRUE(WaitStopped());
}

}  // namespace

// One tick on an open port, outside a running measurement.
class OptTick : public OptDisplay {
protected:
    void Tick() {
        Form().Connection->RSOpen();
        TRegisterIO io(*Form().COMPort1);
        Opt().Timer(io);
        Form().Connection->RSClose();
    }
    std::vector<int> RegistersSeen() {
        std::vector<int> r;
        for (const tsim::RequestRecord& q : Sim().requestLog()) r.push_back(q.reg);
        return r;
    }
};

TEST_F(OptTick, StopsAtTheFirstUnansweredReadAndShowsWhatCameBefore) {
    const struct {
        int silent;                // the register that gets no answer
        std::vector<int> reads;    // what goes over the line in this tick
        bool outputs, distance, quality;  // shown from this tick
    } cases[] = {
        {131, {131}, false, false, false},
        {128, {131, 128}, false, false, false},
        {10, {131, 128, 10}, true, false, false},
        {122, {131, 128, 10, 11, 122}, true, true, false},
        {126, {131, 128, 10, 11, 122, 126}, true, true, true},
    };
    Connect();
    Sim().model().setStoredValue(236, 0);  // Q3 normally closed: its symbol differs from a blank one
    Sim().model().setStoredValue(127, 5);  // measuring continuously, so each tick sees the pinned value
    for (const auto& c : cases) {
        SCOPED_TRACE(c.silent);
        // A known page before the tick: blank symbols, the distance and current of a good tick.
        Sim().model().pinProcessValue(10000);
        Tick();
        ASSERT_TRUE(Codes().empty());
        const QString before = Display().Edit6->text();
        ASSERT_NE(before, "OFF");
        const QString current = Display().Edit7->text();
        ASSERT_TRUE(current.endsWith(" mA"));
        for (TOutputImage* image : {Display().Image11, Display().Image12, Display().Image13})
            Form().DisplayLoop->ZeichneNichts(image);
        Display().Gauge1->setValue(Display().Gauge1->minimum());
        const int points = Display().Chart1->DataCount();

        Sim().model().pinProcessValue(5000);
        AddFault(QStringLiteral("no-reply@r%1").arg(c.silent).toLatin1().constData());
        Sim().clearLog();
        Tick();
        EXPECT_EQ(RegistersSeen(), c.reads);
        EXPECT_EQ(Codes(), std::vector<int>{32});
        EXPECT_EQ(Form().Meldungen->text(), "Fehler 32 : Timeout. Sensor antwortet nicht !");
        EXPECT_EQ(Display().Image13->CurrentSymbol() != TOutputImage::Blank, c.outputs);
        EXPECT_EQ(Display().Edit6->text() != before, c.distance);
        EXPECT_EQ(Display().Chart1->DataCount(), points + (c.distance ? 1 : 0));
        EXPECT_EQ(Display().Gauge1->value() != Display().Gauge1->minimum(), c.quality);
        EXPECT_EQ(Display().Edit7->text(), current) << "the current was not read";
    }
    // The next whole tick clears the message.
    Sim().clearLog();
    Tick();
    EXPECT_EQ(RegistersSeen(), (std::vector<int>{131, 128, 10, 11, 122, 126}));
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Form().Meldungen->text(), "");
}
