// The traffic hooks of TCOMPort: frames for the observers and the verdict of a reply.

#include "link/comport.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>

namespace {

// The frame's time stamps and bytes; the rest is the caller's.
void Stamp(TTrafficFrame& f, const uint8_t* bytes, int n)
{
    f.monoUs = TrafficNowUs();
    f.wallMs = QDateTime::currentMSecsSinceEpoch();
    // A negative n is recorded as length 0, and anything above 65535 as 65535.
    f.length = uint16_t(std::clamp(n, 0, 0xFFFF));
    if (bytes && n > 0)
        std::memcpy(f.bytes, bytes, size_t(f.Stored()));
}

}  // namespace

void TCOMPort::NoteSent(uint16_t aLen, int aAttempt, bool aAscii)
{
    TTrafficFrame f;
    Stamp(f, OutBuffer, std::min<int>(aLen, BufferSize));
    // Kept so that NoteReceived can time every reply against the start of this request.
    fTxStartUs = f.monoUs;
    fTxAscii = aAscii;
    // The function code is byte 1 of an RTU request; ASCII frames and frames shorter than 2 bytes
    // get 0.
    fTxFunction = aAscii || aLen < 2 ? 0 : OutBuffer[1];
    fTxReg = fTxCount = 0;
    // Register and count are big-endian at bytes 2..5, e.g. 01 03 00 10 00 02 gives register 16,
    // count 2. Function 6 carries a value at 4..5, so its count is 1.
    if (!aAscii && aLen >= 6 && (fTxFunction == 3 || fTxFunction == 4 || fTxFunction == 6 || fTxFunction == 16)) {
        fTxReg = uint16_t((OutBuffer[2] << 8) | OutBuffer[3]);
        fTxCount = fTxFunction == 6 ? 1 : uint16_t((OutBuffer[4] << 8) | OutBuffer[5]);
    }
    f.dir = TTrafficDir::Tx;
    f.verdict = TVerdict::Request;
    f.ascii = aAscii;
    f.address = fID;
    f.function = fTxFunction;
    f.attempt = uint8_t(std::min(aAttempt, 255));
    f.reg = fTxReg;
    f.count = fTxCount;
    Traffic.Publish(f);
}

void TCOMPort::NoteReceived(const uint8_t* aBytes, int n, TVerdict aVerdict, uint8_t aException)
{
    TTrafficFrame f;
    Stamp(f, aBytes, n);
    f.dir = TTrafficDir::Rx;
    f.verdict = aVerdict;
    // A received frame is labelled with the fields of the request sent before it.
    f.ascii = fTxAscii;
    f.exception = aException;
    f.address = fID;
    f.function = fTxFunction;
    f.reg = fTxReg;
    f.count = fTxCount;
    if (fTxStartUs >= 0) {
        // A late reply is timed by its first byte: that is what the timeout would have to cover.
        const int64_t at = aVerdict == TVerdict::LateReplyDiscarded && fLateSeenUs >= 0 ? fLateSeenUs : f.monoUs;
        f.responseUs = std::max<int64_t>(0, at - fTxStartUs);
    }
    // Cleared so that a later late reply is not timed by this stamp.
    if (aVerdict == TVerdict::LateReplyDiscarded)
        fLateSeenUs = -1;
    Traffic.Publish(f);
}

TVerdict TCOMPort::ReplyVerdict(int aFunction, int n, int aReplyLen, uint8_t* aException) const
{
    const uint8_t* b = InBuffer;
    // Exceptions are tested first: 5 bytes, a valid CRC and the function with its high bit set,
    // e.g. 0x83 for function 3.
    if (n == 5 && RTUCheckCRC(5) && b[1] == (aFunction | 0x80)) {
        *aException = b[2];
        return TVerdict::Exception;
    }
    // aReplyLen 0 skips the exact length test. Fewer than 4 bytes cannot hold address, function
    // and CRC.
    if ((aReplyLen > 0 && n != aReplyLen) || n < 4)
        return TVerdict::WrongLength;
    if (RTUCreateCRC(uint16_t(n - 2), false) != uint16_t(b[n - 2] | (b[n - 1] << 8)))
        return TVerdict::CrcError;
    if (b[0] != fID)
        return TVerdict::WrongAddress;
    if (b[1] != aFunction)
        return TVerdict::WrongFunction;
    // The byte count excludes address, function, the count byte and the CRC: two registers give a
    // 9-byte reply with count 4.
    if ((aFunction == 3 || aFunction == 4) && b[2] != aReplyLen - 5)
        return TVerdict::WrongLength;
    // Register (and for function 16 the count) must come back as sent.
    if ((aFunction == 6 || aFunction == 16) && std::memcmp(b + 2, OutBuffer + 2, aFunction == 6 ? 2 : 4) != 0)
        return TVerdict::BadEcho;
    return TVerdict::Ok;
}

void TCOMPort::NoteReply(int aFunction, int n, int aReplyLen)
{
    uint8_t exception = 0;
    const TVerdict v = ReplyVerdict(aFunction, n, aReplyLen, &exception);
    NoteReceived(InBuffer, n, v, exception);
}
