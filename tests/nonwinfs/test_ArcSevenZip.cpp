// The archive handler over the real library: listing, extraction jobs that
// match `7z x` byte for byte, hostile archives, collision answers, cancel and
// a full disk at seeded points, RAR through libarchive, several archives.
#include "lang/uLang.h"
#include "nonwinfs/clsArcSevenZipNonWinFS.h"
#include "nonwinfs/trdNonFS.h"
#include "nonwinfs/uSevenZip.h"
#include "platform/uFileSystem.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "zmArchiveKit.h"
#include "zmTestEnv.h"

#include <QFileInfo>
#include <QMap>
#include <cerrno>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include <sys/stat.h>

namespace {

using namespace ZMArchiveKit;

// A tree with a nested and an empty folder, a name Windows could not hold, a
// larger random file and a link.
QString MakeSourceTree(const QString &dir)
{
    // The touch has to come last: creating an entry in a folder resets that folder's time, while
    // touching a folder leaves its parent's alone. The fixed old date lets TimesOf tell a folder
    // whose time was restored from one that simply kept the moment of extraction. The check is an
    // EXPECT because an ASSERT cannot stand in a function that returns a value.
    EXPECT_EQ(Shell(dir, QStringLiteral("mkdir -p src/sub/deeper src/empty && printf one > src/a.txt"
                                        " && printf 'two' > 'src/a:b?.txt' && head -c 300000 /dev/urandom > src/sub/big.bin"
                                        " && printf deep > src/sub/deeper/d.txt && chmod 755 src/sub/deeper/d.txt"
                                        " && ln -s sub/big.bin src/link"
                                        " && touch -d '2001-02-03 04:05:06' src/sub/deeper src/empty src/sub src")),
              0);
    // The name is joined on directly, so dir must already end in a slash, as the paths from
    // NewTempFolder are used throughout these tests.
    return dir + QStringLiteral("src");
}

// Full paths of the entries at the top level of the archive, the usual selection handed to
// Extract. It moves the handler back to the root as a side effect, so a test that has walked into
// a folder must not expect to be there afterwards.
QStringList RootPaths(TArcSevenZipNonWinFS &handler)
{
    // The item list follows the current path; without this reset a handler left in "src/sub" would
    // give only the entries of that folder.
    handler.SetPath(QString());
    QStringList paths;
    for (int i = 0; i < handler.ItemCount(); ++i)
        paths << handler.GetPArcZMItem(i)->FullPath();
    return paths;
}

// Each file's and folder's path and last-write time (seconds), links left out.
std::string TimesOf(const QString &folder)
{
    // The work is done by find: %P prints the path relative to the start folder, so two trees in
    // different places give the same text, and %Ts prints whole seconds. -mindepth 1 leaves out
    // the start folder itself, whose own time says nothing about the archive, and sort removes the
    // order in which the disk returns entries.
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("find . -mindepth 1 ! -type l -printf '%P %Ts\\n' | sort")});
    process.waitForFinished();
    return process.readAllStandardOutput().toStdString();
}

// Both trees hold the same names, types, bytes and link targets, and their
// files and folders the same times (a folder's is set after its files).
void ExpectSameTree(const QString &ours, const QString &reference)
{
    // The three checks complement each other: TreeOf compares what exists, diff compares bytes
    // and, with --no-dereference, the links themselves instead of what they point to, and TimesOf
    // covers the times that diff ignores. Both folders must be absolute paths, because diff runs
    // from the root folder.
    EXPECT_EQ(TreeOf(ours), TreeOf(reference));
    EXPECT_EQ(Shell(QStringLiteral("/"), QStringLiteral("diff -r --no-dereference '%1' '%2'").arg(ours, reference)), 0);
    EXPECT_EQ(TimesOf(ours), TimesOf(reference));
}

// Gives back a handler that has already listed the archive. A failed open leaves as an
// EZMNonWinFSError, with the handler freed by its unique_ptr; DamagedArchivesSaySo relies on
// catching it.
std::unique_ptr<TArcSevenZipNonWinFS> OpenArchive(const QString &path, const QString &password = {})
{
    // The password is set before the open, because an archive with encrypted names needs it to be
    // listed at all.
    auto handler = std::make_unique<TArcSevenZipNonWinFS>();
    handler->Password = password;
    handler->OpenNonWinFS(path);
    return handler;
}

// Each case packs the same kind of tree, extracts the archive once with the 7z program into "ref"
// and once through the handler into "ours", and compares the two. The reference comes from the
// archive and not from the source tree, so whatever a format cannot hold is missing on both sides
// and does not count as a difference.
TEST(ArcSevenZip, ExtractsLikeSevenZipForEachFormat)
{
    // The tar.gz case unpacks its outer layer first, so the handler is given a plain tar. The
    // split case stores without compression: 300000 random bytes in volumes of 122880 bytes need
    // three parts, and the test for s.7z.003 makes the case fail if they were not written.
    const struct
    {
        const char *Name;
        const char *Make; // run in the folder holding src/
        // What both extractors open, relative to the case's folder; for the split archive it is
        // the first part, from which the others are found.
        const char *Archive;
    } cases[] = {
        {"zip", "7z a -bd -tzip a.zip src >/dev/null", "a.zip"},
        {"7z", "7z a -bd -t7z a.7z src >/dev/null", "a.7z"},
        {"tar.gz", "tar czf a.tar.gz src && 7z x -bd -so a.tar.gz > a.tar", "a.tar"},
        {"split 7z", "7z a -bd -t7z -mx0 -v120k s.7z src >/dev/null && test -f s.7z.003", "s.7z.001"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // A folder of its own for each case, since making the tree a second time in the same place
        // would fail at the ln -s of a link that already exists.
        const QString dir = ZMTest::NewTempFolder(QStringLiteral("fmt"));
        MakeSourceTree(dir);
        ASSERT_EQ(Shell(dir, QLatin1String(c.Make)), 0);
        const QString archive = dir + QLatin1String(c.Archive);
        // The reference run; -oref puts its output in "ref" below the case's folder, and -y keeps
        // 7z from waiting for an answer that nobody would give.
        ASSERT_EQ(Shell(dir, QStringLiteral("7z x -bd -y -oref '%1' >/dev/null").arg(archive)), 0);

        auto handler = OpenArchive(archive);
        // Both lookups take a full path inside the archive and are made before any SetPath. They
        // cover an entry with nothing below it and a name whose ':' and '?' must be listed
        // unchanged.
        EXPECT_TRUE(handler->FolderExistsInArc(QStringLiteral("src/empty")));
        EXPECT_TRUE(handler->FileExistsInArc(QStringLiteral("src/a:b?.txt")));
        // "src/sub" holds big.bin and the folder "deeper", so the count of 2 shows that only
        // direct children are listed and that d.txt, a level further down, is not.
        handler->SetPath(QStringLiteral("src/sub"));
        EXPECT_EQ(handler->ItemCount(), 2);

        // The handler still stands in "src/sub" here; RootPaths takes it back to the root, so the
        // selection is the whole "src" and not the two entries counted above.
        const TExtraction run = Extract(*handler, RootPaths(*handler), dir + QStringLiteral("ours"));
        ASSERT_TRUE(run.Started);
        EXPECT_EQ(run.Result.Code, TZMJobCode::Done) << run.Result.Text.toStdString();
        // The destination is new and the archive has no password, so there is nothing the job
        // could ask about.
        EXPECT_TRUE(run.Questions.isEmpty());
        EXPECT_FALSE(handler->LastOperationOnError());
        EXPECT_FALSE(handler->IsOperationThreadRunning());
        ExpectSameTree(dir + QStringLiteral("ours"), dir + QStringLiteral("ref"));
        // Permissions are checked on their own, on the file that MakeSourceTree set to 755. The
        // mask 0777 drops the file type bits, so 0100755 becomes 0755. The zip case is not held to
        // this.
        struct stat st{};
        ASSERT_EQ(lstat(QString(dir + QStringLiteral("ours/src/sub/deeper/d.txt")).toUtf8().constData(), &st), 0);
        if (QLatin1String(c.Name) != QLatin1String("zip"))
            EXPECT_EQ(st.st_mode & 0777, 0755u);
    }
}

// Builds an archive whose numbers are easy to follow, a folder with 5000 zero bytes in z.bin and a
// read-only file of 2 bytes, and checks the texts the handler shows for them. The tables at the
// end then call the two formatting functions directly.
TEST(ArcSevenZip, ListingTextsAndProperties)
{
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("texts"));
    // The chmod 444 is what the attribute check further down looks for. The archive is made from
    // inside "in", so that "f" and "t.txt" sit at its root.
    ASSERT_EQ(Shell(dir, QStringLiteral("mkdir -p in/f && head -c 5000 /dev/zero > in/f/z.bin && printf 12 > in/t.txt"
                                        " && chmod 444 in/t.txt && cd in && 7z a -bd -tzip ../t.zip f t.txt >/dev/null")),
              0);
    auto handler = OpenArchive(dir + QStringLiteral("t.zip"));
    // The path is given with a leading slash and without a final one; the handler keeps it in its
    // own form, without the first and with the last.
    handler->SetPath(QStringLiteral("/f"));
    EXPECT_EQ(handler->Path(), QStringLiteral("f/"));
    ASSERT_EQ(handler->ItemCount(), 1);
    PArcZMItem zeros = handler->GetPArcZMItem(0);
    EXPECT_EQ(handler->GetItemText(zeros, 0), QStringLiteral("z.bin"));
    // 5000 / 1024 is 4.88, shown with one decimal as 4.9. The same item then reads "5,000 B" once
    // the display is set to bytes, so the text is formed when it is asked for and not when the
    // archive is listed.
    EXPECT_EQ(handler->GetItemText(zeros, 1), QStringLiteral("4.9 KB"));
    handler->SetSizeDisp(sdB);
    EXPECT_EQ(handler->GetItemText(zeros, 1), QStringLiteral("5,000 B"));
    // A missing folder moves up to the nearest existing one.
    handler->SetPath(QStringLiteral("f/missing/deeper"));
    EXPECT_EQ(handler->Path(), QStringLiteral("f/"));
    handler->SetPath(QString());
    // Searched by name so that the test does not depend on the order of the listing. If the name
    // is absent the pointer stays null, and the ASSERT below ends the test before it is used.
    PArcZMItem text = nullptr;
    for (int i = 0; i < handler->ItemCount(); ++i)
        if (handler->GetPArcZMItem(i)->DisplayName == QLatin1String("t.txt"))
            text = handler->GetPArcZMItem(i);
    ASSERT_NE(text, nullptr);
    // Column 7 carries the attribute letters; the R comes from the chmod 444 made before packing.
    EXPECT_TRUE(handler->GetItemText(text, 7).contains(QLatin1Char('R')));
    const QString properties = handler->GetItemsProperties(true, nullptr);
    EXPECT_TRUE(properties.contains(QStringLiteral("7zdll-zip"))) << properties.toStdString();
    // The handler's line, then the statistics, a line each.
    const QStringList lines = properties.split(QStringLiteral("\r\n"));
    // The count is asserted because the lines are then read by index. The figures follow from the
    // archive: one folder "f", two files, and 5000 + 2 = 5,002 bytes in total.
    ASSERT_EQ(lines.size(), 5) << properties.toStdString();
    EXPECT_EQ(lines[1], ZMText("ZMArcStatsNbrFolders") + QStringLiteral(" - 1"));
    EXPECT_EQ(lines[2], ZMText("ZMArcStatsNbrFiles") + QStringLiteral(" - 2"));
    EXPECT_TRUE(properties.contains(QStringLiteral("5,002 B"))) << properties.toStdString();

    // The edges of the size text. Exactly 1024 still counts as bytes and 1025 is the first to
    // become KB, where 1.0009 is shown without a decimal as "1 KB", while 1536 / 1024 keeps its
    // ".5". GB is the largest unit here: 5 * 2^40 bytes become 5,120 GB. With a fixed unit the
    // value is not moved to a smaller one, so 1 byte in MB reads "0 MB".
    const struct
    {
        double Size;
        TSizeDisp Disp;
        const char *Text;
    } sizes[] = {{0, sdDynamic, "0 B"},           {1024, sdDynamic, "1,024 B"},     {1025, sdDynamic, "1 KB"},
                 {1536, sdDynamic, "1.5 KB"},     {3.5 * 1024 * 1024, sdDynamic, "3.5 MB"},
                 {5.0 * (1LL << 40), sdDynamic, "5,120 GB"}, {2048, sdKB, "2 KB"}, {1, sdMB, "0 MB"}};
    for (const auto &c : sizes)
        EXPECT_EQ(TArcBaseNonWinFS::ConvertSizeToString(c.Size, c.Disp), QLatin1String(c.Text)) << c.Size;
    // Six bits go in and five letters come out: 0x10 has no letter, which the next check confirms
    // by passing it alone and getting an empty text.
    EXPECT_EQ(TArcBaseNonWinFS::AttributesToText(0x1 | 0x2 | 0x4 | 0x20 | 0x800 | 0x10), QStringLiteral("RHSAC"));
    EXPECT_EQ(TArcBaseNonWinFS::AttributesToText(0x10), QString());
}

