#pragma once
// The measurement log: one text line per display tick, columns separated by a tab or ";",
// optionally led by the date and the time. UTF-8, every line ended by CR LF and flushed at
// once, so a crash or a pulled cable loses no line already shown. The file only ever ends
// in a whole line: a write that fails half-way is cut off again.

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <memory>

struct TProtocolSettings {
    QString FileName;       // full path
    bool Date = false;      // a date column first
    bool Time = false;      // a time column (after the date)
    bool Append = false;    // false: every start creates the file anew
    QChar Separator = QChar('\t');
};

class TProtocolLog {
public:
    TProtocolLog();
    ~TProtocolLog();
    TProtocolLog(const TProtocolLog&) = delete;
    TProtocolLog& operator=(const TProtocolLog&) = delete;

    // Opens the file by the settings: created with a header line, or appended to without
    // one. False (nothing left open) when the name is refused or the file cannot be
    // created, opened or written; Reason() says why.
    bool Start(const TProtocolSettings& settings);
    // One data line, built from the settings in force now and one clock reading. False on a
    // write error, or when the file was deleted, moved or replaced since the start (lines
    // would go nowhere); the file is closed then and Reason() says why.
    bool Write(const TProtocolSettings& settings, const QString& value, const QDateTime& now,
               const QLocale& locale = QLocale());
    void Stop();
    bool IsOpen() const;
    QString Reason() const { return fReason; }

    static QString HeaderLine(const TProtocolSettings& settings);
    static QString DataLine(const TProtocolSettings& settings, const QString& value, const QDateTime& now,
                            const QLocale& locale);
    // A log goes only to a regular file named by an absolute path without control
    // characters; empty when the name is fine, else why not.
    static QString RefusedName(const QString& fileName);
    // The file a log name means: a name without a folder part goes into folder (the
    // documents folder, where the file chooser puts it too); an absolute one stays.
    static QString ResolvedName(const QString& fileName, const QString& folder);

private:
    bool WriteLine(const QString& line);
    // The file at the name is still the one written to.
    bool StillThere();
    void Fail(const QString& reason);

    int fFd = -1;
    QByteArray fPath;
    QString fReason;
};
