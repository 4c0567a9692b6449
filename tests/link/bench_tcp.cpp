// Benchmark: time per transaction over loopback TCP, this master against libmodbus' TCP
// client on the same server (the simulator's Modbus TCP gateway, in a child process so its
// work is not counted), side by side: a read of 8 registers and a read answered by an
// exception. Also this process's CPU time as a share of the wall time. RTU over TCP is
// shown for comparison: it keeps the line's pause before each request.
//
// Usage: bench_tcp [transactions]
// Exit status 1 when a target is missed (medians): modbus-tcp:// within 0.5 ms of libmodbus,
// and, against a gateway that needs 1 ms to answer, a CPU share within 1 percentage point of
// libmodbus'. (Against one that answers at once, both loops are all processor work, and
// the shares say little more than the times.)

#include "link/comport.h"
#include "sim/rtu_slave.h"
#include "sim/sim_tcp.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#ifdef TESSARO_BENCH_LIBMODBUS
#include <modbus/modbus.h>
#endif

namespace {

constexpr uint16_t kRefusedRegister = 9999;

double Seconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Result {
    bool measured = false;
    double msMean = 0, msMedian = 0, cpuShare = 0;
    int failures = 0;
};

// ok: one transaction, true when it went as expected.
Result Measure(int n, const std::function<bool()>& ok)
{
    Result r;
    r.measured = true;
    std::vector<double> times;
    times.reserve(size_t(n));
    const double wall0 = Seconds(CLOCK_MONOTONIC), cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    for (int i = 0; i < n; ++i) {
        const double t0 = Seconds(CLOCK_MONOTONIC);
        if (!ok())
            ++r.failures;
        times.push_back((Seconds(CLOCK_MONOTONIC) - t0) * 1000);
    }
    const double wall = Seconds(CLOCK_MONOTONIC) - wall0, cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    std::sort(times.begin(), times.end());
    r.msMean = wall * 1000 / n;
    r.msMedian = times[times.size() / 2];
    r.cpuShare = wall > 0 ? cpu / wall * 100 : 0;
    return r;
}

// A gateway in a child process; returns its pid and port.
pid_t StartGateway(bool mbap, int turnaroundMs, int* port)
{
    static tsim::DeviceConfig config;
    config.family = tsim::Family::OPT;
    config.address = 1;
    auto* slave = new tsim::RtuSlave(config);
    auto* server = new tsim::TcpServer(*slave, mbap);
    server->setTurnaroundMs(turnaroundMs);
    std::string error;
    if (!server->listen("", 0, &error)) {
        std::fprintf(stderr, "gateway: %s\n", error.c_str());
        std::exit(2);
    }
    *port = server->port();
    const pid_t pid = fork();
    if (pid == 0) {
        server->run(&error);
        _exit(0);
    }
    delete server;  // the parent's copy of the listening socket goes
    delete slave;
    return pid;
}

void StopGateway(pid_t pid)
{
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

void Row(const char* what, const Result& ours, const Result& theirs)
{
    std::printf("%-22s %7.3f / %7.3f ms (%d failed)", what, ours.msMean, ours.msMedian, ours.failures);
    if (theirs.measured)
        std::printf("   %7.3f / %7.3f ms (%d failed)   %+7.3f ms", theirs.msMean, theirs.msMedian, theirs.failures,
                    ours.msMedian - theirs.msMedian);
    std::printf("\n");
}

struct Run {
    Result ourRead, ourException, theirRead, theirException, rtuRead;
};

Run RunAll(int n, int turnaroundMs)
{
    Run r;
    int port = 0;
    pid_t gw = StartGateway(true, turnaroundMs, &port);
    const QString name = QStringLiteral("modbus-tcp://127.0.0.1:%1").arg(port);
    TCOMPort master;
    master.fINI.clear();
    master.CurCOMPort = name;
    master.SetModID(1);
    master.SetModErrorRepeat(1);
    master.OpenCOMPort();
    if (!master.PortOk()) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(name), qPrintable(master.OpenErrorText()));
        StopGateway(gw);
        std::exit(2);
    }
    r.ourRead = Measure(n, [&] { return master.SendRTU(3, 210, 8, 1000); });
    r.ourException = Measure(n, [&] {
        return !master.SendRTU(3, kRefusedRegister, 1, 1000) && master.GetData(0) == 0x8302;
    });
    master.Close();
#ifdef TESSARO_BENCH_LIBMODBUS
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
    modbus_set_slave(ctx, 1);
    modbus_set_response_timeout(ctx, 1, 0);
    if (modbus_connect(ctx) == 0) {
        uint16_t regs[10];
        r.theirRead = Measure(n, [&] { return modbus_read_registers(ctx, 210, 8, regs) == 8; });
        r.theirException = Measure(n, [&] {
            return modbus_read_registers(ctx, kRefusedRegister, 1, regs) == -1 && errno == EMBXILADD;
        });
        modbus_close(ctx);
    } else {
        std::fprintf(stderr, "libmodbus cannot connect: %s\n", modbus_strerror(errno));
    }
    modbus_free(ctx);
#endif
    StopGateway(gw);

