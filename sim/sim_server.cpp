/*
 * Serves one or more simulated RTU slaves on a real file descriptor: the master side of a new pty
 * or a serial device. Setup runs constructor, then openPty() or openDevice(), then any setLine(),
 * setTurnaroundMs(), setPaced() or addSlave(), then run() on one thread. run() is a single ppoll
 * loop: read bytes go to a FrameAssembler, each finished frame goes to every slave, answers are
 * queued with a due time and written once it passes, and a byte on the wake pipe from stop() ends
 * the loop. Paced mode splits answers into bytes a character time apart and accumulates WireStats.
 */
#include "sim_server.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace tsim {

namespace {

// Only these rates are supported; any other gives B0, which setupTermios() rejects.
speed_t SpeedFor(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B0;
    }
}

// Reads errno when called, so error paths build the text before closing descriptors.
std::string ErrnoText(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

int64_t MonotonicUs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Monotonic time ignores wall-clock changes; 2 s and 500000 ns give 2000500 us.
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

SerialServer::SerialServer(RtuSlave& slave) : slaves_{&slave}
{
    // Non-blocking so stop() never blocks on a full pipe; if the pipe fails, run() refuses with
    // "nothing to serve".
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        wake_[0] = wake_[1] = -1;
}

SerialServer::~SerialServer()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (holdFd_ >= 0)
        ::close(holdFd_);
    for (int fd : wake_) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool SerialServer::setupTermios(int fd, int baudRate, int parity, int stopBits, std::string* error)
{
    termios tio;
    if (tcgetattr(fd, &tio) != 0) {
        *error = ErrnoText("tcgetattr");
        return false;
    }
    // Raw mode, eight data bits, no flow control; parity 1 is odd, any other nonzero value even,
    // and stopBits 2 gives two stop bits, anything else one.
    cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    if (parity != 0)
        tio.c_cflag |= PARENB | (parity == 1 ? PARODD : 0);
    if (stopBits == 2)
        tio.c_cflag |= CSTOPB;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // VMIN and VTIME 0 make read() return at once with whatever is buffered.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    const speed_t speed = SpeedFor(baudRate);
    // Checked before tcsetattr(), so an unsupported rate changes nothing on the descriptor.
    if (speed == B0) {
        *error = "unsupported baud rate " + std::to_string(baudRate);
        return false;
    }
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        *error = ErrnoText("tcsetattr");
        return false;
    }
    return true;
}

bool SerialServer::openPty(std::string* slavePath, std::string* error)
{
    const int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = ErrnoText("posix_openpt");
        return false;
    }
    char name[128];
    if (grantpt(fd) != 0 || unlockpt(fd) != 0 || ptsname_r(fd, name, sizeof name) != 0) {
        *error = ErrnoText("pty setup");
        ::close(fd);
        return false;
    }
    const int hold = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (hold < 0) {
        *error = ErrnoText(name);
        ::close(fd);
        return false;
    }
    // Raw from the start: an echoing line discipline would hand our answers back to us.
    // Parity means nothing on a pty; the kernel ignores it.
    if (!setupTermios(hold, 19200, 0, 1, error)) {
        ::close(hold);
        ::close(fd);
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fd_ = fd;
    holdFd_ = hold;
    isPty_ = true;
    // A pty delivers bytes with no line timing, so silence ends a frame after a fixed 20 ms.
    gapUs_ = 20000;
    *slavePath = name;
    return true;
}

bool SerialServer::openDevice(const std::string& path, int baudRate, int parity, int stopBits, std::string* error)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = ErrnoText(path.c_str());
        return false;
    }
    if (!setupTermios(fd, baudRate, parity, stopBits, error)) {
        ::close(fd);
        return false;
    }
    // Drops stale bytes in both directions. The gap below is 3.5 character times but at least 20
    // ms: a character time of 10000 us gives 35000 us, anything under 5715 us gives the floor.
    tcflush(fd, TCIOFLUSH);
    fd_ = fd;
    isPty_ = false;
    // Frames of unknown length end after 3.5 characters of silence; USB adapters deliver in
    // bursts, so never less than 20 ms.
    gapUs_ = std::max<int64_t>(20000, CharTimeUs(baudRate, parity, stopBits == 2 ? 2 : 0) * 7 / 2);
    return true;
}

void SerialServer::setLine(int baudRate, int parity, int stopBits, bool checkPtySpeed)
{
    // Only stored; run() reads these when it starts.
    baudRate_ = baudRate;
    parity_ = parity;
    stopBits_ = stopBits;
    checkPtySpeed_ = checkPtySpeed;
}

bool SerialServer::ptySpeedMatches() const
{
    // True on a real device, when checking is off, or when tcgetattr() fails; otherwise only the
    // output speed is compared.
    if (!isPty_ || !checkPtySpeed_)
        return true;
    termios tio;
    // The master's settings live on the pty's slave side, which we hold open too.
    if (tcgetattr(holdFd_, &tio) != 0)
        return true;
    return cfgetospeed(&tio) == SpeedFor(baudRate_);
}

void SerialServer::stop()
{
    if (wake_[1] >= 0) {
        // The result is ignored: a full pipe already holds a wake byte for run().
        const char c = 'x';
        [[maybe_unused]] ssize_t n = ::write(wake_[1], &c, 1);
    }
}

bool SerialServer::writeAll(const std::vector<uint8_t>& bytes, std::string* error)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            *error = ErrnoText("write");
            return false;
        }
        // Nothing written: waits up to 100 ms for room, then retries; the loop ends only when
        // every byte is out or a real error occurs.
        pollfd p = {fd_, POLLOUT, 0};
        ::poll(&p, 1, 100);
    }
    return true;
}

