// The timing contract of the port on a pty with a scripted peer. Bounds allow for a loaded
// two-core machine: lower bounds are exact (the contract), upper bounds are generous.

#include "link/comport.h"
#include "link/link_test_util.h"
#include "link/pty_peer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <sys/resource.h>

namespace {

::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new TempConfigEnvironment);

constexpr int64_t kMs = 1000;
constexpr int64_t kSlack = 120 * kMs;  // scheduling delays on a busy machine

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Sends a dummy request so the peer answers, then receives with RxBuffer(aLen).
uint16_t Ask(TCOMPort& port, uint16_t aLen)
{
    memcpy(port.OutBuffer, "$X\r", 3);
    port.TxBuffer(3);
    return port.RxBuffer(aLen);
}

TEST(LinkTiming, FirstByteAfterTimeOutIsATimeout)
{
    PtyPeer peer([](const Bytes&, int) { return PeerReply{{{350, Bytes(13, 1)}}, false}; });
    TCOMPort port;
    OpenOnPeer(port, peer);
    ASSERT_EQ(port.fTimeOut, 200u);
    const double cpu0 = CpuSeconds();
    const int64_t t0 = NowUs();
    EXPECT_EQ(Ask(port, 13), 0);
    const int64_t took = NowUs() - t0;
    EXPECT_TRUE(port.IsTimeout);
    EXPECT_GE(took, 200 * kMs);
    EXPECT_LT(took, 200 * kMs + kSlack);
    // The wait sleeps: a fraction of the 200 ms in the processor at most.
    EXPECT_LT(CpuSeconds() - cpu0, 0.05);
}

TEST(LinkTiming, IncompleteReplyEndsAfterTheSilence)
{
    PtyPeer peer([](const Bytes&, int) { return PeerReply{{{20, Hex({1, 2, 3, 4, 5})}}, false}; });
    TCOMPort port;
    OpenOnPeer(port, peer);
    EXPECT_EQ(Ask(port, 13), 5);
    const int64_t end = NowUs();
    EXPECT_FALSE(port.IsTimeout);
    EXPECT_EQ(Bytes(port.InBuffer, port.InBuffer + 5), Hex({1, 2, 3, 4, 5}));
    const int64_t afterLast = end - peer.LastReplyByteUs();
    EXPECT_GE(afterLast, 48 * kMs);  // 50 ms on a millisecond tick
    EXPECT_LT(afterLast, 50 * kMs + kSlack);
}

TEST(LinkTiming, CompleteReplyIsTakenAtOnceAndTheRestWaits)
{
    Bytes twenty;
    for (int i = 0; i < 20; ++i)
        twenty.push_back(uint8_t(i + 1));
    PtyPeer peer([&](const Bytes&, int) { return PeerReply{{{10, twenty}}, false}; });
    TCOMPort port;
    OpenOnPeer(port, peer);
    EXPECT_EQ(Ask(port, 13), 13);
    EXPECT_LT(NowUs() - peer.LastReplyByteUs(), 40 * kMs);  // no silence wait
    EXPECT_EQ(Bytes(port.InBuffer, port.InBuffer + 13), Bytes(twenty.begin(), twenty.begin() + 13));
    EXPECT_EQ(port.GetInBufferCount(), 7);
    EXPECT_EQ(port.RxBuffer(7), 7);
    EXPECT_EQ(Bytes(port.InBuffer, port.InBuffer + 7), Bytes(twenty.begin() + 13, twenty.end()));
}

TEST(LinkTiming, ShortGapsKeepTheReplyOpenALongGapEndsIt)
{
    PtyPeer peer([](const Bytes&, int) {
        return PeerReply{{{5, Hex({1, 2})}, {20, Hex({3, 4})}, {20, Hex({5, 6})}, {150, Hex({7, 8})}}, false};
    });
    TCOMPort port;
    OpenOnPeer(port, peer);
    EXPECT_EQ(Ask(port, 100), 6);
    EXPECT_EQ(Bytes(port.InBuffer, port.InBuffer + 6), Hex({1, 2, 3, 4, 5, 6}));
    // The late pair is the start of the next reception.
    EXPECT_EQ(port.RxBuffer(100), 2);
    EXPECT_EQ(port.InBuffer[0], 7);
}

