// The four family models. Register maps and defaults follow the program's parameter
// records and parameter-file defaults; what the program does not fix (how a teach or the
// range limitation works inside the device) is modelled plainly and deterministically.

#include "sim_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tsim {

namespace {

constexpr double kPi = 3.14159265358979323846;

std::string Format(const char* fmt, unsigned value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, value);
    return buf;
}

int32_t Clamp32(double v, double lo, double hi)
{
    return static_cast<int32_t>(std::lround(std::min(hi, std::max(lo, v))));
}

// An output that switches off only after its delay has run out.
struct DelayedOutput {
    bool active = false;
    int64_t offSince = -1;

    void update(bool want, int64_t tMs, int delayMs)
    {
        if (want) {
            active = true;
            offSince = -1;
        } else if (active) {
            if (offSince < 0)
                offSince = tMs;
            if (tMs - offSince >= delayMs) {
                active = false;
                offSince = -1;
            }
        }
    }
};

// Contact state as the status words report it: a normally open contact is closed while its
// output is active, a normally closed one while it is not.
bool ContactClosed(bool active, bool normallyOpen)
{
    return normallyOpen ? active : !active;
}

// --- OPT: laser distance -------------------------------------------------------------------

class OptModel : public DeviceModel {
public:
    explicit OptModel(const DeviceConfig& c) : DeviceModel(c)
    {
        live(10);
        live(11);
        param(112, 1);   // Mittelwert
        param(113, 0);   // MessFrequenz
        param(115, 0);   // ErrorMode
        command(118);    // start: external trigger
        command(119);    // start: continuous measurement
        command(120);    // start: continuous tracking
        command(121);    // restart
        live(122);       // quality
        param(123, 0);   // TriggerZeit
        param(124, 0);   // TriggerFlanke
        param(125, 256);
        live(126);       // analogue output
        param(127, 4);   // Autostart
        live(128);       // outputs
        command(129);    // stop
        live(131);       // status code
        const int32_t starts[3] = {9900, 10500, 11100};
        for (int n = 0; n < 3; ++n) {
            const uint16_t base = static_cast<uint16_t>(210 + 10 * n);
            param32(base, starts[n]);                      // QnSchwelle
            param32(static_cast<uint16_t>(base + 2), 1200);  // QnBereich
            param32(static_cast<uint16_t>(base + 4), 200);   // QnHysterese
            param(static_cast<uint16_t>(base + 6), 1);       // QnAusgang
            param(static_cast<uint16_t>(base + 7), 0);
        }
        param32(240, 0);      // Analog_4mA
        param32(242, 12000);  // Analog_20mA
        param(244, 256);

        setIdent(1, "100100");
        setIdent(4, "OPT-L 1500");
        setIdent(128, "100...1500 mm");
    }

protected:
    double curve(double t) const override
    {
        return 11000.0 + 2600.0 * std::sin(2 * kPi * t / 24.0) + 300.0 * std::sin(2 * kPi * t / 7.3);
    }

    int factoryDefaultSilenceMs() const override { return config_.restartMs; }

    bool running() const
    {
        const uint16_t mode = value(127);
        return measuring_ || mode == 5 || mode == 6;
    }

    void step(int64_t t) override
    {
        if (!running() && haveSample_)
            return;  // the last measurement stays until the next one
        haveSample_ = true;
        distance_ = static_cast<int32_t>(std::lround(sample(t, 3)));
        quality_ = static_cast<uint16_t>(Clamp32(62.0 + 45.0 * std::sin(2 * kPi * elapsedSec(t) / 47.0) + jitter(t, 2), 0, 255));
        for (int n = 0; n < 3; ++n) {
            const uint16_t base = static_cast<uint16_t>(210 + 10 * n);
            const int64_t s = value32(base);
            const int64_t b = value32(static_cast<uint16_t>(base + 2));
            const int64_t h = value32(static_cast<uint16_t>(base + 4));
            const int64_t d = distance_;
            // On between the switching points, off once outside the outer window.
            if (active_[n])
                active_[n] = d >= s && d <= s + b;
            else
                active_[n] = d >= s + h / 2 && d <= s + b - h / 2;
        }
    }

