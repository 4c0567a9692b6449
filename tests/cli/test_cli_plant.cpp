// Many sensors on one line into the plant's systems: watch of several addresses, the output
// formats, a real MQTT broker (Debian's mosquitto) and the write to several devices.

#include "cli/cli_output.h"
#include "cli/mqtt_sink.h"
#include "cli_test_util.h"
#include "device/device_family.h"
#include "sim_log.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

using namespace clitest;

namespace {

QList<QJsonObject> JsonLines(const QString& text) {
    QList<QJsonObject> list;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QJsonParseError e;
        const QJsonDocument d = QJsonDocument::fromJson(line.toUtf8(), &e);
        EXPECT_EQ(e.error, QJsonParseError::NoError) << line.toStdString();
        EXPECT_TRUE(d.isObject()) << line.toStdString();
        list << d.object();
    }
    return list;
}

// Every field of a reading, with its type.
void ExpectReadingFields(const QJsonObject& o) {
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"));
    EXPECT_TRUE(iso.match(o.value("time").toString()).hasMatch()) << o.value("time").toString().toStdString();
    EXPECT_TRUE(o.value("address").isDouble());
    EXPECT_TRUE(o.value("family").isString());
    EXPECT_TRUE(o.value("unit").isString());
    EXPECT_TRUE(o.value("status").isString());
    EXPECT_TRUE(o.value("outputs").isObject());
    EXPECT_TRUE(o.value("ok").isBool());
    ASSERT_TRUE(o.contains("value"));
    EXPECT_TRUE(o.value("value").isDouble() || o.value("value").isNull());
}

// --- the output helpers ----------------------------------------------------------------------

TEST(CliOutput, TextFromADeviceCannotSteerTheTerminalOrBreakAField) {
    EXPECT_EQ(cli::Printable(QStringLiteral("a\x1b[2Jb\x7f\x85")), QStringLiteral("a\\x1b[2Jb\\x7f\\x85"));
    EXPECT_EQ(cli::CsvLine({"plain", "a,b", "say \"hi\"", "line\nbreak"}),
              QStringLiteral("plain,\"a,b\",\"say \"\"hi\"\"\",line\\x0abreak\n"));
    cli::TReadingLine r;
    r.time = QDateTime::currentDateTimeUtc();
    r.ok = true;
    r.status = QStringLiteral("bad;\x1b[31mred");
    r.value = QStringLiteral("12.5");
    r.hasValue = true;
    const QString text = cli::ReadingText(r, false);
    EXPECT_EQ(text.count(QLatin1Char(';')), 2) << text.toStdString();
    EXPECT_FALSE(text.contains(QChar(0x1b)));
    // A reading without a value is null in JSON, never 0.
    r.hasValue = false;
    EXPECT_TRUE(cli::ReadingJson(r).value("value").isNull());
    r.hasValue = true;
    EXPECT_EQ(cli::ReadingJson(r).value("value").toDouble(), 12.5);
    // JSON, on the terminal and at the broker: DEL and the C1 controls (0x9b is CSI) escaped
    // as well, and the text the same once parsed.
    r.status = QStringLiteral("a\x7f\x9b" "2Jb\x1b");
    const QString json = cli::JsonLine(cli::ReadingJson(r));
    for (const QChar ch : json.trimmed())
        EXPECT_TRUE(ch.unicode() >= 0x20 && ch.unicode() != 0x7f && (ch.unicode() < 0x80 || ch.unicode() > 0x9f))
            << "control character " << ch.unicode();
    EXPECT_EQ(QJsonDocument::fromJson(json.toUtf8()).object().value("status").toString(), r.status);
}

