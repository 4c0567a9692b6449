// Our Modbus TCP master and the simulator's gateway against independent implementations:
// pymodbus (Debian's python3-pymodbus) as a server for our master, libmodbus' TCP client
// against the simulator, and the request bytes of both masters side by side.

#include "link/comport.h"
#include "link/link_test_util.h"
#include "link/net_peer.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>
#include <modbus/modbus.h>

namespace {

::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new TempConfigEnvironment);

class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test_link_tcp_peers";
        static char* argv[] = {name, nullptr};
        app_ = new QCoreApplication(argc, argv);
    }
    void TearDown() override { delete app_; }

private:
    QCoreApplication* app_ = nullptr;
};
::testing::Environment* const kApp = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

void OpenOn(TCOMPort& port, const QString& name, uint8_t unit)
{
    port.fINI.clear();
    port.CurCOMPort = name;
    port.SetModID(unit);
    port.SetModErrorRepeat(1);
    port.OpenCOMPort();
}

class PymodbusPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.setProcessChannelMode(QProcess::SeparateChannels);
        server.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(PYMODBUS_SERVER_SCRIPT), QStringLiteral("7")});
        ASSERT_TRUE(server.waitForStarted(5000));
        for (int i = 0; i < 100 && !server.canReadLine(); ++i)
            server.waitForReadyRead(100);
        const int port = QString::fromUtf8(server.readLine()).trimmed().toInt();
        ASSERT_GT(port, 0) << "pymodbus server did not start: " << server.readAllStandardError().toStdString();
        OpenOn(master, LoopbackName("modbus-tcp", port), 7);
        ASSERT_TRUE(master.PortOk()) << master.OpenErrorText().toStdString();
    }
    void TearDown() override
    {
        master.Close();
        server.terminate();
        if (!server.waitForFinished(3000))
            server.kill();
        server.waitForFinished(3000);
    }
    QProcess server;
    TCOMPort master;
};

TEST_F(PymodbusPeer, AnswersOurReadsWritesAndIdentificationRequests)
{
    ASSERT_TRUE(master.SendRTU(3, 8, 1, 1000)) << master.GetData(0);
    EXPECT_EQ(master.GetData(0), 0x0100);
    ASSERT_TRUE(master.SendRTU(3, 20, 10, 1000));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(master.GetData(i), 0xA000 + i * 0x111) << i;
    ASSERT_TRUE(master.SendRTU(4, 5, 1, 1000));
    EXPECT_EQ(master.GetData(0), 0xBEEF);

    master.SetData(0, 4711);
    ASSERT_TRUE(master.SendRTU(6, 30, 1, 1000));
    master.SetData(0, 1);
    master.SetData(1, 2);
    ASSERT_TRUE(master.SendRTU(16, 31, 2, 1000));
    ASSERT_TRUE(master.SendRTU(3, 30, 3, 1000));
    EXPECT_EQ(master.GetData(0), 4711);
    EXPECT_EQ(master.GetData(1), 1);
    EXPECT_EQ(master.GetData(2), 2);

    const std::pair<int, const char*> objects[] = {{0, "Peer Vendor"}, {1, "PEER-42"}, {2, "3.1"}};
    for (const auto& [id, text] : objects) {
        QString got;
        ASSERT_TRUE(master.GetProductID(uint8_t(id), got, 1000)) << id;
        EXPECT_EQ(got, QString::fromLatin1(text));
    }
    // An exception of the peer comes through with its code: register 300 is outside its map.
    EXPECT_FALSE(master.SendRTU(3, 300, 1, 1000));
    EXPECT_EQ(master.GetData(0), 0x8302);
}

class LibmodbusClient : public ::testing::Test {
protected:
    modbus_t* Connect(int port, int unit)
    {
        modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
        modbus_set_slave(ctx, unit);
        modbus_set_response_timeout(ctx, 0, 300000);
        if (modbus_connect(ctx) != 0) {
            modbus_free(ctx);
            return nullptr;
        }
        return ctx;
    }
};