// Tests the stream that makes the parts of a split archive look like one file, without a handler.
// The parts are joined in memory first, and each read from the stream is then compared with the
// same range of that copy.
TEST(ArcSevenZip, SplitArchiveSpansItsParts)
{
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("split"));
    MakeSourceTree(dir);
    // Stored without compression, so the 300000 random bytes and the small files fill two volumes
    // of 102400 bytes and part of a third. Three parts can hold 307200 bytes, which leaves room
    // for the headers.
    ASSERT_EQ(Shell(dir, QStringLiteral("7z a -bd -mx0 -v100k s.7z src >/dev/null")), 0);
    const QStringList parts = T7zStream::PartNames(dir + QStringLiteral("s.7z.001"));
    ASSERT_EQ(parts.size(), 3);
    // A later part opened by itself is not joined.
    EXPECT_EQ(T7zStream::PartNames(dir + QStringLiteral("s.7z.002")).size(), 1);
    // The stream is counted by reference and not held by a smart pointer: the AddRef here takes
    // the reference that the Release after the reads gives back.
    auto *stream = new T7zStream(dir + QStringLiteral("s.7z.001"));
    stream->AddRef();
    // Two ways to learn the length that must agree: GetSize, and a seek of 0 bytes with origin 2,
    // counted from the end, which reports the position it reached. The seek leaves the stream at
    // its end, so the first row of the read table has to seek for itself.
    quint64 size = 0, end = 0;
    stream->GetSize(&size);
    stream->Seek(0, 2, &end);
    qint64 partsSize = 0;
    for (const QString &part : parts)
        partsSize += QFileInfo(part).size();
    EXPECT_EQ(qint64(size), partsSize);
    // More than two full parts of 100 KB, so the joined size cannot come from the first part or
    // the first two alone.
    EXPECT_GT(partsSize, 200 * 1024);
    EXPECT_EQ(end, size);
    // Reads join the parts byte for byte, whether the bytes come from what
    // was read ahead, partly from it, or straight from the files.
    QByteArray all;
    // The expected content, joined by plain file reads that do not go through the stream.
    for (const QString &part : parts)
        all += ZMTest::ReadFile(part);
    // The read-ahead size is taken from the class, so the rows built on it still meet the edges of
    // the buffer if it changes. The boundary, 102400, is the offset of the first byte of the
    // second part.
    const qint64 ahead = T7zStream::ReadAheadSize, boundary = 100 * 1024;
    // The rows run in order on one stream, and a row with -1 depends on the one before it. After 4
    // bytes read at 0, the next row covers bytes 4 to 29. The row at boundary - 20 takes 20 bytes
    // from each of the first two parts. Rows moved or inserted before a -1 row change what that
    // row tests.
    const struct
    {
        const char *Name;
        qint64 At;   // seek to, -1: go on from the last read
        qint64 Size; // bytes asked
    } reads[] = {
        {"across the first boundary", boundary - 100, 200},
        {"a header at the start", 0, 4},
        {"the next bytes", -1, 26},
        {"past what was read ahead", ahead - 10, 30},
        {"read ahead across a boundary", boundary - 20, 40},
        {"back before what was read ahead", 10, 100},
        {"more than is read ahead", 500, ahead + 10},
        {"the next bytes after a large read", -1, 7},
        {"beyond the end", partsSize - 5, 100},
        {"at the end", partsSize, 10},
    };
    // Where the stream should stand, kept by the test itself so that the rows without a seek know
    // which bytes to expect.
    qint64 position = 0;
    for (const auto &r : reads) {
        SCOPED_TRACE(r.Name);
        if (r.At >= 0) {
            stream->Seek(r.At, 0, nullptr);
            position = r.At;
        }
        // The buffer has the size asked for, while read receives how many bytes came. Only that
        // many are compared, since the two differ at the end of the archive.
        QByteArray got(r.Size, '\0');
        quint32 read = 0;
        ASSERT_EQ(stream->Read(got.data(), quint32(r.Size), &read), Z7::S_OK);
        // mid() stops at the end of the data, as the stream must: 100 bytes asked 5 before the end
        // give 5, and 10 asked at the end give none, still with S_OK. The comparison includes the
        // length, so a read that returns less than is available fails too.
        const QByteArray expected = all.mid(position, r.Size);
        EXPECT_EQ(got.left(read), expected);
        // Advances by what was delivered, not by what was asked, so that a following row with -1
        // stays in step.
        position += read;
    }
    stream->Release();

    // An archive that cannot be opened says which and why; an empty one has no size.
    const QString missing = dir + QStringLiteral("none.7z");
    // A try block instead of EXPECT_THROW, because the text matters as well: it has to name the
    // file and carry the system's reason for ENOENT. The error comes from the constructor, so
    // there is no stream to release.
    try {
        T7zStream gone(missing);
        ADD_FAILURE() << "a missing archive opened";
    } catch (const E7zLibraryError &e) {
        EXPECT_EQ(e.Text(), ZMText("ZMArcErrOpenFile").arg(missing, ZMPosix::ErrorText(ENOENT)));
    }
    ZMTest::WriteFile(dir + QStringLiteral("empty.7z"), "");
    // A file of 0 bytes exists and can be opened, so the constructor succeeds and the refusal
    // comes from GetSize as S_FALSE.
    auto *empty = new T7zStream(dir + QStringLiteral("empty.7z"));
    empty->AddRef();
    EXPECT_EQ(empty->GetSize(&size), Z7::S_FALSE);
    empty->Release();
}

// A gzip file holds one stream and no folder structure, so the handler must offer a single entry
// with a usable name: x.tgz lists as "x.tar" and report.txt.gz as "report.txt".
TEST(ArcSevenZip, SingleEntryArchivesTakeTheArchiveName)
{
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("single"));
    // With -n gzip leaves the original name out of its header. The packed file is called "x", so
    // "report.txt" can only come from the name of the archive.
    ASSERT_EQ(Shell(dir, QStringLiteral("printf hello > x && tar cf x.tar x && gzip -c x.tar > x.tgz && gzip -n -c x > report.txt.gz")), 0);
    auto tgz = OpenArchive(dir + QStringLiteral("x.tgz"));
    EXPECT_EQ(RootPaths(*tgz), QStringList{QStringLiteral("x.tar")});
    auto gz = OpenArchive(dir + QStringLiteral("report.txt.gz"));
    EXPECT_EQ(RootPaths(*gz), QStringList{QStringLiteral("report.txt")});
    // The name made up for the listing must also work as a selection and as the name of the target
    // on disk.
    const TExtraction run = Extract(*gz, RootPaths(*gz), dir + QStringLiteral("out"));
    EXPECT_EQ(run.Result.Code, TZMJobCode::Done);
    EXPECT_EQ(ZMTest::ReadFile(dir + QStringLiteral("out/report.txt")), QByteArray("hello"));
}

// With -mhe=on 7z encrypts the list of names too, so the password is needed to open the archive
// and not just to read its data. EncryptedDataAsksThroughTheJob covers the other case, where the
// job itself asks.
TEST(ArcSevenZip, EncryptedNamesNeedThePassword)
{
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("enc"));
    MakeSourceTree(dir);
    ASSERT_EQ(Shell(dir, QStringLiteral("7z a -bd -pSecret -mhe=on e.7z src >/dev/null && 7z x -bd -pSecret -oref e.7z >/dev/null")), 0);
    const QString archive = dir + QStringLiteral("e.7z");

    // This handler has neither a password nor a callback to ask for one, so the open must fail,
    // and it must leave no items behind.
    TArcSevenZipNonWinFS refused;
    EXPECT_THROW(refused.OpenNonWinFS(archive), EZMNonWinFSError);
    EXPECT_EQ(refused.ItemCount(), 0);

    // Asked when it opens; the answer is kept for the extraction's handler.
    TArcSevenZipNonWinFS asked;
    int asks = 0;
    // Has to be set before OpenNonWinFS, which calls it. The password goes back through the
    // reference, and returning true says that one was given.
    asked.AskOpenPassword = [&](QString &password) {
        ++asks;
        password = QStringLiteral("Secret");
        return true;
    };
    asked.OpenNonWinFS(archive);
    EXPECT_EQ(asks, 1);
    EXPECT_TRUE(asked.FolderExistsInArc(QStringLiteral("src/sub")));
    const TExtraction run = Extract(asked, RootPaths(asked), dir + QStringLiteral("ours"));
    EXPECT_EQ(run.Result.Code, TZMJobCode::Done) << run.Result.Text.toStdString();
    // No question from the job: it uses the password given at the open and does not ask a second
    // time.
    EXPECT_TRUE(run.Questions.isEmpty());
    ExpectSameTree(dir + QStringLiteral("ours"), dir + QStringLiteral("ref"));
}