    // RTU frames over TCP, for comparison: the same master with the line's rules.
    gw = StartGateway(false, turnaroundMs, &port);
    master.CurCOMPort = QStringLiteral("tcp://127.0.0.1:%1").arg(port);
    master.OpenCOMPort();
    r.rtuRead = Measure(std::min(n, 300), [&] { return master.SendRTU(3, 210, 8, 1000); });
    master.Close();
    StopGateway(gw);
    return r;
}

void Print(const char* title, const Run& r)
{
    std::printf("%s\n", title);
    std::printf("  %-22s %32s   %32s   %s\n", "mean / median", "this master",
                r.theirRead.measured ? "libmodbus" : "(no libmodbus)", "difference");
    std::printf("  ");
    Row("modbus-tcp read 8", r.ourRead, r.theirRead);
    std::printf("  ");
    Row("modbus-tcp exception", r.ourException, r.theirException);
    std::printf("  ");
    Row("tcp:// (RTU) read 8", r.rtuRead, Result());
    std::printf("  %-22s %6.2f %% / %5.2f %%", "CPU share", r.ourRead.cpuShare, r.ourException.cpuShare);
    if (r.theirRead.measured)
        std::printf("                %6.2f %% / %5.2f %%", r.theirRead.cpuShare, r.theirException.cpuShare);
    std::printf("   (read / exception)\n");
}

bool TimeMet(const Run& r)
{
    return r.ourRead.failures == 0 && r.ourException.failures == 0 &&
           (!r.theirRead.measured || (r.ourRead.msMedian - r.theirRead.msMedian <= 0.5 &&
                                      r.ourException.msMedian - r.theirException.msMedian <= 0.5));
}

bool CpuMet(const Run& r)
{
    return !r.theirRead.measured || (r.ourRead.cpuShare - r.theirRead.cpuShare <= 1.0 &&
                                     r.ourException.cpuShare - r.theirException.cpuShare <= 1.0);
}

}  // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    signal(SIGPIPE, SIG_IGN);

    // A gateway that answers at once shows the cost of the master itself; one that needs a
    // millisecond (as any with a serial line behind it) shows whether the master spins
    // while it waits.
    const Run atOnce = RunAll(n, 0);
    const Run paced = RunAll(std::max(10, n / 4), 1);
    std::printf("%d transactions each over loopback (%d with the 1 ms gateway)\n", n, std::max(10, n / 4));
    Print("gateway answers at once:", atOnce);
    Print("gateway answers after 1 ms:", paced);
    const bool met = TimeMet(atOnce) && TimeMet(paced) && CpuMet(paced);
    std::printf("targets (time within 0.5 ms in both, CPU within 1 point with the 1 ms gateway) %s\n",
                met ? "met" : "MISSED");
    return met ? 0 : 1;
}
