/*
 * Turns one complete RTU request frame into the reply bytes of the device model, and parses, names
 * and applies fault rules. handleFrame checks the CRC and builds a RequestRecord. It then passes
 * the request through the address filter, the silence window and the fault rules before execute or
 * exceptionPdu builds the PDU. It adds address and CRC, and the chosen fault then alters the bytes
 * or sets the delay, line-error or disconnect flags. Each path ends in logRequest, which feeds a
 * bounded ring and the observer. The public RtuSlave methods here, apart from the constructor,
 * take mutex_, and the private helpers expect it held; FrameAssembler cuts a byte stream into such
 * frames by implied length or by an inter-byte gap.
 */
#include "rtu_slave.h"

#include "sim_crc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tsim {

namespace {

// One row of the fault table: the kind, its name in rule strings, and the param used when a rule
// leaves param at -1.
struct FaultName_ {
    FaultKind kind;
    const char* name;
    int defaultParam;
};

// Shared by FaultName, ParseFaultRule and DefaultParam. The -1 for address means no fixed address,
// so handleFrame derives one from its own.
const FaultName_ kFaultNames[] = {
    {FaultKind::NoReply, "no-reply", 0},
    {FaultKind::LateReply, "late", 1500},
    {FaultKind::BadCrc, "crc", 0},
    {FaultKind::WrongAddress, "address", -1},
    {FaultKind::Exception, "exception", kExDeviceFailure},
    {FaultKind::Truncated, "truncate", 1},
    {FaultKind::Noise, "noise", 3},
    {FaultKind::Silence, "silence", 3000},
    {FaultKind::WrongEcho, "echo", 0},
    {FaultKind::LineError, "line-error", 0},
    {FaultKind::Disconnect, "disconnect", 0},
};

// FaultKind::None is not in the table and gets 0.
int DefaultParam(FaultKind kind)
{
    for (const auto& f : kFaultNames) {
        if (f.kind == kind)
            return f.defaultParam;
    }
    return 0;
}

// Big-endian, the byte order of Modbus register fields, unlike the CRC.
uint16_t Word(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

void PutWord(std::vector<uint8_t>& out, uint16_t w)
{
    out.push_back(static_cast<uint8_t>(w >> 8));
    out.push_back(static_cast<uint8_t>(w & 0xFF));
}

// Base 0 lets strtol accept hex such as "0x1F" and leading-zero octal, so "010" is 8. Trailing
// characters or values beyond ±1e9 fail, which keeps the int cast in range; *out is written only
// on success.
bool ParseInt(const std::string& text, int* out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 0);
    if (*end != '\0' || v < -1000000000L || v > 1000000000L)
        return false;
    *out = static_cast<int>(v);
    return true;
}

// Conformity level: basic, regular and extended objects, with individual access.
constexpr uint8_t kConformity = 0x83;
// Longest PDU of a reply.
constexpr size_t kMaxPdu = 253;

}  // namespace

const char* FaultName(FaultKind kind)
{
    for (const auto& f : kFaultNames) {
        if (f.kind == kind)
            return f.name;
    }
    return "none";
}

