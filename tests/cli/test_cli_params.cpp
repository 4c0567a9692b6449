// tessaro read, write, diff and watch against tessaro-sim on ptys: the family's order on the
// wire, corrections, differences, files of the window program, the live values and the stop,
// and input that must end before anything is written.

#include "cli_test_util.h"
#include "sim_log.h"

#include "store/app_state.h"
#include "device/param_file.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

using namespace clitest;

namespace {


QString ReadText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("<missing>");
    return QString::fromUtf8(f.readAll());
}

void WriteText(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// A file's line KEY=... replaced (keys as the file stores them, upper case).
QByteArray WithValue(QByteArray text, const QByteArray& key, const QByteArray& value) {
    const QRegularExpression re(QStringLiteral("(^|\\n)%1=[^\\r\\n]*").arg(QString::fromLatin1(key)));
    return QString::fromLatin1(text).replace(re, QStringLiteral("\\1%1=%2").arg(QString::fromLatin1(key), QString::fromLatin1(value))).toLatin1();
}

// What differs per family.
struct TFamilyCase {
    const char* family;     // tessaro-sim --family
    const char* section;    // the file's section of the simulator's default code
    const char* other;      // a section of another family, complete
    const char* variant;    // the section of another product code of the family, or null
    // The writes of a transmit of the simulator's factory set, "reg=value" in order.
    QStringList factoryWrites;
    // Registers after whose write the device needs a pause of 500 ms.
    QList<int> pausesAfter;
    // Changes for diff: file key, new value in the file; the key as tessaro names it.
    QList<QPair<QByteArray, QByteArray>> changes;
    QStringList changedKeys;
    // Out of range: file key, value, the correction line, the write that carries the corrected value.
    struct TBad {
        QByteArray key, value;
        QString corrected;
        QString write;
    };
    QList<TBad> outOfRange;
};

void PrintTo(const TFamilyCase& s, std::ostream* os) { *os << s.family; }

// Complete sections of two families, as the window saves them.
const char kCOILSection[] =
    "[T1027]\r\nLIN0=0\r\nLIN10=0\r\nLIN20=0\r\nLIN30=0\r\nLIN40=0\r\nLIN50=0\r\nLIN60=0\r\nLIN70=0\r\nLIN80=0\r\n"
    "LIN90=0\r\nLIN100=0\r\nDAUERMESSUNG=1\r\nUSERLINACTIVE=0\r\nOUTPUTRANGE=1\r\nFRCACTIVE=0\r\nFRCVALUE=1\r\n";
const char kOPTSection[] =
    "[T256]\r\nAUTOSTART=4\r\nTRIGGERZEIT=0\r\nTRIGGERFLANKE=0\r\nMITTELWERT=1\r\nMESSFREQUENZ=0\r\nERRORMODE=0\r\n"
    "Q1SCHWELLE=9900\r\nQ1BEREICH=1200\r\nQ1HYSTERESE=200\r\nQ1AUSGANG=1\r\nQ2SCHWELLE=10500\r\nQ2BEREICH=1200\r\n"
    "Q2HYSTERESE=200\r\nQ2AUSGANG=1\r\nQ3SCHWELLE=11100\r\nQ3BEREICH=1200\r\nQ3HYSTERESE=200\r\nQ3AUSGANG=1\r\n"
    "ANALOG_20MA=12000\r\nANALOG_4MA=0\r\n";

const TFamilyCase kOPT{
    "opt",
    "T256",
    kCOILSection,
    nullptr,
    {"127=4",   "123=0",   "124=0",     "125=256", "112=1", "113=0",     "115=0",   "210=0",   "211=9900",
     "212=0",   "213=1200", "214=0",    "215=200", "216=1", "217=0",     "220=0",   "221=10500", "222=0",
     "223=1200", "224=0",   "225=200",  "226=1",   "227=0", "230=0",     "231=11100", "232=0",  "233=1200",
     "234=0",   "235=200", "236=1",     "237=0",   "240=0", "241=0",     "242=0",   "243=12000", "244=256"},
    {112, 113, 217, 227, 237},
    {{"MITTELWERT", "7"}, {"Q2AUSGANG", "0"}, {"ANALOG_20MA", "15000"}},
    {"Mittelwert", "Q2Ausgang", "Analog_20mA"},
    {
        {"MITTELWERT", "70", "corrected: Mittelwert 70 -> 50", "112=50"},
        {"TRIGGERZEIT", "99999", "corrected: TriggerZeit 99999 ms -> 60000 ms", "123=60000"},
        {"AUTOSTART", "9", "corrected: Autostart 9 -> 6 (continuous tracking)", "127=6"},
        // A hysteresis of 0 mm is 1 mm on the page; the window is rebuilt around it.
        {"Q1HYSTERESE", "0", "corrected: Q1Hysterese 0.0 mm -> 1.0 mm", "215=10"},
    },
};

const TFamilyCase kCOIL{
    "coil",
    "T1027",
    kOPTSection,
    "T1025",
    {"400=0", "401=0", "402=0", "403=0", "404=0", "405=0", "406=0", "407=0", "408=0", "409=0", "410=0", "25=1", "23=1",
     "24=0", "27=0", "28=1"},
    {},
    {{"LIN30", "1234"}, {"OUTPUTRANGE", "0"}, {"FRCACTIVE", "1"}},
    {"Lin30", "OutputRange", "FRCActive"},
    {
        {"LIN50", "70000", "corrected: Lin50 700.00 % -> 655.35 %", "405=65535"},
        {"OUTPUTRANGE", "7", "corrected: OutputRange 7 -> 1 (4...20 mA)", "25=1"},
        {"FRCVALUE", "-3", "corrected: FRCValue -3 -> 0 (3 mA)", "28=0"},
    },
};

const TFamilyCase kPYR{
    "pyr",
    "T1281",
    kOPTSection,
    "T1282",
    {"23=0", "22=1", "503=0", "513=1", "501=7", "502=5", "511=7", "512=5", "504=1", "514=1", "531=2500", "532=2500",
     "521=50", "522=50", "523=2", "536=0"},
    {},
    {{"Q1WARTEZEIT", "3000"}, {"ANTIVALENT", "0"}, {"ALARMFUNKTION", "1"}},
    {"Antivalent", "AlarmFunktion", "Q1WarteZeit"},
    {
        {"Q1WARTEZEIT", "0", "corrected: Q1WarteZeit 0 ms -> 1 ms", "531=1"},
        {"EINSCHALTFLANKE", "150", "corrected: EinSchaltFlanke 150 -> 100", "521=100"},
        {"Q2EINSCHALTPUNKT", "13", "corrected: Q2EinSchaltpunkt 13 -> 12 (", "511=12"},
    },
};

const TFamilyCase kSPOT{
    "spot",
    "T257",
    kOPTSection,
    nullptr,
    {"140=512", "141=8", "142=4", "147=1", "143=10", "145=1", "146=1", "250=0,100", "252=0,200", "254=10", "255=0",
     "256=0,100", "258=0,200", "260=10", "261=1", "266=0,0", "5614=0", "22=2", "262=0,100", "264=0,200"},
    {},
    {{"Q2_HYST", "25"}, {"LEDPOWERMODE", "0"}, {"QA_HIGH", "300"}},
    {"LEDPowerMode", "Q2_Hyst", "QA_High"},
    {
        {"Q1_OFF", "90000", "corrected: Q1_Off 90000 mm -> 80000 mm", "252=1,14464"},
        {"LEDPOWER", "30", "corrected: LEDPower 30 % -> 100 %", "143=100"},
        {"QO_OFFSET", "-50000", "corrected: QO_Offset -50000 mm -> -40000 mm", "266=65535,25536"},
    },
};

class CliParams : public ::testing::TestWithParam<TFamilyCase> {
protected:
    void SetUp() override {
        fSim = std::make_unique<TSim>(QStringList{"--family", GetParam().family, "--address", "17", "--verbose"});
        ASSERT_FALSE(fSim->Path().isEmpty());
        fSim->TakeOutput();
    }
    QStringList Dev(const QStringList& rest) { return QStringList{"--port", fSim->Path(), "--address", "17"} + rest; }
    QStringList Cmd(const QString& command, const QStringList& rest) { return QStringList{command} + Dev(rest); }
    TRun Run(const QString& command, const QStringList& rest) { return fCli.Run(Cmd(command, rest)); }
    QList<TRequest> Requests() { return ParseRequests(fSim->TakeOutput()); }
    QString File(const QString& name) const { return fDir.path() + QLatin1Char('/') + name; }

    std::unique_ptr<TSim> fSim;
    TCli fCli;
    QTemporaryDir fDir;
};

TEST_P(CliParams, ReadThenWriteLeavesTheDeviceUnchangedInTheFamilysOrder) {
    const TFamilyCase& family = GetParam();
    const TRun before = Run("read", {});
    ASSERT_EQ(before.status, 0) << before.err.toStdString();
    EXPECT_TRUE(before.out.contains(QRegularExpression("^\\w+=-?\\d+\\n"))) << before.out.toStdString();
    const TRun saved = Run("read", {"-o", File("a.par")});
    ASSERT_EQ(saved.status, 0) << saved.err.toStdString();
    EXPECT_TRUE(ReadText(File("a.par")).startsWith(QStringLiteral("[%1]\r\n").arg(family.section)));
    Requests();

    const TRun written = Run("write", {File("a.par")});
    ASSERT_EQ(written.status, 0) << written.err.toStdString() << written.out.toStdString();
    EXPECT_FALSE(written.out.contains("corrected")) << written.out.toStdString();
    const QList<TRequest> log = Requests();
    EXPECT_EQ(Writes(log), family.factoryWrites);
    // The pauses the device needs, measured from the write to the next request.
    for (int i = 0; i + 1 < log.size(); ++i) {
        if (log[i].function == 6 && family.pausesAfter.contains(log[i].reg)) {
            EXPECT_GE(log[i + 1].ms - log[i].ms, 450) << "after register " << log[i].reg;
        }
    }
    // Read back after the writes.
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.last().function, 3);

    const TRun after = Run("read", {});
    EXPECT_EQ(after.out, before.out);
}

