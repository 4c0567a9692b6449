/*
 * Implements the shared base of the simulated sensor models: family names and product-code rules,
 * a register map keyed by number with an access mask and kind per register, and checked Modbus
 * reads and writes. Reads and writes validate the whole range before touching any state, so an
 * exception leaves the model as it was. Each time-dependent call passes nowMs to advance, which
 * starts the clock on first use, runs the family's step hook in 10 ms increments and tracks the
 * minimum and maximum internal temperature. Families plug in through readLive, checkWrite,
 * afterWrite, step, curve and factoryDefaultSilenceMs.
 */
#include "sim_model.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace tsim {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Granularity of the stepped state: advance calls step once for every whole 10 ms that has passed.
constexpr int kStepMs = 10;
// Longest stretch of history the stepped state catches up on after a long idle time.
constexpr int64_t kMaxCatchUpMs = 60000;

}  // namespace

const char* FamilyName(Family family)
{
    switch (family) {
    case Family::OPT: return "opt";
    case Family::COIL: return "coil";
    case Family::PYR: return "pyr";
    case Family::SPOT: return "spot";
    }
    // Reached only for a value outside the enumerators, such as a cast integer.
    return "?";
}

bool ParseFamily(const std::string& text, Family* family)
{
    // Lower-cases the input so "OPT" and "Opt" both match; on no match *family is left untouched.
    std::string t;
    for (char c : text)
        t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (Family f : {Family::OPT, Family::COIL, Family::PYR, Family::SPOT}) {
        if (t == FamilyName(f)) {
            *family = f;
            return true;
        }
    }
    return false;
}

uint16_t DefaultProductCode(Family family)
{
    switch (family) {
    case Family::OPT: return 0x0100;
    case Family::SPOT: return 0x0101;
    case Family::COIL: return 0x0403;
    case Family::PYR: return 0x0501;
    }
    return 0;
}

bool FamilyOfCode(uint16_t code, Family* family)
{
    // The two exact codes are tested before the high-byte rules; 0x0403 >> 8 is 4, giving COIL,
    // while 0x0200 matches nothing and returns false.
    if (code == 0x0100)
        *family = Family::OPT;
    else if (code == 0x0101)
        *family = Family::SPOT;
    else if ((code >> 8) == 4)
        *family = Family::COIL;
    else if ((code >> 8) == 5)
        *family = Family::PYR;
    else
        return false;
    return true;
}

DeviceModel::DeviceModel(const DeviceConfig& config)
    : config_(config), code_(config.productCode ? config.productCode : DefaultProductCode(config.family))
{
    // Identification registers shared by all families.
    param(0, 2);
    regs_[0].access = kRead;
    param(1, 14);
    regs_[1].access = kRead;
    // With no serial configured, code 0x0403 gives 20000 + 0x403 = 21027.
    param(2, config.serialNumber ? config.serialNumber : static_cast<uint16_t>(20000 + (code_ & 0x0FFF)));
    regs_[2].access = kRead;
    command(3, kReadWrite);  // slave address; reads give the current one
    // Registers 4 to 6 are answered by readLive: current, maximum and minimum internal
    // temperature.
    live(4);
    live(5);
    live(6);
    // Register 7 takes the factory-default key; registers 21 and 5614 are the boot loader command
    // and its key (see afterWrite).
    command(7);
    param(8, code_);
    regs_[8].access = kRead;
    param(9, 20);
    regs_[9].access = kRead;
    command(21);
    command(5614);

    setIdent(0, "Tessaro");
    setIdent(2, "2.14");
}

void DeviceModel::param(uint16_t reg, uint16_t def)
{
    // Starts at its default as a read-write parameter and replaces any earlier entry for the
    // number; callers narrow access afterwards.
    Reg r;
    r.value = def;
    r.def = def;
    r.access = kReadWrite;
    r.kind = kParameter;
    regs_[reg] = r;
}

void DeviceModel::param32(uint16_t highReg, int32_t def)
{
    // High word first: -2 becomes 0xFFFFFFFE, stored as 0xFFFF then 0xFFFE.
    const uint32_t u = static_cast<uint32_t>(def);
    param(highReg, static_cast<uint16_t>(u >> 16));
    param(static_cast<uint16_t>(highReg + 1), static_cast<uint16_t>(u & 0xFFFF));
}

void DeviceModel::live(uint16_t reg)
{
    Reg r;
    r.access = kRead;
    r.kind = kLive;
    regs_[reg] = r;
}

void DeviceModel::command(uint16_t reg, uint8_t access)
{
    Reg r;
    // Commands read as 0 (register 3 as the address); writing them is what counts.
    r.access = access | kRead;
    r.kind = kCommand;
    regs_[reg] = r;
}

bool DeviceModel::isLive(uint16_t reg) const
{
    auto it = regs_.find(reg);
    return it != regs_.end() && it->second.kind == kLive;
}

bool DeviceModel::isWritable(uint16_t reg) const
{
    auto it = regs_.find(reg);
    return it != regs_.end() && (it->second.access & kWrite);
}