// Tokens after the name start at each ':', '@' or '*', and a repeated token overrides the earlier
// one. Example "noise:5@3*all": param 5, request number 3, times 0 (every match). On failure
// *error is set and *rule stays untouched.
bool ParseFaultRule(const std::string& text, FaultRule* rule, std::string* error)
{
    FaultRule r;
    // npos when there are no options, so substr takes the whole text as the name.
    size_t i = text.find_first_of(":@*");
    const std::string name = text.substr(0, i);
    bool known = false;
    for (const auto& f : kFaultNames) {
        if (name == f.name) {
            r.kind = f.kind;
            known = true;
        }
    }
    if (!known) {
        *error = "unknown fault kind \"" + name + "\"";
        return false;
    }
    while (i != std::string::npos) {
        const char sep = text[i];
        const size_t next = text.find_first_of(":@*", i + 1);
        const std::string part = text.substr(i + 1, next == std::string::npos ? std::string::npos : next - i - 1);
        int v = 0;
        if (sep == ':') {
            if (!ParseInt(part, &v) || v < 0) {
                *error = "bad fault parameter \"" + part + "\"";
                return false;
            }
            r.param = v;
        } else if (sep == '@') {
            // An 'r' or 'R' prefix selects a register (0..65535); a bare number is a 1-based
            // request number.
            if (!part.empty() && (part[0] == 'r' || part[0] == 'R')) {
                if (!ParseInt(part.substr(1), &v) || v < 0 || v > 0xFFFF) {
                    *error = "bad register \"" + part + "\"";
                    return false;
                }
                r.reg = v;
            } else {
                if (!ParseInt(part, &v) || v < 1) {
                    *error = "bad request number \"" + part + "\"";
                    return false;
                }
                r.requestNumber = v;
            }
        } else {
            // "all" maps to 0, the FaultRule value for unlimited; an explicit count must be at
            // least 1.
            if (part == "all") {
                r.times = 0;
            } else if (!ParseInt(part, &v) || v < 1) {
                *error = "bad repeat count \"" + part + "\"";
                return false;
            } else {
                r.times = v;
            }
        }
        i = next;
    }
    *rule = r;
    return true;
}

// Example: request 3 at 1200 ms to address 5, function 6, register 8, value 42 gives "#3 1200 ms
// addr 5 fn 6 reg 8 n 1 = 42". Outcomes other than Answered and any fault are appended.
std::string DescribeRequest(const RequestRecord& r)
{
    char buf[160];
    std::string s;
    std::snprintf(buf, sizeof buf, "#%d %lld ms addr %u fn %u", r.number, static_cast<long long>(r.timeMs),
                  r.address, r.function);
    s = buf;
    // Function 43 shows the object instead of a register; its records keep reg at -1.
    if (r.function == 43 && r.objectId >= 0) {
        std::snprintf(buf, sizeof buf, " object %d", r.objectId);
        s += buf;
    } else if (r.reg >= 0) {
        std::snprintf(buf, sizeof buf, " reg %d n %d", r.reg, r.count);
        s += buf;
    }
    if (!r.values.empty()) {
        s += " =";
        for (size_t i = 0; i < r.values.size(); ++i) {
            std::snprintf(buf, sizeof buf, "%s%u", i ? "," : " ", r.values[i]);
            s += buf;
        }
    }
    switch (r.outcome) {
    case Outcome::Answered: break;
    case Outcome::Exception:
        std::snprintf(buf, sizeof buf, " -> exception %u", r.exception);
        s += buf;
        break;
    case Outcome::Dropped: s += " -> no reply"; break;
    case Outcome::Silent: s += " -> silent"; break;
    case Outcome::Broadcast: s += " -> broadcast"; break;
    case Outcome::OtherAddress: s += " -> for another device"; break;
    }
    if (r.fault != FaultKind::None) {
        s += " [fault ";
        s += FaultName(r.fault);
        s += "]";
    }
    return s;
}

// A non-positive baud rate falls back to 19200. Example: 19200 baud with parity and stopBits 0 is
// 22 half bits, and (22000000 + 19200) / 38400 = 573 µs; the added baud rate rounds to the nearest
// microsecond.
int64_t CharTimeUs(int baudRate, int parity, int stopBits)
{
    if (baudRate <= 0)
        baudRate = 19200;
    // In half bits, so that one and a half stop bits count right.
    const int halfBits = 2 * (1 + 8 + (parity ? 1 : 0)) + (stopBits == 1 ? 3 : stopBits == 2 ? 4 : 2);
    return (static_cast<int64_t>(halfBits) * 1000000 + baudRate) / (2 * static_cast<int64_t>(baudRate));
}

// --- RtuSlave ------------------------------------------------------------------------------

RtuSlave::RtuSlave(const DeviceConfig& config) : model_(CreateDeviceModel(config)) {}

// Also resets count_, so request numbers, and the rules keyed on them, count from 1 again.
// Observer and log capacity are kept.
void RtuSlave::reconfigure(const DeviceConfig& config)
{
    std::lock_guard<std::mutex> lock(mutex_);
    model_ = CreateDeviceModel(config);
    faults_.clear();
    log_.clear();
    count_ = 0;
    silentFrom_ = silentUntil_ = 0;
}

