// The RTU master against a scripted device that misbehaves in every way a line can: late,
// mute, noisy, garbled, cut off, flooding, refusing. Whatever happens, a transaction that
// reports success carries the value of the register it asked for, every transaction ends
// within its bound, and the waits sleep instead of spinning.

#include "link/comport.h"
#include "link/link_test_util.h"
#include "link/pty_peer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new TempConfigEnvironment);

constexpr int kT = 100;           // timeout of every transaction (ms)
constexpr int64_t kMs = 1000;     // NowUs units
constexpr uint16_t kFirstReg = 10;

// The value the device holds in register r: a shifted reply shows as another register's.
uint16_t ValueOf(int reg) { return uint16_t(1000 + reg); }

// The correct reply to a request.
Bytes Answer(const Bytes& req)
{
    const uint8_t fn = req[1];
    const int reg = (req[2] << 8) | req[3];
    const int count = (req[4] << 8) | req[5];
    if (fn == 3 || fn == 4) {
        Bytes r = {req[0], fn, uint8_t(2 * count)};
        for (int k = 0; k < count; ++k) {
            r.push_back(uint8_t(ValueOf(reg + k) >> 8));
            r.push_back(uint8_t(ValueOf(reg + k)));
        }
        return WithCrc(r);
    }
    return WithCrc(Bytes(req.begin(), req.begin() + 6));  // 6 and 16 echo address, register, value/count
}

using Fault = std::function<PeerReply(const Bytes& req)>;

PeerReply Reply(Bytes b, int delay = 0) { return PeerReply{{{delay, std::move(b)}}, false}; }

Fault Late(double timeouts)
{
    return [timeouts](const Bytes& req) { return Reply(Answer(req), int(timeouts * kT)); };
}
Fault Mute() { return [](const Bytes&) { return PeerReply{}; }; }
// One byte every 20 ms for three seconds: each one keeps an end-of-reply wait open.
Fault SlowNoise()
{
    return [](const Bytes&) {
        PeerReply r;
        for (int i = 0; i < 150; ++i)
            r.chunks.push_back({20, Hex({0x55})});
        return r;
    };
}
// 64 bytes every 2 ms for 1.5 s.
Fault Flood()
{
    return [](const Bytes&) {
        PeerReply r;
        for (int i = 0; i < 750; ++i)
            r.chunks.push_back({2, Bytes(64, uint8_t(0xA5 + i))});
        return r;
    };
}
Fault Changed(std::function<void(Bytes&)> change, bool recrc = true)
{
    return [change, recrc](const Bytes& req) {
        Bytes b = Answer(req);
        if (recrc) {
            b.resize(b.size() - 2);
            change(b);
            b = WithCrc(b);
        } else {
            change(b);
        }
        return Reply(b);
    };
}
Fault Split(int firstBytes, int gapMs)
{
    return [=](const Bytes& req) {
        const Bytes b = Answer(req);
        return PeerReply{{{0, Bytes(b.begin(), b.begin() + firstBytes)},
                          {gapMs, Bytes(b.begin() + firstBytes, b.end())}},
                         false};
    };
}
Fault Exception()
{
    return [](const Bytes& req) { return Reply(WithCrc({req[0], uint8_t(req[1] | 0x80), 0x02})); };
}

struct FaultRow {
    const char* name;
    Fault fault;
    bool every;                           // on every request, else on the first only
    uint8_t function;                     // of the first transaction (the others read)
    std::vector<uint16_t> codes;          // allowed results of the first transaction (0: success)
    std::vector<uint16_t> codesRepeat3 = {};  // the same with three attempts; empty: as codes
    bool allFail = false;                 // no transaction may succeed (repeats 0)
};

std::ostream& operator<<(std::ostream& os, const FaultRow& r) { return os << r.name; }

const uint16_t kEx3 = 0x8302, kEx4 = 0x8402, kEx6 = 0x8602, kEx16 = 0x9002;

