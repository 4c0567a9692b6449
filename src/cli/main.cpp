// tessaro: scripted service work on the sensors, on the same core as the window program.

#include "cli/cli.h"
#include "sim/sim_ports.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessaro"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSARO_VERSION));
    RegisterSimulatorPorts();
    return RunTessaroCli(QCoreApplication::arguments().mid(1));
}
