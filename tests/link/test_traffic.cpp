// Traffic recorder and health counters: the ring, the texts, the counters, and the master's
// verdicts for replies a scripted device on a pty gives.

#include "link/line_health.h"
#include "link/link_test_util.h"
#include "link/traffic.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <malloc.h>

namespace {

// Builds a frame from raw bytes. The length is the byte count, and the address is the first byte,
// or 1 when there are no bytes, as in a timeout. The function is the second byte with 0x7F masking
// off the exception bit, so 0x83 gives 3. responseUs stays -1 for frames without a timing.
TTrafficFrame MakeFrame(TTrafficDir dir, TVerdict v, const Bytes& bytes, int64_t responseUs = -1)
{
    TTrafficFrame f;
    f.dir = dir;
    f.verdict = v;
    f.length = uint16_t(bytes.size());
    std::copy(bytes.begin(), bytes.end(), f.bytes);
    f.address = bytes.empty() ? 1 : bytes[0];
    f.function = bytes.size() > 1 ? bytes[1] & 0x7F : 0;
    f.responseUs = responseUs;
    return f;
}

TEST(TrafficRing, KeepsTheNewestFramesAndStaysBoundedOverAMillionFrames)
{
    TTrafficRecorder ring(1000);
    // A read request to address 1 for register 8, count 1, with its CRC.
    TTrafficFrame f = MakeFrame(TTrafficDir::Tx, TVerdict::Request, Hex({1, 3, 0, 8, 0, 1, 5, 0xC8}));
    // Warm up once so lazily allocated pieces of the allocator are not counted.
    ring.Frame(f);
    // uordblks is glibc's count of heap bytes in use. If it grows by at most 4096 across a million
    // frames, recording reuses its slots instead of allocating.
    const size_t heapBefore = mallinfo2().uordblks;
    constexpr uint64_t kFrames = 1000000;
    // Starts at 1 because frame 0 went in during the warm-up. monoUs equals the sequence number,
    // which makes order checks possible after the ring has wrapped.
    for (uint64_t i = 1; i < kFrames; ++i) {
        f.monoUs = int64_t(i);
        ring.Frame(f);
    }
    const size_t heapAfter = mallinfo2().uordblks;
    EXPECT_LE(heapAfter, heapBefore + 4096) << "frames must not allocate";
    EXPECT_EQ(ring.Capacity(), 1000);
    EXPECT_EQ(ring.Size(), 1000);
    EXPECT_EQ(ring.Total(), kFrames);
    // First() is the sequence number of the oldest kept frame: 1,000,000 recorded minus a capacity
    // of 1000 gives 999,000.
    EXPECT_EQ(ring.First(), kFrames - 1000);
    // Oldest kept and newest, in order.
    EXPECT_EQ(ring.At(ring.First()).monoUs, int64_t(kFrames - 1000));
    EXPECT_EQ(ring.At(ring.Total() - 1).monoUs, int64_t(kFrames - 1));
    // Neighbouring kept frames differ by exactly 1 µs, so wrapping left no gap and no reordering.
    for (uint64_t s = ring.First() + 1; s < ring.Total(); ++s)
        ASSERT_EQ(ring.At(s).monoUs, ring.At(s - 1).monoUs + 1);
    EXPECT_EQ(TrafficHex(ring.At(ring.Total() - 1)), "01 03 00 08 00 01 05 C8");

    ring.Clear();
    EXPECT_EQ(ring.Size(), 0);
    // A recorder built without a capacity keeps 10000 frames.
    EXPECT_EQ(TTrafficRecorder().Capacity(), 10000);
}

// One row of the text table. `name` becomes the suffix of the test's name.
struct TTextCase {
    const char* name;
    TTrafficDir dir;
    TVerdict verdict;
    Bytes bytes;
    uint16_t reg;  // of the request, for replies
    const char* verdictText;
    const char* decoded;
};

class TrafficText : public ::testing::TestWithParam<TTextCase> {};

TEST_P(TrafficText, VerdictAndDecodedLine)
{
    const TTextCase& c = GetParam();
    TTrafficFrame f = MakeFrame(c.dir, c.verdict, c.bytes);
    // A reply does not carry its register, so the request's register is set on the frame, as the
    // reply's decoded text needs it.
    f.reg = c.reg;
    if (c.verdict == TVerdict::Exception)
        f.exception = c.bytes[2];
    EXPECT_EQ(VerdictText(f), c.verdictText);
    EXPECT_EQ(DecodeFrame(f), c.decoded);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, TrafficText,
    ::testing::Values(
        TTextCase{"ReadRequest", TTrafficDir::Tx, TVerdict::Request, Hex({1, 3, 0, 8, 0, 1, 5, 0xC8}), 0, "request",
                  "addr 1 read holding registers reg 8 count 1"},
        TTextCase{"ReadReply", TTrafficDir::Rx, TVerdict::Ok, Hex({1, 3, 4, 1, 0, 0, 2, 0, 0}), 20, "ok",
                  "addr 1 reg 20 = 256 2"},
        TTextCase{"WriteRequest", TTrafficDir::Tx, TVerdict::Request, Hex({1, 6, 0, 0x15, 0, 2, 0x19, 0xCF}), 0,
                  "request", "addr 1 write register reg 21 = 2"},
        TTextCase{"WriteMany", TTrafficDir::Tx, TVerdict::Request,
                  Hex({1, 0x10, 0, 0x14, 0, 2, 4, 0, 1, 0, 2, 0x23, 0x51}), 0, "request",
                  "addr 1 write registers reg 20 count 2 = 1 2"},
        TTextCase{"Exception", TTrafficDir::Rx, TVerdict::Exception, Hex({1, 0x83, 2, 0xC0, 0xF1}), 8, "exception 2",
                  "addr 1 exception 2 (illegal data address)"},
        TTextCase{"Timeout", TTrafficDir::Rx, TVerdict::Timeout, Bytes{}, 8, "timeout", "no reply"},
        TTextCase{"Noise", TTrafficDir::Rx, TVerdict::NoiseDropped, Hex({0xFF, 0, 0xA5}), 8, "noise dropped",
                  "3 bytes dropped"},
        TTextCase{"CrcError", TTrafficDir::Rx, TVerdict::CrcError, Hex({1, 3, 2, 1, 0, 0xB9, 0x8E}), 8, "CRC error",
                  "addr 1 function 3"},
        // A device's identification text reaches a terminal with its control characters escaped.
        TTextCase{"IdentText", TTrafficDir::Rx, TVerdict::Ok,
                  Hex({1, 43, 14, 1, 1, 0, 0, 1, 0, 4, 'A', 0x1B, '[', 'B', 0, 0}), 0, "ok",
                  "addr 1 object 0 \"A\\x1b[B\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrafficCsv, HeaderAndOneFramePerLine)
{
    TTrafficFrame f = MakeFrame(TTrafficDir::Rx, TVerdict::Ok, Hex({1, 43, 14, 1, 1, 0, 0, 1, 0, 3, 'a', ';', '"', 0, 0}),
                                2500);
    f.wallMs = 1700000000123;
    f.monoUs = 42;
    const QStringList header = TrafficCsvHeader().split(';');
    EXPECT_EQ(header.first(), "time");
    EXPECT_TRUE(header.contains("verdict"));
    const QString line = TrafficCsvLine(f);
    EXPECT_FALSE(line.contains('\n'));
    // The decoded text is one quoted field even with ";" and quotes inside it.
    const int quote = int(line.indexOf('"'));
    ASSERT_GT(quote, 0);
    const QStringList before = line.left(quote).split(';');
    EXPECT_EQ(before.size(), header.size());
    EXPECT_EQ(before[1], "42");
    EXPECT_EQ(before[2], "RX");
    EXPECT_EQ(before[5], "ok");
    EXPECT_EQ(before[6], "2.500");
    // The object text a;" decodes to addr 1 object 0 "a;"". CSV then doubles every quote and wraps
    // the field in quotes. That makes five quotes at the end: the inner one doubled, the closing
    // one doubled, then the field's own.
    EXPECT_TRUE(line.endsWith(";\"addr 1 object 0 \"\"a;\"\"\"\"\"")) << line.toStdString();
}

TEST(LineStats, QuantilesAndClassesOfTheResponseTimes)
{
    TLineStats s;
    // With no samples recorded, a quantile is -1.
    EXPECT_EQ(s.QuantileUs(0.5), -1);
    // 90 fast answers around 3 ms, 10 slow ones at 250 ms.
    for (int i = 0; i < 90; ++i)
        s.AddResponse(3000 + i);
    for (int i = 0; i < 10; ++i)
        s.AddResponse(250000);
    EXPECT_EQ(s.minUs, 3000);
    EXPECT_EQ(s.maxUs, 250000);
    // The 50th of 100 sorted samples lies among the fast ones, 3000 to 3089 µs. The tolerance of
    // 60 allows for the estimate. The 95th lies among the ten at 250 ms.
    EXPECT_NEAR(double(s.QuantileUs(0.5)), 3045, 60);
    EXPECT_NEAR(double(s.QuantileUs(0.95)), 250000, 250000 * 0.05);
    EXPECT_EQ(s.CountBetween(2000, 5000), 90u);
    EXPECT_EQ(s.CountBetween(200000, 500000), 10u);
    EXPECT_EQ(s.CountBetween(5000, 200000), 0u);
    // Bucket edges: exact at 1-2-5 steps, very long times in the open bucket.
    for (int64_t ms : {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000})
        EXPECT_EQ(TLineStats::BucketLowUs(TLineStats::BucketOf(ms * 1000)), ms * 1000) << ms;
    // A time of one hour lands in the last, open-ended bucket.
    EXPECT_EQ(TLineStats::BucketOf(3600LL * 1000000), TLineStats::kBuckets - 1);
}

TEST(HealthCounters, CountPerAddressAndForThePortAndHintAtLateReplies)
{
    THealthCounters h;
    h.Frame(MakeFrame(TTrafficDir::Tx, TVerdict::Request, Hex({1, 3, 0, 8, 0, 1, 5, 0xC8})));
    h.Frame(MakeFrame(TTrafficDir::Rx, TVerdict::Ok, Hex({1, 3, 2, 1, 0, 0xB9, 0xD4}), 4000));
    TTrafficFrame repeat = MakeFrame(TTrafficDir::Tx, TVerdict::Request, Hex({2, 3, 0, 8, 0, 1, 5, 0xFB}));
    // An attempt of 1 marks the frame as a repeat of a request.
    repeat.attempt = 1;
    h.Frame(repeat);
    // A lateness of 1234000 µs appears as 1234 ms in the hints below.
    TTrafficFrame late = MakeFrame(TTrafficDir::Rx, TVerdict::LateReplyDiscarded, Hex({2, 3, 2, 1, 0, 0, 0}), 1234000);
    h.Frame(late);
    TTrafficFrame timeout = MakeFrame(TTrafficDir::Rx, TVerdict::Timeout, Bytes{});
    // A timeout frame has no bytes, so MakeFrame gave it address 1. It is set to 2 here so it
    // counts for the repeated request.
    timeout.address = 2;
    h.Frame(timeout);

    const TLineStats& a1 = h.Address(1);
    EXPECT_EQ(a1.requests, 1u);
    EXPECT_EQ(a1.answers, 1u);
    EXPECT_EQ(a1.Errors(), 0u);
    // bytesOut and bytesIn are the frame lengths: 8 for the request and 7 for the reply.
    EXPECT_EQ(a1.bytesOut, 8u);
    EXPECT_EQ(a1.bytesIn, 7u);
    const TLineStats& a2 = h.Address(2);
    EXPECT_EQ(a2.repeats, 1u);
    EXPECT_EQ(a2.timeouts, 1u);
    EXPECT_EQ(a2.lateDiscarded, 1u);
    EXPECT_EQ(a2.maxLatenessUs, 1234000);
    EXPECT_EQ(a2.timed, 0u) << "a discarded reply is no response time";
    // The port totals span both addresses: two requests and one error across all five frames.
    EXPECT_EQ(h.Port().requests, 2u);
    EXPECT_EQ(h.Port().Errors(), 1u);
    // An address that never appeared gives zeroed counters.
    EXPECT_EQ(h.Address(7).requests, 0u);

    // The second argument picks the language, as the texts show: 1 gives German, 2 gives English.
    // There is no hint when no late reply was counted.
    EXPECT_EQ(LateReplyHint(a1, 1), QString());
    EXPECT_EQ(LateReplyHint(a2, 1), QString::fromUtf8("Gerät antwortet spät (1234 ms): Timeout erhöhen"));
    EXPECT_EQ(LateReplyHint(a2, 2), "Device answers late (1234 ms): raise the timeout");
    // A response time of 4000 µs is shown as 4.0 ms.
    EXPECT_EQ(HealthLineText(a1, 2), QString::fromUtf8("Response 4.0 ms · 0 errors"));
    h.Clear();
    EXPECT_EQ(h.Port().requests, 0u);
    EXPECT_EQ(h.Address(2).timeouts, 0u);
}

// The master's verdict for what the device sends back, against a scripted device.
struct TVerdictCase {
    const char* name;
    uint8_t function;  // 3 read register 8, 6 write 2 into register 21
    std::vector<PeerChunk> reply;
    std::vector<TVerdict> rx;  // verdicts of the Rx frames, in order
    bool result;
};

class MasterVerdicts : public ::testing::TestWithParam<TVerdictCase> {};

TEST_P(MasterVerdicts, RecordedForEachReply)
{
    const TVerdictCase& c = GetParam();
    // The peer answers any request with the case's scripted chunks.
    PtyPeer peer([&](const Bytes&, int) {
        PeerReply r;
        r.chunks = c.reply;
        return r;
    });
    TCOMPort port;
    OpenOnPeer(port, peer);
    ASSERT_TRUE(port.PortOk());
    // With one attempt only, each case yields one Tx frame and then the Rx frames of that single
    // exchange.
    port.fErrorRepeat = 1;
    TTrafficRecorder ring(100);
    THealthCounters health;
    port.Traffic.Add(&ring);
    port.Traffic.Add(&health);
    // Supplies the value 2 that the function 6 case writes.
    port.SetData(0, 2);
    const bool ok = c.function == 3 ? port.SendRTU(3, 8, 1, 200) : port.SendRTU(6, 21, 1, 200);
    EXPECT_EQ(ok, c.result);
    port.Traffic.Remove(&ring);
    port.Traffic.Remove(&health);

    ASSERT_GE(ring.Size(), 2);
    // The ring started empty, so sequence 0 is the request.
    EXPECT_EQ(ring.At(0).dir, TTrafficDir::Tx);
    EXPECT_EQ(ring.At(0).verdict, TVerdict::Request);
    std::vector<TVerdict> rx;
    for (uint64_t s = 1; s < ring.Total(); ++s) {
        EXPECT_EQ(ring.At(s).dir, TTrafficDir::Rx);
        rx.push_back(ring.At(s).verdict);
    }
    EXPECT_EQ(rx, c.rx);
    EXPECT_EQ(health.Address(1).requests, 1u);
    EXPECT_EQ(health.Address(1).answers, c.result ? 1u : 0u);
    EXPECT_EQ(health.Address(1).Errors(), c.result ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, MasterVerdicts,
    ::testing::Values(
        TVerdictCase{"Ok", 3, {{0, WithCrc(Hex({1, 3, 2, 1, 0}))}}, {TVerdict::Ok}, true},
        TVerdictCase{"WrongFunction", 3, {{0, WithCrc(Hex({1, 4, 2, 1, 0}))}}, {TVerdict::WrongFunction}, false},
        TVerdictCase{"ByteCountDisagrees", 3, {{0, WithCrc(Hex({1, 3, 3, 1, 0}))}}, {TVerdict::WrongLength}, false},
        TVerdictCase{"EchoOfAnotherRegister", 6, {{0, WithCrc(Hex({1, 6, 0, 0x16, 0, 2}))}}, {TVerdict::BadEcho}, false},
        TVerdictCase{"WriteEchoed", 6, {{0, WithCrc(Hex({1, 6, 0, 0x15, 0, 2}))}}, {TVerdict::Ok}, true},
        // Noise ahead of the reply shifts it out of its frame.
        TVerdictCase{"NoiseAhead", 3, {{0, Hex({0xFF, 0x00})}, {0, WithCrc(Hex({1, 3, 2, 1, 0}))}},
                     {TVerdict::CrcError}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MasterTraffic, RepeatsAreMarkedAndNothingIsPublishedWithoutObservers)
{
    // Only the third request (index 2) is answered. The first two attempts time out, and the third
    // succeeds.
    PtyPeer peer([](const Bytes&, int index) {
        PeerReply r;
        if (index == 2)
            r.chunks.push_back({0, WithCrc(Hex({1, 3, 2, 0, 7}))});
        return r;
    });
    TCOMPort port;
    OpenOnPeer(port, peer);
    ASSERT_TRUE(port.PortOk());
    port.fErrorRepeat = 3;
    TTrafficRecorder ring(100);
    port.Traffic.Add(&ring);
    ASSERT_TRUE(port.SendRTU(3, 8, 1, 100));
    ASSERT_EQ(ring.Size(), 6);
    for (int i = 0; i < 3; ++i) {
        // Tx and Rx alternate: the Tx frames at 0, 2 and 4 carry attempts 0, 1 and 2.
        EXPECT_EQ(ring.At(uint64_t(2 * i)).attempt, i);
        EXPECT_EQ(ring.At(uint64_t(2 * i + 1)).verdict, i < 2 ? TVerdict::Timeout : TVerdict::Ok);
    }
    // Only the answered attempt has a response time, and it is under the 100 ms timeout.
    EXPECT_GE(ring.At(5).responseUs, 0);
    EXPECT_LT(ring.At(5).responseUs, 100000);

    port.Traffic.Remove(&ring);
    // Once the last observer is removed, the port publishes nothing: a further exchange leaves
    // Total() at 6.
    EXPECT_FALSE(port.Traffic.Active());
    port.SendRTU(3, 8, 1, 100);
    EXPECT_EQ(ring.Total(), 6u);
}

TEST(MasterTraffic, AReplyThatNeverEndsIsRecordedAsAnOverrunAndCounted)
{
    // A byte every 10 ms for 0.8 s: the identification's reply window never closes by
    // silence, so the reception ends at its bound (100 + 147 + 150 ms) as an overrun.
    PtyPeer peer([](const Bytes&, int) {
        PeerReply r;
        for (int i = 0; i < 80; ++i)
            r.chunks.push_back({10, Hex({0x55})});
        return r;
    });
    TCOMPort port;
    OpenOnPeer(port, peer);
    ASSERT_TRUE(port.PortOk());
    port.fErrorRepeat = 1;
    port.SetShortTimeOut(150);
    TTrafficRecorder ring(100);
    THealthCounters health;
    port.Traffic.Add(&ring);
    port.Traffic.Add(&health);
    QString text;
    EXPECT_FALSE(port.GetProductID(0, text, 100));
    EXPECT_EQ(port.GetData(0), 8);
    port.Traffic.Remove(&ring);
    port.Traffic.Remove(&health);

    // However many bytes streamed in, the exchange is recorded as one Tx frame and one Rx overrun
    // frame that holds bytes.
    ASSERT_EQ(ring.Size(), 2);
    const TTrafficFrame& rx = ring.At(1);
    EXPECT_EQ(rx.dir, TTrafficDir::Rx);
    EXPECT_EQ(rx.verdict, TVerdict::TransactionOverrun);
    EXPECT_GT(rx.length, 0);
    EXPECT_EQ(health.Port().overruns, 1u);
    EXPECT_EQ(health.Port().Errors(), 1u) << "a failed transaction counts as an error";
}

TEST(MasterTraffic, ALateReplyAfterARepeatIsCountedAndRecordedAsLate)
{
    // Each first request is answered after 1.5 timeouts, anything else at once: the repeat
    // takes the first attempt's late reply, and its own reply comes late and is discarded
    // before the next request. The recorder, the counters and the port agree that it was a
    // late reply.
    PtyPeer peer([](const Bytes& req, int index) {
        PeerReply r;
        // The reply carries the request's own address byte. Only the first request (index 0) is
        // delayed by 150 ms.
        r.chunks.push_back({index == 0 ? 150 : 0, WithCrc(Hex({req[0], 3, 2, 0, 7}))});
        return r;
    });
    TCOMPort port;
    OpenOnPeer(port, peer);
    ASSERT_TRUE(port.PortOk());
    port.fErrorRepeat = 3;
    TTrafficRecorder ring(100);
    THealthCounters health;
    port.Traffic.Add(&ring);
    port.Traffic.Add(&health);
    // Attempt 0 times out after 100 ms. The repeat then picks up attempt 0's late reply and
    // succeeds, while the repeat's own reply is still on its way.
    ASSERT_TRUE(port.SendRTU(3, 8, 1, 100));
    // The repeat's reply is already waiting: no guard of 500 ms is spent on it.
    const int64_t t0 = NowUs();
    // This call must throw away the reply that is already waiting, and stay under 300 ms.
    ASSERT_TRUE(port.SendRTU(3, 9, 1, 100));
    EXPECT_LT(NowUs() - t0, 300000);
    port.Traffic.Remove(&ring);
    port.Traffic.Remove(&health);

    ASSERT_EQ(port.LateRepliesDiscarded(), 1);
    int late = 0, noise = 0;
    for (uint64_t i = ring.First(); i < ring.Total(); ++i) {
        late += ring.At(i).verdict == TVerdict::LateReplyDiscarded;
        // The discarded reply must count as late, never as noise.
        noise += ring.At(i).verdict == TVerdict::NoiseDropped;
    }
    EXPECT_EQ(late, 1);
    EXPECT_EQ(noise, 0);
    EXPECT_EQ(health.Port().lateDiscarded, 1u);
    EXPECT_FALSE(LateReplyHint(health.Port(), 2).isEmpty());
}

TEST(MasterTraffic, AsciiCommandsAndTheirVerdicts)
{
    // A reply with the right checksum, one with a wrong one, then none at all.
    PtyPeer peer([](const Bytes&, int index) {
        PeerReply r;
        if (index == 0)
            r.chunks.push_back({0, Text("*0101J4\r")});
        else if (index == 1)
            r.chunks.push_back({0, Text("*0101J5\r")});
        return r;
    });
    TCOMPort port;
    OpenOnPeer(port, peer);
    ASSERT_TRUE(port.PortOk());
    // The two answered commands get a long reply wait. It is lowered to 100 for the unanswered
    // third one, which keeps its wait short.
    port.fASCIIReplyWait = 1000;
    TTrafficRecorder ring(100);
    port.Traffic.Add(&ring);
    EXPECT_EQ(port.SendOmegaASCII(QLatin1Char('R'), QStringLiteral("10"), 0), "0101");
    // A reply whose checksum does not match yields an empty result, like no reply at all.
    EXPECT_EQ(port.SendOmegaASCII(QLatin1Char('R'), QStringLiteral("10"), 0), QString());
    port.fASCIIReplyWait = 100;
    EXPECT_EQ(port.SendOmegaASCII(QLatin1Char('R'), QStringLiteral("10"), 0), QString());
    ASSERT_EQ(ring.Size(), 6);
    const TVerdict expected[] = {TVerdict::Ok, TVerdict::CrcError, TVerdict::Timeout};
    for (int i = 0; i < 3; ++i) {
        const TTrafficFrame& tx = ring.At(uint64_t(2 * i));
        const TTrafficFrame& rx = ring.At(uint64_t(2 * i + 1));
        EXPECT_TRUE(tx.ascii && rx.ascii);
        EXPECT_EQ(tx.dir, TTrafficDir::Tx);
        EXPECT_EQ(rx.verdict, expected[i]) << i;
    }
    // The command as people read it, its carriage return escaped.
    EXPECT_EQ(DecodeFrame(ring.At(0)), QStringLiteral("$0101R10B7\\x0d"));
    // For ASCII frames, the CrcError verdict reads "checksum error".
    EXPECT_EQ(VerdictText(ring.At(3)), "checksum error");
}

}  // namespace
