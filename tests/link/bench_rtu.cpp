// Benchmark: time per transaction of this master and, side by side against the same pty
// peer, of libmodbus: a normal single-register read and a read answered by an exception.
// Also the CPU time of this process as a share of the wall time. The peer runs in a child
// process so its work is not counted. Then this master with the traffic recorder and the
// health counters listening against nobody listening, in alternating blocks so that other
// load on the machine moves both alike: at most 0.1 ms more per transaction (medians) and
// 0.5 percentage points more CPU.
//
// Usage: bench_rtu [transactions] [peer answer delay in ms]
// Exit status 1 when a target is missed (medians, which other load on the machine moves
// least): a normal read within 2 ms of libmodbus (the pause before each request), an
// exception within 3 ms of libmodbus, a CPU share under 2 %.

#include "link/comport.h"
#include "link/line_health.h"
#include "link/traffic.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#ifdef TESSARO_BENCH_LIBMODBUS
#include <modbus/modbus.h>
#endif

namespace {

// A register the peer refuses with exception 2 (illegal data address).
constexpr uint16_t kRefusedRegister = 9999;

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

// Answers each 8-byte read request after delayMs: the register's number as its value, or
// an exception for kRefusedRegister.
[[noreturn]] void Peer(int master, int delayMs)
{
    uint8_t req[64];
    int have = 0;
    for (;;) {
        const ssize_t n = read(master, req + have, sizeof req - size_t(have));
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EIO) {  // no one has the slave open (between the masters)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            _exit(0);
        }
        have += int(n);
        while (have >= 8) {
            if (delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            const uint16_t reg = uint16_t((req[2] << 8) | req[3]);
            uint8_t reply[8];
            int len;
            if (reg == kRefusedRegister) {
                reply[0] = req[0];
                reply[1] = uint8_t(req[1] | 0x80);
                reply[2] = 2;
                len = 3;
            } else {
                reply[0] = req[0];
                reply[1] = req[1];
                reply[2] = 2;
                reply[3] = uint8_t(reg >> 8);
                reply[4] = uint8_t(reg);
                len = 5;
            }
            const uint16_t crc = Crc(reply, len);
            reply[len] = uint8_t(crc);
            reply[len + 1] = uint8_t(crc >> 8);
            if (write(master, reply, size_t(len + 2)) != len + 2)
                _exit(1);
            have -= 8;
            memmove(req, req + 8, size_t(have));
        }
    }
}

struct Figures {
    bool measured = false;
    int failures = 0;
    double msPerTransaction = 0;  // mean
    double msMedian = 0;          // less moved by other load on the machine
    double cpuShare = 0;          // percent of the wall time
};

// Runs one transaction count times; the transaction returns true when its result is right.
Figures Measure(int count, const std::function<bool(int)>& transaction)
{
    Figures f;
    f.measured = true;
    std::vector<double> each;
    each.reserve(size_t(count));
    const double wall0 = Seconds(CLOCK_MONOTONIC);
    const double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    for (int i = 0; i < count; ++i) {
        const double t0 = Seconds(CLOCK_MONOTONIC);
        if (!transaction(i))
            ++f.failures;
        each.push_back(Seconds(CLOCK_MONOTONIC) - t0);
    }
    const double wall = Seconds(CLOCK_MONOTONIC) - wall0;
    const double cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    std::nth_element(each.begin(), each.begin() + count / 2, each.end());
    f.msMedian = each[size_t(count / 2)] * 1e3;
    f.msPerTransaction = wall * 1e3 / count;
    f.cpuShare = 100.0 * cpu / wall;
    return f;
}

// Normal reads with and without listeners, alternating in blocks of kBlock transactions.
struct Paired {
    Figures off, on;
};

Paired MeasureRecorder(TCOMPort& port, int count)
{
    constexpr int kBlock = 25;
    TTrafficRecorder recorder;
    THealthCounters health;
    std::vector<double> each[2];
    double wall[2] = {0, 0}, cpu[2] = {0, 0};
    int failures[2] = {0, 0};
    for (int done = 0, block = 0; done < 2 * count; ++block) {
        const int mode = block % 2;
        if (mode) {
            port.Traffic.Add(&recorder);
            port.Traffic.Add(&health);
        }
        const double wall0 = Seconds(CLOCK_MONOTONIC);
        const double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        for (int i = 0; i < kBlock && done < 2 * count; ++i, ++done) {
            const double t0 = Seconds(CLOCK_MONOTONIC);
            const uint16_t reg = uint16_t(done % 100);
            if (!(port.SendRTU(3, reg, 1, 1000) && port.GetData(0) == reg))
                ++failures[mode];
            each[mode].push_back(Seconds(CLOCK_MONOTONIC) - t0);
        }
        wall[mode] += Seconds(CLOCK_MONOTONIC) - wall0;
        cpu[mode] += Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
        port.Traffic.Remove(&recorder);
        port.Traffic.Remove(&health);
    }
    Paired p;
    Figures* f[2] = {&p.off, &p.on};
    for (int mode = 0; mode < 2; ++mode) {
        std::vector<double>& e = each[mode];
        const size_t n = e.size();
        std::nth_element(e.begin(), e.begin() + long(n / 2), e.end());
        f[mode]->measured = true;
        f[mode]->failures = failures[mode];
        f[mode]->msMedian = e[n / 2] * 1e3;
        f[mode]->msPerTransaction = wall[mode] * 1e3 / double(n);
        f[mode]->cpuShare = 100.0 * cpu[mode] / wall[mode];
    }
    if (recorder.Total() != uint64_t(2 * count) || health.Port().answers != uint64_t(count))
        ++p.on.failures;  // the listeners must have seen every frame of their blocks
    return p;
}

void Row(const char* what, const Figures& ours, const Figures& theirs)
{
    std::printf("%-16s %6.2f / %6.2f ms (%d failed)", what, ours.msPerTransaction, ours.msMedian, ours.failures);
    if (theirs.measured)
        std::printf("  %6.2f / %6.2f ms (%d failed)  %+6.2f / %+6.2f ms", theirs.msPerTransaction, theirs.msMedian,
                    theirs.failures, ours.msPerTransaction - theirs.msPerTransaction, ours.msMedian - theirs.msMedian);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    const int transactions = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    const int delayMs = argc > 2 ? std::max(0, atoi(argv[2])) : 5;

    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("pty");
        return 2;
    }
    const QByteArray slave = QByteArray(ptsname(master));
    const pid_t child = fork();
    if (child == 0)
        Peer(master, delayMs);

