/*
 * Computes the Modbus RTU CRC-16 bit by bit, with eight shift-and-XOR steps per byte. AppendCrc
 * puts it after a reply low byte first, and CrcMatches recomputes it over all but the last two
 * bytes of a frame.
 */
#include "sim_crc.h"

namespace tsim {

uint16_t Crc16(const uint8_t* data, size_t len)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < len; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

void AppendCrc(std::vector<uint8_t>& frame)
{
    const uint16_t crc = Crc16(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
}

bool CrcMatches(const uint8_t* frame, size_t len)
{
    if (len < 3)
        return false;
    const uint16_t crc = Crc16(frame, len - 2);
    return frame[len - 2] == (crc & 0xFF) && frame[len - 1] == (crc >> 8);
}

}  // namespace tsim
