#pragma once
// Parameter record of the infrared distance sensors, its register map, the transfer between
// record and device, the measurement rate, the teach functions, the live registers with
// their status texts, and the keys of the family's section in parameter files.
// Distances are whole millimetres, in the device and on the pages.

#include "device/param_captions.h"
#include "device/param_file.h"

#include <QLocale>
#include <QString>
#include <cstdint>
#include <vector>

class IReporter;
class TRegisterIO;

// All zero until a set is read or loaded. Field names are the parameter-file keys.
struct TSPOTParameters {
    int32_t AccumulationExpo = 0;  // 4096 / 2^p for rate position p 0..6
    int32_t OverSampling = 0;      // always 8 once a set was read, loaded or taken from the pages
    int32_t BaseSampleCount = 0;   // 4..15
    int32_t LEDPower = 0;          // percent: 10, 20, 35, 55, 75, 100
    int32_t LEDPowerMode = 0;      // 1 automatic, 0 fixed LEDPower
    int32_t LEDChangeDelay = 0;    // 0..65535, passed through
    int32_t Smoothing = 0;         // -17 (off) .. 16, signed 16 bits in the device
    int32_t Q1_On = 0, Q1_Off = 0, Q1_Hyst = 0, Q1_NONC = 0;
    int32_t Q2_On = 0, Q2_Off = 0, Q2_Hyst = 0, Q2_NONC = 0;
    int32_t QA_KByte = 0;  // 0: 0...20 mA, 2: 4...20 mA (bit 1 decides)
    int32_t QA_Low = 0;    // mm at 0 or 4 mA
    int32_t QA_High = 0;   // mm at 20 mA
    int32_t QO_Offset = 0;
};

namespace spot {
// Live and command registers.
constexpr uint16_t kRegTemperature = 4;
constexpr uint16_t kRegFactoryDefault = 7;
constexpr uint16_t kRegDistance = 10;  // 32 bits, high word first
constexpr uint16_t kRegQuality = 122;
constexpr uint16_t kRegStatus = 128;
constexpr uint16_t kRegTeach = 144;
constexpr uint16_t kRegRestart = 121;

// Entry ranges of the pages.
constexpr int32_t kDistanceMin = -40000;
constexpr int32_t kDistanceMax = 80000;
constexpr int32_t kHystMax = 40000;
constexpr int32_t kOffsetMin = -40000;
constexpr int32_t kOffsetMax = 40000;
constexpr int32_t kDelayMax = 65535;
constexpr int kRatePositions = 7;  // slider 0..6
constexpr int kBaseSampleMin = 4, kBaseSampleMax = 15;
constexpr int kSmoothingMin = -17, kSmoothingMax = 16;
constexpr int32_t kOverSampling = 8;

// Catalogue entries of the status texts.
constexpr int kTextShortCircuit = 5;
constexpr int kTextOverTemperature = 25;
constexpr int kTextNoObject = 28;
constexpr int kTextMeasuring = 30;
}  // namespace spot

// The pages' checks on a whole record, for a record that did not come from the pages (a
// parameter file on the command line): each entry the pages check is reported as they report
// it (34 with "Q1 ON", "Q1 OFF", "Q1 " + hystCaption, ..., "QA 20 mA", "QA 4 mA", "Offset",
// delayCaption) and replaced by the nearer bound. A value the pages cannot show (a rate
// without a slider position, a slider value outside its range, a LED power not in the list,
// a contact type or LED mode outside 0..1) is reported as 34 with its key and set to the
// nearest entry (a LED power not in the list to 100 %, as the list shows it). OverSampling
// becomes 8 and QA_KByte 0 or 2, as the pages store them.
void SPOTCheckRecord(IReporter& reporter, TSPOTParameters& p, const QString& hystCaption,
                     const QString& delayCaption);

// Reads the set in the device's order (OverSampling becomes 8, register 141 is never read).
// Stops at the first request without an answer with error 32; fields read so far keep
// their new values.
bool SPOTReceive(TRegisterIO& io, IReporter& reporter, TSPOTParameters& p);
// Writes the set in the device's order. The write of register 5614 right after the offset
// carries the offset's high word, as the device has always received it there, and its
// answer is not checked; any other request without an answer ends the transmit with error 32.
bool SPOTTransmit(TRegisterIO& io, IReporter& reporter, const TSPOTParameters& p);
// The value written to register 5614 during a transmit.
uint16_t SPOTTransmitKey5614(const TSPOTParameters& p);

// --- Measurement rate ---------------------------------------------------------------------

