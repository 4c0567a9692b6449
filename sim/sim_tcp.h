#pragma once
// Serves an RtuSlave over TCP, as a serial device server ("RTU over TCP": the frames as on
// the line) or as a Modbus TCP gateway (MBAP). One client after another: a second connection
// waits in the listen queue until the first one is closed.
//
// As a gateway the server answers with the request's transaction id, and a reply the device
// garbles (bad CRC, truncated, noise before it) becomes exception 11, "gateway target device
// failed to respond", as gateways report it. Late replies keep their old transaction id.

#include "rtu_slave.h"

#include <atomic>
#include <string>

namespace tsim {

class TcpServer {
public:
    TcpServer(RtuSlave& slave, bool mbap);
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Listens on host:port (port 0: a free one); an empty host is the loopback address.
    bool listen(const std::string& host, int port, std::string* error);
    // The port listened on, after listen().
    int port() const { return port_; }
    // The name a master opens: "tcp://HOST:PORT" or "modbus-tcp://HOST:PORT".
    std::string portName() const;

    // Serves until stop(). Returns false on a fatal error (message in *error).
    bool run(std::string* error);
    // Ends run() from another thread or a signal handler (async-signal-safe).
    void stop();

    void setTurnaroundMs(int ms) { turnaroundMs_ = ms; }
    // Clients served so far (connections accepted).
    int clients() const { return clients_; }

private:
    bool serveClient(int fd, std::string* error, bool* stopped);

    RtuSlave& slave_;
    bool mbap_;
    int listenFd_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::string host_;
    int turnaroundMs_ = 2;
    std::atomic<int> clients_{0};
};

// Splits "HOST:PORT", "[V6]:PORT", ":PORT" or "PORT" (host empty then). False when malformed.
bool ParseListenAddress(const std::string& text, std::string* host, int* port);

// Turns the device's RTU reply to a request of unit and function into the MBAP frame of
// transaction tid (empty: none).
std::vector<uint8_t> MbapReply(uint16_t tid, uint8_t unit, uint8_t function, const std::vector<uint8_t>& rtu);

}  // namespace tsim
