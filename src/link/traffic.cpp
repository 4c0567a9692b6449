// Traffic recorder: the observer list, the ring, and the texts people read.

#include "link/traffic.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>

// Null pointers and pointers already in the list are ignored, so Publish calls each observer
// exactly once per frame.
void TTrafficTap::Add(ITrafficObserver* o)
{
    if (o && std::find(fObservers.begin(), fObservers.end(), o) == fObservers.end())
        fObservers.push_back(o);
}

void TTrafficTap::Remove(ITrafficObserver* o)
{
    // Removes every copy of the pointer; removing one that was never added changes nothing.
    fObservers.erase(std::remove(fObservers.begin(), fObservers.end(), o), fObservers.end());
}

// The capacity is raised to at least 1, so a capacity of 0 or a negative one still gives a ring
// the modulo in Frame can index.
TTrafficRecorder::TTrafficRecorder(int capacity)
    : fRing(size_t(std::max(1, capacity)))
{
}

void TTrafficRecorder::Frame(const TTrafficFrame& f)
{
    // The slot is the sequence number modulo the ring size: with capacity 3, the fifth frame
    // (fTotal 4) goes to slot 1 and overwrites frame 1.
    TTrafficFrame& slot = fRing[size_t(fTotal % fRing.size())];
    // Only the header and the bytes that were stored: most frames are a few bytes long.
    std::copy(reinterpret_cast<const char*>(&f), reinterpret_cast<const char*>(f.bytes),
              reinterpret_cast<char*>(&slot));
    // Slot bytes past Stored() keep whatever an older frame left there, so readers of At() must go
    // by Stored().
    std::copy(f.bytes, f.bytes + f.Stored(), slot.bytes);
    // Counting only after the copy keeps First() and Size() pointing at frames that are fully
    // written.
    ++fTotal;
}

namespace {

uint16_t Word(const TTrafficFrame& f, int pos)
{
    // Reads a big-endian 16-bit value: bytes 0x01 0x2C give 300. The caller checks that pos + 1
    // lies within the stored bytes.
    return uint16_t((f.bytes[pos] << 8) | f.bytes[pos + 1]);
}

// Characters from a device reach the screen and the terminal escaped.
QString Printable(const uint8_t* p, int n)
{
    QString s;
    for (int i = 0; i < n; ++i) {
        const uint8_t c = p[i];
        // The backslash itself is doubled, so a literal "\x41" sent by a device cannot be mistaken
        // for an escaped byte.
        if (c == '\\')
            s += QStringLiteral("\\\\");
        else if (c >= 0x20 && c < 0x7F)
            s += QChar(c);
        else
            s += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    return s;
}

QString FunctionName(int fn)
{
    switch (fn) {
    case 3: return QStringLiteral("read holding registers");
    case 4: return QStringLiteral("read input registers");
    case 6: return QStringLiteral("write register");
    case 16: return QStringLiteral("write registers");
    case 43: return QStringLiteral("read device identification");
    case 110: return QStringLiteral("write identification");
    // Codes with no name show their number, e.g. "function 8".
    default: return QStringLiteral("function %1").arg(fn);
    }
}

QString DecodeRequest(const TTrafficFrame& f)
{
    const int n = f.Stored();
    QString s = QStringLiteral("addr %1 %2").arg(f.bytes[0]).arg(FunctionName(f.bytes[1]));
    switch (f.bytes[1]) {
    case 3:
    case 4:
        if (n >= 6)
            s += QStringLiteral(" reg %1 count %2").arg(Word(f, 2)).arg(Word(f, 4));
        break;
    case 6:
        if (n >= 6)
            s += QStringLiteral(" reg %1 = %2").arg(Word(f, 2)).arg(Word(f, 4));
        break;
    case 16:
        if (n >= 7) {
            s += QStringLiteral(" reg %1 count %2 =").arg(Word(f, 2)).arg(Word(f, 4));
            // Values start after the byte-count field at index 6 and stop before the two trailing
            // CRC bytes. With n = 13 the loop reads positions 7 and 9, and stops at 11 because 12
            // < 11 fails.
            for (int pos = 7; pos + 1 < n - 2; pos += 2)
                s += QStringLiteral(" %1").arg(Word(f, pos));
        }
        break;
    case 43:
        if (n >= 5)
            s += QStringLiteral(" object %1").arg(f.bytes[4]);
        break;
    case 110:
        if (n >= 4)
            s += QStringLiteral(" object %1 \"%2\"").arg(f.bytes[2]).arg(Printable(f.bytes + 4, std::min<int>(f.bytes[3], n - 4)));
        break;
    default:
        break;
    }
    return s;
}

QString DecodeReply(const TTrafficFrame& f)
{
    const int n = f.Stored();
    // Replies that failed are described by their verdict alone; only an Ok reply has its body
    // decoded by function.
    switch (f.verdict) {
    case TVerdict::Timeout:
        return QStringLiteral("no reply");
    case TVerdict::NoiseDropped:
        return QStringLiteral("%1 bytes dropped").arg(f.length);
    case TVerdict::LateReplyDiscarded:
        // responseUs is cut to whole milliseconds here, e.g. 12 900 µs shows as 12.
        return QStringLiteral("reply %1 ms after the request, discarded").arg(f.responseUs / 1000);
    case TVerdict::Exception:
        return QStringLiteral("addr %1 exception %2 (%3)").arg(f.address).arg(f.exception).arg(ExceptionName(f.exception));
    case TVerdict::Ok:
        break;
    default:
        // The remaining error verdicts (CRC, wrong address and so on) show only the first two
        // bytes, and nothing when fewer were stored.
        return n >= 2 ? QStringLiteral("addr %1 function %2").arg(f.bytes[0]).arg(f.bytes[1]) : QString();
    }
    QString s = QStringLiteral("addr %1").arg(f.bytes[0]);
    switch (f.function) {
    case 3:
    case 4: {
        s += QStringLiteral(" reg %1 =").arg(f.reg);
        // Data starts after address, function and byte count, and stops before the CRC: with n = 9
        // it reads positions 3 and 5, two registers.
        for (int pos = 3; pos + 1 < n - 2; pos += 2)
            s += QStringLiteral(" %1").arg(Word(f, pos));
        break;
    }
    case 6:
        if (n >= 6)
            s += QStringLiteral(" reg %1 = %2 written").arg(Word(f, 2)).arg(Word(f, 4));
        break;
    case 16:
        if (n >= 6)
            s += QStringLiteral(" reg %1 count %2 written").arg(Word(f, 2)).arg(Word(f, 4));
        break;
    case 43:
        if (n > 10)
            s += QStringLiteral(" object %1 \"%2\"").arg(f.bytes[8]).arg(Printable(f.bytes + 10, std::min<int>(f.bytes[9], n - 12)));
        break;
    default:
        break;
    }
    return s;
}

}  // namespace

QString ExceptionName(int code)
{
    switch (code) {
    case 1: return QStringLiteral("illegal function");
    case 2: return QStringLiteral("illegal data address");
    case 3: return QStringLiteral("illegal data value");
    case 4: return QStringLiteral("slave device failure");
    case 5: return QStringLiteral("acknowledge");
    case 6: return QStringLiteral("slave device busy");
    case 8: return QStringLiteral("memory parity error");
    case 10: return QStringLiteral("gateway path unavailable");
    case 11: return QStringLiteral("gateway target failed to respond");
    // Unlisted codes give an empty text, which the callers print as empty parentheses or nothing.
    default: return QString();
    }
}

QString VerdictText(const TTrafficFrame& f)
{
    switch (f.verdict) {
    case TVerdict::Request: return QStringLiteral("request");
    case TVerdict::Ok: return QStringLiteral("ok");
    case TVerdict::Timeout: return QStringLiteral("timeout");
    // The same verdict is named after each protocol's check: a checksum for ASCII, a CRC for RTU.
    case TVerdict::CrcError: return f.ascii ? QStringLiteral("checksum error") : QStringLiteral("CRC error");
    case TVerdict::WrongAddress: return QStringLiteral("wrong address");
    case TVerdict::WrongFunction: return QStringLiteral("wrong function");
    case TVerdict::WrongLength: return QStringLiteral("wrong length");
    case TVerdict::Exception: return QStringLiteral("exception %1").arg(f.exception);
    case TVerdict::BadEcho: return QStringLiteral("wrong echo");
    case TVerdict::LateReplyDiscarded: return QStringLiteral("late reply discarded");
    case TVerdict::NoiseDropped: return QStringLiteral("noise dropped");
    case TVerdict::TransactionOverrun: return QStringLiteral("transaction overrun");
    }
    // Reached only for a value outside the enumeration.
    return QString();
}

QString TrafficHex(const TTrafficFrame& f)
{
    QString s;
    const int n = f.Stored();
    // Room for two digits and a space per byte, plus the " ..." marker.
    s.reserve(n * 3 + 4);
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < n; ++i) {
        if (i)
            s += QLatin1Char(' ');
        s += QLatin1Char(kDigits[f.bytes[i] >> 4]);
        s += QLatin1Char(kDigits[f.bytes[i] & 15]);
    }
    // The marker shows that the frame was longer than the bytes kept, e.g. an ASCII line over 256
    // bytes.
    if (f.length > n)
        s += QStringLiteral(" ...");
    return s;
}

