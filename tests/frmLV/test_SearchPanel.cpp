// The search pane's list and panel: results listed once, criteria as the
// controls say, saved searches read back as written.
#include "frmLV/frmSearchFS.h"
#include "frmLV/frmSearchPanel.h"
#include "frmLV/clsIShellFolderList.h"

#include "UtilsUI/uRollPanel.h"
#include "platform/FindData.h"
#include "platform/TZMIniFile.h"
#include "platform/uPathBytes.h"
#include "platform/uXdgDirs.h"
#include "Utils/uSettingsFiles.h"
#include "Utils/uSettingsLists.h"
#include "zmFakeModel.h"
#include "zmOperationServiceScope.h"
#include "zmTestEnv.h"
#include "zmXvfb.h"

#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QApplication>
#include <QStandardPaths>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSpinBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>

#include <algorithm>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

inline void PrintTo(const QString &text, std::ostream *out) { *out << text.toStdString(); }

namespace {

constexpr int ArchiveBox = 0, HiddenBox = 2, SystemBox = 3, DirectoryBox = 4;

// The search results a model shows, as a pane shows them.
TFrmSearchFS &SearchOf(TCommonFrmLVModel &model) { return *static_cast<TFrmSearchFS *>(model.Location()); }

// A search whose walk is held as it reaches a folder ending in one of
// holdAt: Reached is released, then Release is awaited.
struct THeldSearch
{
    TCommonFrmLVModel Model{std::make_unique<TFrmSearchFS>()};
    TFrmSearchFS &Search = SearchOf(Model);
    int Finished = 0;
    QSemaphore Reached, Release;
    THeldSearch(const QString &root, const QStringList &holdAt)
    {
        Model.InitFS(nullptr, nullptr);
        Search.OnSearchFinish = [this] { ++Finished; };
        Search.OnFolderChange = [this, holdAt](const QString &folder, TFolderIgnore &) {
            if (std::any_of(holdAt.cbegin(), holdAt.cend(), [&](const QString &end) { return folder.endsWith(end); })) {
                Reached.release();
                Release.acquire();
            }
        };
        Search.FindFileObject()->Criteria.Files.Location = root;
    }
};

TEST(SearchModel, OverlappingFoldersListEachFileOnceAndTheListIsSortedAtTheEnd)
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("model"));
    for (const char *f : {"b.txt", "a.txt", "sub/c.txt"})
        ASSERT_TRUE(ZMTest::WriteFile(root + QString::fromLatin1(f), "x"));
    TCommonFrmLVModel model(std::make_unique<TFrmSearchFS>());
    TFrmSearchFS &search = SearchOf(model);
    model.InitFS(nullptr, nullptr);
    int finished = 0;
    search.OnSearchFinish = [&] { ++finished; };
    search.FindFileObject()->Criteria.Files.Location = root + u';' + root + QStringLiteral("sub");
    search.SearchStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, 10000));
    QStringList paths;
    for (int i = 0; i < model.Count(); ++i)
        paths << model.GetFSItem(i)->FullPath();
    EXPECT_EQ(paths, QStringList({root + "a.txt", root + "b.txt", root + "sub/c.txt"}));
    EXPECT_EQ(model.ListviewGetText(2, 2, 0), root + "sub/c.txt");
    EXPECT_EQ(model.ListviewGetText(2, 0, 0), "c.txt");

    // A search that finds nothing still ends.
    search.FindFileObject()->Criteria.Files.FileName = QStringLiteral("*.none");
    search.SearchStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 2; }, 10000));
    EXPECT_EQ(model.Count(), 0);
    model.CloseFS();
}

TEST(SearchModel, MatchesShowWhileTheWalkGoesOnAndAStoppedSearchEnds)
{
    // The walk is held as it reaches "slow/": what it found before shows meanwhile.
    const QString root = ZMTest::NewTempFolder(QStringLiteral("held"));
    ASSERT_TRUE(ZMTest::WriteFile(root + "hit.txt", "x"));
    ASSERT_TRUE(ZMTest::WriteFile(root + "slow/later.txt", "x"));
    THeldSearch held(root, {"/slow/"});
    TCommonFrmLVModel &model = held.Model;
    TFrmSearchFS &search = held.Search;
    const int &finished = held.Finished;
    QSemaphore &reached = held.Reached, &release = held.Release;
    search.SearchStart();
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.Count() == 1; }, 10000)) << "held back until the walk ends";
    EXPECT_TRUE(reached.tryAcquire(1, 5000));
    EXPECT_EQ(finished, 0);
    release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, 10000));
    EXPECT_EQ(model.Count(), 2);

    // Stopped while held: it ends with what it found before.
    search.SearchStart();
    ASSERT_TRUE(reached.tryAcquire(1, 10000));
    search.SearchAbort();
    release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 2; }, 10000));
    EXPECT_EQ(model.Count(), 1) << "what was found before the stop, and nothing after it";
    model.CloseFS();
}

