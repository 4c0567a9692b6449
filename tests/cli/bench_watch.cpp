// bench_watch [seconds]: tessaro watch of 8 simulated laser sensors on one paced pty line against the
// rate one sensor's transactions allow, measured in the same run; its CPU share; the same with
// --mqtt to a local broker and with the broker away. Not part of the test run.

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString gHome;

struct TSimProcess {
    QProcess p;
    QString path;
    explicit TSimProcess(const QStringList& args) {
        p.start(QStringLiteral(TESSARO_SIM_EXE), args);
        p.waitForStarted(5000);
        for (int i = 0; i < 100 && !p.canReadLine(); ++i) p.waitForReadyRead(100);
        path = QString::fromUtf8(p.readLine()).trimmed();
    }
    ~TSimProcess() {
        p.terminate();
        if (!p.waitForFinished(3000)) p.kill();
        p.waitForFinished(3000);
    }
};

double CpuSeconds(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray s = f.readAll();
    // The fields after the command name in parentheses; utime and stime are the 14th and 15th.
    const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

struct TResult {
    double rate = 0;  // readings per second, from the readings' own times
    double cpu = 0;   // percent of one core
    int readings = 0, failed = 0;
};

// A watch of the addresses for about seconds, ended with Ctrl+C.
TResult Watch(const QString& port, const QString& addresses, double seconds, const QStringList& extra = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), gHome);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), gHome);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TESSARO_CLI_EXE),
            QStringList{"watch", "--port", port, "--address", addresses, "--interval", "10", "--format", "json"} + extra);
    p.waitForStarted(5000);
    QByteArray out;
    while (out.count('\n') < 2 && p.waitForReadyRead(10000)) out += p.readAllStandardOutput();
    const double cpu0 = CpuSeconds(p.processId());
    QElapsedTimer wall;
    wall.start();
    while (wall.elapsed() < seconds * 1000) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
    }
    const double cpu1 = CpuSeconds(p.processId());
    const double wallS = double(wall.nsecsElapsed()) / 1e9;
    ::kill(pid_t(p.processId()), SIGINT);
    p.waitForFinished(20000);
    out += p.readAllStandardOutput();

    TResult r;
    QDateTime first, last;
    for (const QByteArray& line : out.split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.isEmpty()) continue;
        const QDateTime t = QDateTime::fromString(o.value("time").toString(), Qt::ISODateWithMs);
        if (!first.isValid()) first = t;
        last = t;
        ++r.readings;
        if (!o.value("ok").toBool()) ++r.failed;
    }
    if (r.readings > 1) r.rate = double(r.readings - 1) * 1000.0 / double(first.msecsTo(last));
    r.cpu = 100.0 * (cpu1 - cpu0) / wallS;
    return r;
}

int FreePort() {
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(2.0, atof(argv[1])) : 10.0;
    QTemporaryDir home;
    gHome = home.path();
    // Laser sensors: a reading is four transactions, longer than the shortest interval of
    // 10 ms, so one device alone is bound by the line, not by the interval.
    double allowed = 0;
    {
        TSimProcess sim({"--pace", "--family", "opt", "--address", "1"});
        const TResult r = Watch(sim.path, QStringLiteral("1"), seconds);
        allowed = r.rate;
        std::printf("1 laser sensor alone (--interval 10): %.1f readings/s (%.1f ms each), CPU %.2f %%\n", r.rate,
                    1000.0 / r.rate, r.cpu);
    }
    std::printf("8 of them on one line allow the same %.1f readings/s in all\n\n", allowed);

    // Paced: the simulated line takes the wire time of 19200 baud, as a real one would.
    QStringList eight = {"--pace"};
    for (int a = 1; a <= 8; ++a) eight << "--device" << QStringLiteral("opt@%1").arg(a);
    TSimProcess sim(eight);
    const QString addresses = QStringLiteral("1-8");
    int failures = 0;
    const auto report = [&](const char* what, const TResult& r, double cpuLimit) {
        const bool rateOk = r.rate >= 0.9 * allowed;
        const bool cpuOk = r.cpu <= cpuLimit;
        std::printf("%-26s %7.1f readings/s = %.2f x allowed (>= 0.90 %s), CPU %.2f %% (<= %.2f %s), %d readings, %d "
                    "failed\n",
                    what, r.rate, r.rate / allowed, rateOk ? "ok" : "MISSED", r.cpu, cpuLimit, cpuOk ? "ok" : "MISSED",
                    r.readings, r.failed);
        failures += !rateOk + !cpuOk + (r.failed > 0);
    };
    const TResult plain = Watch(sim.path, addresses, seconds);
    report("8 devices", plain, 3.0);

    const QString mosquitto = QStandardPaths::findExecutable(QStringLiteral("mosquitto")).isEmpty()
                                  ? QStandardPaths::findExecutable(QStringLiteral("mosquitto"), {"/usr/sbin"})
                                  : QStandardPaths::findExecutable(QStringLiteral("mosquitto"));
    const int port = FreePort();
    QFile conf(home.filePath("mosquitto.conf"));
    conf.open(QIODevice::WriteOnly);
    conf.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\n").arg(port).toLatin1());
    conf.close();
    const QStringList mqtt = {"--mqtt", QStringLiteral("mqtt://127.0.0.1:%1/bench").arg(port)};
    if (mosquitto.isEmpty()) {
        std::printf("mosquitto is not installed: no broker runs\n");
        ++failures;
    } else {
        QProcess broker;
        broker.start(mosquitto, {"-c", conf.fileName()});
        broker.waitForStarted(5000);
        QThread::msleep(500);
        report("8 devices, --mqtt", Watch(sim.path, addresses, seconds, mqtt), plain.cpu + 1.0);
        broker.terminate();
        broker.waitForFinished(5000);
    }
    const TResult down = Watch(sim.path, addresses, seconds, mqtt);
    report("8 devices, broker down", down, plain.cpu + 1.0);
    std::printf("broker down: %.2f x the rate without --mqtt\n", down.rate / plain.rate);
    return failures ? 1 : 0;
}
