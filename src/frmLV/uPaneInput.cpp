#include "frmLV/uPaneInput.h"

#include "frmLV/frmFrame2InfoTips.h"

#include "frmLV/clsFrmLVControler.h"
#include "frmLV/uPaneHost.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/uLVDragDrop.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>

namespace {

Qt::DropAction ExecQDrag(QWidget *source, QMimeData *data, Qt::DropActions allowed)
{
    auto *drag = new QDrag(source);
    drag->setMimeData(data);
    return drag->exec(allowed, Qt::IgnoreAction);
}

} // namespace

TPaneInput::TPaneInput(TPaneHost *pane) : QObject(pane->PaneWidget()), FPane(pane), FViews(pane->Views())
{
    FPreviousKeyDown = FViews->OnLVQueryKeyDown;
    FPreviousFocusChanged = FViews->OnLVFocusChanged;
    FPreviousDblClick = FViews->OnLVItemDblClick;
    FViews->OnLVFocusChanged = [this](QWidget *, int oldIndex, int newIndex) { LVFocusChanged(oldIndex, newIndex); };
    FViews->OnLVQueryKeyDown = [this](int &key, Qt::KeyboardModifiers shift) { LVQueryKeyDown(key, shift); };
    FViews->OnLVQueryMouseDown = [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
        LVQueryMouseDown(button, shift, x, y);
    };
    FViews->OnLVQueryMouseMove = [this](Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x, int y) {
        LVQueryMouseMove(buttons, shift, x, y);
    };
    FViews->OnLVQueryMouseUp = [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
        LVQueryMouseUp(button, shift, x, y);
    };
    // An item's tip is about what the pointer rests on: off the list, it goes.
    FViews->OnLVMouseLeave = [this] { FPane->InfoTips()->HideInfoTip(); };
    FViews->OnLVContextPopup = [this](int index, const QPoint &pos) { LVContextPopup(index, pos); };
    FViews->OnLVItemDblClick = [this](int index) { LVItemDblClick(index); };
    // Drags start here, with the pane's rules; TLVDragDrop handles the drops.
    OnExecDrag = [this](QMimeData *data, Qt::DropActions allowed) {
        return ExecQDrag(FViews->CurrentListView()->viewport(), data, allowed);
    };
    WatchViews();
    FViews->installEventFilter(this);
}

void TPaneInput::WatchViews()
{
    for (QAbstractItemView *view : FViews->findChildren<QAbstractItemView *>()) {
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }
}

bool TPaneInput::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FViews) {
        // A view made for another view mode is watched from the next idle moment.
        if (event->type() == QEvent::ChildAdded)
            QTimer::singleShot(0, this, &TPaneInput::WatchViews);
        return false;
    }
    switch (event->type()) {
    case QEvent::KeyPress:
        // Copy is the pane's command (the window's or the pane's own key):
        // where it is not offered, the view does not put the focused row's
        // text on the clipboard instead; the key goes to the pane's keys,
        // which say why nothing was copied.
        if (auto *key = static_cast<QKeyEvent *>(event); key->matches(QKeySequence::Copy) && qobject_cast<QAbstractItemView *>(watched)) {
            int code = key->key();
            LVQueryKeyDown(code, key->modifiers());
            event->accept();
            return true;
        }
        [[fallthrough]];
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // Cleared once this event has been handled (a queued call runs after it).
        FInUserInput = true;
        QTimer::singleShot(0, this, [this] { FInUserInput = false; });
        break;
    }
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
        FInUserInput = false;
        break;
    default:
        break;
    }
    return false;
}

// ---------------------------------------------------------------- items

bool TPaneInput::ItemSelected(int index) const
{
    const PFSItem item = FPane->Controler()->ModelInUse()->GetFSItem(index);
    return item && item->Selected;
}

void TPaneInput::SetItemSelected(int index, bool selected)
{
    // ".." stands for the parent folder: it is never part of a selection.
    if (const PFSItem item = FPane->Controler()->ModelInUse()->GetFSItem(index); item && !item->IsUpDir)
        item->Selected = selected;
}

void TPaneInput::ToggleItemSelection(int index)
{
    SetItemSelected(index, !ItemSelected(index));
    FViews->RepaintItem(index);
}

