// Auto-selection rules on a table of groups: which items each rule marks,
// its tie-breaks, and that every group of copies keeps at least one item; deleting and
// moving the selected items through the operation service.
#include "hashdup/uDuplicateManager.h"
#include "fileops/frmFileOperationsProgress.h"
#include "fileops/uFileOperationService.h"
#include "zmRecordingOperations.h"
#include "zmTestEnv.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct TItemSpec
{
    const char *Path;
    int ModifiedDay; // day of January 2024
};

// Groups: 0 three items with one oldest and one newest, 1 two items of the
// same date, 2 one item alone, 3 all in /keep, 4 all *.bak.
TDuplicateGroups MakeGroups()
{
    const std::vector<std::vector<TItemSpec>> table = {
        {{"/a/x.jpg", 5}, {"/b/x.jpg", 2}, {"/c/x.jpg", 9}},
        {{"/a/y.txt", 3}, {"/b/y.txt", 3}},
        {{"/solo.txt", 1}},
        {{"/keep/p.doc", 4}, {"/keep/q.doc", 7}},
        {{"/a/one.bak", 1}, {"/b/two.bak", 8}},
    };
    TDuplicateGroups groups;
    for (const auto &specs : table) {
        TDuplicateGroup *group = groups.AddGroup(QStringLiteral("g"));
        for (const TItemSpec &spec : specs) {
            auto item = std::make_unique<TDuplicateItem>();
            item->FullPath = QString::fromLatin1(spec.Path);
            item->FileName = item->FullPath.mid(item->FullPath.lastIndexOf('/') + 1);
            item->LastModified = QDateTime(QDate(2024, 1, spec.ModifiedDay), QTime(12, 0));
            item->LastAccessed = QDateTime(QDate(2024, 1, 10 - spec.ModifiedDay), QTime(12, 0));
            item->Selected = true; // auto-selection always starts from nothing selected
            group->AddItem(std::move(item));
        }
    }
    return groups;
}

// Selection as text, one group per "|", "x" selected, "." kept.
QString Marks(const TDuplicateGroups &groups)
{
    QStringList parts;
    for (int g = 0; g < groups.GetGroupCount(); ++g) {
        QString marks;
        for (int i = 0; i < groups.GetGroup(g)->Count(); ++i)
            marks += groups.GetGroup(g)->Item(i)->Selected ? QLatin1Char('x') : QLatin1Char('.');
        parts << marks;
    }
    return parts.join(QLatin1Char('|'));
}

