// New archives and changes of open ones over the real library, read back by
// the 7z program: every format, tar first and one archive per item, a table
// of updates with their questions, and the archive file left byte for byte
// as it was whenever a change fails, runs out of space or is killed.
#include "lang/uLang.h"
#include "nonwinfs/clsArcSevenZipNonWinFS.h"
#include "nonwinfs/trdNonFS.h"
#include "nonwinfs/uCompressionInfo.h"
#include "platform/uFileSystem.h"
#include "platform/uPathBytes.h"
#include "zmArchiveKit.h"
#include "zmTestEnv.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace ZMArchiveKit;

// What `7z l -slt` says of an archive (the whole text), and whether `7z t` passes.
QString ListOf(const QString &archive, const QString &password = {})
{
    // The exit code is not looked at: a listing that 7z refuses, say for a wrong password, comes
    // back as whatever it had printed by then. The password is one element of an argument list and
    // no shell reads it, so spaces in it need no quoting.
    QProcess process;
    process.start(QStringLiteral("7z"), {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-p") + password, archive});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Passes only on exit code 0. 7z ends with 1 for mere warnings, so an archive it complains about
// counts as failed here too.
bool Tests(const QString &archive, const QString &password = {})
{
    return Run(QStringLiteral("/"), QStringLiteral("7z"),
               {QStringLiteral("t"), QStringLiteral("-p") + password, archive})
           == 0;
}

// Takes the entry names out of a ListOf text. 7z first prints a block about the archive itself,
// which has a "Path = " line of its own; the entries come after a line of ten dashes, so nothing
// is collected before that line. The block's own opening line has just two dashes and does not
// match.
QStringList PathsIn(const QString &listing)
{
    QStringList paths;
    bool pastHeader = false;
    for (const QString &line : listing.split(u'\n')) {
        // The prefix "Path = " is 7 characters long, hence mid(7) below: "Path = src/a.txt" gives
        // "src/a.txt". trimmed() also drops a carriage return at the end of the line, and with it
        // spaces at the ends of a name.
        if (line.startsWith(QLatin1String("----------")))
            pastHeader = true;
        else if (pastHeader && line.startsWith(QLatin1String("Path = ")))
            paths << line.mid(7).trimmed();
    }
    paths.sort();
    return paths;
}

// Stands for the content of a file when it is compared before and after a change. A file that
// cannot be opened gives an empty array, which differs from every real digest of 32 bytes, so an
// archive that vanished does not pass as unchanged.
QByteArray Digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Files whose name starts with "ZM" in a folder (temporaries left behind).
QStringList Leftovers(const QString &folder)
{
    QStringList left;
    // Only the last part of each path is judged: "out/ZMx" is reported by its "ZMx", while "ZMx/a"
    // is judged by "a" alone.
    for (const QString &name : TreeOf(folder))
        if (name.section(u'/', -1).startsWith(QLatin1String("ZM")))
            left << name;
    return left;
}

// The options the creation dialog gives by default for a format at a level.
TCompressionInfo OptionsFor(const QString &formatName, int level = 5, int method = -1)
{
    for (const TFormatInfo &format : ArchiveFormats())
        if (format.Name == formatName)
            return CompressionInfoFor(format, level, method, 2, quint64(8) << 30);
    // ADD_FAILURE marks the test as failed but lets it run on, which a function that returns a
    // value needs: the ASSERT macros return nothing and would not compile here. The caller then
    // works with default options.
    ADD_FAILURE() << "no format " << formatName.toStdString();
    return {};
}

// Creates archives as the program does: on an archive job.
TExtraction Pack(const TCompressionInfo &ci, QList<TZMAnswer> answers = {},
                 const std::function<void(TTrdNonFS &)> &prepare = {})
{
    // The starter handler packs nothing. It is there for its OnOperationStarted hook, through
    // which RunJob learns of the thread made in the lambda. The handler that does the work comes
    // from the factory given to the thread.
    TArcSevenZipNonWinFS starter;
    return RunJob(starter, [&] {
        auto *thread = new TTrdMultiArc({}, [](const TArcToUnarc &) { return std::make_unique<TArcSevenZipNonWinFS>(); });
        // Operation and options are set before the hook and before Start(), so whoever gets the
        // thread through the hook, and the thread itself once it runs, finds them complete.
        thread->Operation = okPack;
        thread->CompressionInfos = ci;
        if (starter.OnOperationStarted)
            starter.OnOperationStarted(thread);
        return thread->Start();
    }, std::move(answers), prepare);
}

// Makes the source tree that most packing tests share: a hidden folder, an empty one, a relative
// link and a file of random bytes, which does not compress. dir has to end with a slash, since
// "src" is appended to it as it is. The path returned has no slash at its end, so it names the
// folder itself as the item to pack.
QString MakeTree(const QString &dir)
{
    EXPECT_EQ(Shell(dir, QStringLiteral("mkdir -p src/sub src/.config/app src/empty && printf one > src/a.txt"
                                        " && printf dot > src/.config/app/rc && head -c 200000 /dev/urandom > src/sub/big.bin"
                                        " && ln -s sub/big.bin src/link")),
              0);
    return dir + QStringLiteral("src");
}

// Each row packs into a new folder, so no row meets the archive of another and no question about
// overwriting comes up. Formats that hold a single file get big.bin, the others the whole tree.
// The result is judged by the 7z program and not by the library that wrote it.
TEST(ArchiveWrite, PacksEveryFormatReadableBySevenZip)
{
    const struct
    {
        // The method is looked for as a piece of text in the listing. The colon in "LZMA:"
        // matters: without it the row would also be met by "LZMA2:26".
        const char *Format;
        int Method; // -1: the format's default
        const char *Extension;
        bool OneFile;
        const char *MethodShown; // in `7z l -slt`, empty: not checked
    } cases[] = {
        {"7zip", -1, ".7z", false, "LZMA:"},
        {"7zip", int(NCompressMethodID::kLZMA2), ".7z", false, "LZMA2:"},
        {"7zip", int(NCompressMethodID::kPPMd), ".7z", false, "PPMD:"},
        {"7zip", int(NCompressMethodID::kBZip2), ".7z", false, "BZip2"},
        {"Zip", -1, ".zip", false, "Deflate"},
        {"Zip", int(NCompressMethodID::kDeflate64), ".zip", false, "Deflate64"},
        {"Zip", int(NCompressMethodID::kLZMA), ".zip", false, "LZMA:"},
        {"Zip", int(NCompressMethodID::kBZip2), ".zip", false, "BZip2"},
        {"Zip", int(NCompressMethodID::kPPMdZip), ".zip", false, "PPMd"},
        {"GZip", -1, ".gz", true, ""},
        {"BZip2", -1, ".bz2", true, ""},
        {"Xz", -1, ".xz", true, ""},
        {"Tar", -1, ".tar", false, ""},
        {"Wim", -1, ".wim", false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.Format)).arg(c.Method).toStdString());
        const QString dir = ZMTest::NewTempFolder(QStringLiteral("fmt"));
        const QString src = MakeTree(dir);
        TCompressionInfo ci = OptionsFor(QLatin1String(c.Format), 5, c.Method);
        ci.OriginalItems = {c.OneFile ? src + QStringLiteral("/sub/big.bin") : src};
        ci.DestMask = dir + QStringLiteral("out") + QLatin1String(c.Extension);
        const TExtraction outcome = Pack(ci);
        ASSERT_TRUE(outcome.Started);
        ASSERT_TRUE(outcome.Result.IsDone()) << outcome.Result.Text.toStdString();
        const QString archive = dir + QStringLiteral("out") + QLatin1String(c.Extension);
        EXPECT_TRUE(Tests(archive));
        const QString listing = ListOf(archive);
        // The three names cover what a walk through folders can lose: a file below a hidden
        // folder, a file in an ordinary one, and a folder without files, which is in the archive
        // only if it has an entry of its own. A one-file format has no such paths to look for.
        if (!c.OneFile) {
            const QStringList paths = PathsIn(listing);
            EXPECT_TRUE(paths.contains(QStringLiteral("src/.config/app/rc"))) << listing.toStdString();
            EXPECT_TRUE(paths.contains(QStringLiteral("src/sub/big.bin")));
            EXPECT_TRUE(paths.contains(QStringLiteral("src/empty")));
        }
        if (*c.MethodShown)
            EXPECT_TRUE(listing.contains(QLatin1String(c.MethodShown))) << listing.toStdString();
        EXPECT_TRUE(Leftovers(dir).isEmpty());
    }
}

// Names that are not UTF-8 are packed with their bytes: `7z x` gives the
// tree back as it was, byte for byte.
// Only the built-in handler creates archives: options naming another kind
// end the job with the reason and write nothing.
TEST(ArchiveWrite, OnlyTheBuiltInHandlerCreates)
{
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("kind"));
    const QString src = MakeTree(dir);
    for (const TNonWinFSType kind : {nwtARCWCX, nwtFTP, nwtNone}) {
        // The options are those of a good 7z job, and only the kind is changed, so the refusal can
        // come from nothing else. The job does start and then ends in an error: the kind is judged
        // while the job runs and not by Start().
        TCompressionInfo ci = OptionsFor(QStringLiteral("7zip"));
        ci.ArcType = kind;
        ci.OriginalItems = {src};
        ci.DestMask = dir + QStringLiteral("out.7z");
        const TExtraction outcome = Pack(ci);
        ASSERT_TRUE(outcome.Started);
        EXPECT_EQ(outcome.Result.Code, TZMJobCode::Error) << int(kind);
        EXPECT_EQ(outcome.Result.Text, ZMText("ZMErrNonFSPluginUnsupported"));
        EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("out.7z")));
    }
}

