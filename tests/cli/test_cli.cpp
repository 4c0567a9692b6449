// tessaro, the command line, against simulated sensors on ptys.

#include "cli_test_util.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QFile>

using namespace clitest;

namespace {


// One scan case. The family name must appear in scan's second column and the product code in its
// third. The lowercased family name is also passed to the simulator as --family.
struct TFamilyCase {
    const char* family;
    const char* code;
};

// Makes gtest show a failing case by its family name instead of dumping the struct's bytes.
void PrintTo(const TFamilyCase& c, std::ostream* os) { *os << c.family; }

// Each instance starts its own simulator and its own settings folder, so the four families never
// share a pty.
class CliScan : public ::testing::TestWithParam<TFamilyCase> {};

TEST_P(CliScan, FindsTheDeviceAtAddress17AndNamesItsFamily) {
    const TFamilyCase c = GetParam();
    TSim sim({"--family", QString::fromLatin1(c.family).toLower(), "--address", "17"});
    ASSERT_FALSE(sim.Path().isEmpty());
    TCli cli;
    // The range 1 to 20 holds address 17 and nineteen addresses where nothing answers. Only one
    // output line may come back, which shows that silent addresses print nothing.
    const TRun r = cli.Run({"scan", "--port", sim.Path(), "--from", "1", "--to", "20"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << r.out.toStdString();
    // A text scan line has five tab-separated columns: address, family, product code, version and
    // serial number.
    const QStringList columns = lines[0].split(QLatin1Char('\t'));
    ASSERT_EQ(columns.size(), 5) << lines[0].toStdString();
    EXPECT_EQ(columns[0], "17");
    EXPECT_EQ(columns[1], c.family);
    EXPECT_EQ(columns[2], c.code);
    // Version and serial number are checked only by their shape: a dot in the version and a
    // leading P in the serial.
    EXPECT_TRUE(columns[3].contains(QLatin1Char('.'))) << "version a.b";
    EXPECT_TRUE(columns[4].startsWith(QLatin1Char('P'))) << "serial number";
}

// The name generator appends the family to each test name, for example
// Families/CliScan.FindsTheDeviceAtAddress17AndNamesItsFamily/OPT.
INSTANTIATE_TEST_SUITE_P(Families, CliScan,
                         ::testing::Values(TFamilyCase{"OPT", "0x0100"}, TFamilyCase{"COIL", "0x0403"},
                                           TFamilyCase{"PYR", "0x0501"}, TFamilyCase{"SPOT", "0x0101"}),
                         [](const auto& info) { return std::string(info.param.family); });

// --code replaces the PYR product code that the scan cases above expect (0x0501), so the JSON must
// report the code the simulator was given. The range 2 to 4 contains only address 3.
TEST(CliScan, JsonListsEveryDevice) {
    TSim sim({"--family", "pyr", "--code", "0x0505", "--address", "3"});
    TCli cli;
    const TRun r = cli.Run({"scan", "--port", sim.Path(), "--from", "2", "--to", "4", "--json"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // If the output is no JSON array, array() is empty and the size check fails, showing the
    // output.
    const QJsonArray list = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(list.size(), 1) << r.out.toStdString();
    const QJsonObject d = list[0].toObject();
    EXPECT_EQ(d["address"].toInt(), 3);
    EXPECT_EQ(d["family"].toString(), "PYR");
    EXPECT_EQ(d["productCode"].toString(), "0x0505");
}

TEST(CliInfo, PrintsTheIdentification) {
    TSim sim({"--family", "spot", "--address", "5"});
    TCli cli;
    const TRun r = cli.Run({"info", "--port", sim.Path(), "--address", "5"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Family: SPOT")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Product code: 0x0101"));
    EXPECT_TRUE(r.out.contains(QRegularExpression("Internal temperature: -?\\d+ °C")));
    EXPECT_TRUE(r.out.contains(QRegularExpression("Serial number: P\\d+")));
}

// Bad input ends with one line on stderr, its own status and no traffic.
struct TBadCase {
    // Shown by SCOPED_TRACE, so a failure names its case.
    const char* name;
    QStringList args;
    // Expected exit status: 2 for usage and port errors, 3 for an address that does not answer.
    int status;
    // A substring that the single stderr line must contain.
    const char* message;
};

TEST(CliErrors, BadInputIsOneLineWithItsStatus) {
    TSim sim({"--family", "opt", "--address", "1"});
    QTemporaryDir dir;
    // An empty regular file. It opens as a file but is no serial device. The inner block closes it
    // before the cases run.
    const QString plainFile = dir.path() + "/not-a-port";
    {
        QFile f(plainFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The simulator answers only at address 1, so address 9 is valid but silent and gives status
    // 3. Address 0 is rejected like an out-of-range one.
    const TBadCase cases[] = {
        {"no port", {"info", "--address", "1"}, 2, "--port is missing"},
        {"missing port", {"info", "--port", "/dev/ttyNOSUCH9", "--address", "1"}, 2, "cannot open port"},
        {"not a serial device", {"info", "--port", plainFile, "--address", "1"}, 2, "cannot open port"},
        {"address out of range", {"info", "--port", sim.Path(), "--address", "300"}, 2, "--address must be"},
        {"broadcast address", {"info", "--port", sim.Path(), "--address", "0"}, 2, "--address must be"},
        {"unknown option", {"scan", "--port", sim.Path(), "--frm", "3"}, 2, "unknown option"},
        {"unknown command", {"frobnicate"}, 2, "unknown command"},
        {"silent address", {"info", "--port", sim.Path(), "--address", "9"}, 3, "no answer"},
    };
    // One TCli runs every case, so all of them share one settings folder.
    TCli cli;
    for (const TBadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TRun r = cli.Run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
        // stdout stays empty on every bad input; all output goes to stderr.
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
}

// The overall help must name each command as "tessaro <command>", and each command's own help must
// start with its usage line.
TEST(CliHelp, EveryCommandDescribesItself) {
    TCli cli;
    const TRun all = cli.Run({"--help"});
    ASSERT_EQ(all.status, 0);
    for (const char* command : {"scan", "info", "read", "write", "diff", "watch"}) {
        EXPECT_TRUE(all.out.contains(QStringLiteral("tessaro %1").arg(command))) << command;
        const TRun one = cli.Run({command, "--help"});
        EXPECT_EQ(one.status, 0);
        EXPECT_TRUE(one.out.startsWith(QStringLiteral("Usage: tessaro %1").arg(command))) << one.out.toStdString();
    }
}

// The manual page and the bash completion know every command of the program and every
// option its help names.
TEST(CliHelp, TheManualPageAndTheCompletionKnowEveryCommandAndOption) {
    // Gives an empty string when the file cannot be opened, and the ASSERTs below turn that into a
    // failure.
    const auto read = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    const QString man = read(QStringLiteral(TESSARO_DATA_DIR "/man/tessaro.1"));
    const QString completion = read(QStringLiteral(TESSARO_DATA_DIR "/completion/tessaro"));
    ASSERT_FALSE(man.isEmpty());
    ASSERT_FALSE(completion.isEmpty());
    // Returns the first capture group of the first match, or an empty string when there is none.
    // MultilineOption lets ^ match at the start of each line of the script.
    const auto match = [](const QString& pattern, const QString& text) {
        return QRegularExpression(pattern, QRegularExpression::MultilineOption).match(text).captured(1);
    };
    const QStringList completed = match(QStringLiteral("local commands=\"([^\"]*)\""), completion).split(' ');
    // The options shared by several commands. A command's own list may name them as $line, which
    // is expanded below.
    const QString lineOptions = match(QStringLiteral("local line=\"([^\"]*)\""), completion);

    TCli cli;
    const TRun all = cli.Run({"--help"});
    ASSERT_EQ(all.status, 0);
    QStringList commands;
    // Splitting "  tessaro scan ..." on spaces gives "", "", "tessaro", "scan", so section 3 is
    // the command name.
    for (const QString& line : all.out.split('\n'))
        if (line.startsWith(QLatin1String("  tessaro "))) commands << line.section(' ', 3, 3);
    // A lower bound, so a help text whose format no longer matches cannot pass with an empty loop.
    ASSERT_GE(commands.size(), 8) << all.out.toStdString();
    for (const QString& command : commands) {
        SCOPED_TRACE(command.toStdString());
        EXPECT_TRUE(completed.contains(command));
        EXPECT_TRUE(man.contains(QStringLiteral("\n.B %1\n").arg(command))) << "no section in the manual page";
        // Matches the case branch of the completion script for this command, such as `scan)
        // options="..."`.
        QString options = match(QStringLiteral("^\\s*%1\\) options=\"([^\"]*)\"").arg(command), completion);
        options.replace(QLatin1String("$line"), lineOptions);
        const QStringList offered = options.split(' ', Qt::SkipEmptyParts);
        const TRun help = cli.Run({command, "--help"});
        // The lookbehind rejects a match preceded by a letter, digit or dash, so only whole
        // options count. The [a-z] after the dashes keeps a bare "--" out.
        auto it = QRegularExpression(QStringLiteral("(?<![\\w-])(--[a-z][a-z-]*)")).globalMatch(help.out);
        while (it.hasNext()) {
            const QString option = it.next().captured(1);
            EXPECT_TRUE(offered.contains(option)) << option.toStdString() << " is not completed";
            QString escaped = option;
            // In roff source a literal hyphen is written \-, so --port appears in the manual page
            // as \-\-port.
            escaped.replace(QLatin1Char('-'), QLatin1String("\\-"));
            EXPECT_TRUE(man.contains(escaped)) << option.toStdString() << " is not in the manual page";
        }
    }
}

}  // namespace
