// The Modbus RTU master's reply handling: one transaction (function 3, 4, 6, 16, 43 or 110)
// against a port whose reply bytes, their timing and line errors come from the input.
#include "scripted_port.h"

#include "link/comport.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>

namespace {
// CRC-16/MODBUS, written out here so the target does not trust the code it checks.
uint16_t CrcOf(const std::vector<uint8_t>& bytes) {
    uint16_t crc = 0xFFFF;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::UseVirtualClock();
    fuzz::RegisterScriptedPort();
    FuzzedDataProvider in(data, size);

    TCOMPort port;
    port.fINI.clear();  // no settings file
    port.setObjectName(QStringLiteral("COMPort1"));
    port.CurCOMPort = QStringLiteral("FUZZ");
    port.SetModID(in.ConsumeIntegral<uint8_t>());
    port.SetModErrorRepeat(in.ConsumeIntegralInRange<uint16_t>(0, 3));
    port.SetModByteOrder(in.ConsumeBool() ? boBigEndian : boLittleEndian);
    const uint8_t op = in.ConsumeIntegralInRange<uint8_t>(0, 6);
    const uint16_t start = in.ConsumeIntegral<uint16_t>();
    const uint16_t count = in.ConsumeIntegralInRange<uint16_t>(0, 130);
    const uint16_t timeOut = in.ConsumeIntegralInRange<uint16_t>(0, 1200);
    for (int k = 0; k < 124; ++k) port.SetData(k, uint16_t(k * 257));

    // Three kinds of line: raw bytes; raw bytes closed by the right CRC; a reply of the
    // expected length and shape (address, function, data, CRC) cut into pieces, so that the
    // checks behind the CRC and the success paths are reached too.
    const int kind = in.ConsumeIntegralInRange<int>(0, 2);
    auto& script = fuzz::Script();
    script.clear();
    uint32_t at = fuzz::Now();
    auto addChunk = [&](std::vector<uint8_t> bytes) {
        at += in.ConsumeIntegralInRange<uint32_t>(0, 300);
        fuzz::Chunk c;
        c.at = at;
        c.lineError = in.ConsumeProbability<float>() < 0.02f;
        c.bytes = std::move(bytes);
        script.push_back(std::move(c));
    };
    static const uint8_t kFunctions[] = {3, 4, 6, 16, 7};
    if (kind == 2) {
        const uint8_t function = op < 5 ? kFunctions[op] : (op == 5 ? 43 : 110);
        size_t length = (function == 3 || function == 4) ? size_t(2 * count + 5) : function == 43 ? 20 : 8;
        if (in.ConsumeBool()) length = 5;  // an exception reply
        std::vector<uint8_t> reply = {port.ModID(), function};
        const std::vector<uint8_t> body = in.ConsumeBytes<uint8_t>(length > 4 ? length - 4 : 0);
        reply.insert(reply.end(), body.begin(), body.end());
        const uint16_t crc = CrcOf(reply);
        reply.push_back(uint8_t(crc));
        reply.push_back(uint8_t(crc >> 8));
        size_t pos = 0;
        while (pos < reply.size()) {
            const size_t n = std::min(reply.size() - pos, in.ConsumeIntegralInRange<size_t>(1, reply.size()));
            addChunk(std::vector<uint8_t>(reply.begin() + long(pos), reply.begin() + long(pos + n)));
            pos += n;
        }
    }
    while (in.remaining_bytes() > 0) addChunk(in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 300)));
    if (kind == 1 && !script.empty()) {
        std::vector<uint8_t> all;
        for (const fuzz::Chunk& c : script) all.insert(all.end(), c.bytes.begin(), c.bytes.end());
        const uint16_t crc = CrcOf(all);
        script.back().bytes.push_back(uint8_t(crc));
        script.back().bytes.push_back(uint8_t(crc >> 8));
    }

    port.OpenCOMPort();
    if (!port.PortOk()) abort();
    if (op < 5) {
        const bool ok = port.SendRTU(kFunctions[op], start, count, timeOut);
        // A success is only possible for a register count the frame can carry.
        if (ok && (count == 0 || count > 123)) abort();
    } else if (op == 5) {
        QString text;
        if (port.GetProductID(uint8_t(start), text, timeOut) && text.size() > 255) abort();
    } else {
        port.SetProductID(uint8_t(start), QString(count, QLatin1Char('x')), timeOut);
    }
    // Every slot stays addressable; slots outside the buffer read as 0xFFFF.
    if (port.GetData(124) != 0xFFFF || port.GetData(200) != 0xFFFF) abort();
    script.clear();
    return 0;
}
