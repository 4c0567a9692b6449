/*
 * Serves one RtuSlave over a TCP listening socket, either passing raw RTU frames through or
 * turning Modbus TCP (MBAP) requests into CRC-checked RTU frames and the replies back into MBAP.
 * listen() resolves and binds the address, and run() then accepts one connection at a time and
 * hands it to serveClient. serveClient reads bytes, cuts them into frames, asks the slave for
 * replies and sends each reply once its due time (turnaround plus the slave's delay) has come. A
 * self-pipe made in the constructor lets stop() wake both loops, since each of them polls it next
 * to its socket.
 */
#include "sim_tcp.h"

#include "sim_crc.h"
#include "sim_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace tsim {

namespace {

// Modbus exception code put into the gateway reply when the device's reply cannot be passed on.
constexpr uint8_t kGatewayTargetFailed = 11;

// Reads errno at the time of the call, so it has to run right after the failing call, before
// anything else can change errno.
std::string ErrnoText(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// Writes every byte to a nonblocking socket, waiting in poll for up to one second each time the
// send buffer is full. It returns false on any other error or when that second passes with no
// room. MSG_NOSIGNAL makes a vanished peer show up as an error instead of as SIGPIPE.
bool SendAll(int fd, const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p = {fd, POLLOUT, 0};
            if (::poll(&p, 1, 1000) <= 0)
                return false;  // a client that takes nothing for a second is given up
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace

// Writes to host and port only on success. For example, "[::1]:502" gives "::1" and 502, and
// ":502" gives an empty host. "::1:502" is refused because the part before its last colon still
// holds a colon.
bool ParseListenAddress(const std::string& text, std::string* host, int* port)
{
    std::string h, p;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        // The ']' must be followed straight away by ':'. "[::1]" alone fails here, and "[::1]:"
        // fails below on the empty port.
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return false;
        h = text.substr(1, close - 1);
        p = text.substr(close + 2);
    } else {
        const size_t colon = text.rfind(':');
        if (colon == std::string::npos) {
            p = text;
        } else {
            h = text.substr(0, colon);
            p = text.substr(colon + 1);
            if (h.find(':') != std::string::npos)
                return false;  // IPv6 needs brackets
        }
    }
    // Allowing at most five digits keeps stoi from overflowing. "70000" passes this test and is
    // then refused by the 65535 check. Port 0 is accepted, and listen() then asks the kernel for a
    // free port.
    if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int v = std::stoi(p);
    if (v > 65535)
        return false;
    *host = h;
    *port = v;
    return true;
}

// A reply of at least 4 bytes with a matching CRC keeps its own unit and PDU, minus the CRC.
// Anything else becomes exception 11 for the unit and function that were asked for. For example,
// tid 7 and reply 01 03 02 00 2A plus CRC give 00 07 00 00 00 05 01 03 02 00 2A.
std::vector<uint8_t> MbapReply(uint16_t tid, uint8_t unit, uint8_t function, const std::vector<uint8_t>& rtu)
{
    // When the device gives no reply, the result is an empty vector, which queue() in serveClient
    // drops.
    if (rtu.empty())
        return {};
    std::vector<uint8_t> adu;  // unit id + PDU
    if (rtu.size() >= 4 && CrcMatches(rtu.data(), rtu.size())) {
        adu.assign(rtu.begin(), rtu.end() - 2);
    } else {
        // What a gateway makes of a reply it cannot use, under the unit asked for.
        adu = {unit, static_cast<uint8_t>(function | 0x80), kGatewayTargetFailed};
    }
    // The header holds the transaction id, protocol id 0 and the big-endian count of unit and PDU
    // bytes.
    std::vector<uint8_t> out = {static_cast<uint8_t>(tid >> 8), static_cast<uint8_t>(tid), 0, 0,
                                static_cast<uint8_t>(adu.size() >> 8), static_cast<uint8_t>(adu.size())};
    out.insert(out.end(), adu.begin(), adu.end());
    return out;
}

TcpServer::TcpServer(RtuSlave& slave, bool mbap) : slave_(slave), mbap_(mbap)
{
    // If pipe2 fails, both ends stay at -1 and run() refuses to start. The pipe is nonblocking so
    // that stop() never blocks when it writes.
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        wake_[0] = wake_[1] = -1;
}

TcpServer::~TcpServer()
{
    if (listenFd_ >= 0)
        ::close(listenFd_);
    for (int fd : wake_) {
        if (fd >= 0)
            ::close(fd);
    }
}

// Tries each address that getaddrinfo returns and keeps the first socket that both binds and
// listens. On total failure the last error text is reported.
bool TcpServer::listen(const std::string& host, int port, std::string* error)
{
    host_ = host.empty() ? "127.0.0.1" : host;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    const int r = getaddrinfo(host_.c_str(), service.c_str(), &hints, &list);
    if (r != 0) {
        *error = host_ + ": " + gai_strerror(r);
        return false;
    }
    std::string last = "no address";
    for (addrinfo* a = list; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            last = ErrnoText("socket");
            continue;
        }
        const int on = 1;
        // Lets the port be bound again while old connections still linger in TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // The backlog of 4 holds further clients in the queue while one client is being served.
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 4) != 0) {
            last = ErrnoText("listen on " + host_ + ":" + service);
            ::close(fd);
            continue;
        }
        sockaddr_storage bound{};
        socklen_t len = sizeof bound;
        // Reads the port back, which matters when port 0 asked the kernel to choose one.
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
        port_ = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                            : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        listenFd_ = fd;
        break;
    }
    freeaddrinfo(list);
    if (listenFd_ < 0) {
        *error = last;
        return false;
    }
    return true;
}

