// Names that are not valid UTF-8: one string form for every byte sequence,
// and every place a path meets the system keeps the bytes.
#include "platform/FindData.h"
#include "platform/ShellFolder.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "platform/uTrash.h"
#include "platform/uZMRemoval.h"
#include "zmTestEnv.h"

#include <QDir>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawnp in RunRaw, so a child sees this process's current environment, changes
// made through qputenv included.
extern char **environ;

namespace {

// The byte E9 opens a three-byte UTF-8 sequence, but a dot follows instead of a continuation byte,
// so it cannot be decoded.
const QByteArray KLatinE = "caf\xe9.txt";  // Latin-1 e-acute
const QByteArray KLatinE2 = "caf\xe8.txt"; // differs from it in one undecodable byte
// FF and FE occur in no valid UTF-8 text, so both bytes must be carried raw.
const QByteArray KFolder = "\xff\xfe-dir";
const QByteArray KValid = "ok-\xc3\xa9.txt";

QByteArray NativeOf(const QString &path) { return ZMPathToBytes(path); }

// Calls the system directly, so the names on disk do not depend on the path conversion being
// tested. A short write counts as failure, and close runs first in the return so the descriptor is
// released either way.
bool WriteRaw(const QByteArray &path, const QByteArray &content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && ok;
}

// Goes through ZMPathFromBytes and OpenFile, so a read also tests the way back to the system. A
// file that cannot be opened gives "<missing>", which keeps it apart from an empty one.
QByteArray ReadRaw(const QByteArray &path)
{
    QFile file;
    return ZMPosix::OpenFile(file, ZMPathFromBytes(path), QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Uses lstat, so a link counts as existing even when its target does not.
bool ExistsRaw(const QByteArray &path)
{
    struct stat st{};
    return ::lstat(path.constData(), &st) == 0;
}

QSet<QByteArray> EntriesOf(const QByteArray &folder)
{
    // A set, because the order in which a folder lists its names is not fixed.
    QSet<QByteArray> names;
    ReadFolderEntries(ZMPathFromBytes(folder), false, [&](const QByteArray &raw, const FindData &) {
        names << raw;
        return true;
    });
    return names;
}

// Runs a program with byte arguments (QProcess would re-encode them as UTF-8).
int RunRaw(const QList<QByteArray> &args)
{
    // The pointers lead into the buffers of args, which must stay alive and unchanged until the
    // spawn returns. The list needs at least the program name, as argv[0] is what gets looked up
    // in PATH.
    std::vector<char *> argv;
    for (const QByteArray &a : args)
        argv.push_back(const_cast<char *>(a.constData()));
    // The argument array has to end with a null pointer, which is how the new program finds its
    // end.
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // Gives the exit code of a normal end; a child killed by a signal gives -1, the same as a
    // failed spawn.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives each test a fresh folder with three files and one subfolder, which holds a file of its
// own. If an assertion in SetUp fails, the test body is skipped but TearDown still runs.
class RawNames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The slash added here lets names be appended directly. It also keeps the prefix check in
        // OurTrash exact: "/t/raw/" does not match an item from "/t/raw2/", while "/t/raw" would.
        FDir = ZMPosix::CanonicalPath(ZMTest::NewTempFolder("raw")) + "/";
        FNative = NativeOf(FDir);
        ASSERT_TRUE(WriteRaw(FNative + KLatinE, "e-acute"));
        ASSERT_TRUE(WriteRaw(FNative + KLatinE2, "e-grave"));
        ASSERT_TRUE(WriteRaw(FNative + KValid, "valid"));
        // The folder must exist before the next line, since open creates a file but not its
        // parent.
        ASSERT_EQ(::mkdir((FNative + KFolder).constData(), 0755), 0);
        ASSERT_TRUE(WriteRaw(FNative + KFolder + "/inner\x80", "inner"));
    }

    void TearDown() override { RemoveTreeNoFollow(FDir); } // the sandbox's own clean-up reads names as UTF-8

    // Trash entries that came from this test's folder (the trash is shared by the process).
    QList<TTrashItem> OurTrash() const
    {
        QList<TTrashItem> ours;
        for (const TTrashItem &item : ListAllTrash())
            if (NativeOf(item.OriginalPath).startsWith(FNative))
                ours << item;
        return ours;
    }

    // One folder in two forms: the string for the functions under test, the bytes for system calls
    // and comparisons. Both end with a slash.
    QString FDir;
    QByteArray FNative;
};

} // namespace

TEST(PathBytes, EveryByteSequenceRoundTrips)
{
    // The row F0 90 82 80 is valid and becomes the pair D800 DC80, whose low half looks like a
    // raw-byte unit. The last row, ED B2 80, spells DC80 itself in three bytes and must not come
    // back as the single byte 80.
    const QList<QByteArray> table{
        "", "plain/ascii", "ok-\xc3\xa9", "\xf0\x9f\x98\x80 emoji", "\xf0\x90\x82\x80 U+10080",
        "caf\xe9", "\xff\xfe", "\x80", "truncated \xe2\x82", "overlong \xc0\xaf", "surrogate \xed\xa0\x80",
        "too high \xf4\x90\x80\x80", "lead at end \xc3", "\xc3\xa9\xe9\xc3\xa9", "\xed\xb2\x80 encoded raw unit"};
    for (const QByteArray &bytes : table)
        EXPECT_EQ(ZMPathToBytes(ZMPathFromBytes(bytes)), bytes) << bytes.toHex().constData();

    // The fixed seed gives the same names on each run, so a failure can be repeated.
    QRandomGenerator random(12);
    QHash<QString, QByteArray> bytesOf; // two different names never share one string
    for (int i = 0; i < 4000; ++i) {
        QByteArray bytes(1 + random.bounded(6), '\0');
        // The draw is 0 to 5F, plus 20 or A0, so bytes fall in 20 to 7F or A0 to FF. No zero byte
        // can appear, which a path could not hold.
        for (char &c : bytes)
            c = char(random.bounded(0x60) + (random.bounded(2) ? 0xA0 : 0x20)); // ASCII and high bytes mixed
        const QString text = ZMPathFromBytes(bytes);
        ASSERT_EQ(ZMPathToBytes(text), bytes) << bytes.toHex().constData();
        // A string not met before falls back to bytes and passes; one met before must have come
        // from the same bytes.
        ASSERT_EQ(bytesOf.value(text, bytes), bytes);
        bytesOf.insert(text, bytes);
    }
}

// A string no name decodes to (a surrogate without its other half, where it
// is not one of the raw-byte units) is written with U+FFFD in its place.
TEST(PathBytes, LoneSurrogatesEncodeAsReplacement)
{
    // High and low together form U+1F600, written F0 9F 98 80. DC41 is a low half outside the
    // raw-byte units, so alone it becomes EF BF BD. In the third row the halves stand in the wrong
    // order, so each is replaced on its own.
    const QChar high(char16_t(0xD83D)), low(char16_t(0xDE00)), rawLow(char16_t(0xDC41));
    const struct
    {
        QString Text;
        QByteArray Bytes;
    } table[] = {
        {QString(high) + "x", "\xef\xbf\xbdx"},
        {"x" + QString(high), "x\xef\xbf\xbd"},
        {QString(low) + QString(high), "\xef\xbf\xbd\xef\xbf\xbd"},
        {QString(high) + QString(low) + QString(rawLow) + "\u00e9", "\xf0\x9f\x98\x80\xef\xbf\xbd\xc3\xa9"},
    };
    for (const auto &row : table)
        EXPECT_EQ(ZMPathToBytes(row.Text), row.Bytes) << row.Bytes.toHex().constData();
}

TEST(PathBytes, ValidUtf8DecodesAsTextAndRawBytesShowAsReplacement)
{
    EXPECT_EQ(ZMPathFromBytes("ok-\xc3\xa9"), QString::fromUtf8("ok-\xc3\xa9"));
    EXPECT_EQ(ZMPathFromBytes("\xf0\x90\x82\x80"), QString::fromUtf8("\xf0\x90\x82\x80"));
    EXPECT_FALSE(ZMPathHasRawBytes(ZMPathFromBytes("\xf0\x90\x82\x80"))); // its low half lies in the raw range
    EXPECT_EQ(ZMPathForDisplay(ZMPathFromBytes("\xf0\x90\x82\x80")), QString::fromUtf8("\xf0\x90\x82\x80"));

    // Three undecodable bytes, so the display form shows three U+FFFD and keeps the slash. That
    // form loses which bytes they were, so it cannot serve as a path.
    const QString raw = ZMPathFromBytes("caf\xe9/\xff\xfe");
    EXPECT_TRUE(ZMPathHasRawBytes(raw));
    EXPECT_EQ(ZMPathForDisplay(raw), QStringLiteral("caf\uFFFD/\uFFFD\uFFFD"));
    EXPECT_NE(ZMPathFromBytes("caf\xe9"), ZMPathFromBytes("caf\xe8"));
    // The string operations paths go through keep the raw bytes.
    EXPECT_EQ(ZMPathToBytes(QDir::cleanPath(raw + "/../x")), QByteArray("caf\xe9/x"));
    EXPECT_EQ(ZMPathToBytes(raw.section('/', 0, 0).toLower()), QByteArray("caf\xe9"));
}

TEST_F(RawNames, ListedWithFindDataAttributesAndPathsOfTheirOwnBytes)
{
    const ShellFolderPtr folder = BindToAbsolute(AbsoluteListOfPath(FDir));
    ASSERT_TRUE(folder);
    std::vector<TShellChild> children;
    ASSERT_TRUE(folder->EnumObjects(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, children));
    // Only direct children count: three files and the folder, not the file inside it.
    ASSERT_EQ(children.size(), 4u);

    QSet<QByteArray> names, paths;
    for (const TShellChild &child : children) {
        // The bytes held in the item ID are the reference that the other forms of the name are
        // compared with below.
        const QByteArray raw = child.Id.EntryName(0);
        names << raw;
        EXPECT_EQ(ZMPathToBytes(child.Data.cFileName), raw);

        const QString path = folder->GetDisplayNameOf(child.Id, SHGDN_FORPARSING);
        EXPECT_EQ(NativeOf(path), FNative + raw);
        paths << NativeOf(path);

        FindData data;
        ASSERT_TRUE(folder->GetFindDataOf(child.Id, data)) << raw.toHex().constData();
        EXPECT_EQ(data.cFileName, child.Data.cFileName);
        const bool isFolder = raw == KFolder;
        EXPECT_EQ(bool(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY), isFolder);
        if (!isFolder)
            EXPECT_EQ(data.nFileSize, quint64(ReadRaw(FNative + raw).size()));
        // The attributes must agree with the find data above: SFGAO_FOLDER is set for the one
        // folder only.
        const quint32 attrs = folder->GetAttributesOf(child.Id, SFGAO_FILESYSTEM | SFGAO_CANRENAME | SFGAO_FOLDER
                                                                    | SFGAO_HASSUBFOLDER);
        EXPECT_TRUE(attrs & SFGAO_FILESYSTEM);
        EXPECT_TRUE(attrs & SFGAO_CANRENAME);
        EXPECT_EQ(bool(attrs & SFGAO_FOLDER), isFolder);

        // Path -> item-ID list -> path gives the same bytes.
        const ItemIdList absolute = AbsoluteListOfPath(path);
        ASSERT_FALSE(absolute.IsNone());
        EXPECT_EQ(absolute.EntryName(absolute.Count() - 1), raw);
        EXPECT_EQ(NativeOf(PathOfAbsoluteList(absolute)), FNative + raw);
        EXPECT_EQ(folder->ParseDisplayName(path), ItemIdList::Desktop().Appended(child.Id));
    }
    EXPECT_EQ(names, (QSet<QByteArray>{KLatinE, KLatinE2, KValid, KFolder}));
    // Had the undecodable bytes been turned into U+FFFD, "caf\xe9.txt" and "caf\xe8.txt" would
    // share one path and the set would hold 3.
    EXPECT_EQ(paths.size(), 4); // no two names meet in one path

    const ShellFolderPtr sub = folder->BindToObject(ItemIdList::EntryItem(KFolder));
    ASSERT_TRUE(sub);
    // A bound folder's own path ends with a slash, while GetDisplayNameOf above gives the same
    // folder without one.
    EXPECT_EQ(NativeOf(sub->FileSystemPath()), FNative + KFolder + "/");
    std::vector<TShellChild> inner;
    ASSERT_TRUE(sub->EnumObjects(SHCONTF_NONFOLDERS, inner));
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].Id.EntryName(0), QByteArray("inner\x80"));

    FindData direct;
    ASSERT_TRUE(GetFindData(ZMPathFromBytes(FNative + KLatinE), direct));
    EXPECT_EQ(ZMPathToBytes(direct.cFileName), KLatinE);
    EXPECT_EQ(direct.nFileSize, 7u);
}

