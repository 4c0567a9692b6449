// The INI engine, the settings routines and the small utilities around them.

#include "store/settings.h"
#include "support/temp_home.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

struct RewriteCase {
    const char* name;
    QByteArray before;  // file content, or "<missing>"
    const char* section;
    const char* key;
    QByteArray value;
    QByteArray after;
};

class IniRewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(IniRewrite, FileContentAfterOneWrite) {
    const RewriteCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("t.ini");
    if (c.before != "<missing>") WriteAll(path, c.before);
    ASSERT_TRUE(IniOpen(path));
    IniWriteString(c.section, c.key, c.value);
    ASSERT_TRUE(IniClose());
    EXPECT_EQ(ReadAll(path), c.after) << c.name;
}

const QByteArray k300(300, 'v');

INSTANTIATE_TEST_SUITE_P(
    Cases, IniRewrite,
    ::testing::Values(
        RewriteCase{"new file", "<missing>", "Default", "Language", "2", "[DEFAULT]\r\nLANGUAGE=2\r\n"},
        RewriteCase{"names upper-cased, sections separated, values keep case",
                    "[Default]\r\nLanguage=2\r\n[Other]\r\na=b\r\n", "Default", "Language", "2",
                    "[DEFAULT]\r\nLANGUAGE=2\r\n\r\n[OTHER]\r\nA=b\r\n"},
        RewriteCase{"LF and lone CR line ends, empty lines skipped", "[a]\n\n\nx=1\r\ry=2\n", "a", "y", "3",
                    "[A]\r\nX=1\r\nY=3\r\n"},
        RewriteCase{"new key goes to the end of its section", "[A]\r\nk=1\r\n\r\n[B]\r\nz=9\r\n", "a", "New", "n",
                    "[A]\r\nK=1\r\nNEW=n\r\n\r\n[B]\r\nZ=9\r\n"},
        RewriteCase{"new section goes to the end", "[A]\r\nk=1\r\n", "b", "k", "2",
                    "[A]\r\nK=1\r\n\r\n[B]\r\nK=2\r\n"},
        RewriteCase{"section line with a trailing blank is another section", "[Default] \r\nX=1\r\n", "Default",
                    "Language", "1", "[DEFAULT] \r\nX=1\r\n\r\n[DEFAULT]\r\nLANGUAGE=1\r\n"},
        RewriteCase{"line without = comes back as =", "[Default]\r\n; a comment\r\nA=1\r\n", "Default", "A", "2",
                    "[DEFAULT]\r\n=\r\nA=2\r\n"},
        RewriteCase{"first of two equal keys is updated, the second stays", "[D]\r\nK=1\r\nK=2\r\n", "D", "k", "3",
                    "[D]\r\nK=3\r\nK=2\r\n"},
        RewriteCase{"nothing trimmed: key with a blank is another key", "[D]\r\nLanguage = 1\r\n", "D", "Language",
                    "2", "[D]\r\nLANGUAGE = 1\r\nLANGUAGE=2\r\n"},
        RewriteCase{"text after the bracket belongs to the section line", "[d] ; note\r\nk=1\r\n", "x", "k", "1",
                    "[D] ; NOTE\r\nK=1\r\n\r\n[X]\r\nK=1\r\n"},
        RewriteCase{"long values are kept whole in the file (readers see 255 characters)",
                    "[D]\r\nlong=" + k300 + "\r\n", "D", "k", "1", "[D]\r\nLONG=" + k300 + "\r\nK=1\r\n"},
        RewriteCase{"8-bit bytes stay as they are; only ASCII letters are upper-cased",
                    "[D]\r\nk\xe4y=Gr\xf6\xdf" "e\r\n", "D", "other", "\xc3\xa4", "[D]\r\nK\xe4Y=Gr\xf6\xdf" "e\r\nOTHER=\xc3\xa4\r\n"},
        RewriteCase{"keys before the first section are kept", "x=1\r\n[D]\r\na=1\r\n", "D", "a", "2",
                    "X=1\r\n\r\n[D]\r\nA=2\r\n"},
        RewriteCase{"value with = inside splits at the first =", "[D]\r\na=b=c\r\n", "D", "z", "1",
                    "[D]\r\nA=b=c\r\nZ=1\r\n"}));

