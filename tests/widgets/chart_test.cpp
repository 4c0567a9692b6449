// Line chart: setter rules, shift buffer, automatic scale, label format and painting.
#include <gtest/gtest.h>

#include <QFont>
#include <QLocale>
#include <cmath>
#include <string>
#include <vector>

#include "widget_test_util.h"
#include "widgets/chart.h"

namespace {

// Counts repaint requests.
class CountingChart : public TChart {
public:
    // Counts calls to Invalidate; tests reset it to 0 right before the step they measure.
    int invalidations = 0;

protected:
    // Still forwards to the base, so counting does not stop the repaint.
    void Invalidate() override {
        ++invalidations;
        TChart::Invalidate();
    }
};

// A bold 12-pixel font keeps label widths and heights independent of the screen's DPI, which the
// layout tests rely on.
QFont TestFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    font.setBold(true);
    return font;
}

// English groups thousands with a comma and uses a point for decimals, German the other way round;
// the label tables check both.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);

class ChartTest : public ::testing::Test {
protected:
    void SetUp() override {
        chart.resize(600, 400);
        chart.setFont(TestFont());
        chart.setLocale(kEnglish);
        // Every fixture test starts with a 50-value buffer. The counter is reset last, so the
        // setup calls are not counted.
        chart.SetDataSize(50);
        chart.invalidations = 0;
    }
    void AddAll(const std::vector<double>& values) {
        for (double v : values)
            chart.AddData(v);
    }
    // Switches to a fixed scale and lays out (as a paint would).
    void FixedScale(double min, double max, int units) {
        // Turns the automatic scale off first so CalcLayout keeps these limits. CalcLayout sets
        // the work area and steps without a paint, so ValueToY can be used right after.
        chart.SetScaleAuto(false);
        chart.ScaleMin = min;
        chart.ScaleMax = max;
        chart.SetYUnitsCount(units);
        chart.CalcLayout();
    }
    CountingChart chart;
};

// --- properties ------------------------------------------------------------------------------

TEST(ChartDefaults, NewChartMatchesTheLayoutDefaults) {
    TChart chart;
    // The new chart has 21 markers, all hidden at position 0, and an empty buffer of size 0.
    EXPECT_EQ(chart.geometry(), QRect(10, 20, 300, 300));
    EXPECT_EQ(chart.BackColor(), 0x00FFFFFFu);
    EXPECT_EQ(chart.WorkColor(), 0x00C0C0C0u);
    EXPECT_EQ(chart.AxesColor(), 0x00000000u);
    EXPECT_EQ(chart.UnitsColor(), 0x000000FFu);
    EXPECT_EQ(chart.DataColor(), 0x00FF0000u);
    EXPECT_EQ(chart.XCaption(), QStringLiteral("X-Achse"));
    EXPECT_EQ(chart.YCaption(), QStringLiteral("Y-Achse"));
    EXPECT_EQ(chart.XUnitsCount(), 10);
    EXPECT_EQ(chart.YUnitsCount(), 10);
    EXPECT_EQ(chart.YPostComma, 0);
    EXPECT_TRUE(chart.ScaleAuto());
    EXPECT_EQ(chart.ScaleMax, 5000.0);
    EXPECT_EQ(chart.ScaleMin, 0.0);
    EXPECT_EQ(chart.ScaleFactor, 1.0);
    EXPECT_EQ(chart.DataSize(), 0);
    EXPECT_EQ(chart.DataCount(), 0);
    ASSERT_EQ(chart.Marker.size(), 21u);
    for (const TChart::TMarker& m : chart.Marker) {
        EXPECT_FALSE(m.Visible);
        EXPECT_EQ(m.Position, 0.0);
        EXPECT_EQ(m.Color, 0x000000FFu);
        EXPECT_TRUE(m.Caption.isEmpty());
    }
}

