/*
 * Moves the infrared distance sensor's parameter record between the program and the device through
 * register-step tables that ReadSteps and WriteSteps run in order. It also checks a whole record
 * against the page ranges and converts between rate slider position, accumulation and measurement
 * rate. It maps LED power percentages to list entries, runs the teach commands, and reads the live
 * registers and turns them into texts. Live reads depend on the status word: bit 5 adds the
 * temperature read, and a clear bit 3 adds the distance and quality reads. SPOTUnansweredReads
 * counts the misses afterwards from the Have flags that SPOTReadLive set.
 */
#include "families/spot/spot_params.h"

#include "store/report.h"
#include "families/param_steps.h"

#include <algorithm>
#include <cstdlib>

namespace {

using P = TSPOTParameters;
using S = TParamStep<P>;
// W32 marks a field spread over two registers and S16 one read as signed 16 bits; steps without a
// width use the table's default.
constexpr TStepWidth W32 = TStepWidth::Block32;
constexpr TStepWidth Signed = TStepWidth::S16;

// Register 140 comes first; the oversampling is not read but set once it has answered.
const S kReceiveFirst[] = {StepField(&P::AccumulationExpo, 140)};
// Read only after kReceiveFirst succeeded; QA_KByte at register 22 comes last although its
// register is the lowest.
const S kReceiveRest[] = {
    StepField(&P::BaseSampleCount, 142), StepField(&P::Smoothing, 147, Signed),
    StepField(&P::LEDPower, 143),        StepField(&P::LEDPowerMode, 145),
    StepField(&P::LEDChangeDelay, 146),  StepField(&P::Q1_On, 250, W32),
    StepField(&P::Q1_Off, 252, W32),     StepField(&P::Q1_Hyst, 254),
    StepField(&P::Q1_NONC, 255),         StepField(&P::Q2_On, 256, W32),
    StepField(&P::Q2_Off, 258, W32),     StepField(&P::Q2_Hyst, 260),
    StepField(&P::Q2_NONC, 261),         StepField(&P::QA_Low, 262, W32),
    StepField(&P::QA_High, 264, W32),    StepField(&P::QO_Offset, 266, W32),
    StepField(&P::QA_KByte, 22),
};

// Index order is the order of the page's power list; SPOTLEDPowerIndex sends everything not among
// the first five entries to entry 5.
const int32_t kLEDPowers[kSPOTLEDPowerCount] = {10, 20, 35, 55, 75, 100};

}  // namespace

// A failed read of register 140 returns before OverSampling is touched, so a dead device leaves
// that field as it was.
bool SPOTReceive(TRegisterIO& io, IReporter& reporter, TSPOTParameters& p) {
    if (!ReadSteps(io, reporter, p, kReceiveFirst)) return false;
    p.OverSampling = spot::kOverSampling;
    return ReadSteps(io, reporter, p, kReceiveRest);
}

// Keeps the offset's high 16 bits as unsigned: 70000 (0x11170) gives 1, and -1 (0xFFFFFFFF) gives
// 0xFFFF.
uint16_t SPOTTransmitKey5614(const TSPOTParameters& p) { return uint16_t(uint32_t(p.QO_Offset) >> 16); }

bool SPOTTransmit(TRegisterIO& io, IReporter& reporter, const TSPOTParameters& p) {
    // The table is built per transmit because the write of register 5614 stages a value
    // taken from the record.
    const S steps[] = {
        StepField(&P::AccumulationExpo, 140),
        StepField(&P::OverSampling, 141),
        StepField(&P::BaseSampleCount, 142),
        StepField(&P::Smoothing, 147, Signed),
        StepField(&P::LEDPower, 143),
        StepField(&P::LEDPowerMode, 145),
        StepField(&P::LEDChangeDelay, 146),
        StepField(&P::Q1_On, 250, W32),
        StepField(&P::Q1_Off, 252, W32),
        StepField(&P::Q1_Hyst, 254),
        StepField(&P::Q1_NONC, 255),
        StepField(&P::Q2_On, 256, W32),
        StepField(&P::Q2_Off, 258, W32),
        StepField(&P::Q2_Hyst, 260),
        StepField(&P::Q2_NONC, 261),
        StepField(&P::QO_Offset, 266, W32),
        StepFixed<P>(5614, SPOTTransmitKey5614(p)).Optional(),
        StepField(&P::QA_KByte, 22),
        StepField(&P::QA_Low, 262, W32),
        StepField(&P::QA_High, 264, W32),
    };
    return WriteSteps(io, reporter, p, steps);
}

