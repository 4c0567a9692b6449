/*
 * Turns what the commands read into plain text, CSV or JSON written to Out(). CsvLine and JsonText
 * are the shared escapes: CSV output is built from CsvLine, and the JSON the Print functions write
 * goes through JsonLine and so JsonText. A reading is first captured as a TReadingLine by
 * MakeReadingLine and then rendered by ReadingJson, ReadingText or ReadingCsv. The identification
 * is built once as rows by InfoRows and rendered by PrintInfo; each row's key serves as the JSON
 * key and the CSV column.
 */
#include "cli/cli_output.h"

#include "device/conversions.h"
#include "device/device_family.h"
#include "device/identify.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

namespace cli {

// Appended to the help of the commands that take --format.
const QString kFormatHelp = QStringLiteral(
    "  --format F      text (default), csv (a header line, then one line each) or json\n");

// The value is lowercased, so "JSON" is accepted, and it is "text" when the option is absent. Any
// other value is refused with ExitBadInput, quoting the lowercased text.
TFormat FormatOf(const TArgs& args) {
    const QString f = args.Value(QStringLiteral("--format"), QStringLiteral("text")).toLower();
    if (f == QLatin1String("text")) return TFormat::Text;
    if (f == QLatin1String("csv")) return TFormat::Csv;
    if (f == QLatin1String("json")) return TFormat::Json;
    throw TFailure{ExitBadInput, QStringLiteral("--format must be text, csv or json, not \"%1\"").arg(f)};
}

// Each field first passes through Printable. A field is then quoted when it holds a comma or a
// quote or starts or ends with a space, with its quotes doubled. For example, a"b becomes "a""b"
// and " x" becomes " x" in quotes. No fields give a bare line feed.
QString CsvLine(const QStringList& fields) {
    QStringList quoted;
    for (QString f : fields) {
        f = Printable(f);
        if (f.contains(QLatin1Char(',')) || f.contains(QLatin1Char('"')) || f.startsWith(QLatin1Char(' ')) ||
            f.endsWith(QLatin1Char(' '))) {
            f.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            f = QLatin1Char('"') + f + QLatin1Char('"');
        }
        quoted << f;
    }
    return quoted.join(QLatin1Char(',')) + QLatin1Char('\n');
}

QString JsonText(const QJsonDocument& document, QJsonDocument::JsonFormat format) {
    // Qt escapes the C0 controls in strings but writes DEL and the C1 controls as they are;
    // outside strings the writer puts none of them, so escaping them here keeps the JSON valid.
    const QString text = QString::fromUtf8(document.toJson(format));
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        if (u == 0x7F || (u >= 0x80 && u <= 0x9F))
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        else
            out += ch;
    }
    return out;
}

// Compact, so one object takes exactly one line.
QString JsonLine(const QJsonObject& object) {
    return JsonText(QJsonDocument(object), QJsonDocument::Compact) + QLatin1Char('\n');
}

// --- readings --------------------------------------------------------------------------------

TReadingLine MakeReadingLine(int address, const QString& family, const QString& unit, bool answered,
                             const TLiveReading& reading) {
    // The time is taken when the line is built, in UTC. Without an answer, only the status "no
    // answer" is set: no value, and no outputs from the reading.
    TReadingLine r;
    r.time = QDateTime::currentDateTimeUtc();
    r.address = address;
    r.family = family;
    r.unit = unit;
    r.ok = answered;
    if (answered) {
        r.hasValue = reading.hasValue;
        r.value = reading.hasValue ? reading.value : QString();
        r.status = reading.status;
        r.outputs = reading.outputs;
    } else {
        r.status = QStringLiteral("no answer");
    }
    return r;
}

// UTC with milliseconds, used by JSON and CSV. The text lines use local time instead.
static QString TimeText(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs); }

