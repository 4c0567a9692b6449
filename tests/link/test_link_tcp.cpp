// Network ports: names, the MBAP framing, connecting and its failures, and the RTU master
// over tcp:// and modbus-tcp:// against the simulator's TCP server, faults included.

#include "link/comport.h"
#include "link/framing.h"
#include "link/link_test_util.h"
#include "link/net_peer.h"
#include "link/serial_io_tcp.h"

#include <gtest/gtest.h>

#include <netinet/tcp.h>
#include <csignal>
#include <fcntl.h>

#include <chrono>
#include <random>

namespace {

::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new TempConfigEnvironment);

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Appends the CRC low byte first, as on an RTU line.
Bytes WithCrc(Bytes b)
{
    const uint16_t crc = ModbusCrc16(b.data(), int(b.size()));
    b.push_back(uint8_t(crc));
    b.push_back(uint8_t(crc >> 8));
    return b;
}

// --- Names ---------------------------------------------------------------------------------

struct NameCase {
    const char* name;
    bool valid;
    const char* scheme;
    const char* host;
    int port;
};

class NetworkPortNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(NetworkPortNames, ParseAsAUserWouldExpect)
{
    const NameCase& c = GetParam();
    TNetworkPortName n;
    // A null scheme in a row marks a name that is not a network name at all.
    ASSERT_EQ(ParseNetworkPortName(QString::fromUtf8(c.name), &n), c.valid) << c.name;
    // Every name with a network scheme goes to the socket port, valid or not, so that a
    // mistyped one is reported as such instead of being looked for under /dev.
    EXPECT_EQ(IsNetworkPortName(QString::fromUtf8(c.name)), c.scheme != nullptr) << c.name;
    if (!c.valid)
        return;
    EXPECT_STREQ(n.framing->scheme, c.scheme);
    EXPECT_EQ(n.host, QString::fromUtf8(c.host));
    EXPECT_EQ(n.port, c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NetworkPortNames,
    ::testing::Values(NameCase{"tcp://gw-hall3.plant.local:4001", true, "tcp", "gw-hall3.plant.local", 4001},
                      NameCase{"modbus-tcp://192.168.10.7:502", true, "modbus-tcp", "192.168.10.7", 502},
                      NameCase{"modbus-tcp://[fe80::1%eth0]:502", true, "modbus-tcp", "fe80::1%eth0", 502},
                      NameCase{"tcp://[::1]:65535", true, "tcp", "::1", 65535},
                      // The settings engine may hand names back upper-cased.
                      NameCase{"MODBUS-TCP://GW:502", true, "modbus-tcp", "GW", 502},
                      NameCase{"tcp://host", false, "tcp", nullptr, 0},
                      NameCase{"tcp://::1:502", false, "tcp", nullptr, 0},
                      NameCase{"tcp://host:0", false, "tcp", nullptr, 0},
                      NameCase{"tcp://host:65536", false, "tcp", nullptr, 0},
                      NameCase{"tcp://:502", false, "tcp", nullptr, 0},
                      NameCase{"tcp://ho st:502", false, "tcp", nullptr, 0},
                      NameCase{"udp://host:502", false, nullptr, nullptr, 0},
                      NameCase{"COM1", false, nullptr, nullptr, 0},
                      NameCase{"/dev/ttyUSB0", false, nullptr, nullptr, 0}));

// --- MBAP framing ---------------------------------------------------------------------------

TEST(MbapFraming, ReframesARequestWithCountingTransactionIds)
{
    TFramingState st;
    std::vector<uint8_t> wire;
    const Bytes read8 = WithCrc(Hex({0x21, 0x03, 0x00, 0x08, 0x00, 0x01}));
    // The MBAP header is transaction id 1, protocol 0 and length 6 (unit id plus the 5 PDU bytes);
    // the unit id and PDU follow, and the CRC is dropped.
    ASSERT_TRUE(MbapFraming().encode(st, read8.data(), int(read8.size()), &wire));
    EXPECT_EQ(wire, Hex({0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x21, 0x03, 0x00, 0x08, 0x00, 0x01}));
    ASSERT_TRUE(MbapFraming().encode(st, read8.data(), int(read8.size()), &wire));
    // The same state gives the next request id 2.
    EXPECT_EQ(wire[1], 2);
    // A block that is no RTU frame (the ASCII protocol) cannot be carried.
    const Bytes ascii = Text("$0101W10000300F7\r");
    EXPECT_FALSE(MbapFraming().encode(st, ascii.data(), int(ascii.size()), &wire));
    // The RTU framing passes anything through unchanged.
    ASSERT_TRUE(RtuFraming().encode(st, ascii.data(), int(ascii.size()), &wire));
    EXPECT_EQ(wire, ascii);
}

TEST(MbapFraming, OnlyTheReplyToTheLastRequestComesThroughAsAnRtuFrame)
{
    TFramingState st;
    std::vector<uint8_t> wire;
    const Bytes req = WithCrc(Hex({0x01, 0x03, 0x00, 0x08, 0x00, 0x01}));
    MbapFraming().encode(st, req.data(), int(req.size()), &wire);  // id 1
    MbapFraming().encode(st, req.data(), int(req.size()), &wire);  // id 2

    std::deque<uint8_t> out;
    // The late reply to id 1, then the reply to id 2 cut in two pieces.
    std::vector<uint8_t> in = Hex({0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x11, 0x11,
                                   0x00, 0x02, 0x00, 0x00, 0x00});
    // Once id 2 is out, the reply to id 1 is stale: it is dropped and counted. Its length field of
    // 5 covers unit id, function, byte count and two data bytes.
    MbapFraming().decode(st, &in, &out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(st.discarded, 1);
    EXPECT_EQ(in.size(), 5u);  // the start of the second frame waits for the rest
    const Bytes rest = Hex({0x05, 0x01, 0x03, 0x02, 0x01, 0x00});
    in.insert(in.end(), rest.begin(), rest.end());
    MbapFraming().decode(st, &in, &out);
    // The completed reply comes out as an RTU frame with its CRC added.
    EXPECT_EQ(Bytes(out.begin(), out.end()), WithCrc(Hex({0x01, 0x03, 0x02, 0x01, 0x00})));
    EXPECT_TRUE(in.empty());

    // A second answer with the same id, and a frame of another protocol, are dropped.
    out.clear();
    in = Hex({0x00, 0x02, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x01, 0x00});
    // Id 2 has already been answered, so this second reply with that id is dropped.
    MbapFraming().decode(st, &in, &out);
    EXPECT_TRUE(out.empty());
    MbapFraming().encode(st, req.data(), int(req.size()), &wire);  // id 3
    in = Hex({0x00, 0x03, 0x00, 0x07, 0x00, 0x05, 0x01, 0x03, 0x02, 0x01, 0x00});
    // The id matches, but protocol field 7 is not 0, so the frame is dropped whole.
    MbapFraming().decode(st, &in, &out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(in.empty());
    // The three drops so far are the stale id 1, the repeat of id 2 and the foreign protocol.
    EXPECT_EQ(st.discarded, 3);
}

TEST(MbapFraming, ArbitraryInputYieldsAtMostTheOneReplyAndKeepsLittle)
{
    // A fixed seed keeps the 3000 rounds identical on every run.
    std::mt19937 rng(26);
    const Bytes req = WithCrc(Hex({0x05, 0x03, 0x00, 0x08, 0x00, 0x01}));
    int replies = 0;
    for (int round = 0; round < 3000; ++round) {
        TFramingState st;
        std::vector<uint8_t> wire, in;
        MbapFraming().encode(st, req.data(), int(req.size()), &wire);
        std::deque<uint8_t> out;
        // Each round feeds up to 599 random bytes in chunks of 1 to 40, decoding after every
        // chunk.
        const int total = int(rng() % 600);
        for (int fed = 0; fed < total;) {
            const int chunk = std::min(total - fed, 1 + int(rng() % 40));
            for (int i = 0; i < chunk; ++i) {
                // Mostly headers that look right, so that the decoder gets past the first check.
                const int pos = int(in.size());
                uint8_t b = uint8_t(rng());
                // Bytes 0 and 1 each match transaction id 1 half the time, and the protocol bytes
                // and the length's high byte are zero seven times in eight.
                if (pos == 0) b = rng() % 2 ? 0 : b;
                if (pos == 1) b = rng() % 2 ? 1 : b;
                if (pos == 2 || pos == 3) b = rng() % 8 ? 0 : b;
                if (pos == 4) b = rng() % 8 ? 0 : b;
                in.push_back(b);
            }
            fed += chunk;
            MbapFraming().decode(st, &in, &out);
            // However much noise arrives, the decoder never holds more than 6 + 254 = 260 bytes.
            ASSERT_LE(in.size(), 6u + 254u);
        }
        // Whatever came out is one frame with its CRC, for the transaction that was asked.
        if (!out.empty()) {
            const Bytes f(out.begin(), out.end());
            ASSERT_GE(f.size(), 4u);
            ASSERT_LE(f.size(), 256u);
            EXPECT_EQ(ModbusCrc16(f.data(), int(f.size()) - 2), uint16_t(f[f.size() - 2] | (f[f.size() - 1] << 8)));
            // Handing on a reply ends the wait for this transaction.
            EXPECT_FALSE(st.awaiting);
            ++replies;
        }
    }
    EXPECT_GT(replies, 50);  // the path that hands a reply on was taken
}

// --- Connecting -----------------------------------------------------------------------------

TEST(NetworkConnect, ARefusedConnectionIsReportedAtOnceWithItsReason)
{
    RawListener gone;
    const int port = gone.Port();
    // Binding and then closing a listener yields a loopback port with nobody listening.
    gone.Close();
    TCOMPort p;
    p.fINI.clear();
    p.CurCOMPort = LoopbackName("modbus-tcp", port);
    const auto t0 = Clock::now();
    p.OpenCOMPort();
    EXPECT_FALSE(p.PortOk());
    // A refusal comes back at once, far below the connect timeout.
    EXPECT_LT(MsSince(t0), 1000);
    EXPECT_EQ(p.fCOMHandle->openError(), ECONNREFUSED);
    // Language 2 gives the English text and 1 the German one, as the expected strings show.
    p.SetLanguage(2);
    EXPECT_EQ(p.OpenErrorText(),
              QStringLiteral("127.0.0.1:%1 refused the connection (no server on that port?)").arg(port));
    p.SetLanguage(1);
    EXPECT_EQ(p.OpenErrorText(),
              QStringLiteral("127.0.0.1:%1 hat die Verbindung abgelehnt (kein Dienst auf diesem Port?)").arg(port));
}

TEST(NetworkConnect, ErrorTextsNameTheCauseInBothLanguages)
{
    const QString name = QStringLiteral("modbus-tcp://[fd00::7]:502");
    struct Row {
        int error;
        const char* en;
        const char* de;
    };
    // An IPv6 host is shown in brackets with its port, while an unknown host is named alone.
    const Row rows[] = {
        {kOpenErrorUnknownHost, "host fd00::7 is unknown", "Rechner fd00::7 ist unbekannt"},
        {ENETUNREACH, "[fd00::7]:502 is unreachable", "[fd00::7]:502 ist nicht erreichbar"},
        {EHOSTUNREACH, "[fd00::7]:502 is unreachable", "[fd00::7]:502 ist nicht erreichbar"},
        {ETIMEDOUT, "[fd00::7]:502 did not answer within 3 s", "[fd00::7]:502 hat nicht innerhalb von 3 s"},
        {ECONNRESET, "[fd00::7]:502 closed the connection", "[fd00::7]:502 hat die Verbindung geschlossen"},
        {EINTR, "connecting to [fd00::7]:502 was interrupted", "Verbindungsaufbau zu [fd00::7]:502 wurde abgebrochen"},
    };
    for (const Row& r : rows) {
        EXPECT_TRUE(SerialOpenErrorText(r.error, name, 2).startsWith(QString::fromUtf8(r.en)))
            << SerialOpenErrorText(r.error, name, 2).toStdString();
        EXPECT_TRUE(SerialOpenErrorText(r.error, name, 1).startsWith(QString::fromUtf8(r.de)))
            << SerialOpenErrorText(r.error, name, 1).toStdString();
    }
    SocketSerialIO io;
    EXPECT_FALSE(io.open(QStringLiteral("tcp://host"), SerialLineSettings()));
    // A name without a port fails with kOpenErrorBadName, whose text shows the accepted forms.
    EXPECT_EQ(io.openError(), kOpenErrorBadName);
    EXPECT_TRUE(SerialOpenErrorText(io.openError(), QStringLiteral("tcp://host"), 2)
                    .contains(QStringLiteral("tcp://HOST:PORT or modbus-tcp://HOST:PORT")));
}

// A listener whose queue is full drops further connection attempts without an answer, as a
// host behind a dead route does: the attempt ends at the connect timeout.
class SilentHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Eight non-blocking connects fill the listener's queue without blocking SetUp; the pause
        // lets them settle.
        for (int i = 0; i < 8; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(uint16_t(full.Port()));
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fillers.push_back(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    void TearDown() override
    {
        for (int fd : fillers)
            ::close(fd);
    }
    RawListener full{0};
    std::vector<int> fillers;
};

TEST_F(SilentHost, AConnectionThatIsNeverAnsweredEndsAtTheConnectTimeout)
{
    SocketSerialIO io;
    const auto t0 = Clock::now();
    EXPECT_FALSE(io.open(LoopbackName("tcp", full.Port()), SerialLineSettings()));
    const int64_t ms = MsSince(t0);
    EXPECT_EQ(io.openError(), ETIMEDOUT);
    // The attempt must end no earlier than 50 ms before ConnectTimeoutMs and no later than 1.5 s
    // after it.
    EXPECT_GE(ms, SocketSerialIO::ConnectTimeoutMs - 50);
    EXPECT_LT(ms, SocketSerialIO::ConnectTimeoutMs + 1500);
}

TEST_F(SilentHost, APendingInterruptEndsTheAttemptWithinASecond)
{
    // The command line blocks SIGINT during its work and looks at it between steps.
    sigset_t set, old;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    // With SIGINT blocked, the signal stays pending instead of ending the test process.
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &set, &old), 0);
    // The helper thread inherits the blocked mask and is joined at once, so SIGINT is already
    // pending when open starts.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(::getpid(), SIGINT);
    }).join();
    SocketSerialIO io;
    const auto t0 = Clock::now();
    EXPECT_FALSE(io.open(LoopbackName("modbus-tcp", full.Port()), SerialLineSettings()));
    EXPECT_LT(MsSince(t0), 1000);
    EXPECT_EQ(io.openError(), EINTR);
    const timespec zero = {0, 0};
    // A zero-timeout wait collects the SIGINT, showing open left it pending, before the old mask
    // is restored.
    EXPECT_EQ(sigtimedwait(&set, nullptr, &zero), SIGINT);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

TEST(NetworkConnect, AHostNameIsLookedUpAndEveryAddressTried)
{
    // "localhost" may stand for ::1 first, where nobody listens: the next address is tried.
    RawListener l;
    SocketSerialIO io;
    ASSERT_TRUE(io.open(QStringLiteral("modbus-tcp://localhost:%1").arg(l.Port()), SerialLineSettings()))
        << SerialOpenErrorText(io.openError(), "modbus-tcp://localhost", 2).toStdString();
    // The listener must see the connection within a second.
    EXPECT_GE(l.Accept(1000), 0);
}

TEST(NetworkConnect, TheConnectionKeepsAliveAndSendsSmallFramesAtOnce)
{
    RawListener l;
    SocketSerialIO io;
    ASSERT_TRUE(io.open(LoopbackName("tcp", l.Port()), SerialLineSettings()));
    ASSERT_TRUE(io.connected());
    int on = 0;
    socklen_t len = sizeof on;
    ASSERT_EQ(getsockopt(io.fd(), SOL_SOCKET, SO_KEEPALIVE, &on, &len), 0);
    EXPECT_EQ(on, 1);
    ASSERT_EQ(getsockopt(io.fd(), IPPROTO_TCP, TCP_NODELAY, &on, &len), 0);
    EXPECT_EQ(on, 1);
}

// --- The master over the network -------------------------------------------------------------

struct Scheme {
    const char* name;
    bool mbap;
};

class MasterOverTcp : public ::testing::TestWithParam<Scheme> {
protected:
    // Clears the settings, takes the slave address from the simulator and allows one attempt, all
    // before the port opens.
    void Open(SimOnTcp& sim)
    {
        ASSERT_TRUE(sim.Ok());
        port.fINI.clear();
        port.CurCOMPort = sim.Name();
        port.SetModID(sim.Slave().address());
        port.SetModErrorRepeat(1);
        port.OpenCOMPort();
        ASSERT_TRUE(port.PortOk()) << port.OpenErrorText().toStdString();
    }
    // Valid only while the port has a network name, whose handle is a SocketSerialIO.
    SocketSerialIO& Io() { return static_cast<SocketSerialIO&>(*port.fCOMHandle); }
    TCOMPort port;
};

TEST_P(MasterOverTcp, ReadsWritesAndIdentifiesLikeOnTheLine)
{
    tsim::DeviceConfig cfg;
    cfg.family = tsim::Family::SPOT;
    cfg.address = 17;
    SimOnTcp sim(cfg, GetParam().mbap);
    Open(sim);
    ASSERT_TRUE(port.SendRTU(3, 8, 1, 500));
    // Register 8 holds the family's product code.
    EXPECT_EQ(port.GetData(0), tsim::DefaultProductCode(tsim::Family::SPOT));
    ASSERT_TRUE(port.SendRTU(3, 0, 3, 500));
    for (int i = 0; i < 3; ++i) {
        // The simulator's lock is held while its model is read.
        auto lock = sim.Slave().lock();
        EXPECT_EQ(port.GetData(i), sim.Slave().model().storedValue(uint16_t(i))) << i;
    }
    QString text;
    ASSERT_TRUE(port.GetProductID(0, text, 500));
    EXPECT_EQ(text.toStdString(), sim.Slave().model().identification().at(0));

    // Three requests reached the device: register 8, registers 0 to 2, then the identification
    // read, function 43 for object 0.
    const std::vector<tsim::RequestRecord> log = sim.Slave().requestLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].reg, 0);
    EXPECT_EQ(log[1].count, 3);
    EXPECT_EQ(log[2].function, 43);
    EXPECT_EQ(log[2].objectId, 0);
}