TEST(CliOutput, MqttUrls) {
    struct Case {
        const char* url;
        const char* env;
        bool ok;
        const char *host, *user, *password, *prefix;
        int port;
    };
    const Case cases[] = {
        {"mqtt://broker/plant", "", true, "broker", "", "", "plant", 1883},
        {"mqtt://ann:secret@10.0.0.5:1884/plant/line1/", "", true, "10.0.0.5", "ann", "secret", "plant/line1", 1884},
        {"mqtt://ann@broker/p", "fromenv", true, "broker", "ann", "fromenv", "p", 1883},
        {"mqtt://[::1]:1999/p", "", true, "::1", "", "", "p", 1999},
        {"mqtt://broker", "", false, "", "", "", "", 0},
        {"mqtt://broker/a/#", "", false, "", "", "", "", 0},
        {"http://broker/p", "", false, "", "", "", "", 0},
        {"broker/p", "", false, "", "", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        cli::TMqttTarget t;
        QString error;
        ASSERT_EQ(cli::ParseMqttUrl(QString::fromLatin1(c.url), QString::fromLatin1(c.env), &t, &error), c.ok)
            << error.toStdString();
        if (!c.ok) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(t.host, QLatin1String(c.host));
        EXPECT_EQ(t.port, c.port);
        EXPECT_EQ(t.user, QLatin1String(c.user));
        EXPECT_EQ(t.password, QLatin1String(c.password));
        EXPECT_EQ(t.prefix, QLatin1String(c.prefix));
    }
}

// --- several devices on one line -------------------------------------------------------------

TEST(CliWatchSeveral, JsonLinesOfEveryDeviceAndAMuteOneDoesNotHoldUpTheOthers) {
    // Address 3 never answers; 1 and 5 must keep their pace.
    TSim sim({"--device", "opt@1", "--device", "spot@3", "--fault", "no-reply*all", "--device", "coil@5", "--verbose"});
    ASSERT_FALSE(sim.Path().isEmpty());
    TCli cli;
    QElapsedTimer t;
    t.start();
    const TRun r = cli.Run({"watch", "--port", sim.Path(), "--address", "1,3,5", "--count", "20", "--format", "json"});
    const qint64 ms = t.elapsed();
    EXPECT_EQ(r.status, 3) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("address 3: 20 of 20 readings got no answer"))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QLatin1String("address 1"))) << r.err.toStdString();

    const QList<QJsonObject> lines = JsonLines(r.out);
    ASSERT_EQ(lines.size(), 60);
    QMap<int, int> ok;
    for (int i = 0; i < lines.size(); ++i) {
        const QJsonObject& o = lines[i];
        ExpectReadingFields(o);
        // Polled in turn, in the order given.
        static const int kOrder[] = {1, 3, 5};
        EXPECT_EQ(o.value("address").toInt(), kOrder[i % 3]);
        if (o.value("ok").toBool()) ++ok[o.value("address").toInt()];
    }
    EXPECT_EQ(ok.value(1), 20);
    EXPECT_EQ(ok.value(5), 20);
    EXPECT_EQ(ok.value(3), 0);
    EXPECT_EQ(lines[0].value("family").toString(), QLatin1String("OPT"));
    EXPECT_EQ(lines[0].value("unit").toString(), QLatin1String("mm"));
    EXPECT_EQ(lines[0].value("outputs").toObject().keys(), QStringList({"Q1", "Q2", "Q3"}));
    EXPECT_EQ(lines[2].value("family").toString(), QLatin1String("COIL"));
    EXPECT_EQ(lines[1].value("status").toString(), QLatin1String("missing"));

    // The mute device is probed with growing pauses, not once a round: 20 rounds of 100 ms
    // leave room for the first probe and four retries at most.
    int probes = 0;
    for (const QString& line : sim.TakeOutput().split(QLatin1Char('\n')))
        if (line.contains(QLatin1String(" addr 3 "))) ++probes;
    EXPECT_GE(probes, 2);
    EXPECT_LE(probes, 5);
    // 20 rounds at 100 ms; a device held up by the mute one would add its timeouts to each.
    EXPECT_LT(ms, 2000 + 1500 /* the laser sensor's stop */ + 3000 /* a loaded machine */);
}

