#pragma once
// Modbus RTU slave around a device model: frame checks, function codes 3, 4, 6, 16 and
// 43/14, exceptions, the request log and fault injection. Transport-free: a complete
// request frame goes in, the reply bytes and when to send them come out.

#include "sim_model.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tsim {

enum class FaultKind {
    None,
    NoReply,       // the request is lost: not executed, not answered
    LateReply,     // answered after param ms (default 1500)
    BadCrc,        // answered with a wrong CRC
    WrongAddress,  // answered under another slave address (param, default address + 1)
    Exception,     // refused with exception code param (default 4), not executed
    Truncated,     // answered without its last param bytes (default 1)
    Noise,         // param noise bytes (default 3) before the answer
    Silence,       // silent for param ms (default 3000), starting with this request
    WrongEcho,     // a write is echoed with another register number (read replies unchanged)
    LineError,     // answered, but the line reports a framing error (virtual ports only)
    Disconnect,    // not executed; over TCP the connection is closed instead of answering
};

const char* FaultName(FaultKind kind);

struct FaultRule {
    FaultKind kind = FaultKind::None;
    int requestNumber = 0;  // 1-based number in the request log; 0 = any
    int reg = -1;           // a request touching this register; -1 = any
    int times = 1;          // how many matching requests it hits; 0 = all of them
    int param = -1;         // -1: the kind's default
};

// Parses "KIND[:PARAM][@N|@rREG][*TIMES|*all]", e.g. "no-reply@3", "late:1500@r8*2",
// "exception:2@r210*all". Kinds: no-reply, late, crc, address, exception, truncate, noise,
// silence, echo, line-error, disconnect.
bool ParseFaultRule(const std::string& text, FaultRule* rule, std::string* error);

enum class Outcome {
    Answered,   // a normal reply went out
    Exception,  // an exception reply went out
    Dropped,    // a fault swallowed it (no reply)
    Silent,     // the device was restarting, in its boot loader or silenced
    Broadcast,  // address 0: executed, never answered
    OtherAddress,  // a valid frame for another device: logged only
};

struct RequestRecord {
    int number = 0;
    int64_t timeMs = 0;
    uint8_t address = 0;
    uint8_t function = 0;
    int reg = -1;                  // start register (functions 3, 4, 6, 16)
    int count = 0;                 // registers (1 for function 6)
    std::vector<uint16_t> values;  // written values (6, 16)
    int objectId = -1;             // function 43: requested object
    Outcome outcome = Outcome::Answered;
    uint8_t exception = 0;         // exception code sent, if any
    FaultKind fault = FaultKind::None;
};

std::string DescribeRequest(const RequestRecord& r);

struct SlaveReply {
    std::vector<uint8_t> bytes;  // empty: nothing is sent
    int delayMs = 0;             // extra wait before the first byte
    bool lineError = false;      // the transport should signal a line error with it
    bool disconnect = false;     // a TCP transport closes the connection (nothing is sent)
};

class RtuSlave {
public:
    explicit RtuSlave(const DeviceConfig& config = DeviceConfig());

    // Replaces the device by a fresh one; clears log, faults and silence.
    void reconfigure(const DeviceConfig& config);

    // One complete frame received at nowMs (the time its last byte arrived).
    SlaveReply handleFrame(const uint8_t* frame, size_t len, int64_t nowMs);
    SlaveReply handleFrame(const std::vector<uint8_t>& frame, int64_t nowMs)
    {
        return handleFrame(frame.data(), frame.size(), nowMs);
    }

    uint8_t address() const;
    // The model itself. From another thread than the transport's, hold lock() while using it.
    DeviceModel& model() { return *model_; }
    std::unique_lock<std::mutex> lock() const { return std::unique_lock<std::mutex>(mutex_); }

    void addFault(const FaultRule& rule);
    void clearFaults();
    // Silent from fromMs for ms (as a restart would be).
    void silence(int64_t fromMs, int ms);
    bool silentAt(int64_t nowMs) const;

    // The newest requests, oldest first: a ring of logCapacity() entries, so a device that
    // runs for days keeps a bounded log. requestCount() counts every request since the
    // last reconfigure, also those that dropped out of the ring.
    static constexpr size_t kDefaultLogCapacity = 4096;
    std::vector<RequestRecord> requestLog() const;
    void clearLog();
    int requestCount() const;
    size_t logCapacity() const;
    // 0 keeps no log at all; a smaller capacity drops the oldest entries at once.
    void setLogCapacity(size_t capacity);
    // Called for every logged request, on the transport's thread (for --verbose).
    void setObserver(std::function<void(const RequestRecord&)> observer);

private:
    struct ActiveRule {
        FaultRule rule;
        int used = 0;
    };
    const FaultRule* matchFault(const RequestRecord& r);
    void setSilence(int64_t fromMs, int ms);
    bool silentAtLocked(int64_t nowMs) const;
    std::vector<uint8_t> execute(const uint8_t* frame, size_t len, int64_t nowMs, RequestRecord* rec,
                                 WriteEffect* effect);
    std::vector<uint8_t> readDeviceId(const uint8_t* frame, size_t len, RequestRecord* rec);
    std::vector<uint8_t> exceptionPdu(uint8_t function, uint8_t code, RequestRecord* rec);
    void logRequest(const RequestRecord& r);

    mutable std::mutex mutex_;
    std::unique_ptr<DeviceModel> model_;
    std::vector<ActiveRule> faults_;
    std::deque<RequestRecord> log_;
    size_t logCapacity_ = kDefaultLogCapacity;
    int count_ = 0;
    int64_t silentFrom_ = 0;
    int64_t silentUntil_ = 0;
    std::function<void(const RequestRecord&)> observer_;
};

// Collects request frames from a byte stream. A frame ends when the length its function
// code implies has arrived, or, for functions of unknown length and incomplete frames, when
// the line has been quiet for the gap time.
class FrameAssembler {
public:
    explicit FrameAssembler(int64_t gapUs = 20000) : gapUs_(gapUs) {}
    void setGap(int64_t gapUs) { gapUs_ = gapUs; }
    // A byte arrived at timeUs; completed frames are appended to frames.
    void feed(uint8_t byte, int64_t timeUs, std::vector<std::vector<uint8_t>>* frames);
    // Ends a pending frame whose gap ran out by nowUs.
    void expire(int64_t nowUs, std::vector<std::vector<uint8_t>>* frames);
    // When the pending frame ends by silence; -1 when nothing is pending.
    int64_t deadlineUs() const { return pending_.empty() ? -1 : lastUs_ + gapUs_; }
    bool pending() const { return !pending_.empty(); }
    // Request length implied by the bytes so far; -1 while unknown or not decidable.
    static int expectedLength(const std::vector<uint8_t>& bytes);

private:
    int64_t gapUs_;
    int64_t lastUs_ = 0;
    std::vector<uint8_t> pending_;
};

// Microseconds one character takes on the line: start bit, 8 data bits, parity, stop bits.
int64_t CharTimeUs(int baudRate, int parity, int stopBits);

}  // namespace tsim