// The outputs become one object keyed by name; a repeated name keeps its last value, as
// QJsonObject::insert replaces.
QJsonObject ReadingJson(const TReadingLine& r) {
    QJsonObject outputs;
    for (const auto& o : r.outputs) outputs.insert(o.first, o.second);
    QJsonObject j{{"time", TimeText(r.time)},
                  {"address", r.address},
                  {"family", r.family},
                  {"unit", r.unit},
                  {"status", r.status},
                  {"outputs", outputs},
                  {"ok", r.ok}};
    // A number where the device gave one; null where it gave none this time.
    bool isNumber = false;
    const double v = r.value.toDouble(&isNumber);
    j.insert(QStringLiteral("value"), r.hasValue && isNumber ? QJsonValue(v) : QJsonValue());
    return j;
}

// The same columns, in the same order, that ReadingCsv fills.
QString ReadingCsvHeader() {
    return CsvLine({"time", "address", "family", "value", "unit", "status", "outputs", "ok"});
}

// Each output as name=1 or name=0, separated by spaces, in the reading's order.
static QString OutputsText(const TReadingLine& r) {
    QStringList parts;
    for (const auto& o : r.outputs) parts << o.first + QLatin1Char('=') + (o.second ? '1' : '0');
    return parts.join(QLatin1Char(' '));
}

// Value and status pass through Printable, and any ';' in them becomes ',', so "1;2" prints as
// "1,2". The tagged form appends the unit only when there is a value, so a reading without one
// leaves that field empty.
QString ReadingText(const TReadingLine& r, bool tagged) {
    // The field separator of the text lines never appears inside a field.
    const auto field = [](QString t) {
        t = Printable(t);
        t.replace(QLatin1Char(';'), QLatin1Char(','));
        return t;
    };
    const QString time = r.time.toLocalTime().toString(Qt::ISODateWithMs);
    const QString value = r.hasValue ? field(r.value) : QString();
    if (!tagged) return time + QLatin1Char(';') + value + QLatin1Char(';') + field(r.status) + QLatin1Char('\n');
    return QStringList{time, QString::number(r.address), r.family,
                       value.isEmpty() ? value : value + QLatin1Char(' ') + r.unit, field(r.status)}
               .join(QLatin1Char(';')) +
           QLatin1Char('\n');
}

// The value is empty when there is none; ok is written as 1 or 0.
QString ReadingCsv(const TReadingLine& r) {
    return CsvLine({TimeText(r.time), QString::number(r.address), r.family, r.hasValue ? r.value : QString(), r.unit,
                    r.status, OutputsText(r), r.ok ? QStringLiteral("1") : QStringLiteral("0")});
}

// --- identification --------------------------------------------------------------------------

QList<TInfoRow> InfoRows(int address, const TIdentification& id, bool fahrenheit) {
    // Gives an empty pair when the device reports no temperatures. Otherwise it formats the value
    // in the C locale and splits the text at its last space: the part before is the value, the
    // part after is the unit.
    const auto temp = [&](int32_t v) {
        if (!id.HasTemperatures) return QPair<QString, QString>();
        const QString t = FormatTemperature(QString(), v, fahrenheit, QLocale::c());
        const int space = t.lastIndexOf(QLatin1Char(' '));
        return qMakePair(t.left(space), t.mid(space + 1));
    };
    const auto t = temp(id.Temperature), tmax = temp(id.TemperatureMax), tmin = temp(id.TemperatureMin);
    // The order of these rows is the order of the text lines, the CSV columns and the JSON keys. A
    // field the device did not report is an empty value.
    return {
        {"address", "Address", QString::number(address), {}},
        {"family", "Family", FamilyName(id.ProductCode), {}},
        {"productCode", "Product code", CodeText(id.ProductCode), {}},
        {"manufacturer", "Manufacturer", id.Vendor, {}},
        {"type", "Type", id.Product, {}},
        {"article", "Article no", id.Article, {}},
        {"range", "Measuring range", id.Range, {}},
        {"version", "Software version", id.HasVersion ? id.Version() : QString(), {}},
        {"serial", "Serial number", id.HasSerial ? id.SerialNumber() : QString(), {}},
        {"temperature", "Internal temperature", t.first, t.second},
        {"temperatureMax", "Max. temperature", tmax.first, tmax.second},
        {"temperatureMin", "Min. temperature", tmin.first, tmin.second},
        {"qualityLevel", "Quality level", id.HasQuality ? QString::number(id.QualityLevel) : QString(), {}},
    };
}

