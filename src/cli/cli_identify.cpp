// tessaro scan and info: who is on the line, and what one device says it is.

#include "cli/cli_common.h"
#include "cli/cli_output.h"
#include "link/serial_io_tcp.h"
#include "device/conversions.h"
#include "device/identify.h"
#include "device/line_detect.h"
#include "store/settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace cli {

namespace {

// Maps 0 to none and 1 to odd; every other value is shown as even.
QString ParityName(uint8_t parity) {
    return parity == 0 ? QStringLiteral("none") : parity == 1 ? QStringLiteral("odd") : QStringLiteral("even");
}

// Builds the line settings to try and the address range, then lets DetectLine sweep them. Each
// device found has its version and serial read in the Found callback. It is printed at once as a
// tab-separated line, or gathered and printed as one JSON array at the end. Late answers are
// warned about, and the outcome becomes the exit status.
int Scan(const TArgs& args) {
    const int from = IntOption(args, QStringLiteral("--from"), 1, 1, 255);
    const int to = IntOption(args, QStringLiteral("--to"), 247, 1, 255);
    // Both ends default to 1..247 within 1..255. A reversed range is refused before the port is
    // opened.
    if (to < from) throw TFailure{ExitBadInput, QStringLiteral("--to must not be below --from")};
    const bool json = args.flags.contains(QStringLiteral("--json"));
    // "--baud all" is "auto" with the slow rates as well.
    const QString baudArg = args.Value(QStringLiteral("--baud")).toLower();
    // The value is lowercased first, so "AUTO" and "All" also count. "all" only changes which
    // rates DetectBaudrates gives.
    const bool autoBaud = baudArg == QLatin1String("auto") || baudArg == QLatin1String("all");
    const bool autoParity = args.Value(QStringLiteral("--parity")).toLower() == QLatin1String("auto");
    const bool autoLine = autoBaud || autoParity;
    // A turnaround budget only means something for the fast probe.
    const bool fast = args.flags.contains(QStringLiteral("--fast")) || args.Has(QStringLiteral("--turnaround"));
    const int turnaround = IntOption(args, QStringLiteral("--turnaround"), 20, 0, 10000);
    // Refused before any port is opened, because the line settings of a network port are not set
    // from here.
    if (autoLine && IsNetworkPortName(args.Value(QStringLiteral("--port"))))
        throw TFailure{ExitBadInput, QStringLiteral("--baud auto and --parity auto need a serial port: behind a "
                                                    "device server or gateway its own line settings count")};
    // The session is opened from a copy without the auto options, so "auto" never reaches it as a
    // line value. The port's resulting settings then stand in for whichever of baud and parity is
    // not searched.
    TArgs lineArgs = args;
    if (autoBaud) lineArgs.options.remove(QStringLiteral("--baud"));
    if (autoParity) lineArgs.options.remove(QStringLiteral("--parity"));
    TPortSession session(lineArgs);
    TCOMPort& port = session.Port();

    TDetectOptions o;
    if (autoLine) {
        // With --stop-bits given, the port's current stop bits hold for every candidate; -1 leaves
        // the choice to DetectCandidates.
        const int stopBits = args.Has(QStringLiteral("--stop-bits")) ? port.CurStopBits : -1;
        o.Candidates = DetectCandidates(autoBaud ? DetectBaudrates(baudArg == QLatin1String("all"))
                                                 : QList<uint8_t>{port.CurBaudrate},
                                        autoParity ? DetectParities() : QList<uint8_t>{port.CurParity},
                                        stopBits);
    } else {
        // Without auto there is exactly one candidate: the port's current baud rate, parity and
        // stop bits.
        TLineSetting s;
        s.Baudrate = port.CurBaudrate;
        s.Parity = port.CurParity;
        s.StopBits = port.CurStopBits;
        o.Candidates = {s};
    }
    QList<int> addresses;
    for (int a = from; a <= to; ++a) addresses << a;
    // One pass holding every address of the range, in ascending order.
    o.Passes = {addresses};
    o.Fast = fast;
    o.TurnaroundMs = turnaround;
    // The normal probe wait; the help text names it as 100 ms and --fast replaces it.
    o.TimeOut = 100;
    // The session's guard: the port's waits end on the same signals.
    TSignalGuard& guard = session.Guard();
    // The sweep goes on only while no signal is pending.
    o.Progress = [&guard](const TDetectProgress&) { return !guard.Pending(); };
    QJsonArray found;
    o.Found = [&](TCOMPort& p, const TDetectedDevice& d) {
        // Each read waits up to 1000 for its answer. None is sent once a signal is pending, so
        // Ctrl+C does not sit through the reads of a device still being described.
        const auto read = [&p, &guard](uint16_t reg, uint16_t* v) {
            if (guard.Pending() || !p.SendRTU(3, reg, 1, 1000)) return false;
            *v = p.GetData(0);
            return true;
        };
        uint16_t major = 0, minor = 0, serial = 0;
        // The minor version is only read when the major one answered. Both are needed for a
        // version, so major 2 and minor 5 give "2.5". The serial is read either way, so 1234 gives
        // "P1234"; a failed read gives "N.A.".
        const bool hasVersion = read(0, &major) && read(1, &minor);
        const bool hasSerial = read(2, &serial);
        const QString version = hasVersion
                                    ? QString::number(major) + QLatin1Char('.') + QString::number(minor)
                                    : QStringLiteral("N.A.");
        const QString serialText =
            hasSerial ? QStringLiteral("P") + QString::number(serial) : QStringLiteral("N.A.");
        const QString codeText = CodeText(d.ProductCode);
        if (json) {
            QJsonObject item{{"address", d.Address},
                             {"family", FamilyName(d.ProductCode)},
                             {"productCode", codeText},
                             {"version", version},
                             {"serial", serialText}};
            // The line settings of a device are only added when they were searched. Any stop-bit
            // value other than 2 is written as 1.
            if (autoLine) {
                item.insert(QStringLiteral("baud"), BaudRateOf(d.Setting.Baudrate));
                item.insert(QStringLiteral("parity"), ParityName(d.Setting.Parity));
                item.insert(QStringLiteral("stopBits"), d.Setting.StopBits == 2 ? 2 : 1);
            }
            found.append(item);
        } else {
            // Printed as each device is found, so a sweep ended by Ctrl+C has already shown what
            // it found.
            Out() << d.Address << '\t' << FamilyName(d.ProductCode) << '\t' << codeText << '\t' << version
                  << '\t' << serialText;
            if (autoLine) Out() << '\t' << LineSettingText(d.Setting);
            Out() << Qt::endl;
        }
    };
    // Runs the sweep with the options above and calls Found for each device that answers.
    const TDetectResult r = DetectLine(port, o);
    // Printed before the result is checked, so a cancelled sweep still gives a complete JSON
    // array.
    if (json) Out() << JsonText(QJsonDocument(found), QJsonDocument::Indented) << Qt::flush;

    // A late answer means the budget is too small for some device: say so, whatever else.
    for (const TDetectedDevice& d : r.Devices)
        if (d.Late)
            Err() << "tessaro scan: address " << d.Address << " answered later than the probe time of "
                  << FastProbeTimeout(d.Setting, turnaround) << " ms at " << LineSettingText(d.Setting)
                  << "; a slower probe found it. Give --turnaround more than " << turnaround
                  << " ms for this line." << Qt::endl;
    // Late answers that no slower probe could tie to a device still get a warning.
    for (const TLateAnswer& l : r.Unconfirmed)
        Err() << "tessaro scan: an answer came late after the probe of address " << l.Address << " at "
              << LineSettingText(l.Setting)
              << ", and a slower probe found no device there; a device may answer slower than "
                 "--turnaround "
              << turnaround << " ms." << Qt::endl;
    // Checked after the warnings. The message names the line setting that was tried last.
    if (r.OpenFailed)
        throw TFailure{ExitBadInput, QStringLiteral("cannot open port %1 at %2")
                                         .arg(port.CurCOMPort, LineSettingText(r.Last))};
    // A cancelled sweep returns 130 instead of throwing; the devices found were printed above.
    if (r.Cancelled) {
        Err() << "tessaro scan: interrupted after " << r.Probes << " probes; " << r.Devices.size()
              << (r.Devices.size() == 1 ? " device" : " devices") << " found" << Qt::endl;
        return 130;
    }
    // With nothing found the status is ExitNoAnswer. With from 5 and to 5 the message says
    // "address 5", otherwise "addresses 1..247". With auto it also gives how many line settings
    // were tried.
    if (r.Devices.isEmpty()) {
        const QString where = from == to ? QStringLiteral("address %1").arg(from)
                                         : QStringLiteral("addresses %1..%2").arg(from).arg(to);
        throw TFailure{ExitNoAnswer,
                       autoLine ? QStringLiteral("no device answered at %1 at any of %2 line settings")
                                      .arg(where)
                                      .arg(o.Candidates.size())
                                : QStringLiteral("no device answered at %1").arg(where)};
    }
    return ExitOk;
}

// IdentifyDevice's result decides the outcome. 37 fails at once. 32 with no product code is no
// answer. 32 with a product code prints what came and then fails as incomplete. Any other result
// prints the rows and returns ExitOk.
int Info(const TArgs& args) {
    const int address = Address(args);
    const TFormat format = FormatOf(args);
    TPortSession session(args);
    session.Port().SetModID(uint8_t(address));
    TIdentification id;
    const int result = IdentifyDevice(session.Port(), id);
    if (result == 37)
        throw TFailure{ExitDeviceError, QStringLiteral("address %1: unknown product code").arg(address)};
    if (result == 32 && !id.ProductCode)
        throw TFailure{ExitNoAnswer, QStringLiteral("address %1: no answer").arg(address)};
    // The stored TempFormat setting picks Fahrenheit; it is off when the setting is absent.
    const bool fahrenheit = SettingsReadBool(QStringLiteral("TempFormat"), false);
    PrintInfo(InfoRows(address, id, fahrenheit), format);
    if (result == 32)
        throw TFailure{ExitNoAnswer,
                       QStringLiteral("address %1: the identification is incomplete").arg(address)};
    return ExitOk;
}

} // namespace

