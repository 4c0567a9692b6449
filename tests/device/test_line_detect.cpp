// Finding a device whose line settings are unknown, on a scripted port that answers only at
// its own baud rate and parity, on a virtual clock (no real waiting for timeouts).

#include "device/line_detect.h"
#include "link/comport.h"
#include "link/serial_io.h"
#include "store/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace {

// One virtual millisecond counter shared by the fake port and, through SetTickClock, the detector;
// it is never reset, so the port only compares times relative to it.
uint32_t& VirtualTick() {
    static uint32_t now = 0;
    return now;
}
uint32_t VirtualNow() { return VirtualTick(); }
// Waiting just moves the counter, so timeouts cost no real time.
void VirtualWait(uint32_t ms) { VirtualTick() += ms; }

// Reflected CRC-16 over the first n bytes, starting at 0xFFFF with 0xA001; the port checks
// requests with it and signs replies, low byte first.
uint16_t Crc16(const std::vector<uint8_t>& b, size_t n) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= b[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

// The sensor behind the scripted port and what the port saw.
struct TFakeLine {
    // The defaults are the sensor the first sweep test expects: address 5 at 9600 without parity.
    int address = 5;
    int baudRate = 9600;
    int parity = 0;
    uint16_t productCode = 0x0100;
    uint32_t turnaroundMs = 5;  // virtual
    int refuseBaud = 0;         // the port cannot be opened at this rate
    std::vector<SerialLineSettings> opens;
    // Counts every write, also those the sensor ignores, so it equals the number of requests sent.
    int requests = 0;
};

// Static so the ports made by the registered provider and the test body see the same sensor; SetUp
// resets it.
TFakeLine& Line() {
    static TFakeLine line;
    return line;
}

TLineSetting Setting(uint8_t baud, uint8_t parity, uint8_t stop) {
    TLineSetting s;
    s.Baudrate = baud;
    s.Parity = parity;
    s.StopBits = stop;
    return s;
}

// write decides whether the sensor answers and queues the reply with the tick it is due; status
// and read first move due replies into the input queue; waitForInput advances the clock to the
// first reply or to the end of the timeout.
class TScriptedLinePort : public ISerialIO {
public:
    bool open(const QString&, const SerialLineSettings& s) override {
        if (s.baudRate == Line().refuseBaud) return false;
        Line().opens.push_back(s);
        fSettings = s;
        fOpen = true;
        return true;
    }
    bool isOpen() const override { return fOpen; }
    void close() override { fOpen = false; }
    SerialStatus status() override {
        Arrive();
        SerialStatus st;
        st.inQueue = int(fIn.size());
        return st;
    }
    int read(uint8_t* buffer, int maxLen) override {
        Arrive();
        const int n = std::min<int>(maxLen, int(fIn.size()));
        std::copy(fIn.begin(), fIn.begin() + n, buffer);
        fIn.erase(fIn.begin(), fIn.begin() + n);
        return n;
    }
    int write(const uint8_t* buffer, int len) override {
        ++Line().requests;
        const TFakeLine& d = Line();
        // At another rate or parity the sensor hears garbage and stays silent.
        if (fSettings.baudRate != d.baudRate || fSettings.parity != d.parity) return len;
        const std::vector<uint8_t> req(buffer, buffer + len);
        // Only an 8-byte frame for this address, with 3 as its second byte, 8 as its fourth and a
        // matching CRC stored low byte first, gets an answer.
        if (len != 8 || req[0] != d.address || req[1] != 3 || req[3] != 8 ||
            Crc16(req, 6) != uint16_t(req[6] | req[7] << 8))
            return len;
        // The reply echoes the address and 3, then 2 and the product code high byte first, then
        // its own CRC.
        std::vector<uint8_t> reply = {uint8_t(d.address), 3, 2, uint8_t(d.productCode >> 8),
                                      uint8_t(d.productCode)};
        const uint16_t crc = Crc16(reply, reply.size());
        reply.push_back(uint8_t(crc));
        reply.push_back(uint8_t(crc >> 8));
        // The reply is due one turnaround after the request; until then status and read do not see
        // it.
        fPending.push_back({VirtualTick() + d.turnaroundMs, reply});
        return len;
    }
    void drain() override {}
    void waitForInput(int timeoutMs) override {
        const uint32_t until = VirtualTick() + uint32_t(std::max(timeoutMs, 0));
        // A negative timeout counts as 0. The signed difference keeps the comparison right if the
        // counter wraps. With now 100 and timeout 29, a reply due at 105 moves the clock to 105,
        // one due at 140 only to 129; max never moves it backwards.
        if (!fPending.empty() && int32_t(fPending.front().first - until) <= 0)
            VirtualTick() = std::max(VirtualTick(), fPending.front().first);
        else
            VirtualTick() = until;
    }

private:
    void Arrive() {
        // Moves every reply due by now, oldest first, from pending into the input queue.
        while (!fPending.empty() && int32_t(fPending.front().first - VirtualTick()) <= 0) {
            fIn.insert(fIn.end(), fPending.front().second.begin(), fPending.front().second.end());
            fPending.pop_front();
        }
    }
    bool fOpen = false;
    SerialLineSettings fSettings;
    std::deque<uint8_t> fIn;
    std::deque<std::pair<uint32_t, std::vector<uint8_t>>> fPending;
};

class LineDetect : public ::testing::Test {
protected:
    void SetUp() override {
        // The static runs the registration once for the whole run; each port opened under the name
        // FAKELINE is a new TScriptedLinePort.
        static const bool registered = [] {
            RegisterSerialProvider({QStringLiteral("FAKELINE"), [] { return QStringList(); },
                                    [] { return std::make_unique<TScriptedLinePort>(); }});
            return true;
        }();
        (void)registered;
        SetTickClock(&VirtualNow, &VirtualWait);
        // A fresh sensor per test, so opens and requests start empty.
        Line() = TFakeLine();
        port.fINI.clear();
        port.CurCOMPort = QStringLiteral("FAKELINE");
        // The counts in these tests rely on one request per probe: the cancel test expects 3
        // probes and 3 requests.
        port.SetModErrorRepeat(1);
    }
    void TearDown() override {
        port.Close();
        SetTickClock(nullptr, nullptr);
    }
    // Both ends included: Range(1, 8) is 8 addresses.
    static QList<int> Range(int from, int to) {
        QList<int> a;
        for (int i = from; i <= to; ++i) a << i;
        return a;
    }
    TCOMPort port;
};

TEST(LineDetectPlan, RatesParitiesAndStopBitsInTheOrderTried) {
    const QList<TLineSetting> usual = DetectCandidates(DetectBaudrates(false), DetectParities(), -1);
    // 5 rates times 3 parities; entry i uses rate i / 3 and parity i % 3, so entry 4 is 9600 with
    // parity 0.
    ASSERT_EQ(usual.size(), 15);
    const uint8_t rates[] = {Baud19200, Baud9600, Baud38400, Baud57600, Baud115200};
    const uint8_t parities[] = {2, 0, 1};
    for (int i = 0; i < 15; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(usual[i].Baudrate, rates[i / 3]);
        EXPECT_EQ(usual[i].Parity, parities[i % 3]);
        // One stop bit with parity, two without.
        EXPECT_EQ(usual[i].StopBits, usual[i].Parity == 0 ? 2 : 0);
    }
    // With true, three slower rates follow the usual five, 8 in all, which makes 24 settings in
    // the cancel test.
    const QList<uint8_t> all = DetectBaudrates(true);
    EXPECT_EQ(all, (QList<uint8_t>{Baud19200, Baud9600, Baud38400, Baud57600, Baud115200, Baud4800, Baud2400,
                                   Baud1200}));
    // Stop bits given: the same for every parity.
    for (const TLineSetting& s : DetectCandidates({Baud9600}, DetectParities(), 0)) EXPECT_EQ(s.StopBits, 0);
    EXPECT_EQ(LineSettingText(usual[1]), QStringLiteral("19200 8N2"));
    EXPECT_EQ(LineSettingText(usual[0]), QStringLiteral("19200 8E1"));
}

TEST(LineDetectPlan, FastTimeoutIsWireTimePlusTurnaround) {
    struct Case {
        uint8_t baud, parity, stop;
        int turnaround;
        uint16_t expected;
    } cases[] = {
        {Baud19200, 2, 0, 20, 29},   // 15 characters of 11 bits: 8.6 ms
        {Baud9600, 0, 2, 20, 38},    // 8N2 is 11 bits as well: 17.2 ms
        {Baud9600, 0, 0, 20, 36},    // 8N1, 10 bits: 15.6 ms
        {Baud115200, 1, 0, 20, 22},  // 1.4 ms
        {Baud1200, 2, 0, 0, 138},    // 137.5 ms, rounded up
        {Baud19200, 2, 0, 100, 109},
    };
    // Expected is the wire time of 15 characters rounded up to whole ms, plus the turnaround: 9600
    // 8N1 is 150 bits, 15.6 ms, so 16 + 20 = 36.
    for (const Case& c : cases) {
        SCOPED_TRACE(LineSettingText(Setting(c.baud, c.parity, c.stop)).toStdString());
        EXPECT_EQ(FastProbeTimeout(Setting(c.baud, c.parity, c.stop), c.turnaround), c.expected);
    }
}

TEST_F(LineDetect, FindsTheDeviceAt9600WithoutParity) {
    TDetectOptions o;
    // The device sits at entry 4 of the plan, 9600 without parity; StopAtFirst is not set here, so
    // the sweep goes on through all 15 settings.
    o.Candidates = DetectCandidates(DetectBaudrates(false), DetectParities(), -1);
    o.Passes = {Range(1, 8)};
    QList<TDetectedDevice> reported;
    o.Found = [&](TCOMPort& p, const TDetectedDevice& d) {
        // Still open at the device's setting and address, for the caller's further reads.
        EXPECT_TRUE(p.PortOk());
        EXPECT_EQ(p.ModID(), d.Address);
        reported << d;
    };
    const TDetectResult r = DetectLine(port, o);
    EXPECT_FALSE(r.Cancelled);
    EXPECT_FALSE(r.OpenFailed);
    ASSERT_EQ(r.Devices.size(), 1);
    EXPECT_EQ(r.Devices[0].Address, 5);
    EXPECT_EQ(r.Devices[0].Setting, Setting(Baud9600, 0, 2));
    EXPECT_EQ(r.Devices[0].ProductCode, 0x0100);
    EXPECT_FALSE(r.Devices[0].Late);
    EXPECT_EQ(reported.size(), 1);
    // Every setting once, in the order of the plan, every address at each.
    ASSERT_EQ(Line().opens.size(), 15u);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(Line().opens[i].baudRate, BaudRateOf(o.Candidates[i].Baudrate));
        EXPECT_EQ(Line().opens[i].parity, o.Candidates[i].Parity);
        EXPECT_EQ(Line().opens[i].stopBits, o.Candidates[i].StopBits);
    }
    EXPECT_EQ(r.Probes, 15 * 8);
}

