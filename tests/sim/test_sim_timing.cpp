// Timing of the virtual ports: an answer becomes readable only after the time its request
// and its own bytes take on the wire. Wall-clock bounds with room for a loaded machine.

#include "sim_port_env.h"

#include "sim/rtu_slave.h"
#include "sim/sim_crc.h"
#include "sim/sim_ports.h"
#include "sim/sim_server.h"

#include <gtest/gtest.h>

#include <thread>

#include <chrono>

namespace {

::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new SimTempConfig);

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::vector<uint8_t> ReadRegister8()
{
    std::vector<uint8_t> f = {1, 3, 0, 8, 0, 1};
    tsim::AppendCrc(f);
    return f;
}

// Slack for a loaded 2-core machine; an answer is never early, but may be read late.
constexpr double kLateMs = 40.0;

}  // namespace

TEST(SimPortTiming, AnswerArrivesAfterItsTimeOnTheWire)
{
    struct Case {
        int baud;
        int parity;
        double charMs;
    };
    for (const Case c : {Case{9600, 2, 11.0 / 9.6}, Case{19200, 2, 11.0 / 19.2}, Case{115200, 0, 10.0 / 115.2}}) {
        ResetSimulatorPorts();
        SetSimulatorLine("SIM-OPT", c.baud, c.parity);
        auto io = CreateSimulatorSerialIO();
        SerialLineSettings line;
        line.baudRate = c.baud;
        line.parity = c.parity;
        ASSERT_TRUE(io->open("SIM-OPT", line));
        const auto request = ReadRegister8();
        const auto t0 = Clock::now();
        ASSERT_EQ(io->write(request.data(), int(request.size())), 8);
        SerialStatus s = io->status();
        EXPECT_EQ(s.inQueue, 0);
        EXPECT_GT(s.outQueue, 0) << c.baud;
        io->drain();
        const double sent = MsSince(t0);
        EXPECT_GE(sent, 8 * c.charMs - 0.2) << c.baud;
        EXPECT_LE(sent, 8 * c.charMs + kLateMs) << c.baud;
        EXPECT_EQ(io->status().outQueue, 0);

        // Request, a pause of 3.5 characters (at least 1.75 ms) plus 1 ms, then 7 bytes.
        const double expected = 15 * c.charMs + std::max(1.75, 3.5 * c.charMs) + 1.0;
        double firstByte = -1;
        while (MsSince(t0) < 1000) {
            io->waitForInput(50);
            s = io->status();
            if (s.inQueue > 0 && firstByte < 0)
                firstByte = MsSince(t0);
            if (s.inQueue >= 7)
                break;
        }
        const double complete = MsSince(t0);
        ASSERT_EQ(s.inQueue, 7) << c.baud;
        EXPECT_GE(firstByte, expected - 6 * c.charMs - 0.2) << c.baud;
        EXPECT_GE(complete, expected - 0.2) << c.baud;
        EXPECT_LE(complete, expected + kLateMs) << c.baud;
        uint8_t reply[16];
        ASSERT_EQ(io->read(reply, 16), 7);
        EXPECT_EQ(reply[3], 0x01);
        EXPECT_EQ(reply[4], 0x00);
        io->close();
    }
    ResetSimulatorPorts();
}

TEST(SimPortTiming, WaitForInputSleepsWhileNothingNewComes)
{
    ResetSimulatorPorts();
    auto io = CreateSimulatorSerialIO();
    ASSERT_TRUE(io->open("SIM-SPOT", SerialLineSettings()));
    const auto request = ReadRegister8();
    io->write(request.data(), int(request.size()));
    // Returns when the first byte comes, not at the end of its timeout.
    auto t0 = Clock::now();
    io->waitForInput(1000);
    EXPECT_LT(MsSince(t0), 10 + kLateMs);
    EXPECT_GT(io->status().inQueue, 0);
    // Once the answer is complete, bytes already waiting do not end the wait.
    t0 = Clock::now();
    while (io->status().inQueue < 7 && MsSince(t0) < 500)
        io->waitForInput(20);
    t0 = Clock::now();
    io->waitForInput(100);
    const double waited = MsSince(t0);
    EXPECT_GE(waited, 99.0);
    EXPECT_LE(waited, 100 + kLateMs);
    io->close();
}

