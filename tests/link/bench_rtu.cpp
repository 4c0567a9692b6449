// Benchmark: 200 single-register reads against a pty peer that answers after 20 ms.
// Prints the wall time per transaction and the CPU time of this process as a share of
// the wall time. The peer runs in a child process so its work is not counted.
// Exit status 1 when the share reaches 5 %.

#include "link/comport.h"

#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kTransactions = 200;
constexpr int kAnswerDelayMs = 20;

double Seconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

uint16_t Crc(const uint8_t* d, int n)
{
    uint16_t crc = 0xFFFF;
    for (int i = 0; i < n; ++i) {
        crc ^= d[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

[[noreturn]] void Peer(int master)
{
    uint8_t req[64];
    int have = 0;
    uint16_t value = 0;
    for (;;) {
        const ssize_t n = read(master, req + have, sizeof req - size_t(have));
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EIO) {  // no one has the slave open (yet)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            _exit(0);
        }
        have += int(n);
        while (have >= 8) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kAnswerDelayMs));
            ++value;
            uint8_t reply[7] = {req[0], req[1], 2, uint8_t(value >> 8), uint8_t(value)};
            const uint16_t crc = Crc(reply, 5);
            reply[5] = uint8_t(crc);
            reply[6] = uint8_t(crc >> 8);
            if (write(master, reply, sizeof reply) != sizeof reply)
                _exit(1);
            have -= 8;
            memmove(req, req + 8, size_t(have));
        }
    }
}

}  // namespace

int main()
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("pty");
        return 2;
    }
    const QString slave = QString::fromLocal8Bit(ptsname(master));
    const pid_t child = fork();
    if (child == 0)
        Peer(master);

    int failures = 0;
    double wall = 0;
    double cpu = 0;
    {
        TCOMPort port;
        port.fINI.clear();
        port.CurCOMPort = slave;
        port.OpenCOMPort();
        if (!port.PortOk()) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(slave));
            kill(child, SIGTERM);
            return 2;
        }
        port.fErrorRepeat = 1;
        const double wall0 = Seconds(CLOCK_MONOTONIC);
        const double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        for (int i = 0; i < kTransactions; ++i) {
            if (!port.SendRTU(3, 8, 1, 1000) || port.GetData(0) != uint16_t(i + 1))
                ++failures;
        }
        wall = Seconds(CLOCK_MONOTONIC) - wall0;
        cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    close(master);

    const double share = 100.0 * cpu / wall;
    std::printf("transactions:            %d (%d failed)\n", kTransactions, failures);
    std::printf("peer answer delay:       %d ms\n", kAnswerDelayMs);
    std::printf("wall time:               %.1f ms total, %.2f ms per transaction\n", wall * 1e3,
                wall * 1e3 / kTransactions);
    std::printf("CPU time of the process: %.1f ms total, %.3f ms per transaction\n", cpu * 1e3,
                cpu * 1e3 / kTransactions);
    std::printf("CPU share of wall time:  %.2f %%\n", share);
    return failures == 0 && share < 5.0 ? 0 : 1;
}
