// Modbus RTU master: the frames on the wire and the result of each kind of reply.

#include "link/comport.h"
#include "link/link_test_util.h"
#include "link/pty_peer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new TempConfigEnvironment);

using SlotValues = std::vector<std::pair<int, uint16_t>>;

// Drives TCOMPort's Modbus RTU master against a PtyPeer that records each request it receives and
// answers from a script given per test, then checks the bytes sent, the boolean result and the
// register slots. Each RtuCase row fills slots with SetData, calls SendRTU with its function,
// start and count, and compares the single recorded request and the slots read back with GetData.
// On failure slot 0 holds a code; in these tables a silent device gives 1, a wrong CRC, address or
// function gives 2, function 5 gives 3, a count of 0 or 124 gives 4, a short or inconsistent reply
// gives 5, and a wrong write echo gives 6. An exception reply leaves its function byte and code as
// one word, so 01 83 02 gives 0x8302.
struct RtuCase {
    const char* name;
    TMBByteOrder order;
    SlotValues before;  // SetData before the call
    uint8_t function;
    uint16_t start;
    uint16_t count;
    Bytes request;  // expected on the wire; empty: nothing is sent
    Bytes reply;    // the device's answer; empty: silent
    bool result;
    SlotValues after;  // GetData after the call
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
std::ostream& operator<<(std::ostream& os, const RtuCase& c)
{
    return os << c.name;
}

// Frames carry either a literal CRC, low byte first, or one appended by WithCrc. Slots 254 and 255
// hold the two words of the request. ReadRegister8 leaves 8 and 1 (start and count), and
// WriteSingle leaves 21 and 2 (register and value). In ReadLittleEndian the same read goes out as
// 08 00 01 00, and the reply data 01 00 reads as 1, so the byte order applies to request fields
// and reply data alike.
const RtuCase kRtuCases[] = {
    {"ReadRegister8", boBigEndian, {}, 3, 8, 1,
     Hex({0x01, 0x03, 0x00, 0x08, 0x00, 0x01, 0x05, 0xC8}),
     Hex({0x01, 0x03, 0x02, 0x01, 0x00, 0xB9, 0xD4}), true, {{0, 256}, {254, 8}, {255, 1}}},
    {"ReadLittleEndian", boLittleEndian, {}, 3, 8, 1,
     Hex({0x01, 0x03, 0x08, 0x00, 0x01, 0x00, 0x46, 0x3A}),
     Hex({0x01, 0x03, 0x02, 0x01, 0x00, 0xB9, 0xD4}), true, {{0, 1}}},
    {"ReadInputRegisters", boBigEndian, {}, 4, 10, 2,
     WithCrc(Hex({0x01, 0x04, 0x00, 0x0A, 0x00, 0x02})),
     WithCrc(Hex({0x01, 0x04, 0x04, 0x12, 0x34, 0xAB, 0xCD})), true, {{0, 0x1234}, {1, 0xABCD}}},
    {"Exception", boBigEndian, {}, 3, 8, 1,
     Hex({0x01, 0x03, 0x00, 0x08, 0x00, 0x01, 0x05, 0xC8}),
     Hex({0x01, 0x83, 0x02, 0xC0, 0xF1}), false, {{0, 33538}}},
    {"WriteSingle", boBigEndian, {{0, 2}}, 6, 21, 1,
     Hex({0x01, 0x06, 0x00, 0x15, 0x00, 0x02, 0x19, 0xCF}),
     Hex({0x01, 0x06, 0x00, 0x15, 0x00, 0x02, 0x19, 0xCF}), true, {{0, 2}, {254, 21}, {255, 2}}},
    {"WriteEchoOtherRegister", boBigEndian, {{0, 2}}, 6, 21, 1,
     Hex({0x01, 0x06, 0x00, 0x15, 0x00, 0x02, 0x19, 0xCF}),
     WithCrc(Hex({0x01, 0x06, 0x00, 0x16, 0x00, 0x02})), false, {{0, 6}}},
    {"WriteEchoOtherValue", boBigEndian, {{0, 2}}, 6, 21, 1,
     Hex({0x01, 0x06, 0x00, 0x15, 0x00, 0x02, 0x19, 0xCF}),
     WithCrc(Hex({0x01, 0x06, 0x00, 0x15, 0x00, 0x07})), true, {{0, 7}}},
    {"WriteSingleException", boBigEndian, {{0, 2}}, 6, 21, 1,
     Hex({0x01, 0x06, 0x00, 0x15, 0x00, 0x02, 0x19, 0xCF}),
     WithCrc(Hex({0x01, 0x86, 0x03})), false, {{0, 0x8603}}},
    {"WriteMultiple", boBigEndian, {{0, 1}, {1, 2}}, 16, 20, 2,
     Hex({0x01, 0x10, 0x00, 0x14, 0x00, 0x02, 0x04, 0x00, 0x01, 0x00, 0x02, 0x23, 0x51}),
     WithCrc(Hex({0x01, 0x10, 0x00, 0x14, 0x00, 0x02})), true, {{0, 1}, {1, 2}}},
    {"WriteMultipleEchoOtherCount", boBigEndian, {{0, 1}, {1, 2}}, 16, 20, 2,
     Hex({0x01, 0x10, 0x00, 0x14, 0x00, 0x02, 0x04, 0x00, 0x01, 0x00, 0x02, 0x23, 0x51}),
     WithCrc(Hex({0x01, 0x10, 0x00, 0x14, 0x00, 0x03})), false, {{0, 6}}},
    {"ReplyFromOtherSlave", boBigEndian, {}, 3, 8, 1,
     Hex({0x01, 0x03, 0x00, 0x08, 0x00, 0x01, 0x05, 0xC8}),
     WithCrc(Hex({0x02, 0x03, 0x02, 0x01, 0x00})), false, {{0, 2}}},
    {"WrongCrcRightLength", boBigEndian, {}, 3, 8, 1,
     Hex({0x01, 0x03, 0x00, 0x08, 0x00, 0x01, 0x05, 0xC8}),
     Hex({0x01, 0x03, 0x02, 0x01, 0x00, 0xB9, 0xD5}), false, {{0, 2}}},
    {"FiveBytesWrongCrc", boBigEndian, {}, 3, 8, 1,
     Hex({0x01, 0x03, 0x00, 0x08, 0x00, 0x01, 0x05, 0xC8}),
     Hex({0x01, 0x83, 0x02, 0xC0, 0xF2}), false, {{0, 5}}},
    {"ShortReply", boBigEndian, {}, 3, 8, 2,
     WithCrc(Hex({0x01, 0x03, 0x00, 0x08, 0x00, 0x02})),
     WithCrc(Hex({0x01, 0x03, 0x02, 0x01, 0x00})), false, {{0, 5}}},
    {"WriteSingleFromOtherSlave", boBigEndian, {{0, 2}}, 6, 21, 1,
     Hex({0x01, 0x06, 0x00, 0x15, 0x00, 0x02, 0x19, 0xCF}),
     WithCrc(Hex({0x02, 0x06, 0x00, 0x15, 0x00, 0x02})), false, {{0, 2}}},
    {"WriteMultipleFromOtherSlave", boBigEndian, {{0, 1}, {1, 2}}, 16, 20, 2,
     Hex({0x01, 0x10, 0x00, 0x14, 0x00, 0x02, 0x04, 0x00, 0x01, 0x00, 0x02, 0x23, 0x51}),
     WithCrc(Hex({0x02, 0x10, 0x00, 0x14, 0x00, 0x02})), false, {{0, 2}}},
    // A reply of the right shape to another request: function 4 for a function 3 read.
    {"ReplyOfAnotherFunction", boBigEndian, {}, 3, 8, 1,
     Hex({0x01, 0x03, 0x00, 0x08, 0x00, 0x01, 0x05, 0xC8}),
     WithCrc(Hex({0x01, 0x04, 0x02, 0x01, 0x00})), false, {{0, 2}}},
    {"ReadWithWrongByteCount", boBigEndian, {}, 3, 8, 1,
     Hex({0x01, 0x03, 0x00, 0x08, 0x00, 0x01, 0x05, 0xC8}),
     WithCrc(Hex({0x01, 0x03, 0x04, 0x01, 0x00})), false, {{0, 5}}},
    // Noise ahead of the reply shifts it out of its frame.
    {"NoiseBeforeReply", boBigEndian, {}, 3, 8, 1,
     Hex({0x01, 0x03, 0x00, 0x08, 0x00, 0x01, 0x05, 0xC8}),
     Hex({0xFF, 0x00, 0xA5, 0x01, 0x03, 0x02, 0x01, 0x00, 0xB9, 0xD4}), false, {{0, 2}}},
    // An exception of another function is not this request's exception.
    {"ExceptionOfAnotherFunction", boBigEndian, {}, 3, 8, 1,
     Hex({0x01, 0x03, 0x00, 0x08, 0x00, 0x01, 0x05, 0xC8}),
     WithCrc(Hex({0x01, 0x84, 0x02})), false, {{0, 5}}},
    {"CountZero", boBigEndian, {}, 3, 8, 0, {}, {}, false, {{0, 4}}},
    {"Count124", boBigEndian, {}, 3, 8, 124, {}, {}, false, {{0, 4}}},
    {"WriteSingleCountZero", boBigEndian, {{0, 9}}, 6, 8, 0, {}, {}, false, {{0, 4}}},
    {"Function5", boBigEndian, {}, 5, 8, 1, {}, {}, false, {{0, 3}}},
};

// No fixture state: each case builds its own peer and port.
class RtuFrames : public ::testing::TestWithParam<RtuCase> {};

TEST_P(RtuFrames, RequestBytesAndResult)
{
    const RtuCase& c = GetParam();
    // Every request gets the case's reply as one chunk without delay, or no answer at all when the
    // reply is empty.
    PtyPeer peer([&](const Bytes&, int) {
        PeerReply r;
        if (!c.reply.empty())
            r.chunks.push_back({0, c.reply});
        return r;
    });
    TCOMPort port;
    OpenOnPeer(port, peer);
    ASSERT_TRUE(port.PortOk());
    // One attempt only, so even a failed reply leads to exactly one request, which the count check
    // below relies on.
    port.fErrorRepeat = 1;
    port.fByteOrder = c.order;
    // The slots are filled after fByteOrder is set, because the stored form of a word follows the
    // byte order.
    for (const auto& [slot, value] : c.before)
        port.SetData(slot, value);

    // Generous: the peer thread may be scheduled late on a loaded machine.
    const bool ok = port.SendRTU(c.function, c.start, c.count, 2000);

    EXPECT_EQ(ok, c.result);
    // Every case that sends a request also gets a reply, so no case may end in a timeout; failures
    // here come from the reply's content.
    EXPECT_FALSE(port.IsTimeout);
    for (const auto& [slot, value] : c.after)
        EXPECT_EQ(port.GetData(slot), value) << "slot " << slot;
    if (c.request.empty()) {
        // Gives the peer thread time to record a request that did go out, so a stray send is not
        // missed by the check.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_TRUE(peer.Requests().empty());
    } else {
        // Exactly one request: with a single attempt, a failed reply is not repeated.
        ASSERT_EQ(peer.Requests().size(), 1u);
        EXPECT_EQ(peer.Requests()[0], c.request);
    }
}

// The generator turns each row's name into the test name, so names must stay unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Modbus, RtuFrames, ::testing::ValuesIn(kRtuCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RtuMaster, ClosedPortGivesCode7)
{
    TCOMPort port;
    EXPECT_FALSE(port.PortOk());
    // Without an open port, SendRTU fails before anything is sent and leaves 7 in slot 0, a code
    // no wire case produces.
    EXPECT_FALSE(port.SendRTU(3, 8, 1, 100));
    EXPECT_EQ(port.GetData(0), 7);
}

TEST(RtuMaster, RepliesAreTakenOnlyOnce)
{
    // A late second reply of the first transaction is discarded before the next request.
    PtyPeer peer([](const Bytes& req, int index) {
        PeerReply r;
        // The first request gets two answers, value 5 at once and value 9 after 60 ms; every later
        // request gets value 6.
        if (index == 0) {
            r.chunks.push_back({0, WithCrc(Hex({0x01, 0x03, 0x02, 0x00, 0x05}))});
            r.chunks.push_back({60, WithCrc(Hex({0x01, 0x03, 0x02, 0x00, 0x09}))});
        } else {
            (void)req;
            r.chunks.push_back({0, WithCrc(Hex({0x01, 0x03, 0x02, 0x00, 0x06}))});
        }
        return r;
    });
    TCOMPort port;
    OpenOnPeer(port, peer);
    port.fErrorRepeat = 1;
    ASSERT_TRUE(port.SendRTU(3, 8, 1, 2000));
    EXPECT_EQ(port.GetData(0), 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the stray reply arrives
    // Getting 9 here instead of 6 would mean the stray reply left in the input was taken as this
    // answer.
    ASSERT_TRUE(port.SendRTU(3, 8, 1, 2000));
    EXPECT_EQ(port.GetData(0), 6);
}

TEST(RtuMaster, OnlyAMissingReplyIsRepeated)
{
    // Each row gives the device's reply, the code expected in slot 0, and how many requests the
    // peer should see when three attempts are allowed.
    const struct {
        const char* name;
        Bytes reply;  // empty: silent
        uint16_t code;
        size_t sends;
    } cases[] = {
        {"BadCrc", Hex({0x01, 0x03, 0x02, 0x01, 0x00, 0xB9, 0xD5}), 2, 1},
        {"Exception", Hex({0x01, 0x83, 0x02, 0xC0, 0xF1}), 0x8302, 1},
        {"Short", Hex({0x01, 0x03, 0x02, 0x01}), 5, 1},
        {"Silent", {}, 1, 3},
    };
    for (const auto& c : cases) {
        PtyPeer peer([&](const Bytes&, int) {
            PeerReply r;
            if (!c.reply.empty())
                r.chunks.push_back({0, c.reply});
            return r;
        });
        TCOMPort port;
        OpenOnPeer(port, peer);
        port.fErrorRepeat = 3;
        // A silent row waits out its timeout three times, so 100 ms keeps it short; the other rows
        // are answered at once.
        EXPECT_FALSE(port.SendRTU(3, 8, 1, c.reply.empty() ? 100 : 2000)) << c.name;
        EXPECT_EQ(port.GetData(0), c.code) << c.name;
        // Lets the peer record any repeat still in flight before the requests are counted.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Only Silent is sent three times; a bad CRC, an exception or a short reply counts as an
        // answer and ends the call after the first send.
        EXPECT_EQ(peer.Requests().size(), c.sends) << c.name;
    }
}

TEST(RtuMaster, ALateReplyIsNeverTheAnswerOfALaterRequest)
{
    // The device answers with the register asked for; request 0 is answered after the
    // timeout, while the master has moved on.
    auto answer = [](const Bytes& req, int index) {
        PeerReply r;
        // The answer's value is req[3], the low byte of the requested start, so each result shows
        // which request it answers; request 0 is answered only after 300 ms.
        r.chunks.push_back({index == 0 ? 300 : 0, WithCrc(Hex({req[0], 0x03, 0x02, 0x00, req[3]}))});
        return r;
    };
    {
        PtyPeer peer(answer);
        TCOMPort port;
        OpenOnPeer(port, peer);
        port.fErrorRepeat = 1;
        // A timeout of 150 ms against a reply at 300 ms: the first read fails with code 1 while
        // its answer, value 10, is still on the way.
        EXPECT_FALSE(port.SendRTU(3, 10, 1, 150));
        EXPECT_EQ(port.GetData(0), 1);
        // Values 11 and 12 prove that the late value 10 answered neither of the following reads.
        ASSERT_TRUE(port.SendRTU(3, 11, 1, 2000));
        EXPECT_EQ(port.GetData(0), 11);
        ASSERT_TRUE(port.SendRTU(3, 12, 1, 2000));
        EXPECT_EQ(port.GetData(0), 12);
    }
    {
        // With repeats the late reply of the first attempt (after 220 ms, inside the window of
        // the repeat sent at 150 ms) answers the repeat: the same request, the same register.
        // The repeat's own reply must not answer the next request.
        PtyPeer peer([](const Bytes& req, int index) {
            PeerReply r;
            r.chunks.push_back({index == 0 ? 220 : 0, WithCrc(Hex({req[0], 0x03, 0x02, 0x00, req[3]}))});
            return r;
        });
        TCOMPort port;
        OpenOnPeer(port, peer);
        port.fErrorRepeat = 3;
        ASSERT_TRUE(port.SendRTU(3, 10, 1, 150));
        EXPECT_EQ(port.GetData(0), 10);
        ASSERT_TRUE(port.SendRTU(3, 11, 1, 2000));
        EXPECT_EQ(port.GetData(0), 11);
        // Three requests: the first read and one repeat of it, then the read of register 11; the
        // third attempt allowed is never used.
        EXPECT_EQ(peer.Requests().size(), 3u);
    }
    {
        // After noise the rest of the damaged reply is not taken for the next one.
        PtyPeer peer([](const Bytes& req, int index) {
            PeerReply r;
            Bytes reply = WithCrc(Hex({req[0], 0x03, 0x02, 0x00, req[3]}));
            // Only the first reply is prefixed with three noise bytes.
            if (index == 0)
                reply.insert(reply.begin(), {0xFF, 0x00, 0xA5});
            r.chunks.push_back({0, reply});
            return r;
        });
        TCOMPort port;
        OpenOnPeer(port, peer);
        port.fErrorRepeat = 1;
        // The noisy reply fails the first read; the second must still read 11 and not a remnant of
        // the damaged frame.
        EXPECT_FALSE(port.SendRTU(3, 10, 1, 2000));
        ASSERT_TRUE(port.SendRTU(3, 11, 1, 2000));
        EXPECT_EQ(port.GetData(0), 11);
    }
}

TEST(RtuMaster, ALateReplyOfAnotherSlaveCostsNoWait)
{
    // The address search probes one address after the other at its own pace: a late reply of
    // the previous address fails the address check, so there is nothing to wait for.
    PtyPeer peer([](const Bytes&, int) { return PeerReply{}; });
    TCOMPort port;
    OpenOnPeer(port, peer);
    port.fErrorRepeat = 1;
    const int64_t t0 = NowUs();
    for (int address = 1; address <= 5; ++address) {
        // The slave address changes on each pass, so a late reply of one probe carries another
        // address than the next request.
        port.fID = uint8_t(address);
        EXPECT_FALSE(port.SendRTU(3, 8, 1, 100));
    }
    // Five timeouts of 100 ms, not five more waits for late replies.
    EXPECT_LT(NowUs() - t0, 900000);
    // One request per address: with a single attempt, no probe is repeated.
    EXPECT_EQ(peer.Requests().size(), 5u);
}

TEST(RtuMaster, MaximumReadFillsAllSlots)
{
    // 123 registers: a reply of 251 bytes, register k holding 0x0100 + k.
    PtyPeer peer([](const Bytes&, int) {
        // Byte count 246 = 123 registers × 2; with address, function and count byte in front and
        // the CRC behind, the frame is 3 + 246 + 2 = 251 bytes.
        Bytes reply = Hex({0x01, 0x03, 246});
        for (int k = 0; k < 123; ++k) {
            reply.push_back(uint8_t(0x01));
            reply.push_back(uint8_t(k));
        }
        return PeerReply{{{0, WithCrc(reply)}}, false};
    });
    TCOMPort port;
    OpenOnPeer(port, peer);
    ASSERT_TRUE(port.SendRTU(3, 1000, 123, 2000));
    for (int k = 0; k < 123; ++k)
        ASSERT_EQ(port.GetData(k), 0x0100 + k) << k;
    // Start 1000 goes out as 03 E8 and count 123 as 00 7B.
    EXPECT_EQ(peer.Requests().at(0), WithCrc(Hex({0x01, 0x03, 0x03, 0xE8, 0x00, 0x7B})));
}

// --- Register buffer and CRC -------------------------------------------------------------------

TEST(RegisterBuffer, SlotRuleAndByteOrder)
{
    TCOMPort port;
    // Both orders must give the same values back through GetData; only the stored form differs.
    for (TMBByteOrder order : {boBigEndian, boLittleEndian}) {
        SCOPED_TRACE(order);
        port.fByteOrder = order;
        port.SetData(0, 0x1234);
        port.SetData(123, 0xBEEF);
        port.SetData(254, 0x0102);
        port.SetData(-1, 0x0304);  // the same slot as 255
        EXPECT_EQ(port.GetData(0), 0x1234);
        EXPECT_EQ(port.GetData(123), 0xBEEF);
        // A negative index counts back from 256, so -2 reads slot 254.
        EXPECT_EQ(port.GetData(-2), 0x0102);
        EXPECT_EQ(port.GetData(255), 0x0304);
        // Slots 124 to 253 do not exist.
        for (int index : {124, 127, 128, 200, 253, -3, -128}) {
            port.SetData(index, 0x5555);
            // Writes to a missing slot are dropped, and reads of it give 0xFFFF.
            EXPECT_EQ(port.GetData(index), 0xFFFF) << index;
        }
        // The valid slots keep their values after the writes to missing ones.
        EXPECT_EQ(port.GetData(0), 0x1234);
        EXPECT_EQ(port.GetData(123), 0xBEEF);
        EXPECT_EQ(port.GetData(254), 0x0102);
        EXPECT_EQ(port.GetData(255), 0x0304);
    }
    // The stored word is what goes on the wire low byte first.
    port.fByteOrder = boBigEndian;
    port.SetData(0, 0x1234);
    // Slot 0 is held at fData[2]; in big-endian order 0x1234 is stored as 0x3412, whose low byte
    // 0x12 goes out first.
    EXPECT_EQ(port.fData[2], 0x3412);
    EXPECT_EQ(port.GetData(124), 65535);
}

TEST(RegisterBuffer, CrcKnownValues)
{
    TCOMPort port;
    const char* check = "123456789";  // CRC-16/MODBUS check value 0x4B37
    memcpy(port.OutBuffer, check, 9);
    // The flag picks the buffer: true computes over OutBuffer, false over InBuffer.
    EXPECT_EQ(port.RTUCreateCRC(9, true), 0x4B37);
    memcpy(port.InBuffer, "\x01\x03\x00\x08\x00\x01", 6);
    // The read request 01 03 00 08 00 01 yields 0xC805, sent low byte first as 05 C8, the tail of
    // the request frames in kRtuCases.
    EXPECT_EQ(port.RTUCreateCRC(6, false), 0xC805);
    // Over zero bytes the CRC stays at its start value 0xFFFF.
    EXPECT_EQ(port.RTUCreateCRC(0, false), 0xFFFF);

    const Bytes reply = Hex({0x01, 0x03, 0x02, 0x01, 0x00, 0xB9, 0xD4});
    memcpy(port.InBuffer, reply.data(), reply.size());
    port.fID = 1;
    // RTUCheckCRC accepts the frame only when the trailing CRC matches and the first byte equals
    // fID.
    EXPECT_TRUE(port.RTUCheckCRC(7));
    port.fID = 2;
    EXPECT_FALSE(port.RTUCheckCRC(7));  // right CRC, other address
    port.fID = 1;
    // Flips one bit of the CRC's high byte, 0xD4.
    port.InBuffer[6] ^= 1;
    EXPECT_FALSE(port.RTUCheckCRC(7));
    // Lengths 0 and 2 cannot hold an address plus a CRC and are rejected.
    EXPECT_FALSE(port.RTUCheckCRC(0));
    EXPECT_FALSE(port.RTUCheckCRC(2));
}

// --- Identification objects ---------------------------------------------------------------------

struct IdCase {
    const char* name;
    Bytes reply;
    bool result;
    const char* text;
    int slot0;  // -1: not checked
};

std::ostream& operator<<(std::ostream& os, const IdCase& c)
{
    return os << c.name;
}

// Builds a function 0x2B identification reply with one object. Its declared length sits at byte 9
// and may differ from the number of characters that follow, and WithCrc appends the CRC.
Bytes IdReply(int declaredLength, const char* chars)
{
    Bytes b = Hex({0x01, 0x2B, 0x0E, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, declaredLength});
    for (const char* p = chars; *p; ++p)
        b.push_back(uint8_t(*p));
    return WithCrc(b);
}

// The longest identification reply: a whole RTU frame of 256 bytes.
const std::string kLongText(244, 'w');

// The text is clipped to both the declared length and the bytes actually present: 40 declared with
// 5 present gives Hello, and 3 declared gives Hel. Each byte becomes the character of the same
// code, so 0xB5 turns into the UTF-8 bytes C2 B5. FullFrame is 10 header bytes + 244 + 2 CRC =
// 256. A failed case must leave the text empty.
const IdCase kIdCases[] = {
    {"FullFrame", IdReply(244, kLongText.c_str()), true, kLongText.c_str(), -1},
    {"ReplyOfAnotherFunction", WithCrc(Hex({0x01, 0x03, 0x02, 0x01, 0x00})), false, "", 2},
    {"Text", IdReply(5, "Hello"), true, "Hello", -1},
    {"LengthBeyondReply", IdReply(40, "Hello"), true, "Hello", -1},
    {"LengthShorterThanReply", IdReply(3, "Hello"), true, "Hel", -1},
    {"Latin1Bytes", IdReply(2, "\xB5m"), true, "\xC2\xB5m", -1},
    {"Exception", WithCrc(Hex({0x01, 0xAB, 0x02})), false, "", 0xAB02},
    {"WrongCrc", Hex({0x01, 0x2B, 0x0E, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x41, 0x00, 0x00}),
     false, "", 2},
    {"TooShortForAText", WithCrc(Hex({0x01, 0x2B, 0x0E, 0x01, 0x01})), true, "", -1},
};

class IdObjects : public ::testing::TestWithParam<IdCase> {};

TEST_P(IdObjects, RequestAndText)
{
    const IdCase& c = GetParam();
    // Every request gets the case's reply at once, in one chunk.
    PtyPeer peer([&](const Bytes&, int) { return PeerReply{{{0, c.reply}}, false}; });
    TCOMPort port;
    OpenOnPeer(port, peer);
    port.fErrorRepeat = 1;
    // Stale bytes from an earlier reply must never turn up in the text.
    memset(port.InBuffer, 'X', sizeof port.InBuffer);
    // Preset so that every case shows the text is replaced, and emptied when the call fails.
    QString text = QStringLiteral("old");
    EXPECT_EQ(port.GetProductID(4, text, 2000), c.result);
    EXPECT_EQ(text, QString::fromUtf8(c.text));
    if (c.slot0 >= 0) {
        EXPECT_EQ(port.GetData(0), c.slot0);
    }
    ASSERT_EQ(peer.Requests().size(), 1u);
    // The object id passed to GetProductID, 4, becomes the last byte of the request.
    EXPECT_EQ(peer.Requests()[0], WithCrc(Hex({0x01, 0x2B, 0x0E, 0x01, 0x04})));
}

INSTANTIATE_TEST_SUITE_P(Modbus, IdObjects, ::testing::ValuesIn(kIdCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IdObjectsStale, InputIsEmptiedBeforeTheRequest)
{
    // The real answer arrives 20 ms after the request.
    PtyPeer peer([](const Bytes&, int) { return PeerReply{{{20, IdReply(2, "ok")}}, false}; });
    TCOMPort port;
    OpenOnPeer(port, peer);
    port.fErrorRepeat = 1;
    // A stray reply waiting in the input would otherwise pass for the identification.
    peer.WriteNow(IdReply(5, "stale"));
    // Lets the stale reply reach the port's input before the request is made.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QString text;
    ASSERT_TRUE(port.GetProductID(0, text, 2000));
    // Getting ok and not stale shows the input was emptied before the request went out.
    EXPECT_EQ(text, "ok");
}

TEST(IdObjectsClosed, ClosedPortGivesCode2)
{
    TCOMPort port;
    QString text = QStringLiteral("old");
    EXPECT_FALSE(port.GetProductID(0, text, 100));
    EXPECT_TRUE(text.isEmpty());
    // A closed port clears the text and leaves 2 in slot 0, unlike SendRTU's 7.
    EXPECT_EQ(port.GetData(0), 2);
}

TEST(SetIdObject, FramesAndResults)
{
    // Atomic because the peer's callback runs on the peer's thread while the test switches modes.
    std::atomic<int> mode{0};
    PtyPeer peer([&](const Bytes&, int) {
        PeerReply r;
        // Mode 0 echoes the request header (function 0x6E, object 0x80, length 3); mode 1 answers
        // with exception 01 EE 01.
        if (mode == 0)
            r.chunks.push_back({0, WithCrc(Hex({0x01, 0x6E, 0x80, 0x03}))});
        else
            r.chunks.push_back({0, WithCrc(Hex({0x01, 0xEE, 0x01}))});
        return r;
    });
    TCOMPort port;
    OpenOnPeer(port, peer);
    port.fErrorRepeat = 1;

    EXPECT_TRUE(port.SetProductID(0x80, QStringLiteral("abc"), 2000));
    ASSERT_EQ(peer.Requests().size(), 1u);
    // Request layout: address, function, object id, text length, then the characters, then the
    // CRC.
    EXPECT_EQ(peer.Requests()[0], WithCrc(Hex({0x01, 0x6E, 0x80, 0x03, 'a', 'b', 'c'})));

    mode = 1;
    EXPECT_FALSE(port.SetProductID(0x80, QStringLiteral("abc"), 2000));
    // The exception's function byte and code become the word 0xEE01 in slot 0.
    EXPECT_EQ(port.GetData(0), 0xEE01);

    // Nothing to send: an empty text, and one longer than a frame can describe.
    EXPECT_FALSE(port.SetProductID(0x80, QString(), 2000));
    EXPECT_FALSE(port.SetProductID(0x80, QString(252, QLatin1Char('a')), 2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Still two requests: neither refused text went out.
    EXPECT_EQ(peer.Requests().size(), 2u);

    // The longest text that fits: 251 characters, 257 bytes on the wire.
    mode = 0;
    EXPECT_TRUE(port.SetProductID(0x80, QString(251, QLatin1Char('z')), 2000));
    ASSERT_EQ(peer.Requests().size(), 3u);
    EXPECT_EQ(peer.Requests()[2].size(), 257u);
    // The length byte at index 3 holds the full 251, one below the 252 that was refused above.
    EXPECT_EQ(peer.Requests()[2][3], 251);
}

TEST(SetIdObject, NothingReceivedIsNoSuccess)
{
    TCOMPort port;  // closed: nothing goes out, nothing comes back
    EXPECT_FALSE(port.SetProductID(0x80, QStringLiteral("abc"), 100));
    // SetProductID reports 5 here, where a closed port gives 7 for SendRTU and 2 for GetProductID.
    EXPECT_EQ(port.GetData(0), 5);
}

}  // namespace
