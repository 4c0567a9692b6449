// The termios port on a pty, the port names and the provider registry.

#include "link/link_test_util.h"
#include "link/pty_peer.h"
#include "link/serial_io.h"
#include "link/serial_io_posix.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <chrono>
#include <termios.h>
#include <thread>

namespace {

// Reads until `want` bytes have arrived or `timeoutMs` has passed, and returns what came, which
// may be fewer bytes. Each round waits at most 10 ms, so the deadline is checked often. For
// example, want 256 with a 2000 ms timeout gives a deadline 2,000,000 µs ahead.
Bytes ReadFor(PosixSerialIO& io, size_t want, int timeoutMs)
{
    Bytes got;
    const int64_t end = NowUs() + int64_t(timeoutMs) * 1000;
    while (got.size() < want && NowUs() < end) {
        io.waitForInput(10);
        uint8_t buf[512];
        // Whatever count this read reports is appended. A round where nothing arrived leaves `got`
        // as it was.
        const int n = io.read(buf, sizeof buf);
        got.insert(got.end(), buf, buf + n);
    }
    return got;
}

// Returns the 256 byte values 0 to 255 in order, so every control and flow-control character
// appears exactly once.
Bytes AllByteValues()
{
    Bytes b;
    for (int i = 0; i < 256; ++i)
        b.push_back(uint8_t(i));
    return b;
}

TEST(PosixSerial, RawModeCarriesEveryByteBothWays)
{
    PtyPeer peer;
    PosixSerialIO io;
    SerialLineSettings s;  // 19200, even parity: a pty refuses the parity
    ASSERT_TRUE(io.open(peer.SlavePath(), s));
    EXPECT_TRUE(io.rawModeHeld());

    // Peer to port: CR, LF, ^C, XON/XOFF, 0xFF ... arrive untouched.
    const Bytes all = AllByteValues();
    peer.WriteNow(all);
    EXPECT_EQ(ReadFor(io, all.size(), 2000), all);

    // Port to peer: no CR/LF translation on the way out.
    EXPECT_EQ(io.write(all.data(), int(all.size())), int(all.size()));
    // Drain first so the port's output queue is empty. Then the peer is polled every 5 ms, for at
    // most 2,000,000 µs (2 s), until all 256 bytes are seen.
    io.drain();
    Bytes got;
    const int64_t end = NowUs() + 2000000;
    while ((got = peer.Received()).size() < all.size() && NowUs() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(got, all);
    // After the drain, nothing may be left in the outgoing queue.
    EXPECT_EQ(io.status().outQueue, 0);
}

TEST(PosixSerial, LineSettingsTakeEffect)
{
    PtyPeer peer;
    struct Case {
        int baud;
        speed_t expect;
    };
    // The order matters: 600 is opened last, and the final open below with baud rate 0 expects to
    // find the B600 that this loop left on the pty.
    for (const Case& c : {Case{9600, B9600}, Case{115200, B115200}, Case{600, B600}}) {
        PosixSerialIO io;
        SerialLineSettings s;
        s.baudRate = c.baud;
        // Parity 0 is one the pty accepts, so parityApplied() is expected to be true here, unlike
        // the even-parity default.
        s.parity = 0;
        ASSERT_TRUE(io.open(peer.SlavePath(), s));
        termios t{};
        ASSERT_EQ(tcgetattr(peer.SlaveFd(), &t), 0);
        EXPECT_EQ(cfgetospeed(&t), c.expect) << c.baud;
        // The expected line state is: modem lines ignored, no hardware or software flow control,
        // and 8 data bits.
        EXPECT_TRUE(t.c_cflag & CLOCAL);
        EXPECT_FALSE(t.c_cflag & CRTSCTS);
        EXPECT_FALSE(t.c_iflag & (IXON | IXOFF));
        EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
        EXPECT_TRUE(io.parityApplied());
    }
    // Baud rate 0 keeps what the port has.
    PosixSerialIO io;
    SerialLineSettings keep;
    keep.baudRate = 0;
    ASSERT_TRUE(io.open(peer.SlavePath(), keep));
    termios t{};
    ASSERT_EQ(tcgetattr(peer.SlaveFd(), &t), 0);
    // B600 is what the last loop case set. Moving 600 elsewhere in the list would change this
    // expectation.
    EXPECT_EQ(cfgetospeed(&t), speed_t(B600));
}

TEST(PosixSerial, OpensOnlyExistingTerminalsExclusively)
{
    PosixSerialIO io;
    // A default-constructed SerialLineSettings is enough here, because the open must fail on the
    // path alone.
    EXPECT_FALSE(io.open(QStringLiteral("/dev/no-such-port-here"), {}));
    EXPECT_FALSE(io.isOpen());
    EXPECT_FALSE(io.open(QStringLiteral("/dev/null"), {}));  // exists, but no terminal
    EXPECT_FALSE(io.isOpen());

    PtyPeer peer;
    ASSERT_TRUE(io.open(peer.SlavePath(), {}));
    // While the first object holds the pty, a second open of the same path must fail. After
    // close() it succeeds.
    PosixSerialIO second;
    EXPECT_FALSE(second.open(peer.SlavePath(), {}));
    io.close();
    EXPECT_FALSE(io.isOpen());
    EXPECT_TRUE(second.open(peer.SlavePath(), {}));
}

TEST(PosixSerial, WaitSleepsWhileUnreadBytesWait)
{
    // Bytes that are waiting but unread must not make waitForInput return at once.
    PtyPeer peer;
    PosixSerialIO io;
    ASSERT_TRUE(io.open(peer.SlavePath(), {}));
    peer.WriteNow(Hex({1, 2, 3}));
    // This first wait ends because the three bytes arrive. The 20 ms sleep lets all of them land
    // before status() counts them, so the caller has now seen three unread bytes.
    io.waitForInput(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(io.status().inQueue, 3);
    // With the same three bytes still unread, the 100 ms wait must run roughly its full length.
    // The 90000 µs bound leaves 10 ms of slack.
    const int64_t t0 = NowUs();
    io.waitForInput(100);
    EXPECT_GE(NowUs() - t0, 90000);
    EXPECT_EQ(io.status().inQueue, 3);

    // A new byte ends the wait early.
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        peer.WriteNow(Hex({4}));
    });
    const int64_t t1 = NowUs();
    io.waitForInput(2000);
    writer.join();
    EXPECT_LT(NowUs() - t1, 1500000);
    uint8_t buf[8];
    // The read returns the three older bytes and the new one together, in arrival order.
    EXPECT_EQ(io.read(buf, 8), 4);
    EXPECT_EQ(Bytes(buf, buf + 4), Hex({1, 2, 3, 4}));
}

TEST(PosixSerial, BytesTheCallerHasNotSeenEndTheWaitAtOnce)
{
    // A reply that lands between the caller's status() and its wait must not be slept over.
    PtyPeer peer;
    PosixSerialIO io;
    ASSERT_TRUE(io.open(peer.SlavePath(), {}));
    // Unlike the test above, the caller's last status() saw an empty queue. So the bytes that
    // arrive afterwards must end the 2 s wait within 0.5 s.
    EXPECT_EQ(io.status().inQueue, 0);
    peer.WriteNow(Hex({7, 8}));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const int64_t t0 = NowUs();
    io.waitForInput(2000);
    EXPECT_LT(NowUs() - t0, 500000);
    EXPECT_EQ(io.status().inQueue, 2);
}

TEST(PosixSerial, VanishedDeviceIsALastingLineError)
{
    PosixSerialIO io;
    {
        PtyPeer peer;
        ASSERT_TRUE(io.open(peer.SlavePath(), {}));
        EXPECT_FALSE(io.status().lineError);
    }  // the peer closes its end: the device is gone
    // Three rounds show that the error lasts. Each 500 ms wait must return within 100 ms, with
    // lineError set and nothing queued.
    for (int i = 0; i < 3; ++i) {
        const int64_t t0 = NowUs();
        io.waitForInput(500);
        EXPECT_LT(NowUs() - t0, 100000);
        const SerialStatus s = io.status();
        EXPECT_TRUE(s.lineError);
        EXPECT_EQ(s.inQueue, 0);
    }
    EXPECT_TRUE(io.vanished());
    const uint8_t b = 1;
    // Once the device is gone, write accepts no bytes, while drain and close still complete.
    EXPECT_EQ(io.write(&b, 1), 0);
    io.drain();
    io.close();
    EXPECT_FALSE(io.isOpen());
}

// --- Names and registry -------------------------------------------------------------------

TEST(SerialNames, DevicePaths)
{
    // COMn maps to /dev/ttyS(n-1), so COM10 becomes ttyS9, and the prefix is matched in any case.
    // Absolute paths stay as given, and bare tty names get /dev/ in front.
    const std::pair<const char*, const char*> cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"COM10", "/dev/ttyS9"},
        {"com2", "/dev/ttyS1"},
        {"/dev/pts/7", "/dev/pts/7"},
        {"/dev/serial/by-id/usb-x", "/dev/serial/by-id/usb-x"},
        {"ttyUSB0", "/dev/ttyUSB0"},
        {"ttyACM3", "/dev/ttyACM3"},
    };
    for (const auto& [name, path] : cases)
        EXPECT_EQ(SerialDevicePath(QString::fromLatin1(name)), QString::fromLatin1(path)) << name;
}

