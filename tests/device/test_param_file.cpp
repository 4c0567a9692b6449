// Parameter files on the INI engine: the bytes of a new file, other products' sections kept
// through a save, the reading rules, and the files a load or save must refuse.

#include "store/app_state.h"
#include "device/param_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// The record as the list of its file values, in key order.
std::vector<int32_t> Values(const TOPTParameters& p) {
    std::vector<int32_t> v;
    for (const TFileKey<TOPTParameters>& k : OPTFileKeys()) v.push_back(p.*k.field);
    return v;
}

// A record with every field different from its default.
TOPTParameters Distinct() {
    TOPTParameters p;
    int32_t n = -7;
    for (const TFileKey<TOPTParameters>& k : OPTFileKeys()) p.*k.field = (n += 13);
    return p;
}

AppState OptState(const TOPTParameters& p = TOPTParameters()) {
    AppState s;
    s.ProductCode = 0x0100;
    s.OPTParameters = p;
    return s;
}

const QByteArray kNewOptFile =
    "[T256]\r\nAUTOSTART=4\r\nTRIGGERZEIT=0\r\nTRIGGERFLANKE=0\r\nMITTELWERT=1\r\nMESSFREQUENZ=0\r\n"
    "ERRORMODE=0\r\nQ1SCHWELLE=9900\r\nQ1BEREICH=1200\r\nQ1HYSTERESE=200\r\nQ1AUSGANG=1\r\n"
    "Q2SCHWELLE=10500\r\nQ2BEREICH=1200\r\nQ2HYSTERESE=200\r\nQ2AUSGANG=1\r\nQ3SCHWELLE=11100\r\n"
    "Q3BEREICH=1200\r\nQ3HYSTERESE=200\r\nQ3AUSGANG=1\r\nANALOG_20MA=12000\r\nANALOG_4MA=0\r\n";

TEST(ParamFile, SectionNameIsTheWholeCodeUnsigned) {
    EXPECT_EQ(ParameterSection(0x0100), "T256");
    EXPECT_EQ(ParameterSection(0x0101), "T257");
    EXPECT_EQ(ParameterSection(0x0403), "T1027");
    EXPECT_EQ(ParameterSection(0x0501), "T1281");
    EXPECT_EQ(ParameterSection(0xFFFF), "T65535");
}

TEST(ParamFile, NewOptFileHoldsTheTwentyKeysInOrderWithCrLf) {
    QTemporaryDir dir;
    const QString path = dir.filePath("new.par");
    const TParamFileStatus st = WriteParameterFile(path, OptState());
    ASSERT_TRUE(st.ok()) << int(st.result);
    EXPECT_EQ(ReadAll(path), kNewOptFile);
}

TEST(ParamFile, OtherSectionsAndUnknownKeysSurviveASaveByteForByte) {
    QTemporaryDir dir;
    const QString path = dir.filePath("shared.par");
    // Written by the program before: a COIL set, and an older OPT set with a key we no longer know.
    const QByteArray coil = "[T1027]\r\nLIN0=5\r\nLIN10=-17\r\nDAUERMESSUNG=1\r\nNAME=Halle 3 Tür\r\n";
    WriteAll(path, coil + "\r\n[T256]\r\nMITTELWERT=9\r\nLEGACY=x\r\n");

    TOPTParameters p = Distinct();
    ASSERT_TRUE(WriteParameterFile(path, OptState(p)).ok());
    QByteArray opt = "[T256]\r\n";
    opt += "MITTELWERT=" + QByteArray::number(p.Mittelwert) + "\r\nLEGACY=x\r\n";
    for (const TFileKey<TOPTParameters>& k : OPTFileKeys()) {
        if (QByteArray(k.name) == "Mittelwert") continue;
        opt += QByteArray(k.name).toUpper() + "=" + QByteArray::number(p.*k.field) + "\r\n";
    }
    EXPECT_EQ(ReadAll(path), coil + "\r\n" + opt);

    // A second save with the defaults changes the values only.
    ASSERT_TRUE(WriteParameterFile(path, OptState()).ok());
    const QByteArray after = ReadAll(path);
    EXPECT_TRUE(after.startsWith(coil + "\r\n[T256]\r\nMITTELWERT=1\r\nLEGACY=x\r\nAUTOSTART=4\r\n")) << after.constData();
    EXPECT_TRUE(after.endsWith("ANALOG_4MA=0\r\n"));

    // A section after ours and a file without any section header keep their place too.
    WriteAll(path, "[T256]\r\nAUTOSTART=5\r\n\r\n[T257]\r\nLEDPOWER=3\r\n");
    ASSERT_TRUE(WriteParameterFile(path, OptState()).ok());
    const QByteArray third = ReadAll(path);
    EXPECT_TRUE(third.startsWith("[T256]\r\nAUTOSTART=4\r\nTRIGGERZEIT=0\r\n"));
    EXPECT_TRUE(third.endsWith("ANALOG_4MA=0\r\n\r\n[T257]\r\nLEDPOWER=3\r\n")) << third.constData();
}

