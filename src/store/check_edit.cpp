/*
 * Checks values against bounds, reports numbered errors through IReporter and clamps the value
 * instead of rejecting it.
 */
#include "store/report.h"
#include "store/settings.h"

int CheckEdit(IReporter& reporter, const QString& aInfo, const QString& aValue, int aMin, int aMax) {
    int32_t v = 0;
    // Characters outside Latin-1 become '?', which the integer rule rejects as it should.
    if (!ParseIniInteger(aValue.toLatin1(), &v)) {
        reporter.ReportError(33, aInfo);
        v = 0;
    }
    // A text that fails to parse can also draw 34: "abc" with aMin 1 reports 33, then 34, and
    // returns 1.
    if (v < aMin) {
        reporter.ReportError(34, aInfo);
        v = aMin;
    }
    if (v > aMax) {
        reporter.ReportError(34, aInfo);
        v = aMax;
    }
    return v;
}

void CheckChoice(IReporter& reporter, const char* key, int32_t* value, int32_t lo, int32_t hi) {
    if (*value >= lo && *value <= hi) return;
    reporter.ReportError(34, QString::fromLatin1(key));
    *value = *value < lo ? lo : hi;
}
