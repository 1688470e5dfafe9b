#pragma once
// What the adapters over Qt's item views share: the current row is the frame's
// focused item, offsets are the scroll bars, coordinates are the viewport's.
// A view is attached to the frame's item model only while it is the one shown,
// so hidden views do no layout work when the list changes.
#include "frmLV/uLVViewHost.h"

class QAbstractItemModel;

class TLVItemViewSync : public TfrmLVSyncBase
{
public:
    TLVItemViewSync(TLVViewHost *frame, TLVItemModel *model) : FFrame(frame), FModel(model) {}

    QAbstractItemView *Control() const override { return FView; }
    // Shows the frame's items (true) or lets go of them (false).
    void Attach(bool attached);
    bool IsAttached() const;

    int FocusedItemIndex() const override;
    void SetFocusedItemIndex(int index) override;
    QPoint OffsetXY() const override;
    void SetOffsetXY(const QPoint &offset) override;
    void SetVertOffset(int y) override;
    void RepaintItem(int index) override;
    void RepaintAll() override;
    QRect GetDisplayRect(int index) const override;
    int GetItemAt(int x, int y) const override;
    void MakeVisible(int index, bool partial) override;
    void BeginUpdate() override;
    void EndUpdate() override;
    QPoint ClientToScreen(const QPoint &p) const override;
    QPoint ScreenToClient(const QPoint &p) const override;

    // The focus frame around the focused item's rectangle while the view has the focus.
    void DrawFocusFrame(QPainter *p, int index, const QRect &r) const;

    TLVViewHost *Frame() const { return FFrame; }
    TLVItemModel *ItemModel() const { return FModel; }

protected:
    void SetView(QAbstractItemView *view) { FView = view; }
    bool InRange(int index) const;

    TLVViewHost *FFrame;
    TLVItemModel *FModel;
    QAbstractItemView *FView = nullptr;
    int FUpdateCount = 0;
};