TEST_F(LibmodbusClient, ReadsAndWritesTheSimulatorsGateway)
{
    tsim::DeviceConfig cfg;
    cfg.family = tsim::Family::COIL;
    cfg.address = 9;
    SimOnTcp sim(cfg, true);
    ASSERT_TRUE(sim.Ok());
    modbus_t* ctx = Connect(sim.Port(), 9);
    ASSERT_NE(ctx, nullptr);

    uint16_t regs[3] = {};
    ASSERT_EQ(modbus_read_registers(ctx, 8, 1, regs), 1) << modbus_strerror(errno);
    EXPECT_EQ(regs[0], tsim::DefaultProductCode(tsim::Family::COIL));
    ASSERT_EQ(modbus_read_registers(ctx, 0, 3, regs), 3);
    {
        auto lock = sim.Slave().lock();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(regs[i], sim.Slave().model().storedValue(uint16_t(i))) << i;
    }
    // The identification objects (function 43, read device id code 1) over MBAP. libmodbus
    // sends the request but cannot size such a reply, so it is read from its socket.
    const uint8_t ident[] = {9, 0x2B, 0x0E, 0x01, 0x00};
    ASSERT_GT(modbus_send_raw_request(ctx, ident, sizeof ident), 0);
    const std::vector<uint8_t> rsp = RawListener::Receive(modbus_get_socket(ctx), 2000, 100);
    const std::string vendor = sim.Slave().model().identification().at(0);
    // MBAP header with the unit (7), then 2B 0E 01, conformity, more, next, object count,
    // and per object its id, length and text: object 0 first.
    ASSERT_GE(rsp.size(), 16 + vendor.size());
    EXPECT_EQ((rsp[4] << 8) | rsp[5], int(rsp.size()) - 6);
    EXPECT_EQ(rsp[6], 9);
    EXPECT_EQ(rsp[7], 0x2B);
    EXPECT_GE(rsp[13], 1);
    EXPECT_EQ(rsp[14], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rsp.data() + 16), rsp[15]), vendor);

    // A register the device does not have: the exception comes back as on the line.
    EXPECT_EQ(modbus_read_registers(ctx, 9999, 1, regs), -1);
    EXPECT_EQ(errno, EMBXILADD);
    modbus_close(ctx);
    modbus_free(ctx);

    const auto log = sim.Slave().requestLog();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2].function, 43);
}

// The first requests on a fresh connection, as a peer receives them.
std::vector<uint8_t> Captured(RawListener& l, const std::function<void()>& send)
{
    std::vector<uint8_t> got;
    std::thread peer([&] {
        const int c = l.Accept();
        if (c >= 0)
            got = RawListener::Receive(c, 3000, 150);
    });
    send();
    peer.join();
    return got;
}

TEST_F(LibmodbusClient, BothMastersSendTheSameBytesForTheSameRequests)
{
    RawListener forLib, forOurs;
    const std::vector<uint8_t> lib = Captured(forLib, [&] {
        modbus_t* ctx = Connect(forLib.Port(), 1);
        ASSERT_NE(ctx, nullptr);
        uint16_t v;
        modbus_set_response_timeout(ctx, 0, 100000);
        modbus_read_registers(ctx, 8, 1, &v);  // no answer: only the request matters
        modbus_close(ctx);
        modbus_free(ctx);
    });
    const std::vector<uint8_t> ours = Captured(forOurs, [&] {
        TCOMPort port;
        OpenOn(port, LoopbackName("modbus-tcp", forOurs.Port()), 1);
        ASSERT_TRUE(port.PortOk());
        port.SendRTU(3, 8, 1, 100);
        port.Close();
    });
    EXPECT_EQ(ours, Hex({0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x08, 0x00, 0x01}));
    EXPECT_EQ(ours, lib);
}

}  // namespace
