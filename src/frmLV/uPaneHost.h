#pragma once
// What the helpers of a pane (its input handling and its drop targets) need of
// the pane itself; the pane implements it. They know the pane only through
// this interface, not its widget class.
#include "frmLV/uLVViewTypes.h"

#include <QtGlobal>

class QTabBar;
class QWidget;
class TFrmLVControler;
class TPaneInfoTips;
class TTabFolder;
class TZMCrumbBar;
class TfrmLVSyncsManager;

// The notifications a pane sends to its owner; the values are fixed.
enum TPropertyChanged : quint8 {
    pcFrame2Focused = 0,
    pcFileOperation = 1,
    pcBeginDrag = 2,
    pcEndDrag = 3,
    pcPathChanged = 4,
    pcQueryQuickView = 5,
    pcBackWard = 6,
    pcForward = 7,
    pcViewStyleWithThumb = 8,
    pcRenamedNode = 9,
    pcBeforeRename = 10,
    pcBeforeDelete = 11
};

class TPaneHost
{
public:
    virtual ~TPaneHost() = default;

    // The pane's widget: the parent of its helpers.
    virtual QWidget *PaneWidget() = 0;
    virtual TFrmLVControler *Controler() const = 0;
    virtual TfrmLVSyncsManager *Views() const = 0;
    virtual TZMCrumbBar *CrumbBar() const = 0;
    virtual QTabBar *TabBar() const = 0;
    virtual TTabFolder *TabFolder() const = 0;
    virtual TLVViewMode ViewMode() const = 0;
    virtual bool IsRefreshing() const = 0;

    virtual void CalcDirSize(bool allFolders) = 0;
    virtual void ContextPopup(bool invokedThroughKeyboard, bool forParentFolder) = 0;
    virtual void ExecuteFocusedItem() = 0;
    virtual void GoUpDir() = 0;
    // The pane's info tips: hidden on a key or a click, following the pointer
    // or the focus.
    virtual TPaneInfoTips *InfoTips() = 0;
    virtual void RefreshListIfChangeInFolder() = 0;
    virtual void SetAppHintToSelectionState() = 0;
    virtual void tbToolRefreshClick(bool forceRefresh) = 0;
    // Tells the pane's owner (PropertyChanged).
    virtual void NotifyPane(TPropertyChanged name, bool value) = 0;
};
