/*
 * Converts between the hot-metal detector's parameter record and its registers, and supplies the
 * tables and pure helpers behind its configuration pages and operating display. Register 22 splits
 * the register steps in two: PYRReceive and PYRTransmit run the mode step, then the packed flag
 * register, then the remaining fields, stopping at the first unanswered request. The four
 * TPYRRange tables give the temperatures for the switch-point lists, the absolute list and the
 * meter scale. The helpers map between codes, list entries and meter positions. PYRCheckRecord
 * applies the pages' rules to a record that did not come from the pages.
 */
#include "families/pyr/pyr_params.h"

#include "store/report.h"
#include "device/conversions.h"
#include "families/param_steps.h"

namespace {

using P = TPYRParameters;
using S = TParamStep<P>;

// Register 22 sits between these two: it packs three flags into one register.
const S kBeforeFlags[] = {StepField(&P::Betriebsmodus, kPYRRegMode)};
// Order matters: these registers are read and written in exactly this sequence after register 22,
// matching the order the header documents for PYRReceive and PYRTransmit.
const S kAfterFlags[] = {
    StepField(&P::Q1Ausgang, 503),        StepField(&P::Q2Ausgang, 513),
    StepField(&P::Q1EinSchaltpunkt, 501), StepField(&P::Q1AusSchaltpunkt, 502),
    StepField(&P::Q2EinSchaltpunkt, 511), StepField(&P::Q2AusSchaltpunkt, 512),
    StepField(&P::Q1TeachLevel, 504),     StepField(&P::Q2TeachLevel, 514),
    StepField(&P::Q1WarteZeit, 531),      StepField(&P::Q2WarteZeit, 532),
    StepField(&P::EinSchaltFlanke, 521),  StepField(&P::AusSchaltFlanke, 522),
    StepField(&P::MaxHintergrundTemp, 523), StepField(&P::AlarmFunktion, 536),
};

// Indexed by mode 0..3 through PYRModeView, which clamps the index first. Only mode 1 disallows
// the antivalent coupling and sets the alarm flag. Modes 2 and 3 leave the help context unchanged
// (0).
const TPYRModeView kModes[4] = {
    // page, help, panel, antivalent, Q1 caption, Q2 caption, normal page, alarm
    {12, 4, 7, true, 18, 18, true, false},
    {12, 6, 17, false, 23, 19, true, true},
    {10, 0, 8, true, 18, 18, false, false},
    {11, 0, 9, true, 18, 18, false, false},
};

// Formats the first count values of the array. Callers pass 11, 8 or 12 to match the TPYRRange
// array they hand in.
QStringList Texts(const int* values, int count, const QString& prefix, bool fahrenheit, const QLocale& locale) {
    QStringList r;
    for (int i = 0; i < count; ++i) r << FormatTemperature(prefix, values[i], fahrenheit, locale);
    return r;
}

}  // namespace

// steps run from the hottest temperature down, so entry 0 is code 12; absolute and scale run
// upward.
const TPYRRange kPYRAdd100_600 = {"Add100_600", "AddAlarm100_600",
                                  {600, 550, 500, 450, 400, 350, 300, 250, 200, 150, 100},
                                  {250, 300, 350, 400, 450, 500, 550, 600},
                                  {50, 100, 150, 200, 250, 300, 350, 400, 450, 500, 550, 600}};
const TPYRRange kPYRAdd250_900 = {"Add250_900", "AddAlarm250_900",
                                  {900, 800, 700, 600, 550, 500, 450, 400, 350, 300, 250},
                                  {250, 300, 350, 400, 450, 500, 550, 600},
                                  {200, 250, 300, 350, 400, 450, 500, 550, 600, 700, 800, 900}};
const TPYRRange kPYRAdd400_1200 = {"Add400_1200", "AddAlarm400_1200",
                                   {1000, 900, 800, 750, 700, 650, 600, 550, 500, 450, 400},
                                   {400, 450, 500, 550, 600, 650, 700, 750},
                                   {350, 400, 450, 500, 550, 600, 650, 700, 750, 800, 900, 1000}};
const TPYRRange kPYRAdd250_600 = {"Add250_600", "AddAlarm250_600",
                                  {600, 550, 500, 450, 400, 375, 350, 325, 300, 275, 250},
                                  {250, 275, 300, 325, 350, 375, 400, 450},
                                  {225, 250, 275, 300, 325, 350, 375, 400, 450, 500, 550, 600}};

