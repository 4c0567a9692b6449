#include "families/opt/opt_params.h"

#include "app/report.h"
#include "app/settings.h"
#include "device/register_io.h"
#include "device/conversions.h"

namespace {

// One step of a transfer: a field (or a fixed value) at a register, 16 or 32 bits wide,
// and the pause the device needs after the write.
struct Step {
    int32_t TOPTParameters::*field;  // nullptr: the fixed value
    uint16_t reg;
    bool wide;
    int32_t fixed;
    uint32_t pauseMs;
};

using P = TOPTParameters;

const Step kReceive[] = {
    {&P::Autostart, 127, false, 0, 0},   {&P::TriggerZeit, 123, false, 0, 0},
    {&P::TriggerFlanke, 124, false, 0, 0}, {&P::Mittelwert, 112, false, 0, 0},
    {&P::MessFrequenz, 113, false, 0, 0}, {&P::ErrorMode, 115, false, 0, 0},
    {&P::Q1Schwelle, 210, true, 0, 0},   {&P::Q1Bereich, 212, true, 0, 0},
    {&P::Q1Hysterese, 214, true, 0, 0},  {&P::Q1Ausgang, 216, false, 0, 0},
    {&P::Q2Schwelle, 220, true, 0, 0},   {&P::Q2Bereich, 222, true, 0, 0},
    {&P::Q2Hysterese, 224, true, 0, 0},  {&P::Q2Ausgang, 226, false, 0, 0},
    {&P::Q3Schwelle, 230, true, 0, 0},   {&P::Q3Bereich, 232, true, 0, 0},
    {&P::Q3Hysterese, 234, true, 0, 0},  {&P::Q3Ausgang, 236, false, 0, 0},
    {&P::Analog_4mA, 240, true, 0, 0},   {&P::Analog_20mA, 242, true, 0, 0},
};

const Step kTransmit[] = {
    {&P::Autostart, 127, false, 0, 0},
    {&P::TriggerZeit, 123, false, 0, 0},
    {&P::TriggerFlanke, 124, false, 0, 0},
    {nullptr, 125, false, 256, 0},
    {&P::Mittelwert, 112, false, 0, 500},
    {&P::MessFrequenz, 113, false, 0, 500},
    {&P::ErrorMode, 115, false, 0, 0},
    {&P::Q1Schwelle, 210, true, 0, 0},
    {&P::Q1Bereich, 212, true, 0, 0},
    {&P::Q1Hysterese, 214, true, 0, 0},
    {&P::Q1Ausgang, 216, false, 0, 0},
    {nullptr, 217, false, 0, 500},
    {&P::Q2Schwelle, 220, true, 0, 0},
    {&P::Q2Bereich, 222, true, 0, 0},
    {&P::Q2Hysterese, 224, true, 0, 0},
    {&P::Q2Ausgang, 226, false, 0, 0},
    {nullptr, 227, false, 0, 500},
    {&P::Q3Schwelle, 230, true, 0, 0},
    {&P::Q3Bereich, 232, true, 0, 0},
    {&P::Q3Hysterese, 234, true, 0, 0},
    {&P::Q3Ausgang, 236, false, 0, 0},
    {nullptr, 237, false, 0, 500},
    {&P::Analog_4mA, 240, true, 0, 0},
    {&P::Analog_20mA, 242, true, 0, 0},
    {nullptr, 244, false, 256, 0},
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
    for (const Step& s : kReceive) {
        int32_t v = 0;
        if (!(s.wide ? io.Read32(s.reg, &v) : io.Read16(s.reg, &v))) {
            reporter.ReportError(32);
            return false;
        }
        p.*s.field = v;
    }
    return true;
}

bool OPTTransmit(TRegisterIO& io, IReporter& reporter, const TOPTParameters& p) {
    for (const Step& s : kTransmit) {
        const int32_t v = s.field ? p.*s.field : s.fixed;
        if (!(s.wide ? io.Write32(s.reg, v) : io.Write16(s.reg, v))) {
            reporter.ReportError(32);
            return false;
        }
        if (s.pauseMs) BusyWait(s.pauseMs);
    }
    return true;
}