TEST(ArchiveWrite, NamesThatAreNotUtf8KeepTheirBytes)
{
    // The names are chosen to run into each other if bytes get lost. Without its two invalid bytes
    // the first file would be "bad.txt", which is there too with other content. The folder name
    // holds a single byte above ASCII, with a valid two-byte letter in the file name inside it,
    // and the last name needs four bytes for its first character.
    for (const char *format : {"Tar", "Zip", "7zip"}) {
        SCOPED_TRACE(format);
        const QString dir = ZMTest::NewTempFolder(QStringLiteral("rawpack"));
        const QString src = dir + QStringLiteral("src/");
        // The backslashes are doubled so that C++ leaves them alone and the shell's printf turns
        // the octal numbers into bytes: \377\376 become FF FE.
        ASSERT_EQ(Shell(dir, QStringLiteral("mkdir src && cd src && printf one > \"$(printf 'bad\\377\\376.txt')\""
                                            " && mkdir \"$(printf 'd\\351')\" && printf two > \"$(printf 'd\\351/\\303\\251t.txt')\""
                                            " && printf three > bad.txt && printf four > \"$(printf '\\360\\237\\230\\200.txt')\"")),
                  0);
        TCompressionInfo ci = OptionsFor(QLatin1String(format));
        ci.OriginalItems = {dir + QStringLiteral("src")};
        // The extension names no format, so 7z has to recognise each archive by its content when
        // it unpacks it below.
        ci.DestMask = dir + QStringLiteral("out.arc");
        const TExtraction outcome = Pack(ci);
        ASSERT_TRUE(outcome.Result.IsDone()) << outcome.Result.Text.toStdString();
        ASSERT_EQ(Shell(dir, QStringLiteral("mkdir back && cd back && 7z x -bd ../out.arc >/dev/null")), 0);
        EXPECT_EQ(RawTreeOf(dir + QStringLiteral("back/src")), RawTreeOf(src));
        // The content tells which file this is: "one" belongs to the name with the invalid bytes,
        // "three" to bad.txt. If one had been written over the other, or the names had been
        // swapped, this would show it.
        EXPECT_EQ(ZMTest::ReadFile(dir + QStringLiteral("back/src/") + ZMPathFromBytes("bad\xff\xfe.txt")), QByteArray("one"));
    }
}

