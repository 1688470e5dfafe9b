// The pane toolbars: one above each side's tab control, with the side's
// navigation and the item commands for its pane. A press on a toolbar gives
// the keys to its pane first, so the commands act on that pane.
#include "app/frmMainGui.h"

#include "UtilsUI/uZMCommons.h"
#include "Utils/uSettings.h"
#include "frmLV/clsBaseFrmLVModel.h"
#include "frmLV/clsFrmLVControler.h"
#include "lang/uLang.h"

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
        TFrame2 *pane = left ? FFrame21 : FFrame22;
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
            connect(own, &QAction::triggered, this, [this, pane, command] {
                FocusPaneOfToolBar(pane);
                command->trigger();
            });
            bar->addAction(own);
            (left ? FPaneCommandsL : FPaneCommandsR) << own;
        }
        auto *press = new TPaneToolBarPress([this, pane] { FocusPaneOfToolBar(pane); }, bar);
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

void TfrmMainGui::FocusPaneOfToolBar(TFrame2 *pane)
{
    if (CanFocusControl(pane))
        pane->setFocus();
    FFocused = pane;
    UpdateItemCommandStates(pane);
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
    if (!IsMainPane(pane))
        return;
    const bool enabled[] = {caps.Movable, caps.Copiable, caps.ParentIsTarget, caps.Recyclable || caps.Deletable,
                            caps.Deletable};
    const QList<QAction *> &commands = pane == FFrame21 ? FPaneCommandsL : FPaneCommandsR;
    for (int i = 0; i < commands.size(); ++i)
        commands[i]->setEnabled(enabled[i]);
}
