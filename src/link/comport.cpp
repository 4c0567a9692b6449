// TCOMPort: settings, open/close, and the byte-level transfers with their two-stage timeout.

#include "link/comport.h"

#include "store/settings.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr int kBaudRates[] = {600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// The tick counter is compared as a signed difference, so a wrap during a wait is harmless.
bool Passed(uint32_t deadline)
{
    return int32_t(GetTickCount32() - deadline) > 0;
}

// While fUsePM lets window messages run, the waits wake at least this often.
constexpr int kMessageSliceMs = 10;

// A line that never stops sending must not keep EmptyBuffers going for ever.
constexpr int kMaxDiscardRounds = 64;

// While Interrupted is set, the waits wake at least this often to ask it.
constexpr int kInterruptSliceMs = 50;

// Scheduling slack at the end of a guard, on top of the end-of-reply gap.
constexpr uint32_t kGuardMarginMs = 50;

}  // namespace

int BaudRateOf(uint8_t index)
{
    return index < std::size(kBaudRates) ? kBaudRates[index] : 0;
}

TCOMPort::TCOMPort(QObject* owner)
    : QObject(owner)
{
    fINI = SettingsFileName();
}

TCOMPort::~TCOMPort()
{
    Close();
}

bool TCOMPort::PortOk() const
{
    return fCOMHandle && fCOMHandle->isOpen();
}

QString TCOMPort::OpenErrorText() const
{
    if (!fCOMHandle || fCOMHandle->isOpen())
        return QString();
    return SerialOpenErrorText(fCOMHandle->openError(), CurCOMPort, fLang);
}

bool TCOMPort::Open()
{
    Close();
    ReadFromIni();
    OpenCOMPort();
    const bool ok = PortOk();
    if (objectName().isEmpty()) {
        const QString text = QString::fromUtf8(NoNameText);
        if (ShowMessage)
            ShowMessage(text);
        else
            qWarning("%s", qPrintable(text));
    }
    return ok;
}

bool TCOMPort::Execute()
{
    if (!PortDialog || !PortDialog(*this))
        return false;
    const bool ok = Open();
    Close();
    return ok;
}

void TCOMPort::ExecuteModbus()
{
    if (ModbusDialog)
        ModbusDialog(*this);
}

void TCOMPort::OpenCOMPort()
{
    // What was learnt about the last device's lateness does not carry over.
    fObservedLateMs = 0;
    fLateDiscarded = 0;
    fUnsettled = false;
    fCOMHandle = CreateSerialIO(CurCOMPort);
    fCOMDCB.baudRate = BaudRateOf(CurBaudrate);  // 0: the port keeps its rate
    fCOMDCB.parity = CurParity;
    fCOMDCB.stopBits = CurStopBits;
    fCOMHandle->open(CurCOMPort, fCOMDCB);
}

void TCOMPort::Close()
{
    if (!PortOk())
        return;
    BusyWait(50);
    fCOMHandle->close();
    fCOMHandle.reset();
    BusyWait(50);
}

void TCOMPort::ReadFromIni()
{
    if (fINI.isEmpty())
        return;
    const QString n = objectName();
    // Byte fields keep the low 8 bits of what is stored.
    CurCOMPort = SettingsReadString(n + QStringLiteral("_Port"), QStringLiteral("COM1"));
    CurBaudrate = uint8_t(SettingsReadInteger(n + QStringLiteral("_Baud"), Baud19200));
    CurParity = uint8_t(SettingsReadInteger(n + QStringLiteral("_Parity"), 2));
    CurStopBits = uint8_t(SettingsReadInteger(n + QStringLiteral("_StopBits"), 0));
    fProtocoll = TMBProtocoll(uint8_t(SettingsReadInteger(n + QStringLiteral("_Protocoll"), mpRTU)));
    fID = uint8_t(SettingsReadInteger(n + QStringLiteral("_ID"), 1));
    fByteOrder = TMBByteOrder(uint8_t(SettingsReadInteger(n + QStringLiteral("_DataAlignment"), boBigEndian)));
}