TEST_F(RawNames, RenamedAndCopiedUnderTheirOwnBytes)
{
    const ShellFolderPtr folder = BindToAbsolute(AbsoluteListOfPath(FDir));
    ASSERT_TRUE(folder);
    int error = 0;
    const QString newName = ZMPathFromBytes("renamed-\xe9\xe9.txt");
    // Returns the ID under the new name; the old ID names an entry that is gone, as the next
    // checks show.
    const ItemIdList renamed = folder->SetNameOf(ItemIdList::EntryItem(KLatinE), newName, &error);
    ASSERT_FALSE(renamed.IsNone()) << error;
    EXPECT_EQ(renamed.EntryName(0), QByteArray("renamed-\xe9\xe9.txt"));
    EXPECT_FALSE(ExistsRaw(FNative + KLatinE));
    EXPECT_EQ(ReadRaw(FNative + "renamed-\xe9\xe9.txt"), "e-acute");
    EXPECT_EQ(ReadRaw(FNative + KLatinE2), "e-grave"); // its one-byte neighbour untouched

    ASSERT_TRUE(ZMPosix::CopyEntryNoFollow(ZMPathFromBytes(FNative + KLatinE2), ZMPathFromBytes(FNative + "copy\xfe"), &error))
        << error;
    EXPECT_EQ(ReadRaw(FNative + "copy\xfe"), "e-grave");
    // Moves the copy into the folder, so the undecodable bytes occur in both the parent and the
    // last part of the target.
    ASSERT_TRUE(ZMPosix::RenameEntry(ZMPathFromBytes(FNative + "copy\xfe"), ZMPathFromBytes(FNative + KFolder + "/moved\xfd"),
                                     true, &error));
    EXPECT_EQ(EntriesOf(FNative + KFolder), (QSet<QByteArray>{"inner\x80", "moved\xfd"}));
    EXPECT_EQ(ZMPosix::CanonicalPath(ZMPathFromBytes(FNative + KFolder)), ZMPathFromBytes(FNative + KFolder));
    EXPECT_TRUE(ZMPosix::IsFolder(ZMPathFromBytes(FNative + KFolder)));
    // Neither level exists yet, so the parent with its raw byte has to be created before the
    // deeper one.
    EXPECT_TRUE(ZMPosix::MakePath(ZMPathFromBytes(FNative + "new\xf0/deeper\xf1")));
    EXPECT_TRUE(ExistsRaw(FNative + "new\xf0/deeper\xf1"));
}

