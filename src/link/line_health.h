#pragma once
// Health counters of a line, per port and per slave address, fed by the traffic of the
// port: requests, answers, each kind of error, repeats, bytes and the response times.
//
// Response times go into a fixed histogram (fine buckets, exact at 1-2-5 steps), so the
// median and 95th percentile cost no memory per transaction; they are accurate to the
// bucket width (50 us below 10 ms, then 5 % of the value at most).

#include "link/traffic.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

struct TLineStats {
    uint64_t requests = 0;  // frames sent, repeats included
    uint64_t repeats = 0;   // of these, sent again after a missing reply
    uint64_t answers = 0;   // valid replies (ok)
    uint64_t timeouts = 0;
    uint64_t crcErrors = 0;
    uint64_t wrongAddress = 0;
    uint64_t wrongFunction = 0;
    uint64_t wrongLength = 0;
    uint64_t exceptions = 0;
    uint64_t badEchoes = 0;
    uint64_t lateDiscarded = 0;
    int64_t maxLatenessUs = 0;  // largest response time of a discarded late reply
    uint64_t noiseDropped = 0;  // frames of noise (noiseBytes bytes in all)
    uint64_t noiseBytes = 0;
    uint64_t overruns = 0;
    uint64_t bytesOut = 0;
    uint64_t bytesIn = 0;

    // Response times of the answered requests (ok and exception replies).
    static constexpr int kBuckets = 741;
    std::array<uint32_t, kBuckets> histogram{};
    uint64_t timed = 0;
    int64_t minUs = -1, maxUs = -1;

    // Failed transactions: everything a technician counts as an error.
    uint64_t Errors() const
    {
        return timeouts + crcErrors + wrongAddress + wrongFunction + wrongLength + exceptions + badEchoes +
               overruns;
    }
    // The q-quantile (0..1) of the response times in microseconds; -1 without any.
    int64_t QuantileUs(double q) const;
    // Answered requests with a response time in [loUs, hiUs).
    uint64_t CountBetween(int64_t loUs, int64_t hiUs) const;
    void AddResponse(int64_t us);

    static int BucketOf(int64_t us);
    static int64_t BucketLowUs(int bucket);
};

class THealthCounters : public ITrafficObserver {
public:
    void Frame(const TTrafficFrame& f) override;
    const TLineStats& Port() const { return fPort; }
    // The counters of one slave address; all zero when it was never addressed.
    const TLineStats& Address(uint8_t address) const;
    void Clear();

private:
    TLineStats fPort;
    // Allocated the first time an address is seen, not per frame.
    std::array<std::unique_ptr<TLineStats>, 256> fAddresses;
};

// "Gerät antwortet spät (N ms): Timeout erhöhen" / "Device answers late (N ms): raise the
// timeout" when a late reply was seen; empty otherwise. language 1 German, else English.
QString LateReplyHint(const TLineStats& s, int language);
// The compact health line: median response time and error count.
QString HealthLineText(const TLineStats& s, int language);
// The counters as lines "name: value" for people (the traffic window, --stats, diag).
QString LineStatsText(const TLineStats& s);
