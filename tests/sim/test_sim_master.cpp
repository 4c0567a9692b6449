// Our own master (TCOMPort, SendRTU, GetProductID) against each family on its virtual
// port: identification, product codes, defaults, writes, and the result code of every
// injected fault.

#include "sim_defaults.h"
#include "sim_port_env.h"

#include "link/comport.h"
#include "link/serial_io.h"
#include "sim/sim_ports.h"
#include "sim/sim_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace simtest;
using tsim::FaultKind;
using tsim::FaultRule;

namespace {

::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new SimTempConfig);

// Every test starts and ends with ResetSimulatorPorts. The simulated devices outlive the ports
// opened on them, as PortsAreExclusiveAndTheDeviceOutlivesThem shows with the address, so fault
// rules and request logs would otherwise carry over from one test to the next.
class SimMaster : public ::testing::Test {
protected:
    void SetUp() override { ResetSimulatorPorts(); }
    void TearDown() override { ResetSimulatorPorts(); }
};

// Maps a family to its simulator port name. A value outside the four cases gives an empty name.
QString PortOf(Family f)
{
    switch (f) {
    case Family::OPT: return QStringLiteral("SIM-OPT");
    case Family::COIL: return QStringLiteral("SIM-COIL");
    case Family::PYR: return QStringLiteral("SIM-PYR");
    case Family::SPOT: return QStringLiteral("SIM-SPOT");
    }
    return QString();
}

}  // namespace

TEST(SimPorts, ListedAndCreatedThroughTheSerialLayer)
{
    // The ports are registered again here because this test uses no fixture. The test then expects
    // the four names at the end of the list.
    RegisterSimulatorPorts();
    const QStringList names = ListSerialPorts();
    const QStringList sims = {"SIM-OPT", "SIM-COIL", "SIM-PYR", "SIM-SPOT"};
    ASSERT_GE(names.size(), 4);
    EXPECT_EQ(names.mid(names.size() - 4), sims) << "the simulator's ports come last, in this order";
    for (const QString& n : sims) {
        auto io = CreateSerialIO(n);
        ASSERT_TRUE(io);
        EXPECT_FALSE(io->isOpen());
        EXPECT_TRUE(io->open(n, SerialLineSettings())) << n.toStdString();
        io->close();
    }
    // An unknown SIM- name still yields an IO object; only its open fails, and no simulator stands
    // behind the name.
    auto io = CreateSerialIO("SIM-NONE");
    EXPECT_FALSE(io->open("SIM-NONE", SerialLineSettings()));
    EXPECT_EQ(SimulatorForPort("SIM-NONE"), nullptr);
}

TEST_F(SimMaster, PortsAreExclusiveAndTheDeviceOutlivesThem)
{
    // Two IO objects on one port: the second is refused while the first is open, can open another
    // port, and the first can reopen after closing.
    auto a = CreateSimulatorSerialIO();
    auto b = CreateSimulatorSerialIO();
    ASSERT_TRUE(a->open("SIM-COIL", SerialLineSettings()));
    EXPECT_FALSE(b->open("SIM-COIL", SerialLineSettings())) << "one user at a time";
    EXPECT_TRUE(b->open("SIM-SPOT", SerialLineSettings()));
    a->close();
    EXPECT_TRUE(a->open("SIM-COIL", SerialLineSettings()));
    a->close();
    b->close();

    // The address set through one session is the device's address in the next.
    {
        TCOMPort port;
        OpenSim(port, "SIM-COIL", 1);
        // Writing 42 to register 3 changes the slave address. The next session shows this, because
        // the device answers at 42 and no longer at 1.
        ASSERT_TRUE(WriteReg(port, 3, 42));
        port.Close();
    }
    TCOMPort port;
    OpenSim(port, "SIM-COIL", 42);
    EXPECT_EQ(ReadReg(port, 8), 0x0403);
    port.SetModID(1);
    // At the old address the read times out after 100 ms, and slot 0 holds result code 1, the code
    // the fault table below gives NoReply.
    EXPECT_EQ(ReadReg(port, 8, 100), -1);
    EXPECT_EQ(port.GetData(0), 1);
}