TEST(ArchiveWrite, TarFirstAndOnePerItemLeaveNoTarAndKeepTheUsersTar)
{
    // The user's out/a.tar has the very name that a tar made for item "a" on the way to a.tgz
    // would take. It must be neither overwritten nor deleted nor asked about.
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("tarfirst"));
    ASSERT_EQ(Shell(dir, QStringLiteral("mkdir -p a/x b/y out && printf 1 > a/x/f && printf 2 > b/y/g"
                                        " && printf mine > out/a.tar")),
              0);
    const QByteArray users = Digest(dir + QStringLiteral("out/a.tar"));
    for (bool onePerItem : {true, false}) {
        SCOPED_TRACE(onePerItem);
        TCompressionInfo ci = OptionsFor(QStringLiteral("GZip"));
        ci.ArcPrecedeByTar = true;
        ci.OneArcByItem = onePerItem;
        ci.OriginalItems = {dir + QStringLiteral("a"), dir + QStringLiteral("b")};
        ci.DestMask = dir + (onePerItem ? QStringLiteral("out/*.tgz") : QStringLiteral("out/all.tgz"));
        const TExtraction outcome = Pack(ci);
        ASSERT_TRUE(outcome.Result.IsDone()) << outcome.Result.Text.toStdString();
        EXPECT_TRUE(outcome.Questions.isEmpty());
    }
    // The whole folder is compared, so a b.tar or all.tar left over from the packing would fail
    // here, just as a missing archive would.
    EXPECT_EQ(TreeOf(dir + QStringLiteral("out")),
              (QStringList{QStringLiteral("a.tar"), QStringLiteral("a.tgz"), QStringLiteral("all.tgz"), QStringLiteral("b.tgz")}));
    EXPECT_EQ(Digest(dir + QStringLiteral("out/a.tar")), users);
    // Each archive holds the tar of its item, and the tar the item's files.
    ASSERT_EQ(Shell(dir, QStringLiteral("mkdir t && cd t && 7z x -bd ../out/a.tgz >/dev/null && 7z l -slt a.tar | grep -q 'Path = a/x/f'")), 0);
    // The name of the tar inside all.tgz is left open, so it is found by pattern. Both items must
    // be in that one tar, each under its own name as the first folder.
    ASSERT_EQ(Shell(dir, QStringLiteral("mkdir u && cd u && 7z x -bd ../out/all.tgz >/dev/null && 7z l -slt *.tar > l.txt"
                                        " && grep -q 'Path = a/x/f' l.txt && grep -q 'Path = b/y/g' l.txt")),
              0);
}

TEST(ArchiveWrite, EncryptedSevenZipHidesItsNamesUntilThePasswordIsGiven)
{
    // With encrypted names a wrong password must hide even the listing, so the check for the
    // missing path rests on ListOf handing back what 7z printed although it failed. The same path
    // found with the right password shows that the first result is no accident of the search text.
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("enc"));
    const QString src = MakeTree(dir);
    TCompressionInfo ci = OptionsFor(QStringLiteral("7zip"), 9);
    ci.OriginalItems = {src};
    ci.DestMask = dir + QStringLiteral("secret.7z");
    ci.secEncrypt = true;
    // A letter outside ASCII and a space: both the library and the 7z program have to turn the
    // same text into the same key, or the right password would fail below.
    ci.secPassWord = QStringLiteral("p\u00e4ss word");
    ci.secEncryptHeaderNames = true;
    ASSERT_TRUE(Pack(ci).Result.IsDone());
    const QString archive = dir + QStringLiteral("secret.7z");
    EXPECT_FALSE(ListOf(archive, QStringLiteral("wrong")).contains(QLatin1String("src/a.txt")));
    EXPECT_TRUE(PathsIn(ListOf(archive, ci.secPassWord)).contains(QStringLiteral("src/a.txt")));
    EXPECT_TRUE(Tests(archive, ci.secPassWord));
    EXPECT_FALSE(Tests(archive, QStringLiteral("wrong")));

    // Zip leaves names readable even when the contents are encrypted, so here the listing is
    // searched for the cipher and not for missing names. The option is spelled "AES256", 7z prints
    // "AES-256".
    TCompressionInfo zip = OptionsFor(QStringLiteral("Zip"));
    zip.OriginalItems = {src};
    zip.DestMask = dir + QStringLiteral("secret.zip");
    zip.secEncrypt = true;
    zip.secPassWord = QStringLiteral("zip pass");
    zip.secEncryptMode = QStringLiteral("AES256");
    ASSERT_TRUE(Pack(zip).Result.IsDone());
    EXPECT_TRUE(ListOf(dir + QStringLiteral("secret.zip"), zip.secPassWord).contains(QLatin1String("AES-256")));
    EXPECT_FALSE(Tests(dir + QStringLiteral("secret.zip"), QStringLiteral("wrong")));
}

TEST(ArchiveWrite, ExistingArchiveIsAskedAboutAndKeptOnNo)
{
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("exists"));
    const QString src = MakeTree(dir);
    // Three bytes of text are no archive. After Yes the file can therefore pass 7z's test only if
    // it was replaced as a whole, and after No its digest must still be that of "old".
    ASSERT_EQ(Shell(dir, QStringLiteral("printf old > out.7z")), 0);
    TCompressionInfo ci = OptionsFor(QStringLiteral("7zip"));
    ci.OriginalItems = {src};
    ci.DestMask = dir + QStringLiteral("out.7z");
    TExtraction no = Pack(ci, {TZMAnswer{dmmrNo, {}}});
    EXPECT_EQ(no.Questions.size(), 1);
    EXPECT_EQ(Digest(dir + QStringLiteral("out.7z")), QCryptographicHash::hash("old", QCryptographicHash::Sha256));
    TExtraction yes = Pack(ci, {TZMAnswer{dmmrYes, {}}});
    ASSERT_TRUE(yes.Result.IsDone());
    EXPECT_TRUE(Tests(dir + QStringLiteral("out.7z")));
}

