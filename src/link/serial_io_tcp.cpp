// Byte-stream port over TCP: name parsing, bounded connect, keep-alive, framing.

#include "link/serial_io_tcp.h"

#include <QRegularExpression>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Waits are cut into slices so that a pending Ctrl+C ends a connection attempt quickly.
constexpr int kSliceMs = 100;
// A peer that takes no bytes for this long is as good as gone.
constexpr int kSendTimeoutMs = 3000;

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// SIGINT, SIGTERM or SIGHUP waiting to be delivered: the command line blocks them during
// its work and takes them at its next safe point; a connection attempt should let it.
bool TerminationPending()
{
    sigset_t pending;
    if (sigpending(&pending) != 0)
        return false;
    return sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1 ||
           sigismember(&pending, SIGHUP) == 1;
}

struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int result = 0;
    addrinfo* list = nullptr;
    ~Lookup()
    {
        if (list)
            freeaddrinfo(list);
    }
};

// Name lookup with a bound: the resolver may hang on a dead name server, so it runs on a
// thread of its own that is left to finish by itself when we stop waiting.
int Resolve(const QByteArray& host, const QByteArray& port, Clock::time_point deadline, addrinfo** out,
            std::shared_ptr<Lookup>* keep)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    if (getaddrinfo(host.constData(), port.constData(), &hints, out) == 0)
        return 0;
    auto lookup = std::make_shared<Lookup>();
    hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
    std::thread([lookup, host, port, hints] {
        addrinfo* list = nullptr;
        const int r = getaddrinfo(host.constData(), port.constData(), &hints, &list);
        std::lock_guard<std::mutex> lock(lookup->mutex);
        lookup->result = r;
        lookup->list = list;
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(lookup->mutex);
    while (!lookup->finished) {
        if (TerminationPending())
            return EINTR;
        const int left = RemainingMs(deadline);
        if (left <= 0)
            return ETIMEDOUT;
        lookup->done.wait_for(lock, std::chrono::milliseconds(std::min(left, kSliceMs)));
    }
    if (lookup->result != 0 || !lookup->list)
        return kOpenErrorUnknownHost;
    *out = lookup->list;
    *keep = lookup;
    return 0;
}

// One non-blocking connect, waited for until the deadline. Returns the socket or -errno.
int ConnectOne(const addrinfo* a, Clock::time_point deadline)
{
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0)
        return -errno;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
            const int e = errno;
            ::close(fd);
            return -e;
        }
        for (;;) {
            if (TerminationPending()) {
                ::close(fd);
                return -EINTR;
            }
            const int left = RemainingMs(deadline);
            if (left <= 0) {
                ::close(fd);
                return -ETIMEDOUT;
            }
            pollfd p{fd, POLLOUT, 0};
            const int r = ::poll(&p, 1, std::min(left, kSliceMs));
            if (r > 0)
                break;
            if (r < 0 && errno != EINTR) {
                const int e = errno;
                ::close(fd);
                return -e;
            }
        }
        int err = 0;
        socklen_t len = sizeof err;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
            err = errno;
        if (err != 0) {
            ::close(fd);
            return -err;
        }
    }
    // Small frames go out at once; a silently dead path is noticed by keep-alive probes.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    const int idle = 10, interval = 5, count = 3;
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    return fd;
}

}  // namespace

bool IsNetworkPortName(const QString& name)
{
    const int sep = int(name.indexOf(QStringLiteral("://")));
    if (sep <= 0)
        return false;
    const QByteArray scheme = name.left(sep).toLatin1();
    return FramingForScheme(scheme.constData(), int(scheme.size())) != nullptr;
}

bool ParseNetworkPortName(const QString& name, TNetworkPortName* out)
{
    static const QRegularExpression re(
        QStringLiteral("^([A-Za-z-]+)://(?:\\[([0-9A-Fa-f:.]+(?:%[A-Za-z0-9_.-]+)?)\\]|([A-Za-z0-9_.-]+)):(\\d{1,5})$"));
    const auto m = re.match(name);
    if (!m.hasMatch())
        return false;
    const QByteArray scheme = m.captured(1).toLatin1();
    const TFraming* framing = FramingForScheme(scheme.constData(), int(scheme.size()));
    const int port = m.captured(4).toInt();
    if (!framing || port < 1 || port > 65535)
        return false;
    TNetworkPortName r;
    r.framing = framing;
    r.host = m.captured(2).isEmpty() ? m.captured(3) : m.captured(2);
    r.port = port;
    *out = r;
    return true;
}