// A search by name alone shows the same rows, totals and order by size as a
// search whose criteria need every entry (a size bound).
TEST(SearchModel, RowsFoundByNameAloneShowAndSortByWhatTheirEntriesHold)
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("unread"));
    ASSERT_TRUE(ZMTest::WriteFile(root + "big.txt", QByteArray(3000, 'x')));
    ASSERT_TRUE(ZMTest::WriteFile(root + "small.txt", "x"));
    ASSERT_TRUE(ZMTest::WriteFile(root + "sub/mid.txt", QByteArray(200, 'x')));
    const auto searchFor = [&](bool readEveryEntry, QStringList *rows) {
        TCommonFrmLVModel model(std::make_unique<TFrmSearchFS>());
        TFrmSearchFS &search = SearchOf(model);
        model.InitFS(nullptr, nullptr);
        int finished = 0, entriesRead = 0;
        search.OnSearchFinish = [&] { ++finished; };
        search.OnEntriesRead = [&] { ++entriesRead; };
        search.FindFileObject()->Criteria.Files.Location = root;
        search.FindFileObject()->Criteria.Files.FileName = QStringLiteral("*.txt");
        if (readEveryEntry)
            search.FindFileObject()->Criteria.Size.Min = 1; // a bound only the entry can answer
        search.SearchStart();
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, 10000));
        ASSERT_EQ(model.Count(), 3);
        // The pane shows its totals once they are whole: also when every
        // entry was read by the walk and none is left to read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return entriesRead == 1; }, 10000)) << "read every entry: " << readEveryEntry;
        EXPECT_EQ(model.TotFileSize, 3201) << "the total counts every match, shown or not";
        for (int i = 0; i < model.Count(); ++i) {
            QStringList cells;
            for (int column : {0, 2, 3, 4, 5, 8})
                cells << model.ListviewGetText(i, column, 0);
            *rows << cells.join(u'|');
        }
        model.SortList(3);
        QStringList bySize;
        for (int i = 0; i < model.Count(); ++i)
            bySize << model.GetFSItem(i)->DisplayName;
        EXPECT_EQ(bySize, QStringList({"small.txt", "mid.txt", "big.txt"}));
        model.CloseFS();
    };
    QStringList read, byName;
    searchFor(true, &read);
    searchFor(false, &byName);
    EXPECT_EQ(byName, read);

    // A pane filter on dates judges every match by its entry.
    TCommonFrmLVModel model(std::make_unique<TFrmSearchFS>());
    TFrmSearchFS &search = SearchOf(model);
    model.InitFS(nullptr, nullptr);
    int finished = 0;
    search.OnSearchFinish = [&] { ++finished; };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    model.FilterAttrs.bFilterOnModDate = true;
    model.FilterAttrs.CurFilterModDateFrom = DateTimeToFileTime(now.addDays(-1));
    model.FilterAttrs.CurFilterModDateTo = DateTimeToFileTime(now.addDays(1));
    search.FindFileObject()->Criteria.Files.Location = root;
    search.FindFileObject()->Criteria.Files.FileName = QStringLiteral("*.txt");
    search.SearchStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, 10000));
    EXPECT_EQ(model.Count(), 3) << "files made today pass a filter on today";
    model.CloseFS();
}

// While matches arrive the list takes them at most every so often; the
// end of the search is taken at once, also while a take waits its turn.
TEST(SearchModel, TheEndIsTakenAtOnceWhileATakeWaitsItsTurn)
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("takes"));
    ASSERT_TRUE(ZMTest::WriteFile(root + "hit.txt", "x"));
    for (const char *f : {"slow/a.txt", "slow/b/c.txt", "slow/d/e.txt"})
        ASSERT_TRUE(ZMTest::WriteFile(root + QString::fromLatin1(f), "x"));
    const auto restore = qScopeGuard([interval = TCommonFrmLVModel::ListingTakeIntervalMs] {
        TCommonFrmLVModel::ListingTakeIntervalMs = interval;
    });
    TCommonFrmLVModel::ListingTakeIntervalMs = 3600 * 1000;
    // The walk is held as it reaches "slow/", then "slow/b/": a folder's
    // matches are handed over (and the list told) before its subfolders.
    THeldSearch held(root, {"/slow/", "/slow/b/"});
    TCommonFrmLVModel &model = held.Model;
    TFrmSearchFS &search = held.Search;
    const int &finished = held.Finished;
    QSemaphore &reached = held.Reached, &release = held.Release;
    search.FindFileObject()->Criteria.Files.FileName = QStringLiteral("*.txt");
    search.SearchStart();
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.Count() == 1; }, 10000)) << "the first match is taken at once";
    ASSERT_TRUE(reached.tryAcquire(1, 10000));
    QCoreApplication::processEvents(); // what the first folder told the list
    release.release();
    ASSERT_TRUE(reached.tryAcquire(1, 10000));
    QCoreApplication::processEvents(); // "slow/" told it of a.txt
    EXPECT_EQ(model.Count(), 1) << "a.txt waits for the next take";
    release.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, 10000));
    EXPECT_EQ(model.Count(), 4) << "every match, with the end of the search";
    model.CloseFS();
}

