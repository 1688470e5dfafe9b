#pragma once
// The request kinds the panes and tools queue on the background request
// engine: icons, thumbnails and cloud storage states of items. Each carries
// the item's path (what the worker reads) and its item-ID list (what the
// receiver compares before it uses the result).
#include "Utils/uThreadManager.h"
#include "Utils/uThumbnails.h"
#include "platform/ItemIdList.h"

#include <QString>

// Request IDs in use.
constexpr quint32 ZMRequestIcon = 9990;
constexpr quint32 ZMRequestThumbnail = 9991;
constexpr quint32 ZMRequestOnlineStatus = 9992;

// A request about one item.
class TPIDLThreadRequest : public TCommonThreadRequest
{
public:
    void Assign(const TCommonThreadRequest &Source) override;

    ItemIdList PIDL; // the item's absolute list, for the receiver's check
    QString Path;    // the item's file-system path; when empty, the list's
                     // parsing name is used
};

// The shared icon index of an item.
class TShellIconThreadRequest : public TPIDLThreadRequest
{
public:
    TShellIconThreadRequest();
    TCommonThreadRequest *NewInstance() const override { return new TShellIconThreadRequest; }
    void Assign(const TCommonThreadRequest &Source) override;
    bool HandleRequest() override;

    int ImageIndex = -1; // result
    bool Large = false;
    bool Open = false;   // the open-folder icon
    int OverlayIndex = -1;
};

// The thumbnail of an item; the wanted size and AllowIcon go in Thumb, the
// picture comes back in it.
class TThumbnailThreadRequest : public TPIDLThreadRequest
{
public:
    TThumbnailThreadRequest() { ID = ZMRequestThumbnail; }
    TCommonThreadRequest *NewInstance() const override { return new TThumbnailThreadRequest; }
    void Assign(const TCommonThreadRequest &Source) override;
    bool HandleRequest() override;

    TThumbRequestFormats Thumb;
};

// The cloud storage state of an item (a TOnlineStorageStatusIcons value,
// 0 = nothing), read by the routine the cloud module installs.
using TOnlineStatusReader = quint8 (*)(const QString &Path);
void SetOnlineStatusReader(TOnlineStatusReader Reader);

class TOnlineStatusThreadRequest : public TPIDLThreadRequest
{
public:
    TOnlineStatusThreadRequest() { ID = ZMRequestOnlineStatus; }
    TCommonThreadRequest *NewInstance() const override { return new TOnlineStatusThreadRequest; }
    bool HandleRequest() override;

    quint8 FOnlineStorageStatus = 0; // result
};