QString NetworkOpenErrorText(int error, const QString& name, int language)
{
    const bool en = language == 2;
    TNetworkPortName t;
    const bool parsed = ParseNetworkPortName(name, &t);
    const QString where = parsed ? QStringLiteral("%1:%2").arg(t.host.contains(QLatin1Char(':'))
                                                                   ? QLatin1Char('[') + t.host + QLatin1Char(']')
                                                                   : t.host)
                                       .arg(t.port)
                                 : name;
    switch (error) {
    case 0:
        return QString();
    case kOpenErrorBadName:
        return en ? QStringLiteral("%1 is no network port name (tcp://HOST:PORT or modbus-tcp://HOST:PORT)").arg(name)
                  : QStringLiteral("%1 ist kein Netzwerk-Portname (tcp://HOST:PORT oder modbus-tcp://HOST:PORT)").arg(name);
    case kOpenErrorUnknownHost:
        return en ? QStringLiteral("host %1 is unknown (the name cannot be resolved)").arg(t.host)
                  : QStringLiteral("Rechner %1 ist unbekannt (der Name lässt sich nicht auflösen)").arg(t.host);
    case ECONNREFUSED:
        return en ? QStringLiteral("%1 refused the connection (no server on that port?)").arg(where)
                  : QStringLiteral("%1 hat die Verbindung abgelehnt (kein Dienst auf diesem Port?)").arg(where);
    case ENETUNREACH:
    case EHOSTUNREACH:
        return en ? QStringLiteral("%1 is unreachable (no route to the network)").arg(where)
                  : QStringLiteral("%1 ist nicht erreichbar (keine Route in das Netz)").arg(where);
    case ETIMEDOUT:
        return en ? QStringLiteral("%1 did not answer within %2 s").arg(where).arg(SocketSerialIO::ConnectTimeoutMs / 1000)
                  : QStringLiteral("%1 hat nicht innerhalb von %2 s geantwortet").arg(where).arg(SocketSerialIO::ConnectTimeoutMs / 1000);
    case ECONNRESET:
    case EPIPE:
        return en ? QStringLiteral("%1 closed the connection").arg(where)
                  : QStringLiteral("%1 hat die Verbindung geschlossen").arg(where);
    case EINTR:
        return en ? QStringLiteral("connecting to %1 was interrupted").arg(where)
                  : QStringLiteral("Verbindungsaufbau zu %1 wurde abgebrochen").arg(where);
    default:
        return QStringLiteral("%1: %2").arg(where, QString::fromLocal8Bit(std::strerror(error)));
    }
}

SocketSerialIO::~SocketSerialIO()
{
    close();
}

bool SocketSerialIO::open(const QString& name, const SerialLineSettings&)
{
    close();
    openError_ = 0;
    if (!ParseNetworkPortName(name, &target_)) {
        openError_ = kOpenErrorBadName;
        return false;
    }
    state_ = TFramingState();
    connects_ = 0;
    retryAfter_ = {};
    if (!connectNow())
        return false;
    open_ = true;
    return true;
}

bool SocketSerialIO::connectNow()
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ConnectTimeoutMs);
    addrinfo* list = nullptr;
    std::shared_ptr<Lookup> keep;
    const int r = Resolve(target_.host.toUtf8(), QByteArray::number(target_.port), deadline, &list, &keep);
    if (r != 0) {
        openError_ = r;
        return false;
    }
    int err = ETIMEDOUT;
    for (const addrinfo* a = list; a; a = a->ai_next) {
        const int fd = ConnectOne(a, deadline);
        if (fd >= 0) {
            fd_ = fd;
            err = 0;
            break;
        }
        err = -fd;
        if (err == EINTR || err == ETIMEDOUT)
            break;
    }
    if (!keep)
        freeaddrinfo(list);
    if (fd_ < 0) {
        openError_ = err;
        return false;
    }
    // A new connection starts a new conversation: nothing of the old one is kept.
    wire_.clear();
    rx_.clear();
    state_.awaiting = false;
    ++connects_;
    return true;
}

void SocketSerialIO::dropConnection()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    broken_ = true;
    wire_.clear();
    state_.awaiting = false;
}

void SocketSerialIO::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    open_ = false;
    broken_ = false;
    wire_.clear();
    rx_.clear();
}

void SocketSerialIO::pump()
{
    if (fd_ < 0)
        return;
    uint8_t buf[8192];
    for (;;) {
        const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            wire_.insert(wire_.end(), buf, buf + n);
            // A short read took all there was: no second call just to hear "nothing more".
            if (size_t(n) < sizeof buf)
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // Closed by the peer, or reset: take what came, then the line is broken.
        target_.framing->decode(state_, &wire_, &rx_);
        openError_ = n == 0 ? ECONNRESET : errno;
        dropConnection();
        return;
    }
    if (!wire_.empty())
        target_.framing->decode(state_, &wire_, &rx_);
}

SerialStatus SocketSerialIO::status()
{
    pump();
    SerialStatus s;
    // Without a connection the line stays broken until a request connects again.
    s.lineError = broken_ || (open_ && fd_ < 0);
    broken_ = false;
    s.inQueue = int(rx_.size());
    return s;
}

int SocketSerialIO::read(uint8_t* buffer, int maxLen)
{
    int n = 0;
    while (n < maxLen && !rx_.empty()) {
        buffer[n++] = rx_.front();
        rx_.pop_front();
    }
    return n;
}

int SocketSerialIO::write(const uint8_t* buffer, int len)
{
    if (!open_ || len <= 0)
        return 0;
    // The connection went away since the last request: this one opens it again. After a
    // failed attempt the next ones fail at once for a while, so that a dead gateway does not
    // hold every request of a live display for the whole connect timeout.
    if (fd_ < 0) {
        if (Clock::now() < retryAfter_ || !connectNow()) {
            if (Clock::now() >= retryAfter_)
                retryAfter_ = Clock::now() + std::chrono::milliseconds(ConnectTimeoutMs);
            return 0;  // the reply wait sees the broken line and ends at once
        }
    }
    if (!target_.framing->encode(state_, buffer, len, &out_))
        return 0;
    size_t done = 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kSendTimeoutMs);
    while (done < out_.size()) {
        const ssize_t n = ::send(fd_, out_.data() + done, out_.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && RemainingMs(deadline) > 0) {
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, std::min(RemainingMs(deadline), kSliceMs));
            continue;
        }
        openError_ = n < 0 ? errno : EPIPE;
        dropConnection();
        return int(done);
    }
    return len;
}

void SocketSerialIO::waitForInput(int timeoutMs)
{
    if (timeoutMs <= 0)
        return;
    if (fd_ < 0) {
        // Nothing can arrive; the caller's deadline still holds.
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return;
    }
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) > 0)
        pump();
}