// A minimal ISerialIO, used only to see that CreateSerialIO picks the provider by name prefix.
// open always succeeds and write reports every byte as written.
class FakeIO : public ISerialIO {
public:
    // Assigns true to open_ and returns it.
    bool open(const QString&, const SerialLineSettings&) override { return open_ = true; }
    bool isOpen() const override { return open_; }
    void close() override { open_ = false; }
    SerialStatus status() override { return {}; }
    int read(uint8_t*, int) override { return 0; }
    int write(const uint8_t*, int len) override { return len; }
    void drain() override {}
    void waitForInput(int) override {}
    bool open_ = false;
};

TEST(SerialNames, ProvidersServeTheirNamesAndListLast)
{
    // Registers the prefix "TEST-" with a lister of two names and a factory for FakeIO.
    RegisterSerialProvider({QStringLiteral("TEST-"),
                            [] { return QStringList{QStringLiteral("TEST-A"), QStringLiteral("TEST-B")}; },
                            [] { return std::make_unique<FakeIO>(); }});
    const QStringList ports = ListSerialPorts();
    ASSERT_GE(ports.size(), 2);
    // The provider's names come last in the list, after the device names.
    EXPECT_EQ(ports.mid(ports.size() - 2), (QStringList{QStringLiteral("TEST-A"), QStringLiteral("TEST-B")}));
    EXPECT_EQ(ports, ListSerialPorts());  // stable
    for (const QString& p : ports.mid(0, ports.size() - 2)) {
        // Everything before the providers names a device that exists.
        EXPECT_TRUE(QFileInfo::exists(SerialDevicePath(p))) << p.toStdString();
    }

    auto test = CreateSerialIO(QStringLiteral("TEST-A"));
    EXPECT_NE(dynamic_cast<FakeIO*>(test.get()), nullptr);
    // "COM1" matches no provider prefix, so it goes to the POSIX implementation. Only creation is
    // checked here, not opening.
    auto real = CreateSerialIO(QStringLiteral("COM1"));
    EXPECT_NE(dynamic_cast<PosixSerialIO*>(real.get()), nullptr);
}

}  // namespace
