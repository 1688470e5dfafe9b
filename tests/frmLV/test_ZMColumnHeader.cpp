// The column model: the default set with its visibility rules, widths and
// display order, folder-specific sets, and the order string.
#include "frmLV/clsZMColumnHeader.h"

#include "Utils/uSettings.h"
#include "frmLV/uFSItem.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A header that keeps the columns it was given; positions can be moved as a
// user dragging column headers would.
class TFakeHeader : public TColumnHeaderView
{
public:
    QList<TColumnSpec> Columns;
    std::map<int, int> Positions; // column -> display position
    // Counts finished updates. Tests compare it before and after a call to tell a rebuilt header
    // from one left alone.
    int Updates = 0;
    // Updates begun but not ended; it must be back at 0 when a call on the column model returns.
    int Depth = 0;

    int ColumnCount() const override { return int(Columns.size()); }
    int ColumnPosition(int column) const override
    {
        const auto found = Positions.find(column);
        // A column with no recorded position is shown at its own index.
        return found != Positions.end() ? found->second : column;
    }
    void BeginUpdate() override { ++Depth; }
    void EndUpdate() override
    {
        --Depth;
        ++Updates;
    }
    void ClearColumns() override
    {
        Columns.clear();
        Positions.clear();
    }
    void AddColumn(const TColumnSpec &spec) override
    {
        // The size before the append is the new column's index, so the first column gets key 0.
        // Appending first would shift each key by one.
        Positions[int(Columns.size())] = spec.Position;
        Columns.append(spec);
    }
    // The column must have been added already, as the index is not checked.
    void SetColumnHidden(int column, bool hidden) override { Columns[column].Hidden = hidden; }
    // Seven per character keeps widths independent of the fonts installed.
    int TextWidth(const QString &text) const override { return int(text.size()) * 7; }
    // Doubling makes scaling visible: 26 becomes 52, while a width that was not scaled keeps its
    // number.
    int ScaledPx(int pixels) const override { return pixels * 2; }
};

// Saves the three column settings when built and puts them back when the scope ends, also when a
// failed ASSERT leaves the test early. The settings are shared by the whole process, so a change
// would otherwise reach later tests.
struct TSettingsGuard
{
    bool Last = ZMSettings::ShowColumnLastAccDate, Creation = ZMSettings::ShowColumnCreationDate,
         Attributes = ZMSettings::ShowColumnAttributes;
    ~TSettingsGuard()
    {
        ZMSettings::ShowColumnLastAccDate = Last;
        ZMSettings::ShowColumnCreationDate = Creation;
        ZMSettings::ShowColumnAttributes = Attributes;
    }
};

QList<bool> Hidden(const TFakeHeader &header)
{
    QList<bool> hidden;
    for (const TColumnSpec &spec : header.Columns)
        hidden.append(spec.Hidden);
    return hidden;
}

TEST(ZMColumnHeader, DefaultSetFollowsSettings)
{
    TSettingsGuard guard;
    ZMSettings::ShowColumnLastAccDate = false;
    ZMSettings::ShowColumnCreationDate = true;
    ZMSettings::ShowColumnAttributes = false;
    TFakeHeader header;
    TZMColumnHeader columns(&header);
    // Widths go by column index: 300 for the name, 26 for the online status, 80 for the size. The
    // five columns after them get no width here.
    columns.SetColumnWidths({300, 26, 80});
    columns.InsertDefaultColumnHeaders();
    ASSERT_EQ(header.Columns.size(), 8);
    EXPECT_EQ(header.Depth, 0);
    // Index 1 is the online-status column, hidden until the folder is an online one; 5 and 7
    // belong to the two settings turned off above.
    EXPECT_EQ(Hidden(header), (QList<bool>{false, true, false, false, false, true, false, true}));
    EXPECT_EQ(header.Columns[dcName].Caption, QStringLiteral("Name"));
    EXPECT_EQ(header.Columns[dcName].Width, 300);
    EXPECT_EQ(header.Columns[dcSize].Width, 80);
    EXPECT_EQ(header.Columns[dcSize].Alignment, Qt::AlignRight);
    EXPECT_EQ(header.Columns[dcModified].Width, 120); // not given: the default width
    EXPECT_TRUE(header.Columns[dcOnlineStatus].Caption.isEmpty());
    EXPECT_TRUE(header.Columns[dcOnlineStatus].FixedWidth);
    EXPECT_EQ(header.Columns[dcOnlineStatus].Width, 52); // 26 px at 96 DPI, scaled
    EXPECT_EQ(columns.ColDefaultTitleText[dcOnlineStatus], QStringLiteral("ZMOnlineStatus"));
    EXPECT_EQ(columns.ColumnItem(dcModified)->Flag, TColumnFlag::TypeDate);
    EXPECT_TRUE(columns.IsDefaultColumns);
    EXPECT_FALSE(columns.IsDefaultColumnChanged);

    // Switches the column already in the header, in both directions, with no new insertion in
    // between.
    columns.SetIsOnlineStorageFolder(true);
    EXPECT_FALSE(header.Columns[dcOnlineStatus].Hidden);
    columns.SetIsOnlineStorageFolder(false);
    EXPECT_TRUE(header.Columns[dcOnlineStatus].Hidden);
}