TEST(CliWatchSeveral, ADeviceThatComesBackIsStartedAndReadAgain) {
    // The laser sensor at 2 misses its first two requests (the probes), then answers.
    TSim sim({"--device", "coil@1", "--device", "opt@2", "--fault", "no-reply*2", "--verbose"});
    ASSERT_FALSE(sim.Path().isEmpty());
    TCli cli;
    const TRun r = cli.Run({"watch", "--port", sim.Path(), "--address", "1-2", "--count", "25"});
    EXPECT_EQ(r.status, 3) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 50);
    // Text lines of several devices: time;address;family;value unit;status.
    const QRegularExpression missing(QStringLiteral("^[^;]+;2;;;missing$"));
    const QRegularExpression reading(QStringLiteral("^[^;]+;2;OPT;\\d+ mm;.+$"));
    int firstOk = -1, lastMissing = -1;
    for (int i = 1; i < lines.size(); i += 2) {
        if (missing.match(lines[i]).hasMatch()) lastMissing = i;
        else if (reading.match(lines[i]).hasMatch() && firstOk < 0) firstOk = i;
        else EXPECT_TRUE(reading.match(lines[i]).hasMatch()) << lines[i].toStdString();
    }
    ASSERT_GT(firstOk, 0) << r.out.toStdString();
    EXPECT_LT(lastMissing, firstOk);
    EXPECT_GE(lastMissing, 1);
    // Started when found: its start command went out before its readings, its stop at the end.
    const QStringList writes = Writes(ParseRequests(sim.TakeOutput()));
    EXPECT_EQ(writes, QStringList({"119=0", "129=0"}));
}

TEST(CliWatchSeveral, ALaserSensorMissingAtTheEndStillGetsItsStop) {
    // The laser sensor at 2 takes its start commands but never answers a reading: it is missing
    // whenever the watch ends, and may be measuring all the same.
    TSim sim({"--device", "coil@1", "--device", "opt@2", "--fault", "no-reply@r131*all", "--verbose"});
    ASSERT_FALSE(sim.Path().isEmpty());
    TCli cli;
    const TRun r = cli.Run({"watch", "--port", sim.Path(), "--address", "1-2", "--count", "4"});
    EXPECT_EQ(r.status, 3) << r.err.toStdString();
    const QStringList writes = Writes(ParseRequests(sim.TakeOutput()));
    ASSERT_FALSE(writes.isEmpty());
    EXPECT_TRUE(writes.contains("119=0")) << writes.join(' ').toStdString();
    EXPECT_EQ(writes.last(), "129=0") << writes.join(' ').toStdString();
    EXPECT_EQ(writes.count("129=0"), 1);
}

TEST(CliWatchSeveral, EveryLaserSensorGetsItsStopAndTheyShareOnePause) {
    // A laser sensor needs a second after its stop command; four in a row need not wait four.
    TSim sim({"--device", "opt@1", "--device", "opt@2", "--device", "opt@3", "--device", "opt@4", "--verbose"});
    ASSERT_FALSE(sim.Path().isEmpty());
    TCli cli;
    QElapsedTimer t;
    t.start();
    const TRun r = cli.Run({"watch", "--port", sim.Path(), "--address", "1-4", "--count", "2"});
    const qint64 ms = t.elapsed();
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count(QLatin1Char('\n')), 8);
    QStringList stops;
    static const QRegularExpression stop(QStringLiteral("addr (\\d) fn 6 reg 129 "));
    for (const QString& line : sim.TakeOutput().split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = stop.match(line);
        if (m.hasMatch()) stops << m.captured(1);
    }
    EXPECT_EQ(stops, QStringList({"1", "2", "3", "4"}));
    EXPECT_LT(ms, 3500) << "four pauses of a second each would take 4 s";
}

// --- formats of read, info and diff ----------------------------------------------------------

