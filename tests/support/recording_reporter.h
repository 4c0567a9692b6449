#pragma once
// Records what core code reports, for tests without a window.

#include "store/report.h"

#include <QStringList>
#include <vector>

class RecordingReporter : public IReporter {
public:
    std::vector<int> codes;
    QStringList details;
    void ReportError(int code, const QString& detail) override {
        codes.push_back(code);
        details << detail;
    }
    void ClearMeldungen() override {}
};