TEST_P(MasterOverTcp, ARequestForAnotherAddressGetsNoAnswer)
{
    tsim::DeviceConfig cfg;
    cfg.address = 5;
    SimOnTcp sim(cfg, GetParam().mbap);
    Open(sim);
    port.SetModID(6);
    const auto t0 = Clock::now();
    // Address 6 goes unanswered on both schemes, giving code 1 well within 1.5 s because no repeat
    // is allowed.
    EXPECT_FALSE(port.SendRTU(3, 8, 1, 200));
    EXPECT_EQ(port.GetData(0), 1);
    EXPECT_LT(MsSince(t0), 1500);
    port.SetModID(5);
    EXPECT_TRUE(port.SendRTU(3, 8, 1, 200));
}

// One row per fault: the code of the failed read, and the read after it gets its own value.
struct FaultRow {
    const char* fault;
    int rtuCode;
    int mbapCode;
};

TEST_P(MasterOverTcp, FaultsFailOneReadAndNeverShiftAValue)
{
    // Over MBAP the CRC, truncation and noise faults come back as exception 0x830B instead of the
    // line's 2 or 5; the other faults give the same code on both schemes.
    const FaultRow rows[] = {
        {"no-reply@1", 1, 1},             // a request that is never answered
        {"late:400@1", 1, 1},             // a reply after the master gave up (stale id)
        {"disconnect@1", 5, 5},           // the peer closes mid-transaction
        {"exception:2@1", 0x8302, 0x8302},
        {"crc@1", 2, 0x830B},             // a gateway reports what it could not use
        {"truncate:2@1", 5, 0x830B},
        {"noise:3@1", 2, 0x830B},
        {"address@1", 2, 2},
    };
    for (const FaultRow& row : rows) {
        SCOPED_TRACE(row.fault);
        tsim::DeviceConfig cfg;
        cfg.family = tsim::Family::PYR;
        cfg.address = 3;
        SimOnTcp sim(cfg, GetParam().mbap);
        sim.Fault(row.fault);
        Open(sim);
        const auto t0 = Clock::now();
        EXPECT_FALSE(port.SendRTU(3, 8, 1, 200));
        EXPECT_EQ(port.GetData(0), GetParam().mbap ? row.mbapCode : row.rtuCode);
        EXPECT_LT(MsSince(t0), 2000);
        // The next read: its own registers, whatever the first one left behind.
        ASSERT_TRUE(port.SendRTU(3, 0, 3, 1000)) << std::hex << port.GetData(0);
        // The pause outlasts the 400 ms of the late fault, so any late reply has arrived before
        // the third read, which must still get its own values.
        std::this_thread::sleep_for(std::chrono::milliseconds(450));
        ASSERT_TRUE(port.SendRTU(3, 0, 3, 1000)) << std::hex << port.GetData(0);
        {
            auto lock = sim.Slave().lock();
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(port.GetData(i), sim.Slave().model().storedValue(uint16_t(i))) << i;
        }
        if (std::string(row.fault) == "disconnect@1") {
            // The disconnect fault costs exactly one reconnect.
            EXPECT_EQ(Io().connects(), 2);
        }
        if (std::string(row.fault) == "late:400@1" && GetParam().mbap) {
            // Over MBAP the late reply carries a stale id and is counted as discarded.
            EXPECT_EQ(Io().discarded(), 1);
        }
        port.Close();
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, MasterOverTcp,
                         ::testing::Values(Scheme{"tcp", false}, Scheme{"modbus_tcp", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(MasterOverTcp, AServerThatNeverAnswersCostsOneTimeoutPerRequest)
{
    RawListener mute;
    port.fINI.clear();
    port.CurCOMPort = LoopbackName(GetParam().mbap ? "modbus-tcp" : "tcp", mute.Port());
    // Two attempts each for SendRTU and GetProductID make four timeouts of 200 ms at least.
    port.SetModErrorRepeat(2);
    port.OpenCOMPort();
    ASSERT_TRUE(port.PortOk());
    const auto t0 = Clock::now();
    EXPECT_FALSE(port.SendRTU(3, 8, 1, 200));
    EXPECT_EQ(port.GetData(0), 1);
    QString text;
    EXPECT_FALSE(port.GetProductID(0, text, 200));
    const int64_t ms = MsSince(t0);
    EXPECT_GE(ms, 4 * 200);
    EXPECT_LT(ms, 4 * 200 + 2500);
}

TEST(MasterOverTcp, TheNextRequestReconnectsAfterThePeerClosed)
{
    RawListener l;
    TCOMPort port;
    port.fINI.clear();
    port.CurCOMPort = LoopbackName("modbus-tcp", l.Port());
    port.SetModErrorRepeat(1);
    port.OpenCOMPort();
    ASSERT_TRUE(port.PortOk());
    // Takes the connection made by OpenCOMPort, then closes it.
    const int first = l.Accept();
    ASSERT_GE(first, 0);
    ::close(first);  // the gateway drops an idle connection
    std::thread peer([&] {
        const int c = l.Accept();
        const std::vector<uint8_t> req = RawListener::Receive(c);
        // A full MBAP read request has 12 bytes: 7 header bytes and 5 PDU bytes.
        if (req.size() < 12)
            return;
        // The reply copies the request's transaction id and carries unit 1, function 3, byte count
        // 2 and the value 0x1234.
        const Bytes reply = {req[0], req[1], 0, 0, 0, 5, 1, 3, 2, 0x12, 0x34};
        ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
    });
    // Lets the close reach the port before the request goes out.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const bool ok = port.SendRTU(3, 8, 1, 1000);
    peer.join();
    EXPECT_TRUE(ok) << port.GetData(0);
    EXPECT_EQ(port.GetData(0), 0x1234);
}

TEST(MasterOverTcp, AGatewayThatIsGoneFailsRequestsAtOnceUntilItIsBack)
{
    tsim::DeviceConfig cfg;
    auto sim = std::make_unique<SimOnTcp>(cfg, true);
    ASSERT_TRUE(sim->Ok());
    const int port = sim->Port();
    TCOMPort master;
    master.fINI.clear();
    master.CurCOMPort = sim->Name();
    master.SetModErrorRepeat(1);
    master.OpenCOMPort();
    ASSERT_TRUE(master.SendRTU(3, 8, 1, 200));
    sim.reset();  // the gateway restarts: connection and listener gone

    const auto t0 = Clock::now();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(master.SendRTU(3, 8, 1, 200));
        EXPECT_EQ(master.GetData(0), 5);  // no reply at all, not a silent device
    }
    // Three requests together stay below the 600 ms that three full timeouts of 200 ms would take.
    EXPECT_LT(MsSince(t0), 600);
    EXPECT_TRUE(master.PortOk());

    // Back on the same port: found again once the pause after the failed attempt is over.
    tsim::RtuSlave slave(cfg);
    // A fresh server on the same port, serving on its own thread until stop.
    tsim::TcpServer again(slave, true);
    std::string error;
    ASSERT_TRUE(again.listen("", port, &error)) << error;
    std::thread serving([&] { again.run(&error); });
    std::this_thread::sleep_for(std::chrono::milliseconds(SocketSerialIO::ConnectTimeoutMs));
    EXPECT_TRUE(master.SendRTU(3, 8, 1, 500)) << master.GetData(0);
    EXPECT_EQ(master.GetData(0), tsim::DefaultProductCode(cfg.family));
    // The master closes first, then the server stops and its thread is joined.
    master.Close();
    again.stop();
    serving.join();
}

TEST(MasterOverTcp, TheSimulatorServesOneClientAfterAnother)
{
    SimOnTcp sim(tsim::DeviceConfig(), true);
    ASSERT_TRUE(sim.Ok());
    TCOMPort first, second;
    for (TCOMPort* p : {&first, &second}) {
        p->fINI.clear();
        p->CurCOMPort = sim.Name();
        p->SetModErrorRepeat(1);
    }
    first.OpenCOMPort();
    ASSERT_TRUE(first.SendRTU(3, 8, 1, 300));
    second.OpenCOMPort();  // waits in the listen queue
    ASSERT_TRUE(second.PortOk());
    EXPECT_FALSE(second.SendRTU(3, 8, 1, 200));
    // The waiting client's read times out with code 1 while the server is still busy with the
    // first client.
    EXPECT_EQ(second.GetData(0), 1);
    first.Close();
    // Its turn now: the request that waited is answered too late and never taken for this one.
    ASSERT_TRUE(second.SendRTU(3, 0, 3, 1000)) << second.GetData(0);
    // Register 0 must differ from the product code read at register 8, so taking the late answer
    // to register 8 would show.
    ASSERT_NE(sim.Slave().model().storedValue(0), tsim::DefaultProductCode(tsim::Family::OPT));
    EXPECT_EQ(second.GetData(0), sim.Slave().model().storedValue(0));
    const auto log = sim.Slave().requestLog();
    // The log holds the first client's read of 8, the second client's waiting read of 8, and its
    // read of 0.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].reg, 8);
    EXPECT_EQ(log[2].reg, 0);
    second.Close();
}

TEST(MasterOverTcp, TheAsciiProtocolTravelsOverARawConnection)
{
    RawListener l;
    TCOMPort port;
    port.fINI.clear();
    port.CurCOMPort = LoopbackName("tcp", l.Port());
    port.SetModID(1);
    port.OpenCOMPort();
    ASSERT_TRUE(port.PortOk());
    std::vector<uint8_t> request;
    std::thread peer([&] {
        const int c = l.Accept();
        request = RawListener::Receive(c, 3000, 30);
        const Bytes reply = Text("*0101J4\r");
        ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
    });
    // The ASCII request passes over the raw connection as it is, so the listener sees exactly the
    // frame checked below.
    const QString answer = port.SendOmegaASCII(QLatin1Char('W'), QStringLiteral("10"), 300);
    peer.join();
    EXPECT_EQ(request, Text("$0101W10000300F7\r"));
    EXPECT_EQ(answer, QStringLiteral("0101"));
}

}  // namespace