TEST(ParamFile, WhatASaveWritesALoadReadsBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath("round.par");
    ASSERT_TRUE(WriteParameterFile(path, OptState(Distinct())).ok());
    AppState s = OptState();
    ASSERT_TRUE(ReadParameterFile(path, s).ok());
    EXPECT_EQ(Values(s.OPTParameters), Values(Distinct()));
    // Reading rewrites nothing.
    const QByteArray before = ReadAll(path);
    ASSERT_TRUE(ReadParameterFile(path, s).ok());
    EXPECT_EQ(ReadAll(path), before);
}

TEST(ParamFile, ReadingRulesForSingleValues) {
    const struct {
        const char* line;  // one line of the [T256] section
        int32_t mittelwert;
    } cases[] = {
        {"MITTELWERT=abc", 1},       // not an integer: the default
        {"MITTELWERT=", 1},          // empty
        {"MITTELWERT=99999999999", 1},  // beyond 32 bits
        {"MITTELWERT=12", 12},
        {"mittelwert=13", 13},       // names are found in any case
        {"MITTELWERT=$1F", 31},      // the store's hexadecimal form
        {"MITTELWERT= 7", 7},        // leading blanks are allowed
        {"MITTELWERT =7", 1},        // a blank in the name is part of the name
        {"OTHER=3", 1},              // missing key
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("v.par");
    for (const auto& c : cases) {
        WriteAll(path, QByteArray("[T256]\r\nQ2BEREICH=77\r\n") + c.line + "\r\n");
        AppState s = OptState(Distinct());
        ASSERT_TRUE(ReadParameterFile(path, s).ok()) << c.line;
        EXPECT_EQ(s.OPTParameters.Mittelwert, c.mittelwert) << c.line;
        EXPECT_EQ(s.OPTParameters.Q2Bereich, 77) << c.line;
        // Every other key is missing: the file's defaults, not the record's old values.
        EXPECT_EQ(s.OPTParameters.Q3Schwelle, 11100) << c.line;
        EXPECT_EQ(s.OPTParameters.Autostart, 4) << c.line;
    }
}

// A Boolean and a forced key, on a record made for the test (the families' tables use the
// same templates).
struct TTestRecord {
    bool On = false;
    int32_t Fixed = 0;
    int32_t Plain = 0;
};
const TFileKey<TTestRecord> kTestKeys[] = {
    FileBool("On", &TTestRecord::On, true),
    FileForced("Fixed", &TTestRecord::Fixed, 8),
    FileInt("Plain", &TTestRecord::Plain, 5),
};

TEST(ParamFile, BooleanAndForcedKeys) {
    const auto keys = FileKeyTable(kTestKeys);
    const struct {
        QByteArray section;
        bool on;
        int32_t fixed, plain;
    } cases[] = {
        {"ON=0\r\nFIXED=3\r\nPLAIN=4\r\n", false, 8, 4},
        {"ON=1\r\n", true, 8, 5},
        {"ON=\r\n", true, 8, 5},      // empty: true, not the default
        {"ON=no\r\n", true, 8, 5},    // anything but "0" is true
        {"ON=00\r\n", true, 8, 5},
        {"PLAIN=1\r\n", true, 8, 1},  // missing Boolean: its default
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("b.par");
    for (const auto& c : cases) {
        WriteAll(path, "[T9]\r\n" + c.section);
        TTestRecord r{false, 99, 99};
        ASSERT_TRUE(IniOpen(path));
        ReadFileKeys<TTestRecord>("T9", r, keys);
        IniClose();
        EXPECT_EQ(r.On, c.on) << c.section.constData();
        EXPECT_EQ(r.Fixed, c.fixed) << c.section.constData();
        EXPECT_EQ(r.Plain, c.plain) << c.section.constData();
    }
    // Written: Booleans as 1/0, the forced key from the record.
    const QString out = dir.filePath("w.par");
    ASSERT_TRUE(IniOpen(out));
    WriteFileKeys<TTestRecord>("T9", TTestRecord{false, 3, -2}, keys);
    ASSERT_TRUE(IniClose());
    EXPECT_EQ(ReadAll(out), "[T9]\r\nON=0\r\nFIXED=3\r\nPLAIN=-2\r\n");
}

// Runs a load with a time limit; a load that waits on a FIFO is released by opening its
// other end, so the test fails instead of hanging.
TParamFileStatus LoadWithin(const QString& path, AppState& s, int seconds = 10) {
    auto done = std::async(std::launch::async, [&] { return ReadParameterFile(path, s); });
    if (done.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        ADD_FAILURE() << "load of " << path.toStdString() << " did not end";
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    return done.get();
}

TEST(ParamFile, LoadsThatLeaveTheRecordUntouched) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.par");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = dir.filePath("huge.par");
    {
        // Sparse, but a real section at the start: only the size may refuse it.
        WriteAll(huge, "[T256]\r\nMITTELWERT=3\r\n");
        ASSERT_EQ(::truncate(QFile::encodeName(huge).constData(), kMaxParameterFileSize + 1), 0);
    }
    const QString other = dir.filePath("other.par");
    WriteAll(other, "[T1281]\r\nBETRIEBSMODUS=1\r\n\r\n[T2560]\r\nMITTELWERT=3\r\n");
    const QString headless = dir.filePath("headless.par");
    WriteAll(headless, "AUTOSTART=5\r\nMITTELWERT=3\r\n");
    const QString empty = dir.filePath("empty.par");
    WriteAll(empty, "");
    const QString link = dir.filePath("zero-link.par");
    ASSERT_TRUE(QFile::link("/dev/zero", link));

    const struct {
        QString path;
        TParamFileResult result;
    } cases[] = {
        {dir.filePath("missing.par"), TParamFileResult::Missing},
        {dir.path(), TParamFileResult::NotRegular},
        {fifo, TParamFileResult::NotRegular},
        {"/dev/zero", TParamFileResult::NotRegular},
        {link, TParamFileResult::NotRegular},
        {huge, TParamFileResult::TooLarge},
        {other, TParamFileResult::NoSection},
        {headless, TParamFileResult::NoSection},
        {empty, TParamFileResult::NoSection},
        {QString(), TParamFileResult::Missing},
    };
    for (const auto& c : cases) {
        AppState s = OptState(Distinct());
        const TParamFileStatus st = LoadWithin(c.path, s);
        EXPECT_EQ(st.result, c.result) << c.path.toStdString();
        EXPECT_EQ(Values(s.OPTParameters), Values(Distinct())) << c.path.toStdString();
        const QString msg = ParameterFileMessage(st, c.path, 0x0100, false, 2);
        EXPECT_TRUE(msg.contains("could not be loaded")) << msg.toStdString();
        EXPECT_TRUE(msg.contains("unchanged")) << msg.toStdString();
    }
    // No file was created or rewritten on the way.
    EXPECT_FALSE(QFile::exists(dir.filePath("missing.par")));
    EXPECT_EQ(ReadAll(headless), "AUTOSTART=5\r\nMITTELWERT=3\r\n");
}

TEST(ParamFile, SavesThatFailSayWhyAndLeaveTheFile) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.par");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = dir.filePath("huge.par");
    WriteAll(huge, "[T1027]\r\nLIN0=1\r\n");
    ASSERT_EQ(::truncate(QFile::encodeName(huge).constData(), kMaxParameterFileSize + 1), 0);

    const struct {
        QString path;
        TParamFileResult result;
        bool hasReason;
    } cases[] = {
        {dir.filePath("no/such/folder/x.par"), TParamFileResult::WriteFailed, true},
        {dir.path(), TParamFileResult::NotRegular, false},
        {fifo, TParamFileResult::NotRegular, false},
        {"/dev/null", TParamFileResult::NotRegular, false},
        {huge, TParamFileResult::TooLarge, false},
    };
    for (const auto& c : cases) {
        auto done = std::async(std::launch::async, [&] { return WriteParameterFile(c.path, OptState()); });
        ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready) << c.path.toStdString();
        const TParamFileStatus st = done.get();
        EXPECT_EQ(st.result, c.result) << c.path.toStdString();
        EXPECT_EQ(!st.reason.isEmpty(), c.hasReason) << c.path.toStdString();
        const QString msg = ParameterFileMessage(st, c.path, 0x0100, true, 1);
        EXPECT_TRUE(msg.startsWith("Die Parameterdatei konnte nicht gespeichert werden.")) << msg.toStdString();
        EXPECT_TRUE(msg.contains(c.path));
        if (c.hasReason) {
            EXPECT_TRUE(msg.contains(st.reason));
        }
    }
    EXPECT_EQ(QFileInfo(huge).size(), kMaxParameterFileSize + 1);
    EXPECT_FALSE(QDir(dir.filePath("no")).exists());
}