void TCOMPort::WriteToIni()
{
    if (fINI.isEmpty())
        return;
    const QString n = objectName();
    SettingsWriteString(n + QStringLiteral("_Port"), CurCOMPort);
    SettingsWriteInteger(n + QStringLiteral("_Baud"), CurBaudrate);
    SettingsWriteInteger(n + QStringLiteral("_Parity"), CurParity);
    SettingsWriteInteger(n + QStringLiteral("_StopBits"), CurStopBits);
    SettingsWriteInteger(n + QStringLiteral("_Protocoll"), fProtocoll);
    SettingsWriteInteger(n + QStringLiteral("_ID"), fID);
    SettingsWriteInteger(n + QStringLiteral("_DataAlignment"), fByteOrder);
}

bool TCOMPort::ProcessMessages()
{
    if (fUsePM && QCoreApplication::instance())
        QCoreApplication::processEvents();
    // A message handler may have closed the port under us.
    return PortOk();
}

void TCOMPort::WaitUntil(uint32_t deadline)
{
    // "Passed" means one tick beyond the deadline.
    int32_t remaining = int32_t(deadline - GetTickCount32()) + 1;
    if (remaining <= 0)
        return;
    if (fUsePM)
        remaining = std::min<int32_t>(remaining, kMessageSliceMs);
    if (Interrupted)
        remaining = std::min<int32_t>(remaining, kInterruptSliceMs);
    fCOMHandle->waitForInput(int(remaining));
}

bool TCOMPort::CheckInterrupted()
{
    if (!fInterrupted && Interrupted && Interrupted())
        fInterrupted = true;
    return fInterrupted;
}

uint32_t TCOMPort::ReceiveBoundMs() const
{
    // 11 bits a character (start, 8 data, parity or a second stop bit, stop); a port that
    // keeps its own rate is taken as the slowest common one.
    int baud = fCOMDCB.baudRate > 0 ? fCOMDCB.baudRate : BaudRateOf(CurBaudrate);
    if (baud <= 0)
        baud = 9600;
    const uint32_t frameMs = uint32_t((256 * 11 * 1000 + baud - 1) / baud);
    return fTimeOut + frameMs + fShortTimeOut;
}

uint32_t TCOMPort::GuardMs() const
{
    const uint32_t byTimeouts = kGuardTimeouts * fTimeOut;
    const uint32_t bySeen = fObservedLateMs ? fObservedLateMs + fTimeOut : 0;
    return std::max(byTimeouts, bySeen) + fShortTimeOut + kGuardMarginMs;
}

bool TCOMPort::WaitFirstByte()
{
    const uint32_t deadline = GetTickCount32() + fTimeOut;
    for (;;) {
        if (!ProcessMessages() || CheckInterrupted())
            return false;
        fCOMSTAT = fCOMHandle->status();
        if (fCOMSTAT.lineError) {
            EmptyBuffers(0xEE);
            return false;
        }
        if (Passed(deadline)) {
            IsTimeout = true;
            return false;
        }
        if (fCOMSTAT.inQueue >= 1)
            return true;
        WaitUntil(deadline);
    }
}

uint8_t TCOMPort::RxByte()
{
    IsTimeout = false;
    if (fReadActiv || !PortOk())
        return 0;
    fReadActiv = true;
    uint8_t result = 0;
    if (WaitFirstByte() && fCOMHandle->read(InBuffer, 1) == 1)
        result = InBuffer[0];
    fReadActiv = false;
    return result;
}

uint16_t TCOMPort::RxBuffer(uint16_t aLen)
{
    return Receive(aLen, -1);
}