std::string TcpServer::portName() const
{
    const std::string host = host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_;
    return std::string(mbap_ ? "modbus-tcp://" : "tcp://") + host + ":" + std::to_string(port_);
}

// Only calls write() on the pipe. The result is ignored, because a full pipe already holds a
// waiting byte. The byte is never read back, so the pipe stays readable and each later poll sees
// the stop.
void TcpServer::stop()
{
    if (wake_[1] >= 0) {
        const char c = 'x';
        [[maybe_unused]] ssize_t n = ::write(wake_[1], &c, 1);
    }
}

bool TcpServer::run(std::string* error)
{
    if (listenFd_ < 0 || wake_[0] < 0) {
        *error = "nothing to serve";
        return false;
    }
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            *error = ErrnoText("poll");
            return false;
        }
        // The stop request is checked before accepting, so it wins over a client that is waiting.
        if (fds[1].revents & POLLIN)
            return true;
        if (!(fds[0].revents & POLLIN))
            continue;
        // The accepted socket is nonblocking, which SendAll and the recv loop in serveClient rely
        // on.
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            // ECONNABORTED means a client gave up while it waited in the queue, so it is not
            // fatal.
            if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN)
                continue;
            *error = ErrnoText("accept");
            return false;
        }
        const int on = 1;
        // TCP_NODELAY sends each reply at once, so the bytes leave at their due time instead of
        // being held back by Nagle's algorithm.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ++clients_;
        bool stopped = false;
        const bool ok = serveClient(fd, error, &stopped);
        ::close(fd);
        if (!ok)
            return false;
        if (stopped)
            return true;
    }
}

