/*
 * Keeps one INI document in memory at a time, and adds folder lookups and small time, text and
 * process helpers. IniOpen parses a file into a process-wide IniDocument. The read and write calls
 * then find sections and keys case-insensitively through a shared cursor. IniClose writes the
 * document back atomically, only when it was changed and the file had been read completely, and
 * then empties it. Calls must be bracketed by IniOpen and IniClose; a second IniOpen discards the
 * first document unwritten. The Settings functions put that bracket around every single read or
 * write of the program's own settings file.
 */
#include "app/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>

#include <cerrno>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// aIdent is stored upper-cased and aValue as read; both stay empty for a line without '='.
struct IdentRecord {
    QByteArray aIdent;
    QByteArray aValue;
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
    // These index into sections and into that section's idents; -1 means no record has been
    // visited yet.
    int curSection = -1;
    int curIdent = -1;
    // Every write sets this; IniOpen clears it after parsing, and IniClose writes only when it is
    // set.
    bool dirty = false;
    // Set when the file exists but could not be read. IniClose then refuses to write, so a
    // document holding only new keys never replaces the file.
    bool unreadable = false;
};

// A function-local static: one document for the whole process, created on first use.
IniDocument& Doc() {
    static IniDocument doc;
    return doc;
}

// Values read from a file are cut to this many bytes; written values are not cut.
const int kMaxValueLength = 255;

// Empty lines are dropped, and Serialize regenerates the blank lines between sections.
void AddLine(IniDocument& doc, const QByteArray& line) {
    if (line.isEmpty()) return;
    if (line.startsWith('[')) {
        // The whole header line, brackets included, is stored upper-cased; IniFindSection compares
        // against the same form.
        doc.sections.push_back({IniUpper(line), {}});
        return;
    }
    // A key line before the first section keeps a headless section, so it survives a rewrite.
    if (doc.sections.empty()) doc.sections.push_back({QByteArray(), {}});
    IdentRecord rec;
    const int eq = line.indexOf('=');
    if (eq >= 0) {
        rec.aIdent = IniUpper(line.left(eq));
        rec.aValue = line.mid(eq + 1).left(kMaxValueLength);
    }
    doc.sections.back().idents.push_back(rec);
}

// Writes CR LF line ends, no header for the headless section, and one blank line between sections
// but none after the last.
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

bool WriteFileAtomically(const QString& path, const QByteArray& bytes) {
    // Written beside the old file and renamed over it: a crash, a kill or a full disk in
    // between leaves the old file as it was instead of a truncated one.
    const QByteArray target = QFile::encodeName(path);
    // mkstemp replaces the six X characters and creates the file beside the target, so the final
    // rename stays on one file system.
    QByteArray tmp = target + ".XXXXXX";
    const int fd = mkstemp(tmp.data());
    if (fd < 0) return false;
    struct stat st;
    // mkstemp creates the file with mode 0600. An existing file's permission bits are copied; a
    // new one gets 0666 reduced by the umask, as an ordinary create would.
    if (stat(target.constData(), &st) == 0) {
        fchmod(fd, st.st_mode & 07777);
    } else {
        // The umask can only be read by setting it, so it is set to 0 and put back at once.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    bool ok = true;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        // write may store fewer bytes than asked. The loop continues where it stopped, retries
        // after a signal, and treats a zero or error return as failure.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) done += n;
        else if (n < 0 && errno == EINTR) continue;
        else ok = false;
    }
    // The data reaches the disk before the rename makes it the file, so a crash cannot leave the
    // name on incomplete content.
    ok = ok && ::fsync(fd) == 0;
    // close is called even after a failure, and its error counts too.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tmp.constData(), target.constData()) == 0;
    // On any failure the temporary file is removed and the old file stays untouched.
    if (!ok) ::unlink(tmp.constData());
    return ok;
}

// Upper-casing is ASCII-only and independent of the locale: bytes outside a..z, UTF-8 sequences
// included, stay as they are.
QByteArray IniUpper(const QByteArray& text) {
    QByteArray r = text;
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return r;
}