struct ReadCase {
    QByteArray stored;
    int32_t integer;  // expected IniReadInteger with default -7
    bool boolean;     // expected IniReadBool with default false
};

class IniRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, IntegerAndBoolRules) {
    const ReadCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("r.ini");
    WriteAll(path, "[S]\r\nK=" + c.stored + "\r\n");
    ASSERT_TRUE(IniOpen(path));
    EXPECT_EQ(IniReadInteger("s", "k", -7), c.integer) << c.stored.constData();
    EXPECT_EQ(IniReadBool("s", "k", false), c.boolean) << c.stored.constData();
    EXPECT_EQ(IniReadString("s", "k", "d"), c.stored);
    EXPECT_EQ(IniReadInteger("s", "missing", -7), -7);
    EXPECT_TRUE(IniReadBool("missing", "k", true));
    IniClose();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    ::testing::Values(ReadCase{"0", 0, false}, ReadCase{"1", 1, true}, ReadCase{"no", -7, true},
                      ReadCase{"", -7, true}, ReadCase{"12 ", -7, true}, ReadCase{"  12", 12, true},
                      ReadCase{"$1F", 31, true}, ReadCase{"0x1f", 31, true}, ReadCase{"X1F", 31, true},
                      ReadCase{"0X10", 16, true}, ReadCase{"-5", -5, true}, ReadCase{"+7", 7, true},
                      ReadCase{"-$10", -16, true}, ReadCase{"$FFFFFFFF", -1, true},
                      ReadCase{"$100000000", -7, true}, ReadCase{"2147483647", 2147483647, true},
                      ReadCase{"2147483648", -7, true}, ReadCase{"-2147483648", INT32_MIN, true},
                      ReadCase{"00", 0, true}, ReadCase{"1.5", -7, true}, ReadCase{"-", -7, true},
                      ReadCase{"$", -7, true}, ReadCase{"\t3", 3, true}));

TEST(IniEngine, MissingFileReadsDefaultsAndCreatesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("none.ini");
    ASSERT_TRUE(IniOpen(path));
    EXPECT_EQ(IniReadString("Default", "Language", "x"), "x");
    EXPECT_FALSE(IniFindSection("Default"));
    EXPECT_FALSE(IniFindIdent("Language"));
    EXPECT_TRUE(IniClose());
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(IniEngine, UnchangedDocumentIsNotRewritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.ini");
    const QByteArray original = "[a]\nk=1\n\n\n";
    WriteAll(path, original);
    ASSERT_TRUE(IniOpen(path));
    EXPECT_EQ(IniReadInteger("A", "K", 0), 1);
    EXPECT_TRUE(IniClose());
    EXPECT_EQ(ReadAll(path), original);
}

TEST(IniEngine, WriteIntegerAndBoolUseDecimalAndOneZero) {
    QTemporaryDir dir;
    const QString path = dir.filePath("w.ini");
    ASSERT_TRUE(IniOpen(path));
    IniWriteInteger("S", "i", -42);
    IniWriteBool("S", "t", true);
    IniWriteBool("S", "f", false);
    ASSERT_TRUE(IniClose());
    EXPECT_EQ(ReadAll(path), "[S]\r\nI=-42\r\nT=1\r\nF=0\r\n");
}

// A failed write must leave the old file exactly as it was (the engine writes a temporary
// file and renames it). The write is made to fail by a file-size limit, which stops root too.
TEST(IniEngine, FailedWriteKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("full.ini");
    const QByteArray original = "[DEFAULT]\r\nLANGUAGE=2\r\nTEMPFORMAT=1\r\n";
    WriteAll(path, original);

    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tiny = saved;
    tiny.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);

    ASSERT_TRUE(IniOpen(path));
    IniWriteString("Default", "ProtocollFileName", QByteArray(200, 'p'));
    const bool written = IniClose();

    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_FALSE(written);
    EXPECT_EQ(ReadAll(path), original);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"full.ini"}) << "temporary file left behind";
}