// Each exit shown here returns true, so a client leaving never ends run(). Only *stopped makes
// run() return after this client.
bool TcpServer::serveClient(int fd, std::string*, bool* stopped)
{
    // A reply and the monotonic time, in microseconds, at which it may be sent.
    struct Outgoing {
        int64_t dueUs;
        std::vector<uint8_t> bytes;
    };
    std::vector<Outgoing> outgoing;
    FrameAssembler assembler(20000);
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> stream;  // MBAP bytes not yet a whole frame

    // The due time is the receive time plus (turnaround + reply.delayMs) milliseconds. For
    // example, a frame received at 1,000,000 µs with turnaround 2 and delay 0 is due at 1,003,000
    // µs.
    auto queue = [&](int64_t tUs, const SlaveReply& reply, std::vector<uint8_t> bytes) {
        if (!bytes.empty())
            outgoing.push_back({tUs + (static_cast<int64_t>(turnaroundMs_) + reply.delayMs) * 1000, std::move(bytes)});
    };
    auto handleRtu = [&](int64_t tUs) {
        for (const auto& f : frames) {
            SlaveReply reply = slave_.handleFrame(f, tUs / 1000);
            if (reply.disconnect)
                return false;
            queue(tUs, reply, reply.bytes);
        }
        frames.clear();
        return true;
    };
    // Both return false when the client is to be dropped (out of step, or a fault says so).
    auto handleMbap = [&](int64_t tUs) {
        // The loop needs 8 bytes, which are the 7-byte header plus the function code. A bad
        // protocol id or a length outside 2..254 means the stream is out of step, and the client
        // is dropped. A partial frame is left in the stream for the next recv.
        size_t pos = 0;
        while (stream.size() - pos >= 8) {
            const uint8_t* h = stream.data() + pos;
            const uint16_t tid = static_cast<uint16_t>((h[0] << 8) | h[1]);
            const int protocol = (h[2] << 8) | h[3];
            const int length = (h[4] << 8) | h[5];
            if (protocol != 0 || length < 2 || length > 254)
                return false;
            if (stream.size() - pos < static_cast<size_t>(6 + length))
                break;
            // For example, 00 01 00 00 00 06 01 03 00 00 00 02 gives rtu 01 03 00 00 00 02, plus
            // the CRC appended next, so the slave sees an ordinary RTU request.
            std::vector<uint8_t> rtu(h + 6, h + 6 + length);
            AppendCrc(rtu);
            const uint8_t function = h[7];
            SlaveReply reply = slave_.handleFrame(rtu, tUs / 1000);
            if (reply.disconnect)
                return false;
            queue(tUs, reply, MbapReply(tid, h[6], function, reply.bytes));
            pos += static_cast<size_t>(6 + length);
        }
        stream.erase(stream.begin(), stream.begin() + static_cast<long>(pos));
        return true;
    };

    for (;;) {
        int64_t now = MonotonicUs();
        // A stable sort keeps replies with equal due times in the order of their requests.
        std::stable_sort(outgoing.begin(), outgoing.end(),
                         [](const Outgoing& a, const Outgoing& b) { return a.dueUs < b.dueUs; });
        // If a send fails, the client is given up, and any queued replies go away with the local
        // vector.
        while (!outgoing.empty() && outgoing.front().dueUs <= now) {
            if (!SendAll(fd, outgoing.front().bytes))
                return true;  // the client went away; wait for the next one
            outgoing.erase(outgoing.begin());
        }
        if (!mbap_) {
            assembler.expire(now, &frames);
            if (!handleRtu(now))
                return true;
        }
        int64_t next = outgoing.empty() ? -1 : outgoing.front().dueUs;
        if (!mbap_ && assembler.pending()) {
            // The extra microsecond makes poll wake just after the assembler's deadline, not at
            // it.
            const int64_t d = assembler.deadlineUs() + 1;
            next = next < 0 ? d : std::min(next, d);
        }
        // Rounds up to whole milliseconds so that poll never wakes early. For example, 1500 µs to
        // go gives 2 ms, a past due time gives 0, and nothing pending gives -1, which waits
        // without limit.
        const int timeoutMs = next < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, (next - now + 999) / 1000));
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        const int r = ::poll(fds, 2, timeoutMs);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return true;
        }
        if (fds[1].revents & POLLIN) {
            *stopped = true;
            return true;
        }
        // POLLHUP and POLLERR also lead to recv, so that a close or an error is noticed.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            uint8_t buf[1024];
            const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            // The time is read again after poll, so the frames get the time their bytes arrived.
            now = MonotonicUs();
            if (n > 0) {
                if (mbap_) {
                    stream.insert(stream.end(), buf, buf + n);
                    if (!handleMbap(now))
                        return true;
                } else {
                    // Bytes go into the assembler one at a time, and each frame finished along the
                    // way is handled before the next byte.
                    for (ssize_t i = 0; i < n; ++i) {
                        assembler.feed(buf[i], now, &frames);
                        if (!handleRtu(now))
                            return true;
                    }
                }
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                return true;  // closed by the client
            }
        }
    }
}

}  // namespace tsim