TEST_F(RawNames, TrashedListedAndRestoredUnderTheirOwnBytes)
{
    TTrashItem first, second;
    int error = 0;
    ASSERT_TRUE(MoveToTrash(ZMPathFromBytes(FNative + KLatinE), &first, &error)) << error;
    ASSERT_TRUE(MoveToTrash(ZMPathFromBytes(FNative + KLatinE2), &second, &error)) << error;
    EXPECT_EQ(first.Name, KLatinE);
    EXPECT_EQ(second.Name, KLatinE2);
    EXPECT_EQ(NativeOf(first.OriginalPath), FNative + KLatinE);
    // Raw bytes are percent-encoded in the info file, as other desktops expect.
    EXPECT_TRUE(ReadRaw(NativeOf(first.InfoPath())).contains("Path=" + FNative.toPercentEncoding("/") + "caf%E9.txt\n"));
    EXPECT_EQ(ReadRaw(NativeOf(first.FilesPath())), "e-acute");

    const QList<TTrashItem> listed = OurTrash();
    // Collected as bytes in a set, so the check does not rest on the order of the listing.
    QSet<QByteArray> originals;
    for (const TTrashItem &item : listed)
        originals << NativeOf(item.OriginalPath);
    EXPECT_EQ(originals, (QSet<QByteArray>{FNative + KLatinE, FNative + KLatinE2}));

    const ShellFolderPtr trash = DesktopShellFolder()->BindToObject(ItemIdList::RootItem(TItemRoot::Trash));
    ASSERT_TRUE(trash);
    std::vector<TShellChild> children;
    ASSERT_TRUE(trash->EnumObjects(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, children));
    QSet<QByteArray> shown;
    for (const TShellChild &child : children)
        shown << ZMPathToBytes(child.Data.cFileName);
    // Asks only that both names are present, because the shared trash may hold entries of other
    // tests.
    EXPECT_TRUE(shown.contains(KLatinE) && shown.contains(KLatinE2));

    // The two files differ in content, so a mix-up of their near-equal names would show in the
    // reads below.
    ASSERT_TRUE(RestoreFromTrash(second, &error)) << error;
    ASSERT_TRUE(RestoreFromTrash(first, &error)) << error;
    EXPECT_EQ(ReadRaw(FNative + KLatinE), "e-acute");
    EXPECT_EQ(ReadRaw(FNative + KLatinE2), "e-grave");
    EXPECT_TRUE(OurTrash().isEmpty());
}

