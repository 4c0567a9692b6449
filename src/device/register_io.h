#pragma once
// Register transactions as the families do them, timeout 1000 ms: function 3 to read and
// function 6 to write one register; a 32-bit value is high word first, either as two
// single-register transactions or as one two-register read (function 3) and one
// two-register write (function 16).

#include <cstdint>

class TCOMPort;

class TRegisterIO {
public:
    explicit TRegisterIO(TCOMPort& port) : fPort(port) {}
    TCOMPort& Port() { return fPort; }
    // Zero-extended 16-bit value.
    bool Read16(uint16_t reg, int32_t* value);
    // Sign-extended 16-bit value.
    bool Read16Signed(uint16_t reg, int32_t* value);
    // Two reads, the high word from reg, the low word from reg + 1.
    bool Read32(uint16_t reg, int32_t* value);
    // One read of two registers, high word first.
    bool Read32Block(uint16_t reg, int32_t* value);
    // The low 16 bits of the value.
    bool Write16(uint16_t reg, int32_t value);
    // Two writes, high word first.
    bool Write32(uint16_t reg, int32_t value);
    // One write of two registers (function 16), high word first.
    bool Write32Block(uint16_t reg, int32_t value);

private:
    TCOMPort& fPort;
};
