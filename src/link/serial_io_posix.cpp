#include "link/serial_io_posix.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

// More than this many unread bytes count as an overrun; a babbling line cannot grow us without bound.
constexpr size_t kRxLimit = 64 * 1024;

int64_t NowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

PosixSerialIO::~PosixSerialIO()
{
    close();
}

speed_t PosixSerialIO::SpeedFor(int baudRate)
{
    switch (baudRate) {
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
    }
}

bool PosixSerialIO::open(const QString& name, const SerialLineSettings& settings)
{
    close();
    const QByteArray path = QFile::encodeName(SerialDevicePath(name));
    // No O_CREAT: only a device that exists is opened.
    openError_ = 0;
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        openError_ = errno;
        return false;
    }
    if (!isatty(fd)) {
        ::close(fd);
        openError_ = ENOTTY;
        return false;
    }
    // TIOCEXCL keeps other non-root openers out; root ignores it, so flock as well.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        openError_ = EBUSY;
        return false;
    }
    ioctl(fd, TIOCEXCL);
    fd_ = fd;
    vanished_ = false;
    overflow_ = false;
    rx_.clear();
    reported_ = 0;

    applyLineSettings(settings);
    int dtr = TIOCM_DTR;
    ioctl(fd_, TIOCMBIS, &dtr);  // ptys have no modem lines: ignored
    setupRs485();
    errorCount_ = lineErrorCount();
    return true;
}

void PosixSerialIO::applyLineSettings(const SerialLineSettings& settings)
{
    rawHeld_ = false;
    parityApplied_ = false;
    termios original{};
    if (tcgetattr(fd_, &original) != 0)
        return;  // keeps whatever the port had

    // Step one: raw 8-bit mode without parity. A pty refuses PARENB, and a refused
    // tcsetattr applies nothing, so parity must not ride along with the raw mode.
    termios raw = original;
    cfmakeraw(&raw);
    raw.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | PARMRK | IGNPAR | ISTRIP | IGNBRK | BRKINT);
    raw.c_cflag &= ~(CRTSCTS | PARENB | PARODD | CMSPAR);
    raw.c_cflag |= CLOCAL | CREAD | HUPCL;  // HUPCL: DTR drops when the port closes
    // VMIN 1 makes an empty non-blocking read fail with EAGAIN, so a read of 0 means hang-up.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    const speed_t speed = SpeedFor(settings.baudRate);
    if (speed != B0) {
        cfsetispeed(&raw, speed);
        cfsetospeed(&raw, speed);
    }
    tcsetattr(fd_, TCSANOW, &raw);

    termios now{};
    if (tcgetattr(fd_, &now) != 0)
        return;
    rawHeld_ = !(now.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) && !(now.c_oflag & OPOST)
               && !(now.c_iflag & (ICRNL | INLCR | IGNCR | IXON | ISTRIP))
               && (now.c_cflag & CSIZE) == CS8;

    // Step two: parity and stop bits, numbered as stored (0 none, 1 odd, 2 even, 3 mark,
    // 4 space; 0 one stop bit, 2 two). Values the line cannot do keep the port's own.
    constexpr tcflag_t parityBits = PARENB | PARODD | CMSPAR;
    termios wanted = now;
    wanted.c_cflag &= ~parityBits;
    switch (settings.parity) {
    case 0: break;
    case 1: wanted.c_cflag |= PARENB | PARODD; break;
    case 2: wanted.c_cflag |= PARENB; break;
    case 3: wanted.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 4: wanted.c_cflag |= PARENB | CMSPAR; break;
    default: wanted.c_cflag |= original.c_cflag & parityBits; break;
    }
    if (settings.stopBits == 0)
        wanted.c_cflag &= ~CSTOPB;
    else if (settings.stopBits == 2)
        wanted.c_cflag |= CSTOPB;
    if (wanted.c_cflag != now.c_cflag)
        tcsetattr(fd_, TCSANOW, &wanted);
    termios after{};
    if (tcgetattr(fd_, &after) == 0)
        parityApplied_ = (after.c_cflag & (parityBits | CSTOPB)) == (wanted.c_cflag & (parityBits | CSTOPB));
}

void PosixSerialIO::setupRs485()
{
    haveRs485_ = false;
    struct serial_rs485 rs {};
    if (ioctl(fd_, TIOCGRS485, &rs) != 0)
        return;  // the driver has no RS-485 mode (USB adapters, ptys)
    savedRs485_ = rs;
    rs.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    rs.flags &= ~SER_RS485_RTS_AFTER_SEND;
    if (ioctl(fd_, TIOCSRS485, &rs) == 0)
        haveRs485_ = true;
}

void PosixSerialIO::close()
{
    if (fd_ < 0)
        return;
    if (haveRs485_ && !vanished_)
        ioctl(fd_, TIOCSRS485, &savedRs485_);
    haveRs485_ = false;
    ioctl(fd_, TIOCNXCL);
    ::close(fd_);  // also releases the flock
    fd_ = -1;
    rx_.clear();
    reported_ = 0;
    vanished_ = false;
    overflow_ = false;
}

