// Why a port did not open, as the technician reads it with error 31: missing, in use, no
// serial device, no permission with the group to join.

#include "link/comport.h"
#include "link/serial_io_posix.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <grp.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A pty whose slave side stays in existence for the test.
struct TPty {
    int master = -1, slave = -1;
    QString path;
    TPty() {
        char name[256] = {};
        // openpty writes the slave's device path into name; on failure path stays empty, which
        // each test asserts before using the pty.
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0) path = QString::fromLocal8Bit(name);
    }
    // The slave end is held open until the test ends, so the device node the port opens keeps
    // existing.
    ~TPty() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
};

// Each call opens a fresh port in the given language (1 gives the German text, 2 the English, as
// the cases below show) and returns why it failed.
QString OpenFailure(const QString& name, int language) {
    TCOMPort port;
    port.SetLanguage(uint8_t(language));
    port.CurCOMPort = name;
    port.OpenCOMPort();
    EXPECT_FALSE(port.PortOk()) << name.toStdString();
    return port.OpenErrorText();
}

}  // namespace

TEST(PortOpenErrors, TheReasonInBothLanguages) {
    QTemporaryDir dir;
    const QString plain = dir.path() + "/plain-file";
    {
        QFile f(plain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const struct {
        QString name;
        const char* german;
        const char* english;
    } cases[] = {
        {"/dev/ttyNOSUCH7", "/dev/ttyNOSUCH7 existiert nicht", "/dev/ttyNOSUCH7 does not exist"},
        {"ttyNOSUCH7", "/dev/ttyNOSUCH7 existiert nicht", "/dev/ttyNOSUCH7 does not exist"},
        {plain, "ist keine serielle Schnittstelle", "is not a serial port"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The second OpenFailure call only builds the message shown when the check fails.
        EXPECT_TRUE(OpenFailure(c.name, 1).contains(QString::fromUtf8(c.german))) << OpenFailure(c.name, 1).toStdString();
        EXPECT_TRUE(OpenFailure(c.name, 2).contains(QString::fromUtf8(c.english)));
    }
}

TEST(PortOpenErrors, APortHeldByAnotherProgramIsInUse) {
    TPty pty;
    ASSERT_FALSE(pty.path.isEmpty());
    TCOMPort holder;
    holder.CurCOMPort = pty.path;
    // The holder keeps the pty open, so the next open of the same path is refused as in use.
    holder.OpenCOMPort();
    ASSERT_TRUE(holder.PortOk());
    EXPECT_EQ(OpenFailure(pty.path, 2), pty.path + " is in use by another program");
    EXPECT_EQ(OpenFailure(pty.path, 1), pty.path + " wird von einem anderen Programm benutzt");
    holder.Close();
}

TEST(PortOpenErrors, NoPermissionOnARootDevicePointsToAUdevRule) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to open the port as another user";
    TPty pty;
    ASSERT_FALSE(pty.path.isEmpty());
    const QByteArray path = QFile::encodeName(pty.path);
    // Owned by root, mode 0600: a plain user may not open it.
    ASSERT_EQ(chown(path.constData(), 0, 0), 0);
    ASSERT_EQ(chmod(path.constData(), 0600), 0);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child drops its supplementary groups, then its group, then its user: once setuid gives
    // up root, setgroups and setgid would no longer be allowed.
    if (child == 0) {
        close(fds[0]);
        // nobody/nogroup
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        // PosixSerialIO is used directly so the child reports the raw open error through
        // SerialOpenErrorText.
        PosixSerialIO io;
        const bool opened = io.open(pty.path, SerialLineSettings());
        const QByteArray text = SerialOpenErrorText(io.openError(), pty.path, 2).toUtf8();
        // Exit codes tell the parent the outcome: 0 the open failed as expected, 1 it opened, 2
        // dropping privileges failed, 3 the pipe write failed.
        if (write(fds[1], text.constData(), size_t(text.size())) < 0) _exit(3);
        _exit(opened ? 1 : 0);
    }
    // Closing the parent's write end lets the read loop see end of file once the child exits.
    close(fds[1]);
    QByteArray text;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, int(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the plain user opened a 0600 port of root";
    const QString message = QString::fromUtf8(text);
    EXPECT_TRUE(message.startsWith("no permission for " + pty.path)) << message.toStdString();
    // Joining root's group is never the advice: a udev rule gives the device a group of its own.
    EXPECT_TRUE(message.contains("(it belongs to group root)")) << message.toStdString();
    EXPECT_FALSE(message.contains("usermod -aG root")) << message.toStdString();
    EXPECT_TRUE(message.contains("udev rule")) << message.toStdString();
    EXPECT_TRUE(message.contains("/etc/udev/rules.d/")) << message.toStdString();
}

TEST(PortOpenErrors, AGroupThatMayUseThePortNeedsOnlyMembership) {
    TPty pty;
    ASSERT_FALSE(pty.path.isEmpty());
    struct stat st {};
    // A group other than root's (ptys of some systems are root's).
    if (geteuid() == 0) {
        const group* dialout = getgrnam("dialout");
        ASSERT_EQ(chown(QFile::encodeName(pty.path).constData(), uid_t(-1), dialout ? dialout->gr_gid : 65534), 0);
    }
    ASSERT_EQ(stat(QFile::encodeName(pty.path).constData(), &st), 0);
    // Without root the pty keeps its own group, which may be root's and then cannot be tested
    // here.
    if (st.st_gid == 0) GTEST_SKIP() << "the pty belongs to root's group and cannot be given another";
    ASSERT_EQ(chmod(QFile::encodeName(pty.path).constData(), 0660), 0);
    const group* g = getgrgid(st.st_gid);
    ASSERT_NE(g, nullptr);
    // No open is attempted: the text for EACCES is built from the path's group alone, in German
    // (language 1).
    const QString message = SerialOpenErrorText(EACCES, pty.path, 1);
    EXPECT_EQ(message, QString::fromUtf8("keine Berechtigung für %1 (Gruppe %2): den Benutzer in die Gruppe aufnehmen "
                                         "(sudo usermod -aG %2 $USER) und neu anmelden")
                           .arg(pty.path, QString::fromLocal8Bit(g->gr_name)));
}
