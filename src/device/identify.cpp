/*
 * Reads a device's identity through single-register reads made by the local Read helper: product
 * code from register 8, version from 0 and 1, serial from 2, temperatures from 4 to 6, quality
 * from 9, plus identification objects. IdentifyDevice resets the record, returns 32 at the first
 * required read without an answer and 37 for an unknown code. The serial and quality reads are
 * optional and only set their Has flags.
 */
#include "device/identify.h"

#include "store/app_state.h"
#include "link/comport.h"

namespace {
// Sends a one-register read and takes the first data word; on failure value is left untouched.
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
    // Either version half missing returns 32 with HasVersion still false.
    if (!Read(port, 0, &id.VersionMajor) || !Read(port, 1, &id.VersionMinor)) return 32;
    id.HasVersion = true;
    id.HasSerial = Read(port, 2, &id.Serial);
    // The laser sensor reads 10 °C high.
    const int offset = IsOPT(code) ? 10 : 0;
    int32_t* temperatures[3] = {&id.Temperature, &id.TemperatureMax, &id.TemperatureMin};
    for (int i = 0; i < 3; ++i) {
        uint16_t raw = 0;
        if (!Read(port, uint16_t(4 + i), &raw)) return 32;
        *temperatures[i] = int16_t(raw) - offset;
        // Counts the temperatures stored so far, so a failure at the third leaves 2.
        id.TemperaturesRead = i + 1;
    }
    id.HasTemperatures = true;
    id.HasQuality = Read(port, 9, &id.QualityLevel);
    return 0;
}

uint16_t ProbeProductCode(TCOMPort& port, uint16_t timeOut) {
    uint16_t code = 0;
    if (!Read(port, 8, &code, timeOut)) return 0;
    return IsKnownProduct(code) ? code : 0;
}

int ReadProductCode(TCOMPort& port, uint16_t* productCode) {
    *productCode = 0;
    if (!Read(port, 8, productCode)) return 32;
    return IsKnownProduct(*productCode) ? 0 : 37;
}
