// Port registry and naming: which implementation serves a name, which ports exist.

#include "link/serial_io.h"

#include "link/serial_io_posix.h"
#include "link/serial_io_tcp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <mutex>
#include <vector>

namespace {

// A function-local static is built on its first call, so a provider registering during static
// initialisation finds the mutex and list ready, whatever the order of initialisation.
std::mutex& RegistryMutex()
{
    static std::mutex m;
    return m;
}

std::vector<SerialProvider>& Providers()
{
    static std::vector<SerialProvider> providers;
    return providers;
}

// Names in dev matching "<stem><digits>", ordered by their number.
QStringList NumberedDevices(const QString& dev, const QString& stem)
{
    // Pairs of number and name, so sorting puts ttyS2 before ttyS10, which a plain sort by name
    // would not.
    QList<QPair<int, QString>> found;
    const QRegularExpression re(QStringLiteral("^%1(\\d+)$").arg(QRegularExpression::escape(stem)));
    // The wildcard also lets through names such as ttyS0x. The regular expression then keeps only
    // the stem followed by digits alone.
    const QStringList entries = QDir(dev).entryList(
        {stem + QLatin1Char('*')}, QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        const auto m = re.match(e);
        bool ok = false;
        const int n = m.hasMatch() ? m.captured(1).toInt(&ok) : 0;
        // A number too large for int fails toInt, and that name is skipped.
        if (ok)
            found.append({n, e});
    }
    std::sort(found.begin(), found.end());
    QStringList out;
    for (const auto& f : found)
        out << f.second;
    return out;
}

// ttyS<n> is a real UART when the serial core knows its type (0 = no port behind the node).
bool IsHardwareUart(const QString& sysTty, int n)
{
    // A missing or unreadable type file counts as no UART.
    QFile type(QStringLiteral("%1/ttyS%2/type").arg(sysTty).arg(n));
    if (!type.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    const int t = type.readAll().trimmed().toInt(&ok);
    return ok && t != 0;
}

}  // namespace

void RegisterSerialProvider(const SerialProvider& provider)
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto& list = Providers();
    // A provider with the same prefix replaces the earlier one in place, so each prefix is kept
    // once and keeps its position in the order.
    for (auto& p : list) {
        if (p.prefix == provider.prefix) {
            p = provider;
            return;
        }
    }
    list.push_back(provider);
}

std::unique_ptr<ISerialIO> CreateSerialIO(const QString& name)
{
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        // Providers are tried in registration order, and the first whose non-empty prefix begins
        // the name wins. A provider without a create function is passed over.
        for (const auto& p : Providers()) {
            if (!p.prefix.isEmpty() && name.startsWith(p.prefix) && p.create)
                return p.create();
        }
    }
    // Names no provider claims go to the socket implementation when they are network names, and to
    // the POSIX device otherwise.
    if (IsNetworkPortName(name))
        return std::make_unique<SocketSerialIO>();
    return std::make_unique<PosixSerialIO>();
}

QStringList ListSerialPorts(const SerialPortFolders& folders)
{
    QStringList out;
    static const QRegularExpression uart(QStringLiteral("^ttyS(\\d+)$"));
    for (const QString& dev : NumberedDevices(folders.dev, QStringLiteral("ttyS"))) {
        // dev is known to match ttyS followed by digits, so the capture exists. ttyS0 is listed as
        // COM1.
        const int n = uart.match(dev).captured(1).toInt();
        if (IsHardwareUart(folders.sysTty, n))
            out << QStringLiteral("COM%1").arg(n + 1);
    }
    // USB and ACM adapters keep their device names, and by-id links are listed as full paths.
    out << NumberedDevices(folders.dev, QStringLiteral("ttyUSB"));
    out << NumberedDevices(folders.dev, QStringLiteral("ttyACM"));

    const QString byId = folders.dev + QStringLiteral("/serial/by-id");
    const QStringList links = QDir(byId).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& l : links)
        out << byId + QLatin1Char('/') + l;

    std::vector<SerialProvider> providers;
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        // The list is copied so the lock is released before each list function runs. A list
        // function that registers a provider or creates a port then does not block on the
        // non-recursive mutex.
        providers = Providers();
    }
    for (const auto& p : providers) {
        if (p.list)
            out << p.list();
    }
    return out;
}

