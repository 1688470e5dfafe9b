// The side panels of a pane: the drives panel and the folder tree, each
// opened by its button on the pane's left edge. Each is made on its first
// opening: most starts show neither, and the window starts without them.
#include "frmLV/frmFrame2SidePanels.h"

#include "frmLV/frmFrame2.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/frmShellTree.h"
#include "frmLV/uFramePanelDrives.h"
#include "frmLV/uPaneDropTargets.h"
#include "lang/uLang.h"
#include "UtilsUI/uDarkStyle.h"
#include "UtilsUI/uSkins.h"
#include "UtilsUI/uZMCommons.h"
#include "Utils/uPIDL.h"
#include "platform/uThemeIcon.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The drives panel keeps this width in pixels and sits outside the splitter, so opening it narrows
// the tree and the list together.
constexpr int DrivesPaneWidth = 230;

// A theme without the named icon gives a null one, and the style's standard picture is used
// instead. A checkable button flips its own mark on a click, so the code that opens and closes
// panels sets the mark again from the real state.
QToolButton *SideButton(QWidget *parent, const char *name, const char *icon, QStyle::StandardPixmap fallback)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setCheckable(true);
    button->setAutoRaise(true);
    QIcon picture = ZMThemeIcon(QString::fromLatin1(icon));
    button->setIcon(picture.isNull() ? parent->style()->standardIcon(fallback) : picture);
    return button;
}

// The area counts as containing itself; a null on either side gives false, so a panel not made yet
// contains nothing.
bool Contains(const QWidget *area, const QWidget *w) { return w && area && (w == area || area->isAncestorOf(w)); }

} // namespace

// The pane's row starts as the strip at index 0 and the splitter at index 1. MakeDrivesPane later
// inserts at index 1 and relies on this order. The pane owns the widgets made here through Qt's
// parent links.
TPaneSidePanels::TPaneSidePanels(TFrame2 &pane) : QObject(&pane), FPane(pane)
{
    auto *row = new QHBoxLayout(&pane);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *strip = new QWidget(&pane);
    strip->setObjectName(QStringLiteral("pnlSideButtons"));
    FSideButtons = strip;
    auto *stripLayout = new QVBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->setSpacing(0);
    FSpShellTree = SideButton(strip, "spShellTree", "view-list-tree", QStyle::SP_DirIcon);
    FSpShellDrives = SideButton(strip, "spShellDrives", "drive-harddisk", QStyle::SP_DriveHDIcon);
    pane.SetHintText(FSpShellTree, "ZMSidePanelTree");
    pane.SetHintText(FSpShellDrives, "ZMSidePanelDrives");
    stripLayout->addWidget(FSpShellTree);
    stripLayout->addWidget(FSpShellDrives);
    stripLayout->addStretch(1);
    row->addWidget(strip);

    // The drives panel goes beside the strip, the tree into the splitter
    // before the list's column, once made.
    FSplTree = new QSplitter(Qt::Horizontal, &pane);
    FSplTree->setObjectName(QStringLiteral("splTree"));
    FSplTree->setChildrenCollapsible(false);
    FColumn = new QWidget(FSplTree);
    FColumn->setObjectName(QStringLiteral("Panelexplor"));
    FSplTree->addWidget(FColumn);
    // The factor is kept in the column's own size policy, so it stays with the list when the tree
    // is inserted before it and the column moves from index 0 to 1.
    FSplTree->setStretchFactor(0, 1);
    row->addWidget(FSplTree, 1);

    // clicked comes from a click, not from setChecked, so the handlers can set the marks without
    // calling themselves again.
    connect(FSpShellTree, &QToolButton::clicked, this, &TPaneSidePanels::spShellTreeClick);
    connect(FSpShellDrives, &QToolButton::clicked, this, &TPaneSidePanels::spShellDrivesClick);
    connect(FSplTree, &QSplitter::splitterMoved, this, [this] {
        if (FSvTree && FSvTree->isVisible())
            FTreeOpenedWidth = FSvTree->width();
    });
    // Leaving the drives panel closes it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        // A null now, as when another application takes the focus, leaves the panel open. Only a
        // move to another widget of this application closes it.
        if (DrivesPaneOpen() && Contains(FSvDrives, old) && !Contains(FSvDrives, now) && now)
            HideDrivesPane();
    });
}

