/*
 * Answers a background request about one item by writing the result into the request object
 * itself. Each HandleRequest starts from FileSystemPathOf, and an empty path selects the other
 * branch: an icon looked up by item-ID list, a cleared thumbnail, or status 0. Assign copies a
 * request level by level, the base class part first. The status routine is shared through an
 * atomic pointer, because it is installed apart from the code that calls it.
 */
#include "Utils/uThreadRequests.h"

#include "Utils/uImageLists.h"
#include "Utils/uPIDL.h"
#include "platform/IconRegistry.h"

#include <atomic>

void TPIDLThreadRequest::Assign(const TCommonThreadRequest &Source)
{
    TCommonThreadRequest::Assign(Source);
    // A source of another request kind is allowed: the cast then gives null and only the base part
    // is copied.
    if (const auto *src = dynamic_cast<const TPIDLThreadRequest *>(&Source)) {
        PIDL = src->PIDL;
        Path = src->Path;
    }
}

void TShellIconThreadRequest::Assign(const TCommonThreadRequest &Source)
{
    TPIDLThreadRequest::Assign(Source);
    if (const auto *src = dynamic_cast<const TShellIconThreadRequest *>(&Source)) {
        Large = src->Large;
        Open = src->Open;
    }
}

namespace {
// The file-system path of a request: its Path, else its list's parsing name;
// empty for virtual items.
QString FileSystemPathOf(const TPIDLThreadRequest &Request)
{
    const QString path = Request.Path.isEmpty() && !Request.PIDL.IsNone() ? PIDLToPath(Request.PIDL)
                                                                          : Request.Path;
    // Only an absolute path counts, so a parsing name without a leading slash is handled as a
    // virtual item.
    return path.startsWith(QLatin1Char('/')) ? path : QString();
}
} // namespace

TShellIconThreadRequest::TShellIconThreadRequest()
{
    ID = ZMRequestIcon;
    InitSystemImageLists(); // the index provider must be there before the worker asks
}

bool TShellIconThreadRequest::HandleRequest()
{
    const QString path = FileSystemPathOf(*this);
    ImageIndex = !path.isEmpty() ? IconRegistry::Instance().IndexForPath(path, Open)
                                 : GetSystemIconIndexOfPIDL(PIDL); // virtual folders
    return true;
}

void TThumbnailThreadRequest::Assign(const TCommonThreadRequest &Source)
{
    TPIDLThreadRequest::Assign(Source);
    if (const auto *src = dynamic_cast<const TThumbnailThreadRequest *>(&Source))
        Thumb = src->Thumb;
}

bool TThumbnailThreadRequest::HandleRequest()
{
    const QString path = FileSystemPathOf(*this);
    if (path.isEmpty())
        Thumb.Clear(); // virtual items have no thumbnail
    else if (GetItemThumbnail(path, Thumb) && Thumb.IsIcon())
        Thumb.ReadIconAhead(); // the window draws it once the result is in
    return true;
}

namespace {
std::atomic<TOnlineStatusReader> GOnlineStatusReader{nullptr};
}

void SetOnlineStatusReader(TOnlineStatusReader Reader) { GOnlineStatusReader.store(Reader); }

bool TOnlineStatusThreadRequest::HandleRequest()
{
    // Loaded once, so that the null test and the call use the same pointer even if another reader
    // is installed meanwhile.
    const TOnlineStatusReader reader = GOnlineStatusReader.load();
    const QString path = FileSystemPathOf(*this);
    FOnlineStorageStatus = reader && !path.isEmpty() ? reader(path) : 0;
    return true;
}
