// The contract of non-folder sources, driven through an in-memory back-end
// the way a pane's archive model drives a real one.
#include "frmLV/clsCommonFrmLVModel.h"
#include "nonwinfs/clsBaseNonWinFS.h"
#include "zmMemoryNonWinFS.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(handler.AddEndPathDelim(QStringLiteral(" a/b ")), QStringLiteral("a/b/"));
    EXPECT_EQ(handler.AddEndPathDelim(QStringLiteral("a/")), QStringLiteral("a/"));
    EXPECT_EQ(handler.RemoveEndPathDelim(QStringLiteral("a/b")), QStringLiteral("a/b"));
    EXPECT_EQ(handler.RemoveEndPathDelim(QStringLiteral("a/b/")), QStringLiteral("a/b"));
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

} // namespace
