/*
 * Each call is one or two request transactions on the port. A write stores its words with SetData
 * before SendRTU. A read takes the answer words from GetData only after SendRTU succeeded. A
 * failed send returns false and leaves *value as it was.
 */
#include "device/register_io.h"

#include "link/comport.h"

namespace {
const uint16_t kTimeOut = 1000;
}

bool TRegisterIO::Read16(uint16_t reg, int32_t* value) {
    if (!fPort.SendRTU(3, reg, 1, kTimeOut)) return false;
    *value = fPort.GetData(0);
    return true;
}

bool TRegisterIO::Read16Signed(uint16_t reg, int32_t* value) {
    if (!fPort.SendRTU(3, reg, 1, kTimeOut)) return false;
    *value = int16_t(fPort.GetData(0));
    return true;
}

bool TRegisterIO::Read32(uint16_t reg, int32_t* value) {
    int32_t high = 0, low = 0;
    // The low word is requested only if the high word arrived, and *value is set only when both
    // did. For example, high 0x0001 and low 0x0002 give 65538.
    if (!Read16(reg, &high) || !Read16(uint16_t(reg + 1), &low)) return false;
    *value = int32_t((uint32_t(high) << 16) | uint32_t(low));
    return true;
}

bool TRegisterIO::Read32Block(uint16_t reg, int32_t* value) {
    if (!fPort.SendRTU(3, reg, 2, kTimeOut)) return false;
    *value = int32_t((uint32_t(fPort.GetData(0)) << 16) | uint32_t(fPort.GetData(1)));
    return true;
}

bool TRegisterIO::Write16(uint16_t reg, int32_t value) {
    fPort.SetData(0, uint16_t(value));
    return fPort.SendRTU(6, reg, 1, kTimeOut);
}

bool TRegisterIO::Write32(uint16_t reg, int32_t value) {
    // If the high-word write fails, the low word is not sent.
    return Write16(reg, int32_t(uint32_t(value) >> 16)) && Write16(uint16_t(reg + 1), int32_t(uint32_t(value) & 0xFFFF));
}

bool TRegisterIO::Write32Block(uint16_t reg, int32_t value) {
    fPort.SetData(0, uint16_t(uint32_t(value) >> 16));
    fPort.SetData(1, uint16_t(uint32_t(value) & 0xFFFF));
    return fPort.SendRTU(16, reg, 2, kTimeOut);
}
