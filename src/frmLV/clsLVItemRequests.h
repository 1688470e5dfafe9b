#pragma once
// Icon, thumbnail and cloud-state look-ups of a list model's items: queued to
// the request engine (uThreadManager.h) and, when a result comes back, matched
// to the listed item it was made for and written into it. Any list model
// (shell folders, archives, FTP, search results) owns one and adds only what
// follows a result in its own view (repaint, icon or thumbnail events).
//
// UI thread only.
#include "frmLV/uFSItem.h"

#include <QList>

class QObject;
class TCommonThreadRequest;

class TLVItemRequests
{
public:
    enum class TResult { None, Icon, OnlineStatus, Thumbnail };

    // The object results are delivered to (the model's callback destinator);
    // nothing is queued without one.
    void SetDestinator(QObject *destinator) { FDestinator = destinator; }
    QObject *Destinator() const { return FDestinator; }

    // A new listing begins: results still on their way belong to records of
    // the old one and are dropped when they arrive.
    void NewGeneration() { ++FGeneration; }
    quint64 Generation() const { return FGeneration; }
    // Drops the results of the three kinds waiting for delivery.
    void FlushPending();

    // Each marks the item as waiting (IconIsExtracting, OnlineStatusIsExtracting,
    // ThumbExtractionStatus) and queues the look-up.
    void QueueIcon(PFSItem item);
    void QueueOnlineStatus(PFSItem item);
    void QueueThumbnail(PFSItem item, int size, bool allowIcons);

    // The listed item a result was made for; nullptr when it belongs to an
    // older listing or its record left the list.
    PFSItem ItemOfResult(const TCommonThreadRequest *request, const QList<PFSItem> &items) const;
    // Writes a result into its item (when the item still has the same ID
    // list) and says which kind it was; item receives the record. A thumbnail
    // without a picture leaves ThumbIsForViewOnly set: the caller gives it the
    // item's icon. changesShown, when given, tells whether the result changed
    // what the item's row draws (an icon or cloud state the row already shows
    // does not: there is nothing to repaint).
    TResult Apply(const TCommonThreadRequest *request, const QList<PFSItem> &items, PFSItem &item,
                  bool *changesShown = nullptr) const;

private:
    TResult ApplyTo(const TCommonThreadRequest *request, const QList<PFSItem> &items, PFSItem &item,
                    bool &changed) const;
    void Queue(TCommonThreadRequest *request, PFSItem item, quint32 id, quint8 priority);

    QObject *FDestinator = nullptr;
    quint64 FGeneration = 0;
};
