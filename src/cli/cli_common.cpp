/*
 * Provides what the tessaro commands share: parsing arguments against a command's options, opening
 * the port session, identifying the device at an address and reading a parameter file into a
 * checked private copy. Every problem is thrown as a TFailure with an exit status and one line of
 * text. OpenDevice needs an open TPortSession. ReadFileFor needs the check that
 * ReadParameterFileOnce or ParameterFileArgument filled in, so the bytes that were checked are the
 * bytes that are read.
 */
#include "cli/cli_common.h"

#include "device/identify.h"
#include "device/param_file.h"
#include "store/settings.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace cli {

QTextStream& Out() {
    static QTextStream s(stdout);
    return s;
}

QTextStream& Err() {
    static QTextStream s(stderr);
    return s;
}

const QStringList kLineOptions = {"--port", "--baud", "--parity", "--stop-bits"};

const QString kLineHelp = QStringLiteral(
    "  --port P        serial port: /dev/ttyUSB0, ttyUSB0, COM1 (= /dev/ttyS0) or SIM-OPT, SIM-COIL, ...;\n"
    "                  over the network tcp://HOST:PORT (serial device server, RTU frames) or\n"
    "                  modbus-tcp://HOST:PORT (Modbus TCP gateway); HOST a name, IPv4 or [IPv6]\n"
    "  --baud N        600 ... 115200; --parity none|odd|even; --stop-bits 1|2\n"
    "                  (default: the window program's settings)\n"
    "  --trace         print every frame on stderr: time, direction, bytes, verdict, meaning\n");

