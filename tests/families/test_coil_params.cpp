// The inductive sensors' core tables: the output conversion of the live display, the chart
// scale per variant, the range check of the linearisation points, and the file keys.

#include "families/coil/coil_params.h"

#include "support/recording_reporter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Each text check passes one of these two locales explicitly, so a German case expects the decimal
// comma and an English case the decimal point.
const QLocale kGerman(QLocale::German, QLocale::Germany);
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// Each row takes a variant code, an output range and a raw register word through the conversion,
// then formats the result with two decimals. For 0x0402, range 1 with raw 5000 gives 4 + 16 × 5000
// / 10000 = 12 mA, and range 0 gives 20 × 5000 / 10000 = 10 mA. Voltage 0x0401 gives 5000 / 1000 =
// 5 V in either range, and 1234 gives 1.234 V, shown as "1,23".
TEST(CoilOutput, ConversionPerVariantAndRange) {
    const struct {
        uint16_t code;
        int32_t outputRange;
        uint16_t raw;  // as the register holds it
        double value;
        const char* german;
        const char* english;
    } cases[] = {
        // Voltage: 10000 = 10 V; above full scale 10.5 V, below zero -0.5 V.
        {0x0401, 0, 5000, 5.0, "5,00", "5.00"},
        {0x0401, 1, 5000, 5.0, "5,00", "5.00"},  // the output range does not apply
        {0x0401, 0, 0, 0.0, "0,00", "0.00"},
        {0x0401, 0, 10000, 10.0, "10,00", "10.00"},
        {0x0401, 0, 10001, 10.5, "10,50", "10.50"},
        {0x0401, 0, 0xFFFF, -0.5, "-0,50", "-0.50"},
        {0x0401, 0, 0x8000, -0.5, "-0,50", "-0.50"},
        {0x0401, 0, 1234, 1.234, "1,23", "1.23"},
        // Current, 4...20 mA and 0...20 mA; faults 21 mA and 3 mA.
        {0x0402, 1, 5000, 12.0, "12,00", "12.00"},
        {0x0402, 0, 5000, 10.0, "10,00", "10.00"},
        {0x0403, 1, 0, 4.0, "4,00", "4.00"},
        {0x0403, 1, 10000, 20.0, "20,00", "20.00"},
        {0x0402, 0, 12000, 21.0, "21,00", "21.00"},
        {0x0402, 1, 0xFFFF, 3.0, "3,00", "3.00"},
        {0x0402, 0, 3333, 6.666, "6,67", "6.67"},
        // Codes other than 1, 2, 3 are current devices.
        {0x0400, 1, 5000, 12.0, "12,00", "12.00"},
        {0x0409, 0, 2500, 5.0, "5,00", "5.00"},
    };
    for (const auto& c : cases) {
        // The int16_t cast turns 0x8000 and 0xFFFF into -32768 and -1, so both reach the
        // below-zero value: -0.5 V, or 3 mA for current. 10001 stays positive and lands on the
        // above-full-scale value 10.5 V.
        const double v = COILOutputValue(c.code, c.outputRange, int16_t(c.raw));
        EXPECT_NEAR(v, c.value, 1e-9) << std::hex << c.code << " raw " << std::dec << c.raw;
        EXPECT_EQ(COILOutputText(v, kGerman), QString::fromLatin1(c.german)) << c.raw;
        EXPECT_EQ(COILOutputText(v, kEnglish), QString::fromLatin1(c.english)) << c.raw;
    }
}

// With OmitGroupSeparator set on the German locale, 1234.5 must still read "1.234,50", so the
// output text does not follow the locale's grouping option.
TEST(CoilOutput, TextKeepsTheThousandsSeparatorEvenWhenTheLocaleOmitsIt) {
    QLocale omitting = kGerman;
    omitting.setNumberOptions(QLocale::OmitGroupSeparator);
    EXPECT_EQ(COILOutputText(1234.5, omitting), "1.234,50");
    EXPECT_EQ(COILOutputText(1234.5, kEnglish), "1,234.50");
}

// Only 0x0401 is a voltage scale, 0 to 12 in 12 units. 0x0402, 0x0403 and the unlisted 0x04FF all
// get 0 to 22 in 11 units, so the last check compares 22 / 11 = 2 mA per unit against 12 / 12 = 1
// V.
TEST(CoilOutput, ChartScalePerVariant) {
    const struct {
        uint16_t code;
        double max;
        int units;
    } cases[] = {{0x0401, 12.0, 12}, {0x0402, 22.0, 11}, {0x0403, 22.0, 11}, {0x04FF, 22.0, 11}};
    for (const auto& c : cases) {
        const TCOILChartScale s = COILChartScale(c.code);
        EXPECT_EQ(s.ScaleMin, 0.0);
        EXPECT_EQ(s.ScaleMax, c.max) << c.code;
        EXPECT_EQ(s.YUnitsCount, c.units) << c.code;
        // One grid line per volt or per 2 mA.
        EXPECT_EQ((s.ScaleMax - s.ScaleMin) / s.YUnitsCount, COILIsVoltage(c.code) ? 1.0 : 2.0);
    }
}

