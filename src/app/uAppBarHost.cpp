/*
 * Turns user input on a tool bar of buttons into calls on FAppBar, which keeps the record behind
 * each button. A drag or drop enters through eventFilter; DropHitTest decides from the point and
 * the modifiers what it would do, and DropOnBar asks it again before acting. A right click goes to
 * ContextPopup, which keeps the button's index in FMenuIndex for the menu entries that run later.
 * Indexes count the bar's records, and a negative one means a point beside the buttons. Changes
 * made here to the set of buttons end in Save.
 */
#include "app/uAppBarHost.h"

#include "app/frmAppBarParams.h"
#include "app/frmMainGui.h"
#include "app/uAppBar.h"
#include "app/uZMFavList.h"
#include "Utils/uOperationService.h"
#include "Utils/uPIDL.h"
#include "Utils/uSettings.h"
#include "UtilsUI/frmChooseApp.h"
#include "UtilsUI/uTaskDialog.h"
#include "UtilsUI/uZMCommons.h"
#include "frmLV/frmFrame2.h"
#include "frmLV/uDroppedData.h"
#include "lang/uLang.h"

#include <QAction>
#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QToolBar>

TAppBarHost::TAppBarHost(
    TfrmMainGui *window, const TActionBinder &addAction)
    : QObject(window), FWindow(window)
{
    FBar = new QToolBar(ZMText("TBXTbAppBar"), window);
    FBar->setObjectName(QStringLiteral("TBXTbAppBar"));
    FBar->setAcceptDrops(true);
    FBar->setMinimumWidth(160); // an empty bar is still a place to drop programs on
    FBar->installEventFilter(this);
    FBar->setContextMenuPolicy(Qt::CustomContextMenu);
    // Needs the CustomContextMenu policy set above: without it Qt does not emit this signal.
    connect(FBar, &QWidget::customContextMenuRequested, this, &TAppBarHost::ContextPopup);
    FAppBar = new TAppBar(FBar, this);
    // The focused pane is looked up at each call, not captured, because the focus may have moved
    // since the bar was built. A pane that cannot browse folders is left as it is.
    FAppBar->OnFolderToBrowse = [this](const ItemIdList &folder, const ItemIdList &preselect) {
        if (TFrame2 *pane = FWindow->FrmLVFocused(); pane && pane->Can(&TLocationCapabilities::BrowseFolders))
            pane->ChangePath(folder, preselect);
    };
    FAppBar->OnAppBarNeedsSelectedFiles = [this] {
        TFrame2 *pane = FWindow->FrmLVFocused();
        return pane ? pane->QuerySelectedFilePathList(true) : QStringList();
    };
    FAppBar->LoadFromIni();
    FAppBar->SetBigIcons(ZMSettings::DisplayAppBarWithBigIcons);

    QAction *show = addAction(TActionId::ShowHideAppBar, [this] {
        FBar->setVisible(FWindow->Action(TActionId::ShowHideAppBar)->isChecked());
    });
    // The bar can also be hidden or shown by other means than the command, so the check mark
    // follows the bar itself. When the command caused the change, the mark already has that value
    // and setChecked changes nothing.
    connect(FBar, &QToolBar::visibilityChanged, show, &QAction::setChecked);
    QAction *big = addAction(TActionId::DisplayAppBarWithBigIcons, [this] {
        ZMSettings::DisplayAppBarWithBigIcons = FWindow->Action(TActionId::DisplayAppBarWithBigIcons)->isChecked();
        FAppBar->SetBigIcons(ZMSettings::DisplayAppBarWithBigIcons);
    });
    big->setChecked(ZMSettings::DisplayAppBarWithBigIcons);
    addAction(TActionId::AppBarAddPrograms, [this] { ShowAddPrograms(); })
        ->setToolTip(ZMText("AppBarAddProgramsHint"));
}

bool TAppBarHost::Save()
{
    QString error;
    const bool saved = FAppBar->SaveToIni(&error);
    TellSaveResult(saved, error, FLastSaveError);
    return saved;
}