TEST(ParamFile, BooleanKeysOfTheFamilies) {
    QTemporaryDir dir;
    const QString path = dir.filePath("f.par");
    WriteAll(path,
             "[T1281]\r\nANTIVALENT=\r\nKON=0\r\nTEACHIN=yes\r\n\r\n"
             "[T1027]\r\nDAUERMESSUNG=0\r\nLIN50=-123\r\n");
    AppState s;
    s.ProductCode = 0x0501;  // PYR: an empty Boolean is true, anything but "0" too
    s.PYRParameters.Antivalent = false;
    s.PYRParameters.KON = true;
    ASSERT_TRUE(ReadParameterFile(path, s).ok());
    EXPECT_TRUE(s.PYRParameters.Antivalent);
    EXPECT_FALSE(s.PYRParameters.KON);
    EXPECT_TRUE(s.PYRParameters.TeachIn);
    s.ProductCode = 0x0502;  // another PYR variant: no section of its own
    EXPECT_EQ(ReadParameterFile(path, s).result, TParamFileResult::NoSection);
    s.ProductCode = 0x0403;  // COIL: missing keys get the file defaults
    ASSERT_TRUE(ReadParameterFile(path, s).ok());
    EXPECT_FALSE(s.COILParameters.Dauermessung);
    EXPECT_EQ(s.COILParameters.Lin50, -123);
    EXPECT_EQ(s.COILParameters.OutputRange, 1);
    EXPECT_EQ(s.COILParameters.FRCValue, 1);
    // Written back: Booleans as 1 and 0.
    s.ProductCode = 0x0501;
    s.PYRParameters.KON = true;
    s.PYRParameters.Antivalent = false;
    ASSERT_TRUE(WriteParameterFile(path, s).ok());
    const QByteArray after = ReadAll(path);
    EXPECT_TRUE(after.startsWith("[T1281]\r\nANTIVALENT=0\r\nKON=1\r\nTEACHIN=1\r\nBETRIEBSMODUS=")) << after.constData();
    EXPECT_TRUE(after.endsWith("\r\n\r\n[T1027]\r\nDAUERMESSUNG=0\r\nLIN50=-123\r\n"));
}

