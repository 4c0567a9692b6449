#pragma once
// Device models: the register map, identification, commands and live values of one
// simulated sensor. No protocol here (that is RtuSlave) and no clock of its own: every
// call that depends on time is given the time in milliseconds, so tests can drive it.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tsim {

enum class Family { OPT, COIL, PYR, SPOT };

const char* FamilyName(Family family);  // "opt", "coil", "pyr", "spot"
bool ParseFamily(const std::string& text, Family* family);
// The code a model of the family reports unless told otherwise.
uint16_t DefaultProductCode(Family family);
// The family rule of the program: 0x0100 OPT, 0x0101 SPOT, high byte 4 COIL, 5 PYR.
bool FamilyOfCode(uint16_t code, Family* family);

struct DeviceConfig {
    Family family = Family::OPT;
    uint16_t productCode = 0;  // 0: DefaultProductCode(family)
    uint8_t address = 1;
    uint16_t serialNumber = 0;  // 0: derived from the product code
    int restartMs = 2000;       // OPT: silent this long after a restart or factory default
    int bootLoaderMs = 5000;    // silent this long after the boot loader command
};

// Modbus exception codes the models answer with.
enum : uint8_t {
    kExIllegalFunction = 1,
    kExIllegalAddress = 2,
    kExIllegalValue = 3,
    kExDeviceFailure = 4,
};

// What a write asks the slave to do once its answer is out.
struct WriteEffect {
    int silenceMs = 0;    // stop answering for this long (restart, boot loader)
    int newAddress = -1;  // listen on this address from now on
};

class DeviceModel {
public:
    virtual ~DeviceModel() = default;
    DeviceModel(const DeviceModel&) = delete;
    DeviceModel& operator=(const DeviceModel&) = delete;

    Family family() const { return config_.family; }
    uint16_t productCode() const { return code_; }
    const DeviceConfig& config() const { return config_; }

    // Modbus data model. Return 0 or an exception code; nothing changes on an exception.
    uint8_t readRegisters(uint16_t start, uint16_t count, int64_t nowMs, std::vector<uint16_t>* out);
    uint8_t writeRegisters(uint16_t start, const std::vector<uint16_t>& values, int64_t nowMs,
                           WriteEffect* effect);

    // Identification objects (read device id): ids in ascending order, texts in Latin-1.
    const std::map<uint8_t, std::string>& identification() const { return ident_; }
    // Replaces one object's text (a device may send anything there).
    void setIdentification(uint8_t id, const std::string& text) { ident_[id] = text; }

    // Direct access for tests and the command line, without side effects.
    bool hasRegister(uint16_t reg) const { return regs_.count(reg) != 0; }
    bool isLive(uint16_t reg) const;
    bool isWritable(uint16_t reg) const;
    uint16_t storedValue(uint16_t reg) const;  // the parameter as stored (0 if unknown)
    uint16_t defaultValue(uint16_t reg) const;
    void setStoredValue(uint16_t reg, uint16_t value);
    int32_t stored32(uint16_t highReg) const;  // two registers, high word first
    std::vector<uint16_t> registerNumbers() const;
    // Every register whose stored value is a parameter (not live, not a command).
    std::vector<uint16_t> parameterRegisters() const;
    // Live value as a read at nowMs would return it.
    uint16_t liveValue(uint16_t reg, int64_t nowMs);
    void restoreDefaults();

    // The measured quantity: OPT distance in 0.1 mm, COIL position in 0.01 %, PYR temperature
    // in degrees C, SPOT distance in mm. Follows a slow curve unless pinned.
    void pinProcessValue(double value);
    void releaseProcessValue();
    double processValue(int64_t nowMs) const;
    // Device status on demand: OPT status code (register 131); PYR and SPOT status bits ORed
    // into their status word (registers 540, 128).
    void setStatusCode(uint16_t code) { statusCode_ = code; }
    void setStatusBits(uint16_t bits) { statusBits_ = bits; }
    // SPOT: the whole status word as given instead of the computed one; -1 computes again.
    void overrideStatusWord(int word) { statusWord_ = word; }
    int statusWordOverride() const { return statusWord_; }
    uint16_t statusCode() const { return statusCode_; }
    uint16_t statusBits() const { return statusBits_; }
    // Internal temperature in whole degrees C as the device sees it (before any offset it
    // reports); follows a slow drift unless pinned.
    void pinInternalTemperature(int celsius);