// ------------------------------------------------------------------- drops

Qt::DropAction TAppBarHost::DropHitTest(const QPoint &pos, Qt::KeyboardModifiers modifiers, int *index) const
{
    // Gaps between buttons give a negative index, which is also what the caller gets through
    // index. The parameter may be null when only the action matters, as during a drag.
    const int at = FAppBar->IndexOfButton(FBar->actionAt(pos));
    if (index)
        *index = at;
    if (at < 0)
        return Qt::LinkAction; // between buttons: the items become buttons
    const TRecAppBar &rec = FAppBar->Record(at);
    if (rec.IsSeparator())
        return Qt::IgnoreAction;
    // A folder that is itself marked executable counts as a program, so it falls through to the
    // last line and Shift has no effect on it. A button that is neither folder nor program refuses
    // the drop.
    if (PIDLIsFolder(rec.FullPidl) && !rec.IsExecutable)
        return modifiers & Qt::ShiftModifier ? Qt::MoveAction : Qt::CopyAction;
    return rec.IsExecutable ? Qt::CopyAction : Qt::IgnoreAction;
}

int TAppBarHost::InsertionIndexAt(const QPoint &pos) const
{
    // After the last button left of the point.
    int index = -1;
    // The loop runs on to the end, so the last matching button wins. With buttons 0, 1 and 2
    // ending at x = 30, 60 and 90 in one row, a point at x = 65 is past 0 and 1, which gives index
    // 2. Buttons in a row wholly above the point count as passed too, whatever their x.
    for (QAction *action : FBar->actions()) {
        const int at = FAppBar->IndexOfButton(action);
        const QRect place = FBar->actionGeometry(action);
        if (at >= 0 && (place.right() < pos.x() || (place.bottom() < pos.y())))
            index = at + 1;
    }
    if (index >= 0)
        return index;
    // None to the left: before a button a few pixels to the right (or a
    // little higher), else at the end.
    for (int step = 1; step <= 6; ++step)
        for (const QPoint near : {pos + QPoint(step, 0), pos + QPoint(step, -2)})
            if (const int at = FAppBar->IndexOfButton(FBar->actionAt(near)); at >= 0)
                return at;
    // Reached when no button is passed and none starts within 6 pixels to the right, as on an
    // empty bar, where the result is 0.
    return FAppBar->Count();
}

// Returns true when the drop was taken on, not when its work succeeded: a failed save or a refused
// item does not change the answer.
bool TAppBarHost::DropOnBar(const QMimeData *data, const QPoint &pos, Qt::KeyboardModifiers modifiers)
{
    const QList<ItemIdList> items = DraggedItems(data);
    int at = -1;
    const Qt::DropAction action = DropHitTest(pos, modifiers, &at);
    if (items.isEmpty() || action == Qt::IgnoreAction)
        return false;
    if (action == Qt::LinkAction) {
        // The index moves on only after a successful insert, so the items keep their order without
        // gaps. Dropping three items at 2 with the second refused puts the first at 2 and the
        // third at 3.
        int index = InsertionIndexAt(pos);
        for (const ItemIdList &item : items)
            if (FAppBar->InsertIntoBar(item, index))
                ++index;
        // After the loop, so that a drop of many items is written once.
        Save();
        KeepFocusedSelectionAside();
        return true;
    }
    // Only items with an absolute path in the file system go on; others are left out of the list.
    QStringList files;
    for (const ItemIdList &item : items)
        if (const QString path = PIDLToPath(item); path.startsWith(u'/'))
            files << path;
    // A non-empty result names a folder to fill. The copy or move is then started here, as
    // ExecuteAppWithParams gets no word of which of the two the user chose.
    const QString folder = FAppBar->ExecuteAppWithParams(at, files);
    if (!folder.isEmpty() && OperationService()) {
        TZMOperationRequest request;
        request.Kind = action == Qt::MoveAction ? okMove : okCopy;
        request.Sources = files;
        // The target always ends in one slash added only if needed: "/home/docs" becomes
        // "/home/docs/".
        request.Target = folder.endsWith(u'/') ? folder : folder + u'/';
        OperationService()->StartOperation(request);
    }
    KeepFocusedSelectionAside();
    return true;
}

