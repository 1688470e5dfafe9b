#pragma once
// The list area of a pane: one frame that shows the pane's items in one of its
// views. Views hold no items: they share one item model (TLVItemModel) that asks
// the pane through the query events below, by item index. The frame implements,
// once for every view, the colours, check boxes, hot tracking, rubber-band
// selection, long press, type-ahead search and the in-place rename editor.
#include "frmLV/uLVItemQueries.h"
#include "frmLV/uLVViewHost.h"
#include "frmLV/uLVViewIntf.h"
#include "frmLV/uLVViewTypes.h"

#include <QEvent>
#include <QFont>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QVector>
#include <QWidget>
#include <functional>
#include <memory>

class QAbstractItemView;
class QHeaderView;
class QLineEdit;
#include <QMenu>
class QMouseEvent;
class QKeyEvent;
class QPainter;
class TLVItemModel;
class TfrmLVVTVSync;
class TfrmLVListViewSync;
class TfrmSmartViewSync;
class TLVItemViewSync;
class TLVSelRect;
class TZMColumnHeader;
class TLongPressTracker;
class TIncrementalSearch;

// An item's picture as the views draw it: the image, half transparent when
// ghosted, with its overlay (0 shared, 1 link, -1 none) in the lower left quarter.
void DrawItemPicture(QPainter *p, const QRect &r, int imageIndex, int overlayIndex, bool ghosted);

// Input the user gives the application (a key, a shortcut, a click, a drop):
// work a pane does in slices between events lets it act on the whole result.
bool IsUserInputEvent(QEvent::Type type);

class TfrmLVSyncsManager : public QWidget, public TLVViewSync, public TLVViewHost
{
    Q_OBJECT
public:
    explicit TfrmLVSyncsManager(QWidget *parent = nullptr);
    ~TfrmLVSyncsManager() override;