// A zip encrypts the content of its files but not their names, so the archive opens and lists
// without a password. The question comes up only when the extraction job reaches the data.
TEST(ArcSevenZip, EncryptedDataAsksThroughTheJob)
{
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("encdata"));
    ASSERT_EQ(Shell(dir, QStringLiteral("printf secret > s.txt && 7z a -bd -tzip -pSecret z.zip s.txt >/dev/null")), 0);
    // One row for each way the question can end. A wrong password is an error and a cancelled
    // question is a cancelled job; neither may leave a file.
    const struct
    {
        const char *Name;
        TZMAnswer Answer;
        TZMJobCode Code;
        bool Extracted;
    } cases[] = {
        {"right password", {dmmrOK, QStringLiteral("Secret")}, TZMJobCode::Done, true},
        {"wrong password", {dmmrOK, QStringLiteral("nope")}, TZMJobCode::Error, false},
        {"cancelled", {dmmrCancel, {}}, TZMJobCode::Cancelled, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        auto handler = OpenArchive(dir + QStringLiteral("z.zip"));
        const QString out = ZMTest::NewTempFolder(QStringLiteral("o"));
        const TExtraction run = Extract(*handler, {QStringLiteral("s.txt")}, out, {c.Answer});
        EXPECT_EQ(run.Result.Code, c.Code) << run.Result.Text.toStdString();
        // Exactly one question in each row: a wrong password ends the job instead of being asked
        // for again. The ASSERT also guards the index used on the next line.
        ASSERT_EQ(run.Questions.size(), 1);
        EXPECT_EQ(run.Questions[0].Type, int(dtPassword));
        // Whether s.txt exists and how many entries the folder holds are separate checks: the
        // second also catches a file left under another name, such as a temporary one.
        EXPECT_EQ(QFileInfo::exists(out + QStringLiteral("s.txt")), c.Extracted);
        EXPECT_EQ(TreeOf(out).size(), c.Extracted ? 1 : 0) << TreeOf(out).join(QLatin1Char(' ')).toStdString();
    }
}

// The entries try to leave the destination by "..", by an absolute name, and by a link followed by
// a file below it. The job must refuse those by name, go on with the rest and still end in an
// error.
TEST(ArcSevenZip, HostileEntriesStayInsideTheDestination)
{
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("hostile"));
    // Entries no archiver would write from a real tree, in this order.
    const QString script = QStringLiteral(
        "import io, tarfile\n"
        "t = tarfile.open('h.tar', 'w')\n"
        "def add(name, data=b'x', mode=0o644, kind=tarfile.REGTYPE, link=''):\n"
        "    i = tarfile.TarInfo(name); i.size = len(data) if kind == tarfile.REGTYPE else 0\n"
        "    i.mode = mode; i.type = kind; i.linkname = link\n"
        "    t.addfile(i, io.BytesIO(data) if kind == tarfile.REGTYPE else None)\n"
        "add('../x')\n"
        "add('/abs')\n"
        "add('//twice')\n"
        "add('a/../../y')\n"
        "add('l', kind=tarfile.SYMTYPE, link='..')\n"
        "add('l/f')\n"
        "add('suid', mode=0o4755)\n"
        "add('ok.txt', b'fine')\n"
        "t.close()\n");
    // Written to a file and run from the archive's folder, which is where the script leaves h.tar.
    ASSERT_TRUE(ZMTest::WriteFile(dir + QStringLiteral("make.py"), script.toUtf8()));
    ASSERT_EQ(Shell(dir, QStringLiteral("python3 make.py")), 0);

    auto handler = OpenArchive(dir + QStringLiteral("h.tar"));
    // The destination lies two levels below the test's folder, so an entry that climbed out by one
    // level would land in "out", where the checks below look for it, still within the temporary
    // folder. Writing .keep creates both levels.
    const QString out = dir + QStringLiteral("out/inner/");
    ASSERT_TRUE(ZMTest::WriteFile(out + QStringLiteral(".keep"), {}));
    // An empty selection stands for the whole archive.
    const TExtraction run = Extract(*handler, {}, out);

    EXPECT_EQ(run.Result.Code, TZMJobCode::Error);
    // One slash is stripped from an absolute name, so "/abs" becomes "abs" and is extracted, while
    // "//twice" is still absolute after that and is refused.
    for (const char *refused : {"../x", "/twice", "a/../../y", "l/f"})
        EXPECT_TRUE(run.Result.Text.contains(QLatin1String(refused))) << refused << " " << run.Result.Text.toStdString();
    // What landed: the stripped absolute name, the link as a link, the files
    // (and the folder "a" the listing shows for a/../../y, empty).
    EXPECT_EQ(TreeOf(dir + QStringLiteral("out")).join(QLatin1Char(' ')).toStdString(),
              (QStringList{QStringLiteral("inner"), QStringLiteral("inner/.keep"), QStringLiteral("inner/a"), QStringLiteral("inner/abs"),
                           QStringLiteral("inner/l"), QStringLiteral("inner/ok.txt"), QStringLiteral("inner/suid")})
                  .join(QLatin1Char(' '))
                  .toStdString());
    // "out/x" is where "../x" would have gone. "out/f" is where "l/f" would have gone through the
    // link "l", which points to "..".
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("out/x")));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("out/f")));
    // The link itself is extracted with its target unchanged; what is refused is writing through
    // it.
    EXPECT_EQ(QFileInfo(out + QStringLiteral("l")).symLinkTarget(), QFileInfo(dir + QStringLiteral("out")).absoluteFilePath());
    struct stat st{};
    ASSERT_EQ(stat(QString(out + QStringLiteral("suid")).toUtf8().constData(), &st), 0);
    // The mask is 07777 and not 0777, so that the setuid bit would show: the entry has 04755 and
    // the file must come out as 0755.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(ZMTest::ReadFile(out + QStringLiteral("ok.txt")), QByteArray("fine"));
}

// Hard links, a FIFO and device nodes of a tar: the links and the FIFO come
// out as tar -x makes them, the devices are skipped and logged; a hard link
// to a file outside the destination is refused.
TEST(ArcSevenZip, TarNodesComeOutAsTarMakesThem)
{
    // Two archives from one script. In nodes.tar, b.txt and sub/c.txt are second names of a.txt;
    // in hostile.tar the second names point outside the destination, one by ".." and one by an
    // absolute path. The reference run of tar leaves out the two devices, since a plain user may
    // not create device nodes.
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("tarnodes"));
    ASSERT_EQ(Shell(dir, QStringLiteral("python3 - <<'PY'\n"
                                        "import io, tarfile\n"
                                        "def entry(t, name, kind, data=b'', link='', dev=(0, 0)):\n"
                                        "    info = tarfile.TarInfo(name); info.type = kind\n"
                                        "    info.mode = 0o750 if kind == tarfile.DIRTYPE else 0o640  # tar -x as a plain user enters it\n"
                                        "    info.size = len(data); info.linkname = link\n"
                                        "    info.devmajor, info.devminor = dev\n"
                                        "    t.addfile(info, io.BytesIO(data) if data else None)\n"
                                        "with tarfile.open('nodes.tar', 'w', format=tarfile.GNU_FORMAT) as t:\n"
                                        "    entry(t, 'a.txt', tarfile.REGTYPE, b'shared content')\n"
                                        "    entry(t, 'b.txt', tarfile.LNKTYPE, link='a.txt')\n"
                                        "    entry(t, 'sub', tarfile.DIRTYPE)\n"
                                        "    entry(t, 'sub/c.txt', tarfile.LNKTYPE, link='a.txt')\n"
                                        "    entry(t, 'pipe', tarfile.FIFOTYPE)\n"
                                        "    entry(t, 'null', tarfile.CHRTYPE, dev=(1, 3))\n"
                                        "    entry(t, 'disk', tarfile.BLKTYPE, dev=(7, 0))\n"
                                        "with tarfile.open('hostile.tar', 'w', format=tarfile.GNU_FORMAT) as t:\n"
                                        "    entry(t, 'ok.txt', tarfile.REGTYPE, b'ok')\n"
                                        "    entry(t, 'up', tarfile.LNKTYPE, link='../secret.txt')\n"
                                        "    entry(t, 'abs', tarfile.LNKTYPE, link='/etc/hostname')\n"
                                        "PY\n"
                                        "printf secret > secret.txt && mkdir ref && tar -xf nodes.tar -C ref --exclude=null --exclude=disk")),
              0);
    const QString out = ZMTest::NewTempFolder(QStringLiteral("o"));
    auto handler = OpenArchive(dir + QStringLiteral("nodes.tar"));
    const TExtraction run = Extract(*handler, RootPaths(*handler), out, {}, true);
    // Skipped and not Done, because the two devices were left out, but not Error either:
    // everything else was extracted.
    EXPECT_EQ(run.Result.Code, TZMJobCode::Skipped) << run.Result.Text.toStdString();
    // lstat and not stat, so that a link is described itself and not its target. Since a missing
    // entry gives zeros, two missing files would have equal inode numbers; the checks of the
    // content come first and rule that out.
    auto status = [](const QString &path) {
        struct stat st{};
        lstat(ZMPathToBytes(path).constData(), &st); // a missing entry: all zero
        return st;
    };
    const QString ref = dir + QStringLiteral("ref/");
    for (const char *name : {"a.txt", "b.txt", "sub/c.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ZMTest::ReadFile(out + QLatin1String(name)), ZMTest::ReadFile(ref + QLatin1String(name)));
        EXPECT_EQ(ZMTest::ReadFile(out + QLatin1String(name)), QByteArray("shared content"));
        // One file under three names, as tar -x left it.
        EXPECT_EQ(status(out + QLatin1String(name)).st_ino, status(out + QStringLiteral("a.txt")).st_ino);
        // The link count is compared with that of tar's own output: the one file has three names,
        // a.txt, b.txt and sub/c.txt.
        EXPECT_EQ(status(out + QLatin1String(name)).st_nlink, status(ref + QLatin1String(name)).st_nlink);
    }
    EXPECT_TRUE(S_ISFIFO(status(out + QStringLiteral("pipe")).st_mode));
    EXPECT_TRUE(S_ISFIFO(status(ref + QStringLiteral("pipe")).st_mode));
    // A skipped device leaves nothing on disk, and the log has a line with its name and the
    // reason, so the user can tell what is missing.
    for (const char *device : {"null", "disk"}) {
        SCOPED_TRACE(device);
        EXPECT_FALSE(QFileInfo::exists(out + QLatin1String(device)));
        EXPECT_TRUE(run.Log.contains(QLatin1String(device) + QStringLiteral(" - ") + ZMText("ZMArcSkippedDevice")))
            << run.Log.toStdString();
    }

    const QString hostileOut = ZMTest::NewTempFolder(QStringLiteral("o"));
    auto hostile = OpenArchive(dir + QStringLiteral("hostile.tar"));
    const TExtraction refused = Extract(*hostile, RootPaths(*hostile), hostileOut, {}, true);
    EXPECT_EQ(refused.Result.Code, TZMJobCode::Error);
    // The ordinary file before the two bad links is still extracted, and neither link leaves
    // anything behind.
    EXPECT_EQ(TreeOf(hostileOut), QStringList{QStringLiteral("ok.txt")});
    // Two entries are refused, "up" and "abs", so the reason must stand in the log twice.
    EXPECT_EQ(refused.Log.count(ZMText("ZMArcErrOutsideDest")), 2) << refused.Log.toStdString();
    EXPECT_EQ(ZMTest::ReadFile(dir + QStringLiteral("secret.txt")), QByteArray("secret"));
    // A link count of 1 shows that no second name was made for the file anywhere, which looking in
    // the destination alone would not prove.
    EXPECT_EQ(status(dir + QStringLiteral("secret.txt")).st_nlink, 1u);
}

