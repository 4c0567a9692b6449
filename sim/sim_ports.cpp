/*
 * Simulates serial ports inside the process, with no threads. A process-wide table maps
 * upper-cased port names to entries, created on first lookup, that hold a simulated RTU slave, the
 * baud rate and parity it listens with, and an open flag. SimSerialIO drives one entry: write()
 * stamps each byte with the time it would finish crossing the line and feeds it to a frame
 * assembler, pump() closes a request whose silence has passed, and serve() hands finished frames
 * to the slave and queues the answer bytes with arrival times. read(), status() and waitForInput()
 * release only bytes whose time has come.
 */
#include "sim/sim_ports.h"

#include "sim/sim_server.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace {

// One simulated device and its line. open keeps the port to one SimSerialIO at a time; baudRate
// and parity are what the device listens with, compared at each served frame with the settings the
// port was opened with.
struct PortEntry {
    explicit PortEntry(const tsim::DeviceConfig& config) : slave(config) {}
    tsim::RtuSlave slave;
    std::mutex mutex;  // guards the fields below
    bool open = false;
    int baudRate = 19200;
    int parity = 2;
};

struct PortDef {
    const char* name;
    tsim::Family family;
};

const PortDef kPorts[] = {
    {"SIM-OPT", tsim::Family::OPT},
    {"SIM-COIL", tsim::Family::COIL},
    {"SIM-PYR", tsim::Family::PYR},
    {"SIM-SPOT", tsim::Family::SPOT},
};