void PosixSerialIO::checkGone(int err)
{
    if (err == EIO || err == ENXIO || err == ENODEV || err == EBADF || err == EPIPE)
        vanished_ = true;
}

long PosixSerialIO::lineErrorCount()
{
    if (fd_ < 0 || vanished_)
        return -1;
    struct serial_icounter_struct ic {};
    if (ioctl(fd_, TIOCGICOUNT, &ic) != 0) {
        checkGone(errno);
        return -1;
    }
    // Parity errors are left out: the line is opened without parity checking.
    return long(ic.frame) + ic.overrun + ic.brk + ic.buf_overrun;
}

int PosixSerialIO::kernelWaiting()
{
    if (fd_ < 0 || vanished_)
        return -1;
    int n = 0;
    if (ioctl(fd_, FIONREAD, &n) != 0) {
        checkGone(errno);
        return -1;
    }
    return n;
}

bool PosixSerialIO::pullInput()
{
    uint8_t buf[4096];
    for (;;) {
        if (fd_ < 0 || vanished_)
            return false;
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0) {
            for (ssize_t i = 0; i < n; ++i) {
                if (rx_.size() < kRxLimit)
                    rx_.push_back(buf[i]);
                else
                    overflow_ = true;
            }
            continue;
        }
        if (n == 0) {  // end of file on a tty: hung up
            vanished_ = true;
            return false;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return true;
        checkGone(errno);
        if (!vanished_)
            return true;
        return false;
    }
}

SerialStatus PosixSerialIO::status()
{
    SerialStatus s;
    if (fd_ < 0)
        return s;
    if (errorCount_ >= 0) {
        const long count = lineErrorCount();
        if (count >= 0 && count != errorCount_) {
            s.lineError = true;
            errorCount_ = count;
        }
    }
    const int waiting = kernelWaiting();
    if (overflow_) {
        s.lineError = true;
        overflow_ = false;
    }
    if (vanished_)
        s.lineError = true;  // stays until close: every later wait ends at once
    s.inQueue = int(rx_.size()) + (waiting > 0 ? waiting : 0);
    reported_ = s.inQueue;
    int out = 0;
    if (!vanished_ && ioctl(fd_, TIOCOUTQ, &out) == 0)
        s.outQueue = out;
    else
        s.outQueue = 0;
    return s;
}

int PosixSerialIO::read(uint8_t* buffer, int maxLen)
{
    if (fd_ < 0 || maxLen <= 0)
        return 0;
    if (int(rx_.size()) < maxLen)
        pullInput();
    const int n = std::min<int>(maxLen, int(rx_.size()));
    std::copy(rx_.begin(), rx_.begin() + n, buffer);
    rx_.erase(rx_.begin(), rx_.begin() + n);
    reported_ = std::max(0, reported_ - n);
    return n;
}

int PosixSerialIO::write(const uint8_t* buffer, int len)
{
    if (fd_ < 0 || vanished_ || len <= 0)
        return 0;
    // A full output queue drains at the line rate; allow for the slowest rate we offer.
    const int64_t deadline = NowMs() + 2000 + int64_t(len) * 20;
    int total = 0;
    while (total < len) {
        const ssize_t n = ::write(fd_, buffer + total, size_t(len - total));
        if (n > 0) {
            total += int(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int64_t left = deadline - NowMs();
            if (left <= 0)
                break;
            pollfd p{fd_, POLLOUT, 0};
            const int r = poll(&p, 1, int(left));
            if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
                vanished_ = true;
                break;
            }
            continue;
        }
        if (n < 0)
            checkGone(errno);
        break;
    }
    return total;
}

void PosixSerialIO::drain()
{
    if (fd_ < 0 || vanished_)
        return;
    while (tcdrain(fd_) != 0) {
        if (errno == EINTR)
            continue;
        checkGone(errno);
        break;
    }
}

void PosixSerialIO::waitForInput(int timeoutMs)
{
    if (timeoutMs <= 0)
        return;
    if (fd_ < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return;
    }
    // Bytes already in the kernel would wake poll() at once: take them over first. Bytes the
    // caller has not seen yet (they came after its last status()) end the wait at once;
    // sleeping over them would turn a reply into a timeout.
    if (!pullInput())
        return;
    if (int(rx_.size()) > reported_)
        return;
    pollfd p{fd_, POLLIN, 0};
    const int r = poll(&p, 1, timeoutMs);
    if (r > 0) {
        // A hung-up tty reports POLLHUP|POLLERR for good; it must not wake us again and again.
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
            vanished_ = true;
        else
            pullInput();
    } else if (r < 0 && errno != EINTR) {
        checkGone(errno);
    }
}
