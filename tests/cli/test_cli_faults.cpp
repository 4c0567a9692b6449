// tessaro against a simulated sensor that misbehaves: late, silent, garbled or refusing
// replies for every family and for read, watch and write. Whatever happens, no value is
// printed that the device did not give for it, a failure never exits 0, every run ends in
// bounded time, and Ctrl+C ends a run within a second.

#include "cli_test_util.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

using namespace clitest;

namespace {

QStringList Lines(const QString& text) { return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

// The part of a watch line after the time stamp: "value;status".
QString Reading(const QString& line) { return line.section(QLatin1Char(';'), 1); }

struct TWatchFault {
    const char* name;
    const char* family;
    const char* fault;      // tessaro-sim --fault
    const char* stderrHas;  // what the failure is called
};

void PrintTo(const TWatchFault& c, std::ostream* os) { *os << c.name; }

class CliWatchFaults : public ::testing::TestWithParam<TWatchFault> {};

// Every printed reading equals one of a clean run of the same pinned device, or is marked
// missing; the run says what failed and exits 3.
TEST_P(CliWatchFaults, AFailedReadPrintsNoValueAndExits3) {
    const TWatchFault& c = GetParam();
    const QStringList device = {"--family", c.family, "--value", "1234", "--status", "0"};
    TCli cli;
    QSet<QString> clean;
    {
        TSim sim(device);
        const TRun r = cli.Run({"watch", "--port", sim.Path(), "--address", "1", "--count", "2", "--interval", "20"});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        for (const QString& line : Lines(r.out)) clean.insert(Reading(line));
        ASSERT_FALSE(clean.isEmpty());
    }
    TSim sim(device + QStringList{"--fault", c.fault});
    QElapsedTimer t;
    t.start();
    const TRun r = cli.Run({"watch", "--port", sim.Path(), "--address", "1", "--count", "3", "--interval", "20"}, 30000);
    EXPECT_LT(t.elapsed(), 20000) << "a watch of three readings";
    EXPECT_EQ(r.status, 3) << r.out.toStdString() << r.err.toStdString();
    const QStringList lines = Lines(r.out);
    EXPECT_EQ(lines.size(), 3) << r.out.toStdString();
    int missing = 0;
    for (const QString& line : lines) {
        const QString reading = Reading(line);
        if (reading.startsWith(QLatin1String(";missing: "))) {
            ++missing;
            continue;
        }
        EXPECT_TRUE(clean.contains(reading)) << "a reading the device did not give: " << line.toStdString();
    }
    EXPECT_GE(missing, 1);
    EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.stderrHas))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("no value"))) << r.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Families, CliWatchFaults,
    ::testing::Values(
        // The distance of the first reading answered after two timeouts: it must not pass
        // for the quality or the next reading's status.
        TWatchFault{"OptLateDistance", "opt", "late:2060@r10", "no answer"},
        TWatchFault{"OptAlwaysLate", "opt", "late:2060@r10*all", "no answer"},
        TWatchFault{"OptQualityRefused", "opt", "exception:4@r122", "exception 4"},
        TWatchFault{"CoilLateOutput", "coil", "late:2060@r12", "no answer"},
        TWatchFault{"CoilDamagedOutput", "coil", "crc@r12*2", "damaged reply"},
        TWatchFault{"PyrLateStatus", "pyr", "late:2060@r540", "no answer"},
        TWatchFault{"PyrSilentPosition", "pyr", "no-reply@r10*2", "no answer"},
        TWatchFault{"SpotSilentDistance", "spot", "no-reply@r10*2", "no answer"},
        TWatchFault{"SpotSilentQuality", "spot", "no-reply@r122*2", "no answer"},
        TWatchFault{"SpotLateStatus", "spot", "late:2060@r128", "no answer"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TTransferFault {
    const char* name;
    const char* family;
    const char* command;  // read or write
    const char* fault;
    int status;
    const char* stderrHas;
};

void PrintTo(const TTransferFault& c, std::ostream* os) { *os << c.name; }

class CliTransferFaults : public ::testing::TestWithParam<TTransferFault> {};

// The third request is the first of the parameter transfer (after the product code).
TEST_P(CliTransferFaults, SaysWhatCameBackAndClaimsNothing) {
    const TTransferFault& c = GetParam();
    TCli cli;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("set.par"));
    if (QLatin1String(c.command) == QLatin1String("write")) {
        TSim sim({"--family", c.family});
        const TRun saved = cli.Run({"read", "--port", sim.Path(), "--address", "1", "-o", file});
        ASSERT_EQ(saved.status, 0) << saved.err.toStdString();
    }
    TSim sim({"--family", c.family, "--fault", c.fault});
    QStringList args = {c.command, "--port", sim.Path(), "--address", "1"};
    if (QLatin1String(c.command) == QLatin1String("write")) args << file;
    QElapsedTimer t;
    t.start();
    const TRun r = cli.Run(args, 30000);
    EXPECT_LT(t.elapsed(), 15000);
    EXPECT_EQ(r.status, c.status) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.stderrHas))) << r.err.toStdString();
    if (QLatin1String(c.command) == QLatin1String("read"))
        EXPECT_TRUE(r.out.isEmpty()) << "values printed after a failed read: " << r.out.toStdString();
    else
        EXPECT_FALSE(r.out.contains(QStringLiteral("read back unchanged"))) << r.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Families, CliTransferFaults,
    ::testing::Values(
        TTransferFault{"OptReadRefused", "opt", "read", "exception:2@3", 4, "exception 2 (illegal data address)"},
        TTransferFault{"CoilReadLate", "coil", "read", "late:2500@3", 3, "no answer"},
        TTransferFault{"PyrReadDamaged", "pyr", "read", "crc@3", 3, "damaged reply"},
        TTransferFault{"SpotReadShort", "spot", "read", "truncate:2@3", 3, "wrong length"},
        TTransferFault{"OptWriteRefused", "opt", "write", "exception:3@4", 4, "exception 3 (illegal data value)"},
        TTransferFault{"CoilWriteSilent", "coil", "write", "no-reply@4", 3, "no answer"},
        TTransferFault{"PyrWriteOtherEcho", "pyr", "write", "echo@4", 3, "echo of another register"},
        TTransferFault{"SpotWriteLate", "spot", "write", "late:2500@4", 3, "no answer"}),
    [](const auto& info) { return std::string(info.param.name); });