// --- Measurement rate ---------------------------------------------------------------------

void SPOTCheckRecord(IReporter& reporter, TSPOTParameters& p, const QString& hystCaption,
                     const QString& delayCaption) {
    // The value goes through its text form so CheckEdit treats it like a page entry; the returned,
    // possibly clamped value overwrites the field.
    const auto check = [&reporter](const QString& info, int32_t* v, int32_t lo, int32_t hi) {
        *v = CheckEdit(reporter, info, QString::number(*v), lo, hi);
    };
    // A value without a slider position is replaced by the nearest of 4096..64, for example 3000
    // becomes 2048. On a tie the lower position wins because only a strictly smaller distance
    // moves best, so 3072 becomes 4096. The differences use 64 bits so an extreme value cannot
    // overflow.
    if (SPOTPositionOfAccumulation(p.AccumulationExpo) < 0) {
        reporter.ReportError(34, QStringLiteral("AccumulationExpo"));
        int best = 0;
        for (int i = 1; i < spot::kRatePositions; ++i)
            if (std::llabs(int64_t(SPOTAccumulationOfPosition(i)) - p.AccumulationExpo) <
                std::llabs(int64_t(SPOTAccumulationOfPosition(best)) - p.AccumulationExpo))
                best = i;
        p.AccumulationExpo = SPOTAccumulationOfPosition(best);
    }
    p.OverSampling = spot::kOverSampling;
    CheckChoice(reporter, "BaseSampleCount", &p.BaseSampleCount, spot::kBaseSampleMin, spot::kBaseSampleMax);
    CheckChoice(reporter, "Smoothing", &p.Smoothing, spot::kSmoothingMin, spot::kSmoothingMax);
    // The round trip changes exactly the values not in the list, since any unknown power maps to
    // entry 5: 50 becomes 100, and 100 stays 100.
    if (SPOTLEDPowerOfIndex(SPOTLEDPowerIndex(p.LEDPower)) != p.LEDPower) {
        reporter.ReportError(34, QStringLiteral("LEDPower"));
        p.LEDPower = SPOTLEDPowerOfIndex(SPOTLEDPowerIndex(p.LEDPower));
    }
    // The order of the checks is the order of the reports, so the delay is reported before the LED
    // mode and the outputs.
    check(delayCaption, &p.LEDChangeDelay, 0, spot::kDelayMax);
    CheckChoice(reporter, "LEDPowerMode", &p.LEDPowerMode, 0, 1);
    // Each row points into p, so Q1 and Q2 share one loop and every check writes straight back
    // into the record.
    const struct {
        const char* name;
        const char* contactKey;
        int32_t *on, *off, *hyst, *contact;
    } rows[] = {{"Q1", "Q1_NONC", &p.Q1_On, &p.Q1_Off, &p.Q1_Hyst, &p.Q1_NONC},
                {"Q2", "Q2_NONC", &p.Q2_On, &p.Q2_Off, &p.Q2_Hyst, &p.Q2_NONC}};
    for (const auto& r : rows) {
        const QString name = QString::fromLatin1(r.name);
        check(name + QStringLiteral(" ON"), r.on, spot::kDistanceMin, spot::kDistanceMax);
        check(name + QStringLiteral(" OFF"), r.off, spot::kDistanceMin, spot::kDistanceMax);
        check(name + QLatin1Char(' ') + hystCaption, r.hyst, 0, spot::kHystMax);
        CheckChoice(reporter, r.contactKey, r.contact, 0, 1);
    }
    // Only bit 1 counts: 3 becomes 2 and 1 becomes 0.
    p.QA_KByte = (p.QA_KByte & 2) ? 2 : 0;
    check(QStringLiteral("QA 20 mA"), &p.QA_High, spot::kDistanceMin, spot::kDistanceMax);
    check(QStringLiteral("QA 4 mA"), &p.QA_Low, spot::kDistanceMin, spot::kDistanceMax);
    check(QStringLiteral("Offset"), &p.QO_Offset, spot::kOffsetMin, spot::kOffsetMax);
}

