#pragma once
// Views docked above a pane's list that show the same items another way and
// follow the list's focus. The Thumb Flow shows the items' thumbnails in a row
// in 3-D (TFlyingCow); clicking one makes it the pane's focused item. The row
// holds a window of the list around the focused item, never the whole list,
// so filling it after a listing or a sort costs the same for any folder.
#include "frmLV/uLVViewIntf.h"

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QToolButton;
class TFlyingCow;
class TFrmLVControler;

// What every alternative view has: the pane's controller it reads items and
// asks thumbnails through, the model whose notifications it takes, and the two
// ways it talks back.
class TfrmLVAlterBase : public QWidget, public TLVAlterView
{
    Q_OBJECT
public:
    explicit TfrmLVAlterBase(QWidget *parent = nullptr) : QWidget(parent) {}

    TFrmLVControler *ParentLV() const { return FParentLV; }
    virtual void SetParentLV(TFrmLVControler *controller) = 0;
    TCommonFrmLVModel *CurrentSource() const override { return FCurrentSource; }
    void SetCurrentSource(TCommonFrmLVModel *model) override { FCurrentSource = model; }

    // The user picked an item (the view, its index).
    std::function<void(TfrmLVAlterBase *, int)> OnFocusedItemChanged;
    // The user asked to close the view; the pane closes it.
    std::function<void(TfrmLVAlterBase *)> OnCloseRequest;

protected:
    TFrmLVControler *FParentLV = nullptr;
    TCommonFrmLVModel *FCurrentSource = nullptr;
};

class TfrmLVAlterCoverFlow : public TfrmLVAlterBase
{
    Q_OBJECT
public:
    explicit TfrmLVAlterCoverFlow(QWidget *parent = nullptr);
    ~TfrmLVAlterCoverFlow() override;

    void SetParentLV(TFrmLVControler *controller) override;
    void SetFocusedItem(int index) override;
    void SetSelectedItem(int, bool) override {}
    void Clear() override;
    void AddItem(PFSItem item) override;
    void BeginUpdate() override;
    void EndUpdate() override;
    void ThumbGenerated(PFSItem item) override;
    void IconGenerated(PFSItem) override {}

    // The renderer's item r is the list's item r + WindowStart().
    TFlyingCow *Renderer() const { return fc.get(); }
    int WindowStart() const { return FWindowStart; }
    static constexpr int WindowItems = 400;
    // How long filling the row in view at the end of an update may take
    // (tests of what the row holds after one frame raise it: a loaded
    // machine may spend it on the first picture alone).
    static inline int RowFillBudgetMs = 8;
    QWidget *Surface() const { return pnlCoverFlow; }
    QLabel *NameLabel() const { return lblItemName; }
    QToolButton *CloseButton() const { return btnClose; }
    bool IsUpdating() const { return FIsUpdating; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void FillRowInView();
    void PictureWanted(int rowIndex);
    void AskThumbnailsInView();
    void AskThumbnail(int rowIndex);
    PFSItem ItemAt(int index) const;
    // Puts the list's item index in the row, refilling the row around it when
    // it lies outside or near an end of the window; the row keeps its place so
    // it still glides to the item.
    void ShowWindowAround(int index);
    int RowIndex(int listIndex) const;
    // Hands the item's finished thumbnail to the renderer; false when it has none.
    bool ShowThumbnail(PFSItem item);
    void ShowIconThumbsDue();
    void SurfacePressed(const QPoint &pos);
    void SurfaceMoved(const QPoint &pos);
    static int PlaceholderSize();
    static int PlaceholderIndex(bool folder);
    void ReadPlaceholdersAhead();
    QImage Placeholder(bool folder) const;
    const QImage &PlaceholderOf(bool folder);

    QWidget *pnlCoverFlow;
    QLabel *lblItemName;
    QToolButton *btnClose;
    std::unique_ptr<TFlyingCow> fc;
    QImage FolderIcon, FileIcon;
    bool FIsUpdating = false;
    bool FRowFillAwaitsPaint = false; // the row in view fills once the flow is painted
    int FListCount = 0;   // items of the list the row stands for
    int FWindowStart = 0; // the list's index of the row's first item
    int FListCurrent = 0; // the list's index of the row's current item
    // Icon-only thumbnails whose pictures are being read: the list's index and
    // the item it held then, compared again before the item is touched.
    QList<std::pair<int, PFSItem>> FIconThumbsDue;
};