bool IniOpen(const QString& fileName) {
    IniDocument& doc = Doc();
    // Any document still held is discarded without being written.
    doc = IniDocument();
    doc.fileName = fileName;
    QFile f(fileName);
    // A missing file is not an error: the document starts empty, and the first IniClose after a
    // write creates the file.
    if (!f.exists()) return true;
    if (!f.open(QIODevice::ReadOnly)) {
        doc.unreadable = true;
        return false;
    }
    const QByteArray all = f.readAll();
    // A read error keeps nothing of a partial read and marks the document unreadable.
    if (f.error() != QFileDevice::NoError) {
        doc.sections.clear();
        doc.unreadable = true;
        return false;
    }
    // Lines end with CR LF, LF or a lone CR.
    int start = 0;
    const int n = all.size();
    // i runs one past the end so that a last line without a line end is added too.
    for (int i = 0; i <= n; ++i) {
        if (i == n || all[i] == '\n' || all[i] == '\r') {
            AddLine(doc, all.mid(start, i - start));
            // Example: "A=1\r\nB=2" adds "A=1" at i=3, skips the LF at 4, and the next line starts
            // at 5.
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
    // Nothing is written for an empty document, an unchanged one, or one whose file could not be
    // read.
    if (!doc.sections.empty() && doc.dirty && !doc.unreadable) {
        ok = WriteFileAtomically(doc.fileName, Serialize(doc));
    }
    // Changes to an unreadable file are reported as failed, since they were not saved.
    if (doc.unreadable && doc.dirty) ok = false;
    doc = IniDocument();
    return ok;
}

bool IniFindSection(const QByteArray& section) {
    IniDocument& doc = Doc();
    // Example: section "Default" is searched for as "[DEFAULT]".
    const QByteArray wanted = IniUpper("[" + section + "]");
    doc.curSection = -1;
    for (size_t i = 0; i < doc.sections.size(); ++i) {
        // The cursor moves with the search, so a miss leaves it on the last section, or at -1 when
        // there is none.
        doc.curSection = int(i);
        if (doc.sections[i].aSection == wanted) return true;
    }
    return false;
}

bool IniFindIdent(const QByteArray& key, QByteArray* value) {
    IniDocument& doc = Doc();
    doc.curIdent = -1;
    // Only the section left current by IniFindSection is searched, so callers search for the
    // section first.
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

QByteArray IniReadString(const QByteArray& section, const QByteArray& key, const QByteArray& def) {
    QByteArray v;
    // The key is searched only when its section was found; a miss in either returns def.
    if (IniFindSection(section) && IniFindIdent(key, &v)) return v;
    return def;
}

// Accepts leading blanks, one sign and a hex prefix of $, x, X, 0x or 0X; nothing else may follow,
// not even trailing blanks.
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
    // A text with no digits after the sign and prefix, such as "-" or "$", fails.
    if (i >= n) return false;
    uint64_t value = 0;
    for (; i < n; ++i) {
        const int d = hex ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (d < 0) return false;
        value = value * (hex ? 16 : 10) + uint64_t(d);
        // The check after each digit keeps the 64-bit accumulator from overflowing, however long
        // the text.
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
        // For decimal text, "-2147483648" is accepted and "2147483648" fails.
        if (result < INT32_MIN || result > INT32_MAX) return false;
    }
    if (out) *out = int32_t(result);
    return true;
}

int32_t IniReadInteger(const QByteArray& section, const QByteArray& key, int32_t def) {
    QByteArray v;
    if (!(IniFindSection(section) && IniFindIdent(key, &v))) return def;
    int32_t r;
    // A value that is present but cannot be parsed also yields def.
    return ParseIniInteger(v, &r) ? r : def;
}

bool IniReadBool(const QByteArray& section, const QByteArray& key, bool def) {
    QByteArray v;
    if (!(IniFindSection(section) && IniFindIdent(key, &v))) return def;
    // Any value other than exactly "0", an empty one included, reads as true.
    return v != "0";
}

void IniWriteString(const QByteArray& section, const QByteArray& key, const QByteArray& value) {
    IniDocument& doc = Doc();
    if (IniFindSection(section)) {
        auto& idents = doc.sections[size_t(doc.curSection)].idents;
        // An existing key keeps its place; a new key goes to the end of its section, and a new
        // section to the end of the file.
        if (IniFindIdent(key)) {
            idents[size_t(doc.curIdent)].aValue = value;
        } else {
            idents.push_back({IniUpper(key), value});
        }
    } else {
        doc.sections.push_back({IniUpper("[" + section + "]"), {{IniUpper(key), value}}});
    }
    doc.dirty = true;
}

void IniWriteInteger(const QByteArray& section, const QByteArray& key, int32_t value) {
    IniWriteString(section, key, QByteArray::number(value));
}

void IniWriteBool(const QByteArray& section, const QByteArray& key, bool value) {
    IniWriteString(section, key, value ? "1" : "0");
}

// Tries strict UTF-8 first; text with any invalid sequence is read as Windows-1252 instead.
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
        // Bytes 0x80..0x9F go through the table; every other byte maps to the code point of the
        // same value.
        r += (u >= 0x80 && u < 0xA0) ? QChar(k80[u - 0x80]) : QChar(u);
    }
    return r;
}