void TPaneInput::SelectAlone(int index)
{
    FPane->Controler()->ModelInUse()->DeselectAll();
    SetItemSelected(index, true);
    FViews->RepaintAll();
    FPane->SetAppHintToSelectionState();
}

void TPaneInput::ClickSelect(int index, Qt::KeyboardModifiers shift, const QPoint &pos)
{
    const bool withKeys = shift & (Qt::ControlModifier | Qt::ShiftModifier);
    if (!withKeys && FViews->IsOnCheckBox(pos))
        return; // the box's own click toggles the item
    FClickSelected = true;
    QTimer::singleShot(0, this, [this] { FClickSelected = false; }); // once this press is handled
    if (shift & Qt::ShiftModifier) {
        // The range from the anchor is the selection; with Ctrl it is added to it.
        const int anchor = SelectionAnchor(index);
        if (!(shift & Qt::ControlModifier))
            FPane->Controler()->ModelInUse()->DeselectAll();
        for (int i = qMin(anchor, index); i <= qMax(anchor, index); ++i)
            SetItemSelected(i, true);
    } else if (shift & Qt::ControlModifier) {
        FAnchor = index;
        SetItemSelected(index, !ItemSelected(index));
    } else if (ItemSelected(index)) {
        FAnchor = index;
        FAloneAtRelease = index; // a drag from here carries the whole selection
        return;
    } else {
        FAnchor = index;
        SelectAlone(index);
        return;
    }
    FViews->RepaintAll();
    FPane->SetAppHintToSelectionState();
}

int TPaneInput::SelectionAnchor(int clicked) const
{
    if (FAnchor >= 0 && FAnchor < FViews->ItemsCount())
        return FAnchor;
    return FViews->FocusedItemIndex() >= 0 ? FViews->FocusedItemIndex() : clicked;
}

void TPaneInput::FocusItemQuietly(int index)
{
    const bool saved = std::exchange(IgnoreKeyboardPressWhenFocusChanges, true);
    FPane->Controler()->ModelInUse()->SetFocusedItem(index, false);
    IgnoreKeyboardPressWhenFocusChanges = saved;
}

// ---------------------------------------------------------------- focus

void TPaneInput::LVFocusChanged(int oldIndex, int newIndex)
{
    TFrmLVControler *c = FPane->Controler();
    if (!c)
        return;
    c->ModelInUse()->SetFocusedItem(FViews->FocusedItemIndex(), false);
    if (FPane->IsRefreshing())
        return;
    const Qt::KeyboardModifiers shift = IgnoreKeyboardPressWhenFocusChanges || !FInUserInput
                                            ? Qt::KeyboardModifiers()
                                            : QApplication::keyboardModifiers();
    const Qt::MouseButtons buttons = QApplication::mouseButtons();
    // A click sets the anchor itself; a focus moved otherwise moves it,
    // unless Shift extends a range from it.
    if (!FClickSelected && !(shift & Qt::ShiftModifier))
        FAnchor = newIndex;
    if ((buttons == Qt::NoButton || buttons == Qt::LeftButton) && oldIndex >= 0 && newIndex >= 0 && !FClickSelected) {
        if (shift & Qt::ShiftModifier) {
            for (int i = qMin(oldIndex, newIndex); i <= qMax(oldIndex, newIndex); ++i)
                SetItemSelected(i, true);
            FViews->RepaintAll();
        } else if (shift & Qt::ControlModifier) {
            SetItemSelected(oldIndex, true);
            SetItemSelected(newIndex, true);
            FViews->RepaintAll();
        }
        if (shift & (Qt::ShiftModifier | Qt::ControlModifier))
            FPane->SetAppHintToSelectionState(); // only then did the selection change
    }
    if (FPreviousFocusChanged)
        FPreviousFocusChanged(FViews->CurrentListView(), oldIndex, newIndex);
}

// ---------------------------------------------------------------- keys

