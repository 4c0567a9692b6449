#pragma once
// The text of a PDF as a reader's tools see it: pdftotext (layout kept, so a table row stays
// one line) and pdffonts.

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace reporttest {

inline QString RunTool(const QString& tool, const QStringList& args) {
    const QString exe = QStandardPaths::findExecutable(tool);
    if (exe.isEmpty()) {
        ADD_FAILURE() << tool.toStdString() << " is missing (Debian package poppler-utils)";
        return QString();
    }
    QProcess p;
    p.start(exe, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline QString PdfText(const QString& pdf) { return RunTool(QStringLiteral("pdftotext"), {"-layout", pdf, "-"}); }

// The lines of the text between a line starting with `from` and the next line that is `to`
// (both trimmed); empty when `from` is not there.
inline QStringList Section(const QString& text, const QString& from, const QString& to) {
    QStringList out;
    bool in = false;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!in && t.startsWith(from)) {
            in = true;
            continue;
        }
        if (in && t == to) break;
        if (in) out << line;
    }
    return out;
}

// The one line that holds all of the parts, or an empty string.
inline QString LineWith(const QString& text, const QStringList& parts) {
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        bool all = true;
        for (const QString& p : parts) all = all && line.contains(p);
        if (all) return line;
    }
    return QString();
}

}  // namespace reporttest
