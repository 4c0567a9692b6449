// tessaro: scripted service work on the sensors, on the same core as the window program.

#include "cli/cli.h"
#include "sim/sim_ports.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstring>
#include <memory>

namespace {

QtMessageHandler gQtHandler = nullptr;

// The offscreen platform warns when the session has no runtime folder (a login over ssh, a
// service); the report needs none, and stderr is for the command's own errors.
void QuietPlatform(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR"))) return;
    if (gQtHandler) gQtHandler(type, context, message);
}

}  // namespace

int main(int argc, char* argv[]) {
    // The report lays out text and writes a PDF, which needs fonts and so a GUI application;
    // it never shows a window, so no display is needed. The other commands stay without one.
    const bool report = argc > 1 && std::strcmp(argv[1], "report") == 0;
    std::unique_ptr<QCoreApplication> app;
    if (report) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        gQtHandler = qInstallMessageHandler(QuietPlatform);
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("tessaro"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSARO_VERSION));
    RegisterSimulatorPorts();
    return RunTessaroCli(QCoreApplication::arguments().mid(1));
}
