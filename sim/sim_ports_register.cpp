// Kept apart from sim_ports.cpp so that tests of the ports alone need no serial layer.

#include "sim/sim_ports.h"

void RegisterSimulatorPorts()
{
    SerialProvider provider;
    provider.prefix = QStringLiteral("SIM-");
    provider.list = [] { return SimulatorPortNames(); };
    provider.create = [] { return CreateSimulatorSerialIO(); };
    RegisterSerialProvider(provider);
}