// Only bits 0..2 are ever set. For example, Antivalent with TeachIn packs to 1 | 4 = 5.
uint16_t PYRPackFlags(const TPYRParameters& p) {
    return uint16_t((p.Antivalent ? 1u : 0u) | (p.KON ? 2u : 0u) | (p.TeachIn ? 4u : 0u));
}

// Bits above 2 in the register are ignored.
void PYRUnpackFlags(uint16_t value, TPYRParameters& p) {
    p.Antivalent = (value & 1u) != 0;
    p.KON = (value & 2u) != 0;
    p.TeachIn = (value & 4u) != 0;
}

// Mode is checked first because the coupling rule and the choice of which switch-point codes to
// check both depend on it.
void PYRCheckRecord(IReporter& reporter, TPYRParameters& p, const QString& delayCaption) {
    CheckChoice(reporter, "Betriebsmodus", &p.Betriebsmodus, 0, 3);
    // Alarm mode forbids coupling, as on the pages.
    if (p.Betriebsmodus == 1) p.Antivalent = false;
    // When both function-input roles are set, TeachIn wins.
    if (p.KON && p.TeachIn) p.KON = false;
    CheckChoice(reporter, "Q1Ausgang", &p.Q1Ausgang, 0, 1);
    CheckChoice(reporter, "Q2Ausgang", &p.Q2Ausgang, 0, 1);
    // Only the lists of the selected mode write their codes; the others keep the record's.
    // Below 1 the lists show their lowest step (code 2), as a page given such a code does.
    const int32_t lastCode = kPYRStepCount + 1;
    // Accepts codes 1..12, so a taught value (code 1) passes. For example, 0 is reported and
    // becomes 2, and 15 is reported and becomes 12.
    const auto code = [&reporter, lastCode](const char* key, int32_t* v) {
        if (*v >= kPYRTaughtCode && *v <= lastCode) return;
        reporter.ReportError(34, QString::fromLatin1(key));
        *v = *v < kPYRTaughtCode ? 2 : lastCode;
    };
    // Standard and alarm modes use only the switch-on lists. Offset mode uses all four lists. Mode
    // 3 checks only the absolute cut-off code, 2..9.
    switch (p.Betriebsmodus) {
    case 0:
    case 1:
        code("Q1EinSchaltpunkt", &p.Q1EinSchaltpunkt);
        code("Q2EinSchaltpunkt", &p.Q2EinSchaltpunkt);
        break;
    case 2:
        code("Q1EinSchaltpunkt", &p.Q1EinSchaltpunkt);
        code("Q1AusSchaltpunkt", &p.Q1AusSchaltpunkt);
        code("Q2EinSchaltpunkt", &p.Q2EinSchaltpunkt);
        code("Q2AusSchaltpunkt", &p.Q2AusSchaltpunkt);
        break;
    default: CheckChoice(reporter, "MaxHintergrundTemp", &p.MaxHintergrundTemp, 2, kPYRAbsoluteCount + 1); break;
    }
    CheckChoice(reporter, "Q1TeachLevel", &p.Q1TeachLevel, 0, 2);
    CheckChoice(reporter, "Q2TeachLevel", &p.Q2TeachLevel, 0, 2);
    // CheckEdit returns the value to store. Both delays are reported under the same caption, since
    // the pages show them under one caption.
    p.Q1WarteZeit = CheckEdit(reporter, delayCaption, QString::number(p.Q1WarteZeit), kPYRWarteZeitMin, kPYRWarteZeitMax);
    p.Q2WarteZeit = CheckEdit(reporter, delayCaption, QString::number(p.Q2WarteZeit), kPYRWarteZeitMin, kPYRWarteZeitMax);
    CheckChoice(reporter, "EinSchaltFlanke", &p.EinSchaltFlanke, kPYRFlankeMin, kPYRFlankeMax);
    CheckChoice(reporter, "AusSchaltFlanke", &p.AusSchaltFlanke, kPYRFlankeMin, kPYRFlankeMax);
    CheckChoice(reporter, "AlarmFunktion", &p.AlarmFunktion, 0, 2);
}

// Fields read before a failure keep their new values; the flags are applied only after register 22
// has answered.
bool PYRReceive(TRegisterIO& io, IReporter& reporter, TPYRParameters& p) {
    if (!ReadSteps(io, reporter, p, kBeforeFlags)) return false;
    int32_t flags = 0;
    // The flag register's failure is reported here because it is read outside the step tables.
    if (!io.Read16(kPYRRegFlags, &flags)) {
        reporter.ReportError(32);
        return false;
    }
    PYRUnpackFlags(uint16_t(flags), p);
    return ReadSteps(io, reporter, p, kAfterFlags);
}

