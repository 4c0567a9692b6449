// The device models and the RTU slave, driven frame by frame with an explicit clock.

#include "sim_defaults.h"
#include "sim_test_util.h"

#include "sim/rtu_slave.h"
#include "sim/sim_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

using namespace simtest;
using tsim::DeviceConfig;
using tsim::Family;
using tsim::FaultKind;
using tsim::FaultRule;
using tsim::RtuSlave;

namespace {

// Sets only family, product code and address; every other field keeps DeviceConfig's defaults.
DeviceConfig Config(Family family, uint16_t code = 0, uint8_t address = 1)
{
    DeviceConfig c;
    c.family = family;
    c.productCode = code;
    c.address = address;
    return c;
}

}  // namespace

// --- Frames ---------------------------------------------------------------------------------

TEST(SimFrames, ReferenceFramesOfTheProtocol)
{
    // Frame appends the two CRC bytes to the bytes it is given. Hex prints bytes as upper-case
    // pairs separated by spaces.
    RtuSlave slave(Config(Family::OPT));
    Driver d(slave);
    // Reading register 8 of slave 1; the reply carries 0x0100.
    EXPECT_EQ(Hex(d.send(ReadRequest(1, 8, 1)).raw), "01 03 02 01 00 B9 D4");
    // Writing 2 into register 21 is echoed byte for byte.
    const auto write = Frame({0x01, 0x06, 0x00, 0x15, 0x00, 0x02});
    EXPECT_EQ(Hex(write), "01 06 00 15 00 02 19 CF");
    EXPECT_EQ(d.send(write).raw, write);
    // A register the device does not have: exception 2 of function 3.
    EXPECT_EQ(Hex(d.send(ReadRequest(1, 1000, 1)).raw), "01 83 02 C0 F1");
    // Function 16 is answered with start register and count.
    const auto e = d.send(WriteMultipleRequest(1, 210, {0, 9000}));
    // The reply repeats address, function, start 0x00D2 (210) and count 2, with its own CRC.
    EXPECT_EQ(Hex(e.raw), Hex(Frame({0x01, 0x10, 0x00, 0xD2, 0x00, 0x02})));
    // The words {0, 9000} go high word first, so registers 210..211 read as 9000.
    EXPECT_EQ(d.read32(210), 9000);
    // Function 4 reads the same registers as function 3.
    EXPECT_EQ(d.send(ReadRequest(1, 8, 1, 4)).registers(), std::vector<uint16_t>{0x0100});
}

TEST(SimFrames, ExceptionsForUnknownRegistersFunctionsAndValues)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> request;
        uint8_t exception;
    };
    // Exception 1 means an unsupported function or MEI type. Exception 2 means a register the
    // device lacks or may not write. Exception 3 means a bad count, byte count, value or read
    // code.
    const Case cases[] = {
        {"unknown register", ReadRequest(1, 1000, 1), 2},
        {"unknown input register", ReadRequest(1, 1000, 1, 4), 2},
        {"range running into a gap", ReadRequest(1, 129, 2), 2},
        {"count 0", ReadRequest(1, 8, 0), 3},
        {"count 126", ReadRequest(1, 0, 126), 3},
        {"read coils", Frame({1, 1, 0, 0, 0, 1}), 1},
        {"write coil", Frame({1, 5, 0, 0, 0xFF, 0}), 1},
        {"report slave id", Frame({1, 17}), 1},
        {"set product id", Frame({1, 110, 0, 1, 'X'}), 1},
        {"write read-only product code", WriteRequest(1, 8, 5), 2},
        {"write unknown register", WriteRequest(1, 1000, 5), 2},
        {"write multiple into unknown", WriteMultipleRequest(1, 999, {1, 2}), 2},
        {"byte count not 2n", Frame({1, 16, 0, 112, 0, 2, 3, 0, 1, 0, 2}), 3},
        {"address 0", WriteRequest(1, 3, 0), 3},
        {"address 256", WriteRequest(1, 3, 256), 3},
        {"MEI type 13", Frame({1, 43, 13, 1, 0}), 1},
        {"read device id code 5", DeviceIdRequest(1, 0, 5), 3},
        {"individual access to an unknown object", DeviceIdRequest(1, 99, 4), 2},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh slave, so an earlier case's changes cannot hide a refused
        // request.
        RtuSlave slave(Config(Family::OPT));
        Driver d(slave);
        const Exchange e = d.send(c.request);
        ASSERT_TRUE(e.isException()) << c.what << ": " << Hex(e.raw);
        EXPECT_TRUE(e.crcOk()) << c.what;
        EXPECT_EQ(e.raw[0], 1) << c.what;
        // An exception reply sets the top bit of the request's function: 3 becomes 0x83.
        EXPECT_EQ(e.raw[1], c.request[1] | 0x80) << c.what;
        EXPECT_EQ(e.exceptionCode(), c.exception) << c.what;
        // Nothing was changed by a refused request.
        EXPECT_EQ(d.read1(8), 0x0100) << c.what;
        EXPECT_EQ(slave.address(), 1) << c.what;
        ASSERT_EQ(slave.requestLog().size(), 2u) << c.what;
        EXPECT_EQ(slave.requestLog()[0].outcome, tsim::Outcome::Exception) << c.what;
        EXPECT_EQ(slave.requestLog()[0].exception, c.exception) << c.what;
    }
}

TEST(SimFrames, FramesForOthersOrDamagedAreIgnoredAndBroadcastsAreSilent)
{
    RtuSlave slave(Config(Family::OPT, 0, 7));
    Driver d(slave);
    // Flipping the lowest bit of the last CRC byte damages the frame.
    auto bad = ReadRequest(7, 8, 1);
    bad.back() ^= 1;
    EXPECT_FALSE(d.send(bad).answered());
    EXPECT_FALSE(d.send(ReadRequest(8, 8, 1)).answered());
    // Address 1 belongs to another device here, since this slave listens on 7.
    EXPECT_FALSE(d.send(ReadRequest(1, 8, 1)).answered());
    // Frames for other devices are seen on the bus and logged; damaged ones are not.
    const auto others = slave.requestLog();
    ASSERT_EQ(others.size(), 2u);
    EXPECT_EQ(others[0].address, 8);
    EXPECT_EQ(others[1].address, 1);
    EXPECT_EQ(others[0].outcome, tsim::Outcome::OtherAddress);
    EXPECT_EQ(others[1].outcome, tsim::Outcome::OtherAddress);
    slave.clearLog();

    // A broadcast write is carried out but never answered; a broadcast read does nothing.
    EXPECT_FALSE(d.send(WriteRequest(0, 112, 9)).answered());
    EXPECT_FALSE(d.send(ReadRequest(0, 8, 1)).answered());
    // The broadcast write reached the model: register 112 now holds 9.
    EXPECT_EQ(d.read1(112), 9);
    const auto log = slave.requestLog();
    // Two broadcast entries plus the read of register 112.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].outcome, tsim::Outcome::Broadcast);
    EXPECT_EQ(log[1].outcome, tsim::Outcome::Broadcast);
}

// --- Defaults and identification ------------------------------------------------------------


