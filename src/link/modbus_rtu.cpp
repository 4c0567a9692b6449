// Modbus RTU master of TCOMPort: frames, register buffer, CRC and result codes.

#include "link/comport.h"
#include "link/framing.h"

#include "store/settings.h"

#include <algorithm>

namespace {

constexpr int kMaxRegisters = 123;
// Text of one identification object in a function 110 frame: 4 header bytes + text fit a byte count.
constexpr int kMaxIdText = 251;
// Reply window of the identification transactions: a whole RTU frame.
constexpr uint16_t kIdReplyMax = 256;

uint16_t Swap(uint16_t v)
{
    return uint16_t((v << 8) | (v >> 8));
}

bool ValidSlot(int aIndex)
{
    const int8_t i = int8_t(aIndex & 0xFF);
    return i >= -2 && i <= kMaxRegisters;
}

}  // namespace

void TCOMPort::SetData(int aIndex, uint16_t aData)
{
    if (!ValidSlot(aIndex))
        return;
    // Stored words go into frames low byte first; big-endian order swaps them on the way in.
    Slot(aIndex) = fByteOrder == boBigEndian ? Swap(aData) : aData;
}

uint16_t TCOMPort::GetData(int aIndex) const
{
    if (!ValidSlot(aIndex))
        return 0xFFFF;
    const uint16_t raw = fData[uint8_t(int8_t(aIndex & 0xFF) + 2)];
    return fByteOrder == boBigEndian ? Swap(raw) : raw;
}

uint16_t TCOMPort::RTUCreateCRC(uint16_t aCount, bool CalcOutBuffer) const
{
    return ModbusCrc16(CalcOutBuffer ? OutBuffer : InBuffer, std::min<int>(aCount, BufferSize));
}

bool TCOMPort::RTUCheckCRC(uint16_t aCount) const
{
    // Address, function and CRC are the least a frame can be.
    if (aCount < 4 || aCount > BufferSize)
        return false;
    const uint16_t received = uint16_t(InBuffer[aCount - 2] | (InBuffer[aCount - 1] << 8));
    return ModbusCrc16(InBuffer, aCount - 2) == received && InBuffer[0] == fID;
}

int TCOMPort::ReplyLength(int aFunction, int aHave) const
{
    if (aHave < 2)
        return -1;
    const uint8_t* b = InBuffer;
    if (b[1] == (aFunction | 0x80))
        return 5;
    if (b[1] != aFunction)
        return -1;  // not the reply to this request: it ends by silence
    if (aFunction != 43)
        return fExpectedLen > 0 ? fExpectedLen : -1;
    // Read device identification: header, then per object its id, length and text.
    if (aHave < 8 || b[2] != 14)
        return -1;
    int pos = 8;
    for (int i = 0; i < b[7]; ++i) {
        if (aHave < pos + 2)
            return -1;
        pos += 2 + b[pos + 1];
    }
    return pos + 2;
}

bool TCOMPort::SettleBeforeRequest()
{
    fInterrupted = false;
    SettleLine();
    if (!fInterrupted)
        return true;
    SetData(0, 9);
    return false;
}

int TCOMPort::Exchange(uint16_t aRequestLen, uint16_t aReplyLen, int aFunction)
{
    // Only missing replies are repeated; fErrorRepeat counts all attempts (0 acts as 1).
    const int attempts = std::max<int>(fErrorRepeat, 1);
    fOverrun = false;
    fInterrupted = false;
    for (int failed = 0;;) {
        // A late reply of the attempt before answers this same request: it may be taken.
        if (Traffic.Active())
            NoteSent(aRequestLen, failed);
        TxBuffer(aRequestLen);
        const int n = Receive(aReplyLen, aFunction);
        if (fInterrupted || fOverrun) {
            // An overrun is a failed transaction: the observers see it as one.
            if (fOverrun && !fInterrupted && Traffic.Active())
                NoteReceived(InBuffer, n, TVerdict::TransactionOverrun);
            // Whatever is still on the line must not pass for the next answer. An interrupted
            // request may still be answered within its timeout: the next request (the stop
            // after Ctrl+C) waits for that reply rather than collide with it.
            const int32_t rest = int32_t(fLastSendTick + fTimeOut - GetTickCount32());
            MarkUnsettled(fInterrupted && rest > 0 ? uint32_t(rest) + fShortTimeOut : fShortTimeOut);
            SetData(0, fInterrupted ? 9 : 8);
            return -1;
        }
        if (!IsTimeout) {
            // The reply of a timed-out attempt, or this one's, may still be on its way.
            if (failed > 0)
                MarkGuard(failed);
            return n;
        }
        if (Traffic.Active())
            NoteReceived(nullptr, 0, TVerdict::Timeout);
        // The device may still answer: its reply must not pass for the answer to the next
        // request.
        MarkGuard(failed + 1);
        if (++failed >= attempts) {
            SetData(0, 1);
            return -1;
        }
    }
}