uint16_t TCOMPort::Receive(uint16_t aLen, int aFunction)
{
    IsTimeout = false;
    if (fReadActiv || !PortOk())
        return 0;
    fReadActiv = true;
    const uint32_t started = GetTickCount32();
    if (!WaitFirstByte()) {
        fReadActiv = false;
        return 0;
    }

    // Second stage: the reply is complete after fShortTimeOut without a new byte, as soon as
    // aLen bytes are there, or as soon as its shape says so. Bytes are taken as they come,
    // never more than the reply can hold, so what follows it stays queued.
    const int limit = std::min<int>(aLen, BufferSize);
    int have = 0;
    int lastCount = 0;
    uint32_t deadline = GetTickCount32() + fShortTimeOut;
    // Bytes that keep coming (noise, a flood) must not keep the reply open for ever.
    const uint32_t bound = started + ReceiveBoundMs();
    for (;;) {
        if (!ProcessMessages() || CheckInterrupted()) {
            fReadActiv = false;
            return 0;
        }
        fCOMSTAT = fCOMHandle->status();
        if (fCOMSTAT.lineError) {
            EmptyBuffers(0xEE);
            fReadActiv = false;
            return 0;
        }
        if (fCOMSTAT.inQueue != lastCount) {
            lastCount = fCOMSTAT.inQueue;
            deadline = GetTickCount32() + fShortTimeOut;
        }
        int want = aFunction >= 0 ? ReplyLength(aFunction, have) : -1;
        while (fCOMSTAT.inQueue > 0 && have < (want > 0 ? std::min(want, limit) : limit)) {
            const int room = (want > 0 ? std::min(want, limit) : limit) - have;
            const int got = fCOMHandle->read(InBuffer + have, std::min(room, fCOMSTAT.inQueue));
            if (got <= 0)
                break;
            have += got;
            fLastLineActivity = std::chrono::steady_clock::now();
            fCOMSTAT.inQueue -= got;
            lastCount = fCOMSTAT.inQueue;
            want = aFunction >= 0 ? ReplyLength(aFunction, have) : -1;
        }
        if (have >= limit || (want > 0 && have >= want) || Passed(deadline))
            break;
        if (Passed(bound)) {
            fOverrun = true;
            break;
        }
        WaitUntil(int32_t(bound - deadline) < 0 ? bound : deadline);
    }
    fReadActiv = false;
    return uint16_t(have);
}

void TCOMPort::TxByte(uint8_t aByte)
{
    if (fWriteActiv || !PortOk())
        return;
    OutBuffer[0] = aByte;
    TxBuffer(1);
}

