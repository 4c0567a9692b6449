// Health counters of a line: counting the verdicts of the traffic, the response times.

#include "link/line_health.h"

#include <algorithm>
#include <cmath>

namespace {

// Bucket ranges: [start, end) in microseconds with a fixed width each.
struct TRange {
    int64_t startUs, endUs, widthUs;
};
// The four ranges give 200 + 180 + 180 + 180 = 740 buckets. Bucket 740, the 741st, holds every
// time of 10 s and more, which is why kBuckets is 741. From 10 ms on, a width is at most 5 % of
// any time in its range.
constexpr TRange kRanges[] = {
    {0, 10000, 50}, {10000, 100000, 500}, {100000, 1000000, 5000}, {1000000, 10000000, 50000}};

// Walks the ranges the same way as BucketOf but returns the width, and 0 for the open bucket, so
// QuantileUs then reports that bucket's lower edge itself.
int64_t BucketWidthUs(int bucket)
{
    int first = 0;
    for (const TRange& r : kRanges) {
        const int n = int((r.endUs - r.startUs) / r.widthUs);
        if (bucket < first + n)
            return r.widthUs;
        first += n;
    }
    return 0;  // the open bucket above the last range
}

}  // namespace

// Example: 12,345 us is past the first range's 200 buckets, so it lands in bucket 200 + (12345 -
// 10000) / 500 = 204. Negative times count as 0, and 10 s or more land in the open bucket.
int TLineStats::BucketOf(int64_t us)
{
    if (us < 0)
        us = 0;
    int first = 0;
    for (const TRange& r : kRanges) {
        if (us < r.endUs)
            return first + int((us - r.startUs) / r.widthUs);
        first += int((r.endUs - r.startUs) / r.widthUs);
    }
    return kBuckets - 1;
}

// Inverse of BucketOf at the lower edge: bucket 204 gives 10000 + 4 * 500 = 12,000 us, and the
// open bucket gives 10,000,000.
int64_t TLineStats::BucketLowUs(int bucket)
{
    int first = 0;
    for (const TRange& r : kRanges) {
        const int n = int((r.endUs - r.startUs) / r.widthUs);
        if (bucket < first + n)
            return r.startUs + int64_t(bucket - first) * r.widthUs;
        first += n;
    }
    return kRanges[std::size(kRanges) - 1].endUs;
}

void TLineStats::AddResponse(int64_t us)
{
    ++histogram[size_t(BucketOf(us))];
    ++timed;
    // minUs and maxUs start at -1, so the first time recorded sets both.
    if (minUs < 0 || us < minUs)
        minUs = us;
    if (us > maxUs)
        maxUs = us;
}

int64_t TLineStats::QuantileUs(double q) const
{
    if (timed == 0)
        return -1;
    // rank is the 1-based position of the wanted sample. With 10 times and q 0.95 it is ceil(9.5)
    // = 10, the slowest. With q 0 it is still 1, the fastest.
    const uint64_t rank = std::max<uint64_t>(1, uint64_t(std::ceil(q * double(timed))));
    uint64_t seen = 0;
    for (int b = 0; b < kBuckets; ++b) {
        seen += histogram[size_t(b)];
        if (seen >= rank) {
            const int64_t width = BucketWidthUs(b);
            // The middle of the bucket, never outside what was really seen.
            return std::clamp(BucketLowUs(b) + width / 2, minUs, maxUs);
        }
    }
    // Reached only when rank exceeds the counted samples, as with q above 1.
    return maxUs;
}

uint64_t TLineStats::CountBetween(int64_t loUs, int64_t hiUs) const
{
    uint64_t n = 0;
    for (int b = 0; b < kBuckets; ++b) {
        // A bucket counts wholly when its lower edge lies in the range, so the result is exact
        // only at bucket edges. CountBetween(0, 10000), for example, takes buckets 0 to 199.
        const int64_t low = BucketLowUs(b);
        if (low >= loUs && low < hiUs)
            n += histogram[size_t(b)];
    }
    return n;
}