TEST_F(SimMaster, ConnectSequenceIdentifiesEachFamily)
{
    struct Case {
        Family family;
        uint16_t code;
        QString name, article, range;
    };
    const Case cases[] = {
        {Family::OPT, 0x0100, "OPT-L 1500", "100100", "100...1500 mm"},
        {Family::SPOT, 0x0101, "SPOT-IR 400", "100101", "30...400 mm"},
        {Family::COIL, 0x0403, "COIL-I 8", "100403", "0...8 mm"},
        {Family::COIL, 0x0401, "COIL-U 8", "100401", "0...8 mm"},
        {Family::PYR, 0x0501, "PYR-01", "100501", QString::fromUtf8("250...900 °C")},
        {Family::PYR, 0x0505, "PYR-05", "100505", QString::fromUtf8("400...1200 °C")},
    };
    for (const Case& c : cases) {
        tsim::DeviceConfig cfg;
        cfg.family = c.family;
        cfg.productCode = c.code;
        ResetSimulatorPort(PortOf(c.family), cfg);
        // The internal temperature is pinned to 30 so that registers 4, 5 and 6 have a known
        // value. The test expects OPT to report 10 more there, 40, and every other family 30.
        SimulatorForPort(PortOf(c.family))->model().pinInternalTemperature(30);
        TCOMPort port;
        OpenSim(port, PortOf(c.family));
        ASSERT_TRUE(port.PortOk());
        // Register 8, the four identification objects, then registers 0, 1, 2, 4, 5, 6, 9.
        EXPECT_EQ(ReadReg(port, 8), c.code);
        // Object ids and the text expected for each: 0 vendor, 4 product name, 1 article number
        // and 128 measuring range.
        const std::pair<uint8_t, QString> objects[] = {{0, "Tessaro"}, {4, c.name}, {1, c.article}, {128, c.range}};
        for (const auto& o : objects) {
            QString text;
            EXPECT_TRUE(port.GetProductID(o.first, text, 1000));
            EXPECT_EQ(text, o.second) << c.code << " object " << int(o.first);
        }
        EXPECT_EQ(ReadReg(port, 0), 2);
        EXPECT_EQ(ReadReg(port, 1), 14);
        EXPECT_GT(ReadReg(port, 2), 0);
        const int offset = c.family == Family::OPT ? 10 : 0;
        for (uint16_t reg : {4, 5, 6})
            EXPECT_EQ(ReadReg(port, reg), 30 + offset);
        EXPECT_EQ(ReadReg(port, 9), 20);
        port.Close();
    }
}

TEST_F(SimMaster, ReceiveReadsTheDefaultsOneRegisterAtATime)
{
    for (Family f : {Family::OPT, Family::COIL, Family::PYR, Family::SPOT}) {
        TCOMPort port;
        OpenSim(port, PortOf(f));
        std::vector<uint16_t> order;
        for (const Default& d : kDefaults) {
            if (d.family != f)
                continue;
            // A 32-bit default is read as two single-register reads, high word first. For example,
            // register 242 holds 0 and register 243 holds 12000, which combine to 12000. Both
            // halves go into the expected order.
            if (d.wide) {
                const int hi = ReadReg(port, d.reg);
                const int lo = ReadReg(port, static_cast<uint16_t>(d.reg + 1));
                ASSERT_GE(hi, 0);
                ASSERT_GE(lo, 0);
                EXPECT_EQ(static_cast<int32_t>((uint32_t(hi) << 16) | uint32_t(lo)), d.value) << d.reg;
                order.push_back(d.reg);
                order.push_back(static_cast<uint16_t>(d.reg + 1));
            } else {
                EXPECT_EQ(ReadReg(port, d.reg), d.value) << tsim::FamilyName(f) << " " << d.reg;
                order.push_back(d.reg);
            }
        }
        // The request log must match kDefaults request for request: function 3, a count of 1, and
        // the same registers in the same order, with no block reads.
        const auto log = SimulatorForPort(PortOf(f))->requestLog();
        ASSERT_EQ(log.size(), order.size());
        for (size_t i = 0; i < log.size(); ++i) {
            EXPECT_EQ(log[i].function, 3);
            EXPECT_EQ(log[i].count, 1);
            EXPECT_EQ(log[i].reg, order[i]);
        }
    }
}