TEST(ZMColumnHeader, OrderStringAndUserReordering)
{
    TFakeHeader header;
    TZMColumnHeader columns(&header);
    // The persisted default has seven digits; the string handed back has eight.
    columns.SetColumnsArrayFromString(QStringLiteral("0123456"));
    EXPECT_EQ(columns.GetColumnsArrayAsString(), QStringLiteral("01234567"));
    // The digit at each place is the column shown there. Columns left out follow in ascending
    // order, so "0324" is completed with 1, 5, 6 and 7.
    columns.SetColumnsArrayFromString(QStringLiteral("0324"));
    EXPECT_EQ(columns.GetColumnsArrayAsString(), QStringLiteral("03241567"));
    // One repeats a column, one names column 9 of eight, one has no digits. Each is refused whole
    // and the earlier order stays.
    for (const char *broken : {"0013", "0193", "abc"}) {
        columns.SetColumnsArrayFromString(QString::fromLatin1(broken));
        EXPECT_EQ(columns.GetColumnsArrayAsString(), QStringLiteral("03241567")) << broken;
    }

    // Rebuilt default columns take the saved order.
    columns.InsertDefaultColumnHeaders();
    EXPECT_EQ(header.Columns[dcType].Position, 1);
    EXPECT_EQ(header.Columns[dcSize].Position, 2);

    // The user swaps name and size: recorded, and the tree is left alone
    // while the titles were not reloaded.
    header.Positions[dcName] = 2;
    // Columns 0 and 2 trade places, so the order 0, 3, 2, 4 becomes 2, 3, 0, 4.
    header.Positions[dcSize] = 0;
    const int updates = header.Updates;
    // The header's positions are read even though no titles are loaded and nothing is inserted.
    columns.InsertDefaultColumnHeaders();
    EXPECT_EQ(header.Updates, updates);
    EXPECT_EQ(columns.Count(), 0);
    EXPECT_EQ(columns.GetColumnsArrayAsString(), QStringLiteral("23041567"));

    // Titles have to be loaded again before an insertion rebuilds the header, here with exactly
    // one update.
    columns.SetDefaultColumnsTitles();
    columns.InsertDefaultColumnHeaders();
    EXPECT_EQ(header.Updates, updates + 1);
    EXPECT_EQ(columns.Count(), 8);
}

class TFakeShellColumns : public TShellColumnSource
{
public:
    QList<TShellColumnInfo> Infos;
    bool GetColumnInfo(int column, TShellColumnInfo &info) override
    {
        // False past the last entry tells the caller where the shell's columns end.
        if (column >= Infos.size())
            return false;
        info = Infos.at(column);
        return true;
    }
    bool GetColumnText(const ItemIdList &, int column, QString &text) override
    {
        // Odd columns give no text, which shows whether a missing text keeps its place in the
        // details or shifts those after it.
        if (column % 2)
            return false;
        text = QStringLiteral("text%1").arg(column);
        return true;
    }
};

TEST(ZMColumnHeader, FolderColumnsTakeSavedWidths)
{
    TFakeShellColumns shell;
    for (int i = 0; i < 10; ++i) {
        // Column 3 alone lacks the shown-by-default flag. Column 1 alone gets alignment 1,
        // expected as right-aligned below, and the average character counts run from 10 to 19.
        const quint32 state = (i == 3 ? 0u : TColumnFlag::ShownByDefault) | TColumnFlag::TypeText;
        shell.Infos.append({QStringLiteral("c%1").arg(i), i == 1 ? 1 : 0, 10 + i, state, true});
    }
    TFakeHeader header;
    TZMColumnHeader columns(&header);
    // Entry 1, the 26, belongs to the online status and is skipped, which leaves seven widths for
    // nine listed columns. The last two are shell columns 8 and 9, with 18 and 19 characters, so
    // 108 and 114.
    columns.ColDefaultTitleSizes = {200, 26, 91, 92, 93, 94, 95, 96};
    ASSERT_EQ(columns.GetColumnsTitles(&shell, ItemIdList::Desktop()), 9); // column 3 is not shown by default
    QList<int> widths;
    for (int p = 0; p < columns.Count(); ++p)
        widths.append(columns.ColumnItem(p)->Width);
    // Seven listed columns take saved widths (skipping the online-status
    // entry); the rest keep average characters x 6.
    EXPECT_EQ(widths, (QList<int>{200, 91, 92, 93, 94, 95, 96, 18 * 6, 19 * 6}));
    EXPECT_EQ(columns.ColumnItem(1)->Alignment, Qt::AlignRight);
    // With column 3 left out, place 3 in the list holds shell column 4. Index keeps the shell's
    // own number, which differs from the place from here on.
    EXPECT_EQ(columns.ColumnItem(3)->Index, 4);

    columns.ApplyColumnTitles(true);
    EXPECT_FALSE(columns.IsDefaultColumns);
    ASSERT_EQ(header.Columns.size(), 9);
    EXPECT_EQ(header.Columns[3].Caption, QStringLiteral("c4"));
    // The online-status switch does not touch a folder-specific set.
    columns.SetIsOnlineStorageFolder(true);
    // Index 1 is the online status only in the default set; here it is the shell's "c1".
    EXPECT_FALSE(header.Columns[1].Hidden);

    TFSItem item;
    EXPECT_EQ(columns.GetColumnDetails(&shell, ItemIdList(), ItemIdList(), item), 0);
    const QStringList &details = item.Extra().VirtColDetails;
    // One entry per listed column, in list order: place 3 asks for shell column 4 and gets
    // "text4", and place 1 stays as an empty entry.
    ASSERT_EQ(details.size(), 9);
    EXPECT_EQ(details[0], QStringLiteral("text0"));
    EXPECT_TRUE(details[1].isEmpty()); // shell column 1 gave no text
    EXPECT_EQ(details[3], QStringLiteral("text4"));

    // Without a column source both calls answer -1, distinct from the 0 of a successful details
    // call.
    EXPECT_EQ(columns.GetColumnsTitles(nullptr, ItemIdList()), -1);
    EXPECT_EQ(columns.GetColumnDetails(nullptr, ItemIdList(), ItemIdList(), item), -1);
}

} // namespace