TEST(ParamFile, SpotForcedKeys) {
    QTemporaryDir dir;
    const QString path = dir.filePath("f.par");
    WriteAll(path, "[T257]\r\nOVERSAMPLING=2\r\nLEDCHANGEDELAY=5\r\nSMOOTHING=abc\r\nLEDPOWER=7\r\n");
    AppState s;
    s.ProductCode = 0x0101;
    ASSERT_TRUE(ReadParameterFile(path, s).ok());
    // Whatever the file holds, the two forced keys get their values.
    EXPECT_EQ(s.SPOTParameters.OverSampling, 8);
    EXPECT_EQ(s.SPOTParameters.LEDChangeDelay, 1);
    EXPECT_EQ(s.SPOTParameters.Smoothing, 1);
    EXPECT_EQ(s.SPOTParameters.LEDPower, 7);
    EXPECT_EQ(s.SPOTParameters.Q2_NONC, 1);
    // Written from the record like any other key.
    s.SPOTParameters.OverSampling = 4;
    ASSERT_TRUE(WriteParameterFile(path, s).ok());
    EXPECT_TRUE(ReadAll(path).contains("\r\nOVERSAMPLING=4\r\n"));
}

TEST(ParamFile, OnlyFamiliesWithAKeyTable) {
    EXPECT_TRUE(HasParameterFileKeys(0x0100));
    EXPECT_FALSE(HasParameterFileKeys(0));
    EXPECT_FALSE(HasParameterFileKeys(0x0200));
    QTemporaryDir dir;
    AppState s;
    s.ProductCode = 0x0200;
    EXPECT_EQ(WriteParameterFile(dir.filePath("x.par"), s).result, TParamFileResult::NoFamily);
    EXPECT_FALSE(QFile::exists(dir.filePath("x.par")));
    EXPECT_EQ(ReadParameterFile(dir.filePath("x.par"), s).result, TParamFileResult::NoFamily);
}

TEST(ParamFile, MessagesInBothLanguagesNameTheSection) {
    const TParamFileStatus st{TParamFileResult::NoSection, QString()};
    EXPECT_EQ(ParameterFileMessage(st, "/tmp/a.par", 0x0502, false, 1),
              QString::fromUtf8("Die Parameterdatei konnte nicht geladen werden.\n/tmp/a.par\n"
                                "Die Datei enthält keine Parameter für dieses Gerät (Abschnitt [T1282]).\n"
                                "Die Parameter auf den Seiten sind unverändert."));
    EXPECT_EQ(ParameterFileMessage(st, "/tmp/a.par", 0x0502, false, 2),
              "The parameter file could not be loaded.\n/tmp/a.par\n"
              "The file holds no parameters for this device (section [T1282]).\n"
              "The parameters on the pages are unchanged.");
    EXPECT_EQ(ParameterFileMessage(TParamFileStatus(), "/tmp/a.par", 0x0100, true, 1), QString());
}

}  // namespace
