/*
 * Checks which file a program name resolves to when PATH mixes absolute, relative and empty
 * entries. The fixture lays out a temporary tree and makes its root the current folder, so a
 * relative entry really would lead to a runnable file. Each test then sets PATH itself, calls the
 * look-up directly or through a desktop entry's Exec line, and compares the full path, an empty
 * string meaning nothing was found. PATH and the current folder belong to the whole process, so
 * they are saved first and put back after each test.
 */
#include "platform/uProgramSearch.h"
#include "platform/uXdgApps.h"

#include "zmTestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// A current folder holding "relbin/zmprobe" (what a relative PATH entry would
// find) and two absolute folders, restored afterwards.
class ProgramSearchFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FSavedPath = qgetenv("PATH");
        FSavedCurrent = QDir::currentPath();
        FRoot = ZMTest::NewTempFolder(QStringLiteral("search"));
        // Paths are appended to FRoot without a slash, so the folder's name has to end in one.
        Program(FRoot + QStringLiteral("relbin/zmprobe"), true);
        FFirst = FRoot + QStringLiteral("first");
        FSecond = FRoot + QStringLiteral("second");
        QDir().mkpath(FFirst);
        Program(FSecond + QStringLiteral("/zmprobe"), true);
        // Without this step "relbin" would name nothing, and the cases expecting an empty result
        // would pass for the wrong reason.
        ASSERT_TRUE(QDir::setCurrent(FRoot));
    }
    void TearDown() override
    {
        QDir::setCurrent(FSavedCurrent);
        qputenv("PATH", FSavedPath);
    }
    // An ASSERT here returns from this helper only; the caller carries on, though the test is
    // marked failed.
    static void Program(const QString &path, bool executable)
    {
        ASSERT_TRUE(ZMTest::WriteFile(path, "#!/bin/sh\nexit 0\n"));
        QFile::setPermissions(path, executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                               : QFile::ReadOwner | QFile::WriteOwner);
    }

    QByteArray FSavedPath;
    QString FSavedCurrent, FRoot, FFirst, FSecond;
};

} // namespace

TEST_F(ProgramSearchFixture, OnlyAbsolutePathEntriesCount)
{
    const QString second = FSecond + QStringLiteral("/zmprobe");
    struct TCase { QString Path; QString Name; QString Expected; };
    const TCase cases[] = {
        {QStringLiteral("relbin:") + FSecond, QStringLiteral("zmprobe"), second},
        {QStringLiteral("relbin"), QStringLiteral("zmprobe"), QString()},
        {QStringLiteral(":") + FFirst, QStringLiteral("zmprobe"), QString()}, // empty entry = current folder
        {QStringLiteral("./relbin:") + FFirst, QStringLiteral("zmprobe"), QString()},
        {FFirst + u':' + FSecond, QStringLiteral("zmprobe"), second},
        {FSecond, second, second},                                       // absolute name as it is
        {FSecond, QStringLiteral("relbin/zmprobe"), QString()},          // relative name with a folder
        {FSecond, QStringLiteral("./zmprobe"), QString()},
        {FSecond, QStringLiteral("zm-no-such-program"), QString()},
        {FSecond, QString(), QString()},
    };
    for (const TCase &c : cases) {
        // In the first case relbin/zmprobe exists and is executable under the current folder, yet
        // the answer must be the copy in FSecond.
        qputenv("PATH", QFile::encodeName(c.Path));
        EXPECT_EQ(ZMFindProgram(c.Name), c.Expected) << c.Path.toStdString() << " / " << c.Name.toStdString();
    }
}

TEST_F(ProgramSearchFixture, SkipsFoldersAndFilesThatCannotRun)
{
    // Folders normally carry the execute bit too, so testing that bit alone would stop here
    // instead of going on to FSecond.
    QDir().mkpath(FFirst + QStringLiteral("/zmprobe")); // a folder of that name
    Program(FFirst + QStringLiteral("/zmtext"), false);
    Program(FSecond + QStringLiteral("/zmtext"), true);
    qputenv("PATH", QFile::encodeName(FFirst + u':' + FSecond));
    EXPECT_EQ(ZMFindProgram(QStringLiteral("zmprobe")), FSecond + QStringLiteral("/zmprobe"));
    EXPECT_EQ(ZMFindProgram(QStringLiteral("zmtext")), FSecond + QStringLiteral("/zmtext"));
    // An absolute name skips the PATH search but must still be a file that can run.
    EXPECT_TRUE(ZMFindProgram(FFirst + QStringLiteral("/zmtext")).isEmpty());
}

TEST_F(ProgramSearchFixture, DesktopEntryProgramIgnoresRelativeEntries)
{
    TZMDesktopEntry entry;
    entry.Exec = QStringLiteral("zmprobe %F");
    qputenv("PATH", "relbin");
    EXPECT_TRUE(ZMXdgApps::ExecProgram(entry).isEmpty());
    // The relative entry is passed over, not treated as the end of the search, and the "%F"
    // argument is no part of the result.
    qputenv("PATH", QFile::encodeName(QStringLiteral("relbin:") + FSecond));
    EXPECT_EQ(ZMXdgApps::ExecProgram(entry), FSecond + QStringLiteral("/zmprobe"));
}