TEST(CliFormats, ReadInfoAndDiffInCsvAndJson) {
    TSim sim({"--family", "spot", "--address", "4"});
    ASSERT_FALSE(sim.Path().isEmpty());
    TCli cli;
    QTemporaryDir dir;
    const QString file = dir.filePath("spot.par");
    const QStringList port = {"--port", sim.Path(), "--address", "4"};
    ASSERT_EQ(cli.Run(QStringList{"read", "-o", file} + port).status, 0);

    TRun r = cli.Run(QStringList{"read", "--format", "json"} + port);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QList<QJsonObject> objects = JsonLines(r.out);
    ASSERT_EQ(objects.size(), 1);
    const QJsonArray params = objects[0].value("parameters").toArray();
    EXPECT_EQ(objects[0].value("family").toString(), QLatin1String("SPOT"));
    ASSERT_GT(params.size(), 5);
    for (const QJsonValue& p : params) {
        EXPECT_FALSE(p.toObject().value("key").toString().isEmpty());
        EXPECT_TRUE(p.toObject().value("value").isDouble());
    }

    r = cli.Run(QStringList{"read", "--format", "csv"} + port);
    ASSERT_EQ(r.status, 0);
    QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.value(0), QLatin1String("key,value,text"));
    EXPECT_EQ(lines.size(), params.size() + 1);
    // The text column carries the unit.
    EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("\nQ1_On,\\d+,\\d+ mm\n")))) << r.out.toStdString();

    r = cli.Run(QStringList{"info", "--format", "json"} + port);
    ASSERT_EQ(r.status, 0);
    objects = JsonLines(r.out);
    ASSERT_EQ(objects.size(), 1);
    EXPECT_EQ(objects[0].value("address").toInt(), 4);
    EXPECT_EQ(objects[0].value("productCode").toString(), QLatin1String("0x0101"));
    EXPECT_TRUE(objects[0].value("temperature").isDouble());
    EXPECT_EQ(objects[0].value("temperatureUnit").toString(), QString::fromUtf8("°C"));

    r = cli.Run(QStringList{"info", "--format", "csv"} + port);
    lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QLatin1String("address,family,productCode,")));
    EXPECT_TRUE(lines[0].contains(QString::fromUtf8("temperature [°C]")));
    EXPECT_TRUE(lines[1].startsWith(QLatin1String("4,SPOT,0x0101,")));

    // One value changed on the device: diff names exactly that key.
    ASSERT_EQ(cli.Run(QStringList{"diff", "--format", "json", file} + port).out,
              QStringLiteral("{\"address\":4,\"differences\":[],\"family\":\"SPOT\"}\n"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString text = QString::fromLatin1(f.readAll());
    f.close();
    text.replace(QRegularExpression(QStringLiteral("SMOOTHING=\\d+")), QStringLiteral("SMOOTHING=7"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toLatin1());
    f.close();
    r = cli.Run(QStringList{"diff", "--format", "csv", file} + port);
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << r.out.toStdString();
    EXPECT_EQ(lines[0], QLatin1String("key,device,file"));
    EXPECT_TRUE(lines[1].startsWith(QLatin1String("Smoothing,"))) << lines[1].toStdString();

    // Refused before anything is sent.
    r = cli.Run(QStringList{"info", "--format", "xml"} + port);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains(QLatin1String("--format must be text, csv or json")));
    r = cli.Run(QStringList{"read", "--format", "csv", "-o", file} + port);
    EXPECT_EQ(r.status, 2);
}

// --- write to several devices ----------------------------------------------------------------

TEST(CliWriteSeveral, EachDeviceCheckedWrittenAndSummedUpWithTheWorstStatus) {
    // 1 and 4: laser sensors; 2: mute; 3: an infrared sensor the file has no section for.
    TSim sim({"--device", "opt@1", "--device", "opt@2", "--fault", "no-reply*all", "--device", "spot@3", "--device",
              "opt@4", "--verbose"});
    ASSERT_FALSE(sim.Path().isEmpty());
    TCli cli;
    QTemporaryDir dir;
    const QString file = dir.filePath("opt.par");
    ASSERT_EQ(cli.Run({"read", "--port", sim.Path(), "--address", "1", "-o", file}).status, 0);
    // An averaging of 99 is beyond the device's 50: corrected on every laser sensor.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString text = QString::fromLatin1(f.readAll());
    f.close();
    ASSERT_TRUE(text.contains(QRegularExpression(QStringLiteral("\nMITTELWERT=\\d+"))));
    text.replace(QRegularExpression(QStringLiteral("\nMITTELWERT=\\d+")), QStringLiteral("\nMITTELWERT=99"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toLatin1());
    f.close();
    sim.TakeOutput();

    const TRun r = cli.Run({"write", "--port", sim.Path(), "--address", "1-4", file});
    EXPECT_EQ(r.status, 3) << r.out.toStdString() << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const int header = int(lines.indexOf(QRegularExpression(QStringLiteral("^Address +Family +Result +Differences +Corrected"))));
    ASSERT_GE(header, 0) << r.out.toStdString();
    ASSERT_EQ(lines.size(), header + 5);
    const QRegularExpression rows[] = {
        QRegularExpression(QStringLiteral("^1 +OPT +written +0 +Mittelwert$")),
        QRegularExpression(QStringLiteral("^2 +- +no answer +0 +-$")),
        QRegularExpression(QStringLiteral("^3 +SPOT +not in the file +0 +-$")),
        QRegularExpression(QStringLiteral("^4 +OPT +written +0 +Mittelwert$")),
    };
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(rows[i].match(lines[header + 1 + i]).hasMatch()) << lines[header + 1 + i].toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("address 2: no answer"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("no parameters for the device at address 3"))) << r.err.toStdString();
    // Only the two laser sensors were written to; nothing reached address 3.
    int writesTo1 = 0, writesTo3 = 0, writesTo4 = 0;
    for (const QString& line : sim.TakeOutput().split(QLatin1Char('\n'))) {
        if (!line.contains(QLatin1String(" fn 6 ")) && !line.contains(QLatin1String(" fn 16 "))) continue;
        writesTo1 += line.contains(QLatin1String(" addr 1 "));
        writesTo3 += line.contains(QLatin1String(" addr 3 "));
        writesTo4 += line.contains(QLatin1String(" addr 4 "));
    }
    EXPECT_GT(writesTo1, 5);
    EXPECT_EQ(writesTo4, writesTo1);
    EXPECT_EQ(writesTo3, 0);
}

TEST(CliSimulator, SeveralDevicesOptionsAreCheckedBeforeServing) {
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--device", "opt@1", "--device", "coil@1"}, "two devices at address 1"},
        {{"--family", "pyr", "--device", "opt@2"}, "follow its --device"},
        {{"--fault", "no-reply@1", "--device", "opt@2"}, "follow its --device"},
        {{"--device", "opt@2", "--address", "3"}, "--address is for a single sensor"},
        {{"--device", "laser@2"}, "unknown family"},
        {{"--device", "opt@0"}, "bad device"},
        {{"--device", "opt:0x0403@2"}, "product code and family do not match"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess p;
        p.start(QStringLiteral(TESSARO_SIM_EXE), c.args);
        ASSERT_TRUE(p.waitForFinished(5000));
        EXPECT_EQ(p.exitCode(), 2);
        EXPECT_TRUE(p.readAllStandardError().contains(c.message));
    }
}

// --- a real broker ---------------------------------------------------------------------------

// The broker lives in /usr/sbin, which a user's PATH may lack.
QString MosquittoPath() {
    const QString p = QStandardPaths::findExecutable(QStringLiteral("mosquitto"));
    return p.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("mosquitto"), {"/usr/sbin", "/usr/local/sbin"}) : p;
}

