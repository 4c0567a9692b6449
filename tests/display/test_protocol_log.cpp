// The measurement log writer: line layout in two locales, create and append, names that are
// refused before anything is opened, a write error and the file-size signal.

#include "display/protocol_log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// A fixed timestamp, so every date and time column in the expected lines below is a constant
// string.
const QDateTime kWhen(QDate(2018, 5, 24), QTime(14, 3, 27));

// Builds the settings for one case; with Append left false, Start begins a fresh file that gets a
// header, as the test at 309 shows.
TProtocolSettings Settings(const QString& file, bool date, bool time, QChar sep, bool append = false) {
    TProtocolSettings s;
    s.FileName = file;
    s.Date = date;
    s.Time = time;
    s.Separator = sep;
    s.Append = append;
    return s;
}

// Written only by CountFileSizeSignal; volatile sig_atomic_t is the type a signal handler may
// write. The test at 398 reads it to see whether the signal arrived.
volatile sig_atomic_t gFileSizeSignals = 0;
void CountFileSizeSignal(int) { gFileSizeSignals = gFileSizeSignals + 1; }

// Yields "<missing>" when the file cannot be opened, so a vanished file fails a comparison visibly
// instead of matching an expected empty content.
QByteArray Contents(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(ProtocolLog, LinesByColumnsSeparatorAndLocale) {
    const QLocale de(QLocale::German, QLocale::Germany), en(QLocale::English, QLocale::UnitedStates);
    const struct {
        bool date, time;
        QChar sep;
        QLocale locale;
        QString header, line;
    } cases[] = {
        {true, true, ';', de, "Date;Time;Value", "24.05.2018;14:03:27;1234"},
        {false, false, ';', de, "Value", "1234"},
        {false, true, '\t', de, "Time\tValue", "14:03:27\t1234"},
        {true, false, '\t', de, "Date\tValue", "24.05.2018\t1234"},
        {true, true, ';', en, "Date;Time;Value", "5/24/2018;2:03:27\u202fPM;1234"},
    };
    // HeaderLine depends only on the settings, while DataLine also takes the locale, so one case
    // per locale shows the date and time formats.
    for (const auto& c : cases) {
        const TProtocolSettings s = Settings("/x", c.date, c.time, c.sep);
        EXPECT_EQ(TProtocolLog::HeaderLine(s), c.header);
        QString line = TProtocolLog::DataLine(s, "1234", kWhen, c.locale);
        // Both sides map a plain space to U+202F, so the English case passes whichever blank Qt
        // puts before "PM"; no other case contains a space.
        line.replace(QChar(0x20), QChar(0x202F));  // Qt's English time may use either blank
        QString want = c.line;
        want.replace(QChar(0x20), QChar(0x202F));
        EXPECT_EQ(line, want);
    }
}

TEST(ProtocolLog, NewModeStartsAFreshFileAppendModeAddsWithoutHeader) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("log.csv");
    const QLocale de(QLocale::German, QLocale::Germany);
    {
        // Old content in the file shows that a Start without Append truncates it.
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content\r\n");
    }
    TProtocolLog log;
    const TProtocolSettings fresh = Settings(file, false, true, ';');
    ASSERT_TRUE(log.Start(fresh));
    EXPECT_TRUE(log.IsOpen());
    ASSERT_TRUE(log.Write(fresh, "1234", kWhen, de));
    log.Stop();
    EXPECT_FALSE(log.IsOpen());
    // Header first, then the data, each ended by CR LF.
    EXPECT_EQ(Contents(file), "Time;Value\r\n14:03:27;1234\r\n");

    // Appending to an existing file adds no header.
    const TProtocolSettings append = Settings(file, false, false, ';', true);
    ASSERT_TRUE(log.Start(append));
    // The value is stored as UTF-8, so "ä" becomes the two bytes c3 a4.
    ASSERT_TRUE(log.Write(append, "\u00e4 5", kWhen, de));  // UTF-8
    log.Stop();
    EXPECT_EQ(Contents(file), "Time;Value\r\n14:03:27;1234\r\n\xc3\xa4 5\r\n");

    const QString missing = dir.filePath("new.csv");
    // Append to a file that does not exist yet still writes the header, because the file is
    // created here.
    ASSERT_TRUE(log.Start(Settings(missing, true, false, '\t', true)));
    log.Stop();
    EXPECT_EQ(Contents(missing), "Date\tValue\r\n");
}