// In a read-only folder no temporary file can be made: a writable file is rewritten in
// place, a read-only one stays as it was.
TEST(IniEngine, ReadOnlyFolderRewritesAWritableFileInPlace) {
    if (geteuid() == 0) GTEST_SKIP() << "root ignores permissions; NoRoomForATemporaryFileRewritesInPlace covers this";
    QTemporaryDir dir;
    const QString path = dir.filePath("rw.ini");
    const QString locked = dir.filePath("ro.ini");
    WriteAll(path, "[D]\r\nA=1\r\n");
    WriteAll(locked, "[D]\r\nA=1\r\n");
    QFile::setPermissions(locked, QFileDevice::ReadOwner);
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(IniOpen(path));
    IniWriteString("D", "A", "2");
    EXPECT_TRUE(IniClose());
    ASSERT_TRUE(IniOpen(locked));
    IniWriteString("D", "A", "2");
    EXPECT_FALSE(IniClose());
    EXPECT_FALSE(IniError().isEmpty());
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(ReadAll(path), "[D]\r\nA=2\r\n");
    EXPECT_EQ(ReadAll(locked), "[D]\r\nA=1\r\n");
}

// A file that exists but cannot be read must not be replaced by a document holding only the
// new key.
TEST(IniEngine, UnreadableFileIsNeverOverwritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath("dir.ini");
    ASSERT_TRUE(QDir().mkpath(path));  // a folder where the file should be: exists, cannot be read
    EXPECT_FALSE(IniOpen(path));
    IniWriteString("D", "A", "1");
    EXPECT_FALSE(IniClose());
    EXPECT_TRUE(QFileInfo(path).isDir());
}

// Readers see at most 255 characters: UTF-8 is cut after a whole character (never into
// Windows-1252 garbage), 8-bit text of the old platform after 255 bytes.
TEST(IniEngine, LongValuesAreCutOnACharacterBoundary) {
    QTemporaryDir dir;
    const QString path = dir.filePath("long.ini");
    const QByteArray umlauts = QString(300, QChar(0x00FC)).toUtf8();    // 600 bytes
    const QByteArray euros = QString(100, QChar(0x20AC)).toUtf8();      // 300 bytes, 100 characters
    const QByteArray mixed = QByteArray(254, 'a') + "\xc3\xbc" + "zz";  // the 255th character is 2 bytes
    const QByteArray latin = QByteArray(300, '\xfc');                   // not UTF-8
    WriteAll(path, "[D]\r\nU=" + umlauts + "\r\nE=" + euros + "\r\nM=" + mixed + "\r\nL=" + latin + "\r\n");
    ASSERT_TRUE(IniOpen(path));
    EXPECT_EQ(IniReadString("D", "U", ""), QString(255, QChar(0x00FC)).toUtf8());
    EXPECT_EQ(DecodeText(IniReadString("D", "U", "")), QString(255, QChar(0x00FC)));
    EXPECT_EQ(IniReadString("D", "E", ""), euros);
    EXPECT_EQ(IniReadString("D", "M", ""), QByteArray(254, 'a') + "\xc3\xbc");
    EXPECT_EQ(IniReadString("D", "L", ""), QByteArray(255, '\xfc'));
    IniWriteString("D", "Other", "1");
    ASSERT_TRUE(IniClose());
    // What was stored is written back whole, not as the readers' cut.
    EXPECT_TRUE(ReadAll(path).contains("U=" + umlauts + "\r\n"));
}

