// Searching the mapped bytes: the matcher's options, hexadecimal values,
// wrapping round the file as a job, a match past 4 GiB in a sparse file, and
// a file shortened under the search.
#include "viewer/uViewerSearch.h"

#include "platform/uMappedFile.h"
#include "viewer/uZMATBinHex.h"

#include "zmTestEnv.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

TEST(ViewerSearch, FindBytesHonoursDirectionCaseWholeWordsAndUnits)
{
    const QString path = ZMTest::NewTempFolder() + "f.txt";
    // The length is given because the text holds NUL bytes, at which a plain C string would end.
    // "cat" begins at 7 (inside "concat"), 11 (in "cat_x") and 17, and "Cat" at 0. The UTF-16 form
    // of "cat" begins at 21, right after the NUL at 20.
    ZMTest::WriteFile(path, QByteArray("Cat concat cat_x cat\0c\0a\0t\0", 28));
    TZMMappedFile file;
    ASSERT_TRUE(file.Open(path));
    const struct
    {
        const char *Name;
        // The values after the text are, in order: start offset, limit (-1 for none), backward,
        // case-sensitive, whole word and unit size in bytes. The cases fill them by position, so
        // reordering the request's fields would change what they test.
        TZMSearchRequest Request;
        // Byte offset where the match begins, or -1 for none. A backward search from 17 gives 11,
        // not the match at 17 itself, and a limit of 7 shuts out the match that begins at 7. With
        // units of 2 bytes the match at 21 is refused because 21 is odd.
        qint64 Expected;
    } cases[] = {
        {"first match, any case", {"cat", 0}, 0},
        {"case-sensitive", {"cat", 0, -1, false, true}, 7},
        {"whole word skips concat and cat_x", {"cat", 1, -1, false, false, true}, 17},
        {"backward: last match before the place", {"cat", 17, -1, true}, 11},
        {"backward from the end", {"cat", 28, -1, true}, 17},
        {"limit stops a forward search", {"cat", 1, 7}, -1},
        {"UTF-16 bytes found as bytes", {QByteArray("c\0a\0t\0", 6), 0, -1, false, false, false, 1}, 21},
        {"but not as characters at an odd offset", {QByteArray("c\0a\0t\0", 6), 0, -1, false, false, false, 2}, -1},
        {"nothing", {"dog", 0}, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZMFindBytes(file, c.Request), c.Expected) << c.Name;
}

TEST(ViewerSearch, HexadecimalValuesGetALeadingZeroAndOtherTextIsRefused)
{
    const struct
    {
        const char *Text;
        bool Valid;
        // An odd number of digits is filled up at the front, so "ABC" becomes 0A BC and not AB 0C.
        // Spaces between digits are skipped and small letters accepted.
        QByteArray Bytes;
    } cases[] = {
        {"ABC", true, QByteArray("\x0A\xBC", 2)},
        {"00 ff", true, QByteArray("\x00\xFF", 2)},
        {"xyz", false, {}},
        {"", false, {}},
    };
    for (const auto &c : cases) {
        QByteArray bytes;
        EXPECT_EQ(ZMHexTextToBytes(c.Text, bytes), c.Valid) << c.Text;
        // Only the refusal matters for invalid text; what is then left in the output bytes is not
        // laid down here.
        if (c.Valid)
            EXPECT_EQ(bytes, c.Bytes) << c.Text;
    }
}

struct TSearchFixture
{
    // The order of the members matters: the spy is built on Search, so Search must come before it,
    // and View is destroyed after the Search that was given its address.
    TZMATBinHex View;
    TZMViewerSearch Search;
    QSignalSpy Results{&Search, &TZMViewerSearch::FindResult};

    explicit TSearchFixture(const QString &path)
    {
        View.resize(500, 200);
        EXPECT_TRUE(View.Open(path));
        Search.SetViewerObject(&View);
    }
    // found, wrapped of the next answer.
    std::pair<bool, bool> Next(bool backward = false)
    {
        // Counted before the search starts, so that an answer is noticed however soon it comes and
        // an earlier one is not taken for it.
        const int before = Results.count();
        EXPECT_TRUE(backward ? Search.SearchPrev() : Search.SearchNext());
        EXPECT_TRUE(QTest::qWaitFor([&] { return Results.count() > before; }, 20000));
        const QList<QVariant> r = Results.last();
        return {r.at(0).toBool(), r.at(1).toBool()};
    }
};

TEST(ViewerSearch, SearchingOnAfterTheLastMatchWrapsToTheFirst)
{
    const QString path = ZMTest::NewTempFolder() + "f.txt";
    // "needle" stands at 4 and at 15.
    ZMTest::WriteFile(path, "one needle two needle three");
    TSearchFixture f(path);
    f.Search.SetSearchValue("needle");
    EXPECT_EQ(f.Next(), std::make_pair(true, false));
    EXPECT_EQ(f.View.SelStart(), 4);
    EXPECT_EQ(f.View.SelLength(), 6);
    EXPECT_EQ(f.Next(), std::make_pair(true, false));
    EXPECT_EQ(f.View.SelStart(), 15);
    EXPECT_EQ(f.Next(), std::make_pair(true, true)) << "wrapped to the first";
    EXPECT_EQ(f.View.SelStart(), 4);
    // The selection is on the match at 4 with none before it, so the step back goes round the end
    // to 15.
    EXPECT_EQ(f.Next(true), std::make_pair(true, true)) << "backward wraps to the last";
    EXPECT_EQ(f.View.SelStart(), 15);
    f.Search.SetSearchValue("absent");
    // The wrapped flag is also set when nothing is found, since the whole file was gone through.
    EXPECT_EQ(f.Next(), std::make_pair(false, true));
    // Hexadecimal: "6E6565" is "nee".
    f.Search.SetValueIsHexa(true);
    f.Search.SetSearchValue("6E6565");
    // Back to the start, so that the match at 4 lies ahead and is reached without wrapping.
    f.View.SetPosOffset(0);
    EXPECT_EQ(f.Next(), std::make_pair(true, false));
    EXPECT_EQ(f.View.SelStart(), 4);
    QSignalSpy invalid(&f.Search, &TZMViewerSearch::InvalidHexValue);
    f.Search.SetSearchValue("needle");
    // "needle" has letters that are no hexadecimal digits: the call itself returns false and the
    // signal has been sent by the time it returns.
    EXPECT_FALSE(f.Search.SearchNext());
    EXPECT_EQ(invalid.count(), 1);
}

// Find next asked again before the running search has answered (Enter
// pressed right after Find) goes on from that search's match, each step
// answering; another value asked meanwhile starts over at the caret.
TEST(ViewerSearch, AStepAskedBeforeTheAnswerGoesOnFromItsMatch)
{
    const QString path = ZMTest::NewTempFolder() + "f.txt";
    // "needle" stands at 4, 15 and 28, and "two" at 11.
    ZMTest::WriteFile(path, "one needle two needle three needle");
    const struct
    {
        const char *Name;
        QStringList Values; // searched one after another without waiting
        qint64 SelStart;
        // Steps for the same value answer one by one, while a search replaced by another value
        // never answers: "needle" then "two" gives one result.
        int Answers;
    } cases[] = {
        {"two steps", {"needle", "needle"}, 15, 2},
        {"three steps", {"needle", "needle", "needle"}, 28, 3},
        {"another value meanwhile", {"needle", "two"}, 11, 1},
    };
    for (const auto &c : cases) {
        TSearchFixture f(path);
        for (const QString &value : c.Values) {
            f.Search.SetSearchValue(value);
            ASSERT_TRUE(f.Search.SearchNext()) << c.Name;
        }
        ASSERT_EQ(f.Results.count(), 0) << c.Name << ": asked before any answer";
        // Waits for the search to be idle, not for a first result, because the steps asked
        // meanwhile still have to run.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f.Search.IsSearching(); }, 20000)) << c.Name;
        EXPECT_EQ(f.View.SelStart(), c.SelStart) << c.Name;
        EXPECT_EQ(f.Results.count(), c.Answers) << c.Name;
        ASSERT_FALSE(f.Results.isEmpty()) << c.Name;
        EXPECT_TRUE(f.Results.last().at(0).toBool()) << c.Name;
    }
}

TEST(ViewerSearch, AMatchPastFourGiBInASparseFileIsFoundAndShown)
{
    const QString path = ZMTest::NewTempFolder() + "sparse.bin";
    // Above 2^32 (4,294,967,296): an offset cut to 32 bits would come out as 205,032,827 and fail
    // the checks below.
    const qint64 at = 4'500'000'123;
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Sets the length without writing data, so the 5 GB file takes hardly any disk space where the
    // file system supports holes.
    ASSERT_EQ(::ftruncate(fd, 5'000'000'000), 0);
    ASSERT_EQ(::pwrite(fd, "NeedleHere", 10, at), 10);
    ::close(fd);
    TSearchFixture f(path);
    f.Search.SetSearchValue("needlehere");
    EXPECT_EQ(f.Next(), std::make_pair(true, false));
    EXPECT_EQ(f.View.SelStart(), at);
    EXPECT_EQ(f.View.PosOffset(), at + 10) << "the caret at the match's end";
    // From beyond it the search wraps round to it.
    f.Search.CloseSearch();
    // The match now lies behind the caret, so the search has to run to the end of the file and
    // start again from 0.
    f.View.SetPosOffset(at + 100);
    EXPECT_EQ(f.Next(), std::make_pair(true, true));
    EXPECT_EQ(f.View.SelStart(), at);
}

// A file of `size` bytes of real data (no holes), without "needle".
QString WriteFilledFile(qint64 size)
{
    const QString path = ZMTest::NewTempFolder() + "big.txt";
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    // EXPECT and not ASSERT, because ASSERT returns without a value and so works only in void
    // functions.
    EXPECT_GE(fd, 0);
    const QByteArray block(4 * 1024 * 1024, 'x');
    // Whole blocks are written, so a size that is no multiple of 4 MiB is rounded up; 192 MiB is
    // exactly 48 blocks.
    for (qint64 at = 0; at < size; at += block.size())
        EXPECT_EQ(::pwrite(fd, block.constData(), size_t(block.size()), at), block.size());
    ::close(fd);
    return path;
}

// A failed ASSERT leaves only this function; the calling test goes on.
void Shorten(const QString &path, qint64 size) { ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), size), 0); }

