#include "device/param_file.h"

#include "store/app_state.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Calls f(record, keys) with the family of the product code, tested in the order OPT, SPOT,
// PYR, COIL. False when the code has no family with a key table.
template <class State, class F>
bool WithFamilyKeys(uint16_t code, State& s, F&& f) {
    if (IsOPT(code)) {
        f(s.OPTParameters, OPTFileKeys());
        return true;
    }
    if (IsSPOT(code)) {
        f(s.SPOTParameters, SPOTFileKeys());
        return true;
    }
    if (IsPYR(code)) {
        f(s.PYRParameters, PYRFileKeys());
        return true;
    }
    if (IsCOIL(code)) {
        f(s.COILParameters, COILFileKeys());
        return true;
    }
    return false;
}

// Refuses what the INI engine must not be given: on a FIFO its open would wait for a writer,
// on a device or a huge file its read would not end in useful time. A missing file is
// reported as Missing; the caller decides what that means.
TParamFileStatus CheckFile(const QString& fileName) {
    TParamFileStatus st;
    const QByteArray path = QFile::encodeName(fileName);
    struct stat info;
    if (path.isEmpty() || ::stat(path.constData(), &info) != 0) {
        const int e = path.isEmpty() ? ENOENT : errno;
        st.result = e == ENOENT ? TParamFileResult::Missing : TParamFileResult::Unreadable;
        st.reason = qt_error_string(e);
        return st;
    }
    if (!S_ISREG(info.st_mode)) {
        st.result = TParamFileResult::NotRegular;
        return st;
    }
    if (info.st_size > kMaxParameterFileSize) {
        st.result = TParamFileResult::TooLarge;
        return st;
    }
    // Non-blocking, so that a file swapped for a FIFO since the look above cannot hold us.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        st.result = TParamFileResult::Unreadable;
        st.reason = qt_error_string(errno);
        return st;
    }
    struct stat opened;
    const bool regular = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    ::close(fd);
    if (!regular) st.result = TParamFileResult::NotRegular;
    return st;
}

}  // namespace

QByteArray ParameterSection(uint16_t productCode) { return "T" + QByteArray::number(uint(productCode)); }

bool HasParameterFileKeys(uint16_t productCode) {
    AppState probe;
    return WithFamilyKeys(productCode, probe, [](auto&, auto) {});
}

TParamFileStatus CheckParameterFileTarget(const QString& fileName) {
    TParamFileStatus st = CheckFile(fileName);
    if (st.result == TParamFileResult::Missing) return TParamFileStatus();  // a new file
    if (!st.ok()) return st;
    // The save replaces the file by a new one, which the folder's permission allows even for
    // a file nobody may write: such a file is meant to stay as it is. No write bit at all
    // counts for the superuser too.
    const QByteArray path = QFile::encodeName(fileName);
    struct stat info;
    if (::stat(path.constData(), &info) == 0 &&
        ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.constData(), W_OK) != 0))
        return {TParamFileResult::WriteProtected, QString()};
    return st;
}

TParamFileStatus WriteParameterFile(const QString& fileName, const AppState& state) {
    if (!HasParameterFileKeys(state.ProductCode)) return {TParamFileResult::NoFamily, QString()};
    const TParamFileStatus st = CheckParameterFileTarget(fileName);
    if (!st.ok()) return st;

    const QByteArray section = ParameterSection(state.ProductCode);
    if (!IniOpen(fileName)) {
        IniClose();  // writes nothing: the document is marked unreadable
        return {TParamFileResult::Unreadable, QString()};
    }
    WithFamilyKeys(state.ProductCode, state, [&](const auto& record, auto keys) {
        WriteFileKeys(section, record, keys);
    });
    errno = 0;
    if (!IniClose()) {
        const int e = errno;
        return {TParamFileResult::WriteFailed, e ? qt_error_string(e) : QString()};
    }
    return st;
}

TParamFileStatus ReadParameterFile(const QString& fileName, AppState& state) {
    if (!HasParameterFileKeys(state.ProductCode)) return {TParamFileResult::NoFamily, QString()};
    TParamFileStatus st = CheckFile(fileName);
    if (!st.ok()) return st;

    const QByteArray section = ParameterSection(state.ProductCode);
    if (!IniOpen(fileName)) {
        IniClose();
        return {TParamFileResult::Unreadable, QString()};
    }
    if (!IniFindSection(section)) {
        IniClose();
        return {TParamFileResult::NoSection, QString()};
    }
    // The checks above are the only ways to fail: from here the whole section is read.
    WithFamilyKeys(state.ProductCode, state, [&](auto& record, auto keys) { ReadFileKeys(section, record, keys); });
    IniClose();  // nothing was written, nothing is rewritten
    return st;
}

QString ParameterFileMessage(const TParamFileStatus& status, const QString& fileName, uint16_t productCode,
                             bool saving, int language) {
    const bool en = language == 2;
    QString head;
    if (saving) {
        head = en ? QStringLiteral("The parameter file could not be saved.")
                  : QStringLiteral("Die Parameterdatei konnte nicht gespeichert werden.");
    } else {
        head = en ? QStringLiteral("The parameter file could not be loaded.")
                  : QStringLiteral("Die Parameterdatei konnte nicht geladen werden.");
    }
    QString why;
    switch (status.result) {
    case TParamFileResult::Ok: return QString();
    case TParamFileResult::NoFamily:
        why = en ? QStringLiteral("No device is selected.") : QStringLiteral("Es ist kein Gerät ausgewählt.");
        break;
    case TParamFileResult::Missing:
        why = en ? QStringLiteral("The file does not exist.") : QStringLiteral("Die Datei existiert nicht.");
        break;
    case TParamFileResult::NotRegular:
        why = en ? QStringLiteral("This is not a regular file.")
                 : QStringLiteral("Das ist keine gewöhnliche Datei.");
        break;
    case TParamFileResult::TooLarge:
        why = en ? QStringLiteral("The file is too large for a parameter file.")
                 : QStringLiteral("Die Datei ist zu groß für eine Parameterdatei.");
        break;
    case TParamFileResult::Unreadable:
        why = en ? QStringLiteral("The file cannot be read.") : QStringLiteral("Die Datei kann nicht gelesen werden.");
        break;
    case TParamFileResult::NoSection: {
        const QString sec = QStringLiteral("[") + QString::fromLatin1(ParameterSection(productCode)) + QStringLiteral("]");
        why = en ? QStringLiteral("The file holds no parameters for this device (section %1).").arg(sec)
                 : QStringLiteral("Die Datei enthält keine Parameter für dieses Gerät (Abschnitt %1).").arg(sec);
        break;
    }
    case TParamFileResult::WriteProtected:
        why = en ? QStringLiteral("The file is write-protected; it was left as it was.")
                 : QStringLiteral("Die Datei ist schreibgeschützt; sie blieb unverändert.");
        break;
    case TParamFileResult::WriteFailed:
        why = en ? QStringLiteral("The file could not be written; it was left as it was.")
                 : QStringLiteral("Die Datei konnte nicht geschrieben werden; sie blieb unverändert.");
        break;
    }
    QString text = head + QLatin1Char('\n') + fileName + QLatin1Char('\n') + why;
    if (!status.reason.isEmpty()) text += QStringLiteral(" (") + status.reason + QLatin1Char(')');
    if (!saving)
        text += QLatin1Char('\n') + (en ? QStringLiteral("The parameters on the pages are unchanged.")
                                        : QStringLiteral("Die Parameter auf den Seiten sind unverändert."));
    return text;
}