    uint16_t readLive(uint16_t reg, int64_t nowMs) override
    {
        switch (reg) {
        case 4:
        case 5:
        case 6:
            // This family reports its temperatures 10 degrees high.
            return static_cast<uint16_t>(DeviceModel::readLive(reg, nowMs) + 10);
        case 10: return static_cast<uint16_t>(static_cast<uint32_t>(distance_) >> 16);
        case 11: return static_cast<uint16_t>(static_cast<uint32_t>(distance_) & 0xFFFF);
        case 122: return quality_;
        case 126: return analogCounts();
        case 128: return outputBits();
        case 131: return statusCode();
        default: return DeviceModel::readLive(reg, nowMs);
        }
    }

    void afterWrite(uint16_t reg, uint16_t v, int64_t nowMs, WriteEffect* effect) override
    {
        switch (reg) {
        case 118:
        case 119:
        case 120:
            measuring_ = true;
            measureCommand_ = reg;
            break;
        case 129:
            measuring_ = false;
            measureCommand_ = 0;
            break;
        case 121:
            ++restartCount_;
            measuring_ = false;
            measureCommand_ = 0;
            effect->silenceMs = std::max(effect->silenceMs, config_.restartMs);
            break;
        case 7:
            DeviceModel::afterWrite(reg, v, nowMs, effect);
            if (v == 0xAA55) {
                measuring_ = false;
                measureCommand_ = 0;
            }
            break;
        default:
            DeviceModel::afterWrite(reg, v, nowMs, effect);
        }
    }

private:
    // Error mode while the device reports a fault: 0 keeps the outputs, 1 drives them
    // active (analogue 3 mA), 2 inactive (analogue 21 mA).
    int faultMode() const { return statusCode() != 0 ? value(115) : 0; }

    uint16_t outputBits() const
    {
        uint16_t bits = 0;
        for (int n = 0; n < 3; ++n) {
            bool active = active_[n];
            if (faultMode() == 1)
                active = true;
            else if (faultMode() == 2)
                active = false;
            const bool no = value(static_cast<uint16_t>(216 + 10 * n)) != 0;
            if (ContactClosed(active, no))
                bits |= static_cast<uint16_t>(1u << n);
        }
        return bits;
    }

    uint16_t analogCounts() const
    {
        double mA;
        if (faultMode() == 1) {
            mA = 3.0;
        } else if (faultMode() == 2) {
            mA = 21.0;
        } else {
            const double lo = value32(240);
            const double hi = value32(242);
            mA = hi == lo ? 4.0 : 4.0 + 16.0 * (distance_ - lo) / (hi - lo);
            mA = std::min(20.5, std::max(3.8, mA));
        }
        return static_cast<uint16_t>(std::lround(mA * 3770.0 / 21.0));
    }

    bool haveSample_ = false;
    int32_t distance_ = 0;
    uint16_t quality_ = 0;
    bool active_[3] = {false, false, false};
};

// --- COIL: inductive distance -------------------------------------------------------------

class CoilModel : public DeviceModel {
public:
    explicit CoilModel(const DeviceConfig& c) : DeviceModel(c)
    {
        live(11);         // position
        live(12);         // output, 10000 = full scale
        param(23, 1);     // Dauermessung
        param(24, 0);     // UserLinActive
        param(25, voltage() ? 0 : 1);  // OutputRange; a voltage output has one range only
        param(27, 0);     // FRCActive
        param(28, 1);     // FRCValue
        for (uint16_t k = 0; k <= 10; ++k)
            param(static_cast<uint16_t>(400 + k), 0);  // Lin0 ... Lin100
        command(411);     // range limitation

        setIdent(1, Format("1004%02X", code_ & 0xFF));
        setIdent(4, voltage() ? "COIL-U 8" : "COIL-I 8");
        setIdent(128, "0...8 mm");
    }

protected:
    // The target swings over the whole range and briefly past its upper end, so the output
    // reaches full scale (or the fault value of the range test) now and then.
    double curve(double t) const override
    {
        return 5200.0 + 4800.0 * std::sin(2 * kPi * t / 18.0) + 300.0 * std::sin(2 * kPi * t / 5.3);
    }

    uint16_t position(int64_t nowMs) const
    {
        return static_cast<uint16_t>(Clamp32(sample(nowMs, 4), 0, 65535));
    }

    uint16_t readLive(uint16_t reg, int64_t nowMs) override
    {
        if (reg == 11)
            return position(nowMs);
        if (reg == 12)
            return static_cast<uint16_t>(static_cast<int16_t>(output(position(nowMs))));
        return DeviceModel::readLive(reg, nowMs);
    }

    uint8_t checkWrite(uint16_t reg, uint16_t v) override
    {
        if (reg == 411 && v != 0 && v != 100)
            return kExIllegalValue;
        return 0;
    }

