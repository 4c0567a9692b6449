#pragma once
// In-process virtual serial ports "SIM-OPT", "SIM-COIL", "SIM-PYR" and "SIM-SPOT". Each
// serves one simulated sensor through ISerialIO: a request is taken in when its last byte
// has crossed the line at the port's baud rate, and each byte of the answer becomes
// readable when it would have arrived on a real line. No threads: the timeline is worked
// out whenever the port is used.
//
// The device behind a name lives for the whole process (its address, parameters and log
// survive closing and reopening the port), like a sensor on the bus.

#include "link/serial_io.h"
#include "sim/rtu_slave.h"

#include <QString>
#include <QStringList>
#include <memory>

// Registers the "SIM-" ports with the serial layer (port list and CreateSerialIO).
void RegisterSimulatorPorts();

QStringList SimulatorPortNames();

// The device behind a virtual port, created with its family's defaults on first use;
// nullptr for a name that is not a simulator port. Valid until the process ends.
tsim::RtuSlave* SimulatorForPort(const QString& name);
// Gives a port a fresh device (new state, empty log, no faults). False for unknown names.
bool ResetSimulatorPort(const QString& name, const tsim::DeviceConfig& config);
// All ports back to their default devices and line settings.
void ResetSimulatorPorts();
// Line settings the device listens with (default 19200 baud, even parity). A port opened
// with another baud rate or parity reaches nothing, as on a real line.
bool SetSimulatorLine(const QString& name, int baudRate, int parity);

// A closed simulator port object, as the registered provider creates it.
std::unique_ptr<ISerialIO> CreateSimulatorSerialIO();