int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// mosquitto on a loopback port of its own; Start() and Stop() as often as a test needs.
class TBroker {
public:
    TBroker() : fPort(FreeLoopbackPort()) {
        QFile conf(fDir.filePath("mosquitto.conf"));
        if (conf.open(QIODevice::WriteOnly))
            conf.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\npersistence false\n")
                           .arg(fPort)
                           .toLatin1());
    }
    ~TBroker() { Stop(); }
    bool Start() {
        fProcess.start(MosquittoPath(), {"-c", fDir.filePath("mosquitto.conf")});
        if (!fProcess.waitForStarted(5000)) return false;
        // Up when it takes a connection.
        for (int i = 0; i < 100; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(uint16_t(fPort));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(fd);
            if (up) return true;
            QThread::msleep(50);
        }
        return false;
    }
    void Stop() {
        if (fProcess.state() == QProcess::NotRunning) return;
        fProcess.terminate();
        if (!fProcess.waitForFinished(5000)) fProcess.kill();
        fProcess.waitForFinished(3000);
    }
    int Port() const { return fPort; }
    QString Url(const QString& prefix) const { return QStringLiteral("mqtt://127.0.0.1:%1/%2").arg(fPort).arg(prefix); }

private:
    QTemporaryDir fDir;
    int fPort;
    QProcess fProcess;
};