// The pages of a mapped file past its new end fault when read: the search
// reads through the file and tells that the bytes are gone.
TEST(ViewerSearch, AFileShortenedUnderItsMapEndsTheSearchWithoutAFault)
{
    const QString path = ZMTest::NewTempFolder() + "f.bin";
    QByteArray bytes(256 * 1024, 'x');
    bytes.replace(100, 6, "needle");
    ZMTest::WriteFile(path, bytes);
    TZMMappedFile file;
    ASSERT_TRUE(file.Open(path));
    // The map was made at 256 KiB and keeps that length, while only the first 4096 bytes, with the
    // match at 100, still have a file behind them.
    Shorten(path, 4096);
    const struct
    {
        const char *Name;
        TZMSearchRequest Request;
        qint64 Expected;
    } cases[] = {
        {"forward over the lost part", {"absent", 0}, ZMFindFileShrank},
        {"backward from the mapped end", {"absent", 256 * 1024, -1, true}, ZMFindFileShrank},
        {"a match in what is left is still found", {"needle", 0}, 100},
        {"from past the new end", {"absent", 200 * 1024}, ZMFindFileShrank},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZMFindBytes(file, c.Request), c.Expected) << c.Name;
}

TEST(ViewerSearch, ARunningSearchOfAFileShortenedMeanwhileStopsWithItsSignal)
{
    // Large enough that the search should still be running when the file is cut; the IsSearching
    // check below makes sure that it had not already ended.
    const QString path = WriteFilledFile(192 * 1024 * 1024);
    TSearchFixture f(path);
    QSignalSpy shrank(&f.Search, &TZMViewerSearch::FileShrank);
    f.Search.SetSearchValue("needle"); // any case: the slowest path, byte by byte
    ASSERT_TRUE(f.Search.SearchNext());
    ASSERT_TRUE(f.Search.IsSearching());
    Shorten(path, 4096);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shrank.count() > 0; }, 20000));
    EXPECT_EQ(f.Results.count(), 0) << "no result is made up";
    EXPECT_FALSE(f.Search.IsSearching());
    // Mapped anew, the file is searched as it is now.
    f.View.RefreshFile();
    EXPECT_EQ(f.View.FileSize(), 4096);
    // The 4096 bytes left are all 'x', so this search ends normally with nothing found.
    EXPECT_EQ(f.Next(), std::make_pair(false, true));
}

} // namespace
