#pragma once
// Parameter record of the hot-metal detectors, its register map, the temperature steps of
// the measuring ranges, the switch-point codes, the operating modes, the bar-meter markers
// and status texts of the operating display, and the parameter-file keys. No widgets: the
// pages, the tests and the command line share it.

#include "device/param_captions.h"
#include "device/param_file.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class IReporter;
class TRegisterIO;

struct TPYRParameters {
    int32_t Betriebsmodus = 0;  // 0 standard, 1 alarm, 2 offset, 3 edge detection
    bool Antivalent = false;    // Q2 is the inverse of Q1 with Q1's thresholds
    bool KON = false;           // function input as control input
    bool TeachIn = false;       // function input as teach-in input
    int32_t EinSchaltFlanke = 0;     // 1 fast .. 100 slow
    int32_t AusSchaltFlanke = 0;     // 1 fast .. 100 slow
    int32_t MaxHintergrundTemp = 0;  // code 2..9 = entry 0..7 of the absolute list
    int32_t AlarmFunktion = 0;       // 0 contamination, 1 internal temperature, 2 both
    int32_t Q1Ausgang = 0;           // 0 normally closed, 1 normally open
    int32_t Q1EinSchaltpunkt = 0;    // switch-point code
    int32_t Q1AusSchaltpunkt = 0;    // switch-point code (offset mode)
    int32_t Q1TeachLevel = 0;        // 0 insensitive, 1 normal, 2 sensitive
    int32_t Q1WarteZeit = 0;         // switch-off delay, ms
    int32_t Q2Ausgang = 0;
    int32_t Q2EinSchaltpunkt = 0;
    int32_t Q2AusSchaltpunkt = 0;
    int32_t Q2TeachLevel = 0;
    int32_t Q2WarteZeit = 0;
};

// Registers outside the parameter set.
enum : uint16_t {
    kPYRRegFactoryDefault = 7,  // write 0xAA55
    kPYRRegPosition = 10,       // live bar position, high byte 1..12, low byte 0..99
    kPYRRegFlags = 22,          // bit 0 Antivalent, bit 1 KON, bit 2 TeachIn
    kPYRRegMode = 23,           // Betriebsmodus; 4 runs the function check
    kPYRRegTeachQ1 = 500,
    kPYRRegTeachQ2 = 510,
    kPYRRegStatus = 540,
};
constexpr uint16_t kPYRFactoryDefault = 0xAA55;
constexpr uint16_t kPYRFunctionCheckMode = 4;

// Status word bits (register 540).
enum : uint16_t {
    kPYRStatusQ1 = 1u << 0,
    kPYRStatusQ2 = 1u << 1,
    kPYRStatusShortCircuit = 1u << 2,
    kPYRStatusTeachQ1Failed = 1u << 4,
    kPYRStatusTeachQ2Failed = 1u << 8,
    kPYRStatusOverTemperature = 1u << 9,
    kPYRStatusContamination = 1u << 10,
};

// Register 22: the three flags in bits 0..2, every other bit clear.
uint16_t PYRPackFlags(const TPYRParameters& p);
void PYRUnpackFlags(uint16_t value, TPYRParameters& p);

// Bounds of the pages' entries: the switch-off delays (ms) and the two edge sliders.
constexpr int32_t kPYRWarteZeitMin = 1, kPYRWarteZeitMax = 60000;
constexpr int32_t kPYRFlankeMin = 1, kPYRFlankeMax = 100;

// The pages' checks on a whole record, for a record that did not come from the pages (a
// parameter file on the command line). The delays are checked as the pages check them
// (34 with delayCaption, the caption above their edits); a value the pages cannot show (a
// choice outside its list, a switch-point code outside 1..12 or 2..9 in the lists of the
// selected mode, a slider value outside 1..100) is reported as 34 with its key and set to
// the nearest entry (a code below 1 to the lowest step, code 2). Coupling is off in alarm mode, and KON gives way to TeachIn, as the
// pages store them.
void PYRCheckRecord(IReporter& reporter, TPYRParameters& p, const QString& delayCaption);