TEST(SimDefaults, ParameterRegistersHoldTheFileDefaults)
{
    for (Family f : {Family::OPT, Family::COIL, Family::PYR, Family::SPOT}) {
        RtuSlave slave(Config(f));
        Driver d(slave);
        std::set<uint16_t> listed;
        for (const Default& def : kDefaults) {
            if (def.family != f)
                continue;
            listed.insert(def.reg);
            // A wide default covers reg and reg + 1. Both are listed so its second half is not
            // flagged below.
            if (def.wide) {
                listed.insert(static_cast<uint16_t>(def.reg + 1));
                EXPECT_EQ(d.read32(def.reg), def.value) << tsim::FamilyName(f) << " register " << def.reg;
            } else {
                EXPECT_EQ(d.read1(def.reg), def.value) << tsim::FamilyName(f) << " register " << def.reg;
            }
        }
        // No parameter register without a stated default.
        for (uint16_t reg : slave.model().parameterRegisters())
            EXPECT_TRUE(listed.count(reg)) << tsim::FamilyName(f) << " has unlisted parameter " << reg;
    }
}

TEST(SimDefaults, SignedAndWideValuesRoundTrip)
{
    RtuSlave slave(Config(Family::SPOT));
    Driver d(slave);
    // Smoothing -17 travels as 0xFFEF; a distance of -1 mm as two words 0xFFFF.
    EXPECT_EQ(d.write(147, 0xFFEF), 0);
    EXPECT_EQ(d.read1(147), 0xFFEF);
    // Two words of 0xFFFF, high first, make the 32-bit value -1.
    EXPECT_FALSE(d.send(WriteMultipleRequest(1, 250, {0xFFFF, 0xFFFF})).isException());
    EXPECT_EQ(d.read(250, 2), (std::vector<uint16_t>{0xFFFF, 0xFFFF}));
    EXPECT_EQ(d.read32(250), -1);
}

TEST(SimIdentification, RegistersZeroToNine)
{
    struct Case {
        Family family;
        uint16_t code;
        int temperatureOffset;
    };
    // The opt family reports its internal temperature 10 above the pinned 31; the other families
    // report it unchanged.
    for (const Case c : {Case{Family::OPT, 0x0100, 10}, Case{Family::COIL, 0x0401, 0}, Case{Family::PYR, 0x0509, 0},
                         Case{Family::SPOT, 0x0101, 0}}) {
        RtuSlave slave(Config(c.family, c.code));
        slave.model().pinInternalTemperature(31);
        Driver d(slave);
        // One block read of all ten; the command register 7 reads as 0.
        const auto regs = d.read(0, 10);
        ASSERT_EQ(regs.size(), 10u);
        EXPECT_EQ(regs[7], 0);
        EXPECT_EQ(regs[8], c.code);
        EXPECT_EQ(d.read1(0), 2);
        EXPECT_EQ(d.read1(1), 14);
        // Only checked to be positive.
        EXPECT_GT(d.read1(2), 0);
        EXPECT_EQ(d.read1(3), 1);
        // Registers 4, 5 and 6 all follow the pinned temperature while it stays fixed.
        EXPECT_EQ(d.read1(4), 31 + c.temperatureOffset);
        EXPECT_EQ(d.read1(5), 31 + c.temperatureOffset);
        EXPECT_EQ(d.read1(6), 31 + c.temperatureOffset);
        EXPECT_EQ(d.read1(8), c.code);
        EXPECT_EQ(d.read1(9), 20);
    }
}

TEST(SimIdentification, ObjectsAsTheProgramAsksForThem)
{
    struct Case {
        Family family;
        uint16_t code;
        const char* name;
        const char* article;
        const char* range;
    };
    // The strings with "\xB0" are split before "C" because a hex escape would otherwise take the C
    // as one more hex digit.
    const Case cases[] = {
        {Family::OPT, 0x0100, "OPT-L 1500", "100100", "100...1500 mm"},
        {Family::SPOT, 0x0101, "SPOT-IR 400", "100101", "30...400 mm"},
        {Family::COIL, 0x0401, "COIL-U 8", "100401", "0...8 mm"},
        {Family::COIL, 0x0403, "COIL-I 8", "100403", "0...8 mm"},
        {Family::PYR, 0x0501, "PYR-01", "100501", "250...900 \xB0" "C"},
        {Family::PYR, 0x0505, "PYR-05", "100505", "400...1200 \xB0" "C"},
        {Family::PYR, 0x0509, "PYR-09", "100509", "100...600 \xB0" "C"},
        {Family::PYR, 0x050A, "PYR-10", "10050A", "250...600 \xB0" "C"},
        {Family::PYR, 0x050B, "PYR-11", "10050B", "250...900 \xB0" "C"},
    };
    for (const Case& c : cases) {
        RtuSlave slave(Config(c.family, c.code));
        Driver d(slave);
        // Object 0 must hold "Tessaro", 4 the product name, 1 the article number and 128 the
        // range. Each is asked for as the first object of a read code 1 request.
        const std::pair<uint8_t, std::string> asked[] = {{0, "Tessaro"}, {4, c.name}, {1, c.article}, {128, c.range}};
        for (const auto& a : asked) {
            const Exchange e = d.send(DeviceIdRequest(1, a.first, 1));
            ASSERT_TRUE(e.crcOk()) << c.name;
            // 12 bytes are the ten header bytes up to the first object's length, plus the CRC.
            ASSERT_GE(e.raw.size(), 12u);
            // Standard layout: function, MEI 14, code, conformity, more follows, next id,
            // object count, then id, length and text of each object.
            EXPECT_EQ(e.raw[1], 43);
            EXPECT_EQ(e.raw[2], 14);
            EXPECT_EQ(e.raw[3], 1);
            // raw[8] is the first object's id, which must be the one asked for.
            EXPECT_EQ(e.raw[8], a.first) << c.name;
            // raw[7] is the object count.
            EXPECT_GE(e.raw[7], 1);
            EXPECT_EQ(e.firstObject(), a.second) << c.name << " object " << int(a.first);
        }
        EXPECT_EQ(d.read1(8), c.code);
    }
}

