#pragma once
// Runs the tessaro program against a tessaro-sim child on a pty, each test with its own
// settings folder, so the user's settings are never read.

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace clitest {

// The child processes need an application object; a window test has its own already.
class TCliEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "test_cli";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) fApp = new QCoreApplication(argc, argv);
    }
    void TearDown() override { delete fApp; }

private:
    QCoreApplication* fApp = nullptr;
};
inline const auto* const kCliEnvironment = ::testing::AddGlobalTestEnvironment(new TCliEnvironment);

// A simulated sensor on a new pty; Path() is the device to open.
class TSim {
public:
    explicit TSim(const QStringList& args) {
        fProcess.setProcessChannelMode(QProcess::SeparateChannels);
        fProcess.start(QStringLiteral(TESSARO_SIM_EXE), args);
        if (fProcess.waitForStarted(5000) && fProcess.waitForReadyRead(10000)) {
            fProcess.setReadChannel(QProcess::StandardOutput);
            for (int i = 0; i < 100 && !fProcess.canReadLine(); ++i) fProcess.waitForReadyRead(100);
            fPath = QString::fromUtf8(fProcess.readLine()).trimmed();
        }
    }
    ~TSim() {
        fProcess.terminate();
        if (!fProcess.waitForFinished(3000)) fProcess.kill();
        fProcess.waitForFinished(3000);
    }
    QString Path() const { return fPath; }
    // What the simulator printed since the last call (its --verbose request log).
    QString TakeOutput() {
        fProcess.waitForReadyRead(200);
        return QString::fromUtf8(fProcess.readAllStandardOutput());
    }

private:
    QProcess fProcess;
    QString fPath;
};

struct TRun {
    int status = -1;
    QString out, err;
};

// The tessaro program with its own empty settings folder.
class TCli {
public:
    TRun Run(const QStringList& args, int timeoutMs = 60000) {
        QProcess p;
        Start(p, args);
        TRun r;
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            r.err = QStringLiteral("timed out");
            return r;
        }
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    // Starts the program with this settings folder, for a test that signals it while it runs.
    void Start(QProcess& p, const QStringList& args) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), fHome.path());
        env.insert(QStringLiteral("HOME"), fHome.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TESSARO_CLI_EXE), args);
    }

private:
    QTemporaryDir fHome;
};

}  // namespace clitest
