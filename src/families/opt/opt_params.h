#pragma once
// Parameter record of the laser distance sensors, its register map, and the transfer
// between record and device. Distances are tenths of a millimetre, as in the device.

#include "device/param_captions.h"
#include "device/param_file.h"

#include <QString>
#include <cstdint>
#include <vector>

class IReporter;
class TRegisterIO;

struct TOPTParameters {
    int32_t Autostart = 4;      // 4 external trigger, 5 continuous, 6 tracking
    int32_t TriggerZeit = 0;    // ms, 0 = off
    int32_t TriggerFlanke = 0;  // 0 rising, 1 falling, 2 both
    int32_t Mittelwert = 1;
    int32_t MessFrequenz = 0;
    int32_t ErrorMode = 0;
    // Outer switching windows: lower end, width, hysteresis (0.1 mm), contact type.
    int32_t Q1Schwelle = 9900, Q1Bereich = 1200, Q1Hysterese = 200, Q1Ausgang = 1;
    int32_t Q2Schwelle = 10500, Q2Bereich = 1200, Q2Hysterese = 200, Q2Ausgang = 1;
    int32_t Q3Schwelle = 11100, Q3Bereich = 1200, Q3Hysterese = 200, Q3Ausgang = 1;
    int32_t Analog_20mA = 12000;
    int32_t Analog_4mA = 0;
};

// One switching output as the page shows it: whole millimetres.
struct TOPTWindow {
    int32_t Start = 0;
    int32_t End = 0;
    int32_t Hysteresis = 0;
};

// Page (mm, already validated) to the record's outer window (0.1 mm).
void OPTWindowToRecord(const TOPTWindow& page, int32_t* schwelle, int32_t* bereich, int32_t* hysterese);
// The record's outer window to the page: switching points half a hysteresis inside it.
TOPTWindow OPTWindowFromRecord(int32_t schwelle, int32_t bereich, int32_t hysterese);

// Bounds of the pages' entries: whole millimetres for distances, ms for the trigger time.
struct TOPTLimit {
    int32_t Min, Max;
};
constexpr TOPTLimit kOPTTriggerZeitLimit{0, 60000};
constexpr TOPTLimit kOPTMittelwertLimit{1, 50};
constexpr TOPTLimit kOPTMessFrequenzLimit{0, 100};
constexpr TOPTLimit kOPTDistanceLimit{-500000, 500000};  // window start and end, analogue points
constexpr TOPTLimit kOPTHysteresisLimit{1, 500000};

// The pages' checks on a whole record, for a record that did not come from the pages (a
// parameter file on the command line). Each value outside what the pages accept is reported
// as the page reports it (34 with the page's information text; averageCaption and
// frequencyCaption are the captions of the two group boxes) and replaced by the nearer
// bound. A choice the pages cannot show (Autostart, ErrorMode, contact type, trigger edge)
// is reported as 34 with its key and set to the nearest entry; the edge is 0 while the
// trigger time is 0, as the pages store it. Values inside the bounds keep their tenths of a
// millimetre.
void OPTCheckRecord(IReporter& reporter, TOPTParameters& p, const QString& averageCaption,
                    const QString& frequencyCaption);

// Reads every parameter register in the device's order. Stops at the first register
// without an answer with error 32; fields read so far keep their new values.
bool OPTReceive(TRegisterIO& io, IReporter& reporter, TOPTParameters& p);
// Writes every parameter register, with the fixed values and pauses the device needs.
// Stops at the first write without an answer with error 32.
bool OPTTransmit(TRegisterIO& io, IReporter& reporter, const TOPTParameters& p);

// --- Live display ---------------------------------------------------------------------------

// Registers of the operating display (function 3 reads, function 6 commands).
enum : uint16_t {
    kOPTQualityLevelRegister = 9,  // threshold of the quality, read at the start
    kOPTDistanceRegister = 10,     // and 11: signed 32-bit, 0.1 mm, high word first
    kOPTQualityRegister = 122,
    kOPTAnalogRegister = 126,      // raw counts, 3770 = 21 mA
    kOPTOutputsRegister = 128,     // bit 0 Q1, bit 1 Q2, bit 2 Q3
    kOPTStopRegister = 129,
    kOPTStatusRegister = 131,      // 0 = no fault
};

// The start command of a "Funktion Betriebsanzeige" item: 118 external trigger, 119
// continuous measurement, 120 continuous tracking; 0 (nothing to send) for no item.
uint16_t OPTStartRegister(int item);

// The quality threshold of the status lamp (register 9), read before a measurement starts.
// False after a missing answer (error 32 reported).
bool OPTReadQualityLevel(TRegisterIO& io, IReporter& reporter, uint16_t* level);
// The start command of a "Funktion Betriebsanzeige" item (OPTStartRegister, value 0); an item
// without a command sends nothing. False after a missing answer (error 32 reported).
bool OPTSendStart(TRegisterIO& io, IReporter& reporter, int item);

// One tick of the live page, read in the page's order: the status word; when it is 0, the
// outputs, the distance, the quality and the analogue output. The reads stop at the first
// one without an answer: its Have flag and those after it stay false. Nothing is reported;
// the reader says which value was missing.
struct TOPTLive {
    bool HaveStatus = false;
    uint16_t Status = 0;  // 0 = no fault; otherwise nothing else is read
    bool HaveOutputs = false;
    uint16_t Outputs = 0;  // bit 0 Q1, bit 1 Q2, bit 2 Q3
    bool HaveDistance = false;
    int32_t Distance = 0;  // raw, 0.1 mm; negative: no measurement
    bool HaveQuality = false;
    uint16_t Quality = 0;
    bool HaveAnalog = false;
    uint16_t Analog = 0;  // raw counts
    // Every read the status word calls for was answered.
    bool Complete() const { return HaveStatus && (Status != 0 || HaveAnalog); }
};
TOPTLive OPTReadLive(TRegisterIO& io);

// Status lamp codes: 1 green, 2 green blinking, 3 red, 4 red blinking, 5 blue, 6 blue blinking.
struct TOPTStatus {
    int Error = 0;     // device message to report (41 to 44), 0 for none
    uint8_t Lamp = 1;  // lamp code
};
// A device status code (register 131, not 0). Codes outside the table report nothing and
// leave the lamp green.
TOPTStatus OPTStatusOf(uint16_t code);
// The lamp colour as 0x00BBGGRR for a code and blink counter; false for codes outside 1..6
// (the lamp stays as it is).
bool OPTLampColor(uint8_t lamp, uint16_t blinkCounter, uint32_t* color);

// Tenths of a millimetre to whole millimetres, halves up; for raw >= 0. Done in 64 bits, so
// the largest raw value does not overflow.
int64_t OPTDistanceMM(int32_t raw);
// The analogue output in mA from its raw counts.
double OPTAnalogMilliAmps(uint16_t raw);

// The keys of the family's section in parameter files, in the written order.
TFileKeyTable<TOPTParameters> OPTFileKeys();

// Every key of the file table with the page it sits on and its caption there, in the order
// of the pages.
const std::vector<TKeyCaption>& OPTKeyCaptions();