// Names that are not UTF-8 travel as bytes from the archive to the disk:
// each entry lists with its bytes (shown with U+FFFD) and lands byte for
// byte where `7z x` puts it, in a tar, a zip and a 7z alike; two names that
// differ only in such bytes stay two files.
TEST(ArcSevenZip, NamesThatAreNotUtf8KeepTheirBytes)
{
    // Python decodes the raw bytes with surrogateescape so that tarfile writes the same bytes
    // back, and the Raw class makes zipfile store them as given. Each file has its own name as
    // content, so a mix-up between "bad.txt" and "bad\xff\xfe.txt" shows when the content is read.
    // The 7z archive is packed from what 7z extracted out of the tar.
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("rawnames"));
    ASSERT_EQ(Shell(dir, QStringLiteral("python3 - <<'PY'\n"
                                        "import io, tarfile, zipfile\n"
                                        "names = [b'bad\\xff\\xfe.txt', b'\\xff\\xfe\\xc0\\x80badname.txt', b'bad.txt',\n"
                                        "         '\\u00e9t\\u00e9.txt'.encode(), '\\U0001f600.txt'.encode(), b'd\\xe9/in\\xff.txt']\n"
                                        "with tarfile.open('raw.tar', 'w', format=tarfile.GNU_FORMAT, encoding='utf-8', errors='surrogateescape') as t:\n"
                                        "    for n in names:\n"
                                        "        i = tarfile.TarInfo(n.decode('utf-8', 'surrogateescape')); i.size = len(n)\n"
                                        "        t.addfile(i, io.BytesIO(n))\n"
                                        "    for kind, name, link in [(tarfile.SYMTYPE, b'link\\xfe', b'bad\\xff\\xfe.txt'),\n"
                                        "                             (tarfile.LNKTYPE, b'hard\\xfe', b'bad\\xff\\xfe.txt')]:\n"
                                        "        i = tarfile.TarInfo(name.decode('utf-8', 'surrogateescape')); i.type = kind\n"
                                        "        i.linkname = link.decode('utf-8', 'surrogateescape'); t.addfile(i)\n"
                                        "class Raw(zipfile.ZipInfo):\n"
                                        "    def _encodeFilenameFlags(self):\n"
                                        "        return self.raw, self.flag_bits\n"
                                        "with zipfile.ZipFile('raw.zip', 'w') as z:\n"
                                        "    for n in names:\n"
                                        "        i = Raw(n.decode('latin-1')); i.raw = n; z.writestr(i, n)\n"
                                        "PY\n"
                                        "mkdir t7 && cd t7 && 7z x -bd ../raw.tar >/dev/null && 7z a -bd ../raw.7z . >/dev/null")),
              0);
    for (const char *archive : {"raw.tar", "raw.zip", "raw.7z"}) {
        SCOPED_TRACE(archive);
        const QString ref = ZMTest::NewTempFolder(QStringLiteral("ref"));
        ASSERT_EQ(Shell(ref, QStringLiteral("7z x -bd '%1' >/dev/null").arg(dir + QLatin1String(archive))), 0);
        auto handler = OpenArchive(dir + QLatin1String(archive));
        // AllItems covers every level, so the file inside the folder "d\xe9" is found without
        // walking into it. The paths are turned back into bytes, because a comparison of shown
        // texts would hide which bytes had been replaced.
        QList<QByteArray> listed;
        for (const auto &item : handler->AllItems())
            listed.append(ZMPathToBytes(item->FullPath()));
        // The literal with \x80 is split in two because a hex escape takes as many hex digits as
        // follow it, and the "bad" of the name consists of such digits. The tar and the zip have
        // no entry for the folder "d\xe9", only for the file in it, and the listing must show the
        // folder all the same.
        for (const QByteArray &raw : {QByteArray("bad\xff\xfe.txt"), QByteArray("\xff\xfe\xc0\x80" "badname.txt"),
                                      QByteArray("bad.txt"), QByteArray("\xc3\xa9t\xc3\xa9.txt"), QByteArray("\xf0\x9f\x98\x80.txt"), QByteArray("d\xe9"),
                                      QByteArray("d\xe9/in\xff.txt")})
            EXPECT_TRUE(listed.contains(raw)) << raw.toHex().toStdString();
        handler->SetPath(QString());
        QStringList shown;
        for (int i = 0; i < handler->ItemCount(); ++i)
            shown << ZMPathForDisplay(handler->GetPArcZMItem(i)->DisplayName);
        // One U+FFFD for each byte that cannot be shown: two in the first name, one in the
        // folder's.
        EXPECT_TRUE(shown.contains(QStringLiteral("bad\uFFFD\uFFFD.txt"))) << shown.join(u'|').toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("d\uFFFD"))) << shown.join(u'|').toStdString();

        const QString out = ZMTest::NewTempFolder(QStringLiteral("o"));
        const TExtraction run = Extract(*handler, RootPaths(*handler), out, {}, true);
        EXPECT_EQ(run.Result.Code, TZMJobCode::Done) << run.Result.Text.toStdString();
        // Names are compared as raw bytes here, and the diff below then compares the content and
        // the links.
        EXPECT_EQ(RawTreeOf(out), RawTreeOf(ref));
        EXPECT_EQ(Shell(QStringLiteral("/"), QStringLiteral("diff -r --no-dereference '%1' '%2'").arg(out, ref)), 0);
        // Read through a path built from the same bytes. Together with the next check it shows
        // that the two similar names did not overwrite each other.
        EXPECT_EQ(ZMTest::ReadFile(out + ZMPathFromBytes("bad\xff\xfe.txt")), QByteArray("bad\xff\xfe.txt"));
        EXPECT_EQ(ZMTest::ReadFile(out + QStringLiteral("bad.txt")), QByteArray("bad.txt"));
    }
}

// An entry below a link entry ("d" -> a folder outside, then "d/file") is
// refused and named like an entry that leaves the destination, chosen
// through its link or with the whole archive; the rest is extracted.
TEST(ArcSevenZip, AnEntryBelowALinkIsRefusedByName)
{
    // The link "d" is stored first and points to an existing folder by its absolute path, so
    // writing "d/file" without a check would succeed and land in "outside". z.txt comes after the
    // refused entry, to show that the job goes on.
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("belowlink"));
    ASSERT_EQ(Shell(dir, QStringLiteral("mkdir outside && python3 - <<'PY'\n"
                                        "import io, os, tarfile\n"
                                        "with tarfile.open('d.tar', 'w') as t:\n"
                                        "    i = tarfile.TarInfo('d'); i.type = tarfile.SYMTYPE; i.linkname = os.path.abspath('outside')\n"
                                        "    t.addfile(i)\n"
                                        "    for name in ['d/file', 'z.txt']:\n"
                                        "        i = tarfile.TarInfo(name); i.size = 4; t.addfile(i, io.BytesIO(b'data'))\n"
                                        "PY")),
              0);
    auto handler = OpenArchive(dir + QStringLiteral("d.tar"));
    const QString refused = QStringLiteral("d/file - ") + ZMText("ZMArcErrOutsideDest");
    // Three selections that reach the bad entry differently: the two root entries, the link alone,
    // and an empty list for the whole archive.
    for (const QStringList &chosen : {RootPaths(*handler), QStringList{QStringLiteral("d")}, QStringList()}) {
        SCOPED_TRACE(chosen.join(u' ').toStdString());
        const QString out = ZMTest::NewTempFolder(QStringLiteral("o"));
        const TExtraction run = Extract(*handler, chosen, out, {}, true);
        EXPECT_EQ(run.Result.Code, TZMJobCode::Error);
        EXPECT_TRUE(run.Log.contains(refused)) << run.Log.toStdString();
        // The folder behind the link must stay empty; the log line alone would not prove that
        // nothing was written.
        EXPECT_TRUE(TreeOf(dir + QStringLiteral("outside")).isEmpty());
        EXPECT_EQ(QFileInfo(out + QStringLiteral("d")).symLinkTarget(), QFileInfo(dir + QStringLiteral("outside")).canonicalFilePath());
        // With only "d" selected, the one list of size 1, z.txt was not asked for and must be
        // absent, which ReadFile gives as empty content. The other two selections must deliver it.
        EXPECT_EQ(ZMTest::ReadFile(out + QStringLiteral("z.txt")), chosen.size() == 1 ? QByteArray() : QByteArray("data"));
    }
}