// mosquitto_sub printing "topic payload" lines.
class TSubscriber {
public:
    TSubscriber(int port, const QString& topic, const QStringList& extra = {}) {
        fProcess.start(QStringLiteral("mosquitto_sub"),
                       QStringList{"-h", "127.0.0.1", "-p", QString::number(port), "-t", topic, "-v"} + extra);
        fProcess.waitForStarted(5000);
    }
    ~TSubscriber() {
        fProcess.terminate();
        if (!fProcess.waitForFinished(3000)) fProcess.kill();
        fProcess.waitForFinished(3000);
    }
    // The messages so far as (topic, payload).
    QList<QPair<QString, QByteArray>> Take(int waitMs = 300) {
        fProcess.waitForReadyRead(waitMs);
        fBuffer += fProcess.readAllStandardOutput();
        QList<QPair<QString, QByteArray>> list;
        int nl;
        while ((nl = int(fBuffer.indexOf('\n'))) >= 0) {
            const QByteArray line = fBuffer.left(nl);
            fBuffer.remove(0, nl + 1);
            const int space = int(line.indexOf(' '));
            list.append({QString::fromUtf8(line.left(space)), line.mid(space + 1)});
        }
        return list;
    }
    QProcess& Process() { return fProcess; }

private:
    QProcess fProcess;
    QByteArray fBuffer;
};

// The watch as a running process.
class TWatchProcess {
public:
    TWatchProcess(const TCli& cli, const QStringList& args) {
        cli.Start(fProcess, args);
        fProcess.waitForStarted(5000);
    }
    ~TWatchProcess() {
        if (fProcess.state() != QProcess::NotRunning) fProcess.kill();
        fProcess.waitForFinished(3000);
    }
    QProcess& Process() { return fProcess; }
    // Lines printed so far.
    int Lines() {
        fProcess.waitForReadyRead(50);
        fOut += fProcess.readAllStandardOutput();
        return int(fOut.count('\n'));
    }
    QByteArray Out() { Lines(); return fOut; }

private:
    QProcess fProcess;
    QByteArray fOut;
};

class CliMqtt : public ::testing::Test {
protected:
    void SetUp() override {
        if (MosquittoPath().isEmpty()) GTEST_FAIL() << "mosquitto is not installed (scripts/deps.sh installs it)";
        ASSERT_TRUE(fBroker.Start());
        fSim = std::make_unique<TSim>(QStringList{"--device", "opt@1", "--device", "coil@2"});
        ASSERT_FALSE(fSim->Path().isEmpty());
    }

    TBroker fBroker;
    std::unique_ptr<TSim> fSim;
    TCli fCli;
};

TEST_F(CliMqtt, ReadingsInfoHealthAndStateReachTheBroker) {
    TSubscriber sub(fBroker.Port(), QStringLiteral("plant/#"));
    QThread::msleep(300);
    const TRun r = fCli.Run({"watch", "--port", fSim->Path(), "--address", "1,2", "--count", "15", "--format", "csv",
                             "--mqtt", fBroker.Url("plant"), "--qos", "1", "--health", "1"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QLatin1String("time,address,family,value,unit,status,outputs,ok\n")));
    QThread::msleep(300);
    QMap<QString, QList<QByteArray>> byTopic;
    for (const auto& m : sub.Take()) byTopic[m.first] << m.second;

    // Every reading as the JSON line of --format json.
    for (const int a : {1, 2}) {
        const QList<QByteArray> readings = byTopic.value(QStringLiteral("plant/%1/reading").arg(a));
        ASSERT_EQ(readings.size(), 15) << a;
        for (const QByteArray& p : readings) {
            const QJsonObject o = QJsonDocument::fromJson(p).object();
            ExpectReadingFields(o);
            EXPECT_EQ(o.value("address").toInt(), a);
            EXPECT_TRUE(o.value("ok").toBool());
        }
        const QList<QByteArray> info = byTopic.value(QStringLiteral("plant/%1/info").arg(a));
        ASSERT_FALSE(info.isEmpty());
        EXPECT_EQ(QJsonDocument::fromJson(info.first()).object().value("family").toString(),
                  a == 1 ? QLatin1String("OPT") : QLatin1String("COIL"));
        // At least the closing one, with the counters of the whole watch.
        const QList<QByteArray> health = byTopic.value(QStringLiteral("plant/%1/health").arg(a));
        ASSERT_FALSE(health.isEmpty());
        const QJsonObject h = QJsonDocument::fromJson(health.last()).object();
        // 15 readings and the probe that found the device.
        EXPECT_EQ(h.value("requests").toInt(), 16);
        EXPECT_EQ(h.value("answers").toInt(), 16);
        EXPECT_EQ(h.value("failures").toInt(), 0);
        EXPECT_GT(h.value("responseMsMean").toDouble(), 0.0);
        EXPECT_GE(h.value("responseMsMax").toDouble(), h.value("responseMsMean").toDouble());
    }
    EXPECT_EQ(byTopic.value(QStringLiteral("plant/state")), (QList<QByteArray>{"online", "offline"}));

    // Retained: a late subscriber still learns what is on the line.
    TSubscriber late(fBroker.Port(), QStringLiteral("plant/1/info"), {"-C", "1", "-W", "5"});
    ASSERT_TRUE(late.Process().waitForFinished(8000));
    const auto retained = late.Take(0);
    ASSERT_EQ(retained.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(retained.first().second).object().value("productCode").toString(),
              QLatin1String("0x0100"));
}

