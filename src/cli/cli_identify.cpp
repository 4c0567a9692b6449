// tessaro scan and info: who is on the line, and what one device says it is.

#include "cli/cli_common.h"
#include "device/conversions.h"
#include "device/identify.h"
#include "store/settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace cli {

namespace {

int Scan(const TArgs& args) {
    const int from = IntOption(args, QStringLiteral("--from"), 1, 1, 255);
    const int to = IntOption(args, QStringLiteral("--to"), 247, 1, 255);
    if (to < from) throw TFailure{ExitBadInput, QStringLiteral("--to must not be below --from")};
    TPortSession session(args);
    TCOMPort& port = session.Port();
    QJsonArray found;
    int answered = 0;
    for (int address = from; address <= to; ++address) {
        port.SetModID(uint8_t(address));
        const uint16_t code = ProbeProductCode(port, 100);
        if (Signalled())
            throw TFailure{130, QStringLiteral("interrupted at address %1; %2 device(s) found before")
                                    .arg(address)
                                    .arg(answered)};
        if (!code) continue;
        ++answered;
        const auto read = [&port](uint16_t reg, uint16_t* v) {
            if (!port.SendRTU(3, reg, 1, 1000)) return false;
            *v = port.GetData(0);
            return true;
        };
        uint16_t major = 0, minor = 0, serial = 0;
        const bool hasVersion = read(0, &major) && read(1, &minor);
        const bool hasSerial = read(2, &serial);
        const QString version = hasVersion
                                    ? QString::number(major) + QLatin1Char('.') + QString::number(minor)
                                    : QStringLiteral("N.A.");
        const QString serialText =
            hasSerial ? QStringLiteral("P") + QString::number(serial) : QStringLiteral("N.A.");
        const QString codeText = QStringLiteral("0x%1").arg(code, 4, 16, QLatin1Char('0'));
        if (args.flags.contains(QStringLiteral("--json"))) {
            found.append(QJsonObject{{"address", address},
                                     {"family", FamilyName(code)},
                                     {"productCode", codeText},
                                     {"version", version},
                                     {"serial", serialText}});
        } else {
            Out() << address << '\t' << FamilyName(code) << '\t' << codeText << '\t' << version << '\t'
                  << serialText << Qt::endl;
        }
    }
    if (args.flags.contains(QStringLiteral("--json")))
        Out() << QJsonDocument(found).toJson(QJsonDocument::Indented) << Qt::flush;
    if (!answered)
        throw TFailure{ExitNoAnswer, QStringLiteral("no device answered at addresses %1..%2").arg(from).arg(to)};
    return ExitOk;
}

int Info(const TArgs& args) {
    const int address = Address(args);
    TPortSession session(args);
    session.Port().SetModID(uint8_t(address));
    TIdentification id;
    const int result = IdentifyDevice(session.Port(), id);
    if (result == 37)
        throw TFailure{ExitDeviceError, QStringLiteral("address %1: unknown product code").arg(address)};
    if (result == 32 && !id.ProductCode)
        throw TFailure{ExitNoAnswer, QStringLiteral("address %1: no answer").arg(address)};
    const bool fahrenheit = SettingsReadBool(QStringLiteral("TempFormat"), false);
    const QLocale c = QLocale::c();
    const auto na = [](const QString& s) { return s.isEmpty() ? QStringLiteral("N.A.") : Printable(s); };
    Out() << "Address: " << address << Qt::endl
          << "Family: " << FamilyName(id.ProductCode) << Qt::endl
          << "Product code: " << QStringLiteral("0x%1").arg(id.ProductCode, 4, 16, QLatin1Char('0'))
          << Qt::endl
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
    if (result == 32)
        throw TFailure{ExitNoAnswer,
                       QStringLiteral("address %1: the identification is incomplete").arg(address)};
    return ExitOk;
}

} // namespace

TCommand ScanCommand() {
    return TCommand{
        QStringLiteral("scan"),
        QStringLiteral("tessaro scan --port P [--from A] [--to B] [--json]\n"
                       "Probes the addresses A..B (default 1..247) and prints address, family,\n"
                       "product code, version and serial number of every device that answers.\n") +
            kLineHelp,
        kLineOptions + QStringList{"--from", "--to"},
        {"--json"},
        Scan};
}

TCommand InfoCommand() {
    return TCommand{QStringLiteral("info"),
                    QStringLiteral("tessaro info --port P --address A\n"
                                   "Prints the identification of the device at address A.\n") +
                        kLineHelp,
                    kLineOptions + QStringList{"--address"},
                    {},
                    Info};
}

} // namespace cli