TEST_P(CliParams, OutOfRangeValuesAreReportedAndWrittenClamped) {
    const TFamilyCase& family = GetParam();
    ASSERT_EQ(Run("read", {"-o", File("a.par")}).status, 0);
    QByteArray text = ReadText(File("a.par")).toLatin1();
    for (const auto& bad : family.outOfRange) text = WithValue(text, bad.key, bad.value);
    WriteText(File("bad.par"), text);
    Requests();

    const TRun dry = Run("write", {File("bad.par"), "--dry-run"});
    ASSERT_EQ(dry.status, 0) << dry.err.toStdString();
    EXPECT_TRUE(Writes(Requests()).isEmpty()) << "a dry run writes nothing";

    const TRun r = Run("write", {File("bad.par")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString() << r.out.toStdString();
    const QStringList writes = Writes(Requests());
    for (const auto& bad : family.outOfRange) {
        SCOPED_TRACE(bad.key.constData());
        EXPECT_TRUE(dry.out.contains(bad.corrected)) << dry.out.toStdString();
        EXPECT_TRUE(r.out.contains(bad.corrected)) << r.out.toStdString();
        EXPECT_TRUE(writes.contains(bad.write)) << writes.join(' ').toStdString();
    }
    EXPECT_TRUE(r.out.contains("check: 34 : Parameter out of range !")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("read back unchanged"));
}

TEST_P(CliParams, DiffListsExactlyTheKeysChangedOnTheDevice) {
    const TFamilyCase& family = GetParam();
    ASSERT_EQ(Run("read", {"-o", File("a.par")}).status, 0);
    const TRun same = Run("diff", {File("a.par")});
    EXPECT_EQ(same.status, 0) << same.err.toStdString();
    EXPECT_TRUE(same.out.isEmpty()) << same.out.toStdString();

    QByteArray text = ReadText(File("a.par")).toLatin1();
    for (const auto& c : family.changes) text = WithValue(text, c.first, c.second);
    WriteText(File("b.par"), text);
    ASSERT_EQ(Run("write", {File("b.par")}).status, 0);

    const TRun d = Run("diff", {File("a.par")});
    EXPECT_EQ(d.status, 1) << d.err.toStdString();
    QStringList keys;
    for (const QString& line : d.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        EXPECT_TRUE(line.contains(", file ")) << line.toStdString();
        keys << line.section(QLatin1Char(':'), 0, 0);
    }
    EXPECT_EQ(keys, family.changedKeys);
    EXPECT_EQ(Run("diff", {File("b.par")}).status, 0);
}

// Bad input ends with one line on stderr and its status; no write reaches the device.
TEST_P(CliParams, BadInputWritesNothing) {
    const TFamilyCase& family = GetParam();
    ASSERT_EQ(Run("read", {"-o", File("a.par")}).status, 0);
    const QByteArray good = ReadText(File("a.par")).toLatin1();
    WriteText(File("abc.par"), WithValue(good, family.outOfRange.first().key, "abc"));
    WriteText(File("truncated.par"), good.left(good.indexOf('\n', good.size() / 2)));
    WriteText(File("binary.par"), QByteArray("[T256]\r\nAUTOSTART=4\0\x01\x02", 22));
    WriteText(File("empty.par"), "");
    // Another section only: another family, and the same family with another code.
    WriteText(File("other.par"), family.other);
    WriteText(File("mixed.par"), family.other + QByteArray("\r\n") + WithValue(good, family.outOfRange.first().key, "abc"));
    QByteArray variant = good;
    if (family.variant) variant.replace(QByteArray("[") + family.section + "]", QByteArray("[") + family.variant + "]");
    WriteText(File("variant.par"), variant);
    Requests();

    struct TCase {
        const char* name;
        QStringList args;
        int status;
        const char* message;
        bool traffic;  // identification reads are allowed, writes never
    };
    const TCase cases[] = {
        {"no such file", Cmd("write", {File("none.par")}), 5, "no such file", false},
        {"a folder", Cmd("write", {fDir.path()}), 5, "not a regular file", false},
        {"value not a number", Cmd("write", {File("abc.par")}), 5, "is not a whole number", false},
        {"key missing", Cmd("write", {File("truncated.par")}), 5, "is missing", false},
        {"binary", Cmd("diff", {File("binary.par")}), 5, "not a text file", false},
        {"empty", Cmd("write", {File("empty.par")}), 5, "no parameter section", false},
        {"another family", Cmd("write", {File("other.par")}), 2, "holds no parameters for the device", true},
        // The other family's section is whole, this device's is not: found after the identification.
        {"own section corrupt", Cmd("write", {File("mixed.par")}), 5, "is not a whole number", true},
        {"another variant", Cmd("diff", {File("variant.par")}), 2, "holds no parameters for the device", true},
        {"two files", Cmd("write", {File("a.par"), File("a.par")}), 2, "one parameter file only", false},
        {"no file", Cmd("write", {}), 2, "the parameter file is missing", false},
        {"no port", {"write", "--address", "17", File("a.par")}, 2, "--port is missing", false},
        {"not a serial device", {"write", "--port", File("a.par"), "--address", "17", File("a.par")}, 2,
         "cannot open port", false},
        {"read into a folder", Cmd("read", {"-o", fDir.path()}), 5, "not a regular file", false},
        {"silent address", {"read", "--port", fSim->Path(), "--address", "16"}, 3, "no answer", true},
        {"bad count", Cmd("watch", {"--count", "0"}), 2, "--count must be", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!family.variant && QByteArray(c.name) == "another variant") continue;
        const TRun r = fCli.Run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        const QList<TRequest> log = Requests();
        EXPECT_TRUE(Writes(log).isEmpty());
        if (!c.traffic) {
            EXPECT_TRUE(log.isEmpty()) << "requests: " << log.size();
        }
    }
    EXPECT_EQ(ReadText(File("a.par")).toLatin1(), good) << "the file is left as it was";
}

INSTANTIATE_TEST_SUITE_P(Families, CliParams, ::testing::Values(kOPT, kCOIL, kPYR, kSPOT),
                         [](const auto& info) { return std::string(info.param.family); });

// The window's own file code on both ends: a file it saves is written by tessaro, and a
// file tessaro saves reads back into the window's record.
TEST(CliFiles, TheWindowProgramsFileCodeBothWays) {
    TSim sim({"--family", "opt", "--address", "17"});
    ASSERT_FALSE(sim.Path().isEmpty());
    TCli cli;
    QTemporaryDir dir;
    const auto File = [&dir](const QString& name) { return dir.filePath(name); };
    const auto Run = [&](const QString& command, const QStringList& rest) {
        return cli.Run(QStringList{command, "--port", sim.Path(), "--address", "17"} + rest);
    };
    AppState window;
    window.ProductCode = 0x0100;
    window.OPTParameters.Mittelwert = 12;
    window.OPTParameters.Q3Schwelle = -510;  // a negative window start, two words on the wire
    window.OPTParameters.Analog_20mA = 250000;
    // A section of another device in the same file survives both programs.
    WriteText(File("w.par"), "[T1027]\r\nLIN0=5\r\n");
    ASSERT_TRUE(WriteParameterFile(File("w.par"), window).ok());
    const TRun w = Run("write", {File("w.par")});
    ASSERT_EQ(w.status, 0) << w.err.toStdString() << w.out.toStdString();
    const TRun r = Run("read", {});
    EXPECT_TRUE(r.out.contains("\nMittelwert=12\n"));
    EXPECT_TRUE(r.out.contains("\nQ3Schwelle=-510\n"));
    EXPECT_TRUE(r.out.contains("\nAnalog_20mA=250000\n"));

    ASSERT_EQ(Run("read", {"-o", File("w.par")}).status, 0);
    AppState loaded;
    loaded.ProductCode = 0x0100;
    ASSERT_TRUE(ReadParameterFile(File("w.par"), loaded).ok());
    EXPECT_EQ(loaded.OPTParameters.Mittelwert, 12);
    EXPECT_EQ(loaded.OPTParameters.Q3Schwelle, -510);
    EXPECT_EQ(loaded.OPTParameters.Analog_20mA, 250000);
    EXPECT_TRUE(ReadText(File("w.par")).startsWith("[T1027]\r\nLIN0=5\r\n\r\n[T256]\r\n"));
}

// --- watch ---------------------------------------------------------------------------------

struct TLiveSpec {
    const char* family;
    QString status;           // pattern of the status column
    double min, max;          // plausible values
    QString start, stop;      // the writes "reg=value" that start and stop; empty: none
};

void PrintTo(const TLiveSpec& s, std::ostream* os) { *os << s.family; }

class CliWatch : public ::testing::TestWithParam<TLiveSpec> {
protected:
    void SetUp() override {
        fSim = std::make_unique<TSim>(QStringList{"--family", GetParam().family, "--address", "17", "--verbose"});
        ASSERT_FALSE(fSim->Path().isEmpty());
        fSim->TakeOutput();
    }
    QStringList Cmd(const QStringList& rest) {
        return QStringList{"watch", "--port", fSim->Path(), "--address", "17"} + rest;
    }
    // The writes of the watch: the start command first, the stop command last, nothing else.
    void ExpectStartAndStop() {
        const TLiveSpec& family = GetParam();
        QStringList expected;
        if (!family.start.isEmpty()) expected << family.start;
        if (!family.stop.isEmpty()) expected << family.stop;
        EXPECT_EQ(Writes(ParseRequests(fSim->TakeOutput())), expected);
    }

    std::unique_ptr<TSim> fSim;
    TCli fCli;
};

TEST_P(CliWatch, PrintsCountLinesAndStops) {
    const TLiveSpec& family = GetParam();
    const TRun r = fCli.Run(Cmd({"--count", "20", "--interval", "50"}));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 20) << r.out.toStdString();
    const QRegularExpression csv(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3};(-?\\d+(\\.\\d+)?);(%1)$").arg(family.status));
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = csv.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        const double v = m.captured(1).toDouble();
        EXPECT_TRUE(v >= family.min && v <= family.max) << line.toStdString();
    }
    ExpectStartAndStop();
}

