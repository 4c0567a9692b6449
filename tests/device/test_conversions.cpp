// Register values to page texts and back, in German and English locale.

#include "store/report.h"
#include "device/conversions.h"
#include "support/recording_reporter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const QLocale kDe(QLocale::German, QLocale::Germany);
const QLocale kEn(QLocale::English, QLocale::UnitedStates);

QString U(const char* s) { return QString::fromUtf8(s); }

// DivTen truncates toward zero: both -15 and -19 give -1, not -2, and 19 gives 1. TimesTen is
// checked at -500000, where the result, -5000000, still fits in 32 bits.
TEST(Conversions, TimesTenAndDivTen) {
    EXPECT_EQ(DivTen(-15), -1);
    EXPECT_EQ(DivTen(19), 1);
    EXPECT_EQ(DivTen(-19), -1);
    EXPECT_EQ(DivTen(0), 0);
    EXPECT_EQ(TimesTen(1000), 10000);
    EXPECT_EQ(TimesTen(-500000), -5000000);
}

// Each value is formatted in both locales, and only the thousands separator differs (1.200 against
// 1,200). The Fahrenheit rows are whole degrees and pin the rounding at neighbouring inputs 149,
// 150 and 151, which give 300, 300 and 302 °F. An empty prefix gives no leading text; "Max" is
// followed by one space.
TEST(Conversions, FormatTemperature) {
    const struct {
        int32_t value;
        bool fahrenheit;
        const char* de;
        const char* en;
    } cases[] = {
        {1200, false, "1.200 °C", "1,200 °C"},
        {25, false, "25 °C", "25 °C"},
        {-12, false, "-12 °C", "-12 °C"},
        {20, true, "68 °F", "68 °F"},
        {149, true, "300 °F", "300 °F"},
        {150, true, "300 °F", "300 °F"},
        {151, true, "302 °F", "302 °F"},
        {-10, true, "14 °F", "14 °F"},
        {1000, true, "1.830 °F", "1,830 °F"},
        {0, true, "32 °F", "32 °F"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatTemperature("", c.value, c.fahrenheit, kDe), U(c.de)) << c.value;
        EXPECT_EQ(FormatTemperature("", c.value, c.fahrenheit, kEn), U(c.en)) << c.value;
    }
    EXPECT_EQ(FormatTemperature("Max", 30, false, kDe), U("Max 30 °C"));
}

// No group separator is used at any size, so 123456789 gives 1234567,89. Small negatives keep
// their sign and leading zero: -5 gives -0,05.
TEST(Conversions, FormatHundredths) {
    const struct {
        int32_t value;
        const char* de;
        const char* en;
    } cases[] = {{1234, "12,34", "12.34"}, {-5, "-0,05", "-0.05"}, {0, "0,00", "0.00"},
                 {123456789, "1234567,89", "1234567.89"}, {100, "1,00", "1.00"}};
    for (const auto& c : cases) {
        EXPECT_EQ(FormatHundredths(c.value, kDe), c.de);
        EXPECT_EQ(FormatHundredths(c.value, kEn), c.en);
    }
}

// Halfway values round to the even hundredth: 0.125 gives 12, 0.375 gives 38, 2.665 gives 266 and
// -0.135 gives -14. Anything past the half, such as 0.1251, rounds up to 13. Group separators are
// accepted when a decimal separator follows them.
TEST(Conversions, ParseHundredths) {
    const struct {
        const char* text;
        const QLocale& locale;
        int32_t result;
        bool error;
    } cases[] = {
        {"12.34", kEn, 1234, false}, {"1.5", kEn, 150, false},   {"0.125", kEn, 12, false},
        {"0.375", kEn, 38, false},   {"2.675", kEn, 268, false}, {"2.665", kEn, 266, false},
        {"-0.125", kEn, -12, false}, {"-0.135", kEn, -14, false}, {"0.1251", kEn, 13, false},
        {"12,34", kDe, 1234, false}, {"1,5", kDe, 150, false},   {"7", kDe, 700, false},
        {"1e2", kEn, 10000, false},  {"abc", kEn, 0, true},      {"", kEn, 0, true},
        {"1,234.5", kEn, 123450, false}, {"1.234,5", kDe, 123450, false},
        {"30000000", kEn, 0, true},  // 3e9 hundredths does not fit 32 bits
        // One comma or point is the decimal separator in either locale.
        {"12,5", kEn, 1250, false},  {"12.5", kDe, 1250, false}, {"-0,25", kEn, -25, false},
        {"1,2,3", kEn, 0, true},     {"1.2.3", kDe, 0, true},
    };
    for (const auto& c : cases) {
        RecordingReporter r;
        // A failed parse returns 0 and reports code 39 exactly once, with the input text as its
        // only detail. A good parse reports nothing.
        const int32_t v = ParseHundredths(r, QString::fromUtf8(c.text), c.locale);
        EXPECT_EQ(v, c.result) << c.text;
        EXPECT_EQ(r.codes, c.error ? std::vector<int>{39} : std::vector<int>{}) << c.text;
        if (c.error) {
            EXPECT_EQ(r.details.value(0), QString::fromUtf8(c.text));
        }
    }
}

}  // namespace