TEST_F(CliMqtt, TheLastWillSaysOfflineWhenTheWatchIsKilled) {
    TWatchProcess watch(fCli, {"watch", "--port", fSim->Path(), "--address", "2", "--mqtt", fBroker.Url("w")});
    TSubscriber sub(fBroker.Port(), QStringLiteral("w/state"));
    QStringList states;
    for (int i = 0; i < 50 && !states.contains(QLatin1String("online")); ++i)
        for (const auto& m : sub.Take(100)) states << QString::fromUtf8(m.second);
    ASSERT_TRUE(states.contains(QLatin1String("online")));
    watch.Process().kill();
    // The broker notices the closed connection at once and sends the will.
    for (int i = 0; i < 50 && states.last() != QLatin1String("offline"); ++i)
        for (const auto& m : sub.Take(100)) states << QString::fromUtf8(m.second);
    EXPECT_EQ(states.last(), QLatin1String("offline"));
}

TEST_F(CliMqtt, ABrokerRestartNeitherStopsNorSlowsThePollingAndDropsAreCounted) {
    // A small queue, so the pause overflows it.
    TWatchProcess watch(fCli, {"watch", "--port", fSim->Path(), "--address", "1,2", "--format", "json", "--mqtt",
                               fBroker.Url("r"), "--mqtt-queue", "5", "--health", "1"});
    {
        TSubscriber sub(fBroker.Port(), QStringLiteral("r/+/reading"));
        int got = 0;
        for (int i = 0; i < 50 && got < 6; ++i) got += int(sub.Take(100).size());
        ASSERT_GE(got, 6) << watch.Process().readAllStandardError().constData();
    }

    fBroker.Stop();
    // The line goes on at its pace while the broker is away: 2 s of rounds of 100 ms.
    const int before = watch.Lines();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 2000) watch.Lines();
    const int during = watch.Lines() - before;
    EXPECT_GE(during, 2 * 12) << "readings while the broker was away: " << during;

    ASSERT_TRUE(fBroker.Start());
    TSubscriber sub(fBroker.Port(), QStringLiteral("r/#"));
    int readings = 0;
    qint64 dropped = -1;
    for (int i = 0; i < 150 && (readings < 10 || dropped <= 0); ++i) {
        for (const auto& m : sub.Take(100)) {
            if (m.first.endsWith(QLatin1String("/reading"))) ++readings;
            if (m.first.endsWith(QLatin1String("/health")))
                dropped = QJsonDocument::fromJson(m.second).object().value("mqttDropped").toInteger();
        }
    }
    EXPECT_GE(readings, 10) << "publishing did not resume";
    EXPECT_GT(dropped, 0) << "drops are not counted";

    ::kill(pid_t(watch.Process().processId()), SIGINT);
    ASSERT_TRUE(watch.Process().waitForFinished(10000));
    EXPECT_EQ(watch.Process().exitCode(), 0);
    const QByteArray err = watch.Process().readAllStandardError();
    EXPECT_TRUE(err.contains("message(s) dropped")) << err.constData();
    EXPECT_TRUE(err.contains("connection to 127.0.0.1")) << err.constData();
    // Not one reading was lost on stdout: every line is whole JSON of the alternating devices.
    const QList<QJsonObject> lines = JsonLines(QString::fromUtf8(watch.Out()));
    for (int i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].value("address").toInt(), i % 2 + 1);
}

