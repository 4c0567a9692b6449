#pragma once
// Serves an RtuSlave on a file descriptor: a new pseudo-terminal or a real serial device.
// Used by tessaro-sim and by tests that run the slave in a thread of their own.

#include "rtu_slave.h"

#include <string>

namespace tsim {

class SerialServer {
public:
    explicit SerialServer(RtuSlave& slave);
    ~SerialServer();
    SerialServer(const SerialServer&) = delete;
    SerialServer& operator=(const SerialServer&) = delete;

    // A new pty in raw mode; *slavePath is the name clients open.
    bool openPty(std::string* slavePath, std::string* error);
    // A serial device with 8 data bits; parity 0 none, 1 odd, 2 even; stopBits 1 or 2.
    bool openDevice(const std::string& path, int baudRate, int parity, int stopBits, std::string* error);

    // Serves until stop() is called. Returns false on a fatal device error (message in *error).
    bool run(std::string* error);
    // Ends run() from another thread or from a signal handler (async-signal-safe).
    void stop();

    // Another device on the same line: every frame reaches every device, and the one it is
    // addressed to answers. The slave must outlive the server.
    void addSlave(RtuSlave& slave) { slaves_.push_back(&slave); }

    // Extra wait between request and answer (a real device needs a moment too).
    void setTurnaroundMs(int ms) { turnaroundMs_ = ms; }
    // The line the device listens with. On a pty it answers only while the master's side runs
    // at this baud rate (a pty keeps the speed the master sets; parity cannot be set on a
    // pty, so it is not checked there).
    void setLine(int baudRate, int parity, int stopBits, bool checkPtySpeed);
    // Wire time: the answer starts when the request would have crossed the line plus the
    // turnaround, and its bytes follow at the byte time of the baud rate.
    void setPaced(bool paced) { paced_ = paced; }

    struct WireStats {
        int requests = 0;       // answered requests
        int64_t floorUs = 0;    // their request, turnaround, answer and frame gap on the wire
        int64_t firstUs = -1;   // first request arrived
        int64_t lastUs = -1;    // last answer byte sent
    };
    WireStats wireStats() const { return stats_; }

private:
    bool setupTermios(int fd, int baudRate, int parity, int stopBits, std::string* error);
    bool writeAll(const std::vector<uint8_t>& bytes, std::string* error);

    std::vector<RtuSlave*> slaves_;
    int fd_ = -1;
    int holdFd_ = -1;  // our own handle on the pty's slave side, so it never hangs up
    int wake_[2] = {-1, -1};
    int64_t gapUs_ = 20000;
    int turnaroundMs_ = 2;
    bool isPty_ = false;
    int baudRate_ = 19200;
    int parity_ = 2;
    int stopBits_ = 1;
    bool checkPtySpeed_ = false;
    bool paced_ = false;
    WireStats stats_;
    // The master's side of the pty runs at our baud rate.
    bool ptySpeedMatches() const;
};

// Monotonic clock in microseconds, the time base of the transports.
int64_t MonotonicUs();

}  // namespace tsim
