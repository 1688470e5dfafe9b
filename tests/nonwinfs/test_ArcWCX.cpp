// The packer plug-in host against plug-ins built for the tests (a tiny text
// format of their own, see tests/plugins/zmTestWcxPlugin.cpp): listing
// through the 8-bit and the UTF-16 function sets, extraction through
// temporary names with the archive rules, failures, cancel, plug-ins that
// lack functions, and the progress the plug-in reports. Each plug-in traces
// its calls, so the tests see every handle opened and closed.
#include "nonwinfs/clsArcWCXNonWinFS.h"
#include "lang/uLang.h"
#include "platform/uPathBytes.h"
#include "zmArchiveKit.h"
#include "zmTestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace {

using namespace ZMArchiveKit;

QString PluginPath(const char *kind) { return QStringLiteral(ZM_BIN_DIR "/testplugins/") + QLatin1String(kind) + ".wcx"; }

constexpr quint32 DosTime(int year, int month, int day, int hour, int minute, int second)
{
    return quint32(year - 1980) << 25 | quint32(month) << 21 | quint32(day) << 16 | quint32(hour) << 11
           | quint32(minute) << 5 | quint32(second / 2);
}
// A DOS time is local time, a POSIX time UTC.
const QDateTime Stamp(QDate(2021, 3, 4), QTime(5, 6, 8));
const QByteArray StampText = QByteArray::number(DosTime(2021, 3, 4, 5, 6, 8));
const QDateTime PosixStamp(QDate(2019, 7, 1), QTime(12, 0, 0), Qt::UTC);
const QByteArray PosixStampText = QByteArray::number(PosixStamp.toSecsSinceEpoch());

QByteArray Entry(const QByteArray &name, const QByteArray &size, const QByteArray &attr, const QByteArray &content,
                 const QByteArray &time = "0", const QByteArray &crc = "0")
{
    return name + '\t' + size + '\t' + attr + '\t' + time + '\t' + crc + '\t' + content;
}

bool WriteArchive(const QString &path, const QList<QByteArray> &entries)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("ZMTESTARC\n" + entries.join('\n') + '\n') > 0;
}

// The bytes of a file; the path may hold any bytes.
QByteArray Contents(const QString &path)
{
    std::ifstream in(ZMPathToBytes(path).toStdString(), std::ios::binary);
    if (!in)
        return "<missing>";
    return QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
}

const TFSItem *ItemOf(const TArcBaseNonWinFS &handler, const QString &fullPath)
{
    for (const auto &item : handler.AllItems())
        if (item->FullPath() == fullPath)
            return item.get();
    return nullptr;
}

class ArcWCX : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Dir = ZMTest::NewTempFolder(QStringLiteral("arcwcx"));
        Out = Dir + QStringLiteral("out/");
        ASSERT_TRUE(QDir().mkpath(Out));
        TracePath = Dir + QStringLiteral("trace.txt");
        qputenv("ZMWCX_TRACE", TracePath.toUtf8());
    }
    void TearDown() override { qunsetenv("ZMWCX_TRACE"); }

    QStringList Trace() const
    {
        return QFileInfo::exists(TracePath) ? QString::fromUtf8(Contents(TracePath)).split(u'\n', Qt::SkipEmptyParts)
                                            : QStringList();
    }

    // Every handle the plug-in gave was closed, only once, and none was open
    // in list mode while it extracted.
    void ExpectHandlesBalanced() const
    {
        const QStringList lines = Trace();
        int opened = 0, closed = 0;
        for (const QString &line : lines) {
            EXPECT_FALSE(line.startsWith(QLatin1String("bad-")) || line == QLatin1String("open-while-open"))
                << line.toStdString();
            static const QRegularExpression open(QStringLiteral("^openW? [01] \\d+$"));
            opened += open.match(line).hasMatch();
            closed += line.startsWith(QLatin1String("close "));
        }
        EXPECT_EQ(opened, closed) << lines.join(u'\n').toStdString();
    }

    // A handler opened on the archive through the plug-in.
    std::unique_ptr<TArcWCXNonWinFS> Open(const char *kind, const QString &archive)
    {
        auto handler = std::make_unique<TArcWCXNonWinFS>();
        handler->SetNonFSPIPath(PluginPath(kind));
        handler->OpenNonWinFS(archive);
        handler->SetPath(QString());
        return handler;
    }

    QString Dir, Out, TracePath;
};

