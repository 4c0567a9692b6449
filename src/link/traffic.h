#pragma once
// What goes over the line: every frame sent and received with the master's verdict, one
// observer interface for whoever wants to see it (traffic view, --trace, health counters),
// and a bounded ring that records the newest frames.
//
// The port publishes frames only while someone listens: with no observer the hooks are one
// test of an empty list. Frames are built on the stack and handed out by reference, so the
// line's path allocates nothing per frame; the ring copies into storage it reserved up front.

#include <QString>

#include <cstdint>
#include <vector>

enum class TTrafficDir : uint8_t { Tx, Rx };

// The master's judgement of a frame. Requests carry Request; a reply (or its absence) one
// of the others.
enum class TVerdict : uint8_t {
    Request,
    Ok,
    Timeout,             // no reply: an Rx entry without bytes
    CrcError,
    WrongAddress,
    WrongFunction,
    WrongLength,         // also a byte count that disagrees with the request, or a line error
    Exception,           // exception code in TTrafficFrame::exception
    BadEcho,             // a write echoed with another register or count
    LateReplyDiscarded,  // the reply to an earlier, timed-out request, dropped before the next
    NoiseDropped,        // bytes that were no part of any reply
    TransactionOverrun,  // the transaction ran over its time bound
};

struct TTrafficFrame {
    // Bytes kept per frame: a whole RTU frame. Longer ASCII lines keep their start; length
    // still says how long they were.
    static constexpr int kMaxBytes = 256;

    int64_t monoUs = 0;      // steady clock
    int64_t wallMs = 0;      // milliseconds since the epoch
    // Rx: from the start of the request to the end of this frame (a late reply: to its first
    // byte). Taken from the start: with window messages processed while a request is sent,
    // its end is not known precisely.
    int64_t responseUs = -1;
    TTrafficDir dir = TTrafficDir::Tx;
    TVerdict verdict = TVerdict::Request;
    bool ascii = false;      // the ASCII checksum protocol, not RTU
    uint8_t exception = 0;
    uint8_t address = 0;     // slave the request went to
    uint8_t function = 0;    // function code of the request
    uint8_t attempt = 0;     // Tx: 0 first sending, 1.. repeats
    uint16_t reg = 0;        // request's start register (functions 3, 4, 6, 16)
    uint16_t count = 0;      // request's register count
    uint16_t length = 0;     // bytes on the line
    uint8_t bytes[kMaxBytes];

    int Stored() const { return length < kMaxBytes ? length : kMaxBytes; }
    bool IsError() const { return verdict != TVerdict::Request && verdict != TVerdict::Ok; }
};

class ITrafficObserver {
public:
    virtual ~ITrafficObserver() = default;
    virtual void Frame(const TTrafficFrame& f) = 0;
};

// The observers of one port. Adding and removing are rare; publishing is the hot path.
class TTrafficTap {
public:
    void Add(ITrafficObserver* o);
    void Remove(ITrafficObserver* o);
    bool Active() const { return !fObservers.empty(); }
    void Publish(const TTrafficFrame& f) const
    {
        for (ITrafficObserver* o : fObservers)
            o->Frame(f);
    }

private:
    std::vector<ITrafficObserver*> fObservers;
};

// The newest frames, at most Capacity() of them; older ones are overwritten. Storage is
// reserved once at construction.
class TTrafficRecorder : public ITrafficObserver {
public:
    static constexpr int kDefaultCapacity = 10000;
    explicit TTrafficRecorder(int capacity = kDefaultCapacity);

    void Frame(const TTrafficFrame& f) override;
    int Capacity() const { return int(fRing.size()); }
    int Size() const { return int(fTotal < uint64_t(fRing.size()) ? fTotal : fRing.size()); }
    // Frames seen since construction or Clear (the sequence number of the next one).
    uint64_t Total() const { return fTotal; }
    // Sequence number of the oldest frame kept.
    uint64_t First() const { return fTotal - uint64_t(Size()); }
    // The frame with sequence number seq, First() <= seq < Total().
    const TTrafficFrame& At(uint64_t seq) const { return fRing[size_t(seq % fRing.size())]; }
    void Clear() { fTotal = 0; }

private:
    std::vector<TTrafficFrame> fRing;
    uint64_t fTotal = 0;
};

// Steady-clock microseconds, the time base of monoUs.
int64_t TrafficNowUs();

// English texts of the verdicts, as the trace and the CSV file show them ("exception 2").
QString VerdictText(const TTrafficFrame& f);
// "01 03 00 08 00 01 05 C8" (an ellipsis when bytes were cut).
QString TrafficHex(const TTrafficFrame& f);
// A line for people: address, function, register, count, values, exception names.
QString DecodeFrame(const TTrafficFrame& f);
// Name of a Modbus exception code ("illegal data address"); empty when unknown.
QString ExceptionName(int code);

// One frame per line, ";" separated, with a header line.
QString TrafficCsvHeader();
QString TrafficCsvLine(const TTrafficFrame& f);
// A --trace line: time in ms since t0Us, direction, hex, verdict, decoded text.
QString TrafficTraceLine(const TTrafficFrame& f, int64_t t0Us);
