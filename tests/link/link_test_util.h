#pragma once
// Small helpers shared by the link tests.

#include "link/comport.h"
#include "link/pty_peer.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// Keeps every test of the executable away from the user's settings: HOME and
// XDG_CONFIG_HOME point into a temporary folder for the whole run.
class TempConfigEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        dir_ = std::make_unique<QTemporaryDir>();
        qputenv("HOME", dir_->path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (dir_->path() + "/config").toLocal8Bit());
    }
    void TearDown() override { dir_.reset(); }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

inline Bytes Hex(std::initializer_list<int> v)
{
    Bytes b;
    for (int x : v)
        b.push_back(uint8_t(x));
    return b;
}

inline Bytes Text(const char* s)
{
    return Bytes(s, s + strlen(s));
}

// A TCOMPort opened on the peer's pty, without touching the settings file.
inline void OpenOnPeer(TCOMPort& port, const PtyPeer& peer)
{
    port.fINI.clear();
    port.CurCOMPort = peer.SlavePath();
    port.OpenCOMPort();
}