TEST_F(ChartTest, ColourAndCaptionSettersRepaintOnlyOnChange) {
    // Getter and setter member pointers let one loop run the same check on all five colours.
    struct ColorProperty {
        const char* name;
        uint32_t (TChart::*get)() const;
        void (TChart::*set)(uint32_t);
    };
    const ColorProperty colors[] = {
        {"BackColor", &TChart::BackColor, &TChart::SetBackColor},
        {"WorkColor", &TChart::WorkColor, &TChart::SetWorkColor},
        {"AxesColor", &TChart::AxesColor, &TChart::SetAxesColor},
        {"UnitsColor", &TChart::UnitsColor, &TChart::SetUnitsColor},
        {"DataColor", &TChart::DataColor, &TChart::SetDataColor},
    };
    for (const ColorProperty& p : colors) {
        SCOPED_TRACE(p.name);
        chart.invalidations = 0;
        (chart.*p.set)((chart.*p.get)());
        EXPECT_EQ(chart.invalidations, 0);
        (chart.*p.set)(0x00123456);
        EXPECT_EQ((chart.*p.get)(), 0x00123456u);
        EXPECT_EQ(chart.invalidations, 1);
    }

    chart.invalidations = 0;
    chart.SetXCaption(QStringLiteral("X-Achse"));
    chart.SetYCaption(QStringLiteral("Y-Achse"));
    EXPECT_EQ(chart.invalidations, 0);
    chart.SetXCaption(QStringLiteral("Messungen"));
    chart.SetYCaption(QStringLiteral("Entfernung in mm"));
    EXPECT_EQ(chart.XCaption(), QStringLiteral("Messungen"));
    EXPECT_EQ(chart.YCaption(), QStringLiteral("Entfernung in mm"));
    EXPECT_EQ(chart.invalidations, 2);

    // ScaleAuto repaints even when unchanged.
    chart.invalidations = 0;
    chart.SetScaleAuto(true);
    chart.SetScaleAuto(true);
    EXPECT_EQ(chart.invalidations, 2);
}

