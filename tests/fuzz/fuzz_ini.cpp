// The INI engine: a file of any bytes is read, looked up, changed by one write and written
// back; the written value must read back as written (up to the readers' 255 characters),
// and a refused write must leave the file byte for byte.
#include "store/settings.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

namespace {

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool ValidUtf8(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)utf8.decode(bytes);
    return !utf8.hasError();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fuzz.ini"));
    FuzzedDataProvider in(data, size);
    const QByteArray section = QByteArray::fromStdString(in.ConsumeRandomLengthString(24));
    const QByteArray key = QByteArray::fromStdString(in.ConsumeRandomLengthString(24));
    const QByteArray value = QByteArray::fromStdString(in.ConsumeRandomLengthString(600));
    const std::string file = in.ConsumeRemainingBytesAsString();
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) abort();
        f.write(file.data(), qint64(file.size()));
    }

    if (!IniOpen(path)) abort();  // any bytes of a small regular file can be read
    // Look-ups of every kind; values never exceed 255 characters.
    const QByteArray s = IniReadString(section, key, "default");
    if (s.size() > 255 * 4) abort();
    (void)IniReadInteger(section, key, 0);
    (void)IniReadBool(section, key, false);
    (void)DecodeText(s);
    int32_t parsed;
    (void)ParseIniInteger(value, &parsed);

    const QByteArray before = ReadFile(path);
    const bool accepted = IniWriteString(section, key, value);
    const bool written = IniClose();
    if (!written) abort();
    if (!accepted) {
        if (ReadFile(path) != before) abort();
        return 0;
    }

    // Read back: the value, or its first 255 characters; UTF-8 stays UTF-8.
    if (!IniOpen(path)) abort();
    QByteArray back;
    if (!IniFindSection(section) || !IniFindIdent(key, &back)) abort();
    IniClose();
    if (!value.startsWith(back)) abort();
    if (back.size() < value.size() && back.size() < 255) abort();
    if (ValidUtf8(value) && !ValidUtf8(back)) abort();
    return 0;
}