// Ctrl+C or SIGTERM while a silent device keeps the program waiting for a reply or in the
// guard after a failed one: the program ends within a second and says it was interrupted.
TEST(CliFaultSignals, ASignalEndsTheWaitWithinASecond) {
    struct {
        const char* family;
        QStringList args;
        int signal;
        const char* silence;  // from which request on the device is silent
        int afterMs;          // when the signal comes
        int status;
    } cases[] = {
        // Inside the first reading's timeout: Ctrl+C is the normal end of a watch, and the
        // reading it cut short is neither printed nor counted.
        {"spot", {"watch"}, SIGINT, "silence:60000@3", 500, 0},
        // Inside the guard after a failed reading of the output.
        {"coil", {"watch"}, SIGTERM, "silence:60000@r12", 2500, 130},
        {"opt", {"info"}, SIGTERM, "silence:60000@3", 500, 130},
        {"pyr", {"read"}, SIGINT, "silence:60000@3", 500, 130},
        // Inside a read of the line test, which then has many reads to go.
        {"opt", {"diag", "--count", "100000", "--interval", "50"}, SIGINT, "silence:60000@1", 500, 130},
    };
    TCli cli;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        TSim sim({"--family", c.family, "--fault", c.silence});
        QProcess p;
        cli.Start(p, c.args + QStringList{"--port", sim.Path(), "--address", "1"});
        ASSERT_TRUE(p.waitForStarted(5000));
        QThread::msleep(c.afterMs);
        ASSERT_EQ(p.state(), QProcess::Running);
        QElapsedTimer t;
        t.start();
        ::kill(pid_t(p.processId()), c.signal);
        ASSERT_TRUE(p.waitForFinished(5000));
        const qint64 latency = t.elapsed();
        std::printf("%s %s: ended %lld ms after the signal\n", c.family, qPrintable(c.args.first()),
                    (long long)latency);
        EXPECT_LT(latency, 1000);
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.status);
        const QByteArray err = p.readAllStandardError();
        if (c.status == 130) {
            EXPECT_TRUE(err.contains("interrupted")) << err.constData();
        }
    }
}

