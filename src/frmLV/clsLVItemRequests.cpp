/*
 * Sends icon, cloud-state and thumbnail look-ups to the request engine and writes their results
 * into the listed items. A request is stamped with the item's pointer, its row and the listing
 * generation; on return these find the record again, and comparing the ID lists then confirms that
 * it still stands for the same object.
 */
#include "frmLV/clsLVItemRequests.h"

#include "Utils/uThreadManager.h"
#include "Utils/uThreadRequests.h"

#include <memory>

void TLVItemRequests::FlushPending()
{
    if (!FDestinator)
        return;
    // Only results for the current destinator are dropped, so flush before setting another one.
    for (quint32 id : {ZMRequestIcon, ZMRequestThumbnail, ZMRequestOnlineStatus})
        SharedThreadManager()->FlushMessageCache(FDestinator, id, nullptr);
}

void TLVItemRequests::Queue(TCommonThreadRequest *request, PFSItem item, quint32 id, quint8 priority)
{
    request->ID = id;
    request->Priority = priority;
    request->Window = FDestinator;
    request->Item = item;
    request->Generation = FGeneration;
    request->Tag = item->IndexInList;
    // The engine owns a request it accepts; a refused one is still ours and is freed here.
    if (!SharedThreadManager()->AddRequest(request))
        delete request;
}

void TLVItemRequests::QueueIcon(PFSItem item)
{
    item->IconIsExtracting = true;
    auto *request = new TShellIconThreadRequest;
    request->PIDL = item->FullID();
    // The path stays empty for an item outside the file system, which leaves the ID list alone to
    // identify it.
    request->Path = item->IsFileSystem ? item->FullPath() : QString();
    Queue(request, item, ZMRequestIcon, 1);
}

void TLVItemRequests::QueueOnlineStatus(PFSItem item)
{
    item->OnlineStatusIsExtracting = true;
    auto *request = new TOnlineStatusThreadRequest;
    request->PIDL = item->FullID();
    request->Path = item->FullPath();
    Queue(request, item, ZMRequestOnlineStatus, 25);
}

void TLVItemRequests::QueueThumbnail(PFSItem item, int size, bool allowIcons)
{
    item->ThumbExtractionStatus = tesExtracting;
    auto *request = new TThumbnailThreadRequest;
    request->PIDL = item->FullID();
    request->Path = item->IsFileSystem ? item->FullPath() : QString();
    request->Thumb.Width = request->Thumb.Height = size;
    request->Thumb.AllowIcon = allowIcons;
    Queue(request, item, ZMRequestThumbnail, 50);
}

PFSItem TLVItemRequests::ItemOfResult(const TCommonThreadRequest *request, const QList<PFSItem> &items) const
{
    // Pointers are compared, never followed, until the item is known to be listed.
    if (request->Generation != FGeneration)
        return nullptr;
    const auto *wanted = static_cast<const TFSItem *>(request->Item);
    const qint64 hint = request->Tag;
    // The row is only a hint. An item queued at row 12 and pushed to 15 by three insertions fails
    // this test and is found by the search below.
    if (hint >= 0 && hint < items.size() && items[hint] == wanted)
        return items[hint];
    for (PFSItem item : items)
        if (item == wanted)
            return item;
    return nullptr;
}

TLVItemRequests::TResult TLVItemRequests::Apply(const TCommonThreadRequest *request, const QList<PFSItem> &items,
                                                PFSItem &item, bool *changesShown) const
{
    bool changed = false;
    const TResult result = ApplyTo(request, items, item, changed);
    if (changesShown)
        *changesShown = changed;
    return result;
}

TLVItemRequests::TResult TLVItemRequests::ApplyTo(const TCommonThreadRequest *request, const QList<PFSItem> &items,
                                                  PFSItem &item, bool &changed) const
{
    // The record is handed out even when the ID lists differ below and the answer is None, so
    // callers should go by the result, not by a non-null item.
    item = ItemOfResult(request, items);
    if (!item)
        return TResult::None;
    // The ID decides which class the request is cast to; the Queue methods above pair each ID with
    // its class.
    switch (request->ID) {
    case ZMRequestIcon: {
        const auto *r = static_cast<const TShellIconThreadRequest *>(request);
        if (item->FullID() != r->PIDL)
            return TResult::None;
        item->IconIsExtracting = false;
        // The row draws the image and its overlay.
        const int image = item->ImageIndex, overlay = item->OverlayIndex;
        // A negative index leaves the image the item already has.
        if (r->ImageIndex >= 0)
            item->ImageIndex = r->ImageIndex;
        if (item->OverlayIndex == -1 && item->IsLink)
            item->OverlayIndex = 1;
        item->ClosedImageIndex = item->ImageIndex;
        // Compared after both writes: a link whose image stays 4 but whose overlay goes from -1 to
        // 1 counts as changed.
        changed = item->ImageIndex != image || item->OverlayIndex != overlay;
        return TResult::Icon;
    }
    case ZMRequestOnlineStatus: {
        const auto *r = static_cast<const TOnlineStatusThreadRequest *>(request);
        if (item->FullID() != r->PIDL)
            return TResult::None;
        item->OnlineStatusIsExtracting = false;
        // Must come before the assignment, or the two would always be equal.
        changed = item->OnlineStorageStatus != r->FOnlineStorageStatus;
        item->OnlineStorageStatus = r->FOnlineStorageStatus;
        return TResult::OnlineStatus;
    }
    case ZMRequestThumbnail: {
        const auto *r = static_cast<const TThumbnailThreadRequest *>(request);
        if (item->FullID() != r->PIDL)
            return TResult::None;
        item->ThumbExtractionStatus = tesExtractedIfAny;
        // A shared copy, so the item keeps the picture after the request is gone.
        auto format = std::make_shared<TThumbRequestFormats>(r->Thumb);
        item->ThumbIsForViewOnly = format->Bitmap.isNull();
        item->ThumbRqstFrmt = format;
        changed = true;
        return TResult::Thumbnail;
    }
    default:
        return TResult::None;
    }
}