TEST_F(SimMaster, WritesReachTheDeviceInTheirOrder)
{
    TCOMPort port;
    OpenSim(port, "SIM-SPOT");
    // Single registers with function 6, a 32-bit value with function 16 (high word first).
    ASSERT_TRUE(WriteReg(port, 147, 0xFFEF));
    port.SetData(0, 0xFFFF);
    port.SetData(1, 0xFF38);
    ASSERT_TRUE(port.SendRTU(16, 250, 2, 1000));
    ASSERT_TRUE(WriteReg(port, 5614, 0));
    ASSERT_TRUE(WriteReg(port, 22, 2));
    tsim::RtuSlave* sim = SimulatorForPort("SIM-SPOT");
    EXPECT_EQ(static_cast<int16_t>(sim->model().storedValue(147)), -17);
    EXPECT_EQ(sim->model().stored32(250), -200);
    const auto log = sim->requestLog();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].function, 6);
    EXPECT_EQ(log[0].values, std::vector<uint16_t>{0xFFEF});
    EXPECT_EQ(log[1].function, 16);
    EXPECT_EQ(log[1].values, (std::vector<uint16_t>{0xFFFF, 0xFF38}));
    EXPECT_EQ(log[2].reg, 5614);
    EXPECT_EQ(log[3].reg, 22);
    // Reading back through the master.
    EXPECT_TRUE(port.SendRTU(3, 250, 2, 1000));
    EXPECT_EQ(port.GetData(0), 0xFFFF);
    EXPECT_EQ(port.GetData(1), 0xFF38);
}

TEST_F(SimMaster, InjectedFaultsGiveTheirResultCodes)
{
    struct Case {
        FaultKind kind;
        int param;
        bool write;    // a write of register 112 instead of a read of register 8
        int expected;  // result code in slot 0; 0 = success
    };
    // Result codes in slot 0: 1 when there is no answer within the timeout (1500 ms is too late
    // for 1000 ms, 300 ms is in time), 2 for a bad CRC, wrong address or noise, 5 for a truncated
    // reply or a line error, and 6 for a wrong echo. An exception gives 0x80 | function in the
    // high byte and the exception code in the low byte, for example 0x8302 for function 3 with
    // code 2.
    const Case cases[] = {
        {FaultKind::NoReply, -1, false, 1},
        {FaultKind::NoReply, -1, true, 1},
        {FaultKind::LateReply, 1500, false, 1},
        {FaultKind::LateReply, 300, false, 0},
        {FaultKind::BadCrc, -1, false, 2},
        {FaultKind::WrongAddress, -1, false, 2},
        {FaultKind::Noise, -1, false, 2},
        {FaultKind::Truncated, -1, false, 5},
        {FaultKind::LineError, -1, false, 5},
        {FaultKind::WrongEcho, -1, true, 6},
        {FaultKind::Exception, 2, false, 0x8302},
        {FaultKind::Exception, 4, true, 0x8604},
        {FaultKind::Silence, 1500, false, 1},
    };
    for (const Case& c : cases) {
        ResetSimulatorPorts();
        FaultRule rule;
        rule.kind = c.kind;
        rule.param = c.param;
        SimulatorForPort("SIM-OPT")->addFault(rule);
        TCOMPort port;
        OpenSim(port, "SIM-OPT");
        // The write case sets register 112, whose OPT default is 1, to 9. The read case asks for
        // register 8, the product code.
        const bool ok = c.write ? WriteReg(port, 112, 9) : port.SendRTU(3, 8, 1, 1000);
        const char* name = tsim::FaultName(c.kind);
        if (c.expected == 0) {
            EXPECT_TRUE(ok) << name;
            // On success slot 0 holds register 8's value, OPT's product code 0x0100, rather than a
            // result code.
            EXPECT_EQ(port.GetData(0), 0x0100) << name;
        } else {
            EXPECT_FALSE(ok) << name;
            EXPECT_EQ(port.GetData(0), c.expected) << name << " " << c.param;
        }
        // The next normal request succeeds at once: what is still on its way (a late answer,
        // the rest of a damaged one) is the master's to wait out, not the caller's.
        EXPECT_EQ(ReadReg(port, 8), 0x0100) << "after " << name;
        // A write the device refused or never heard is not carried out; a bad echo is.
        const bool carriedOut = c.write && c.kind == FaultKind::WrongEcho;
        EXPECT_EQ(ReadReg(port, 112), carriedOut ? 9 : 1) << "after " << name;
    }
}

