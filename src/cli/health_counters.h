#pragma once
// The health of one device on the line as the command line publishes it. Filled by the watch
// from its own polls; a traffic recorder with finer counters can fill the same fields.

#include <QJsonObject>
#include <algorithm>
#include <cstdint>

namespace cli {

struct THealthCounters {
    uint64_t requests = 0;  // polls sent
    uint64_t answers = 0;   // polls answered
    uint64_t failures = 0;  // polls without an answer
    double lastMs = 0, maxMs = 0, sumMs = 0;  // response times of the answered polls

    void Add(bool answered, double ms) {
        ++requests;
        if (!answered) {
            ++failures;
            return;
        }
        ++answers;
        lastMs = ms;
        maxMs = std::max(maxMs, ms);
        sumMs += ms;
    }
    QJsonObject Json() const {
        const auto round = [](double v) { return double(qRound64(v * 10)) / 10; };
        return QJsonObject{{"requests", qint64(requests)},
                           {"answers", qint64(answers)},
                           {"failures", qint64(failures)},
                           {"responseMsLast", round(lastMs)},
                           {"responseMsMean", answers ? round(sumMs / double(answers)) : 0.0},
                           {"responseMsMax", round(maxMs)}};
    }
};

} // namespace cli
