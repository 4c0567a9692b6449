#pragma once
// What a device says about itself: the identification sequence of a connect, shared by
// the window and the command line. No widgets; the caller shows the result.

#include <QString>
#include <cstdint>

class TCOMPort;

struct TIdentification {
    uint16_t ProductCode = 0;  // 0: no known device
    // Identification objects 0, 4, 1 and 128; empty when missing.
    QString Vendor, Product, Article, Range;
    bool HasVersion = false;
    uint16_t VersionMajor = 0, VersionMinor = 0;
    bool HasSerial = false;
    uint16_t Serial = 0;
    // Internal, maximum and minimum temperature in whole °C (the laser sensor's offset applied).
    bool HasTemperatures = false;
    int32_t Temperature = 0, TemperatureMax = 0, TemperatureMin = 0;
    bool HasQuality = false;
    uint16_t QualityLevel = 0;

    QString Version() const;       // "a.b"
    QString SerialNumber() const;  // "P<serial>"
};

// The family name of a product code ("OPT", "SPOT", "COIL", "PYR"), empty when unknown.
QString FamilyName(uint16_t productCode);

// Reads the product code and the identification at the port's slave address, in the order
// of a connect. Returns 0 when complete, 32 when a required read got no answer (what was
// read before is filled in), 37 for an unknown product code (ProductCode stays 0).
int IdentifyDevice(TCOMPort& port, TIdentification& id);

// One probe of the address search: the product code at the port's address within
// timeOut ms; 0 when there is no answer or the code is of no known family.
uint16_t ProbeProductCode(TCOMPort& port, uint16_t timeOut);