bool SerialServer::run(std::string* error)
{
    if (fd_ < 0 || wake_[0] < 0) {
        *error = "nothing to serve";
        return false;
    }
    struct Outgoing {
        int64_t dueUs;
        std::vector<uint8_t> bytes;
    };
    std::vector<Outgoing> outgoing;
    FrameAssembler assembler(gapUs_);
    std::vector<std::vector<uint8_t>> frames;

    // Computed once, so line settings changed after run() starts do not change pacing.
    const int64_t charUs = CharTimeUs(baudRate_, parity_, stopBits_ == 2 ? 2 : 0);
    int64_t lineFreeUs = 0;  // a paced answer does not start before the one before has ended
    // Hands each frame to every slave with tUs as its time, queues the replies and clears frames
    // so none is handled twice.
    auto handle = [&](int64_t tUs) {
        for (const auto& f : frames) {
            // At another speed the devices hear only garbage.
            if (!ptySpeedMatches())
                continue;
            // Every device hears every frame; the one it is addressed to answers.
            for (RtuSlave* slave : slaves_) {
                SlaveReply reply = slave->handleFrame(f, tUs / 1000);
                if (reply.bytes.empty())
                    continue;
                const int64_t turnaroundUs = (static_cast<int64_t>(turnaroundMs_) + reply.delayMs) * 1000;
                if (!paced_) {
                    // Unpaced, a whole reply goes out in one write, turnaround plus the device's
                    // delay after tUs.
                    outgoing.push_back({tUs + turnaroundUs, reply.bytes});
                    continue;
                }
                // A pty hands the request over at once; on a line it took its bytes' time already.
                const int64_t requestUs = isPty_ ? static_cast<int64_t>(f.size()) * charUs : 0;
                // At 573 us a character on a pty with 2 ms turnaround, an 8-byte request at tUs 0
                // gives start 4584 + 2000 = 6584, with byte j due at 6584 + (j + 1) * 573.
                const int64_t start = std::max(tUs + requestUs + turnaroundUs, lineFreeUs);
                for (size_t j = 0; j < reply.bytes.size(); ++j)
                    outgoing.push_back({start + static_cast<int64_t>(j + 1) * charUs, {reply.bytes[j]}});
                lineFreeUs = start + static_cast<int64_t>(reply.bytes.size()) * charUs;
                if (stats_.firstUs < 0)
                    stats_.firstUs = tUs;
                // With a 7-byte answer the floor grows by 15 * 573 + 2000 + 2005 = 12600 us.
                ++stats_.requests;
                // Request, turnaround, answer, and the 3.5 characters of silence before the next request.
                stats_.floorUs += static_cast<int64_t>(f.size() + reply.bytes.size()) * charUs +
                                  turnaroundMs_ * 1000 + charUs * 7 / 2;
            }
        }
        frames.clear();
    };

    for (;;) {
        int64_t now = MonotonicUs();
        // Answers that are due, in order of their time.
        std::stable_sort(outgoing.begin(), outgoing.end(),
                         [](const Outgoing& a, const Outgoing& b) { return a.dueUs < b.dueUs; });
        // The sort is stable, so entries due at the same time keep their queue order; each is
        // written in full before the next, and a write failure ends run().
        while (!outgoing.empty() && outgoing.front().dueUs <= now) {
            if (!writeAll(outgoing.front().bytes, error))
                return false;
            outgoing.erase(outgoing.begin());
            if (paced_)
                stats_.lastUs = MonotonicUs();
        }
        // Frames closed by silence are handled with now as their time, so a late wake-up delays
        // the answer too.
        assembler.expire(now, &frames);
        handle(now);

        int64_t next = -1;
        if (!outgoing.empty())
            next = outgoing.front().dueUs;
        if (assembler.pending()) {
            // One microsecond past the deadline so the next expire() finds the silence over.
            const int64_t d = assembler.deadlineUs() + 1;
            next = next < 0 ? d : std::min(next, d);
        }
        // Microseconds: paced answers go out byte by byte at well under a millisecond apart.
        timespec timeout = {0, 0};
        if (next >= 0) {
            const int64_t us = std::max<int64_t>(0, next - now);
            timeout.tv_sec = static_cast<time_t>(us / 1000000);
            timeout.tv_nsec = static_cast<long>(us % 1000000) * 1000;
        }

        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // With no pending answer or frame the timeout is null, and ppoll waits for input or stop()
        // alone.
        const int r = ::ppoll(fds, 2, next >= 0 ? &timeout : nullptr, nullptr);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            *error = ErrnoText("poll");
            return false;
        }
        // stop() wins over any input in the same wake-up.
        if (fds[1].revents & POLLIN)
            return true;
        if (fds[0].revents & (POLLERR | POLLNVAL)) {
            *error = "device error";
            return false;
        }
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            uint8_t buf[512];
            // Every byte of one read gets the same timestamp, taken right after the read.
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            now = MonotonicUs();
            if (n > 0) {
                for (ssize_t i = 0; i < n; ++i) {
                    assembler.feed(buf[i], now, &frames);
                    handle(now);
                }
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                if (isPty_ && n < 0 && errno == EIO) {
                    // No one holds the slave side open for a moment; wait for a client.
                    ::poll(nullptr, 0, 20);
                    continue;
                }
                *error = n == 0 ? std::string("device closed") : ErrnoText("read");
                return false;
            }
        }
    }
}

}  // namespace tsim
