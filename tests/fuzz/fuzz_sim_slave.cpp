// The simulator's request handling: a byte stream cut into frames by the frame assembler,
// each frame (most with a valid CRC, so the functions are reached) handed to a slave of the
// family the input chooses; fault rules parsed from input text.
#include "sim/rtu_slave.h"
#include "sim/sim_crc.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    tsim::DeviceConfig config;
    config.family = tsim::Family(in.ConsumeIntegralInRange<int>(0, 3));
    if (in.ConsumeBool()) config.productCode = in.ConsumeIntegral<uint16_t>();
    config.address = in.ConsumeIntegral<uint8_t>();
    config.restartMs = in.ConsumeIntegralInRange<int>(0, 3000);
    tsim::RtuSlave slave(config);

    tsim::FaultRule rule;
    std::string error;
    if (tsim::ParseFaultRule(in.ConsumeRandomLengthString(24), &rule, &error)) slave.addFault(rule);

    tsim::FrameAssembler assembler;
    int64_t nowUs = 0;
    std::vector<std::vector<uint8_t>> frames;
    while (in.remaining_bytes() > 0) {
        const int kind = in.ConsumeIntegralInRange<int>(0, 3);
        nowUs += in.ConsumeIntegralInRange<int64_t>(0, 30000);
        if (kind == 0) {
            // Raw bytes on the line, as the pty server would see them.
            for (uint8_t b : in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 40))) {
                assembler.feed(b, nowUs, &frames);
                nowUs += 573;
            }
            assembler.expire(nowUs + 30000, &frames);
        } else {
            // A whole frame, usually addressed to the slave and with its CRC.
            std::vector<uint8_t> f;
            f.push_back(kind == 3 ? in.ConsumeIntegral<uint8_t>() : slave.address());
            const std::vector<uint8_t> body = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 260));
            f.insert(f.end(), body.begin(), body.end());
            if (kind != 2) tsim::AppendCrc(f);
            frames.push_back(std::move(f));
        }
        for (const auto& frame : frames) {
            const int before = slave.requestCount();
            const tsim::SlaveReply reply = slave.handleFrame(frame, nowUs / 1000);
            // What goes out is a whole RTU frame: at least address, function and CRC, and
            // never more than the 256 bytes the protocol allows; unless a fault injected on
            // purpose cuts it short or puts noise before it.
            const tsim::FaultKind fault = slave.requestCount() > before ? slave.requestLog().back().fault
                                                                        : tsim::FaultKind::None;
            const size_t least = fault == tsim::FaultKind::Truncated ? 1 : 4;
            const size_t noise = fault == tsim::FaultKind::Noise ? size_t(std::max(1, rule.param >= 0 ? rule.param : 3)) : 0;
            if (!reply.bytes.empty() && (reply.bytes.size() < least || reply.bytes.size() > 256 + noise)) abort();
            if (reply.delayMs < 0) abort();
        }
        frames.clear();
    }
    // Every request is counted; the log holds the newest of them, up to its capacity.
    const size_t logged = std::min(size_t(slave.requestCount()), slave.logCapacity());
    if (slave.requestLog().size() != logged) abort();
    return 0;
}