TEST(SimPortTiming, AnAnswerThatCameBeforeTheWaitEndsItAtOnce)
{
    // The reply lands between the caller's status() and its wait: no sleeping over it.
    ResetSimulatorPorts();
    auto io = CreateSimulatorSerialIO();
    ASSERT_TRUE(io->open("SIM-SPOT", SerialLineSettings()));
    EXPECT_EQ(io->status().inQueue, 0);
    const auto request = ReadRegister8();
    io->write(request.data(), int(request.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the whole answer is there
    const auto t0 = Clock::now();
    io->waitForInput(1000);
    EXPECT_LT(MsSince(t0), 10 + kLateMs);
    EXPECT_EQ(io->status().inQueue, 7);
    io->close();
}

TEST(SimPortTiming, WrongLineSettingsReachNothing)
{
    ResetSimulatorPorts();
    TCOMPort port;
    OpenSim(port, "SIM-COIL");
    port.CurBaudrate = Baud9600;
    port.OpenCOMPort();  // the device listens at 19200
    const auto t0 = Clock::now();
    EXPECT_EQ(ReadReg(port, 8, 200), -1);
    EXPECT_EQ(port.GetData(0), 1);
    EXPECT_GE(MsSince(t0), 200.0);
    EXPECT_TRUE(SimulatorForPort("SIM-COIL")->requestLog().empty());
    SetSimulatorLine("SIM-COIL", 9600, 2);
    EXPECT_EQ(ReadReg(port, 8, 200), 0x0403);
    ResetSimulatorPorts();
}

TEST(SimPortTiming, MasterTransactionsTakeLineTimeOnly)
{
    ResetSimulatorPorts();
    TCOMPort port;
    OpenSim(port, "SIM-OPT");
    // A read of one register: 8 + 7 characters and the turnaround (3.5 characters + 1 ms) at
    // 19200 baud. The 2 ms pause counts from the last byte on the line: none on a fresh port.
    const double charMs = 11.0 / 19.2;
    auto t0 = Clock::now();
    EXPECT_EQ(ReadReg(port, 8), 0x0100);
    double took = MsSince(t0);
    EXPECT_GE(took, 15 * charMs + 2.75 - 0.2);
    EXPECT_LE(took, 14 + kLateMs);
    // Right after it the pause is there.
    t0 = Clock::now();
    EXPECT_EQ(ReadReg(port, 8), 0x0100);
    took = MsSince(t0);
    EXPECT_GE(took, 2 + 15 * charMs + 2.75 - 0.2);
    EXPECT_LE(took, 16 + kLateMs);
    // An identification reply is complete once its objects are in (7 + 19 characters), not
    // after 50 ms of silence.
    QString text;
    t0 = Clock::now();
    EXPECT_TRUE(port.GetProductID(0, text, 1000));
    took = MsSince(t0);
    EXPECT_EQ(text, "Tessaro");
    EXPECT_GE(took, 26 * charMs + 2.75 - 0.2);
    EXPECT_LT(took, 40.0);
    ResetSimulatorPorts();
}

// tessaro-sim's server on a pty, set to 9600 baud and paced: it answers only a master at its
// speed, and its answer takes the request's, the turnaround's and its own time on the wire.
TEST(SimServerTiming, PacedAnswerAtItsOwnSpeedOnly)
{
    tsim::DeviceConfig cfg;
    cfg.address = 4;
    tsim::RtuSlave slave(cfg);
    tsim::SerialServer server(slave);
    std::string path, error;
    ASSERT_TRUE(server.openPty(&path, &error)) << error;
    server.setLine(9600, 2, 1, true);
    server.setPaced(true);
    server.setTurnaroundMs(10);
    bool served = false;
    std::thread thread([&] { served = server.run(&error); });

    TCOMPort port;
    OpenSim(port, QString::fromStdString(path), 4);
    ASSERT_TRUE(port.PortOk());  // at the stored 19200 baud
    EXPECT_EQ(ReadReg(port, 8, 200), -1);
    EXPECT_EQ(port.GetData(0), 1);
    EXPECT_TRUE(slave.requestLog().empty());

    port.CurBaudrate = Baud9600;
    port.OpenCOMPort();
    const double charMs = 11 * 1000.0 / 9600;
    const double wireMs = 15 * charMs + 10;  // request, turnaround, reply
    // The master first lets the window of the unanswered request pass.
    EXPECT_EQ(ReadReg(port, 8, 1000), 0x0100);
    for (int i = 0; i < 3; ++i) {
        const auto t0 = Clock::now();
        EXPECT_EQ(ReadReg(port, 8, 1000), 0x0100);
        const double took = MsSince(t0);
        EXPECT_GE(took, wireMs - 1.0);
        EXPECT_LT(took, wireMs + kLateMs);
    }
    port.Close();
    server.stop();
    thread.join();
    EXPECT_TRUE(served) << error;
    const tsim::SerialServer::WireStats w = server.wireStats();
    EXPECT_EQ(w.requests, 4);
    // Each with the 3.5 characters of silence before the next request.
    EXPECT_NEAR(w.floorUs / 1000.0, 4 * (wireMs + 3.5 * charMs), 0.1);
    EXPECT_GT(w.lastUs, w.firstUs);
}