void TPaneSidePanels::Init()
{
    FPane.Controler()->OnConnectionChange = [this](QObject *, const QString &name, int index, TConnectionAction action) {
        FTPConnectionChange(name, index, action);
    };
    // A drag resting on a side button opens its panel.
    FPane.FDropTargets->AddSideButton(FSpShellTree, [this] { return TreeOpen(); }, [this] { SetTreeOpen(true); });
    // The first function tells whether the panel is open already, the second opens it.
    FPane.FDropTargets->AddSideButton(FSpShellDrives, [this] { return DrivesPaneOpen(); }, [this] { ShowDrivesPane(); });
}

// Items and data dropped on a folder of a side panel go to the pane's drop targets.
namespace {
// The functions handed out capture the targets pointer itself and not this struct, so a local
// TSidePanelDrops may go away once the callbacks are set.
struct TSidePanelDrops
{
    TPaneDropTargets *Targets;
    auto Items() const
    {
        return [t = Targets](const ItemIdList &target, const QList<ItemIdList> &items, int effect) {
            t->DropItemsOnTarget(target, items, effect);
        };
    }
    auto Data() const
    {
        return [t = Targets](const QMimeData *data, const ItemIdList &target) { t->DropDataNoPIDLOnTarget(data, target); };
    }
};
} // namespace

// Safe to call on each opening: once the panel exists it returns at once. The panel is left
// hidden, and ShowDrivesPane shows it.
void TPaneSidePanels::MakeDrivesPane()
{
    if (FSvDrives)
        return;
    FSvDrives = new QWidget(&FPane);
    FSvDrives->setObjectName(QStringLiteral("svDrives"));
    FSvDrives->setFixedWidth(DrivesPaneWidth);
    auto *drivesLayout = new QVBoxLayout(FSvDrives);
    drivesLayout->setContentsMargins(0, 0, 0, 0);
    FDrivePanel = new TfrmPanelDrive2(FSvDrives);
    drivesLayout->addWidget(FDrivePanel);
    // Hidden explicitly before it enters the layout, or Qt would show it along with its parent.
    // DrivesPaneOpen reads this same flag.
    FSvDrives->hide();
    static_cast<QBoxLayout *>(FPane.layout())->insertWidget(1, FSvDrives);

    const TSidePanelDrops drops{FPane.FDropTargets};
    // Giving the focus to the list also closes the panel when the focus was inside it, through the
    // focusChanged handler of the constructor.
    FDrivePanel->OnBtnPIDLClick = [this](const ItemIdList &pidl) {
        DriveButtonClick(pidl);
        FPane.FocusList();
    };
    FDrivePanel->OnBtnFTPClick = [this](const QString &connection) { FPane.ChangePath(connection); };
    FDrivePanel->OnBtnPlusClick = [this] { emit FPane.QueryFavorites(); };
    FDrivePanel->OnDropItems = drops.Items();
    FDrivePanel->OnDropDataNoPIDL = drops.Data();
    FDrivePanel->OnQuerySearchInFolder = [this](const QStringList &paths) { emit FPane.QuerySearch(paths); };
    // Servers connected before the panel was made are waiting in FFTPConnections; they are handed
    // over before the panel fills itself.
    FDrivePanel->FTPList = FFTPConnections;
    FDrivePanel->Populate(true);
}

// Makes the tree once and leaves it hidden; SetTreeOpen and RestoreTree show it and choose its
// folder.
void TPaneSidePanels::MakeShellTree()
{
    if (FSvTree)
        return;
    FSvTree = new QWidget(FSplTree);
    FSvTree->setObjectName(QStringLiteral("svTree"));
    auto *treeLayout = new QVBoxLayout(FSvTree);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    FShellTree = new TframeShellTree(FSvTree);
    treeLayout->addWidget(FShellTree);
    FSvTree->hide();
    // The tree becomes the splitter's first widget, which is why the sizes set elsewhere are given
    // as tree first, list second.
    FSplTree->insertWidget(0, FSvTree);

    const TSidePanelDrops drops{FPane.FDropTargets};
    FShellTree->OnNodeSelect = [this](const ItemIdList &pidl) { TreeNodeSelected(pidl); };
    // The pane is announced as unfocused while a node is edited and as focused afterwards. The two
    // calls belong together: without the second, listeners would go on taking the pane for
    // unfocused.
    FShellTree->OnNodeEditBegin = [this] { FPane.Notify(pcFrame2Focused, false); };
    FShellTree->OnNodeEditEnd = [this] { FPane.Notify(pcFrame2Focused, true); };
    FShellTree->OnDropItems = drops.Items();
    FShellTree->OnDropDataNoPIDL = drops.Data();
    FShellTree->OnSearchInFolder = [this](const QStringList &paths) { emit FPane.QuerySearch(paths); };
    FShellTree->OnError = [](const QString &message) { TaskMessageBox(message, MB_OK | MB_ICONINFORMATION); };
    ApplyTreeColors();
    // Set before InitShellTree, so that the first reading of the tree already follows the pane's
    // setting.
    FShellTree->Model()->SetShowHidden(FPane.ShowSystemAndHidden());
    FShellTree->InitShellTree();
    // Sent last, when ShellTree() gives a tree that is coloured and filled.
    emit FPane.ShellTreeMade();
}

