#pragma once
// The termios implementation of ISerialIO: hardware UARTs, USB adapters and ptys.
//
// Received bytes are moved from the kernel into a queue of our own while waiting, so that
// poll() sleeps until new bytes arrive even while an unfinished reply is waiting unread.
// A device that vanishes while open (adapter pulled, pty peer closed) is a line error that
// stays until the port is closed, so every later wait ends at once.

#include "link/serial_io.h"

#include <deque>
#include <linux/serial.h>
#include <termios.h>

class PosixSerialIO : public ISerialIO {
public:
    PosixSerialIO() = default;
    ~PosixSerialIO() override;
    PosixSerialIO(const PosixSerialIO&) = delete;
    PosixSerialIO& operator=(const PosixSerialIO&) = delete;

    bool open(const QString& name, const SerialLineSettings& settings) override;
    bool isOpen() const override { return fd_ >= 0; }
    int openError() const override { return openError_; }
    void close() override;
    SerialStatus status() override;
    int read(uint8_t* buffer, int maxLen) override;
    int write(const uint8_t* buffer, int len) override;
    void drain() override;
    void waitForInput(int timeoutMs) override;

    // What the line settings came to, for tests and diagnostics.
    bool rawModeHeld() const { return rawHeld_; }
    bool parityApplied() const { return parityApplied_; }
    bool vanished() const { return vanished_; }
    int fd() const { return fd_; }

    // Maps a baud rate to its termios speed; B0 when it has none.
    static speed_t SpeedFor(int baudRate);

private:
    void applyLineSettings(const SerialLineSettings& settings);
    void setupRs485();
    // Moves what the kernel holds into rx_; false when the device is gone.
    bool pullInput();
    // Bytes waiting in the kernel; -1 when the device is gone.
    int kernelWaiting();
    // Sum of the framing, overrun and break counters; -1 where the driver has none.
    long lineErrorCount();
    // Errors that mean the device is no longer there (as opposed to "try again").
    void checkGone(int err);

    int fd_ = -1;
    int openError_ = 0;
    std::deque<uint8_t> rx_;
    // Waiting bytes as the last status() reported them, less those read since.
    int reported_ = 0;
    bool vanished_ = false;
    bool overflow_ = false;
    long errorCount_ = -1;
    bool haveRs485_ = false;
    struct serial_rs485 savedRs485_ = {};
    bool rawHeld_ = false;
    bool parityApplied_ = false;
};