// An archive file that cannot be created is named in quotes with the
// system's reason.
TEST(ArchiveWrite, AnArchiveThatCannotBeCreatedIsNamedWithTheReason)
{
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("nocreate"));
    const QString src = MakeTree(dir);
    TCompressionInfo ci = OptionsFor(QStringLiteral("7zip"));
    ci.OriginalItems = {src};
    ci.DestMask = dir + QStringLiteral("out.7z");
    // The fault makes the opening of out.7z fail with EACCES. Unlike permissions taken from the
    // folder, this also works when the tests run as root, whom permission bits do not stop.
    ZMFs::SetFaults({{ZMFs::TFsOp::Open, EACCES, 0, 1, QStringLiteral("/out.7z"), 0}});
    const TExtraction run = Pack(ci);
    // The faults are cleared before the first check, so a check that fails cannot leave them in
    // force for the tests that follow.
    ZMFs::ClearFaults();
    EXPECT_EQ(run.Result.Code, TZMJobCode::Error);
    const QString told = QStringLiteral("Cannot create file \"%1\". %2").arg(dir + QStringLiteral("out.7z"), ZMFs::ErrorText(EACCES));
    // Either place will do: the message may end the job as its result or stand in its log.
    EXPECT_TRUE(run.Result.Text.contains(told) || run.Log.contains(told))
        << run.Result.Text.toStdString() << " | " << run.Log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("out.7z")));
}

// Tar's method is its header form: a name longer than 100 bytes is written
// in a GNU long-name entry or in a POSIX extended header, as chosen.
TEST(ArchiveWrite, TarWritesLongNamesInTheChosenForm)
{
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("tarform"));
    // The old tar header has 100 bytes for a name and a prefix field that can take over leading
    // folders, cut at a slash. Here the last part alone has 120 bytes, so no cut makes it fit and
    // a long-name form has to be used.
    const QString name = QString(120, u'n');
    ASSERT_EQ(Shell(dir, QStringLiteral("mkdir src && printf long > src/") + name), 0);
    const struct
    {
        NCompressMethodID Method;
        // Each form's marker must be in the file and the other form's must not. Tar does not
        // compress, so both can be looked for in the raw bytes. "path=" is how a POSIX extended
        // header introduces a name.
        QByteArray Marker, NotThere;
    } cases[] = {{NCompressMethodID::kGnu, "././@LongLink", "path="},
                 {NCompressMethodID::kPosix, "path=src/" + name.toLatin1(), "././@LongLink"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Marker.constData());
        TCompressionInfo ci = OptionsFor(QStringLiteral("Tar"), 0);
        ci.OriginalItems = {dir + QStringLiteral("src")};
        // The method's number goes into the file name, so the second round does not meet the first
        // round's archive and ask about it.
        ci.DestMask = dir + QStringLiteral("out%1.tar").arg(int(c.Method));
        ci.optComprMthd = quint32(c.Method);
        ASSERT_TRUE(Pack(ci).Result.IsDone());
        const QByteArray bytes = ZMTest::ReadFile(ci.DestMask);
        EXPECT_TRUE(bytes.contains(c.Marker));
        EXPECT_FALSE(bytes.contains(c.NotThere));
        EXPECT_TRUE(PathsIn(ListOf(ci.DestMask)).contains(QStringLiteral("src/") + name));
    }
}

// The solid block choice reaches the library: "Non solid" packs every file
// in a block of its own, a size packs files together up to it (two files of
// 40,000 bytes a block), "Solid" (left to the library) packs them all in one.
TEST(ArchiveWrite, SolidBlockChoiceDecidesTheBlocks)
{
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("solid"));
    // The files are random bytes of equal size, so the count of blocks follows from sizes alone.
    // With a limit of 100,000, f1 and f2 make 80,000 and f3 would bring it to 120,000, so it opens
    // a second block, where f4 joins it: "Blocks = 2".
    ASSERT_EQ(Shell(dir, QStringLiteral("mkdir src && for i in 1 2 3 4; do head -c 40000 /dev/urandom > src/f$i; done")), 0);
    const struct
    {
        const char *Name;
        quint64 Bytes;
        const char *Solid, *Blocks;
    } cases[] = {{"non solid", 0, "Solid = -", "Blocks = 4"},
                 {"blocks of 100,000 bytes", 100000, "Solid = +", "Blocks = 2"},
                 {"solid", SolidUnset, "Solid = +", "Blocks = 1"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TCompressionInfo ci = OptionsFor(QStringLiteral("7zip"));
        ci.OriginalItems = {dir + QStringLiteral("src")};
        // The row's index, 0 to 2, taken from its address. This works because c is a reference
        // into the array; with a copy the subtraction would mean nothing.
        ci.DestMask = dir + QStringLiteral("out%1.7z").arg(&c - cases);
        ci.optSolidBlockSize = c.Bytes;
        ASSERT_TRUE(Pack(ci).Result.IsDone());
        // "Solid" and "Blocks" are properties of the archive, printed before the entries, so the
        // whole listing is searched and not the result of PathsIn.
        const QString listing = ListOf(ci.DestMask);
        EXPECT_TRUE(listing.contains(QLatin1String(c.Solid))) << listing.toStdString();
        EXPECT_TRUE(listing.contains(QLatin1String(c.Blocks))) << listing.toStdString();
    }
}