int TCOMPort::CheckReply(int aFunction, int n, int aReplyLen)
{
    if (Traffic.Active())
        NoteReply(aFunction, n, aReplyLen);
    if (n == 5 && RTUCheckCRC(5) && InBuffer[1] == (aFunction | 0x80))
        return InBuffer[1] * 256 + InBuffer[2];
    int code = 0;
    if (aReplyLen > 0 && n != aReplyLen)
        code = 5;
    else if (!RTUCheckCRC(uint16_t(n)) || InBuffer[1] != aFunction)
        code = 2;  // garbled, or the answer of another slave or to another request
    else if ((aFunction == 3 || aFunction == 4) && InBuffer[2] != aReplyLen - 5)
        code = 5;
    // Whatever this was, the rest of it (or the real reply) may still be on its way.
    if (code != 0)
        MarkUnsettled(fShortTimeOut);
    return code;
}

bool TCOMPort::SendRTU(uint8_t aFunction, uint16_t aStartRegister, uint16_t aRegisterCount, uint16_t aTimeOut)
{
    const bool ok = Transact(aFunction, aStartRegister, aRegisterCount, aTimeOut);
    if (!ok) {
        fLastError = GetData(0);
        fLastErrorRegister = aStartRegister;
    }
    return ok;
}

bool TCOMPort::Transact(uint8_t aFunction, uint16_t aStartRegister, uint16_t aRegisterCount, uint16_t aTimeOut)
{
    if (!PortOk()) {
        SetData(0, 7);
        return false;
    }
    fTimeOut = aTimeOut;
    if (aRegisterCount == 0 || aRegisterCount > kMaxRegisters) {
        SetData(0, 4);
        return false;
    }
    // Before the input is emptied: a late reply that is already waiting is the one the
    // guard waits for.
    if (!SettleBeforeRequest())
        return false;
    PauseSinceLineActivity(2);
    EmptyBuffers(0);

    OutBuffer[0] = fID;
    OutBuffer[1] = aFunction;
    int requestLen = 0;
    int replyLen = 0;
    switch (aFunction) {
    case 3:
    case 4:
        SetData(254, aStartRegister);
        SetData(255, aRegisterCount);
        PutWord(2, Slot(254));
        PutWord(4, Slot(255));
        requestLen = 8;
        replyLen = 2 * aRegisterCount + 5;
        break;
    case 6:
        SetData(254, aStartRegister);
        Slot(255) = Slot(0);
        PutWord(2, Slot(254));
        PutWord(4, Slot(255));
        requestLen = 8;
        replyLen = 8;
        break;
    case 16:
        SetData(254, aStartRegister);
        SetData(255, aRegisterCount);
        PutWord(2, Slot(254));
        PutWord(4, Slot(255));
        OutBuffer[6] = uint8_t(2 * aRegisterCount);
        for (int k = 0; k < aRegisterCount; ++k)
            PutWord(7 + 2 * k, Slot(k));
        requestLen = 9 + 2 * aRegisterCount;
        replyLen = 8;
        break;
    default:
        SetData(0, 3);
        return false;
    }
    const uint16_t crc = RTUCreateCRC(uint16_t(requestLen - 2), true);
    OutBuffer[requestLen - 2] = uint8_t(crc);
    OutBuffer[requestLen - 1] = uint8_t(crc >> 8);

    fExpectedLen = replyLen;
    const int n = Exchange(uint16_t(requestLen), uint16_t(replyLen), aFunction);
    if (n < 0)
        return false;
    const int code = CheckReply(aFunction, n, replyLen);
    if (code != 0) {
        SetData(0, uint16_t(code));
        return false;
    }
    switch (aFunction) {
    case 3:
    case 4:
        for (int k = 0; k < aRegisterCount; ++k)
            Slot(k) = ReplyWord(3 + 2 * k);
        return true;
    case 6:
        // The echoed value is not compared; it stays in slot 0.
        Slot(254) = ReplyWord(2);
        Slot(0) = ReplyWord(4);
        if (GetData(254) == aStartRegister)
            return true;
        SetData(0, 6);
        return false;
    default:  // 16
        Slot(254) = ReplyWord(2);
        Slot(255) = ReplyWord(4);
        if (GetData(254) == aStartRegister && GetData(255) == aRegisterCount)
            return true;
        SetData(0, 6);
        return false;
    }
}

