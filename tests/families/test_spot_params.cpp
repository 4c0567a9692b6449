// The infrared distance sensor's core: rate arithmetic, LED steps, teach and status tables,
// file keys, and the exact requests of receive, transmit, teach and the live reads against
// the simulated device through our own master.

#include "store/report.h"
#include "device/register_io.h"
#include "families/spot/spot_params.h"
#include "link/comport.h"
#include "sim/sim_ports.h"
#include "support/recording_reporter.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <tuple>

namespace {

// --- Tables -------------------------------------------------------------------------------

TEST(SpotRate, SliderPositionsGiveThePublishedRatesInBothLocales) {
    // Slider position p gives accumulation 4096 >> p, so positions 0 to 6 run from 4096 down to
    // 64, and the mapping also works backwards. The rate text has one decimal and "Hz", and the
    // frame text has "x", three decimals and "ms". Each halving of the accumulation doubles the
    // rate: 2.2, 4.4, 8.8 Hz.
    const struct {
        int position;
        int32_t accumulation;
        const char *de, *en, *frameDe, *frameEn;
    } cases[] = {
        {0, 4096, "2,2 Hz", "2.2 Hz", "x 454,285 ms", "x 454.285 ms"},
        {1, 2048, "4,4 Hz", "4.4 Hz", "x 227,142 ms", "x 227.142 ms"},
        {2, 1024, "8,8 Hz", "8.8 Hz", "x 113,571 ms", "x 113.571 ms"},
        {3, 512, "17,6 Hz", "17.6 Hz", "x 56,786 ms", "x 56.786 ms"},
        {4, 256, "35,2 Hz", "35.2 Hz", "x 28,393 ms", "x 28.393 ms"},
        {5, 128, "70,4 Hz", "70.4 Hz", "x 14,196 ms", "x 14.196 ms"},
        {6, 64, "140,9 Hz", "140.9 Hz", "x 7,098 ms", "x 7.098 ms"},
    };
    const QLocale de(QLocale::German, QLocale::Germany), en(QLocale::English, QLocale::UnitedStates);
    for (const auto& c : cases) {
        EXPECT_EQ(SPOTAccumulationOfPosition(c.position), c.accumulation);
        EXPECT_EQ(SPOTPositionOfAccumulation(c.accumulation), c.position);
        // Every row uses oversampling 8.
        const double rate = SPOTRate(c.accumulation, 8);
        EXPECT_EQ(SPOTRateText(rate, de), c.de);
        EXPECT_EQ(SPOTRateText(rate, en), c.en);
        EXPECT_EQ(SPOTFrameText(rate, de), c.frameDe);
        EXPECT_EQ(SPOTFrameText(rate, en), c.frameEn);
    }
    // A slow rate with thousands separators: oversampling 1 at position 6 is 1127 Hz.
    EXPECT_EQ(SPOTRateText(SPOTRate(64, 1), de), "1.127,0 Hz");
    EXPECT_EQ(SPOTRateText(SPOTRate(64, 1), en), "1,127.0 Hz");
}

TEST(SpotRate, DivisorsAndPositionsStayInRange) {
    // Out-of-range positions clamp to the nearest end: −1 gives 4096 and 9 gives 64. Any
    // accumulation that is not one of the seven table values maps back to position −1.
    EXPECT_EQ(SPOTAccumulationOfPosition(-1), 4096);
    EXPECT_EQ(SPOTAccumulationOfPosition(9), 64);
    for (int32_t odd : {0, -4096, 100, 8192, 32})
        EXPECT_EQ(SPOTPositionOfAccumulation(odd), -1) << odd;
    // A record that was never filled: no division by zero or by a negative value.
    for (auto [acc, os] : {std::pair{0, 0}, std::pair{-5, 8}, std::pair{4096, -1}}) {
        const double r = SPOTRate(acc, os);
        EXPECT_TRUE(std::isfinite(r) && r > 0) << acc << " " << os;
    }
    const QString eight = "8", two = " 2 ", text = "abc", zero = "0", minus = "-4";
    // With no caption the result is 8. Surrounding spaces are ignored, so " 2 " gives 2, and text,
    // zero or a negative number fall back to 1.
    EXPECT_EQ(SPOTOverSamplingOfCaption(nullptr), 8);
    EXPECT_EQ(SPOTOverSamplingOfCaption(&eight), 8);
    EXPECT_EQ(SPOTOverSamplingOfCaption(&two), 2);
    EXPECT_EQ(SPOTOverSamplingOfCaption(&text), 1);
    EXPECT_EQ(SPOTOverSamplingOfCaption(&zero), 1);
    EXPECT_EQ(SPOTOverSamplingOfCaption(&minus), 1);
}

// The six steps 10, 20, 35, 55, 75 and 100 are list entries 0 to 5. Any other power, such as 50,
// 0, −10 or 65535, selects the last entry, and indexes outside 0 to 5 give power 0.
TEST(SpotLed, PowerStepsAndTheirListEntries) {
    const std::pair<int32_t, int> cases[] = {{10, 0}, {20, 1}, {35, 2}, {55, 3},  {75, 4},
                                             {100, 5}, {50, 5}, {0, 5},  {-10, 5}, {65535, 5}};
    for (auto [power, index] : cases) EXPECT_EQ(SPOTLEDPowerIndex(power), index) << power;
    const int32_t powers[] = {10, 20, 35, 55, 75, 100};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(SPOTLEDPowerOfIndex(i), powers[i]);
    EXPECT_EQ(SPOTLEDPowerOfIndex(-1), 0);
    EXPECT_EQ(SPOTLEDPowerOfIndex(6), 0);
}

// Seven teach functions, each a row of button, page, command, result register, target field, edit
// field and report detail. The commands are the single bits 1 to 64, and the result registers are
// two apart from 250 to 266, skipping 254 and 260. Each button finds its own row; Button46 finds
// none.
TEST(SpotTeach, TableOfTheSevenFunctions) {
    using P = TSPOTParameters;
    const std::tuple<const char*, int, int, int, int32_t P::*, const char*, const char*> expected[] = {
        {"Button40", 14, 1, 250, &P::Q1_On, "Edit4", "Teach Q1 ON"},
        {"Button41", 14, 2, 252, &P::Q1_Off, "Edit5", "Teach Q1 OFF"},
        {"Button42", 14, 4, 256, &P::Q2_On, "Edit22", "Teach Q2 ON"},
        {"Button43", 14, 8, 258, &P::Q2_Off, "Edit23", "Teach Q2 OFF"},
        {"Button45", 16, 16, 262, &P::QA_Low, "Edit43", "Teach 4 mA"},
        {"Button44", 16, 32, 264, &P::QA_High, "Edit39", "Teach 20 mA"},
        {"Button47", 13, 64, 266, &P::QO_Offset, "Edit42", "Teach Offset"},
    };
    const auto& table = SPOTTeachTable();
    ASSERT_EQ(table.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        const TSPOTTeach& t = table[i];
        const auto& [button, page, command, reg, field, edit, detail] = expected[i];
        EXPECT_STREQ(t.button, button);
        EXPECT_EQ(t.page, page) << button;
        EXPECT_EQ(t.command, command) << button;
        EXPECT_EQ(t.reg, reg) << button;
        EXPECT_TRUE(t.field == field) << button;
        EXPECT_STREQ(t.edit, edit);
        EXPECT_STREQ(t.detail, detail);
        EXPECT_EQ(SPOTTeachOfButton(button), &t);
    }
    EXPECT_EQ(SPOTTeachOfButton("Button46"), nullptr);
}

// 0x0008 gives 28, 0x0010 gives 5 and 0x0020 gives 25, listed in that order when several are set.
// 30 appears only when no bit from 0x0008 to 0x0080 is set, since 0x0040 or 0x0080 alone gives no
// text at all.
TEST(SpotStatus, TextsOfTheStatusWord) {
    const std::pair<uint16_t, std::vector<int>> cases[] = {
        {0x0000, {30}},        {0x0003, {30}},         {0x0008, {28}},     {0x0010, {5}},
        {0x0023, {25}},        {0x0038, {28, 5, 25}},  {0x0040, {}},       {0x0080, {}},
        {0x0004, {30}},        {0xFFFF, {28, 5, 25}},
    };
    for (const auto& [status, texts] : cases) EXPECT_EQ(SPOTStatusTexts(status), texts) << std::hex << status;
}

// Bit 0x0008 turns any distance, read or not, into "> 40000 mm" with a chart value of 40 m.
// Otherwise the distance shows in mm and charts as mm / 1000, so 1500 charts as 1.5. Without a
// distance and without that bit, there is no chart value.
TEST(SpotStatus, DistanceTextAndChartValue) {
    struct Case {
        uint16_t status;
        bool have;
        int32_t distance;
        const char* text;
        bool appended;
        double metres;
    } cases[] = {
        {0x0000, true, 1500, "1500 mm", true, 1.5},
        {0x0000, true, 100000, "100000 mm", true, 100.0},
        {0x0000, true, -200, "-200 mm", true, -0.2},
        {0x0008, false, 0, "> 40000 mm", true, 40.0},
        {0x0008, true, 777, "> 40000 mm", true, 40.0},
        {0x0001, false, 0, "N.A.", false, 0},  // the read failed: nothing invented
    };
    for (const Case& c : cases) {
        TSPOTLive l;
        l.Status = c.status;
        l.HaveDistance = c.have;
        l.Distance = c.distance;
        EXPECT_EQ(SPOTDistanceText(l), c.text);
        double m = -1;
        EXPECT_EQ(SPOTChartValue(l, &m), c.appended) << c.text;
        if (c.appended) {
            EXPECT_DOUBLE_EQ(m, c.metres) << c.text;
        }
    }
}

// Nineteen keys in write order with their defaults. The last column is the inverse of forced: only
// OverSampling and LEDChangeDelay are forced, and every other key is read from the file.
TEST(SpotFile, KeysInWrittenOrderWithTheirDefaults) {
    using P = TSPOTParameters;
    const std::tuple<const char*, int32_t P::*, int32_t, bool> expected[] = {
        {"AccumulationExpo", &P::AccumulationExpo, 0, true},
        {"OverSampling", &P::OverSampling, 8, false},
        {"BaseSampleCount", &P::BaseSampleCount, 4, true},
        {"Smoothing", &P::Smoothing, 1, true},
        {"LEDChangeDelay", &P::LEDChangeDelay, 1, false},
        {"LEDPowerMode", &P::LEDPowerMode, 1, true},
        {"LEDPower", &P::LEDPower, 10, true},
        {"Q1_On", &P::Q1_On, 100, true},
        {"Q1_Off", &P::Q1_Off, 200, true},
        {"Q1_Hyst", &P::Q1_Hyst, 10, true},
        {"Q1_NONC", &P::Q1_NONC, 0, true},
        {"Q2_On", &P::Q2_On, 100, true},
        {"Q2_Off", &P::Q2_Off, 200, true},
        {"Q2_Hyst", &P::Q2_Hyst, 10, true},
        {"Q2_NONC", &P::Q2_NONC, 1, true},
        {"QA_KByte", &P::QA_KByte, 2, true},
        {"QA_High", &P::QA_High, 200, true},
        {"QA_Low", &P::QA_Low, 100, true},
        {"QO_Offset", &P::QO_Offset, 0, true},
    };
    const auto keys = SPOTFileKeys();
    ASSERT_EQ(keys.size(), std::size(expected));
    for (size_t i = 0; i < keys.size(); ++i) {
        const auto& [key, field, def, read] = expected[i];
        EXPECT_STREQ(keys[i].name, key);
        EXPECT_TRUE(keys[i].field == field) << key;
        EXPECT_EQ(keys[i].def, def) << key;
        EXPECT_EQ(!keys[i].forced, read) << key;
    }
    // A fresh record is all zero.
    const TSPOTParameters fresh;
    // Every field of a fresh record is zero, so the defaults exist only in the table.
    for (const TFileKey<TSPOTParameters>& k : keys) EXPECT_EQ(fresh.*k.field, 0) << k.name;
}

// --- Against the simulated device ---------------------------------------------------------

struct Request {
    // One logged request: function code, first register, register count and, for writes, the
    // values sent.
    int function, reg, count;
    std::vector<uint16_t> values;
    bool operator==(const Request& o) const {
        return function == o.function && reg == o.reg && count == o.count && values == o.values;
    }
};

// Lets gtest print a Request in a failure message, with the values in hex.
std::ostream& operator<<(std::ostream& os, const Request& r) {
    os << "fn" << r.function << " r" << r.reg << " n" << r.count;
    for (uint16_t v : r.values) os << " " << std::hex << v << std::dec;
    return os;
}

class SpotDevice : public ::testing::Test {
protected:
    // Runs once for the suite. HOME and XDG_CONFIG_HOME point into a temporary directory that the
    // static keeps for the whole run, and the simulator ports are registered before any test opens
    // one.
    static void SetUpTestSuite() {
        static QTemporaryDir home;
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
        RegisterSimulatorPorts();
    }
    // Each test gets a reset simulator and a new port on "SIM-SPOT" with module id 1 and error
    // repeat 1. TRegisterIO is built over the port only after the port is opened.
    void SetUp() override {
        ResetSimulatorPorts();
        fPort = std::make_unique<TCOMPort>();
        fPort->setObjectName(QStringLiteral("COMPort1"));
        fPort->fINI.clear();
        fPort->CurCOMPort = QStringLiteral("SIM-SPOT");
        fPort->SetModID(1);
        fPort->SetModErrorRepeat(1);
        fPort->OpenCOMPort();
        fIO = std::make_unique<TRegisterIO>(*fPort);
    }
    // The IO object goes before the port it was built over, and the simulator is reset last.
    void TearDown() override {
        fIO.reset();
        fPort.reset();
        ResetSimulatorPorts();
    }
    tsim::RtuSlave& Sim() { return *SimulatorForPort(QStringLiteral("SIM-SPOT")); }
    tsim::DeviceModel& Model() { return Sim().model(); }
    // If a rule fails to parse, the ASSERT returns from this helper only, with the parse error as
    // its message; the test itself goes on.
    void Fault(const char* text) {
        tsim::FaultRule rule;
        std::string error;
        ASSERT_TRUE(tsim::ParseFaultRule(text, &rule, &error)) << error;
        Sim().addFault(rule);
    }
    // Converts the simulator's log into Requests, so whole sequences compare with == and print
    // with <<.
    std::vector<Request> Log() {
        std::vector<Request> r;
        for (const tsim::RequestRecord& q : Sim().requestLog()) r.push_back({q.function, q.reg, q.count, q.values});
        return r;
    }