// A source deleted after the items were listed and before the library reads
// it: the user is asked with the file's name; OK writes the archive without
// it and the job ends naming it, Cancel writes nothing.
TEST(ArchiveWrite, ASourceGoneBeforeItIsReadIsAskedAbout)
{
    const struct
    {
        const char *Name;
        int Answer;
    } cases[] = {{"OK passes over it", dmmrOK}, {"Cancel ends the write", dmmrCancel}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString dir = ZMTest::NewTempFolder(QStringLiteral("gone"));
        const QString src = MakeTree(dir);
        // The archive exists: its question comes after the items were listed.
        ASSERT_EQ(Shell(dir, QStringLiteral("printf old > out.7z")), 0);
        TCompressionInfo ci = OptionsFor(QStringLiteral("7zip"));
        ci.OriginalItems = {src};
        ci.DestMask = dir + QStringLiteral("out.7z");
        const QString gone = src + QStringLiteral("/a.txt");
        // The removal hangs on the job's first question, the one about overwriting out.7z, which
        // is answered Yes. The question about the missing file then sets off the same lambda
        // again, and removing a file that is already gone does nothing.
        const TExtraction outcome = Pack(ci, {TZMAnswer{dmmrYes, {}}, TZMAnswer{c.Answer, {}}}, [&](TTrdNonFS &thread) {
            QObject::connect(&thread.Job(), &TZMJob::QuestionAsked, &thread, [gone] { QFile::remove(gone); });
        });
        // Without this check the test could pass for the wrong reason: if the file were still
        // there, nothing below would say anything about a lost source.
        ASSERT_FALSE(QFileInfo::exists(gone));
        ASSERT_EQ(outcome.Questions.size(), 2);
        const TZMQuestion &asked = outcome.Questions.at(1);
        EXPECT_EQ(asked.Type, dtError);
        EXPECT_EQ(asked.Text, ZMText("ZMErrFileNotFound") + QStringLiteral("\r\n") + gone);
        EXPECT_TRUE(asked.Buttons & Btn(btCancel));
        // Passing over a file is not plain success: the job ends as Skipped and names the file,
        // while the archive holds the rest of the tree and is sound.
        if (c.Answer == dmmrOK) {
            EXPECT_EQ(outcome.Result.Code, TZMJobCode::Skipped);
            EXPECT_TRUE(outcome.Result.Text.contains(gone)) << outcome.Result.Text.toStdString();
            const QStringList paths = PathsIn(ListOf(dir + QStringLiteral("out.7z")));
            EXPECT_TRUE(paths.contains(QStringLiteral("src/sub/big.bin"))) << paths.join(u' ').toStdString();
            EXPECT_FALSE(paths.contains(QStringLiteral("src/a.txt")));
            EXPECT_TRUE(Tests(dir + QStringLiteral("out.7z")));
        } else {
            // The user had already said Yes to overwriting, yet the old file must still be there
            // byte for byte. So the old archive may not be touched before the new one is complete.
            EXPECT_EQ(outcome.Result.Code, TZMJobCode::Cancelled);
            EXPECT_EQ(Digest(dir + QStringLiteral("out.7z")), QCryptographicHash::hash("old", QCryptographicHash::Sha256));
        }
        EXPECT_TRUE(Leftovers(dir).isEmpty());
    }
}

// ---------------------------------------------------------------- changes of an open archive

struct TArchiveUnderTest
{
    // Dir ends with a slash, and names are appended to it directly. The handler is held by pointer
    // so that Reopen() can put a new one in its place; item pointers taken from the old handler
    // are dead after that.
    QString Dir, Path;
    std::unique_ptr<TArcSevenZipNonWinFS> Handler;
    // Opens the archive made by command (run in Dir).
    TArchiveUnderTest(const QString &make, const QString &name)
    {
        Dir = ZMTest::NewTempFolder(QStringLiteral("upd"));
        // The ASSERT macros return from the function and cannot be used in a constructor, so a
        // failed command is reported here and the test runs on.
        EXPECT_EQ(Shell(Dir, make), 0);
        Path = Dir + name;
        Reopen();
    }
    void Reopen()
    {
        Handler = std::make_unique<TArcSevenZipNonWinFS>();
        Handler->OpenNonWinFS(Path);
        Handler->SetPath(QString());
    }
    // Read from the file on disk by 7z and not from the handler's own items, so it shows what was
    // really written.
    QStringList Paths() const { return PathsIn(ListOf(Path)); }
    // Searches the items of all folders by full path and by exact letters, since one of the
    // archives holds both a.txt and A.txt. The pointer belongs to the handler. A path that is not
    // found gives null, so callers pass paths they know to be there.
    TFSItem *Item(const QString &fullPath) const
    {
        for (const auto &item : Handler->AllItems())
            if (item->FullPath() == fullPath)
                return item.get();
        return nullptr;
    }
};

