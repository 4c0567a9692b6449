// Program entry: the main window and the message loop. SIGTERM and SIGINT close the window
// the normal way, so the settings are written as on a user's close.

#include "app/main_window.h"
#include "sim/sim_ports.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int gSignalFd[2] = {-1, -1};

void OnSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalFd[0], &c, 1);
}


// "--version" and "--help" answer before any window exists, so they work without a display.
bool AnswerInfoOption(int argc, char* argv[]) {
    if (argc != 2) return false;
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("tessaro-one %s\n", TESSARO_VERSION);
        return true;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::printf(
            "Usage: tessaro-one [/EXPRT]\n"
            "Service tool for sensors on a Modbus RTU line.\n"
            "\n"
            "  /EXPRT     service mode: shows the service controls (any letter case)\n"
            "  --version  prints the version and exits\n"
            "  --help     prints this text and exits\n"
            "\n"
            "The serial port is chosen on the settings page; SIM-OPT, SIM-COIL, SIM-PYR and\n"
            "SIM-SPOT are built-in simulated sensors.\n");
        return true;
    }
    return false;
}
}  // namespace

int main(int argc, char* argv[]) {
    if (AnswerInfoOption(argc, argv)) return 0;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaro One"));
    QApplication::setApplicationVersion(QStringLiteral(TESSARO_VERSION));
    // Lets the desktop match the window to the installed entry and its icon.
    QApplication::setDesktopFileName(QStringLiteral("tessaro-one"));

    // Options of our own ("--name" or "--name=value") are not part of the service-switch rule.
    // The simulator's virtual ports ("SIM-OPT", ...) are offered beside the real ones.
    RegisterSimulatorPorts();

    TMainForm form(WithoutOwnOptions(QApplication::arguments().mid(1)));

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalFd) == 0) {
        auto* notifier = new QSocketNotifier(gSignalFd[1], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &form, [&form] {
            char c;
            [[maybe_unused]] const ssize_t n = ::read(gSignalFd[1], &c, 1);
            form.close();
        });
        struct sigaction sa = {};
        sa.sa_handler = OnSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGINT, &sa, nullptr);
    }

    form.show();
    return app.exec();
}
