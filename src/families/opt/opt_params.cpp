/*
 * Parameter transfer and live-display helpers for the laser distance sensors. Three constant
 * tables describe the record: the register steps for receive, a longer transmit list with fixed
 * writes and pauses, and the file keys with their defaults. ReadSteps and WriteSteps walk the step
 * tables in table order. The two window converters translate between the page's whole-millimetre
 * switching points and the record's outer window in tenths; OPTCheckRecord uses both to bring a
 * file record to what the pages would write. The live functions read the quality threshold, send a
 * start command, poll one tick of values, and map status codes to messages and lamp colours.
 */
#include "families/opt/opt_params.h"

#include "device/conversions.h"
#include "store/report.h"
#include "families/param_steps.h"

#include <initializer_list>

namespace {

using P = TOPTParameters;
using S = TParamStep<P>;
// Pair32 sends or reads each 32-bit value as two single-register transactions, high word first, so
// each Q step spans two registers (210 and 211, and so on).
constexpr TStepWidth W32 = TStepWidth::Pair32;

// Only field steps appear here, because fixed steps are write-only and ReadSteps would skip them
// anyway.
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

// Order matters on the wire: fixed 256 goes to 125 and 244, and 0 goes to 217, 227 and 237 after
// each output. Five 500 ms pauses make one transmit wait at least 2.5 s.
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

using K = TFileKey<P>;
// Each default equals the matching TOPTParameters initializer. The analogue keys are listed 20 mA
// first, unlike the register order.
const K kFileKeys[] = {
    FileInt("Autostart", &P::Autostart, 4),        FileInt("TriggerZeit", &P::TriggerZeit, 0),
    FileInt("TriggerFlanke", &P::TriggerFlanke, 0), FileInt("Mittelwert", &P::Mittelwert, 1),
    FileInt("MessFrequenz", &P::MessFrequenz, 0),   FileInt("ErrorMode", &P::ErrorMode, 0),
    FileInt("Q1Schwelle", &P::Q1Schwelle, 9900),    FileInt("Q1Bereich", &P::Q1Bereich, 1200),
    FileInt("Q1Hysterese", &P::Q1Hysterese, 200),   FileInt("Q1Ausgang", &P::Q1Ausgang, 1),
    FileInt("Q2Schwelle", &P::Q2Schwelle, 10500),   FileInt("Q2Bereich", &P::Q2Bereich, 1200),
    FileInt("Q2Hysterese", &P::Q2Hysterese, 200),   FileInt("Q2Ausgang", &P::Q2Ausgang, 1),
    FileInt("Q3Schwelle", &P::Q3Schwelle, 11100),   FileInt("Q3Bereich", &P::Q3Bereich, 1200),
    FileInt("Q3Hysterese", &P::Q3Hysterese, 200),   FileInt("Q3Ausgang", &P::Q3Ausgang, 1),
    FileInt("Analog_20mA", &P::Analog_20mA, 12000), FileInt("Analog_4mA", &P::Analog_4mA, 0),
};

}  // namespace

TFileKeyTable<TOPTParameters> OPTFileKeys() { return FileKeyTable(kFileKeys); }

// Inverse of OPTWindowFromRecord, moving the start down by half the hysteresis. Start 1000, End
// 1100, Hysteresis 20 gives h 200, schwelle 10000 - 100 = 9900 and bereich 11000 - 10000 + 200 =
// 1200.
void OPTWindowToRecord(const TOPTWindow& page, int32_t* schwelle, int32_t* bereich, int32_t* hysterese) {
    const int32_t h = TimesTen(page.Hysteresis);
    *hysterese = h;
    *schwelle = TimesTen(page.Start) - h / 2;
    *bereich = TimesTen(page.End) - TimesTen(page.Start) + h;
}

// With the defaults 9900/1200/200, start is 10000, giving Start 1000, End (10000 + 1200 - 200) /
// 10 = 1100 and Hysteresis 20.
TOPTWindow OPTWindowFromRecord(int32_t schwelle, int32_t bereich, int32_t hysterese) {
    // 64-bit sums: a device may hold values whose sum leaves 32 bits.
    const int64_t start = int64_t(schwelle) + hysterese / 2;
    TOPTWindow w;
    // Integer division drops the tenths, so a start of 10005 shows as 1000.
    w.Start = int32_t(start / 10);
    w.End = int32_t((start + bereich - hysterese) / 10);
    w.Hysteresis = DivTen(hysterese);
    return w;
}

