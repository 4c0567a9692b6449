#pragma once
// Program-wide state: the settings read at start, the device in use and the flags that
// coordinate the device operations. One instance, owned by the main window and handed by
// reference to the parts that need it.

#include "families/coil/coil_params.h"
#include "families/opt/opt_params.h"
#include "families/pyr/pyr_params.h"
#include "families/spot/spot_params.h"

#include <QString>
#include <QStringList>
#include <cstdint>

// Colours are 0x00BBGGRR, red in the low byte.
struct HouseColors {
    uint32_t HausGelb = 61695;       // yellow
    uint32_t HausGrau = 16119285;    // light grey
    uint32_t HausWeiss = 16777215;   // white
    uint32_t HausRot = 255;          // red
    uint32_t HausSchwarz = 0;        // black
    uint32_t HausSchrift = 0;        // text on HausGelb, from the brightness rule
};

struct AppState {
    // Settings read at start.
    int CurrentLanguage = 1;  // 1 German, 2 English
    bool UseFahrenheit = false;
    bool ChartDontClear = false;
    bool UseProtocoll = false;
    QString ProtocollFileName;
    bool ProtocollDate = false;
    bool ProtocollTime = false;
    bool ProtocollAppend = false;
    QChar ProtocollSeparator = QChar('\t');
    bool VirtualKeyboard = false;
    HouseColors Colors;
    QString ProgramFolder;
    bool BrandingActive = false;
    QString BrandingLogoPath;
    bool ServiceMode = false;

    // Device and flags.
    uint16_t ProductCode = 0;  // 0: no device
    bool EscapePressed = false;
    bool PortBusy = false;
    bool ParamsChanged = false;
    bool ParamsLoading = false;
    bool ErrorOccurred = false;
    bool LogOpen = false;
    bool MeasurementRunning = false;
    bool DisplayBusy = false;
    int DeviceMessageCount = 0;

    // Parameter records of the families.
    TOPTParameters OPTParameters;
    TCOILParameters COILParameters;
    TPYRParameters PYRParameters;
    TSPOTParameters SPOTParameters;
};

// The family rule of the product code.
inline bool IsOPT(uint16_t code) { return code == 0x0100; }
inline bool IsSPOT(uint16_t code) { return code == 0x0101; }
inline bool IsCOIL(uint16_t code) { return (code >> 8) == 4; }
inline bool IsPYR(uint16_t code) { return (code >> 8) == 5; }
inline bool IsKnownProduct(uint16_t code) { return IsOPT(code) || IsSPOT(code) || IsCOIL(code) || IsPYR(code); }

// White text (16777215) when the three bytes of the background sum to less than 384,
// else black (0).
uint32_t BrightnessTextColor(uint32_t background);

// The service switch: exactly one argument that reads "/EXPRT" in any letter case.
// Arguments of our own that begin with "--" have been taken out before.
bool IsServiceSwitch(const QStringList& arguments);

// The command-line arguments without our own options ("--name" or "--name=value").
QStringList WithoutOwnOptions(const QStringList& arguments);
