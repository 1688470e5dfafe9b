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

// The item commands of a pane toolbar, each the window's command of that name.
const char *const PaneItemCommands[] = {"ActCutItems", "ActCopyItems", "ActPasteItems", "ActRecycle", "ActKill"};
const char *const PaneNavigation[] = {"ActBackward", "ActForward", "ActGoUpDir", "ActGotoRoot", "ActRefresh"};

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

} // namespace

QString PaneToolBarActionName(bool left) { return left ? QStringLiteral("ActShowLListTB") : QStringLiteral("ActShowRListTB"); }

void TfrmMainGui::BuildPaneToolBars()
{
    for (const bool left : {true, false}) {
        const QChar side = left ? u'L' : u'R';
        QTabWidget *tabs = left ? FPcLeft : FPcRight;
        auto *bar = new QToolBar(ZMText(PaneToolBarActionName(left)), tabs->parentWidget());
        bar->setObjectName(left ? QStringLiteral("TBXTbLeftList") : QStringLiteral("TBXTbRightList"));
        bar->setIconSize(QSize(16, 16));
        bar->setMovable(false);
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        for (const char *name : PaneNavigation)
            bar->addAction(Action(QString::fromLatin1(name) + side));
        bar->addSeparator();
        for (const char *name : PaneItemCommands) {
            if (QString::fromLatin1(name) == QLatin1String("ActRecycle"))
                bar->addSeparator();
            QAction *command = Action(QString::fromLatin1(name));
            auto *own = new QAction(command->icon(), command->text(), bar);
            own->setObjectName(QStringLiteral("tbList") + QString::fromLatin1(name).mid(3) + side);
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

        QAction *show = AddAction(PaneToolBarActionName(left), [this, left] {
            PaneToolBar(left)->setVisible(Action(PaneToolBarActionName(left))->isChecked());
        }, "configure-toolbars");
        show->setCheckable(true);
        show->setChecked(true);
    }
}

TFrame2 *TfrmMainGui::ShownPaneOfSide(bool left) const
{
    // A Preview sheet shows no pane.
    QTabWidget *tabs = left ? FPcLeft : FPcRight;
    auto *pane = qobject_cast<TFrame2 *>(tabs->currentWidget());
    return pane && pane->isVisible() ? pane : nullptr;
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
        QAction *show = Action(PaneToolBarActionName(left));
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
    const bool enabled[] = {caps.Movable, caps.Copiable, caps.ParentIsPasteTarget, caps.Recyclable || caps.Deletable,
                            caps.Deletable};
    const QList<QAction *> &commands = left ? FPaneCommandsL : FPaneCommandsR;
    for (int i = 0; i < commands.size(); ++i)
        commands[i]->setEnabled(enabled[i]);
}
