/*
 * Implements the scripted pty device. The constructor opens a pseudo-terminal pair and starts Run
 * on its own thread. Run polls the master end, logs every byte it reads, and cuts complete frames
 * off the front of a pending buffer with FrameLength. It records each frame with its completion
 * time and writes the script's chunks back through Send. The logs are shared with the test thread
 * under mutex_, while stop_ and lastWriteUs_ are atomics.
 */
#include "link/pty_peer.h"

#include <chrono>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <stdlib.h>
#include <unistd.h>

int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

uint16_t TestCrc(const Bytes& data)
{
    // Filled once, on the first call, from the reflected polynomial 0xA001; after that each byte
    // costs one lookup instead of eight shift steps.
    static uint16_t table[256];
    static bool built = false;
    if (!built) {
        for (int i = 0; i < 256; ++i) {
            uint16_t c = uint16_t(i);
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? uint16_t((c >> 1) ^ 0xA001) : uint16_t(c >> 1);
            table[i] = c;
        }
        built = true;
    }
    uint16_t crc = 0xFFFF;
    for (uint8_t b : data)
        crc = uint16_t((crc >> 8) ^ table[(crc ^ b) & 0xFF]);
    return crc;
}

Bytes WithCrc(Bytes data)
{
    const uint16_t crc = TestCrc(data);
    data.push_back(uint8_t(crc & 0xFF));
    data.push_back(uint8_t(crc >> 8));
    return data;
}

PtyPeer::PtyPeer(Script script)
    : script_(std::move(script))
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    slavePath_ = QString::fromLocal8Bit(ptsname(master_));
    // Holding the slave side open keeps the pty in existence while the code under test closes and
    // reopens SlavePath.
    slaveKeep_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    thread_ = std::thread([this] { Run(); });
}

PtyPeer::~PtyPeer()
{
    // The thread is joined before the descriptors close, so Run never uses master_ after it is
    // closed.
    Stop();
    if (slaveKeep_ >= 0)
        ::close(slaveKeep_);
    if (master_ >= 0)
        ::close(master_);
}

void PtyPeer::Stop()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

std::vector<Bytes> PtyPeer::Requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

Bytes PtyPeer::Received() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::vector<int64_t> PtyPeer::RequestTimesUs() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requestTimes_;
}

void PtyPeer::WriteNow(const Bytes& bytes)
{
    Send(bytes);
}

void PtyPeer::Send(const Bytes& bytes)
{
    size_t done = 0;
    while (done < bytes.size() && master_ >= 0) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += size_t(n);
        else if (n < 0 && errno != EINTR && errno != EAGAIN)
            break;
    }
    // Stamped once the bytes are handed to the pty, and read back by LastReplyByteUs.
    lastWriteUs_ = NowUs();
}

size_t PtyPeer::FrameLength(const Bytes& d)
{
    if (d.empty())
        return 0;
    // ASCII commands start with '$' and end at the first carriage return; with no carriage return
    // yet the frame is incomplete.
    if (d[0] == '$') {
        for (size_t i = 0; i < d.size(); ++i)
            if (d[i] == '\r')
                return i + 1;
        return 0;
    }
    if (d.size() < 2)
        return 0;
    size_t len = 0;
    // Lengths include the two CRC bytes. Code 16 carries a byte count at index 6, so with d[6] = 4
    // the frame is 9 + 4 = 13 bytes. Code 110 has its count at index 3, so d[3] = 5 gives 11
    // bytes. Any other code is taken as 8 bytes.
    switch (d[1]) {
    case 43: len = 7; break;
    case 16:
        if (d.size() < 7)
            return 0;
        len = 9 + d[6];
        break;
    case 110:
        if (d.size() < 4)
            return 0;
        len = 6 + d[3];
        break;
    default: len = 8; break;
    }
    return d.size() >= len ? len : 0;
}

void PtyPeer::Run()
{
    Bytes pending;
    int index = 0;
    while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        // The 10 ms timeout bounds how long the loop takes to notice stop_.
        const int r = poll(&p, 1, 10);
        if (r <= 0)
            continue;
        // Readiness without POLLIN would make poll return at once again; the sleep keeps the loop
        // from spinning.
        if (!(p.revents & POLLIN)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        uint8_t buf[1024];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        pending.insert(pending.end(), buf, buf + n);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            received_.insert(received_.end(), buf, buf + n);
        }
        // Takes every complete frame pending holds; a partial tail waits for the next read.
        for (size_t len; (len = FrameLength(pending)) > 0;) {
            Bytes request(pending.begin(), pending.begin() + long(len));
            pending.erase(pending.begin(), pending.begin() + long(len));
            {
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(request);
                requestTimes_.push_back(NowUs());
            }
            if (!script_)
                continue;
            // index counts scripted requests from 0.
            const PeerReply reply = script_(request, index++);
            for (const PeerChunk& c : reply.chunks) {
                if (c.delayMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs));
                Send(c.bytes);
            }
            // Closing both ends and returning ends the thread; Stop's join and the destructor's -1
            // checks then do nothing more.
            if (reply.closeAfter) {
                if (slaveKeep_ >= 0) {
                    ::close(slaveKeep_);
                    slaveKeep_ = -1;
                }
                ::close(master_);
                master_ = -1;
                return;
            }
        }
    }
}