// Second names of a symbolic link (as GNU tar stores them) and of a FIFO
// are made as tar -x makes them; a node the file system will not make, or a
// second name of a device (never extracted), is named in the log with its
// cause and every later entry is still written. A second name of itself,
// or one given twice, leaves no temporary beside it.
TEST(ArcSevenZip, HardLinksToFifosAndLinksAreMade)
{
    // tar is given the names in the order sl, sl2, a.txt, so the link and its second name are made
    // before the file they point to exists. The other archives cover a second name of a FIFO, of a
    // device, of itself, and one stored twice. dev.tar gets no reference run, because its device
    // is never extracted.
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("hardnodes"));
    ASSERT_EQ(Shell(dir, QStringLiteral("mkdir in && cd in && printf content > a.txt && ln -s a.txt sl && ln sl sl2"
                                        " && printf after > after.txt"
                                        " && tar --format=gnu -cf ../links.tar sl sl2 a.txt after.txt && cd .. && python3 - <<'PY'\n"
                                        "import io, tarfile\n"
                                        "def add(t, name, kind, link='', data=b''):\n"
                                        "    i = tarfile.TarInfo(name); i.type = kind; i.linkname = link; i.size = len(data)\n"
                                        "    i.devmajor, i.devminor = 1, 3; t.addfile(i, io.BytesIO(data) if data else None)\n"
                                        "with tarfile.open('fifo.tar', 'w', format=tarfile.GNU_FORMAT) as t:\n"
                                        "    add(t, 'pipe', tarfile.FIFOTYPE)\n"
                                        "    add(t, 'pipe2', tarfile.LNKTYPE, 'pipe')\n"
                                        "    add(t, 'later.txt', tarfile.REGTYPE, data=b'later')\n"
                                        "with tarfile.open('dev.tar', 'w', format=tarfile.GNU_FORMAT) as t:\n"
                                        "    add(t, 'null', tarfile.CHRTYPE)\n"
                                        "    add(t, 'null2', tarfile.LNKTYPE, 'null')\n"
                                        "    add(t, 'later.txt', tarfile.REGTYPE, data=b'later')\n"
                                        "with tarfile.open('self.tar', 'w', format=tarfile.GNU_FORMAT) as t:\n"
                                        "    add(t, 'a.txt', tarfile.REGTYPE, data=b'content')\n"
                                        "    add(t, 'a.txt', tarfile.LNKTYPE, 'a.txt')\n"
                                        "with tarfile.open('twice.tar', 'w', format=tarfile.GNU_FORMAT) as t:\n"
                                        "    add(t, 'a.txt', tarfile.REGTYPE, data=b'content')\n"
                                        "    add(t, 'b.txt', tarfile.LNKTYPE, 'a.txt')\n"
                                        "    add(t, 'b.txt', tarfile.LNKTYPE, 'a.txt')\n"
                                        "PY\n"
                                        "mkdir links fifo self twice && tar -xf links.tar -C links && tar -xf fifo.tar -C fifo"
                                        " && tar -xf self.tar -C self && tar -xf twice.tar -C twice")),
              0);
    auto status = [](const QString &path) {
        struct stat st{};
        lstat(ZMPathToBytes(path).constData(), &st); // a missing entry: all zero
        return st;
    };
    // The archive's name and the two names of its one node; the same checks then serve for the
    // symbolic link and for the FIFO.
    for (const auto &[name, first, second] : {std::tuple{"links", "sl", "sl2"}, std::tuple{"fifo", "pipe", "pipe2"}}) {
        SCOPED_TRACE(name);
        const QString ref = dir + QLatin1String(name) + u'/';
        const QString out = ZMTest::NewTempFolder(QStringLiteral("o"));
        auto handler = OpenArchive(dir + QLatin1String(name) + QStringLiteral(".tar"));
        const TExtraction run = Extract(*handler, RootPaths(*handler), out, {}, true);
        EXPECT_EQ(run.Result.Code, TZMJobCode::Done) << run.Result.Text.toStdString() << run.Log.toStdString();
        EXPECT_EQ(RawTreeOf(out), RawTreeOf(ref));
        // One node under two names, as tar -x left it.
        EXPECT_EQ(status(out + QLatin1String(second)).st_ino, status(out + QLatin1String(first)).st_ino);
        // The mode includes the type of the node, so this also shows that the second name is still
        // a link or a FIFO and was not turned into a regular file.
        EXPECT_EQ(status(out + QLatin1String(second)).st_mode, status(ref + QLatin1String(second)).st_mode);
        EXPECT_EQ(status(out + QLatin1String(second)).st_nlink, 2u);
    }
    {
        // The FIFO cannot be made here: it and its second name are named,
        // the file after them is written.
        const QString out = ZMTest::NewTempFolder(QStringLiteral("o"));
        auto handler = OpenArchive(dir + QStringLiteral("fifo.tar"));
        // Makes opening the pipe's path fail once with EPERM. The fault is cleared straight after
        // the job, so that it cannot touch the file reads of the checks.
        ZMFs::SetFaults({{ZMFs::TFsOp::Open, EPERM, 0, 1, QStringLiteral("/pipe")}});
        const TExtraction run = Extract(*handler, RootPaths(*handler), out, {}, true);
        ZMFs::ClearFaults();
        EXPECT_EQ(run.Result.Code, TZMJobCode::Error);
        EXPECT_TRUE(run.Log.contains(out + QStringLiteral("pipe"))) << run.Log.toStdString();
        // The second name fails for a reason of its own: the file it should share was never made,
        // and the log says that and not EPERM.
        EXPECT_TRUE(run.Log.contains(QStringLiteral("pipe2 - ") + ZMText("ZMArcErrHardLinkTarget"))) << run.Log.toStdString();
        EXPECT_EQ(TreeOf(out), QStringList{QStringLiteral("later.txt")});
        EXPECT_EQ(ZMTest::ReadFile(out + QStringLiteral("later.txt")), QByteArray("later"));
    }
    {
        const QString out = ZMTest::NewTempFolder(QStringLiteral("o"));
        auto handler = OpenArchive(dir + QStringLiteral("dev.tar"));
        const TExtraction run = Extract(*handler, RootPaths(*handler), out, {}, true);
        // The skipped device alone would end as Skipped, as nodes.tar does. Here "null2" asks for
        // a second name of something that was not extracted, which makes the job an error.
        EXPECT_EQ(run.Result.Code, TZMJobCode::Error);
        EXPECT_TRUE(run.Log.contains(QStringLiteral("null - ") + ZMText("ZMArcSkippedDevice"))) << run.Log.toStdString();
        EXPECT_TRUE(run.Log.contains(QStringLiteral("null2 - ") + ZMText("ZMArcErrHardLinkTarget"))) << run.Log.toStdString();
        EXPECT_EQ(TreeOf(out), QStringList{QStringLiteral("later.txt")});
        EXPECT_EQ(ZMTest::ReadFile(out + QStringLiteral("later.txt")), QByteArray("later"));
    }
    // A second name that names its own path, or one made twice, leaves the
    // file as tar -x leaves it: no temporary beside it, nothing logged.
    for (const char *name : {"self", "twice"}) {
        SCOPED_TRACE(name);
        const QString out = ZMTest::NewTempFolder(QStringLiteral("o"));
        auto handler = OpenArchive(dir + QLatin1String(name) + QStringLiteral(".tar"));
        const TExtraction run = Extract(*handler, RootPaths(*handler), out, {}, true);
        EXPECT_EQ(run.Result.Code, TZMJobCode::Done) << run.Result.Text.toStdString() << run.Log.toStdString();
        // An empty log next to Done: the repeated name is not treated as a problem to report.
        EXPECT_TRUE(run.Log.isEmpty()) << run.Log.toStdString();
        EXPECT_EQ(RawTreeOf(out), RawTreeOf(dir + QLatin1String(name) + u'/'));
        EXPECT_EQ(ZMTest::ReadFile(out + QStringLiteral("a.txt")), QByteArray("content"));
    }
}

