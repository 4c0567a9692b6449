// TCOMPort: defaults, settings keys, open/close, buffers and the reception guards.

#include "store/settings.h"
#include "link/comport.h"
#include "link/link_test_util.h"
#include "link/pty_peer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <termios.h>
#include <thread>

namespace {

// Each test starts from an empty settings file.
class ComPortSettings : public ::testing::Test {
protected:
    // Removing the file both before and after keeps values written by one test from reaching the
    // next, so every absent key reads as its default.
    void SetUp() override { QFile::remove(SettingsFileName()); }
    void TearDown() override { QFile::remove(SettingsFileName()); }
};

TEST(ComPort, DefaultsAfterCreation)
{
    // A port that was never opened reports PortOk false, and its fINI already names the shared
    // settings file, so ReadFromIni and WriteToIni work without further setup.
    TCOMPort port;
    EXPECT_EQ(port.Language(), 1);
    EXPECT_EQ(port.TimeOut(), 200u);
    EXPECT_EQ(port.ShortTimeOut(), 50u);
    EXPECT_FALSE(port.UsePM());
    EXPECT_FALSE(port.OnlyCOMPort());
    EXPECT_EQ(port.ModID(), 1);
    EXPECT_EQ(port.ModProtocoll(), mpRTU);
    EXPECT_EQ(port.ModByteOrder(), boBigEndian);
    EXPECT_EQ(port.ModErrorRepeat(), 3);
    EXPECT_EQ(port.CurParity, 2);
    EXPECT_EQ(port.CurStopBits, 0);
    EXPECT_FALSE(port.IsTimeout);
    EXPECT_FALSE(port.PortOk());
    EXPECT_EQ(port.fINI, SettingsFileName());
}

TEST_F(ComPortSettings, ReadsDefaultsAndKeepsLow8Bits)
{
    TCOMPort port;
    port.setObjectName(QStringLiteral("COMPort1"));
    port.CurCOMPort = QStringLiteral("x");
    port.fID = 99;
    // With an empty file, ReadFromIni replaces the field values set above ("x" and 99) with
    // defaults rather than keeping them.
    port.ReadFromIni();
    EXPECT_EQ(port.CurCOMPort, QStringLiteral("COM1"));
    EXPECT_EQ(port.CurBaudrate, Baud19200);
    EXPECT_EQ(port.CurParity, 2);
    EXPECT_EQ(port.CurStopBits, 0);
    EXPECT_EQ(port.fProtocoll, mpRTU);
    EXPECT_EQ(port.fID, 1);
    EXPECT_EQ(port.fByteOrder, boBigEndian);

    // Keys are the object name, an underscore and the field name; the stored numbers are chosen to
    // show truncation and out-of-range handling.
    ASSERT_TRUE(SettingsWriteInteger(QStringLiteral("COMPort1_ID"), 300));
    ASSERT_TRUE(SettingsWriteInteger(QStringLiteral("COMPort1_Baud"), 9));
    ASSERT_TRUE(SettingsWriteInteger(QStringLiteral("COMPort1_Parity"), 258));
    ASSERT_TRUE(SettingsWriteInteger(QStringLiteral("COMPort1_DataAlignment"), 0));
    ASSERT_TRUE(SettingsWriteString(QStringLiteral("COMPort1_Port"), QStringLiteral("ttyUSB0")));
    port.ReadFromIni();
    // 300 is 0x12C, and keeping the low 8 bits leaves 0x2C, which is 44.
    EXPECT_EQ(port.fID, 44);
    // Index 9 is kept as read even though it is beyond the known rates; the test of the stored
    // baud index shows what Open then does with it.
    EXPECT_EQ(port.CurBaudrate, 9);
    // 258 is 0x102, whose low byte is 2.
    EXPECT_EQ(port.CurParity, 2);
    // DataAlignment 0 maps to little-endian byte order.
    EXPECT_EQ(port.fByteOrder, boLittleEndian);
    EXPECT_EQ(port.CurCOMPort, QStringLiteral("ttyUSB0"));
}

TEST_F(ComPortSettings, WriteToIniStoresTheSevenKeys)
{
    TCOMPort port;
    port.setObjectName(QStringLiteral("COMPort1"));
    port.CurCOMPort = QStringLiteral("/dev/ttyUSB1");
    port.CurBaudrate = Baud115200;
    port.CurParity = 0;
    port.CurStopBits = 2;
    port.fProtocoll = mpASCIIOmega;
    port.fID = 33;
    port.fByteOrder = boLittleEndian;
    // The baud rate and protocol are stored as enum indices, not rates or names, as the expected 8
    // and 1 below show.
    port.WriteToIni();

    EXPECT_EQ(SettingsReadString(QStringLiteral("COMPort1_Port"), {}), QStringLiteral("/dev/ttyUSB1"));
    EXPECT_EQ(SettingsReadInteger(QStringLiteral("COMPort1_Baud"), -1), 8);
    EXPECT_EQ(SettingsReadInteger(QStringLiteral("COMPort1_Parity"), -1), 0);
    EXPECT_EQ(SettingsReadInteger(QStringLiteral("COMPort1_StopBits"), -1), 2);
    EXPECT_EQ(SettingsReadInteger(QStringLiteral("COMPort1_Protocoll"), -1), 1);
    EXPECT_EQ(SettingsReadInteger(QStringLiteral("COMPort1_ID"), -1), 33);
    EXPECT_EQ(SettingsReadInteger(QStringLiteral("COMPort1_DataAlignment"), -1), 0);

    // A second port with the same object name reading the file back proves the seven keys
    // round-trip.
    TCOMPort other;
    other.setObjectName(QStringLiteral("COMPort1"));
    other.ReadFromIni();
    EXPECT_EQ(other.CurCOMPort, port.CurCOMPort);
    EXPECT_EQ(other.CurBaudrate, port.CurBaudrate);
    EXPECT_EQ(other.CurStopBits, 2);
    EXPECT_EQ(other.fProtocoll, mpASCIIOmega);
    EXPECT_EQ(other.fID, 33);
}

TEST_F(ComPortSettings, EmptyFileNameLeavesSettingsAlone)
{
    ASSERT_TRUE(SettingsWriteInteger(QStringLiteral("COMPort1_ID"), 7));
    TCOMPort port;
    port.setObjectName(QStringLiteral("COMPort1"));
    // A cleared fINI makes both ReadFromIni and WriteToIni return without touching settings: fID
    // keeps 33, and the stored 7 survives the write of 12.
    port.fINI.clear();
    port.fID = 33;
    port.ReadFromIni();
    EXPECT_EQ(port.fID, 33);
    port.fID = 12;
    port.WriteToIni();
    EXPECT_EQ(SettingsReadInteger(QStringLiteral("COMPort1_ID"), -1), 7);
}

TEST_F(ComPortSettings, OpenUsesTheStoredPortAndAddress)
{
    PtyPeer peer;
    ASSERT_TRUE(SettingsWriteString(QStringLiteral("COMPort1_Port"), peer.SlavePath()));
    ASSERT_TRUE(SettingsWriteInteger(QStringLiteral("COMPort1_ID"), 17));
    TCOMPort port;
    port.setObjectName(QStringLiteral("COMPort1"));
    port.fID = 33;
    int messages = 0;
    port.ShowMessage = [&](const QString&) { ++messages; };
    // Open loads the port path and address from settings before opening, so the 33 set above is
    // replaced by the stored 17.
    ASSERT_TRUE(port.Open());
    EXPECT_TRUE(port.PortOk());
    EXPECT_EQ(port.ModID(), 17);
    // A component with a name opens without showing any message.
    EXPECT_EQ(messages, 0);

    // A second Open closes first, so the port is not refused as busy.
    EXPECT_TRUE(port.Open());

    const int64_t t0 = NowUs();
    port.Close();
    EXPECT_FALSE(port.PortOk());
    EXPECT_GE(NowUs() - t0, 99000);  // two pauses of 50 ms

    // Close on a port that is already closed returns before its pauses.
    const int64_t t1 = NowUs();
    port.Close();  // already closed: no pauses
    EXPECT_LT(NowUs() - t1, 40000);
}

TEST_F(ComPortSettings, OpenFailsForAMissingPort)
{
    ASSERT_TRUE(SettingsWriteString(QStringLiteral("COMPort1_Port"), QStringLiteral("/dev/no-such-port")));
    TCOMPort port;
    port.setObjectName(QStringLiteral("COMPort1"));
    // A device path that cannot be opened makes Open return false and leaves the port not ok.
    EXPECT_FALSE(port.Open());
    EXPECT_FALSE(port.PortOk());
}

TEST_F(ComPortSettings, NamelessComponentShowsTheMessageAfterOpening)
{
    PtyPeer peer;
    // Without an object name the key prefix is empty, so the port path is stored under "_Port".
    ASSERT_TRUE(SettingsWriteString(QStringLiteral("_Port"), peer.SlavePath()));
    TCOMPort port;
    QStringList shown;
    bool openWhenShown = false;
    port.ShowMessage = [&](const QString& t) {
        shown << t;
        openWhenShown = port.PortOk();
    };
    EXPECT_TRUE(port.Open());
    EXPECT_EQ(shown, QStringList{QStringLiteral("Interner Fehler ! COMPort1 hat keinen Namen")});
    // The message about the missing name is shown only after the port was opened, and opening
    // still succeeds.
    EXPECT_TRUE(openWhenShown);
}

TEST_F(ComPortSettings, StoredBaudIndexAboveRangeKeepsThePortRate)
{
    PtyPeer peer;
    termios t{};
    // The slave side is set to 4800 first, so any rate Open applies is visible afterwards.
    ASSERT_EQ(tcgetattr(peer.SlaveFd(), &t), 0);
    cfsetispeed(&t, B4800);
    cfsetospeed(&t, B4800);
    ASSERT_EQ(tcsetattr(peer.SlaveFd(), TCSANOW, &t), 0);

    ASSERT_TRUE(SettingsWriteString(QStringLiteral("COMPort1_Port"), peer.SlavePath()));
    ASSERT_TRUE(SettingsWriteInteger(QStringLiteral("COMPort1_Baud"), 9));
    TCOMPort port;
    port.setObjectName(QStringLiteral("COMPort1"));
    ASSERT_TRUE(port.Open());
    // Index 9 is out of range, so Open leaves the line at 4800 while CurBaudrate keeps 9.
    EXPECT_EQ(port.CurBaudrate, 9);
    ASSERT_EQ(tcgetattr(peer.SlaveFd(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B4800));
    port.Close();

    // An in-range index does change the line rate: index 4 sets 9600.
    ASSERT_TRUE(SettingsWriteInteger(QStringLiteral("COMPort1_Baud"), 4));
    ASSERT_TRUE(port.Open());
    ASSERT_EQ(tcgetattr(peer.SlaveFd(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
}

// --- Buffers and guards -----------------------------------------------------------------------

TEST(ComPortBuffers, ClosedPortDoesNothing)
{
    TCOMPort port;
    // The byte 7 marks the whole input buffer, so any write to it by the calls below would show.
    memset(port.InBuffer, 7, sizeof port.InBuffer);
    port.IsTimeout = true;
    // On a closed port RxBuffer returns 0 and also clears IsTimeout.
    EXPECT_EQ(port.RxBuffer(10), 0);
    EXPECT_FALSE(port.IsTimeout);
    EXPECT_EQ(port.RxByte(), 0);
    EXPECT_EQ(port.GetInBufferCount(), 0);
    port.TxBuffer(10);
    port.EmptyBuffers(0);
    EXPECT_EQ(port.InBuffer[0], 7);  // untouched
    EXPECT_EQ(port.InBuffer[TCOMPort::BufferSize - 1], 7);
}

TEST(ComPortBuffers, EmptyBuffersDiscardsInputAndFills)
{
    PtyPeer peer;
    TCOMPort port;
    OpenOnPeer(port, peer);
    ASSERT_TRUE(port.PortOk());
    peer.WriteNow(Bytes(300, 0x5A));
    // The pause gives the pty time to deliver the bytes before they are counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(port.GetInBufferCount(), 300);
    memset(port.OutBuffer, 3, sizeof port.OutBuffer);
    // EmptyBuffers drops the bytes waiting on the line and fills both buffers with its argument,
    // here 0.
    port.EmptyBuffers(0);
    EXPECT_EQ(port.GetInBufferCount(), 0);
    for (int i = 0; i < TCOMPort::BufferSize; ++i) {
        ASSERT_EQ(port.InBuffer[i], 0) << i;
        ASSERT_EQ(port.OutBuffer[i], 0) << i;
    }
    port.EmptyBuffers(0xA5);
    EXPECT_EQ(port.InBuffer[TCOMPort::BufferSize - 1], 0xA5);
    EXPECT_EQ(port.OutBuffer[0], 0xA5);
}

TEST(ComPortBuffers, TransmitAndReceiveBytes)
{
    // The peer answers each request with one eight-byte chunk.
    PtyPeer peer([](const Bytes&, int) { return PeerReply{{{0, Text("!0101J4\r")}}, false}; });
    TCOMPort port;
    OpenOnPeer(port, peer);
    const char* cmd = "$0101RD00\r";
    memcpy(port.OutBuffer, cmd, strlen(cmd));
    port.TxBuffer(uint16_t(strlen(cmd)));
    // RxByte returns one byte and also stores it at InBuffer[0].
    EXPECT_EQ(port.RxByte(), '!');
    EXPECT_EQ(port.InBuffer[0], '!');
    // RxBuffer returns how many bytes it read, here the 7 left although 100 were asked, and stores
    // them from InBuffer[0], overwriting the '!'.
    EXPECT_EQ(port.RxBuffer(100), 7);
    EXPECT_EQ(Bytes(port.InBuffer, port.InBuffer + 7), Text("0101J4\r"));
    ASSERT_EQ(peer.Requests().size(), 1u);
    EXPECT_EQ(peer.Requests()[0], Text(cmd));

    port.TxByte('$');
    port.TxByte('\r');
    // TxByte writes at once; the pause lets the peer record both bytes.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_EQ(peer.Requests().size(), 2u);
    EXPECT_EQ(peer.Requests()[1], Text("$\r"));
}

TEST(ComPortBuffers, InProgressGuards)
{
    PtyPeer peer;
    TCOMPort port;
    OpenOnPeer(port, peer);
    peer.WriteNow(Hex({1, 2, 3}));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));

    // While fReadActiv is set, RxBuffer and RxByte return 0 without consuming input, so all 3
    // bytes are still waiting afterwards.
    port.fReadActiv = true;  // as if a window message started a second reception
    EXPECT_EQ(port.RxBuffer(3), 0);
    EXPECT_EQ(port.RxByte(), 0);
    EXPECT_FALSE(port.IsTimeout);
    EXPECT_EQ(port.GetInBufferCount(), 3);
    port.fReadActiv = false;
    EXPECT_EQ(port.RxBuffer(3), 3);

    // While fWriteActiv is set, TxBuffer and TxByte send nothing, so the peer records only the
    // frame sent after the flag is cleared.
    port.fWriteActiv = true;
    memcpy(port.OutBuffer, "$A\r", 3);
    port.TxBuffer(3);
    port.TxByte('$');
    port.fWriteActiv = false;
    memcpy(port.OutBuffer, "$B\r", 3);
    port.TxBuffer(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(peer.Requests(), std::vector<Bytes>{Text("$B\r")});
}

// A port whose status reports a line error once a byte has arrived.
class LineErrorIO : public ISerialIO {
public:
    // Fake serial device: each write queues the same three bytes as a reply, and status counts its
    // calls.
    bool open(const QString&, const SerialLineSettings&) override { return open_ = true; }
    bool isOpen() const override { return open_; }
    void close() override { open_ = false; }
    SerialStatus status() override
    {
        SerialStatus s;
        s.inQueue = int(queue_.size());
        // Only the second status call after a write reports the line error, so the first call
        // still sees bytes waiting.
        if (++calls_ == 2)
            s.lineError = true;
        return s;
    }
    int read(uint8_t* b, int n) override
    {
        int k = 0;
        for (; k < n && !queue_.empty(); ++k) {
            b[k] = queue_.front();
            queue_.pop_front();
        }
        return k;
    }
    int write(const uint8_t*, int len) override
    {
        // Resetting the count on each write makes every attempt meet the error at the same point.
        calls_ = 0;
        queue_ = {1, 3, 2};
        return len;
    }
    void drain() override {}
    void waitForInput(int) override {}
    bool open_ = false;
    int calls_ = 0;
    std::deque<uint8_t> queue_;
};

TEST(ComPortBuffers, LineErrorEndsTheReceptionAndFillsEE)
{
    // The provider claims port names starting with "LINEERR-", so the CurCOMPort set below opens a
    // LineErrorIO.
    RegisterSerialProvider({QStringLiteral("LINEERR-"), [] { return QStringList{}; },
                            [] { return std::make_unique<LineErrorIO>(); }});
    TCOMPort port;
    port.fINI.clear();
    port.CurCOMPort = QStringLiteral("LINEERR-1");
    // OpenCOMPort is used rather than Open, so no settings are read and the name set above is used
    // as it stands.
    port.OpenCOMPort();
    ASSERT_TRUE(port.PortOk());

    port.fErrorRepeat = 3;
    EXPECT_FALSE(port.SendRTU(3, 8, 1, 1000));
    // A line error gives error code 5 and not a timeout, and both buffers are filled with 0xEE.
    EXPECT_EQ(port.GetData(0), 5);
    EXPECT_FALSE(port.IsTimeout);
    for (int i : {0, 1, 2, 100, TCOMPort::BufferSize - 1}) {
        EXPECT_EQ(port.InBuffer[i], 0xEE) << i;
        EXPECT_EQ(port.OutBuffer[i], 0xEE) << i;
    }
    EXPECT_EQ(port.GetInBufferCount(), 0);  // the waiting bytes were discarded
}

TEST(ComPortBuffers, PortClosedByAWindowMessageEndsTheWait)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    // The application object lets the timer below fire while RxBuffer waits.
    QCoreApplication app(argc, argv);
    PtyPeer peer;  // silent
    TCOMPort port;
    OpenOnPeer(port, peer);
    // With fUsePM set, events are processed during the wait, which is how the timer's Close runs
    // inside RxBuffer; the 2000 ms timeout shows the wait ended early.
    port.fUsePM = true;
    port.fTimeOut = 2000;
    QTimer::singleShot(50, &app, [&] { port.Close(); });
    const int64_t t0 = NowUs();
    EXPECT_EQ(port.RxBuffer(8), 0);
    EXPECT_LT(NowUs() - t0, 1500000);
    // Ending because the port closed is not reported as a timeout, and the reception flag is
    // cleared so later receptions are not refused.
    EXPECT_FALSE(port.IsTimeout);
    EXPECT_FALSE(port.PortOk());
    EXPECT_FALSE(port.fReadActiv);
}

}  // namespace