// Many matches waiting are taken at once, also while a take waits its turn:
// a fast search is taken in pieces while it runs, not all at its end.
TEST(SearchModel, ManyWaitingMatchesAreTakenBeforeTheirTurn)
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("many"));
    ASSERT_TRUE(ZMTest::WriteFile(root + "hit.txt", "x"));
    for (const char *f : {"slow/a1.txt", "slow/a2.txt", "slow/a3.txt", "slow/b/c.txt"})
        ASSERT_TRUE(ZMTest::WriteFile(root + QString::fromLatin1(f), "x"));
    const auto restore = qScopeGuard([interval = TCommonFrmLVModel::ListingTakeIntervalMs,
                                      rows = TCommonFrmLVModel::ListingTakeRows] {
        TCommonFrmLVModel::ListingTakeIntervalMs = interval;
        TCommonFrmLVModel::ListingTakeRows = rows;
    });
    TCommonFrmLVModel::ListingTakeIntervalMs = 3600 * 1000;
    TCommonFrmLVModel::ListingTakeRows = 3;
    THeldSearch held(root, {"/slow/", "/slow/b/"});
    TCommonFrmLVModel &model = held.Model;
    held.Search.FindFileObject()->Criteria.Files.FileName = QStringLiteral("*.txt");
    held.Search.SearchStart();
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.Count() == 1; }, 10000)) << "the first match is taken at once";
    ASSERT_TRUE(held.Reached.tryAcquire(1, 10000));
    held.Release.release();
    ASSERT_TRUE(held.Reached.tryAcquire(1, 10000)); // "slow/" has handed its three matches over
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.Count() == 4; }, 10000))
        << "three matches waiting are taken though the next take is an hour away";
    EXPECT_TRUE(model.IsListingInProgress());
    held.Release.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return held.Finished == 1; }, 10000));
    EXPECT_EQ(model.Count(), 5);
    model.CloseFS();
}

// The entries not read are read from the names the list holds, taken a
// slice of rows at a time: a list that changes between two slices is
// taken again, so that no row of it is left unread.
TEST(SearchModel, EntriesAreReadFromNamesTakenInSlicesOfAListThatChanges)
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("slices"));
    auto parent = std::make_shared<const TFSItemParent>(TFSItemParent{nullptr, ItemIdList(), root});
    std::vector<std::unique_ptr<TFSItem>> owned;
    QList<PFSItem> list;
    for (int i = 0; i < 7; ++i) {
        const QString name = QStringLiteral("f%1.txt").arg(i);
        ASSERT_TRUE(ZMTest::WriteFile(root + name, QByteArray(i + 1, 'x')));
        owned.push_back(std::make_unique<TFSItem>());
        owned.back()->Parent = parent;
        owned.back()->FileData.cFileName = name;
        owned.back()->EntryUnread = true;
        list << owned.back().get();
    }
    struct TCase
    {
        const char *Label;
        std::function<void(QList<PFSItem> &)> Change; // made as the second slice is taken
    };
    const TCase cases[] = {
        {"unchanged", [](QList<PFSItem> &) {}},
        {"first row gone", [](QList<PFSItem> &rows) { rows.removeFirst(); }},
        {"rows reordered", [](QList<PFSItem> &rows) { std::reverse(rows.begin(), rows.end()); }},
    };
    for (const TCase &c : cases) {
        for (PFSItem item : std::as_const(list))
            item->EntryUnread = true;
        QList<PFSItem> rows = list;
        TUnreadEntries unread;
        unread.NamesSliceRows = 2;
        int slices = 0;
        bool done = false;
        QHash<PFSItem, qint64> sizes;
        unread.ReadInBackground(
            [&]() -> const QList<PFSItem> * {
                if (++slices == 2)
                    c.Change(rows);
                return &rows;
            },
            [&](const TUnreadEntries::TRead &read) {
                // Taken as the pane takes them: each record keeps its name.
                for (const auto &[item, data] : read)
                    sizes[item] = TUnreadEntries::Take(*item, data);
                done = true;
            });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000)) << c.Label;
        EXPECT_GT(slices, 3) << c.Label;
        for (PFSItem item : std::as_const(rows)) {
            EXPECT_FALSE(item->EntryUnread) << c.Label;
            EXPECT_EQ(sizes.value(item, -1), item->FileData.cFileName.mid(1, 1).toInt() + 1)
                << c.Label << " " << item->FileData.cFileName.toStdString();
        }
    }
    // Every row read already (each one shown): the reading is done at once,
    // with nothing read, so that the pane still shows its whole totals.
    TUnreadEntries unread;
    bool done = false;
    size_t readCount = 1;
    unread.ReadInBackground([&]() -> const QList<PFSItem> * { return &list; },
                            [&](const TUnreadEntries::TRead &read) {
                                readCount = read.size();
                                done = true;
                            });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000)) << "a list with nothing left to read";
    EXPECT_EQ(readCount, 0U);
}