TEST(IniEngine, LineBreaksAreRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath("lb.ini");
    const QByteArray original = "[D]\r\nA=1\r\n";
    WriteAll(path, original);
    ASSERT_TRUE(IniOpen(path));
    for (const QByteArray& bad : {QByteArray("x\r\nPORT=/dev/ttyS0"), QByteArray("x\nB=2"), QByteArray("x\rB=2")}) {
        EXPECT_FALSE(IniWriteString("D", "A", bad)) << bad.constData();
        EXPECT_FALSE(IniWriteString("D", bad, "1")) << bad.constData();
        EXPECT_FALSE(IniWriteString(bad, "A", "1")) << bad.constData();
    }
    EXPECT_FALSE(IniWriteString("D", "K=V", "1"));
    EXPECT_FALSE(IniWriteString("D", "[X]", "1"));  // would read back as a section
    EXPECT_EQ(IniReadString("D", "A", ""), "1");
    EXPECT_TRUE(IniClose());
    EXPECT_EQ(ReadAll(path), original);
}

// A settings file that is a symbolic link stays one: the write goes to its target.
TEST(IniEngine, SymbolicLinksAreWrittenThrough) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("real"));
    const QString target = dir.filePath("real/settings.ini");
    WriteAll(target, "[D]\r\nA=1\r\n");
    const QString link = dir.filePath("link.ini");
    ASSERT_EQ(symlink("real/settings.ini", QFile::encodeName(link).constData()), 0);
    ASSERT_TRUE(IniOpen(link));
    EXPECT_EQ(IniReadInteger("D", "A", 0), 1);
    IniWriteInteger("D", "A", 2);
    ASSERT_TRUE(IniClose());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadAll(target), "[D]\r\nA=2\r\n");
    // A link whose target does not exist yet creates the target.
    const QString dangling = dir.filePath("dangling.ini");
    ASSERT_EQ(symlink("real/new.ini", QFile::encodeName(dangling).constData()), 0);
    ASSERT_TRUE(IniOpen(dangling));
    IniWriteInteger("D", "B", 3);
    ASSERT_TRUE(IniClose());
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_EQ(ReadAll(dir.filePath("real/new.ini")), "[D]\r\nB=3\r\n");
}

// When no temporary file can be made beside the file (here: its name leaves no room for the
// temporary suffix, as a read-only folder would, which root does not feel), it is rewritten
// in place, shrinking and growing.
TEST(IniEngine, NoRoomForATemporaryFileRewritesInPlace) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QString(250, 'n') + ".ini");
    WriteAll(path, "[D]\r\nA=" + QByteArray(100, 'x') + "\r\nB=2\r\n");
    ASSERT_TRUE(IniOpen(path));
    IniWriteString("D", "A", "1");
    ASSERT_TRUE(IniClose());
    EXPECT_EQ(ReadAll(path), "[D]\r\nA=1\r\nB=2\r\n");
    ASSERT_TRUE(IniOpen(path));
    IniWriteString("D", "C", QByteArray(50, 'c'));
    ASSERT_TRUE(IniClose());
    EXPECT_EQ(ReadAll(path), "[D]\r\nA=1\r\nB=2\r\nC=" + QByteArray(50, 'c') + "\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

// Files far larger than a settings file are neither read nor overwritten; a FIFO in the
// file's place does not hang the program.
TEST(IniEngine, FilesItCannotSanelyHoldAreRefused) {
    QTemporaryDir dir;
    const QString huge = dir.filePath("huge.ini");
    WriteAll(huge, "[D]\r\nA=1\r\n");
    ASSERT_EQ(truncate(QFile::encodeName(huge).constData(), off_t(3) << 30), 0);  // 3 GiB, sparse
    const QString big = dir.filePath("big.ini");
    WriteAll(big, "[D]\r\nA=" + QByteArray((1 << 20), 'x') + "\r\n");
    const QString fifo = dir.filePath("fifo.ini");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {huge, big, fifo}) {
        const qint64 before = QFileInfo(path).size();
        EXPECT_FALSE(IniOpen(path)) << path.toStdString();
        EXPECT_FALSE(IniError().isEmpty());
        EXPECT_EQ(IniReadInteger("D", "A", -1), -1);
        IniWriteString("D", "A", "2");
        EXPECT_FALSE(IniClose());
        EXPECT_EQ(QFileInfo(path).size(), before) << path.toStdString();
    }
    // A document that would grow past the limit is not written either.
    const QString grow = dir.filePath("grow.ini");
    ASSERT_TRUE(IniOpen(grow));
    for (int i = 0; i < 5000; ++i) IniWriteString("D", "K" + QByteArray::number(i), QByteArray(250, 'v'));
    EXPECT_FALSE(IniClose());
    EXPECT_FALSE(QFileInfo::exists(grow));
}