// Out-of-range positions are clamped first, so -3 gives 4096, 6 gives 64 and 9 gives 64 too.
int32_t SPOTAccumulationOfPosition(int position) {
    return 4096 >> std::clamp(position, 0, spot::kRatePositions - 1);
}

// Only the exact values 4096, 2048, ..., 64 match; 3000 or 0 give -1.
int SPOTPositionOfAccumulation(int32_t accumulation) {
    for (int p = 0; p < spot::kRatePositions; ++p)
        if (SPOTAccumulationOfPosition(p) == accumulation) return p;
    return -1;
}

// A null caption means no list entry is selected. A caption of " 16 " trims to 16, while "0", "-4"
// or "x" give 1.
int32_t SPOTOverSamplingOfCaption(const QString* caption) {
    if (!caption) return spot::kOverSampling;
    bool ok = false;
    const int v = caption->trimmed().toInt(&ok);
    return ok && v > 0 ? v : 1;
}

// Worked values: accumulation 4096 with oversampling 8 gives 72131/4096/8 ≈ 2.2 Hz, and 64 with 8
// gives ≈ 140.9 Hz.
double SPOTRate(int32_t accumulation, int32_t overSampling) {
    return 72131.0 / double(std::max(accumulation, 1)) / double(std::max(overSampling, 1));
}

QString SPOTRateText(double rate, const QLocale& locale) {
    return locale.toString(rate, 'f', 1) + QStringLiteral(" Hz");
}

// Uses the unrounded rate, so the frame time need not equal 1000 divided by the rate shown by
// SPOTRateText.
QString SPOTFrameText(double rate, const QLocale& locale) {
    return QStringLiteral("x ") + locale.toString(1000.0 / rate, 'f', 3) + QStringLiteral(" ms");
}

// --- LED power ----------------------------------------------------------------------------

int32_t SPOTLEDPowerOfIndex(int index) {
    // An index outside 0..5 gives 0 instead of reading past the table.
    return index >= 0 && index < kSPOTLEDPowerCount ? kLEDPowers[index] : 0;
}

int SPOTLEDPowerIndex(int32_t power) {
    // The loop stops before the last entry, so 100 and every unknown power both reach entry 5
    // through the final return.
    for (int i = 0; i < kSPOTLEDPowerCount - 1; ++i)
        if (kLEDPowers[i] == power) return i;
    return kSPOTLEDPowerCount - 1;
}

// --- Teach --------------------------------------------------------------------------------

const std::vector<TSPOTTeach>& SPOTTeachTable() {
    // Built on the first call and never changed, so pointers handed out by SPOTTeachOfButton stay
    // valid. Commands are the single bits 1..64 in table order, and the page is the one the button
    // sits on.
    static const std::vector<TSPOTTeach> table = {
        {"Button40", 14, "Teach ON", 1, 250, &P::Q1_On, "Edit4", "Teach Q1 ON"},
        {"Button41", 14, "Teach OFF", 2, 252, &P::Q1_Off, "Edit5", "Teach Q1 OFF"},
        {"Button42", 14, "Teach ON", 4, 256, &P::Q2_On, "Edit22", "Teach Q2 ON"},
        {"Button43", 14, "Teach OFF", 8, 258, &P::Q2_Off, "Edit23", "Teach Q2 OFF"},
        {"Button45", 16, "Teach 4 mA", 16, 262, &P::QA_Low, "Edit43", "Teach 4 mA"},
        {"Button44", 16, "Teach 20 mA", 32, 264, &P::QA_High, "Edit39", "Teach 20 mA"},
        {"Button47", 13, "Teach Offset", 64, 266, &P::QO_Offset, "Edit42", "Teach Offset"},
    };
    return table;
}

