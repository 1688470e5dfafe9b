// Auto-selection rules on a table of groups: which items each rule marks,
// its tie-breaks, and that every group keeps at least one item.
#include "hashdup/uDuplicateManager.h"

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
    };
    const TCase cases[] = {
        {asmKeepOldest, 1, "", {}, "x.x|.x|.|.x|.x"},
        {asmKeepMostRecent, 1, "", {}, "xx.|.x|.|x.|x."},
        {asmKeepOldest, 2, "", {}, "xx.|.x|.|x.|x."},     // by last access, the reverse order
        {asmKeepOldest, 7, "", {}, ".xx|.x|.|.x|.x"},     // unknown date: the first stays
        {asmKeepFirst, 1, "", {}, ".xx|.x|.|.x|.x"},
        {asmKeepLast, 1, "", {}, "xx.|x.|.|x.|x."},
        {asmSelectByMask, 1, "*.jpg;*.bak", {}, ".xx|..|.|..|.x"}, // never the whole group
        {asmSelectByMask, 1, "*.none", {}, "...|..|.|..|.."},
        {asmSelectByMask, 1, "", {}, "...|..|.|..|.."},
        {asmSelectByFolder, 1, "", {"/b", "/keep"}, ".x.|.x|.|.x|.x"},
        {asmSelectByFolder, 1, "", {"/"}, "...|..|.|..|.."}, // the root holds only a lone item
        {99, 1, "", {}, "...|..|.|..|.."},
    };
    for (const TCase &c : cases) {
        TDuplicateGroups groups = MakeGroups();
        TDuplicateManager manager(&groups);
        manager.SetDateToUse(c.Date);
        manager.SetMask(QString::fromLatin1(c.Mask));
        manager.SetFolders(c.Folders);
        manager.AutoSelect(c.Mode);
        EXPECT_EQ(Marks(groups), QString::fromLatin1(c.Expected)) << "mode " << c.Mode << " date " << c.Date;
        for (int g = 0; g < groups.GetGroupCount(); ++g) {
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

} // namespace