uint8_t RtuSlave::address() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return model_->config().address;
}

void RtuSlave::addFault(const FaultRule& rule)
{
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back({rule, 0});
}

void RtuSlave::clearFaults()
{
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
}

void RtuSlave::silence(int64_t fromMs, int ms)
{
    std::lock_guard<std::mutex> lock(mutex_);
    setSilence(fromMs, ms);
}

bool RtuSlave::silentAt(int64_t nowMs) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return silentAtLocked(nowMs);
}

// Caller holds mutex_. Replaces any earlier window rather than extending it.
void RtuSlave::setSilence(int64_t fromMs, int ms)
{
    silentFrom_ = fromMs;
    silentUntil_ = fromMs + ms;
}

// Half-open window: silence(1000, 3000) is silent from 1000 through 3999 ms.
bool RtuSlave::silentAtLocked(int64_t nowMs) const
{
    return nowMs >= silentFrom_ && nowMs < silentUntil_;
}

std::vector<RequestRecord> RtuSlave::requestLog() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::vector<RequestRecord>(log_.begin(), log_.end());
}

size_t RtuSlave::logCapacity() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return logCapacity_;
}

void RtuSlave::setLogCapacity(size_t capacity)
{
    std::lock_guard<std::mutex> lock(mutex_);
    logCapacity_ = capacity;
    while (log_.size() > logCapacity_)
        log_.pop_front();
}

void RtuSlave::clearLog()
{
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
}

int RtuSlave::requestCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

void RtuSlave::setObserver(std::function<void(const RequestRecord&)> observer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    observer_ = std::move(observer);
}

// Caller holds mutex_, and the observer runs while it is held, so the observer must not call
// RtuSlave methods that lock it. Capacity 0 skips the ring but still notifies.
void RtuSlave::logRequest(const RequestRecord& r)
{
    if (logCapacity_ > 0) {
        if (log_.size() >= logCapacity_)
            log_.pop_front();
        log_.push_back(r);
    }
    if (observer_)
        observer_(r);
}

// The first unexhausted rule in insertion order wins, and only its use counter advances. A
// register rule hits when its register lies in the request's range: rule r8 matches a read of 3
// registers from 7 (7..9). Records with reg -1, such as function 43, never match a register rule.
const FaultRule* RtuSlave::matchFault(const RequestRecord& r)
{
    for (auto& a : faults_) {
        if (a.rule.times != 0 && a.used >= a.rule.times)
            continue;
        if (a.rule.requestNumber != 0 && a.rule.requestNumber != r.number)
            continue;
        if (a.rule.reg >= 0 && (r.reg < 0 || a.rule.reg < r.reg || a.rule.reg >= r.reg + std::max(1, r.count)))
            continue;
        ++a.used;
        return &a.rule;
    }
    return nullptr;
}

