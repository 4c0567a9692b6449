#include "cli/cli.h"

#include "app/app_state.h"
#include "app/catalogs.h"
#include "app/report.h"
#include "app/settings.h"
#include "device/conversions.h"
#include "device/device_family.h"
#include "device/identify.h"
#include "device/param_file.h"
#include "device/register_io.h"
#include "link/comport.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTextStream>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <ctime>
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
        fPort.SetLanguage(2);
        fPort.OpenCOMPort();
        if (!fPort.PortOk()) {
            // One line: the reason may name the device's group and how to join it.
            QString why = fPort.OpenErrorText().simplified();
            if (!why.isEmpty()) why.prepend(QStringLiteral(": "));
            const QString path = SerialDevicePath(name);
            throw TFailure{ExitBadInput, QStringLiteral("cannot open port %1%2%3")
                                             .arg(name, path == name ? QString() : QStringLiteral(" (") + path + ')', why)};
        }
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

// --- The device of a parameter command -----------------------------------------------------

// Reports of the core, kept for the command's own lines; texts of the English catalogue.
class TCliReporter : public IReporter {
public:
    TCliReporter() { fTexts.SetLanguage(2); }
    void ReportError(int code, const QString& detail) override { fReports.append({code, detail}); }
    void ClearMeldungen() override {}
    int Count() const { return int(fReports.size()); }
    QString Text(int i) const {
        const QString text = fTexts.Item(fReports[i].first);
        return fReports[i].second.isEmpty() ? text : text + QStringLiteral(" (") + fReports[i].second + QLatin1Char(')');
    }
    // The detail of the last report, for the one-line error of a failed transfer.
    QString LastDetail() const { return fReports.isEmpty() ? QString() : fReports.last().second; }
    void Clear() { fReports.clear(); }

private:
    TDlgErrors fTexts;
    QList<QPair<int, QString>> fReports;
};

QString CodeText(uint16_t code) { return QStringLiteral("0x%1").arg(code, 4, 16, QLatin1Char('0')); }

// The device at --address: its product code and family, in a state for its record.
struct TDevice {
    int address = 0;
    uint16_t code = 0;
    std::unique_ptr<TDeviceFamily> family;
};

TDevice OpenDevice(TPortSession& session, int address) {
    TDevice d;
    d.address = address;
    session.Port().SetModID(uint8_t(address));
    const int result = ReadProductCode(session.Port(), &d.code);
    if (result == 32) throw TFailure{ExitNoAnswer, QStringLiteral("address %1: no answer").arg(address)};
    if (result == 37)
        throw TFailure{ExitDeviceError,
                       QStringLiteral("address %1: unknown product code %2").arg(address).arg(CodeText(d.code))};
    d.family = MakeDeviceFamily(d.code);
    if (!d.family)
        throw TFailure{ExitDeviceError, QStringLiteral("address %1: the %2 family (%3) is not supported by this program")
                                            .arg(address)
                                            .arg(FamilyName(d.code), CodeText(d.code))};
    return d;
}

// Commands that move a parameter set through a file need the family's file keys.
void NeedFileKeys(const TDevice& d) {
    if (!HasParameterFileKeys(d.code))
        throw TFailure{ExitDeviceError, QStringLiteral("address %1: parameter files of the %2 family (%3) are not "
                                                       "supported by this program")
                                            .arg(d.address)
                                            .arg(FamilyName(d.code), CodeText(d.code))};
}

AppState StateFor(const TDevice& d) {
    AppState s;
    s.CurrentLanguage = 2;
    s.UseFahrenheit = SettingsReadBool(QStringLiteral("TempFormat"), false);
    s.ProductCode = d.code;
    return s;
}

TFailure NoAnswer(const TDevice& d, const TCliReporter& r, const QString& while_) {
    const QString detail = r.LastDetail();
    return TFailure{ExitNoAnswer, QStringLiteral("address %1: no answer while %2%3")
                                      .arg(d.address)
                                      .arg(while_, detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + ")")};
}

// A parameter file named on the command line, checked before the port opens.
QString ParameterFileArgument(const TArgs& args, TParamFileCheck* check) {
    if (args.positional.size() != 1)
        throw TFailure{ExitBadInput, args.positional.isEmpty() ? QStringLiteral("the parameter file is missing")
                                                               : QStringLiteral("one parameter file only")};
    const QString file = args.positional.first();
    *check = CheckParameterFileStrictly(file);
    if (!check->ok()) throw TFailure{ExitFileError, QStringLiteral("%1: %2").arg(file, check->message)};
    return file;
}