void TCOMPort::TxBuffer(uint16_t aLen)
{
    if (fWriteActiv || !PortOk())
        return;
    fWriteActiv = true;
    fCOMHandle->write(OutBuffer, std::min<int>(aLen, BufferSize));
    fCOMHandle->drain();
    // Until the output queue is empty; drain() blocks, so this normally runs once.
    for (;;) {
        if (!ProcessMessages())
            break;
        fCOMSTAT = fCOMHandle->status();
        if (fCOMSTAT.outQueue == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        fCOMHandle->drain();
    }
    fLastLineActivity = std::chrono::steady_clock::now();
    fLastSendTick = GetTickCount32();
    fWriteActiv = false;
}

void TCOMPort::PauseSinceLineActivity(uint32_t aMs)
{
    // Tagged replies (Modbus TCP) need no silence between frames.
    if (PortOk() && fCOMHandle->tagsReplies())
        return;
    const auto until = fLastLineActivity + std::chrono::milliseconds(aMs);
    if (until > std::chrono::steady_clock::now())
        std::this_thread::sleep_until(until);
}

void TCOMPort::DiscardInput(TVerdict aVerdict)
{
    if (!PortOk())
        return;
    uint8_t scrap[256];
    for (int round = 0; round < kMaxDiscardRounds; ++round) {
        fCOMSTAT = fCOMHandle->status();
        if (fCOMSTAT.inQueue <= 0)
            break;
        int left = fCOMSTAT.inQueue;
        while (left > 0) {
            const int got = fCOMHandle->read(scrap, std::min<int>(left, int(sizeof scrap)));
            if (got <= 0)
                break;
            if (Traffic.Active())
                NoteReceived(scrap, got, aVerdict);
            left -= got;
        }
    }
}

void TCOMPort::MarkUnsettled(uint32_t aWindowMs)
{
    const uint32_t until = GetTickCount32() + aWindowMs;
    // A guard still running for this slave is not shortened by a damaged reply.
    if (fUnsettled && fUnsettledID == fID && int32_t(fSettleUntil - until) > 0)
        return;
    fUnsettled = true;
    fGuarding = false;
    fUnsettledID = fID;
    fSettleUntil = until;
}

void TCOMPort::MarkGuard(int aOutstanding)
{
    fOutstanding = aOutstanding;
    fUnsettled = true;
    fGuarding = true;
    fUnsettledID = fID;
    fSettleUntil = fLastSendTick + GuardMs();
}

void TCOMPort::SettleLine()
{
    if (!fUnsettled)
        return;
    fUnsettled = false;
    // A port that tags its replies drops a late one itself.
    if (PortOk() && fCOMHandle->tagsReplies())
        return;
    // A late reply of another slave fails the address check of the next reply; waiting for
    // it would slow the address search to a crawl.
    if (fUnsettledID != fID || !PortOk())
        return;
    uint32_t deadline = fSettleUntil;
    // A line that never falls silent ends the wait all the same.
    uint32_t bound = fSettleUntil + ReceiveBoundMs();
    // Lateness counts from the request, or for a request the device had queued behind
    // another, from the end of the reply before.
    uint32_t since = fLastSendTick;
    int outstanding = fGuarding ? std::max(fOutstanding, 1) : 0;
    int lastCount = 0;
    bool inReply = false;
    bool late = false;  // the reply under way came inside the guard
    for (;;) {
        if (!ProcessMessages() || CheckInterrupted())
            return;
        fCOMSTAT = fCOMHandle->status();
        // A broken line (a vanished device among them) has no reply to wait for.
        if (fCOMSTAT.lineError)
            break;
        if (fCOMSTAT.inQueue != lastCount) {
            if (!inReply) {
                late = outstanding > 0;
                if (late) {
                    // A late reply inside the guard: the device is slow, later guards cover it.
                    const uint32_t lateness = GetTickCount32() - since;
                    fObservedLateMs = std::max(fObservedLateMs, lateness);
                    ++fLateDiscarded;
                    if (OnLateReplyDiscarded)
                        OnLateReplyDiscarded(lateness);
                }
                if (Traffic.Active())
                    fLateSeenUs = TrafficNowUs();
            }
            inReply = true;
            // The late reply is coming: it has come and gone after a gap of silence.
            lastCount = fCOMSTAT.inQueue;
            deadline = GetTickCount32() + fShortTimeOut;
        }
        if (Passed(deadline) && inReply && --outstanding > 0) {
            // A device that queued the repeats answers each of them in turn: wait for the next.
            DiscardInput(TVerdict::LateReplyDiscarded);
            lastCount = 0;
            inReply = false;
            since = GetTickCount32();
            deadline = since + GuardMs();
            bound = deadline + ReceiveBoundMs();
            continue;
        }
        if (Passed(deadline) || Passed(bound))
            break;
        WaitUntil(int32_t(bound - deadline) < 0 ? bound : deadline);
    }
    DiscardInput(inReply && late ? TVerdict::LateReplyDiscarded : TVerdict::NoiseDropped);
}

uint16_t TCOMPort::GetInBufferCount()
{
    if (!PortOk())
        return 0;
    fCOMSTAT = fCOMHandle->status();
    return uint16_t(std::min(fCOMSTAT.inQueue, 0xFFFF));
}

void TCOMPort::EmptyBuffers(uint8_t aFill)
{
    if (!PortOk())
        return;
    for (int round = 0; round < kMaxDiscardRounds; ++round) {
        fCOMSTAT = fCOMHandle->status();
        if (fCOMSTAT.inQueue <= 0)
            break;
        int left = fCOMSTAT.inQueue;
        while (left > 0) {
            const int got = fCOMHandle->read(InBuffer, std::min(left, BufferSize));
            if (got <= 0)
                break;
            if (Traffic.Active())
                NoteReceived(InBuffer, got, TVerdict::NoiseDropped);
            left -= got;
        }
    }
    std::memset(OutBuffer, aFill, sizeof OutBuffer);
    std::memset(InBuffer, aFill, sizeof InBuffer);
}