SlaveReply RtuSlave::handleFrame(const uint8_t* frame, size_t len, int64_t nowMs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    SlaveReply reply;
    // A frame the device cannot read, or one for another device, passes unnoticed.
    if (len < 4 || !CrcMatches(frame, len))
        return reply;
    const uint8_t own = model_->config().address;
    const uint8_t addr = frame[0];

    RequestRecord rec;
    // Numbered before the address check, so frames for other devices also use up request numbers.
    rec.number = ++count_;
    rec.timeMs = nowMs;
    rec.address = addr;
    rec.function = frame[1];
    const uint8_t fn = frame[1];
    // Register fields go into the record only when the frame is long enough; execute validates the
    // length on its own.
    if ((fn == 3 || fn == 4 || fn == 6 || fn == 16) && len >= 8) {
        rec.reg = Word(frame + 2);
        rec.count = fn == 6 ? 1 : Word(frame + 4);
        if (fn == 6)
            rec.values.push_back(Word(frame + 4));
        if (fn == 16) {
            // Takes each word after the byte count up to the CRC. For len 13 (two registers) i is
            // 7 and 9, then stops because 11 + 3 is not below 13.
            for (size_t i = 7; i + 1 + 2 < len; i += 2)
                rec.values.push_back(Word(frame + i));
        }
    } else if (fn == 43 && len == 7 && frame[2] == 14) {
        rec.objectId = frame[4];
    }

    // The log sees the whole bus, as a line monitor would: a frame for another device is
    // recorded but neither executed nor answered.
    if (addr != own && addr != 0) {
        rec.outcome = Outcome::OtherAddress;
        logRequest(rec);
        return reply;
    }

    // Silence is checked before the faults, so a frame inside the window uses up no rule.
    if (silentAtLocked(nowMs)) {
        rec.outcome = Outcome::Silent;
        logRequest(rec);
        return reply;
    }

    FaultRule fault;
    // Broadcasts never trigger or consume a fault rule.
    if (addr != 0) {
        if (const FaultRule* f = matchFault(rec))
            fault = *f;
    }
    rec.fault = fault.kind;
    // -1 takes the kind's default: "late" without a param waits 1500 ms, and "address" keeps -1
    // and derives an address below.
    const int param = fault.param >= 0 ? fault.param : DefaultParam(fault.kind);

    // The triggering request is neither executed nor answered, and later ones stay silent until
    // nowMs + param.
    if (fault.kind == FaultKind::Silence) {
        setSilence(nowMs, param);
        rec.outcome = Outcome::Silent;
        logRequest(rec);
        return reply;
    }
    if (fault.kind == FaultKind::NoReply || fault.kind == FaultKind::Disconnect) {
        reply.disconnect = fault.kind == FaultKind::Disconnect;
        rec.outcome = Outcome::Dropped;
        logRequest(rec);
        return reply;
    }

    WriteEffect effect;
    // An Exception fault refuses with code param without touching the model; otherwise execute
    // runs the request and may report a silence in effect.
    std::vector<uint8_t> pdu = fault.kind == FaultKind::Exception
                                   ? exceptionPdu(fn, static_cast<uint8_t>(param), &rec)
                                   : execute(frame, len, nowMs, &rec, &effect);
    // Applied at once so a broadcast that causes a silence silences the device too. For an
    // answered request it is set again after the delay below.
    if (effect.silenceMs > 0)
        setSilence(nowMs, effect.silenceMs);

    if (addr == 0) {
        rec.outcome = Outcome::Broadcast;
        logRequest(rec);
        return reply;
    }

    std::vector<uint8_t>& out = reply.bytes;
    out.push_back(own);
    out.insert(out.end(), pdu.begin(), pdu.end());
    // Only a normal write echo is altered (out[1] == fn, so not an exception): the echoed register
    // goes up by one, and 0xFFFF wraps to 0.
    if (fault.kind == FaultKind::WrongEcho && (fn == 6 || fn == 16) && out[1] == fn) {
        const uint16_t other = static_cast<uint16_t>(Word(&out[2]) + 1);
        out[2] = static_cast<uint8_t>(other >> 8);
        out[3] = static_cast<uint8_t>(other & 0xFF);
    }
    if (fault.kind == FaultKind::WrongAddress) {
        // The derived address is own % 247 + 1, so 5 gives 6 and 247 wraps to 1; an explicit param
        // equal to own is bumped to own + 1.
        uint8_t other = param >= 0 ? static_cast<uint8_t>(param) : static_cast<uint8_t>(own % 247 + 1);
        if (other == own)
            other = static_cast<uint8_t>(own + 1);
        out[0] = other;
    }
    // The CRC covers the altered address and echo, so those replies still pass a CRC check; only
    // the cases below damage the frame.
    AppendCrc(out);
    switch (fault.kind) {
    case FaultKind::BadCrc:
        // Corrupts the high CRC byte.
        out.back() ^= 0x5A;
        break;
    case FaultKind::Truncated:
        // At least one byte always remains: an 8-byte reply loses 1 by default, and param 20
        // leaves only the address byte.
        out.resize(out.size() - std::min<size_t>(std::max(1, param), out.size() - 1));
        break;
    case FaultKind::Noise: {
        static const uint8_t kNoise[] = {0xFF, 0x00, 0xA5, 0x5A, 0x3C, 0xC3, 0x0F, 0xF0};
        std::vector<uint8_t> noise;
        // Cycles through the pattern for param bytes, at least one, all sent before the address.
        for (int i = 0; i < std::max(1, param); ++i)
            noise.push_back(kNoise[i % sizeof kNoise]);
        out.insert(out.begin(), noise.begin(), noise.end());
        break;
    }
    case FaultKind::LateReply:
        reply.delayMs = param;
        break;
    case FaultKind::LineError:
        reply.lineError = true;
        break;
    default:
        break;
    }
    // Keeps an Exception outcome set by exceptionPdu.
    if (rec.outcome != Outcome::Exception)
        rec.outcome = Outcome::Answered;
    logRequest(rec);
    // A restart or boot loader starts once the answer is out.
    if (effect.silenceMs > 0)
        setSilence(nowMs + reply.delayMs, effect.silenceMs);
    return reply;
}