TEST_F(ChartTest, UnitCountsBelowOneAreStoredAsOne) {
    struct Case {
        int written;
        int stored;
    };
    // Zero and negative counts are stored as 1; larger counts are kept as given.
    const Case cases[] = {{0, 1}, {-5, 1}, {1, 1}, {50, 50}, {7, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        chart.SetXUnitsCount(c.written);
        chart.SetYUnitsCount(c.written);
        EXPECT_EQ(chart.XUnitsCount(), c.stored);
        EXPECT_EQ(chart.YUnitsCount(), c.stored);
    }
    chart.invalidations = 0;
    chart.SetXUnitsCount(7);
    chart.SetYUnitsCount(7);
    EXPECT_EQ(chart.invalidations, 0) << "same count: no repaint";
}

TEST_F(ChartTest, DataCountIsCappedAtDataSizeAndKeepsTheExtremes) {
    chart.SetDataSize(3);
    AddAll({4.0, -2.0});
    chart.invalidations = 0;

    // The count is capped at the buffer size of 3, though only two values were added.
    chart.SetDataCount(10);
    EXPECT_EQ(chart.DataCount(), 3);
    EXPECT_EQ(chart.invalidations, 1);
    // Shrinking to 1 keeps the first value, 4.0, but leaves the extremes at 4 and -2 from both
    // values.
    chart.SetDataCount(1);
    EXPECT_EQ(chart.DataCount(), 1);
    EXPECT_EQ(chart.Data(0), 4.0);
    EXPECT_EQ(chart.DataMaxR(), 4.0) << "extremes are not recomputed";
    EXPECT_EQ(chart.DataMinR(), -2.0);
    chart.SetDataCount(-4);
    EXPECT_EQ(chart.DataCount(), 0);
    // Each of the three calls changed the count, one repaint each.
    EXPECT_EQ(chart.invalidations, 3);
}

TEST_F(ChartTest, DataSizeResizesAndClears) {
    AddAll({3.0, -1.0});
    chart.invalidations = 0;
    // Resizing empties the buffer, resets both extremes to 0 and repaints once.
    chart.SetDataSize(4);
    EXPECT_EQ(chart.DataSize(), 4);
    EXPECT_EQ(chart.DataCount(), 0);
    EXPECT_EQ(chart.DataMaxR(), 0.0);
    EXPECT_EQ(chart.DataMinR(), 0.0);
    EXPECT_EQ(chart.invalidations, 1);
    // Five values into four slots: the first shifts out, so Data(0) is 2.
    AddAll({1, 2, 3, 4, 5});
    EXPECT_EQ(chart.DataCount(), 4);
    EXPECT_EQ(chart.Data(0), 2.0);
    chart.SetDataSize(-1);
    EXPECT_EQ(chart.DataSize(), 0);
}

// --- buffer ------------------------------------------------------------------------------------

TEST_F(ChartTest, AddDataWithoutBufferChangesNothing) {
    // With a zero-size buffer AddData keeps nothing and does not repaint.
    chart.SetDataSize(0);
    chart.invalidations = 0;
    chart.AddData(17.0);
    EXPECT_EQ(chart.DataCount(), 0);
    EXPECT_EQ(chart.DataMaxR(), 0.0);
    EXPECT_EQ(chart.invalidations, 0);
}

TEST_F(ChartTest, ExtremesGrowOutwardFromZeroWhileFilling) {
    AddAll({5.0, -3.0});
    chart.ClearData();
    EXPECT_EQ(chart.DataCount(), 0);
    chart.invalidations = 0;
    // One repaint per added value. The extremes start at 0 and only widen, so 800 does not raise
    // the minimum.
    AddAll({1234.0, 800.0, 1100.0});
    EXPECT_EQ(chart.invalidations, 3);
    EXPECT_EQ(chart.DataCount(), 3);
    EXPECT_EQ(chart.DataMaxR(), 1234.0);
    EXPECT_EQ(chart.DataMinR(), 0.0) << "minimum is bounded by 0";
}

TEST_F(ChartTest, FullBufferShiftsAndRecomputesTheExtremes) {
    chart.SetDataSize(3);
    AddAll({5.0, -2.0, 7.0});
    // The fourth value into a size-3 buffer drops the oldest (5.0); the extremes are recomputed
    // from -2, 7 and 1.
    chart.AddData(1.0);
    ASSERT_EQ(chart.DataCount(), 3);
    EXPECT_EQ((std::vector<double>{chart.Data(0), chart.Data(1), chart.Data(2)}),
              (std::vector<double>{-2.0, 7.0, 1.0}));
    EXPECT_EQ(chart.DataMaxR(), 7.0);
    EXPECT_EQ(chart.DataMinR(), -2.0);

    // The peak and the negative value leave the buffer, and the scale with them.
    AddAll({3.0, 4.0});
    EXPECT_EQ((std::vector<double>{chart.Data(0), chart.Data(1), chart.Data(2)}),
              (std::vector<double>{1.0, 3.0, 4.0}));
    EXPECT_EQ(chart.DataMaxR(), 4.0);
    // With only positive values left, the minimum falls back to the 0 bound.
    EXPECT_EQ(chart.DataMinR(), 0.0);
}

// --- scale -------------------------------------------------------------------------------------

TEST_F(ChartTest, NiceScaleRoundsOutwardAndSetsDecimals) {
    struct Case {
        double v, nice, step;
        int postComma;
    };
    // NiceScale rounds v in place away from zero, returns the grid step and sets YPostComma.
    // Example: 1234 becomes 1400 with step 100; -56 becomes -60 with step 5.
    const Case cases[] = {
        {1234.0, 1400.0, 100.0, 0}, {5000.0, 6000.0, 500.0, 0},   {7.3, 8.0, 1.0, 2},
        {9.6, 12.0, 1.0, 1},        {0.3, 0.32, 0.03, 2},         {-56.0, -60.0, 5.0, 1},
        {1460.0, 1600.0, 200.0, 0}, {-1234.0, -1400.0, 100.0, 0}, {2.0, 2.4, 0.2, 2},
        {0.04, 0.06, 0.01, 2},      {0.01, 0.02, 0.0, 2},  // k <= 4: no step
        {123456789012.0, 123456789014.0, 12345678901.0, 0},  // beyond 10 digits the unit is 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        double v = c.v;
        // A value no case expects, so each case proves NiceScale wrote the decimals.
        chart.YPostComma = 9;
        const double step = chart.NiceScale(v);
        EXPECT_NEAR(v, c.nice, 1e-9 * std::fabs(c.nice));
        EXPECT_NEAR(step, c.step, 1e-9 * std::fabs(c.nice));
        EXPECT_EQ(chart.YPostComma, c.postComma);
    }
    // Zero returns a step of 0 and leaves both the value and the decimals unchanged.
    double zero = 0.0;
    chart.YPostComma = 9;
    EXPECT_EQ(chart.NiceScale(zero), 0.0);
    EXPECT_EQ(zero, 0.0);
    EXPECT_EQ(chart.YPostComma, 9) << "zero leaves the decimals alone";
}

// One expected label text: the index into GridLabels and its English and German forms.
struct LabelText {
    size_t index;
    const char* english;
    const char* german;
};

// One automatic-scale case: the values added, and the scale, steps, decimals and labels the paint
// must produce from them.
struct AutoScaleCase {
    const char* name;
    std::vector<double> values;
    double scaleMax, scaleMin, gridStep;
    int unitsCount, postComma;
    double firstLabel;  // label values run firstLabel, +gridStep, ...
    size_t labelCount;  // first label, grid lines, and a label without a line on the top edge
    bool edgeLabel;     // the last label has no line: steps overshot onto the top edge
    std::vector<LabelText> texts;
};

TEST_F(ChartTest, AutomaticScaleTable) {
    // An exact step ends on a grid line at the top; the label one step above it is not
    // written (it would be cut off and name a value beyond the scale).
    const AutoScaleCase cases[] = {
        {"max 1234", {1234, 800, 1100}, 1400, 0, 100, 14, 0, 0, 15, false,
         {{0, "0", "0"}, {10, "1,000", "1.000"}, {14, "1,400", "1.400"}}},
        {"max 5000", {5000, 12}, 6000, 0, 500, 12, 0, 0, 13, false, {{12, "6,000", "6.000"}}},
        {"max 7.3", {7.3, 2.5}, 8, 0, 1, 8, 2, 0, 9, false, {{0, "0.00", "0,00"}, {8, "8.00", "8,00"}}},
        {"max 9.6", {9.6}, 12, 0, 1, 12, 1, 0, 13, false, {{12, "12.0", "12,0"}}},
        // A returned step of 0.03 gives 11 units of 0.32 / 11: two decimals would print
        // 0.03, 0.06, ... 0.15, 0.17 for even steps, so the step gets its two digits.
        {"max 0.3", {0.3}, 0.32, 0, 0.32 / 11, 11, 2, 0, 12, false,
         {{1, "0.029", "0,029"}, {2, "0.058", "0,058"}, {6, "0.175", "0,175"}, {11, "0.320", "0,320"}}},
        // The span is rounded to 1600, so the labels run past ScaleMax: the last one (1540)
        // falls on the top edge.
        {"1234 and -56", {1234, -56}, 1400, -60, 200, 8, 0, -60, 9, true,
         {{0, "-60", "-60"}, {1, "140", "140"}, {7, "1,340", "1.340"}, {8, "1,540", "1.540"}}},
        {"negatives to -1234", {-1234, -300}, 0, -1400, 100, 14, 0, -1400, 15, false,
         {{0, "-1,400", "-1.400"}, {14, "0", "0"}}},
        // Decimals stay as they were (5), no grid line: only the label of 0.
        {"all zero", {0, 0, 0}, 0, 0, 0, 1, 5, 0, 1, false, {{0, "0.00000", "0,00000"}}},
    };
    for (const AutoScaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        chart.ClearData();
        // Preset to 5 for each case, so "all zero" can show the decimals are left as they were.
        chart.YPostComma = 5;
        AddAll(c.values);
        RenderWidget(chart);  // the paint runs the layout step

        // Tolerance relative to the size of the scale, never below 1e-9.
        const double tol = 1e-9 * std::max(1.0, std::fabs(c.scaleMax) + std::fabs(c.scaleMin));
        EXPECT_NEAR(chart.ScaleMax, c.scaleMax, tol);
        EXPECT_NEAR(chart.ScaleMin, c.scaleMin, tol);
        EXPECT_NEAR(chart.YUnitsStepsR(), c.gridStep, tol);
        EXPECT_EQ(chart.YUnitsCount(), c.unitsCount);
        EXPECT_EQ(chart.YPostComma, c.postComma);

        const std::vector<TChart::TGridLabel> labels = chart.GridLabels();
        ASSERT_EQ(labels.size(), c.labelCount);
        // The expected row is a running unrounded sum from WorkBottom, rounded per label, so
        // rounding does not add up from label to label.
        double rowR = chart.WorkBottom();  // rows step up by YStepR, rounded each time
        for (size_t i = 0; i < labels.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(labels[i].Value, c.firstLabel + double(i) * c.gridStep, tol);
            // Label 0 sits on the X axis and has no grid line. All others have one, except the
            // last when the steps overshoot onto the top edge. For "1234 and -56": the span 1460
            // is rounded to 1600 in 8 steps of 200, so the labels run -60 to 1540.
            const bool isLine = i > 0 && (i + 1 < labels.size() || !c.edgeLabel);
            EXPECT_EQ(labels[i].Line, isLine);
            EXPECT_EQ(labels[i].Row, int(std::lround(rowR)));
            rowR -= chart.YStepR();
        }
        for (const LabelText& t : c.texts) {
            SCOPED_TRACE(t.english);
            ASSERT_LT(t.index, labels.size());
            // German is checked first, then English is set back so the next case and the English
            // check format in English.
            chart.setLocale(kGerman);
            EXPECT_EQ(chart.FormatValue(labels[t.index].Value).toStdString(), t.german);
            chart.setLocale(kEnglish);
            EXPECT_EQ(chart.FormatValue(labels[t.index].Value).toStdString(), t.english);
        }
    }
}

TEST_F(ChartTest, SpanRoundingPutsTheLastLabelOnTheTopEdge) {
    AddAll({1234, -56});
    RenderWidget(chart);
    const std::vector<TChart::TGridLabel> labels = chart.GridLabels();
    ASSERT_EQ(labels.size(), 9u);
    // 8 steps of the work height reach one pixel above the first work row, where the scale
    // end maps as well.
    EXPECT_EQ(labels.back().Row, chart.ValueToY(chart.ScaleMin + chart.ScaleGesamt()));
    EXPECT_NEAR(labels.back().Row, chart.WorkTop(), 1);
    EXPECT_NEAR(chart.ScaleGesamt(), 1600.0, 1e-9);
}

TEST_F(ChartTest, ManualScaleKeepsItsLimitsAndSwitchingBackOverwritesThem) {
    AddAll({1234.0});
    // A fixed 0 to 22 in 11 units gives a step of 2 and 12 labels, 0 through 22. The data value
    // 1234 above it does not move the limits.
    FixedScale(0.0, 22.0, 11);
    chart.YPostComma = 0;
    RenderWidget(chart);
    EXPECT_EQ(chart.ScaleMax, 22.0);
    EXPECT_EQ(chart.YUnitsCount(), 11);
    EXPECT_EQ(chart.YUnitsStepsR(), 2.0);
    EXPECT_EQ(chart.GridLabels().size(), 12u);

    // Back on automatic, the next paint replaces the limits with those for 1234: 1400 in 14 units.
    chart.SetScaleAuto(true);
    RenderWidget(chart);
    EXPECT_EQ(chart.ScaleMax, 1400.0);
    EXPECT_EQ(chart.YUnitsCount(), 14);
}

TEST_F(ChartTest, ValueToYMapsThroughScaleFactorAndZeroSpan) {
    FixedScale(-10.0, 30.0, 4);
    const int bottom = chart.WorkBottom();
    const int height = chart.WorkHeight();
    // -10 is the scale start; 10 is half of the 40 span above it, and 70 is two spans above,
    // placed outside the work area.
    EXPECT_EQ(chart.ValueToY(-10.0), bottom);
    EXPECT_EQ(chart.ValueToY(10.0), bottom - int(std::lround(height / 2.0)));
    EXPECT_EQ(chart.ValueToY(70.0), bottom - 2 * height) << "not limited to the work area";
    // The distance from ScaleMin is multiplied by the factor: 0 is 10 above -10, doubled to 20 of
    // 40, so it also lands halfway.
    chart.ScaleFactor = 2.0;
    EXPECT_EQ(chart.ValueToY(0.0), bottom - int(std::lround(height / 2.0)));

    // With a zero span every value maps to the bottom row instead of dividing by zero.
    FixedScale(5.0, 5.0, 4);
    EXPECT_EQ(chart.ValueToY(5.0), chart.WorkBottom());
    EXPECT_EQ(chart.ValueToY(1e9), chart.WorkBottom());
}

TEST_F(ChartTest, LayoutLeavesRoomForCaptionAndWidestLabel) {
    chart.SetYCaption(QStringLiteral("Entfernung in mm"));
    AddAll({-1234.0, 300.0});
    RenderWidget(chart);
    const QFontMetrics fm(chart.font(), &chart);
    // The widest label is the negative scale end.
    EXPECT_EQ(chart.WorkLeft(), fm.horizontalAdvance(QStringLiteral("Entfernung in mm")) +
                                    fm.horizontalAdvance(QStringLiteral("-1,400")) + 30);
    EXPECT_EQ(chart.WorkTop(), fm.height());
    EXPECT_EQ(chart.WorkRight(), chart.width());
    EXPECT_EQ(chart.WorkBottom(), chart.height() - fm.height() - 11);
    EXPECT_DOUBLE_EQ(chart.XStepR(), double(chart.WorkWidth()) / chart.XUnitsCount());
}

// --- label format ---------------------------------------------------------------------------

TEST_F(ChartTest, LabelFormatFollowsTheLocale) {
    struct Case {
        double value;
        int decimals;
        const char* english;
        const char* german;
    };
    const Case cases[] = {
        {1540.0, 0, "1,540", "1.540"},
        {-60.0, 0, "-60", "-60"},
        {1234.5678, 4, "1,234.5680", "1.234,5680"},  // 7 significant digits, zeros after
        {1234567.89, 2, "1,234,568.00", "1.234.568,00"},
        {0.0290909, 2, "0.03", "0,03"},
        {-0.001, 2, "0.00", "0,00"},                 // no "-0.00"
        {12345678.0, 0, "1.234568E+07", "1,234568E+07"},  // beyond 7 integer digits
        {2.5, -3, "3", "3"},                         // negative decimals count as none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        chart.YPostComma = c.decimals;
        chart.setLocale(kEnglish);
        EXPECT_EQ(chart.FormatValue(c.value).toStdString(), c.english);
        chart.setLocale(kGerman);
        EXPECT_EQ(chart.FormatValue(c.value).toStdString(), c.german);
    }
}

// --- painting --------------------------------------------------------------------------------

constexpr uint32_t kCream = 0x00F0FBFF;
constexpr uint32_t kMagenta = 0x00FF00FF;
constexpr uint32_t kGreen = 0x00008000;
constexpr uint32_t kSilver = 0x00C0C0C0;

class ChartPaintTest : public ChartTest {
protected:
    void SetUp() override {
        ChartTest::SetUp();
        // A cream work area sets it apart from the white background, so caption cells in BackColor
        // can be told apart by pixel.
        chart.SetWorkColor(kCream);
    }
    // Fills all four fields of one marker and draws it in magenta, a colour nothing else in the
    // chart uses, so its pixels can be counted.
    TChart::TMarker& ShowMarker(int i, double position, const QString& caption) {
        TChart::TMarker& m = chart.Marker[size_t(i)];
        m.Position = position;
        m.Color = kMagenta;
        m.Caption = caption;
        m.Visible = true;
        return m;
    }
};

TEST_F(ChartPaintTest, MarkerIsATwoPixelLineEndingBeforeItsCentredCaption) {
    FixedScale(0.0, 100.0, 10);
    ShowMarker(3, 55.0, QStringLiteral("Q1"));
    const QImage image = RenderWidget(chart);

    const int y = chart.ValueToY(55.0);
    const QFontMetrics fm(chart.font(), &chart);
    // The caption cell is the text width plus 10, at the right end of the work area; the line
    // stops at the cell's first column.
    const int w = fm.horizontalAdvance(QStringLiteral("Q1")) + 10;
    const int lineEnd = chart.WorkRight() - w;  // first column after the line
    const int mid = (chart.WorkLeft() + lineEnd) / 2;

    EXPECT_EQ(RowsWithColor(image, mid, kMagenta), (std::vector<int>{y - 1, y}));
    EXPECT_TRUE(PixelIs(image, chart.WorkLeft(), y, kMagenta));
    EXPECT_TRUE(PixelIs(image, lineEnd - 1, y, kMagenta));
    EXPECT_FALSE(PixelIs(image, lineEnd, y, kMagenta));
    // Magenta appears only on the two line rows, from WorkLeft up to the cell.
    EXPECT_EQ(CountColor(image, kMagenta), 2 * (lineEnd - chart.WorkLeft()));

    // Caption cell (background colour on the work area), vertically centred on the line.
    const int top = y - fm.height() / 2;
    // The cell spans one font height from y minus half a font height, with cream directly above
    // and below it.
    EXPECT_TRUE(PixelIs(image, lineEnd, top, chart.BackColor()));
    EXPECT_TRUE(PixelIs(image, lineEnd, top - 1, kCream));
    EXPECT_TRUE(PixelIs(image, lineEnd, top + fm.height() - 1, chart.BackColor()));
    EXPECT_TRUE(PixelIs(image, lineEnd, top + fm.height(), kCream));
    EXPECT_TRUE(PixelIs(image, lineEnd + w - 10, y, kCream)) << "10 pixels free at the right";
}

TEST_F(ChartPaintTest, MarkerOutsideTheWorkAreaIsNotDrawnAtAll) {
    FixedScale(0.0, 100.0, 10);
    ShowMarker(0, 150.0, QStringLiteral("high"));
    ShowMarker(1, -10.0, QStringLiteral("low"));
    ShowMarker(2, 100.0, QStringLiteral("end"));  // the scale end maps one row above the area
    const QImage image = RenderWidget(chart);
    // The scale end maps above WorkTop, which is why marker 2 at 100 counts as outside.
    ASSERT_LT(chart.ValueToY(100.0), chart.WorkTop());
    EXPECT_EQ(CountColor(image, kMagenta), 0);

    // An invisible marker inside the area is not drawn either.
    chart.Marker[2].Position = 50.0;
    chart.Marker[2].Visible = false;
    EXPECT_EQ(CountColor(RenderWidget(chart), kMagenta), 0);
    chart.Marker[2].Visible = true;
    EXPECT_GT(CountColor(RenderWidget(chart), kMagenta), 0);
}

// Switching windows of Q1 to Q3 set a few millimetres apart: every caption readable, none
// over another, each next to its own line where there is room.
TEST_F(ChartPaintTest, CaptionsOfMarkersAtNearlyTheSameValueAreMovedApart) {
    FixedScale(0.0, 1000.0, 10);
    ShowMarker(0, 500.0, QStringLiteral("Q1"));
    ShowMarker(1, 502.0, QStringLiteral("Q1"));
    ShowMarker(2, 501.0, QStringLiteral("Q2"));
    ShowMarker(4, 503.0, QStringLiteral("Q3"));
    ShowMarker(5, 503.0, QStringLiteral("Q3"));
    ShowMarker(6, 200.0, QStringLiteral("far"));
    ShowMarker(7, 995.0, QStringLiteral("top"));  // near the top edge, stacked with one more
    ShowMarker(8, 990.0, QStringLiteral("top2"));
    RenderWidget(chart);
    const std::vector<TChart::TMarkerLabel> labels = chart.MarkerLabels();
    // Eight visible markers give eight captions; hidden marker 3 has none.
    ASSERT_EQ(labels.size(), 8u);
    for (size_t a = 0; a < labels.size(); ++a) {
        SCOPED_TRACE(labels[a].Index);
        // Each cell lies inside the control, keeps its marker's own line row and overlaps no other
        // cell.
        EXPECT_TRUE(chart.rect().contains(labels[a].Cell)) << "inside the control";
        EXPECT_EQ(labels[a].LineY, chart.ValueToY(chart.Marker[size_t(labels[a].Index)].Position));
        for (size_t b = a + 1; b < labels.size(); ++b)
            EXPECT_FALSE(labels[a].Cell.intersects(labels[b].Cell)) << "over marker " << labels[b].Index;
    }
    // A stack is centred on its lines: no caption ends up far from its own line.
    const QFontMetrics fm(chart.font(), &chart);
    for (const TChart::TMarkerLabel& l : labels) {
        EXPECT_LE(std::abs(l.Cell.center().y() - l.LineY), 3 * fm.height()) << l.Index;
    }
    // A caption with room keeps its place, centred on its line.
    for (const TChart::TMarkerLabel& l : labels) {
        // Marker 6 at 200 is far from the others, so its cell is not moved.
        if (l.Index == 6) {
            EXPECT_EQ(l.Cell.top(), chart.ValueToY(200.0) - fm.height() / 2);
        }
    }
}

// No grid label is cut at the edges, and labels show the grid step: a step of 0.025 with
// two decimals would print 0.03, 0.05, 0.08, 0.10, 0.13 for even steps.
TEST_F(ChartPaintTest, GridLabelsAreWholeAndShowTheStep) {
    FixedScale(0.0, 0.25, 10);
    chart.YPostComma = 2;
    RenderWidget(chart);
    // Two decimals were asked for, but the 0.025 step needs three, so the labels use three.
    EXPECT_EQ(chart.LabelDecimals(), 3);
    const std::vector<TChart::TGridLabel> labels = chart.GridLabels();
    ASSERT_EQ(labels.size(), 11u);
    for (size_t i = 0; i < labels.size(); ++i)
        EXPECT_EQ(chart.FormatValue(labels[i].Value), QString::number(0.025 * double(i), 'f', 3));
    // Whole numbers keep the decimals the layout asked for.
    FixedScale(0.0, 22.0, 11);
    chart.YPostComma = 0;
    RenderWidget(chart);
    // A whole step of 2 needs no decimals, so the 0 asked for stands.
    EXPECT_EQ(chart.LabelDecimals(), 0);

    // Automatic scales on charts of the live pages' sizes: every label row leaves the whole
    // text inside the control.
    for (const QSize size : {QSize(600, 400), QSize(500, 180), QSize(700, 120)}) {
        // Each size uses the automatic scale for 1234, 800 and 1100. Each label's text, a font
        // height centred on its row, must fit within the control's height.
        chart.resize(size);
        chart.SetScaleAuto(true);
        chart.ClearData();
        AddAll({1234, 800, 1100});
        RenderWidget(chart);
        const QFontMetrics fm(chart.font(), &chart);
        for (const TChart::TGridLabel& l : chart.GridLabels()) {
            SCOPED_TRACE(l.Value);
            EXPECT_GE(l.Row - fm.height() / 2, 0);
            EXPECT_LE(l.Row - fm.height() / 2 + fm.height(), chart.height());
        }
    }
}

TEST_F(ChartPaintTest, AxesTicksZeroLineAndGrid) {
    // -40 to 60 in 4 units gives a step of 25, with grid lines at -15, 10, 35 and 60.
    FixedScale(-40.0, 60.0, 4);  // zero between two grid lines
    const QImage image = RenderWidget(chart);
    const int left = chart.WorkLeft();
    const int bottom = chart.WorkBottom();

    EXPECT_TRUE(PixelIs(image, left + 3, bottom, chart.AxesColor())) << "X axis";
    EXPECT_TRUE(PixelIs(image, left, chart.WorkTop() + 3, chart.AxesColor())) << "Y axis";
    // The row just above the axis is work colour, so the X axis is one pixel thick there.
    EXPECT_TRUE(PixelIs(image, left + 3, bottom - 1, kCream));

    // X ticks: 10 pixels high, every XStepR.
    for (int k = 1; k < chart.XUnitsCount(); ++k) {
        const int x = int(std::lround(left + k * chart.XStepR()));
        SCOPED_TRACE(x);
        // Each tick reaches exactly 10 rows above the axis row, and no higher.
        EXPECT_TRUE(PixelIs(image, x, bottom - 10, chart.UnitsColor()));
        EXPECT_FALSE(PixelIs(image, x, bottom - 11, chart.UnitsColor()));
    }

    // Dotted zero line in the middle, dotted silver grid lines at the quarters.
    auto dots = [&](int y, uint32_t color) {
        int n = 0;
        for (int x = left + 1; x < chart.WorkRight(); ++x)
            n += PixelIs(image, x, y, color) ? 1 : 0;
        return n;
    };
    const int span = chart.WorkRight() - left;
    const int y0 = chart.ValueToY(0.0);
    EXPECT_GT(dots(y0, kGreen), span / 4);
    EXPECT_LT(dots(y0, kGreen), span * 3 / 4);
    for (const TChart::TGridLabel& label : chart.GridLabels()) {
        if (!label.Line)
            continue;
        SCOPED_TRACE(label.Value);
        EXPECT_GT(dots(label.Row, kSilver), span / 4);
        EXPECT_LT(dots(label.Row, kSilver), span * 3 / 4);
    }
    // Five rows below the zero line holds neither grid nor zero-line pixels.
    EXPECT_EQ(dots(y0 + 5, kSilver) + dots(y0 + 5, kGreen), 0);
}

TEST_F(ChartPaintTest, PolylineRunsThroughTheValues) {
    FixedScale(0.0, 100.0, 10);
    const std::vector<double> values = {10, 90, 40, 40, 102};
    AddAll(values);
    const QImage image = RenderWidget(chart);
    // The first point is at WorkLeft + 1, and each next one is XStepR further, rounded per point.
    double xr = chart.WorkLeft() + 1;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            xr += chart.XStepR();
        const int x = int(std::lround(xr));
        SCOPED_TRACE(i);
        EXPECT_TRUE(PixelIs(image, x, chart.ValueToY(values[i]), chart.DataColor()));
    }
    // 102 is above the scale end of 100 and is drawn above the work area, not clipped at its top.
    EXPECT_LT(chart.ValueToY(102), chart.WorkTop() - 1) << "values beyond the scale are not clipped";
}

