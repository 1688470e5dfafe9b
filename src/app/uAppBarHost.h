#pragma once
// The main window's side of the application bar: its commands, its context
// menu, "Add Programs", and drops on it (files dropped between buttons become
// buttons; dropped on a program they run it with them; on a folder they are
// copied there, moved with Shift). Every change is saved at once; a failed
// save is told with the system's reason.
#include "app/uActionTable.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QMenu;
class QMimeData;
class QToolBar;
class TAppBar;
class TfrmChooseApp;
class TformAppBarParams;
class TfrmMainGui;

class TAppBarHost : public QObject
{
    Q_OBJECT
public:
    TAppBarHost(TfrmMainGui *window,
                const TActionBinder &addAction);

    TAppBar &AppBar() const { return *FAppBar; }
    QToolBar *Bar() const { return FBar; }
    bool Save();

    // What a drop at the bar's point does: Qt::LinkAction adds buttons,
    // Copy/Move runs a program or fills a folder, IgnoreAction refuses.
    Qt::DropAction DropHitTest(const QPoint &pos, Qt::KeyboardModifiers modifiers, int *index) const;
    bool DropOnBar(const QMimeData *data, const QPoint &pos, Qt::KeyboardModifiers modifiers);
    // "Add Programs": the installed applications, those checked added.
    TfrmChooseApp *ShowAddPrograms();
    // "Properties": the bar's settings dialog on button `index`.
    TformAppBarParams *ShowProperties(int index);
    QMenu *ContextMenu() const { return FMenu; }
    // Prepares the context menu for the point and pops it up.
    void ContextPopup(const QPoint &pos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildMenu();
    int InsertionIndexAt(const QPoint &pos) const;
    void KeepFocusedSelectionAside();

    TfrmMainGui *FWindow;
    QToolBar *FBar;
    TAppBar *FAppBar;
    QMenu *FMenu = nullptr;
    int FMenuIndex = -1;
    QPointer<TfrmChooseApp> FChooser;
    QPointer<TformAppBarParams> FProperties;
    QString FLastSaveError;
};