const TSPOTTeach* SPOTTeachOfButton(const QString& button) {
    for (const TSPOTTeach& t : SPOTTeachTable())
        if (button == QLatin1String(t.button)) return &t;
    return nullptr;
}

bool SPOTTeach(TRegisterIO& io, IReporter& reporter, TSPOTParameters& p, const TSPOTTeach& teach) {
    int32_t v = 0;
    // The read is skipped when the command write fails; either failure gives a single error 32
    // with the entry's detail.
    if (!io.Write16(spot::kRegTeach, teach.command) || !io.Read32Block(teach.reg, &v)) {
        reporter.ReportError(32, QString::fromUtf8(teach.detail));
        return false;
    }
    // The member pointer selects the field named by the entry, for example Button41 stores into
    // Q1_Off.
    p.*teach.field = v;
    return true;
}

// --- Live values --------------------------------------------------------------------------

TSPOTLive SPOTReadLive(TRegisterIO& io) {
    TSPOTLive live;
    int32_t v = 0;
    // Without the status word every Have flag stays false, and SPOTUnansweredReads counts that as
    // 1.
    if (!io.Read16(spot::kRegStatus, &v)) return live;
    live.HaveStatus = true;
    live.Status = uint16_t(v);
    if (live.OverTemperature()) live.HaveTemperature = io.Read16Signed(spot::kRegTemperature, &live.Temperature);
    if (!live.NoObject()) {
        live.HaveDistance = io.Read32Block(spot::kRegDistance, &live.Distance);
        live.HaveQuality = io.Read16(spot::kRegQuality, &live.Quality);
    }
    return live;
}

// Example: status 0x0028 (no object, over temperature) with the temperature unanswered gives 1,
// because bit 3 means distance and quality were never asked for.
int SPOTUnansweredReads(const TSPOTLive& live) {
    if (!live.HaveStatus) return 1;
    int n = 0;
    if (live.OverTemperature() && !live.HaveTemperature) ++n;
    if (!live.NoObject() && !live.HaveDistance) ++n;
    if (!live.NoObject() && !live.HaveQuality) ++n;
    return n;
}

bool SPOTReadLive(TRegisterIO& io, IReporter& reporter, TSPOTLive* live) {
    *live = SPOTReadLive(io);
    // The errors are reported after all reads have run, one error 32 for each missing answer.
    for (int n = SPOTUnansweredReads(*live); n > 0; --n) reporter.ReportError(32);
    return live->HaveStatus;
}

// A temporary TSPOTLive exists only to reuse its bit tests. Status 0x0030 gives {5, 25}. The
// measuring entry and the no-object entry never appear together, because measuring needs bit 3
// clear.
std::vector<int> SPOTStatusTexts(uint16_t status) {
    TSPOTLive l;
    l.Status = status;
    std::vector<int> r;
    if (l.Measuring()) r.push_back(spot::kTextMeasuring);
    if (l.NoObject()) r.push_back(spot::kTextNoObject);
    if (l.ShortCircuit()) r.push_back(spot::kTextShortCircuit);
    if (l.OverTemperature()) r.push_back(spot::kTextOverTemperature);
    return r;
}

QString SPOTDistanceText(const TSPOTLive& live) {
    // No object is checked first, so a distance left over from an earlier read is never shown.
    if (live.NoObject()) return QStringLiteral("> 40000 mm");
    if (!live.HaveDistance) return QStringLiteral("N.A.");
    return QString::number(live.Distance) + QStringLiteral(" mm");
}