TEST(SimIdentification, StandardStreamsAndIndividualAccess)
{
    RtuSlave slave(Config(Family::OPT));
    Driver d(slave);
    // Walks the objects from index 8. Each object is an id, a length and that many bytes, so p
    // advances by 2 + length.
    auto ids = [](const Exchange& e) {
        std::vector<int> out;
        size_t p = 9 - 1;
        for (int k = 0; k < e.raw[7]; ++k) {
            out.push_back(e.raw[p]);
            p += 2 + e.raw[p + 1];
        }
        EXPECT_EQ(p + 2, e.raw.size()) << "objects fill the frame up to the CRC";
        return out;
    };
    // Read code 1 gives objects from the one asked for up to 2. Code 2 adds object 4, code 3 adds
    // object 128, and code 4 returns just the one object asked for.
    EXPECT_EQ(ids(d.send(DeviceIdRequest(1, 0, 1))), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(ids(d.send(DeviceIdRequest(1, 1, 1))), (std::vector<int>{1, 2}));
    EXPECT_EQ(ids(d.send(DeviceIdRequest(1, 0, 2))), (std::vector<int>{0, 1, 2, 4}));
    EXPECT_EQ(ids(d.send(DeviceIdRequest(1, 0, 3))), (std::vector<int>{0, 1, 2, 4, 128}));
    EXPECT_EQ(ids(d.send(DeviceIdRequest(1, 128, 4))), (std::vector<int>{128}));
    // An object the device does not have restarts the stream at object 0.
    EXPECT_EQ(ids(d.send(DeviceIdRequest(1, 50, 2))), (std::vector<int>{0, 1, 2, 4}));
    const Exchange e = d.send(DeviceIdRequest(1, 0, 3));
    EXPECT_EQ(e.raw[4], 0x83) << "conformity: all categories, individual access";
    EXPECT_EQ(e.raw[5], 0x00) << "no more follows";
    EXPECT_EQ(e.raw[6], 0x00);
}

// --- Commands -------------------------------------------------------------------------------

TEST(SimCommands, AddressChangeAnswersFromTheOldAddress)
{
    RtuSlave slave(Config(Family::COIL));
    Driver d(slave);
    // The address change is echoed from address 1; after it, the slave answers only at 17.
    const Exchange e = d.send(WriteRequest(1, 3, 17));
    EXPECT_EQ(e.raw, WriteRequest(1, 3, 17)) << "echo under the old address";
    EXPECT_FALSE(d.send(ReadRequest(1, 8, 1)).answered());
    // With no product code in the config, the coil model reports 0x0403.
    EXPECT_EQ(d.send(ReadRequest(17, 8, 1)).registers(), std::vector<uint16_t>{0x0403});
    EXPECT_EQ(d.send(ReadRequest(17, 3, 1)).registers(), std::vector<uint16_t>{17});
    // The address survives a factory default.
    d.send(WriteRequest(17, 7, 0xAA55));
    EXPECT_EQ(slave.address(), 17);
}

TEST(SimCommands, FactoryDefaultRestoresParameters)
{
    struct Case {
        Family family;
        uint16_t reg;
        int restartMs;  // silence after the command
    };
    // Only the opt family goes silent after the command, for 2000 ms.
    for (const Case c : {Case{Family::OPT, 112, 2000}, Case{Family::COIL, 25, 0}, Case{Family::PYR, 23, 0},
                         Case{Family::SPOT, 143, 0}}) {
        RtuSlave slave(Config(c.family));
        Driver d(slave);
        const int def = d.read1(c.reg);
        // Each case moves one parameter off its default before the command.
        ASSERT_EQ(d.write(c.reg, static_cast<uint16_t>(def + 1)), 0);
        ASSERT_EQ(d.write(7, 0x1234), 0);  // any other value does nothing
        EXPECT_EQ(d.read1(c.reg), def + 1);
        ASSERT_EQ(d.write(7, 0xAA55), 0) << "the command itself is answered";
        // Trace for 2000 ms: silent at 100 ms and at 1900 ms, answering again at 2100 ms.
        if (c.restartMs) {
            d.advance(100);
            EXPECT_EQ(d.read1(8), -1) << "restarting";
            d.advance(c.restartMs - 200);
            EXPECT_EQ(d.read1(8), -1) << "still restarting";
            d.advance(200);
        }
        EXPECT_EQ(d.read1(c.reg), def) << tsim::FamilyName(c.family);
        // One count only: the 0x1234 write did not trigger a factory default.
        EXPECT_EQ(slave.model().factoryDefaultCount(), 1);
    }
}

TEST(SimCommands, RestartPauseIsConfigurable)
{
    // code is the value register 8 must read once the pause is over.
    for (const auto& [family, code] : {std::pair{Family::OPT, 0x0100}, std::pair{Family::SPOT, 0x0101}}) {
        DeviceConfig cfg = Config(family);
        // 500 ms replaces the family's restart pause: silent at 400 ms, answering at 600 ms.
        cfg.restartMs = 500;
        RtuSlave slave(cfg);
        Driver d(slave);
        ASSERT_EQ(d.write(121, 0), 0) << tsim::FamilyName(family);
        EXPECT_EQ(slave.model().restartCount(), 1);
        d.advance(400);
        EXPECT_EQ(d.read1(8), -1);
        d.advance(200);
        EXPECT_EQ(d.read1(8), code);
        // log[0] is the restart write, log[1] the read during the pause and log[2] the read after
        // it.
        const auto log = slave.requestLog();
        EXPECT_EQ(log[1].outcome, tsim::Outcome::Silent);
        EXPECT_EQ(log[2].outcome, tsim::Outcome::Answered);
    }
}

TEST(SimCommands, OptMeasurementStartAndStop)
{
    RtuSlave slave(Config(Family::OPT));
    Driver d(slave);
    // External trigger mode without a start: the last measurement stays.
    const int32_t before = d.read32(10);
    // Without a start command, the distance stays frozen over 3000 ms of simulated time.
    d.advance(3000);
    EXPECT_EQ(d.read32(10), before);
    // Registers 118, 119 and 120 each start measuring, and measuringCommand records which one did;
    // 129 stops it.
    for (uint16_t reg : {118, 119, 120}) {
        ASSERT_EQ(d.write(reg, 0), 0);
        EXPECT_TRUE(slave.model().measuring());
        EXPECT_EQ(slave.model().measuringCommand(), reg);
        const int32_t a = d.read32(10);
        d.advance(3000);
        EXPECT_NE(d.read32(10), a) << "the distance moves while measuring";
        ASSERT_EQ(d.write(129, 0), 0);
        EXPECT_FALSE(slave.model().measuring());
    }
    // A continuous mode measures without a start command.
    ASSERT_EQ(d.write(127, 5), 0);
    const int32_t a = d.read32(10);
    d.advance(3000);
    EXPECT_NE(d.read32(10), a);
}

TEST(SimCommands, BootLoaderNeedsItsKeyRightBefore)
{
    DeviceConfig cfg = Config(Family::SPOT);
    cfg.bootLoaderMs = 1000;
    RtuSlave slave(cfg);
    Driver d(slave);
    // 21 = 2 on its own, a write between key and command, or the wrong key 77 all leave
    // bootLoaderCount at 0. Only 5614 = 5614 written immediately before 21 = 2 starts the boot
    // loader.
    EXPECT_EQ(d.write(21, 2), 0);
    EXPECT_EQ(slave.model().bootLoaderCount(), 0) << "without the key";
    EXPECT_EQ(d.write(5614, 5614), 0);
    EXPECT_EQ(d.write(143, 20), 0);
    EXPECT_EQ(d.write(21, 2), 0);
    EXPECT_EQ(slave.model().bootLoaderCount(), 0) << "another write came between";
    EXPECT_EQ(d.write(5614, 77), 0);
    EXPECT_EQ(d.write(21, 2), 0);
    EXPECT_EQ(slave.model().bootLoaderCount(), 0) << "wrong key";
    EXPECT_EQ(d.write(5614, 5614), 0);
    EXPECT_EQ(d.write(21, 2), 0) << "the command is answered";
    EXPECT_EQ(slave.model().bootLoaderCount(), 1);
    EXPECT_EQ(d.read1(8), -1) << "then the boot loader does not speak Modbus";
    // 1100 ms is past the 1000 ms boot loader time set above.
    d.advance(1100);
    EXPECT_EQ(d.read1(8), 0x0101);
}

TEST(SimCommands, CoilTeachPositionAndRangeLimitation)
{
    RtuSlave slave(Config(Family::COIL, 0x0402));
    Driver d(slave);
    // Register 11 reads the pinned position directly.
    slave.model().pinProcessValue(4321);
    EXPECT_EQ(d.read1(11), 4321);
    // 411 = 100 teaches the upper end into register 410, and 411 = 0 the lower end into register
    // 400; 50 is refused.
    ASSERT_EQ(d.write(411, 100), 0);
    slave.model().pinProcessValue(1000);
    ASSERT_EQ(d.write(411, 0), 0);
    // Upper end where the target stood, lower end likewise, the points between evenly spread.
    EXPECT_EQ(d.read1(410), 4321);
    EXPECT_EQ(d.read1(400), 1000);
    // In integer math point 5 is 1000 + 3321 * 5 / 10 = 1000 + 1660 = 2660.
    EXPECT_EQ(d.read1(405), 1000 + (4321 - 1000) * 5 / 10);
    EXPECT_EQ(d.write(411, 50), 3);

    // Output through the linearisation and the range test.
    for (uint16_t k = 0; k <= 10; ++k)
        ASSERT_EQ(d.write(static_cast<uint16_t>(400 + k), static_cast<uint16_t>(1000 + 800 * k)), 0);
    ASSERT_EQ(d.write(24, 1), 0);
    struct Case {
        double position;
        bool frc;
        int frcValue;
        int16_t output;
    };
    // Inside 1000..9000 the output runs 0..10000: 1400 gives (1400 - 1000) * 10000 / 8000 = 500.
    // At 500 the output is 0 unless register 27 is 1. Then register 28 = 1 gives 10500, as it does
    // at 9500, and 0 gives -100.
    const Case cases[] = {
        {5000, false, 1, 5000}, {1000, false, 1, 0},   {9000, false, 1, 10000}, {1400, false, 1, 500},
        {500, false, 1, 0},     {500, true, 1, 10500}, {500, true, 0, -100},    {9500, true, 1, 10500},
    };
    for (const Case& c : cases) {
        slave.model().pinProcessValue(c.position);
        ASSERT_EQ(d.write(27, c.frc ? 1 : 0), 0);
        ASSERT_EQ(d.write(28, static_cast<uint16_t>(c.frcValue)), 0);
        // Register 12 is read as int16_t so -100 compares as a negative number.
        EXPECT_EQ(static_cast<int16_t>(d.read1(12)), c.output) << "position " << c.position;
    }
    // Without the customer linearisation the output is the position itself.
    ASSERT_EQ(d.write(24, 0), 0);
    ASSERT_EQ(d.write(27, 0), 0);
    slave.model().pinProcessValue(2500);
    EXPECT_EQ(d.read1(12), 2500);
}

TEST(SimCommands, PyrTeachLearnsSwitchPoints)
{
    // Range 250...900: steps 900, 800, 700, 600, 550, 500, 450, 400, 350, 300, 250 for codes 12 to 2.
    struct Case {
        uint16_t command;  // 500 teach Q1, 510 teach Q2
        double temperature;
        uint16_t level;  // margin below the temperature: 10, 25, 50 degrees
        int code;        // -1: the teach fails
    };
    // Worked cases: 560 - 10 = 550 is a step, code 8. 520 - 25 = 495 counts as 500, code 7. 530 -
    // 10 = 520 is no step, so the learned value, code 1. 200 - 10 = 190 and 255 - 50 = 205 lie
    // below 250 and fail.
    const Case cases[] = {
        {500, 560, 0, 8},   // 550 is a step
        {500, 520, 1, 7},   // 495 is within 10 degrees of 500
        {510, 500, 2, 6},   // 450
        {500, 530, 0, 1},   // 520 is no step: learned value
        {510, 950, 1, 1},   // 925 above the top step
        {500, 200, 0, -1},  // nothing hot in view
        {510, 255, 2, -1},
    };
    for (const Case& c : cases) {
        RtuSlave slave(Config(Family::PYR, 0x0503));
        Driver d(slave);
        // Q1's result is register 501, with fail bit 0x10 in register 540; Q2's is register 511,
        // with fail bit 0x100.
        const uint16_t result = c.command == 500 ? 501 : 511;
        const uint16_t failBit = c.command == 500 ? 0x10 : 0x100;
        // Seeded with 5, so a failed teach is seen to leave the result untouched.
        ASSERT_EQ(d.write(result, 5), 0);
        slave.model().pinProcessValue(c.temperature);
        ASSERT_EQ(d.write(c.command, c.level), 0);
        if (c.code < 0) {
            EXPECT_EQ(d.read1(result), 5) << c.temperature;
            EXPECT_EQ(d.read1(540) & failBit, failBit) << c.temperature;
            // A successful teach clears the failure.
            slave.model().pinProcessValue(600);
            ASSERT_EQ(d.write(c.command, 0), 0);
            EXPECT_EQ(d.read1(540) & failBit, 0);
        } else {
            EXPECT_EQ(d.read1(result), c.code) << c.temperature;
            // Neither fail bit may be set after a successful teach.
            EXPECT_EQ(d.read1(540) & 0x110, 0) << c.temperature;
        }
    }
}

// The contacts follow the temperature through the thresholds. With "Antivalent" Q2 uses
// Q1's threshold and shows the opposite contact (its type is the opposite of Q1's);
// without it Q2 has its own threshold.
TEST(SimCommands, PyrOutputsFollowTheTemperature)
{
    // Antivalent: 550 is past Q1's 500, so Q1 opens and Q2 closes (0x2). Not antivalent: 550 lies
    // between 500 and 600, so both are open (0x0), and 900 passes Q2's 600 (0x2).
    const struct {
        int antivalent;
        int temperature;
        int bits;  // bit 0 Q1 closed, bit 1 Q2 closed
    } cases[] = {
        // Q1 normally closed, switches at 500 degrees; Q2 normally open.
        {1, 200, 0x1}, {1, 450, 0x1}, {1, 550, 0x2}, {1, 900, 0x2}, {1, 300, 0x1},
        // Q2 on its own threshold of 600 degrees.
        {0, 200, 0x1}, {0, 550, 0x0}, {0, 900, 0x2}, {0, 550, 0x0}, {0, 200, 0x1},
    };
    RtuSlave slave(Config(Family::PYR));
    Driver d(slave);
    ASSERT_EQ(d.write(501, 7), 0);  // 500 degrees
    ASSERT_EQ(d.write(511, 9), 0);  // 600 degrees
    // 503 = 0 and 513 = 1 give the contact types the case comments state: Q1 normally closed, Q2
    // normally open.
    ASSERT_EQ(d.write(503, 0), 0);
    ASSERT_EQ(d.write(513, 1), 0);
    ASSERT_EQ(d.write(531, 1), 0);  // switch-off delays of 1 ms
    ASSERT_EQ(d.write(532, 1), 0);
    for (const auto& c : cases) {
        // Register 22 switches antivalent mode for each case.
        ASSERT_EQ(d.write(22, uint16_t(c.antivalent)), 0);
        slave.model().pinProcessValue(c.temperature);
        // 50 ms exceeds the 1 ms switch-off delays, so the contacts have settled.
        d.advance(50);
        EXPECT_EQ(d.read1(540) & 3, c.bits) << "antivalent " << c.antivalent << ", " << c.temperature;
    }
}

TEST(SimCommands, PyrFunctionCheckDrivesBothOutputs)
{
    RtuSlave slave(Config(Family::PYR));
    Driver d(slave);
    slave.model().pinProcessValue(100);  // cold: nothing switched
    ASSERT_EQ(d.write(503, 1), 0);      // normally open contacts
    ASSERT_EQ(d.write(513, 1), 0);
    ASSERT_EQ(d.write(22, 0), 0);
    ASSERT_EQ(d.write(531, 1), 0);      // switch-off delays of 1 ms
    ASSERT_EQ(d.write(532, 1), 0);
    d.advance(50);
    EXPECT_EQ(d.read1(540) & 3, 0);
    // Mode 4 closes both contacts at once, with no clock advance needed.
    ASSERT_EQ(d.write(23, 4), 0);
    EXPECT_EQ(d.read1(540) & 3, 3);
    EXPECT_EQ(d.read1(23), 4) << "the mode reads back as 4 until it is written again";
    ASSERT_EQ(d.write(23, 0), 0);
    d.advance(50);
    EXPECT_EQ(d.read1(540) & 3, 0);
    // 5 is refused with exception 3.
    EXPECT_EQ(d.write(23, 5), 3);
}

TEST(SimCommands, SpotTeachStoresTheDistanceInItsResultRegisters)
{
    // Pairs of a teach bit and the first register of its 32-bit result.
    const std::pair<uint16_t, uint16_t> commands[] = {{1, 250}, {2, 252}, {4, 256}, {8, 258}, {16, 262}, {32, 264}};
    RtuSlave slave(Config(Family::SPOT));
    Driver d(slave);
    int distance = 1000;
    for (const auto& c : commands) {
        // Each teach pins a new distance, 1001 to 1006, so each result register is checked against
        // its own value.
        slave.model().pinProcessValue(++distance);
        ASSERT_EQ(d.write(144, c.first), 0);
        EXPECT_EQ(d.read32(c.second), distance) << "command " << c.first;
    }
    // The offset teach makes the current object the zero point.
    slave.model().pinProcessValue(1234);
    // 64 is the offset teach: register 266 gets -1234 and the distance reads 0. At 1300 the
    // distance then reads 1300 - 1234 = 66.
    ASSERT_EQ(d.write(144, 64), 0);
    EXPECT_EQ(d.read32(266), -1234);
    EXPECT_EQ(d.read32(10), 0);
    slave.model().pinProcessValue(1300);
    EXPECT_EQ(d.read32(10), 66);
    // 0 selects no teach and 3 selects two at once; 0, 3 and 128 are all refused with exception 3.
    for (uint16_t bad : {0, 3, 128})
        EXPECT_EQ(d.write(144, bad), 3) << bad;
}

// --- Live values ------------------------------------------------------------------------------

TEST(SimLive, ValuesMoveOverTime)
{
    struct Case {
        Family family;
        uint16_t reg;
        uint16_t count;
    };
    // Each case reads the same registers 20 times, 1500 ms apart, and needs at least 10 different
    // answers.
    for (const Case c : {Case{Family::OPT, 10, 2}, Case{Family::COIL, 11, 1}, Case{Family::COIL, 12, 1},
                         Case{Family::PYR, 10, 1}, Case{Family::SPOT, 10, 2}, Case{Family::SPOT, 122, 1},
                         Case{Family::OPT, 122, 1}}) {
        RtuSlave slave(Config(c.family));
        Driver d(slave);
        // The opt device only measures after a start command (see OptMeasurementStartAndStop).
        if (c.family == Family::OPT)
            d.write(119, 0);
        std::set<std::vector<uint16_t>> seen;
        for (int i = 0; i < 20; ++i) {
            seen.insert(d.read(c.reg, c.count));
            d.advance(1500);
        }
        EXPECT_GE(seen.size(), 10u) << tsim::FamilyName(c.family) << " register " << c.reg;
    }
    // The internal temperature stays plausible while it drifts.
    RtuSlave slave(Config(Family::COIL));
    Driver d(slave);
    // Ten reads one simulated minute apart. Register 6 never exceeds register 4, and register 5
    // never falls below it.
    for (int i = 0; i < 10; ++i) {
        const int t = static_cast<int16_t>(d.read1(4));
        EXPECT_GE(t, 20);
        EXPECT_LE(t, 40);
        EXPECT_LE(static_cast<int16_t>(d.read1(6)), t);
        EXPECT_GE(static_cast<int16_t>(d.read1(5)), t);
        d.advance(60000);
    }
}

TEST(SimLive, OptOutputsFollowTheSwitchingWindows)
{
    // Defaults: Q1 switches between 1000 and 1100 mm, Q2 1060..1160, Q3 1120..1220, each
    // with 20 mm hysteresis, i.e. outer windows 990..1110, 1050..1170, 1110..1230 (0.1 mm).
    RtuSlave slave(Config(Family::OPT));
    Driver d(slave);
    ASSERT_EQ(d.write(119, 0), 0);
    struct Step {
        double distance;
        int bits;
    };
    // Distances are in 0.1 mm. 10800 is inside Q1 and Q2 (3), and 11500 inside Q2 and Q3 (6).
    // 12250 is past Q2's outer 11700 but inside Q3's 12300 (4). Coming back from 12400 to 11150,
    // only Q2 is on (2).
    const Step steps[] = {
        {9000, 0}, {10500, 1}, {10800, 3},
        {11050, 3},  // Q1 holds inside its outer window
        {11150, 2},  // Q1 off past 11100; Q3 not on before 11200
        {11500, 6}, {12250, 4}, {12400, 0}, {11150, 2},
    };
    for (const Step& s : steps) {
        slave.model().pinProcessValue(s.distance);
        d.advance(30);
        EXPECT_EQ(d.read1(128), s.bits) << s.distance;
        // The distance register reads the pinned value unchanged.
        EXPECT_EQ(d.read32(10), static_cast<int32_t>(s.distance));
    }
    // A normally closed contact reports the opposite.
    ASSERT_EQ(d.write(216, 0), 0);
    slave.model().pinProcessValue(10500);
    d.advance(30);
    EXPECT_EQ(d.read1(128) & 1, 0);
    // Analogue output: 4 mA at Analog_4mA (0), 20 mA at Analog_20mA (12000); 3770 counts = 21 mA.
    const std::pair<double, int> analog[] = {{6000, 2154}, {12000, 3590}, {0, 718}, {15000, 3680}};
    for (const auto& a : analog) {
        slave.model().pinProcessValue(a.first);
        d.advance(30);
        EXPECT_NEAR(d.read1(126), a.second, 1) << a.first;
    }
}

TEST(SimLive, StatusOnDemand)
{
    {
        RtuSlave slave(Config(Family::OPT));
        Driver d(slave);
        ASSERT_EQ(d.write(119, 0), 0);
        slave.model().pinProcessValue(10200);  // inside Q1 only, whatever came before
        d.advance(30);
        // Status register 131 reads 0 until a status code is set.
        EXPECT_EQ(d.read1(131), 0);
        EXPECT_EQ(d.read1(128), 1);
        slave.model().setStatusCode(1150);
        EXPECT_EQ(d.read1(131), 1150);
        EXPECT_EQ(d.read1(128), 1) << "error mode 0 keeps the outputs";
        // Register 115 is the error mode. Mode 2 opens all outputs and drives 21 mA; mode 1 closes
        // all three (7) and drives 3 mA.
        ASSERT_EQ(d.write(115, 2), 0);
        EXPECT_EQ(d.read1(128), 0);
        EXPECT_EQ(d.read1(126), 3770) << "21 mA";
        ASSERT_EQ(d.write(115, 1), 0);
        EXPECT_EQ(d.read1(128), 7);
        EXPECT_EQ(d.read1(126), 539) << "3 mA";
    }
    {
        RtuSlave slave(Config(Family::PYR));
        Driver d(slave);
        // The set bits show in register 540; only those bits are checked.
        slave.model().setStatusBits(0x0604);
        EXPECT_EQ(d.read1(540) & 0x0604, 0x0604);
    }
    {
        RtuSlave slave(Config(Family::SPOT));
        Driver d(slave);
        slave.model().pinProcessValue(150);
        d.advance(30);
        // 150 mm lies in both windows (100..200); Q1 normally closed, Q2 normally open.
        EXPECT_EQ(d.read1(128), 0x02);
        EXPECT_GT(d.read1(122), 0);
        // 0x30 is added to the output bits 0x02.
        slave.model().setStatusBits(0x30);
        EXPECT_EQ(d.read1(128), 0x32);
        // With nothing in range both windows are left, so normally closed Q1 closes: 0x08 | 0x01 =
        // 0x09. Register 122 drops to 0.
        slave.model().setStatusBits(0x08);  // nothing in range
        d.advance(30);
        EXPECT_EQ(d.read1(128), 0x09);
        EXPECT_EQ(d.read1(122), 0);
        // A whole status word and a distance far beyond the range, as given.
        slave.model().setStatusBits(0);
        // overrideStatusWord replaces register 128 entirely; -1 ends the override below.
        slave.model().overrideStatusWord(0x0001);
        slave.model().pinProcessValue(100000);
        d.advance(30);
        EXPECT_EQ(d.read1(128), 0x0001);
        // Distances beyond the sensor's range are reported as pinned, negative ones too.
        EXPECT_EQ(d.read32(10), 100000);
        slave.model().pinProcessValue(-200);
        EXPECT_EQ(d.read32(10), -200);
        slave.model().overrideStatusWord(-1);
        EXPECT_EQ(d.read1(128), 0x01) << "both windows left: Q1 (normally closed) closes";
    }
}

TEST(SimLive, PyrBarPositionFollowsTheScale)
{
    // Scale of 250...900: 200, 250, ..., 600, 700, 800, 900 at positions 0, 100, ..., 1100.
    RtuSlave slave(Config(Family::PYR, 0x0501));
    Driver d(slave);
    // Each expected word holds the bar position p as high byte p / 100 + 1 and low byte p % 100.
    // 475 lies halfway between 450 (500) and 500 (600), so p = 550, giving 0x06 and 0x32. Above
    // 900 the word stops at 0x0C63. Below 200 the low byte is p + 100 and the high byte 0, so 175
    // (p = -50) gives 0x0032.
    const std::pair<double, int> cases[] = {
        {450, 0x0600}, {475, 0x0632}, {200, 0x0100}, {900, 0x0C00}, {650, 0x0932}, {1500, 0x0C63},
        // Below the scale: high byte 0, positions -100..-1.
        {175, 0x0032}, {100, 0x0000},
    };
    for (const auto& c : cases) {
        slave.model().pinProcessValue(c.first);
        EXPECT_EQ(d.read1(10), c.second) << c.first;
    }
}

// --- Request log --------------------------------------------------------------------------------

TEST(SimLog, RecordsOrderValuesAndTime)
{
    RtuSlave slave(Config(Family::SPOT));
    // The clock starts at 5000 ms; the expected times put each request 10 ms after the previous
    // one.
    Driver d(slave, 5000);
    d.read(140);
    d.write(143, 20);
    d.send(WriteMultipleRequest(1, 250, {0, 1500}));
    d.send(DeviceIdRequest(1, 128));
    d.read(1000);
    const auto log = slave.requestLog();
    ASSERT_EQ(log.size(), 5u);
    // Request numbers start at 1.
    EXPECT_EQ(log[0].number, 1);
    EXPECT_EQ(log[0].timeMs, 5000);
    EXPECT_EQ(log[0].function, 3);
    EXPECT_EQ(log[0].reg, 140);
    EXPECT_EQ(log[0].count, 1);
    // A read carries no values; writes log the values written.
    EXPECT_TRUE(log[0].values.empty());
    EXPECT_EQ(log[1].function, 6);
    EXPECT_EQ(log[1].reg, 143);
    EXPECT_EQ(log[1].values, std::vector<uint16_t>{20});
    EXPECT_EQ(log[1].timeMs, 5010);
    EXPECT_EQ(log[2].function, 16);
    EXPECT_EQ(log[2].reg, 250);
    EXPECT_EQ(log[2].count, 2);
    EXPECT_EQ(log[2].values, (std::vector<uint16_t>{0, 1500}));
    EXPECT_EQ(log[3].function, 43);
    EXPECT_EQ(log[3].objectId, 128);
    EXPECT_EQ(log[4].outcome, tsim::Outcome::Exception);
    EXPECT_EQ(log[4].exception, 2);
    // DescribeRequest formats number, time, address, function, register, count and values on one
    // line.
    EXPECT_EQ(tsim::DescribeRequest(log[2]), "#3 5020 ms addr 1 fn 16 reg 250 n 2 = 0,1500");
    slave.clearLog();
    EXPECT_TRUE(slave.requestLog().empty());
    EXPECT_EQ(slave.requestCount(), 5) << "numbering goes on";
}

// A simulator behind a demo runs for days: its log keeps the newest requests only.
TEST(SimLog, KeepsTheNewestRequestsWithinItsCapacity)
{
    RtuSlave slave(Config(Family::OPT));
    EXPECT_EQ(slave.logCapacity(), RtuSlave::kDefaultLogCapacity);
    // With room for 3, the five reads keep only the last three: numbers 3 to 5, for registers 2, 8
    // and 10.
    slave.setLogCapacity(3);
    Driver d(slave, 0);
    for (int reg : {0, 1, 2, 8, 10})
        d.read(reg);
    auto log = slave.requestLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].reg, 2);
    EXPECT_EQ(log[0].number, 3);
    EXPECT_EQ(log[2].reg, 10);
    EXPECT_EQ(log[2].number, 5);
    EXPECT_EQ(slave.requestCount(), 5);
    // A fault by request number still counts every request, not the ring's entries.
    FaultRule rule;
    rule.kind = FaultKind::NoReply;
    // This is the sixth request overall, though the log holds only three entries.
    rule.requestNumber = 6;
    slave.addFault(rule);
    EXPECT_FALSE(d.send(ReadRequest(1, 0, 1)).answered());
    // Shrinking the capacity keeps the newest entry, request 6, with its fault.
    slave.setLogCapacity(1);
    log = slave.requestLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].number, 6);
    EXPECT_EQ(log[0].fault, FaultKind::NoReply);
    // Capacity 0 logs nothing, but numbering still reaches request 7.
    slave.setLogCapacity(0);
    d.read(1);
    EXPECT_TRUE(slave.requestLog().empty());
    EXPECT_EQ(slave.requestCount(), 7);

    // The default capacity holds over many requests: memory stays bounded.
    RtuSlave busy(Config(Family::OPT));
    Driver b(busy, 0);
    // 100 requests beyond the capacity: the oldest 100 are dropped, and the last entry is number
    // kDefaultLogCapacity + 100.
    for (size_t i = 0; i < RtuSlave::kDefaultLogCapacity + 100; ++i)
        b.read(0);
    EXPECT_EQ(busy.requestLog().size(), RtuSlave::kDefaultLogCapacity);
    EXPECT_EQ(busy.requestLog().back().number, int(RtuSlave::kDefaultLogCapacity + 100));
}

