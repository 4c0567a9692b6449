// The simulator's TCP side: listen addresses and the gateway's reply framing.

#include "sim/sim_crc.h"
#include "sim/sim_tcp.h"

#include <gtest/gtest.h>

namespace {

// A bare port or ":port" gives an empty host. A bracketed host may hold colons. Rejected inputs:
// an unbracketed IPv6 host, a missing colon after "]", an empty port, a port above 65535 and a
// port with trailing non-digits.
TEST(SimTcp, ListenAddresses)
{
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"1502", true, "", 1502},
        {":1502", true, "", 1502},
        {"0", true, "", 0},
        {"0.0.0.0:502", true, "0.0.0.0", 502},
        {"localhost:4001", true, "localhost", 4001},
        {"[::1]:502", true, "::1", 502},
        {"::1:502", false, "", 0},
        {"[::1]502", false, "", 0},
        {"host:", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:5x", false, "", 0},
    };
    for (const Case& c : cases) {
        // Both outputs start at values no case expects, so each accepted case proves the parser
        // wrote host and port; rejected cases skip the check.
        std::string host = "unchanged";
        int port = -1;
        ASSERT_EQ(tsim::ParseListenAddress(c.text, &host, &port), c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

TEST(SimTcp, GatewayRepliesKeepTheTransactionAndReportGarbledAnswers)
{
    // Unit 0x11, function 3, byte count 2, register value 0x0100; AppendCrc adds two bytes, so
    // rtu[5] and rtu[6] are its CRC.
    std::vector<uint8_t> rtu = {0x11, 0x03, 0x02, 0x01, 0x00};
    tsim::AppendCrc(rtu);
    // The transaction id is copied, the protocol id is 0 and the length 5 counts unit, function
    // and three data bytes; the CRC is dropped.
    EXPECT_EQ(tsim::MbapReply(0x1234, 0x11, 3, rtu),
              std::vector<uint8_t>({0x12, 0x34, 0, 0, 0, 5, 0x11, 0x03, 0x02, 0x01, 0x00}));
    // A reply whose CRC fails (or that lost bytes, or has noise before it): exception 11
    // under the unit that was asked.
    std::vector<uint8_t> garbled = {0xFF, 0x00, 0xA5, 0x11, 0x03, 0x02, 0x01, 0x00, rtu[5], rtu[6]};
    // Length 3 covers the unit 0x11, function 3 with its high bit set (0x83) and exception code
    // 0x0B.
    const std::vector<uint8_t> failed = {0x00, 0x07, 0, 0, 0, 3, 0x11, 0x83, 0x0B};
    EXPECT_EQ(tsim::MbapReply(7, 0x11, 3, garbled), failed);
    // Spoiling the last CRC byte of the well-formed frame must give the same exception reply.
    rtu.back() ^= 0x5A;
    EXPECT_EQ(tsim::MbapReply(7, 0x11, 3, rtu), failed);
    // With no RTU bytes at all there is no reply frame, not even an exception.
    EXPECT_TRUE(tsim::MbapReply(7, 0x11, 3, {}).empty());
}

}  // namespace
