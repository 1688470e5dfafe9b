// The file search engine: where it looks, what it accepts, what it reads.
#include "Utils/uFindFileW.h"

#include "platform/ShellFolder.h"
#include "platform/uPathBytes.h"
#include "platform/uTrash.h"
#include "zmTestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QMutex>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSet>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <stdexcept>

inline void PrintTo(const QString &text, std::ostream *out) { *out << text.toStdString(); }

namespace {

// ---------------------------------------------------------------- target paths

TEST(FindFileTargets, FolderEntriesGiveFoldersMasksAndDepth)
{
    struct TCase
    {
        const char *Location;
        const char *FileName;
        // Each target as "folder|masks|recursive|min|max".
        QStringList Expected;
    };
    const TCase cases[] = {
        {"/data", "", {"/data/|*.*|1|0|0"}},
        {"2-5>/data", "*.txt", {"/data/|*.txt|1|2|5"}},
        {"3>/data", "", {"/data/|*.*|1|0|3"}},
        {"</data", "", {"/data/|*.*|0|0|0"}},
        {" 2 - x >/data", "", {"/data/|*.*|1|2|0"}}, // an unreadable number keeps its default
        // Two entries of one folder merge; the last one's depth holds.
        {"/data;3>/data/", "*.txt;*.TXT;*.md", {"/data/|*.txt;*.md|1|0|3"}},
        // ">" and "<" are legal in names: a prefix only stands before "/".
        {"/data/a>b;/data/<c", "", {"/data/a>b/|*.*|1|0|0", "/data/<c/|*.*|1|0|0"}},
        // Folders compare byte for byte.
        {"/data;/Data", "", {"/data/|*.*|1|0|0", "/Data/|*.*|1|0|0"}},
        {"~;docs;~/music/../films;;  ", "", {"/home/u/|*.*|1|0|0", "/home/u/docs/|*.*|1|0|0", "/home/u/films/|*.*|1|0|0"}},
    };
    for (const TCase &c : cases) {
        TFileCriteria criteria;
        criteria.Location = QString::fromUtf8(c.Location);
        criteria.FileName = QString::fromUtf8(c.FileName);
        QStringList got;
        for (const TTargetPath &t : criteria.TargetPaths(QStringLiteral("/home/u")))
            got << QStringLiteral("%1|%2|%3|%4|%5")
                       .arg(t.Folder, t.FileMasks.join(u';'))
                       .arg(int(t.Recursive))
                       .arg(t.MinLevel)
                       .arg(t.MaxLevel);
        EXPECT_EQ(got, c.Expected) << c.Location;
    }
}

TEST(FindFileTargets, PathsEntriesCarryTheirOwnMask)
{
    TFileCriteria criteria;
    criteria.Paths = {QStringLiteral("</srv/*.log"), QStringLiteral("/srv/"), QStringLiteral("  ")};
    const QList<TTargetPath> targets = criteria.TargetPaths(QStringLiteral("/home/u/"));
    ASSERT_EQ(targets.size(), 1);
    EXPECT_EQ(targets[0].Folder, QStringLiteral("/srv/"));
    EXPECT_EQ(targets[0].FileMasks, QStringList({QStringLiteral("*.log"), QStringLiteral("*.*")}));
    EXPECT_TRUE(targets[0].Recursive); // the later entry had no prefix
}

TEST(FindFileTargets, FiltersAcceptOrRejectOnFolderAndName)
{
    TFileCriteria criteria;
    criteria.Filters = {QStringLiteral(">*/keep/*"), QStringLiteral("*.bak"), QStringLiteral("<*.")};
    EXPECT_TRUE(criteria.Matches(QStringLiteral("/a/keep/"), QStringLiteral("x.bak"))); // accepted first
    EXPECT_FALSE(criteria.Matches(QStringLiteral("/a/"), QStringLiteral("x.bak")));
    EXPECT_FALSE(criteria.Matches(QStringLiteral("/a/"), QStringLiteral("Makefile"))); // no extension: "Makefile."
    EXPECT_TRUE(criteria.Matches(QStringLiteral("/a/"), QStringLiteral("x.txt")));
}

// ---------------------------------------------------------------- criteria

TEST(FindFileCriteria, AttributesSizesAndTheirDefaults)
{
    TAttributesCriteria attrs;
    EXPECT_TRUE(attrs.Matches(FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(attrs.Matches(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT));
    EXPECT_FALSE(attrs.Matches(FILE_ATTRIBUTE_HIDDEN));
    EXPECT_FALSE(attrs.Matches(FILE_ATTRIBUTE_DIRECTORY));
    attrs.Clear();
    EXPECT_TRUE(attrs.Matches(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));

    // A status moves the bit from one mask to another.
    attrs.SetStatus(FILE_ATTRIBUTE_HIDDEN, TFileAttributeStatus::fsSet);
    attrs.SetStatus(FILE_ATTRIBUTE_HIDDEN, TFileAttributeStatus::fsAnyUnset);
    EXPECT_EQ(attrs.Status(FILE_ATTRIBUTE_HIDDEN), TFileAttributeStatus::fsAnyUnset);
    EXPECT_EQ(attrs.OnAttributes, 0u);
    attrs.SetStatus(FILE_ATTRIBUTE_READONLY, TFileAttributeStatus::fsAnyUnset);
    EXPECT_TRUE(attrs.Matches(FILE_ATTRIBUTE_HIDDEN));
    EXPECT_FALSE(attrs.Matches(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    attrs.Clear();
    attrs.SetStatus(FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_READONLY, TFileAttributeStatus::fsAnySet);
    EXPECT_TRUE(attrs.Matches(FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(attrs.Matches(FILE_ATTRIBUTE_NORMAL));

    const struct
    {
        quint64 Min, Max, Size;
        bool Matches;
    } sizes[] = {{0, 0, 0, true}, {0, 0, 1ULL << 40, true}, {1024, 1024, 1024, true}, {1024, 1024, 1023, false},
                 {1024, 1024, 1025, false}, {0, 10, 11, false}, {10, 0, 9, false}};
    for (const auto &s : sizes) {
        TSizeCriteria size;
        size.Min = s.Min;
        size.Max = s.Max;
        EXPECT_EQ(size.Matches(s.Size), s.Matches) << s.Min << ".." << s.Max << " " << s.Size;
    }
}

quint64 LocalFileTime(const QDate &date, const QTime &time)
{
    return DateTimeToFileTime(QDateTime(date, time).toUTC());
}

TEST(FindFileCriteria, DateBoundsCompareDaysTimesOfDayOrBoth)
{
    const QDate day(2026, 3, 14);
    struct TCase
    {
        const char *Name;
        TDateBound After, Before;
        QDateTime File; // local
        bool Matches;
    };
    const TCase cases[] = {
        {"date-only after: any hour of that day", {day, QTime(0, 0)}, {}, QDateTime(day, QTime(0, 5)), true},
        {"date-only after: late that day", {day, QTime()}, {}, QDateTime(day, QTime(23, 59)), true},
        {"date-only after: the day before", {day, QTime()}, {}, QDateTime(day.addDays(-1), QTime(23, 59)), false},
        {"date-only before: the whole day counts", {}, {day, QTime()}, QDateTime(day, QTime(23, 0)), true},
        {"time of day: only times compare", {QDate(), QTime(8, 0)}, {}, QDateTime(day.addYears(-3), QTime(9, 0)), true},
        {"time of day: earlier in the day", {QDate(), QTime(8, 0)}, {}, QDateTime(day.addYears(3), QTime(7, 59)), false},
        {"full bounds", {day, QTime(8, 0)}, {day, QTime(9, 0)}, QDateTime(day, QTime(9, 0)), true},
        {"full bounds, a second late", {day, QTime(8, 0)}, {day, QTime(9, 0)}, QDateTime(day, QTime(9, 0, 1)), false},
        {"no bounds", {}, {}, QDateTime(day, QTime(1, 0)), true},
    };
    for (const TCase &c : cases) {
        TDateTimeCriteria dates;
        dates.ModifiedAfter = c.After;
        dates.ModifiedBefore = c.Before;
        const quint64 t = LocalFileTime(c.File.date(), c.File.time());
        EXPECT_EQ(dates.Matches(0, t, 0), c.Matches) << c.Name;
    }
}

// ---------------------------------------------------------------- content

TContentReader MemoryReader(const QByteArray &data, qint64 failAt = -1)
{
    auto offset = std::make_shared<qint64>(0);
    return [data, offset, failAt](char *buffer, qint64 size) -> qint64 {
        if (failAt >= 0 && *offset >= failAt)
            return -1;
        const qint64 n = qMin(size, qint64(data.size()) - *offset);
        memcpy(buffer, data.constData() + *offset, size_t(n));
        *offset += n;
        return n;
    };
}

TEST(FindFileContent, FindsEveryOccurrenceInEveryForm)
{
    const QByteArray boundaryFill(ContentBlockSize - 2, 'x');
    struct TCase
    {
        const char *Name;
        QByteArray Content;
        const char *Phrase;
        TContentSearchOptions Options;
        bool Found;
    };
    const TCase cases[] = {
        {"no BOM: UTF-8", "Grüße aus Köln", "köln", 0, true},
        {"UTF-8 BOM", "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e", "grüße", 0, true},
        {"UTF-8 BOM: the 8-bit table lowers ASCII only", "\xEF\xBB\xBFGR\xC3\x9CSSE", "grüsse", 0, false},
        {"UTF-8 BOM is not part of the text", "\xEF\xBB\xBFlog", "log", csoWholeWord, true},
        {"UTF-16 LE", ZMTest::Utf16WithMark(QStringLiteral("Hello WORLD"), false), "world", 0, true},
        {"UTF-16 BE", ZMTest::Utf16WithMark(QStringLiteral("Hello WORLD"), true), "world", 0, true},
        {"UTF-16 BE, case sensitive", ZMTest::Utf16WithMark(QStringLiteral("Hello WORLD"), true), "world", csoCaseSensitive, false},
        {"UTF-16 lowers every letter", ZMTest::Utf16WithMark(QStringLiteral("ÄRGER"), false), "ärger", 0, true},
        {"case sensitive", "Hello", "hello", csoCaseSensitive, false},
        {"overlap: aab in aaab", "aaab", "aab", 0, true},
        {"overlap: abab c", "ababac", "abac", 0, true},
        {"across the block boundary", boundaryFill + "NEEDLE", "needle", 0, true},
        // Case sensitive: the blocks are searched as read, the edge apart.
        {"across the boundary, case sensitive", boundaryFill + "needle", "needle", csoCaseSensitive, true},
        {"across the boundary into a long block", boundaryFill + "needle" + QByteArray(ContentBlockSize, 'y'), "needle",
         csoCaseSensitive, true},
        {"ends at the block's end", QByteArray(ContentBlockSize - 6, 'x') + "needle" + QByteArray(100, 'y'), "needle",
         csoCaseSensitive, true},
        {"starts at the next block", QByteArray(ContentBlockSize, 'x') + "needle", "needle", csoCaseSensitive, true},
        {"halves at the edge, the phrase later", boundaryFill + "ne" + QByteArray(ContentBlockSize - 2, 'x') + "dle needle",
         "needle", csoCaseSensitive, true},
        {"its halves in two blocks far apart", boundaryFill + "ne" + QByteArray(ContentBlockSize - 4, 'x') + "ed" + "le", "needle",
         csoCaseSensitive, false},
        {"across the boundary in UTF-16", ZMTest::Utf16WithMark(QString(ContentBlockSize / 2 - 3, u'x') + QStringLiteral("needle"), false),
         "needle", csoCaseSensitive, true},
        {"whole word: log.", "see the log.", "log", csoWholeWord, true},
        {"whole word: catalog", "the catalog", "log", csoWholeWord, false},
        {"whole word: catalog then log", "catalog log", "log", csoWholeWord, true},
        {"whole word: file start and end", "log", "log", csoWholeWord, true},
        {"whole word: a letter follows", "logs", "log", csoWholeWord, false},
        {"whole word: a non-ASCII letter follows", "logé", "log", csoWholeWord, false},
        {"whole word: a non-ASCII letter before", "élog", "log", csoWholeWord, false},
        {"whole word across the boundary", boundaryFill + " log x", "log", csoWholeWord, true},
        {"whole word, letter after the boundary", QByteArray(ContentBlockSize - 3, ' ') + "logs", "log", csoWholeWord, false},
        {"whole word in UTF-16", ZMTest::Utf16WithMark(QStringLiteral("catalog, log"), false), "log", csoWholeWord, true},
        {"whole word in UTF-16, inside only", ZMTest::Utf16WithMark(QStringLiteral("catalog"), true), "log", csoWholeWord, false},
        {"longer than the file", "ab", "abc", 0, false},
        // Ignoring case, the text is lowered eight bytes at a time, the rest one by one.
        {"case-blind: every letter in words", "012345ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz", 0, true},
        {"case-blind: letters in the rest", "01234567ABCDEFGHXYZ", "hxyz", 0, true},
        {"case-blind: the neighbours of A and Z stay", "01234567@[@[@[@[", "`{`{", 0, false},
        {"case-blind: the neighbours of a and z stay", "01234567`{`{`{`{", "@[@[", 0, false},
        {"case-blind: a phrase in capitals finds small letters", "0123456789abcdefghij", "ABCDEFGH", 0, true},
    };
    for (const TCase &c : cases) {
        const bool found = FileContainsPhrase(MemoryReader(c.Content),
                                              TStringVariants::FromText(QString::fromUtf8(c.Phrase)), c.Options);
        EXPECT_EQ(found, c.Found) << c.Name;
    }
}

TEST(FindFileContent, HexPhrasesAreRawBytes)
{
    QByteArray bytes;
    ASSERT_TRUE(ParseHexPhrase(QStringLiteral("4D 5A"), bytes));
    EXPECT_EQ(bytes, QByteArray("MZ"));
    for (const char *bad : {"4D5", "4G", "", "0x4D"})
        EXPECT_FALSE(ParseHexPhrase(QString::fromLatin1(bad), bytes)) << bad;

    // Bytes that are no UTF-8 are searched as they are.
    ASSERT_TRUE(ParseHexPhrase(QStringLiteral("ff 00 e9"), bytes));
    const TStringVariants raw = TStringVariants::FromBytes(bytes);
    EXPECT_TRUE(FileContainsPhrase(MemoryReader(QByteArray("ab\xFF\x00\xE9" "cd", 7)), raw, 0));
    EXPECT_FALSE(FileContainsPhrase(MemoryReader(QByteArray("ab\xFF\x00\xE8" "cd", 7)), raw, 0));
    // Ignoring case lowers ASCII letters only: a byte above 0x7F whose low
    // seven bits spell a capital letter stays as it is.
    const QByteArray capitalBits("abcdefg\xC3\x9C" "rest");
    EXPECT_TRUE(FileContainsPhrase(MemoryReader(capitalBits), TStringVariants::FromBytes("G\xC3\x9C"), 0));
    EXPECT_FALSE(FileContainsPhrase(MemoryReader(capitalBits), TStringVariants::FromBytes("g\xE3\x9C"), 0));
}

TEST(FindFileContent, NegationAndReadErrors)
{
    TContentCriteria content;
    content.SetPhrase(QStringLiteral("secret"));
    content.Options = csoNegate;
    const auto opening = [](const QByteArray &data, qint64 failAt = -1) {
        return [=](TContentReader &reader) {
            reader = MemoryReader(data, failAt);
            return true;
        };
    };
    const auto unopenable = [](TContentReader &) { return false; };
    EXPECT_TRUE(content.Matches(opening("nothing here")));
    EXPECT_FALSE(content.Matches(opening("a secret")));
    EXPECT_FALSE(content.Matches(unopenable));
    // A read that fails after the first block: no match either way.
    const QByteArray big(ContentBlockSize * 2, 'x');
    EXPECT_FALSE(content.Matches(opening(big, ContentBlockSize)));
    content.Options = 0;
    EXPECT_FALSE(content.Matches(opening(big, ContentBlockSize)));
    EXPECT_FALSE(content.Matches(unopenable));
}

// ---------------------------------------------------------------- the walk

struct TRun
{
    QStringList Found; // full paths, sorted
    bool Aborted = false;
    int Finished = 0;
    QStringList Errors;
};

// Runs a search set up by the caller until it has ended, with walkers > 1
// side by side; gives how many times its end was told.
int ExecuteToItsEnd(TFindFileW &engine, int walkers)
{
    engine.Threaded = walkers > 1;
    engine.Walkers = walkers;
    int finished = 0;
    engine.OnSearchFinish = [&] { ++finished; };
    engine.Execute();
    QElapsedTimer clock;
    clock.start();
    while (finished == 0 && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return finished;
}

// A whole search: on the caller's thread, or with walkers > 1 on that many
// threads side by side.
TRun Search(TFindFileW &engine, int walkers = 1)
{
    TRun run;
    QMutex lock;
    engine.Threaded = walkers > 1;
    engine.Walkers = walkers;
    engine.OnFileMatch = [&](const TFileDetails &d) {
        QMutexLocker locked(&lock);
        run.Found << d.Location + d.Name;
    };
    engine.OnSearchError = [&](const QString &text) { run.Errors << text; };
    engine.OnSearchFinish = [&] { ++run.Finished; };
    engine.Execute();
    QElapsedTimer clock;
    clock.start();
    while (run.Finished == 0 && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    run.Aborted = engine.Aborted();
    run.Found.sort();
    return run;
}

class FindFileWalk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Root = ZMTest::NewTempFolder(QStringLiteral("walk"));
        for (const char *f : {"a.txt", "b.md", "sub/c.txt", "sub/deeper/d.txt", ".hidden/e.txt", ".f.txt",
                              "content/log.txt", "content/catalog.txt"})
            ASSERT_TRUE(ZMTest::WriteFile(Root + QString::fromUtf8(f), QByteArray(f).contains("catalog") ? "a catalog" : "the log."));
        ASSERT_EQ(symlink((Root + QStringLiteral("sub")).toUtf8().constData(), (Root + QStringLiteral("link")).toUtf8().constData()), 0);
        // A name that is not UTF-8.
        const int fd = open(ZMPathToBytes(Root + QStringLiteral("caf")) + "\xE9.txt", O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    // QDir cannot name the raw file, so the sandbox's clean-up would leave it behind.
    void TearDown() override { unlink(ZMPathToBytes(Root + QStringLiteral("caf")) + "\xE9.txt"); }
    QStringList Paths(const QStringList &names) const
    {
        QStringList out;
        for (const QString &n : names)
            out << (n.startsWith(u'/') ? n : Root + n);
        out.sort();
        return out;
    }
    QString Root;
};

TEST_F(FindFileWalk, DepthHiddenLinksAndRawNames)
{
    const QString rawName = ZMPathFromBytes(ZMPathToBytes(Root) + "caf\xE9.txt");
    struct TCase
    {
        QString Location;
        QString Masks;
        bool ClearAttributes;
        QStringList Expected;
    };
    const TCase cases[] = {
        {Root, QStringLiteral("*.txt"), false,
         {QStringLiteral("a.txt"), QStringLiteral("sub/c.txt"), QStringLiteral("sub/deeper/d.txt"),
          QStringLiteral("content/log.txt"), QStringLiteral("content/catalog.txt"), rawName}},
        {QStringLiteral("1>") + Root, QStringLiteral("*.txt"), false, {QStringLiteral("a.txt"), rawName}},
        {QStringLiteral("<") + Root, QStringLiteral("*.md"), false, {QStringLiteral("b.md")}},
        {QStringLiteral("3-3>") + Root, QStringLiteral("*.txt"), false, {QStringLiteral("sub/deeper/d.txt")}},
        // Folders match once attributes are cleared; the link is a result, never entered.
        {QStringLiteral("2>") + Root, QStringLiteral("*"), true,
         {QStringLiteral("a.txt"), QStringLiteral("b.md"), QStringLiteral("sub"), QStringLiteral("sub/c.txt"),
          QStringLiteral("sub/deeper"), QStringLiteral(".hidden"), QStringLiteral(".hidden/e.txt"),
          QStringLiteral(".f.txt"), QStringLiteral("content"), QStringLiteral("content/log.txt"),
          QStringLiteral("content/catalog.txt"), QStringLiteral("link"), rawName}},
    };
    for (const int walkers : {1, 4})
        for (const TCase &c : cases) {
            TFindFileW engine;
            engine.Criteria.Files.Location = c.Location;
            engine.Criteria.Files.FileName = c.Masks;
            if (c.ClearAttributes)
                engine.Criteria.Attributes.Clear();
            const TRun run = Search(engine, walkers);
            EXPECT_EQ(run.Found, Paths(c.Expected))
                << c.Location.toStdString() << " " << c.Masks.toStdString() << ", walkers: " << walkers;
            EXPECT_EQ(run.Finished, 1);
        }
}

// Names of every length, many more than one block of names holds, some
// not ASCII: each match keeps its own name, on one walker and side by side,
// and the names of one search stay as they were while the next one runs.
TEST_F(FindFileWalk, ManyMatchesKeepTheirNamesWhileTheNextSearchRuns)
{
    QStringList expected;
    for (int i = 0; i < 1200; ++i) {
        expected << QStringLiteral("n%1%2%3.dat").arg(i).arg(QString(i % 240, u'x'), i % 7 ? QString() : QStringLiteral("\u00e9"));
        ASSERT_TRUE(ZMTest::WriteFile(Root + QStringLiteral("many/%1/").arg(i % 3) + expected.last(), ""));
    }
    expected.sort();
    const auto names = [&](TFindFileW &engine, const QString &mask, int walkers) {
        QStringList found;
        QMutex lock;
        engine.Criteria.Files.FileName = mask;
        engine.OnFileMatch = [&](const TFileDetails &d) {
            QMutexLocker locked(&lock);
            found << d.Name; // the name as the walk made it, not a copy
        };
        EXPECT_EQ(ExecuteToItsEnd(engine, walkers), 1);
        found.sort();
        return found;
    };
    for (const int walkers : {1, 4}) {
        TFindFileW engine;
        engine.Criteria.Files.Location = Root + QStringLiteral("many");
        const QStringList first = names(engine, QStringLiteral("*.dat"), walkers);
        EXPECT_EQ(first, expected) << "walkers: " << walkers;
        const QStringList second = names(engine, QStringLiteral("n1*.dat"), walkers);
        EXPECT_EQ(second, expected.filter(QRegularExpression(QStringLiteral("^n1")))) << "walkers: " << walkers;
        EXPECT_EQ(first, expected) << "walkers: " << walkers;
    }
}

TEST_F(FindFileWalk, ContentSearchSkipsWhatCannotBeRead)
{
    ASSERT_EQ(mkfifo((Root + QStringLiteral("content/pipe.txt")).toUtf8().constData(), 0600), 0);
    struct TCase
    {
        TContentSearchOptions Options;
        QStringList Expected;
    };
    const TCase cases[] = {
        {csoWholeWord, {QStringLiteral("content/log.txt")}},
        {0, {QStringLiteral("content/log.txt"), QStringLiteral("content/catalog.txt")}},
        // Without the word: the readable file only, never the pipe.
        {csoWholeWord | csoNegate, {QStringLiteral("content/catalog.txt")}},
    };
    for (const TCase &c : cases) {
        TFindFileW engine;
        engine.Criteria.Files.Location = Root + QStringLiteral("content");
        engine.Criteria.Content.SetPhrase(QStringLiteral("LOG"));
        engine.Criteria.Content.Options = c.Options;
        EXPECT_EQ(Search(engine).Found, Paths(c.Expected)) << int(c.Options);
    }
}

// A file read before its entry is reported under its own name, also one that
// is not UTF-8, and name filters still see that name.
TEST_F(FindFileWalk, ContentMatchesKeepTheirNames)
{
    const QByteArray rawPath = ZMPathToBytes(Root) + "content/l\xF6g.txt";
    const int fd = open(rawPath.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "a log", 5), 5);
    close(fd);
    const QString rawName = ZMPathFromBytes(rawPath);
    struct TCase
    {
        const char *What;
        QStringList Filters;
        QStringList Expected;
    };
    const TCase cases[] = {
        {"no filter", {}, {QStringLiteral("content/log.txt"), rawName}},
        {"a filter rejecting one name", {QStringLiteral("*/log.txt")}, {rawName}},
        {"a filter accepting one name", {QStringLiteral(">*/log.txt"), QStringLiteral("*")}, {QStringLiteral("content/log.txt")}},
    };
    for (const int walkers : {1, 4})
        for (const TCase &c : cases) {
            TFindFileW engine;
            engine.Criteria.Files.Location = Root + QStringLiteral("content");
            engine.Criteria.Files.Filters = c.Filters;
            engine.Criteria.Content.SetPhrase(QStringLiteral("log"));
            engine.Criteria.Content.Options = csoWholeWord;
            EXPECT_EQ(Search(engine, walkers).Found, Paths(c.Expected)) << c.What << ", walkers: " << walkers;
        }
    unlink(rawPath.constData());
}

TEST_F(FindFileWalk, IgnoredFoldersAndTargetLinks)
{
    for (const int walkers : {1, 4}) {
        TFindFileW engine;
        engine.Criteria.Files.Location = Root;
        engine.Criteria.Files.FileName = QStringLiteral("*.txt");
        engine.OnFolderChange = [&](const QString &folder, TFolderIgnore &ignore) {
            if (folder == Root + QStringLiteral("sub/"))
                ignore = TFolderIgnore::fiJustThis; // its subfolders still count
            if (folder == Root + QStringLiteral("content/"))
                ignore = TFolderIgnore::fiThisAndSubfolders;
        };
        EXPECT_EQ(Search(engine, walkers).Found,
                  Paths({QStringLiteral("a.txt"), QStringLiteral("sub/deeper/d.txt"),
                         ZMPathFromBytes(ZMPathToBytes(Root) + "caf\xE9.txt")}))
            << "walkers: " << walkers;
    }

    // A target folder that is a link is followed, unless links are ignored.
    TFindFileW viaLink;
    viaLink.Criteria.Files.Location = QStringLiteral("1>") + Root + QStringLiteral("link");
    EXPECT_EQ(Search(viaLink).Found, QStringList{Root + QStringLiteral("link/c.txt")});
    viaLink.IgnoreTargetLinks = true;
    EXPECT_TRUE(Search(viaLink).Found.isEmpty());
}

TEST_F(FindFileWalk, ThreadedSearchFinishesOnTheOwnersThreadAndAborts)
{
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(ZMTest::WriteFile(Root + QStringLiteral("many/%1/f.txt").arg(i), "x"));
    TFindFileW engine;
    engine.Threaded = true;
    engine.Criteria.Files.Location = Root;
    std::atomic<int> matches{0};
    Qt::HANDLE finishThread = nullptr;
    bool finished = false;
    engine.OnFileMatch = [&](const TFileDetails &) {
        if (++matches == 5)
            QThread::msleep(200); // room for the abort below
    };
    engine.OnSearchFinish = [&] {
        finishThread = QThread::currentThreadId();
        finished = true;
    };
    engine.Execute();
    EXPECT_TRUE(engine.Busy());
    engine.Execute(); // ignored while busy
    QElapsedTimer clock;
    clock.start();
    while (matches < 5 && clock.elapsed() < 5000)
        QThread::msleep(1);
    engine.Abort();
    while (!finished && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finishThread, QCoreApplication::instance()->thread()->currentThreadId());
    EXPECT_TRUE(engine.Aborted());
    EXPECT_FALSE(engine.Busy());
    EXPECT_LT(matches.load(), 300);

    // The next search starts afresh.
    finished = false;
    matches = 0;
    engine.Criteria.Files.Location = QStringLiteral("<") + Root;
    engine.Execute();
    while (!finished && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(engine.Aborted());
    EXPECT_EQ(matches.load(), 3); // a.txt, b.md and the raw name
}

// The walk as work of a job the caller runs (a pane's listing): it ends when
// that job is cancelled or Abort is called, and tells how it ended; nothing
// of the engine's own start and end is raised.
TEST_F(FindFileWalk, AWalkOnTheCallersJobStopsWithItOrWithAbort)
{
    const qsizetype all = [&] {
        TFindFileW whole;
        whole.Criteria.Files.Location = Root;
        return Search(whole).Found.size();
    }();
    ASSERT_GT(all, 1);
    TFindFileW engine;
    engine.Criteria.Files.Location = Root;
    std::atomic<int> matches{0};
    QSemaphore held, release;
    int raised = 0;
    engine.OnSearchBegin = engine.OnSearchFinish = [&] { ++raised; };
    engine.OnFileMatch = [&](const TFileDetails &) {
        if (++matches == 1) {
            held.release();
            release.acquire();
        }
    };
    const auto run = [&](const std::function<void(TZMJob &)> &stop) {
        matches = 0;
        TZMJob job;
        TZMJobResult result;
        QObject::connect(&job, &TZMJob::Finished, [&](const TZMJobResult &r) { result = r; });
        job.Start(engine.WalkWork());
        if (stop) {
            EXPECT_TRUE(held.tryAcquire(1, 10000));
            stop(job);
        }
        release.release();
        EXPECT_TRUE(job.Wait(20000));
        QCoreApplication::processEvents();
        held.tryAcquire(held.available());
        release.tryAcquire(release.available());
        return result.Code;
    };
    EXPECT_EQ(run(nullptr), TZMJobCode::Done);
    EXPECT_EQ(matches.load(), all);
    EXPECT_FALSE(engine.Aborted());
    // Stopped while it reports its first match: nothing after it is reported.
    EXPECT_EQ(run([](TZMJob &job) { job.Cancel(); }), TZMJobCode::Cancelled);
    EXPECT_EQ(matches.load(), 1);
    EXPECT_EQ(run([&](TZMJob &) { engine.Abort(); }), TZMJobCode::Cancelled);
    EXPECT_EQ(matches.load(), 1);
    EXPECT_TRUE(engine.Aborted());
    // An Abort before the job starts: it ends at once.
    TZMJob job;
    TZMJob::TWork work = engine.WalkWork();
    engine.Abort();
    matches = 0;
    job.Start(std::move(work));
    ASSERT_TRUE(job.Wait(20000));
    EXPECT_EQ(job.Result().Code, TZMJobCode::Cancelled);
    EXPECT_EQ(matches.load(), 0);
    EXPECT_EQ(raised, 0);
}

TEST_F(FindFileWalk, WalkersSideBySideReportEachFolderOnOneThreadAndStopOnAFailure)
{
    for (int i = 0; i < 40; ++i)
        for (const char *name : {"x.txt", "y.txt", "z.txt"})
            ASSERT_TRUE(ZMTest::WriteFile(Root + QStringLiteral("many/%1/%2/").arg(i % 4).arg(i) + QLatin1String(name), "x"));
    TFindFileW engine;
    engine.Threaded = true;
    engine.Walkers = 4;
    engine.Criteria.Files.Location = Root + QStringLiteral("many");
    QMutex lock;
    QMap<QString, QSet<int>> walkersOfFolder;
    QSet<int> walkersSeen;
    int matches = 0, foldersDone = 0, finished = 0;
    QStringList errors;
    // Room for the other threads to take folders meanwhile.
    engine.OnFolderChange = [&](const QString &, TFolderIgnore &) { QThread::msleep(2); };
    engine.OnFolderDone = [&] {
        QMutexLocker locked(&lock);
        ++foldersDone;
    };
    engine.OnFileMatch = [&](const TFileDetails &d) {
        QMutexLocker locked(&lock);
        ++matches;
        walkersOfFolder[d.Location] << TFindFileW::CurrentWalker();
        walkersSeen << TFindFileW::CurrentWalker();
        EXPECT_EQ(TFindFileW::CurrentLevel(), 3) << d.Location.toStdString();
    };
    engine.OnSearchError = [&](const QString &text) { errors << text; };
    engine.OnSearchFinish = [&] { ++finished; };
    engine.Execute();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, 20000));
    EXPECT_EQ(matches, 120);
    EXPECT_EQ(walkersOfFolder.size(), 40);
    for (auto it = walkersOfFolder.cbegin(); it != walkersOfFolder.cend(); ++it)
        EXPECT_EQ(it->size(), 1) << it.key().toStdString() << ": one folder, one thread";
    EXPECT_GT(walkersSeen.size(), 1) << "the folders were shared out";
    EXPECT_EQ(foldersDone, 1 + 4 + 40);
    EXPECT_TRUE(errors.isEmpty());

    // A failure on any thread ends the whole walk, reported on the owner's thread.
    engine.OnFileMatch = [&](const TFileDetails &d) {
        if (d.Location.endsWith(QLatin1String("/7/")))
            throw std::runtime_error("no room for 7");
    };
    engine.Execute();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 2; }, 20000));
    EXPECT_EQ(errors, QStringList{QStringLiteral("no room for 7")});
    EXPECT_FALSE(engine.Busy());
}

// A content match is reported with the entry's find data as a look at the
// entry gives them: a read-only file, one with two links, one with set
// times, on one walker and side by side.
TEST_F(FindFileWalk, ContentMatchesCarryTheirEntrysFindData)
{
    const QString folder = Root + QStringLiteral("content/");
    ASSERT_TRUE(ZMTest::WriteFile(folder + QStringLiteral("kept.txt"), "a log kept"));
    ASSERT_EQ(chmod(ZMPathToBytes(folder + QStringLiteral("kept.txt")).constData(), 0444), 0);
    ASSERT_EQ(link(ZMPathToBytes(folder + QStringLiteral("kept.txt")).constData(),
                   ZMPathToBytes(folder + QStringLiteral("twin.txt")).constData()),
              0);
    const struct timespec times[2] = {{1000000000, 5}, {1200000000, 700}};
    ASSERT_EQ(utimensat(AT_FDCWD, ZMPathToBytes(folder + QStringLiteral("log.txt")).constData(), times, 0), 0);
    for (const int walkers : {1, 4}) {
        SCOPED_TRACE(walkers);
        TFindFileWZM engine;
        engine.Criteria.Files.Location = folder;
        engine.Criteria.Content.SetPhrase(QStringLiteral("log"));
        QMutex lock;
        QMap<QString, FindData> found;
        engine.OnMatchBatch = [&](TFoundBatch &batch) {
            QMutexLocker locked(&lock);
            for (const TFoundEntry &e : batch.Entries)
                found[batch.Folder + e.Data.cFileName] = e.Data;
        };
        ASSERT_EQ(ExecuteToItsEnd(engine, walkers), 1);
        EXPECT_EQ(QStringList(found.keys()), Paths({QStringLiteral("content/catalog.txt"), QStringLiteral("content/kept.txt"),
                                                    QStringLiteral("content/log.txt"), QStringLiteral("content/twin.txt")}))
            << QStringList(found.keys()).join(u' ').toStdString();
        for (auto it = found.cbegin(); it != found.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            FindData entry;
            ASSERT_TRUE(GetFindData(it.key(), entry));
            const FindData &d = it.value();
            EXPECT_EQ(d.dwFileAttributes, entry.dwFileAttributes);
            EXPECT_EQ(d.ftCreationTime, entry.ftCreationTime);
            EXPECT_EQ(d.ftLastWriteTime, entry.ftLastWriteTime);
            EXPECT_EQ(d.nFileSize, entry.nFileSize);
            EXPECT_EQ(d.nNumberOfLinks, entry.nNumberOfLinks);
            EXPECT_EQ(d.dwUnixMode, entry.dwUnixMode);
        }
        EXPECT_EQ(found.value(folder + QStringLiteral("twin.txt")).nNumberOfLinks, 2U);
        EXPECT_EQ(found.value(folder + QStringLiteral("log.txt")).ftLastWriteTime, UnixTimeToFileTime(1200000000, 700));
    }
}

TEST_F(FindFileWalk, BatchesCarryTheirFolderAndReadOnlyWhatTheCriteriaNeed)
{
    struct TFound
    {
        bool Read;
        quint64 Size;
        quint32 Attributes;
        quint32 Type;
    };
    struct TCase
    {
        const char *What;
        bool ReportUnread;
        std::function<void(TSearchCriteria &)> Narrow;
        bool FilesRead; // plain files; the link is always read
    };
    const TCase cases[] = {
        {"unread not taken", false, [](TSearchCriteria &) {}, true},
        {"names alone", true, [](TSearchCriteria &) {}, false},
        {"a size bound", true, [](TSearchCriteria &c) { c.Size.Min = 1; }, true},
        {"a date bound", true, [](TSearchCriteria &c) { c.TimeStamp.ModifiedAfter.Date = QDate(1990, 1, 1); }, true},
        {"the read-only attribute", true,
         [](TSearchCriteria &c) { c.Attributes.SetStatus(FILE_ATTRIBUTE_READONLY, TFileAttributeStatus::fsUnset); }, true},
        {"content", true, [](TSearchCriteria &c) { c.Content.SetPhrase(QStringLiteral("log")); }, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        TFindFileWZM engine;
        engine.Criteria.Files.Location = Root;
        engine.Criteria.Files.FileName = QStringLiteral("log.txt;link;sub");
        engine.Criteria.Attributes.SetStatus(FILE_ATTRIBUTE_DIRECTORY, TFileAttributeStatus::fsIgnore);
        c.Narrow(engine.Criteria);
        engine.ReportUnreadMatches = c.ReportUnread;
        QMap<QString, TFound> found;
        engine.OnMatchBatch = [&](TFoundBatch &batch) {
            EXPECT_FALSE(batch.Entries.empty());
            EXPECT_EQ(batch.FolderID, AbsoluteListOfPath(batch.Folder, false));
            for (const TFoundEntry &e : batch.Entries)
                found[batch.Folder + e.Data.cFileName] = {e.Read, e.Data.nFileSize, e.Data.dwFileAttributes,
                                                          e.Data.dwUnixMode & 0170000};
        };
        engine.Execute();
        if (!c.FilesRead) {
            EXPECT_TRUE(found.contains(Root + QStringLiteral("link")));
            EXPECT_TRUE(found.contains(Root + QStringLiteral("sub")));
        }
        ASSERT_TRUE(found.contains(Root + QStringLiteral("content/log.txt"))) << found.keys().join(u' ').toStdString();
        const TFound log = found[Root + QStringLiteral("content/log.txt")];
        EXPECT_EQ(log.Read, c.FilesRead);
        EXPECT_EQ(log.Size, c.FilesRead ? quint64(8) : quint64(0)) << "an unread entry's size is not made up";
        EXPECT_EQ(log.Attributes & FILE_ATTRIBUTE_DIRECTORY, 0U);
        EXPECT_EQ(log.Type, 0100000U) << "the kind is known unread too";
        if (found.contains(Root + QStringLiteral("link"))) {
            const TFound link = found[Root + QStringLiteral("link")];
            EXPECT_TRUE(link.Read) << "a link's target decides its folder attribute";
            EXPECT_NE(link.Attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0U);
        }
        if (found.contains(Root + QStringLiteral("sub"))) {
            const TFound sub = found[Root + QStringLiteral("sub")];
            EXPECT_NE(sub.Attributes & FILE_ATTRIBUTE_DIRECTORY, 0U);
            EXPECT_EQ(sub.Type, 0040000U);
        }
    }
}

} // namespace

// Each folder's list is made from its parent's as the walk goes down; it must
// be the very list its path gives, also where an item of a trash begins.
TEST_F(FindFileWalk, EveryBatchCarriesTheListOfItsFoldersPathOnEveryWalk)
{
    const QString trashFiles = HomeTrashDir() + QStringLiteral("files/");
    for (const QString &f : {Root + QStringLiteral("sub/deeper/deepest/e.txt"), trashFiles + QStringLiteral("gone/inner/f.txt")})
        ASSERT_TRUE(ZMTest::WriteFile(f, "x"));
    // A target named with "." and ".." parts is walked by its clean path.
    for (const QString &target : {Root, HomeTrashDir(), Root + QStringLiteral("sub/.././")})
        for (const int walkers : {1, 3}) {
            SCOPED_TRACE(target.toStdString() + " walkers " + std::to_string(walkers));
            TFindFileWZM engine;
            engine.Criteria.Files.Location = target;
            engine.Criteria.Files.FileName = QStringLiteral("*");
            QMutex lock;
            QMap<QString, ItemIdList> lists;
            engine.OnMatchBatch = [&](TFoundBatch &batch) {
                QMutexLocker locked(&lock);
                lists[batch.Folder] = batch.FolderID;
            };
            ASSERT_EQ(ExecuteToItsEnd(engine, walkers), 1);
            const QString deepest = target == HomeTrashDir() ? trashFiles + QStringLiteral("gone/inner/")
                                                             : Root + QStringLiteral("sub/deeper/deepest/");
            ASSERT_TRUE(lists.contains(deepest)) << QStringList(lists.keys()).join(u' ').toStdString();
            for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
                EXPECT_FALSE(it.value().IsNone()) << it.key().toStdString();
                EXPECT_EQ(it.value(), AbsoluteListOfPath(it.key(), false)) << it.key().toStdString();
            }
        }
}
