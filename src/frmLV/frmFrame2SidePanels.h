#pragma once
// The side panels of a pane: the drives panel and the folder tree, each
// opened by its button on the pane's left edge and made on its first opening.
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/uDriveMemory.h"
#include "Utils/uPIDL.h"

#include <QObject>
#include <QStringList>


class QSplitter;
class QToolButton;
class QWidget;
class TFrame2;
class TfrmPanelDrive2;
class TframeShellTree;

class TPaneSidePanels : public QObject
{
public:
    // Lays out the strip of buttons and the tree's splitter in the pane; the
    // list's column goes into Column().
    explicit TPaneSidePanels(TFrame2 &pane);
    QWidget *Column() const { return FColumn; }
    // Once the pane has its controller: the servers connected for the drives
    // panel, and the buttons that open a panel under a drag.
    void Init();

    TfrmPanelDrive2 *DrivePanel() const { return FDrivePanel; }
    TframeShellTree *ShellTree() const { return FShellTree; }
    QToolButton *TreeButton() const { return FSpShellTree; }
    QToolButton *DrivesButton() const { return FSpShellDrives; }
    bool TreeOpen() const;
    bool DrivesPaneOpen() const;
    void spShellTreeClick();
    void spShellDrivesClick();
    void SetTreeOpen(bool open);
    // The tree as the settings keep it: shown or not, and its width when
    // shown; restored without taking the focus (the tree follows the
    // pane's folder once it has one).
    int TreeOpenedWidth() const { return FTreeOpenedWidth; }
    void RestoreTree(bool open, int width);
    void ShowDrivesPane();
    void HideDrivesPane();
    // Volumes were mounted or unmounted: the Computer listing, the drives
    // panel and the tree's top node are read again.
    void UpdateVolumeList();
    // A volume's button of the drives panel: the last folder the pane showed
    // on that volume, else the volume's root.
    void DriveButtonClick(const ItemIdList &button);

    // The pane shows another folder: the tree shows it too, and a folder of
    // the disk is remembered for its volume's button.
    void FollowPath();
    // A search pane: no panels and no buttons that open them.
    void Hide();
    void SetShowHidden(bool value);
    void ApplyTreeColors();

private:
    void MakeDrivesPane();
    void MakeShellTree();
    void TreeNodeSelected(const ItemIdList &pidl);
    void FTPConnectionChange(const QString &ftpName, int index, TConnectionAction action);

    TFrame2 &FPane;
    QWidget *FColumn = nullptr;
    QWidget *FSvTree = nullptr;
    QWidget *FSvDrives = nullptr;
    QSplitter *FSplTree = nullptr;
    QWidget *FSideButtons = nullptr; // the strip of the two buttons below
    QToolButton *FSpShellTree = nullptr;
    QToolButton *FSpShellDrives = nullptr;
    TfrmPanelDrive2 *FDrivePanel = nullptr;
    TframeShellTree *FShellTree = nullptr;
    // The servers connected, as the drives panel lists them (kept also while it is not made).
    QStringList FFTPConnections;
    int FTreeOpenedWidth = 220;
    TDriveMemory FDriveMemory;
};