    // ---- the items: the pane's list model answers the cells (not owned; none: no items)
    void SetItemQueries(TLVItemQueries *queries) override;
    TLVItemQueries *ItemQueries() const { return FQueries; }
    bool Shows(const TLVItemQueries *queries) const override { return !FQueries || FQueries == queries; }
    // ---- painting the pane adds (asked by index; an unassigned one paints nothing) ----
    std::function<void(int)> OnLVQueryDisplayInfotip;
    std::function<void(int, QString &)> OnLVQueryGetTooltip;
    std::function<void(int, const QRect &, QPainter *)> OnLVQueryThumbnail;
    std::function<void(int, QPainter *, const QRect &, int)> OnQueryAfterNodePaint;
    // ---- notifications ----
    std::function<void(QWidget *, int, int)> OnLVFocusChanged;
    std::function<void(int, const QPoint &)> OnLVContextPopup;
    std::function<void(int)> OnLVItemDblClick;
    std::function<void(int)> OnLVItemCheckClicked;
    std::function<void(int, bool &)> OnLVItemSelChngdByList;
    std::function<void(QVector<bool> &)> OnQuerySelectionSnapShot;
    std::function<void(int, QString &)> OnQueryEdited;
    std::function<void(QObject *)> OnEditionAborted;
    // The editor closed, however it closed (accepted, aborted, view change).
    std::function<void()> OnEditionEnded;
    std::function<void(QObject *)> OnLVEnter;
    std::function<void(QObject *)> OnLVExit;
    std::function<void(int, Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnLVQueryHeaderClick;
    std::function<void(int &, Qt::KeyboardModifiers)> OnLVQueryKeyDown;
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnLVQueryMouseDown;
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnLVQueryMouseUp;
    std::function<void(Qt::MouseButtons, Qt::KeyboardModifiers, int, int)> OnLVQueryMouseMove;
    std::function<void()> OnLVMouseLeave;
    std::function<void(int)> OnLVQueryItemLongPress;
    // The list area starts (true) or stops (false) scrolling: a scroll thumb
    // of the view shown is held, or its wheel steps follow one another.
    std::function<void(bool)> OnLVQueryStateChange;
    bool IsScrolling() const { return FThumbHeld || FWheelSettle.isActive(); }
    // How long the wheel stays still before a spin counts as ended, in ms.
    static constexpr int WheelSettleMs = 250;
    // Lets go of every event handler above and of the item queries (their
    // owner is going; the views may still report a last focus change).
    void UnbindEvents();

    // ---- views ----
    TLVViewMode ViewMode() const override { return FViewMode; }
    void SetViewMode(TLVViewMode mode);
    bool IsViewModeWithThumbs() const override { return ViewModeDrawsThumbnails(FViewMode); }
    QAbstractItemView *CurrentListView() const;
    QHeaderView *ReportHeader() const;
    int HeaderHeight() const;
    TLVItemModel *ItemModel() const override { return FModel; }
    TfrmLVSyncBase *SyncBase() const { return FSyncBase; }
    TfrmLVVTVSync *DetailsSync() const { return FVTVSync.get(); }
    TfrmLVListViewSync *ListSync() const { return FListSync.get(); }
    TfrmSmartViewSync *SmartSync() const { return FSmartSync.get(); }
    TZMColumnHeader *ZMColumnHeaders() const { return FZMColumnHeaders.get(); }

    int ItemsCount() const override;
    void SetItemsCount(int count) override;
    void ItemsInserted(int first, int count) override;
    void ItemsRemoved(int first, int count) override;
    int FocusedItemIndex() const override;
    void SetFocusedItemIndex(int index) override;
    QPoint OffsetXY() const;
    void SetOffsetXY(const QPoint &offset);
    void SetVertOffset(int y);
    void RepaintItem(int index) override;
    void RepaintAll() override;
    void MakeVisible(int index, bool partial) override;
    QRect GetDisplayRect(int index) const;
    QRect GetLabelRect(int index) const;
    int GetItemAt(int x, int y) const;
    int GetItemAt(const QPoint &point) const override { return GetItemAt(point.x(), point.y()); }
    void BeginUpdate() override;
    void EndUpdate() override;
    QPoint ClientToScreen(const QPoint &p) const;
    QPoint ScreenToClient(const QPoint &p) const;

    // Column set of the details view (the column model puts its set here).
    void SetColumns(const QVector<TLVColumn> &columns);
    QVector<TLVColumn> Columns() const;
    // The image index SortAscendingImage or SortDescendingImage shows the
    // header's own sort arrow; another index shows that image.
    void SetSortingHeaderIcon(int columnIndex, int imageIndex) override;
    static constexpr int SortAscendingImage = -1000;
    static constexpr int SortDescendingImage = -1001;

    // ---- rename editor ----
    void EditBegin(int itemIndex, const QString &labelValue);
    // The open editor moves onto the row the item it renames has now (rows
    // came or went above it); its text and selection stay.
    void EditFollow(int itemIndex);
    void EditStop();
    void EditLabelCycleSelection(int itemIndex);
    bool IsEditing() const { return FIsEditing; }
    QLineEdit *LabelEditor() const { return FLabelEdit; }

    // ---- look ----
    void SetListCursor(const QCursor &cursor);
    void SetShowGridLineInReport(bool show);
    bool ShowGridLines() const override { return FShowGridLines; }
    void SetListModeIndentation(int value);
    int ListModeIndentation() const { return FListModeIndentation; }
    QMenu *CheckBoxPopupMenu() const { return FCheckBoxPopupMenu; }
    void SetCheckBoxPopupMenu(QMenu *menu) { FCheckBoxPopupMenu = menu; }
    void SetColorWindowBackground(const QColor &c);
    void SetColorTexte(const QColor &c);
    void SetColorSelection(const QColor &c) { FColorSelection = c; }
    void SetColorBackgrSelection(const QColor &c) { FColorBackgrSelection = c; }
    void SetColorCurrTexte(const QColor &c) { FColorCurrTexte = c; }
    void SetColorCurrBckGrTexte(const QColor &c) { FColorCurrBckGrTexte = c; }
    void SetColorOdd(const QColor &c) { FColorOdd = c; }
    void SetColorCompressed(const QColor &c) { FColorCompressed = c; }

    // ---- drawing rules shared by every view ----
    using TItemLook = TLVItemLook;
    TItemLook ItemLook(int index, bool oddRow, const QFont &baseFont, bool withUnderline = true) const override;
    void DrawImage(QPainter *p, const QRect &r, int imageIndex, int overlayIndex, bool ghosted) const override;
    void DrawCheckBox(QPainter *p, const QRect &displayRect, int index) const override;
    void DrawThumbnail(int index, const QRect &square, QPainter *p) const override;
    void DrawAfterCell(int index, QPainter *p, const QRect &cell, int column) const override;
    QRect CheckBoxRect(const QRect &displayRect) const;
    bool CustomColors() const;
    int ThumbnailSize() const override;
    int ScaledPx(int px) const override;
    int RowWidth() const override { return width(); }
    bool RubberBandShown() const;
    int HotItem() const { return FHotItem; }
    // A press there goes to an item's check box (its click toggles the item).
    bool IsOnCheckBox(const QPoint &pos) const;

    // ---- query helpers (false/-1/empty for indexes out of range or no items) ----
    bool QuerySelected(int index) const;
    bool QueryBolded(int index) const;
    bool QueryFolder(int index) const;
    bool QueryUpDir(int index) const;
    bool QueryCompressed(int index) const;
    QColor QueryCustomColor(int index) const;
    QString QueryText(int index, int column) const override;
    int QueryImageIndex(int index, int column, bool overlay, bool *ghosted) const override;
    void QueryInitItem(int index) const override;
    QString QueryTooltip(int index) const override;

    // ---- input from the views (true = consumed) ----
    bool ViewMouseDown(QMouseEvent *e) override;
    bool ViewMouseMove(QMouseEvent *e) override;
    bool ViewMouseUp(QMouseEvent *e) override;
    void ViewMouseLeave() override;
    bool ViewClick(const QPoint &pos, Qt::KeyboardModifiers mods) override;
    bool ViewDblClick(const QPoint &pos, Qt::KeyboardModifiers mods) override;
    bool ViewContextPopup(const QPoint &pos, Qt::KeyboardModifiers mods) override;
    bool ViewKeyDown(QKeyEvent *e) override;
    bool ViewCharInput(const QString &text) override;
    void ViewFocusIn() override;
    void ViewFocusOut() override;
    void ViewFocusChanged(int oldIndex, int newIndex) override;
    void ViewHeaderClicked(int column, Qt::MouseButton button, Qt::KeyboardModifiers mods, const QPoint &pos) override;
    void ViewColumnResized(int column, int newWidth) override;
    void ViewInfotip(int index) override;
    void ViewWheelScrolled() override;
    void SetPreviousIndexFocused(int index) { FPreviousIndexFocused = index; }
    int PreviousIndexFocused() const { return FPreviousIndexFocused; }

    // Hover time of hot tracking (the system's, or the setting) in ms.
    void SetListViewHoverTime(int ms) { FListViewHoverTime = ms; }

    // ---- type-ahead ----
    // A search through a long list runs in slices of TypeAheadSliceMs between
    // events. Letters and other plain keys typed into the list meanwhile wait
    // and are handled in their order once it ends; any other input (another
    // key, a click, a shortcut) first lets the search and the waiting keys end.
    static inline int TypeAheadSliceMs = 8;
    bool IsTypeAheadRunning() const { return FScan.Running || !FTypedKeys.isEmpty(); }
    void FinishTypeAhead() { RunTypeAhead(true); }

protected:
    void focusInEvent(QFocusEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool RubberBand(Qt::MouseButtons buttons, const QPoint &pt);
    void UpdateSelRect(const QRect &band);
    void HideSelRect();
    int CheckBoxHit(const QPoint &pos) const;
    bool CheckBoxClick(const QPoint &pos, Qt::KeyboardModifiers mods);
    void HoverTimerFired();
    bool MainWindowIsActive() const;
    bool TypeAhead(const QString &text);
    void StartTypeAheadScan(const QString &search);
    bool ScanTypeAheadSlice(bool whole);
    void RunTypeAhead(bool whole);
    void QueueTypeAhead();
    void DropTypeAhead();
    void WatchInputWhileTypeAheadRuns(bool watch);
    bool IsWaitingKey(const QObject *receiver, const QEvent *event) const;
    void EditorAccept();
    void EditorAbort();
    bool InRange(int index) const;
    QList<TLVItemViewSync *> AllViews() const;
    void SetViewsPaletteColor(QPalette::ColorRole role, const QColor &c);
    void WatchScrollThumbs(QAbstractItemView *view);
    void ScrollingMayHaveChanged(bool wasScrolling);

    TLVItemModel *FModel = nullptr;
    TLVItemQueries *FQueries = nullptr;
    std::unique_ptr<TfrmLVVTVSync> FVTVSync;
    std::unique_ptr<TfrmLVListViewSync> FListSync;
    std::unique_ptr<TfrmSmartViewSync> FSmartSync;
    TfrmLVSyncBase *FSyncBase = nullptr;
    std::unique_ptr<TZMColumnHeader> FZMColumnHeaders;
    std::unique_ptr<TLongPressTracker> LongPressTacker;
    std::unique_ptr<TIncrementalSearch> FIncrementalSearch;
    // The type-ahead's search going on over several events: from row Next
    // on, Left rows of Count still to try (Last: the record of the row tried
    // last, to see that the rows were ordered anew since).
    struct TTypeAheadScan
    {
        bool Running = false;
        QString Text;
        int Next = 0;
        int Left = 0;
        int Count = 0;
        const void *Last = nullptr;
        bool Queued = false;
    } FScan;
    // A plain key typed into the list while the search ran, and when.
    struct TTypedKey
    {
        int Key;
        Qt::KeyboardModifiers Modifiers;
        QString Text;
        qint64 TypedAtMs;
    };
    QList<TTypedKey> FTypedKeys;
    const TTypedKey *FReplaying = nullptr;
    class TTypeAheadInputWatch;
    std::unique_ptr<TTypeAheadInputWatch> FInputWatch;
    TLVViewMode FViewMode = vmReport;
    int FListViewHoverTime = 400;
    bool FLongPressed = false;
    bool FShowGridLines = false;
    int FEditLabelOnItemIndex = -1;
    void PlaceEditor(int itemIndex);
    int FPreviousIndexFocused = -1;
    bool FIsEditing = false;
    bool FClosing = false;
    int FEditCycle = 0;
    int FHotTrackToSelect = -1;
    int FHotItem = -1;
    QPointer<QMenu> FCheckBoxPopupMenu;
    QPoint FSelRectOriginPt;
    TLVSelRect *SelRectForm = nullptr;
    QVector<bool> FSelectionSnapShot;
    QVector<int> FItemsUnderSelRect;
    QColor FColorWindowBackground, FColorTexte, FColorSelection, FColorBackgrSelection,
        FColorCurrTexte, FColorCurrBckGrTexte, FColorOdd, FColorCompressed;
    int FListModeIndentation = 2;
    QLineEdit *FLabelEdit = nullptr;
    QTimer FHoverTimer;
    bool FThumbHeld = false;
    // Runs from each wheel step that scrolled until the wheel has been still a moment.
    QTimer FWheelSettle;
    QPoint FPressPos;
};