TEST(DuplicateManager, EachRuleOnATableOfGroups)
{
    struct TCase
    {
        int Mode;
        int Date;
        const char *Mask;
        QStringList Folders;
        const char *Expected;
        bool Copies = true; // false: the empty files or folders, no copies of one another
        int KeptOfAllMatched = 0;
    };
    const TCase cases[] = {
        {asmKeepOldest, 1, "", {}, "x.x|.x|.|.x|.x"},
        {asmKeepMostRecent, 1, "", {}, "xx.|.x|.|x.|x."},
        {asmKeepOldest, 2, "", {}, "xx.|.x|.|x.|x."},     // by last access, the reverse order
        {asmKeepOldest, 7, "", {}, ".xx|.x|.|.x|.x"},     // unknown date: the first stays
        {asmKeepFirst, 1, "", {}, ".xx|.x|.|.x|.x"},
        {asmKeepLast, 1, "", {}, "xx.|x.|.|x.|x."},
        {asmSelectByMask, 1, "*.jpg;*.bak", {}, ".xx|..|.|..|.x", true, 2}, // never the whole group
        {asmSelectByMask, 1, "*.jpg;*.bak", {}, "xxx|..|.|..|xx", false},  // every match
        {asmSelectByMask, 1, "*.none", {}, "...|..|.|..|.."},
        {asmSelectByMask, 1, "", {}, "...|..|.|..|.."},
        {asmSelectByFolder, 1, "", {"/b", "/keep"}, ".x.|.x|.|.x|.x", true, 1},
        {asmSelectByFolder, 1, "", {"/b", "/keep"}, ".x.|.x|.|xx|.x", false},
        {asmKeepFirst, 1, "", {}, ".xx|.x|.|.x|.x", false}, // a rule that keeps one keeps it everywhere
        {asmSelectByFolder, 1, "", {"/"}, "...|..|.|..|..", true, 1}, // the root holds only a lone item
        {99, 1, "", {}, "...|..|.|..|.."},
    };
    for (const TCase &c : cases) {
        TDuplicateGroups groups = MakeGroups();
        TDuplicateManager manager(&groups);
        manager.SetDateToUse(c.Date);
        manager.SetMask(QString::fromLatin1(c.Mask));
        manager.SetFolders(c.Folders);
        manager.SetGroupsAreCopies(c.Copies);
        manager.AutoSelect(c.Mode);
        EXPECT_EQ(Marks(groups), QString::fromLatin1(c.Expected)) << "mode " << c.Mode << " date " << c.Date;
        EXPECT_EQ(manager.GroupsKeptOneOfAllMatched(), c.KeptOfAllMatched) << "mode " << c.Mode << " mask " << c.Mask;
        for (int g = 0; c.Copies && g < groups.GetGroupCount(); ++g) {
            bool kept = false;
            for (int i = 0; i < groups.GetGroup(g)->Count(); ++i)
                kept = kept || !groups.GetGroup(g)->Item(i)->Selected;
            EXPECT_TRUE(kept) << "mode " << c.Mode << " group " << g;
        }
    }
}

TEST(DuplicateManager, ItemFolderKeepsTheRoot)
{
    TDuplicateItem inRoot, deeper;
    inRoot.FullPath = QStringLiteral("/x.txt");
    deeper.FullPath = QStringLiteral("/a/b/x.txt");
    EXPECT_EQ(inRoot.Folder(), QStringLiteral("/"));
    EXPECT_EQ(deeper.Folder(), QStringLiteral("/a/b"));
}

// Deleting and moving the selected items: one request of the operation
// service each, the selected items in group order, no question of ours.
TEST(DuplicateManager, DeleteAndMoveSelectedGoThroughTheOperationService)
{
    const QString dest = ZMTest::NewTempFolder(QStringLiteral("dupdest")); // ends with "/"
    const QStringList selected = {"/b/x.jpg", "/c/x.jpg", "/b/y.txt", "/keep/q.doc", "/b/two.bak"};
    const auto into = [&](const QString &folder) {
        QStringList paths;
        for (const QString &path : selected)
            paths << folder + path.mid(path.lastIndexOf('/') + 1);
        return paths;
    };
    const struct
    {
        const char *What;
        int Mode; // auto-selection before the action
        std::function<bool(TDuplicateManager &)> Act;
        TOperationKind Kind; // okNone: nothing is started
        QStringList Destinations;
    } cases[] = {
        {"to the Trash", asmKeepFirst, [](TDuplicateManager &m) { return m.DeleteSelected(dmRecycle); }, okRecycle, {}},
        {"for good", asmKeepFirst, [](TDuplicateManager &m) { return m.DeleteSelected(dmKill); }, okKill, {}},
        {"moved", asmKeepFirst, [&](TDuplicateManager &m) { return m.MoveSelected(dest); }, okMove, into(dest)},
        {"moved, folder without final slash", asmKeepFirst,
         [&](TDuplicateManager &m) { return m.MoveSelected(dest.chopped(1)); }, okMove, into(dest)},
        {"nothing selected", asmSelectByMask, [](TDuplicateManager &m) { return m.DeleteSelected(dmKill); }, okNone, {}},
    };
    for (const auto &c : cases) {
        QList<TZMOperationRequest> requests;
        TRecordingOperations service(requests);
        TDuplicateGroups groups = MakeGroups();
        TDuplicateManager manager(&groups);
        manager.SetMask(QStringLiteral("*.none"));
        manager.AutoSelect(c.Mode);
        EXPECT_EQ(c.Act(manager), c.Kind != okNone) << c.What;
        if (c.Kind == okNone) {
            EXPECT_TRUE(requests.isEmpty()) << c.What;
            continue;
        }
        ASSERT_EQ(requests.size(), 1) << c.What;
        const TZMOperationRequest &r = requests.first();
        EXPECT_EQ(r.Kind, c.Kind) << c.What;
        EXPECT_EQ(r.Sources, selected) << c.What;
        EXPECT_EQ(r.Destinations, c.Destinations) << c.What;
        EXPECT_EQ(r.Start, TZMOperationStart::Silent) << c.What;
        if (c.Kind == okMove) {
            EXPECT_EQ(r.Target, dest) << c.What;
            EXPECT_EQ(r.OnExistingDestination, TZMExistingDestination::Skip) << c.What;
        }
    }

    // A folder that does not exist is an error, and nothing starts.
    QList<TZMOperationRequest> requests;
    TRecordingOperations service(requests);
    TDuplicateGroups groups = MakeGroups();
    TDuplicateManager manager(&groups);
    manager.AutoSelect(asmKeepFirst);
    const QString missing = dest + QStringLiteral("missing");
    try {
        manager.MoveSelected(missing);
        ADD_FAILURE() << "no error for a missing folder";
    } catch (const EDuplicateTargetFolder &e) {
        EXPECT_EQ(QString::fromStdString(e.what()), QStringLiteral("Target folder not found: ") + missing);
    }
    EXPECT_TRUE(requests.isEmpty());
}

