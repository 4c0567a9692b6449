// The laser sensor's live values: status codes, lamp colours, distance and current.

#include "families/opt/opt_params.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Each status code maps to a report number and a lamp: one group gives 41 with lamp 6, then 42
// with lamp 5, 43 with lamp 3 and 44 with lamp 4. Codes in none of these groups, such as 1100,
// 1199 or 65535, give 0 and lamp 1.
TEST(OptLive, StatusCodesToReportsAndLamps) {
    const struct {
        uint16_t code;
        int error;
        int lamp;
    } cases[] = {
        {1101, 41, 6}, {1150, 41, 6}, {1198, 41, 6}, {1202, 41, 6}, {1209, 41, 6}, {1902, 41, 6}, {1907, 41, 6},
        {1208, 42, 5}, {1910, 42, 5}, {1911, 42, 5},
        {1201, 43, 3}, {1203, 43, 3}, {1206, 43, 3}, {1207, 43, 3}, {1912, 43, 3},
        {1001, 44, 4}, {1003, 44, 4}, {1204, 44, 4}, {1205, 44, 4}, {1210, 44, 4}, {1211, 44, 4}, {1901, 44, 4},
        {1199, 0, 1}, {1100, 0, 1}, {1004, 0, 1}, {1908, 0, 1}, {1913, 0, 1}, {65535, 0, 1},
    };
    for (const auto& c : cases) {
        const TOPTStatus s = OPTStatusOf(c.code);
        EXPECT_EQ(s.Error, c.error) << c.code;
        EXPECT_EQ(s.Lamp, c.lamp) << c.code;
    }
}

// Odd lamps 1, 3 and 5 keep one colour. Even lamps 2, 4 and 6 blink: they show the colour on an
// odd counter (7) and white on an even one (65534).
TEST(OptLive, LampColoursAndBlinkPhase) {
    const uint32_t green = 0x008000, red = 0x0000FF, blue = 0xFF0000, white = 0xFFFFFF;
    const struct {
        uint8_t lamp;
        uint32_t odd, even;
    } cases[] = {{1, green, green}, {2, green, white}, {3, red, red}, {4, red, white}, {5, blue, blue}, {6, blue, white}};
    for (const auto& c : cases) {
        uint32_t color = 0;
        ASSERT_TRUE(OPTLampColor(c.lamp, 7, &color));
        EXPECT_EQ(color, c.odd) << int(c.lamp);
        ASSERT_TRUE(OPTLampColor(c.lamp, 65534, &color));
        EXPECT_EQ(color, c.even) << int(c.lamp);
    }
    // Lamps 0 and 7 are rejected, and the output keeps its earlier value 42.
    uint32_t untouched = 42;
    EXPECT_FALSE(OPTLampColor(0, 1, &untouched));
    EXPECT_FALSE(OPTLampColor(7, 1, &untouched));
    EXPECT_EQ(untouched, 42u);
}

TEST(OptLive, DistanceCurrentAndStartRegister) {
    // Tenths round half up to millimetres: 12345 gives 1235, 12344 gives 1234, 4 gives 0 and 5
    // gives 1. INT32_MAX gives 214748365 without wrapping.
    EXPECT_EQ(OPTDistanceMM(12345), 1235);
    EXPECT_EQ(OPTDistanceMM(12344), 1234);
    EXPECT_EQ(OPTDistanceMM(0), 0);
    EXPECT_EQ(OPTDistanceMM(4), 0);
    EXPECT_EQ(OPTDistanceMM(5), 1);
    EXPECT_EQ(OPTDistanceMM(INT32_MAX), 214748365);  // no overflow at the top
    // The scale is linear with 3770 counts for 21 mA, so 3590 gives 21 × 3590 / 3770 ≈ 19.997 mA.
    EXPECT_DOUBLE_EQ(OPTAnalogMilliAmps(3770), 21.0);
    EXPECT_DOUBLE_EQ(OPTAnalogMilliAmps(0), 0.0);
    EXPECT_NEAR(OPTAnalogMilliAmps(3590), 19.997, 0.001);
    // Indexes 0 to 2 start at registers 118 to 120; any other index gives 0.
    EXPECT_EQ(OPTStartRegister(0), 118);
    EXPECT_EQ(OPTStartRegister(1), 119);
    EXPECT_EQ(OPTStartRegister(2), 120);
    EXPECT_EQ(OPTStartRegister(-1), 0);
    EXPECT_EQ(OPTStartRegister(3), 0);
}

}  // namespace