// The record is left unchanged. The device may hold a partial write if a later step fails.
bool PYRTransmit(TRegisterIO& io, IReporter& reporter, const TPYRParameters& p) {
    if (!WriteSteps(io, reporter, p, kBeforeFlags)) return false;
    if (!io.Write16(kPYRRegFlags, PYRPackFlags(p))) {
        reporter.ReportError(32);
        return false;
    }
    return WriteSteps(io, reporter, p, kAfterFlags);
}

// Variants 1–4, 6–8 and 11 share the 250..900 range. A null result tells the caller to leave the
// lists as they are.
const TPYRRange* PYRRangeForVariant(int variant) {
    switch (variant) {
    case 1: case 2: case 3: case 4: case 6: case 7: case 8: case 11: return &kPYRAdd250_900;
    case 5: return &kPYRAdd400_1200;
    case 9: return &kPYRAdd100_600;
    case 10: return &kPYRAdd250_600;
    default: return nullptr;
    }
}

QStringList PYRStepTexts(const TPYRRange& range, const QString& prefix, bool fahrenheit, const QLocale& locale) {
    return Texts(range.steps, kPYRStepCount, prefix, fahrenheit, locale);
}

QStringList PYRAbsoluteTexts(const TPYRRange& range, const QString& prefix, bool fahrenheit, const QLocale& locale) {
    return Texts(range.absolute, kPYRAbsoluteCount, prefix, fahrenheit, locale);
}

// There are always 12 scale labels, one per 100 meter units, at 0..1100.
QStringList PYRScaleTexts(const TPYRRange& range, bool fahrenheit, const QLocale& locale) {
    return Texts(range.scale, 12, QString(), fahrenheit, locale);
}

// A taught code on a standard or alarm list shows as no selection (-1), not as entry 11.
int PYRThresholdEntry(int32_t code) { return code == kPYRTaughtCode ? -1 : PYREntryOfCode(code); }

// Clamping to ±1000 keeps 12 - code within int. For example, code 12 gives entry 0, code 2 gives
// entry 10, and code 1 gives 11, one past the last step.
int PYREntryOfCode(int32_t code) {
    // Far-off codes still land on a list end (the list clamps) without overflowing.
    if (code < -1000) code = -1000;
    if (code > 1000) code = 1000;
    return 12 - code;
}

// Inverse of PYREntryOfCode within the list. Entry 10 stores code 2; entry -1 or 11 stores
// nothing.
bool PYRCodeOfEntry(int entry, int32_t* code) {
    if (entry < 0 || entry >= kPYRStepCount) return false;
    *code = 12 - entry;
    return true;
}

// Code 2 gives entry 0 and code 9 gives entry 7. The clamp guards the subtraction, just as in
// PYREntryOfCode.
int PYRAbsoluteEntry(int32_t code) {
    if (code < -1000) code = -1000;
    if (code > 1000) code = 1000;
    return code - 2;
}

bool PYRAbsoluteCodeOfEntry(int entry, int32_t* code) {
    if (entry < 0 || entry >= kPYRAbsoluteCount) return false;
    *code = entry + 2;
    return true;
}

// The choice value is the entry itself. A count of 0 rejects every entry.
bool PYRChoiceOfEntry(int entry, int count, int32_t* value) {
    if (entry < 0 || entry >= count) return false;
    *value = entry;
    return true;
}

// For example, -5 shows as mode 0, and 4 (function check) shows as mode 3.
int PYRModeOfValue(int32_t value) { return value < 0 ? 0 : value > 3 ? 3 : int(value); }

const TPYRModeView& PYRModeView(int mode) { return kModes[PYRModeOfValue(mode)]; }

// Any source other than 0..2, including -1, returns known = false with every control left enabled.
TPYRAlarmEnabling PYRAlarmEnabling(int source) {
    TPYRAlarmEnabling e;
    switch (source) {
    case 0:  // contamination
    case 2:  // both
        e.known = true;
        e.teachQ1 = false;
        e.teachQ2 = true;
        break;
    // Here the alarm list is disabled entirely, so the limit on its entries does not apply.
    case 1:  // internal temperature: Q2 has no temperature threshold
        e.known = true;
        e.teachQ1 = true;
        e.teachQ2 = false;
        e.alarmList = false;
        e.limitAlarmList = false;
        break;
    default: break;
    }
    return e;
}

// Entry 0 is the hottest step, so entries below Q1's entry lie above its threshold. For example,
// Q1 on entry 4 allows alarm entries 0..3.
bool PYRAlarmEntryEnabled(int i, int q1Entry) { return q1Entry >= 0 && i < q1Entry; }

