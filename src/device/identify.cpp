#include "device/identify.h"

#include "app/app_state.h"
#include "link/comport.h"

namespace {
bool Read(TCOMPort& port, uint16_t reg, uint16_t* value, uint16_t timeOut = 1000) {
    if (!port.SendRTU(3, reg, 1, timeOut)) return false;
    *value = port.GetData(0);
    return true;
}
}  // namespace

QString TIdentification::Version() const {
    return QString::number(VersionMajor) + QLatin1Char('.') + QString::number(VersionMinor);
}

QString TIdentification::SerialNumber() const { return QStringLiteral("P") + QString::number(Serial); }

QString FamilyName(uint16_t code) {
    if (IsOPT(code)) return QStringLiteral("OPT");
    if (IsSPOT(code)) return QStringLiteral("SPOT");
    if (IsCOIL(code)) return QStringLiteral("COIL");
    if (IsPYR(code)) return QStringLiteral("PYR");
    return QString();
}

int IdentifyDevice(TCOMPort& port, TIdentification& id) {
    id = TIdentification();
    uint16_t code = 0;
    if (!Read(port, 8, &code)) return 32;
    if (!IsKnownProduct(code)) return 37;
    id.ProductCode = code;
    const struct {
        uint8_t object;
        QString* text;
    } objects[] = {{0, &id.Vendor}, {4, &id.Product}, {1, &id.Article}, {128, &id.Range}};
    for (const auto& o : objects)
        if (!port.GetProductID(o.object, *o.text, 1000)) o.text->clear();
    if (!Read(port, 0, &id.VersionMajor) || !Read(port, 1, &id.VersionMinor)) return 32;
    id.HasVersion = true;
    id.HasSerial = Read(port, 2, &id.Serial);
    uint16_t raw[3] = {};
    for (int i = 0; i < 3; ++i)
        if (!Read(port, uint16_t(4 + i), &raw[i])) return 32;
    // The laser sensor reads 10 °C high.
    const int offset = IsOPT(code) ? 10 : 0;
    id.Temperature = int16_t(raw[0]) - offset;
    id.TemperatureMax = int16_t(raw[1]) - offset;
    id.TemperatureMin = int16_t(raw[2]) - offset;
    id.HasTemperatures = true;
    id.HasQuality = Read(port, 9, &id.QualityLevel);
    return 0;
}

uint16_t ProbeProductCode(TCOMPort& port, uint16_t timeOut) {
    uint16_t code = 0;
    if (!Read(port, 8, &code, timeOut)) return 0;
    return IsKnownProduct(code) ? code : 0;
}
