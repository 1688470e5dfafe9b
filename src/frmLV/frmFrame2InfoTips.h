#pragma once
// A pane's info tips: the tip of an item (its hint text, the selection's
// figures and its thumbnail), shown below the item or at the pointer. The
// panes share one tip window: a tip of one pane takes it over from the other,
// so two tips are never up at once and none is left behind.
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRect>

#include <memory>

class TCommonThreadRequest;
class TFSItem;
class TFrame2;
class TZMHintWindow;
struct TSelectionStats;

// The selection's figures as the status bar and the info tip's header show them.
QString SelectionStatsText(const TSelectionStats &stats);

class TPaneInfoTips
{
public:
    explicit TPaneInfoTips(TFrame2 &pane) : FPane(pane) {}

    void DisplayItemInfoTip(int itemIndex, bool atCursorPos);
    // Where an item's info tip goes (screen coordinates): under the item, or
    // beside the cursor (in the details view under the item's row), kept
    // within the view's right edge and the desktop's.
    struct TInfoTipPlace
    {
        QRect Item;    // the item's rectangle; empty for an index outside the list
        QPoint Cursor;
        bool AtCursor = false;
        bool Report = false;
        QRect View;
        QRect Desktop;
    };
    static QRect ComputeInfoTipPosition(QRect tip, const TInfoTipPlace &place);
    void HideInfoTip();
    // Hides the tip only when it follows the mouse.
    void HideInfoTipFollowingMouse();
    // The pointer moved over the item (-1: none).
    void InfoTipAtMouseMove(int underMouse);
    // The window the panes share (none before a first tip).
    TZMHintWindow *InfoTip() const;
    // The shared window shows this pane's tip (its tag is an index of ours).
    bool ShowsOwnInfoTip() const;
    // The tip's item follows the focus (a tip below an item, not at the pointer).
    void FollowFocus(int newIndex);
    // A thumbnail made for the item of the tip shown joins it.
    void ThumbnailToInfoTip(const TCommonThreadRequest *request);
    // The pane closes: it lets go of the window (the last pane deletes it).
    void Release();

private:
    // Where the info tip of the item goes: at the pointer or below the item,
    // kept inside the views.
    QRect ComputeInfoTipPosition(QRect tip, int itemIndex, bool atCursorPos) const;
    static QImage TipThumbnail(const TFSItem *item);

    TFrame2 &FPane;
    // Each pane that used it holds it; the last one gone deletes it.
    std::shared_ptr<TZMHintWindow> FInfoTip;
};
