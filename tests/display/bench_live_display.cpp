// Live display on an in-process simulated sensor at 19200 baud, the way ./run.sh shows it.
// Not a test:
//   bench_live_display [--family F] [seconds]   runs the display (default 30 s) and reports
//                                               the tick period and the CPU share of one core
//   bench_live_display [--family F] [--size WxH] --screenshot FILE
//                                               runs it for a few seconds and saves the window
// F is opt (default), coil, pyr or spot. Under X11 with accessibility on (an AT-SPI bus and
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1) it says so, as that is what costs the most.
//   --traffic (before the others)   the same with the traffic window open; with
//                                   --screenshot, one CRC fault is injected (laser sensor)
//                                   and the traffic window is saved
#include "app/main_window.h"
#include "store/settings.h"
#include "device/connection.h"
#include "display/display_loop.h"
#include "display/traffic_window.h"
#include "families/opt/opt_display.h"
#include "families/opt/opt_pages.h"
#include "sim/rtu_slave.h"
#include "sim/sim_ports.h"
#include "ui/panel.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void Run(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString screenshot;
    QString family = "opt";
    QSize size(1264, 800);
    int seconds = 30;
    QStringList args = app.arguments().mid(1);
    const bool traffic = !args.isEmpty() && args[0] == "--traffic";
    if (traffic) args.removeFirst();
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == "--screenshot" && !args.isEmpty()) screenshot = args.takeFirst();
        else if (a == "--family" && !args.isEmpty()) family = args.takeFirst().toLower();
        else if (a == "--size" && !args.isEmpty()) {
            const QStringList wh = args.takeFirst().split('x');
            if (wh.size() == 2) size = QSize(wh[0].toInt(), wh[1].toInt());
        } else if (a.toInt() > 0) seconds = a.toInt();
        else {
            std::fprintf(stderr, "usage: bench_live_display [--traffic] [--family opt|coil|pyr|spot] [seconds]\n"
                                 "       bench_live_display [--traffic] [--family F] [--size WxH] --screenshot FILE\n");
            return 2;
        }
    }
    const struct {
        const char* name;
        const char* port;
        int code, codeMask;
        const char* start;
        const char* stop;
    } families[] = {
        {"opt", "SIM-OPT", 0x0100, 0xFFFF, "Button5", "Button6"},
        {"coil", "SIM-COIL", 0x0400, 0xFF00, "Button23", "Button24"},
        {"pyr", "SIM-PYR", 0x0500, 0xFF00, "Button26", "Button27"},
        {"spot", "SIM-SPOT", 0x0101, 0xFFFF, "Button31", "Button39"},
    };
    const auto* f = std::find_if(std::begin(families), std::end(families),
                                 [&](const auto& x) { return family == x.name; });
    if (f == std::end(families)) {
        std::fprintf(stderr, "unknown family %s\n", qPrintable(family));
        return 2;
    }
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    RegisterSimulatorPorts();
    SettingsWriteString("COMPort1_Port", f->port);
    SettingsWriteInteger("COMPort1_ID", 1);

    TMainForm form;
    form.show();
    QApplication::processEvents();
    form.Connection->Edit20->setText("1");
    form.Connection->Button29->click();
    if ((form.State().ProductCode & f->codeMask) != f->code) {
        std::fprintf(stderr, "no %s sensor on %s\n", f->name, f->port);
        return 1;
    }
    form.PanelMouseEnter(form.Panel10);
    form.PanelClick(form.Panel10);
    auto* start = form.findChild<QPushButton*>(f->start);
    auto* stop = form.findChild<QPushButton*>(f->stop);
    if (!start || !stop) return 1;
    int ticks = 0;
    qint64 lastTick = 0;
    QElapsedTimer clock;
    QObject::connect(form.DisplayLoop, &TDisplayLoop::tickDone, [&] {
        ++ticks;
        lastTick = clock.elapsed();
    });

    if (traffic) {
        form.LineDiagnostics->ShowTrafficWindow();
        QApplication::processEvents();
    }
    if (!screenshot.isEmpty() && traffic) {
        // One CRC fault a few ticks into the display, then the list scrolled to it.
        tsim::FaultRule crc;
        std::string error;
        tsim::ParseFaultRule("crc@r10", &crc, &error);
        start->click();
        Run(3000);
        SimulatorForPort(f->port)->addFault(crc);
        Run(3000);
        TTrafficWindow* w = form.LineDiagnostics->TrafficWindow();
        w->resize(1100, 620);
        w->Refresh();
        // The fault in the middle of the list.
        auto* list = w->findChild<QTableView*>("TrafficList");
        for (int r = list->model()->rowCount() - 1; r >= 0; --r) {
            if (list->model()->index(r, TTrafficModel::ColVerdict).data().toString() == "CRC error") {
                list->scrollTo(list->model()->index(r, 0), QAbstractItemView::PositionAtCenter);
                break;
            }
        }
        Run(300);
        const bool ok = w->grab().save(screenshot);
        stop->click();
        Run(1500);
        std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(screenshot));
        return ok ? 0 : 1;
    }
    if (!screenshot.isEmpty()) {
        form.resize(size);
        start->click();
        Run(12000);
        const bool ok = form.grab().save(screenshot);
        stop->click();
        Run(1500);
        std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(screenshot));
        return ok ? 0 : 1;
    }

    start->click();
    Run(500);  // settle
    const int ticks0 = ticks;
    const qint64 t0 = lastTick;
    const double cpu0 = CpuSeconds();
    clock.start();
    const qint64 wall0 = clock.elapsed();
    Run(seconds * 1000);
    const double cpu = CpuSeconds() - cpu0;
    const qint64 wall = clock.elapsed() - wall0;
    const int n = ticks - ticks0;
    stop->click();
    Run(1500);
    (void)t0;
    std::printf("family %s, accessibility %s\n", f->name, QAccessible::isActive() ? "on" : "off");

    // One tick: six single-register reads, request 8 and reply 7 characters of 11 bits
    // (8 data, even parity, 1 stop) at 19200 baud. Around each request the line also needs
    // its silences: 3.5 characters before the request (the master's pause) and the
    // simulated device's turnaround (3.5 characters plus 1 ms, at least 2.75 ms).
    const double charMs = 11 * 1000.0 / 19200.0;
    const double framesMs = 6 * (8 + 7) * charMs;
    const double silencesMs = 6 * (3.5 * charMs + std::max(1.75, 3.5 * charMs) + 1.0);
    const double lineMs = framesMs + silencesMs;
    const double periodMs = n > 0 ? double(wall) / n : 0;
    const double due = lineMs + TDisplayLoop::Interval;
    std::printf("ticks: %d in %.1f s\n", n, wall / 1000.0);
    std::printf("line time of a tick: %.1f ms frames + %.1f ms silences = %.1f ms\n", framesMs, silencesMs, lineMs);
    std::printf("tick period: %.1f ms against %.1f ms (line time + %d ms): %+.1f %%\n", periodMs, due,
                TDisplayLoop::Interval, 100.0 * (periodMs / due - 1.0));
    // Where the time goes, from the device's request log: within a tick (status read to
    // current read) and from the last read of one tick to the first of the next.
    const auto log = SimulatorForPort(f->port)->requestLog();
    double inTick = 0, between = 0;
    int nIn = 0, nBetween = 0;
    for (size_t i = 0; i + 5 < log.size(); ++i) {
        if (log[i].reg != 131 || log[i + 5].reg != 126) continue;
        inTick += double(log[i + 5].timeMs - log[i].timeMs);
        ++nIn;
        if (i + 6 < log.size() && log[i + 6].reg == 131) {
            between += double(log[i + 6].timeMs - log[i + 5].timeMs);
            ++nBetween;
        }
    }
    if (nIn && nBetween)
        std::printf("first to last request of a tick: %.1f ms; last request to next tick's first: %.1f ms\n",
                    inTick / nIn, between / nBetween);
    std::printf("CPU: %.2f s of %.1f s = %.2f %% of one core\n", cpu, wall / 1000.0, 100.0 * cpu / (wall / 1000.0));
    return 0;
}
