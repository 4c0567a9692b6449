#pragma once
// Platform serial layer: the few operations TCOMPort needs from a port.
// Implementations: the termios one (real devices and ptys) and the in-process simulator
// ports ("SIM-OPT", ...), which register themselves through SerialProvider.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

struct SerialLineSettings {
    int baudRate = 19200;  // 0: keep the port's current rate
    int parity = 2;        // 0 none, 1 odd, 2 even
    int stopBits = 0;      // 0 one, 1 one and a half, 2 two
};

struct SerialStatus {
    bool lineError = false;  // framing/parity/overrun/break, or the device vanished
    int inQueue = 0;         // received bytes waiting
    int outQueue = 0;        // bytes not yet sent
};

class ISerialIO {
public:
    virtual ~ISerialIO() = default;
    virtual bool open(const QString& name, const SerialLineSettings& settings) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    // Returns and clears the error state; reports the queue counts.
    virtual SerialStatus status() = 0;
    // Reads up to maxLen bytes that are already waiting; never blocks.
    virtual int read(uint8_t* buffer, int maxLen) = 0;
    // Hands bytes to the port; returns the number accepted.
    virtual int write(const uint8_t* buffer, int len) = 0;
    // Blocks until the output queue is empty.
    virtual void drain() = 0;
    // Blocks until input may have arrived, an error occurred, or timeoutMs passed.
    // Lets the timing loops sleep instead of spinning. "Input" means bytes that arrived
    // after the call started: bytes already waiting (the reply is read only once it is
    // complete) must not make it return at once, or the end-of-reply wait would spin.
    virtual void waitForInput(int timeoutMs) = 0;
    // Why the last open failed: an errno value (ENOENT, EACCES, EBUSY for a port another
    // program holds, ENOTTY for something that is no serial device), 0 when unknown.
    virtual int openError() const { return 0; }
    // Replies arrive whole and tagged with their request (Modbus TCP): the master needs no
    // silence between frames and no wait for a late reply, which the port discards itself.
    virtual bool tagsReplies() const { return false; }
};

// A source of ports other than the platform's own (the simulator).
struct SerialProvider {
    QString prefix;                                        // e.g. "SIM-"
    std::function<QStringList()> list;                     // names it offers
    std::function<std::unique_ptr<ISerialIO>()> create;    // a closed port object
};

void RegisterSerialProvider(const SerialProvider& provider);
// Creates a port object for a name: a registered provider's when the prefix matches, the
// socket one for "tcp://" and "modbus-tcp://" names, else the termios implementation.
std::unique_ptr<ISerialIO> CreateSerialIO(const QString& name);
// Where the port list looks: the device folder and the kernel's tty class folder (tests
// hand in a fake tree).
struct SerialPortFolders {
    QString dev = QStringLiteral("/dev");
    QString sysTty = QStringLiteral("/sys/class/tty");
};

// Names of the ports that exist, in a stable order: COMn for hardware UARTs (ttyS nodes the
// kernel knows a UART behind), ttyUSB*, ttyACM*, the <dev>/serial/by-id links, then the
// providers' names.
QStringList ListSerialPorts(const SerialPortFolders& folders = SerialPortFolders());
// What a listed name stands for, shown beside it: "COMn" -> its ttyS node, a link -> the
// device it points to; empty when there is nothing more to say.
QString SerialPortTarget(const QString& name, const SerialPortFolders& folders = SerialPortFolders());
// The reason an open failed, for the technician: what is wrong and, for a missing
// permission, the device's group and how to join it. language 1 German, 2 English.
QString SerialOpenErrorText(int error, const QString& name, int language);

// "COMn" -> /dev/ttyS{n-1}; "/..." and network names as they are; other plain names under /dev/.
QString SerialDevicePath(const QString& name);