// Ctrl+C mostly lands inside a reading of a slow device: the reading it cut short is no
// failure of the device, in the health published at the end either.
TEST_F(CliMqtt, TheReadingCtrlCCutShortIsNoFailureInTheHealth) {
    TSim slow({"--family", "coil", "--fault", "late:150*all"});
    TSubscriber sub(fBroker.Port(), QStringLiteral("c/1/health"));
    QThread::msleep(300);
    TWatchProcess watch(fCli, {"watch", "--port", slow.Path(), "--address", "1", "--interval", "10", "--mqtt",
                               fBroker.Url("c")});
    // Each request of the identification at the start is late as well.
    for (int i = 0; i < 300 && watch.Lines() < 3; ++i) QThread::msleep(20);
    ASSERT_GE(watch.Lines(), 3) << watch.Process().readAllStandardError().constData();
    ::kill(pid_t(watch.Process().processId()), SIGINT);
    ASSERT_TRUE(watch.Process().waitForFinished(5000));
    EXPECT_EQ(watch.Process().exitCode(), 0) << watch.Process().readAllStandardError().constData();
    QList<QPair<QString, QByteArray>> health;
    for (int i = 0; i < 20 && health.isEmpty(); ++i) health = sub.Take(100);
    ASSERT_FALSE(health.isEmpty());
    const QJsonObject h = QJsonDocument::fromJson(health.last().second).object();
    EXPECT_EQ(h.value("failures").toInt(), 0) << health.last().second.constData();
    EXPECT_EQ(h.value("answers").toInt(), h.value("requests").toInt());
    EXPECT_GE(h.value("answers").toInt(), 3);
    EXPECT_TRUE(h.value("present").toBool());
}

// A broker that takes the connection and then never acknowledges a message.
class TStuckBroker {
public:
    TStuckBroker() {
        fListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fListener < 0 || ::bind(fListener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(fListener, 1) != 0 || ::getsockname(fListener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        fPort = ntohs(a.sin_port);
        fThread = std::thread([this] { Serve(); });
    }
    ~TStuckBroker() {
        fDone = true;
        if (fThread.joinable()) fThread.join();
        if (fListener >= 0) ::close(fListener);
    }
    int Port() const { return fPort; }
    bool Connected() const { return fConnected; }

private:
    // Waits for something to read, awake now and then for the end.
    bool Readable(int fd) {
        while (!fDone) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) return true;
        }
        return false;
    }
    void Serve() {
        if (!Readable(fListener)) return;
        const int fd = ::accept(fListener, nullptr, nullptr);
        if (fd < 0) return;
        char buffer[4096];
        if (Readable(fd) && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
            const char connack[] = {0x20, 0x02, 0x00, 0x00};
            fConnected = ::send(fd, connack, sizeof connack, 0) == sizeof connack;
        }
        // Everything else is read and never answered.
        while (Readable(fd) && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(fd);
    }

    int fListener = -1;
    int fPort = 0;
    std::atomic<bool> fDone{false}, fConnected{false};
    std::thread fThread;
};

// Ctrl+C must not wait for such a broker longer than the command line may take.
TEST(CliMqttStuckBroker, CtrlCEndsTheWatchWithinASecond) {
    TStuckBroker broker;
    ASSERT_GT(broker.Port(), 0);
    TSim sim({"--family", "coil"});
    TCli cli;
    TWatchProcess watch(cli, {"watch", "--port", sim.Path(), "--address", "1", "--interval", "20", "--qos", "1",
                              "--mqtt", QStringLiteral("mqtt://127.0.0.1:%1/stuck").arg(broker.Port())});
    for (int i = 0; i < 100 && watch.Lines() < 20; ++i) QThread::msleep(20);
    EXPECT_TRUE(broker.Connected());
    ASSERT_GE(watch.Lines(), 20) << watch.Process().readAllStandardError().constData();
    QElapsedTimer t;
    t.start();
    ::kill(pid_t(watch.Process().processId()), SIGINT);
    ASSERT_TRUE(watch.Process().waitForFinished(5000));
    const qint64 latency = t.elapsed();
    std::printf("watch with a stuck broker: ended %lld ms after Ctrl+C\n", (long long)latency);
    EXPECT_LT(latency, 1000);
    EXPECT_EQ(watch.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(watch.Process().exitCode(), 0) << watch.Process().readAllStandardError().constData();
}

} // namespace
