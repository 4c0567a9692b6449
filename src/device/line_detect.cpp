#include "device/line_detect.h"

#include "link/comport.h"
#include "store/app_state.h"
#include "store/settings.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

// A product code read: request of 8 bytes, reply of 7.
constexpr int kProbeRequestBytes = 8;
constexpr int kProbeReplyBytes = 7;

struct TProbe {
    uint16_t Result = 1;  // 0 a valid reply, 1 none, else the master's result code
    uint16_t Code = 0;
};

TProbe Probe(TCOMPort& port, uint16_t timeOut) {
    TProbe p;
    if (port.SendRTU(3, 8, 1, timeOut)) {
        p.Result = 0;
        p.Code = port.GetData(0);
    } else {
        p.Result = port.GetData(0);
    }
    return p;
}

// Something came that was not a reply of the probed device in time: the rest of a late
// reply of the address before, or two answers on top of each other. An exception reply is
// a device that answered in time.
bool Disturbed(const TProbe& p) { return p.Result != 0 && p.Result != 1 && p.Result < 0x100; }

// The address whose answer to a product code read is in the port's receive buffer (a
// complete frame with a good CRC), or -1.
int AnswerFrom(const TCOMPort& port) {
    const uint8_t* b = port.InBuffer;
    if (b[1] != 3 || b[2] != 2) return -1;
    const uint16_t crc = port.RTUCreateCRC(5, false);
    return uint16_t(b[5] | b[6] << 8) == crc ? b[0] : -1;
}

// Waits until the line has been quiet for a while (at most half a second), then drops what
// came, so that the next probe starts on a clean line.
void LetLineSettle(TCOMPort& port, uint32_t quietMs) {
    const uint32_t start = GetTickCount32();
    uint32_t quietSince = start;
    int last = port.GetInBufferCount();
    while (GetTickCount32() - start < 500) {
        BusyWait(2);
        const uint32_t now = GetTickCount32();
        const int n = port.GetInBufferCount();
        if (n != last) {
            last = n;
            quietSince = now;
        } else if (now - quietSince >= quietMs) {
            break;
        }
    }
    port.EmptyBuffers(0);
}

}  // namespace

QString LineSettingText(const TLineSetting& s) {
    static const char kParity[] = {'N', 'O', 'E'};
    return QStringLiteral("%1 8%2%3")
        .arg(BaudRateOf(s.Baudrate))
        .arg(QLatin1Char(s.Parity < 3 ? kParity[s.Parity] : '?'))
        .arg(s.StopBits == 2 ? 2 : 1);
}

double CharTimeMs(const TLineSetting& s) {
    const int baud = BaudRateOf(s.Baudrate) > 0 ? BaudRateOf(s.Baudrate) : 19200;
    const int bits = 1 + 8 + (s.Parity ? 1 : 0) + (s.StopBits == 2 ? 2 : 1);
    return 1000.0 * bits / baud;
}

QList<uint8_t> DetectBaudrates(bool all) {
    QList<uint8_t> rates = {Baud19200, Baud9600, Baud38400, Baud57600, Baud115200};
    if (all) rates << Baud4800 << Baud2400 << Baud1200;
    return rates;
}

QList<uint8_t> DetectParities() { return {2, 0, 1}; }

QList<TLineSetting> DetectCandidates(const QList<uint8_t>& baudrates, const QList<uint8_t>& parities,
                                     int stopBits) {
    QList<TLineSetting> out;
    for (const uint8_t b : baudrates)
        for (const uint8_t p : parities) {
            TLineSetting s;
            s.Baudrate = b;
            s.Parity = p;
            s.StopBits = uint8_t(stopBits >= 0 ? stopBits : (p == 0 ? 2 : 0));
            out << s;
        }
    return out;
}

uint16_t FastProbeTimeout(const TLineSetting& s, int turnaroundMs) {
    const double ms = (kProbeRequestBytes + kProbeReplyBytes) * CharTimeMs(s) + std::max(0, turnaroundMs);
    return uint16_t(std::min(60000.0, std::ceil(ms)));
}