void TAppBarHost::KeepFocusedSelectionAside()
{
    // As after an operation the pane starts itself: "Restore selection"
    // brings the selection back.
    if (TFrame2 *pane = FWindow->FrmLVFocused(); pane && pane->Controler())
        pane->Selection()->SaveCurrentSelection();
}

// Returning true keeps drag and drop events from the tool bar's own handlers, even when the drag
// is refused. Everything else passes through.
bool TAppBarHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != FBar)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Serves both cases, since QDragEnterEvent derives from QDragMoveEvent. The modifiers are
        // read at each move, so pressing Shift over a folder button changes the action on the way.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        const Qt::DropAction action = DraggedItems(drag->mimeData()).isEmpty()
                                          ? Qt::IgnoreAction
                                          : DropHitTest(drag->position().toPoint(), drag->modifiers(), nullptr);
        if (action == Qt::IgnoreAction) {
            drag->ignore();
        } else {
            // The action is set first and confirmed with accept(); acceptProposedAction() would
            // put the proposed action back in its place.
            drag->setDropAction(action);
            drag->accept();
        }
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (DropOnBar(drop->mimeData(), drop->position().toPoint(), drop->modifiers()))
            drop->acceptProposedAction();
        return true;
    }
    default:
        return false;
    }
}

// ------------------------------------------------------------ context menu

void TAppBarHost::BuildMenu()
{
    FMenu = new QMenu(FBar);
    FMenu->setObjectName(QStringLiteral("TntPopupAppBar"));
    FMenu->setToolTipsVisible(true); // each entry says what it does
    auto add = [this](const char *name, const char *key, const char *hintKey, std::function<void()> run) {
        QAction *item = FMenu->addAction(ZMText(key));
        item->setObjectName(QLatin1String(name));
        item->setToolTip(ZMText(hintKey));
        connect(item, &QAction::triggered, this, std::move(run));
        return item;
    };
    add("AppBarLaunch", "frmAppBarRun", "frmAppBarRunHint", [this] { FAppBar->ExecuteApp(FMenuIndex); });
    add("AppBarRunAs", "frmAppBarRunAsItem", "frmAppBarRunAsHint", [this] {
        // Elevated this once: the button keeps its own setting.
        TRecAppBar &rec = FAppBar->Record(FMenuIndex);
        const bool saved = rec.RunAs;
        rec.RunAs = true;
        FAppBar->ExecuteApp(FMenuIndex);
        rec.RunAs = saved;
    });
    FMenu->addSeparator();
    add("AppBarAddseparator", "frmAppBarAddSeparator", "frmAppBarAddSeparatorHint", [this] {
        // An empty item list stands for a separator. Clicked beside the buttons it goes to the
        // end, clicked on a button it goes in at that button's index.
        if (FMenuIndex < 0 ? FAppBar->AppendAppToBar(ItemIdList()) : FAppBar->InsertIntoBar(ItemIdList(), FMenuIndex))
            Save();
    });
    FMenu->addAction(FWindow->Action(TActionId::AppBarAddPrograms));
    add("AppBarGotoAppDir", "frmAppBarGoTo", "frmAppBarGoToHint", [this] {
        const TRecAppBar &rec = FAppBar->Record(FMenuIndex);
        // Opens the folder holding the program, with the program itself preselected. The test
        // matters because calling an empty std::function throws.
        if (FAppBar->OnFolderToBrowse)
            FAppBar->OnFolderToBrowse(GetParentPIDL(rec.FullPidl), rec.FullPidl);
    });
    add("AppBarDeletebutton", "frmAppBarRemButton", "frmAppBarRemButtonHint", [this] {
        if (MessageDlgRemembered(QStringLiteral("AppBar_ConfirmRemoveItem"), ZMText("ZMConfirmRemoveItem"),
                                 ZMText("ZMMsgRememberChoice"), tiQuestion, CommonButton(cbYes) | CommonButton(cbNo))
            == mrNo)
            return;
        FAppBar->RemoveAppFromBar(FMenuIndex, true);
        Save();
    });
    add("AppBarDeleteAllbuttons", "frmAppBarRemAll", "frmAppBarRemAllHint", [this] {
        if (TaskMessageDlg(ZMText("ZMConfirmRemoveAllItems"), QString(), CommonButton(cbYes) | CommonButton(cbNo),
                           tiWarning)
            == mrNo)
            return;
        FAppBar->ClearAppBar(true);
        Save();
    });
    FMenu->addSeparator();
    FMenu->addAction(FWindow->Action(TActionId::DisplayAppBarWithBigIcons));
    add("AppBarProperties", "frmAppBarProperties", "frmAppBarPropertiesHint", [this] { ShowProperties(FMenuIndex); });
}