// Under a file-size limit the write fails as a write error instead of the signal ending the
// program, and no temporary file stays behind.
TEST(IniEngine, FileSizeLimitIsAWriteError) {
    QTemporaryDir dir;
    const QString path = dir.filePath("limit.ini");
    WriteAll(path, "[D]\r\nA=1\r\n");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_DFL);
        rlimit tiny;
        getrlimit(RLIMIT_FSIZE, &tiny);
        tiny.rlim_cur = 16;
        setrlimit(RLIMIT_FSIZE, &tiny);
        bool ok = IniOpen(path);
        IniWriteString("D", "B", QByteArray(100, 'b'));
        ok = ok && !IniClose() && !IniError().isEmpty();
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadAll(path), "[D]\r\nA=1\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"limit.ini"});
}

TEST(Text, DecodeUtf8ElseWindows1252) {
    EXPECT_EQ(DecodeText("Gr\xc3\xb6\xc3\x9f" "e"), QString::fromUtf8("Größe"));
    EXPECT_EQ(DecodeText("Gr\xf6\xdf" "e \x80"), QString::fromUtf8("Größe €"));
    EXPECT_EQ(EncodeText(QString::fromUtf8("ä")), QByteArray("\xc3\xa4"));
}

class SettingsFile : public ::testing::Test {
protected:
    TempHome home;
};

TEST_F(SettingsFile, NameAndFolder) {
    EXPECT_EQ(AppDataFolder(), home.Config() + "/");
    EXPECT_EQ(SettingsFileName(), home.Config() + "/tessaro-one.ini");
    EXPECT_TRUE(ProgramFolder().endsWith('/'));
    EXPECT_TRUE(PersonalFolder().endsWith('/'));
}

TEST_F(SettingsFile, RoundTripAndDefaults) {
    EXPECT_EQ(SettingsReadInteger("Language", 1), 1);
    EXPECT_FALSE(QFileInfo::exists(SettingsFileName()));
    EXPECT_TRUE(SettingsWriteInteger("Language", 2));
    EXPECT_TRUE(SettingsWriteBool("TempFormat", true));
    EXPECT_TRUE(SettingsWriteString("ProtocollFileName", QString::fromUtf8("/tmp/Messung ä.txt")));
    EXPECT_EQ(SettingsReadInteger("language", 1), 2);
    EXPECT_TRUE(SettingsReadBool("TempFormat", false));
    EXPECT_EQ(SettingsReadString("ProtocollFileName", ""), QString::fromUtf8("/tmp/Messung ä.txt"));
    EXPECT_EQ(ReadAll(SettingsFileName()),
              "[DEFAULT]\r\nLANGUAGE=2\r\nTEMPFORMAT=1\r\nPROTOCOLLFILENAME=/tmp/Messung \xc3\xa4.txt\r\n");
}

TEST_F(SettingsFile, LongValuesAndPaths) {
    const QString name = QString(300, QChar(0x00E4));
    EXPECT_TRUE(SettingsWriteString("Name", name));
    EXPECT_EQ(SettingsReadString("Name", ""), name.left(255));
    EXPECT_EQ(SettingsReadPath("Name", ""), name);
    EXPECT_EQ(SettingsReadPath("Missing", "d"), "d");
    EXPECT_FALSE(SettingsWriteString("ProtocollFileName", "a\nCOMPORT1_PORT=x"));
    EXPECT_EQ(SettingsReadString("COMPort1_Port", "none"), "none");
    QString file, reason;
    EXPECT_FALSE(TakeSettingsFailure(&file, &reason)) << "a refused value is no fault of the file";
}

