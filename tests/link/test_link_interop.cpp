// Our RTU master against an independent implementation: a libmodbus RTU server on the
// master side of a pty. If our frames or CRC were not standard, libmodbus would drop them.

#include "link/comport.h"
#include "link/link_test_util.h"

#include <gtest/gtest.h>
#include <modbus/modbus.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <stdlib.h>
#include <thread>
#include <unistd.h>

namespace {

::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new TempConfigEnvironment);

// Runs a libmodbus RTU server on its own thread against TCOMPort, so the frames and CRC are judged
// by an implementation that shares no code with the master. The server reads and writes the master
// end of a pty, while the port opens the slave path returned by Path. Its map has 200 holding and
// 200 input registers from 0. A mutex keeps the serving thread and the test's register reads and
// writes apart. The fixture builds the server before the port and opens the port in SetUp,
// allowing one attempt per request.
class LibmodbusServer {
public:
    explicit LibmodbusServer(int slave)
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(master_, 0);
        grantpt(master_);
        unlockpt(master_);
        path_ = QString::fromLocal8Bit(ptsname(master_));
        // Holds a descriptor on the slave end so the pty's slave side stays open whenever the port
        // closes its own.
        slaveKeep_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        // The context is created for /dev/null and then pointed at the pty master by
        // modbus_set_socket, so libmodbus never opens a device itself.
        ctx_ = modbus_new_rtu("/dev/null", 19200, 'E', 8, 1);
        modbus_set_slave(ctx_, slave);
        modbus_set_socket(ctx_, master_);
        // No coils or discrete inputs, and registers 0 to 199 in each table, so register 300 or a
        // range ending past 199 brings exception 2.
        map_ = modbus_mapping_new(0, 0, 200, 200);
        thread_ = std::thread([this] { Run(); });
    }
    ~LibmodbusServer()
    {
        // The thread is stopped and joined first, so it never touches the mapping or context freed
        // below.
        stop_ = true;
        thread_.join();
        modbus_mapping_free(map_);
        modbus_free(ctx_);
        ::close(slaveKeep_);
        ::close(master_);
    }
    QString Path() const { return path_; }
    uint16_t Holding(int i)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return map_->tab_registers[i];
    }
    void SetHolding(int i, uint16_t v)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        map_->tab_registers[i] = v;
    }
    void SetInput(int i, uint16_t v)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        map_->tab_input_registers[i] = v;
    }
    int Served() const { return served_; }

private:
    void Run()
    {
        uint8_t req[MODBUS_RTU_MAX_ADU_LENGTH];
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            // The 10 ms poll bounds how long a set stop_ can go unnoticed.
            if (poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN))
                continue;
            const int rc = modbus_receive(ctx_, req);
            if (rc <= 0)
                continue;  // not for us, or a frame libmodbus rejected
            // The lock covers the reply, so Holding and SetHolding never meet the map mid-update.
            std::lock_guard<std::mutex> lock(mutex_);
            modbus_reply(ctx_, req, rc, map_);
            ++served_;
        }
    }

    int master_ = -1;
    int slaveKeep_ = -1;
    QString path_;
    modbus_t* ctx_ = nullptr;
    modbus_mapping_t* map_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> served_{0};
    std::mutex mutex_;
};

class ModbusInterop : public ::testing::Test {
protected:
    void SetUp() override
    {
        OpenOnPeerPath(port, server.Path());
        ASSERT_TRUE(port.PortOk());
        port.fErrorRepeat = 1;
    }
    static void OpenOnPeerPath(TCOMPort& p, const QString& path)
    {
        p.fINI.clear();
        p.CurCOMPort = path;
        p.OpenCOMPort();
    }
    // Declared before port, so the server exists when SetUp opens the port and is destroyed after
    // the port.
    LibmodbusServer server{1};
    TCOMPort port;
};

TEST_F(ModbusInterop, ReadHoldingAndInputRegisters)
{
    server.SetHolding(8, 0x0100);
    for (int i = 0; i < 10; ++i)
        server.SetHolding(20 + i, uint16_t(0xA000 + i * 0x111));
    server.SetInput(5, 0xBEEF);

    ASSERT_TRUE(port.SendRTU(3, 8, 1, 1000));
    EXPECT_EQ(port.GetData(0), 256);
    ASSERT_TRUE(port.SendRTU(3, 20, 10, 1000));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(port.GetData(i), 0xA000 + i * 0x111) << i;
    ASSERT_TRUE(port.SendRTU(4, 5, 1, 1000));
    EXPECT_EQ(port.GetData(0), 0xBEEF);
    // The largest read: 123 registers, a reply of 251 bytes.
    ASSERT_TRUE(port.SendRTU(3, 0, 123, 1000));
    // Reading from 0, slot k holds register k: slot 8 gives 256, and slot 29 gives 0xA000 + 9 ×
    // 0x111 = 0xA999.
    EXPECT_EQ(port.GetData(8), 256);
    EXPECT_EQ(port.GetData(29), 0xA000 + 9 * 0x111);
}

TEST_F(ModbusInterop, WriteSingleAndMultiple)
{
    port.SetData(0, 2);
    ASSERT_TRUE(port.SendRTU(6, 21, 1, 1000));
    EXPECT_EQ(server.Holding(21), 2);
    // The echoed value is written back to slot 0 and must still be 2.
    EXPECT_EQ(port.GetData(0), 2);

    port.SetData(0, 1);
    port.SetData(1, 0xFFFF);
    ASSERT_TRUE(port.SendRTU(16, 20, 2, 1000));
    EXPECT_EQ(server.Holding(20), 1);
    EXPECT_EQ(server.Holding(21), 0xFFFF);

    for (int k = 0; k < 123; ++k)
        port.SetData(k, uint16_t(k * 3 + 1));
    // 123 registers make a request of 7 header bytes + 246 data bytes + 2 CRC bytes = 255.
    ASSERT_TRUE(port.SendRTU(16, 50, 123, 1000));
    for (int k = 0; k < 123; ++k)
        ASSERT_EQ(server.Holding(50 + k), k * 3 + 1) << k;
}

TEST_F(ModbusInterop, ExceptionsAreDecoded)
{
    // Register 300 lies beyond the server's map: illegal data address (2).
    EXPECT_FALSE(port.SendRTU(3, 300, 1, 1000));
    // 33538 is 0x8302: function byte 0x83, then the exception code.
    EXPECT_EQ(port.GetData(0), 33538);
    port.SetData(0, 5);
    EXPECT_FALSE(port.SendRTU(6, 300, 1, 1000));
    EXPECT_EQ(port.GetData(0), 0x8602);
    // Registers 199 and 200: the range runs one past the end of the input table.
    EXPECT_FALSE(port.SendRTU(4, 199, 2, 1000));
    EXPECT_EQ(port.GetData(0), 0x8402);
    EXPECT_FALSE(port.SendRTU(16, 190, 20, 1000));
    EXPECT_EQ(port.GetData(0), 0x9002);
}

TEST_F(ModbusInterop, OtherSlaveAddressIsNotAnswered)
{
    // (libmodbus then waits for slave 2's answer on the bus, so the test ends here.)
    port.fID = 2;
    EXPECT_FALSE(port.SendRTU(3, 8, 1, 200));
    // Nothing comes back, so code 1 and the timeout flag.
    EXPECT_EQ(port.GetData(0), 1);
    EXPECT_TRUE(port.IsTimeout);
}

}  // namespace
