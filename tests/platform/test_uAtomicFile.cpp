// A file written in place of another is written whole or not at all: the old
// file stays, nothing is left beside it, and the caller hears why.
#include "platform/uAtomicFile.h"
#include "platform/uErrorReason.h"
#include "platform/uFileSystem.h"

#include "zmFileSizeLimit.h"
#include "zmTestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace {

const QByteArray OldContent = "[General]\nkept=1\n";

// Hidden and system entries are included so that a temporary file with a dot name cannot go
// unnoticed.
QStringList FolderNames(const QString &folder) { return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System); }

// Each case sets up its failure, tries the write and lifts the failure again before returning, so
// that the checks and the next case run on a working file system.
struct TFailureCase
{
    const char *Name;
    int Errno;
    // Writes the new content (in two parts) in place of the target while the failure lasts.
    std::function<bool(const QString &target, QString &error)> Write;
};

bool WriteInTwoParts(const QString &target, QString &error)
{
    TZMFileReplacement file(target);
    // The single & runs all three steps even after one has failed. Commit is therefore also called
    // after a failed write, and must then refuse to replace the target.
    const bool written = file.Write(QByteArray(100000, 'a')) & file.Write(QByteArray(100000, 'b')) & file.Commit();
    // Read only after Commit, so the reason for an earlier failed write has to survive the later
    // calls.
    error = file.ErrorText();
    return written;
}

const TFailureCase FailureCases[] = {
    {"the kernel lets no file grow (a full disk)", EFBIG,
     [](const QString &target, QString &error) {
         ZMTest::TFileSizeLimit full(0);
         EXPECT_TRUE(full.Set());
         return ZMReplaceFile(target, "[General]\nnew=2\n", &error);
     }},
    {"the file fills up after a part was written", EFBIG,
     [](const QString &target, QString &error) {
         // The first 100000 bytes fit and the second part crosses the limit halfway, so the
         // failure comes with real data already written.
         ZMTest::TFileSizeLimit full(150000);
         EXPECT_TRUE(full.Set());
         return WriteInTwoParts(target, error);
     }},
    {"the second write fails", ENOSPC,
     [](const QString &target, QString &error) {
         ZMFs::SetFaults({{ZMFs::TFsOp::Write, ENOSPC, 1, 1}});
         const bool written = WriteInTwoParts(target, error);
         ZMFs::ClearFaults();
         return written;
     }},
    {"the rename over the old file fails", EIO,
     [](const QString &target, QString &error) {
         // All the content has been written by the time of the rename, so this case checks the
         // cleanup after the last step fails.
         ZMFs::SetFaults({{ZMFs::TFsOp::Rename, EIO}});
         const bool written = ZMReplaceFile(target, "[General]\nnew=2\n", &error);
         ZMFs::ClearFaults();
         return written;
     }},
};

} // namespace

TEST(FileReplacement, AFailedWriteKeepsTheOldFileLeavesNothingAndSaysWhy)
{
    for (const TFailureCase &c : FailureCases) {
        SCOPED_TRACE(c.Name);
        const QString folder = ZMTest::NewTempFolder("replace");
        const QString target = folder + "Zelmarosh.ini";
        ASSERT_TRUE(ZMTest::WriteFile(target, OldContent));
        QString error;
        EXPECT_FALSE(c.Write(target, error));
        EXPECT_EQ(ZMTest::ReadFile(target), OldContent);
        EXPECT_EQ(FolderNames(folder), QStringList{"Zelmarosh.ini"});
        // The caller must get the text for the error that really occurred, not a general one.
        // Standard strings let gtest print both sides legibly.
        EXPECT_EQ(error.toStdString(), ErrorReasonText(c.Errno).toStdString());
    }
}

TEST(FileReplacement, ANewFileTakesThePlaceOfTheOldOneWithItsPermissions)
{
    const QString folder = ZMTest::NewTempFolder("replace");
    const QString target = folder + "report.txt";
    ASSERT_TRUE(ZMTest::WriteFile(target, OldContent));
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    // Read back instead of reusing the flags set above, because Qt also reports flags for the
    // current user and the two sets would differ.
    const QFile::Permissions permissions = QFileInfo(target).permissions();
    const QByteArray content(300000, 'x'); // more than any buffer of a writer
    QString error;
    ASSERT_TRUE(ZMReplaceFile(target, content, &error)) << error.toStdString();
    EXPECT_EQ(ZMTest::ReadFile(target), content);
    // The content arrives in a new file, which would have default permissions if those of the old
    // one were not carried over.
    EXPECT_EQ(QFileInfo(target).permissions(), permissions);
    EXPECT_EQ(FolderNames(folder), QStringList{"report.txt"});
    // A new file and an empty one are files like any other.
    EXPECT_TRUE(ZMReplaceFile(folder + "new.txt", {}));
    // Here there is no old file to take permissions from and no content to write, and the file
    // must still appear.
    EXPECT_TRUE(QFileInfo(folder + "new.txt").isFile());
}

TEST(FileReplacement, ALinkStaysALinkAndItsTargetGetsTheContent)
{
    const QString folder = ZMTest::NewTempFolder("replace");
    ASSERT_TRUE(QDir().mkdir(folder + "real"));
    ASSERT_TRUE(ZMTest::WriteFile(folder + "real/settings.ini", OldContent));
    // The link's target is relative and counts from the folder the link is in, not from the
    // working directory.
    ASSERT_TRUE(QFile::link("real/settings.ini", folder + "settings.ini"));
    ASSERT_TRUE(ZMReplaceFile(folder + "settings.ini", "new"));
    // A rename onto the link's own name would put a plain file in its place and leave the real
    // file with the old content. The link has to be followed first.
    EXPECT_TRUE(QFileInfo(folder + "settings.ini").isSymLink());
    EXPECT_EQ(ZMTest::ReadFile(folder + "real/settings.ini"), "new");
    // A link to a file not there yet makes the file.
    ASSERT_TRUE(QFile::link("real/later.ini", folder + "later.ini"));
    // The link points to nothing yet, so its target has to be worked out without the file being
    // there.
    ASSERT_TRUE(ZMReplaceFile(folder + "later.ini", "made"));
    EXPECT_TRUE(QFileInfo(folder + "later.ini").isSymLink());
    EXPECT_EQ(ZMTest::ReadFile(folder + "real/later.ini"), "made");
}

TEST(FileReplacement, AFolderThatIsNotThereIsSaid)
{
    QString error;
    // The parent folder is not created on the way; the call fails with ENOENT, even though the
    // file itself may be new.
    EXPECT_FALSE(ZMReplaceFile(ZMTest::NewTempFolder("replace") + "gone/file.txt", "x", &error));
    EXPECT_EQ(error.toStdString(), ErrorReasonText(ENOENT).toStdString());
}
