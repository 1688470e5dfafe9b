#pragma once
// The part of the list-model contract that is the same for every location
// kind: item access, sorting, the filter test, selection, focus, selection
// statistics, text colours, the first column's icon, drag-over feedback,
// storing dropped data without item IDs and keeping the alternative view in
// step with the list.
#include "frmLV/clsBaseFrmLVModel.h"
#include "frmLV/clsLVItemRequests.h"

#include <QCollator>
#include <QCollatorSortKey>

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TZMMask;

// The up-folder pictures shared by all models (SetUpDirIcons): the small
// icon index (-1 when none) and the large picture (null until loaded; freed
// at shutdown).
int UpDirIconIndex();
const TThumbRequestFormats *UpDirThumbnail();
void FreeUpDirThumbnail();

// The colour of the first file-colour rule ([Files] "FileColor"n) whose
// masks match the name; clNone when none does.
TColor GetFileColorForName(const QString &fileName);

class TCommonFrmLVModel : public TBaseFrmLVModel
{
public:
    TCommonFrmLVModel();
    ~TCommonFrmLVModel() override;

    void SetAlternativeView(TLVAlterView *view) override;
    void ClearItems() override;
    void UpdateAlternativeView() override;
    int CompareItems(PFSItem a, PFSItem b) override;
    void SetSortOrderAsc(bool value) override;
    void SetbSortFolders(bool value) override;
    void SetSortColumnIndex(int value) override;
    // A stable sort: items that compare equal keep their order.
    void SortItems() override;
    // Sorts like SortItems, keeping the focused item focused. A list of
    // BackgroundSortThreshold items or more is sorted by a background job and
    // the new order is put in place in one step later; a newer sort, or a list
    // replaced meanwhile, drops it. Applied runs once the order is in place.
    void SortItemsKeepingFocus(std::function<void()> applied);
    bool IsSortPending() const { return FSortPending; }
    int BackgroundSortThreshold = 5000;
    // Items copied for a background sort per turn of the event loop.
    int SortGatherSlice = 4096;
    bool ItemPassesFilter(const FindData &data, const TFilterAttributes &filter) override;
    void ThumbGenerated(PFSItem item) override;
    void IconGenerated(PFSItem item) override;
    void InitFS(TLVViewSync *viewSync, QObject *callbackDestinator) override;
    void CloseFS() override;
    PFSItem GetFSItemFocused() override;
    PFSItem GetFSItem(int index) override;
    PFSItem GetFSItem(const ItemIdList &list) override;
    TColor GetItemTextColor(int index) override;
    TSelectionStats ReturnSelectionStats() override;
    bool SetFocusedItem(int index, bool scrollToIt) override;
    bool SetFocusedByPidl(const ItemIdList &list) override;
    bool SetFocusedByFileName(const QString &name) override;
    bool SetFocusedByCaption(const QString &caption) override;
    bool SetFocusedByFullPath(const QString &path) override;
    int FindLVIndexByCaption(const QString &caption) override;
    int FindLVIndexByFileName(const QString &name) override;
    void DeselectAll() override;
    void SelectAll(bool withFolders) override;
    void InvertSelection() override;
    void DeselectByFilter() override;
    void SelectByFilter() override;
    void ListviewGetImageIndex(int index, int column, bool overlay, bool &ghosted, int &imageIndex) override;
    void CreateRightIcone(int index) override;
    QStringList DoDropDataNoPIDL(const TDroppedData &data, const ItemIdList &target, QString *errorText) override;
    int DragOverWichItem() override;
    void DoDragOver(const QMimeData *data, const TZMShiftState &shift, const QPoint &point, int &effect) override;
    void DoDragLeave() override;
    void SetUpDirIcons(const QString &upIcon16, const QString &upIcon256) override;

    void SetHeaderIcon(int column, bool ascending);
    void FillAlternativeView();
    void ClearDropHighlight();

    // The three-way text comparison of the sort: logical (digit runs as
    // numbers, letter case ignored) or the locale's case-sensitive order.
    int CompareSortTexts(const QString &a, const QString &b) const;

    QString sTempInternetFiles;
    QString sFontsDir;
    QString sHistory;
    QString DesktopPath;
    // Run after a file operation of this model ends.
    std::function<void()> ActToPerformAfterOperation;

protected:
    // Icon, thumbnail and cloud-state look-ups of the items (delivered to the
    // callback destinator of InitFS).
    TLVItemRequests FItemRequests;
    // The location is the Computer folder (drives sort by column there).
    virtual bool IsComputerFolder() const;

private:
    // One item as a sort sees it: copies of what the order depends on, so that
    // a worker can order them while the items stay with the UI thread. The
    // collation keys are made where the entries are ordered, and only when a
    // comparison needs them.
    struct TSortEntry
    {
        PFSItem Item = nullptr;
        qint64 Number = 0; // the date of Date keys, the size of Size keys
        QString Name;      // the first column's text
        QString Text;      // the sort column's text (Text keys of other columns)
        QString Display;   // DisplayName of folders, which may sort by it
        bool UpDir = false;
        bool Bare = false;
        bool Folder = false;
    };
    enum class TKeyKind { Shell, Date, Size, Text };
    // What the order depends on besides the entries.
    struct TSortRules
    {
        TKeyKind Kind = TKeyKind::Text;
        int Column = 0;
        bool Ascending = true;
        bool SortFolders = false;
        bool ComputerFolder = false;
        bool VirtualFolder = true;
        bool Logical = true;
    };
    class TEntryOrder;
    struct TSortRun;

    TSortRules CurrentSortRules();
    TSortEntry MakeSortEntry(PFSItem item, TKeyKind kind);
    // Orders the entries on any thread; Shell keys ask the model, so they
    // are compared on the UI thread only (model is null elsewhere).
    static std::vector<PFSItem> OrderEntries(const std::vector<TSortEntry> &entries, const TSortRules &rules,
                                             const QCollator &collator, TCommonFrmLVModel *model);
    // Copies the next slice of the list into a background sort's entries and
    // hands them to the worker once all are there.
    void GatherSortSlice(const std::shared_ptr<TSortRun> &run, std::function<void()> applied);
    void FinishBackgroundSort(const std::shared_ptr<TSortRun> &run, const std::function<void()> &applied);
    void ApplyOrder(const std::vector<PFSItem> &order);
    TKeyKind SortKeyKind();
    const QCollator &SortCollator() const;
    void FocusFirstThen(const std::function<bool(PFSItem)> &matches, bool &found);
    bool PassesSelectionRule(PFSItem item, const TZMMask &mask) const;

    QCollator FLogicalCollator;
    QCollator FLocaleCollator;
    quint64 FSortTicket = 0;    // the latest sort; older results are dropped
    bool FSortPending = false;
    std::unique_ptr<QObject> FSortContext; // background results arrive through it
};