// A settings file kept elsewhere and linked into the folder stays linked; its lock file
// lies beside the target, where every program that follows the link finds the same one.
TEST_F(SettingsFile, LinkedSettingsFileStaysLinked) {
    const QString real = home.Home() + "/dotfiles/tessaro-one.ini";
    QDir().mkpath(home.Home() + "/dotfiles");
    WriteAll(real, "[DEFAULT]\r\nLANGUAGE=2\r\n");
    ASSERT_EQ(symlink(QFile::encodeName(real).constData(), QFile::encodeName(SettingsFileName()).constData()), 0);
    EXPECT_EQ(SettingsReadInteger("Language", 1), 2);
    EXPECT_TRUE(SettingsWriteBool("TempFormat", true));
    EXPECT_TRUE(QFileInfo(SettingsFileName()).isSymLink());
    EXPECT_EQ(ReadAll(real), "[DEFAULT]\r\nLANGUAGE=2\r\nTEMPFORMAT=1\r\n");
    EXPECT_TRUE(QFileInfo::exists(real + ".lock"));
}

TEST_F(SettingsFile, FailuresAreKeptForOneMessage) {
    ASSERT_TRUE(QDir().mkpath(SettingsFileName()));
    EXPECT_EQ(SettingsReadInteger("Language", 7), 7);
    EXPECT_FALSE(SettingsWriteInteger("Language", 2));
    QString file, reason;
    ASSERT_TRUE(TakeSettingsFailure(&file, &reason));
    EXPECT_EQ(file, SettingsFileName());
    EXPECT_EQ(reason, QString::fromLocal8Bit(strerror(EISDIR)));
    EXPECT_FALSE(TakeSettingsFailure(&file, &reason));
    EXPECT_TRUE(QFileInfo(SettingsFileName()).isDir());
}

// Another program holds the lock and does not let go: the process waits once, at most two
// seconds, then reads what the file holds without waiting again, and says so once.
TEST_F(SettingsFile, AStuckLockHolderCostsOneShortWait) {
    ASSERT_TRUE(SettingsWriteInteger("Language", 2));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        const int fd = ::open((QFile::encodeName(SettingsFileName()) + ".lock").constData(), O_RDWR);
        if (fd >= 0 && flock(fd, LOCK_EX) == 0) (void)!write(ready[1], "x", 1);
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(SettingsReadInteger("Language", 1), 2);
    const qint64 first = t.restart();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(SettingsReadInteger("Language", 1), 2);
    EXPECT_FALSE(SettingsWriteInteger("Language", 3));
    const qint64 rest = t.elapsed();
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_GE(first, 1900);
    EXPECT_LT(first, 3000);
    EXPECT_LT(rest, 500) << "ten reads and a write after the first wait";
    QString file, reason;
    ASSERT_TRUE(TakeSettingsFailure(&file, &reason));
    EXPECT_EQ(reason, "Locked by another program");
    EXPECT_FALSE(TakeSettingsFailure(&file, &reason)) << "one warning";
    // Once the holder is gone, settings are written again.
    EXPECT_TRUE(SettingsWriteInteger("Language", 3));
    EXPECT_EQ(SettingsReadInteger("Language", 1), 3);
}