// The two function sets: names as raw bytes through the 8-bit one, as UTF-16
// through the other, which also carries sizes above 4 GiB.
const struct
{
    const char *Kind;
    bool Wide;
    QByteArray OddName; // bytes of a name in the archive file
    QString OddShown;   // as the pane holds it
} Sets[] = {
    {"full", false, QByteArray("bad\xff.txt"), ZMPathFromBytes(QByteArray("bad\xff.txt"))},
    {"wide", true, QByteArray("caf\xc3\xa9.txt"), QStringLiteral(u"café.txt")},
};

TEST_F(ArcWCX, ListsThroughEitherFunctionSet)
{
    for (const auto &set : Sets) {
        SCOPED_TRACE(set.Kind);
        QFile::remove(TracePath);
        const QString archive = Dir + QStringLiteral("list.zta");
        QList<QByteArray> entries = {Entry("docs/", "0", "0x10", ""),
                                     Entry("docs/a.txt", "-", "0100640", "alpha", PosixStampText, "0xFFFFFFF0"),
                                     Entry("docs/dos.txt", "-", "0x20", "dos", StampText),
                                     Entry("big.iso", "3221225472", "0x21", ""), Entry("sub", "0", "040755", ""),
                                     Entry(set.OddName, "-", "0", "raw")};
        if (set.Wide)
            entries << Entry("huge.img", "5368709120", "0", "");
        ASSERT_TRUE(WriteArchive(archive, entries));
        auto handler = Open(set.Kind, archive);

        EXPECT_EQ(handler->NonWinFSType(), nwtARCWCX);
        EXPECT_EQ(handler->UsesWideSet(), set.Wide);
        // It claims changes too, but the host only reads: several files, detection.
        EXPECT_EQ(handler->NonFSCaps(), TNonWinFSCapBits::MultipleFiles | TNonWinFSCapBits::DetectByContent);
        EXPECT_EQ(handler->GetPluginName(), QStringLiteral("Plugin/") + QLatin1String(set.Kind) + "wcx");

        const TFSItem *docs = ItemOf(*handler, QStringLiteral("docs"));
        const TFSItem *text = ItemOf(*handler, QStringLiteral("docs/a.txt"));
        const TFSItem *big = ItemOf(*handler, QStringLiteral("big.iso"));
        const TFSItem *sub = ItemOf(*handler, QStringLiteral("sub"));
        const TFSItem *odd = ItemOf(*handler, set.OddShown);
        ASSERT_TRUE(docs && text && big && sub && odd);
        EXPECT_TRUE(docs->IsFolder);
        EXPECT_TRUE(sub->IsFolder); // a POSIX mode with the folder type
        EXPECT_FALSE(text->IsFolder);
        EXPECT_EQ(text->Extra().UnpSize, 5);
        EXPECT_EQ(text->Extra().FileCRC, 0xFFFFFFF0LL); // zero-extended, not negative
        EXPECT_EQ(text->FileData.dwUnixMode, 0640u);
        const auto listedTime = [&](const char *path) {
            return TArcBaseNonWinFS::UnixNsOfFileTime(ItemOf(*handler, QLatin1String(path))->Extra().FileTime) / 1000000;
        };
        EXPECT_EQ(listedTime("docs/a.txt"), PosixStamp.toMSecsSinceEpoch()); // with a POSIX mode
        EXPECT_EQ(listedTime("docs/dos.txt"), Stamp.toMSecsSinceEpoch());    // with attributes
        EXPECT_EQ(big->Extra().UnpSize, 3221225472LL);
        EXPECT_EQ(big->Extra().PackSize, 3221225472LL);
        EXPECT_TRUE(big->FileData.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
        EXPECT_EQ(big->FileData.dwUnixMode, 0444u);
        EXPECT_EQ(odd->Extra().UnpSize, 3);
        if (set.Wide)
            EXPECT_EQ(ItemOf(*handler, QStringLiteral("huge.img"))->Extra().UnpSize, 5368709120LL);

        handler->SetPath(QStringLiteral("docs"));
        ASSERT_EQ(handler->ItemCount(), 2);

        // The listing's handle is closed at once, through the set in use.
        const QStringList trace = Trace();
        ASSERT_FALSE(trace.isEmpty());
        EXPECT_TRUE(trace.first().startsWith(set.Wide ? QLatin1String("openW 0 ") : QLatin1String("open 0 ")));
        ExpectHandlesBalanced();
    }
}

TEST_F(ArcWCX, ExtractsThroughTemporaryNamesInsideTheDestination)
{
    for (const auto &set : Sets) {
        SCOPED_TRACE(set.Kind);
        QFile::remove(TracePath);
        const QString out = Out + QLatin1String(set.Kind) + u'/';
        const QString archive = Dir + QStringLiteral("extract.zta");
        ASSERT_TRUE(WriteArchive(archive, {Entry("docs/a.txt", "-", "0100640", "alpha", PosixStampText),
                                           Entry("../x", "-", "0", "evil"),
                                           Entry("docs/b.txt", "-", "0x01", "beta", StampText),
                                           Entry(set.OddName, "-", "0", "raw"), Entry("/abs.txt", "-", "0", "abs")}));
        auto handler = Open(set.Kind, archive);
        const TExtraction run = Extract(*handler, {}, out);

        // The entry leading out is refused and reported; the others are written.
        EXPECT_EQ(run.Result.Code, TZMJobCode::Error);
        EXPECT_TRUE(run.Result.Text.contains(ZMText("ZMArcErrOutsideDest"))) << run.Result.Text.toStdString();
        EXPECT_FALSE(QFileInfo::exists(Out + QStringLiteral("x")));
        EXPECT_FALSE(QFileInfo::exists(Dir + QStringLiteral("x")));
        EXPECT_EQ(TreeOf(out), (QStringList{QStringLiteral("abs.txt"), ZMPathForDisplay(set.OddShown), QStringLiteral("docs"),
                                            QStringLiteral("docs/a.txt"), QStringLiteral("docs/b.txt")}));
        EXPECT_EQ(Contents(out + QStringLiteral("docs/a.txt")), "alpha");
        EXPECT_EQ(QFileInfo(out + QStringLiteral("docs/a.txt")).lastModified(), PosixStamp);
        EXPECT_EQ(QFileInfo(out + QStringLiteral("docs/b.txt")).lastModified(), Stamp);
        const auto modeBits = [](const QString &path) { return QFile::permissions(path) & 0x7077; };
        EXPECT_EQ(modeBits(out + QStringLiteral("docs/a.txt")), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        EXPECT_EQ(modeBits(out + QStringLiteral("docs/b.txt")), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        EXPECT_EQ(Contents(out + set.OddShown), "raw");
        std::remove(ZMPathToBytes(out + set.OddShown).constData()); // QDir cannot name it

        // The plug-in wrote each file under a plain temporary name in the target's folder.
        int extracted = 0;
        for (const QString &line : Trace()) {
            if (!line.startsWith(QLatin1String("extract ")))
                continue;
            ++extracted;
            const QString entry = line.section(u' ', 2, 2).remove(QRegularExpression(QStringLiteral("^/")));
            const QString written = line.section(QStringLiteral(" -> "), 1);
            const QString folder = out + (entry.contains(u'/') ? entry.section(u'/', 0, -2) + u'/' : QString());
            EXPECT_TRUE(written.startsWith(folder + QStringLiteral(".extract.zmpart-"))) << line.toStdString();
        }
        EXPECT_EQ(extracted, 4);
        ExpectHandlesBalanced();
    }
}

TEST_F(ArcWCX, NamelessEntryTakesTheArchiveName)
{
    const QString archive = Dir + QStringLiteral("report.txt.zta");
    ASSERT_TRUE(WriteArchive(archive, {Entry("", "-", "0", "packed alone")}));
    auto handler = Open("full", archive);
    ASSERT_EQ(handler->ItemCount(), 1);
    EXPECT_EQ(handler->GetPArcZMItem(0)->DisplayName, QStringLiteral("report.txt"));
    const TExtraction run = Extract(*handler, {QStringLiteral("report.txt")}, Out);
    EXPECT_EQ(run.Result.Code, TZMJobCode::Done) << run.Result.Text.toStdString();
    EXPECT_EQ(Contents(Out + QStringLiteral("report.txt")), "packed alone");
}

TEST_F(ArcWCX, CollisionAnswersAndAFailingEntry)
{
    const QString archive = Dir + QStringLiteral("fail.zta");
    ASSERT_TRUE(WriteArchive(archive, {Entry("kept.txt", "-", "0", "new"), Entry("over.txt", "-", "0", "newer"),
                                       Entry("silent.txt", "5", "0", "!nowrite"), Entry("broken.txt", "-", "0", "!fail")}));
    for (const char *name : {"kept.txt", "over.txt", "broken.txt"})
        ASSERT_TRUE(ZMTest::WriteFile(Out + QLatin1String(name), "old"));
    auto handler = Open("full", archive);
    const TExtraction run = Extract(*handler, {}, Out, {{dmmrNo, {}}, {dmmrYes, {}}, {dmmrYes, {}}});

    ASSERT_EQ(run.Questions.size(), 3);
    EXPECT_EQ(Contents(Out + QStringLiteral("kept.txt")), "old"); // answered No
    EXPECT_EQ(Contents(Out + QStringLiteral("over.txt")), "newer");
    // The entry the plug-in failed leaves the old file whole and no temporary.
    EXPECT_EQ(Contents(Out + QStringLiteral("broken.txt")), "old");
    // A plug-in that says it wrote a file it left empty has failed it too.
    EXPECT_EQ(TreeOf(Out), (QStringList{"broken.txt", "kept.txt", "over.txt"}));
    EXPECT_EQ(run.Result.Code, TZMJobCode::Error);
    EXPECT_TRUE(run.Result.Text.contains(ZMText("ZMArcErrEWrite") + QStringLiteral("\r\n") + Out + QStringLiteral("silent.txt")))
        << run.Result.Text.toStdString();
    EXPECT_TRUE(run.Result.Text.contains(QStringLiteral("broken.txt - ") + ZMText("ZMArcErrBadData")))
        << run.Result.Text.toStdString();
    ExpectHandlesBalanced();
}

TEST_F(ArcWCX, CancelStopsThePluginAndOneExtractionRunsAtATime)
{
    const QString slowArchive = Dir + QStringLiteral("slow.zta");
    const QString quickArchive = Dir + QStringLiteral("quick.zta");
    ASSERT_TRUE(WriteArchive(slowArchive, {Entry("slow.bin", "1000", "0", "!cancel")}));
    ASSERT_TRUE(WriteArchive(quickArchive, {Entry("quick.txt", "-", "0", "quick")}));
    auto slow = Open("full", slowArchive);
    auto quick = Open("wide", quickArchive);

    bool refused = false;
    QString refusal;
    const TExtraction run = Extract(*slow, {}, Out, {}, false, [&](TTrdNonFS &thread) {
        QTimer::singleShot(300, &thread, [&, job = &thread.Job()] {
            // Another plug-in extraction waits for this one.
            refused = !quick->GetFiles({}, quickArchive, Out, {}, {}, {}, true, true);
            refusal = quick->GetLastErrorMsg();
            job->Cancel();
        });
    });
    EXPECT_EQ(run.Result.Code, TZMJobCode::Cancelled);
    EXPECT_TRUE(refused);
    EXPECT_EQ(refusal, ZMText("ZMArcErrPluginBusy"));
    EXPECT_TRUE(Trace().filter(QStringLiteral("aborted")).size() == 1) << Trace().join(u'\n').toStdString();
    EXPECT_TRUE(TreeOf(Out).isEmpty()) << TreeOf(Out).join(u' ').toStdString();

    // Once it has ended, the next one runs.
    const TExtraction next = Extract(*quick, {}, Out);
    EXPECT_EQ(next.Result.Code, TZMJobCode::Done) << next.Result.Text.toStdString();
    EXPECT_EQ(Contents(Out + QStringLiteral("quick.txt")), "quick");
    ExpectHandlesBalanced();
}

TEST_F(ArcWCX, AHeaderThatCannotBeReadEndsWhatWasListed)
{
    // After entries, as some plug-ins end every archive: listed and extracted.
    const QString archive = Dir + QStringLiteral("ends.zta");
    ASSERT_TRUE(WriteArchive(archive, {Entry("a.txt", "-", "0", "alpha"), Entry("b.txt", "-", "0", "beta"),
                                       Entry("!readerror", "0", "0", "")}));
    auto handler = Open("full", archive);
    EXPECT_EQ(handler->ItemCount(), 2);
    TExtraction run = Extract(*handler, {}, Out);
    EXPECT_EQ(run.Result.Code, TZMJobCode::Done) << run.Result.Text.toStdString();
    EXPECT_EQ(TreeOf(Out), (QStringList{"a.txt", "b.txt"}));

    // Before any entry it is the archive's error; so is a listed file the
    // extraction does not meet.
    const QString broken = Dir + QStringLiteral("broken.zta");
    ASSERT_TRUE(WriteArchive(broken, {Entry("!readerror", "0", "0", "")}));
    EXPECT_THROW(Open("full", broken), EZMNonWinFSError);
    ASSERT_TRUE(WriteArchive(archive, {Entry("a.txt", "-", "0", "alpha"), Entry("b.txt", "-", "0", "!listonly"),
                                       Entry("!readerror", "0", "0", "")}));
    run = Extract(*handler, {}, Out + QStringLiteral("again/"));
    EXPECT_EQ(ZMTest::ReadFile(Out + QStringLiteral("again/a.txt")), QByteArray("alpha"));
    EXPECT_EQ(run.Result.Code, TZMJobCode::Error);
    EXPECT_TRUE(run.Result.Text.contains(QStringLiteral("b.txt - ") + ZMText("ZMErrItemNotFound")))
        << run.Result.Text.toStdString();
    ExpectHandlesBalanced();
}

TEST_F(ArcWCX, PluginsWithoutRequiredFunctions)
{
    const QString archive = Dir + QStringLiteral("plain.zta");
    ASSERT_TRUE(WriteArchive(archive, {Entry("a.txt", "-", "0", "alpha")}));

    // No GetPackerCaps: not used at all, and the archive is never opened.
    TArcWCXNonWinFS noCaps;
    noCaps.SetNonFSPIPath(PluginPath("nocaps"));
    EXPECT_FALSE(noCaps.LoadPackerEntryPoints());
    EXPECT_EQ(noCaps.NonWinFSType(), nwtNone);
    EXPECT_EQ(noCaps.NonFSCaps(), 0);
    try {
        noCaps.OpenNonWinFS(archive);
        ADD_FAILURE() << "opened without GetPackerCaps";
    } catch (const EZMNonWinFSError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("GetPackerCaps"))) << e.Message().toStdString();
    }
    EXPECT_TRUE(Trace().isEmpty()) << Trace().join(u'\n').toStdString();

    // A library that is not there.
    TArcWCXNonWinFS missing;
    missing.SetNonFSPIPath(Dir + QStringLiteral("none.wcx"));
    EXPECT_FALSE(missing.LoadPackerEntryPoints());
    EXPECT_TRUE(missing.GetLastErrorMsg().contains(Dir + QStringLiteral("none.wcx")));

    // No SetProcessDataProc: it lists, but extracting says why it cannot;
    // no archive handle is left for after the library has gone.
    {
        auto noProgress = Open("noproc", archive);
        EXPECT_EQ(noProgress->ItemCount(), 1);
        const TExtraction run = Extract(*noProgress, {}, Out);
        EXPECT_EQ(run.Result.Code, TZMJobCode::Error);
        EXPECT_TRUE(run.Result.Text.contains(QStringLiteral("SetProcessDataProc"))) << run.Result.Text.toStdString();
    }
    EXPECT_TRUE(TreeOf(Out).isEmpty());
    EXPECT_TRUE(Trace().filter(QStringLiteral("open 1")).isEmpty());
    ExpectHandlesBalanced();
}

TEST(ArcWCXProgress, ReportsOfThePlugin)
{
    const struct
    {
        const char *Name;
        QList<QPair<QString, int>> Calls; // file name, size
        qint64 Done;                      // of the 1000 bytes of "a"
    } cases[] = {
        {"half by percentage", {{"a", -50}}, 500},
        {"below -100 ignored", {{"a", -50}, {"a", -1000}}, 500},
        {"whole by percentage", {{"a", -100}}, 1000},
        {"bytes add up", {{"a", 200}, {"a", 200}}, 400},
        {"the written name counts as the file", {{"a.tmp", 300}, {"A", 300}}, 600},
        {"another file starts over", {{"a", 200}, {"b", 300}}, 300},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TTrdNonFS thread(nullptr, okExtract);
        TArcWCXNonWinFS::TProgress progress;
        progress.Thread = &thread;
        progress.StartFile(QStringLiteral("a"), QStringLiteral("a.tmp"), 1000);
        for (const auto &[name, size] : c.Calls)
            EXPECT_EQ(progress.Report(name, size), 1);
        EXPECT_EQ(progress.CurFileVolDone, c.Done);
        EXPECT_EQ(thread.Job().Progress().DoneBytes, c.Done);
    }
    // A cancelled job tells the plug-in to stop.
    TTrdNonFS thread(nullptr, okExtract);
    TArcWCXNonWinFS::TProgress progress;
    progress.Thread = &thread;
    thread.Job().Cancel();
    EXPECT_EQ(progress.Report(QStringLiteral("a"), 10), 0);
}

} // namespace