    std::unique_ptr<TCOMPort> fPort;
    std::unique_ptr<TRegisterIO> fIO;
    RecordingReporter fReporter;
};

// High word first: 80000 is 0x00013880, giving {0x0001, 0x3880}, and −5 gives {0xFFFF, 0xFFFB}.
std::vector<uint16_t> Words(int32_t v) { return {uint16_t(uint32_t(v) >> 16), uint16_t(uint32_t(v) & 0xFFFF)}; }

// Eighteen reads, all with function 3. Single registers use count 1, and the values at 250, 252,
// 256, 258, 262, 264 and 266 use count 2. Register 147 is read between 142 and 143, and register
// 22 comes last. Register 141 is not among them, though the transmit writes it.
TEST_F(SpotDevice, ReceiveReadsEveryRegisterOnceInOrder) {
    TSPOTParameters p;
    ASSERT_TRUE(SPOTReceive(*fIO, fReporter, p));
    EXPECT_TRUE(fReporter.codes.empty());
    const std::vector<Request> expected = {
        {3, 140, 1, {}}, {3, 142, 1, {}}, {3, 147, 1, {}}, {3, 143, 1, {}}, {3, 145, 1, {}}, {3, 146, 1, {}},
        {3, 250, 2, {}}, {3, 252, 2, {}}, {3, 254, 1, {}}, {3, 255, 1, {}}, {3, 256, 2, {}}, {3, 258, 2, {}},
        {3, 260, 1, {}}, {3, 261, 1, {}}, {3, 262, 2, {}}, {3, 264, 2, {}}, {3, 266, 2, {}}, {3, 22, 1, {}},
    };
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(p.AccumulationExpo, 512);
    EXPECT_EQ(p.OverSampling, 8);  // never read
    EXPECT_EQ(p.Q1_On, 100);
    EXPECT_EQ(p.Q2_NONC, 1);
    EXPECT_EQ(p.QA_KByte, 2);
}

// After a receive, negative and wide values are set and sent: −17 goes to 147 as 0xFFEF with
// function 6, while −1 and 80000 go as two-word writes with function 16. A second receive returns
// each one as the same signed value.
TEST_F(SpotDevice, SignedAndWideValuesBothWays) {
    TSPOTParameters p;
    ASSERT_TRUE(SPOTReceive(*fIO, fReporter, p));
    p.Smoothing = -17;
    p.Q1_On = -1;
    p.Q2_Off = 80000;
    p.QA_Low = -40000;
    Sim().clearLog();
    ASSERT_TRUE(SPOTTransmit(*fIO, fReporter, p));
    const std::vector<Request> log = Log();
    // Index 3 is the fourth write, register 147, in the transmit order the next test checks in
    // full; index 7 is 250 and index 12 is 258.
    EXPECT_EQ(log.at(3), (Request{6, 147, 1, {0xFFEF}}));
    EXPECT_EQ(log.at(7), (Request{16, 250, 2, {0xFFFF, 0xFFFF}}));  // -1 mm: one write of both words
    EXPECT_EQ(log.at(12), (Request{16, 258, 2, Words(80000)}));
    TSPOTParameters back;
    ASSERT_TRUE(SPOTReceive(*fIO, fReporter, back));
    EXPECT_EQ(back.Smoothing, -17);
    EXPECT_EQ(back.Q1_On, -1);
    EXPECT_EQ(back.Q2_Off, 80000);
    EXPECT_EQ(back.QA_Low, -40000);
    // Registers read unsigned stay unsigned.
    Model().setStoredValue(146, 65535);
    ASSERT_TRUE(SPOTReceive(*fIO, fReporter, back));
    EXPECT_EQ(back.LEDChangeDelay, 65535);
    EXPECT_TRUE(fReporter.codes.empty());
}

// Transmit order: single values with function 6 and two-word values with function 16. After the
// offset at 266 comes a write of its high word to 5614, then QA_KByte to 22, and the analog limits
// 262 and 264 last. Running offsets 0, 1234 and −5 makes 5614 receive 0 twice and 0xFFFF once.
TEST_F(SpotDevice, TransmitWritesTheDeviceOrderWithTheStagedKey) {
    for (int32_t offset : {0, 1234, -5}) {
        TSPOTParameters p;
        p.AccumulationExpo = 64;
        p.OverSampling = 8;
        p.BaseSampleCount = 15;
        p.Smoothing = 16;
        p.LEDPower = 55;
        p.LEDPowerMode = 0;
        p.LEDChangeDelay = 7;
        p.Q1_On = 300, p.Q1_Off = 400, p.Q1_Hyst = 5, p.Q1_NONC = 1;
        p.Q2_On = 500, p.Q2_Off = 600, p.Q2_Hyst = 6, p.Q2_NONC = 0;
        p.QA_KByte = 2, p.QA_Low = 30, p.QA_High = 400, p.QO_Offset = offset;
        Sim().clearLog();
        ASSERT_TRUE(SPOTTransmit(*fIO, fReporter, p));
        const std::vector<Request> expected = {
            {6, 140, 1, {64}},  {6, 141, 1, {8}},   {6, 142, 1, {15}},  {6, 147, 1, {16}},
            {6, 143, 1, {55}},  {6, 145, 1, {0}},   {6, 146, 1, {7}},   {16, 250, 2, Words(300)},
            {16, 252, 2, Words(400)}, {6, 254, 1, {5}}, {6, 255, 1, {1}}, {16, 256, 2, Words(500)},
            {16, 258, 2, Words(600)}, {6, 260, 1, {6}}, {6, 261, 1, {0}}, {16, 266, 2, Words(offset)},
            // The offset's high word, staged for this write and not left over from the last one.
            {6, 5614, 1, {uint16_t(offset < 0 ? 0xFFFF : 0)}},
            {6, 22, 1, {2}},    {16, 262, 2, Words(30)}, {16, 264, 2, Words(400)},
        };
        EXPECT_EQ(Log(), expected) << offset;
        // stored32 reads 266 back as the signed offset, −5 included.
        EXPECT_EQ(Model().stored32(266), offset);
        EXPECT_EQ(Model().storedValue(22), 2);
    }
    EXPECT_TRUE(fReporter.codes.empty());
}

// An exception answer on 5614 neither fails the transmit nor reports anything, and the later write
// to 264 still lands. A missing answer on 258 returns false with one code 32 and ends the transmit
// there. Register 260 keeps its earlier 10 instead of 77, and 264 keeps 321.
TEST_F(SpotDevice, OnlyTheKeyWriteMayFail) {
    TSPOTParameters p;
    ASSERT_TRUE(SPOTReceive(*fIO, fReporter, p));
    p.QA_High = 321;
    Fault("exception:2@r5614");
    Sim().clearLog();
    EXPECT_TRUE(SPOTTransmit(*fIO, fReporter, p));
    EXPECT_TRUE(fReporter.codes.empty());
    EXPECT_EQ(Model().stored32(264), 321) << "the transmit went on past register 5614";

    // Any other missing answer ends the transmit there.
    p.QA_High = 999;
    p.Q2_Hyst = 77;
    Fault("no-reply@r258");
    Sim().clearLog();
    EXPECT_FALSE(SPOTTransmit(*fIO, fReporter, p));
    EXPECT_EQ(fReporter.codes, std::vector<int>{32});
    EXPECT_EQ(Log().back().reg, 258);
    EXPECT_EQ(Model().storedValue(260), 10);
    EXPECT_EQ(Model().stored32(264), 321);
}

// Registers before the gap are filled: 142 gives 9, and the pair 250/251, holding 0 and 1234,
// gives Q1_On 1234 with the high word first. Register 254 holds 44 but comes after the gap.
TEST_F(SpotDevice, AReceiveStopsAtTheFirstMissingAnswer) {
    Model().setStoredValue(142, 9);
    Model().setStoredValue(250, 0);
    Model().setStoredValue(251, 1234);
    Model().setStoredValue(254, 44);
    Fault("no-reply@r252");
    TSPOTParameters p;
    p.Q1_Hyst = -1;
    EXPECT_FALSE(SPOTReceive(*fIO, fReporter, p));
    EXPECT_EQ(fReporter.codes, std::vector<int>{32});
    EXPECT_EQ(p.BaseSampleCount, 9);
    EXPECT_EQ(p.Q1_On, 1234);
    EXPECT_EQ(p.Q1_Hyst, -1) << "registers after the gap are not read";
    EXPECT_EQ(Log().back().reg, 252);

    // The very first register missing: nothing changes, not even the oversampling.
    Fault("no-reply@r140");
    TSPOTParameters q;
    EXPECT_FALSE(SPOTReceive(*fIO, fReporter, q));
    // OverSampling is 8 after a full receive but stays at the fresh record's 0 here, so it is set
    // only after the first read succeeds.
    EXPECT_EQ(q.OverSampling, 0);
}

// Each teach writes its command bit to 144 with function 6, then reads its two-word result
// register into its field. The process value is pinned one higher per row, 1001 to 1006, so each
// field's value shows which read landed where.
TEST_F(SpotDevice, TeachWritesTheCommandAndReadsTheLearnedValue) {
    int distance = 1000;
    for (const TSPOTTeach& t : SPOTTeachTable()) {
        if (t.command == 64) continue;  // the offset teach is below
        Model().pinProcessValue(++distance);
        TSPOTParameters p;
        Sim().clearLog();
        ASSERT_TRUE(SPOTTeach(*fIO, fReporter, p, t)) << t.button;
        EXPECT_EQ(Log(), (std::vector<Request>{{6, 144, 1, {t.command}}, {3, t.reg, 2, {}}})) << t.button;
        EXPECT_EQ(p.*t.field, distance) << t.button;
    }
    // The offset teach makes the current object the zero point: a negative value comes back.
    Model().pinProcessValue(1234);
    TSPOTParameters p;
    ASSERT_TRUE(SPOTTeach(*fIO, fReporter, p, *SPOTTeachOfButton("Button47")));
    EXPECT_EQ(p.QO_Offset, -1234);
    EXPECT_TRUE(fReporter.codes.empty());
}

// Q2 ON fails either at the command write to 144 or at 257, the second word of its two-word read
// at 256. Either way the teach returns false, reports one code 32 with the detail "Teach Q2 ON",
// and Q2_On keeps 4711. Codes and details are cleared each round so each case is checked on its
// own.
TEST_F(SpotDevice, ATeachWithoutAnswerReportsItsDetailAndKeepsTheField) {
    for (const char* fault : {"no-reply@r144", "no-reply@r257"}) {
        TSPOTParameters p;
        p.Q2_On = 4711;
        fReporter.codes.clear();
        fReporter.details.clear();
        Fault(fault);
        EXPECT_FALSE(SPOTTeach(*fIO, fReporter, p, *SPOTTeachOfButton("Button42"))) << fault;
        EXPECT_EQ(fReporter.codes, std::vector<int>{32});
        EXPECT_EQ(fReporter.details, QStringList{"Teach Q2 ON"});
        EXPECT_EQ(p.Q2_On, 4711);
    }
}

// The status word at 128 is always read first. Bit 0x0020 adds the one-word read at 4. With 0x0008
// clear, the two-word read at 10 and the word at 122 follow; 0x0008 alone reads only the status.
TEST_F(SpotDevice, LiveReadsFollowTheStatusWord) {
    Model().pinInternalTemperature(75);
    Model().pinProcessValue(1500);
    const struct {
        int status;
        std::vector<Request> reads;
    } cases[] = {
        {0x0000, {{3, 128, 1, {}}, {3, 10, 2, {}}, {3, 122, 1, {}}}},
        {0x0008, {{3, 128, 1, {}}}},
        {0x0028, {{3, 128, 1, {}}, {3, 4, 1, {}}}},
        {0x0023, {{3, 128, 1, {}}, {3, 4, 1, {}}, {3, 10, 2, {}}, {3, 122, 1, {}}}},
    };
    for (const auto& c : cases) {
        Model().overrideStatusWord(c.status);
        Sim().clearLog();
        TSPOTLive l;
        ASSERT_TRUE(SPOTReadLive(*fIO, fReporter, &l));
        EXPECT_EQ(Log(), c.reads) << c.status;
        EXPECT_EQ(l.Status, c.status);
        // Each Have flag follows the status bits, and a value is compared only when its flag is
        // set.
        EXPECT_EQ(l.HaveTemperature, (c.status & 0x20) != 0);
        if (l.HaveTemperature) {
            EXPECT_EQ(l.Temperature, 75);
        }
        EXPECT_EQ(l.HaveDistance, (c.status & 0x08) == 0);
        if (l.HaveDistance) {
            EXPECT_EQ(l.Distance, 1500);
        }
        EXPECT_EQ(l.HaveQuality, (c.status & 0x08) == 0);
    }
    // Far beyond the range and below zero, as 32-bit signed values.
    Model().overrideStatusWord(0x0001);
    for (int32_t d : {100000, -200}) {
        Model().pinProcessValue(d);
        TSPOTLive l;
        ASSERT_TRUE(SPOTReadLive(*fIO, fReporter, &l));
        EXPECT_EQ(l.Distance, d);
    }
    EXPECT_TRUE(fReporter.codes.empty());
}

// A failed value read adds code 32, but the call still returns true and goes on: without the reply
// at 10 the distance is missing, yet 122 is still read. The same l is reused, and the second call
// sets HaveTemperature false and HaveDistance true again, so each call rewrites the flags. Only a
// missing status word at 128 makes the call return false, and the reporter keeps collecting, three
// codes in all.
TEST_F(SpotDevice, LiveReadsGoOnAfterAFailedValueButNotWithoutStatus) {
    Model().overrideStatusWord(0x0020);
    Model().pinInternalTemperature(75);
    Fault("no-reply@r10");
    TSPOTLive l;
    ASSERT_TRUE(SPOTReadLive(*fIO, fReporter, &l));
    EXPECT_TRUE(l.HaveTemperature);
    EXPECT_FALSE(l.HaveDistance);
    EXPECT_TRUE(l.HaveQuality) << "the quality is still read";
    EXPECT_EQ(fReporter.codes, std::vector<int>{32});

    Fault("no-reply@r4");
    ASSERT_TRUE(SPOTReadLive(*fIO, fReporter, &l));
    EXPECT_FALSE(l.HaveTemperature);
    EXPECT_TRUE(l.HaveDistance);

    Fault("no-reply@r128");
    Sim().clearLog();
    EXPECT_FALSE(SPOTReadLive(*fIO, fReporter, &l));
    EXPECT_EQ(Log().size(), 1u) << "nothing is read after a missing status word";
    EXPECT_EQ(fReporter.codes, (std::vector<int>{32, 32, 32}));
}

}  // namespace
