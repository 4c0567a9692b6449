// The command line over the network: every family through tcp:// and modbus-tcp:// against
// tessaro-sim --tcp puts the same requests on the wire, in the same order, as over a pty.

#include "cli_test_util.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>

using namespace clitest;

namespace {

struct TTransport {
    const char* name;
    QStringList simArgs;
};

const TTransport kTransports[] = {
    {"pty", {}},
    {"tcp", {"--tcp", "0"}},
    {"modbus-tcp", {"--tcp", "127.0.0.1:0", "--mbap"}},
};

// The simulator's request log without the request numbers and times.
QStringList Wire(const QString& log) {
    static const QRegularExpression head(QStringLiteral("^#\\d+ -?\\d+ ms "));
    QStringList out;
    for (const QString& line : log.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (head.match(line).hasMatch()) out << QString(line).remove(head);
    return out;
}

class CliNetwork : public ::testing::TestWithParam<const char*> {};

// Address search, identification, receive, transmit and the live display: one session per
// transport, the requests compared line by line with the pty's.
TEST_P(CliNetwork, EverySessionPutsTheSameRequestsOnTheWireAsOverAPty) {
    const QString family = QString::fromLatin1(GetParam());
    QTemporaryDir dir;
    QList<QStringList> wires;
    for (const TTransport& t : kTransports) {
        SCOPED_TRACE(t.name);
        TSim sim(QStringList{"--family", family, "--address", "17", "--verbose"} + t.simArgs);
        ASSERT_FALSE(sim.Path().isEmpty());
        if (QString::fromLatin1(t.name) != QLatin1String("pty")) {
            EXPECT_TRUE(sim.Path().startsWith(QLatin1String(t.name) + QLatin1String("://127.0.0.1:")))
                << sim.Path().toStdString();
        }
        sim.TakeOutput();
        TCli cli;
        const QString file = dir.path() + QStringLiteral("/%1.par").arg(QLatin1String(t.name));
        const QStringList dev = {"--port", sim.Path(), "--address", "17"};
        const TRun scan = cli.Run({"scan", "--port", sim.Path(), "--from", "16", "--to", "18"});
        ASSERT_EQ(scan.status, 0) << scan.err.toStdString();
        EXPECT_TRUE(scan.out.startsWith(QStringLiteral("17\t%1\t").arg(family.toUpper()))) << scan.out.toStdString();
        const TRun info = cli.Run(QStringList{"info"} + dev);
        ASSERT_EQ(info.status, 0) << info.err.toStdString();
        EXPECT_TRUE(info.out.contains(QStringLiteral("Family: %1").arg(family.toUpper())));
        ASSERT_EQ(cli.Run(QStringList{"read"} + dev + QStringList{"-o", file}).status, 0);
        const TRun write = cli.Run(QStringList{"write"} + dev + QStringList{file});
        ASSERT_EQ(write.status, 0) << write.err.toStdString();
        const TRun watch = cli.Run(QStringList{"watch"} + dev + QStringList{"--count", "5", "--interval", "50"});
        ASSERT_EQ(watch.status, 0) << watch.err.toStdString();
        EXPECT_EQ(watch.out.count(QLatin1Char('\n')), 5);
        wires << Wire(sim.TakeOutput());
    }
    ASSERT_GT(wires[0].size(), 20);
    EXPECT_EQ(wires[1], wires[0]) << "tcp://";
    EXPECT_EQ(wires[2], wires[0]) << "modbus-tcp://";
}

INSTANTIATE_TEST_SUITE_P(Families, CliNetwork, ::testing::Values("opt", "coil", "pyr", "spot"),
                         [](const auto& info) { return std::string(info.param); });

TEST(CliNetworkErrors, APortThatCannotBeReachedSaysWhy) {
    TCli cli;
    // A free port: the sim takes one, then ends.
    QString name;
    {
        TSim sim({"--tcp", "0", "--mbap"});
        name = sim.Path();
    }
    ASSERT_FALSE(name.isEmpty());
    const TRun r = cli.Run({"info", "--port", name, "--address", "1"});
    EXPECT_EQ(r.status, 2);
    const QString port = name.section(QLatin1Char(':'), -1);
    EXPECT_EQ(r.err.trimmed(),
              QStringLiteral("tessaro info: cannot open port %1: 127.0.0.1:%2 refused the connection "
                             "(no server on that port?)")
                  .arg(name, port));
    const TRun bad = cli.Run({"info", "--port", "modbus-tcp://[::1]", "--address", "1"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(bad.err.contains("is no network port name")) << bad.err.toStdString();
    // The line settings behind a gateway are its own: nothing to detect from here.
    const TRun detect = cli.Run({"scan", "--port", name, "--baud", "auto"});
    EXPECT_EQ(detect.status, 2);
    EXPECT_TRUE(detect.err.contains("need a serial port")) << detect.err.toStdString();
}

TEST(CliNetworkErrors, CtrlCEndsAWatchOverModbusTcpAndStopsTheDevice) {
    TSim sim({"--family", "opt", "--address", "17", "--tcp", "0", "--mbap", "--verbose"});
    ASSERT_FALSE(sim.Path().isEmpty());
    TCli cli;
    QProcess p;
    cli.Start(p, {"watch", "--port", sim.Path(), "--address", "17"});
    ASSERT_TRUE(p.waitForStarted(5000));
    QByteArray out;
    for (int i = 0; i < 100 && out.count('\n') < 3; ++i) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
    }
    ASSERT_GE(out.count('\n'), 3) << out.constData();
    QElapsedTimer t;
    t.start();
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(10000));
    // The stop command, then the family's pause of one second after it (as over a pty).
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    // The last request is a write: the family's stop command.
    const QStringList wire = Wire(sim.TakeOutput());
    ASSERT_FALSE(wire.isEmpty());
    EXPECT_TRUE(wire.last().contains(QLatin1String(" fn 6 ")) || wire.last().contains(QLatin1String(" fn 16 ")))
        << wire.last().toStdString();
}

}  // namespace
