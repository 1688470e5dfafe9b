// The contract of non-folder sources, driven through an in-memory back-end
// the way a pane's archive model drives a real one.
#include "frmLV/clsCommonFrmLVModel.h"
#include "lang/uLang.h"
#include "nonwinfs/clsArcBaseNonWinFS.h"
#include "nonwinfs/clsArcSevenZipNonWinFS.h"
#include "nonwinfs/uArchiveReader.h"
#include "nonwinfs/clsBaseNonWinFS.h"
#include "zmMemoryNonWinFS.h"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

using ZMMemoryNonWinFS::TMemoryNonWinFS;

// What the archive pane does to list a handler's folder: the entries into the
// shared model's list, through its filter.
void ListHandlerFolder(TCommonFrmLVModel &model, TBaseNonWinFS &handler, const QString &folder)
{
    model.ClearItems();
    handler.SetPath(folder);
    for (int i = 0; i < handler.ItemCount(); ++i) {
        PFSItem listed = HandlerEntryForListing(*handler.GetPArcZMItem(i), handler.GetItemText(handler.GetPArcZMItem(i), 0));
        if (model.ItemPassesFilter(listed->FileData, model.FilterAttrs))
            model.Items().append(listed);
        else
            delete listed;
    }
}

TEST(NonWinFSContract, CapabilityMapping)
{
    using namespace TNonWinFSCapBits;
    struct TCase
    {
        TNonWinFSCaps Member;
        int Caps;
        bool Expected;
    };
    const TCase cases[] = {
        {nwcCanGet, 0, true},
        {nwcCanPut, NewArchives, true},          {nwcCanPut, Modify, true},
        {nwcCanPut, Delete | MultipleFiles, false},
        {nwcCanPutMultiple, MultipleFiles, true}, {nwcCanPutMultiple, Modify, false},
        {nwcCanModify, Modify, true},             {nwcCanModify, NewArchives, false},
        {nwcPriorToSystem, 0, true},              {nwcPriorToSystem, HideFromSystem, false},
        {nwcCanCreate, NewArchives, true},        {nwcCanCreate, Modify, false},
        {nwcHasOptions, Options, true},           {nwcHasOptions, 0, false},
        {nwcCanDetect, DetectByContent, true},    {nwcCanDetect, SearchText, false},
        {nwcCanSearchContent, SearchText, true},  {nwcCanEncrypt, Encryption, true},
        {nwcCanEncrypt, 0x3FF & ~Encryption, false},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(TBaseNonWinFS::CompareCapsToNonFSCaps(c.Caps, c.Member), c.Expected)
            << int(c.Member) << " caps " << c.Caps;
}

TEST(NonWinFSContract, PathDelimiters)
{
    TMemoryNonWinFS handler(0);
    EXPECT_EQ(handler.AddEndPathDelim(QString()), QStringLiteral("/"));
    EXPECT_EQ(handler.AddEndPathDelim(QStringLiteral("a/")), QStringLiteral("a/"));
    EXPECT_EQ(handler.RemoveEndPathDelim(QStringLiteral("a/b")), QStringLiteral("a/b"));
    EXPECT_EQ(handler.RemoveEndPathDelim(QStringLiteral("a/b/")), QStringLiteral("a/b"));
    // Blanks belong to names: a folder may begin or end with one.
    EXPECT_EQ(handler.AddEndPathDelim(QStringLiteral(" a/b ")), QStringLiteral(" a/b /"));
    EXPECT_EQ(handler.RemoveEndPathDelim(QStringLiteral(" a/b /")), QStringLiteral(" a/b "));
    EXPECT_EQ(handler.AddRootDelimiter(QStringLiteral(" x")), QStringLiteral("/ x"));
    EXPECT_EQ(handler.AddRootDelimiter(QString()), QStringLiteral("/"));
    EXPECT_EQ(handler.AddRootDelimiter(QStringLiteral("x")), QStringLiteral("/x"));
    EXPECT_EQ(handler.AddRootDelimiter(QStringLiteral("/x")), QStringLiteral("/x"));
}

TEST(NonWinFSContract, PaneListsHandlerEntries)
{
    TMemoryNonWinFS handler(TNonWinFSCapBits::Modify);
    handler.AddEntry(QStringLiteral("docs"), true);
    handler.AddEntry(QStringLiteral("docs/big.iso"), false, 6'000'000'000);
    handler.AddEntry(QStringLiteral("docs/readme.txt"), false, 12);
    handler.AddEntry(QStringLiteral("top.txt"), false, 1);
    EXPECT_THROW(handler.OpenNonWinFS(QString()), EZMNonWinFSError);
    handler.OpenNonWinFS(QStringLiteral("/tmp/a.7z"));

    TCommonFrmLVModel model;
    model.FilterAttrs.bFilterOnFN = true;
    model.FilterAttrs.CurFilterFN = QStringLiteral("*.txt");
    ListHandlerFolder(model, handler, QStringLiteral("/docs/missing/deeper"));  // falls back to the nearest existing folder
    EXPECT_EQ(handler.Path(), QStringLiteral("docs/"));
    ASSERT_EQ(model.Count(), 1);                          // plain entries are filtered by name too
    EXPECT_EQ(model.Item(0)->DisplayName, QStringLiteral("readme.txt"));

    model.FilterAttrs.bFilterOnFN = false;
    ListHandlerFolder(model, handler, QStringLiteral("docs"));
    ASSERT_EQ(model.Count(), 2);
    PArcZMItem big = handler.GetPArcZMItem(0);
    EXPECT_EQ(big->FileData.nFileSize, quint64(6'000'000'000)); // 64-bit sizes survive listing
    ListHandlerFolder(model, handler, QString());                                  // the model frees nothing of the handler's
    EXPECT_EQ(handler.Path(), QString());
    EXPECT_EQ(model.Count(), 2);
    EXPECT_EQ(big->DisplayName, QStringLiteral("big.iso"));
    EXPECT_TRUE(handler.FolderIsSubfolderOfThisPath(QStringLiteral("docs/")));
    EXPECT_TRUE(handler.FileExistsInArc(QStringLiteral("DOCS/README.TXT")));
}

// The shared archive layer over a fixed list of entries, as a back-end's
// open leaves it.
class TListedArchive : public TArcBaseNonWinFS
{
public:
    TListedArchive() : TArcBaseNonWinFS(nwtARCZMX) {}
    void Add(const char *path, bool folder, qint64 packed, qint64 unpacked, qint64 crc, quint64 time,
             const char *method)
    {
        auto item = std::make_unique<TFSItem>();
        item->SetFullPath(QLatin1String(path));
        item->DisplayName = LastElement(QLatin1String(path));
        item->IsFolder = folder;
        item->FileData.dwFileAttributes = folder ? FILE_ATTRIBUTE_DIRECTORY : 0x20;
        item->ExtraToWrite().PackSize = packed;
        item->ExtraToWrite().UnpSize = unpacked;
        item->ExtraToWrite().FileCRC = crc;
        item->ExtraToWrite().FileTime = time;
        item->ExtraToWrite().Method = QLatin1String(method);
        AppendItem(std::move(item));
    }
    void ThreadExtract(TTrdNonFS *, const QStringList *, const QString &, const QString &, const QString &) override {}
    QStringList Shown()
    {
        QStringList names;
        for (int i = 0; i < ItemCount(); ++i)
            names << GetPArcZMItem(i)->DisplayName;
        return names;
    }
};

// The handler's own sort: by each column's key, folders first whatever the
// direction except by date, equal keys by name.
TEST(NonWinFSContract, HandlerSortsByEachColumnsKey)
{
    TListedArchive archive;
    //           path       folder packed unpacked crc              time method
    archive.Add("b.zip",    false, 30,    300,     7,               20, "LZMA");
    archive.Add("a.txt",    false, 10,    900,     0x1'0000'0002LL, 30, "Deflate");
    archive.Add("c.txt",    false, 20,    100,     1,               10, "BZip2");
    archive.Add("dir",      true,  0,     0,       0,               25, "");
    archive.OpenNonWinFS(QStringLiteral("/tmp/x.7z"));
    archive.SetPath(QString());
    const struct
    {
        int Column;
        bool Ascending;
        QStringList Order;
    } cases[] = {
        {0, true, {"dir", "a.txt", "b.zip", "c.txt"}},
        {0, false, {"dir", "c.txt", "b.zip", "a.txt"}},
        {1, true, {"dir", "a.txt", "c.txt", "b.zip"}},  // by extension, then name
        {2, true, {"dir", "a.txt", "c.txt", "b.zip"}},  // packed size
        {3, true, {"dir", "c.txt", "b.zip", "a.txt"}},  // unpacked size
        {4, true, {"dir", "c.txt", "a.txt", "b.zip"}},  // CRC by its low 32 bits: 1, 2, 7
        {5, true, {"c.txt", "b.zip", "dir", "a.txt"}},  // date alone: the folder among the files
        {5, false, {"a.txt", "dir", "b.zip", "c.txt"}},
        {6, true, {"dir", "c.txt", "a.txt", "b.zip"}},  // method
    };
    for (const auto &c : cases) {
        archive.SortList(c.Column, c.Ascending);
        EXPECT_EQ(archive.Shown(), c.Order) << "column " << c.Column << (c.Ascending ? " up" : " down");
    }
    archive.SortList(0, true);
    EXPECT_EQ(archive.GetItemText(archive.GetPArcZMItem(1), 4), QStringLiteral("4294967298")); // the CRC in decimal, whole
    EXPECT_EQ(archive.GetItemText(archive.GetPArcZMItem(1), 7), QStringLiteral("A"));
}

// The date of an entry (the properties of an entry show it) gives its
// seconds; the folders offered below a path that does not exist at all are
// none, rather than the root's.
TEST(NonWinFSContract, EntryDateHasSecondsAndAMissingFolderHasNoSubFolders)
{
    // A locale whose short date and time leave the seconds out.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct TRestore
    {
        QLocale Locale;
        ~TRestore() { QLocale::setDefault(Locale); }
    } restore{previous};
    TListedArchive archive;
    const QDateTime when(QDate(2024, 3, 4), QTime(5, 6, 8));
    archive.Add("dir/a.txt", false, 1, 2, 0, TArcBaseNonWinFS::FileTimeOfUnixMs(when.toMSecsSinceEpoch()), "");
    archive.OpenNonWinFS(QStringLiteral("/tmp/x.7z"));
    archive.SetPath(QStringLiteral("dir"));
    ASSERT_EQ(archive.Shown(), QStringList{"a.txt"});
    const QString date = archive.GetItemText(archive.GetPArcZMItem(0), 5);
    EXPECT_TRUE(date.startsWith(QLocale().toString(when.date(), QLocale::ShortFormat))) << qPrintable(date);
    EXPECT_TRUE(date.contains(QLatin1String("5:06:08"))) << qPrintable(date) << ": the seconds";

    const struct
    {
        const char *Root;
        bool Listed;
        QStringList Paths;
    } cases[] = {{"", true, {"dir"}}, {"dir", true, {"dir/a.txt"}}, {"dir/gone", true, {"dir/a.txt"}},
                 {"gone/deeper", false, {}}};
    for (const auto &c : cases) {
        QStringList paths{"stale"};
        EXPECT_EQ(archive.EnumerateSubFolders(QLatin1String(c.Root), false, true, true, paths), c.Listed) << c.Root;
        if (c.Listed)
            EXPECT_EQ(paths, c.Paths) << c.Root;
    }
}

// An archive's header may state any time from 1601 on (a damaged one, times
// thousands of years ahead): what cannot be given to the file in nanoseconds
// keeps to the nearer end of their range rather than wrapping round.
TEST(NonWinFSContract, FileTimesOutsideTheNanosecondRangeKeepToItsEnds)
{
    constexpr qint64 NsPerMs = 1000000;
    const auto nsOf = [](int year) {
        return QDateTime(QDate(year, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() * NsPerMs;
    };
    constexpr qint64 Lowest = std::numeric_limits<qint64>::min();
    constexpr qint64 Highest = std::numeric_limits<qint64>::max();
    const qint64 ms2024 = QDateTime(QDate(2024, 3, 4), QTime(5, 6, 8, 9), Qt::UTC).toMSecsSinceEpoch();
    const struct
    {
        quint64 FileTime;
        qint64 AtLeast, AtMost;
    } cases[] = {
        {0, Lowest, nsOf(1678)}, // 1601
        {TArcBaseNonWinFS::FileTimeOfUnixMs(0), 0, 0},
        {TArcBaseNonWinFS::FileTimeOfUnixMs(ms2024) + 3, ms2024 * NsPerMs + 300, ms2024 * NsPerMs + 300},
        {0x7FFFFFFFFFFFFFFFULL, nsOf(2262), Highest},
        {0x8000000000000000ULL, nsOf(2262), Highest},
        {0xDD8B2813514FDC6CULL, nsOf(2262), Highest}, // a zip's NTFS time field, damaged
        {0xFFFFFFFFFFFFFFFFULL, nsOf(2262), Highest},
    };
    for (const auto &c : cases) {
        const qint64 ns = TArcBaseNonWinFS::UnixNsOfFileTime(c.FileTime);
        EXPECT_GE(ns, c.AtLeast) << std::hex << c.FileTime;
        EXPECT_LE(ns, c.AtMost) << std::hex << c.FileTime;
    }
}

// What an entry's result from the archive library says in the log.
TEST(NonWinFSContract, EntryResultsAreNamed)
{
    const struct
    {
        int Result;
        const char *Key; // empty: no text
    } cases[] = {
        {arOK, ""},
        {arUnsupportedMethod, "ZMArcErrUnsuppMethod"},
        {arDataError, "ZMArcErrBadData"},
        {arCRCError, "ZMArcErrBadArchive"},
        {arUnavailable, "ZMArcErrBadArchive"},
        {arUnexpectedEnd, "ZMArcErrBadData"},
        {arDataAfterEnd, "ZMArcErrBadData"},
        {arIsNotArc, "ZMArcErrBadArchive"},
        {arHeadersError, "ZMArcErrBadData"},
        {arWrongPassword, "ZMArcErrWrongPassword"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ArchiveResultText(c.Result), *c.Key ? ZMText(c.Key) : QString()) << "result " << c.Result;
}

} // namespace