TEST(ProtocolLog, NamesThatAreNoPlainAbsoluteFileAreRefusedBeforeAnythingIsOpened) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath("fifo");
    // With no reader on the FIFO, an open for writing would block.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString names[] = {
        QString(),
        "relative.csv",
        "./here.csv",
        dir.path(),                          // a folder
        fifo,                                // would block an open for writing
        "/dev/null",                         // a device
        dir.filePath("line\nbreak.csv"),     // control characters
        dir.filePath("tab\there.csv"),
        dir.filePath("no/such/folder.csv"),  // cannot be created
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        TProtocolLog log;
        EXPECT_FALSE(log.Start(Settings(name, false, false, ';')));
        EXPECT_FALSE(log.IsOpen());
        EXPECT_FALSE(log.Reason().isEmpty());
    }
    // Only the FIFO is left in the folder, so no refused name, including the ones with control
    // characters, created an entry.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), QStringList{"fifo"});
}

TEST(ProtocolLog, AWriteErrorClosesTheLog) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("full.csv");
    TProtocolLog log;
    const TProtocolSettings s = Settings(file, false, false, ';');
    ASSERT_TRUE(log.Start(s));  // ignores the file-size signal from here on
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Both the header "Value\r\n" and each "12345\r\n" are 7 bytes long. The header plus one line
    // take 14 bytes, and the next line would end at byte 21, past the 20-byte soft limit.
    small.rlim_cur = 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int written = 0;
    bool ok = true;
    // The loop stops at the first failed Write; k < 10 bounds it in case the limit is never
    // reached.
    for (int k = 0; k < 10 && ok; ++k) {
        ok = log.Write(s, "12345", kWhen);
        written += ok ? 1 : 0;
    }
    // The old limit comes back at once, so Contents and the later tests write without the 20-byte
    // cap.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(log.Reason().isEmpty());
    EXPECT_LT(written, 10);
    EXPECT_FALSE(log.Write(s, "1", kWhen));  // closed: nothing more
    // The line that did not fit is cut off again: the file holds whole lines only.
    QByteArray want = "Value\r\n";
    // The expected file holds the header plus exactly the lines whose Write returned true.
    for (int k = 0; k < written; ++k) want += "12345\r\n";
    EXPECT_EQ(Contents(file), want);
}

