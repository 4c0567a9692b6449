// The framing table: RTU passes frames through, MBAP re-frames them for Modbus TCP.

#include "link/framing.h"

#include <cstring>
#include <strings.h>

namespace {

// Unit id and a PDU of at most 253 bytes.
constexpr int kMaxMbapLength = 254;
constexpr int kMbapHeader = 7;

bool RtuEncode(TFramingState&, const uint8_t* frame, int len, std::vector<uint8_t>* wire)
{
    wire->assign(frame, frame + len);
    return true;
}

void RtuDecode(TFramingState&, std::vector<uint8_t>* wire, std::deque<uint8_t>* out)
{
    out->insert(out->end(), wire->begin(), wire->end());
    wire->clear();
}

bool MbapEncode(TFramingState& state, const uint8_t* frame, int len, std::vector<uint8_t>* wire)
{
    // Only whole RTU frames can be re-framed: the ASCII protocol has no meaning here.
    if (len < 4 || len - 2 > kMaxMbapLength)
        return false;
    if (ModbusCrc16(frame, len - 2) != uint16_t(frame[len - 2] | (frame[len - 1] << 8)))
        return false;
    // Ids count from 1 per connection, as common masters do.
    state.lastTid = uint16_t(state.lastTid + 1);
    state.awaiting = frame[0] != 0;  // a broadcast gets no answer
    const int length = len - 2;      // unit id + PDU
    wire->clear();
    wire->reserve(size_t(6 + length));
    wire->push_back(uint8_t(state.lastTid >> 8));
    wire->push_back(uint8_t(state.lastTid));
    wire->push_back(0);
    wire->push_back(0);
    wire->push_back(uint8_t(length >> 8));
    wire->push_back(uint8_t(length));
    wire->insert(wire->end(), frame, frame + length);
    return true;
}

void MbapDecode(TFramingState& state, std::vector<uint8_t>* wire, std::deque<uint8_t>* out)
{
    size_t pos = 0;
    while (wire->size() - pos >= size_t(kMbapHeader)) {
        const uint8_t* h = wire->data() + pos;
        const int tid = (h[0] << 8) | h[1];
        const int protocol = (h[2] << 8) | h[3];
        const int length = (h[4] << 8) | h[5];
        if (protocol != 0 || length < 2 || length > kMaxMbapLength) {
            // No header can be trusted after this one: drop what came, wait for the next request.
            ++state.discarded;
            pos = wire->size();
            break;
        }
        if (wire->size() - pos < size_t(6 + length))
            break;
        if (state.awaiting && tid == state.lastTid) {
            state.awaiting = false;
            const uint8_t* adu = h + 6;  // unit id, then the PDU
            const uint16_t crc = ModbusCrc16(adu, length);
            out->insert(out->end(), adu, adu + length);
            out->push_back(uint8_t(crc));
            out->push_back(uint8_t(crc >> 8));
        } else {
            ++state.discarded;  // the answer to an earlier request, or a second one
        }
        pos += size_t(6 + length);
    }
    wire->erase(wire->begin(), wire->begin() + long(pos));
}

const TFraming kFramings[] = {
    {"tcp", false, RtuEncode, RtuDecode},
    {"modbus-tcp", true, MbapEncode, MbapDecode},
};

}  // namespace

uint16_t ModbusCrc16(const uint8_t* data, int count)
{
    uint16_t crc = 0xFFFF;
    for (int i = 0; i < count; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

const TFraming& RtuFraming()
{
    return kFramings[0];
}

const TFraming& MbapFraming()
{
    return kFramings[1];
}

const TFraming* FramingForScheme(const char* scheme, int len)
{
    for (const TFraming& f : kFramings) {
        if (int(std::strlen(f.scheme)) == len && strncasecmp(f.scheme, scheme, size_t(len)) == 0)
            return &f;
    }
    return nullptr;
}