TEST(LinkTiming, SilentDeviceIsAskedErrorRepeatTimes)
{
    PtyPeer peer;  // never answers
    TCOMPort port;
    OpenOnPeer(port, peer);
    port.fErrorRepeat = 3;
    const int64_t t0 = NowUs();
    EXPECT_FALSE(port.SendRTU(3, 8, 1, 150));
    const int64_t took = NowUs() - t0;
    EXPECT_EQ(port.GetData(0), 1);
    EXPECT_TRUE(port.IsTimeout);
    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const Bytes& r : requests)
        EXPECT_EQ(r, Hex({0x01, 0x03, 0x00, 0x08, 0x00, 0x01, 0x05, 0xC8}));
    // Each attempt waits its timeout; a repeat goes out right after it (a late reply of the
    // attempt before answers the same request).
    const auto times = peer.RequestTimesUs();
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], 150 * kMs);
    EXPECT_GE(took, 450 * kMs);
    EXPECT_LT(took, 450 * kMs + 2 * kSlack);

    // The next request waits for the guard: four timeouts, the end-of-reply gap and 50 ms
    // from the last attempt, in which a late reply would have been discarded.
    port.fErrorRepeat = 1;
    EXPECT_FALSE(port.SendRTU(3, 8, 1, 100));
    EXPECT_EQ(peer.Requests().size(), 4u);
    const auto later = peer.RequestTimesUs();
    EXPECT_GE(later[3] - later[2], (4 * 150 + 100) * kMs);
    EXPECT_LT(later[3] - later[2], (4 * 150 + 100) * kMs + kSlack);
    // 0 would never be reached by the attempt counter: it acts as 1.
    port.fErrorRepeat = 0;
    EXPECT_FALSE(port.SendRTU(3, 8, 1, 100));
    EXPECT_EQ(port.GetData(0), 1);
    EXPECT_EQ(peer.Requests().size(), 5u);
}

TEST(LinkTiming, RepliesOfAKnownShapeEndWithoutTheSilence)
{
    // An exception after its 5 bytes, an identification after its objects: neither waits the
    // 50 ms of silence. The best of a few runs, so a busy machine does not decide.
    const Bytes idReply = WithCrc(Hex({0x01, 0x2B, 0x0E, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x02, 'o', 'k'}));
    PtyPeer peer([&](const Bytes& req, int) {
        if (req[1] == 0x2B)
            return PeerReply{{{0, idReply}}, false};
        return PeerReply{{{0, WithCrc(Hex({0x01, 0x83, 0x02}))}}, false};
    });
    TCOMPort port;
    OpenOnPeer(port, peer);
    port.fErrorRepeat = 1;
    int64_t bestException = INT64_MAX, bestId = INT64_MAX;
    for (int i = 0; i < 5; ++i) {
        int64_t t0 = NowUs();
        EXPECT_FALSE(port.SendRTU(3, 8, 1, 1000));
        bestException = std::min(bestException, NowUs() - t0);
        EXPECT_EQ(port.GetData(0), 0x8302);
        QString text;
        t0 = NowUs();
        EXPECT_TRUE(port.GetProductID(0, text, 1000));
        bestId = std::min(bestId, NowUs() - t0);
        EXPECT_EQ(text, "ok");
    }
    EXPECT_LT(bestException, 30 * kMs);
    EXPECT_LT(bestId, 30 * kMs);
}

TEST(LinkTiming, PeerVanishingMidReplyFailsFast)
{
    PtyPeer peer([](const Bytes&, int) { return PeerReply{{{10, Hex({0x01, 0x03, 0x02})}}, true}; });
    TCOMPort port;
    OpenOnPeer(port, peer);
    port.fErrorRepeat = 3;
    const double cpu0 = CpuSeconds();
    const int64_t t0 = NowUs();
    EXPECT_FALSE(port.SendRTU(3, 8, 1, 1000));
    EXPECT_LT(NowUs() - t0, 200 * kMs);  // neither the 1000 ms timeout nor three attempts
    EXPECT_EQ(port.GetData(0), 5);
    EXPECT_FALSE(port.IsTimeout);

    // The device stays gone: every later transaction ends at once, and nothing spins.
    for (int i = 0; i < 5; ++i) {
        const int64_t t1 = NowUs();
        EXPECT_FALSE(port.SendRTU(3, 8, 1, 1000));
        EXPECT_LT(NowUs() - t1, 100 * kMs);
        EXPECT_EQ(port.GetData(0), 5);
    }
    QString text;
    EXPECT_FALSE(port.GetProductID(0, text, 1000));
    EXPECT_LT(CpuSeconds() - cpu0, 0.1);
    port.Close();
    EXPECT_FALSE(port.PortOk());
}

}  // namespace
