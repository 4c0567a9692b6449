#pragma once
// How the commands print what they read: plain text, CSV with a header, or JSON (one object a
// line). Text from a device or a file reaches the terminal with its control characters escaped.

#include "cli/cli_common.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct TIdentification;
struct TLiveReading;

namespace cli {

enum class TFormat { Text, Csv, Json };

// --format text|csv|json (default text).
TFormat FormatOf(const TArgs& args);
extern const QString kFormatHelp;

// One CSV line: comma-separated, a field quoted when it holds a comma, a quote or a line break.
QString CsvLine(const QStringList& fields);
// A JSON document as text, every control character in it escaped.
QString JsonText(const QJsonDocument& document, QJsonDocument::JsonFormat format);
// One compact JSON object and a line feed.
QString JsonLine(const QJsonObject& object);

// One reading of one device, as watch prints and publishes it.
struct TReadingLine {
    QDateTime time;  // UTC
    int address = 0;
    QString family;
    bool ok = false;  // the device answered
    bool hasValue = false;
    QString value;  // "." as decimal point
    QString unit;
    QString status;
    QList<QPair<QString, bool>> outputs;
};

TReadingLine MakeReadingLine(int address, const QString& family, const QString& unit, bool answered,
                             const TLiveReading& reading);
QJsonObject ReadingJson(const TReadingLine& r);
QString ReadingCsvHeader();
// Text: "time;value;status" for one device, "time;address;family;value;status" for several.
QString ReadingText(const TReadingLine& r, bool tagged);
QString ReadingCsv(const TReadingLine& r);

// The identification as ordered (key, label, value) rows; temperatures as numbers with a unit.
struct TInfoRow {
    QString key;    // JSON key and CSV column
    QString label;  // text label
    QString value;  // "" when the device gave none
    QString unit;
};
QList<TInfoRow> InfoRows(int address, const TIdentification& id, bool fahrenheit);
QJsonObject InfoJson(const QList<TInfoRow>& rows);
void PrintInfo(const QList<TInfoRow>& rows, TFormat format);

// A parameter set: key, the file's value and the value in the family's units.
void PrintParameters(int address, const QString& family, const QList<TParamValue>& values, TFormat format);

struct TDifference {
    QString key, device, file;
};
void PrintDifferences(int address, const QString& family, const QList<TDifference>& differences,
                      TFormat format);

} // namespace cli
