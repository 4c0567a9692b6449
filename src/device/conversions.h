#pragma once
// Conversions between register integers and the texts and numbers shown on the pages.
// Number texts follow the given locale (the user's by default).

#include <QLocale>
#include <QString>
#include <cstdint>

class IReporter;

// value x 10 in 32-bit arithmetic (wraps like the device's registers).
int32_t TimesTen(int32_t value);
// value / 10, truncated toward zero.
int32_t DivTen(int32_t value);
// "1.200 °C" or, in Fahrenheit, the device's rule: 9/5 x C + 30, plus 2 below 150 °C.
// A non-empty prefix is put in front with a blank.
QString FormatTemperature(const QString& prefix, int32_t value, bool fahrenheit, const QLocale& locale = QLocale());
// value / 100 with exactly two decimals, no thousands separator.
QString FormatHundredths(int32_t value, const QLocale& locale = QLocale());
// A decimal text times 100, exact halves to the even neighbour. A text that is no number,
// or whose value does not fit 32 bits, reports error 39 with the text and gives 0.
int32_t ParseHundredths(IReporter& reporter, const QString& text, const QLocale& locale = QLocale());