// Without an object the chart gets its 40 m ceiling; 1234 mm becomes 1.234.
bool SPOTChartValue(const TSPOTLive& live, double* metres) {
    if (live.NoObject()) {
        *metres = 40.0;
        return true;
    }
    if (!live.HaveDistance) return false;
    *metres = live.Distance / 1000.0;
    return true;
}

// --- Parameter files ----------------------------------------------------------------------

namespace {
const TFileKey<P> kFileKeys[] = {
    FileInt("AccumulationExpo", &P::AccumulationExpo, 0),
    FileForced("OverSampling", &P::OverSampling, spot::kOverSampling),
    FileInt("BaseSampleCount", &P::BaseSampleCount, 4),
    FileInt("Smoothing", &P::Smoothing, 1),
    FileForced("LEDChangeDelay", &P::LEDChangeDelay, 1),
    FileInt("LEDPowerMode", &P::LEDPowerMode, 1),
    FileInt("LEDPower", &P::LEDPower, 10),
    FileInt("Q1_On", &P::Q1_On, 100),
    FileInt("Q1_Off", &P::Q1_Off, 200),
    FileInt("Q1_Hyst", &P::Q1_Hyst, 10),
    FileInt("Q1_NONC", &P::Q1_NONC, 0),
    FileInt("Q2_On", &P::Q2_On, 100),
    FileInt("Q2_Off", &P::Q2_Off, 200),
    FileInt("Q2_Hyst", &P::Q2_Hyst, 10),
    FileInt("Q2_NONC", &P::Q2_NONC, 1),
    FileInt("QA_KByte", &P::QA_KByte, 2),
    FileInt("QA_High", &P::QA_High, 200),
    FileInt("QA_Low", &P::QA_Low, 100),
    FileInt("QO_Offset", &P::QO_Offset, 0),
};
}  // namespace

TFileKeyTable<TSPOTParameters> SPOTFileKeys() { return FileKeyTable(kFileKeys); }

const std::vector<TKeyCaption>& SPOTKeyCaptions() {
    // Each entry holds the key, its page, the German caption, the English caption and the unit,
    // which is empty for keys without a unit.
    static const std::vector<TKeyCaption> kCaptions = {
    {"AccumulationExpo", 13, "Messrate (Akkumulation)", "Measurement rate (accumulation)", ""},
    {"BaseSampleCount", 13, "Base Sample Count", "Base sample count", ""},
    {"Smoothing", 13, "Smoothing", "Smoothing", ""},
    {"OverSampling", 13, "Oversampling", "Oversampling", ""},
    {"LEDPowerMode", 13, "LED Automatik", "LED automatic", ""},
    {"LEDPower", 13, "LED-Power", "LED power", "%"},
    {"LEDChangeDelay", 13, "LED-Power Change Delay", "LED power change delay", ""},
    {"QA_KByte", 13, "Analog-Ausgang", "Analog output", ""},
    {"QO_Offset", 13, "Offset", "Offset", "mm"},
    {"Q1_On", 10, "Q1 ON", "Q1 ON", "mm"},
    {"Q1_Off", 10, "Q1 OFF", "Q1 OFF", "mm"},
    {"Q1_Hyst", 10, "Q1 Schalthysterese", "Q1 switching hysteresis", "mm"},
    {"Q1_NONC", 10, "Q1 Ausgang", "Q1 output", ""},
    {"Q2_On", 10, "Q2 ON", "Q2 ON", "mm"},
    {"Q2_Off", 10, "Q2 OFF", "Q2 OFF", "mm"},
    {"Q2_Hyst", 10, "Q2 Schalthysterese", "Q2 switching hysteresis", "mm"},
    {"Q2_NONC", 10, "Q2 Ausgang", "Q2 output", ""},
    {"QA_Low", 11, "Distanz für 0/4 mA", "Distance for 0/4 mA", "mm"},
    {"QA_High", 11, "Distanz für 20 mA", "Distance for 20 mA", "mm"},
    };
    return kCaptions;
}
