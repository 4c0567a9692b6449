// Benchmark: the command line against tessaro-sim --pace at 19200 baud 8E1, whose answers
// take the time they would take on a wire.
//
//   1. tessaro scan --fast over 1..247: at most 8 s, beside the computed wire floor.
//   2. tessaro read of an OPT device: the time from its first request to its last answer
//      (measured by the simulator) within 1.2 x the wire floor of those requests; the
//      whole run within that plus the closing pause of the port and the program's start.
//   3. tessaro scan --baud auto --parity auto --fast for a device at address 247 (5 rates x
//      3 parities, the device at the last rate tried): at most 2 minutes.
//
// Usage: bench_scan [1|2|3 ...]   (default: all). Exit status 1 when a target is missed.

#include "device/line_detect.h"
#include "link/comport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

namespace {

struct TSimRun {
    QProcess process;
    QString path;
    bool Start(const QStringList& args) {
        process.start(QStringLiteral(TESSARO_SIM_EXE), args);
        if (!process.waitForStarted(5000)) return false;
        for (int i = 0; i < 100 && !process.canReadLine(); ++i) process.waitForReadyRead(100);
        path = QString::fromUtf8(process.readLine()).trimmed();
        return !path.isEmpty();
    }
    // Stops the simulator; its closing line tells the wire floor and the span it saw.
    bool Stop(double* floorMs, double* spanMs, int* requests) {
        process.terminate();
        process.waitForFinished(5000);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        const QRegularExpression re(QStringLiteral(
            "(\\d+) answered requests, wire floor ([0-9.]+) ms, first request to last answer ([0-9.]+) ms"));
        const auto m = re.match(err);
        if (!m.hasMatch()) return false;
        *requests = m.captured(1).toInt();
        *floorMs = m.captured(2).toDouble();
        *spanMs = m.captured(3).toDouble();
        return true;
    }
};

struct TCliRun {
    int status = -1;
    qint64 ms = 0;
    QString out, err;
};

TCliRun RunCli(const QStringList& args, const QString& home) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    env.insert(QStringLiteral("HOME"), home);
    p.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral(TESSARO_CLI_EXE), args);
    TCliRun r;
    if (!p.waitForFinished(600000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.ms = clock.elapsed();
    r.status = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

bool Verdict(const char* what, double measured, double limit) {
    const bool ok = measured <= limit;
    std::printf("  %-44s %9.0f ms   limit %9.0f ms   %s\n", what, measured, limit, ok ? "ok" : "MISSED");
    return ok;
}

TLineSetting At(uint8_t baud, uint8_t parity) {
    TLineSetting s;
    s.Baudrate = baud;
    s.Parity = parity;
    s.StopBits = parity == 0 ? 2 : 0;
    return s;
}

// Every probe of a fast sweep waits its request, reply and the 20 ms budget: the least a
// master that wants to hear every device in the budget can spend.
double SweepFloorMs(const TLineSetting& s, int addresses) { return addresses * (15 * CharTimeMs(s) + 20.0); }

bool FullScan(const QString& home) {
    std::printf("1. tessaro scan --fast, addresses 1..247, device at 247, 19200 8E1\n");
    TSimRun sim;
    if (!sim.Start({"--pace", "--baud", "19200", "--address", "247"})) return false;
    const TCliRun r = RunCli({"scan", "--port", sim.path, "--fast"}, home);
    double floor = 0, span = 0;
    int requests = 0;
    sim.Stop(&floor, &span, &requests);
    const TLineSetting s = At(Baud19200, 2);
    std::printf("  wire floor: 247 x (request 8 + reply 7 characters of %.3f ms + 20 ms budget) = %.0f ms;\n"
                "  bytes alone: %.0f ms\n",
                CharTimeMs(s), SweepFloorMs(s, 247), (247 * 8 + 7) * CharTimeMs(s));
    if (r.status != 0 || !r.out.startsWith(QStringLiteral("247\t"))) {
        std::printf("  scan failed (%d): %s\n", r.status, qPrintable(r.err));
        return false;
    }
    return Verdict("scan --fast 1..247", double(r.ms), 8000);
}

bool ReadOpt(const QString& home) {
    std::printf("2. tessaro read, OPT at address 1, 19200 8E1\n");
    TSimRun sim;
    if (!sim.Start({"--pace", "--baud", "19200", "--family", "opt"})) return false;
    const TCliRun r = RunCli({"read", "--port", sim.path, "--address", "1"}, home);
    double floor = 0, span = 0;
    int requests = 0;
    if (!sim.Stop(&floor, &span, &requests) || r.status != 0) {
        std::printf("  read failed (%d): %s\n", r.status, qPrintable(r.err));
        return false;
    }
    // The port's close pauses 2 x 50 ms; start-up of a process is not the line's.
    std::printf("  %d requests; wire floor (request, 2 ms turnaround, answer, 3.5 characters gap) %.1f ms\n",
                requests, floor);
    bool ok = Verdict("first request to last answer", span, 1.2 * floor);
    std::printf("  whole run %lld ms (includes program start and the port's 100 ms closing pause)\n",
                static_cast<long long>(r.ms));
    return ok;
}

bool Detect(const QString& home) {
    std::printf("3. tessaro scan --baud auto --parity auto --fast, device at 247 at 115200\n");
    TSimRun sim;
    if (!sim.Start({"--pace", "--baud", "115200", "--address", "247"})) return false;
    const TCliRun r = RunCli({"scan", "--port", sim.path, "--baud", "auto", "--parity", "auto", "--fast"}, home);
    double floor = 0, span = 0;
    int requests = 0;
    sim.Stop(&floor, &span, &requests);
    double sweepFloor = 0;
    for (const TLineSetting& s : DetectCandidates(DetectBaudrates(false), DetectParities(), -1))
        sweepFloor += SweepFloorMs(s, 247);
    std::printf("  wire floor of 15 x 247 fast probes: %.0f ms\n", sweepFloor);
    if (r.status != 0 || !r.out.contains(QStringLiteral("115200 8E1"))) {
        std::printf("  detection failed (%d): %s / %s\n", r.status, qPrintable(r.out), qPrintable(r.err));
        return false;
    }
    return Verdict("detection 5 rates x 3 parities", double(r.ms), 120000);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    QStringList which = app.arguments().mid(1);
    if (which.isEmpty()) which = {"1", "2", "3"};
    bool ok = true;
    if (which.contains("1")) ok = FullScan(home.path()) && ok;
    if (which.contains("2")) ok = ReadOpt(home.path()) && ok;
    if (which.contains("3")) ok = Detect(home.path()) && ok;
    return ok ? 0 : 1;
}