// Writers killed between writing their temporary file and renaming it leave it behind; the
// next write removes those of processes that are gone, never one of a running writer.
TEST_F(SettingsFile, TemporariesOfKilledWritersAreRemoved) {
    ASSERT_TRUE(SettingsWriteInteger("Language", 2));
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    const QString stale = SettingsFileName() + QStringLiteral(".tmp-%1-a1b2c3").arg(gone);
    const QString running = SettingsFileName() + QStringLiteral(".tmp-%1-d4e5f6").arg(getppid());
    WriteAll(stale, "[DEFAULT]\r\n");
    WriteAll(running, "[DEFAULT]\r\n");
    // Killed for real, forty times, while writing.
    for (int i = 0; i < 40; ++i) {
        const pid_t writer = fork();
        if (writer == 0) {
            for (int k = 0;; ++k) SettingsWriteInteger("Counter", k);
        }
        usleep(useconds_t(2000 + 500 * (i % 7)));
        kill(writer, SIGKILL);
        waitpid(writer, nullptr, 0);
    }
    ASSERT_TRUE(SettingsWriteInteger("Language", 3));
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(running));
    const QStringList left = QDir(home.Config()).entryList({"tessaro-one.ini.*"}, QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, (QStringList{"tessaro-one.ini.lock", QFileInfo(running).fileName()}));
    EXPECT_EQ(SettingsReadInteger("Language", 1), 3);
}

// Two programs writing at once: every write that reported success is in the file.
TEST_F(SettingsFile, TwoProgramsLoseNoWrites) {
    ASSERT_TRUE(SettingsWriteInteger("Start", 1));
    const int kKeys = 100;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool ok = true;
        for (int i = 0; i < kKeys; ++i) ok = SettingsWriteInteger(QString("Child%1").arg(i), i) && ok;
        _exit(ok ? 0 : 1);
    }
    bool ok = true;
    for (int i = 0; i < kKeys; ++i) ok = SettingsWriteInteger(QString("Parent%1").arg(i), i) && ok;
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a write in the second program failed";
    EXPECT_TRUE(ok);
    int lost = 0;
    for (int i = 0; i < kKeys; ++i) {
        lost += SettingsReadInteger(QString("Child%1").arg(i), -1) != i;
        lost += SettingsReadInteger(QString("Parent%1").arg(i), -1) != i;
    }
    EXPECT_EQ(lost, 0);
}

TEST_F(SettingsFile, FoldersFallBackAndCarryASlash) {
    qputenv("XDG_CONFIG_HOME", "relative/not/allowed");
    // A relative XDG path is ignored in favour of ~/.config.
    EXPECT_EQ(AppDataFolder(), home.Home() + "/.config/");
}

TEST(Utilities, RoundNearestHalvesAwayFromZero) {
    const struct {
        double x;
        int64_t r;
    } cases[] = {{2.5, 3}, {-2.5, -3}, {2.49, 2}, {-2.49, -2}, {0.0, 0}, {0.5, 1}, {-0.5, -1}, {1e10 + 0.7, 10000000001}};
    for (const auto& c : cases) EXPECT_EQ(RoundNearest(c.x), c.r) << c.x;
}

TEST(Utilities, LeftAndRightText) {
    EXPECT_EQ(RightText("abc", 5), "abc");
    EXPECT_EQ(RightText("abc", 2), "bc");
    EXPECT_EQ(RightText("abc", -1), "");
    EXPECT_EQ(LeftText("abc", 0), "");
    EXPECT_EQ(LeftText("abc", 2), "ab");
    EXPECT_EQ(LeftText("abc", 9), "abc");
}

TEST(Utilities, BusyWaitSleepsTheGivenTime) {
    const uint32_t t0 = GetTickCount32();
    clock_t c0 = clock();
    BusyWait(120);
    const uint32_t elapsed = GetTickCount32() - t0;
    EXPECT_GE(elapsed, 120u);
    EXPECT_LT(elapsed, 1000u);
    // Sleeping, not spinning: far less processor time than wall time.
    EXPECT_LT(double(clock() - c0) / CLOCKS_PER_SEC, 0.05);
}

TEST(Utilities, RunProgramStartsWithoutAShell) {
    QTemporaryDir dir;
    const QString marker = dir.filePath("a b;touch x");
    EXPECT_TRUE(RunProgram("/usr/bin/touch", {marker}, true));
    EXPECT_TRUE(QFileInfo::exists(marker));  // one argument with blank and ';', not a command line
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x")));
    EXPECT_FALSE(RunProgram("/nonexistent/program", {}, true));
}

}  // namespace