// 4096 / 2^p; the position is clamped to 0..6.
int32_t SPOTAccumulationOfPosition(int position);
// Slider position of an accumulation value, -1 for a value that has none.
int SPOTPositionOfAccumulation(int32_t accumulation);
// Oversampling from the caption of the selected list entry: 8 without a selection, 1 for a
// caption that is no positive integer.
int32_t SPOTOverSamplingOfCaption(const QString* caption);
// 72131 / accumulation / oversampling in Hz. Both divisors are taken as at least 1, so a
// record that was never filled cannot divide by zero.
double SPOTRate(int32_t accumulation, int32_t overSampling);
// "2,2 Hz" / "2.2 Hz": thousands separators and one decimal in the given locale.
QString SPOTRateText(double rate, const QLocale& locale = QLocale());
// "x 454,285 ms": the frame time 1000 / rate with three decimals.
QString SPOTFrameText(double rate, const QLocale& locale = QLocale());

// --- LED power ----------------------------------------------------------------------------

constexpr int kSPOTLEDPowerCount = 6;
// Percent of list entry 0..5; 0 for another index.
int32_t SPOTLEDPowerOfIndex(int index);
// List entry of a power: 0..4 for 10, 20, 35, 55, 75; entry 5 ("100 %") for any other value.
int SPOTLEDPowerIndex(int32_t power);

// --- Teach --------------------------------------------------------------------------------

struct TSPOTTeach {
    const char* button;   // object name of the button
    int page;             // page it sits on
    const char* caption;  // button caption
    uint16_t command;     // value written to register 144
    uint16_t reg;         // high register of the learned value
    int32_t TSPOTParameters::*field;
    const char* edit;    // object name of the edit that shows the value
    const char* detail;  // detail of error 32
};
// The seven teach functions, in the order of the device's command bits.
const std::vector<TSPOTTeach>& SPOTTeachTable();
// The entry of a button, or null.
const TSPOTTeach* SPOTTeachOfButton(const QString& button);
// Writes the command, then reads the learned value (one two-register read) into the field.
// A missing answer reports error 32 with the entry's detail and leaves the field.
bool SPOTTeach(TRegisterIO& io, IReporter& reporter, TSPOTParameters& p, const TSPOTTeach& teach);

// --- Live values --------------------------------------------------------------------------

struct TSPOTLive {
    bool HaveStatus = false;  // without it nothing else is read
    uint16_t Status = 0;
    bool HaveTemperature = false;  // read because of bit 5, and answered
    int32_t Temperature = 0;       // whole degrees C
    bool HaveDistance = false;     // read because bit 3 is clear, and answered
    int32_t Distance = 0;          // mm, signed
    bool HaveQuality = false;      // read because bit 3 is clear, and answered
    int32_t Quality = 0;           // 0..255

    bool Q1() const { return Status & 0x0001; }
    bool Q2() const { return Status & 0x0002; }
    bool NoObject() const { return Status & 0x0008; }
    bool ShortCircuit() const { return Status & 0x0010; }
    bool OverTemperature() const { return Status & 0x0020; }
    bool Measuring() const { return (Status & 0x00F8) == 0; }
};

// One tick's reads in the device's order: status word; temperature when bit 5 is set;
// distance (one two-register read) and quality when bit 3 is clear. False when the status
// word was not answered (error 32; nothing else read). A later read that fails reports
// error 32, leaves its Have flag false, and the reads go on.
bool SPOTReadLive(TRegisterIO& io, IReporter& reporter, TSPOTLive* live);
// The same reads, reporting nothing.
TSPOTLive SPOTReadLive(TRegisterIO& io);
// How many of the reads the status word called for got no answer (1 without the status word).
int SPOTUnansweredReads(const TSPOTLive& live);
// Catalogue entries of the status list, in list order: 30 when bits 3..7 are clear, 28 for
// bit 3, 5 for bit 4, 25 for bit 5 (shown with the temperature).
std::vector<int> SPOTStatusTexts(uint16_t status);
// The distance text: "> 40000 mm" without an object, "<d> mm", or "N.A." when the distance
// read failed.
QString SPOTDistanceText(const TSPOTLive& live);
// The chart value in metres; false when there is nothing to append.
bool SPOTChartValue(const TSPOTLive& live, double* metres);

// --- Parameter files ----------------------------------------------------------------------

// The keys in the order they are written; OverSampling and LEDChangeDelay are written but
// never read: a load gives them their fixed values.
TFileKeyTable<TSPOTParameters> SPOTFileKeys();

// Every key of the file table with the page it sits on and its caption there, in the order
// of the pages.
const std::vector<TKeyCaption>& SPOTKeyCaptions();