QString SerialPortTarget(const QString& name, const SerialPortFolders& folders)
{
    static const QRegularExpression com(QStringLiteral("^COM(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    const auto m = com.match(name);
    if (m.hasMatch()) {
        bool ok = false;
        const int n = m.captured(1).toInt(&ok);
        // COM3 maps to ttyS2 in folders.dev, while COM0 has no device and gives an empty string.
        return ok && n >= 1 ? QStringLiteral("%1/ttyS%2").arg(folders.dev).arg(n - 1) : QString();
    }
    // Any other name that is not an absolute path has no link to follow, so it gets no target.
    if (!name.startsWith(QLatin1Char('/')))
        return QString();
    const QFileInfo info(name);
    if (!info.isSymLink())
        return QString();
    // The device behind the link; a dangling link still tells where it points.
    const QString target = info.canonicalFilePath();
    // canonicalFilePath is empty when the link's target does not exist, so the raw link text is
    // returned then.
    return target.isEmpty() ? info.symLinkTarget() : target;
}

QString SerialDevicePath(const QString& name)
{
    // Absolute paths and network names are returned as they are.
    if (name.startsWith(QLatin1Char('/')) || IsNetworkPortName(name))
        return name;
    static const QRegularExpression com(QStringLiteral("^COM(\\d+)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const auto m = com.match(name);
    if (m.hasMatch()) {
        bool ok = false;
        const int n = m.captured(1).toInt(&ok);
        // COM0, and numbers too large for int, fall through and become /dev/COM0 and the like.
        if (ok && n >= 1)
            return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    }
    // Bare device names are taken as entries of /dev: ttyUSB0 becomes /dev/ttyUSB0.
    return QStringLiteral("/dev/") + name;
}

QString SerialOpenErrorText(int error, const QString& name, int language)
{
    if (IsNetworkPortName(name))
        return NetworkOpenErrorText(error, name, language);
    // Only language 2 selects English here; any other value gives German.
    const bool en = language == 2;
    const QString path = SerialDevicePath(name);
    switch (error) {
    case 0:
        return QString();
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return en ? QStringLiteral("%1 does not exist (adapter unplugged?)").arg(path)
                  : QStringLiteral("%1 existiert nicht (Adapter abgezogen?)").arg(path);
    case EBUSY:
        return en ? QStringLiteral("%1 is in use by another program").arg(path)
                  : QStringLiteral("%1 wird von einem anderen Programm benutzt").arg(path);
    case ENOTTY:
        return en ? QStringLiteral("%1 is not a serial port").arg(path)
                  : QStringLiteral("%1 ist keine serielle Schnittstelle").arg(path);
    case EACCES:
    case EPERM: {
        // The device's group is the one to join (dialout on Debian); name it as it is.
        QString groupName = QStringLiteral("dialout");
        // Stays true when stat fails, so no mode note is added without real mode bits to show.
        bool groupMayUse = true;
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
            if (const struct group* g = ::getgrgid(st.st_gid))
                groupName = QString::fromLocal8Bit(g->gr_name);
            // The group needs both read and write. A mode of 0644 lacks group write, so the mode
            // note is added.
            groupMayUse = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
            // Joining root's group would hand out far more than the port: a udev rule that
            // gives the device a group of its own is the way.
            if (st.st_gid == 0) {
                return en ? QStringLiteral("no permission for %1 (it belongs to group root): give the device a "
                                           "group of its own with a udev rule, e.g. a file "
                                           "/etc/udev/rules.d/50-serial.rules with KERNEL==\"%2\", "
                                           "GROUP=\"dialout\", MODE=\"0660\", then add the user to dialout "
                                           "(sudo usermod -aG dialout $USER) and log in again")
                                .arg(path, QFileInfo(path).fileName())
                          : QStringLiteral("keine Berechtigung für %1 (gehört der Gruppe root): dem Gerät per "
                                           "udev-Regel eine eigene Gruppe geben, z. B. eine Datei "
                                           "/etc/udev/rules.d/50-serial.rules mit KERNEL==\"%2\", "
                                           "GROUP=\"dialout\", MODE=\"0660\", dann den Benutzer in dialout "
                                           "aufnehmen (sudo usermod -aG dialout $USER) und neu anmelden")
                                .arg(path, QFileInfo(path).fileName());
            }
        }
        // When getgrgid finds no name for the group id, the text keeps the default group name
        // dialout.
        QString text = en ? QStringLiteral("no permission for %1 (group %2): add the user to the group "
                                           "(sudo usermod -aG %2 $USER) and log in again")
                                .arg(path, groupName)
                          : QStringLiteral("keine Berechtigung für %1 (Gruppe %2): den Benutzer in die Gruppe "
                                           "aufnehmen (sudo usermod -aG %2 $USER) und neu anmelden")
                                .arg(path, groupName);
        if (!groupMayUse) {
            // The mode prints as four octal digits padded with zeros, e.g. 0644.
            text += en ? QStringLiteral("; the device does not grant its group access yet (mode %1)")
                             .arg(st.st_mode & 0777, 4, 8, QLatin1Char('0'))
                       : QStringLiteral("; das Gerät gibt seiner Gruppe noch keinen Zugriff (Rechte %1)")
                             .arg(st.st_mode & 0777, 4, 8, QLatin1Char('0'));
        }
        return text;
    }
    default:
        // Any other error shows the C library's text for the code after the path.
        return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
    }
}