    void afterWrite(uint16_t reg, uint16_t v, int64_t nowMs, WriteEffect* effect) override
    {
        if (reg != 411) {
            DeviceModel::afterWrite(reg, v, nowMs, effect);
            return;
        }
        // The current position becomes the chosen end; the points between are spread evenly.
        const uint16_t pos = position(nowMs);
        setStoredValue(v == 100 ? 410 : 400, pos);
        const int lo = value(400);
        const int hi = value(410);
        for (int k = 1; k < 10; ++k)
            setStoredValue(static_cast<uint16_t>(400 + k), static_cast<uint16_t>(lo + (hi - lo) * k / 10));
    }

private:
    bool voltage() const { return (code_ & 0xFF) == 1; }

    // Output in 0.01 % of full scale; beyond the range -100 or 10500 when the range test is on.
    int output(int pos) const
    {
        double out = pos;
        bool under = pos < 0;
        bool over = pos > 10000;
        if (value(24) != 0) {
            int lin[11];
            bool rising = true;
            for (int k = 0; k <= 10; ++k) {
                lin[k] = value(static_cast<uint16_t>(400 + k));
                if (k > 0 && lin[k] <= lin[k - 1])
                    rising = false;
            }
            if (rising) {
                under = pos < lin[0];
                over = pos > lin[10];
                out = under ? 0 : over ? 10000 : 0;
                for (int k = 0; k < 10 && !under && !over; ++k) {
                    if (pos <= lin[k + 1]) {
                        out = 1000.0 * k + 1000.0 * (pos - lin[k]) / (lin[k + 1] - lin[k]);
                        break;
                    }
                }
            }
        }
        // A voltage output has only the upper fault value (10.5 V).
        if ((under || over) && value(27) != 0)
            return value(28) == 1 || voltage() ? 10500 : -100;
        return Clamp32(out, 0, 10000);
    }
};

// --- PYR: hot-metal detector --------------------------------------------------------------

const PyrRange kRange250_900 = {
    "250...900 \xB0""C",
    {900, 800, 700, 600, 550, 500, 450, 400, 350, 300, 250},
    {250, 300, 350, 400, 450, 500, 550, 600},
    {200, 250, 300, 350, 400, 450, 500, 550, 600, 700, 800, 900}};
const PyrRange kRange400_1200 = {
    "400...1200 \xB0""C",
    {1000, 900, 800, 750, 700, 650, 600, 550, 500, 450, 400},
    {400, 450, 500, 550, 600, 650, 700, 750},
    {350, 400, 450, 500, 550, 600, 650, 700, 750, 800, 900, 1000}};
const PyrRange kRange100_600 = {
    "100...600 \xB0""C",
    {600, 550, 500, 450, 400, 350, 300, 250, 200, 150, 100},
    {250, 300, 350, 400, 450, 500, 550, 600},
    {50, 100, 150, 200, 250, 300, 350, 400, 450, 500, 550, 600}};
const PyrRange kRange250_600 = {
    "250...600 \xB0""C",
    {600, 550, 500, 450, 400, 375, 350, 325, 300, 275, 250},
    {250, 275, 300, 325, 350, 375, 400, 450},
    {225, 250, 275, 300, 325, 350, 375, 400, 450, 500, 550, 600}};

constexpr uint16_t kTeachQ1Failed = 1u << 4;
constexpr uint16_t kTeachQ2Failed = 1u << 8;
constexpr uint16_t kOverTemperature = 1u << 9;
constexpr uint16_t kContamination = 1u << 10;
constexpr double kPyrHysteresis = 10.0;  // degrees below the switch-on point before Q drops