// An archive cut off on or inside a header, or whose headers are damaged,
// is extracted as far as it goes and the job says what was wrong: never
// "Done" with entries silently missing. A cut inside an entry's data names
// that entry too.
TEST(ArcSevenZip, DamagedArchivesSaySo)
{
    // Each file of four.tar takes 4096 bytes: a header of 512 and 3500 bytes of data padded to
    // 3584. So the cut at 4096 falls right before the second header, 4196 is 100 bytes into it,
    // and 6000 is 1392 bytes into the data of f1.txt. cut-central.zip loses most of its central
    // directory but keeps the data before it; in lying-sizes.zip only the sizes in that directory
    // are changed.
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("damaged"));
    ASSERT_EQ(Shell(dir, QStringLiteral("python3 - <<'PY'\n"
                                        "import io, struct, tarfile, zipfile\n"
                                        "with tarfile.open('four.tar', 'w', format=tarfile.GNU_FORMAT) as t:\n"
                                        "    for i in range(4):\n"
                                        "        data = b'%d' % i * 3500  # a header and 3584 bytes: the next header at 4096\n"
                                        "        info = tarfile.TarInfo('f%d.txt' % i); info.size = len(data)\n"
                                        "        t.addfile(info, io.BytesIO(data))\n"
                                        "tar = open('four.tar', 'rb').read()\n"
                                        "for cut in (4096, 4196, 6000):\n"
                                        "    open('cut%d.tar' % cut, 'wb').write(tar[:cut])\n"
                                        "with zipfile.ZipFile('four.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                        "    for i in range(4):\n"
                                        "        z.writestr('f%d.txt' % i, b'%d' % i * 700)\n"
                                        "zip = bytearray(open('four.zip', 'rb').read())\n"
                                        "central = zip.find(b'PK\\x01\\x02')\n"
                                        "open('cut-central.zip', 'wb').write(zip[:central + 60])\n"
                                        "at = central\n"
                                        "while (at := zip.find(b'PK\\x01\\x02', at)) >= 0:\n"
                                        "    struct.pack_into('<II', zip, at + 20, 0x7fffffff, 0x7fffffff); at += 4\n"
                                        "open('lying-sizes.zip', 'wb').write(zip)\n"
                                        "# As tar -C folder . makes it: the folder itself first, as ./\n"
                                        "with tarfile.open('dot.tar', 'w', format=tarfile.GNU_FORMAT) as t:\n"
                                        "    folder = tarfile.TarInfo('./'); folder.type = tarfile.DIRTYPE\n"
                                        "    t.addfile(folder)\n"
                                        "    for name, data in (('a.txt', b'one'), ('b.txt', b'b' * 700), ('c.txt', b'three')):\n"
                                        "        info = tarfile.TarInfo(name); info.size = len(data)\n"
                                        "        t.addfile(info, io.BytesIO(data))\n"
                                        "with tarfile.open('dot.tar') as t, open('dot.ends', 'w') as ends:\n"
                                        "    for m in t.getmembers():\n"
                                        "        if m.isfile(): ends.write('%s %d\\n' % (m.name, m.offset_data + m.size))\n"
                                        "PY")),
              0);
    // The two kinds of damage are reported differently: data that stops too early, and headers
    // that do not match the archive.
    const QString unexpectedEnd = ZMText("ZMArcErrUnexpectedEnd"), headers = ZMText("ZMArcErrHeadersError");
    // The undamaged archive comes first as a control. Both zips still give all four files, since
    // the damage is in the central directory and not in the files' data.
    const struct
    {
        const char *Archive;
        QString Damage;        // empty: none
        QStringList Tree;      // what is extracted whole
        const char *NamedEntry; // an entry the log names, or null
    } cases[] = {
        {"four.tar", QString(), {"f0.txt", "f1.txt", "f2.txt", "f3.txt"}, nullptr},
        {"cut4096.tar", unexpectedEnd, {"f0.txt"}, nullptr},
        {"cut4196.tar", unexpectedEnd, {"f0.txt"}, nullptr},
        {"cut6000.tar", unexpectedEnd, {"f0.txt"}, "f1.txt"},
        {"cut-central.zip", unexpectedEnd, {"f0.txt", "f1.txt", "f2.txt", "f3.txt"}, nullptr},
        {"lying-sizes.zip", headers, {"f0.txt", "f1.txt", "f2.txt", "f3.txt"}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Archive);
        const QString archive = dir + QLatin1String(c.Archive);
        const QString out = ZMTest::NewTempFolder(QStringLiteral("o"));
        auto handler = OpenArchive(archive);
        const TExtraction run = Extract(*handler, RootPaths(*handler), out, {}, true);
        EXPECT_EQ(TreeOf(out), c.Tree);
        // The sizes the script wrote: 3500 bytes per file in the tars, 700 in the zips. A file
        // that exists but was cut short would pass the check of the names alone.
        for (const QString &name : c.Tree)
            EXPECT_EQ(ZMTest::ReadFile(out + name).size(), QString(c.Archive).endsWith(QLatin1String(".tar")) ? 3500 : 700);
        if (c.Damage.isEmpty()) {
            EXPECT_EQ(run.Result.Code, TZMJobCode::Done) << run.Log.toStdString();
            continue;
        }
        EXPECT_EQ(run.Result.Code, TZMJobCode::Error);
        // This line names the archive itself, because the damage belongs to no single entry. Only
        // the cut inside the data of f1.txt also has an entry to name: its header was read, its
        // data was not complete.
        EXPECT_TRUE(run.Log.contains(archive + QStringLiteral(" - ") + c.Damage)) << run.Log.toStdString();
        if (c.NamedEntry)
            EXPECT_TRUE(run.Log.contains(QLatin1String(c.NamedEntry) + QStringLiteral(" - "))) << run.Log.toStdString();
    }

    // A small archive cut at every 256 bytes: each file wholly before the cut
    // comes out whole and nothing else does; a cut that loses any file is
    // named, also one that leaves no entry to list (only the "./" before it).
    const QByteArray whole = ZMTest::ReadFile(dir + QStringLiteral("dot.tar"));
    // The map is sorted by name, which gives the list of complete files below the same order as
    // the names from TreeOf.
    QMap<QString, qsizetype> dataEnds; // each file's name and where its data ends
    for (const QString &line : QString::fromUtf8(ZMTest::ReadFile(dir + QStringLiteral("dot.ends"))).split(u'\n', Qt::SkipEmptyParts))
        dataEnds.insert(line.section(u' ', 0, 0), line.section(u' ', 1).toLongLong());
    ASSERT_EQ(dataEnds.size(), 3);
    // The elements compared are the map's values, so these are iterators to the smallest and
    // largest end offset. After the "./" header the data of a.txt runs from 1024 to 1027, that of
    // b.txt from 2048 to 2748 and that of c.txt from 3584 to 3589.
    const auto [firstEnd, lastEnd] = std::minmax_element(dataEnds.cbegin(), dataEnds.cend());
    // Data is padded to blocks of 512 bytes: (3589 + 511) / 512 * 512 gives 4096.
    const qsizetype entriesEnd = (*lastEnd + 511) / 512 * 512; // the end-of-archive blocks begin here
    // Steps of half a block, so the cuts fall in turn on a block's edge and in its middle. The
    // last one is the whole archive and must be included, as it is the case that has to end in
    // Done.
    for (qsizetype cut = 0; cut <= whole.size(); cut += 256) {
        SCOPED_TRACE(cut);
        const QString archive = dir + QStringLiteral("dot-%1.tar").arg(cut);
        ASSERT_TRUE(ZMTest::WriteFile(archive, whole.left(cut)));
        std::unique_ptr<TArcSevenZipNonWinFS> handler;
        // An archive cut very early may be refused at the open. That is accepted only while no
        // file is complete, and the error must say something; from the end of a.txt on, the
        // archive has to open.
        try {
            handler = OpenArchive(archive);
        } catch (const EZMNonWinFSError &e) {
            EXPECT_LT(cut, *firstEnd) << "a cut after the first file's data still opens";
            EXPECT_FALSE(e.Message().isEmpty());
            continue;
        }
        const QString out = ZMTest::NewTempFolder(QStringLiteral("o"));
        const TExtraction run = Extract(*handler, RootPaths(*handler), out, {}, true);
        // What should come out: the files whose data ends at or before the cut. A cut at 2560
        // leaves only a.txt, because b.txt ends at 2748; a cut at 2816 leaves both.
        QStringList complete;
        for (auto it = dataEnds.cbegin(); it != dataEnds.cend(); ++it)
            if (it.value() <= cut)
                complete << it.key();
        EXPECT_EQ(TreeOf(out), complete);
        EXPECT_EQ(ZMTest::ReadFile(out + QStringLiteral("b.txt")), complete.contains(QStringLiteral("b.txt")) ? QByteArray(700, 'b') : QByteArray());
        // Between entriesEnd and the full length only the end blocks are shortened and no file is
        // lost, so for those cuts the files are checked and the result code is left open.
        if (cut == whole.size()) {
            EXPECT_EQ(run.Result.Code, TZMJobCode::Done) << run.Log.toStdString();
        } else if (cut < entriesEnd) {
            EXPECT_EQ(run.Result.Code, TZMJobCode::Error);
            EXPECT_TRUE(run.Log.contains(archive + QStringLiteral(" - ") + unexpectedEnd)) << run.Log.toStdString();
        }
    }
}

// Three files over three existing targets, with the answers of a table.
TEST(ArcSevenZip, CollisionAnswers)
{
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("coll"));
    ASSERT_EQ(Shell(dir, QStringLiteral("mkdir in && printf new > in/a && printf new > in/b && printf new > in/c"
                                        " && cd in && 7z a -bd ../n.7z a b c >/dev/null")),
              0);
    // Shortens the table: the code of the button pressed, and for a rename also the new path.
    auto answer = [](int code, const QString &renamed = {}) { return TZMAnswer{code, renamed}; };
    // Each question takes the next answer in the list, so the number of questions shows whether an
    // answer "to all" was remembered. "No, then yes to all" leaves a alone, replaces b and c, and
    // asks twice.
    const struct
    {
        const char *Name;
        QList<TZMAnswer> Answers;
        bool NoConfirm;
        const char *Contents; // of a, b, c
        int Questions;
        TZMJobCode Code;
    } cases[] = {
        {"yes, no, yes", {answer(dmmrYes), answer(dmmrNo), answer(dmmrYes)}, false, "new old new", 3, TZMJobCode::Done},
        {"no to all at the first", {answer(dmmrNoToAll)}, false, "old old old", 1, TZMJobCode::Done},
        {"yes to all at the first", {answer(dmmrYesToAll)}, false, "new new new", 1, TZMJobCode::Done},
        {"no, then yes to all", {answer(dmmrNo), answer(dmmrYesToAll)}, false, "old new new", 2, TZMJobCode::Done},
        {"cancel", {answer(dmmrCancel)}, false, "old old old", 1, TZMJobCode::Cancelled},
        {"without confirmation", {}, true, "new new new", 0, TZMJobCode::Done},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString out = ZMTest::NewTempFolder(QStringLiteral("o"));
        // The three targets must exist beforehand, since only an existing file leads to a
        // question.
        for (const char *name : {"a", "b", "c"})
            ASSERT_TRUE(ZMTest::WriteFile(out + QLatin1String(name), "old"));
        auto handler = OpenArchive(dir + QStringLiteral("n.7z"));
        const TExtraction run = Extract(*handler, RootPaths(*handler), out, c.Answers, c.NoConfirm);
        EXPECT_EQ(run.Result.Code, c.Code) << run.Result.Text.toStdString();
        EXPECT_EQ(run.Questions.size(), c.Questions);
        const QString contents = QString::fromUtf8(ZMTest::ReadFile(out + QStringLiteral("a")) + ' '
                                                   + ZMTest::ReadFile(out + QStringLiteral("b")) + ' '
                                                   + ZMTest::ReadFile(out + QStringLiteral("c")));
        EXPECT_EQ(contents, QLatin1String(c.Contents));
        // Still just the three names: no answer may leave a temporary file beside the targets.
        EXPECT_EQ(TreeOf(out), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    }
    // The question names the target and offers the six buttons.
    const QString out = ZMTest::NewTempFolder(QStringLiteral("o"));
    ASSERT_TRUE(ZMTest::WriteFile(out + QStringLiteral("a"), "old"));
    auto handler = OpenArchive(dir + QStringLiteral("n.7z"));
    // The rename answer carries a full path. The old target stays as it is and the new content
    // goes to "a2".
    const TExtraction renamed = Extract(*handler, {QStringLiteral("a")}, out, {answer(dmmrRename, out + QStringLiteral("a2"))});
    ASSERT_EQ(renamed.Questions.size(), 1);
    EXPECT_EQ(renamed.Questions[0].Buttons, quint32(ZMButtons::YesNoCancelAllRename));
    EXPECT_TRUE(renamed.Questions[0].Text.contains(out + QStringLiteral("a")));
    EXPECT_EQ(ZMTest::ReadFile(out + QStringLiteral("a")), QByteArray("old"));
    EXPECT_EQ(ZMTest::ReadFile(out + QStringLiteral("a2")), QByteArray("new"));
    // A rename out of the destination is refused.
    const TExtraction escaped = Extract(*handler, {QStringLiteral("a")}, out, {answer(dmmrRename, dir + QStringLiteral("gone"))});
    EXPECT_EQ(escaped.Result.Code, TZMJobCode::Error);
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("gone")));
}