// TESSARO_SIM_PYR=0x0505 and the like pick another product code of the family for a demo.
tsim::DeviceConfig DefaultConfig(tsim::Family family)
{
    tsim::DeviceConfig config;
    config.family = family;
    std::string var = std::string("TESSARO_SIM_") + tsim::FamilyName(family);
    std::transform(var.begin(), var.end(), var.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (const char* v = std::getenv(var.c_str())) {
        char* end = nullptr;
        // The environment can only replace productCode, and the variable name is upper-cased
        // first. Base 0 takes decimal, 0x-prefixed hex or 0-prefixed octal, so "0x0505" gives
        // 1285; the value is kept only if the whole string parsed, it lies in 1..0xFFFF and
        // FamilyOfCode puts it in the same family.
        const long code = std::strtol(v, &end, 0);
        tsim::Family f;
        if (end != v && *end == '\0' && code > 0 && code <= 0xFFFF &&
            tsim::FamilyOfCode(static_cast<uint16_t>(code), &f) && f == family)
            config.productCode = static_cast<uint16_t>(code);
    }
    return config;
}

// Guards only lookups and inserts in Table(); an entry's fields have their own mutex.
std::mutex& TableMutex()
{
    static std::mutex m;
    return m;
}

// Entries are never destroyed, so pointers handed out stay valid.
std::map<QString, std::shared_ptr<PortEntry>>& Table()
{
    static std::map<QString, std::shared_ptr<PortEntry>> table;
    return table;
}

// Names match upper-cased, so "sim-opt" and "SIM-OPT" share one entry. A known name gets its entry
// built with its family's defaults on first lookup; any other name returns nullptr and adds
// nothing.
std::shared_ptr<PortEntry> Entry(const QString& name)
{
    const QString key = name.toUpper();
    std::lock_guard<std::mutex> lock(TableMutex());
    auto& table = Table();
    auto it = table.find(key);
    if (it != table.end())
        return it->second;
    for (const auto& def : kPorts) {
        if (key == QLatin1String(def.name)) {
            auto entry = std::make_shared<PortEntry>(DefaultConfig(def.family));
            table[key] = entry;
            return entry;
        }
    }
    return nullptr;
}

int64_t NowUs()
{
    return tsim::MonotonicUs();
}

void SleepUntilUs(int64_t t)
{
    const int64_t now = NowUs();
    if (t > now)
        std::this_thread::sleep_for(std::chrono::microseconds(t - now));
}

class SimSerialIO : public ISerialIO {
public:
    ~SimSerialIO() override { close(); }

    bool open(const QString& name, const SerialLineSettings& settings) override
    {
        close();
        auto entry = Entry(name);
        if (!entry)
            return false;
        {
            std::lock_guard<std::mutex> lock(entry->mutex);
            if (entry->open)
                return false;  // exclusive, like a real port
            entry->open = true;
            // A non-positive baud rate in settings falls back to the one the device listens with.
            baudRate_ = settings.baudRate > 0 ? settings.baudRate : entry->baudRate;
            parity_ = settings.parity;
            charUs_ = tsim::CharTimeUs(baudRate_, settings.parity, settings.stopBits);
        }
        entry_ = entry;
        // A frame of unknown length ends after 3.5 characters of silence.
        assembler_ = tsim::FrameAssembler(std::max<int64_t>(1750, charUs_ * 7 / 2));
        // The device answers one millisecond after the closing silence, e.g. 2005 + 1000 = 3005
        // us.
        turnaroundUs_ = std::max<int64_t>(1750, charUs_ * 7 / 2) + 1000;
        txFreeUs_ = rxFreeUs_ = NowUs();
        rx_.clear();
        reported_ = 0;
        errors_.clear();
        return true;
    }

    bool isOpen() const override { return entry_ != nullptr; }

    void close() override
    {
        if (!entry_)
            return;
        {
            std::lock_guard<std::mutex> lock(entry_->mutex);
            entry_->open = false;
        }
        entry_.reset();
        rx_.clear();
        reported_ = 0;
        errors_.clear();
    }

    SerialStatus status() override
    {
        SerialStatus s;
        if (!entry_)
            return s;
        const int64_t now = NowUs();
        // Pumping first lets a request whose silence has just passed produce its answer before the
        // counts are taken.
        pump(now);
        // Each due line error is reported once and then dropped.
        while (!errors_.empty() && errors_.front() <= now) {
            errors_.pop_front();
            s.lineError = true;
        }
        s.inQueue = arrived(now);
        reported_ = s.inQueue;
        // Characters still leaving the line, rounded up: 1000 us left at 573 us a character gives
        // (1000 + 572) / 573 = 2.
        s.outQueue = txFreeUs_ > now ? static_cast<int>((txFreeUs_ - now + charUs_ - 1) / charUs_) : 0;
        return s;
    }

    int read(uint8_t* buffer, int maxLen) override
    {
        if (!entry_ || maxLen <= 0)
            return 0;
        const int64_t now = NowUs();
        pump(now);
        int n = 0;
        while (n < maxLen && !rx_.empty() && rx_.front().first <= now) {
            buffer[n++] = rx_.front().second;
            rx_.pop_front();
        }
        // Clamped at 0 because read() may take bytes that arrived after the last status().
        reported_ = std::max(0, reported_ - n);
        return n;
    }

    int write(const uint8_t* buffer, int len) override
    {
        if (!entry_ || len <= 0)
            return 0;
        const int64_t now = NowUs();
        pump(now);
        const int64_t start = std::max(now, txFreeUs_);
        std::vector<std::vector<uint8_t>> frames;
        for (int i = 0; i < len; ++i) {
            // Byte i is complete at start + (i + 1) character times, so eight bytes at 573 us end
            // 4584 us after start. A frame the assembler finishes on this byte is served with that
            // time as its end.
            const int64_t t = start + (i + 1) * charUs_;
            assembler_.feed(buffer[i], t, &frames);
            serve(frames, t);
        }
        // Returns without waiting: all len bytes are accepted, and drain() sleeps until this time.
        txFreeUs_ = start + len * charUs_;
        return len;
    }

    void drain() override
    {
        if (entry_)
            SleepUntilUs(txFreeUs_);
    }

    void waitForInput(int timeoutMs) override
    {
        const int64_t start = NowUs();
        const int64_t deadline = start + static_cast<int64_t>(std::max(0, timeoutMs)) * 1000;
        if (!entry_) {
            SleepUntilUs(deadline);
            return;
        }
        for (;;) {
            const int64_t now = NowUs();
            pump(now);
            // Input beyond what the caller last saw ends the wait, also when it arrived just
            // before the call.
            if (arrived(now) > reported_)
                return;
            for (int64_t e : errors_) {
                if (e <= now)
                    return;
            }
            if (now >= deadline)
                return;
            // Sleeps only until the next thing that could end the wait: the first queued byte
            // still in the future (rx_ is in time order, so the scan stops there), the earliest
            // error, or one microsecond past the assembler's deadline so the next pump closes the
            // frame.
            int64_t next = deadline;
            for (const auto& b : rx_) {
                if (b.first > now) {
                    next = std::min(next, b.first);
                    break;
                }
            }
            for (int64_t e : errors_)
                next = std::min(next, e);
            if (assembler_.pending())
                next = std::min(next, assembler_.deadlineUs() + 1);
            SleepUntilUs(next);
        }
    }

private:
    // Bytes the last status() reported, less those read since.
    int reported_ = 0;

    int arrived(int64_t now) const
    {
        int n = 0;
        for (const auto& b : rx_) {
            if (b.first > now)
                break;
            ++n;
        }
        return n;
    }

    // Ends a request whose closing silence has passed.
    void pump(int64_t now)
    {
        if (!assembler_.pending())
            return;
        // Read before expire() because the answer is timed from when the silence ended, not from
        // now, so a late call does not delay it.
        const int64_t end = assembler_.deadlineUs();
        std::vector<std::vector<uint8_t>> frames;
        assembler_.expire(now, &frames);
        serve(frames, end);
    }

    // Queues the answers to frames that ended at endUs, then clears frames so a caller reusing the
    // vector, as write() does byte after byte, never serves a frame twice.
    void serve(std::vector<std::vector<uint8_t>>& frames, int64_t endUs)
    {
        bool reaches;
        {
            std::lock_guard<std::mutex> lock(entry_->mutex);
            // Checked at each serve, so SetSimulatorLine takes effect on a port that is already
            // open.
            reaches = baudRate_ == entry_->baudRate && parity_ == entry_->parity;
        }
        for (const auto& f : frames) {
            if (!reaches)
                continue;  // wrong baud rate or parity: the device hears only garbage
            const tsim::SlaveReply reply = entry_->slave.handleFrame(f, endUs / 1000);
            if (reply.bytes.empty())
                continue;
            // An answer starts after the turnaround plus the device's delay, never before the
            // previous answer has ended. With endUs 10000, turnaround 3005, no delay and an idle
            // line, first is 13005 and five bytes arrive at 13578 through 15870.
            const int64_t first = std::max(endUs + turnaroundUs_ + static_cast<int64_t>(reply.delayMs) * 1000, rxFreeUs_);
            for (size_t j = 0; j < reply.bytes.size(); ++j)
                rx_.emplace_back(first + static_cast<int64_t>(j + 1) * charUs_, reply.bytes[j]);
            rxFreeUs_ = first + static_cast<int64_t>(reply.bytes.size()) * charUs_;
            // A line error shows when the answer's first byte arrives.
            if (reply.lineError)
                errors_.push_back(first + charUs_);
        }
        frames.clear();
    }

    std::shared_ptr<PortEntry> entry_;
    int baudRate_ = 19200;
    int parity_ = 2;
    int64_t charUs_ = 573;
    int64_t turnaroundUs_ = 3000;
    int64_t txFreeUs_ = 0;
    int64_t rxFreeUs_ = 0;
    std::deque<std::pair<int64_t, uint8_t>> rx_;  // answer bytes with their arrival times
    std::deque<int64_t> errors_;                  // times at which line errors show
    tsim::FrameAssembler assembler_;
};

}  // namespace

