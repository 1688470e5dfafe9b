/*
 * Shows one tip window on behalf of several panes and decides which pane may change or hide it. A
 * weak pointer at file level finds the window, while each pane that has shown a tip keeps a shared
 * pointer to it. DisplayItemInfoTip gathers text and thumbnail, takes the window over by recording
 * its pane and the item index, then places it. The hiding, focus and thumbnail methods first ask
 * ShowsOwnInfoTip, since holding the window does not mean that its present content belongs to this
 * pane. Mouse moves are the exception: they may also hide a tip left by another pane.
 */
#include "frmLV/frmFrame2InfoTips.h"

#include "frmLV/frmFrame2.h"
#include "frmLV/frmLVSyncsManager.h"
#include "lang/uLang.h"
#include "Utils/libFileUtils.h"
#include "Utils/uSettings.h"
#include "Utils/uThreadRequests.h"
#include "Utils/uThumbnails.h"
#include "UtilsUI/uZMHintWindow.h"

#include <QCursor>
#include <QLocale>
#include <QPointer>
#include <QScreen>

namespace {
// The one tip window of all panes and the pane whose item it shows.
std::weak_ptr<TZMHintWindow> SharedInfoTip;
// A QPointer turns null when its pane is destroyed, so a later pane at the same address is not
// mistaken for the owner.
QPointer<const TFrame2> InfoTipShownBy;

std::shared_ptr<TZMHintWindow> AcquireSharedInfoTip(TFrame2 *firstUser, bool followMouse)
{
    // The weak pointer does not keep the window alive: after the last pane lets go, lock() gives
    // null and the next tip makes a new window.
    std::shared_ptr<TZMHintWindow> tip = SharedInfoTip.lock();
    if (!tip) {
        tip = std::shared_ptr<TZMHintWindow>(new TZMHintWindow(firstUser), [](TZMHintWindow *w) { delete w; });
        tip->FollowMouse = followMouse;
        SharedInfoTip = tip;
    }
    return tip;
}

} // namespace

QString SelectionStatsText(const TSelectionStats &s)
{
    // One arg() call with all the values fills the places in a single pass, so a percent sign
    // inside an inserted text is not taken for a place marker. The total size goes in twice, once
    // rounded to a unit and once as an exact number.
    return ZMText("ZMListStatsSelectionOf")
        .arg(ZMCountText("ZMCountItems", s.NbShellItems), QString::number(s.NbFiles), QString::number(s.NbFolders),
             QString::number(s.NbVirtuals), FormatFileSize(ZMSizeFormatDynamic, s.SizeFiles + s.SizeFolders),
             QLocale().toString(s.SizeFiles + s.SizeFolders));
}

TZMHintWindow *TPaneInfoTips::InfoTip() const { return SharedInfoTip.lock().get(); }

bool TPaneInfoTips::ShowsOwnInfoTip() const
{
    return FInfoTip && FInfoTip->isVisible() && InfoTipShownBy == &FPane;
}

void TPaneInfoTips::Release()
{
    // Hiding must come before the reset: if another pane still holds the window, it would
    // otherwise stay up with an item of this closed pane.
    HideInfoTip();
    FInfoTip.reset();
}

void TPaneInfoTips::HideInfoTip()
{
    // Another pane's tip is not ours to hide: a refresh here must not take
    // away the tip the user rests on over there.
    if (ShowsOwnInfoTip())
        FInfoTip->Hide();
}

void TPaneInfoTips::HideInfoTipFollowingMouse()
{
    if (ShowsOwnInfoTip() && FInfoTip->FollowMouse)
        FInfoTip->Hide();
}

void TPaneInfoTips::FollowFocus(int newIndex)
{
    if (ShowsOwnInfoTip() && !FInfoTip->FollowMouse && newIndex >= 0)
        DisplayItemInfoTip(newIndex, false);
}

void TPaneInfoTips::DisplayItemInfoTip(int itemIndex, bool atCursorPos)
{
    // While the list scrolls, the item under the pointer keeps changing, so no tip is started.
    if (!FPane.Controler() || FPane.ListviewIsScrolling())
        return;
    // The tip for this item is already up; gathering its text and thumbnail again would change
    // nothing.
    if (ShowsOwnInfoTip() && FInfoTip->Tag == itemIndex)
        return;
    TCommonFrmLVModel *shown = FPane.Shown();
    const TSelectionStats s = shown->ReturnSelectionStats();
    // The thumbnail joins the tip when the view does not show it already; one
    // still to be made arrives later (ThumbnailToInfoTip).
    QImage thumb;
    const PFSItem item = shown->GetFSItem(itemIndex);
    if (ZMSettings::ThumbnailInInfotip && item && !FPane.Views()->IsViewModeWithThumbs()) {
        // A thumbnail is requested just for a file that has no bitmap yet. TipThumbnail then gives
        // a null image for now, and the tip opens without it.
        if (!item->IsFolder && !(item->ThumbRqstFrmt && item->ThumbRqstFrmt->HasBitmap()))
            shown->GenerateThumbnail(itemIndex, false);
        thumb = TipThumbnail(item);
    }
    QString text = shown->GetHintText(itemIndex);
    // With a selection there are figures to show in the header, so a stock text stands in when the
    // item has nothing of its own.
    if (text.isEmpty() && thumb.isNull() && s.NbShellItems > 0)
        text = ZMText("ZMListNoInfoTip");
    // With nothing selected, a file without hint text still gets a tip if it has a thumbnail; a
    // folder without text gets none, and this pane's old tip goes away.
    if (text.isEmpty() && (thumb.isNull() || !item || item->IsFolder)) {
        HideInfoTip();
        return;
    }
    if (!FInfoTip)
        FInfoTip = AcquireSharedInfoTip(&FPane, atCursorPos);
    InfoTipShownBy = &FPane;
    FInfoTip->Tag = itemIndex;
    FInfoTip->Header = s.NbShellItems > 0 ? SelectionStatsText(s) : QString();
    FInfoTip->UpdateBitmap(thumb);
    FInfoTip->ActivateHint(ComputeInfoTipPosition(FInfoTip->CalcHintRect(500, text), itemIndex, atCursorPos), text);
}

