#pragma once
// A scripted device on the master side of a pseudo-terminal. The code under test opens
// SlavePath() like any serial port; a thread reads each request frame and answers it with
// the chunks the script returns (each after its delay), or closes its end.

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct PeerChunk {
    int delayMs = 0;  // before this chunk, counted from the end of the request or the previous chunk
    Bytes bytes;
};

struct PeerReply {
    std::vector<PeerChunk> chunks;  // empty: stay silent
    bool closeAfter = false;        // close the master end after the chunks (device vanishes)
};

// Monotonic time in microseconds, the clock all timestamps of the tests use.
int64_t NowUs();

// CRC-16/MODBUS written independently of the code under test (table-driven).
uint16_t TestCrc(const Bytes& data);
// data + CRC low byte, high byte.
Bytes WithCrc(Bytes data);

class PtyPeer {
public:
    using Script = std::function<PeerReply(const Bytes& request, int index)>;

    explicit PtyPeer(Script script = {});
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    QString SlavePath() const { return slavePath_; }
    // An fd of the slave side held by the peer (for looking at the line settings).
    int SlaveFd() const { return slaveKeep_; }

    std::vector<Bytes> Requests() const;
    // Every byte the peer has read, frames or not.
    Bytes Received() const;
    std::vector<int64_t> RequestTimesUs() const;  // when each request was complete
    int64_t LastReplyByteUs() const { return lastWriteUs_.load(); }
    // Writes bytes at once from the calling thread.
    void WriteNow(const Bytes& bytes);
    void Stop();

    // Length of the first complete frame in data: Modbus requests by function code, ASCII
    // commands up to the carriage return; 0 while incomplete.
    static size_t FrameLength(const Bytes& data);

private:
    void Run();
    void Send(const Bytes& bytes);

    Script script_;
    int master_ = -1;
    int slaveKeep_ = -1;  // keeps the slave side existing between the opens of the test
    QString slavePath_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> lastWriteUs_{0};
    mutable std::mutex mutex_;
    std::vector<Bytes> requests_;
    Bytes received_;
    std::vector<int64_t> requestTimes_;
};
