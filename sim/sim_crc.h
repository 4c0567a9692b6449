#pragma once
// CRC-16 of Modbus RTU frames. The simulator keeps its own copy on purpose: it is the
// independent side that checks the program's master, so it shares no code with it.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tsim {

// Initial value 0xFFFF, reflected polynomial 0xA001, no final XOR.
uint16_t Crc16(const uint8_t* data, size_t len);

// Appends the CRC of the bytes so far, low byte first.
void AppendCrc(std::vector<uint8_t>& frame);

// True when the last two bytes are the CRC of the bytes before them.
bool CrcMatches(const uint8_t* frame, size_t len);

}  // namespace tsim