// The folder tree shows its current folder and compressed folders in the
// list's colours, also after a change of skin.
void TPaneSidePanels::ApplyTreeColors()
{
    // With no tree there is nothing to colour; MakeShellTree calls this itself once it has one.
    if (FShellTree)
        FShellTree->SetColors(GetSkinColor(skFocusedText), GetSkinColor(skFocusedBackground), GetSkinColor(skCompressed));
}

// A tree made later needs no call, as MakeShellTree asks the pane for the current setting.
void TPaneSidePanels::SetShowHidden(bool value)
{
    // The folder tree lists the same folders as the list.
    if (FShellTree)
        FShellTree->SetShowHidden(value);
}

// isHidden tells whether the panel itself was hidden. isVisible would also be false while the
// window is not shown yet, and a tree restored at the start would count as closed.
bool TPaneSidePanels::TreeOpen() const { return FSvTree && !FSvTree->isHidden(); }

bool TPaneSidePanels::DrivesPaneOpen() const { return FSvDrives && !FSvDrives->isHidden(); }

// The new state is taken from the panel and not from the button, whose mark the click has already
// changed.
void TPaneSidePanels::spShellTreeClick()
{
    FPane.FocusList();
    SetTreeOpen(!TreeOpen());
}

void TPaneSidePanels::SetTreeOpen(bool open)
{
    // Set before the early return, so that the mark is put right even when the tree is already as
    // asked.
    FSpShellTree->setChecked(open);
    if (open == TreeOpen())
        return;
    if (!open) {
        FSvTree->hide();
        FPane.FocusList();
        return;
    }
    // Read before MakeShellTree, which sets FSvTree. A tree made just now has been read by
    // InitShellTree and needs no refresh.
    const bool madeBefore = FSvTree != nullptr;
    MakeShellTree();
    FSvTree->show();
    // In a splitter 800 wide a tree of 220 leaves the list 580. In one 250 wide the list would get
    // 30, so 100 is asked for, and the splitter scales 220 and 100 to fit.
    FSplTree->setSizes({FTreeOpenedWidth, qMax(100, FSplTree->width() - FTreeOpenedWidth)});
    // Read again from the top: folders made or removed while it was closed show as they are.
    const QModelIndex top = FShellTree->Model()->RootIndex();
    if (madeBefore)
        FShellTree->RefreshNode(top);
    FShellTree->TreeView()->expand(top);
    // Selecting the pane's folder here must not send the pane to it again, so the flag is set
    // right before the selection.
    FShellTree->SkipNextChange = true;
    FShellTree->SelectNodeByPIDL(FPane.FullPIDL());
    FShellTree->TreeView()->setFocus(Qt::OtherFocusReason);
}

void TPaneSidePanels::RestoreTree(bool open, int width)
{
    // A width of zero or less keeps the present one, 220 unless it was changed.
    if (width > 0)
        FTreeOpenedWidth = width;
    FSpShellTree->setChecked(open);
    // A tree restored as closed is not made at all; only its width is kept for a later opening.
    if (open)
        MakeShellTree();
    if (FSvTree)
        FSvTree->setVisible(open);
    if (open) {
        FSplTree->setSizes({FTreeOpenedWidth, qMax(100, FSplTree->width() - FTreeOpenedWidth)});
        // Selects the pane's folder without touching the focus, unlike SetTreeOpen. While the pane
        // has no folder it selects nothing.
        FollowPath();
    }
}

void TPaneSidePanels::spShellDrivesClick()
{
    if (DrivesPaneOpen())
        HideDrivesPane();
    else
        ShowDrivesPane();
}

