#include "display/protocol_log.h"

#include "store/locale_format.h"

#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString ErrnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// A file-size limit must turn into a write error (EFBIG) that the log reports, not end the
// program with SIGXFSZ.
void IgnoreFileSizeSignal() {
    static const bool done = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)done;
}

}  // namespace

TProtocolLog::TProtocolLog() = default;

TProtocolLog::~TProtocolLog() { Stop(); }

bool TProtocolLog::IsOpen() const { return fFd >= 0; }

QString TProtocolLog::RefusedName(const QString& fileName) {
    if (fileName.isEmpty()) return QStringLiteral("no file name");
    for (const QChar c : fileName)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return QStringLiteral("control character in the file name");
    if (!QFileInfo(fileName).isAbsolute()) return QStringLiteral("not an absolute path");
    const QFileInfo info(fileName);
    if (info.exists() && !info.isFile()) return QStringLiteral("not a regular file");
    return QString();
}

QString TProtocolLog::HeaderLine(const TProtocolSettings& s) {
    QString line;
    if (s.Date) line += QStringLiteral("Date") + s.Separator;
    if (s.Time) line += QStringLiteral("Time") + s.Separator;
    return line + QStringLiteral("Value");
}

QString TProtocolLog::DataLine(const TProtocolSettings& s, const QString& value, const QDateTime& now,
                               const QLocale& locale) {
    QString line;
    if (s.Date) line += LocaleDateText(locale, now.date()) + s.Separator;
    if (s.Time) line += LocaleTimeText(locale, now.time()) + s.Separator;
    return line + value;
}

bool TProtocolLog::Start(const TProtocolSettings& s) {
    Stop();
    fReason = RefusedName(s.FileName);
    if (!fReason.isEmpty()) return false;
    IgnoreFileSizeSignal();
    const QByteArray path = QFile::encodeName(s.FileName);
    // Non-blocking, so a FIFO put there after the check cannot hang the window; the
    // descriptor is checked once more for what it really is.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    bool existed = false;
    if (s.Append) {
        struct stat st;
        existed = ::stat(path.constData(), &st) == 0;
        flags |= O_APPEND;
    } else {
        flags |= O_TRUNC;
    }
    const int fd = ::open(path.constData(), flags, 0666);
    if (fd < 0) {
        fReason = ErrnoText(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fReason = QStringLiteral("not a regular file");
        return false;
    }
    fFd = fd;
    if (!existed && !WriteLine(HeaderLine(s))) return false;
    return true;
}

bool TProtocolLog::Write(const TProtocolSettings& s, const QString& value, const QDateTime& now,
                         const QLocale& locale) {
    if (!IsOpen()) return false;
    return WriteLine(DataLine(s, value, now, locale));
}

bool TProtocolLog::WriteLine(const QString& line) {
    const QByteArray bytes = line.toUtf8() + "\r\n";
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fFd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fReason = n < 0 ? ErrnoText(errno) : QStringLiteral("nothing written");
            Stop();
            return false;
        }
        done += n;
    }
    return true;
}

void TProtocolLog::Stop() {
    if (fFd < 0) return;
    ::close(fFd);
    fFd = -1;
}