void OPTCheckRecord(IReporter& reporter, TOPTParameters& p, const QString& averageCaption,
                    const QString& frequencyCaption) {
    // Each value is formatted as text and checked by CheckEdit against the limit; its result
    // replaces the field.
    const auto check = [&reporter](const QString& info, int32_t v, TOPTLimit limit) {
        return int32_t(CheckEdit(reporter, info, QString::number(v), limit.Min, limit.Max));
    };
    // Autostart must be one of 4, 5 or 6.
    CheckChoice(reporter, "Autostart", &p.Autostart, 4, 6);
    // The trigger time is bounded first, so the edge test below sees the bounded value.
    p.TriggerZeit = check(QStringLiteral("Trigger"), p.TriggerZeit, kOPTTriggerZeitLimit);
    // A zero trigger time clears the edge without a report, as the pages store it.
    if (p.TriggerZeit == 0) p.TriggerFlanke = 0;
    else CheckChoice(reporter, "TriggerFlanke", &p.TriggerFlanke, 0, 2);
    p.Mittelwert = check(averageCaption, p.Mittelwert, kOPTMittelwertLimit);
    p.MessFrequenz = check(frequencyCaption, p.MessFrequenz, kOPTMessFrequenzLimit);
    CheckChoice(reporter, "ErrorMode", &p.ErrorMode, 0, 2);
    // Pointers into p let the three outputs share one loop.
    const struct {
        const char* name;
        const char* contactKey;
        int32_t *s, *b, *h, *contact;
    } rows[] = {{"Q1", "Q1Ausgang", &p.Q1Schwelle, &p.Q1Bereich, &p.Q1Hysterese, &p.Q1Ausgang},
                {"Q2", "Q2Ausgang", &p.Q2Schwelle, &p.Q2Bereich, &p.Q2Hysterese, &p.Q2Ausgang},
                {"Q3", "Q3Ausgang", &p.Q3Schwelle, &p.Q3Bereich, &p.Q3Hysterese, &p.Q3Ausgang}};
    for (const auto& r : rows) {
        // Checked as the page shows the window, and rebuilt from whole millimetres as the page
        // writes it back: the command line sends what the window would.
        const TOPTWindow w = OPTWindowFromRecord(*r.s, *r.b, *r.h);
        const QString name = QString::fromLatin1(r.name);
        TOPTWindow c;
        c.Start = check(name, w.Start, kOPTDistanceLimit);
        c.End = check(name, w.End, kOPTDistanceLimit);
        c.Hysteresis = check(name, w.Hysteresis, kOPTHysteresisLimit);
        // All three record fields are rewritten even when nothing was bounded. The default window
        // comes back unchanged as 9900/1200/200.
        OPTWindowToRecord(c, r.s, r.b, r.h);
        CheckChoice(reporter, r.contactKey, r.contact, 0, 1);
    }
    // The 20 mA point is checked first, matching the file key order.
    const struct {
        const char* name;
        int32_t* value;
    } analog[] = {{"20 mA", &p.Analog_20mA}, {"4 mA", &p.Analog_4mA}};
    for (const auto& a : analog) {
        const int32_t mm = DivTen(*a.value);
        // Whole millimetres, as the page writes them (12005 goes out as 12000).
        *a.value = TimesTen(check(QString::fromLatin1(a.name), mm, kOPTDistanceLimit));
    }
}

bool OPTReceive(TRegisterIO& io, IReporter& reporter, TOPTParameters& p) {
    // Returns false at the first failed read; earlier fields already hold device values.
    return ReadSteps(io, reporter, p, kReceive);
}

bool OPTTransmit(TRegisterIO& io, IReporter& reporter, const TOPTParameters& p) {
    // Fixed steps are written too, and a failure stops before the later registers.
    return WriteSteps(io, reporter, p, kTransmit);
}

// --- Live display ---------------------------------------------------------------------------

uint16_t OPTStartRegister(int item) {
    // Items 0 to 2 map to registers 118 to 120; any other item yields 0, meaning no command.
    switch (item) {
    case 0: return 118;
    case 1: return 119;
    case 2: return 120;
    default: return 0;
    }
}

bool OPTReadQualityLevel(TRegisterIO& io, IReporter& reporter, uint16_t* level) {
    int32_t v = 0;
    // The register is read into a 32-bit value and narrowed to 16 bits on success.
    if (!io.Read16(kOPTQualityLevelRegister, &v)) {
        reporter.ReportError(32);
        return false;
    }
    *level = uint16_t(v);
    return true;
}

bool OPTSendStart(TRegisterIO& io, IReporter& reporter, int item) {
    const uint16_t reg = OPTStartRegister(item);
    // No register means nothing to send, which counts as success without any bus traffic.
    if (reg == 0) return true;
    // The command is the write itself; the value is always 0.
    if (!io.Write16(reg, 0)) {
        reporter.ReportError(32);
        return false;
    }
    return true;
}