// A match's entry is read relative to its folder, whether its row is shown
// or the rest are read after the search: one in a folder deeper than a path
// may be long is read like any other, and so is a name that is not UTF-8.
TEST(SearchModel, EntriesOfMatchesDeeperThanAPathMayBeAndOfRawNamesAreRead)
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("deepread"));
    // 24 folders of 200 bytes: beyond the 4096 a path may have; made folder
    // by folder, each relative to its parent.
    const QByteArray longName(200, 'd');
    QByteArray deep = ZMPathToBytes(root);
    int fd = open(deep.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < 24 && fd >= 0; ++i) {
        mkdirat(fd, longName.constData(), 0755);
        const int next = openat(fd, longName.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
        deep += longName + '/';
    }
    ASSERT_GE(fd, 0);
    const int file = openat(fd, "deep.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    close(fd);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, "12345", 5), 5);
    close(file);
    ASSERT_GT(deep.size(), PATH_MAX);
    const QByteArray rawName("raw\xff\xfe.txt");
    ASSERT_TRUE(ZMTest::WriteFile(root + ZMPathFromBytes(rawName), "abc"));

    struct TCase
    {
        const char *Label;
        QByteArray Folder;
        QByteArray Name;
        qint64 Size;
    };
    const TCase cases[] = {
        {"a folder deeper than a path may be", deep, "deep.txt", 5},
        {"a name that is not UTF-8", ZMPathToBytes(root), rawName, 3},
    };
    for (const TCase &c : cases) {
        auto parent = std::make_shared<const TFSItemParent>(TFSItemParent{nullptr, ItemIdList(), ZMPathFromBytes(c.Folder)});
        TFSItem shown, later;
        for (TFSItem *item : {&shown, &later}) {
            item->Parent = parent;
            item->FileData.cFileName = ZMPathFromBytes(c.Name);
            item->EntryUnread = true;
        }
        EXPECT_EQ(TUnreadEntries::Read(shown), c.Size) << c.Label << ": its row shown";
        QList<PFSItem> rows{&later};
        TUnreadEntries unread;
        bool done = false;
        qint64 size = -1;
        unread.ReadInBackground([&]() -> const QList<PFSItem> * { return &rows; },
                                [&](const TUnreadEntries::TRead &read) {
                                    for (const auto &[item, data] : read)
                                        size = TUnreadEntries::Take(*item, data);
                                    done = true;
                                });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000)) << c.Label;
        EXPECT_EQ(size, c.Size) << c.Label << ": read after the search";
        EXPECT_FALSE(later.EntryUnread) << c.Label;
    }
}

// A long list is sorted off the UI thread after the last match: the first
// row of the sorted list gets the focus (not the row that was first before
// the sort), and the entries not read yet are read once it shows sorted.
TEST(SearchModel, ALongListSortedAtTheEndFocusesItsFirstRowThenReadsTheRest)
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("long"));
    constexpr int files = 60;
    QStringList names;
    qint64 total = 0;
    for (int i = 0; i < files; ++i) {
        names << QStringLiteral("n%1.txt").arg(i);
        ASSERT_TRUE(ZMTest::WriteFile(root + QStringLiteral("d%1/").arg(i % 7) + names.last(), QByteArray(i + 1, 'x')));
        total += i + 1;
    }
    ZMFakeModel::TFakeViewSync view;
    TCommonFrmLVModel model(std::make_unique<TFrmSearchFS>());
    TFrmSearchFS &search = SearchOf(model);
    model.InitFS(&view, nullptr);
    model.BackgroundSortThreshold = 10;
    bool pendingAtFinish = false;
    search.OnSearchFinish = [&] { pendingAtFinish = model.IsSortPending(); };
    int entriesRead = 0;
    search.OnEntriesRead = [&] {
        ++entriesRead;
        EXPECT_FALSE(model.IsSortPending());
    };
    search.FindFileObject()->Criteria.Files.Location = root;
    search.FindFileObject()->Criteria.Files.FileName = QStringLiteral("*.txt");
    search.SearchStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return entriesRead == 1; }, 15000));
    EXPECT_TRUE(pendingAtFinish) << "the list was sorted in the background";
    QStringList shown;
    for (int i = 0; i < model.Count(); ++i)
        shown << model.GetFSItem(i)->DisplayName;
    EXPECT_EQ(shown, names) << "natural order: n2 before n10";
    EXPECT_EQ(view.Focused, 0);
    EXPECT_EQ(model.TotFileSize, total);
    model.CloseFS();
}

// The results are a location of their own: nothing to move to, a refresh
// searches again, and a rename is done by the shell location the item comes
// from, on disk and in the row, which keeps its place in the order.
TEST(SearchModel, FoundItemsAreALocationThatHandsRenamesToTheirOrigin)
{
    ZMTest::TOperationServiceScope operations; // renames run through the program's service
    const QString root = ZMTest::NewTempFolder(QStringLiteral("own"));
    for (const char *f : {"a.txt", "sub/c.txt"})
        ASSERT_TRUE(ZMTest::WriteFile(root + QString::fromLatin1(f), "x"));
    TCommonFrmLVModel model(std::make_unique<TFrmSearchFS>());
    TFrmSearchFS &search = SearchOf(model);
    model.InitFS(nullptr, nullptr);
    int finished = 0;
    QStringList told;
    search.OnSearchFinish = [&] { ++finished; };
    search.OnInformation = [&](const QString &text) { told << text; };
    search.FindFileObject()->Criteria.Files.Location = root;
    search.SearchStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, 10000));
    ASSERT_EQ(model.Count(), 2);

    TLocationSource &location = search;
    EXPECT_FALSE(location.OpenFolder(root)) << "a flat list has no folder to move to";
    EXPECT_FALSE(model.SetPath(root, true));
    EXPECT_EQ(model.Count(), 2) << "the results stay";

    const int c = model.GetFSItem(0)->DisplayName == "c.txt" ? 0 : 1;
    ASSERT_TRUE(model.RenameItem(c, QStringLiteral("0.txt")));
    EXPECT_TRUE(QFile::exists(root + "sub/0.txt"));
    EXPECT_FALSE(QFile::exists(root + "sub/c.txt"));
    EXPECT_TRUE(told.isEmpty()) << "the row shows the new name: nothing to search again";
    EXPECT_EQ(model.ListviewGetText(0, 0, 0), "0.txt") << "sorted to the top by its new name";
    EXPECT_EQ(model.ListviewGetText(0, 2, 0), root + "sub/0.txt");
    EXPECT_TRUE(model.GetHintText(0).endsWith(root + "sub/0.txt"));

    // A name that is taken by a folder is refused; nothing changes.
    ASSERT_TRUE(QDir(root).mkpath("sub/taken"));
    EXPECT_FALSE(model.RenameItem(0, QStringLiteral("taken")));
    EXPECT_TRUE(QFile::exists(root + "sub/0.txt"));

    // A refresh searches again.
    ZMTest::WriteFile(root + "new.txt", "x");
    model.ReReadSource();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 2; }, 10000));
    EXPECT_EQ(model.Count(), 3) << "a.txt, sub/0.txt and the new file";
    model.CloseFS();
}

class SearchPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); // a short date with "yy"
        Panel = std::make_unique<TfrmSearchPanel>();
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    TSearchCriteria Criteria()
    {
        TSearchCriteria criteria;
        QString error;
        EXPECT_TRUE(Panel->FillCriteria(criteria, error)) << error.toStdString();
        return criteria;
    }
    // Writes the panel to a new file and reads it into a fresh panel.
    std::unique_ptr<TfrmSearchPanel> SavedAndLoaded(const QByteArray &extra = {})
    {
        const QString file = ZMTest::NewTempFolder(QStringLiteral("saved")) + "search.ini";
        {
            TZMIniFile ini(file);
            Panel->SaveSearch(ini);
            ini.UpdateFile();
        }
        if (!extra.isEmpty()) {
            QByteArray content = ZMTest::ReadFile(file);
            ZMTest::WriteFile(file, content + extra);
        }
        auto loaded = std::make_unique<TfrmSearchPanel>();
        const TZMIniFile ini(file);
        loaded->LoadSearch(ini);
        return loaded;
    }

    std::unique_ptr<TfrmSearchPanel> Panel;
};

TEST_F(SearchPanel, ShowsMasksFoldersAndDefaults)
{
    const QString a = ZMTest::NewTempFolder(QStringLiteral("a"));
    const QString quoted = ZMTest::NewTempFolder(QStringLiteral("with \"quotes\""));
    const QString b = ZMTest::NewTempFolder(QStringLiteral("b"));
    const QStringList masks{QStringLiteral("*.txt"), QString(), QStringLiteral("*.md")};
    const QStringList dirs{a, QStringLiteral("/no/such/folder"), quoted, u'"' + b + u'"'};
    Panel->SearchShow(&masks, &dirs, slsForceAdvanced);
    EXPECT_FALSE(Panel->IsLite());
    EXPECT_EQ(Panel->cboFileMasks->currentText(), "*.txt;;*.md;") << "every mask followed by \";\", empty ones too";
    EXPECT_EQ(Panel->edFolderList->text(), a + u';' + quoted + u';' + b)
        << "missing folders dropped, a quote of the name kept, the quotes around a folder removed";
    EXPECT_EQ(Panel->AttributeBoxes[HiddenBox]->checkState(), Qt::Unchecked);
    EXPECT_EQ(Panel->AttributeBoxes[ArchiveBox]->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(Panel->rpSearchNameLocation->RollState(), rsExpanded);
    EXPECT_EQ(Panel->rpSearchDateTime->RollState(), rsCollapsed);

    const QStringList none;
    Panel->edFolderList->clear();
    Panel->SearchShow(nullptr, &none, slsKeepAsItIs);
    EXPECT_FALSE(Panel->IsLite());
    EXPECT_EQ(Panel->edFolderList->text(), HomeFolder()) << "an empty list searches the home folder";

    Panel->ShowSystemAndHidden = true;
    Panel->ResetDefaultAttributes();
    EXPECT_EQ(Panel->AttributeBoxes[SystemBox]->checkState(), Qt::PartiallyChecked);
}

// The history is offered as the user types, never filled in: after a search
// for "*.md", typing "*" and pressing Search searches for "*".
TEST_F(SearchPanel, TypedMasksAreSearchedAsTypedWithTheHistoryOnlyOffered)
{
    ZMSettings::FilterHistory = {QStringLiteral("*.md"), QStringLiteral("*.txt")};
    Panel->SearchShow(nullptr, nullptr, slsForceLite);
    Panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Panel.get()));
    for (QComboBox *box : {Panel->cboFileMasksLite, Panel->cboFileMasks}) {
        box->setFocus();
        box->lineEdit()->clear();
        QTest::keyClick(box->lineEdit(), Qt::Key_Asterisk);
        EXPECT_EQ(box->currentText(), QStringLiteral("*")) << box->objectName().toStdString();
        ASSERT_NE(box->completer(), nullptr);
        EXPECT_EQ(box->completer()->completionMode(), QCompleter::PopupCompletion);
        if (QAbstractItemView *offered = box->completer()->popup(); offered && offered->isVisible())
            QTest::keyClick(offered, Qt::Key_Escape);
    }
    TSearchCriteria criteria = Criteria();
    EXPECT_EQ(criteria.Files.FileName, QStringLiteral("*"));
    ZMSettings::FilterHistory.clear();
}