const FaultRow kRows[] = {
    {"InTimeHalfTimeout", Late(0.5), true, 3, {0}},
    {"LateOnceBy0_5", Late(1.5), false, 3, {1}, {0, 1}},
    {"LateOnceBy1", Late(2), false, 3, {1}, {0, 1}},
    {"LateOnceBy2", Late(3), false, 3, {1}, {0, 1}},
    {"LateOnceBy3", Late(4), false, 3, {1}, {0, 1}},
    {"LateEveryBy0_5", Late(1.5), true, 3, {1}, {0, 1}, true},
    {"LateEveryBy1", Late(2), true, 3, {1}, {0, 1}, true},
    {"LateEveryBy2", Late(3), true, 3, {1}, {0, 1}, true},
    {"LateEveryBy3", Late(4), true, 3, {1}, {0, 1}, true},
    {"LateOnceWrite", Late(2), false, 6, {1}, {0, 1}},
    {"LateOnceInputRegisters", Late(3), false, 4, {1}, {0, 1}},
    {"Mute", Mute(), true, 3, {1}, {}, true},
    {"SlowNoise", SlowNoise(), false, 3, {2, 8}},
    {"NoiseBeforeReply", Changed([](Bytes& b) { b.insert(b.begin(), {0xFF, 0x00, 0xA5}); }, false), false, 3, {2}},
    {"NoiseAfterReply", Changed([](Bytes& b) { b.insert(b.end(), {0xFF, 0x00, 0xA5}); }, false), false, 3, {0}},
    {"WrongAddress", Changed([](Bytes& b) { b[0] = 2; }), false, 3, {2}},
    {"WrongFunction", Changed([](Bytes& b) { b[1] = 4; }), false, 3, {2}},
    {"BadCrc", Changed([](Bytes& b) { b.back() ^= 0x01; }, false), false, 3, {2}},
    {"ShortReply", Changed([](Bytes& b) { b.pop_back(); }, false), false, 3, {5}},
    {"GapInsideReplyShort", Split(3, 20), false, 3, {0}},
    {"GapInsideReplyLong", Split(3, 120), false, 3, {5}},
    {"Frame256Bytes", [](const Bytes& req) {
         Bytes b = {req[0], 3, 251};
         for (int i = 0; i < 251; ++i) b.push_back(uint8_t(i));
         return Reply(WithCrc(b));
     }, false, 3, {2}},
    {"Flood", Flood(), false, 3, {2, 8}},
    {"ClosesMidReply", [](const Bytes& req) {
         const Bytes b = Answer(req);
         return PeerReply{{{0, Bytes(b.begin(), b.begin() + 3)}}, true};
     }, false, 3, {5}, {}, true},
    {"ExceptionRead", Exception(), false, 3, {kEx3}},
    {"ExceptionInputRegisters", Exception(), false, 4, {kEx4}},
    {"ExceptionWrite", Exception(), false, 6, {kEx6}},
    {"ExceptionWriteMultiple", Exception(), false, 16, {kEx16}},
    {"EchoOtherRegister", Changed([](Bytes& b) { b[3] ^= 0x01; }), false, 6, {6}},
    {"EchoOtherCount", Changed([](Bytes& b) { b[5] ^= 0x03; }), false, 16, {6}},
    {"DuplicateReply", [](const Bytes& req) {
         Bytes b = Answer(req);
         const Bytes once = b;
         b.insert(b.end(), once.begin(), once.end());
         return Reply(b);
     }, false, 3, {0}},
    {"LateReplyOfAnotherSlave", [](const Bytes& req) {
         Bytes b = Answer(req);
         b.resize(b.size() - 2);
         b[0] = 7;
         return Reply(WithCrc(b), 2 * kT);
     }, false, 3, {1}, {1, 2}},
};

double ThreadCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int64_t gLongestUs = 0;  // longest transaction of the whole matrix

// The figure for the record, printed once the matrix ran.
class LongestTransactionReport : public ::testing::Environment {
public:
    void TearDown() override
    {
        std::printf("longest transaction in the line-fault matrix: %lld ms\n", (long long)(gLongestUs / kMs));
    }
};
::testing::Environment* const kReport = ::testing::AddGlobalTestEnvironment(new LongestTransactionReport);

class LineFaults : public ::testing::TestWithParam<std::tuple<FaultRow, int>> {};