// Each Have flag is set only after its read succeeds, and the first failure returns, so flags form
// a prefix in read order.
TOPTLive OPTReadLive(TRegisterIO& io) {
    TOPTLive l;
    int32_t v = 0;
    if (!io.Read16(kOPTStatusRegister, &v)) return l;
    l.HaveStatus = true;
    l.Status = uint16_t(v);
    // A fault: the device gives no values for this tick.
    if (l.Status != 0) return l;
    if (!io.Read16(kOPTOutputsRegister, &v)) return l;
    l.HaveOutputs = true;
    l.Outputs = uint16_t(v);
    if (!io.Read32(kOPTDistanceRegister, &l.Distance)) return l;
    l.HaveDistance = true;
    if (!io.Read16(kOPTQualityRegister, &v)) return l;
    l.HaveQuality = true;
    l.Quality = uint16_t(v);
    if (!io.Read16(kOPTAnalogRegister, &v)) return l;
    l.HaveAnalog = true;
    l.Analog = uint16_t(v);
    return l;
}

// Branches are tried in order and the first match wins. A code in no list keeps the defaults,
// Error 0 and Lamp 1.
TOPTStatus OPTStatusOf(uint16_t code) {
    // Linear search over a short literal list.
    auto in = [code](std::initializer_list<uint16_t> codes) {
        for (uint16_t c : codes)
            if (c == code) return true;
        return false;
    };
    TOPTStatus r;
    // For example, 1150 falls in 1101..1198 and gives Error 41 with Lamp 6, while 1910 gives Error
    // 42 with Lamp 5.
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
    // Odd counters show the colour and even ones show white. Lamp 4 shows 0x0000FF at counter 7
    // and white at counter 8.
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

// Adding 5 before dividing rounds halves up: 12345 gives 1235 and 12344 gives 1234. The 64-bit sum
// keeps INT32_MAX + 5 from overflowing.
int64_t OPTDistanceMM(int32_t raw) { return (int64_t(raw) + 5) / 10; }

// Linear scale with 3770 counts equal to 21 mA, so 1885 gives 10.5 mA.
double OPTAnalogMilliAmps(uint16_t raw) { return double(raw) * 21.0 / 3770.0; }

const std::vector<TKeyCaption>& OPTKeyCaptions() {
    // Built once on first call and shared by reference afterwards. The number after the key groups
    // keys by page, and the last string is the unit shown with the value.
    static const std::vector<TKeyCaption> kCaptions = {
    {"Autostart", 13, "Autostart: Funktion", "Autostart: function", ""},
    {"ErrorMode", 13, "Fehlermodus: Ausgänge", "Error mode: outputs", ""},
    {"Mittelwert", 13, "Mittelwertbildung", "Average", ""},
    {"MessFrequenz", 13, "Messfrequenz", "Measurement frequency", ""},
    {"Q1Schwelle", 10, "Q1 Schwelle (Bereichsanfang − ½ Hysterese)", "Q1 threshold (range start − ½ hysteresis)", "mm"},
    {"Q1Bereich", 10, "Q1 Bereichsbreite (mit Hysterese)", "Q1 range width (with hysteresis)", "mm"},
    {"Q1Hysterese", 10, "Q1 Schalthysterese", "Q1 switching hysteresis", "mm"},
    {"Q1Ausgang", 10, "Q1 Ausgang", "Q1 output", ""},
    {"Q2Schwelle", 10, "Q2 Schwelle (Bereichsanfang − ½ Hysterese)", "Q2 threshold (range start − ½ hysteresis)", "mm"},
    {"Q2Bereich", 10, "Q2 Bereichsbreite (mit Hysterese)", "Q2 range width (with hysteresis)", "mm"},
    {"Q2Hysterese", 10, "Q2 Schalthysterese", "Q2 switching hysteresis", "mm"},
    {"Q2Ausgang", 10, "Q2 Ausgang", "Q2 output", ""},
    {"Q3Schwelle", 10, "Q3 Schwelle (Bereichsanfang − ½ Hysterese)", "Q3 threshold (range start − ½ hysteresis)", "mm"},
    {"Q3Bereich", 10, "Q3 Bereichsbreite (mit Hysterese)", "Q3 range width (with hysteresis)", "mm"},
    {"Q3Hysterese", 10, "Q3 Schalthysterese", "Q3 switching hysteresis", "mm"},
    {"Q3Ausgang", 10, "Q3 Ausgang", "Q3 output", ""},
    {"Analog_20mA", 11, "Distanz für 20 mA", "Distance for 20 mA", "mm"},
    {"Analog_4mA", 11, "Distanz für 4 mA", "Distance for 4 mA", "mm"},
    {"TriggerZeit", 12, "Aktivierungszeit", "Activation time", "ms"},
    {"TriggerFlanke", 12, "Trigger-Flanke", "Trigger edge", ""},
    };
    return kCaptions;
}
