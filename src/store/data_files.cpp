/*
 * Builds an ordered, duplicate-free list of data folders and looks a bare file name up in them,
 * returning the first regular file found.
 */
#include "store/data_files.h"

#include <QDir>
#include <QFileInfo>

namespace {
QString WithSlash(QString dir) {
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir;
}
}  // namespace

QStringList DataFolders(const QString& programFolder) {
    QStringList folders;
    const auto add = [&folders](const QString& dir) {
        if (dir.isEmpty()) return;
        const QString clean = WithSlash(QDir::cleanPath(dir));
        // cleanPath plus a trailing slash makes one folder spelled two ways compare equal, so it
        // is searched once.
        if (!folders.contains(clean)) folders << clean;
    };
    add(programFolder);
    // With an empty programFolder the relative path would resolve under the file system root, so
    // it is skipped.
    if (!programFolder.isEmpty()) add(programFolder + QStringLiteral("/../share/tessaro-one"));
#ifdef TESSARO_DATA_DIR
    add(QStringLiteral(TESSARO_DATA_DIR));
#endif
    return folders;
}

QString FindDataFile(const QString& name, const QString& programFolder) {
    // A name is a plain file name: no way out of the data folders.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..")) return QString();
    for (const QString& dir : DataFolders(programFolder)) {
        const QString path = dir + name;
        if (QFileInfo(path).isFile()) return path;
    }
    return QString();
}