TEST_F(LineDetect, TheStoredAddressIsTriedAtEverySettingFirst) {
    Line().address = 7;
    Line().baudRate = 38400;
    Line().parity = 2;
    TDetectOptions o;
    o.Candidates = DetectCandidates(DetectBaudrates(false), DetectParities(), -1);
    QList<int> rest = Range(1, 247);
    rest.removeAll(7);
    // Two passes: address 7 alone at every setting, then the other 246; StopAtFirst ends the sweep
    // while still in the first pass.
    o.Passes = {{7}, rest};
    o.StopAtFirst = true;
    const TDetectResult r = DetectLine(port, o);
    ASSERT_EQ(r.Devices.size(), 1);
    EXPECT_EQ(r.Devices[0].Setting, Setting(Baud38400, 2, 0));
    // 19200 E/N/O, 9600 E/N/O, 38400 E: one probe each, no sweep of the other addresses.
    EXPECT_EQ(r.Probes, 7);
    EXPECT_EQ(r.Last, Setting(Baud38400, 2, 0));
}

TEST_F(LineDetect, ACancelEndsTheSweepBeforeTheNextProbe) {
    TDetectOptions o;
    o.Candidates = DetectCandidates(DetectBaudrates(true), DetectParities(), -1);
    o.Passes = {Range(1, 247)};
    int calls = 0;
    // Called before each probe with Done equal to the probes so far; it returns true for the first
    // 3 calls and false for the 4th, which ends the sweep with 3 probes sent. Total is 24 settings
    // times 247 addresses, 5928.
    o.Progress = [&](const TDetectProgress& p) {
        EXPECT_EQ(p.Total, 24 * 247);
        EXPECT_EQ(p.Done, calls);
        return ++calls <= 3;
    };
    const TDetectResult r = DetectLine(port, o);
    EXPECT_TRUE(r.Cancelled);
    EXPECT_EQ(r.Probes, 3);
    EXPECT_EQ(Line().requests, 3);
    EXPECT_TRUE(r.Devices.isEmpty());
}