// Registers scan with the line options plus --from, --to and --turnaround as value options, and
// --json and --fast as flags.
TCommand ScanCommand() {
    return TCommand{
        QStringLiteral("scan"),
        QStringLiteral(
            "tessaro scan --port P [--from A] [--to B] [--baud auto|all] [--parity auto] [--fast]\n"
            "             [--turnaround MS] [--json]\n"
            "Probes the addresses A..B (default 1..247) and prints address, family,\n"
            "product code, version and serial number of every device that answers.\n"
            "  --baud auto     tries the rates 19200, 9600, 38400, 57600, 115200 (all: and also\n"
            "                  4800, 2400, 1200) and prints the line settings of each device\n"
            "  --parity auto   tries even, none and odd parity; without --stop-bits one stop\n"
            "                  bit with parity, two without\n"
            "  --fast          each probe waits only as long as request and reply take on the\n"
            "                  wire plus the device's turnaround (--turnaround, default 20 ms)\n"
            "                  instead of 100 ms; an answer that comes later is checked again\n"
            "                  and reported\n"
            "Ctrl+C ends the sweep: what was found is printed, the exit status is 130.\n") +
            kLineHelp,
        kLineOptions + QStringList{"--from", "--to", "--turnaround"},
        {"--json", "--fast"},
        Scan};
}

// Registers info with the line options, --address and --format, and no flags.
TCommand InfoCommand() {
    return TCommand{QStringLiteral("info"),
                    QStringLiteral("tessaro info --port P --address A [--format text|csv|json]\n"
                                   "Prints the identification of the device at address A.\n") +
                        kFormatHelp + kLineHelp,
                    kLineOptions + QStringList{"--address", "--format"},
                    {},
                    Info};
}

} // namespace cli
