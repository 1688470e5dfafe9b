// Searching the mapped bytes: the matcher's options, hexadecimal values,
// wrapping round the file as a job, and a match past 4 GiB in a sparse file.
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
    ZMTest::WriteFile(path, QByteArray("Cat concat cat_x cat\0c\0a\0t\0", 28));
    TZMMappedFile file;
    ASSERT_TRUE(file.Open(path));
    const struct
    {
        const char *Name;
        TZMSearchRequest Request;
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
        if (c.Valid)
            EXPECT_EQ(bytes, c.Bytes) << c.Text;
    }
}

struct TSearchFixture
{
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
    EXPECT_EQ(f.Next(true), std::make_pair(true, true)) << "backward wraps to the last";
    EXPECT_EQ(f.View.SelStart(), 15);
    f.Search.SetSearchValue("absent");
    EXPECT_EQ(f.Next(), std::make_pair(false, true));
    // Hexadecimal: "6E6565" is "nee".
    f.Search.SetValueIsHexa(true);
    f.Search.SetSearchValue("6E6565");
    f.View.SetPosOffset(0);
    EXPECT_EQ(f.Next(), std::make_pair(true, false));
    EXPECT_EQ(f.View.SelStart(), 4);
    QSignalSpy invalid(&f.Search, &TZMViewerSearch::InvalidHexValue);
    f.Search.SetSearchValue("needle");
    EXPECT_FALSE(f.Search.SearchNext());
    EXPECT_EQ(invalid.count(), 1);
}

TEST(ViewerSearch, AMatchPastFourGiBInASparseFileIsFoundAndShown)
{
    const QString path = ZMTest::NewTempFolder() + "sparse.bin";
    const qint64 at = 4'500'000'123;
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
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
    f.View.SetPosOffset(at + 100);
    EXPECT_EQ(f.Next(), std::make_pair(true, true));
    EXPECT_EQ(f.View.SelStart(), at);
}

} // namespace
