/*
 * Builds Modbus RTU request frames with their CRC appended and exchanges them with an RtuSlave in
 * the same process, with no port in between. The request builders only produce byte vectors.
 * Driver::send passes each one to the slave's handleFrame together with a clock that the test
 * owns, and wraps the reply in an Exchange. Exchange decodes the reply's registers, exception or
 * identification text. Driver's read and write helpers sit on top of send, and Hex turns bytes
 * into text for failure messages.
 */
#pragma once
// Frame building and a small driver for talking to an RtuSlave directly in tests.

#include "sim/rtu_slave.h"
#include "sim/sim_crc.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace simtest {

// The bytes are copied as given and the CRC goes after them, so ReadRequest(1, 8, 1) becomes 01 03
// 00 08 00 01 followed by the two CRC bytes.
inline std::vector<uint8_t> Frame(std::initializer_list<uint8_t> bytes)
{
    std::vector<uint8_t> f(bytes);
    tsim::AppendCrc(f);
    return f;
}

inline std::vector<uint8_t> ReadRequest(uint8_t addr, uint16_t reg, uint16_t count, uint8_t fn = 3)
{
    // Register and count go high byte first, so register 0x0102 becomes 0x01 0x02. Passing fn = 4
    // builds the same frame as a read of input registers.
    return Frame({addr, fn, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg), static_cast<uint8_t>(count >> 8),
                  static_cast<uint8_t>(count)});
}

inline std::vector<uint8_t> WriteRequest(uint8_t addr, uint16_t reg, uint16_t value)
{
    return Frame({addr, 6, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg), static_cast<uint8_t>(value >> 8),
                  static_cast<uint8_t>(value)});
}

inline std::vector<uint8_t> WriteMultipleRequest(uint8_t addr, uint16_t reg, const std::vector<uint16_t>& values)
{
    // Function 16 header: the quantity's high byte is fixed at 0 and its low byte is the number of
    // values, followed by a byte count of two per value. The frame is built by hand because its
    // length depends on values, and the CRC is appended after the data.
    std::vector<uint8_t> f = {addr, 16, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg), 0,
                              static_cast<uint8_t>(values.size()), static_cast<uint8_t>(2 * values.size())};
    for (uint16_t v : values) {
        f.push_back(static_cast<uint8_t>(v >> 8));
        f.push_back(static_cast<uint8_t>(v));
    }
    tsim::AppendCrc(f);
    return f;
}

// Function 43 with MEI type 14, then the read code and the object id, as the master's
// identification request sends them.
inline std::vector<uint8_t> DeviceIdRequest(uint8_t addr, uint8_t object, uint8_t code = 1)
{
    return Frame({addr, 43, 14, code, object});
}

// Result of one exchange with the slave, decoded the way a careful master would.
struct Exchange {
    // The reply exactly as the slave returned it, CRC included; empty when the slave did not
    // answer.
    std::vector<uint8_t> raw;
    int delayMs = 0;
    bool lineError = false;
    bool answered() const { return !raw.empty(); }
    // Four bytes is the least that can hold an address, a function and the two CRC bytes.
    bool crcOk() const { return raw.size() >= 4 && tsim::CrcMatches(raw.data(), raw.size()); }
    // An exception reply is exactly address, function | 0x80, code and CRC. For example, 03 83 02
    // plus CRC gives exceptionCode() 2.
    bool isException() const { return raw.size() == 5 && (raw[1] & 0x80); }
    uint8_t exceptionCode() const { return isException() ? raw[2] : 0; }
    // Registers of a read reply (function 3 or 4).
    std::vector<uint16_t> registers() const
    {
        std::vector<uint16_t> out;
        if (raw.size() < 5 || (raw[1] & 0x80))
            return out;
        // The count comes from the frame length, not from the byte-count field. It starts after
        // address, function and byte count and stops before the CRC. A 9-byte reply gives i = 3
        // and 5, so two registers.
        for (size_t i = 3; i + 1 < raw.size() - 2; i += 2)
            out.push_back(static_cast<uint16_t>((raw[i] << 8) | raw[i + 1]));
        return out;
    }
    // Text of the first identification object.
    std::string firstObject() const
    {
        if (raw.size() < 12 || raw[1] != 43)
            return std::string();
        // Byte 9 is the length of the first object and its text starts at byte 10.
        return std::string(raw.begin() + 10, raw.begin() + 10 + raw[9]);
    }
};

// Talks to a slave with an explicit clock that tests move forward.
class Driver {
public:
    explicit Driver(tsim::RtuSlave& slave, int64_t startMs = 1000) : slave_(slave), now_(startMs) {}

    Exchange send(const std::vector<uint8_t>& frame)
    {
        // Each exchange moves the clock on by 10 ms, so consecutive requests never share a
        // timestamp. Longer gaps, such as restarts or late replies, need advance().
        const tsim::SlaveReply r = slave_.handleFrame(frame, now_);
        now_ += 10;
        return Exchange{r.bytes, r.delayMs, r.lineError};
    }

    // Reads registers; on failure returns an empty vector and sets *exception (0 = no reply).
    std::vector<uint16_t> read(uint16_t reg, uint16_t count = 1, int* exception = nullptr)
    {
        const Exchange e = send(ReadRequest(slave_.address(), reg, count));
        if (exception)
            *exception = e.isException() ? e.exceptionCode() : (e.answered() ? -1 : 0);
        return e.isException() ? std::vector<uint16_t>() : e.registers();
    }
    int read1(uint16_t reg)
    {
        const auto v = read(reg);
        return v.size() == 1 ? v[0] : -1;
    }
    int32_t read32(uint16_t reg)
    {
        const auto v = read(reg, 2);
        // High word first: {0xFFFF, 0xFF38} gives -200. INT32_MIN marks a reply that did not carry
        // exactly two registers.
        return v.size() == 2 ? static_cast<int32_t>((static_cast<uint32_t>(v[0]) << 16) | v[1]) : INT32_MIN;
    }
    // Writes one register; returns the exception code, 0 on success, -1 without an answer.
    int write(uint16_t reg, uint16_t value)
    {
        const Exchange e = send(WriteRequest(slave_.address(), reg, value));
        if (!e.answered())
            return -1;
        // Only presence and exception are checked; the echo and the CRC are not, so any other
        // answer counts as success.
        return e.isException() ? e.exceptionCode() : 0;
    }

    void advance(int64_t ms) { now_ += ms; }
    int64_t now() const { return now_; }

private:
    tsim::RtuSlave& slave_;
    int64_t now_;
};

// Two uppercase digits per byte, separated by spaces: {0x01, 0xAB} gives "01 AB".
inline std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            s += ' ';
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

}  // namespace simtest
