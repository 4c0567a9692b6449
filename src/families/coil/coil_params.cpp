/*
 * Describes the inductive-sensor parameter set as tables. kSteps pairs each field with its
 * register, and ReadSteps and WriteSteps walk it in the same order for receive and transmit.
 * kFileKeys gives each field its file key and default. The free functions reach the eleven points
 * by index through member pointers, decide the variant from the product code, check values against
 * what the page and the registers accept, and convert the raw output register into volts or
 * milliamperes for the display.
 */
#include "families/coil/coil_params.h"

#include "store/report.h"
#include "families/param_steps.h"

namespace {

using P = TCOILParameters;
using S = TParamStep<P>;

// Index i points at the field for i × 10 %, the same numbering COILPointName uses.
int32_t P::*const kPoints[kCOILPointCount] = {&P::Lin0,  &P::Lin10, &P::Lin20, &P::Lin30, &P::Lin40, &P::Lin50,
                                              &P::Lin60, &P::Lin70, &P::Lin80, &P::Lin90, &P::Lin100};

// One table for both directions: the device takes the points first, then the settings.
const S kSteps[] = {
    StepField(&P::Lin0, 400).Detail("0 %"),    StepField(&P::Lin10, 401).Detail("10 %"),
    StepField(&P::Lin20, 402).Detail("20 %"),  StepField(&P::Lin30, 403).Detail("30 %"),
    StepField(&P::Lin40, 404).Detail("40 %"),  StepField(&P::Lin50, 405).Detail("50 %"),
    StepField(&P::Lin60, 406).Detail("60 %"),  StepField(&P::Lin70, 407).Detail("70 %"),
    StepField(&P::Lin80, 408).Detail("80 %"),  StepField(&P::Lin90, 409).Detail("90 %"),
    StepField(&P::Lin100, 410).Detail("100 %"),
    StepField(&P::OutputRange, 25),
    StepFlag(&P::Dauermessung, 23),
    StepFlag(&P::UserLinActive, 24),
    StepFlag(&P::FRCActive, 27),
    StepField(&P::FRCValue, 28),
};

}  // namespace

namespace {
// The third value of each entry is its default. For Dauermessung, OutputRange and FRCValue this
// differs from the struct's own initializers.
const TFileKey<P> kFileKeys[] = {
    FileInt("Lin0", &P::Lin0, 0),
    FileInt("Lin10", &P::Lin10, 0),
    FileInt("Lin20", &P::Lin20, 0),
    FileInt("Lin30", &P::Lin30, 0),
    FileInt("Lin40", &P::Lin40, 0),
    FileInt("Lin50", &P::Lin50, 0),
    FileInt("Lin60", &P::Lin60, 0),
    FileInt("Lin70", &P::Lin70, 0),
    FileInt("Lin80", &P::Lin80, 0),
    FileInt("Lin90", &P::Lin90, 0),
    FileInt("Lin100", &P::Lin100, 0),
    FileBool("Dauermessung", &P::Dauermessung, true),
    FileBool("UserLinActive", &P::UserLinActive, false),
    FileInt("OutputRange", &P::OutputRange, 1),
    FileBool("FRCActive", &P::FRCActive, false),
    FileInt("FRCValue", &P::FRCValue, 1),
};
}  // namespace

TFileKeyTable<TCOILParameters> COILFileKeys() { return FileKeyTable(kFileKeys); }

int32_t TCOILParameters::*COILPointField(int index) {
    // Outside 0 to 10 this returns nullptr. Callers that dereference the result, like the loops
    // here, must stay inside that range.
    return index >= 0 && index < kCOILPointCount ? kPoints[index] : nullptr;
}

// For example, index 3 gives "30 %".
QString COILPointName(int index) { return QStringLiteral("%1 %").arg(index * 10); }

// Only the low byte counts: 0x0401 is the voltage variant, while 0x0400 and 0x0402 are current.
bool COILIsVoltage(uint16_t productCode) { return (productCode & 0xFF) == 1; }

bool COILReceive(TRegisterIO& io, IReporter& reporter, TCOILParameters& p) {
    return ReadSteps(io, reporter, p, kSteps);
}

bool COILTransmit(TRegisterIO& io, IReporter& reporter, const TCOILParameters& p) {
    return WriteSteps(io, reporter, p, kSteps);
}

