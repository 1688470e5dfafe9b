// Sorting of the common list model: ".." first, folders first, natural
// order, every column in both directions, the fallback to names, stability.
#include "zmFakeModel.h"

#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using namespace ZMFakeModel;

// A listing with ".." (last in list order, to prove it moves), two folders
// and files whose names, sizes, types and dates all order differently.
void FillMixedFolder(TCommonFrmLVModel &model)
{
    Add(model, QStringLiteral("file10.txt"), File, 300, 200)->TypeName = QStringLiteral("Text");
    Add(model, QStringLiteral("Zeta"), Dir, 0, 500);
    Add(model, QStringLiteral("file2.txt"), File, 100, 300)->TypeName = QStringLiteral("Text");
    Add(model, QStringLiteral("alpha.png"), File, 200, 100)->TypeName = QStringLiteral("Image");
    Add(model, QStringLiteral("beta"), Dir, 0, 400);
    AddUpDir(model);
}

struct TSortCase
{
    const char *Label;
    int Column;
    bool Ascending;
    bool SortFolders;
    QStringList Expected;
};

class ListModelSort : public testing::TestWithParam<TSortCase>
{
};

TEST_P(ListModelSort, OrdersByColumn)
{
    const TSortCase &c = GetParam();
    TFakePane pane;
    FillMixedFolder(pane.Model);
    pane.Sync();
    pane.Model.SetSortColumnIndex(c.Column);
    pane.Model.SetSortOrderAsc(c.Ascending);
    pane.Model.SetbSortFolders(c.SortFolders);
    pane.Model.SortItems();
    EXPECT_EQ(Names(pane.Model), c.Expected);
    for (int i = 0; i < pane.Model.Count(); ++i)
        EXPECT_EQ(pane.Model.Item(i)->IndexInList, i);
}

const QString Up = QStringLiteral("..");
const QString Beta = QStringLiteral("beta"), Zeta = QStringLiteral("Zeta");
const QString F2 = QStringLiteral("file2.txt"), F10 = QStringLiteral("file10.txt"), Alpha = QStringLiteral("alpha.png");

INSTANTIATE_TEST_SUITE_P(
    Columns, ListModelSort,
    testing::Values(
        // Natural order: file2 before file10; folders by name, case ignored.
        TSortCase{"NameAsc", fcName, true, false, {Up, Beta, Zeta, Alpha, F2, F10}},
        TSortCase{"NameDesc", fcName, false, false, {Up, Beta, Zeta, F10, F2, Alpha}},
        // Folders stay in ascending name order whatever the column and direction.
        TSortCase{"SizeDesc", fcSize, false, false, {Up, Beta, Zeta, F10, Alpha, F2}},
        TSortCase{"SizeAsc", fcSize, true, false, {Up, Beta, Zeta, F2, Alpha, F10}},
        TSortCase{"DateAsc", fcModified, true, false, {Up, Beta, Zeta, Alpha, F10, F2}},
        TSortCase{"DateDesc", fcModified, false, false, {Up, Beta, Zeta, F2, F10, Alpha}},
        // Equal types fall back to ascending names, whatever the direction.
        TSortCase{"TypeAsc", fcType, true, false, {Up, Beta, Zeta, Alpha, F2, F10}},
        TSortCase{"TypeDesc", fcType, false, false, {Up, Beta, Zeta, F2, F10, Alpha}},
        // With folders sorted like files, they follow the column too.
        TSortCase{"FoldersByDateDesc", fcModified, false, true, {Up, Zeta, Beta, F2, F10, Alpha}}),
    [](const testing::TestParamInfo<TSortCase> &info) { return std::string(info.param.Label); });

TEST(ListModelSortRules, ComputerFolderSortsDrivesByColumn)
{
    TFakePane pane;
    pane.Location.ComputerFolder = true;
    Add(pane.Model, QStringLiteral("small"), Dir)->FileData.ftLastWriteTime = 1;
    Add(pane.Model, QStringLiteral("big"), Dir)->FileData.ftLastWriteTime = 2;
    pane.Sync();
    pane.Model.SetSortColumnIndex(fcModified);
    pane.Model.SetSortOrderAsc(false);
    pane.Model.SortItems();
    EXPECT_EQ(Names(pane.Model), (QStringList{QStringLiteral("big"), QStringLiteral("small")}));
}

TEST(ListModelSortRules, ItemsWithoutAttributesLeadOutsideVirtualFolders)
{
    TFakePane pane;
    Add(pane.Model, QStringLiteral("a.txt"), File);
    Add(pane.Model, QStringLiteral("z-virtual"), 0);
    pane.Sync();
    pane.Model.SortItems();
    EXPECT_EQ(Names(pane.Model).first(), QStringLiteral("z-virtual"));
    pane.Model.PathIsVirtualFolder = true;
    pane.Model.SortItems();
    EXPECT_EQ(Names(pane.Model).first(), QStringLiteral("a.txt"));
}

