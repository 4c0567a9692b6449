/*
 * Writes the measurement log through a raw POSIX descriptor. Start checks the name, opens or
 * creates the file, trims a torn last line when appending to an existing file and writes the
 * header only for a file it creates. Before each line, Write checks that the path still names the
 * open file. Any failure goes through Fail, which records the reason and closes. Stop does nothing
 * when nothing is open.
 */
#include "display/protocol_log.h"

#include "store/file_errors.h"
#include "store/locale_format.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Cuts a file back to its last line end, so the next line does not continue a line that an
// earlier run left unfinished. False when the file cannot be read or cut.
bool CutToWholeLine(int fd) {
    // Scans back from the end in 4096-byte blocks for the last newline. Example: for a size of
    // 10000 the first block is bytes 5904 to 9999. A newline at byte 9000 keeps 9001 bytes and
    // cuts 999. A newline at byte 9999 keeps everything without a truncate call.
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    off_t end = st.st_size;
    char buf[4096];
    while (end > 0) {
        const off_t from = end > off_t(sizeof buf) ? end - off_t(sizeof buf) : 0;
        const ssize_t n = ::pread(fd, buf, size_t(end - from), from);
        // A short read counts as failure, since the block must be complete for the offsets found
        // in it to be right.
        if (n != ssize_t(end - from)) return false;
        for (ssize_t i = n - 1; i >= 0; --i)
            if (buf[i] == '\n') {
                const off_t keep = from + i + 1;
                return keep == st.st_size || ::ftruncate(fd, keep) == 0;
            }
        end = from;
    }
    // No newline anywhere means the whole content is one unfinished line, so the file is emptied.
    return st.st_size == 0 || ::ftruncate(fd, 0) == 0;
}

}  // namespace

TProtocolLog::TProtocolLog() = default;

TProtocolLog::~TProtocolLog() { Stop(); }

bool TProtocolLog::IsOpen() const { return fFd >= 0; }

// The checks run in order and the first failing one gives the reason. A path that does not exist
// yet passes, since Start creates it.
QString TProtocolLog::RefusedName(const QString& fileName) {
    if (fileName.isEmpty()) return QStringLiteral("no file name");
    for (const QChar c : fileName)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return QStringLiteral("control character in the file name");
    if (!QFileInfo(fileName).isAbsolute()) return QStringLiteral("not an absolute path");
    const QFileInfo info(fileName);
    if (info.exists() && !info.isFile()) return QStringLiteral("not a regular file");
    return QString();
}

// Example: log.csv with the folder /home/u/Documents gives /home/u/Documents/log.csv. An empty
// name, an absolute name or an empty folder comes back unchanged.
QString TProtocolLog::ResolvedName(const QString& fileName, const QString& folder) {
    if (fileName.isEmpty() || QFileInfo(fileName).isAbsolute() || folder.isEmpty()) return fileName;
    return QDir(folder).filePath(fileName);
}

// Gives Date;Time;Value with both columns on and ';' as separator, and Value alone with neither.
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
    // Any running log is closed first, so each Start begins with nothing open.
    Stop();
    fReason = RefusedName(s.FileName);
    if (!fReason.isEmpty()) return false;
    IgnoreFileSizeSignal();
    const QByteArray path = QFile::encodeName(s.FileName);
    // Non-blocking, so a FIFO put there after the check cannot hang the window; the
    // descriptor is checked once more for what it really is.
    int flags = O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    // Decides the header: only a file that did not exist before gets one. In new mode existed
    // stays false, because O_TRUNC empties the file and it needs the header again.
    bool existed = false;
    if (s.Append) {
        struct stat st;
        existed = ::stat(path.constData(), &st) == 0;
        // Read access to find the last line end of what is there.
        flags |= O_RDWR | O_APPEND;
    } else {
        flags |= O_WRONLY | O_TRUNC;
    }
    // The mode 0666 is narrowed by the process umask.
    const int fd = ::open(path.constData(), flags, 0666);
    if (fd < 0) {
        fReason = ErrnoText(errno);
        return false;
    }
    struct stat st;
    // fstat on the opened descriptor checks what was actually opened, not what the name pointed to
    // when RefusedName looked.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fReason = QStringLiteral("not a regular file");
        return false;
    }
    // Stored before the trim, so that Fail can close the descriptor if the trim fails.
    fFd = fd;
    fPath = path;
    if (existed && !CutToWholeLine(fd)) {
        Fail(ErrnoText(errno));
        return false;
    }
    if (!existed && !WriteLine(HeaderLine(s))) return false;
    return true;
}

bool TProtocolLog::Write(const TProtocolSettings& s, const QString& value, const QDateTime& now,
                         const QLocale& locale) {
    if (!IsOpen()) return false;
    // A line is written only after the path is confirmed to still name the open file; otherwise
    // the log is already closed.
    if (!StillThere()) return false;
    return WriteLine(DataLine(s, value, now, locale));
}

bool TProtocolLog::StillThere() {
    struct stat open, named;
    if (::fstat(fFd, &open) != 0) {
        Fail(ErrnoText(errno));
        return false;
    }
    // A link count of zero means the open file was unlinked; a failing stat means nothing is at
    // the path now.
    if (open.st_nlink == 0 || ::stat(fPath.constData(), &named) != 0) {
        Fail(QStringLiteral("the file was deleted or moved"));
        return false;
    }
    // The same device and inode mean the path still names the descriptor's file.
    if (named.st_dev != open.st_dev || named.st_ino != open.st_ino) {
        Fail(QStringLiteral("the file was replaced"));
        return false;
    }
    return true;
}

// The reason is set before Stop, which leaves fReason alone, so Reason() still tells why after the
// close.
void TProtocolLog::Fail(const QString& reason) {
    fReason = reason;
    Stop();
}

bool TProtocolLog::WriteLine(const QString& line) {
    // Example: the value 12,5 with no date or time gives the 6 bytes 12,5 CR LF.
    const QByteArray bytes = line.toUtf8() + "\r\n";
    // Appending: the line starts at the end; a part of it that got there is cut off again.
    const off_t start = ::lseek(fFd, 0, SEEK_END);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fFd, bytes.constData() + done, size_t(bytes.size() - done));
        // A call interrupted before writing anything is retried with the same remaining part.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const QString reason = n < 0 ? ErrnoText(errno) : QStringLiteral("nothing written");
            // Only a line that was partly written is cut back to start; with nothing written there
            // is nothing to cut.
            if (done > 0 && start >= 0) (void)!::ftruncate(fFd, start);
            Fail(reason);
            return false;
        }
        done += n;
    }
    return true;
}

void TProtocolLog::Stop() {
    // Does nothing when already closed; fReason is kept.
    if (fFd < 0) return;
    ::close(fFd);
    fFd = -1;
    fPath.clear();
}
