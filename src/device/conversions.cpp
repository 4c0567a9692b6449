#include "device/conversions.h"

#include "store/report.h"
#include "store/settings.h"

#include <cmath>

int32_t TimesTen(int32_t value) { return int32_t(uint32_t(value) * 10u); }

int32_t DivTen(int32_t value) { return value / 10; }

QString FormatTemperature(const QString& prefix, int32_t value, bool fahrenheit, const QLocale& locale) {
    QString text;
    if (fahrenheit) {
        double f = 9.0 * value / 5.0 + 30.0;
        if (value < 150) f += 2.0;
        text = locale.toString(qlonglong(RoundNearest(f))) + QString::fromUtf8(" °F");
    } else {
        text = locale.toString(value) + QString::fromUtf8(" °C");
    }
    return prefix.isEmpty() ? text : prefix + QLatin1Char(' ') + text;
}

QString FormatHundredths(int32_t value, const QLocale& locale) {
    QLocale l = locale;
    l.setNumberOptions(l.numberOptions() | QLocale::OmitGroupSeparator);
    return l.toString(value / 100.0, 'f', 2);
}

namespace {
// Plain decimal texts are scaled exactly, so that "2.675" is the half 267.5 it says and not
// the binary 267.4999...; returns false for texts of other shapes (exponents).
bool ExactHundredths(const QString& text, const QLocale& locale, double* out) {
    QString t = text.trimmed();
    t.remove(locale.groupSeparator());
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.startsWith(QLatin1Char('-'));
        t.remove(0, 1);
    }
    const QStringList parts = t.split(locale.decimalPoint());
    if (parts.size() > 2) return false;
    const QString whole = parts[0];
    const QString frac = parts.size() == 2 ? parts[1] : QString();
    for (const QString& p : {whole, frac})
        for (QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    if (whole.isEmpty() && frac.isEmpty()) return false;
    // Cents, the digit after them and whether anything non-zero follows.
    double cents = 0;
    for (QChar c : whole) cents = cents * 10 + c.digitValue();
    for (int i = 0; i < 2; ++i) cents = cents * 10 + (i < frac.size() ? frac[i].digitValue() : 0);
    const int next = frac.size() > 2 ? frac[2].digitValue() : 0;
    bool beyond = false;
    for (int i = 3; i < frac.size(); ++i) beyond = beyond || frac[i] != QLatin1Char('0');
    if (next > 5 || (next == 5 && (beyond || std::fmod(cents, 2.0) != 0))) cents += 1;
    *out = negative ? -cents : cents;
    return true;
}
}  // namespace

int32_t ParseHundredths(IReporter& reporter, const QString& text, const QLocale& locale) {
    // A single comma or point is the decimal separator whatever the system's is: the fields
    // never show a thousands separator, and "12,5" must not become 125 or an error.
    QString t = text;
    const int commas = int(t.count(QLatin1Char(','))), points = int(t.count(QLatin1Char('.')));
    if (commas + points == 1) {
        t.replace(QLatin1Char(','), locale.decimalPoint());
        t.replace(QLatin1Char('.'), locale.decimalPoint());
    }
    bool ok = false;
    const double v = locale.toDouble(t, &ok);
    double scaled = 0;
    if (ok && !ExactHundredths(t, locale, &scaled)) scaled = std::nearbyint(v * 100.0);  // halves to even
    if (!ok || !std::isfinite(scaled) || scaled < INT32_MIN || scaled > INT32_MAX) {
        reporter.ReportError(39, text);
        return 0;
    }
    return int32_t(scaled);
}
