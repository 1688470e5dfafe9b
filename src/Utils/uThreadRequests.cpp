#include "Utils/uThreadRequests.h"

#include "platform/IconRegistry.h"

#include <atomic>

void TPIDLThreadRequest::Assign(const TCommonThreadRequest &Source)
{
    TCommonThreadRequest::Assign(Source);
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

bool TShellIconThreadRequest::HandleRequest()
{
    ImageIndex = IconRegistry::Instance().IndexForPath(Path, Open);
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
    GetItemThumbnail(Path, Thumb);
    return true;
}

namespace {
std::atomic<TOnlineStatusReader> GOnlineStatusReader{nullptr};
}

void SetOnlineStatusReader(TOnlineStatusReader Reader) { GOnlineStatusReader.store(Reader); }

bool TOnlineStatusThreadRequest::HandleRequest()
{
    const TOnlineStatusReader reader = GOnlineStatusReader.load();
    FOnlineStorageStatus = reader && !Path.isEmpty() ? reader(Path) : 0;
    return true;
}