TEST_F(SimMaster, OnlyMissingRepliesAreRepeated)
{
    tsim::RtuSlave* sim = SimulatorForPort("SIM-PYR");
    FaultRule lost;
    lost.kind = FaultKind::NoReply;
    lost.times = 2;
    sim->addFault(lost);
    TCOMPort port;
    OpenSim(port, "SIM-PYR");
    // Up to three attempts: with two dropped requests, the third one answers.
    port.SetModErrorRepeat(3);
    EXPECT_EQ(ReadReg(port, 8, 100), 0x0501);
    auto log = sim->requestLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].outcome, tsim::Outcome::Dropped);
    EXPECT_EQ(log[1].outcome, tsim::Outcome::Dropped);
    EXPECT_EQ(log[2].outcome, tsim::Outcome::Answered);

    // A damaged answer is not repeated.
    sim->clearLog();
    FaultRule crc;
    crc.kind = FaultKind::BadCrc;
    sim->addFault(crc);
    // A bad CRC is reported at once with code 2 after a single request, because only a missing
    // reply is retried.
    EXPECT_EQ(ReadReg(port, 8, 100), -1);
    EXPECT_EQ(port.GetData(0), 2);
    EXPECT_EQ(sim->requestLog().size(), 1u);
}

TEST_F(SimMaster, ALateReplyNeverAnswersTheRepeatOrTheNextRead)
{
    tsim::RtuSlave* sim = SimulatorForPort("SIM-OPT");
    sim->model().setStoredValue(112, 7);
    sim->model().setStoredValue(113, 9);
    FaultRule late;
    late.kind = FaultKind::LateReply;
    late.reg = 112;
    // The reads at 112 and 113 hold different values, 7 and 9. If a late answer were taken for a
    // later request, that read would return the wrong one.
    late.param = 350;  // after the 200 ms timeout, while the repeat would run
    sim->addFault(late);
    TCOMPort port;
    OpenSim(port, "SIM-OPT");
    port.SetModErrorRepeat(3);
    EXPECT_EQ(ReadReg(port, 112, 200), 7);
    EXPECT_EQ(ReadReg(port, 113, 200), 9);
    EXPECT_EQ(ReadReg(port, 112, 200), 7);
    const auto log = sim->requestLog();
    // Four entries: the first 112 read whose answer comes late, its repeat, then 113, then 112
    // again. None of the three reads needs a second repeat.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].fault, FaultKind::LateReply);
    EXPECT_EQ(log[1].reg, 112);
    EXPECT_EQ(log[2].reg, 113);
}

TEST_F(SimMaster, DeviceCommandsThroughTheMaster)
{
    // OPT factory default: answered, then the device restarts; polling register 8 finds it again.
    tsim::DeviceConfig cfg;
    cfg.family = Family::OPT;
    // After the factory-default command the device is silent for 500 ms, so a poll inside that
    // window goes unanswered.
    cfg.restartMs = 500;
    ResetSimulatorPort("SIM-OPT", cfg);
    TCOMPort port;
    OpenSim(port, "SIM-OPT");
    ASSERT_TRUE(WriteReg(port, 112, 30));
    ASSERT_TRUE(WriteReg(port, 7, 0xAA55));
    int polls = 0;
    bool back = false;
    // Register 8 is polled up to 16 times. Exactly two polls are expected: the first, at the
    // default 1000 ms timeout, is lost in the restart, and the second is answered.
    while (polls < 16 && !back) {
        ++polls;
        back = ReadReg(port, 8) == 0x0100;
    }
    EXPECT_TRUE(back);
    EXPECT_EQ(polls, 2) << "one poll lost in the restart, the next one answered";
    // Register 112 was written to 30 before the command and reads 1 again afterwards, its default
    // in kDefaults.
    EXPECT_EQ(ReadReg(port, 112), 1) << "defaults restored";

    // Measurement start and stop, restart.
    ASSERT_TRUE(WriteReg(port, 119, 0));
    tsim::RtuSlave* sim = SimulatorForPort("SIM-OPT");
    EXPECT_TRUE(sim->model().measuring());
    ASSERT_TRUE(WriteReg(port, 129, 0));
    EXPECT_FALSE(sim->model().measuring());

    // Boot loader: key, then command; both answered, then the device stops speaking Modbus.
    ASSERT_TRUE(WriteReg(port, 5614, 5614));
    ASSERT_TRUE(WriteReg(port, 21, 2));
    EXPECT_EQ(sim->model().bootLoaderCount(), 1);
    EXPECT_EQ(ReadReg(port, 8, 100), -1);
}