// Always UTF-8, so a value read as Windows-1252 is stored as UTF-8 once it is written back.
QByteArray EncodeText(const QString& text) { return text.toUtf8(); }

// --- Settings file -------------------------------------------------------------------------

namespace {
// Stored in the file as section [DEFAULT].
const QByteArray kSection = "Default";

template <typename F>
auto WithSettings(F f) {
    // IniOpen's result is ignored, so an unreadable or missing file gives the defaults.
    IniOpen(SettingsFileName());
    auto r = f();
    // Nothing was changed, so IniClose writes nothing here.
    IniClose();
    return r;
}

// Each write is its own open, change and atomic rewrite. It fails without writing when the
// existing file could not be read.
bool WriteSetting(const QString& key, const QByteArray& value) {
    IniOpen(SettingsFileName());
    IniWriteString(kSection, key.toLatin1(), value);
    return IniClose();
}
}  // namespace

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
    // readlink adds no terminating zero, so one byte is kept free for it.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n > 0) {
        buf[n] = 0;
        return WithSlash(QFileInfo(QString::fromLocal8Bit(buf)).absolutePath());
    }
    // Without /proc/self/exe, the current directory is used instead.
    return WithSlash(QDir::currentPath());
}

QString PersonalFolder() {
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A documents folder that is unset or does not exist falls back to the program's folder.
    if (!docs.isEmpty() && QFileInfo(docs).isDir()) return WithSlash(docs);
    return ProgramFolder();
}

QString AppDataFolder() {
    QString dir = qEnvironmentVariable("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME counts only when it is an absolute path; otherwise $HOME/.config is used.
    if (dir.isEmpty() || !QDir::isAbsolutePath(dir)) {
        const QString home = qEnvironmentVariable("HOME");
        if (!home.isEmpty()) dir = home + QStringLiteral("/.config");
    }
    // A missing folder is created. If that fails, or neither variable is set, the program's folder
    // is used.
    if (!dir.isEmpty() && (QFileInfo(dir).isDir() || QDir().mkpath(dir))) return WithSlash(dir);
    return ProgramFolder();
}

// --- Utilities ----------------------------------------------------------------------------

uint32_t GetTickCount32() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Milliseconds of the monotonic clock cut to 32 bits, so the value wraps after about 49.7
    // days. The unsigned difference of two readings stays right across the wrap.
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

void BusyWait(uint32_t milliseconds) {
    timespec ts;
    // The deadline is absolute on the monotonic clock, so an interrupted sleep resumes toward the
    // same moment instead of waiting the full time again.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += milliseconds / 1000;
    ts.tv_nsec += long(milliseconds % 1000) * 1000000L;
    // Example: tv_nsec 900000000 plus 250 ms gives 1150000000, carried into one more second and
    // 150000000.
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

int64_t RoundNearest(double x) {
    // Halves round away from zero: 2.5 gives 3, -2.5 gives -3 and 2.4 gives 2. The cast truncates
    // toward zero, so frac lies strictly between -1 and 1.
    const int64_t t = int64_t(x);
    const double frac = x - double(t);
    if (frac >= 0.5) return t + 1;
    if (frac <= -0.5) return t - 1;
    return t;
}

// The guard is needed because QString::left and right return the whole string for a negative
// count.
QString LeftText(const QString& text, int n) { return n <= 0 ? QString() : text.left(n); }

QString RightText(const QString& text, int n) { return n <= 0 ? QString() : text.right(n); }

bool RunProgram(const QString& program, const QStringList& arguments, bool wait) {
    // "Explorer", in any letter case, opens the arguments with xdg-open.
    const QString exe = program.compare(QLatin1String("Explorer"), Qt::CaseInsensitive) == 0
                            ? QStringLiteral("xdg-open")
                            : program;
    if (exe.isEmpty()) return false;
    if (wait) {
        QProcess p;
        p.start(exe, arguments);
        if (!p.waitForStarted()) return false;
        // There is no timeout, and the result says only that the program started, not how it
        // ended.
        p.waitForFinished(-1);
        return true;
    }
    return QProcess::startDetached(exe, arguments);
}