// The real service: files move under their own names, a name taken in the
// folder leaves its item in place, and deleting for good asks nothing.
TEST(DuplicateManager, SelectedFilesReallyMoveAndGo)
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("dupreal"));
    for (const char *name : {"a/x.txt", "b/x.txt", "a/y.txt", "b/y.txt", "dest/y.txt"})
        ASSERT_TRUE(ZMTest::WriteFile(root + name, name));
    TDuplicateGroups groups;
    for (const char *name : {"x.txt", "y.txt"}) {
        TDuplicateGroup *group = groups.AddGroup(QString::fromLatin1(name));
        for (const char *folder : {"a/", "b/"}) {
            auto item = std::make_unique<TDuplicateItem>();
            item->FileName = QString::fromLatin1(name);
            item->FullPath = root + folder + name;
            item->Selected = folder == QByteArray("b/");
            group->AddItem(std::move(item));
        }
    }
    InstallOperationService();
    const auto uninstall = qScopeGuard([] { SetOperationService(nullptr); });
    const auto ended = [] { return QTest::qWaitFor([] { return TfrmFileOpProgr::ProgressWindowCount() == 0; }, 10000); };
    TDuplicateManager manager(&groups);
    ASSERT_TRUE(manager.MoveSelected(root + QStringLiteral("dest")));
    ASSERT_TRUE(ended());
    EXPECT_EQ(ZMTest::ReadFile(root + "dest/x.txt"), "b/x.txt");
    EXPECT_FALSE(QFileInfo::exists(root + "b/x.txt"));
    EXPECT_EQ(ZMTest::ReadFile(root + "dest/y.txt"), "dest/y.txt");
    EXPECT_EQ(ZMTest::ReadFile(root + "b/y.txt"), "b/y.txt");
    EXPECT_EQ(ZMTest::ReadFile(root + "a/x.txt"), "a/x.txt");

    groups.GetGroup(0)->Item(1)->Selected = false; // moved already
    ASSERT_TRUE(manager.DeleteSelected(dmKill));
    ASSERT_TRUE(ended());
    EXPECT_FALSE(QFileInfo::exists(root + "b/y.txt"));
    EXPECT_EQ(ZMTest::ReadFile(root + "a/y.txt"), "a/y.txt");
}

} // namespace