bool ParseArgs(const TCommand& c, const QStringList& in, TArgs* args, QString* error) {
    for (int i = 0; i < in.size(); ++i) {
        const QString& a = in[i];
        // An argument is an option when it starts with "--" or is a dash plus one non-digit
        // character, so "-h" is an option while "-5", "-" and "-ab" stay positional.
        if (a.startsWith(QLatin1String("--")) ||
            (a.startsWith(QLatin1Char('-')) && a.size() == 2 && !a[1].isDigit())) {
            QString name = a, value;
            const int eq = a.indexOf(QLatin1Char('='));
            // "--baud=9600" splits into the name "--baud" and the value "9600"; without "=" the
            // whole argument is the name.
            if (eq > 0) {
                name = a.left(eq);
                value = a.mid(eq + 1);
            }
            // A switch given with "=", e.g. "--trace=1", falls through and is refused as unknown
            // unless it is also a value option.
            if ((c.switches.contains(name) || name == QLatin1String("--trace")) && eq < 0) {
                args->flags << name;
            } else if (c.valueOptions.contains(name)) {
                if (eq < 0) {
                    if (i + 1 >= in.size()) {
                        *error = QStringLiteral("option %1 needs a value").arg(name);
                        return false;
                    }
                    // The next argument is taken as the value whatever it looks like, so "--port
                    // --trace" sets the port to "--trace". A repeated option overwrites its
                    // earlier value.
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
    // An absent option gives the fallback unchecked, so the fallback need not lie within lo and
    // hi.
    if (!args.Has(name)) return fallback;
    bool ok = false;
    const QString text = args.Value(name);
    // A "0x" or "0X" prefix selects base 16: "0x11" gives 17, and "0x" alone fails the parse.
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
bool Signalled() { return TSignalGuard::AnyCaught(); }

TPortSession::TPortSession(const TArgs& args) {
    // Called by the port during a transfer. Pending() takes the held-back signals. While a step
    // runs uninterruptible, a caught signal stays recorded in the guard and ends the next transfer
    // once the port is interruptible again.
    fPort.Interrupted = [this] {
        return fInterruptible && fGuard.Pending();
    };
    fPort.setObjectName(QStringLiteral("COMPort1"));
    // The settings file is read first so that each option below overrides only its own line
    // setting.
    fPort.ReadFromIni();
    if (!args.Has(QStringLiteral("--port")) || args.Value(QStringLiteral("--port")).isEmpty())
        throw TFailure{ExitBadInput,
                       QStringLiteral("--port is missing (e.g. --port /dev/ttyUSB0 or --port SIM-OPT)")};
    const QString name = args.Value(QStringLiteral("--port"));
    for (const QChar ch : name)
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F)
            throw TFailure{ExitBadInput, QStringLiteral("the port name contains control characters")};
    fPort.CurCOMPort = name;
    if (args.Has(QStringLiteral("--baud"))) {
        // The range check rejects text and numbers out of range. The table lookup then keeps only
        // the listed rates, so 14400 fails with the list of valid ones. The stored value is the
        // table position, not the rate.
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
        if (!names.contains(p))
            throw TFailure{ExitBadInput, QStringLiteral("--parity must be none, odd or even")};
        // The position in the list is stored: none 0, odd 1, even 2.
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
    // The trace observer is attached before the port opens, so it sees every frame from the first
    // one on.
    if (args.flags.contains(QStringLiteral("--trace"))) {
        fTrace = std::make_unique<TTraceWriter>();
        fPort.Traffic.Add(fTrace.get());
    }
    fPort.OpenCOMPort();
    if (!fPort.PortOk()) {
        // One line: the reason may name the device's group and how to join it.
        QString why = fPort.OpenErrorText().simplified();
        if (!why.isEmpty()) why.prepend(QStringLiteral(": "));
        // The resolved device path is added only when it differs from the given name, e.g. "cannot
        // open port COM1 (/dev/ttyS0): reason".
        const QString path = SerialDevicePath(name);
        throw TFailure{ExitBadInput,
                       QStringLiteral("cannot open port %1%2%3")
                           .arg(name, path == name ? QString() : QStringLiteral(" (") + path + ')', why)};
    }
}

// Members are destroyed in reverse order of declaration. fPort therefore goes before the observers
// it reports to, and the signal guard, which restores the signal mask, goes last.
TPortSession::~TPortSession() {
    fPort.Close();
    fPort.Traffic.Remove(fTrace.get());
    fPort.Traffic.Remove(fHealth.get());
}

::THealthCounters& TPortSession::Health() {
    // Created and attached on the first call only, so the counters include no traffic from before
    // that call.
    if (!fHealth) {
        fHealth = std::make_unique<::THealthCounters>();
        fPort.Traffic.Add(fHealth.get());
    }
    return *fHealth;
}

TTraceWriter::TTraceWriter() : fT0Us(TrafficNowUs()) {}

void TTraceWriter::Frame(const TTrafficFrame& f) {
    // Straight to the unbuffered stderr: a trace must show the frame before a hang, too.
    const QByteArray line = TrafficTraceLine(f, fT0Us).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

int Address(const TArgs& args) {
    if (!args.Has(QStringLiteral("--address")))
        throw TFailure{ExitBadInput, QStringLiteral("--address is missing")};
    // 0 is the broadcast address: nobody answers it, and a write there reaches every device.
    return IntOption(args, QStringLiteral("--address"), 1, 1, 255);
}

QList<int> Addresses(const TArgs& args) {
    if (!args.Has(QStringLiteral("--address")))
        throw TFailure{ExitBadInput, QStringLiteral("--address is missing")};
    const QString text = args.Value(QStringLiteral("--address"));
    // One address as every command takes it (0x11 included).
    if (!text.contains(QLatin1Char(',')) && !text.mid(1).contains(QLatin1Char('-'))) return {Address(args)};
    const auto bad = [&text](const QString& why) {
        return TFailure{ExitBadInput, QStringLiteral("--address \"%1\": %2").arg(text, why)};
    };
    const auto number = [&](const QString& part) {
        bool ok = false;
        const int v = part.trimmed().toInt(&ok, 10);
        // 0 is the broadcast address: nobody answers it, and a write there reaches every device.
        if (!ok || v < 1 || v > 255) throw bad(QStringLiteral("addresses are numbers from 1 to 255"));
        return v;
    };
    QList<int> list;
    // Each comma-separated part is a decimal number or an upward range, so "1,3,5-8" gives 1, 3,
    // 5, 6, 7, 8 in that order. A lone "-3" has no dash after its first character, so it goes to
    // Address and fails its range there.
    for (const QString& part : text.split(QLatin1Char(','))) {
        const int dash = part.indexOf(QLatin1Char('-'));
        const int from = number(dash < 0 ? part : part.left(dash));
        const int to = dash < 0 ? from : number(part.mid(dash + 1));
        if (to < from) throw bad(QStringLiteral("a range runs upwards, e.g. 5-8"));
        for (int a = from; a <= to; ++a) {
            // Overlapping parts such as "3-5,4" fail here instead of listing 4 twice.
            if (list.contains(a)) throw bad(QStringLiteral("address %1 is named twice").arg(a));
            list.append(a);
        }
    }
    return list;
}

QString CodeText(uint16_t code) {
    // The code is shown as four lowercase hex digits padded with zeros: 26 gives "0x001a".
    return QStringLiteral("0x%1").arg(code, 4, 16, QLatin1Char('0'));
}

TDevice OpenDevice(TPortSession& session, int address) {
    TDevice d;
    d.address = address;
    // The slave address is set on the port before the read, so the product code request goes to
    // this device.
    session.Port().SetModID(uint8_t(address));
    const int result = ReadProductCode(session.Port(), &d.code);
    // For a result of 32 the port's last error decides the status: 0x8000 and up is an exception
    // reply (exit 4), anything else exit 3. A zero error code is worded as code 1, "no answer".
    if (result == 32) {
        const uint16_t code = session.Port().LastError();
        throw TFailure{code >= 0x8000 ? ExitDeviceError : ExitNoAnswer,
                       QStringLiteral("address %1: %2")
                           .arg(address)
                           .arg(ResultText(code ? code : 1, session.Port().LastErrorRegister()))};
    }
    // A result of 37 is reported as an unknown product code, quoting the code that was read. A
    // known code may still have no family object, which is checked next.
    if (result == 37)
        throw TFailure{
            ExitDeviceError,
            QStringLiteral("address %1: unknown product code %2").arg(address).arg(CodeText(d.code))};
    d.family = MakeDeviceFamily(d.code);
    if (!d.family)
        throw TFailure{ExitDeviceError,
                       QStringLiteral("address %1: the %2 family (%3) is not supported by this program")
                           .arg(address)
                           .arg(FamilyName(d.code), CodeText(d.code))};
    return d;
}

// Commands that move a parameter set through a file need the family's file keys.
void NeedFileKeys(const TDevice& d) {
    if (!HasParameterFileKeys(d.code))
        throw TFailure{ExitDeviceError,
                       QStringLiteral("address %1: parameter files of the %2 family (%3) are not "
                                      "supported by this program")
                           .arg(d.address)
                           .arg(FamilyName(d.code), CodeText(d.code))};
}

AppState StateFor(const TDevice& d) {
    AppState s;
    s.CurrentLanguage = 2;
    // Temperatures are in Fahrenheit only when the window program's TempFormat setting is true.
    s.UseFahrenheit = SettingsReadBool(QStringLiteral("TempFormat"), false);
    s.ProductCode = d.code;
    return s;
}

QString ResultText(uint16_t code, uint16_t reg) {
    // Codes from 0x8000 up carry an exception reply: bits 8 to 14 hold the function and the low
    // byte the exception number. 0x8302 at register 40 reads "exception 2 (illegal data address)
    // to function 3 at register 40".
    if (code >= 0x8000) {
        static const char* const names[] = {nullptr,
                                            "illegal function",
                                            "illegal data address",
                                            "illegal data value",
                                            "device failure",
                                            "acknowledge",
                                            "device busy"};
        const int ex = code & 0xFF;
        // Only numbers 1 to 6 have a name; 0 and anything from 7 up are shown as the bare number.
        const QString name = ex < 7 && names[ex] ? QStringLiteral(" (%1)").arg(QLatin1String(names[ex])) : QString();
        return QStringLiteral("exception %1%2 to function %3 at register %4")
            .arg(ex)
            .arg(name)
            .arg((code >> 8) & 0x7F)
            .arg(reg);
    }
    switch (code) {
    case 1: return QStringLiteral("no answer");
    case 2: return QStringLiteral("a damaged reply (CRC) or the reply of another device or request");
    case 5: return QStringLiteral("a reply of the wrong length");
    case 6: return QStringLiteral("a write echo of another register");
    case 7: return QStringLiteral("the port is closed");
    case 8: return QStringLiteral("a line error: the reply did not end");
    case 9: return QStringLiteral("interrupted");
    default: return QStringLiteral("result code %1").arg(code);
    }
}

TFailure NoAnswer(TCOMPort& port, const TDevice& d, const TCliReporter& r, const QString& while_) {
    const QString detail = r.LastDetail();
    const uint16_t code = port.LastError();
    // Codes 1 to 9 and exception codes get their words from ResultText; any other code, 0
    // included, is called plain "no answer". The reporter's last detail goes in brackets: "address
    // 5: <what> while <while_> (<detail>)".
    const bool known = (code >= 1 && code <= 9) || code >= 0x8000;
    const QString what = known ? ResultText(code, port.LastErrorRegister()) : QStringLiteral("no answer");
    return TFailure{code >= 0x8000 ? ExitDeviceError : ExitNoAnswer,
                    QStringLiteral("address %1: %2 while %3%4")
                        .arg(d.address)
                        .arg(what, while_, detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + ")")};
}

QString TParameterFile::Path() const { return copy ? copy->fileName() : name; }

TParameterFile ParameterFileArgument(const TArgs& args, TParamFileCheck* check) {
    // Exactly one positional argument is accepted; none and more than one get different messages.
    if (args.positional.size() != 1)
        throw TFailure{ExitBadInput, args.positional.isEmpty()
                                         ? QStringLiteral("the parameter file is missing")
                                         : QStringLiteral("one parameter file only")};
    return ReadParameterFileOnce(args.positional.first(), check);
}

TParameterFile ReadParameterFileOnce(const QString& name, TParamFileCheck* check) {
    TParameterFile f;
    f.name = name;
    const auto refuse = [&f](const QString& why) { return TFailure{ExitFileError, QStringLiteral("%1: %2").arg(f.name, why)}; };
    // What is wrong with the file itself is told as the strict check tells it.
    QFile in(f.name);
    // A path that is not a regular file, or is too large, goes to the strict check on the original
    // first, so that check's own wording explains the refusal. If that check passes, the read
    // below still bounds the size.
    if (!QFileInfo(f.name).isFile() || QFileInfo(f.name).size() > kMaxParameterFileSize) {
        *check = CheckParameterFileStrictly(f.name);
        if (!check->ok()) throw refuse(check->message);
    }
    if (!in.open(QIODevice::ReadOnly)) throw refuse(in.errorString());
    // Reading one byte beyond the limit tells an oversized file apart without reading all of it.
    const QByteArray bytes = in.read(kMaxParameterFileSize + 1);
    if (in.error() != QFileDevice::NoError) throw refuse(in.errorString());
    if (bytes.size() > kMaxParameterFileSize) throw refuse(QStringLiteral("too large for a parameter file"));
    // The copy lives in the temporary directory and is shared by every copy of the returned
    // TParameterFile. By default QTemporaryFile removes it when its last owner is gone.
    f.copy = std::make_shared<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/tessaro-XXXXXX.par"));
    if (!f.copy->open() || f.copy->write(bytes) != bytes.size() || !f.copy->flush())
        throw TFailure{ExitFileError, QStringLiteral("cannot keep a copy of %1: %2").arg(f.name, f.copy->errorString())};
    // The copy is closed after the flush so the strict check and the later reads open it by name.
    // Only the copy is checked, so what ReadFileFor reads through Path() is exactly what passed.
    f.copy->close();
    *check = CheckParameterFileStrictly(f.Path());
    if (!check->ok()) throw refuse(check->message);
    return f;
}

QString SectionsText(const QList<uint16_t>& codes) {
    QStringList parts;
    for (const uint16_t c : codes)
        parts << QStringLiteral("[%1] (%2 %3)")
                     .arg(QString::fromLatin1(ParameterSection(c)), FamilyName(c), CodeText(c));
    return parts.join(QStringLiteral(", "));
}

// The record of the device's section; a file without it is of another device.
AppState ReadFileFor(const TDevice& d, const TParameterFile& parameterFile, const TParamFileCheck& check) {
    const QString& file = parameterFile.name;
    // A file without the device's section is the wrong file (exit 2), and the message lists the
    // sections it does hold. A section that is present but has problems is a file error (exit 5).
    if (!check.codes.contains(d.code))
        throw TFailure{ExitBadInput,
                       QStringLiteral("%1 holds no parameters for the device at address %2 (%3 %4, "
                                      "section [%5]); it holds %6")
                           .arg(file)
                           .arg(d.address)
                           .arg(FamilyName(d.code), CodeText(d.code),
                                QString::fromLatin1(ParameterSection(d.code)), SectionsText(check.codes))};
    if (check.problems.contains(d.code))
        throw TFailure{ExitFileError, QStringLiteral("%1: %2").arg(file, check.problems.value(d.code))};
    AppState s = StateFor(d);
    // The private copy is read, not the path given, so the values are the ones that were checked.
    const TParamFileStatus st = ReadParameterFile(parameterFile.Path(), s);
    if (!st.ok())
        throw TFailure{
            ExitFileError,
            QStringLiteral("%1: cannot be read%2")
                .arg(file, st.reason.isEmpty() ? QString() : QStringLiteral(" (") + st.reason + ")")};
    return s;
}

QString Printable(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        // C0 controls, DEL and C1 controls become \xNN, so "a\nb" gives "a\x0ab". A real backslash
        // is doubled so that a literal "\x0a" in the text cannot pass for an escaped control
        // character.
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F))
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else if (ch == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else
            out += ch;
    }
    return out;
}

} // namespace cli
