#include "cli/cli.h"

#include "app/settings.h"
#include "device/identify.h"
#include "device/conversions.h"
#include "link/comport.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTextStream>
#include <cstdio>
#include <functional>

namespace {

QTextStream& Out() {
    static QTextStream s(stdout);
    return s;
}

QTextStream& Err() {
    static QTextStream s(stderr);
    return s;
}

// A failure with its exit status; the message is one line for stderr.
struct TFailure {
    int status;
    QString message;
};

// The parsed command line of one command: "--name value" options, "--flag" switches and
// positional arguments.
struct TArgs {
    QHash<QString, QString> options;
    QStringList flags;
    QStringList positional;

    bool Has(const QString& name) const { return options.contains(name); }
    QString Value(const QString& name, const QString& fallback = QString()) const {
        return options.value(name, fallback);
    }
};

struct TCommand {
    QString name;
    QString usage;
    QStringList valueOptions;  // take a value
    QStringList switches;      // take none
    std::function<int(const TArgs&)> run;
};

const QStringList kLineOptions = {"--port", "--baud", "--parity", "--stop-bits"};

bool ParseArgs(const TCommand& c, const QStringList& in, TArgs* args, QString* error) {
    for (int i = 0; i < in.size(); ++i) {
        const QString& a = in[i];
        if (a.startsWith(QLatin1String("--")) || (a.startsWith(QLatin1Char('-')) && a.size() == 2 && !a[1].isDigit())) {
            QString name = a, value;
            const int eq = a.indexOf(QLatin1Char('='));
            if (eq > 0) {
                name = a.left(eq);
                value = a.mid(eq + 1);
            }
            if (c.switches.contains(name) && eq < 0) {
                args->flags << name;
            } else if (c.valueOptions.contains(name)) {
                if (eq < 0) {
                    if (i + 1 >= in.size()) {
                        *error = QStringLiteral("option %1 needs a value").arg(name);
                        return false;
                    }
                    value = in[++i];
                }
                args->options.insert(name, value);
            } else {
                *error = QStringLiteral("unknown option %1").arg(a);
                return false;
            }
        } else {
            args->positional << a;
        }
    }
    return true;
}

// A whole number within bounds, or a failure naming the option.
int IntOption(const TArgs& args, const QString& name, int fallback, int lo, int hi) {
    if (!args.Has(name)) return fallback;
    bool ok = false;
    const QString text = args.Value(name);
    const int v = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toInt(&ok, 16)
                                                                           : text.toInt(&ok, 10);
    if (!ok || v < lo || v > hi)
        throw TFailure{ExitBadInput, QStringLiteral("%1 must be a number from %2 to %3, not \"%4\"")
                                         .arg(name)
                                         .arg(lo)
                                         .arg(hi)
                                         .arg(text)};
    return v;
}

// The port with the line settings of the window program's settings file, overridden by
// the options, opened. The address is set by the caller.
class TPortSession {
public:
    explicit TPortSession(const TArgs& args) {
        fPort.setObjectName(QStringLiteral("COMPort1"));
        fPort.ReadFromIni();
        if (!args.Has(QStringLiteral("--port")) || args.Value(QStringLiteral("--port")).isEmpty())
            throw TFailure{ExitBadInput, QStringLiteral("--port is missing (e.g. --port /dev/ttyUSB0 or --port SIM-OPT)")};
        const QString name = args.Value(QStringLiteral("--port"));
        for (const QChar ch : name)
            if (ch.unicode() < 0x20 || ch.unicode() == 0x7F)
                throw TFailure{ExitBadInput, QStringLiteral("the port name contains control characters")};
        fPort.CurCOMPort = name;
        if (args.Has(QStringLiteral("--baud"))) {
            const int baud = IntOption(args, QStringLiteral("--baud"), 19200, 1, 115200);
            int index = -1;
            for (int i = Baud600; i <= Baud115200; ++i)
                if (BaudRateOf(uint8_t(i)) == baud) index = i;
            if (index < 0)
                throw TFailure{ExitBadInput, QStringLiteral("--baud must be one of 600, 1200, 2400, 4800, 9600, "
                                                            "19200, 38400, 57600, 115200")};
            fPort.CurBaudrate = uint8_t(index);
        }
        if (args.Has(QStringLiteral("--parity"))) {
            const QString p = args.Value(QStringLiteral("--parity")).toLower();
            const QStringList names = {"none", "odd", "even"};
            if (!names.contains(p)) throw TFailure{ExitBadInput, QStringLiteral("--parity must be none, odd or even")};
            fPort.CurParity = uint8_t(names.indexOf(p));
        }
        if (args.Has(QStringLiteral("--stop-bits"))) {
            const QString s = args.Value(QStringLiteral("--stop-bits"));
            if (s != QLatin1String("1") && s != QLatin1String("2"))
                throw TFailure{ExitBadInput, QStringLiteral("--stop-bits must be 1 or 2")};
            fPort.CurStopBits = s == QLatin1String("1") ? 0 : 2;
        }
        fPort.SetModErrorRepeat(1);
        fPort.OpenCOMPort();
        if (!fPort.PortOk())
            throw TFailure{ExitBadInput, QStringLiteral("cannot open port %1 (%2)").arg(name, SerialDevicePath(name))};
    }
    ~TPortSession() { fPort.Close(); }
    TCOMPort& Port() { return fPort; }

private:
    TCOMPort fPort;
};

int Address(const TArgs& args) {
    if (!args.Has(QStringLiteral("--address"))) throw TFailure{ExitBadInput, QStringLiteral("--address is missing")};
    // 0 is the broadcast address: nobody answers it, and a write there reaches every device.
    return IntOption(args, QStringLiteral("--address"), 1, 1, 255);
}

// --- scan --------------------------------------------------------------------------------

int Scan(const TArgs& args) {
    const int from = IntOption(args, QStringLiteral("--from"), 1, 1, 255);
    const int to = IntOption(args, QStringLiteral("--to"), 247, 1, 255);
    if (to < from) throw TFailure{ExitBadInput, QStringLiteral("--to must not be below --from")};
    TPortSession session(args);
    TCOMPort& port = session.Port();
    QJsonArray found;
    for (int address = from; address <= to; ++address) {
        port.SetModID(uint8_t(address));
        const uint16_t code = ProbeProductCode(port, 100);
        if (!code) continue;
        const auto read = [&port](uint16_t reg, uint16_t* v) {
            if (!port.SendRTU(3, reg, 1, 1000)) return false;
            *v = port.GetData(0);
            return true;
        };
        uint16_t major = 0, minor = 0, serial = 0;
        const bool hasVersion = read(0, &major) && read(1, &minor);
        const bool hasSerial = read(2, &serial);
        const QString version = hasVersion ? QString::number(major) + QLatin1Char('.') + QString::number(minor)
                                           : QStringLiteral("N.A.");
        const QString serialText = hasSerial ? QStringLiteral("P") + QString::number(serial) : QStringLiteral("N.A.");
        const QString codeText = QStringLiteral("0x%1").arg(code, 4, 16, QLatin1Char('0'));
        if (args.flags.contains(QStringLiteral("--json"))) {
            found.append(QJsonObject{{"address", address},
                                     {"family", FamilyName(code)},
                                     {"productCode", codeText},
                                     {"version", version},
                                     {"serial", serialText}});
        } else {
            Out() << address << '\t' << FamilyName(code) << '\t' << codeText << '\t' << version << '\t' << serialText
                  << Qt::endl;
        }
    }
    if (args.flags.contains(QStringLiteral("--json")))
        Out() << QJsonDocument(found).toJson(QJsonDocument::Indented) << Qt::flush;
    return ExitOk;
}

// --- info --------------------------------------------------------------------------------

int Info(const TArgs& args) {
    const int address = Address(args);
    TPortSession session(args);
    session.Port().SetModID(uint8_t(address));
    TIdentification id;
    const int result = IdentifyDevice(session.Port(), id);
    if (result == 37) throw TFailure{ExitDeviceError, QStringLiteral("address %1: unknown product code").arg(address)};
    if (result == 32 && !id.ProductCode)
        throw TFailure{ExitNoAnswer, QStringLiteral("address %1: no answer").arg(address)};
    const bool fahrenheit = SettingsReadBool(QStringLiteral("TempFormat"), false);
    const QLocale c = QLocale::c();
    const auto na = [](const QString& s) { return s.isEmpty() ? QStringLiteral("N.A.") : s; };
    Out() << "Address: " << address << Qt::endl
          << "Family: " << FamilyName(id.ProductCode) << Qt::endl
          << "Product code: " << QStringLiteral("0x%1").arg(id.ProductCode, 4, 16, QLatin1Char('0')) << Qt::endl
          << "Manufacturer: " << na(id.Vendor) << Qt::endl
          << "Type: " << na(id.Product) << Qt::endl
          << "Article no: " << na(id.Article) << Qt::endl
          << "Measuring range: " << na(id.Range) << Qt::endl
          << "Software version: " << (id.HasVersion ? id.Version() : QStringLiteral("N.A.")) << Qt::endl
          << "Serial number: " << (id.HasSerial ? id.SerialNumber() : QStringLiteral("N.A.")) << Qt::endl;
    const auto temp = [&](int32_t v) {
        return id.HasTemperatures ? FormatTemperature(QString(), v, fahrenheit, c) : QStringLiteral("N.A.");
    };
    Out() << "Internal temperature: " << temp(id.Temperature) << Qt::endl
          << "Max. temperature: " << temp(id.TemperatureMax) << Qt::endl
          << "Min. temperature: " << temp(id.TemperatureMin) << Qt::endl
          << "Quality level: " << (id.HasQuality ? QString::number(id.QualityLevel) : QStringLiteral("N.A."))
          << Qt::endl;
    if (result == 32) throw TFailure{ExitNoAnswer, QStringLiteral("address %1: the identification is incomplete").arg(address)};
    return ExitOk;
}

const QString kLineHelp = QStringLiteral(
    "  --port P        serial port: /dev/ttyUSB0, ttyUSB0, COM1 (= /dev/ttyS0) or SIM-OPT, SIM-COIL, ...\n"
    "  --baud N        600 ... 115200; --parity none|odd|even; --stop-bits 1|2\n"
    "                  (default: the window program's settings)\n");

QList<TCommand> Commands() {
    QList<TCommand> list;
    list << TCommand{QStringLiteral("scan"),
                     QStringLiteral("tessaro scan --port P [--from A] [--to B] [--json]\n"
                                    "Probes the addresses A..B (default 1..247) and prints address, family,\n"
                                    "product code, version and serial number of every device that answers.\n") +
                         kLineHelp,
                     kLineOptions + QStringList{"--from", "--to"},
                     {"--json"},
                     Scan};
    list << TCommand{QStringLiteral("info"),
                     QStringLiteral("tessaro info --port P --address A\n"
                                    "Prints the identification of the device at address A.\n") +
                         kLineHelp,
                     kLineOptions + QStringList{"--address"},
                     {},
                     Info};
    return list;
}

void PrintUsage(QTextStream& s) {
    s << "Usage: tessaro COMMAND [OPTIONS]\n"
         "Service work on sensors over a Modbus RTU line.\n\nCommands:\n";
    for (const TCommand& c : Commands()) s << "  " << c.usage.section(QLatin1Char('\n'), 0, 0) << '\n';
    s << "\n\"tessaro COMMAND --help\" describes a command.\n"
         "Exit status: 0 success, 2 bad input, 3 no answer, 4 device error, 5 file error.\n"
      << Qt::flush;
}

}  // namespace

