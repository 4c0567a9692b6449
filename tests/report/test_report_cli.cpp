// tessaro report against the built-in simulated sensors: what a reader of the PDF finds in
// it (pdftotext), per family, in German and English, with and without a reference file, and
// the inputs that must end before anything is written.

#include "cli/cli_test_util.h"
#include "report_test_util.h"

#include "device/device_family.h"
#include "device/param_file.h"
#include "store/app_state.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace clitest;
using namespace reporttest;

namespace {

QString Field(const QString& out, const QString& name) {
    for (const QString& line : out.split(QLatin1Char('\n')))
        if (line.startsWith(name + QStringLiteral(": "))) return line.mid(name.size() + 2).trimmed();
    return QString();
}

// The record of a parameter file's section for code, read as the window reads it.
AppState Record(const QString& file, uint16_t code, int language) {
    AppState s;
    s.ProductCode = code;
    s.CurrentLanguage = language;
    EXPECT_TRUE(ReadParameterFile(file, s).ok()) << file.toStdString();
    return s;
}

// The file with new values for keys: Booleans flipped, numbers raised by 100.
void ChangeKeys(const QString& file, const TDeviceFamily& family, const AppState& s, const QStringList& keys) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString text = QString::fromLatin1(f.readAll());
    f.close();
    const QList<TParamValue> values = family.Describe(s);
    QHash<QString, bool> boolean;
    for (const TParamKeyInfo& k : family.Keys()) boolean.insert(k.key, k.boolean);
    for (const QString& key : keys) {
        int32_t v = 0;
        for (const TParamValue& p : values)
            if (p.key == key) v = p.value;
        const int32_t changed = boolean.value(key) ? 1 - v : v + 100;
        const QRegularExpression re(QStringLiteral("(^|\\n)%1=[^\\r\\n]*").arg(key.toUpper()));
        ASSERT_TRUE(text.contains(re)) << key.toStdString();
        text.replace(re, QStringLiteral("\\1%1=%2").arg(key.toUpper()).arg(changed));
    }
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toLatin1());
}

struct TReportCase {
    const char* port;
    QStringList changed;  // keys the reference file holds other values for
};

void PrintTo(const TReportCase& c, std::ostream* os) { *os << c.port; }

class ReportPerFamily : public ::testing::TestWithParam<TReportCase> {};

// Serial number, every key with its page's caption, its value with unit and its key, and
// exactly the two keys that differ from the reference, each with both values.
TEST_P(ReportPerFamily, HoldsIdentificationEveryKeyAndTheDifferences) {
    const TReportCase& c = GetParam();
    TCli cli;
    QTemporaryDir dir;
    const QString port = QString::fromLatin1(c.port);
    const TRun info = cli.Run({"info", "--port", port, "--address", "1"});
    ASSERT_EQ(info.status, 0) << info.err.toStdString();
    const QString serial = Field(info.out, "Serial number");
    ASSERT_TRUE(serial.startsWith('P')) << info.out.toStdString();
    bool ok = false;
    const uint16_t code = uint16_t(Field(info.out, "Product code").mid(2).toUInt(&ok, 16));
    ASSERT_TRUE(ok);
    const auto family = MakeDeviceFamily(code);
    ASSERT_TRUE(family);

    const QString ref = dir.filePath("reference.par");
    const TRun read = cli.Run({"read", "--port", port, "--address", "1", "-o", ref});
    ASSERT_EQ(read.status, 0) << read.err.toStdString();
    const AppState device = Record(ref, code, 1);
    ChangeKeys(ref, *family, device, c.changed);
    const AppState reference = Record(ref, code, 1);

    const QString pdf = dir.filePath("report.pdf");
    const TRun run = cli.Run({"report", "--port", port, "--address", "1", "--compare", ref, "--note",
                              "Sensor nach Reparatur geprüft", "-o", pdf});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("2 value(s) differ")) << run.out.toStdString();
    const QString text = PdfText(pdf);
    ASSERT_FALSE(text.isEmpty());

    EXPECT_TRUE(text.contains("Servicebericht"));
    EXPECT_FALSE(LineWith(text, {"Seriennummer", serial}).isEmpty()) << text.toStdString();
    EXPECT_FALSE(LineWith(text, {"Slave-Adresse", "1"}).isEmpty());
    EXPECT_TRUE(text.contains("Sensor nach Reparatur geprüft"));
    EXPECT_TRUE(text.contains("Seite 1 von "));
    // The line's counters of this run for the address: every request answered.
    const QString requests = LineWith(text, {"Anfragen"});
    ASSERT_FALSE(requests.isEmpty()) << text.toStdString();
    const int sent = requests.section(QStringLiteral("Anfragen"), 1).trimmed().toInt();
    EXPECT_GT(sent, 10) << requests.toStdString();
    EXPECT_EQ(LineWith(text, {"Antworten"}).section(QStringLiteral("Antworten"), 1).trimmed().toInt(), sent);
    EXPECT_EQ(LineWith(text, {"Timeouts"}).section(QStringLiteral("Timeouts"), 1).trimmed(), "0");

    // The parameter table: one line per key with caption, value (unit included) and key.
    const QList<TParamValue> values = family->Describe(device);
    const QList<TParamCaption> captions = family->Captions(1);
    ASSERT_EQ(values.size(), captions.size());
    QHash<QString, QString> captionOf;
    for (const TParamCaption& k : captions) {
        captionOf.insert(k.key, k.caption);
        EXPECT_TRUE(text.contains(k.page)) << k.page.toStdString();
    }
    for (const TParamValue& v : values)
        EXPECT_FALSE(LineWith(text, {captionOf.value(v.key), v.text, v.key}).isEmpty())
            << v.key.toStdString() << ": " << captionOf.value(v.key).toStdString() << " " << v.text.toStdString();

    // The differences: exactly the changed keys, each with the device's and the file's value.
    const QStringList diff = Section(text, "Abweichungen zur Referenzdatei", "Parameter");
    ASSERT_FALSE(diff.isEmpty()) << text.toStdString();
    const QString diffText = diff.join('\n');
    EXPECT_TRUE(diffText.contains("reference.par"));
    const QList<TParamValue> fileValues = family->Describe(reference);
    for (int i = 0; i < values.size(); ++i) {
        const QString& key = values[i].key;
        const bool listed = diffText.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(key)));
        EXPECT_EQ(listed, c.changed.contains(key)) << key.toStdString();
        if (c.changed.contains(key)) {
            EXPECT_FALSE(LineWith(diffText, {captionOf.value(key), values[i].text, fileValues[i].text}).isEmpty())
                << key.toStdString() << "\n" << diffText.toStdString();
        }
    }

    // Every font is embedded, so the report reads the same on any machine.
    const QStringList fonts = RunTool("pdffonts", {pdf}).split('\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(fonts.isEmpty());
    for (const QString& line : fonts)
        EXPECT_EQ(line.simplified().split(' ').value(line.simplified().split(' ').size() - 5), "yes") << line.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Families, ReportPerFamily,
                         ::testing::Values(TReportCase{"SIM-OPT", {"Mittelwert", "Analog_20mA"}},
                                           TReportCase{"SIM-COIL", {"Lin50", "FRCActive"}},
                                           TReportCase{"SIM-PYR", {"Antivalent", "Q1WarteZeit"}},
                                           TReportCase{"SIM-SPOT", {"LEDPowerMode", "Q1_On"}}));

