#pragma once
// Dropping files, links and contents onto a pane's views (the pane's input
// starts the drags). The model decides everything (the effect by the keys
// held, what a drop does); this object only meets Qt's drag events.
#include "Utils/uOperationService.h"
#include "platform/ItemIdList.h"

#include <QList>
#include <QObject>
#include <QPoint>

#include <functional>

class QAbstractItemView;
class QMimeData;
class TfrmLVSyncsManager;
class TCommonFrmLVModel;

class TLVDragDrop : public QObject
{
    Q_OBJECT
public:
    // Watches every view of the frame (not owned). model answers the model
    // the views show at the moment (a pane moves between a folder, an
    // archive and search results); none takes no drop.
    TLVDragDrop(TfrmLVSyncsManager *frame, std::function<TCommonFrmLVModel *()> model, QObject *parent = nullptr);

    // After a drop: the pane refreshes.
    std::function<void()> OnItemsChanged;
    // The pane's notifications for the operation a drop starts.
    std::function<TFileOpCallbacks()> Callbacks;
    // Asked first on a drop of a drag this program started (source: the
    // widget it started from): true when the pane's owner took the drop over;
    // the views then drop nothing and the drag's source hears of no drop.
    std::function<bool(QObject *source)> OnDropTakenOver;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void WatchViews();

    TfrmLVSyncsManager *FFrame;
    std::function<TCommonFrmLVModel *()> FModel;
};

// Set while a drag that started in this application runs; its drops then run
// their operation in the background, drops from other programs in the foreground.
void SetDragDropFromThisApp(bool value);
bool DragDropFromThisApp();

// Our own drag format: the dragged items as ID lists, the folder they share
// first, then each item relative to it; virtual items that have no path travel
// this way too.
inline constexpr char ZMMimeItemIdLists[] = "application/x-zelmarosh-item-id-lists";
void AddItemIdListsToMime(QMimeData *data, const QList<ItemIdList> &absolute);
// The absolute lists of the format; empty when it is missing or damaged.
QList<ItemIdList> ItemIdListsFromMime(const QMimeData *data);

// Qt's action for a drop effect and back.
Qt::DropAction DropActionOfEffect(int effect);
int EffectOfDropAction(Qt::DropAction action);