TEST_F(LineDetect, APortThatCannotBeOpenedEndsTheSweepAndSaysWhere) {
    Line().refuseBaud = 38400;
    Line().baudRate = 57600;  // beyond the refused rate: never reached
    TDetectOptions o;
    o.Candidates = DetectCandidates(DetectBaudrates(false), DetectParities(), -1);
    o.Passes = {Range(1, 3)};
    const TDetectResult r = DetectLine(port, o);
    EXPECT_TRUE(r.OpenFailed);
    EXPECT_EQ(r.Last.Baudrate, Baud38400);
    EXPECT_TRUE(r.Devices.isEmpty());
    // 38400 is the third rate, so 2 rates times 3 parities, 6 settings of 3 addresses each, are
    // probed before the open fails: 18 probes.
    EXPECT_EQ(r.Probes, 6 * 3);
}

// The fast probe waits the wire time plus the turnaround budget (20 ms here): a device inside
// the budget is found at once; one beyond it answers into the next probe, is noticed, and
// found by a slower second probe; one slower than that is still reported.
TEST_F(LineDetect, FastProbeFindsDevicesInsideTheBudgetAndReportsLateOnes) {
    struct Case {
        uint32_t turnaround;
        bool found, late, unconfirmed;
    } cases[] = {
        {0, true, false, false},   {10, true, false, false},  {19, true, false, false},
        {40, true, true, false},   {150, true, true, false},  {250, true, true, false},
        {700, false, false, true},
    };
    // The fast timeout for 19200 8E1 with a 20 ms budget is 29 ms, as in the timeout table: a
    // reply after 19 ms lands inside the wait for address 5, one after 40 ms only during a later
    // probe.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turnaround);
        Line() = TFakeLine();
        Line().baudRate = 19200;
        Line().parity = 2;
        Line().turnaroundMs = c.turnaround;
        TDetectOptions o;
        o.Candidates = {Setting(Baud19200, 2, 0)};
        o.Passes = {Range(1, 40)};
        o.Fast = true;
        o.TurnaroundMs = 20;
        const TDetectResult r = DetectLine(port, o);
        ASSERT_EQ(r.Devices.size(), c.found ? 1 : 0);
        if (c.found) {
            EXPECT_EQ(r.Devices[0].Address, 5);
            EXPECT_EQ(r.Devices[0].Late, c.late);
        }
        EXPECT_EQ(!r.Unconfirmed.isEmpty(), c.unconfirmed);
        port.Close();
    }
}

TEST_F(LineDetect, TheLastAddressOfAFastPassMayAnswerLateToo) {
    Line().baudRate = 19200;
    Line().parity = 2;
    Line().address = 9;
    Line().turnaroundMs = 35;
    TDetectOptions o;
    o.Candidates = {Setting(Baud19200, 2, 0)};
    // Address 9 is the last of the pass, so its reply after 35 ms has no next probe to arrive in,
    // and the device must still be reported, as Late.
    o.Passes = {Range(1, 9)};
    o.Fast = true;
    const TDetectResult r = DetectLine(port, o);
    ASSERT_EQ(r.Devices.size(), 1);
    EXPECT_EQ(r.Devices[0].Address, 9);
    EXPECT_TRUE(r.Devices[0].Late);
}

}  // namespace