// For example, 0x0532 has high byte 5 and low byte 50, giving (5 - 1) * 100 + 50 = 450.
int PYRBarPosition(uint16_t reg10) { return (int(reg10 >> 8) - 1) * 100 + int(reg10 & 0xFF); }

// Entry 0 sits at the top, 1100. Entry 3 gives 800, and -1 gives 1200, above the meter.
int PYRMarkerPosition(int entry) { return kPYRMeterMax - 100 * entry; }

// Markers not set stay invisible, so mode 3 and any mode above 2 show no markers.
std::array<TPYRMarker, 4> PYRMarkers(int32_t mode, int32_t alarmFunktion, bool antivalent,
                                     const TPYRThresholdEntries& e) {
    std::array<TPYRMarker, 4> m;
    auto set = [&m](int i, int entry, const char* caption, uint32_t color, bool setColor) {
        m[i].Visible = true;
        m[i].Position = PYRMarkerPosition(entry);
        m[i].Caption = QString::fromLatin1(caption);
        m[i].SetColor = setColor;
        m[i].Color = color;
    };
    // With coupling, Q2 follows Q1's threshold, so a single marker carries both names.
    if (mode == 0 || mode == 1) {
        if (antivalent) {
            set(0, e.q1On, "Q1/Q2", kPYRRed, false);
        } else {
            set(0, e.q1On, "Q1", kPYRRed, false);
            // With the internal temperature as alarm source Q2 has no threshold.
            if (!(mode == 1 && alarmFunktion == 1)) set(1, e.q2On, "Q2", kPYRPurple, true);
        }
    } else if (mode == 2) {
        set(0, e.offQ1On, "Q1.ON", kPYRRed, false);
        set(1, e.offQ1Off, "Q1.OFF", kPYRRed, true);
        // In offset mode coupling hides Q2's two markers, leaving only Q1's pair.
        if (!antivalent) {
            set(2, e.offQ2On, "Q2.ON", kPYRPurple, true);
            set(3, e.offQ2Off, "Q2.OFF", kPYRPurple, true);
        }
    }
    return m;
}

// The alarm texts 25 and 26 appear only in alarm mode, and only when the selected source covers
// that alarm; the other bits are listed in every mode.
QList<int> PYRStatusTexts(uint16_t status, int32_t mode, int32_t alarmFunktion) {
    QList<int> r;
    if (status & kPYRStatusShortCircuit) r << 5;
    if (status & kPYRStatusTeachQ1Failed) r << 6;
    if (status & kPYRStatusTeachQ2Failed) r << 20;
    if (mode == 1) {
        if ((status & kPYRStatusOverTemperature) && (alarmFunktion == 1 || alarmFunktion == 2)) r << 25;
        if ((status & kPYRStatusContamination) && (alarmFunktion == 0 || alarmFunktion == 2)) r << 26;
    }
    return r;
}

bool PYRTeachFailed(uint16_t status) {
    return (status & (kPYRStatusTeachQ1Failed | kPYRStatusTeachQ2Failed)) != 0;
}

// Status is read only after the position has answered. A failed first read leaves both flags
// false.
TPYRLive PYRReadLive(TRegisterIO& io) {
    TPYRLive live;
    int32_t v = 0;
    if (!io.Read16(kPYRRegPosition, &v)) return live;
    live.havePosition = true;
    live.position = PYRBarPosition(uint16_t(v));
    if (!io.Read16(kPYRRegStatus, &v)) return live;
    live.haveStatus = true;
    live.status = uint16_t(v);
    return live;
}

// One error 32 covers either missing register.
TPYRLive PYRReadLive(TRegisterIO& io, IReporter& reporter) {
    const TPYRLive live = PYRReadLive(io);
    if (!live.havePosition || !live.haveStatus) reporter.ReportError(32);
    return live;
}

// Any output other than 1 addresses Q2's block. Short-circuit evaluation stops at the first
// failing request, so the teach is never started without its level written first.
bool PYRTeachStart(TRegisterIO& io, IReporter& reporter, int output, int32_t level, int32_t* learned) {
    const uint16_t base = output == 1 ? kPYRRegTeachQ1 : kPYRRegTeachQ2;
    if (!io.Write16(uint16_t(base + 4), level) || !io.Write16(base, level) || !io.Read16(uint16_t(base + 1), learned)) {
        reporter.ReportError(32);
        return false;
    }
    return true;
}

