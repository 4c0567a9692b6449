// Bar meter: clamping setters, layout and painting of ticks, markers and pointer.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <cmath>
#include <vector>

#include "widget_test_util.h"
#include "widgets/vumeter.h"

namespace {

// Counts each Invalidate call so a test can tell whether a setter asked for a repaint; it still
// calls the base so painting is unchanged.
class CountingMeter : public TVUMeter {
public:
    int invalidations = 0;

protected:
    void Invalidate() override {
        ++invalidations;
        TVUMeter::Invalidate();
    }
};

constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr uint32_t kBlack = 0x00000000;
constexpr uint32_t kRed = 0x000000FF;
constexpr uint32_t kBlue = 0x00FF0000;
constexpr uint32_t kSilver = 0x00C0C0C0;
constexpr uint32_t kMagenta = 0x00FF00FF;

// Laid out like the temperature bar of the hot-metal display: 297 x 612, 11 large steps
// of 100 units, 5 small steps each.
class VUMeterTest : public ::testing::Test {
protected:
    void SetUp() override {
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(13);
        font.setBold(true);
        meter.setFont(font);
        meter.resize(297, 612);
        meter.SetWorkColor(kWhite);
        meter.SetUnitCaption(QStringLiteral("Ansprechtemperatur"));
        meter.SetScalaBigUnits(11);
        meter.SetScalaSmallUnits(5);
        meter.MaxValue = 1100;
        meter.MinValue = 0;
        for (int i = 0; i <= 11; ++i)
            meter.ScalaText[size_t(i)] = QStringLiteral("%1 °C").arg(200 + 50 * i);
        // The setters above already invalidated, so the count is reset and each test starts from
        // zero.
        meter.invalidations = 0;
    }
    QImage Render() { return RenderWidget(meter); }
    CountingMeter meter;
};

TEST(VUMeterDefaults, NewMeterMatchesTheLayoutDefaults) {
    TVUMeter meter;
    EXPECT_EQ(meter.geometry(), QRect(10, 10, 140, 400));
    EXPECT_EQ(meter.BackColor(), kWhite);
    EXPECT_EQ(meter.WorkColor(), kSilver);
    EXPECT_EQ(meter.AxesColor(), kBlack);
    EXPECT_EQ(meter.UnitsColor(), kRed);
    EXPECT_EQ(meter.UnitCaption(), QStringLiteral("UnitCaption"));
    EXPECT_EQ(meter.ScalaBigUnits(), 10);
    EXPECT_EQ(meter.ScalaSmallUnits(), 5);
    EXPECT_EQ(meter.MaxValue, 100);
    EXPECT_EQ(meter.MinValue, 0);
    EXPECT_EQ(meter.Position(), 0);
    // 21 entries: enough for the 20 large steps the setter allows plus the bottom tick.
    ASSERT_EQ(meter.ScalaText.size(), 21u);
    for (const QString& text : meter.ScalaText)
        EXPECT_TRUE(text.isEmpty());
    ASSERT_EQ(meter.Marker.size(), 21u);
    for (const TVUMeter::TMarker& m : meter.Marker) {
        EXPECT_FALSE(m.Visible);
        EXPECT_EQ(m.Position, 0);
        EXPECT_EQ(m.Color, kRed);
        EXPECT_TRUE(m.Caption.isEmpty());
    }
}

// Each case writes a value and expects the clamped value to be stored with exactly one
// invalidation. Writing the stored value again must not invalidate. The cases show the ranges:
// position 0 to 1100 (MinValue to MaxValue), large steps 1 to 20, small steps 0 to 10.
TEST_F(VUMeterTest, SettersClampAndRepaintOnChange) {
    struct Case {
        void (TVUMeter::*set)(int);
        int (TVUMeter::*get)() const;
        int written, stored;
    };
    const Case cases[] = {
        {&TVUMeter::SetPosition, &TVUMeter::Position, 1500, 1100},
        {&TVUMeter::SetPosition, &TVUMeter::Position, -5, 0},
        {&TVUMeter::SetPosition, &TVUMeter::Position, 640, 640},
        {&TVUMeter::SetScalaBigUnits, &TVUMeter::ScalaBigUnits, 25, 20},
        {&TVUMeter::SetScalaBigUnits, &TVUMeter::ScalaBigUnits, 0, 1},
        {&TVUMeter::SetScalaBigUnits, &TVUMeter::ScalaBigUnits, -3, 1},
        {&TVUMeter::SetScalaBigUnits, &TVUMeter::ScalaBigUnits, 11, 11},
        {&TVUMeter::SetScalaSmallUnits, &TVUMeter::ScalaSmallUnits, 12, 10},
        {&TVUMeter::SetScalaSmallUnits, &TVUMeter::ScalaSmallUnits, -1, 0},
        {&TVUMeter::SetScalaSmallUnits, &TVUMeter::ScalaSmallUnits, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.written << " -> " << c.stored);
        meter.invalidations = 0;
        (meter.*c.set)(c.written);
        EXPECT_EQ((meter.*c.get)(), c.stored);
        EXPECT_EQ(meter.invalidations, 1);
        (meter.*c.set)(c.stored);
        EXPECT_EQ(meter.invalidations, 1) << "same value: no repaint";
    }

    // Changing the range later does not clamp the position again.
    meter.SetPosition(900);
    // MaxValue is a plain field, so no setter runs and the earlier 900 stays, above the new
    // maximum.
    meter.MaxValue = 500;
    EXPECT_EQ(meter.Position(), 900);

    // The work colour and caption match what SetUp wrote, so no repaint. The four writes below
    // each change a value, so there are four.
    meter.invalidations = 0;
    meter.SetWorkColor(kWhite);
    meter.SetUnitCaption(QStringLiteral("Ansprechtemperatur"));
    EXPECT_EQ(meter.invalidations, 0);
    meter.SetBackColor(0x00EEEEEE);
    meter.SetAxesColor(0x00111111);
    meter.SetUnitsColor(0x00222222);
    meter.SetUnitCaption(QStringLiteral("Threshold temperature"));
    EXPECT_EQ(meter.invalidations, 4);
}

// WorkLeft is the widest label among entries 0 to ScalaBigUnits (here 0 to 11) plus 20. Entry 11
// is "750 °C" (200 + 50 * 11). Entry 15 lies beyond the 11 steps and is ignored. The other edges
// keep a 10-pixel margin: 297 - 10 = 287 and 612 - 10 = 602.
TEST_F(VUMeterTest, LabelsTakeTheRoomOfTheWidestShownEntry) {
    const QFontMetrics fm(meter.font(), &meter);
    meter.ScalaText[15] = QStringLiteral("a very long label beyond the steps");
    meter.CalcLayout();
    EXPECT_EQ(meter.WorkLeft(), fm.horizontalAdvance(QStringLiteral("750 °C")) + 20);
    EXPECT_EQ(meter.WorkTop(), 10);
    EXPECT_EQ(meter.WorkRight(), 287);
    EXPECT_EQ(meter.WorkBottom(), 602);

    for (QString& text : meter.ScalaText)
        text.clear();
    meter.CalcLayout();
    EXPECT_EQ(meter.WorkLeft(), 20) << "empty labels take no room";
}

TEST_F(VUMeterTest, LargeTicksOf11UnitsAt612Pixels) {
    // At 50 of 1100 the pointer row is 602 - round(592 * 50 / 1100) = 575. That is clear of the
    // tick rows 547/548 and 601/602, so it does not hide a tick in the tested column.
    meter.SetPosition(50);  // pointer between the two lowest ticks
    const QImage image = Render();
    // Work height 602 - 10 = 592 split into 11 steps, about 53.82 pixels each.
    ASSERT_DOUBLE_EQ(meter.StepBigR(), 592.0 / 11.0);

    // Column inside the large ticks (20 pixels) but beyond the small ones (10 pixels).
    std::vector<int> expected;
    // Built from the top tick (k = 11, row 10) down to row 602 so the list is ascending, like
    // RowsWithColor. For example, k = 1 gives 602 - 53.82 = 548.18, so rows 547 and 548.
    for (int k = 11; k >= 0; --k) {
        const int y = int(std::lround(602 - k * (592.0 / 11.0)));
        expected.push_back(y - 1);  // two pixels wide
        expected.push_back(y);
    }
    EXPECT_EQ(expected.back(), meter.WorkBottom()) << "first tick at the bottom";
    EXPECT_EQ(RowsWithColor(image, meter.WorkLeft() + 15, kBlack), expected);
    EXPECT_TRUE(RowsWithColor(image, meter.WorkLeft() + 20, kBlack).empty());
}

TEST_F(VUMeterTest, SmallTicksOnlyFromTwoSmallStepsOn) {
    struct Case {
        int smallUnits;
        bool ticks;
    };
    // With 0 or 1 small steps there is nothing to divide, so no red pixel is expected anywhere.
    for (const Case c : {Case{0, false}, Case{1, false}, Case{2, true}, Case{5, true}}) {
        SCOPED_TRACE(c.smallUnits);
        meter.SetScalaSmallUnits(c.smallUnits);
        const QImage image = Render();
        EXPECT_EQ(CountColor(image, kRed) > 0, c.ticks);
        if (c.ticks) {
            // One tick per small step that is not covered by a large one.
            const std::vector<int> rows = RowsWithColor(image, meter.WorkLeft() + 5, kRed);
            // Each large step gets smallUnits - 1 ticks, each one row tall. For 5 small steps that
            // is 11 * 4 = 44 rows.
            EXPECT_EQ(rows.size(), size_t(11 * (c.smallUnits - 1)));
            // Small ticks end exactly at WorkLeft + 10.
            EXPECT_TRUE(PixelIs(image, meter.WorkLeft() + 10, rows.front(), kRed));
            EXPECT_FALSE(PixelIs(image, meter.WorkLeft() + 11, rows.front(), kRed));
        }
    }
}

TEST_F(VUMeterTest, PointerRowFollowsThePosition) {
    struct Case {
        int position, row;
    };
    // Row = 602 - round(592 * position / 1100). 550 gives 602 - 296 = 306, and 123 gives 602 -
    // round(66.2) = 536. 2000 is clamped to 1100 and lands on the top row, 10.
    const Case cases[] = {{550, 306}, {0, 602}, {1100, 10}, {123, 536}, {2000, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        meter.SetPosition(c.position);
        const QImage image = Render();
        const int x = meter.WorkLeft() + 30;
        const int y = c.row;
        // The pointer is three blue rows ending at its row, with two silver rows below.
        EXPECT_EQ(RowsWithColor(image, x, kBlue), (std::vector<int>{y - 2, y - 1, y}));
        EXPECT_EQ(RowsWithColor(image, x, kSilver), (std::vector<int>{y + 1, y + 2}));
    }
    // Stepped left end, pointing at the scale; right end 10 pixels before the area's edge.
    meter.SetPosition(550);
    const QImage image = Render();
    const int l = meter.WorkLeft();
    // The blue rows start one pixel further right per row upward (306 at +10, 305 at +11, 304 at
    // +12). The silver rows do the same downward, giving a stepped tip.
    EXPECT_TRUE(PixelIs(image, l + 10, 306, kBlue));
    EXPECT_FALSE(PixelIs(image, l + 9, 306, kBlue));
    EXPECT_TRUE(PixelIs(image, l + 11, 305, kBlue));
    EXPECT_FALSE(PixelIs(image, l + 10, 305, kBlue));
    EXPECT_TRUE(PixelIs(image, l + 12, 304, kBlue));
    EXPECT_FALSE(PixelIs(image, l + 11, 304, kBlue));
    EXPECT_TRUE(PixelIs(image, l + 11, 307, kSilver));
    EXPECT_TRUE(PixelIs(image, l + 12, 308, kSilver));
    EXPECT_FALSE(PixelIs(image, l + 11, 308, kSilver));
    // The blue line reaches WorkRight - 11 but not WorkRight - 9.
    EXPECT_TRUE(PixelIs(image, meter.WorkRight() - 11, 306, kBlue));
    EXPECT_FALSE(PixelIs(image, meter.WorkRight() - 9, 306, kBlue));
}

TEST_F(VUMeterTest, MarkersAreDoubleLinesAndNotClipped) {
    meter.Marker[0].Position = 700;
    meter.Marker[0].Color = kMagenta;
    meter.Marker[0].Caption = QStringLiteral("Q1");
    meter.Marker[0].Visible = true;
    meter.Marker[1].Position = 1110;  // beyond MaxValue: above the scale area
    meter.Marker[1].Color = kMagenta;
    meter.Marker[1].Caption = QStringLiteral("Q2");
    meter.Marker[1].Visible = true;
    const QImage image = Render();

    const int x = meter.WorkLeft() + 40;
    // 700 maps to 602 - round(376.73) = 225. 1110 maps to 602 - round(597.38) = 5, which is above
    // WorkTop (10) yet still inside the image. So the rows at x are 4, 5, 224 and 225.
    const int y700 = 602 - int(std::lround(592.0 * 700 / 1100));
    const int y1110 = 602 - int(std::lround(592.0 * 1110 / 1100));
    ASSERT_LT(y1110, meter.WorkTop());
    ASSERT_GE(y1110 - 1, 0);
    EXPECT_EQ(RowsWithColor(image, x, kMagenta), (std::vector<int>{y1110 - 1, y1110, y700 - 1, y700}));

    // Ends: lower line from +10, upper from +11, both up to 10 pixels before the caption.
    const int w = QFontMetrics(meter.font(), &meter).horizontalAdvance(QStringLiteral("Q1")) + 10;
    const int l = meter.WorkLeft();
    EXPECT_TRUE(PixelIs(image, l + 10, y700, kMagenta));
    EXPECT_FALSE(PixelIs(image, l + 10, y700 - 1, kMagenta));
    EXPECT_TRUE(PixelIs(image, l + 11, y700 - 1, kMagenta));
    EXPECT_TRUE(PixelIs(image, meter.WorkRight() - w - 10, y700, kMagenta));
    EXPECT_FALSE(PixelIs(image, meter.WorkRight() - w - 8, y700, kMagenta));

    // With the first marker hidden, only the two rows of the 1110 marker remain.
    meter.Marker[0].Visible = false;
    EXPECT_EQ(RowsWithColor(Render(), x, kMagenta), (std::vector<int>{y1110 - 1, y1110}));
}

TEST_F(VUMeterTest, EmptyRangeHidesPointerAndMarkers) {
    meter.Marker[0].Position = 500;
    meter.Marker[0].Color = kMagenta;
    meter.Marker[0].Visible = true;
    // The position is set before MinValue moves, so it stays 700. The range 1100 to 1100 is then
    // empty, and pointer and markers must not appear.
    meter.SetPosition(700);
    meter.MinValue = 1100;
    const QImage image = Render();
    EXPECT_EQ(CountColor(image, kMagenta), 0);
    EXPECT_EQ(CountColor(image, kBlue), 0);
    EXPECT_GT(CountColor(image, kBlack), 0) << "the scale itself is drawn";
}

TEST_F(VUMeterTest, NothingIsPaintedWhenTheLargeStepIsBelowOnePixel) {
    const QColor sentinel(1, 2, 3);
    // With 20 steps the step is (height - 20) / 20: 25 gives 0.25, 39 gives 0.95, and 40 gives
    // exactly 1.0.
    meter.SetScalaBigUnits(20);
    struct Case {
        int height;
        bool painted;
    };
    for (const Case c : {Case{25, false}, Case{39, false}, Case{40, true}}) {
        SCOPED_TRACE(c.height);
        meter.resize(297, c.height);
        const QImage image = RenderWidget(meter, sentinel);
        int untouched = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                untouched += QColor(image.pixel(x, y)) == sentinel ? 1 : 0;
        // Not painted means every pixel still shows the sentinel fill.
        EXPECT_EQ(untouched == image.width() * image.height(), !c.painted);
    }
}

}  // namespace