class PyrModel : public DeviceModel {
public:
    explicit PyrModel(const DeviceConfig& c) : DeviceModel(c), range_(&PyrRangeForVariant(code_ & 0xFF))
    {
        learned_[0] = learned_[1] = range_->steps[10];
        live(10);             // bar position
        param(22, 1);         // bit 0 Antivalent (on), bit 1 KON, bit 2 TeachIn
        param(23, 0);         // Betriebsmodus; 4 = function check
        command(500);         // Teach Q1
        param(501, 7);        // Q1EinSchaltpunkt (switch-point code)
        param(502, 5);        // Q1AusSchaltpunkt
        param(503, 0);        // Q1Ausgang
        param(504, 1);        // Q1TeachLevel
        command(510);         // Teach Q2
        param(511, 7);
        param(512, 5);
        param(513, 1);        // Q2 the opposite contact of Q1, as Antivalent has it
        param(514, 1);
        param(521, 50);       // EinSchaltFlanke
        param(522, 50);       // AusSchaltFlanke
        param(523, 2);        // MaxHintergrundTemp
        param(531, 2500);     // Q1WarteZeit, ms
        param(532, 2500);     // Q2WarteZeit
        param(536, 0);        // AlarmFunktion
        live(540);            // status word

        setIdent(1, Format("1005%02X", code_ & 0xFF));
        setIdent(4, Format("PYR-%02u", code_ & 0xFF));
        setIdent(128, range_->name);
    }

protected:
    // Sweeps the bar from below the scale to above it, so every threshold is crossed.
    double curve(double t) const override
    {
        const double p = 560.0 + 580.0 * std::sin(2 * kPi * t / 40.0);
        return temperatureAt(p);
    }

    uint16_t readLive(uint16_t reg, int64_t nowMs) override
    {
        if (reg == 10) {
            const double p = positionOf(sample(nowMs, 1));
            // Below the scale the high byte is 0 (positions -100..-1), above it 12.
            const int pos = std::min(1199, std::max(-100, static_cast<int>(std::lround(p))));
            const int interval = pos < 0 ? 0 : pos / 100 + 1;
            return static_cast<uint16_t>((interval << 8) | (pos - 100 * (interval - 1)));
        }
        if (reg == 540)
            return statusWord();
        return DeviceModel::readLive(reg, nowMs);
    }

    // Values beyond what a register can mean are refused (a list without a selection must
    // never reach the device as -1 or code 13); 0 stays accepted, as after a factory reset.
    uint8_t checkWrite(uint16_t reg, uint16_t v) override
    {
        switch (reg) {
        case 22: return v > 7 ? kExIllegalValue : 0;
        case 23: return v > 4 ? kExIllegalValue : 0;
        case 501: case 502: case 511: case 512: return v > 12 ? kExIllegalValue : 0;
        case 503: case 513: return v > 1 ? kExIllegalValue : 0;
        case 500: case 504: case 510: case 514: case 536: return v > 2 ? kExIllegalValue : 0;
        case 521: case 522: return v > 100 ? kExIllegalValue : 0;
        case 523: return v > 9 ? kExIllegalValue : 0;
        case 531: case 532: return v > 60000 ? kExIllegalValue : 0;
        default: return 0;
        }
    }

    void afterWrite(uint16_t reg, uint16_t v, int64_t nowMs, WriteEffect* effect) override
    {
        switch (reg) {
        case 500: teach(0, v, nowMs); break;
        case 510: teach(1, v, nowMs); break;
        case 7:
            DeviceModel::afterWrite(reg, v, nowMs, effect);
            if (v == 0xAA55) {
                failBits_ = 0;
                learned_[0] = learned_[1] = range_->steps[10];
            }
            break;
        default: DeviceModel::afterWrite(reg, v, nowMs, effect);
        }
    }

    void step(int64_t t) override
    {
        const double temp = processValue(t);
        const int mode = value(23);
        const bool antivalent = value(22) & 1;
        if (mode == 4) {
            out_[0].active = out_[1].active = true;
            lastTemp_ = temp;
            return;
        }
        bool want[2];
        for (int q = 0; q < 2; ++q) {
            const uint16_t base = q == 0 ? 500 : 510;
            const double on = temperatureOfCode(value(static_cast<uint16_t>(base + 1)), q);
            const double off = temperatureOfCode(value(static_cast<uint16_t>(base + 2)), q);
            switch (mode) {
            case 2:  // offset mode: on above the switch-on point, off below the switch-off point
                want[q] = out_[q].active ? temp >= off : temp >= on;
                break;
            case 3: {  // edge detection: a rising edge above the absolute temperature
                const int idx = std::min(7, std::max(0, static_cast<int>(value(523)) - 2));
                const double abs = range_->absolute[idx];
                want[q] = out_[q].active ? temp >= abs : temp >= abs && temp > lastTemp_;
                break;
            }
            default:
                want[q] = out_[q].active ? temp >= on - kPyrHysteresis : temp >= on;
            }
        }
        if (mode == 1) {
            const int source = value(536);
            const uint16_t bits = statusBits();
            want[1] = ((source == 0 || source == 2) && (bits & kContamination)) ||
                      ((source == 1 || source == 2) && (bits & kOverTemperature));
        }
        out_[0].update(want[0], t, value(531));
        if (antivalent && mode != 1) {
            // Q2 switches with Q1's thresholds; the antivalence is in its contact type, which
            // the pages set opposite to Q1's (a normally open Q2 beside a normally closed Q1).
            out_[1].active = out_[0].active;
            out_[1].offSince = -1;
        } else {
            out_[1].update(want[1], t, value(532));
        }
        lastTemp_ = temp;
    }

private:
    double temperatureOfCode(int code, int q) const
    {
        if (code == 1)
            return learned_[q];
        if (code < 2)
            code = 2;
        if (code > 12)
            code = 12;
        return range_->steps[12 - code];
    }

