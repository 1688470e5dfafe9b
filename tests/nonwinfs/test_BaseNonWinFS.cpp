// The contract of non-folder sources, driven through an in-memory back-end
// the way a pane's archive model drives a real one.
#include "frmLV/clsCommonFrmLVModel.h"
#include "nonwinfs/clsBaseNonWinFS.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// An archive held in memory: a flat list of entries with full paths.
class TMemoryNonWinFS : public TBaseNonWinFS
{
public:
    explicit TMemoryNonWinFS(int caps) : TBaseNonWinFS(nwtARCZMX) { FNonFSCaps = caps; }

    void AddEntry(const QString &fullPath, bool folder, qint64 size = 0, quint32 attributes = 0)
    {
        auto entry = std::make_unique<TFSItem>();
        entry->SelfManaged = true;
        entry->SetFullPath(fullPath);
        entry->DisplayName = fullPath.section(FDelimiter, -1);
        entry->IsFolder = folder;
        entry->UnpSize = size;
        entry->FileData.dwFileAttributes = attributes | (folder ? FILE_ATTRIBUTE_DIRECTORY : 0);
        FAll.push_back(std::move(entry));
    }

    void SetPath(const QString &value) override
    {
        QString path = value.startsWith(FDelimiter) ? value.mid(1) : value;
        if (!path.isEmpty())
            path = AddEndPathDelim(path);
        while (!path.isEmpty() && !FolderExistsInArc(RemoveEndPathDelim(path)))
            path = AddEndPathDelim(RemoveEndPathDelim(path).section(FDelimiter, 0, -2));
        if (path == QString(FDelimiter))
            path.clear();
        FPath = path;
        FShown.clear();
        for (const auto &entry : FAll) {
            const QString parent = entry->FullPath().section(FDelimiter, 0, -2);
            if (parent == RemoveEndPathDelim(FPath))
                FShown.append(entry.get());
        }
        FItemCount = int(FShown.size());
    }
    PArcZMItem GetPArcZMItem(int index) override { return FShown.value(index); }
    QString GetItemText(PArcZMItem item, int) override { return item->DisplayName; }
    bool FolderExistsInArc(const QString &name) override { return Exists(name, true); }
    bool FileExistsInArc(const QString &name) override { return Exists(name, false); }
    bool FolderIsSubfolderOfThisArc(const QString &path) override { return FolderExistsInArc(RemoveEndPathDelim(path)); }
    bool FolderIsSubfolderOfThisPath(const QString &path) override
    {
        return FolderExistsInArc(FPath + RemoveEndPathDelim(path));
    }
    void OpenNonWinFS(const QString &path) override
    {
        if (path.isEmpty())
            throw EZMNonWinFSError(QStringLiteral("cannot open"));
        CurrentFileDealingWith = path;
    }
    void CloseNonWinFS() override {}