    // State of the commands, for tests.
    bool measuring() const { return measuring_; }
    int measuringCommand() const { return measureCommand_; }  // 118, 119, 120 or 0
    int bootLoaderCount() const { return bootLoaderCount_; }
    int factoryDefaultCount() const { return factoryDefaultCount_; }
    int restartCount() const { return restartCount_; }

protected:
    explicit DeviceModel(const DeviceConfig& config);

    enum Access : uint8_t { kRead = 1, kWrite = 2, kReadWrite = 3 };
    enum Kind : uint8_t { kParameter, kLive, kCommand };
    struct Reg {
        uint16_t value = 0;
        uint16_t def = 0;
        uint8_t access = kReadWrite;
        Kind kind = kParameter;
    };
    void param(uint16_t reg, uint16_t def);
    void param32(uint16_t highReg, int32_t def);
    void live(uint16_t reg);
    void command(uint16_t reg, uint8_t access = kWrite);
    void setIdent(uint8_t id, const std::string& text) { ident_[id] = text; }
    uint16_t value(uint16_t reg) const { return storedValue(reg); }
    int32_t value32(uint16_t highReg) const { return stored32(highReg); }
    void setValue32(uint16_t highReg, int32_t v);

    // Family hooks.
    // A read of a live register, after the state was advanced to nowMs. The base answers
    // the internal temperatures (registers 4 to 6).
    virtual uint16_t readLive(uint16_t reg, int64_t nowMs);
    // Refuse a write before anything is stored (0 = fine).
    virtual uint8_t checkWrite(uint16_t reg, uint16_t value) { (void)reg; (void)value; return 0; }
    // A write was stored; act on it (commands).
    virtual void afterWrite(uint16_t reg, uint16_t value, int64_t nowMs, WriteEffect* effect);
    // One 10 ms step of the device's inner state (outputs with hysteresis and delays).
    virtual void step(int64_t tMs) { (void)tMs; }
    // The slow curve of the measured quantity, t in seconds since the device started.
    virtual double curve(double tSec) const = 0;
    // Silence after a factory default (OPT restarts, the others do not).
    virtual int factoryDefaultSilenceMs() const { return 0; }

    // Brings the stepped state up to nowMs.
    void advance(int64_t nowMs);
    double elapsedSec(int64_t tMs) const { return static_cast<double>(tMs - originMs_) / 1000.0; }
    int internalTemperature(int64_t nowMs) const;
    // Small deterministic jitter in [-amplitude, amplitude], steady for 100 ms at a time.
    static int jitter(int64_t tMs, int amplitude);
    // The measured quantity with jitter on the curve; a pinned value comes back exactly.
    double sample(int64_t tMs, int jitterAmplitude) const;

    DeviceConfig config_;
    uint16_t code_;
    std::map<uint16_t, Reg> regs_;
    std::map<uint8_t, std::string> ident_;
    bool measuring_ = false;
    int measureCommand_ = 0;
    int bootLoaderCount_ = 0;
    int factoryDefaultCount_ = 0;
    int restartCount_ = 0;

private:
    bool started_ = false;
    int64_t originMs_ = 0;
    int64_t steppedMs_ = 0;
    bool pinned_ = false;
    double pinnedValue_ = 0;
    bool tempPinned_ = false;
    int pinnedTemp_ = 0;
    int maxTemp_ = -1000;
    int minTemp_ = 1000;
    uint16_t statusCode_ = 0;
    uint16_t statusBits_ = 0;
    int statusWord_ = -1;
    bool bootArmed_ = false;
};

std::unique_ptr<DeviceModel> CreateDeviceModel(const DeviceConfig& config);

// PYR measuring ranges, by model variant (low byte of the product code).
struct PyrRange {
    const char* name;       // "250...900 °C" in Latin-1
    int steps[11];          // temperature of switch-point codes 12 down to 2
    int absolute[8];        // absolute switch-off temperatures, codes 2 to 9
    int scale[12];          // bar scale labels 0 to 11 (position 100 * k)
};
const PyrRange& PyrRangeForVariant(int variant);

}  // namespace tsim