int RunTessaroCli(const QStringList& arguments) {
    if (arguments.isEmpty()) {
        PrintUsage(Err());
        return ExitBadInput;
    }
    const QString name = arguments.first();
    if (name == QLatin1String("--help") || name == QLatin1String("-h") || name == QLatin1String("help")) {
        PrintUsage(Out());
        return ExitOk;
    }
    if (name == QLatin1String("--version")) {
        Out() << "tessaro " << TESSARO_VERSION << Qt::endl;
        return ExitOk;
    }
    for (const TCommand& c : Commands()) {
        if (c.name != name) continue;
        const QStringList rest = arguments.mid(1);
        if (rest.contains(QStringLiteral("--help")) || rest.contains(QStringLiteral("-h"))) {
            Out() << "Usage: " << c.usage << Qt::flush;
            return ExitOk;
        }
        TArgs args;
        QString error;
        if (!ParseArgs(c, rest, &args, &error)) {
            Err() << "tessaro " << name << ": " << error << Qt::endl;
            return ExitBadInput;
        }
        try {
            return c.run(args);
        } catch (const TFailure& f) {
            Err() << "tessaro " << name << ": " << f.message << Qt::endl;
            return f.status;
        }
    }
    Err() << "tessaro: unknown command \"" << name << "\"" << Qt::endl;
    PrintUsage(Err());
    return ExitBadInput;
}