TDetectResult DetectLine(TCOMPort& port, const TDetectOptions& o) {
    TDetectResult r;
    int total = 0;
    for (const QList<int>& pass : o.Passes) total += int(pass.size()) * int(o.Candidates.size());
    int done = 0;
    for (const QList<int>& pass : o.Passes) {
        if (pass.isEmpty()) continue;
        for (const TLineSetting& s : o.Candidates) {
            const bool reopen = !port.PortOk() || port.CurBaudrate != s.Baudrate || port.CurParity != s.Parity ||
                                port.CurStopBits != s.StopBits;
            if (reopen) {
                // Close waits for the line to settle; a device may still be busy with garbage
                // it heard at the setting before.
                port.Close();
                port.CurBaudrate = s.Baudrate;
                port.CurParity = s.Parity;
                port.CurStopBits = s.StopBits;
                port.OpenCOMPort();
            }
            r.Last = s;
            if (!port.PortOk()) {
                r.OpenFailed = true;
                return r;
            }
            const uint16_t timeOut = o.Fast ? FastProbeTimeout(s, o.TurnaroundMs) : o.TimeOut;
            QSet<int> found;
            // Returns true when the sweep is to end (StopAtFirst).
            const auto take = [&](int address, uint16_t code, bool late) {
                if (!IsKnownProduct(code) || found.contains(address)) return false;
                found.insert(address);
                // A device that does not check parity answers at every parity of its rate
                // (and a pty carries none): it is one device, kept at the first parity tried.
                for (const TDetectedDevice& d : r.Devices)
                    if (d.Address == address && d.Setting.Baudrate == s.Baudrate && d.ProductCode == code)
                        return false;
                TDetectedDevice d;
                d.Address = address;
                d.Setting = s;
                d.ProductCode = code;
                d.Late = late;
                r.Devices << d;
                port.SetModID(uint8_t(address));
                if (o.Found) o.Found(port, d);
                return o.StopAtFirst;
            };
            // A second, slower look at an address after an answer came too late.
            const auto recheck = [&](int address, bool late) {
                LetLineSettle(port, uint32_t(std::ceil(4 * CharTimeMs(s))) + 2);
                port.SetModID(uint8_t(address));
                const TProbe p = Probe(port, std::max(o.RecheckTimeOut, timeOut));
                ++r.Probes;
                if (p.Result == 0) return take(address, p.Code, late);
                if (late && std::none_of(r.Unconfirmed.cbegin(), r.Unconfirmed.cend(), [&](const TLateAnswer& l) {
                        return l.Address == address && l.Setting == s;
                    }))
                    r.Unconfirmed << TLateAnswer{address, s};
                return false;
            };
            QSet<int> probed;
            int silentBefore = -1;  // the address probed last, when it got no reply
            for (const int address : pass) {
                TDetectProgress progress;
                progress.Done = done;
                progress.Total = total;
                progress.Address = address;
                progress.Setting = s;
                if (o.Progress && !o.Progress(progress)) {
                    r.Cancelled = true;
                    return r;
                }
                // Bytes after a probe that timed out: a device answered late, the one just
                // probed unless the answer names another.
                if (silentBefore >= 0 && port.GetInBufferCount() > 0) {
                    const int sender = port.RxBuffer(kProbeReplyBytes) == kProbeReplyBytes ? AnswerFrom(port) : -1;
                    const int late = sender >= 0 && probed.contains(sender) ? sender : silentBefore;
                    if (!found.contains(late) && recheck(late, true)) return r;
                    silentBefore = -1;
                }
                port.SetModID(uint8_t(address));
                const TProbe p = Probe(port, timeOut);
                ++r.Probes;
                ++done;
                probed.insert(address);
                if (p.Result == 0) {
                    if (take(address, p.Code, false)) return r;
                } else if (Disturbed(p)) {
                    // The late answer names its sender when it came whole; else it is most
                    // likely the address just before.
                    const int sender = AnswerFrom(port);
                    const int late = sender >= 0 && sender != address ? sender : silentBefore;
                    if (late >= 0 && probed.contains(late) && !found.contains(late) && recheck(late, true))
                        return r;
                    if (recheck(address, false)) return r;
                }
                silentBefore = p.Result == 1 ? address : -1;
            }
            // The last address of a fast pass may answer late too: one more probe time.
            if (o.Fast && silentBefore >= 0) {
                BusyWait(timeOut);
                if (port.GetInBufferCount() > 0 && recheck(silentBefore, true)) return r;
            }
        }
    }
    return r;
}