TEST(CoilPoints, NamesFieldsAndRangeCheck) {
    TCOILParameters p;
    // COILPointField returns a pointer to member, so index i writes 100 + i into the i-th point;
    // index 5 lands in Lin50 as 105. Index 11 already returns nullptr, so kCOILPointCount must not
    // exceed 11 or this loop would write through a null member pointer.
    for (int i = 0; i < kCOILPointCount; ++i) p.*COILPointField(i) = 100 + i;
    EXPECT_EQ(p.Lin0, 100);
    EXPECT_EQ(p.Lin50, 105);
    EXPECT_EQ(p.Lin100, 110);
    EXPECT_EQ(COILPointField(-1), nullptr);
    EXPECT_EQ(COILPointField(11), nullptr);
    EXPECT_EQ(COILPointName(0), "0 %");
    EXPECT_EQ(COILPointName(5), "50 %");
    EXPECT_EQ(COILPointName(10), "100 %");

    // Each row gives a point index, the value in, the value expected out and whether a report is
    // due. Values above 65535 clamp to 65535 and values below 0 clamp to 0, each with a report;
    // the two ends, 0 and 65535, pass without one.
    const struct {
        int index;
        int32_t in, out;
        bool error;
    } cases[] = {
        {5, 70000, 65535, true},  // 700.00 % would otherwise go out as its low 16 bits
        {10, 65536, 65535, true},
        {0, -1, 0, true},
        {3, 65535, 65535, false},
        {3, 0, 0, false},
        {7, 4321, 4321, false},
    };
    for (const auto& c : cases) {
        // A new reporter per row keeps one row's codes and details out of the next.
        RecordingReporter r;
        EXPECT_EQ(COILCheckPoint(r, c.index, c.in), c.out) << c.in;
        if (c.error) {
            // The report is code 34 exactly once, with the point's name as detail, for example "50
            // %" for index 5. The ASSERT returns from the test before details.at(0) could run on
            // an empty list.
            ASSERT_EQ(r.codes, std::vector<int>{34}) << c.in;
            EXPECT_EQ(r.details.at(0), COILPointName(c.index));
        } else {
            EXPECT_TRUE(r.codes.empty()) << c.in;
        }
    }
}

// Sixteen keys: the eleven points in index order, then the flags and fields. Each entry sets
// exactly one of Field, a member pointer to a value, or Flag, a member pointer to a bool. Its
// Default goes into whichever one is set, and a flag reads any non-zero default as true.
TEST(CoilFileKeys, OrderTypesAndDefaults) {
    const char* const order[] = {"Lin0",  "Lin10", "Lin20",  "Lin30",        "Lin40",         "Lin50",
                                 "Lin60", "Lin70", "Lin80",  "Lin90",        "Lin100",        "Dauermessung",
                                 "UserLinActive", "OutputRange", "FRCActive", "FRCValue"};
    // Checks the array length against kCOILFileKeyCount before the loop indexes order[i] with that
    // count.
    ASSERT_EQ(std::size(order), size_t(kCOILFileKeyCount));
    TCOILParameters p;
    for (int i = 0; i < kCOILFileKeyCount; ++i) {
        const TCOILFileKey& k = kCOILFileKeys[i];
        EXPECT_STREQ(k.Key, order[i]);
        EXPECT_NE(k.Field == nullptr, k.Flag == nullptr) << k.Key;  // exactly one of them
        // Apply the defaults through the table.
        if (k.Field) p.*k.Field = k.Default;
        else p.*k.Flag = k.Default != 0;
    }
    // Each key names its own field.
    for (int i = 0; i < kCOILPointCount; ++i) EXPECT_EQ(kCOILFileKeys[i].Field, COILPointField(i));
    // These values come from the table defaults the loop wrote, not from the record's own initial
    // values.
    EXPECT_TRUE(p.Dauermessung);
    EXPECT_FALSE(p.UserLinActive);
    EXPECT_EQ(p.OutputRange, 1);
    EXPECT_FALSE(p.FRCActive);
    EXPECT_EQ(p.FRCValue, 1);
    // Index 11, the first key after the points, is a flag; index 13, OutputRange, is a value
    // field.
    EXPECT_EQ(kCOILFileKeys[11].Flag, &TCOILParameters::Dauermessung);
    EXPECT_EQ(kCOILFileKeys[13].Field, &TCOILParameters::OutputRange);
}

}  // namespace