QStringList SimulatorPortNames()
{
    QStringList names;
    for (const auto& def : kPorts)
        names << QLatin1String(def.name);
    return names;
}

// Creates the entry on first use; the pointer stays valid because the table keeps every entry.
tsim::RtuSlave* SimulatorForPort(const QString& name)
{
    auto entry = Entry(name);
    return entry ? &entry->slave : nullptr;
}

bool ResetSimulatorPort(const QString& name, const tsim::DeviceConfig& config)
{
    auto entry = Entry(name);
    if (!entry)
        return false;
    // Only the device changes; line settings and the open flag are kept.
    entry->slave.reconfigure(config);
    return true;
}

void ResetSimulatorPorts()
{
    // Entry() cannot return nullptr here, since each name comes from kPorts. Ports left open stay
    // open.
    for (const auto& def : kPorts) {
        auto entry = Entry(QLatin1String(def.name));
        entry->slave.reconfigure(DefaultConfig(def.family));
        std::lock_guard<std::mutex> lock(entry->mutex);
        entry->baudRate = 19200;
        entry->parity = 2;
    }
}

bool SetSimulatorLine(const QString& name, int baudRate, int parity)
{
    auto entry = Entry(name);
    if (!entry)
        return false;
    std::lock_guard<std::mutex> lock(entry->mutex);
    // Values are stored as given, without checks.
    entry->baudRate = baudRate;
    entry->parity = parity;
    return true;
}

std::unique_ptr<ISerialIO> CreateSimulatorSerialIO()
{
    return std::make_unique<SimSerialIO>();
}
