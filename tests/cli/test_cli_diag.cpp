// Line diagnostics on the command line: tessaro diag against tessaro-sim with injected
// faults, --trace on every command, watch --stats.

#include "cli_test_util.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QThread>

#include <csignal>

using namespace clitest;

namespace {

// "   12.345 ms TX 01 03 00 08 00 01 05 C8 [request] addr 1 read holding registers ..."
const QRegularExpression kTraceLine(
    QStringLiteral(R"(^\s*\d+\.\d{3} ms (TX|RX) ((?:[0-9A-F]{2})(?: [0-9A-F]{2})*|-) \[([^\]]+)\] (.*)$)"));

// How often each verdict appears in the trace; the lines that are no trace lines in "other".
QMap<QString, int> Verdicts(const QString& err, QStringList* other) {
    // Keyed by the bracketed verdict (group 3 of kTraceLine), such as "request", "ok" or "CRC
    // error". Any other stderr line is appended to other, which must not be null.
    QMap<QString, int> n;
    for (const QString& line : err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto m = kTraceLine.match(line);
        if (m.hasMatch())
            ++n[m.captured(3)];
        else
            other->append(line);
    }
    return n;
}

// One injected fault and what the diag report and the trace must show for it. An empty counters
// map marks the clean run.
struct TFaultCase {
    const char* name;
    QStringList fault;               // tessaro-sim arguments
    QMap<QString, int> counters;     // counters other than zero, besides requests and answers
    QMap<QString, int> verdicts;     // trace verdicts other than request and ok
};

// Makes gtest show a failing case by its name.
void PrintTo(const TFaultCase& c, std::ostream* os) { *os << c.name; }

class CliDiagFaults : public ::testing::TestWithParam<TFaultCase> {};

// Six reads of the identification register; the third one meets the fault.
TEST_P(CliDiagFaults, CountersAndVerdictsEqualTheInjectedFault) {
    const TFaultCase& c = GetParam();
    // No --family is given, so the simulator runs its default device, which the report below must
    // identify as product code 0x0100.
    TSim sim(QStringList{"--address", "7"} + c.fault);
    ASSERT_FALSE(sim.Path().isEmpty());
    TCli cli;
    // --interval 0 reads back to back. The 400 ms timeout is shorter than the Late case's 500 ms
    // delay, so that reply arrives after the read has already timed out.
    const TRun r = cli.Run({"diag", "--port", sim.Path(), "--address", "7", "--count", "6", "--interval", "0",
                            "--timeout", "400", "--json", "--trace"});
    const bool clean = c.counters.isEmpty();
    // Any failed read gives exit status 3; a clean run gives 0.
    EXPECT_EQ(r.status, clean ? 0 : 3) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    ASSERT_FALSE(o.isEmpty()) << r.out.toStdString();
    EXPECT_EQ(o["reads"].toInt(), 6);
    EXPECT_EQ(o["productCode"].toString(), "0x0100");
    const QJsonObject counters = o["counters"].toObject();
    // Every fault is bound to the third request (@3), so exactly one of the six reads fails.
    const int failed = clean ? 0 : 1;
    EXPECT_EQ(counters["requests"].toInt(), 6);
    EXPECT_EQ(counters["answers"].toInt(), 6 - failed);
    EXPECT_EQ(counters["errors"].toInt(), failed);
    // A request is 8 bytes: address, function, two register bytes, two count bytes and two CRC
    // bytes, as in 01 03 00 08 00 01 05 C8. Six reads make 48 bytes.
    EXPECT_EQ(counters["bytesSent"].toInt(), 6 * 8);
    // Every remaining counter must equal the case's value, or zero when the case does not name it,
    // so an unexpected counter also fails. noiseBytes does not start with "bytes" and is compared.
    // maxLatenessMs is a measured time and is checked below.
    for (auto it = counters.begin(); it != counters.end(); ++it) {
        const QString key = it.key();
        if (key == "requests" || key == "answers" || key == "errors" || key.startsWith("bytes")) continue;
        if (key == "maxLatenessMs") continue;
        EXPECT_EQ(it.value().toInt(), c.counters.value(key, 0)) << key.toStdString();
    }

    QStringList other;
    const QMap<QString, int> verdicts = Verdicts(r.err, &other);
    // Each request has one TX trace line with the verdict "request", and each answered read has
    // one "ok".
    EXPECT_EQ(verdicts.value("request"), 6);
    EXPECT_EQ(verdicts.value("ok"), 6 - failed);
    // Once the two routine verdicts are removed, the rest must equal the case's map exactly, so an
    // extra or a missing verdict both fail.
    QMap<QString, int> faults = verdicts;
    faults.remove("request");
    faults.remove("ok");
    EXPECT_EQ(faults, c.verdicts);
    // Besides the trace only the one line that says the test found faults.
    EXPECT_EQ(other.size(), failed) << other.join('\n').toStdString();

    // The measured lateness must lie between the injected 500 ms delay and 800 ms, and the report
    // must carry a hint about late answers.
    if (c.counters.contains("lateRepliesDiscarded")) {
        const double lateness = counters["maxLatenessMs"].toDouble();
        EXPECT_GE(lateness, 500.0);
        EXPECT_LT(lateness, 800.0);
        EXPECT_TRUE(o["hint"].toString().startsWith("Device answers late (")) << o["hint"].toString().toStdString();
    } else {
        // A const QJsonObject gives undefined for a missing key, and isNull() is false for
        // undefined, so the report must contain "hint": null explicitly.
        EXPECT_TRUE(o["hint"].isNull());
    }
}

// The name generator appends the case name to each test name, such as
// Faults/CliDiagFaults.CountersAndVerdictsEqualTheInjectedFault/Crc.
INSTANTIATE_TEST_SUITE_P(
    Faults, CliDiagFaults,
    ::testing::Values(
        TFaultCase{"Clean", {}, {}, {}},
        TFaultCase{"Crc", {"--fault", "crc@3"}, {{"crcErrors", 1}}, {{"CRC error", 1}}},
        TFaultCase{"Late", {"--fault", "late:500@3"}, {{"timeouts", 1}, {"lateRepliesDiscarded", 1}},
                   {{"timeout", 1}, {"late reply discarded", 1}}},
        TFaultCase{"Exception", {"--fault", "exception:2@3"}, {{"exceptions", 1}}, {{"exception 2", 1}}},
        TFaultCase{"NoReply", {"--fault", "no-reply@3"}, {{"timeouts", 1}}, {{"timeout", 1}}},
        // Noise ahead of the reply shifts it out of its frame; its tail is dropped before
        // the next request.
        TFaultCase{"Noise", {"--fault", "noise@3"}, {{"crcErrors", 1}, {"noiseDropped", 1}, {"noiseBytes", 3}},
                   {{"CRC error", 1}, {"noise dropped", 1}}},
        TFaultCase{"Truncate", {"--fault", "truncate@3"}, {{"wrongLength", 1}}, {{"wrong length", 1}}},
        TFaultCase{"Address", {"--fault", "address@3"}, {{"wrongAddress", 1}}, {{"wrong address", 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliTrace, EveryCommandPrintsItsFramesOnStderr) {
    TSim sim({"--address", "1"});
    TCli cli;
    const TRun r = cli.Run({"info", "--port", sim.Path(), "--address", "1", "--trace"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Product code: 0x0100"));
    const QStringList lines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    // Every stderr line must be a trace line; --trace adds no other text.
    for (const QString& line : lines) EXPECT_TRUE(kTraceLine.match(line).hasMatch()) << line.toStdString();
    // The first exchange is the read of the product code: request and reply bytes in full.
    const auto tx = kTraceLine.match(lines[0]);
    const auto rx = kTraceLine.match(lines[1]);
    EXPECT_EQ(tx.captured(1), "TX");
    // A Modbus RTU request: address 1, function 3, start register 0x0008, count 1, then the CRC
    // with its low byte first.
    EXPECT_EQ(tx.captured(2), "01 03 00 08 00 01 05 C8");
    EXPECT_EQ(tx.captured(4), "addr 1 read holding registers reg 8 count 1");
    EXPECT_EQ(rx.captured(1), "RX");
    // Function 3 answers with a byte count of 2 and the value 01 00, which is 256, the product
    // code 0x0100 that info prints.
    EXPECT_EQ(rx.captured(2), "01 03 02 01 00 B9 D4");
    EXPECT_EQ(rx.captured(3), "ok");
    EXPECT_EQ(rx.captured(4), "addr 1 reg 8 = 256");

    // Without --trace nothing goes to stderr.
    const TRun quiet = cli.Run({"info", "--port", sim.Path(), "--address", "1"});
    ASSERT_EQ(quiet.status, 0);
    EXPECT_TRUE(quiet.err.isEmpty()) << quiet.err.toStdString();
}

TEST(CliWatch, StatsAtTheEnd) {
    // crc@4 corrupts the reply to the fourth request, so exactly one answer is missing from the
    // counts.
    TSim sim({"--address", "4", "--fault", "crc@4"});
    TCli cli;
    const TRun r = cli.Run({"watch", "--port", sim.Path(), "--address", "4", "--count", "4", "--interval", "10",
                            "--stats"});
    // One reading met the CRC fault.
    EXPECT_EQ(r.status, 3) << r.err.toStdString();
    // The failed reading still prints its own line, so four readings give four lines.
    EXPECT_EQ(r.out.split('\n', Qt::SkipEmptyParts).size(), 4);
    EXPECT_TRUE(r.err.contains("line statistics, address 4:")) << r.err.toStdString();
    const auto requests = QRegularExpression("requests: (\\d+)").match(r.err);
    const auto answers = QRegularExpression("answers: (\\d+)").match(r.err);
    ASSERT_TRUE(requests.hasMatch() && answers.hasMatch());
    // A lower bound, because the watch may send more requests than the six listed.
    EXPECT_GE(requests.captured(1).toInt(), 6) << "product code, start, 4 readings, stop";
    // Exactly one request went unanswered: the one whose reply failed the CRC check.
    EXPECT_EQ(answers.captured(1).toInt(), requests.captured(1).toInt() - 1);
    EXPECT_TRUE(r.err.contains("CRC errors: 1"));
    EXPECT_TRUE(r.err.contains(QRegularExpression("response time: min \\d+\\.\\d+ ms, median")));
}

TEST(CliDiag, TextReportWithHistogram) {
    TSim sim({"--address", "2"});
    TCli cli;
    const TRun r = cli.Run({"diag", "--port", sim.Path(), "--address", "2", "--count", "20", "--interval", "0"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // Register 8 is the product code register read by the trace test above.
    EXPECT_TRUE(r.out.startsWith("Line test: address 2, 20 reads of register 8")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("answers: 20\n"));
    EXPECT_TRUE(r.out.contains("timeouts: 0\n"));
    const int at = int(r.out.indexOf("response time histogram:\n"));
    ASSERT_GE(at, 0);
    // The classes add up to the reads.
    int sum = 0;
    // A row is two spaces, a class "a-b ms", padding, the count, two spaces and a bar of at least
    // one '#'.
    const QRegularExpression row("^  \\d+-\\d+ ms\\s+(\\d+)  #+$");
    // mid(1) drops the header line. Every later line must be a row, so the histogram has to end
    // the report.
    for (const QString& line : r.out.mid(at).split('\n', Qt::SkipEmptyParts).mid(1)) {
        const auto m = row.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        sum += m.captured(1).toInt();
    }
    // All 20 reads were answered, so the counts over all classes must add up to 20.
    EXPECT_EQ(sum, 20);
}

// Ctrl+C cuts the test short: the counters so far are printed, and fewer reads than asked
// for are no passed test even when each of them was answered.
TEST(CliDiag, CtrlCPrintsTheCountersSoFarAndExits130) {
    TSim sim({"--address", "2"});
    TCli cli;
    QProcess p;
    // 100000 reads at 20 ms each would take about 2000 s, so the run is still going when the
    // signal comes after the 1 s sleep.
    cli.Start(p, {"diag", "--port", sim.Path(), "--address", "2", "--count", "100000", "--interval", "20"});
    ASSERT_TRUE(p.waitForStarted(5000));
    QThread::msleep(1000);
    ASSERT_EQ(p.state(), QProcess::Running);
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(5000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    // 130 is 128 plus SIGINT's number 2. Here the program returns it as a normal exit code rather
    // than dying from the signal.
    EXPECT_EQ(p.exitCode(), 130) << err.toStdString();
    const auto m = QRegularExpression(QStringLiteral("^Line test: address 2, (\\d+) reads")).match(out);
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("timeouts: 0\n"))) << out.toStdString();
    // The read count in the stdout header must equal the count in the stderr message.
    EXPECT_TRUE(err.contains(QStringLiteral("interrupted after %1 of 100000 reads").arg(m.captured(1))))
        << err.toStdString();
}

TEST(CliDiag, BadOptions) {
    TCli cli;
    // The cases are a missing --address, a count of 0 and a 5 ms timeout. Each must give status 2.
    for (const QStringList& args : {QStringList{"diag", "--port", "SIM-OPT"},
                                    QStringList{"diag", "--port", "SIM-OPT", "--address", "1", "--count", "0"},
                                    QStringList{"diag", "--port", "SIM-OPT", "--address", "1", "--timeout", "5"}}) {
        const TRun r = cli.Run(args);
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        // Exactly one newline: the error is a single stderr line.
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    }
}

}  // namespace
