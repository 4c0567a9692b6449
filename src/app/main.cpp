// Program entry: the main window and the message loop. SIGTERM and SIGINT close the window
// the normal way, so the settings are written as on a user's close.

#include "app/main_window.h"
#include "sim/sim_ports.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int gSignalFd[2] = {-1, -1};

void OnSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalFd[0], &c, 1);
}
}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaro One"));
    QApplication::setApplicationVersion(QStringLiteral(TESSARO_VERSION));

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