TEST(CliFaultText, DeviceTextReachesTheTerminalEscaped) {
    TSim sim({"--ident", "0=ACME\\r\\nFamily: FAKE\\e[2J\\a"});
    TCli cli;
    const TRun r = cli.Run({"info", "--port", sim.Path(), "--address", "1"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Manufacturer: ACME\\x0d\\x0aFamily: FAKE\\x1b[2J\\x07\n")))
        << r.out.toStdString();
    for (const QString& line : Lines(r.out))
        EXPECT_FALSE(line.startsWith(QLatin1String("Family: FAKE"))) << "a forged line";
    for (const QChar ch : r.out)
        EXPECT_TRUE(ch == QLatin1Char('\n') || ch.unicode() >= 0x20) << "control character " << ch.unicode();
}

// Names the user typed (an option, a command, a file) are echoed with their control
// characters escaped too, on the way of every command: the single failure, the batch of
// several devices and the success line.
TEST(CliFaultText, NamesFromTheCommandLineReachTheTerminalEscaped) {
    const auto expectClean = [](const QString& text) {
        for (const QChar ch : text)
            EXPECT_TRUE(ch == QLatin1Char('\n') || ch.unicode() >= 0x20) << "control character " << ch.unicode();
    };
    TSim sim({"--device", "opt@1", "--device", "spot@2"});
    ASSERT_FALSE(sim.Path().isEmpty());
    TCli cli;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("o\x1b[2J.par"));
    const TRun read = cli.Run({"read", "--port", sim.Path(), "--address", "1", "-o", file});
    ASSERT_EQ(read.status, 0) << read.err.toStdString();
    EXPECT_TRUE(read.out.contains(QStringLiteral("o\\x1b[2J.par"))) << read.out.toStdString();
    expectClean(read.out);

    // The laser sensor's file for an infrared sensor: refused, naming the file.
    const TRun write = cli.Run({"write", "--port", sim.Path(), "--address", "1,2", "--dry-run", file});
    EXPECT_EQ(write.status, 2) << write.err.toStdString();
    EXPECT_TRUE(write.err.contains(QStringLiteral("o\\x1b[2J.par holds no parameters"))) << write.err.toStdString();
    expectClean(write.out);
    expectClean(write.err);

    for (const QStringList& args : {QStringList{"scan", "--port", sim.Path(), "--x\x1b[2J"},
                                    QStringList{"x\x1b]0;title\x07"}}) {
        const TRun r = cli.Run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains(QStringLiteral("\\x1b"))) << r.err.toStdString();
        expectClean(r.err);
    }
}

TEST(CliFaultScan, NothingFoundIsNoSuccess) {
    TSim sim({"--address", "9"});
    TCli cli;
    const TRun r = cli.Run({"scan", "--port", sim.Path(), "--from", "1", "--to", "3"});
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("no device answered at addresses 1..3"))) << r.err.toStdString();
}

}  // namespace

// --- Parameter files --------------------------------------------------------------------------

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

}  // namespace

// The file is read once: replaced while the device is identified (its first reply is late),
// the values checked are the values written.
TEST(CliFaultFiles, AFileReplacedDuringTheWriteIsNotReadAgain) {
    TCli cli;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("set.par"));
    {
        TSim sim({});
        ASSERT_EQ(cli.Run({"read", "--port", sim.Path(), "--address", "1", "-o", file}).status, 0);
    }
    const QRegularExpression key(QStringLiteral("(^|\\n)MITTELWERT=\\d+"));
    QString changed = QString::fromLatin1(ReadAll(file));
    ASSERT_TRUE(changed.contains(key)) << changed.toStdString();
    changed.replace(key, QStringLiteral("\\1MITTELWERT=7"));
    WriteAll(file, changed.toLatin1());

    TSim sim({"--fault", "late:900@1"});
    QProcess p;
    cli.Start(p, {"write", "--port", sim.Path(), "--address", "1", file});
    ASSERT_TRUE(p.waitForStarted(5000));
    QThread::msleep(400);
    // Another section only: read leniently, it would give every key its default.
    WriteAll(file, "[T256]\n");
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();

    const TRun back = cli.Run({"read", "--port", sim.Path(), "--address", "1"});
    ASSERT_EQ(back.status, 0) << back.err.toStdString();
    EXPECT_TRUE(back.out.contains(QStringLiteral("\nMittelwert=7\n"))) << back.out.toStdString();
}