TEST_F(SimMaster, StatusAndTeachPathsOfThePyr)
{
    tsim::RtuSlave* sim = SimulatorForPort("SIM-PYR");
    TCOMPort port;
    OpenSim(port, "SIM-PYR");
    // Teaching takes its level from the pinned process value, so the outcome is set by the test
    // rather than by the model's own readings.
    sim->model().pinProcessValue(560);
    // Teach Q1 with level 0: teach level, then the start command with the same value.
    ASSERT_TRUE(WriteReg(port, 504, 0));
    ASSERT_TRUE(WriteReg(port, 500, 0));
    EXPECT_EQ(ReadReg(port, 501), 8) << "550 degrees is step code 8 of 250...900";
    EXPECT_EQ(ReadReg(port, 540) & 0x10, 0);
    sim->model().pinProcessValue(100);
    ASSERT_TRUE(WriteReg(port, 500, 0));
    // Status bit 0x10 is clear after a good teach and set after teaching at 100, below the range
    // 250...900.
    EXPECT_EQ(ReadReg(port, 540) & 0x10, 0x10) << "teach failed";
    sim->model().setStatusBits(0x0604);
    EXPECT_EQ(ReadReg(port, 540) & 0x0604, 0x0604);
    // Function check.
    ASSERT_TRUE(WriteReg(port, 23, 4));
    EXPECT_EQ(ReadReg(port, 540) & 3, 3);
    ASSERT_TRUE(WriteReg(port, 23, 0));
    EXPECT_EQ(ReadReg(port, 23), 0);
}

TEST(SimOverPty, OurMasterAgainstTheServerOnAPty)
{
    // The same slave as tessaro-sim serves it, through the termios layer on a pty.
    tsim::DeviceConfig cfg;
    cfg.family = Family::PYR;
    cfg.productCode = 0x050A;
    cfg.address = 3;
    tsim::RtuSlave slave(cfg);
    // The server runs the slave on a pty from its own thread, while TCOMPort opens the pty path
    // like any serial device, at address 3.
    tsim::SerialServer server(slave);
    std::string path, error;
    ASSERT_TRUE(server.openPty(&path, &error)) << error;
    bool served = false;
    std::thread thread([&] { served = server.run(&error); });

    TCOMPort port;
    OpenSim(port, QString::fromStdString(path), 3);
    ASSERT_TRUE(port.PortOk());
    EXPECT_EQ(ReadReg(port, 8), 0x050A);
    QString range;
    EXPECT_TRUE(port.GetProductID(128, range, 1000));
    EXPECT_EQ(range, QString::fromUtf8("250...600 °C"));
    EXPECT_TRUE(WriteReg(port, 536, 2));
    EXPECT_EQ(ReadReg(port, 536), 2);
    FaultRule rule;
    rule.kind = FaultKind::Truncated;
    slave.addFault(rule);
    // Over a real termios line a truncated reply gives result code 5, and the next read of
    // register 8 succeeds without any extra wait.
    EXPECT_EQ(ReadReg(port, 8), -1);
    EXPECT_EQ(port.GetData(0), 5);
    EXPECT_EQ(ReadReg(port, 8), 0x050A);
    port.Close();

    // The server is stopped before the join so that run returns; served then records whether it
    // ended without error.
    server.stop();
    thread.join();
    EXPECT_TRUE(served) << error;
    // Six requests: read 8, identification object 128, write 536, read 536, the truncated read 8
    // and the last read 8. So every call sent exactly one request and the truncated one was not
    // repeated.
    EXPECT_EQ(slave.requestLog().size(), 6u);
}