void TPaneInput::LVQueryKeyDown(int &key, Qt::KeyboardModifiers shift)
{
    if (FViews->IsEditing() || !FPane->Controler())
        return;
    FPane->InfoTips()->HideInfoTipFollowingMouse();
    const int count = FViews->ItemsCount();
    int focused = FViews->FocusedItemIndex();
    auto markKeyboardMenu = [&] {
        FViews->MakeVisible(focused, false);
        ContextInvokedThroughKeyboard = true;
    };
    bool acted = true;
    if (shift & Qt::ShiftModifier) {
        acted = key == Qt::Key_Menu && count > 0;
        if (acted)
            markKeyboardMenu();
    } else if (shift & Qt::ControlModifier) {
        acted = false;
    } else {
        switch (key) {
        case Qt::Key_Backspace:
            FPane->GoUpDir();
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            FPane->ExecuteFocusedItem();
            break;
        case Qt::Key_Menu:
            markKeyboardMenu();
            break;
        case Qt::Key_Space:
            FViews->MakeVisible(focused, false);
            FPane->CalcDirSize(false); // a folder is measured and selected, a file toggled
            break;
        case Qt::Key_Insert: {
            if (focused < 0 || focused >= count)
                break;
            const int old = focused;
            SetItemSelected(focused, !ItemSelected(focused));
            const int next = (shift & Qt::AltModifier) ? focused - 1 : focused + 1;
            if (next >= 0 && next < count)
                FocusItemQuietly(next);
            FViews->MakeVisible(FViews->FocusedItemIndex(), false);
            FViews->RepaintItem(old);
            FViews->RepaintItem(FViews->FocusedItemIndex());
            break;
        }
        default:
            acted = false;
        }
    }
    // The keys of the table do nothing with Shift or Ctrl; other keys go on to
    // the handlers bound before.
    const bool tableKey = key == Qt::Key_Backspace || key == Qt::Key_Return || key == Qt::Key_Enter
                          || key == Qt::Key_Space || key == Qt::Key_Insert;
    if (acted) {
        key = 0;
        FPane->SetAppHintToSelectionState();
    } else if (FPreviousKeyDown && !tableKey) {
        FPreviousKeyDown(key, shift);
    }
}

// ---------------------------------------------------------------- mouse

void TPaneInput::LVQueryMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    if (!FPane->Controler())
        return;
    iIndexOnWichMouseWasPressed = -1;
    FAloneAtRelease = -1;
    const int under = FViews->GetItemAt(x, y);
    if (button == Qt::LeftButton) {
        DragPoint = QPoint(x, y);
        InitializedByLeftButton = true;
    } else {
        InitializedByLeftButton = false;
    }
    if (FViews->ItemsCount() == 0 || under < 0)
        return;
    iIndexOnWichMouseWasPressed = under;
    bMouseHasMoved = false;
    if (button == Qt::RightButton)
        SelectionStateOfRClicked = ItemSelected(under);
    else if (button == Qt::LeftButton && !FViews->IsEditing())
        ClickSelect(under, shift, QPoint(x, y));
}

void TPaneInput::LVQueryMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y)
{
    const int alone = std::exchange(FAloneAtRelease, -1);
    if (button == Qt::LeftButton && alone >= 0 && FPane->Controler() && FViews->GetItemAt(x, y) == alone)
        SelectAlone(alone);
}

void TPaneInput::LVQueryMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x, int y)
{
    if (!FPane->Controler())
        return;
    const int under = FViews->GetItemAt(x, y);
    FPane->InfoTips()->InfoTipAtMouseMove(under);
    if (under < 0 || FViews->ItemsCount() == 0)
        return;
    if (buttons & Qt::RightButton) {
        PaintSelectionWithRightButton(under, y);
        return;
    }
    const bool onlyOneButton = buttons == Qt::LeftButton || buttons == Qt::RightButton;
    const int threshold = QApplication::startDragDistance();
    if (InitializedByLeftButton && iIndexOnWichMouseWasPressed >= 0 && DragPoint != QPoint(-1, -1) && onlyOneButton
        && shift == Qt::NoModifier && !FDragging
        && (qAbs(x - DragPoint.x()) >= threshold || qAbs(y - DragPoint.y()) >= threshold))
        BeginDrag();
}

