#pragma once
// What a pane makes of the keys and the mouse in its views: range and toggle
// selection on focus changes, the selection painted with the right button,
// the list keys, the context-menu decision, the double-click and the start of
// a drag. The views keep no selection: every change goes to the items through
// the pane's controller. The object binds itself onto the pane's view frame and
// hands what it does not act on to the handlers bound before it.
#include <QObject>
#include <QPoint>

#include <functional>

class QMimeData;
class TPaneHost;
class TFrmLVControler;
class TfrmLVSyncsManager;

class TPaneInput : public QObject
{
    Q_OBJECT
public:
    // Child of the pane; call once the pane has bound its own view events.
    explicit TPaneInput(TPaneHost *pane);

    // ---- the view frame's events
    void LVFocusChanged(int oldIndex, int newIndex);
    void LVQueryKeyDown(int &key, Qt::KeyboardModifiers shift);
    void LVQueryMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void LVQueryMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x, int y);
    void LVQueryMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void LVContextPopup(int itemIndex, const QPoint &mousePos);
    void LVItemDblClick(int itemIndex);

    // Moves the focus without reading the keyboard: never extends the selection.
    void FocusItemQuietly(int index);

    // Runs a drag of the data with the allowed actions until it is over and
    // answers the action taken; a QDrag unless replaced (the data is handed over).
    std::function<Qt::DropAction(QMimeData *data, Qt::DropActions allowed)> OnExecDrag;

    // ---- the state of the current gesture
    int iIndexOnWichMouseWasPressed = -1;
    bool bMouseHasMoved = false;
    bool SelectionStateOfRClicked = false;
    QPoint DragPoint{-1, -1};
    bool InitializedByLeftButton = false;
    bool ContextInvokedThroughKeyboard = false;
    bool IgnoreKeyboardPressWhenFocusChanges = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool ItemSelected(int index) const;
    void SetItemSelected(int index, bool selected);
    void ToggleItemSelection(int index);
    // A left click on an item (not on its check box): alone, Ctrl toggles,
    // Shift selects the range from the anchor (Ctrl+Shift adds it).
    void ClickSelect(int index, Qt::KeyboardModifiers shift, const QPoint &pos);
    // Where a Shift+click's range starts: the last item clicked without
    // Shift, or reached without it; else the focused item.
    int SelectionAnchor(int clicked) const;
    void SelectAlone(int index);
    void PaintSelectionWithRightButton(int underMouse, int y);
    void BeginDrag();
    void WatchViews();

    TPaneHost *FPane;
    TfrmLVSyncsManager *FViews;
    // Handlers bound before this object: keys it does not act on, and the
    // pane's own follow-up of focus changes and double-clicks.
    std::function<void(int &, Qt::KeyboardModifiers)> FPreviousKeyDown;
    std::function<void(QWidget *, int, int)> FPreviousFocusChanged;
    std::function<void(int)> FPreviousDblClick;
    // A key or a button press of the user is being handled: only then does a
    // focus change read the keyboard.
    bool FInUserInput = false;
    bool FDragging = false;
    // A press has set the selection: the focus change it causes adds nothing.
    bool FClickSelected = false;
    // A plain press on a selected item: it is selected alone at the release,
    // unless the press became a drag of the whole selection.
    int FAloneAtRelease = -1;
    int FAnchor = -1;
};
