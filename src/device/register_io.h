#pragma once
// One-register transactions as every family does them: function 3 to read, function 6 to
// write, timeout 1000 ms, a 32-bit value as two registers with the high word first.

#include <cstdint>

class TCOMPort;

class TRegisterIO {
public:
    explicit TRegisterIO(TCOMPort& port) : fPort(port) {}
    // Zero-extended 16-bit value.
    bool Read16(uint16_t reg, int32_t* value);
    // Two reads, the high word from reg, the low word from reg + 1.
    bool Read32(uint16_t reg, int32_t* value);
    // The low 16 bits of the value.
    bool Write16(uint16_t reg, int32_t value);
    // Two writes, high word first.
    bool Write32(uint16_t reg, int32_t value);

private:
    TCOMPort& fPort;
};