// With the name history offered, one click into the phrase field closes the
// list and puts the caret there: what is typed next is the phrase.
TEST_F(SearchPanel, AClickBesideTheOfferedNamesReachesThePhrase)
{
    // This test again, in a process of its own on a private X server.
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ZMSettings::FilterHistory = {QStringLiteral("*.md"), QStringLiteral("*.mdx")};
    Panel->SearchShow(nullptr, nullptr, slsForceAdvanced);
    Panel->show();
    Panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Panel.get()));
    QLineEdit *names = Panel->cboFileMasks->lineEdit();
    QLineEdit *phrase = Panel->cboFileContent->lineEdit();
    names->clear();
    ASSERT_TRUE(ZMTest::XdoClickInto(names, {QStringLiteral("type"), QStringLiteral("*.m")}));
    QAbstractItemView *offered = Panel->cboFileMasks->completer()->popup();
    ASSERT_TRUE(QTest::qWaitFor([offered] { return offered->isVisible(); }, 10000)) << "the history is offered";

    // Typed at once, as a quick hand does.
    ASSERT_TRUE(ZMTest::XdoClickInto(phrase, {QStringLiteral("type"), QStringLiteral("needle")}));
    const auto typed = [this] { return Panel->cboFileContent->currentText() == QLatin1String("needle"); };
    EXPECT_TRUE(QTest::qWaitFor(typed, 10000))
        << "the phrase reads \"" << Panel->cboFileContent->currentText().toStdString() << "\", the names \""
        << Panel->cboFileMasks->currentText().toStdString() << '"';
    EXPECT_EQ(Panel->cboFileMasks->currentText(), QStringLiteral("*.m"));
    EXPECT_FALSE(offered->isVisible());
    EXPECT_TRUE(QApplication::focusWidget() == phrase || QApplication::focusWidget() == Panel->cboFileContent)
        << "the caret stays in the phrase field";
    ZMSettings::FilterHistory.clear();
}

// Enter in the phrase field starts the search, as it does in the name field,
// once: a second start would stop the first.
TEST_F(SearchPanel, EnterInThePhraseFieldStartsTheSearch)
{
    ZMSettings::ContentHistory.clear();
    Panel->SearchShow(nullptr, nullptr, slsForceAdvanced);
    Panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Panel.get()));
    QLineEdit *phrase = Panel->cboFileContent->lineEdit();
    phrase->setFocus();
    QTest::keyClicks(phrase, QStringLiteral("needle"));
    // No pane behind this panel: a started search says so.
    QSignalSpy errors(Panel.get(), &TfrmSearchPanel::SearchError);
    QTest::keyClick(phrase, Qt::Key_Return);
    EXPECT_EQ(errors.count(), 1) << "Enter in the phrase field starts the search";
    EXPECT_TRUE(ZMSettings::ContentHistory.contains(QStringLiteral("needle")));
    QLineEdit *names = Panel->cboFileMasks->lineEdit();
    names->setFocus();
    QTest::keyClick(names, Qt::Key_Return);
    EXPECT_EQ(errors.count(), 2) << "Enter in the name field starts it once";
    ZMSettings::ContentHistory.clear();
}

TEST_F(SearchPanel, AClickedSectionOpensToShowItsWholePageAndTheOthersCloseUpToIt)
{
    Panel->SearchShow(nullptr, nullptr, slsForceAdvanced);
    Panel->show();
    const std::initializer_list<TRollPanel *> sections{Panel->rpSearchNameLocation, Panel->rpSearchDateTime,
                                                       Panel->rpSearchSizeAttr};
    for (TRollPanel *clicked : {Panel->rpSearchDateTime, Panel->rpSearchSizeAttr, Panel->rpSearchNameLocation}) {
        const std::string name = clicked->objectName().toStdString();
        clicked->HeaderClicked();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return std::none_of(sections.begin(), sections.end(), [](TRollPanel *s) { return s->IsRolling(); });
        }));
        QCoreApplication::processEvents();
        const QWidget *page = clicked->findChild<QWidget *>(clicked->objectName() + QStringLiteral("Page"));
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->isVisible()) << name;
        EXPECT_GE(clicked->height(), clicked->HeaderHeight() + page->sizeHint().height()) << name << ": page cut off";
        for (TRollPanel *other : sections)
            if (other != clicked)
                EXPECT_EQ(other->RollState(), rsCollapsed) << name << ": one section open at a time";
        for (auto above = sections.begin(), below = above + 1; below != sections.end(); ++above, ++below)
            EXPECT_LE((*below)->y() - ((*above)->y() + (*above)->height()), 2) << name << ": a gap between sections";
    }
}