QRect TPaneInfoTips::ComputeInfoTipPosition(QRect tip, int itemIndex, bool atCursorPos) const
{
    TfrmLVSyncsManager *views = FPane.Views();
    TInfoTipPlace place;
    // An index without a valid rectangle leaves Item empty, which later puts the tip at the view's
    // top left corner.
    if (const QRect itemRect = views->GetDisplayRect(itemIndex); itemRect.isValid())
        place.Item = QRect(views->ClientToScreen(itemRect.topLeft()), itemRect.size());
    place.Cursor = QCursor::pos();
    place.AtCursor = atCursorPos;
    place.Report = FPane.ViewMode() == vmReport;
    place.View = QRect(views->mapToGlobal(QPoint(0, 0)), views->size());
    const QScreen *screen = views->screen();
    place.Desktop = screen ? screen->virtualGeometry() : QRect();
    return ComputeInfoTipPosition(tip, place);
}

QRect TPaneInfoTips::ComputeInfoTipPosition(QRect tip, const TInfoTipPlace &place)
{
    // With the pointer at (200, 300) and a row whose bottom is 310, the details view gives (215,
    // 311), clear of the row. Other views give (215, 315).
    if (!place.Item.isValid())
        tip.moveTopLeft(place.View.topLeft());
    else if (place.AtCursor)
        tip.moveTopLeft(QPoint(place.Cursor.x() + 15, place.Report ? place.Item.bottom() + 1 : place.Cursor.y() + 15));
    else
        tip.moveTopLeft(QPoint(place.Item.left(), place.Item.bottom() + 1));
    // The order matters. In a view from 0 to 799, a tip 900 wide is first moved to left -100, then
    // back to left 0 so that its start stays readable. The desktop edge is tested last and
    // therefore wins over the view.
    if (tip.right() > place.View.right())
        tip.moveRight(place.View.right());
    if (tip.width() > place.View.width())
        tip.moveLeft(place.View.left());
    if (place.Desktop.isValid() && tip.right() > place.Desktop.right())
        tip.moveRight(place.Desktop.right());
    return tip;
}

void TPaneInfoTips::InfoTipAtMouseMove(int underMouse)
{
    const TZMHintWindow *shown = InfoTip();
    if (!shown || !shown->isVisible())
        return;
    if (!ShowsOwnInfoTip()) {
        // The pointer came over from the other pane: its tip is stale on an
        // item here, or on the empty part when it follows the pointer.
        if (underMouse >= 0 || shown->FollowMouse)
            SharedInfoTip.lock()->Hide();
        return;
    }
    // The tip is just hidden here; showing one for the new item is left to DisplayItemInfoTip.
    if (underMouse >= 0 && underMouse != FInfoTip->Tag) {
        FInfoTip->Hide(); // the pointer went on to another item
    } else if (FInfoTip->FollowMouse) {
        if (underMouse < 0)
            FInfoTip->Hide();
        else
            FInfoTip->move(ComputeInfoTipPosition(FInfoTip->geometry(), underMouse, true).topLeft());
    }
}

QImage TPaneInfoTips::TipThumbnail(const TFSItem *item)
{
    if (!item || item->IsFolder || item->ThumbIsForViewOnly || !item->ThumbRqstFrmt)
        return QImage();
    return item->ThumbRqstFrmt->Bitmap;
}

void TPaneInfoTips::ThumbnailToInfoTip(const TCommonThreadRequest *request)
{
    if (!ShowsOwnInfoTip() || request->ID != ZMRequestThumbnail || FPane.Views()->IsViewModeWithThumbs()
        || !ZMSettings::ThumbnailInInfotip)
        return;
    // The tag is looked up again in the present list, and the item itself is compared, because a
    // request may finish after the tip has moved on.
    const PFSItem item = FPane.Shown()->GetFSItem(FInfoTip->Tag);
    if (!item || request->Item != item)
        return; // another item's thumbnail
    if (const QImage thumb = TipThumbnail(item); !thumb.isNull())
        FInfoTip->UpdateBitmap(thumb);
}
