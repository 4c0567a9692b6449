#pragma once
// What a service report shows, gathered from the core: identification, the parameter set in
// the order and captions of the family's pages, the differences to a reference file, the
// live chart and the communication counters. The window and the command line fill it the
// same way; service_report.h turns it into a PDF.

#include "link/line_health.h"
#include "report/param_compare.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <cstdint>

struct AppState;
struct TIdentification;
class TDeviceFamily;

struct TReportField {
    QString caption;
    QString value;
};

struct TReportContent {
    int language = 1;  // 1 German, 2 English
    QDateTime created;
    QString note;      // the technician's note, plain text, may be empty
    QString port;
    int address = 0;
    QString family;
    QString familyText;  // what the family measures, as the settings page names it
    uint16_t productCode = 0;
    QString type;        // the device's type and serial number for the header
    QString serial;
    QList<TReportField> identification;
    QList<TParamComparison> parameters;
    bool hasReference = false;
    QString referenceFile;
    QImage chart;  // the live chart with its markers; null when no measurement ran
    // Counters of the line for the device's address (requests, time-outs, CRC errors ...);
    // without any the report says so instead of printing numbers it does not have.
    bool hasHealth = false;
    QList<TReportField> health;
    QString logoPath;              // branding logo; empty: the program's word mark
    uint32_t brandColor = 61695;   // 0x00BBGGRR
    QString version;               // of this program
};

// Everything the report is made from; the pointers must live while BuildReportContent runs.
struct TReportSource {
    int language = 1;
    bool fahrenheit = false;
    QString note;
    QString port;
    int address = 0;
    const TIdentification* identification = nullptr;
    const TDeviceFamily* family = nullptr;
    const AppState* device = nullptr;     // the record as read from the device
    const AppState* reference = nullptr;  // the reference file's record, or null
    QString referenceFile;
    const TLineStats* health = nullptr;   // the line's counters of this address, or null
};

TReportContent BuildReportContent(const TReportSource& source);

// The branding file "Info.ini" in folder: logo (a path relative to folder) and colour.
// False when there is none; logoPath and color are then left as they are.
bool ReadReportBranding(const QString& folder, QString* logoPath, uint32_t* color);

// The texts of the report in a language (1 German, 2 English).
struct TReportTexts {
    QString title, device, family, productCode, port, address, note, parameters, key, value,
        differences, noDifferences, reference, deviceValue, fileValue, chart, health, noHealth, page, of,
        created, unit;
};
TReportTexts ReportTexts(int language);