// Starting a log ignores the file-size signal only where nothing handles it; a handler the
// program installed stays, and a write beyond the limit is still reported as an error.
TEST(ProtocolLog, StartLeavesTheProgramsOwnFileSizeHandler) {
    // The process's SIGXFSZ disposition is saved here and put back at 439, because both blocks
    // below change it.
    struct sigaction saved = {};
    ASSERT_EQ(sigaction(SIGXFSZ, nullptr, &saved), 0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TProtocolSettings s = Settings(dir.filePath("limit.csv"), false, false, ';');

    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    // The default disposition gives the first block the case where nothing handles the signal.
    ASSERT_EQ(sigaction(SIGXFSZ, &dfl, nullptr), 0);
    {
        TProtocolLog log;
        ASSERT_TRUE(log.Start(s));
        struct sigaction now = {};
        ASSERT_EQ(sigaction(SIGXFSZ, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, SIG_IGN) << "the default would end the program at the limit";
    }

    struct sigaction own = {};
    own.sa_handler = CountFileSizeSignal;
    sigemptyset(&own.sa_mask);
    // An empty mask blocks no extra signals while the handler runs.
    ASSERT_EQ(sigaction(SIGXFSZ, &own, nullptr), 0);
    gFileSizeSignals = 0;
    {
        TProtocolLog log;
        ASSERT_TRUE(log.Start(s));
        struct sigaction now = {};
        ASSERT_EQ(sigaction(SIGXFSZ, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, &CountFileSizeSignal);
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        small.rlim_cur = 20;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        bool ok = true;
        for (int k = 0; k < 10 && ok; ++k) ok = log.Write(s, "12345", kWhen);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(log.Reason().isEmpty());
        // With a handler in place, going past the limit delivers the signal, and the write still
        // fails; the test checks both the counter and the false result.
        EXPECT_GT(gFileSizeSignals, 0);
    }
    sigaction(SIGXFSZ, &saved, nullptr);
}

TEST(ProtocolLog, AFileDeletedMovedOrReplacedDuringTheLogEndsIt) {
    const char* const faults[] = {"deleted", "moved", "replaced"};
    for (const char* fault : faults) {
        SCOPED_TRACE(fault);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString file = dir.filePath("log.csv");
        const TProtocolSettings s = Settings(file, false, false, ';');
        TProtocolLog log;
        ASSERT_TRUE(log.Start(s));
        ASSERT_TRUE(log.Write(s, "1", kWhen));
        if (QByteArray(fault) == "deleted") {
            ASSERT_TRUE(QFile::remove(file));
        } else {
            // Renaming serves both "moved" and "replaced"; for "replaced", an empty file is then
            // created under the old name.
            ASSERT_TRUE(QFile::rename(file, file + ".old"));
        }
        if (QByteArray(fault) == "replaced") {
            QFile other(file);
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        }
        // The log sees that the path no longer names the file it opened and refuses the write.
        EXPECT_FALSE(log.Write(s, "2", kWhen));
        EXPECT_FALSE(log.IsOpen());
        EXPECT_FALSE(log.Reason().isEmpty());
        if (QByteArray(fault) != "deleted") {
            // The renamed file holds only the header and the first value, so the refused "2" went
            // nowhere.
            EXPECT_EQ(Contents(file + ".old"), "Value\r\n1\r\n");
        }
        if (QByteArray(fault) == "replaced") {
            // The new file at the old path stays empty, so the log did not reopen by name.
            EXPECT_EQ(Contents(file), "");
        }
    }
}

// A file that an earlier run left with an unfinished line (a crash, a pulled disk) is cut
// back to its last whole line before appending, so no line is glued onto a fragment.
TEST(ProtocolLog, AppendingCutsAnUnfinishedLastLine) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        QByteArray before, after;
    } cases[] = {
        {"Value\r\n1500\r\n03:11:35;150", "Value\r\n1500\r\n7\r\n"},
        {"Value\r\n1500\r\n", "Value\r\n1500\r\n7\r\n"},
        {"no line end at all", "7\r\n"},
        {"", "7\r\n"},
        {QByteArray(5000, 'x') + "\n" + QByteArray(5000, 'y'), QByteArray(5000, 'x') + "\n7\r\n"},
    };
    // In the first case the fragment "03:11:35;150" is cut, leaving "Value\r\n1500\r\n" before
    // "7\r\n". With no line end at all, everything goes. The existing files, even the empty one,
    // get no header. In the last case a bare LF counts as a line end even 5000 bytes before the
    // end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before.left(40).toStdString());
        const QString file = dir.filePath("append.csv");
        {
            QFile f(file);
            // Truncate gives each case exactly its own bytes, since every case reuses the same
            // file name.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.before);
        }
        const TProtocolSettings s = Settings(file, false, false, ';', true);
        TProtocolLog log;
        ASSERT_TRUE(log.Start(s));
        ASSERT_TRUE(log.Write(s, "7", kWhen));
        log.Stop();
        EXPECT_EQ(Contents(file), c.after);
    }
}

TEST(ProtocolLog, ARelativeNameLiesInTheGivenFolder) {
    // A relative name is joined to the folder, with or without a trailing slash. An absolute name
    // is kept unchanged, and an empty name stays empty.
    EXPECT_EQ(TProtocolLog::ResolvedName("log.csv", "/home/u/Documents/"), "/home/u/Documents/log.csv");
    EXPECT_EQ(TProtocolLog::ResolvedName("sub/log.csv", "/docs"), "/docs/sub/log.csv");
    EXPECT_EQ(TProtocolLog::ResolvedName("/var/log.csv", "/docs"), "/var/log.csv");
    EXPECT_EQ(TProtocolLog::ResolvedName("", "/docs"), "");
}

}  // namespace
