#pragma once
// The places of a pane other than its list where dragged items may land: the
// crumb bar (a crumb drops into its folder, the rest of the bar into the folder
// shown), the folder-tab strip (a tab drops into its folder, the empty strip
// opens a tab for one dragged folder) and the side-panel buttons (hovering
// opens their panel; nothing is dropped there).
#include "frmLV/uDroppedData.h"
#include "Utils/uOperationService.h"
#include "platform/ItemIdList.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractButton;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QTimer;
class QWidget;
class TPaneHost;

// Drop effect (1 copy, 2 move, 4 link) of dropping the data onto a folder.
int DropEffectOnFolder(const QMimeData *data, const ItemIdList &folder, Qt::KeyboardModifiers keys);

class TPaneDropTargets : public QObject
{
    Q_OBJECT
public:
    static constexpr int HoverOpenDelayMs = 2000;

    // Child of the pane; registers the crumb bar and the tab strip.
    explicit TPaneDropTargets(TPaneHost *pane);
    ~TPaneDropTargets() override;

    // A side-panel button: a drag resting on it opens its panel.
    void AddSideButton(QAbstractButton *button, std::function<bool()> panelIsOpen, std::function<void()> openPanel);

    // The pane's notifications for every operation a drop starts (an
    // operation window made and gone, the selection before it).
    std::function<TFileOpCallbacks()> Callbacks;

    // Items dropped on a folder: the operation of the effect, in the background
    // exactly for drags of this application.
    bool DropItemsOnTarget(const ItemIdList &target, const QList<ItemIdList> &items, int effect,
                           Qt::KeyboardModifiers shift = {});
    // A link or contents dropped on a folder, stored there as files.
    QStringList DropDataNoPIDLOnTarget(const QMimeData *data, const ItemIdList &target);

    QWidget *TabStrip() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct TSideButton
    {
        QPointer<QAbstractButton> Button;
        std::function<bool()> PanelIsOpen;
        std::function<void()> OpenPanel;
        QTimer *Timer = nullptr;
        int Mark = 0; // 1 while a drag hovers and the timer runs
    };

    int CrumbEffect(const QMimeData *data, const QPoint &pos, Qt::KeyboardModifiers keys, int *segment) const;
    void CrumbDrop(QDropEvent *e);
    // The crumb a drag rests on shows pressed; -1 ends the highlight.
    void HighlightCrumb(int segment);
    int TabUnder(const QPoint &stripPos) const;
    int TabEffect(const QMimeData *data, const QPoint &stripPos, Qt::KeyboardModifiers keys) const;
    void TabDrop(QDropEvent *e);
    int SideButtonDragOver(TSideButton &side);
    void SideButtonLeave(TSideButton &side);
    TSideButton *SideButtonOf(QObject *watched);
    void ShowBusyCursor(bool busy);
    TFileOpCallbacks PaneCallbacks() const;

    TPaneHost *FPane;
    QList<TSideButton> FSideButtons;
    bool FBusyCursor = false;
    int FHighlightedCrumb = -1;
};
