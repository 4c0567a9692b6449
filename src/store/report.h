#pragma once
// How core code reports numbered errors and progress without knowing about widgets.
// The main window implements it; tests use a recording implementation.

#include <QString>

#include <cstdint>

class IReporter {
public:
    virtual ~IReporter() = default;
    // Code below 40: message panel. Code above 40: device-message list. 40: nothing.
    virtual void ReportError(int code, const QString& detail = QString()) = 0;
    virtual void ClearMeldungen() = 0;
};

// Reads a numeric entry: parses by the integer rule of the settings store, reports 33 for
// a text that is no number (value 0), then 34 for a value outside aMin..aMax (clamped).
int CheckEdit(IReporter& reporter, const QString& aInfo, const QString& aValue, int aMin, int aMax);
// A value of a choice list outside lo..hi, which no page can show: reported as 34 with its
// file key and set to the nearer end of the list.
void CheckChoice(IReporter& reporter, const char* key, int32_t* value, int32_t lo, int32_t hi);