QString SectionsText(const QList<uint16_t>& codes) {
    QStringList parts;
    for (const uint16_t c : codes)
        parts << QStringLiteral("[%1] (%2 %3)").arg(QString::fromLatin1(ParameterSection(c)), FamilyName(c), CodeText(c));
    return parts.join(QStringLiteral(", "));
}

// The record of the device's section; a file without it is of another device.
AppState ReadFileFor(const TDevice& d, const QString& file, const TParamFileCheck& check) {
    if (!check.codes.contains(d.code))
        throw TFailure{ExitBadInput, QStringLiteral("%1 holds no parameters for the device at address %2 (%3 %4, "
                                                    "section [%5]); it holds %6")
                                         .arg(file)
                                         .arg(d.address)
                                         .arg(FamilyName(d.code), CodeText(d.code),
                                              QString::fromLatin1(ParameterSection(d.code)), SectionsText(check.codes))};
    if (check.problems.contains(d.code))
        throw TFailure{ExitFileError, QStringLiteral("%1: %2").arg(file, check.problems.value(d.code))};
    AppState s = StateFor(d);
    const TParamFileStatus st = ReadParameterFile(file, s);
    if (!st.ok())
        throw TFailure{ExitFileError, QStringLiteral("%1: cannot be read%2")
                                          .arg(file, st.reason.isEmpty() ? QString() : QStringLiteral(" (") + st.reason + ")")};
    return s;
}

// Signals that end a command at the next safe point instead of in the middle of a transfer:
// blocked while the guard lives, looked at with Pending() and Wait().
class TSignalGuard {
public:
    TSignalGuard() {
        sigemptyset(&fSet);
        for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&fSet, s);
        sigprocmask(SIG_BLOCK, &fSet, &fOld);
    }
    ~TSignalGuard() {
        // A signal that came late is taken here, so that it does not end the program now.
        Pending();
        sigprocmask(SIG_SETMASK, &fOld, nullptr);
    }
    // A signal arrived (taken from the pending set).
    bool Pending() {
        const timespec zero = {0, 0};
        bool any = false;
        while (sigtimedwait(&fSet, nullptr, &zero) > 0) any = fCaught = true;
        return any || fCaught;
    }
    // Waits up to ms milliseconds; true when a signal arrived.
    bool Wait(int64_t ms) {
        if (fCaught) return true;
        if (ms <= 0) return Pending();
        const timespec t = {time_t(ms / 1000), long(ms % 1000) * 1000000L};
        if (sigtimedwait(&fSet, nullptr, &t) > 0) fCaught = true;
        return fCaught;
    }
    bool Caught() const { return fCaught; }

private:
    sigset_t fSet, fOld;
    bool fCaught = false;
};

// --- read --------------------------------------------------------------------------------

int ReadCmd(const TArgs& args) {
    const int address = Address(args);
    if (!args.positional.isEmpty())
        throw TFailure{ExitBadInput, QStringLiteral("unexpected argument \"%1\"").arg(args.positional.first())};
    const QString file = args.Has(QStringLiteral("-o")) ? args.Value(QStringLiteral("-o")) : QString();
    if (args.Has(QStringLiteral("-o")) && file.isEmpty()) throw TFailure{ExitBadInput, QStringLiteral("-o needs a file name")};
    if (!file.isEmpty()) {
        // Checked before any traffic: a target that can never take the file.
        const QFileInfo info(file);
        if (info.exists() && !info.isFile()) throw TFailure{ExitFileError, QStringLiteral("%1: not a regular file").arg(file)};
        if (!info.absoluteDir().exists())
            throw TFailure{ExitFileError, QStringLiteral("%1: the folder does not exist").arg(file)};
    }
    TPortSession session(args);
    const TDevice d = OpenDevice(session, address);
    if (!file.isEmpty()) NeedFileKeys(d);
    AppState s = StateFor(d);
    TCliReporter reporter;
    TRegisterIO io(session.Port());
    if (!d.family->Receive(io, reporter, s)) throw NoAnswer(d, reporter, QStringLiteral("reading the parameters"));
    if (file.isEmpty()) {
        for (const TParamValue& v : d.family->Describe(s)) Out() << v.key << '=' << v.value << '\n';
        Out() << Qt::flush;
        return ExitOk;
    }
    const TParamFileStatus st = WriteParameterFile(file, s);
    if (!st.ok()) {
        QString why = st.result == TParamFileResult::NotRegular ? QStringLiteral("not a regular file")
                      : st.result == TParamFileResult::TooLarge ? QStringLiteral("too large for a parameter file")
                      : st.result == TParamFileResult::Unreadable ? QStringLiteral("the existing file cannot be read")
                                                                  : QStringLiteral("cannot be written");
        if (!st.reason.isEmpty()) why += QStringLiteral(" (") + st.reason + ')';
        throw TFailure{ExitFileError, QStringLiteral("%1: %2; it was left as it was").arg(file, why)};
    }
    Out() << "Saved the parameters of " << FamilyName(d.code) << ' ' << CodeText(d.code) << " at address " << address
          << " to " << file << " [" << QString::fromLatin1(ParameterSection(d.code)) << ']' << Qt::endl;
    return ExitOk;
}

