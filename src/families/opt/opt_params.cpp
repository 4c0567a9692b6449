#include "families/opt/opt_params.h"

#include "device/conversions.h"
#include "families/param_steps.h"

#include <initializer_list>

namespace {

using P = TOPTParameters;
using S = TParamStep<P>;
constexpr TStepWidth W32 = TStepWidth::Pair32;

const S kReceive[] = {
    StepField(&P::Autostart, 127),     StepField(&P::TriggerZeit, 123),   StepField(&P::TriggerFlanke, 124),
    StepField(&P::Mittelwert, 112),    StepField(&P::MessFrequenz, 113), StepField(&P::ErrorMode, 115),
    StepField(&P::Q1Schwelle, 210, W32), StepField(&P::Q1Bereich, 212, W32), StepField(&P::Q1Hysterese, 214, W32),
    StepField(&P::Q1Ausgang, 216),
    StepField(&P::Q2Schwelle, 220, W32), StepField(&P::Q2Bereich, 222, W32), StepField(&P::Q2Hysterese, 224, W32),
    StepField(&P::Q2Ausgang, 226),
    StepField(&P::Q3Schwelle, 230, W32), StepField(&P::Q3Bereich, 232, W32), StepField(&P::Q3Hysterese, 234, W32),
    StepField(&P::Q3Ausgang, 236),
    StepField(&P::Analog_4mA, 240, W32), StepField(&P::Analog_20mA, 242, W32),
};

const S kTransmit[] = {
    StepField(&P::Autostart, 127),
    StepField(&P::TriggerZeit, 123),
    StepField(&P::TriggerFlanke, 124),
    StepFixed<P>(125, 256),
    StepField(&P::Mittelwert, 112).Pause(500),
    StepField(&P::MessFrequenz, 113).Pause(500),
    StepField(&P::ErrorMode, 115),
    StepField(&P::Q1Schwelle, 210, W32),
    StepField(&P::Q1Bereich, 212, W32),
    StepField(&P::Q1Hysterese, 214, W32),
    StepField(&P::Q1Ausgang, 216),
    StepFixed<P>(217, 0).Pause(500),
    StepField(&P::Q2Schwelle, 220, W32),
    StepField(&P::Q2Bereich, 222, W32),
    StepField(&P::Q2Hysterese, 224, W32),
    StepField(&P::Q2Ausgang, 226),
    StepFixed<P>(227, 0).Pause(500),
    StepField(&P::Q3Schwelle, 230, W32),
    StepField(&P::Q3Bereich, 232, W32),
    StepField(&P::Q3Hysterese, 234, W32),
    StepField(&P::Q3Ausgang, 236),
    StepFixed<P>(237, 0).Pause(500),
    StepField(&P::Analog_4mA, 240, W32),
    StepField(&P::Analog_20mA, 242, W32),
    StepFixed<P>(244, 256),
};

}  // namespace

void OPTWindowToRecord(const TOPTWindow& page, int32_t* schwelle, int32_t* bereich, int32_t* hysterese) {
    const int32_t h = TimesTen(page.Hysteresis);
    *hysterese = h;
    *schwelle = TimesTen(page.Start) - h / 2;
    *bereich = TimesTen(page.End) - TimesTen(page.Start) + h;
}

TOPTWindow OPTWindowFromRecord(int32_t schwelle, int32_t bereich, int32_t hysterese) {
    // 64-bit sums: a device may hold values whose sum leaves 32 bits.
    const int64_t start = int64_t(schwelle) + hysterese / 2;
    TOPTWindow w;
    w.Start = int32_t(start / 10);
    w.End = int32_t((start + bereich - hysterese) / 10);
    w.Hysteresis = DivTen(hysterese);
    return w;
}

bool OPTReceive(TRegisterIO& io, IReporter& reporter, TOPTParameters& p) {
    return ReadSteps(io, reporter, p, kReceive);
}

bool OPTTransmit(TRegisterIO& io, IReporter& reporter, const TOPTParameters& p) {
    return WriteSteps(io, reporter, p, kTransmit);
}

// --- Live display ---------------------------------------------------------------------------

uint16_t OPTStartRegister(int item) {
    switch (item) {
    case 0: return 118;
    case 1: return 119;
    case 2: return 120;
    default: return 0;
    }
}

TOPTStatus OPTStatusOf(uint16_t code) {
    auto in = [code](std::initializer_list<uint16_t> codes) {
        for (uint16_t c : codes)
            if (c == code) return true;
        return false;
    };
    TOPTStatus r;
    if ((code >= 1101 && code <= 1198) || in({1202, 1209}) || (code >= 1902 && code <= 1907)) {
        r.Error = 41;  // "Sensor ausgefallen !"
        r.Lamp = 6;
    } else if (in({1208, 1910, 1911})) {
        r.Error = 42;  // wrong parameters
        r.Lamp = 5;
    } else if (in({1201, 1203, 1206, 1207, 1912})) {
        r.Error = 43;  // realign the sensor
        r.Lamp = 3;
    } else if (in({1001, 1002, 1003, 1204, 1205, 1210, 1211, 1901})) {
        r.Error = 44;  // restarting
        r.Lamp = 4;
    }
    return r;
}

bool OPTLampColor(uint8_t lamp, uint16_t blinkCounter, uint32_t* color) {
    const uint32_t white = 0xFFFFFF;
    const bool lit = (blinkCounter & 1) != 0;
    switch (lamp) {
    case 1: *color = 0x008000; return true;
    case 2: *color = lit ? 0x008000 : white; return true;
    case 3: *color = 0x0000FF; return true;
    case 4: *color = lit ? 0x0000FF : white; return true;
    case 5: *color = 0xFF0000; return true;
    case 6: *color = lit ? 0xFF0000 : white; return true;
    default: return false;
    }
}

int64_t OPTDistanceMM(int32_t raw) { return (int64_t(raw) + 5) / 10; }

double OPTAnalogMilliAmps(uint16_t raw) { return double(raw) * 21.0 / 3770.0; }