// --- Faults -------------------------------------------------------------------------------------

TEST(SimFaults, EachKindShapesTheReply)
{
    // The reply of an unfaulted slave to the same read, built once as the reference.
    const auto normal = [] {
        RtuSlave s(Config(Family::OPT));
        return Driver(s).send(ReadRequest(1, 8, 1)).raw;
    }();
    struct Case {
        FaultKind kind;
        int param;
        bool write;  // fault a write of register 112 instead of a read of register 8
    };
    // param -1 takes each kind's default. The expectations show address 2, exception 4, one
    // truncated byte and three noise bytes.
    const Case cases[] = {
        {FaultKind::NoReply, -1, true},   {FaultKind::LateReply, 1200, false}, {FaultKind::BadCrc, -1, false},
        {FaultKind::WrongAddress, -1, false}, {FaultKind::WrongAddress, 9, false}, {FaultKind::Exception, -1, false},
        {FaultKind::Exception, 6, true},  {FaultKind::Truncated, -1, false},  {FaultKind::Truncated, 3, false},
        {FaultKind::Noise, -1, false},    {FaultKind::Silence, 800, false},   {FaultKind::WrongEcho, -1, true},
        {FaultKind::LineError, -1, false},
    };
    for (const Case& c : cases) {
        RtuSlave slave(Config(Family::OPT));
        FaultRule rule;
        rule.kind = c.kind;
        rule.param = c.param;
        // The rule sets only kind and param. It hits the first request, and the read at the end of
        // the loop shows it does not stay in force.
        slave.addFault(rule);
        Driver d(slave);
        const auto request = c.write ? WriteRequest(1, 112, 9) : ReadRequest(1, 8, 1);
        const Exchange e = d.send(request);
        const char* name = tsim::FaultName(c.kind);
        switch (c.kind) {
        case FaultKind::NoReply:
            EXPECT_FALSE(e.answered());
            // Register 112 keeps its default 1.
            EXPECT_EQ(d.read1(112), 1) << "a lost request is not carried out";
            break;
        case FaultKind::LateReply:
            EXPECT_EQ(e.raw, normal);
            EXPECT_EQ(e.delayMs, 1200);
            break;
        case FaultKind::BadCrc:
            EXPECT_EQ(e.raw.size(), 7u);
            EXPECT_FALSE(e.crcOk());
            // Only the CRC differs from the normal reply.
            EXPECT_EQ(std::vector<uint8_t>(e.raw.begin(), e.raw.end() - 2), std::vector<uint8_t>(normal.begin(), normal.end() - 2));
            break;
        case FaultKind::WrongAddress:
            EXPECT_EQ(e.raw.size(), 7u);
            EXPECT_TRUE(e.crcOk());
            EXPECT_EQ(e.raw[0], c.param > 0 ? c.param : 2);
            break;
        case FaultKind::Exception:
            EXPECT_TRUE(e.crcOk());
            EXPECT_EQ(e.raw[1], request[1] | 0x80);
            EXPECT_EQ(e.exceptionCode(), c.param > 0 ? c.param : 4);
            if (c.write) {
                EXPECT_EQ(d.read1(112), 1) << "a refused write is not carried out";
            }
            break;
        case FaultKind::Truncated:
            // param bytes are cut from the end of the normal reply, 1 by default.
            EXPECT_EQ(e.raw, std::vector<uint8_t>(normal.begin(), normal.end() - (c.param > 0 ? c.param : 1)));
            break;
        case FaultKind::Noise:
            ASSERT_EQ(e.raw.size(), normal.size() + 3);
            // Three bytes come before an intact normal reply.
            EXPECT_EQ(std::vector<uint8_t>(e.raw.begin() + 3, e.raw.end()), normal);
            break;
        case FaultKind::Silence:
            EXPECT_FALSE(e.answered());
            // 800 ms of silence: still silent at 500 ms, and over after another 300 ms.
            d.advance(500);
            EXPECT_FALSE(d.send(request).answered()) << "still silent";
            d.advance(300);
            break;
        case FaultKind::WrongEcho: {
            EXPECT_TRUE(e.crcOk());
            ASSERT_EQ(e.raw.size(), 8u);
            // The echo names register 113 instead of 112 but keeps value 9 and a valid CRC.
            EXPECT_EQ((e.raw[2] << 8) | e.raw[3], 113);
            EXPECT_EQ((e.raw[4] << 8) | e.raw[5], 9);
            break;
        }
        case FaultKind::LineError:
            EXPECT_TRUE(e.lineError);
            break;
        default:
            break;
        }
        // The next request is served normally.
        EXPECT_EQ(d.read1(8), 0x0100) << name;
        // The log records which fault hit the first request.
        EXPECT_EQ(slave.requestLog().front().fault, c.kind) << name;
    }
}

