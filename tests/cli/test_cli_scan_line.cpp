// tessaro scan where the line settings are not known, and its fast probe, against
// tessaro-sim on a pty set to its own baud rate (a pty keeps the speed the master sets).

#include "cli_test_util.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>

using namespace clitest;

namespace {

TEST(CliScanLine, FindsTheSimulatorAt38400AndAddress247) {
    TSim sim({"--baud", "38400", "--address", "247"});
    ASSERT_FALSE(sim.Path().isEmpty());
    TCli cli;
    // At the stored 19200 baud the device hears only garbage.
    const TRun plain = cli.Run({"scan", "--port", sim.Path(), "--from", "240", "--to", "247", "--fast"});
    EXPECT_EQ(plain.status, 3) << plain.err.toStdString();
    EXPECT_TRUE(plain.out.isEmpty()) << plain.out.toStdString();

    const TRun r = cli.Run({"scan", "--port", sim.Path(), "--baud", "auto", "--from", "240", "--to", "247", "--fast"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << r.out.toStdString();
    const QStringList columns = lines[0].split(QLatin1Char('\t'));
    ASSERT_EQ(columns.size(), 6) << lines[0].toStdString();
    EXPECT_EQ(columns[0], "247");
    EXPECT_EQ(columns[1], "OPT");
    EXPECT_EQ(columns[2], "0x0100");
    EXPECT_TRUE(columns[3].contains(QLatin1Char('.'))) << "version read at the found setting";
    // Even parity is the first tried; a pty carries no parity, so it stays the one reported.
    EXPECT_EQ(columns[5], "38400 8E1");

    const TRun j = cli.Run({"scan", "--port", sim.Path(), "--baud", "auto", "--parity", "auto", "--from", "246",
                            "--to", "247", "--json"});
    ASSERT_EQ(j.status, 0) << j.err.toStdString();
    const QJsonArray list = QJsonDocument::fromJson(j.out.toUtf8()).array();
    ASSERT_EQ(list.size(), 1) << j.out.toStdString();
    const QJsonObject d = list[0].toObject();
    EXPECT_EQ(d["address"].toInt(), 247);
    EXPECT_EQ(d["baud"].toInt(), 38400);
    EXPECT_EQ(d["parity"].toString(), "even");
    EXPECT_EQ(d["stopBits"].toInt(), 1);
}

TEST(CliScanLine, NothingAtAnySettingIsNoAnswer) {
    TSim sim({"--baud", "4800", "--address", "3"});
    TCli cli;
    // 4800 is tried only with "--baud all".
    const TRun r = cli.Run({"scan", "--port", sim.Path(), "--baud", "auto", "--from", "1", "--to", "4", "--fast"});
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(r.err.contains("no device answered at addresses 1..4 at any of 5 line settings")) << r.err.toStdString();
    const TRun all = cli.Run({"scan", "--port", sim.Path(), "--baud", "all", "--from", "1", "--to", "4", "--fast"});
    ASSERT_EQ(all.status, 0) << all.err.toStdString();
    EXPECT_TRUE(all.out.startsWith("3\tOPT\t")) << all.out.toStdString();
    EXPECT_TRUE(all.out.contains("4800 8E1")) << all.out.toStdString();
}

// The fast probe waits the wire time plus 20 ms: a device that turns around within that is
// found without remark; a slower one is found by a second probe, and the scan says so.
TEST(CliScanLine, FastProbeFindsDevicesInsideTheBudgetAndSaysWhenOneAnsweredLate) {
    struct Case {
        const char* turnaround;
        bool late;
    } cases[] = {{"2", false}, {"12", false}, {"60", true}, {"150", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turnaround);
        TSim sim({"--pace", "--turnaround", c.turnaround, "--address", "3"});
        TCli cli;
        const TRun r = cli.Run({"scan", "--port", sim.Path(), "--from", "1", "--to", "8", "--fast"});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << r.out.toStdString();
        EXPECT_TRUE(lines[0].startsWith("3\tOPT\t")) << lines[0].toStdString();
        EXPECT_EQ(r.err.contains("address 3 answered later than the probe time of 29 ms"), c.late)
            << r.err.toStdString();
    }
}

TEST(CliScanLine, CtrlCEndsASweepAtOnce) {
    TSim sim({"--baud", "1200", "--address", "200"});
    TCli cli;
    QProcess p;
    // 24 settings of 247 addresses: minutes, unless stopped.
    cli.Start(p, {"scan", "--port", sim.Path(), "--baud", "all", "--parity", "auto", "--json"});
    ASSERT_TRUE(p.waitForStarted(5000));
    ASSERT_FALSE(p.waitForFinished(1500)) << "the sweep ended on its own";
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(5000));
    // Within a second; generous for a loaded machine.
    EXPECT_LT(clock.elapsed(), 1500);
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 130);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains("interrupted after"));
    // What was found so far is still a whole JSON document (nothing here).
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput());
    EXPECT_TRUE(doc.isArray());
    EXPECT_TRUE(doc.array().isEmpty());
}

}  // namespace