uint16_t DeviceModel::storedValue(uint16_t reg) const
{
    auto it = regs_.find(reg);
    return it == regs_.end() ? 0 : it->second.value;
}

uint16_t DeviceModel::defaultValue(uint16_t reg) const
{
    auto it = regs_.find(reg);
    return it == regs_.end() ? 0 : it->second.def;
}

void DeviceModel::setStoredValue(uint16_t reg, uint16_t value)
{
    auto it = regs_.find(reg);
    // An unknown register is ignored rather than created.
    if (it != regs_.end())
        it->second.value = value;
}

int32_t DeviceModel::stored32(uint16_t highReg) const
{
    const uint32_t u = (static_cast<uint32_t>(storedValue(highReg)) << 16) | storedValue(static_cast<uint16_t>(highReg + 1));
    return static_cast<int32_t>(u);
}

void DeviceModel::setValue32(uint16_t highReg, int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    setStoredValue(highReg, static_cast<uint16_t>(u >> 16));
    setStoredValue(static_cast<uint16_t>(highReg + 1), static_cast<uint16_t>(u & 0xFFFF));
}

std::vector<uint16_t> DeviceModel::registerNumbers() const
{
    std::vector<uint16_t> out;
    for (const auto& r : regs_)
        out.push_back(r.first);
    return out;
}

std::vector<uint16_t> DeviceModel::parameterRegisters() const
{
    std::vector<uint16_t> out;
    for (const auto& r : regs_) {
        // Read-only parameters such as the identification registers are left out.
        if (r.second.kind == kParameter && (r.second.access & kWrite))
            out.push_back(r.first);
    }
    return out;
}

void DeviceModel::restoreDefaults()
{
    for (auto& r : regs_) {
        // Read-only parameters are reset too; live and command registers keep their values.
        if (r.second.kind == kParameter)
            r.second.value = r.second.def;
    }
}

uint16_t DeviceModel::liveValue(uint16_t reg, int64_t nowMs)
{
    // Advancing first makes stepped state and temperature extremes reflect nowMs before the value
    // is taken.
    advance(nowMs);
    auto it = regs_.find(reg);
    if (it == regs_.end())
        return 0;
    if (it->second.kind == kLive)
        return readLive(reg, nowMs);
    if (reg == 3)
        return config_.address;
    return it->second.kind == kCommand ? 0 : it->second.value;
}

uint8_t DeviceModel::readRegisters(uint16_t start, uint16_t count, int64_t nowMs, std::vector<uint16_t>* out)
{
    // 125 is the Modbus limit for one register read.
    if (count < 1 || count > 125)
        return kExIllegalValue;
    // A 32-bit counter keeps the range from wrapping: start 0xFFFF with count 2 reaches 0x10000
    // and fails with an illegal address.
    for (uint32_t r = start; r < static_cast<uint32_t>(start) + count; ++r) {
        auto it = regs_.find(static_cast<uint16_t>(r));
        if (r > 0xFFFF || it == regs_.end() || !(it->second.access & kRead))
            return kExIllegalAddress;
    }
    // The output is cleared only after the whole range passed, so an exception leaves *out as it
    // was.
    out->clear();
    for (uint32_t r = start; r < static_cast<uint32_t>(start) + count; ++r)
        out->push_back(liveValue(static_cast<uint16_t>(r), nowMs));
    return 0;
}

uint8_t DeviceModel::writeRegisters(uint16_t start, const std::vector<uint16_t>& values, int64_t nowMs,
                                    WriteEffect* effect)
{
    // 123 is the Modbus limit for one multiple-register write.
    if (values.empty() || values.size() > 123)
        return kExIllegalValue;
    for (size_t i = 0; i < values.size(); ++i) {
        const uint32_t r = start + static_cast<uint32_t>(i);
        auto it = regs_.find(static_cast<uint16_t>(r));
        if (r > 0xFFFF || it == regs_.end() || !(it->second.access & kWrite))
            return kExIllegalAddress;
    }
    // Value checks, including the family's checkWrite, all finish before any store, so one bad
    // value rejects the whole write.
    for (size_t i = 0; i < values.size(); ++i) {
        const uint16_t reg = static_cast<uint16_t>(start + i);
        if (reg == 3 && (values[i] == 0 || values[i] > 255))
            return kExIllegalValue;  // 0 is the broadcast address
        if (const uint8_t ex = checkWrite(reg, values[i]))
            return ex;
    }
    // Stepping up to nowMs before storing makes the elapsed interval run on the old values.
    advance(nowMs);
    for (size_t i = 0; i < values.size(); ++i) {
        const uint16_t reg = static_cast<uint16_t>(start + i);
        // The entry exists because the first pass found it; command registers are never stored, so
        // they keep reading 0.
        Reg& r = regs_[reg];
        if (r.kind == kParameter)
            r.value = values[i];
        // afterWrite runs per register in order; since any other write clears bootArmed_
        // afterwards, the boot loader fires only when a write of 5614 to register 5614 is followed
        // directly by a write of 2 to register 21.
        afterWrite(reg, values[i], nowMs, effect);
        // The boot loader needs its key immediately before the command.
        if (reg != 5614)
            bootArmed_ = false;
    }
    return 0;
}