// learned is the code PYRTeachStart read. A taught result (code 1) is not copied to Q2's switch-on
// register.
bool PYRTeachFinish(TRegisterIO& io, IReporter& reporter, int output, int32_t learned, bool copyToQ2,
                    uint16_t* status) {
    int32_t v = 0;
    // The copy is written before the status read; if the write fails, the status is not read.
    if ((output == 1 && copyToQ2 && learned != kPYRTaughtCode && !io.Write16(511, learned)) ||
        !io.Read16(kPYRRegStatus, &v)) {
        reporter.ReportError(32);
        return false;
    }
    *status = uint16_t(v);
    return true;
}

namespace {
// The table fixes both the key names and the order in which they are written to the family's file
// section.
const TFileKey<P> kFileKeys[] = {
    FileInt("Betriebsmodus", &P::Betriebsmodus, 0),
    FileBool("Antivalent", &P::Antivalent, true),
    FileBool("KON", &P::KON, false),
    FileBool("TeachIn", &P::TeachIn, false),
    FileInt("EinSchaltFlanke", &P::EinSchaltFlanke, 0),
    FileInt("AusSchaltFlanke", &P::AusSchaltFlanke, 0),
    FileInt("MaxHintergrundTemp", &P::MaxHintergrundTemp, 0),
    FileInt("AlarmFunktion", &P::AlarmFunktion, 0),
    FileInt("Q1Ausgang", &P::Q1Ausgang, 0),
    FileInt("Q1EinSchaltpunkt", &P::Q1EinSchaltpunkt, 0),
    FileInt("Q1AusSchaltpunkt", &P::Q1AusSchaltpunkt, 0),
    FileInt("Q1TeachLevel", &P::Q1TeachLevel, 0),
    FileInt("Q1WarteZeit", &P::Q1WarteZeit, 0),
    FileInt("Q2Ausgang", &P::Q2Ausgang, 0),
    FileInt("Q2EinSchaltpunkt", &P::Q2EinSchaltpunkt, 0),
    FileInt("Q2AusSchaltpunkt", &P::Q2AusSchaltpunkt, 0),
    FileInt("Q2TeachLevel", &P::Q2TeachLevel, 0),
    FileInt("Q2WarteZeit", &P::Q2WarteZeit, 0),
};
}  // namespace

// Built afresh from the static table on each call.
TFileKeyTable<TPYRParameters> PYRFileKeys() { return FileKeyTable(kFileKeys); }

// The number in each entry groups it by page. Captions are static and built on first call, so the
// returned reference stays valid.
const std::vector<TKeyCaption>& PYRKeyCaptions() {
    static const std::vector<TKeyCaption> kCaptions = {
    {"Betriebsmodus", 13, "Betriebsart", "Operation mode", ""},
    {"KON", 13, "Funktions-Eingang: Kontrolle", "Function input: control", ""},
    {"TeachIn", 13, "Funktions-Eingang: Teach-In", "Function input: teach-in", ""},
    {"Q1Ausgang", 13, "Ausgang Q1", "Output Q1", ""},
    {"Q2Ausgang", 13, "Ausgang Q2", "Output Q2", ""},
    {"Antivalent", 13, "Antivalent", "Antivalent", ""},
    {"Q1EinSchaltpunkt", 7, "Q1 Einschalttemperatur", "Q1 switch-on temperature", ""},
    {"Q1TeachLevel", 7, "Q1 Teach Level", "Q1 teach level", ""},
    {"Q2EinSchaltpunkt", 7, "Q2 Einschalttemperatur", "Q2 switch-on temperature", ""},
    {"Q2TeachLevel", 7, "Q2 Teach Level", "Q2 teach level", ""},
    {"AlarmFunktion", 17, "Alarm bei...", "Alarm at...", ""},
    {"Q1AusSchaltpunkt", 8, "Q1 Ausschalttemperatur", "Q1 switch-off temperature", ""},
    {"Q1WarteZeit", 8, "Q1 Abschaltverzögerung", "Q1 switch-off delay", "ms"},
    {"Q2AusSchaltpunkt", 8, "Q2 Ausschalttemperatur", "Q2 switch-off temperature", ""},
    {"Q2WarteZeit", 8, "Q2 Abschaltverzögerung", "Q2 switch-off delay", "ms"},
    {"EinSchaltFlanke", 9, "Temperaturanstieg (1 schnell ... 100 langsam)", "Temperature rise (1 fast ... 100 slow)", ""},
    {"AusSchaltFlanke", 9, "Temperaturabfall (1 schnell ... 100 langsam)", "Temperature fall (1 fast ... 100 slow)", ""},
    {"MaxHintergrundTemp", 9, "Absolute Ausschalttemperatur", "Absolute cut-off temperature", ""},
    };
    return kCaptions;
}