// Ctrl+C and a terminate both end the watch through the family's stop.
TEST_P(CliWatch, StopsTheDeviceOnASignal) {
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        QProcess p;
        fCli.Start(p, Cmd({}));
        ASSERT_TRUE(p.waitForStarted(5000));
        QByteArray out;
        for (int i = 0; i < 100 && out.count('\n') < 3; ++i) {
            p.waitForReadyRead(100);
            out += p.readAllStandardOutput();
        }
        ASSERT_GE(out.count('\n'), 3) << out.constData();
        ::kill(pid_t(p.processId()), sig);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        ExpectStartAndStop();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Families, CliWatch,
    ::testing::Values(
        // The simulated quality dips below the threshold of register 9 now and then.
        TLiveSpec{"opt", "OK|low quality \\(\\d+ < 20\\)", 100, 1500, "119=0", "129=0"},
        // 4...20 mA output; the device needs neither start nor stop.
        TLiveSpec{"coil", "OK", 3, 21, "", ""},
        // The bar position; the outputs follow the simulated temperature.
        TLiveSpec{"pyr", "OK, Q1 (on|off), Q2 (on|off)", -100, 1200, "", ""},
        // Distances in mm; the outputs switch with the simulated distance.
        TLiveSpec{"spot", "OK, Q1 (on|off), Q2 (on|off)", 1, 40000, "", ""}),
    [](const auto& info) { return std::string(info.param.family); });

}  // namespace
