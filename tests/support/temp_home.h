#pragma once
// A private HOME and XDG_CONFIG_HOME for one test, so no test touches the user's files.

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

class TempHome {
public:
    TempHome() : fOldHome(qgetenv("HOME")), fOldConfig(qgetenv("XDG_CONFIG_HOME")) {
        QDir().mkpath(Config());
        qputenv("HOME", Home().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", Config().toLocal8Bit());
    }
    ~TempHome() {
        qputenv("HOME", fOldHome);
        if (fOldConfig.isNull()) qunsetenv("XDG_CONFIG_HOME");
        else qputenv("XDG_CONFIG_HOME", fOldConfig);
    }
    QString Home() const { return fDir.path(); }
    QString Config() const { return fDir.path() + "/config"; }

private:
    QTemporaryDir fDir;
    QByteArray fOldHome, fOldConfig;
};