QString DecodeFrame(const TTrafficFrame& f)
{
    // ASCII frames are already text, so they are only escaped, not decoded by field.
    if (f.ascii)
        return Printable(f.bytes, f.Stored());
    if (f.dir == TTrafficDir::Tx)
        return f.Stored() >= 2 ? DecodeRequest(f) : QString();
    return DecodeReply(f);
}

QString TrafficCsvHeader()
{
    return QStringLiteral("time;monotonic_us;direction;address;bytes;verdict;response_ms;decoded");
}

QString TrafficCsvLine(const TTrafficFrame& f)
{
    QString decoded = DecodeFrame(f);
    // The decoded text may quote a device's characters: keep it one field.
    decoded.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QStringLiteral("%1;%2;%3;%4;%5;%6;%7;\"%8\"")
        .arg(QDateTime::fromMSecsSinceEpoch(f.wallMs).toString(Qt::ISODateWithMs))
        .arg(f.monoUs)
        .arg(f.dir == TTrafficDir::Tx ? QStringLiteral("TX") : QStringLiteral("RX"))
        .arg(f.address)
        .arg(TrafficHex(f), VerdictText(f),
             f.responseUs >= 0 ? QString::number(double(f.responseUs) / 1000.0, 'f', 3) : QString(), decoded);
}

QString TrafficTraceLine(const TTrafficFrame& f, int64_t t0Us)
{
    return QStringLiteral("%1 ms %2 %3 [%4] %5")
        .arg(double(f.monoUs - t0Us) / 1000.0, 10, 'f', 3)
        .arg(f.dir == TTrafficDir::Tx ? QStringLiteral("TX") : QStringLiteral("RX"))
        .arg(f.length ? TrafficHex(f) : QStringLiteral("-"), VerdictText(f), DecodeFrame(f));
}

int64_t TrafficNowUs()
{
    // The steady clock's epoch is unspecified, so only differences between these values mean
    // anything.
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