TEST_P(LineFaults, NoShiftedValueBoundedTimeNoSpinning)
{
    const FaultRow& row = std::get<0>(GetParam());
    const int repeats = std::get<1>(GetParam());
    PtyPeer peer([&row](const Bytes& req, int index) {
        if (row.every || index == 0)
            return row.fault(req);
        return Reply(Answer(req));
    });
    TCOMPort port;
    OpenOnPeer(port, peer);
    ASSERT_TRUE(port.PortOk());
    port.fErrorRepeat = uint16_t(repeats);
    const int attempts = std::max(repeats, 1);
    // Each transaction: the guard of the one before, its attempts, each reception bounded by
    // timeout + a 256-byte frame at 19200 baud + the end-of-reply gap; and scheduling slack.
    const int64_t receiveMs = kT + 147 + 50;
    const int64_t boundUs = ((4 * kT + 100) + receiveMs + attempts * receiveMs + 300) * kMs;

    int successes = 0;
    for (int i = 0; i < 4; ++i) {
        const uint8_t fn = i == 0 ? row.function : 3;
        const uint16_t reg = uint16_t(kFirstReg + i);
        const uint16_t count = fn == 16 ? 2 : 1;
        port.SetData(0, 0x4242);
        port.SetData(1, 0x4343);
        const double cpu0 = ThreadCpuSeconds();
        const int64_t t0 = NowUs();
        const bool ok = port.SendRTU(fn, reg, count, kT);
        const int64_t took = NowUs() - t0;
        const double cpu = ThreadCpuSeconds() - cpu0;
        gLongestUs = std::max(gLongestUs, took);
        const uint16_t code = ok ? 0 : port.GetData(0);
        SCOPED_TRACE("transaction " + std::to_string(i) + " code " + std::to_string(code));

        EXPECT_LT(took, boundUs);
        // Sleeping waits: a fraction of the wall time on the CPU.
        EXPECT_LT(cpu, 0.25 * double(took) / 1e6 + 0.05);
        if (ok) {
            ++successes;
            if (fn == 3 || fn == 4)
                EXPECT_EQ(port.GetData(0), ValueOf(reg)) << "a shifted value";
            else
                EXPECT_EQ(port.GetData(254), reg);
        } else {
            EXPECT_NE(code, 0);
        }
        if (i == 0) {
            const auto& allowed = repeats >= 3 && !row.codesRepeat3.empty() ? row.codesRepeat3 : row.codes;
            EXPECT_TRUE(std::find(allowed.begin(), allowed.end(), code) != allowed.end())
                << "first transaction gave " << code;
        }
    }
    if (row.allFail && repeats <= 1) {
        EXPECT_EQ(successes, 0) << "a device that always fails gave a value";
    }
}

INSTANTIATE_TEST_SUITE_P(Matrix, LineFaults, ::testing::Combine(::testing::ValuesIn(kRows), ::testing::Values(0, 3)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_Repeats" +
                                    std::to_string(std::get<1>(info.param));
                         });

TEST(LineFaultsGuard, ASlowDeviceRaisesTheGuardAndIsReported)
{
    // Timeout 200 ms: the first guard ends 900 ms after the request. The first reply comes
    // after 800 ms, inside it; the second after 1000 ms, beyond the first guard but inside
    // the one raised to the lateness seen plus a timeout.
    constexpr int t = 200;
    PtyPeer peer([](const Bytes& req, int n) { return Reply(Answer(req), n == 0 ? 4 * t : n == 1 ? 5 * t : 0); });
    TCOMPort port;
    OpenOnPeer(port, peer);
    port.fErrorRepeat = 1;
    std::vector<uint32_t> seen;
    port.OnLateReplyDiscarded = [&seen](uint32_t late) { seen.push_back(late); };
    EXPECT_FALSE(port.SendRTU(3, 10, 1, t));
    EXPECT_FALSE(port.SendRTU(3, 11, 1, t));  // after the guard that discarded the first
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_GE(seen[0], uint32_t(4 * t));
    EXPECT_LT(seen[0], uint32_t(4 * t + 100));
    EXPECT_EQ(port.ObservedLatenessMs(), seen[0]);
    ASSERT_TRUE(port.SendRTU(3, 12, 1, t));
    EXPECT_EQ(port.GetData(0), ValueOf(12));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_GE(seen[1], uint32_t(5 * t));
    EXPECT_EQ(port.LateRepliesDiscarded(), 2);
    // A new session starts without what was learnt.
    port.OpenCOMPort();
    EXPECT_EQ(port.ObservedLatenessMs(), 0u);
    EXPECT_EQ(port.LateRepliesDiscarded(), 0);
}