TEST(SimFaults, RulesMatchByNumberRegisterAndCount)
{
    RtuSlave slave(Config(Family::OPT));
    Driver d(slave);
    FaultRule third;
    third.kind = FaultKind::NoReply;
    third.requestNumber = 3;
    slave.addFault(third);
    FaultRule reg;
    reg.kind = FaultKind::Exception;
    reg.reg = 211;  // inside a two-register read of 210
    reg.param = 2;
    // With times 2 the rule fires on the first two requests whose range includes 211, requests 5
    // and 7. Request 6 reads only 210.
    reg.times = 2;
    slave.addFault(reg);

    EXPECT_EQ(d.read1(8), 0x0100);       // 1
    EXPECT_EQ(d.read1(112), 1);          // 2
    EXPECT_EQ(d.read1(8), -1);           // 3: no reply
    EXPECT_EQ(d.read1(8), 0x0100);       // 4
    int ex = 0;
    d.read(210, 2, &ex);                 // 5: touches 211
    EXPECT_EQ(ex, 2);
    EXPECT_EQ(d.read1(210), 0);          // 6: does not touch 211
    d.read(211, 1, &ex);                 // 7
    EXPECT_EQ(ex, 2);
    EXPECT_EQ(d.read1(211), 9900);       // 8: used up

    slave.clearFaults();
    FaultRule always;
    always.kind = FaultKind::BadCrc;
    always.reg = 8;
    // times 0 makes the rule fire on every match, here all five reads, while register 9 stays
    // untouched.
    always.times = 0;
    slave.addFault(always);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(d.send(ReadRequest(1, 8, 1)).crcOk());
    EXPECT_EQ(d.read1(9), 20);
}