TEST_F(SearchPanel, ControlsMapToCriteria)
{
    Panel->cboFileMasks->setEditText("*.log");
    Panel->edFolderList->setText("/data;/srv");
    Panel->cboSearchDepthOptions->setCurrentIndex(2);
    Panel->seSearchDepthCustom->setValue(3);
    Panel->cboFileContent->setEditText("error");
    Panel->chkWholeWord->setChecked(true);
    Panel->rbSizeBetween->setChecked(true);
    Panel->seSizeNum1->setValue(2);
    Panel->cbSizeUnit1->setCurrentIndex(1);
    Panel->seSizeNum2->setValue(3);
    Panel->cbSizeUnit2->setCurrentIndex(2);
    Panel->rbSpecifyDate->setChecked(true);
    Panel->DateRows[0].Check->setChecked(true);
    Panel->DateRows[0].DateFrom->setDate(QDate(2026, 1, 2));
    Panel->DateRows[0].TimeFrom->setTime(QTime(8, 30));
    Panel->DateRows[0].DateTo->setDate(QDate(2026, 2, 3));
    Panel->DateRows[0].TimeTo->setTime(QTime(0, 0));
    Panel->AttributeBoxes[ArchiveBox]->setCheckState(Qt::Checked);

    const TSearchCriteria c = Criteria();
    EXPECT_EQ(c.Files.FileName, "*.log");
    EXPECT_EQ(c.Files.Location, "/data;/srv");
    EXPECT_TRUE(c.Files.Subfolders);
    EXPECT_EQ(c.Files.MaxLevel, 3);
    EXPECT_EQ(c.Content.Phrase(), "error");
    EXPECT_EQ(c.Content.Options, csoWholeWord);
    EXPECT_EQ(c.Size.Min, 2048u);
    EXPECT_EQ(c.Size.Max, 3u * 1024 * 1024);
    EXPECT_EQ(c.TimeStamp.ModifiedAfter.Date, QDate(2026, 1, 2));
    EXPECT_EQ(c.TimeStamp.ModifiedAfter.Time, QTime(8, 30));
    EXPECT_EQ(c.TimeStamp.ModifiedBefore.Time, QTime(0, 0)) << "a whole day";
    EXPECT_TRUE(c.TimeStamp.CreatedAfter.IsNone());
    EXPECT_EQ(c.Attributes.Status(FILE_ATTRIBUTE_ARCHIVE), TFileAttributeStatus::fsSet);
    EXPECT_EQ(c.Attributes.Status(FILE_ATTRIBUTE_HIDDEN), TFileAttributeStatus::fsUnset);
    // A content search skips folders, whatever the box says.
    EXPECT_EQ(Panel->AttributeBoxes[DirectoryBox]->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(c.Attributes.Status(FILE_ATTRIBUTE_DIRECTORY), TFileAttributeStatus::fsUnset);

    Panel->cboSearchDepthOptions->setCurrentIndex(1);
    Panel->rbPastMonth->setChecked(true);
    const TSearchCriteria selected = Criteria();
    EXPECT_FALSE(selected.Files.Subfolders);
    EXPECT_EQ(selected.TimeStamp.ModifiedAfter.Date, QDate::currentDate().addMonths(-1));
    EXPECT_FALSE(Panel->DateRows[0].Check->isChecked()) << "date kinds only with Specify date";

    // Hexadecimal: pairs of digits, blanks between them allowed.
    Panel->chkHexadecimal->setChecked(true);
    Panel->cboFileContent->setEditText("4D 5A");
    EXPECT_EQ(Criteria().Content.Variants().Utf8, QByteArray("MZ"));
    Panel->cboFileContent->setEditText("4D5");
    TSearchCriteria rejected;
    QString error;
    EXPECT_FALSE(Panel->FillCriteria(rejected, error));
    EXPECT_TRUE(error.contains("4D5"));
}

TEST_F(SearchPanel, SavedSearchesReadBackAsWritten)
{
    Panel->cboFileMasks->setEditText("*.txt");
    Panel->edFolderList->setText("/data");
    Panel->cboFileContent->setEditText("needle");
    Panel->chkCaseSensitive->setChecked(true);
    Panel->rbSpecifyDate->setChecked(true);
    Panel->DateRows[2].Check->setChecked(true);
    Panel->DateRows[2].DateFrom->setDate(QDate(2026, 5, 17));
    Panel->DateRows[2].TimeFrom->setTime(QTime(13, 45, 10));
    Panel->rbSizeBetween->setChecked(true);
    Panel->seSizeNum2->setValue(7);
    Panel->cbSizeUnit2->setCurrentIndex(3);
    Panel->AttributeBoxes[HiddenBox]->setCheckState(Qt::Checked);

    struct TDepthCase
    {
        int Option, Custom, LoadedOption;
    };
    // A custom depth of 1 is "the selected folders", of 0 "unlimited".
    for (const TDepthCase d : {TDepthCase{2, 1, 1}, TDepthCase{2, 0, 0}, TDepthCase{2, 4, 2}, TDepthCase{1, 9, 1}}) {
        Panel->cboSearchDepthOptions->setCurrentIndex(d.Option);
        Panel->seSearchDepthCustom->setValue(d.Custom);
        EXPECT_EQ(SavedAndLoaded()->cboSearchDepthOptions->currentIndex(), d.LoadedOption) << d.Custom;
    }

    const auto loaded = SavedAndLoaded();
    EXPECT_EQ(loaded->cboFileMasks->currentText(), "*.txt");
    EXPECT_EQ(loaded->edFolderList->text(), "/data");
    EXPECT_EQ(loaded->cboFileContent->currentText(), "needle");
    EXPECT_TRUE(loaded->chkCaseSensitive->isChecked());
    EXPECT_TRUE(loaded->rbSpecifyDate->isChecked());
    EXPECT_TRUE(loaded->DateRows[2].Check->isChecked());
    EXPECT_FALSE(loaded->DateRows[0].Check->isChecked());
    EXPECT_EQ(loaded->DateRows[2].DateFrom->date(), QDate(2026, 5, 17)) << "a four-digit year";
    EXPECT_EQ(loaded->DateRows[2].TimeFrom->time(), QTime(13, 45, 10));
    EXPECT_TRUE(loaded->rbSizeBetween->isChecked());
    EXPECT_EQ(loaded->seSizeNum2->value(), 7);
    EXPECT_EQ(loaded->cbSizeUnit2->currentIndex(), 3);
    EXPECT_EQ(loaded->AttributeBoxes[HiddenBox]->checkState(), Qt::Checked);
    EXPECT_EQ(loaded->AttributeBoxes[ArchiveBox]->checkState(), Qt::PartiallyChecked);

    // "Ignore dates" writes no type and loads as "Specify date" with no kind.
    Panel->rbDontRememberDate->setChecked(true);
    const auto ignored = SavedAndLoaded();
    EXPECT_TRUE(ignored->rbSpecifyDate->isChecked());
    for (const auto &row : ignored->DateRows)
        EXPECT_FALSE(row.Check->isChecked());
}

// Saved searches have a folder of their own beside the settings: the dialog
// never opens among the settings files, and saving leaves the chosen file alone.
TEST_F(SearchPanel, SaveDialogOpensInTheSavedSearchesFolder)
{
    const QString settings = ZMTest::NewTempFolder(QStringLiteral("settings"));
    ASSERT_TRUE(ZMTest::WriteFile(settings + "Zelmarosh.ini", "[Files]\nFilterString=\n"));
    const QString before = std::exchange(IniFolder, settings);
    Panel->cboFileMasks->setEditText("*.log");
    Panel->btnSaveSearchClick();
    auto *dialog = Panel->findChild<QFileDialog *>("dlgSaveSearch");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->directory().absolutePath() + '/', settings + "Searches/");
    dialog->selectFile("logs");
    static_cast<QDialog *>(dialog)->accept(); // as the dialog's Save button does
    IniFolder = before;

    const auto files = [](const QString &folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden); };
    EXPECT_EQ(files(settings + "Searches"), QStringList{"logs.ini"});
    EXPECT_EQ(files(settings), QStringList{"Zelmarosh.ini"});
    EXPECT_EQ(TZMIniFile(settings + "Searches/logs.ini").ReadString("Criteria.Files", "Filename", {}), "*.log");
}