// Empty values become null. Address, the temperature keys and qualityLevel become JSON integers
// only when toInt reads the whole text, so "23.5" stays a string. Each row with a unit writes
// temperatureUnit, so the last such row sets it.
QJsonObject InfoJson(const QList<TInfoRow>& rows) {
    QJsonObject j;
    for (const TInfoRow& r : rows) {
        bool number = false;
        const int n = r.value.toInt(&number);
        if (r.value.isEmpty())
            j.insert(r.key, QJsonValue());
        else if (number && (r.key == QLatin1String("address") || r.key.startsWith(QLatin1String("temperature")) ||
                            r.key == QLatin1String("qualityLevel")))
            j.insert(r.key, n);
        else
            j.insert(r.key, r.value);
        if (!r.unit.isEmpty()) j.insert(QStringLiteral("temperatureUnit"), r.unit);
    }
    return j;
}

// JSON is one line. CSV is a header line and a value line, with the unit in brackets in the
// header, as "temperature [unit]". Text is "label: value unit", or "N.A." for an empty value.
void PrintInfo(const QList<TInfoRow>& rows, TFormat format) {
    if (format == TFormat::Json) {
        Out() << JsonLine(InfoJson(rows)) << Qt::flush;
        return;
    }
    if (format == TFormat::Csv) {
        QStringList header, values;
        for (const TInfoRow& r : rows) {
            header << (r.unit.isEmpty() ? r.key : r.key + QStringLiteral(" [") + r.unit + ']');
            values << r.value;
        }
        Out() << CsvLine(header) << CsvLine(values) << Qt::flush;
        return;
    }
    for (const TInfoRow& r : rows)
        Out() << r.label << ": "
              << (r.value.isEmpty() ? QStringLiteral("N.A.")
                                    : Printable(r.value) + (r.unit.isEmpty() ? QString() : QLatin1Char(' ') + r.unit))
              << '\n';
    Out() << Qt::flush;
}

// --- parameter sets --------------------------------------------------------------------------

void PrintParameters(int address, const QString& family, const QList<TParamValue>& values, TFormat format) {
    // JSON and CSV give key, value and text for each entry; the text form prints only key=value.
    if (format == TFormat::Json) {
        QJsonArray list;
        for (const TParamValue& v : values) list.append(QJsonObject{{"key", v.key}, {"value", v.value}, {"text", v.text}});
        Out() << JsonLine(QJsonObject{{"address", address}, {"family", family}, {"parameters", list}}) << Qt::flush;
        return;
    }
    if (format == TFormat::Csv) {
        Out() << CsvLine({"key", "value", "text"});
        for (const TParamValue& v : values) Out() << CsvLine({v.key, QString::number(v.value), v.text});
        Out() << Qt::flush;
        return;
    }
    for (const TParamValue& v : values) Out() << v.key << '=' << v.value << '\n';
    Out() << Qt::flush;
}

// Each difference gives the key, the device's text and the file's text. An empty list still prints
// the JSON object or the CSV header.
void PrintDifferences(int address, const QString& family, const QList<TDifference>& differences, TFormat format) {
    if (format == TFormat::Json) {
        QJsonArray list;
        for (const TDifference& d : differences)
            list.append(QJsonObject{{"key", d.key}, {"device", d.device}, {"file", d.file}});
        Out() << JsonLine(QJsonObject{{"address", address}, {"family", family}, {"differences", list}}) << Qt::flush;
        return;
    }
    if (format == TFormat::Csv) {
        Out() << CsvLine({"key", "device", "file"});
        for (const TDifference& d : differences) Out() << CsvLine({d.key, d.device, d.file});
        Out() << Qt::flush;
        return;
    }
    for (const TDifference& d : differences) Out() << d.key << ": device " << d.device << ", file " << d.file << '\n';
    Out() << Qt::flush;
}

} // namespace cli
