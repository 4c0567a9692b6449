#pragma once
// Finding devices whose line settings are not known: the address range is probed at a list
// of baud rates and parities. Shared by "tessaro scan --baud auto" and the port dialog's
// detect button; no widgets, the caller shows progress and results.

#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

class TCOMPort;

struct TLineSetting {
    uint8_t Baudrate = 5;  // TBaudRate index (19200)
    uint8_t Parity = 2;    // 0 none, 1 odd, 2 even
    uint8_t StopBits = 0;  // 0 one, 2 two
    bool operator==(const TLineSetting& o) const {
        return Baudrate == o.Baudrate && Parity == o.Parity && StopBits == o.StopBits;
    }
};

// "19200 8E1".
QString LineSettingText(const TLineSetting& s);
// Milliseconds one character takes: start bit, 8 data bits, parity, stop bits.
double CharTimeMs(const TLineSetting& s);

// Rates in the order they are tried: the usual ones (19200, 9600, 38400, 57600, 115200),
// with all also the slow ones (4800, 2400, 1200). TBaudRate indices.
QList<uint8_t> DetectBaudrates(bool all);
// Parities in the order they are tried: even, none, odd.
QList<uint8_t> DetectParities();
// Every combination, rates outermost. stopBits < 0: one stop bit with parity, two without.
QList<TLineSetting> DetectCandidates(const QList<uint8_t>& baudrates, const QList<uint8_t>& parities,
                                     int stopBits);

// Probe timeout that covers a product code read on the wire at this setting (request and
// reply) plus the device's turnaround budget. The wait counts from the end of our sending,
// which adapters and ptys report before the request is really out, so the request counts too.
uint16_t FastProbeTimeout(const TLineSetting& s, int turnaroundMs);

struct TDetectedDevice {
    int Address = 0;
    TLineSetting Setting;
    uint16_t ProductCode = 0;
    // Its answer came after the fast probe's time; found by a second, slower probe.
    bool Late = false;
};

// A late answer that a slower probe could not pin to a device.
struct TLateAnswer {
    int Address = 0;  // the address probed before the answer came
    TLineSetting Setting;
};

struct TDetectProgress {
    int Done = 0;   // probes finished
    int Total = 0;  // probes of the whole sweep
    int Address = 0;
    TLineSetting Setting;
};

struct TDetectOptions {
    QList<TLineSetting> Candidates;
    // Each pass probes its addresses at every candidate before the next pass starts (the
    // stored address first, then the rest).
    QList<QList<int>> Passes;
    // Fast: the timeout from the baud rate and TurnaroundMs; otherwise TimeOut for each probe.
    bool Fast = false;
    int TurnaroundMs = 20;
    uint16_t TimeOut = 100;
    // Timeout of the second probe that checks an address after a late answer.
    uint16_t RecheckTimeOut = 300;
    bool StopAtFirst = false;
    // Before each probe; false ends the sweep at once (Cancelled).
    std::function<bool(const TDetectProgress&)> Progress;
    // A device was found; the port is still open at its setting and address.
    std::function<void(TCOMPort&, const TDetectedDevice&)> Found;
};

struct TDetectResult {
    QList<TDetectedDevice> Devices;
    QList<TLateAnswer> Unconfirmed;
    bool Cancelled = false;
    bool OpenFailed = false;  // the port could not be opened at some setting: the sweep ended there
    int Probes = 0;
    // The setting the port was last opened with (the one of the last device found when
    // StopAtFirst ended the sweep).
    TLineSetting Last;
};

// Runs the sweep on the port (its name as set), reopening it for each setting. The port is
// left open at the last setting; the caller closes it or restores its own settings.
TDetectResult DetectLine(TCOMPort& port, const TDetectOptions& options);
