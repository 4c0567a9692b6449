#pragma once
// Parameter record of the inductive distance sensors, its register map, the transfer
// between record and device, the live output conversion and the parameter-file keys.
// Field names are the keys of the family's section in parameter files.

#include "device/param_captions.h"
#include "device/param_file.h"

#include <QLocale>
#include <QString>
#include <cstdint>
#include <vector>

class IReporter;
class TRegisterIO;

struct TCOILParameters {
    bool Dauermessung = false;   // register 23
    int32_t OutputRange = 0;     // 25: 0 = 0...20 mA (0...10 V), 1 = 4...20 mA
    bool UserLinActive = false;  // 24
    bool FRCActive = false;      // 27
    int32_t FRCValue = 0;        // 28: 0 = 3 mA, 1 = 21 mA / 10.5 V
    // Linearisation points 0 % .. 100 %, hundredths of a percent; registers 400..410.
    int32_t Lin0 = 0, Lin10 = 0, Lin20 = 0, Lin30 = 0, Lin40 = 0, Lin50 = 0, Lin60 = 0, Lin70 = 0, Lin80 = 0,
            Lin90 = 0, Lin100 = 0;
};

// Registers outside the parameter set.
enum : uint16_t {
    kCOILRegTemperature = 4,     // internal temperature, whole degrees C, signed
    kCOILRegFactoryDefault = 7,  // write kCOILFactoryDefaultValue
    kCOILRegPosition = 11,       // current position, hundredths of a percent (teach)
    kCOILRegOutput = 12,         // output, signed, 10000 = full scale
    kCOILRegRangeLimit = 411,    // range limitation: 100 upper end, 0 lower end
};
constexpr int32_t kCOILFactoryDefaultValue = 0xAA55;

// The eleven linearisation points, index 0 (0 %) to 10 (100 %).
constexpr int kCOILPointCount = 11;
int32_t TCOILParameters::*COILPointField(int index);
// "0 %", "10 %", ... "100 %": the detail of errors about the point.
QString COILPointName(int index);
// Largest value a point register holds.
constexpr int32_t kCOILPointMax = 65535;

// Variant by the low byte of the product code: 1 voltage output, everything else current.
bool COILIsVoltage(uint16_t productCode);

// Reads 400..410, then 25, 23, 24, 27, 28. Stops at the first register without an answer
// with error 32 (the point's name as detail for 400..410); fields read before keep their
// new values.
bool COILReceive(TRegisterIO& io, IReporter& reporter, TCOILParameters& p);
// Writes the same registers in the same order with the same stop rule.
bool COILTransmit(TRegisterIO& io, IReporter& reporter, const TCOILParameters& p);

// A point as read from its edit (hundredths, already parsed) checked against what its
// register can hold: outside 0..65535 reports error 34 with the point's name and clamps.
int32_t COILCheckPoint(IReporter& reporter, int index, int32_t hundredths);
// The pages' checks on a whole record that did not come from the pages (a parameter file on
// the command line): every point as above, a list value the pages cannot show reported as 34
// with its key and set to the nearer entry, and the fault value of a voltage device
// (productCode) 10.5 V, the only one its page knows.
void COILCheckRecord(IReporter& reporter, TCOILParameters& p, uint16_t productCode);

// The output register as the display shows it: volts for the voltage variant, milliamperes
// otherwise (outputRange 0: 0...20 mA, else 4...20 mA). Over- and underrun show the fault
// values 10.5 V / -0.5 V and 21 mA / 3 mA.
double COILOutputValue(uint16_t productCode, int32_t outputRange, int16_t raw);
// Two decimals with the locale's separators, thousands included.
QString COILOutputText(double value, const QLocale& locale = QLocale());

// One tick of the live page, read in the page's order: the output, then the internal
// temperature. The reads stop at the first one without an answer; nothing is reported.
struct TCOILLive {
    bool HaveOutput = false;
    int16_t Output = 0;  // raw, 10000 = full scale (COILOutputValue)
    bool HaveTemperature = false;
    int32_t Temperature = 0;  // whole degrees C
};
TCOILLive COILReadLive(TRegisterIO& io);

// The fixed vertical scale of the output chart: one grid line per volt or per 2 mA.
struct TCOILChartScale {
    double ScaleMin;
    double ScaleMax;
    int YUnitsCount;
};
TCOILChartScale COILChartScale(uint16_t productCode);

// Keys of the family's section in parameter files, in the order they are written.
TFileKeyTable<TCOILParameters> COILFileKeys();

// Every key of the file table with the page it sits on and its caption there, in the order
// of the pages.
const std::vector<TKeyCaption>& COILKeyCaptions();