    // Bar position (100 per scale interval) to temperature and back, linear inside each
    // interval and continued with the outer intervals beyond the ends.
    double temperatureAt(double p) const
    {
        const int* s = range_->scale;
        int k = static_cast<int>(std::floor(p / 100.0));
        k = std::min(10, std::max(0, k));
        return s[k] + (s[k + 1] - s[k]) * (p - 100.0 * k) / 100.0;
    }

    double positionOf(double temp) const
    {
        const int* s = range_->scale;
        int k = 0;
        while (k < 10 && temp > s[k + 1])
            ++k;
        return 100.0 * k + 100.0 * (temp - s[k]) / (s[k + 1] - s[k]);
    }

    void teach(int q, uint16_t level, int64_t nowMs)
    {
        const uint16_t failBit = q == 0 ? kTeachQ1Failed : kTeachQ2Failed;
        failBits_ &= static_cast<uint16_t>(~failBit);
        static const double margins[3] = {10.0, 25.0, 50.0};
        const double learned = processValue(nowMs) - margins[std::min<int>(level, 2)];
        if (learned < range_->steps[10]) {
            failBits_ |= failBit;  // nothing hot enough in view
            return;
        }
        // Close to a step: the step's code; otherwise the free value (code 1).
        int best = -1;
        double bestDiff = 1e9;
        for (int code = 2; code <= 12; ++code) {
            const double diff = std::fabs(range_->steps[12 - code] - learned);
            if (diff < bestDiff) {
                bestDiff = diff;
                best = code;
            }
        }
        const uint16_t reg = q == 0 ? 501 : 511;
        if (bestDiff <= 10.0) {
            setStoredValue(reg, static_cast<uint16_t>(best));
        } else {
            setStoredValue(reg, 1);
            learned_[q] = learned;
        }
    }

    uint16_t statusWord() const
    {
        uint16_t w = failBits_ | statusBits();
        const bool check = value(23) == 4;
        if (check || ContactClosed(out_[0].active, value(503) != 0))
            w |= 1;
        if (check || ContactClosed(out_[1].active, value(513) != 0))
            w |= 2;
        return w;
    }

    const PyrRange* range_;
    DelayedOutput out_[2];
    double lastTemp_ = 0;
    double learned_[2] = {0, 0};
    uint16_t failBits_ = 0;
};

// --- SPOT: infrared distance --------------------------------------------------------------

constexpr uint16_t kNoObject = 1u << 3;

class SpotModel : public DeviceModel {
public:
    explicit SpotModel(const DeviceConfig& c) : DeviceModel(c)
    {
        live(10);
        live(11);
        param(22, 2);         // QA_KByte
        command(121);         // restart
        live(122);            // quality
        live(128);            // status word
        param(140, 512);      // AccumulationExpo: 17.6 Hz with oversampling 8
        param(141, 8);        // OverSampling
        param(142, 4);        // BaseSampleCount
        param(143, 10);       // LEDPower
        command(144);         // teach
        param(145, 1);        // LEDPowerMode
        param(146, 1);        // LEDChangeDelay
        param(147, 1);        // Smoothing (signed)
        param32(250, 100);    // Q1_On
        param32(252, 200);    // Q1_Off
        param(254, 10);       // Q1_Hyst
        param(255, 0);        // Q1_NONC
        param32(256, 100);    // Q2_On
        param32(258, 200);    // Q2_Off
        param(260, 10);       // Q2_Hyst
        param(261, 1);        // Q2_NONC
        param32(262, 100);    // QA_Low
        param32(264, 200);    // QA_High
        param32(266, 0);      // QO_Offset

        setIdent(1, "100101");
        setIdent(4, "SPOT-IR 400");
        setIdent(128, "30...400 mm");
    }

protected:
    double curve(double t) const override
    {
        return 180.0 + 120.0 * std::sin(2 * kPi * t / 20.0) + 15.0 * std::sin(2 * kPi * t / 6.1);
    }