// Extracting from a folder of the archive drops that folder from the targets:
// the pane's folder given with or without its final delimiter, and a
// neighbour whose name only begins like it keeps its own folder.
TEST(ArcSevenZip, ExtractionFromAFolderLeavesThatFolderOut)
{
    // "docsx" begins with the letters of "docs" but is another folder, which catches a comparison
    // that looks only at the start of the name and forgets the delimiter.
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("rootdir"));
    ASSERT_EQ(Shell(dir, QStringLiteral("mkdir -p in/docs/sub in/docsx && printf a > in/docs/sub/a.txt"
                                        " && printf b > in/docs/b.txt && printf c > in/docsx/c.txt"
                                        " && cd in && 7z a -bd ../r.7z docs docsx >/dev/null")),
              0);
    // The first two entries lie below the folder and lose it: "docs/sub/a.txt" becomes
    // "sub/a.txt". "docsx/c.txt" does not lie below it and keeps its whole path.
    const QStringList chosen{QStringLiteral("docs/sub"), QStringLiteral("docs/b.txt"), QStringLiteral("docsx/c.txt")};
    const QStringList expected{QStringLiteral("b.txt"), QStringLiteral("docsx"), QStringLiteral("docsx/c.txt"),
                               QStringLiteral("sub"), QStringLiteral("sub/a.txt")};
    for (const QString &root : {QStringLiteral("docs"), QStringLiteral("docs/")}) {
        SCOPED_TRACE(root.toStdString());
        const QString out = ZMTest::NewTempFolder(QStringLiteral("o"));
        auto handler = OpenArchive(dir + QStringLiteral("r.7z"));
        // GetFiles is called directly, because the Extract helper used elsewhere is not given a
        // folder to drop.
        const TExtraction run = RunJob(*handler, [&] {
            return handler->GetFiles(chosen, handler->CurrentFileDealingWith, out, root, {}, {}, true, true);
        });
        EXPECT_EQ(run.Result.Code, TZMJobCode::Done) << run.Result.Text.toStdString();
        EXPECT_EQ(TreeOf(out), expected);
        EXPECT_EQ(ZMTest::ReadFile(out + QStringLiteral("sub/a.txt")), QByteArray("a"));
    }
}

// big.7z in dir, of in/f1 to in/f4 (3 MB of random bytes each, stored).
bool MakeFourFileArchive(const QString &dir)
{
    // Stored without compression, the four files add up to 12000000 bytes, which fixes where a
    // byte count falls: 1 is in f1, 4000000 is in f2, and 9000000 is the end of f3. Random content
    // makes each file different from the others.
    return Shell(dir, QStringLiteral("mkdir in && cd in && for n in 1 2 3 4; do head -c 3000000 /dev/urandom > f$n; done"
                                     " && 7z a -bd -mx0 ../big.7z f1 f2 f3 f4 >/dev/null"))
           == 0;
}

// Extracts the whole archive without questions while the fault is armed.
TExtraction ExtractAllWithFault(TArcSevenZipNonWinFS &handler, const QString &out, const ZMFs::TFsFault &fault)
{
    // The faults are set for the process and not for one handler, so they must be cleared before
    // returning; otherwise one that is left over could hit the checks or the next run. RootPaths
    // also runs while the fault is armed.
    ZMFs::SetFaults({fault});
    const TExtraction run = Extract(handler, RootPaths(handler), out, {}, true);
    ZMFs::ClearFaults();
    return run;
}

// Cancels the job once it has extracted that many bytes.
std::function<void(TTrdNonFS &)> CancelAt(qint64 bytes)
{
    // The returned function is handed to Extract, which gives it the job's thread. The byte count
    // is captured by value, because the function outlives this call.
    return [bytes](TTrdNonFS &thread) {
        TZMJob *job = &thread.Job();
        // An interval of 0 lets progress be reported without a pause in between; with a longer one
        // the job could run well past the wanted byte before the cancel is tried.
        job->SetProgressInterval(0);
        // The direct connection runs the lambda at once in the thread that reports the progress,
        // so the job is cancelled at that point. A queued call would wait for the event loop while
        // the extraction went on.
        QObject::connect(job, &TZMJob::ProgressChanged, job, [job, bytes] {
            if (job->Progress().DoneBytes >= bytes)
                job->Cancel();
        }, Qt::DirectConnection);
    };
}

// Each existing target is either untouched or wholly replaced, and no
// temporary file is left, wherever the extraction stops.
void ExpectWholeTargets(const QString &out, const QByteArray &newContent)
{
    // A name with ".zmpart-" is the temporary file that new content is written to before it takes
    // the target's place. The count of four at the end also catches a target that was removed and
    // not replaced.
    for (const QString &name : TreeOf(out)) {
        EXPECT_FALSE(name.contains(QLatin1String(".zmpart-"))) << name.toStdString();
        const QByteArray content = ZMTest::ReadFile(out + name);
        EXPECT_TRUE(content == "old" || content == newContent) << name.toStdString() << " " << content.size();
    }
    EXPECT_EQ(TreeOf(out).size(), 4);
}

// Stops an extraction over four existing files in two ways, by a write that fails with ENOSPC and
// by a cancel, at several points each. In both, f4 must still be the old file, which shows that
// the job did not go on to the entries after the stop.
TEST(ArcSevenZip, FullDiskAndCancelLeaveOldTargetsWhole)
{
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("stop"));
    ASSERT_TRUE(MakeFourFileArchive(dir));
    const QByteArray sample = ZMTest::ReadFile(dir + QStringLiteral("in/f1"));
    // Fresh targets for each run, as an earlier run may already have replaced some of them.
    auto prepareOut = [] {
        const QString out = ZMTest::NewTempFolder(QStringLiteral("o"));
        for (const char *name : {"f1", "f2", "f3", "f4"})
            EXPECT_TRUE(ZMTest::WriteFile(out + QLatin1String(name), "old"));
        return out;
    };
    // The seed is the number of writes let through before one fails, so 0 hits the first write and
    // 40 a later one.
    for (int seed : {0, 1, 5, 40}) {
        SCOPED_TRACE(seed);
        const QString out = prepareOut();
        auto handler = OpenArchive(dir + QStringLiteral("big.7z"));
        const TExtraction run = ExtractAllWithFault(*handler, out, {ZMFs::TFsOp::Write, ENOSPC, seed, 1, {}});
        EXPECT_EQ(run.Result.Code, TZMJobCode::Error);
        // The cause is kept apart from the text, so that a full disk can be recognised without
        // reading the message.
        EXPECT_EQ(run.Result.Cause, TZMErrorCause::NoSpace);
        EXPECT_TRUE(run.Result.Text.contains(ZMText("ZMErrNoSpaceLeft"))) << run.Result.Text.toStdString();
        EXPECT_TRUE(handler->LastOperationOnError());
        ExpectWholeTargets(out, sample.size() ? ZMTest::ReadFile(dir + QStringLiteral("in/") + QStringLiteral("f1")) : QByteArray());
        EXPECT_EQ(ZMTest::ReadFile(out + QStringLiteral("f4")), QByteArray("old"));
    }
    // The cancel falls in the first file, in the second, and right at the end of the third. In the
    // last case three files may be replaced, but f4 must not be.
    for (qint64 cancelAt : {qint64(1), qint64(4000000), qint64(9000000)}) {
        SCOPED_TRACE(cancelAt);
        const QString out = prepareOut();
        auto handler = OpenArchive(dir + QStringLiteral("big.7z"));
        const TExtraction run = Extract(*handler, RootPaths(*handler), out, {}, true, CancelAt(cancelAt));
        EXPECT_EQ(run.Result.Code, TZMJobCode::Cancelled);
        // A cancel is the user's choice and not a failure, so no entry is logged.
        EXPECT_TRUE(run.Log.isEmpty());
        for (const QString &name : TreeOf(out)) {
            const QByteArray content = ZMTest::ReadFile(out + name);
            EXPECT_TRUE(content == "old" || content == ZMTest::ReadFile(dir + QStringLiteral("in/") + name)) << name.toStdString();
        }
        EXPECT_EQ(TreeOf(out).size(), 4);
        EXPECT_EQ(ZMTest::ReadFile(out + QStringLiteral("f4")), QByteArray("old"));
    }
}

// Where no target existed, a stopped extraction leaves each file whole and
// the one it was writing not at all.
TEST(ArcSevenZip, FullDiskAndCancelLeaveNoPartialNewFiles)
{
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("fresh"));
    ASSERT_TRUE(MakeFourFileArchive(dir));
    // Stopping must have cost at least one file, and each one present must equal its source. A
    // temporary file left behind would be caught here too, since "in" has no file of that name to
    // match its content.
    auto expectOnlyWholeFiles = [&](const QString &out) {
        const QStringList names = TreeOf(out);
        EXPECT_LT(names.size(), 4);
        for (const QString &name : names)
            EXPECT_EQ(ZMTest::ReadFile(out + name), ZMTest::ReadFile(dir + QStringLiteral("in/") + name)) << name.toStdString();
    };
    for (int seed : {0, 1, 5, 40}) {
        SCOPED_TRACE(seed);
        const QString out = ZMTest::NewTempFolder(QStringLiteral("o"));
        auto handler = OpenArchive(dir + QStringLiteral("big.7z"));
        const TExtraction run = ExtractAllWithFault(*handler, out, {ZMFs::TFsOp::Write, ENOSPC, seed, 1, {}});
        EXPECT_EQ(run.Result.Code, TZMJobCode::Error);
        EXPECT_EQ(run.Result.Cause, TZMErrorCause::NoSpace);
        // The entry cut short is named once, for the space it lacked.
        EXPECT_TRUE(run.Log.contains(ZMText("ZMErrNoSpaceLeft"))) << run.Log.toStdString();
        EXPECT_FALSE(run.Log.contains(ZMText("ZMArcErrBadData"))) << run.Log.toStdString();
        expectOnlyWholeFiles(out);
    }
    // A file whose mode and time cannot be set is not left either.
    {
        const QString out = ZMTest::NewTempFolder(QStringLiteral("o"));
        auto handler = OpenArchive(dir + QStringLiteral("big.7z"));
        // Setting the metadata is let through once and then fails, so f1 is finished and f2 is hit
        // after its data has been written. Even with all its bytes, f2 must not stay.
        const TExtraction run = ExtractAllWithFault(*handler, out, {ZMFs::TFsOp::SetMeta, EIO, 1, 1, {}});
        EXPECT_EQ(run.Result.Code, TZMJobCode::Error);
        expectOnlyWholeFiles(out);
        EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("f2")));
    }
    for (qint64 cancelAt : {qint64(1), qint64(4000000), qint64(9000000)}) {
        SCOPED_TRACE(cancelAt);
        const QString out = ZMTest::NewTempFolder(QStringLiteral("o"));
        auto handler = OpenArchive(dir + QStringLiteral("big.7z"));
        const TExtraction run = Extract(*handler, RootPaths(*handler), out, {}, true, CancelAt(cancelAt));
        EXPECT_EQ(run.Result.Code, TZMJobCode::Cancelled);
        // The fewer-than-four check applies to the cancel at 9000000 as well: f4 must not appear
        // when the job stops at the end of f3.
        expectOnlyWholeFiles(out);
    }
}

