// The register test dialog writing several registers at once (function 16) to the simulated
// laser sensor: what goes over the line, what the device keeps, what the result field shows.

#include "link/comport.h"
#include "sim/sim_ports.h"
#include "store/settings.h"
#include "support/temp_home.h"
#include "ui/dialogs/dialog_modbus.h"

#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

class RegisterWrite : public ::testing::Test {
protected:
    void SetUp() override {
        static bool registered = false;
        if (!registered) RegisterSimulatorPorts();
        registered = true;
        ASSERT_TRUE(ResetSimulatorPort("SIM-OPT", tsim::DeviceConfig()));
        SettingsWriteString("COMPort1_Port", "SIM-OPT");
        port.setObjectName(QStringLiteral("COMPort1"));
        port.ReadFromIni();
        d.COMPort = &port;
        d.FormShow();
    }
    void TearDown() override { ResetSimulatorPorts(); }

    tsim::RtuSlave& Sim() { return *SimulatorForPort("SIM-OPT"); }
    int Stored(int reg) {
        auto lock = Sim().lock();
        return Sim().model().storedValue(uint16_t(reg));
    }
    // Fills the RTU fields and presses "Testen"; the result field as it is then.
    std::string Test(const char* function, const char* start, const char* count) {
        d.Edit2->setText(QString::fromLatin1(function));
        d.Edit3->setText(QString::fromLatin1(start));
        d.Edit4->setText(QString::fromLatin1(count));
        d.Button2Click();
        return d.Edit5->text().toStdString();
    }

    TempHome home;
    TCOMPort port;
    TDialogModbus d;
};

TEST_F(RegisterWrite, FunctionSixteenWritesTheResultFieldAndWhatTheLastReadLeft) {
    // One register: the value typed into the result field.
    d.Edit5->setText("9");
    Sim().clearLog();
    EXPECT_EQ(Test("16", "112", "1"), "9");
    EXPECT_EQ(Stored(112), 9);
    auto log = Sim().requestLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].function, 16);
    EXPECT_EQ(log[0].reg, 112);
    EXPECT_EQ(log[0].count, 1);
    EXPECT_EQ(log[0].values, std::vector<uint16_t>({9}));
    EXPECT_EQ(log[0].outcome, tsim::Outcome::Answered);

    // Two registers read, the first changed in the field, both written back: the second goes
    // back as it was read.
    {
        auto lock = Sim().lock();
        Sim().model().setStoredValue(113, 42);
    }
    EXPECT_EQ(Test("3", "112", "2"), "9");
    d.Edit5->setText("12");
    Sim().clearLog();
    EXPECT_EQ(Test("16", "112", "2"), "12");
    log = Sim().requestLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].function, 16);
    EXPECT_EQ(log[0].count, 2);
    EXPECT_EQ(log[0].values, std::vector<uint16_t>({12, 42}));
    EXPECT_EQ(Stored(112), 12);
    EXPECT_EQ(Stored(113), 42);
    EXPECT_FALSE(port.PortOk());

    // A register the device does not have: its exception in the field, nothing kept.
    d.Edit5->setText("5");
    EXPECT_EQ(Test("16", "9999", "1"), "$9002");
    EXPECT_EQ(Stored(112), 12);
}

}  // namespace
