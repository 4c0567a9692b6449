// Where the program finds its help files: beside itself first, then the data folder of
// the install tree it was started from.

#include "store/data_files.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Creates the parent folders, then an empty file. A failed ASSERT here only ends the helper.
void Touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}
}  // namespace

// Mimics an install tree: bin and share/tessaro-one under usr. OPTX exists only in share, PYR in
// both with bin's copy winning, and SPOT nowhere, which gives an empty result.
TEST(DataFiles, BesideTheProgramComesBeforeTheInstalledFolder) {
    QTemporaryDir root;
    const QString bin = root.path() + "/usr/bin/";
    const QString share = root.path() + "/usr/share/tessaro-one/";
    Touch(share + "OPTX_DE.CHM");
    Touch(share + "PYR_EN.CHM");
    Touch(bin + "PYR_EN.CHM");
    QDir().mkpath(bin);

    EXPECT_EQ(FindDataFile("OPTX_DE.CHM", bin), QDir::cleanPath(share + "OPTX_DE.CHM"));
    EXPECT_EQ(FindDataFile("PYR_EN.CHM", bin), QDir::cleanPath(bin + "PYR_EN.CHM"));
    EXPECT_TRUE(FindDataFile("SPOT_DE.CHM", bin).isEmpty());
}

TEST(DataFiles, OnlyPlainRegularFilesAreFound) {
    QTemporaryDir root;
    const QString bin = root.path() + "/usr/bin/";
    QDir().mkpath(bin);
    QDir().mkpath(root.path() + "/usr/share/tessaro-one/Folder.CHM");
    Touch(root.path() + "/usr/share/secret.txt");

    // A folder with a file's name, a name that climbs out with "..", and an empty name must all
    // give an empty result.
    EXPECT_TRUE(FindDataFile("Folder.CHM", bin).isEmpty());
    EXPECT_TRUE(FindDataFile("../secret.txt", bin).isEmpty());
    EXPECT_TRUE(FindDataFile("..", bin).isEmpty());
    EXPECT_TRUE(FindDataFile(QString(), bin).isEmpty());
}

TEST(DataFiles, FoldersInOrderWithoutRepeats) {
    // The program's folder comes first, then the share folder beside its parent. No folder may
    // appear twice.
    const QStringList dirs = DataFolders("/opt/t1/bin/");
    ASSERT_GE(dirs.size(), 2);
    EXPECT_EQ(dirs[0], "/opt/t1/bin/");
    EXPECT_EQ(dirs[1], "/opt/t1/share/tessaro-one/");
    EXPECT_EQ(dirs.size(), QSet<QString>(dirs.begin(), dirs.end()).size());
}