// An English report: English headings, captions and choices; without a reference there is
// no differences section.
TEST(Report, InEnglish) {
    TCli cli;
    QTemporaryDir dir;
    const QString pdf = dir.filePath("report.pdf");
    const TRun run = cli.Run({"report", "--port", "SIM-PYR", "--address", "1", "--language", "en", "-o", pdf});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QString text = PdfText(pdf);
    for (const char* s : {"Service report", "Serial-number", "Internal Temperature", "Basic configuration",
                          "Operation mode", "switch-off delay", "Communication", "Requests", "Response time", "Page 1 of "})
        EXPECT_TRUE(text.contains(s)) << s;
    for (const char* s : {"Servicebericht", "Seriennummer", "Betriebsart", "Abweichungen", "Differences", "Seite"})
        EXPECT_FALSE(text.contains(s)) << s;

    // Every caption of the family in English with the value's English text.
    const QString ref = dir.filePath("set.par");
    ASSERT_EQ(cli.Run({"read", "--port", "SIM-PYR", "--address", "1", "-o", ref}).status, 0);
    const TParamFileCheck check = CheckParameterFileStrictly(ref);
    ASSERT_EQ(check.codes.size(), 1);
    const auto family = MakeDeviceFamily(check.codes.first());
    const AppState device = Record(ref, check.codes.first(), 2);
    QHash<QString, QString> captionOf;
    for (const TParamCaption& k : family->Captions(2)) captionOf.insert(k.key, k.caption);
    for (const TParamValue& v : family->Describe(device))
        EXPECT_FALSE(LineWith(text, {captionOf.value(v.key), v.text, v.key}).isEmpty()) << v.key.toStdString();
}

// A note is the technician's plain text: markup stays text, control characters are shown
// escaped instead of reaching the PDF.
TEST(Report, NoteIsPlainText) {
    TCli cli;
    QTemporaryDir dir;
    const QString pdf = dir.filePath("report.pdf");
    const TRun run = cli.Run({"report", "--port", "SIM-OPT", "--address", "1", "--note",
                              QStringLiteral("<b>Kabel</b> & Stecker\x1b[31m neu"), "-o", pdf});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains("<b>Kabel</b> & Stecker\\x1b[31m neu")) << text.toStdString();
}

// Input that can never give a report ends before the device is asked, and leaves no file.
TEST(Report, RefusesWhatCannotWork) {
    TCli cli;
    QTemporaryDir dir;
    const QString pdf = dir.filePath("report.pdf");
    const QString coil = dir.filePath("coil.par");
    ASSERT_EQ(cli.Run({"read", "--port", "SIM-COIL", "--address", "1", "-o", coil}).status, 0);
    const QString folder = dir.filePath("folder.pdf");
    ASSERT_TRUE(QDir().mkpath(folder));
    struct TBad {
        QStringList args;
        int status;
        const char* message;
    };
    const TBad cases[] = {
        {{"-o", dir.filePath("missing/report.pdf")}, 5, "the folder does not exist"},
        {{"-o", folder}, 5, "not a regular file"},
        {{}, 2, "-o REPORT.pdf is missing"},
        {{"--language", "fr", "-o", pdf}, 2, "--language must be de or en"},
        {{"--compare", dir.filePath("none.par"), "-o", pdf}, 5, "no such file"},
        // A file of another family is no reference for this device.
        {{"--compare", coil, "-o", pdf}, 2, "holds no parameters for the device"},
    };
    for (const TBad& b : cases) {
        const TRun r = cli.Run(QStringList{"report", "--port", "SIM-OPT", "--address", "1"} + b.args);
        EXPECT_EQ(r.status, b.status) << b.args.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(b.message)) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(pdf)) << b.args.join(' ').toStdString();
    }
}

}  // namespace