    // A pinned distance is presented as it is, also beyond the measuring range; "no object"
    // is a status bit given on demand (status bits or a whole status word).
    int32_t raw(int64_t t) const { return static_cast<int32_t>(std::lround(sample(t, 1))); }
    bool noObject() const
    {
        const int word = statusWordOverride();
        return ((word >= 0 ? static_cast<uint16_t>(word) : statusBits()) & kNoObject) != 0;
    }
    int32_t distance(int64_t t) const { return raw(t) + value32(266); }

    void step(int64_t t) override
    {
        const bool none = noObject();
        const int64_t d = distance(t);
        for (int q = 0; q < 2; ++q) {
            const uint16_t base = static_cast<uint16_t>(250 + 6 * q);
            const int64_t on = value32(base);
            const int64_t off = value32(static_cast<uint16_t>(base + 2));
            const int64_t h = value(static_cast<uint16_t>(base + 4));
            const int64_t lo = std::min(on, off);
            const int64_t hi = std::max(on, off);
            if (none)
                active_[q] = false;
            else if (active_[q])
                active_[q] = d >= lo - h && d <= hi + h;
            else
                active_[q] = d >= lo && d <= hi;
        }
    }

    uint16_t readLive(uint16_t reg, int64_t nowMs) override
    {
        switch (reg) {
        case 10: return static_cast<uint16_t>(static_cast<uint32_t>(distance(nowMs)) >> 16);
        case 11: return static_cast<uint16_t>(static_cast<uint32_t>(distance(nowMs)) & 0xFFFF);
        case 122:
            if (noObject())
                return 0;
            return static_cast<uint16_t>(Clamp32(190.0 + 50.0 * std::sin(2 * kPi * elapsedSec(nowMs) / 33.0) + jitter(nowMs, 4), 0, 255));
        case 128: {
            if (statusWordOverride() >= 0)
                return static_cast<uint16_t>(statusWordOverride());
            uint16_t w = statusBits();
            for (int q = 0; q < 2; ++q) {
                if (ContactClosed(active_[q], value(static_cast<uint16_t>(255 + 6 * q)) != 0))
                    w |= static_cast<uint16_t>(1u << q);
            }
            return w;
        }
        default: return DeviceModel::readLive(reg, nowMs);
        }
    }

    uint8_t checkWrite(uint16_t reg, uint16_t v) override
    {
        if (reg == 144 && (v == 0 || v > 64 || (v & (v - 1)) != 0))
            return kExIllegalValue;
        return 0;
    }

    void afterWrite(uint16_t reg, uint16_t v, int64_t nowMs, WriteEffect* effect) override
    {
        if (reg == 121) {
            ++restartCount_;
            effect->silenceMs = std::max(effect->silenceMs, config_.restartMs);
            return;
        }
        if (reg != 144) {
            DeviceModel::afterWrite(reg, v, nowMs, effect);
            return;
        }
        // Each command learns the current distance into its result registers; the offset
        // teach makes the current object the zero point.
        switch (v) {
        case 1: setValue32(250, distance(nowMs)); break;
        case 2: setValue32(252, distance(nowMs)); break;
        case 4: setValue32(256, distance(nowMs)); break;
        case 8: setValue32(258, distance(nowMs)); break;
        case 16: setValue32(262, distance(nowMs)); break;
        case 32: setValue32(264, distance(nowMs)); break;
        case 64: setValue32(266, -raw(nowMs)); break;
        default: break;
        }
    }

private:
    bool active_[2] = {false, false};
};

}  // namespace

const PyrRange& PyrRangeForVariant(int variant)
{
    switch (variant) {
    case 5: return kRange400_1200;
    case 9: return kRange100_600;
    case 10: return kRange250_600;
    default: return kRange250_900;  // 1 to 4, 6 to 8, 11, and anything unknown
    }
}

std::unique_ptr<DeviceModel> CreateDeviceModel(const DeviceConfig& config)
{
    switch (config.family) {
    case Family::OPT: return std::make_unique<OptModel>(config);
    case Family::COIL: return std::make_unique<CoilModel>(config);
    case Family::PYR: return std::make_unique<PyrModel>(config);
    case Family::SPOT: return std::make_unique<SpotModel>(config);
    }
    return nullptr;
}

}  // namespace tsim
