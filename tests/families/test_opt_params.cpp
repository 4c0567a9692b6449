// Window arithmetic of the laser sensor's switching outputs: page millimetres to the
// device's outer window in tenths and back.

#include "families/opt/opt_params.h"

#include <gtest/gtest.h>

namespace {

TEST(OptWindow, PageToRecordAndBack) {
    const struct {
        TOPTWindow page;
        int32_t schwelle, bereich, hysterese;
    } cases[] = {
        {{1000, 2000, 20}, 9900, 10200, 200},
        {{-5, 100, 3}, -65, 1080, 30},
        {{0, 0, 1}, -5, 10, 10},
        {{-500000, 500000, 500000}, -7500000, 15000000, 5000000},
        {{1000, 1100, 20}, 9900, 1200, 200},  // the file defaults of Q1
    };
    for (const auto& c : cases) {
        int32_t s = 0, b = 0, h = 0;
        OPTWindowToRecord(c.page, &s, &b, &h);
        EXPECT_EQ(s, c.schwelle) << c.page.Start;
        EXPECT_EQ(b, c.bereich) << c.page.Start;
        EXPECT_EQ(h, c.hysterese) << c.page.Start;
        const TOPTWindow back = OPTWindowFromRecord(s, b, h);
        EXPECT_EQ(back.Start, c.page.Start);
        EXPECT_EQ(back.End, c.page.End);
        EXPECT_EQ(back.Hysteresis, c.page.Hysteresis);
    }
}

TEST(OptWindow, RecordsTheDeviceMayHold) {
    const struct {
        int32_t schwelle, bereich, hysterese;
        TOPTWindow page;
    } cases[] = {
        {9900, 1200, 15, {990, 1109, 1}},   // odd hysteresis: the halving truncates
        {-100, 50, 0, {-10, -5, 0}},        // truncation toward zero on negative sums
        {2147483000, 2000000000, 10, {214748300, 414748299, 1}},  // sums beyond 32 bits
    };
    for (const auto& c : cases) {
        const TOPTWindow w = OPTWindowFromRecord(c.schwelle, c.bereich, c.hysterese);
        EXPECT_EQ(w.Start, c.page.Start) << c.schwelle;
        EXPECT_EQ(w.End, c.page.End) << c.schwelle;
        EXPECT_EQ(w.Hysteresis, c.page.Hysteresis) << c.schwelle;
    }
}

}  // namespace