    // The rest of the contract is not used by this test's pane.
    void PrepareExtraction(TTrdNonFS *, bool, const QStringList *, const QString &, const QString &, const QString &) override {}
    void ThreadExtract(TTrdNonFS *, const QStringList *, const QString &, const QString &, const QString &) override {}
    void ThreadInsert(TTrdNonFS *, const QStringList *, const QString &, const QString &) override {}
    void ThreadRename(TTrdNonFS *, const QString &, const QString &) override {}
    void ThreadAddOrCreateDir(TTrdNonFS *, const QStringList *, bool) override {}
    void ThreadDelete(TTrdNonFS *, const QStringList *) override {}
    void OperationThreadTerminated(TTrdNonFS *) override {}
    QString GetDestinationPath(const QString &, const QString &) override { return {}; }
    bool GetFiles(const QStringList &, const QString &, const QString &, const QString &, const QString &,
                  const TActionToEnd &, bool, bool) override { return false; }
    bool PutFiles(const QStringList &, const QString &, const QString &, const QString &, const TActionToEnd &,
                  bool) override { return false; }
    bool RenameItem(PArcZMItem, const QString &, const TActionToEnd &, bool) override { return false; }
    bool DeleteItems(const QList<PArcZMItem> &, const QString &, const TActionToEnd &, bool) override { return false; }
    bool CreateDir(const QString &, const TActionToEnd &, bool) override { return false; }
    void GetHeaders(THeaderCol &) override {}
    void SortList(int, bool) override {}
    QString GetLastErrorMsg() override { return {}; }
    TSortType ColumnSortType(int) override { return stString; }
    TFormatType ColumnFormatType(int) override { return ftNone; }
    QString GetHintText(PArcZMItem) override { return {}; }
    void CalcDirSize(PArcZMItem) override {}
    bool IsOperationThreadRunning() override { return false; }
    bool CanYouHandleThis(const QString &) override { return false; }
    QString GetPluginName() override { return QStringLiteral("Plugin/memory"); }
    QString GetItemsProperties(bool, PArcZMItem) override { return {}; }
    bool EnumerateSubFolders(const QString &, bool, bool, bool, QStringList &) override { return false; }
    bool HasSubFolder(const QString &) override { return false; }

private:
    bool Exists(const QString &name, bool folder) const
    {
        for (const auto &entry : FAll) {
            if (entry->IsFolder == folder && entry->FullPath().compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }
    std::vector<std::unique_ptr<TFSItem>> FAll;
    QList<PArcZMItem> FShown;
};

// The part of an archive model this test needs: list the handler's folder.
class TMemoryArchiveModel : public TCommonFrmLVModel
{
public:
    explicit TMemoryArchiveModel(TBaseNonWinFS &handler) : FHandler(handler) {}
    void List(const QString &folder)
    {
        ClearItems();
        FHandler.SetPath(folder);
        for (int i = 0; i < FHandler.ItemCount(); ++i) {
            PArcZMItem entry = FHandler.GetPArcZMItem(i);
            PrepareHandlerEntryForListing(*entry, FHandler.GetItemText(entry, 0));
            if (ItemPassesFilter(entry->FileData, FilterAttrs))
                Items().append(entry);
        }
    }
    QString GetSortText(PFSItem item, int) override { return item->DisplayName; }
    bool ColumnsAreShell() override { return false; }
    bool ColumnIsDate(int) override { return false; }
    bool ColumnIsSize(int) override { return false; }

private:
    TBaseNonWinFS &FHandler;
};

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

    TMemoryArchiveModel model(handler);
    model.FilterAttrs.bFilterOnFN = true;
    model.FilterAttrs.CurFilterFN = QStringLiteral("*.txt");
    model.List(QStringLiteral("/docs/missing/deeper"));  // falls back to the nearest existing folder
    EXPECT_EQ(handler.Path(), QStringLiteral("docs/"));
    ASSERT_EQ(model.Count(), 1);                          // plain entries are filtered by name too
    EXPECT_EQ(model.Item(0)->DisplayName, QStringLiteral("readme.txt"));

    model.FilterAttrs.bFilterOnFN = false;
    model.List(QStringLiteral("docs"));
    ASSERT_EQ(model.Count(), 2);
    PArcZMItem big = handler.GetPArcZMItem(0);
    EXPECT_EQ(big->FileData.nFileSize, quint64(6'000'000'000)); // 64-bit sizes survive listing
    model.List(QString());                                  // the model frees nothing of the handler's
    EXPECT_EQ(handler.Path(), QString());
    EXPECT_EQ(model.Count(), 2);
    EXPECT_EQ(big->DisplayName, QStringLiteral("big.iso"));
    EXPECT_TRUE(handler.FolderIsSubfolderOfThisPath(QStringLiteral("docs/")));
    EXPECT_TRUE(handler.FileExistsInArc(QStringLiteral("DOCS/README.TXT")));
}

} // namespace
