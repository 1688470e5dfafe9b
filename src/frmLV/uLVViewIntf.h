#pragma once
// What a list model may ask of the pane's views, without knowing them: the
// view frame (item count, focus, scrolling, repaint, sort arrow, hit test)
// and the alternative (cover-flow) view. The widgets implement these.
#include "frmLV/uFSItem.h"
#include "frmLV/uLVViewTypes.h"

#include <QPoint>

class TCommonFrmLVModel;
class TLVItemQueries;

class TLVViewSync
{
public:
    virtual ~TLVViewSync() = default;
    virtual int ItemsCount() const = 0;
    // A new item count; every item is asked again (a longer list keeps the
    // focus and scroll position, so results arriving in parts can be shown).
    virtual void SetItemsCount(int count) = 0;
    // Rows added or removed in the middle of the list; the other rows keep
    // their focus and selection.
    virtual void ItemsInserted(int /*first*/, int count) { SetItemsCount(ItemsCount() + count); }
    virtual void ItemsRemoved(int /*first*/, int count) { SetItemsCount(ItemsCount() - count); }
    virtual void RepaintAll() = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual int FocusedItemIndex() const = 0; // -1 when no item is focused
    virtual void SetFocusedItemIndex(int index) = 0;
    virtual void MakeVisible(int index, bool partialOK) = 0;
    virtual void RepaintItem(int index) = 0;
    virtual void SetSortingHeaderIcon(int column, int imageIndex) = 0;
    virtual int GetItemAt(const QPoint &point) const = 0; // -1 over the empty area
    virtual TLVViewMode ViewMode() const { return vmReport; }
    // The list model that answers the views' cell queries from now on.
    virtual void SetItemQueries(TLVItemQueries * /*queries*/) {}
    // Whether the views show the items of this list model now (views that
    // are given none show whichever model talks to them).
    virtual bool Shows(const TLVItemQueries * /*queries*/) const { return true; }
};

class TLVAlterView
{
public:
    virtual ~TLVAlterView() = default;
    virtual TCommonFrmLVModel *CurrentSource() const = 0;
    virtual void SetCurrentSource(TCommonFrmLVModel *model) = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void Clear() = 0;
    virtual void AddItem(PFSItem item) = 0;
    virtual void ThumbGenerated(PFSItem item) = 0;
    virtual void IconGenerated(PFSItem item) = 0;
    virtual void SetFocusedItem(int index) = 0;
    virtual void SetSelectedItem(int index, bool selected) = 0;
};