// Reads the parameter registers in the device's order (23, 22, 503, 513, 501, 502, 511, 512,
// 504, 514, 531, 532, 521, 522, 523, 536), storing each value at once. Stops at the first
// register without an answer with error 32; fields read so far keep their new values.
bool PYRReceive(TRegisterIO& io, IReporter& reporter, TPYRParameters& p);
// Writes them in the same order; register 22 carries only the three flags. Stops at the
// first write without an answer with error 32.
bool PYRTransmit(TRegisterIO& io, IReporter& reporter, const TPYRParameters& p);

// --- Measuring ranges ------------------------------------------------------------------------

struct TPYRRange {
    const char* builder;  // "Add250_900", ...
    const char* alarmBuilder;
    int steps[11];     // list entries 0..10 = switch-point codes 12..2
    int absolute[8];   // absolute switch-off list, entries 0..7 = codes 2..9
    int scale[12];     // bar-meter labels 0..11 at positions 0, 100, .., 1100
};
extern const TPYRRange kPYRAdd100_600;
extern const TPYRRange kPYRAdd250_900;
extern const TPYRRange kPYRAdd400_1200;
extern const TPYRRange kPYRAdd250_600;

// The range of a model variant (low byte of the product code); null for 0 and 12..255,
// whose lists stay as they are.
const TPYRRange* PYRRangeForVariant(int variant);

// The texts of the lists, "prefix temperature" in the unit in force (FormatTemperature).
QStringList PYRStepTexts(const TPYRRange& range, const QString& prefix, bool fahrenheit,
                         const QLocale& locale = QLocale());
QStringList PYRAbsoluteTexts(const TPYRRange& range, const QString& prefix, bool fahrenheit,
                             const QLocale& locale = QLocale());
// Scale labels 0..11, without prefix.
QStringList PYRScaleTexts(const TPYRRange& range, bool fahrenheit, const QLocale& locale = QLocale());

// --- Switch-point codes ----------------------------------------------------------------------

constexpr int kPYRStepCount = 11;
constexpr int kPYRAbsoluteCount = 8;
constexpr int32_t kPYRTaughtCode = 1;

// The entry of a threshold list that shows a code: 12 - code. The lists of the standard
// and alarm page show a taught value (code 1) as no selection (-1).
int PYRThresholdEntry(int32_t code);
// The same without the special case for code 1 (offset page): 12 - code, which the list
// clamps to its last entry.
int PYREntryOfCode(int32_t code);
// The code a selected entry stores (12 - entry); false for no selection or an entry past
// the steps, so that the caller keeps the record's value.
bool PYRCodeOfEntry(int entry, int32_t* code);
// Absolute switch-off list: entry = code - 2 and back.
int PYRAbsoluteEntry(int32_t code);
bool PYRAbsoluteCodeOfEntry(int entry, int32_t* code);
// A plain choice (mode, contact, teach level, alarm source): the entry itself when it lies
// in 0..count-1; false otherwise, so that the caller keeps the record's value.
bool PYRChoiceOfEntry(int entry, int count, int32_t* value);

// --- Operating modes ------------------------------------------------------------------------

// What a mode does to the pages. Catalogue texts by number.
struct TPYRModeView {
    int page;                // PageOfPanel5
    int normalHelpContext;   // help context of PYR_Normal12; 0 = unchanged
    int panelText;           // caption of Panel5
    bool antivalentAllowed;  // false: CheckBox4 disabled and unchecked
    int q1Caption;           // caption of RadioGroup7
    int q2Caption;           // caption of RadioGroup9
    bool normalPage;         // modes 0 and 1 set the controls of PYR_Normal12
    bool alarm;
};
// The mode shown by the operating-mode list: values above 3 (a function check left
// running) are edge detection.
int PYRModeOfValue(int32_t value);
const TPYRModeView& PYRModeView(int mode);