void TPaneInput::PaintSelectionWithRightButton(int underMouse, int)
{
    if (iIndexOnWichMouseWasPressed >= 0 && underMouse != iIndexOnWichMouseWasPressed)
        bMouseHasMoved = true;
    if (bMouseHasMoved && iIndexOnWichMouseWasPressed >= 0) {
        const bool target = !SelectionStateOfRClicked;
        const int first = qMin(iIndexOnWichMouseWasPressed, underMouse);
        const int last = qMax(iIndexOnWichMouseWasPressed, underMouse);
        for (int i = first; i <= last; ++i)
            SetItemSelected(i, target);
        const int previousFocus = FViews->FocusedItemIndex();
        FocusItemQuietly(underMouse);
        const int count = FViews->ItemsCount();
        if (underMouse > previousFocus && underMouse < count - 2)
            FViews->MakeVisible(underMouse + 1, false);
        else if (underMouse < previousFocus && underMouse > 0)
            FViews->MakeVisible(underMouse - 1, false);
        FViews->RepaintAll();
    }
    if (!FViews->CurrentListView()->hasFocus()) {
        FocusItemQuietly(underMouse);
        FViews->CurrentListView()->setFocus();
    }
    FPane->SetAppHintToSelectionState();
}

void TPaneInput::BeginDrag()
{
    // One drag per press; the selection it carries stays.
    DragPoint = QPoint(-1, -1);
    FAloneAtRelease = -1;
    InitializedByLeftButton = false;
    FPane->InfoTips()->HideInfoTip();
    TFrmLVControler *c = FPane->Controler();
    QMimeData *data = c->ModelInUse()->BeginDrag();
    if (!data)
        return;
    FDragging = true;
    // The pane's owner marks the drag as ours for every drop target while it runs.
    FPane->NotifyPane(pcBeginDrag, true);
    const Qt::DropAction done = OnExecDrag(data, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
    FDragging = false;
    if (FPane->Controler()) {
        FPane->Controler()->ModelInUse()->DoDragSourceOnDrop(done);
        if (done == Qt::MoveAction)
            FPane->tbToolRefreshClick(true); // the moved items left this folder
    }
    FPane->NotifyPane(pcEndDrag, true);
}

// ---------------------------------------------------------------- context menu and double-click

void TPaneInput::LVContextPopup(int itemIndex, const QPoint &mousePos)
{
    if (!FPane->Controler())
        return;
    if ((QApplication::keyboardModifiers() & Qt::ControlModifier) && !ContextInvokedThroughKeyboard) {
        // Ctrl+right click toggles the item, no menu.
        if (itemIndex >= 0) {
            ToggleItemSelection(FViews->FocusedItemIndex());
            FPane->SetAppHintToSelectionState();
        }
        return;
    }
    if (bMouseHasMoved) { // a selection was just painted with the right button
        bMouseHasMoved = false;
        return;
    }
    iIndexOnWichMouseWasPressed = -1;
    if (mousePos == QPoint(-1, -1))
        ContextInvokedThroughKeyboard = true;
    const int under = ContextInvokedThroughKeyboard ? -1 : FViews->GetItemAt(mousePos);
    const bool forParent = under < 0 && !ContextInvokedThroughKeyboard;
    if (FViews->ItemsCount() > 0) {
        FViews->EditStop();
        // A click on an item outside the selection makes it the selection:
        // the menu acts on what was clicked.
        if (under >= 0 && !ItemSelected(under)) {
            FocusItemQuietly(under);
            FAnchor = under;
            SelectAlone(under);
        }
        FocusItemQuietly(FViews->FocusedItemIndex());
        try {
            FPane->ContextPopup(ContextInvokedThroughKeyboard, forParent);
        } catch (const std::exception &) {
            // A menu that failed to build shows nothing.
        }
    }
    ContextInvokedThroughKeyboard = false;
}


void TPaneInput::LVItemDblClick(int itemIndex)
{
    if (itemIndex < 0)
        return;
    // No drag and no menu come from this click.
    bMouseHasMoved = true;
    DragPoint = QPoint(-1, -1);
    InitializedByLeftButton = false;
    FPane->InfoTips()->HideInfoTip();
    if (FPreviousDblClick)
        FPreviousDblClick(itemIndex);
}