TEST_F(SearchPanel, SavedSearchFilesFromElsewhere)
{
    struct TCase
    {
        const char *Name;
        QByteArray Content;
        std::function<void(TfrmSearchPanel &)> Check;
    };
    const TCase cases[] = {
        {"a type in another letter case is no type", "[Criteria.TimeStamp]\nType=Week\n",
         [](TfrmSearchPanel &p) { EXPECT_TRUE(p.rbSpecifyDate->isChecked()); }},
        {"month", "[Criteria.TimeStamp]\nType=month\n", [](TfrmSearchPanel &p) { EXPECT_TRUE(p.rbPastMonth->isChecked()); }},
        {"no attributes: Hidden and System must be clear, the rest ignored", "[Criteria.Files]\nFilename=*.c\n",
         [](TfrmSearchPanel &p) {
             EXPECT_EQ(p.AttributeBoxes[HiddenBox]->checkState(), Qt::Unchecked);
             EXPECT_EQ(p.AttributeBoxes[SystemBox]->checkState(), Qt::Unchecked);
             EXPECT_EQ(p.AttributeBoxes[DirectoryBox]->checkState(), Qt::PartiallyChecked);
             EXPECT_TRUE(p.rbSizeDontCare->isChecked());
         }},
        {"a date that does not read keeps today", "[Criteria.TimeStamp]\nMod=1\nModifiedAfterD=31/31/99\n",
         [](TfrmSearchPanel &p) {
             EXPECT_TRUE(p.DateRows[0].Check->isChecked());
             EXPECT_EQ(p.DateRows[0].DateFrom->date(), QDate::currentDate());
         }},
        {"a two-digit year of an older file is read as written", "[Criteria.TimeStamp]\nAcc=1\nAccessedAfterD=3/4/2026\n",
         [](TfrmSearchPanel &p) { EXPECT_EQ(p.DateRows[1].DateFrom->date(), QDate(2026, 3, 4)); }},
    };
    for (const TCase &c : cases) {
        const QString file = ZMTest::NewTempFolder(QStringLiteral("other")) + "s.ini";
        ASSERT_TRUE(ZMTest::WriteFile(file, c.Content));
        TfrmSearchPanel panel;
        panel.LoadSearch(TZMIniFile(file));
        SCOPED_TRACE(c.Name);
        c.Check(panel);
    }
}

} // namespace