void TPaneSidePanels::ShowDrivesPane()
{
    // Where folders cannot be browsed the panel stays as it is, and the mark that the click has
    // just set is taken off again.
    const bool browses = FPane.Can(&TLocationCapabilities::BrowseFolders);
    FSpShellDrives->setChecked(browses);
    if (!browses || DrivesPaneOpen())
        return;
    MakeDrivesPane();
    FSvDrives->show();
    // The focus goes into the panel; its leaving is what closes the panel later.
    FDrivePanel->FocusAndCheckBtn(FPane.FullPIDL());
    emit FPane.DisplayDrivesPane();
}

void TPaneSidePanels::HideDrivesPane()
{
    FSpShellDrives->setChecked(false);
    if (!DrivesPaneOpen())
        return;
    // Hidden before the focus moves, so that the focusChanged handler finds the panel closed and
    // does not call this again.
    FSvDrives->hide();
    FPane.FocusList();
}

// A search pane lists what was found: no folder tree, no drives panel, and
// no buttons that open them, which would take the pane away from its results.
void TPaneSidePanels::Hide()
{
    FSideButtons->hide();
    FSpShellTree->setChecked(false);
    FSpShellDrives->setChecked(false);
    // Either panel may not have been made. They are hidden directly, without HideDrivesPane or
    // SetTreeOpen, so the focus is not moved to the list.
    for (QWidget *panel : {FSvTree, FSvDrives})
        if (panel)
            panel->hide();
}

void TPaneSidePanels::TreeNodeSelected(const ItemIdList &pidl)
{
    // A node that is already the pane's folder is ignored, so a selection that merely follows the
    // pane does not navigate.
    if (!FPane.Controler() || !TreeOpen() || pidl.IsNone() || pidl == FPane.FullPIDL())
        return;
    FPane.Controler()->SetPath(pidl, ItemIdList(), 0);
    FPane.UpdateAfterPathChange();
}

void TPaneSidePanels::FollowPath()
{
    TFrmLVControler *controler = FPane.Controler();
    // Only real paths are remembered; a virtual folder would give a volume's button nothing to go
    // back to.
    if (controler && controler->InShellModel() && !FPane.ReturnIsPathVirtual())
        FDriveMemory.Remember(FPane.ReturnPath());
    // The tree shows where the pane is without navigating again.
    const ItemIdList shown = FPane.FullPIDL();
    // When the tree is there already, SkipNextChange is not set: with no selection to use it up,
    // it could swallow the user's next choice.
    if (TreeOpen() && !shown.IsNone() && FShellTree->GetFullPIDL() != shown) {
        FShellTree->SkipNextChange = true;
        FShellTree->SelectNodeByPIDL(shown);
    }
}

void TPaneSidePanels::DriveButtonClick(const ItemIdList &button)
{
    // A volume's button goes back to the last folder this pane showed on it.
    if (const QString last = FDriveMemory.LastOn(PIDLToPath(button)); !last.isEmpty()) {
        FPane.Controler()->SetPath(last, true);
        FPane.UpdateAfterPathChange();
    } else {
        FPane.ChangePath(button, ItemIdList());
    }
}

void TPaneSidePanels::UpdateVolumeList()
{
    if (!FPane.Controler())
        return;
    // The Computer listing is marked as changed first, since the call after it refreshes only a
    // list so marked.
    if (FPane.FullPIDL() == PIDLMyComputer) {
        FPane.FChangeInFolder = true;
        FPane.RefreshListIfChangeInFolder();
    }
    // Panels not made yet read the volumes when they are.
    if (FDrivePanel)
        FDrivePanel->Populate(true);
    if (FShellTree) {
        FShellTree->RefreshNode(FShellTree->Model()->RootIndex());
        FShellTree->TreeView()->expand(FShellTree->Model()->RootIndex());
    }
}

void TPaneSidePanels::FTPConnectionChange(const QString &ftpName, int index, TConnectionAction action)
{
    QStringList &list = FFTPConnections;
    // An index out of range is brought to the nearest end: with two servers, 5 inserts at 2 and -1
    // at 0. A removal needs both the index and the name to match, otherwise the list stays as it
    // was.
    if (action == TConnectionAction::Opened)
        list.insert(qBound(0, index, int(list.size())), ftpName);
    else if (index >= 0 && index < list.size() && list[index] == ftpName)
        list.removeAt(index);
    // The panel holds its own copy of the list, so it is given the new one before it is filled
    // again.
    if (FDrivePanel) {
        FDrivePanel->FTPList = list;
        FDrivePanel->Populate(false);
    }
}
