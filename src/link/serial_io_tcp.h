#pragma once
// The socket implementation of ISerialIO for sensors behind a serial device server
// ("tcp://HOST:PORT", RTU frames over TCP unchanged) or a Modbus TCP gateway
// ("modbus-tcp://HOST:PORT", MBAP framing).
//
// Connecting is bounded (ConnectTimeoutMs, name lookup included) and gives up early when a
// termination signal is pending, so Ctrl+C on the command line is not held up. A peer that
// closes the connection is a line error once; the next request connects again (and when
// that fails, requests fail at once with a line error until the connect timeout has passed).

#include "link/framing.h"
#include "link/serial_io.h"

#include <chrono>
#include <deque>
#include <vector>

// Open errors of a network port beside the errno values (ECONNREFUSED, ENETUNREACH,
// EHOSTUNREACH, ETIMEDOUT, EINTR, ECONNRESET).
constexpr int kOpenErrorUnknownHost = 0x10001;
constexpr int kOpenErrorBadName = 0x10002;

struct TNetworkPortName {
    const TFraming* framing = nullptr;
    QString host;  // without brackets
    int port = 0;
};

// True for names with a network scheme ("tcp://", "modbus-tcp://"), valid or not.
bool IsNetworkPortName(const QString& name);
// Splits "SCHEME://HOST:PORT" (HOST a name, an IPv4 address or a bracketed IPv6 address).
bool ParseNetworkPortName(const QString& name, TNetworkPortName* out);
// The reason a network port could not be opened; language 1 German, 2 English.
QString NetworkOpenErrorText(int error, const QString& name, int language);

class SocketSerialIO : public ISerialIO {
public:
    static constexpr int ConnectTimeoutMs = 3000;

    SocketSerialIO() = default;
    ~SocketSerialIO() override;
    SocketSerialIO(const SocketSerialIO&) = delete;
    SocketSerialIO& operator=(const SocketSerialIO&) = delete;

    bool open(const QString& name, const SerialLineSettings& settings) override;
    bool isOpen() const override { return open_; }
    int openError() const override { return openError_; }
    void close() override;
    SerialStatus status() override;
    int read(uint8_t* buffer, int maxLen) override;
    int write(const uint8_t* buffer, int len) override;
    void drain() override {}
    void waitForInput(int timeoutMs) override;
    bool tagsReplies() const override { return target_.framing && target_.framing->tagged; }

    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Replies the framing threw away (stale transaction id and the like).
    int discarded() const { return state_.discarded; }
    // Connections made since open (1 after open, more after reconnects).
    int connects() const { return connects_; }

private:
    bool connectNow();
    void dropConnection();
    // Moves what the kernel holds through the framing.
    void pump();

    TNetworkPortName target_;
    bool open_ = false;
    int fd_ = -1;
    int openError_ = 0;
    bool broken_ = false;
    int connects_ = 0;
    std::chrono::steady_clock::time_point retryAfter_{};
    TFramingState state_;
    std::vector<uint8_t> wire_;
    std::deque<uint8_t> rx_;
    std::vector<uint8_t> out_;
};
