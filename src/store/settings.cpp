#include "store/settings.h"

#include "store/file_errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>

#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct IdentRecord {
    QByteArray aIdent;
    QByteArray aValue;  // whole, as stored; readers see it cut (CutValue)
};

struct SectionRecord {
    QByteArray aSection;  // the whole line, upper-cased; empty for keys before any section
    std::vector<IdentRecord> idents;
};

// The one open document. The look-up cursor is kept as indexes: a failed search leaves it on
// the last record, so new records always go to the end, as the file order requires.
struct IniDocument {
    QString fileName;
    std::vector<SectionRecord> sections;
    int curSection = -1;
    int curIdent = -1;
    bool dirty = false;
    bool unreadable = false;
    QString error;  // why the file could not be read or written
};

IniDocument& Doc() {
    static IniDocument doc;
    return doc;
}

const int kMaxValueLength = 255;
// A settings or parameter file is a few kilobytes; anything far larger is not one of ours
// and is neither read nor overwritten.
const qint64 kMaxFileSize = 1 << 20;

QString TooLargeText() { return QStringLiteral("File larger than %1 bytes").arg(kMaxFileSize); }

// A value as a reader sees it: at most 255 characters. UTF-8 text is cut after its 255th
// character, never inside one; other bytes (files of the old platform) count one each.
QByteArray CutValue(const QByteArray& v) {
    if (v.size() <= kMaxValueLength) return v;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)utf8.decode(v);
    if (utf8.hasError()) return v.left(kMaxValueLength);
    int chars = 0;
    for (int i = 0; i < v.size(); ++i) {
        if ((uchar(v[i]) & 0xC0) == 0x80) continue;  // continuation byte
        if (chars == kMaxValueLength) return v.left(i);
        ++chars;
    }
    return v;
}

bool HasLineBreak(const QByteArray& text) { return text.contains('\r') || text.contains('\n'); }

// Follows symbolic links to the file they name (which need not exist yet), so that a write
// replaces the target and keeps the link.
QByteArray ResolveLinks(const QByteArray& path) {
    QByteArray current = path;
    for (int hops = 0; hops < 40; ++hops) {
        char buf[PATH_MAX];
        const ssize_t n = readlink(current.constData(), buf, sizeof(buf) - 1);
        if (n <= 0) return current;
        QByteArray next(buf, int(n));
        if (!next.startsWith('/')) {
            const int slash = current.lastIndexOf('/');
            next = (slash >= 0 ? current.left(slash + 1) : QByteArray()) + next;
        }
        current = next;
    }
    return current;
}

bool WriteAllAt(int fd, const QByteArray& bytes, int* err) {
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            *err = n < 0 ? errno : ENOSPC;
            return false;
        }
    }
    return true;
}

// The fallback when no temporary file can be made beside the file (a writable file in a
// read-only folder): the file itself is rewritten. Its room is claimed first, so that a full
// disk is found before the old content is touched where the file system allows it.
bool RewriteInPlace(const QByteArray& target, const QByteArray& bytes, int* err) {
    const int fd = ::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *err = errno;
        return false;
    }
    bool ok = true;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *err = EINVAL;
        ok = false;
    }
    if (ok && bytes.size() > st.st_size) {
        const int r = posix_fallocate(fd, 0, off_t(bytes.size()));
        if (r != 0 && r != EOPNOTSUPP && r != EINVAL) {
            *err = r;
            ok = false;
        }
    }
    ok = ok && WriteAllAt(fd, bytes, err);
    if (ok && ::ftruncate(fd, off_t(bytes.size())) != 0) {
        *err = errno;
        ok = false;
    }
    if (ok && ::fsync(fd) != 0) {
        *err = errno;
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        *err = errno;
        ok = false;
    }
    return ok;
}

void AddLine(IniDocument& doc, const QByteArray& line) {
    if (line.isEmpty()) return;
    if (line.startsWith('[')) {
        doc.sections.push_back({IniUpper(line), {}});
        return;
    }
    // A key line before the first section keeps a headless section, so it survives a rewrite.
    if (doc.sections.empty()) doc.sections.push_back({QByteArray(), {}});
    IdentRecord rec;
    const int eq = line.indexOf('=');
    if (eq >= 0) {
        rec.aIdent = IniUpper(line.left(eq));
        rec.aValue = line.mid(eq + 1);
    }
    doc.sections.back().idents.push_back(rec);
}