TEST(LineFaultsGuard, AFailureWithNothingAfterItCostsNoGuard)
{
    PtyPeer peer;  // mute
    TCOMPort port;
    OpenOnPeer(port, peer);
    port.fErrorRepeat = 1;
    const int64_t t0 = NowUs();
    EXPECT_FALSE(port.SendRTU(3, 10, 1, kT));
    EXPECT_LT(NowUs() - t0, (kT + 150) * kMs);
    // Another slave is asked at once (the address search).
    port.fID = 2;
    const int64_t t1 = NowUs();
    EXPECT_FALSE(port.SendRTU(3, 10, 1, kT));
    EXPECT_LT(NowUs() - t1, (kT + 150) * kMs);
}

TEST(LineFaultsInterrupt, AnInterruptEndsEveryWait)
{
    // The wait for a first byte (timeout 3 s, three attempts), then the guard after it: each
    // is interrupted 300 ms in and ends within a slice.
    PtyPeer peer;  // mute
    TCOMPort port;
    OpenOnPeer(port, peer);
    port.fErrorRepeat = 3;
    int64_t t0 = NowUs();
    port.Interrupted = [&t0] { return NowUs() - t0 > 300 * kMs; };
    EXPECT_FALSE(port.SendRTU(3, 10, 1, 3000));
    const int64_t inReceive = NowUs() - t0 - 300 * kMs;
    EXPECT_EQ(port.GetData(0), 9);
    EXPECT_TRUE(port.WasInterrupted());
    EXPECT_LT(inReceive, 150 * kMs);
    EXPECT_EQ(peer.Requests().size(), 1u);

    // A failed transaction leaves a guard of 12 s before the next request.
    port.Interrupted = nullptr;
    port.fErrorRepeat = 1;
    EXPECT_FALSE(port.SendRTU(3, 10, 1, 3000));
    EXPECT_EQ(port.GetData(0), 1);
    t0 = NowUs();
    port.Interrupted = [&t0] { return NowUs() - t0 > 300 * kMs; };
    EXPECT_FALSE(port.SendRTU(3, 11, 1, 3000));
    const int64_t inGuard = NowUs() - t0 - 300 * kMs;
    EXPECT_EQ(port.GetData(0), 9);
    EXPECT_LT(inGuard, 150 * kMs);
    EXPECT_EQ(peer.Requests().size(), 2u);  // nothing sent while interrupted
    std::printf("interrupt latency: %lld ms in a reception, %lld ms in a guard\n",
                (long long)(inReceive / kMs), (long long)(inGuard / kMs));
}

TEST(LineFaultsInterrupt, TheReplyOfAnInterruptedRequestDoesNotLandOnTheNextOne)
{
    // Ctrl+C while a read waits for a device that answers in 250 ms; the stop command that
    // follows (a write) must not go out while that reply is still to come: on a two-wire
    // line the two collide, here the read's reply would be taken for the write's echo.
    PtyPeer peer([](const Bytes& req, int n) { return Reply(Answer(req), n == 0 ? 250 : 0); });
    TCOMPort port;
    OpenOnPeer(port, peer);
    port.fErrorRepeat = 1;
    TTrafficRecorder ring(10);
    port.Traffic.Add(&ring);
    const int64_t t0 = NowUs();
    port.Interrupted = [t0] { return NowUs() - t0 > 50 * kMs; };
    EXPECT_FALSE(port.SendRTU(3, 10, 1, 1000));
    EXPECT_TRUE(port.WasInterrupted());
    port.Interrupted = nullptr;
    port.SetData(0, 7);
    EXPECT_TRUE(port.SendRTU(6, 20, 1, 1000)) << "code " << port.GetData(0);
    EXPECT_EQ(port.GetData(254), 20);
    port.Traffic.Remove(&ring);
    std::vector<int64_t> sent;
    for (uint64_t i = ring.First(); i < ring.Total(); ++i)
        if (ring.At(i).dir == TTrafficDir::Tx)
            sent.push_back(ring.At(i).monoUs);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_GE(sent[1] - sent[0], 250 * kMs) << "the write went out before the read's reply";
    // Waiting for it costs no more than the rest of the read's own timeout.
    EXPECT_LT(NowUs() - t0, 1000 * kMs);
}

}  // namespace
