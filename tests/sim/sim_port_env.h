#pragma once
// Keeps tests that construct TCOMPort away from the user's settings, registers the
// simulator's ports, and opens ports on them without the settings file.

#include "link/comport.h"
#include "sim/sim_ports.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

class SimTempConfig : public ::testing::Environment {
public:
    void SetUp() override
    {
        dir_ = std::make_unique<QTemporaryDir>();
        qputenv("HOME", dir_->path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (dir_->path() + "/config").toLocal8Bit());
        RegisterSimulatorPorts();
    }
    void TearDown() override { dir_.reset(); }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

// A TCOMPort on a simulator port: address, one attempt per transaction, no settings file.
inline void OpenSim(TCOMPort& port, const QString& name, uint8_t id = 1)
{
    port.setObjectName(QStringLiteral("COMPort1"));
    port.fINI.clear();
    port.CurCOMPort = name;
    port.SetModID(id);
    port.SetModErrorRepeat(1);
    port.OpenCOMPort();
}

// One register through our master; -1 when the transaction fails.
inline int ReadReg(TCOMPort& port, uint16_t reg, uint16_t timeout = 1000)
{
    return port.SendRTU(3, reg, 1, timeout) ? port.GetData(0) : -1;
}

inline bool WriteReg(TCOMPort& port, uint16_t reg, uint16_t value, uint16_t timeout = 1000)
{
    port.SetData(0, value);
    return port.SendRTU(6, reg, 1, timeout);
}