// --- write -------------------------------------------------------------------------------

int WriteCmd(const TArgs& args) {
    const int address = Address(args);
    TParamFileCheck check;
    const QString file = ParameterFileArgument(args, &check);
    const bool dryRun = args.flags.contains(QStringLiteral("--dry-run"));
    TPortSession session(args);
    const TDevice d = OpenDevice(session, address);
    NeedFileKeys(d);
    AppState s = ReadFileFor(d, file, check);

    // The pages' checks; every report and every value it changed is shown.
    TCliReporter reporter;
    const QList<TParamValue> before = d.family->Describe(s);
    d.family->CheckRecord(reporter, s);
    const QList<TParamValue> checked = d.family->Describe(s);
    for (int i = 0; i < reporter.Count(); ++i) Out() << "check: " << reporter.Text(i) << '\n';
    for (int i = 0; i < checked.size(); ++i)
        if (checked[i].value != before[i].value)
            Out() << "corrected: " << checked[i].key << ' ' << before[i].text << " -> " << checked[i].text << '\n';
    Out() << Qt::flush;

    if (dryRun) {
        Out() << "Would write to " << FamilyName(d.code) << ' ' << CodeText(d.code) << " at address " << address << ":\n";
        for (const TParamValue& v : checked) Out() << v.key << ": " << v.text << '\n';
        Out() << Qt::flush;
        return ExitOk;
    }

    TRegisterIO io(session.Port());
    {
        // A half-written set is worse than a late stop: Ctrl+C waits for the end of the writes.
        TSignalGuard guard;
        reporter.Clear();
        if (!d.family->Transmit(io, reporter, s))
            throw NoAnswer(d, reporter, QStringLiteral("writing the parameters; the device may hold part of the file"));
        AppState back = StateFor(d);
        if (!d.family->Receive(io, reporter, back)) throw NoAnswer(d, reporter, QStringLiteral("reading back"));
        const QList<TParamValue> read = d.family->Describe(back);
        int differ = 0;
        for (int i = 0; i < checked.size(); ++i) {
            if (read[i].value == checked[i].value) continue;
            ++differ;
            Out() << "differs: " << checked[i].key << " written " << checked[i].text << ", device " << read[i].text << '\n';
        }
        Out() << Qt::flush;
        if (differ)
            throw TFailure{ExitDeviceError, QStringLiteral("address %1: %2 value(s) differ after writing").arg(address).arg(differ)};
        if (guard.Caught()) throw TFailure{130, QStringLiteral("interrupted after the parameters were written")};
    }
    Out() << "Wrote " << checked.size() << " values to " << FamilyName(d.code) << ' ' << CodeText(d.code) << " at address "
          << address << "; read back unchanged" << Qt::endl;
    return ExitOk;
}

// --- diff --------------------------------------------------------------------------------

int DiffCmd(const TArgs& args) {
    const int address = Address(args);
    TParamFileCheck check;
    const QString file = ParameterFileArgument(args, &check);
    TPortSession session(args);
    const TDevice d = OpenDevice(session, address);
    NeedFileKeys(d);
    const AppState fromFile = ReadFileFor(d, file, check);
    AppState fromDevice = StateFor(d);
    TCliReporter reporter;
    TRegisterIO io(session.Port());
    if (!d.family->Receive(io, reporter, fromDevice)) throw NoAnswer(d, reporter, QStringLiteral("reading the parameters"));
    const QList<TParamValue> dev = d.family->Describe(fromDevice);
    const QList<TParamValue> fil = d.family->Describe(fromFile);
    int differ = 0;
    for (int i = 0; i < dev.size(); ++i) {
        if (dev[i].value == fil[i].value) continue;
        ++differ;
        Out() << dev[i].key << ": device " << dev[i].text << ", file " << fil[i].text << '\n';
    }
    Out() << Qt::flush;
    return differ ? ExitDifferent : ExitOk;
}

// --- watch -------------------------------------------------------------------------------

// A CSV field without the separator or line breaks.
QString CsvField(QString text) {
    for (QChar& ch : text)
        if (ch == QLatin1Char(';') || ch == QLatin1Char('\n') || ch == QLatin1Char('\r')) ch = QLatin1Char(',');
    return text;
}

