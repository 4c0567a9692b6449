#pragma once
// Loopback peers for the network port tests: the simulator's TCP server on a thread, and a
// raw listener that takes connections and hands their bytes to the test.

#include "sim/rtu_slave.h"
#include "sim/sim_tcp.h"

#include <QString>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// A simulated sensor served over TCP from a thread of its own.
class SimOnTcp {
public:
    SimOnTcp(const tsim::DeviceConfig& config, bool mbap, int turnaroundMs = 2)
        : slave_(config), server_(slave_, mbap)
    {
        std::string error;
        ok_ = server_.listen("", 0, &error);
        server_.setTurnaroundMs(turnaroundMs);
        if (ok_)
            thread_ = std::thread([this] {
                std::string e;
                server_.run(&e);
            });
    }
    ~SimOnTcp()
    {
        server_.stop();
        if (thread_.joinable())
            thread_.join();
    }
    bool Ok() const { return ok_; }
    QString Name() const { return QString::fromStdString(server_.portName()); }
    int Port() const { return server_.port(); }
    tsim::RtuSlave& Slave() { return slave_; }
    void Fault(const char* text)
    {
        tsim::FaultRule rule;
        std::string error;
        if (tsim::ParseFaultRule(text, &rule, &error))
            slave_.addFault(rule);
        else
            ADD_FAILURE() << error;
    }

private:
    tsim::RtuSlave slave_;
    tsim::TcpServer server_;
    std::thread thread_;
    bool ok_ = false;
};

// A listening loopback socket the test drives by hand.
class RawListener {
public:
    explicit RawListener(int backlog = 4)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, backlog);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~RawListener()
    {
        for (int c : clients_)
            ::close(c);
        if (fd_ >= 0)
            ::close(fd_);
    }
    int Port() const { return port_; }
    void Close()
    {
        ::close(fd_);
        fd_ = -1;
    }
    // The next connection, or -1 after timeoutMs.
    int Accept(int timeoutMs = 3000)
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return -1;
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0)
            clients_.push_back(c);
        return c;
    }
    // What arrives on c until it has been quiet for quietMs (or timeoutMs passed).
    static std::vector<uint8_t> Receive(int c, int timeoutMs = 3000, int quietMs = 100)
    {
        std::vector<uint8_t> got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, got.empty() ? 50 : quietMs) <= 0) {
                if (!got.empty())
                    break;
                continue;
            }
            uint8_t buf[512];
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> clients_;
};

inline QString LoopbackName(const char* scheme, int port)
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(port);
}