namespace {

// A sent frame counts only as a request, and also as a repeat when its attempt is past the first.
// A received frame adds its bytes and one counter chosen by its verdict.
void Count(TLineStats& s, const TTrafficFrame& f)
{
    if (f.dir == TTrafficDir::Tx) {
        ++s.requests;
        if (f.attempt > 0)
            ++s.repeats;
        s.bytesOut += f.length;
        return;
    }
    s.bytesIn += f.length;
    switch (f.verdict) {
    case TVerdict::Ok: ++s.answers; break;
    case TVerdict::Timeout: ++s.timeouts; break;
    case TVerdict::CrcError: ++s.crcErrors; break;
    case TVerdict::WrongAddress: ++s.wrongAddress; break;
    case TVerdict::WrongFunction: ++s.wrongFunction; break;
    case TVerdict::WrongLength: ++s.wrongLength; break;
    case TVerdict::Exception: ++s.exceptions; break;
    case TVerdict::BadEcho: ++s.badEchoes; break;
    case TVerdict::LateReplyDiscarded:
        ++s.lateDiscarded;
        s.maxLatenessUs = std::max(s.maxLatenessUs, f.responseUs);
        break;
    case TVerdict::NoiseDropped:
        ++s.noiseDropped;
        s.noiseBytes += f.length;
        break;
    case TVerdict::TransactionOverrun: ++s.overruns; break;
    case TVerdict::Request: break;
    }
    // Only ok and exception replies with a measured time enter the histogram.
    if ((f.verdict == TVerdict::Ok || f.verdict == TVerdict::Exception) && f.responseUs >= 0)
        s.AddResponse(f.responseUs);
}

}  // namespace

void THealthCounters::Frame(const TTrafficFrame& f)
{
    Count(fPort, f);
    // Indexing by the frame's address creates the record on first sight; later frames to that
    // address reuse it.
    std::unique_ptr<TLineStats>& a = fAddresses[f.address];
    if (!a)
        a = std::make_unique<TLineStats>();
    Count(*a, f);
}

const TLineStats& THealthCounters::Address(uint8_t address) const
{
    // One shared all-zero record answers for every address never seen, without allocating.
    static const TLineStats kNone;
    return fAddresses[address] ? *fAddresses[address] : kNone;
}

void THealthCounters::Clear()
{
    // The per-address records are freed rather than zeroed, so until an address is seen again it
    // reads as kNone.
    fPort = TLineStats();
    for (auto& a : fAddresses)
        a.reset();
}

QString LateReplyHint(const TLineStats& s, int language)
{
    if (s.lateDiscarded == 0)
        return QString();
    // Rounded up to whole milliseconds: 1,500 us shows as 2 ms, and 1,000 us as 1 ms.
    const qint64 ms = qint64((s.maxLatenessUs + 999) / 1000);
    return language == 1 ? QStringLiteral("Gerät antwortet spät (%1 ms): Timeout erhöhen").arg(ms)
                          : QStringLiteral("Device answers late (%1 ms): raise the timeout").arg(ms);
}

QString HealthLineText(const TLineStats& s, int language)
{
    const int64_t median = s.QuantileUs(0.5);
    // With no timed reply yet this shows "-"; 12,000 us shows as 12.0.
    const QString time = median < 0 ? QStringLiteral("-") : QString::number(double(median) / 1000.0, 'f', 1);
    QString text = language == 1 ? QStringLiteral("Antwortzeit %1 ms · %2 Fehler").arg(time).arg(s.Errors())
                                 : QStringLiteral("Response %1 ms · %2 errors").arg(time).arg(s.Errors());
    const QString hint = LateReplyHint(s, language);
    if (!hint.isEmpty())
        text += QStringLiteral(" · ") + hint;
    return text;
}

QString LineStatsText(const TLineStats& s)
{
    auto ms = [](int64_t us) {
        return us < 0 ? QStringLiteral("-") : QString::number(double(us) / 1000.0, 'f', 2) + QStringLiteral(" ms");
    };
    QString t;
    t += QStringLiteral("requests: %1 (repeats %2)\n").arg(s.requests).arg(s.repeats);
    t += QStringLiteral("answers: %1\n").arg(s.answers);
    t += QStringLiteral("timeouts: %1\n").arg(s.timeouts);
    t += QStringLiteral("CRC errors: %1\n").arg(s.crcErrors);
    t += QStringLiteral("wrong address: %1, wrong function: %2, wrong length: %3, wrong echo: %4\n")
             .arg(s.wrongAddress)
             .arg(s.wrongFunction)
             .arg(s.wrongLength)
             .arg(s.badEchoes);
    t += QStringLiteral("exceptions: %1\n").arg(s.exceptions);
    // maxLatenessUs stays 0 without a late reply, so "-" is shown instead of 0.00 ms.
    t += QStringLiteral("late replies discarded: %1 (largest lateness %2)\n").arg(s.lateDiscarded).arg(ms(s.lateDiscarded ? s.maxLatenessUs : -1));
    t += QStringLiteral("noise dropped: %1 (%2 bytes)\n").arg(s.noiseDropped).arg(s.noiseBytes);
    t += QStringLiteral("transaction overruns: %1\n").arg(s.overruns);
    t += QStringLiteral("bytes: %1 sent, %2 received\n").arg(s.bytesOut).arg(s.bytesIn);
    t += QStringLiteral("response time: min %1, median %2, 95th percentile %3, max %4\n")
             .arg(ms(s.minUs), ms(s.QuantileUs(0.5)), ms(s.QuantileUs(0.95)), ms(s.maxUs));
    return t;
}