TEST_F(RawNames, ItemsTrashedByGioAreListedAndRestored)
{
    ASSERT_EQ(::access("/usr/bin/gio", X_OK), 0) << "gio (libglib2.0-bin) is needed";
    // Must be set before RunRaw, because the child receives the environment as it is at the spawn.
    qputenv("GIO_USE_VFS", "local"); // the local trash, no desktop daemon
    ASSERT_EQ(RunRaw({"gio", "trash", FNative + KLatinE, FNative + KFolder}), 0);
    ASSERT_FALSE(ExistsRaw(FNative + KLatinE));

    const QList<TTrashItem> listed = OurTrash();
    // The folder counts as one item; the file inside it travels along and is checked after the
    // restore.
    ASSERT_EQ(listed.size(), 2);
    for (const TTrashItem &item : listed) {
        const QByteArray original = NativeOf(item.OriginalPath);
        EXPECT_TRUE(original == FNative + KLatinE || original == FNative + KFolder) << original.toHex().constData();
        int error = 0;
        ASSERT_TRUE(RestoreFromTrash(item, &error)) << error;
    }
    EXPECT_EQ(ReadRaw(FNative + KLatinE), "e-acute");
    EXPECT_EQ(ReadRaw(FNative + KFolder + "/inner\x80"), "inner");
    EXPECT_EQ(EntriesOf(FNative), (QSet<QByteArray>{KLatinE, KLatinE2, KValid, KFolder}));
}
