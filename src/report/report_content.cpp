/*
 * Gathers everything a service report prints into one TReportContent: the header data and the
 * identification fields with the settings page's captions, the parameter comparison and the line's
 * counters. ReportTexts supplies the fixed texts in German or English, and ReadReportBranding
 * fills in the logo and colour from a folder's ini file. BuildReportContent reads only through the
 * source's pointers and copies the records before changing their language and temperature unit.
 */
#include "report/report_content.h"

#include "device/conversions.h"
#include "device/identify.h"
#include "store/app_state.h"
#include "store/catalogs.h"
#include "store/settings.h"

#include <QFileInfo>
#include <QLocale>

namespace {

QString NA() { return QStringLiteral("N.A."); }

// A value that is empty or only blanks prints as "N.A."; any other value is kept untrimmed.
QString OrNA(const QString& s) { return s.trimmed().isEmpty() ? NA() : s; }

}  // namespace

TReportTexts ReportTexts(int language) {
    TReportTexts t;
    // Only 2 selects English; every other value, 0 included, gives the German texts.
    if (language == 2) {
        t.title = QStringLiteral("Service report");
        t.device = QStringLiteral("Device");
        t.family = QStringLiteral("Family");
        t.productCode = QStringLiteral("Product code");
        t.port = QStringLiteral("Port");
        t.address = QStringLiteral("Slave address");
        t.note = QStringLiteral("Note");
        t.parameters = QStringLiteral("Parameters");
        t.key = QStringLiteral("Key");
        t.value = QStringLiteral("Value");
        t.differences = QStringLiteral("Differences to the reference file");
        t.noDifferences = QStringLiteral("The device holds the values of the reference file.");
        t.reference = QStringLiteral("Reference file");
        t.deviceValue = QStringLiteral("Device");
        t.fileValue = QStringLiteral("File");
        t.chart = QStringLiteral("Live chart");
        t.health = QStringLiteral("Communication");
        t.noHealth = QStringLiteral("No communication counters for this address.");
        t.page = QStringLiteral("Page");
        t.of = QStringLiteral("of");
        t.created = QStringLiteral("Created");
        t.unit = QStringLiteral("Unit");
    } else {
        t.title = QStringLiteral("Servicebericht");
        t.device = QStringLiteral("Sensor");
        t.family = QStringLiteral("Familie");
        t.productCode = QStringLiteral("Produktcode");
        t.port = QStringLiteral("Schnittstelle");
        t.address = QStringLiteral("Slave-Adresse");
        t.note = QStringLiteral("Bemerkung");
        t.parameters = QStringLiteral("Parameter");
        t.key = QStringLiteral("Schlüssel");
        t.value = QStringLiteral("Wert");
        t.differences = QStringLiteral("Abweichungen zur Referenzdatei");
        t.noDifferences = QStringLiteral("Der Sensor hält die Werte der Referenzdatei.");
        t.reference = QStringLiteral("Referenzdatei");
        t.deviceValue = QStringLiteral("Sensor");
        t.fileValue = QStringLiteral("Datei");
        t.chart = QStringLiteral("Messkurve");
        t.health = QStringLiteral("Kommunikation");
        t.noHealth = QStringLiteral("Für diese Adresse liegen keine Kommunikationszähler vor.");
        t.page = QStringLiteral("Seite");
        t.of = QStringLiteral("von");
        t.created = QStringLiteral("Erstellt");
        t.unit = QStringLiteral("Einheit");
    }
    return t;
}