void DeviceModel::afterWrite(uint16_t reg, uint16_t value, int64_t nowMs, WriteEffect* effect)
{
    (void)nowMs;
    switch (reg) {
    case 3:
        config_.address = static_cast<uint8_t>(value);
        // The slave switches to the new address once the answer is out.
        effect->newAddress = value & 0xFF;
        break;
    case 7:
        // Only the key 0xAA55 restores defaults; the maximum keeps the longer silence when several
        // effects combine.
        if (value == 0xAA55) {
            restoreDefaults();
            ++factoryDefaultCount_;
            effect->silenceMs = std::max(effect->silenceMs, factoryDefaultSilenceMs());
        }
        break;
    case 5614:
        // A wrong key disarms rather than leaving an earlier arming in place.
        bootArmed_ = value == 5614;
        break;
    case 21:
        if (value == 2 && bootArmed_) {
            ++bootLoaderCount_;
            effect->silenceMs = std::max(effect->silenceMs, config_.bootLoaderMs);
        }
        break;
    default:
        break;
    }
}

uint16_t DeviceModel::readLive(uint16_t reg, int64_t nowMs)
{
    switch (reg) {
    // The int16 cast keeps negative temperatures in two's complement: -5 reads as 0xFFFB.
    case 4: return static_cast<uint16_t>(static_cast<int16_t>(internalTemperature(nowMs)));
    case 5: return static_cast<uint16_t>(static_cast<int16_t>(maxTemp_));
    case 6: return static_cast<uint16_t>(static_cast<int16_t>(minTemp_));
    default: return 0;
    }
}

void DeviceModel::pinProcessValue(double value)
{
    pinned_ = true;
    pinnedValue_ = value;
}

void DeviceModel::releaseProcessValue()
{
    pinned_ = false;
}

double DeviceModel::processValue(int64_t nowMs) const
{
    if (pinned_)
        return pinnedValue_;
    // Before the first advance the curve is taken at t = 0.
    return curve(started_ ? elapsedSec(nowMs) : 0.0);
}

double DeviceModel::sample(int64_t tMs, int jitterAmplitude) const
{
    // A pinned value bypasses jitter and comes back exactly.
    return pinned_ ? pinnedValue_ : processValue(tMs) + jitter(tMs, jitterAmplitude);
}

void DeviceModel::pinInternalTemperature(int celsius)
{
    tempPinned_ = true;
    pinnedTemp_ = celsius;
    // Pinning widens the recorded extremes at once, without waiting for a read.
    maxTemp_ = std::max(maxTemp_, celsius);
    minTemp_ = std::min(minTemp_, celsius);
}

int DeviceModel::internalTemperature(int64_t nowMs) const
{
    if (tempPinned_)
        return pinnedTemp_;
    const double t = started_ ? elapsedSec(nowMs) : 0.0;
    // Warms up over the first minutes, then drifts by a degree.
    const double warm = 6.0 * (1.0 - std::exp(-t / 120.0));
    // At t = 120 s, warm = 6 * (1 - e^-1) ≈ 3.79 and sin(0.8 pi) ≈ 0.59, so 27 + 3.79 + 0.59
    // rounds to 31; at t = 0 it is 27.
    return static_cast<int>(std::lround(27.0 + warm + std::sin(2 * kPi * t / 300.0)));
}

int DeviceModel::jitter(int64_t tMs, int amplitude)
{
    if (amplitude <= 0)
        return 0;
    // Hashing tMs / 100 keeps the result fixed within each 100 ms bucket.
    uint32_t x = static_cast<uint32_t>(tMs / 100) * 2654435761u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    // The remainder lies in 0 to 2 * amplitude; amplitude 3 gives a modulus of 7 and results from
    // -3 to 3.
    return static_cast<int>(x % static_cast<uint32_t>(2 * amplitude + 1)) - amplitude;
}

void DeviceModel::advance(int64_t nowMs)
{
    // The first call fixes the time origin and runs one step at nowMs itself.
    if (!started_) {
        started_ = true;
        originMs_ = nowMs;
        steppedMs_ = nowMs;
        const int t = internalTemperature(nowMs);
        maxTemp_ = std::max(maxTemp_, t);
        minTemp_ = std::min(minTemp_, t);
        step(nowMs);
        return;
    }
    // A time equal to or earlier than the last step does nothing.
    if (nowMs <= steppedMs_)
        return;
    // After a long idle only the last 60 s are replayed, at most 6000 steps.
    if (nowMs - steppedMs_ > kMaxCatchUpMs)
        steppedMs_ = nowMs - kMaxCatchUpMs;
    // A remainder under 10 ms is carried: from 1000 to 1025 steps run at 1010 and 1020, leaving
    // steppedMs_ at 1020.
    while (steppedMs_ + kStepMs <= nowMs) {
        steppedMs_ += kStepMs;
        step(steppedMs_);
    }
    const int t = internalTemperature(nowMs);
    maxTemp_ = std::max(maxTemp_, t);
    minTemp_ = std::min(minTemp_, t);
}

}  // namespace tsim
