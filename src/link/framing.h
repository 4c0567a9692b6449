#pragma once
// Framings of a byte-stream port, kept apart in a small backend table: how a request frame
// built by the RTU master goes onto the wire, and how complete replies are recognised.
//
// The RTU master always builds and checks RTU frames (address, PDU, CRC). The RTU framing
// passes them through unchanged, with the line's silence rules. The MBAP framing (Modbus TCP)
// replaces address and CRC by the MBAP header (transaction id, protocol 0, length, unit id)
// and hands back only the reply whose transaction id is the one of the last request, as an
// RTU frame again, so a late reply to an earlier request is recognised exactly.

#include <cstdint>
#include <deque>
#include <vector>

struct TFramingState {
    uint16_t lastTid = 0;      // transaction id of the last request (MBAP)
    bool awaiting = false;     // a reply to lastTid may still come
    int discarded = 0;         // frames dropped: stale id, foreign protocol, out of step
};

struct TFraming {
    const char* scheme;  // port name prefix before "://"
    // Replies carry the request's tag and arrive whole: no silence rules, no late-reply waits.
    bool tagged;
    // One request as the master built it (RTU frame with CRC) -> the bytes for the wire.
    // False when the bytes are no frame this framing can carry (nothing is sent then).
    bool (*encode)(TFramingState& state, const uint8_t* frame, int len, std::vector<uint8_t>* wire);
    // Takes what it can from the received wire bytes; complete replies go to out as the
    // master reads them. Incomplete input stays in wire.
    void (*decode)(TFramingState& state, std::vector<uint8_t>* wire, std::deque<uint8_t>* out);
};

const TFraming& RtuFraming();
const TFraming& MbapFraming();
// The framing of a scheme ("tcp", "modbus-tcp"; case-insensitive); null for none.
const TFraming* FramingForScheme(const char* scheme, int len);

// CRC-16/MODBUS of a block: initial 0xFFFF, reflected polynomial 0xA001, no final XOR.
uint16_t ModbusCrc16(const uint8_t* data, int count);