    Figures ourRead, ourException, theirRead, theirException;
    Paired recorder;
    {
        TCOMPort port;
        port.fINI.clear();
        port.CurCOMPort = QString::fromLocal8Bit(slave);
        port.CurParity = 0;
        port.OpenCOMPort();
        if (!port.PortOk()) {
            std::fprintf(stderr, "cannot open %s\n", slave.constData());
            kill(child, SIGTERM);
            return 2;
        }
        port.fErrorRepeat = 1;
        ourRead = Measure(transactions, [&](int i) {
            const uint16_t reg = uint16_t(i % 100);
            return port.SendRTU(3, reg, 1, 1000) && port.GetData(0) == reg;
        });
        ourException = Measure(transactions, [&](int) {
            return !port.SendRTU(3, kRefusedRegister, 1, 1000) && port.GetData(0) == 0x8302;
        });
        recorder = MeasureRecorder(port, transactions);
    }
#ifdef TESSARO_BENCH_LIBMODBUS
    if (modbus_t* ctx = modbus_new_rtu(slave.constData(), 19200, 'N', 8, 1)) {
        modbus_set_slave(ctx, 1);
        modbus_set_response_timeout(ctx, 1, 0);
        if (modbus_connect(ctx) == 0) {
            theirRead = Measure(transactions, [&](int i) {
                const uint16_t reg = uint16_t(i % 100);
                uint16_t v = 0;
                return modbus_read_registers(ctx, reg, 1, &v) == 1 && v == reg;
            });
            theirException = Measure(transactions, [&](int) {
                uint16_t v = 0;
                return modbus_read_registers(ctx, kRefusedRegister, 1, &v) == -1 && errno == EMBXILADD;
            });
            modbus_close(ctx);
        } else {
            std::fprintf(stderr, "libmodbus cannot open %s: %s\n", slave.constData(), modbus_strerror(errno));
        }
        modbus_free(ctx);
    }
#endif
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    close(master);

    std::printf("%d transactions each, peer answers after %d ms, 19200 baud on a pty\n", transactions, delayMs);
    std::printf("%-16s %31s  %31s  %17s\n", "mean / median", "this master", theirRead.measured ? "libmodbus" : "(no libmodbus)",
                theirRead.measured ? "difference" : "");
    Row("normal read", ourRead, theirRead);
    Row("exception reply", ourException, theirException);
    std::printf("%-16s %6.2f %% / %5.2f %%            ", "CPU share", ourRead.cpuShare, ourException.cpuShare);
    if (theirRead.measured)
        std::printf("  %6.2f %% / %5.2f %%", theirRead.cpuShare, theirException.cpuShare);
    std::printf("   (normal / exception)\n");

    std::printf("\ntraffic recorder and health counters, normal reads in alternating blocks:\n");
    std::printf("%-16s %6.3f / %6.3f ms (%d failed)  CPU %5.2f %%\n", "nobody listens", recorder.off.msPerTransaction,
                recorder.off.msMedian, recorder.off.failures, recorder.off.cpuShare);
    std::printf("%-16s %6.3f / %6.3f ms (%d failed)  CPU %5.2f %%\n", "both listen", recorder.on.msPerTransaction,
                recorder.on.msMedian, recorder.on.failures, recorder.on.cpuShare);
    const double recMs = recorder.on.msMedian - recorder.off.msMedian;
    const double recCpu = recorder.on.cpuShare - recorder.off.cpuShare;
    std::printf("%-16s %+6.3f ms median, %+5.2f percentage points CPU\n", "difference", recMs, recCpu);

    bool met = recorder.off.failures == 0 && recorder.on.failures == 0 && recMs <= 0.1 && recCpu <= 0.5 &&
               ourRead.failures == 0 && ourException.failures == 0 && ourRead.cpuShare < 2.0 &&
               ourException.cpuShare < 2.0;
    if (theirRead.measured)
        met = met && ourRead.msMedian - theirRead.msMedian <= 2.0 &&
              ourException.msMedian - theirException.msMedian <= 3.0;
    std::printf("targets %s\n", met ? "met" : "MISSED");
    return met ? 0 : 1;
}