TEST(ListModelSortRules, StableAndCaseSensitiveOrders)
{
    TFakePane pane;
    // Logical order ignores case: "B" and "b" are equal and keep their order.
    PFSItem upper = Add(pane.Model, QStringLiteral("B"), File);
    PFSItem lower = Add(pane.Model, QStringLiteral("b"), File);
    Add(pane.Model, QStringLiteral("a"), File);
    pane.Sync();
    pane.Model.SortItems();
    EXPECT_EQ(Names(pane.Model), (QStringList{QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("b")}));
    EXPECT_EQ(pane.Model.CompareItems(upper, lower), 0);

    // The locale order is case-sensitive: lower case first, "x10" before "x9".
    pane.Model.SetSortWithLogicalOrder(false);
    EXPECT_NE(pane.Model.CompareItems(upper, lower), 0);
    EXPECT_LT(pane.Model.CompareSortTexts(QStringLiteral("x10"), QStringLiteral("x9")), 0);
    pane.Model.SetSortWithLogicalOrder(true);
    EXPECT_GT(pane.Model.CompareSortTexts(QStringLiteral("x10"), QStringLiteral("x9")), 0);
}

// Display fields are made when rows are painted; a sort reads the listing's
// own data and leaves them alone.
TEST(ListModelSortRules, SortOnOtherColumnsLeavesDisplayFieldsUnmade)
{
    TFakePane pane;
    Add(pane.Model, QStringLiteral("big"), File, 50);
    Add(pane.Model, QStringLiteral("small"), File, 5);
    pane.Sync();
    pane.Model.SetSortColumnIndex(fcSize);
    pane.Model.SortItems();
    EXPECT_EQ(pane.Location.InitCalls, 0);
    EXPECT_EQ(Names(pane.Model), (QStringList{QStringLiteral("small"), QStringLiteral("big")}));
    EXPECT_TRUE(pane.Model.Item(0)->Empty);
}

// A long list is sorted off the UI thread in parts merged afterwards: the
// order must be the one the UI thread makes, ties kept in name order.
TEST(ListModelSortRules, BackgroundSortOfALongListMatchesTheDirectSort)
{
    constexpr int count = 45000;
    TFakePane direct, background;
    for (TFakePane *pane : {&direct, &background}) {
        AddUpDir(pane->Model);
        for (int i = 0; i < count; ++i) {
            const int n = (i * 7919) % count; // names, sizes and folders in scrambled order
            Add(pane->Model, QStringLiteral("f%1").arg(n), n % 97 == 0 ? Dir : File, n % 50);
        }
        pane->Sync();
    }
    for (const int column : {int(fcSize), int(fcName)}) {
        for (TFakePane *pane : {&direct, &background}) {
            pane->Model.SetSortColumnIndex(column);
            pane->Model.SetSortOrderAsc(false);
        }
        direct.Model.SortItems();
        background.Model.SortItemsKeepingFocus(nullptr);
        EXPECT_TRUE(background.Model.IsSortPending());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !background.Model.IsSortPending(); }, 15000));
        EXPECT_EQ(Names(background.Model), Names(direct.Model)) << column;
        if (column != fcSize)
            continue;
        // By size, largest first; files of one size by ascending name.
        TCommonFrmLVModel &m = direct.Model;
        int files = 0;
        for (int i = 2; i < m.Count(); ++i) {
            const PFSItem a = m.Item(i - 1), b = m.Item(i);
            if (a->IsFolder || b->IsFolder)
                continue;
            ++files;
            ASSERT_GE(a->FileData.nFileSize, b->FileData.nFileSize) << i;
            if (a->FileData.nFileSize == b->FileData.nFileSize)
                ASSERT_LT(m.CompareSortTexts(a->DisplayName, b->DisplayName), 0) << i;
        }
        EXPECT_GT(files, count / 2);
    }
}

// Plain names whose keys agree in their first 8 or 16 bytes, some ending
// right there: the one that ends first comes first, whether the list is
// ordered at once or, long, in parts side by side off the UI thread.
TEST(ListModelSortRules, NamesThatShareLongBeginningsSortAsTheCollator)
{
    const QStringList stems{"abcdefghi", "abcdefgh", "abcdefgha", "abcdefghijklmnopq", "abcdefghijklmnop",
                            "abcdefghijklmnopa", "abcdefghijklmnopqrstuvwxz", "abcdefghijklmnopqrstuvwxy",
                            "k00_12345.dat", "k00_12345.da", "k00_123456.dat", "k00_1234.dat"};
    TFakePane small;
    for (const QString &name : stems)
        Add(small.Model, name, File);
    small.Sync();
    for (const bool ascending : {true, false}) { // keys that tie in their first bytes, both ways
        small.Model.SetSortOrderAsc(ascending);
        small.Model.SortItems();
        QStringList expected = stems;
        std::stable_sort(expected.begin(), expected.end(), [&](const QString &a, const QString &b) {
            return small.Model.CompareSortTexts(a, b) * (ascending ? 1 : -1) < 0;
        });
        EXPECT_EQ(Names(small.Model), expected) << ascending;
    }
    small.Model.SetSortOrderAsc(true);

    constexpr int count = 48000;
    TFakePane direct, background;
    for (TFakePane *pane : {&direct, &background}) {
        for (int i = 0; i < count; ++i) {
            const int n = (i * 7919) % count;
            Add(pane->Model, stems[n % stems.size()] + (n % 3 ? QString() : QString::number(n % 700)), File);
        }
        pane->Sync();
    }
    direct.Model.SortItems();
    background.Model.SortItemsKeepingFocus(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !background.Model.IsSortPending(); }, 15000));
    EXPECT_EQ(Names(background.Model), Names(direct.Model));
    EXPECT_EQ(Names(direct.Model).mid(0, 3), QStringList({"abcdefgh", "abcdefgh", "abcdefgh"}));
}

} // namespace