int32_t COILCheckPoint(IReporter& reporter, int index, int32_t hundredths) {
    // Through the common entry check, so the message reads like every other range error.
    return CheckEdit(reporter, COILPointName(index), QString::number(hundredths), 0, kCOILPointMax);
}

TCOILLive COILReadLive(TRegisterIO& io) {
    TCOILLive l;
    int32_t v = 0;
    // The first read without an answer returns with both flags false, and the temperature is not
    // read at all.
    if (!io.Read16Signed(kCOILRegOutput, &v)) return l;
    l.HaveOutput = true;
    // The register is read signed, so a negative raw value stays negative and reaches the underrun
    // branch of COILOutputValue.
    l.Output = int16_t(v);
    l.HaveTemperature = io.Read16Signed(kCOILRegTemperature, &l.Temperature);
    return l;
}

void COILCheckRecord(IReporter& reporter, TCOILParameters& p, uint16_t productCode) {
    // Each point is checked against its own name and replaced in place by the clamped value.
    for (int i = 0; i < kCOILPointCount; ++i) p.*COILPointField(i) = COILCheckPoint(reporter, i, p.*COILPointField(i));
    CheckChoice(reporter, "OutputRange", &p.OutputRange, 0, 1);
    CheckChoice(reporter, "FRCValue", &p.FRCValue, 0, 1);
    // This is forced after the range check, so a voltage device ends with 1 whatever the file
    // held.
    if (COILIsVoltage(productCode)) p.FRCValue = 1;
}

// Voltage: raw 5000 gives 5.0 V. Current with range 0: raw 10000 gives 20.0 mA. Raw 10001 gives
// 21.0 and raw -1 gives 3.0.
double COILOutputValue(uint16_t productCode, int32_t outputRange, int16_t raw) {
    const double r = raw;
    if (COILIsVoltage(productCode)) {
        if (raw > 10000) return 10.5;
        if (raw < 0) return -0.5;
        return r * 10.0 / 10000.0;
    }
    if (raw > 10000) return 21.0;
    if (raw < 0) return 3.0;
    return outputRange == 0 ? r * 20.0 / 10000.0 : r * 16.0 / 10000.0 + 4.0;
}

QString COILOutputText(double value, const QLocale& locale) {
    QLocale l = locale;
    // Clearing OmitGroupSeparator makes toString insert the locale's thousands separator.
    l.setNumberOptions(l.numberOptions() & ~QLocale::OmitGroupSeparator);
    return l.toString(value, 'f', 2);
}

TCOILChartScale COILChartScale(uint16_t productCode) {
    // 0 to 12 V with 12 units, against 0 to 22 mA with 11 units for every other product code.
    if (COILIsVoltage(productCode)) return {0.0, 12.0, 12};
    return {0.0, 22.0, 11};
}

const std::vector<TKeyCaption>& COILKeyCaptions() {
    static const std::vector<TKeyCaption> kCaptions = {
    {"Dauermessung", 13, "Dauermessung", "Continuous measurement", ""},
    {"OutputRange", 13, "Ausgangsbereich", "Output range", ""},
    {"FRCActive", 13, "Bereichstest aktiv", "Range check active", ""},
    {"FRCValue", 13, "Bereichstest: bei Über-/Unterschreitung", "Range check: on overrun/underrun", ""},
    {"UserLinActive", 13, "Kunden Linearisierung aktiv", "Customer linearisation active", ""},
    {"Lin0", 13, "Linearisierung 0 %", "Linearisation 0 %", "%"},
    {"Lin10", 13, "Linearisierung 10 %", "Linearisation 10 %", "%"},
    {"Lin20", 13, "Linearisierung 20 %", "Linearisation 20 %", "%"},
    {"Lin30", 13, "Linearisierung 30 %", "Linearisation 30 %", "%"},
    {"Lin40", 13, "Linearisierung 40 %", "Linearisation 40 %", "%"},
    {"Lin50", 13, "Linearisierung 50 %", "Linearisation 50 %", "%"},
    {"Lin60", 13, "Linearisierung 60 %", "Linearisation 60 %", "%"},
    {"Lin70", 13, "Linearisierung 70 %", "Linearisation 70 %", "%"},
    {"Lin80", 13, "Linearisierung 80 %", "Linearisation 80 %", "%"},
    {"Lin90", 13, "Linearisierung 90 %", "Linearisation 90 %", "%"},
    {"Lin100", 13, "Linearisierung 100 %", "Linearisation 100 %", "%"},
    };
    return kCaptions;
}
