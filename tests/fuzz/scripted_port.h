#pragma once
// A serial port for the fuzzers: replies arrive by a script on a virtual clock, so a run
// spends no real time in the master's waits and every input plays out the same way.

#include "store/settings.h"
#include "link/serial_io.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

namespace fuzz {

// The virtual clock behind GetTickCount32 and BusyWait.
inline uint32_t& Now() {
    static uint32_t now = 0;
    return now;
}
inline uint32_t VirtualNow() { return Now(); }
inline void VirtualWait(uint32_t ms) { Now() += ms; }
inline void UseVirtualClock() { SetTickClock(&VirtualNow, &VirtualWait); }

struct Chunk {
    uint32_t at;  // virtual time the bytes become readable
    std::vector<uint8_t> bytes;
    bool lineError = false;
};

// The script the next port object plays (one port per fuzz input).
inline std::deque<Chunk>& Script() {
    static std::deque<Chunk> script;
    return script;
}

class ScriptedPort : public ISerialIO {
public:
    bool open(const QString&, const SerialLineSettings&) override {
        fOpen = true;
        return true;
    }
    bool isOpen() const override { return fOpen; }
    void close() override { fOpen = false; }
    SerialStatus status() override {
        Arrive();
        SerialStatus s;
        s.lineError = fLineError;
        fLineError = false;
        s.inQueue = int(fIn.size());
        return s;
    }
    int read(uint8_t* buffer, int maxLen) override {
        Arrive();
        const int n = std::min<int>(maxLen, int(fIn.size()));
        std::copy(fIn.begin(), fIn.begin() + n, buffer);
        fIn.erase(fIn.begin(), fIn.begin() + n);
        return n;
    }
    int write(const uint8_t*, int len) override { return len; }
    void drain() override {}
    void waitForInput(int timeoutMs) override {
        const uint32_t until = Now() + uint32_t(std::max(timeoutMs, 0));
        if (!Script().empty() && int32_t(Script().front().at - until) <= 0)
            Now() = std::max(Now(), Script().front().at);
        else
            Now() = until;
    }

private:
    void Arrive() {
        while (!Script().empty() && int32_t(Script().front().at - Now()) <= 0) {
            const Chunk& c = Script().front();
            fIn.insert(fIn.end(), c.bytes.begin(), c.bytes.end());
            fLineError = fLineError || c.lineError;
            Script().pop_front();
        }
    }
    bool fOpen = false;
    bool fLineError = false;
    std::deque<uint8_t> fIn;
};

// Registers the "FUZZ" port once.
inline void RegisterScriptedPort() {
    static const bool done = [] {
        RegisterSerialProvider({"FUZZ", [] { return QStringList(); }, [] { return std::make_unique<ScriptedPort>(); }});
        return true;
    }();
    (void)done;
}

}  // namespace fuzz