// A target that cannot be created is named in quotes with the system's
// reason; the entries before it are extracted.
TEST(ArcSevenZip, ATargetThatCannotBeCreatedIsNamedWithTheReason)
{
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("create"));
    ASSERT_EQ(Shell(dir, QStringLiteral("mkdir in && printf one > in/alpha.txt && printf two > in/zulu.txt"
                                        " && cd in && 7z a -bd ../s.7z alpha.txt zulu.txt >/dev/null")),
              0);
    const QString out = ZMTest::NewTempFolder(QStringLiteral("o"));
    auto handler = OpenArchive(dir + QStringLiteral("s.7z"));
    // The fault is limited to the path of zulu.txt, so that alpha.txt is created normally. EACCES
    // is what the message must then put into words.
    const TExtraction run = ExtractAllWithFault(*handler, out, {ZMFs::TFsOp::Open, EACCES, 0, 1, QStringLiteral("/zulu.txt")});
    EXPECT_EQ(run.Result.Code, TZMJobCode::Error);
    // The whole sentence is built here, with the quotes and the system's text. The job's result
    // must begin with it and the log must contain it.
    const QString told = QStringLiteral("Cannot create file \"%1\". %2").arg(out + QStringLiteral("zulu.txt"), ZMPosix::ErrorText(EACCES));
    EXPECT_TRUE(run.Result.Text.startsWith(told)) << run.Result.Text.toStdString();
    EXPECT_TRUE(run.Log.contains(told)) << run.Log.toStdString();
    EXPECT_EQ(ZMTest::ReadFile(out + QStringLiteral("alpha.txt")), QByteArray("one"));
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("zulu.txt")));
}

// The job extracts the archive file as it is when the job starts: one
// replaced or rewritten since the pane listed it is read again.
TEST(ArcSevenZip, ExtractionReadsTheArchiveAsItIsNow)
{
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("now"));
    // Two archives with one entry of the same name but different content, 5 bytes against 6. A job
    // that relied on the old listing would therefore have a wrong size as well as the wrong data.
    ASSERT_EQ(Shell(dir, QStringLiteral("mkdir a b && printf first > a/x && printf second > b/x"
                                        " && (cd a && 7z a -bd -tzip ../first.zip x >/dev/null)"
                                        " && (cd b && 7z a -bd -tzip ../second.zip x >/dev/null)")),
              0);
    // The two changes differ on purpose: mv puts another file under the name, while the
    // redirection keeps the same file and replaces its bytes. Holding the old file open would hide
    // the first change, and noticing only a new file would miss the second. "true" does nothing
    // and serves as the control.
    const struct
    {
        const char *Name;
        const char *Change; // run in dir after the listing
        const char *Content;
    } cases[] = {
        {"unchanged", "true", "first"},
        {"replaced by a rename", "cp second.zip new.zip && mv new.zip t.zip", "second"},
        {"rewritten in place", "cat second.zip > t.zip", "second"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Puts the first archive back, since the previous case may have changed t.zip.
        ASSERT_EQ(Shell(dir, QStringLiteral("cp first.zip t.zip")), 0);
        auto handler = OpenArchive(dir + QStringLiteral("t.zip"));
        // The change falls between the listing and the job; moved above OpenArchive it would test
        // nothing.
        ASSERT_EQ(Shell(dir, QLatin1String(c.Change)), 0);
        // Twice from the same listing: each job reads the archive.
        for (int round = 0; round < 2; ++round) {
            const QString out = ZMTest::NewTempFolder(QStringLiteral("o"));
            const TExtraction run = Extract(*handler, {QStringLiteral("x")}, out, {}, true);
            EXPECT_EQ(run.Result.Code, TZMJobCode::Done) << run.Result.Text.toStdString();
            EXPECT_EQ(ZMTest::ReadFile(out + QStringLiteral("x")), QByteArray(c.Content)) << round;
        }
    }
}

TEST(ArcSevenZip, RarThroughLibarchive)
{
    const QString fixture = ZMTest::FixturesFolder() + QStringLiteral("/archives/stored.rar");
    TArcSevenZipNonWinFS handler;
    // Asked before the archive is opened; the plugin name checked next is available from this
    // point on.
    ASSERT_TRUE(handler.CanYouHandleThis(fixture));
    EXPECT_EQ(handler.GetPluginName(), QStringLiteral("Plugin/7zdll-rar"));
    handler.OpenNonWinFS(fixture);
    EXPECT_EQ(RootPaths(handler), (QStringList{QStringLiteral("dir"), QStringLiteral("hello.txt")}));
    const QString out = ZMTest::NewTempFolder(QStringLiteral("rar"));
    const TExtraction run = Extract(handler, RootPaths(handler), out);
    EXPECT_EQ(run.Result.Code, TZMJobCode::Done) << run.Result.Text.toStdString();
    EXPECT_EQ(ZMTest::ReadFile(out + QStringLiteral("dir/b.txt")), QByteArray("inside a folder\n"));
    EXPECT_EQ(ZMTest::ReadFile(out + QStringLiteral("hello.txt")), QByteArray("Hello from a stored RAR entry\n").repeated(40));
    struct stat st{};
    ASSERT_EQ(stat(QString(out + QStringLiteral("hello.txt")).toUtf8().constData(), &st), 0);
    // The permissions stored in the RAR are applied to the file; 0600 differs from the 0644 that a
    // common umask would give, so it cannot come from the default.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Two fixtures with the same reason given at different moments. With encrypted headers the names
// cannot be read and the open fails; with only the data encrypted the archive lists its entry and
// the extraction fails.
TEST(ArcSevenZip, EncryptedRarSaysWhyItCannot)
{
    const QString folder = ZMTest::FixturesFolder() + QStringLiteral("/archives/");
    TArcSevenZipNonWinFS headers;
    try {
        headers.OpenNonWinFS(folder + QStringLiteral("encrypted-headers.rar"));
        ADD_FAILURE() << "opened an archive with encrypted headers";
    } catch (const EZMNonWinFSError &e) {
        EXPECT_EQ(e.Message(), ZMText("ZMArcErrRarEncrypted"));
    }
    auto data = OpenArchive(folder + QStringLiteral("encrypted-data.rar"));
    EXPECT_EQ(RootPaths(*data), QStringList{QStringLiteral("secret.txt")});
    const QString out = ZMTest::NewTempFolder(QStringLiteral("encrar"));
    const TExtraction run = Extract(*data, {}, out);
    EXPECT_EQ(run.Result.Code, TZMJobCode::Error);
    EXPECT_TRUE(run.Result.Text.contains(ZMText("ZMArcErrRarEncrypted"))) << run.Result.Text.toStdString();
    // The refused entry must not leave an empty or partial file under its name.
    EXPECT_TRUE(TreeOf(out).isEmpty());
}

TEST(ArcSevenZip, SeveralArchivesReportEachOneThatFails)
{
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("multi"));
    // The folder "a" is created on purpose: it takes the name that the folder for a.zip would get,
    // so the job has to find another one.
    ASSERT_EQ(Shell(dir, QStringLiteral("printf one > one.txt && 7z a -bd a.zip one.txt >/dev/null && mkdir a"
                                        " && printf junk > broken.zip && printf 'PK\\005\\006' > short.zip")),
              0);
    // The broken archive stands between two good ones, and the same archive is listed twice. This
    // shows that a failure does not stop those after it, and that a repeated name gets a folder of
    // its own.
    QList<TArcToUnarc> arcs;
    for (const char *name : {"a.zip", "broken.zip", "a.zip"})
        arcs.append({dir + QLatin1String(name), {}, nwtARCZMX});
    // The thread gets a function that makes handlers, not a handler, so it can create one for each
    // archive it opens.
    auto *thread = new TTrdMultiArc(arcs, [](const TArcToUnarc &) { return std::make_unique<TArcSevenZipNonWinFS>(); });
    // These settings and the connection below come before Start, so that the job runs with them
    // and its end cannot be missed.
    thread->CreateFolderToUnArc = true;
    thread->adstFullPath = dir;
    TZMJobResult result;
    bool finished = false;
    QObject::connect(&thread->Job(), &TZMJob::Finished, [&](const TZMJobResult &r) {
        result = r;
        finished = true;
    });
    ASSERT_TRUE(thread->Start());
    // qWaitFor keeps the event loop running while it waits, so a signal queued from the job's
    // thread can arrive. The limit is 60 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 60000));
    // One failed archive is enough for the whole job to end in an error, even though the two good
    // ones were extracted; the text must name the one that failed.
    EXPECT_EQ(result.Code, TZMJobCode::Error);
    EXPECT_TRUE(result.Text.contains(dir + QStringLiteral("broken.zip"))) << result.Text.toStdString();
    // One folder per archive, next to the folder and file already named a.
    EXPECT_EQ(ZMTest::ReadFile(dir + QStringLiteral("a[1]/one.txt")), QByteArray("one"));
    // "a" was taken at the start, so the first archive went to "a[1]", and the third, finding that
    // taken too, to "a[2]".
    EXPECT_EQ(ZMTest::ReadFile(dir + QStringLiteral("a[2]/one.txt")), QByteArray("one"));
}

// Covers the two ways loading can fail, a library that is not there and one that loads but lacks
// the needed functions, and then how a handler passes such a failure on.
TEST(ArcSevenZip, LibraryLoadingErrors)
{
    EXPECT_THROW(T7zPlugin(QStringLiteral("/nonexistent/7z.so")), E7zLibraryError);
    // A real library without the archive entry points.
    EXPECT_THROW(T7zPlugin(QStringLiteral("/lib/x86_64-linux-gnu/libz.so.1")), E7zLibraryError);
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("lib"));
    ASSERT_EQ(Shell(dir, QStringLiteral("printf x > x && 7z a -bd a.zip x >/dev/null")), 0);
    TArcSevenZipNonWinFS handler;
    // Has to be set before the open, where the library is needed. The archive is a valid one, so a
    // failure can only come from the library.
    handler.LibraryPath = QStringLiteral("/nonexistent/7z.so");
    // The handler reports its own error type, EZMNonWinFSError, and not the E7zLibraryError of the
    // plugin, so a caller has one type to catch. The path must still be in the message for the
    // user to see which library is missing.
    try {
        handler.OpenNonWinFS(dir + QStringLiteral("a.zip"));
        ADD_FAILURE() << "opened without a library";
    } catch (const EZMNonWinFSError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("/nonexistent/7z.so")));
    }
}

} // namespace