// In alarm mode, what the alarm source allows on PYR_Normal12.
struct TPYRAlarmEnabling {
    bool known = false;   // a source is selected; none changes no control
    bool teachQ1 = true;  // RadioGroup12 and Button28
    bool teachQ2 = true;  // RadioGroup13 and Button33
    bool alarmList = true;       // RadioGroup9 as a whole
    bool limitAlarmList = true;  // entries of RadioGroup9 only above Q1's threshold
};
// source: the entry of the alarm-source list, -1 for none.
TPYRAlarmEnabling PYRAlarmEnabling(int source);
// Whether entry i of the alarm list may be chosen with Q1's threshold on entry q1Entry
// (-1: no selection, then none may).
bool PYRAlarmEntryEnabled(int i, int q1Entry);

// --- Operating display ----------------------------------------------------------------------

constexpr int kPYRMeterMax = 1100;

// Register 10 to the bar position: (high byte - 1) * 100 + low byte; a high byte of 0
// gives -100..-1.
int PYRBarPosition(uint16_t reg10);

// The marker of a threshold list: 1100 - 100 * entry (no selection: 1200).
int PYRMarkerPosition(int entry);

struct TPYRMarker {
    bool Visible = false;
    int Position = 0;
    bool SetColor = false;  // marker 0 keeps the meter's colour for a new marker
    uint32_t Color = 0;     // 0x00BBGGRR
    QString Caption;
};
constexpr uint32_t kPYRPurple = 0x00800080;
constexpr uint32_t kPYRRed = 0x000000FF;

// The selected entries of the threshold lists, -1 for none.
struct TPYRThresholdEntries {
    int q1On = -1;      // RadioGroup7
    int q2On = -1;      // RadioGroup9
    int offQ1On = -1;   // RadioGroup14
    int offQ1Off = -1;  // RadioGroup15
    int offQ2On = -1;   // RadioGroup17
    int offQ2Off = -1;  // RadioGroup18
};
// Markers 0..3 of the bar meter for a mode, alarm source and coupling.
std::array<TPYRMarker, 4> PYRMarkers(int32_t mode, int32_t alarmFunktion, bool antivalent,
                                     const TPYRThresholdEntries& entries);

// Catalogue numbers of the status texts of a status word, in the display's order:
// 5 short circuit, 6 Teach Q1 failed, 20 Teach Q2 failed, and in alarm mode 25
// over-temperature (source 1 or 2) and 26 contamination (source 0 or 2).
QList<int> PYRStatusTexts(uint16_t status, int32_t mode, int32_t alarmFunktion);
// A teach failed (register 540 bit 4 or 8).
bool PYRTeachFailed(uint16_t status);

// One display tick's reads: register 10, then 540.
struct TPYRLive {
    bool havePosition = false;
    int position = 0;
    bool haveStatus = false;
    uint16_t status = 0;
};
// Stops at the first register without an answer; nothing is reported.
TPYRLive PYRReadLive(TRegisterIO& io);
// The same, reporting error 32 for the register without an answer.
TPYRLive PYRReadLive(TRegisterIO& io, IReporter& reporter);

// --- Device functions -----------------------------------------------------------------------

// Teach Q1 (output 1) or Q2 (output 2), first half: writes the level to 504/514 and the
// same value to 500/510, which starts the teach, then reads the learned switch-on code from
// 501/511. The first request without an answer reports error 32 and ends it (false).
bool PYRTeachStart(TRegisterIO& io, IReporter& reporter, int output, int32_t level, int32_t* learned);
// Second half: with copyToQ2 (Teach Q1 while Antivalent) a learned code other than 1 is also
// written to 511; then the status word is read from 540. Error 32 as above.
bool PYRTeachFinish(TRegisterIO& io, IReporter& reporter, int output, int32_t learned, bool copyToQ2,
                    uint16_t* status);

// --- Parameter files ------------------------------------------------------------------------

// The keys of the family's section, in the order they are written.
TFileKeyTable<TPYRParameters> PYRFileKeys();

// Every key of the file table with the page it sits on and its caption there, in the order
// of the pages.
const std::vector<TKeyCaption>& PYRKeyCaptions();