// Sets bit 7 of the function code: function 3 with code 2 gives the PDU 0x83, 0x02. It also marks
// the record.
std::vector<uint8_t> RtuSlave::exceptionPdu(uint8_t function, uint8_t code, RequestRecord* rec)
{
    rec->outcome = Outcome::Exception;
    rec->exception = code;
    return {static_cast<uint8_t>(function | 0x80), code};
}

// Returns the PDU without address or CRC. Unknown functions, and 43 with another MEI type, get
// Illegal Function.
std::vector<uint8_t> RtuSlave::execute(const uint8_t* frame, size_t len, int64_t nowMs, RequestRecord* rec,
                                       WriteEffect* effect)
{
    const uint8_t fn = frame[1];
    std::vector<uint8_t> pdu;
    switch (fn) {
    case 3:
    case 4: {
        // Exactly address, function, start, count and CRC; any other length is Illegal Value
        // before the model is asked.
        if (len != 8)
            return exceptionPdu(fn, kExIllegalValue, rec);
        std::vector<uint16_t> values;
        if (const uint8_t ex = model_->readRegisters(Word(frame + 2), Word(frame + 4), nowMs, &values))
            return exceptionPdu(fn, ex, rec);
        pdu.push_back(fn);
        pdu.push_back(static_cast<uint8_t>(2 * values.size()));
        for (uint16_t v : values)
            PutWord(pdu, v);
        return pdu;
    }
    case 6: {
        if (len != 8)
            return exceptionPdu(fn, kExIllegalValue, rec);
        if (const uint8_t ex = model_->writeRegisters(Word(frame + 2), {Word(frame + 4)}, nowMs, effect))
            return exceptionPdu(fn, ex, rec);
        // Echoes function, register and value from the request.
        return std::vector<uint8_t>(frame + 1, frame + 6);
    }
    case 16: {
        const uint16_t count = len >= 8 ? Word(frame + 4) : 0;
        // Example count 2: the byte count must be 4 and len 9 + 4 = 13. count is read only when
        // len >= 8, so a short frame is never read past its end.
        if (len < 9 || count < 1 || count > 123 || frame[6] != 2 * count || len != 9u + frame[6])
            return exceptionPdu(fn, kExIllegalValue, rec);
        std::vector<uint16_t> values;
        for (uint16_t i = 0; i < count; ++i)
            values.push_back(Word(frame + 7 + 2 * i));
        if (const uint8_t ex = model_->writeRegisters(Word(frame + 2), values, nowMs, effect))
            return exceptionPdu(fn, ex, rec);
        return std::vector<uint8_t>(frame + 1, frame + 6);
    }
    case 43:
        if (len >= 5 && frame[2] == 14)
            return readDeviceId(frame, len, rec);
        return exceptionPdu(fn, kExIllegalFunction, rec);
    default:
        return exceptionPdu(fn, kExIllegalFunction, rec);
    }
}

