// A shift-long run in minutes: the live display of one family (or the command line's watch)
// for a given time, with the memory, open descriptors and CPU of the program and of the
// simulator sampled along the way. Not a test:
//   bench_soak --family opt|coil|pyr|spot [--port sim|pty] [--minutes N]
//              [--warmup-seconds S] [--sample-seconds S]
//   bench_soak --cli --family F [--minutes N] ...   tessaro watch against tessaro-sim
// The figures of the start are taken after the warm-up; growth is given per hour.
#include "app/main_window.h"
#include "sim/sim_ports.h"
#include "store/settings.h"
#include "ui/panel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <map>
#include <unistd.h>

namespace {

struct TFamilyControls {
    const char* port;   // the built-in simulator
    const char* start;  // "Aktivieren" of its live page
    const char* stop;   // "Stopp"
};

// Keyed by the lower-case family name. main checks `--family` against these keys as typed, so
// "OPT" ends in the usage message.
const std::map<QString, TFamilyControls> kFamilies = {
    {"opt", {"SIM-OPT", "Button5", "Button6"}},
    {"coil", {"SIM-COIL", "Button23", "Button24"}},
    {"pyr", {"SIM-PYR", "Button26", "Button27"}},
    {"spot", {"SIM-SPOT", "Button31", "Button39"}},
};

// One process's figures at one moment.
struct TSample {
    // Kilobytes from the VmRSS line of /proc/<pid>/status; it stays 0 if the file can't be read.
    double rssKb = 0;
    // Count of entries in /proc/<pid>/fd, that is, open descriptors.
    int fds = 0;
    // User plus system CPU time since the process started.
    double cpuSeconds = 0;
};

// Reads Linux's /proc for any pid. Each figure stays at zero when its file can't be opened, for
// example after the process has ended.
TSample SampleOf(qint64 pid) {
    TSample s;
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    QFile status(proc + "status");
    if (status.open(QIODevice::ReadOnly)) {
        // A line such as "VmRSS:   12345 kB" gives 12345: mid(6) drops the label, then the first
        // space-separated token is taken.
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:")) s.rssKb = line.mid(6).trimmed().split(' ').value(0).toDouble();
    }
    // QDir::System keeps the entries that stand for sockets, pipes and devices in the count.
    s.fds = int(QDir(proc + "fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
    QFile stat(proc + "stat");
    if (stat.open(QIODevice::ReadOnly)) {
        // Fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
        const QByteArray text = stat.readAll();
        // The last ')' is searched because the command name may itself contain spaces or
        // parentheses. The +2 skips ") ", so index 0 is the state, and utime and stime land at
        // indices 11 and 12.
        const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // /proc gives CPU times in clock ticks. For example, utime 250 plus stime 50 at 100 ticks
        // per second is 3 s.
        const double tick = double(sysconf(_SC_CLK_TCK));
        s.cpuSeconds = (f.value(11).toDouble() + f.value(12).toDouble()) / tick;
    }
    return s;
}

// A nested event loop, so timers, port I/O and display ticks keep running while the bench waits.
void Run(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// start is taken once after the warm-up. last is replaced at each sample, so each printed CPU
// share covers only the interval since the previous sample.
struct TWatched {
    TWatched(const QString& n, qint64 p) : name(n), pid(p) {}
    QString name;
    qint64 pid;
    TSample start, last;
    double startSeconds = 0, lastSeconds = 0;
    std::vector<std::pair<double, TSample>> samples;  // (seconds, figures) after the warm-up
};

// Samples every process until the time is up; prints a line per sample and the summary.
void Soak(std::vector<TWatched>& procs, QElapsedTimer& clock, int warmupSeconds, int sampleSeconds, int minutes,
          const std::function<bool()>& alive) {
    // The start figures are taken only after the warm-up, so one-time growth at start-up doesn't
    // count as growth per hour.
    Run(warmupSeconds * 1000);
    for (TWatched& p : procs) {
        p.start = p.last = SampleOf(p.pid);
        p.startSeconds = p.lastSeconds = clock.elapsed() / 1000.0;
    }
    std::printf("%8s", "minute");
    for (const TWatched& p : procs) std::printf("  %14s kB fds  cpu%%", qPrintable(p.name));
    std::printf("\n");
    // The end is set after the warm-up, so the whole run lasts the warm-up plus the given minutes.
    const qint64 end = clock.elapsed() + qint64(minutes) * 60000;
    // The 100 ms margin avoids a last slice of almost nothing. alive() ends the loop early once
    // the watched measurement or process has stopped.
    while (clock.elapsed() + 100 < end && alive()) {
        // The last slice is cut to the time that is left. For example, with 60 s samples and 25 s
        // remaining it waits 25 s.
        Run(int(std::min<qint64>(sampleSeconds * 1000LL, end - clock.elapsed())));
        std::printf("%8.1f", clock.elapsed() / 60000.0);
        for (TWatched& p : procs) {
            const TSample now = SampleOf(p.pid);
            const double t = clock.elapsed() / 1000.0;
            // For example, 0.6 s of CPU over a 60 s interval is 1.00 %. The 1 ms floor keeps a
            // zero-length interval from dividing by zero.
            const double cpu = 100.0 * (now.cpuSeconds - p.last.cpuSeconds) / std::max(1e-3, t - p.lastSeconds);
            std::printf("  %17.0f %3d %5.2f", now.rssKb, now.fds, cpu);
            p.last = now;
            p.lastSeconds = t;
            p.samples.push_back({t, now});
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf("\nsummary (start after %d s of warm-up)\n", warmupSeconds);
    for (const TWatched& p : procs) {
        // With no samples, start and last are the same moment; the floor keeps the kB/h figure
        // finite.
        const double hours = std::max(1e-6, (p.lastSeconds - p.startSeconds) / 3600.0);
        const double cpu = 100.0 * (p.last.cpuSeconds - p.start.cpuSeconds) / (hours * 3600.0);
        std::printf("%-14s RSS %.0f -> %.0f kB (%+.0f kB/h over %.1f min), fds %d -> %d, CPU %.2f %% of one core\n",
                    qPrintable(p.name), p.start.rssKb, p.last.rssKb, (p.last.rssKb - p.start.rssKb) / hours,
                    hours * 60.0, p.start.fds, p.last.fds, cpu);
        // The second half alone: caches and rings that fill once have filled by then.
        if (p.samples.size() >= 4) {
            // The sample at size/2: with 10 samples that is index 5, so the second half runs from
            // the sixth sample to the last.
            const auto& mid = p.samples[p.samples.size() / 2];
            const double h = std::max(1e-6, (p.lastSeconds - mid.first) / 3600.0);
            std::printf("%-14s second half: RSS %.0f -> %.0f kB (%+.0f kB/h over %.1f min)\n", qPrintable(p.name),
                        mid.second.rssKb, p.last.rssKb, (p.last.rssKb - mid.second.rssKb) / h, h * 60.0);
        }
    }
    std::fflush(stdout);
}

// tessaro-sim on a new pty; its first line is the device path.
bool StartSimulator(QProcess& sim, const QString& family, QString* pty) {
    // tessaro-sim is expected next to this program's own executable.
    sim.setProgram(QCoreApplication::applicationDirPath() + "/tessaro-sim");
    sim.setArguments({"--family", family, "--address", "1"});
    // Only stderr is forwarded; stdout stays readable here for the pty path.
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start();
    if (!sim.waitForStarted(5000)) return false;
    QElapsedTimer t;
    t.start();
    while (!sim.canReadLine() && t.elapsed() < 5000) sim.waitForReadyRead(200);
    *pty = QString::fromLocal8Bit(sim.readLine()).trimmed();
    // Waits up to 5 s for one whole line. A line that doesn't start with '/' (empty on timeout)
    // counts as failure.
    return pty->startsWith('/');
}

int Usage() {
    std::fprintf(stderr,
                 "usage: bench_soak --family opt|coil|pyr|spot [--port sim|pty] [--cli] [--minutes N]\n"
                 "                  [--warmup-seconds S] [--sample-seconds S]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Offscreen by default, so the soak runs without a display; a platform set in the environment
    // wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString family = "opt", port = "sim";
    bool cli = false;
    // The default run is 30 minutes after a 60 s warm-up, with one sample a minute.
    int minutes = 30, warmup = 60, sample = 60;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Consumes the next argument as an integer and advances i. It fails on a missing,
        // non-numeric or negative value, so the option falls through to Usage.
        const auto next = [&](int* v) {
            if (i + 1 >= args.size()) return false;
            bool ok = false;
            *v = args[++i].toInt(&ok);
            return ok && *v >= 0;
        };
        if (a == "--family" && i + 1 < args.size()) family = args[++i];
        else if (a == "--port" && i + 1 < args.size()) port = args[++i];
        else if (a == "--cli") cli = true;
        else if (a == "--minutes" && next(&minutes)) {}
        else if (a == "--warmup-seconds" && next(&warmup)) {}
        else if (a == "--sample-seconds" && next(&sample) && sample > 0) {}
        else return Usage();
    }
    if (!kFamilies.count(family) || (port != "sim" && port != "pty")) return Usage();
    const TFamilyControls& f = kFamilies.at(family);

    QTemporaryDir home;
    // XDG_CONFIG_HOME points at a temporary directory that is removed when home goes out of scope
    // at the end of main.
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    QElapsedTimer clock;
    // Started before the simulator, so the minute column counts from the start of the program,
    // warm-up included.
    clock.start();

    QProcess sim;
    QString pty;
    // Both the command-line watch and the GUI on a pty need the external simulator. With the
    // built-in "sim" port it isn't started.
    if ((cli || port == "pty") && !StartSimulator(sim, family, &pty)) {
        std::fprintf(stderr, "tessaro-sim did not start\n");
        return 1;
    }

    if (cli) {
        QProcess watch;
        watch.setProgram(QCoreApplication::applicationDirPath() + "/tessaro");
        watch.setArguments({"watch", "--port", pty, "--address", "1", "--interval", "100"});
        // Output is discarded, so it doesn't pile up in the QProcess buffer here or mix with the
        // sample lines.
        watch.setStandardOutputFile(QProcess::nullDevice());
        watch.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        watch.start();
        if (!watch.waitForStarted(5000)) {
            std::fprintf(stderr, "tessaro watch did not start\n");
            return 1;
        }
        std::printf("tessaro watch on %s (%s) for %d min\n", qPrintable(pty), qPrintable(family), minutes);
        // In this mode only the two child processes are sampled, not the bench itself.
        std::vector<TWatched> procs = {{"tessaro", watch.processId()}, {"tessaro-sim", sim.processId()}};
        Soak(procs, clock, warmup, sample, minutes, [&] { return watch.state() == QProcess::Running; });
        // Read before terminate(), which would end the process either way.
        const bool ran = watch.state() == QProcess::Running;
        watch.terminate();
        watch.waitForFinished(5000);
        sim.terminate();
        sim.waitForFinished(5000);
        // exitCode() means something only because the process had already ended on its own.
        if (!ran) std::printf("tessaro watch ended early with status %d\n", watch.exitCode());
        return ran ? 0 : 1;
    }

    RegisterSimulatorPorts();
    // In pty mode the GUI talks to the external simulator's device path instead of the built-in
    // port.
    SettingsWriteString("COMPort1_Port", port == "pty" ? pty : QString::fromLatin1(f.port));
    SettingsWriteInteger("COMPort1_ID", 1);
    TMainForm form;
    form.show();
    QApplication::processEvents();
    // Looked up by object name; each lookup gives null if the window has no such child, which the
    // check below reports.
    auto* address = form.findChild<QLineEdit*>("Edit20");
    auto* connect = form.findChild<QPushButton*>("Button29");
    auto* live = form.findChild<TPanel*>("Panel10");
    if (!address || !connect || !live) {
        std::fprintf(stderr, "the window has no Edit20, Button29 or Panel10\n");
        return 1;
    }
    address->setText("1");
    connect->click();
    // A product code of 0 is taken to mean that no device answered the connect.
    if (form.State().ProductCode == 0) {
        std::fprintf(stderr, "no device on %s\n", qPrintable(port == "pty" ? pty : f.port));
        return 1;
    }
    // Hover and then click, in that order, as the mouse would, to open the live page.
    Q_EMIT live->mouseEntered();
    Q_EMIT live->clicked();
    auto* start = form.findChild<QPushButton*>(f.start);
    auto* stop = form.findChild<QPushButton*>(f.stop);
    // A start button that isn't visible means the live page shown doesn't belong to this family.
    if (!start || !stop || !start->isVisible()) {
        std::fprintf(stderr, "the live page shows no %s\n", f.start);
        return 1;
    }
    start->click();
    if (!form.State().MeasurementRunning) {
        std::fprintf(stderr, "the measurement did not start\n");
        return 1;
    }
    std::printf("live display of %s on %s for %d min\n", qPrintable(family),
                qPrintable(port == "pty" ? pty : f.port), minutes);
    // With the built-in port the simulator runs inside this process, so only this process is
    // sampled.
    std::vector<TWatched> procs = {{"tessaro-one", QCoreApplication::applicationPid()}};
    if (port == "pty") procs.emplace_back("tessaro-sim", sim.processId());
    Soak(procs, clock, warmup, sample, minutes, [&] { return form.State().MeasurementRunning; });
    const bool ran = form.State().MeasurementRunning;
    stop->click();
    // Gives the stop time to go through the event loop before the window is destroyed.
    Run(1500);
    if (port == "pty") {
        sim.terminate();
        sim.waitForFinished(5000);
    }
    if (!ran) std::printf("the measurement ended early\n");
    return ran ? 0 : 1;
}