QByteArray Serialize(const IniDocument& doc) {
    QByteArray out;
    for (size_t s = 0; s < doc.sections.size(); ++s) {
        const SectionRecord& sec = doc.sections[s];
        if (!sec.aSection.isEmpty()) out += sec.aSection + "\r\n";
        for (const IdentRecord& id : sec.idents) out += id.aIdent + '=' + id.aValue + "\r\n";
        if (s + 1 < doc.sections.size()) out += "\r\n";
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

QString WithSlash(const QString& folder) {
    return folder.endsWith('/') ? folder : folder + '/';
}

}  // namespace

// --- INI engine --------------------------------------------------------------------------

namespace {

// Temporary files are named "<file>.tmp-<pid>-XXXXXX": one whose process is gone was left
// by a writer that was killed before its rename, and is removed.
void RemoveStaleTemporaries(const QByteArray& target) {
    const QFileInfo info(QFile::decodeName(target));
    const QString prefix = info.fileName() + QStringLiteral(".tmp-");
    const QStringList names =
        info.dir().entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QString rest = name.mid(prefix.size());
        bool ok = false;
        const long pid = rest.section(QLatin1Char('-'), 0, 0).toLong(&ok);
        if (!ok || pid <= 0 || pid == long(::getpid())) continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        ::unlink(QFile::encodeName(info.dir().filePath(name)).constData());
    }
}

}  // namespace

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* reason) {
    IgnoreFileSizeSignal();
    // Written beside the old file and renamed over it: a crash, a kill or a full disk in
    // between leaves the old file as it was instead of a truncated one.
    const QByteArray target = ResolveLinks(QFile::encodeName(path));
    RemoveStaleTemporaries(target);
    int err = 0;
    QByteArray tmp = target + ".tmp-" + QByteArray::number(qint64(::getpid())) + "-XXXXXX";
    const int fd = mkstemp(tmp.data());
    if (fd < 0) {
        err = errno;
        // No room for a temporary file beside an existing one: rewrite it where it is.
        if (::access(target.constData(), F_OK) == 0 && RewriteInPlace(target, bytes, &err)) return true;
        if (reason) *reason = ErrnoText(err);
        return false;
    }
    struct stat st;
    if (stat(target.constData(), &st) == 0) {
        fchmod(fd, st.st_mode & 07777);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    bool ok = WriteAllAt(fd, bytes, &err);
    if (ok && ::fsync(fd) != 0) {
        err = errno;
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        err = errno;
        ok = false;
    }
    if (ok && ::rename(tmp.constData(), target.constData()) != 0) {
        err = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(tmp.constData());
        if (reason) *reason = ErrnoText(err);
    }
    return ok;
}

QByteArray IniUpper(const QByteArray& text) {
    QByteArray r = text;
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return r;
}

bool IniOpen(const QString& fileName) {
    IniDocument& doc = Doc();
    doc = IniDocument();
    doc.fileName = fileName;
    auto refuse = [&doc](const QString& why) {
        doc.sections.clear();
        doc.unreadable = true;
        doc.error = why;
        return false;
    };
    // Non-blocking, so that a FIFO in the file's place cannot hang the program.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return true;  // a missing file is an empty document
        return refuse(ErrnoText(errno));
    }
    QByteArray all;
    QString why;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        why = ErrnoText(errno);
    } else if (S_ISDIR(st.st_mode)) {
        why = ErrnoText(EISDIR);
    } else if (!S_ISREG(st.st_mode)) {
        why = QStringLiteral("Not a regular file");
    } else if (st.st_size > kMaxFileSize) {
        why = TooLargeText();
    } else {
        // One byte more than announced tells a file that grew meanwhile.
        all.resize(qsizetype(st.st_size) + 1);
        qsizetype got = 0;
        for (;;) {
            if (got == all.size()) {
                if (all.size() > kMaxFileSize) break;
                all.resize(all.size() * 2);
            }
            const ssize_t n = ::read(fd, all.data() + got, size_t(all.size() - got));
            if (n > 0) {
                got += n;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                if (n < 0) why = ErrnoText(errno);
                break;
            }
        }
        all.truncate(got);
        if (why.isEmpty() && got > kMaxFileSize) why = TooLargeText();
    }
    ::close(fd);
    if (!why.isEmpty()) return refuse(why);
    // An editor's UTF-8 byte-order mark is no part of the first line.
    if (all.startsWith("\xEF\xBB\xBF")) all.remove(0, 3);
    // Lines end with CR LF, LF or a lone CR.
    int start = 0;
    const int n = all.size();
    for (int i = 0; i <= n; ++i) {
        if (i == n || all[i] == '\n' || all[i] == '\r') {
            AddLine(doc, all.mid(start, i - start));
            if (i < n && all[i] == '\r' && i + 1 < n && all[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    doc.dirty = false;
    return true;
}

bool IniClose() {
    IniDocument& doc = Doc();
    bool ok = true;
    QString error = doc.error;
    if (doc.dirty && doc.unreadable) {
        ok = false;
    } else if (!doc.sections.empty() && doc.dirty) {
        const QByteArray bytes = Serialize(doc);
        // What could not be read back is not written.
        if (bytes.size() > kMaxFileSize) {
            error = TooLargeText();
            ok = false;
        } else {
            ok = WriteFileAtomically(doc.fileName, bytes, &error);
        }
    }
    doc = IniDocument();
    doc.error = error;  // kept for IniError until the next IniOpen
    return ok;
}

QString IniError() { return Doc().error; }

bool IniFindSection(const QByteArray& section) {
    IniDocument& doc = Doc();
    const QByteArray wanted = IniUpper("[" + section + "]");
    doc.curSection = -1;
    for (size_t i = 0; i < doc.sections.size(); ++i) {
        doc.curSection = int(i);
        if (doc.sections[i].aSection == wanted) return true;
    }
    return false;
}

namespace {
bool FindIdentWhole(const QByteArray& key, QByteArray* value) {
    IniDocument& doc = Doc();
    doc.curIdent = -1;
    if (doc.curSection < 0) return false;
    const QByteArray wanted = IniUpper(key);
    const auto& idents = doc.sections[size_t(doc.curSection)].idents;
    for (size_t i = 0; i < idents.size(); ++i) {
        doc.curIdent = int(i);
        if (idents[i].aIdent == wanted) {
            if (value) *value = idents[i].aValue;
            return true;
        }
    }
    return false;
}
}  // namespace

bool IniFindIdent(const QByteArray& key, QByteArray* value) {
    const bool found = FindIdentWhole(key, value);
    if (found && value) *value = CutValue(*value);
    return found;
}

QByteArray IniReadString(const QByteArray& section, const QByteArray& key, const QByteArray& def) {
    QByteArray v;
    if (IniFindSection(section) && IniFindIdent(key, &v)) return v;
    return def;
}

bool ParseIniInteger(const QByteArray& text, int32_t* out) {
    int i = 0;
    const int n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i >= n) return false;
    uint64_t value = 0;
    for (; i < n; ++i) {
        const int d = hex ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (d < 0) return false;
        value = value * (hex ? 16 : 10) + uint64_t(d);
        if (value > 0xFFFFFFFFull) return false;
    }
    int64_t result;
    if (hex) {
        // Hexadecimal texts cover the whole 32-bit pattern ($FFFFFFFF is -1).
        result = int32_t(uint32_t(value));
        if (negative) result = -result;
        if (result > INT32_MAX) return false;
    } else {
        result = negative ? -int64_t(value) : int64_t(value);
        if (result < INT32_MIN || result > INT32_MAX) return false;
    }
    if (out) *out = int32_t(result);
    return true;
}

int32_t IniReadInteger(const QByteArray& section, const QByteArray& key, int32_t def) {
    QByteArray v;
    if (!(IniFindSection(section) && IniFindIdent(key, &v))) return def;
    int32_t r;
    return ParseIniInteger(v, &r) ? r : def;
}

bool IniReadBool(const QByteArray& section, const QByteArray& key, bool def) {
    QByteArray v;
    if (!(IniFindSection(section) && IniFindIdent(key, &v))) return def;
    return v != "0";
}

bool IniWriteString(const QByteArray& section, const QByteArray& key, const QByteArray& value) {
    // A line break would end the line early and turn the rest into a key of its own; an
    // "=" in a key would move the split, a key starting with "[" would read back as a
    // section. Such names and values are refused, not mangled.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) || key.contains('=') ||
        key.startsWith('['))
        return false;
    IniDocument& doc = Doc();
    if (IniFindSection(section)) {
        auto& idents = doc.sections[size_t(doc.curSection)].idents;
        if (FindIdentWhole(key, nullptr)) {
            idents[size_t(doc.curIdent)].aValue = value;
        } else {
            idents.push_back({IniUpper(key), value});
        }
    } else {
        doc.sections.push_back({IniUpper("[" + section + "]"), {{IniUpper(key), value}}});
    }
    doc.dirty = true;
    return true;
}

bool IniWriteInteger(const QByteArray& section, const QByteArray& key, int32_t value) {
    return IniWriteString(section, key, QByteArray::number(value));
}

bool IniWriteBool(const QByteArray& section, const QByteArray& key, bool value) {
    return IniWriteString(section, key, value ? "1" : "0");
}

QString DecodeText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(bytes);
    if (!utf8.hasError()) return s;
    // Windows-1252: Latin-1 except 0x80..0x9F.
    static const char16_t k80[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString r;
    r.reserve(bytes.size());
    for (char c : bytes) {
        const uchar u = uchar(c);
        r += (u >= 0x80 && u < 0xA0) ? QChar(k80[u - 0x80]) : QChar(u);
    }
    return r;
}

QByteArray EncodeText(const QString& text) { return text.toUtf8(); }

// --- Settings file -------------------------------------------------------------------------

namespace {
const QByteArray kSection = "Default";

// The first failure since the last TakeSettingsFailure, for the one message to the user.
struct Failure {
    QString fileName;
    QString reason;
};
Failure& PendingFailure() {
    static Failure f;
    return f;
}
void NoteFailure(const QString& fileName, const QString& reason) {
    Failure& f = PendingFailure();
    if (f.reason.isEmpty()) f = {fileName, reason.isEmpty() ? QStringLiteral("Unknown error") : reason};
}

uint32_t MonotonicMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

// Serialises the read-change-write cycles of all programs on one settings file: an advisory
// lock on "<file>.lock" beside it (beside the link's target for a linked file). Where no
// lock file can be made (a read-only folder, where writes go to the file in place) the file
// itself carries the lock.
// A holder that keeps the lock longer than this is taken as stuck.
constexpr uint32_t kLockWaitMs = 2000;

class SettingsLock {
public:
    // A reader only waits for a writer; it makes no lock file of its own.
    SettingsLock(const QString& fileName, bool exclusive) {
        const QByteArray target = ResolveLinks(QFile::encodeName(fileName));
        fFd = ::open((target + ".lock").constData(), O_RDWR | O_CLOEXEC | (exclusive ? O_CREAT : 0), 0666);
        if (fFd < 0) fFd = ::open(target.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fFd < 0) return;  // nothing there to share: no file, and no folder to make one in
        // A program that hangs while holding the lock must not hang us as well: the process
        // waits once; while the holder stays, later settings calls do not wait again.
        const uint32_t start = MonotonicMs();
        const uint32_t limit = Stuck() ? 0 : kLockWaitMs;
        while (::flock(fFd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || MonotonicMs() - start >= limit) {
                fFailed = true;
                break;
            }
            const timespec pause = {0, 2000000};
            nanosleep(&pause, nullptr);
        }
        if (fFailed && !Stuck()) {
            // One warning: reads go on with what the file holds, writes fail.
            Stuck() = true;
            NoteFailure(fileName, QStringLiteral("Locked by another program"));
        } else if (!fFailed) {
            Stuck() = false;
        }
    }
    static bool& Stuck() {
        static bool stuck = false;
        return stuck;
    }
    ~SettingsLock() {
        if (fFd >= 0) ::close(fFd);  // releases the lock
    }
    bool Failed() const { return fFailed; }

private:
    int fFd = -1;
    bool fFailed = false;
};

template <typename F>
auto WithSettings(F f) {
    const QString name = SettingsFileName();
    SettingsLock lock(name, false);
    if (!IniOpen(name)) NoteFailure(name, IniError());
    auto r = f();
    IniClose();
    return r;
}

bool WriteSetting(const QString& key, const QByteArray& value) {
    const QString name = SettingsFileName();
    SettingsLock lock(name, true);
    if (lock.Failed()) {
        NoteFailure(name, QStringLiteral("Locked by another program"));
        return false;
    }
    if (!IniOpen(name)) {
        NoteFailure(name, IniError());
        IniClose();
        return false;
    }
    // A refused value (a line break) changes nothing and is no fault of the file.
    if (!IniWriteString(kSection, key.toLatin1(), value)) {
        IniClose();
        return false;
    }
    if (IniClose()) return true;
    NoteFailure(name, IniError());
    return false;
}
}  // namespace

bool TakeSettingsFailure(QString* fileName, QString* reason) {
    Failure& f = PendingFailure();
    if (f.reason.isEmpty()) return false;
    if (fileName) *fileName = f.fileName;
    if (reason) *reason = f.reason;
    f = Failure();
    return true;
}

QString SettingsFileName() { return AppDataFolder() + QStringLiteral("tessaro-one.ini"); }

int32_t SettingsReadInteger(const QString& key, int32_t def) {
    return WithSettings([&] { return IniReadInteger(kSection, key.toLatin1(), def); });
}

QString SettingsReadString(const QString& key, const QString& def) {
    return WithSettings([&] {
        QByteArray v;
        if (IniFindSection(kSection) && IniFindIdent(key.toLatin1(), &v)) return DecodeText(v);
        return def;
    });
}

QString SettingsReadPath(const QString& key, const QString& def) {
    return WithSettings([&] {
        QByteArray v;
        if (IniFindSection(kSection) && FindIdentWhole(key.toLatin1(), &v)) return DecodeText(v);
        return def;
    });
}

bool SettingsReadBool(const QString& key, bool def) {
    return WithSettings([&] { return IniReadBool(kSection, key.toLatin1(), def); });
}

bool SettingsWriteInteger(const QString& key, int32_t value) {
    return WriteSetting(key, QByteArray::number(value));
}

bool SettingsWriteString(const QString& key, const QString& value) {
    return WriteSetting(key, EncodeText(value));
}

bool SettingsWriteBool(const QString& key, bool value) { return WriteSetting(key, value ? "1" : "0"); }

// --- Folders ------------------------------------------------------------------------------

QString ProgramFolder() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n > 0) {
        buf[n] = 0;
        return WithSlash(QFileInfo(QString::fromLocal8Bit(buf)).absolutePath());
    }
    return WithSlash(QDir::currentPath());
}