TEST_F(ChartPaintTest, AllZeroValuesLieOnTheXAxis) {
    AddAll({0, 0, 0, 0});
    const QImage image = RenderWidget(chart);
    // With all values zero the span stays 0, so every point maps to WorkBottom. The line covers
    // the axis from the first point to the fourth.
    ASSERT_EQ(chart.ScaleGesamt(), 0.0);
    EXPECT_EQ(chart.ValueToY(0.0), chart.WorkBottom());
    const int last = int(std::lround(chart.WorkLeft() + 1 + 3 * chart.XStepR()));
    for (int x = chart.WorkLeft() + 1; x <= last; ++x)
        ASSERT_TRUE(PixelIs(image, x, chart.WorkBottom(), chart.DataColor())) << x;
    // No grid lines anywhere in the work area.
    int silver = 0;
    for (int y = chart.WorkTop(); y < chart.WorkBottom(); ++y)
        for (int x = chart.WorkLeft() + 1; x < chart.WorkRight(); ++x)
            silver += PixelIs(image, x, y, kSilver) ? 1 : 0;
    EXPECT_EQ(silver, 0);
}

TEST_F(ChartPaintTest, DegenerateScalesStillFinishThePaint) {
    // A step that vanishes against the scale end, NaN limits and a chart narrower than its
    // labels must neither hang nor crash.
    FixedScale(1e17, 1e17 + 100.0, 10);
    RenderWidget(chart);
    // The label count is bounded even where adding the step does not change the value.
    EXPECT_LE(chart.GridLabels().size(), size_t(chart.YUnitsCount()) + 4);
    FixedScale(0.0, std::nan(""), 10);
    AddAll({1.0, std::nan(""), 3.0});
    RenderWidget(chart);
    EXPECT_LE(chart.GridLabels().size(), size_t(chart.YUnitsCount()) + 4);
    chart.resize(40, 30);
    FixedScale(0.0, 100.0, 10);
    const QImage image = RenderWidget(chart);
    // At 40 by 30 the labels leave no work width, yet the paint still fills the background, seen
    // at the top-left pixel.
    EXPECT_LE(chart.WorkWidth(), 0);
    EXPECT_TRUE(PixelIs(image, 0, 0, chart.BackColor()));
}

}  // namespace
