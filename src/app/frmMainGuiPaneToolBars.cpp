// The pane toolbars: one above each side's tab control, with the side's
// navigation and the item commands for its pane. A press on a toolbar gives
// the keys to the pane the side shows (its Exploration pane or its search
// pane), so the item commands act on what the user sees there; a pane hidden
// behind another tab never receives them.
#include "app/frmMainGui.h"

#include "UtilsUI/uZMCommons.h"
#include "Utils/uSettings.h"
#include "frmLV/clsBaseFrmLVModel.h"
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/frmLVSyncsManager.h"
#include "lang/uLang.h"

#include <QAbstractItemView>
#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QTabWidget>
#include <QToolBar>

#include <functional>

namespace {

// The command a pane toolbar's button runs.
constexpr char PaneCommandId[] = "zmPaneCommand";

class TPaneToolBarPress : public QObject
{
public:
    TPaneToolBarPress(std::function<void()> pressed, QObject *parent) : QObject(parent), FPressed(std::move(pressed)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            FPressed();
        return false;
    }

private:
    std::function<void()> FPressed;
};

TActionSide SideOfBar(bool left) { return left ? TActionSide::Left : TActionSide::Right; }

} // namespace

void TfrmMainGui::BuildPaneToolBars()
{
    for (const bool left : {true, false}) {
        const TActionSide side = SideOfBar(left);
        QTabWidget *tabs = left ? FPcLeft : FPcRight;
        auto *bar = new QToolBar(ZMText(ActionTextKey(TActionId::ShowListTB, side)), tabs->parentWidget());
        bar->setObjectName(left ? QStringLiteral("TBXTbLeftList") : QStringLiteral("TBXTbRightList"));
        bar->setIconSize(QSize(16, 16));
        bar->setMovable(false);
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        // The side's own navigation, then the item commands, each a button of
        // its own that runs the focused-pane command on the side's pane.
        for (const TPlaced &entry : PlaceSpec(TPlace::PaneToolBarNavigation).Entries)
            bar->addAction(Action(entry.Id, side));
        bar->addSeparator();
        for (const TPlaced &entry : PlaceSpec(TPlace::PaneToolBarItems).Entries) {
            if (entry.Kind == TPlacedKind::Separator) {
                bar->addSeparator();
                continue;
            }
            QAction *command = Action(entry.Id);
            auto *own = new QAction(command->icon(), command->text(), bar);
            own->setObjectName(QStringLiteral("tbList") + ActionName(entry.Id).mid(3) + (left ? u'L' : u'R'));
            own->setProperty(PaneCommandId, int(entry.Id));
            // Named as the command is, with its hint in the status bar, in the
            // language chosen since too.
            own->setStatusTip(command->statusTip());
            connect(command, &QAction::changed, own, [own, command] {
                own->setText(command->text());
                own->setStatusTip(command->statusTip());
            });
            connect(own, &QAction::triggered, this, [this, left, command] {
                if (FocusPaneOfToolBar(left))
                    command->trigger();
            });
            bar->addAction(own);
            (left ? FPaneCommandsL : FPaneCommandsR) << own;
        }
        auto *press = new TPaneToolBarPress([this, left] { FocusPaneOfToolBar(left); }, bar);
        bar->installEventFilter(press);
        for (QWidget *child : bar->findChildren<QWidget *>())
            child->installEventFilter(press);
        static_cast<QBoxLayout *>(tabs->parentWidget()->layout())->insertWidget(0, bar);
        (left ? FTbListL : FTbListR) = bar;

        QAction *show = OnAction(TActionId::ShowListTB, side, [this, left] {
            PaneToolBar(left)->setVisible(Action(TActionId::ShowListTB, SideOfBar(left))->isChecked());
        });
        show->setChecked(true);
    }
}

TFrame2 *TfrmMainGui::ShownPaneOfSide(bool left) const
{
    // A Preview sheet shows no pane.
    QTabWidget *tabs = left ? FPcLeft : FPcRight;
    auto *pane = qobject_cast<TFrame2 *>(tabs->currentWidget());
    // (Asked before the window is first shown too: the pane its tab shows.)
    return pane && pane->isVisibleTo(tabs->window()) ? pane : nullptr;
}

bool TfrmMainGui::FocusPaneOfToolBar(bool left)
{
    TFrame2 *pane = ShownPaneOfSide(left);
    if (!pane)
        return false;
    if (CanFocusControl(pane->Views()->CurrentListView()))
        pane->setFocus();
    FFocused = pane;
    UpdateItemCommandStates(pane);
    return true;
}

void TfrmMainGui::ShowPaneToolBars(bool shown)
{
    for (const bool left : {true, false}) {
        QAction *show = Action(TActionId::ShowListTB, SideOfBar(left));
        show->setChecked(shown);
        PaneToolBar(left)->setVisible(shown);
    }
}

void TfrmMainGui::UpdatePaneToolBar(TFrame2 *pane, const TItemCapabilities &caps)
{
    // The toolbar speaks for the pane its side shows.
    const bool left = IsLeft(pane);
    if (pane != ShownPaneOfSide(left))
        return;
    const bool inTrash = pane->FullPIDL() == ItemIdList::RootItem(TItemRoot::Trash);
    for (QAction *own : left ? FPaneCommandsL : FPaneCommandsR)
        own->setEnabled(ItemAllows(ActionSpec(TActionId(own->property(PaneCommandId).toInt())).Capability, caps, inTrash));
}