bool TCOMPort::GetProductID(uint8_t aObjectID, QString& aText, uint16_t aTimeOut)
{
    aText.clear();
    fTimeOut = aTimeOut;
    if (!SettleBeforeRequest())
        return false;
    // A reply left over from an earlier request must not pass for the identification.
    EmptyBuffers(0);
    OutBuffer[0] = fID;
    OutBuffer[1] = 43;
    OutBuffer[2] = 14;
    OutBuffer[3] = 1;
    OutBuffer[4] = aObjectID;
    const uint16_t crc = RTUCreateCRC(5, true);
    OutBuffer[5] = uint8_t(crc);
    OutBuffer[6] = uint8_t(crc >> 8);

    fExpectedLen = 0;
    const int n = Exchange(7, kIdReplyMax, 43);
    if (n < 0)
        return false;
    const int code = CheckReply(43, n, 0);
    if (code != 0) {
        SetData(0, uint16_t(code));
        return false;
    }
    // Byte 9 is the length of the first object, its characters follow from byte 10. Only
    // characters that really arrived before the CRC are taken: a short or lying length
    // must not turn stale buffer contents into text.
    const int available = n - 2 - 10;
    const int length = n > 9 ? std::min<int>(InBuffer[9], available) : 0;
    if (length > 0)
        aText = QString::fromLatin1(reinterpret_cast<const char*>(InBuffer + 10), length);
    return true;
}

bool TCOMPort::SetProductID(uint8_t aObjectID, const QString& aText, uint16_t aTimeOut)
{
    fTimeOut = aTimeOut;
    const int length = int(aText.size());
    OutBuffer[0] = fID;
    OutBuffer[1] = 110;
    OutBuffer[2] = aObjectID;
    OutBuffer[3] = uint8_t(length);
    if (length == 0)
        return false;
    // A longer text cannot be described by the one-byte length; refuse instead of sending
    // a frame whose length byte and CRC disagree with its contents.
    if (length > kMaxIdText)
        return false;
    for (int i = 0; i < length; ++i)
        OutBuffer[4 + i] = uint8_t(aText.at(i).unicode());
    const uint16_t crc = RTUCreateCRC(uint16_t(4 + length), true);
    OutBuffer[4 + length] = uint8_t(crc);
    OutBuffer[5 + length] = uint8_t(crc >> 8);

    if (!SettleBeforeRequest())
        return false;
    fExpectedLen = 0;
    const int n = Exchange(uint16_t(6 + length), kIdReplyMax, 110);
    if (n < 0)
        return false;
    if (Traffic.Active())
        NoteReply(110, n, 0);
    if (n == 5 && RTUCheckCRC(5) && InBuffer[1] == (110 | 0x80)) {
        SetData(0, InBuffer[1] * 256 + InBuffer[2]);
        return false;
    }
    // Nothing received (port closed, line error) is no answer, not a success.
    if (n == 0) {
        SetData(0, 5);
        return false;
    }
    return true;
}