TReportContent BuildReportContent(const TReportSource& src) {
    TReportContent c;
    // Normalised the same way, so the content only ever holds 1 or 2.
    c.language = src.language == 2 ? 2 : 1;
    c.created = QDateTime::currentDateTime();
    c.note = src.note;
    c.port = src.port;
    c.address = src.address;
    // The version text comes from a macro fixed at build time, not from anything read at run time.
    c.version = QStringLiteral(TESSARO_VERSION);
    const bool en = c.language == 2;
    if (const TIdentification* id = src.identification) {
        c.productCode = id->ProductCode;
        c.family = FamilyName(id->ProductCode);
        // The settings page's caption of the family (message catalogue).
        const int text = IsOPT(id->ProductCode)    ? 15
                         : IsCOIL(id->ProductCode) ? 14
                         : IsPYR(id->ProductCode)  ? 16
                         : IsSPOT(id->ProductCode) ? 27
                                                   : -1;
        // A product code of none of the four kinds leaves familyText empty, and the report then
        // shows the family name alone.
        if (text >= 0) {
            TDlgTranslation catalog;
            catalog.SetLanguage(c.language);
            c.familyText = catalog.CatalogText(text).simplified();
        }
        c.type = id->Product.trimmed();
        c.serial = id->HasSerial ? id->SerialNumber() : QString();
        // The fields of the settings page, with its captions.
        const auto add = [&c](const char* de, const char* en_, const QString& value, bool english) {
            QString caption = QString::fromUtf8(english ? en_ : de);
            if (caption.endsWith(QLatin1Char(':'))) caption.chop(1);
            c.identification.append({caption, value});
        };
        add("Hersteller:", "Manufacturer:", OrNA(id->Vendor), en);
        add("Typ / Bezeichnung:", "Type / Indication", OrNA(id->Product), en);
        add("Artikel-Nr:", "Article no:", OrNA(id->Article), en);
        add("Messbereich:", "Measuring range:", OrNA(id->Range), en);
        add("Software-Version:", "Software-Version:", id->HasVersion ? id->Version() : NA(), en);
        add("Seriennummer:", "Serial-number:", id->HasSerial ? id->SerialNumber() : NA(), en);
        const QLocale loc = QLocale::c();
        // TemperaturesRead counts how many of the three temperatures were read, in the order
        // current, maximum, minimum. With 2, the current and maximum values are formatted and the
        // minimum shows "N.A.".
        const auto temp = [&](int n, int32_t v) {
            return id->TemperaturesRead >= n ? FormatTemperature(QString(), v, src.fahrenheit, loc) : NA();
        };
        add("Interne Temperatur:", "Internal Temperature:", temp(1, id->Temperature), en);
        add("Max. Temperatur:", "Max. Temperature:", temp(2, id->TemperatureMax), en);
        add("Min. Temperatur:", "Min. Temperature:", temp(3, id->TemperatureMin), en);
        if (id->HasQuality) add("Qualitätslevel:", "Quality-level:", QString::number(id->QualityLevel), en);
    }
    if (src.family && src.device) {
        // Works on copies, so the caller's records keep their own language and unit setting.
        AppState device = *src.device;
        device.CurrentLanguage = c.language;
        device.UseFahrenheit = src.fahrenheit;
        if (src.reference) {
            AppState reference = *src.reference;
            reference.CurrentLanguage = c.language;
            reference.UseFahrenheit = src.fahrenheit;
            // The reference takes the device's product code, so the family describes both records
            // as the same product.
            reference.ProductCode = device.ProductCode;
            c.parameters = CompareParameters(*src.family, device, &reference);
            c.hasReference = true;
            c.referenceFile = src.referenceFile;
        } else {
            c.parameters = CompareParameters(*src.family, device, nullptr);
        }
    }
    // Counters without a single request give no health rows; hasHealth stays false, and the report
    // prints its "no counters" sentence instead.
    if (src.health && src.health->requests > 0) {
        const TLineStats& h = *src.health;
        const bool en = c.language == 2;
        const auto ms = [](int64_t us) {
            // A negative time means none was measured and prints "N.A."; 1234 µs prints "1.2 ms".
            return us < 0 ? QStringLiteral("N.A.") : QString::number(double(us) / 1000.0, 'f', 1) + QStringLiteral(" ms");
        };
        const auto n = [](uint64_t v) { return QString::number(v); };
        c.hasHealth = true;
        c.health = {
            {en ? QStringLiteral("Requests") : QStringLiteral("Anfragen"), n(h.requests)},
            {en ? QStringLiteral("Answers") : QStringLiteral("Antworten"), n(h.answers)},
            {en ? QStringLiteral("Repeats") : QStringLiteral("Wiederholungen"), n(h.repeats)},
            {QStringLiteral("Timeouts"), n(h.timeouts)},
            {en ? QStringLiteral("CRC errors") : QStringLiteral("CRC-Fehler"), n(h.crcErrors)},
            {en ? QStringLiteral("Exceptions") : QStringLiteral("Ausnahmen"), n(h.exceptions)},
            {en ? QStringLiteral("Other errors") : QStringLiteral("Andere Fehler"),
             n(h.Errors() - h.timeouts - h.crcErrors - h.exceptions)},
            {en ? QStringLiteral("Late replies discarded") : QStringLiteral("Späte Antworten verworfen"),
             n(h.lateDiscarded)},
            {en ? QStringLiteral("Response time min / median / 95 % / max")
                : QStringLiteral("Antwortzeit min / Median / 95 % / max"),
             ms(h.minUs) + QStringLiteral(" / ") + ms(h.QuantileUs(0.5)) + QStringLiteral(" / ") + ms(h.QuantileUs(0.95)) +
                 QStringLiteral(" / ") + ms(h.maxUs)},
        };
    }
    return c;
}

bool ReadReportBranding(const QString& folder, QString* logoPath, uint32_t* color) {
    QString dir = folder;
    // Adds a slash so the ini name joins cleanly; an empty folder looks for "Info.ini" relative to
    // the working directory.
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    const QString info = dir + QStringLiteral("Info.ini");
    // When the file is missing, false is returned before either output is touched.
    if (!QFileInfo(info).isFile()) return false;
    IniOpen(info);
    const QByteArray logo = IniReadString("Default", "Logo", QByteArray());
    *color = uint32_t(IniReadInteger("Default", "Color", int(*color)));
    IniClose();
    // A logo entry is taken relative to the folder; without one, logoPath is left as it was.
    if (!logo.isEmpty()) *logoPath = dir + DecodeText(logo);
    return true;
}