// Read codes 1, 2 and 3 stream objects from the start id up to 0x02, 0x7F or 0xFF. Code 4 returns
// exactly one object, and an unknown one gives Illegal Address.
std::vector<uint8_t> RtuSlave::readDeviceId(const uint8_t* frame, size_t len, RequestRecord* rec)
{
    if (len != 7)
        return exceptionPdu(43, kExIllegalValue, rec);
    const uint8_t code = frame[3];
    uint8_t id = frame[4];
    if (code < 1 || code > 4)
        return exceptionPdu(43, kExIllegalValue, rec);
    const auto& objects = model_->identification();

    std::vector<uint8_t> ids;
    if (code == 4) {
        if (!objects.count(id))
            return exceptionPdu(43, kExIllegalAddress, rec);
        ids.push_back(id);
    } else {
        const int last = code == 1 ? 0x02 : code == 2 ? 0x7F : 0xFF;
        if (!objects.count(id))
            id = 0;  // an unknown start object restarts the stream at the beginning
        if (id <= last) {
            for (const auto& o : objects) {
                if (o.first >= id && o.first <= last)
                    ids.push_back(o.first);
            }
        } else {
            // The program asks for objects 4 and 128 with the basic stream code; the device
            // answers the asked object rather than restarting at object 0.
            ids.push_back(id);
        }
    }

    // Function, MEI type 14, read code, conformity, more-follows, next object id and object count;
    // bytes 4 to 6 are filled in below.
    std::vector<uint8_t> pdu = {43, 14, code, kConformity, 0x00, 0x00, 0};
    uint8_t n = 0;
    for (uint8_t oid : ids) {
        const std::string& text = objects.at(oid);
        const size_t textLen = std::min<size_t>(text.size(), 245);
        // An object that would push the PDU past 253 bytes ends the list and is named as the next
        // object for a follow-up request.
        if (pdu.size() + 2 + textLen > kMaxPdu) {
            pdu[4] = 0xFF;  // more follows
            pdu[5] = oid;   // next object
            break;
        }
        pdu.push_back(oid);
        pdu.push_back(static_cast<uint8_t>(textLen));
        pdu.insert(pdu.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(textLen));
        ++n;
    }
    pdu[6] = n;
    return pdu;
}

// --- FrameAssembler ------------------------------------------------------------------------

int FrameAssembler::expectedLength(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 2)
        return -1;
    // Total lengths including the CRC. Functions 7, 11, 12 and 17 carry no data: address, function
    // and CRC make 4. Functions 15 and 16 wait for the byte count at index 6, so a 16 with byte
    // count 4 is 13 bytes.
    switch (bytes[1]) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
        return 8;
    case 7:
    case 11:
    case 12:
    case 17:
        return 4;
    case 15:
    case 16:
        return bytes.size() < 7 ? -1 : 9 + bytes[6];
    case 43:
        if (bytes.size() < 3)
            return -1;
        return bytes[2] == 14 ? 7 : -1;
    default:
        return -1;
    }
}

void FrameAssembler::feed(uint8_t byte, int64_t timeUs, std::vector<std::vector<uint8_t>>* frames)
{
    // A gap longer than gapUs_ ends the previous frame, complete or not, before this byte starts a
    // new one; the partial frame is passed on as it is.
    if (!pending_.empty() && timeUs - lastUs_ > gapUs_) {
        frames->push_back(pending_);
        pending_.clear();
    }
    pending_.push_back(byte);
    lastUs_ = timeUs;
    const int expected = expectedLength(pending_);
    // 256 bytes caps a frame whose length stays unknown, so pending_ cannot grow without limit
    // while bytes keep coming.
    if ((expected > 0 && static_cast<int>(pending_.size()) >= expected) || pending_.size() >= 256) {
        frames->push_back(pending_);
        pending_.clear();
    }
}

void FrameAssembler::expire(int64_t nowUs, std::vector<std::vector<uint8_t>>* frames)
{
    // Needed for functions of unknown length, which feed never ends by length. Call it once
    // deadlineUs has passed with no new byte.
    if (!pending_.empty() && nowUs - lastUs_ > gapUs_) {
        frames->push_back(pending_);
        pending_.clear();
    }
}

}  // namespace tsim