TEST(ArchiveWrite, UpdatesOfAnOpenArchive)
{
    // The tree is full of near twins. "docs" begins "docsold", so a rename that compared bare
    // beginnings would change both. a.txt and A.txt differ only in case, and folder "a" exists at
    // the top and again below "b". 7z is run inside t, so the entries have no "t/" before them.
    const QString make = QStringLiteral(
        "mkdir -p t/docs t/docsold t/a t/b/a && printf x > t/docs/x.txt && printf y > t/docsold/y.txt"
        " && printf lower > t/a.txt && printf upper > t/A.txt && printf ax > t/a/x && printf bax > t/b/a/x"
        " && cd t && 7z a -bd ../arc.7z . >/dev/null && cd .. && printf new > new.txt && printf NEW > A.txt.src");
    const struct
    {
        const char *Name;
        // Starts the change and returns whether it started; RunJob calls it and waits for the end.
        // A new name given to RenameItem is a path from the top of the archive: docs/x.txt renamed
        // to "a.txt" meets the a.txt at the top, not one in docs.
        std::function<bool(TArchiveUnderTest &)> Act;
        QList<TZMAnswer> Answers;
        QStringList Present, Absent;
        int Questions;
    } cases[] = {
        {"rename folder docs to doc",
         [](TArchiveUnderTest &a) { return a.Handler->RenameItem(a.Item(QStringLiteral("docs")), QStringLiteral("doc"), {}, false); },
         {}, {QStringLiteral("doc/x.txt"), QStringLiteral("docsold/y.txt")}, {QStringLiteral("docs/x.txt")}, 0},
        {"rename a.txt beside A.txt",
         [](TArchiveUnderTest &a) { return a.Handler->RenameItem(a.Item(QStringLiteral("a.txt")), QStringLiteral("c.txt"), {}, false); },
         {}, {QStringLiteral("c.txt"), QStringLiteral("A.txt")}, {QStringLiteral("a.txt")}, 0},
        {"rename a.txt onto A.txt, No: nothing is refused as if the names were one",
         [](TArchiveUnderTest &a) { return a.Handler->RenameItem(a.Item(QStringLiteral("a.txt")), QStringLiteral("A.txt"), {}, false); },
         {TZMAnswer{dmmrNo, {}}}, {QStringLiteral("a.txt"), QStringLiteral("A.txt")}, {}, 1},
        {"rename a.txt to B.TXT",
         [](TArchiveUnderTest &a) { return a.Handler->RenameItem(a.Item(QStringLiteral("a.txt")), QStringLiteral("B.TXT"), {}, false); },
         {}, {QStringLiteral("B.TXT"), QStringLiteral("A.txt")}, {QStringLiteral("a.txt")}, 0},
        {"rename onto an existing file, No",
         [](TArchiveUnderTest &a) { return a.Handler->RenameItem(a.Item(QStringLiteral("docs/x.txt")), QStringLiteral("a.txt"), {}, false); },
         {TZMAnswer{dmmrNo, {}}}, {QStringLiteral("a.txt"), QStringLiteral("docs/x.txt")}, {}, 1},
        {"rename onto an existing file, Yes",
         [](TArchiveUnderTest &a) { return a.Handler->RenameItem(a.Item(QStringLiteral("docs/x.txt")), QStringLiteral("A.txt"), {}, false); },
         {TZMAnswer{dmmrYes, {}}}, {QStringLiteral("A.txt"), QStringLiteral("a.txt")}, {QStringLiteral("docs/x.txt")}, 1},
        {"delete a, not b/a",
         [](TArchiveUnderTest &a) { return a.Handler->DeleteItems({a.Item(QStringLiteral("a"))}, {}, {}, false); },
         {}, {QStringLiteral("b/a/x"), QStringLiteral("a.txt")}, {QStringLiteral("a/x"), QStringLiteral("a")}, 0},
        {"add a file into a folder",
         [](TArchiveUnderTest &a) {
             // The handler is first moved into the folder that receives the file, and PutFiles
             // gets the same folder as a path with a slash at its end.
             a.Handler->SetPath(QStringLiteral("docs"));
             return a.Handler->PutFiles({a.Dir + QStringLiteral("new.txt")}, a.Path, QStringLiteral("docs/"), {}, {}, false);
         },
         {}, {QStringLiteral("docs/new.txt"), QStringLiteral("docs/x.txt")}, {}, 0},
        {"add over an existing file, No",
         [](TArchiveUnderTest &a) {
             // The clash needs a source that is itself called A.txt. It is made in a folder of its
             // own from A.txt.src, whose content differs from the A.txt in the archive.
             Shell(a.Dir, QStringLiteral("mkdir -p n && cp A.txt.src n/A.txt"));
             return a.Handler->PutFiles({a.Dir + QStringLiteral("n/A.txt")}, a.Path, QString(), {}, {}, false);
         },
         {TZMAnswer{dmmrNo, {}}}, {QStringLiteral("A.txt")}, {}, 1},
        {"add over an existing file, Rename",
         [](TArchiveUnderTest &a) {
             // The answer to this row's question carries "/x/B.txt", but the entry is expected as
             // plain "B.txt": only the last part of the answer counts, and the file stays in the
             // folder it was added to.
             Shell(a.Dir, QStringLiteral("mkdir -p n && cp A.txt.src n/A.txt"));
             return a.Handler->PutFiles({a.Dir + QStringLiteral("n/A.txt")}, a.Path, QString(), {}, {}, false);
         },
         {TZMAnswer{dmmrRename, QStringLiteral("/x/B.txt")}}, {QStringLiteral("A.txt"), QStringLiteral("B.txt")}, {}, 1},
        {"new folder",
         [](TArchiveUnderTest &a) { return a.Handler->CreateDir(QStringLiteral("docs/fresh"), {}, false); },
         {}, {QStringLiteral("docs/fresh"), QStringLiteral("docs/x.txt")}, {}, 0},
        {"new folder that exists",
         [](TArchiveUnderTest &a) { return a.Handler->CreateDir(QStringLiteral("docs"), {}, false); },
         {TZMAnswer{dmmrOK, {}}}, {QStringLiteral("docs/x.txt")}, {}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each row gets a fresh archive in a new folder, so the rows can be reordered or removed
        // without changing one another's outcome.
        TArchiveUnderTest archive(make, QStringLiteral("arc.7z"));
        const QByteArray before = Digest(archive.Path);
        const TExtraction outcome = RunJob(*archive.Handler, [&] { return c.Act(archive); }, c.Answers);
        ASSERT_TRUE(outcome.Started);
        EXPECT_EQ(outcome.Questions.size(), c.Questions);
        const QStringList paths = archive.Paths();
        for (const QString &present : c.Present)
            EXPECT_TRUE(paths.contains(present)) << present.toStdString() << " in " << paths.join(u' ').toStdString();
        for (const QString &absent : c.Absent)
            EXPECT_FALSE(paths.contains(absent)) << absent.toStdString();
        EXPECT_TRUE(Tests(archive.Path));
        // No and OK decline the change, so the file must not even be rewritten with equal entries.
        // Yes and Rename do write and are left out. The size is tested first because first() may
        // not be called on an empty list.
        if (c.Answers.size() == 1 && (c.Answers.first().Code == dmmrNo || c.Answers.first().Code == dmmrOK))
            EXPECT_EQ(Digest(archive.Path), before); // nothing was written
        if (QLatin1String(c.Name).contains(QLatin1String("refused")))
            EXPECT_EQ(Digest(archive.Path), before);
        EXPECT_TRUE(Leftovers(archive.Dir).isEmpty());
    }
}

// The method of the new entry, as `7z l -slt` says.
QString MethodOf(const QString &listing, const QString &path)
{
    // Every "Path = " line decides anew whether the lines after it belong to the wanted entry, so
    // a method is never taken from a neighbour. The archive's own block does no harm: its path is
    // the full one and differs from a bare entry name. An entry that is not found, or has no
    // method line, gives an empty text.
    bool inEntry = false;
    for (const QString &line : listing.split(u'\n')) {
        if (line.startsWith(QLatin1String("Path = ")))
            inEntry = line.mid(7).trimmed() == path;
        else if (inEntry && line.startsWith(QLatin1String("Method = ")))
            return line.mid(9).trimmed();
    }
    return {};
}

// A file added to an archive is packed as the archive's own entries were.
TEST(ArchiveWrite, AddedFilesArePackedAsTheArchiveWas)
{
    const struct
    {
        const char *Make;
        const char *Name;
        const char *Method; // how the added entry's method starts
    } cases[] = {
        {"7z a -bd -m0=PPMd p.7z f.txt", "p.7z", "PPMD"},
        {"7z a -bd -m0=BZip2 b.7z f.txt", "b.7z", "BZip2"},
        {"7z a -bd -tzip -mm=BZip2 b.zip f.txt", "b.zip", "BZip2"},
        {"zip -q -0 s.zip f.txt", "s.zip", "Store"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Lines of numbers compress well. The "Store" row therefore shows that the archive's
        // method was followed, and not that compressing was given up because it gained nothing.
        TArchiveUnderTest archive(QStringLiteral("seq 1 3000 > f.txt && seq 5 4000 > new.txt && ") + QLatin1String(c.Make) + QStringLiteral(" >/dev/null"),
                                  QLatin1String(c.Name));
        const TExtraction outcome = RunJob(*archive.Handler, [&] {
            // No method is passed along, so the one used can only come from what the open archive
            // tells about its entries.
            return archive.Handler->PutFiles({archive.Dir + QStringLiteral("new.txt")}, archive.Path, QString(), {}, {}, false);
        });
        ASSERT_TRUE(outcome.Result.IsDone()) << outcome.Result.Text.toStdString();
        const QString method = MethodOf(ListOf(archive.Path), QStringLiteral("new.txt"));
        EXPECT_TRUE(method.startsWith(QLatin1String(c.Method))) << method.toStdString();
        EXPECT_TRUE(Tests(archive.Path));
    }
}

TEST(ArchiveWrite, PackingReadFromTheMethodTexts)
{
    // Marks a level or an order that the text does not settle; for the dictionary 0 plays that
    // part.
    constexpr quint32 unset = 0xFFFFFFFFu;
    // A bare number after the method is a power of two, so "LZMA2:26" is a dictionary of
    // 67,108,864 bytes, and one this large also settles level 9. The smaller 384k and 2^24 leave
    // level and dictionary open. In "BCJ2 LZMA2:25 LZMA:20" the LZMA2 part counts, while filters
    // and "7zAES" are passed over. "mem192m" is 192 times 2^20 bytes.
    const struct
    {
        const char *Text;
        bool SevenZip;
        const char *Method;
        quint32 Level;
        quint64 Dictionary;
        quint32 Order;
    } cases[] = {
        {"LZMA2:26 BCJ", true, "LZMA2", 9, quint64(1) << 26, unset},  // Ultra's dictionary
        {"BCJ2 LZMA2:25 LZMA:20", true, "LZMA2", 7, quint64(1) << 25, unset},
        {"LZMA2:384k 7zAES", true, "LZMA2", unset, 0, unset},          // small: the library's default is more
        {"LZMA:24", true, "LZMA", unset, 0, unset},
        {"PPMD:o6:mem23", true, "PPMd", unset, 0, 6},
        {"PPMD:o32:mem192m", true, "PPMd", unset, 192ull << 20, 32},
        {"BZip2", true, "BZip2", unset, 0, unset},
        {"Deflate:Maximum", false, "Deflate", 9, 0, unset},
        {"Deflate:Fast", false, "Deflate", 3, 0, unset},
        {"Deflate", false, "Deflate", unset, 0, unset},
        {"Store", false, "Copy", 0, 0, unset},
        {"", true, "", unset, 0, unset},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        // The list starts with an entry that has no method text, so the second one has to be
        // found. In the last row neither says anything, and method, level, dictionary and order
        // all stay open.
        const TArchivePacking packing = PackingOfMethods({QString(), QLatin1String(c.Text)}, c.SevenZip);
        EXPECT_EQ(packing.Method, QLatin1String(c.Method));
        EXPECT_EQ(packing.Level, c.Level);
        EXPECT_EQ(packing.Dictionary, c.Dictionary);
        EXPECT_EQ(packing.Order, c.Order);
    }
}

TEST(ArchiveWrite, OneFileFormatTakesOnlyItsOwnFile)
{
    // A gzip file holds one file, here f.txt. g.txt must be refused because of its name, while
    // n/f.txt has the right name and other content, so it may replace what is there.
    TArchiveUnderTest archive(QStringLiteral("printf data > f.txt && gzip -k f.txt && printf other > g.txt"
                                             " && mkdir n && printf newer > n/f.txt"),
                              QStringLiteral("f.txt.gz"));
    const QByteArray before = Digest(archive.Path);
    const TExtraction other = RunJob(*archive.Handler, [&] {
        return archive.Handler->PutFiles({archive.Dir + QStringLiteral("g.txt")}, archive.Path, QString(), {}, {}, false);
    }, {TZMAnswer{dmmrOK, {}}}, [](TTrdNonFS &thread) { thread.TellFailures = true; });
    // With TellFailures set the refusal is put to the user as a question, which is why an OK is
    // supplied and exactly one question is expected.
    EXPECT_FALSE(other.Result.IsDone());
    ASSERT_EQ(other.Questions.size(), 1);
    EXPECT_TRUE(other.Questions.first().Text.contains(ZMText("ZMErrArcOnlyOneFile")));
    EXPECT_EQ(Digest(archive.Path), before);

    // The second attempt starts with a new handler on the unchanged file, so nothing left from the
    // refused one can play a part in it.
    archive.Reopen();
    const TExtraction same = RunJob(*archive.Handler, [&] {
        return archive.Handler->PutFiles({archive.Dir + QStringLiteral("n/f.txt")}, archive.Path, QString(), {}, {}, false);
    }, {TZMAnswer{dmmrYes, {}}});
    ASSERT_TRUE(same.Result.IsDone()) << same.Result.Text.toStdString();
    EXPECT_EQ(Shell(archive.Dir, QStringLiteral("test \"$(gzip -dc f.txt.gz)\" = newer")), 0);
}

// A change that fails at any point leaves the archive as it was.
TEST(ArchiveWrite, FailedChangesLeaveTheArchiveByteIdentical)
{
    // Three million random bytes do not shrink, so adding them takes real reading and writing, in
    // which the faults can strike after the work has begun.
    const QString make = QStringLiteral("mkdir t && printf keep > t/k && cd t && 7z a -bd ../arc.7z k >/dev/null"
                                        " && cd .. && head -c 3000000 /dev/urandom > big.bin");
    // The rows fail a change at different stages: reading the source, writing the data and
    // renaming. The last row also holds the code to finishing a change with a rename, since
    // without one the fault would never strike and the job would not end in an error.
    const struct
    {
        const char *Name;
        ZMFs::TFsFault Fault;
    } cases[] = {
        {"source fails while read", {ZMFs::TFsOp::Read, EIO, 2, 1, {}, 0}},
        {"disk full", {ZMFs::TFsOp::Write, ENOSPC, 3, -1, {}, 0}},
        {"rename refused", {ZMFs::TFsOp::Rename, EACCES, 0, 1, {}, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TArchiveUnderTest archive(make, QStringLiteral("arc.7z"));
        const QByteArray before = Digest(archive.Path);
        // Set only after the archive has been made, opened and measured, so the preparation is not
        // hit, and cleared before the results are looked at.
        ZMFs::SetFaults({c.Fault});
        const TExtraction outcome = RunJob(*archive.Handler, [&] {
            return archive.Handler->PutFiles({archive.Dir + QStringLiteral("big.bin")}, archive.Path, QString(), {}, {}, false);
        });
        ZMFs::ClearFaults();
        EXPECT_EQ(outcome.Result.Code, TZMJobCode::Error);
        EXPECT_EQ(Digest(archive.Path), before);
        EXPECT_TRUE(Leftovers(archive.Dir).isEmpty()) << Leftovers(archive.Dir).join(u' ').toStdString();
    }
}

// The child's part of the next test: adds a file slowly, to be killed.
TEST(ArchiveWrite, ChildAddsSlowly)
{
    // In an ordinary run the variable is not set and the test is skipped. Set by the parent, it
    // holds the archive's path, and big.bin is expected in the same folder. Nothing is checked
    // here, as the process is meant to die in the middle; the parent judges the file it leaves.
    const QString archivePath = qEnvironmentVariable("ZM_ARCWRITE_CHILD");
    if (archivePath.isEmpty())
        GTEST_SKIP() << "run by KilledUpdateLeavesTheArchiveWhole";
    TArcSevenZipNonWinFS handler;
    handler.OpenNonWinFS(archivePath);
    handler.SetPath(QString());
    // The slowed file work stretches the change, so that a kill after a fraction of a second can
    // fall in the midst of it.
    ZMFs::SetSlowDown(20000);
    const QString source = QFileInfo(archivePath).path() + QStringLiteral("/big.bin");
    RunJob(handler, [&] { return handler.PutFiles({source}, archivePath, QString(), {}, {}, false); });
}

TEST(ArchiveWrite, KilledUpdateLeavesTheArchiveWhole)
{
    const QString make = QStringLiteral("mkdir t && printf keep > t/k && cd t && 7z a -bd ../arc.7z k >/dev/null"
                                        " && cd .. && head -c 2000000 /dev/urandom > big.bin");
    // The seed is fixed, so every run tries the same five delays. bounded(900) gives 0 to 899,
    // which makes them 100 to 999 milliseconds.
    QRandomGenerator seeds(20261213);
    for (int round = 0; round < 5; ++round) {
        const int delayMs = 100 + int(seeds.bounded(900));
        SCOPED_TRACE(delayMs);
        TArchiveUnderTest archive(make, QStringLiteral("arc.7z"));
        const QByteArray before = Digest(archive.Path);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZM_ARCWRITE_CHILD"), archive.Path);
        child.setProcessEnvironment(env);
        // The child is this same test program, told to run one test. The filter has to keep
        // matching that test's name: if it did not, the child would add nothing and every round
        // would find the archive unchanged.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ArchiveWrite.ChildAddsSlowly")});
        ASSERT_TRUE(child.waitForStarted());
        QThread::msleep(delayMs);
        ::kill(pid_t(child.processId()), SIGKILL);
        // Waits until the process is really gone, so nothing can still be writing when the digest
        // is taken.
        child.waitForFinished();
        const QByteArray after = Digest(archive.Path);
        // Either the old archive, byte for byte, or the whole new one.
        if (after != before) {
            EXPECT_TRUE(Tests(archive.Path));
            EXPECT_TRUE(archive.Paths().contains(QStringLiteral("big.bin")));
        }
        // A process ended by SIGKILL gets no chance to tidy up. The folder is clean only if no
        // temporary file with such a name is standing in it at the moment of the kill.
        EXPECT_TRUE(Leftovers(archive.Dir).isEmpty()) << Leftovers(archive.Dir).join(u' ').toStdString();
    }
}

} // namespace

// A file above 4 GiB is counted at its full size, alone and in a folder's
// batch (a sparse file: nothing of it is written to the disk).
TEST(ArchiveWrite, AFileAboveFourGiBKeepsItsFullSizeInTheBatch)
{
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("bigsrc"));
    // 5,368,709,127 bytes. Cut to 32 bits this would be 1,073,741,831, a believable size, so only
    // comparing with the exact number shows a loss.
    const quint64 big = (quint64(5) << 30) + 7;
    {
        // The braces close the file before its size is asked for. resize() only sets the length,
        // so no data is written.
        QFile file(dir + QStringLiteral("big.bin"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        if (!file.resize(qint64(big)))
            GTEST_SKIP() << "this file system holds no file above 4 GiB";
    }
    QFile small(dir + QStringLiteral("small.txt"));
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    ASSERT_EQ(small.write("abc"), 3);
    // QFile buffers what is written, so without closing it here the size found on disk could still
    // be 0 and the sum below 3 too small.
    small.close();

    T7zBatchList one;
    T7zOutArchive::AddFileTo(dir + QStringLiteral("big.bin"), QStringLiteral("big.bin"), one);
    // The size of the list is asserted first because one[0] on an empty list would be undefined.
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].Size, big);

    T7zBatchList folder;
    T7zOutArchive::AddFilesTo(dir, QStringLiteral("in"), QStringLiteral("*"), false, folder);
    ASSERT_EQ(folder.size(), 2u);
    // The sum must be kept in 64 bits as well: 5,368,709,127 and 3 make 5,368,709,130.
    EXPECT_EQ(T7zOutArchive::VolumeOf(folder), big + 3);
}
