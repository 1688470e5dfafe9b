#pragma once
// The main window's favourites: the list, its bar (the manager's button
// first, then one button per favourite), the bar's context menu, the
// favourites commands and the manager dialog. Every change is sorted, shown
// and saved at once; a save that fails is told with the system's reason.
#include "app/uZMFavList.h"

#include "app/uActionTable.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QMenu;
class QToolBar;
class TFrame2;
class TfrmFavorites;
class TfrmMainGui;

class TFavoritesBar : public QObject
{
    Q_OBJECT
public:
    // Loads the list and registers the commands through addAction (name, run).
    TFavoritesBar(TfrmMainGui *window,
                  const TActionBinder &addAction);
    ~TFavoritesBar() override;

    TZMFavList &List() { return FList; }
    QToolBar *Bar() const { return FBar; }
    // Connects a pane's "Add to favorites".
    void WatchPane(TFrame2 *pane);

    // A favourite from a pane's request: the bar shows when it is the first.
    void AddFromPane(const ItemIdList &pidl, const QString &alias);
    // The focused pane browses favourite index, else the opposite one.
    void OpenFavorite(int index);
    void ShowManager(TFrame2 *callingFrame);
    // After any change of the list: sort, rebuild the bar, save.
    void ListChanged();
    void TbFavTabsUpdate();
    bool Save();
    // The favourite under the bar's context menu (-1 when none).
    int PopupIndex() const { return FPopupIndex; }

private:
    void BuildActions(const TActionBinder &add);
    void ContextPopup(const QPoint &pos);
    void AddPanePath(TFrame2 *pane);

    TfrmMainGui *FWindow;
    TZMFavList FList;
    QToolBar *FBar = nullptr;
    QMenu *FPopup = nullptr;
    QAction *FManagerButton = nullptr;
    QPointer<TfrmFavorites> FManager;
    int FPopupIndex = -1;
    QString FLastSaveError; // told once until a save succeeds again
};