// A target that a save would refuse is refused before the port is opened (the port named
// here does not exist), and the file stays as it was.
TEST(CliFaultFiles, AWriteProtectedOrOversizedTargetIsRefusedBeforeAnyTraffic) {
    TCli cli;
    QTemporaryDir dir;
    const QString golden = dir.filePath(QStringLiteral("golden.par"));
    WriteAll(golden, "[T256]\nMITTELWERT=3\n");
    ASSERT_TRUE(QFile::setPermissions(golden, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const QString large = dir.filePath(QStringLiteral("large.par"));
    WriteAll(large, QByteArray(2 << 20, 'x'));
    const struct {
        QString file;
        const char* why;
    } cases[] = {{golden, "write-protected"}, {large, "too large"}};
    for (const auto& c : cases) {
        const QByteArray before = ReadAll(c.file);
        const TRun r = cli.Run({"read", "--port", "/dev/tessaro-no-such-port", "--address", "1", "-o", c.file});
        EXPECT_EQ(r.status, 5) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.why))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("cannot open port"))) << r.err.toStdString();
        EXPECT_EQ(ReadAll(c.file), before);
    }
}

// A byte-order mark or CR-only line ends, as some editors leave them, are a parameter file
// like any other.
TEST(CliFaultFiles, ByteOrderMarkAndCarriageReturnLineEndsAreAccepted) {
    TSim sim({});
    TCli cli;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("set.par"));
    ASSERT_EQ(cli.Run({"read", "--port", sim.Path(), "--address", "1", "-o", file}).status, 0);
    const QByteArray plain = ReadAll(file);
    QByteArray crOnly = plain;
    crOnly.replace("\r\n", "\r").replace('\n', '\r');
    const QByteArray variants[] = {"\xEF\xBB\xBF" + plain, crOnly, "\xEF\xBB\xBF" + crOnly};
    for (const QByteArray& v : variants) {
        WriteAll(file, v);
        const TRun r = cli.Run({"diff", "--port", sim.Path(), "--address", "1", file});
        EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    }
}

// Ctrl+C during a write: the set is finished (a half-written set is worse than a late
// stop), the read-back is not started, and the run says so and exits 130.
TEST(CliFaultSignals, CtrlCDuringAWriteSaysWhatWasWritten) {
    TCli cli;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("set.par"));
    {
        TSim sim({"--family", "coil"});
        ASSERT_EQ(cli.Run({"read", "--port", sim.Path(), "--address", "1", "-o", file}).status, 0);
    }
    // Every request answered after 250 ms: the set takes seconds.
    TSim sim({"--family", "coil", "--fault", "late:250*all"});
    QProcess p;
    cli.Start(p, {"write", "--port", sim.Path(), "--address", "1", file});
    ASSERT_TRUE(p.waitForStarted(5000));
    QThread::msleep(2000);
    ASSERT_EQ(p.state(), QProcess::Running);
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 130) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("interrupted after all"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("written"))) << err.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("read back unchanged"))) << out.toStdString();
}

// Ctrl+C while a write to several devices waits for one that does not answer: the batch
// ends as interrupted (130), not as a device that did not answer.
TEST(CliFaultSignals, CtrlCInAWriteToSeveralDevicesIsAnInterruption) {
    TCli cli;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("set.par"));
    {
        TSim sim({"--family", "coil"});
        ASSERT_EQ(cli.Run({"read", "--port", sim.Path(), "--address", "1", "-o", file}).status, 0);
    }
    TSim sim({"--device", "coil@1", "--device", "coil@2", "--fault", "no-reply*all"});
    QProcess p;
    cli.Start(p, {"write", "--port", sim.Path(), "--address", "1,2", "--dry-run", file});
    ASSERT_TRUE(p.waitForStarted(5000));
    // Inside the wait for address 2 (or, on a slow machine, still at address 1).
    QThread::msleep(700);
    ASSERT_EQ(p.state(), QProcess::Running);
    QElapsedTimer t;
    t.start();
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_LT(t.elapsed(), 1000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 130) << out.toStdString() << p.readAllStandardError().constData();
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("\n2 +- +interrupted ")))) << out.toStdString();
}
