// ASCII checksum protocol: number code, checksum, command frames and reply evaluation.

#include "link/comport.h"
#include "link/link_test_util.h"
#include "link/pty_peer.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

TEST(AsciiCode, IntToMCNS)
{
    const std::pair<int, const char*> cases[] = {
        {0, "00"}, {7, "07"}, {9, "09"}, {10, "10"}, {99, "99"},
        {100, "A0"}, {123, "C3"}, {157, "F7"}, {199, "J9"}, {250, "P0"}, {255, "P5"},
    };
    for (const auto& [v, code] : cases)
        EXPECT_EQ(TCOMPort::IntToMCNS(uint8_t(v)), QLatin1String(code)) << v;
}

TEST(AsciiCode, MCNSToIntInvertsAndRejects)
{
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(TCOMPort::MCNSToInt(TCOMPort::IntToMCNS(uint8_t(v))), v);
    const std::pair<const char*, int> cases[] = {
        {"P9", 3},   // 259 keeps its low 8 bits
        {"A0", 100}, {"C3", 123}, {"AX", 0}, {"P-", 0}, {"42", 42}, {"x1", 0},
        {"", 0},     {"1", 0},    {"123", 0}, {"Q1", 0}, {"a1", 0},
    };
    for (const auto& [text, v] : cases)
        EXPECT_EQ(TCOMPort::MCNSToInt(QString::fromLatin1(text)), v) << text;
}

TEST(AsciiCode, Checksum)
{
    EXPECT_EQ(TCOMPort::ASCIIOmegaCreateCSUM(QStringLiteral("0101W10000300")), QStringLiteral("F7"));
    EXPECT_EQ(TCOMPort::ASCIIOmegaCreateCSUM(QStringLiteral("0101")), QStringLiteral("J4"));
    EXPECT_EQ(TCOMPort::ASCIIOmegaCreateCSUM(QString()), QStringLiteral("00"));
}

struct AsciiCase {
    const char* name;
    uint8_t id;
    char type;
    const char* param;
    int16_t value;
    const char* request;
    Bytes reply;  // empty: silent
    const char* result;
};

std::ostream& operator<<(std::ostream& os, const AsciiCase& c)
{
    return os << c.name;
}

const AsciiCase kAsciiCases[] = {
    {"WriteValue", 1, 'W', "10", 300, "$0101W10000300F7\r", Text("*0101J4\r"), "0101"},
    {"WrongChecksum", 1, 'W', "10", 300, "$0101W10000300F7\r", Text("*0101J5\r"), ""},
    {"NegativeValue", 1, 'w', "10", -5, "$0101w100000-5", {}, ""},
    {"ReadHasNoValue", 1, 'R', "10", 300, "$0101R10", Text("*0101J4\r"), "0101"},
    {"FunctionWithoutChecksum", 123, 'F', "10", 300, "$C3F0\r", {}, ""},
    {"NWithoutChecksum", 5, 'N', "", 0, "$05N0\r", Text("*0101J4\r"), "0101"},
    {"TooShortReply", 1, 'R', "1", 0, "$0101R1", Text("*00\r"), ""},
    {"ThreeBytes", 1, 'R', "1", 0, "$0101R1", Text("*0\r"), ""},
};

class AsciiFrames : public ::testing::TestWithParam<AsciiCase> {};

TEST_P(AsciiFrames, RequestAndReply)
{
    const AsciiCase& c = GetParam();
    PtyPeer peer([&](const Bytes&, int) {
        PeerReply r;
        if (!c.reply.empty())
            r.chunks.push_back({0, c.reply});
        return r;
    });
    TCOMPort port;
    OpenOnPeer(port, peer);
    port.fID = c.id;
    // A peer thread scheduled late on a loaded machine is not a missing reply; a complete
    // reply still ends the wait at its carriage return.
    if (!c.reply.empty()) port.fASCIIReplyWait = 3000;
    const QString result = port.SendOmegaASCII(QLatin1Char(c.type), QString::fromLatin1(c.param), c.value);
    EXPECT_EQ(result, QLatin1String(c.result));
    ASSERT_EQ(peer.Requests().size(), 1u);
    // Frames with a checksum: the test tables leave out the checksum where it is not the point.
    const Bytes sent = peer.Requests()[0];
    const Bytes want = Text(c.request);
    if (want.back() == '\r') {
        EXPECT_EQ(sent, want);
    } else {
        ASSERT_GE(sent.size(), want.size());
        EXPECT_EQ(Bytes(sent.begin(), sent.begin() + long(want.size())), want);
    }
    EXPECT_EQ(sent.back(), '\r');
    if (c.type != 'F' && c.type != 'N') {
        // "$" + body + checksum + CR, the checksum over the body.
        const QString body = QString::fromLatin1(reinterpret_cast<const char*>(sent.data()) + 1, int(sent.size()) - 4);
        const QString sum = QString::fromLatin1(reinterpret_cast<const char*>(sent.data()) + sent.size() - 3, 2);
        EXPECT_EQ(TCOMPort::ASCIIOmegaCreateCSUM(body), sum);
    }
}

INSTANTIATE_TEST_SUITE_P(Ascii, AsciiFrames, ::testing::ValuesIn(kAsciiCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AsciiProtocol, ReplyEndsAtItsCarriageReturnOrTheWait)
{
    // Arriving in two parts, the reply is taken whole once its carriage return is there.
    PtyPeer peer([](const Bytes&, int index) {
        PeerReply r;
        if (index == 0) {
            r.chunks.push_back({5, Text("*01")});
            r.chunks.push_back({20, Text("01J4\r")});
        } else {
            r.chunks.push_back({0, Text("*0101J4")});  // no end: whatever came by the wait
        }
        return r;
    });
    TCOMPort port;
    OpenOnPeer(port, peer);
    port.fASCIIReplyWait = 3000;
    int64_t t0 = NowUs();
    EXPECT_EQ(port.SendOmegaASCII(QLatin1Char('R'), QStringLiteral("10"), 0), QStringLiteral("0101"));
    EXPECT_LT(NowUs() - t0, 2000000);
    port.fASCIIReplyWait = 150;
    t0 = NowUs();
    // Without its end the last character counts as the end: the checksum no longer matches.
    EXPECT_EQ(port.SendOmegaASCII(QLatin1Char('R'), QStringLiteral("10"), 0), QString());
    EXPECT_GE(NowUs() - t0, 149000);
}

TEST(AsciiProtocol, ClosedPortGivesEmptyText)
{
    TCOMPort port;
    EXPECT_TRUE(port.SendOmegaASCII(QLatin1Char('R'), QStringLiteral("10"), 0).isEmpty());
}

}  // namespace
