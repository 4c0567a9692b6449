#pragma once
// Parameter record of the laser distance sensors, its register map, and the transfer
// between record and device. Distances are tenths of a millimetre, as in the device.

#include "device/param_file.h"

#include <cstdint>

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

// Reads every parameter register in the device's order. Stops at the first register
// without an answer with error 32; fields read so far keep their new values.
bool OPTReceive(TRegisterIO& io, IReporter& reporter, TOPTParameters& p);
// Writes every parameter register, with the fixed values and pauses the device needs.
// Stops at the first write without an answer with error 32.
bool OPTTransmit(TRegisterIO& io, IReporter& reporter, const TOPTParameters& p);

// The keys of the family's section in parameter files, in the written order.
TFileKeyTable<TOPTParameters> OPTFileKeys();