int WatchCmd(const TArgs& args) {
    const int address = Address(args);
    if (!args.positional.isEmpty())
        throw TFailure{ExitBadInput, QStringLiteral("unexpected argument \"%1\"").arg(args.positional.first())};
    const int interval = IntOption(args, QStringLiteral("--interval"), 100, 10, 3600000);
    const int count = IntOption(args, QStringLiteral("--count"), 0, 1, INT_MAX);
    TPortSession session(args);
    const TDevice d = OpenDevice(session, address);
    const AppState s = StateFor(d);
    TCliReporter reporter;
    TRegisterIO io(session.Port());
    // A reader that went away (a closed pipe) ends the watch like Ctrl+C, with the stop.
    std::signal(SIGPIPE, SIG_IGN);
    TSignalGuard guard;
    if (!d.family->StartLive(io, reporter, s)) {
        // The start command may have arrived all the same.
        d.family->StopLive(io, reporter);
        throw TFailure{ExitNoAnswer, QStringLiteral("address %1: no answer to the start of the measurement").arg(address)};
    }
    int lines = 0, unanswered = 0;
    bool outputGone = false;
    QDateTime next = QDateTime::currentDateTime();
    while (!guard.Pending() && (count == 0 || lines < count)) {
        TLiveReading r;
        const bool ok = d.family->ReadLive(io, reporter, s, &r);
        if (!ok) ++unanswered;
        const QString line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char(';') +
                             (ok && r.hasValue ? CsvField(r.value) : QString()) + QLatin1Char(';') +
                             (ok ? CsvField(r.status) : QStringLiteral("no answer")) + QLatin1Char('\n');
        const QByteArray bytes = line.toUtf8();
        if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()) ||
            std::fflush(stdout) != 0) {
            outputGone = true;
            break;
        }
        ++lines;
        if (count && lines >= count) break;
        next = next.addMSecs(interval);
        const QDateTime now = QDateTime::currentDateTime();
        if (next < now) next = now;  // a slow line: no catching up with a burst
        if (guard.Wait(now.msecsTo(next))) break;
    }
    const bool stopped = d.family->StopLive(io, reporter);
    if (!stopped) throw TFailure{ExitNoAnswer, QStringLiteral("address %1: no answer to the stop command").arg(address)};
    if (outputGone) return ExitOk;
    if (unanswered)
        throw TFailure{ExitNoAnswer, QStringLiteral("address %1: %2 of %3 readings got no answer").arg(address).arg(unanswered).arg(lines)};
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
    list << TCommand{QStringLiteral("read"),
                     QStringLiteral("tessaro read --port P --address A [-o FILE.par]\n"
                                    "Reads the parameter set of the device at address A into FILE.par (the window\n"
                                    "program's parameter file; other sections of the file are kept), or prints it\n"
                                    "as KEY=value lines.\n") +
                         kLineHelp,
                     kLineOptions + QStringList{"--address", "-o"},
                     {},
                     ReadCmd};
    list << TCommand{QStringLiteral("write"),
                     QStringLiteral("tessaro write --port P --address A FILE.par [--dry-run]\n"
                                    "Checks the file's values as the window's pages do (every correction is\n"
                                    "shown), writes them in the device's order, reads them back and reports every\n"
                                    "value that differs. --dry-run shows what would be written and writes nothing.\n") +
                         kLineHelp,
                     kLineOptions + QStringList{"--address"},
                     {"--dry-run"},
                     WriteCmd};
    list << TCommand{QStringLiteral("diff"),
                     QStringLiteral("tessaro diff --port P --address A FILE.par\n"
                                    "Compares the device's parameters with the file, key by key, in the family's\n"
                                    "units. Exit status 0: the same, 1: they differ.\n") +
                         kLineHelp,
                     kLineOptions + QStringList{"--address"},
                     {},
                     DiffCmd};
    list << TCommand{QStringLiteral("watch"),
                     QStringLiteral("tessaro watch --port P --address A [--interval MS] [--count N]\n"
                                    "Starts the measurement and prints one line time;value;status every MS\n"
                                    "milliseconds (default 100) until Ctrl+C or N lines, then stops it.\n") +
                         kLineHelp,
                     kLineOptions + QStringList{"--address", "--interval", "--count"},
                     {},
                     WatchCmd};
    return list;
}

void PrintUsage(QTextStream& s) {
    s << "Usage: tessaro COMMAND [OPTIONS]\n"
         "Service work on sensors over a Modbus RTU line.\n\nCommands:\n";
    for (const TCommand& c : Commands()) s << "  " << c.usage.section(QLatin1Char('\n'), 0, 0) << '\n';
    s << "\n\"tessaro COMMAND --help\" describes a command.\n"
         "Exit status: 0 success, 1 diff found differences, 2 bad input, 3 no answer,\n"
         "4 device error, 5 file error.\n"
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
