#pragma once
// Parameter record of the inductive distance sensors. Field names are the keys of the
// family's section in parameter files.

#include <cstdint>

struct TCOILParameters {
    bool Dauermessung = false;   // register 23
    int32_t OutputRange = 0;     // 25: 0 = 0...20 mA (0...10 V), 1 = 4...20 mA
    bool UserLinActive = false;  // 24
    bool FRCActive = false;      // 27
    int32_t FRCValue = 0;        // 28: 0 = 3 mA, 1 = 21 mA / 10.5 V
    // Linearisation points 0 % .. 100 %, hundredths of a percent; registers 400..410.
    int32_t Lin0 = 0, Lin10 = 0, Lin20 = 0, Lin30 = 0, Lin40 = 0, Lin50 = 0, Lin60 = 0, Lin70 = 0, Lin80 = 0,
            Lin90 = 0, Lin100 = 0;
};