void TAppBarHost::ContextPopup(const QPoint &pos)
{
    if (!FMenu)
        BuildMenu();
    // Stored before the menu opens: popup() returns at once, and the entries read the member when
    // one is chosen.
    FMenuIndex = FAppBar->IndexOfButton(FBar->actionAt(pos));
    const bool onItem = FMenuIndex >= 0;
    const bool onSeparator = onItem && FAppBar->Record(FMenuIndex).IsSeparator();
    auto item = [this](const char *name) { return FMenu->findChild<QAction *>(QLatin1String(name)); };
    item("AppBarLaunch")->setVisible(onItem && !onSeparator);
    item("AppBarRunAs")->setVisible(onItem && !onSeparator && FAppBar->Record(FMenuIndex).IsExecutable);
    item("AppBarAddseparator")->setVisible(!onSeparator);
    item("AppBarGotoAppDir")->setVisible(onItem && !onSeparator);
    item("AppBarDeletebutton")->setVisible(onItem);
    // One entry serves buttons and separators, so its text is set anew at each popup.
    item("AppBarDeletebutton")->setText(ZMText(onSeparator ? "frmAppBarRemSeparator" : "frmAppBarRemButton"));
    if (onItem && !onSeparator)
        item("AppBarGotoAppDir")->setToolTip(FAppBar->Record(FMenuIndex).Path);
    FMenu->popup(FBar->mapToGlobal(pos));
}

TfrmChooseApp *TAppBarHost::ShowAddPrograms()
{
    if (!FChooser) {
        FChooser = new TfrmChooseApp(TfrmChooseApp::ForAppBar, FWindow);
        FChooser->SetIsOnBar([this](const TAppListRec &app) { return FAppBar->IsAlreadyInAppBar(app.AppPath); });
        connect(FChooser, &QDialog::accepted, this, [this] {
            bool added = false;
            // The append stands left of ||, so it runs for each application; the other way round,
            // the first success would skip all the rest.
            for (const TAppListRec &app : FChooser->NewlyChecked())
                added = FAppBar->AppendAppToBar(app) || added;
            if (added)
                Save();
            // An open properties dialog would otherwise go on showing the bar without the new
            // buttons.
            if (added && FProperties && FProperties->isVisible())
                FProperties->RefreshFromBar();
        });
    }
    // open() does not block, so gathering begins with the dialog already open, and the answer
    // comes later through accepted.
    FChooser->open();
    FChooser->Gather();
    return FChooser;
}

TformAppBarParams *TAppBarHost::ShowProperties(int index)
{
    if (!FProperties) {
        FProperties = new TformAppBarParams(*FAppBar, FWindow->Action(TActionId::DisplayAppBarWithBigIcons),
                                            FWindow);
        connect(FProperties, &TformAppBarParams::Applied, this, &TAppBarHost::Save);
    }
    // Clicked beside the buttons the index is -1, which becomes 0, the first button.
    FProperties->ShowFor(qMax(0, index));
    return FProperties;
}