TEST(SimFaults, SpecsFromTheCommandLine)
{
    struct Case {
        const char* text;
        bool ok;
        FaultKind kind;
        int param, number, reg, times;
    };
    // The cases show the format: kind, an optional :param, then @N for a request number or @rN /
    // @RN for a register (hex allowed), then *N or *all. Omitted parts give param -1, request 0,
    // register -1 and times 1; *all gives times 0.
    const Case cases[] = {
        {"no-reply@3", true, FaultKind::NoReply, -1, 3, -1, 1},
        {"late:1500@r8*2", true, FaultKind::LateReply, 1500, 0, 8, 2},
        {"exception:2@r210*all", true, FaultKind::Exception, 2, 0, 210, 0},
        {"crc", true, FaultKind::BadCrc, -1, 0, -1, 1},
        {"address:9@1", true, FaultKind::WrongAddress, 9, 1, -1, 1},
        {"truncate:2*3", true, FaultKind::Truncated, 2, 0, -1, 3},
        {"noise:4", true, FaultKind::Noise, 4, 0, -1, 1},
        {"silence:3000@r7", true, FaultKind::Silence, 3000, 0, 7, 1},
        {"echo@R0x10", true, FaultKind::WrongEcho, -1, 0, 16, 1},
        {"line-error", true, FaultKind::LineError, -1, 0, -1, 1},
        {"disconnect@2", true, FaultKind::Disconnect, -1, 2, -1, 1},
        {"sometimes", false, FaultKind::None, 0, 0, 0, 0},
        {"late:soon", false, FaultKind::None, 0, 0, 0, 0},
        {"crc@0", false, FaultKind::None, 0, 0, 0, 0},
        {"crc@r70000", false, FaultKind::None, 0, 0, 0, 0},
        {"crc*0", false, FaultKind::None, 0, 0, 0, 0},
        {"late:-5", false, FaultKind::None, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        FaultRule r;
        std::string error;
        ASSERT_EQ(tsim::ParseFaultRule(c.text, &r, &error), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(r.kind, c.kind) << c.text;
        EXPECT_EQ(r.param, c.param) << c.text;
        EXPECT_EQ(r.requestNumber, c.number) << c.text;
        EXPECT_EQ(r.reg, c.reg) << c.text;
        EXPECT_EQ(r.times, c.times) << c.text;
    }
}

TEST(SimFaults, DisconnectLosesTheRequestAndAsksTheTransportToHangUp)
{
    // handleFrame takes a frame and a time in ms and returns the reply bytes and a disconnect
    // flag, without a Driver.
    RtuSlave slave;
    FaultRule rule;
    std::string error;
    ASSERT_TRUE(tsim::ParseFaultRule("disconnect@1", &rule, &error)) << error;
    slave.addFault(rule);
    const tsim::SlaveReply lost = slave.handleFrame(WriteRequest(1, 112, 5), 0);
    EXPECT_TRUE(lost.bytes.empty());
    EXPECT_TRUE(lost.disconnect);
    // The lost write left register 112 unchanged.
    EXPECT_NE(slave.model().storedValue(112), 5);  // not executed
    const tsim::SlaveReply next = slave.handleFrame(WriteRequest(1, 112, 5), 10);
    EXPECT_FALSE(next.disconnect);
    EXPECT_FALSE(next.bytes.empty());
    const auto log = slave.requestLog();
    ASSERT_EQ(log.size(), 2u);
    // Dropped marks the lost request in the log.
    EXPECT_EQ(log[0].outcome, tsim::Outcome::Dropped);
    EXPECT_EQ(log[0].fault, FaultKind::Disconnect);
}

// --- Framing --------------------------------------------------------------------------------

TEST(SimFrameAssembler, FramesEndByLengthOrBySilence)
{
    // A silence of 2000 µs ends a frame whose length cannot be known from its bytes.
    tsim::FrameAssembler a(2000);
    std::vector<std::vector<uint8_t>> frames;
    int64_t t = 0;
    auto feedAll = [&](const std::vector<uint8_t>& bytes) {
        for (uint8_t b : bytes)
            a.feed(b, t += 500, &frames);
    };
    // Two requests back to back, without a pause: split by their lengths.
    const auto read = ReadRequest(1, 8, 1);
    const auto multi = WriteMultipleRequest(1, 250, {1, 2, 3});
    feedAll(read);
    feedAll(multi);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], read);
    EXPECT_EQ(frames[1], multi);
    EXPECT_FALSE(a.pending());

    // A function of unknown length ends after the silence.
    frames.clear();
    // 0x41 is a function the assembler cannot size, so the frame must wait for silence.
    const auto odd = Frame({1, 0x41, 1, 2, 3});
    feedAll(odd);
    EXPECT_TRUE(frames.empty());
    // The deadline is the last byte's time plus the gap; an expire 1 µs before it emits nothing.
    EXPECT_EQ(a.deadlineUs(), t + 2000);
    a.expire(t + 1999, &frames);
    EXPECT_TRUE(frames.empty());
    a.expire(t + 2001, &frames);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], odd);

    // A pause inside a frame cuts it; the pieces go on as separate (broken) frames.
    frames.clear();
    feedAll({read.begin(), read.begin() + 4});
    // 5000 µs exceeds the 2000 µs gap, so the eight-byte request comes out as two four-byte
    // frames.
    t += 5000;
    feedAll({read.begin() + 4, read.end()});
    a.expire(t + 5000, &frames);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].size(), 4u);
    EXPECT_EQ(frames[1].size(), 4u);

    // Character time is bits divided by baud, rounded: 11 / 19200 s = 572.9 µs, 10 / 9600 s =
    // 1041.7 µs, 11 / 9600 s = 1145.8 µs. In these cases a nonzero second argument adds one bit,
    // and a third argument of 2 adds one bit.
    EXPECT_EQ(tsim::CharTimeUs(19200, 2, 0), 573);  // 11 bits
    EXPECT_EQ(tsim::CharTimeUs(9600, 0, 0), 1042);  // 10 bits
    EXPECT_EQ(tsim::CharTimeUs(9600, 0, 2), 1146);  // 11 bits
}