QString PersonalFolder() {
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!docs.isEmpty() && QFileInfo(docs).isDir()) return WithSlash(docs);
    return ProgramFolder();
}

QString AppDataFolder() {
    QString dir = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (dir.isEmpty() || !QDir::isAbsolutePath(dir)) {
        const QString home = qEnvironmentVariable("HOME");
        if (!home.isEmpty()) dir = home + QStringLiteral("/.config");
    }
    if (!dir.isEmpty() && (QFileInfo(dir).isDir() || QDir().mkpath(dir))) return WithSlash(dir);
    return ProgramFolder();
}

// --- Utilities ----------------------------------------------------------------------------

namespace {
uint32_t (*gTickNow)() = nullptr;
void (*gTickWait)(uint32_t) = nullptr;
}  // namespace

void SetTickClock(uint32_t (*now)(), void (*wait)(uint32_t)) {
    gTickNow = now;
    gTickWait = wait;
}

uint32_t GetTickCount32() {
    if (gTickNow) return gTickNow();
    return MonotonicMs();
}

void BusyWait(uint32_t milliseconds) {
    if (gTickWait) {
        gTickWait(milliseconds);
        return;
    }
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += milliseconds / 1000;
    ts.tv_nsec += long(milliseconds % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

int64_t RoundNearest(double x) {
    const int64_t t = int64_t(x);
    const double frac = x - double(t);
    if (frac >= 0.5) return t + 1;
    if (frac <= -0.5) return t - 1;
    return t;
}

QString LeftText(const QString& text, int n) { return n <= 0 ? QString() : text.left(n); }

QString RightText(const QString& text, int n) { return n <= 0 ? QString() : text.right(n); }

bool RunProgram(const QString& program, const QStringList& arguments, bool wait) {
    const QString exe = program.compare(QLatin1String("Explorer"), Qt::CaseInsensitive) == 0
                            ? QStringLiteral("xdg-open")
                            : program;
    if (exe.isEmpty()) return false;
    if (wait) {
        QProcess p;
        p.start(exe, arguments);
        if (!p.waitForStarted()) return false;
        p.waitForFinished(-1);
        return true;
    }
    return QProcess::startDetached(exe, arguments);
}
