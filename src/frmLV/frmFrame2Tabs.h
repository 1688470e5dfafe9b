#pragma once
// A pane's folder tabs: the strip above the path bar (or below the list), one
// tab per folder kept with its view mode, sort and focused item, and the tabs
// kept in the settings under the pane's section.
#include <QObject>
#include <QString>

#include <memory>

class QPoint;
class QTabBar;
class QToolButton;
class QWidget;
class TFrame2;
class TTabFolder;

class TPaneFolderTabs : public QObject
{
public:
    // Builds the strip in parent (the pane's column).
    TPaneFolderTabs(TFrame2 &pane, QWidget *parent);
    ~TPaneFolderTabs() override;

    QWidget *Strip() const { return FTabPanel; }
    QTabBar *TabBar() const { return FTabBar; }
    TTabFolder *Folder() const { return FTabFolder.get(); }
    // The settings section of the pane's tabs ("TabFolder1", "TabFolder2").
    QString TabSection() const;
    // Reads the tabs from the settings file (none: one tab on the location).
    void Load(const QString &settingsFile);
    // Keeps the tab shown as it is and writes the tabs to the settings file
    // (none: they are not kept); the tabs are gone after.
    void Close(const QString &settingsFile);
    // The folder shown goes into the active tab (into a first one when there is none).
    void FollowFolder();

    void StoreStateInTab(int index, bool createNewTab, bool createTabBackgrnd);
    void RestoreStateFromTab(int index);
    void NewPageClick();
    void NewPageBackGroundClick();
    void CloseThisPage(int index);
    void CloseAllUnlockedPageClick();
    void ToggleLockPage(int index);
    // Asks for a new caption of a tab.
    void RenameTabPage(int index);
    void ShowHideTabFoldersClick();
    // The folder tabs below the list, or above the path bar.
    void SetFolderTabsAtBottom(bool bottom);
    void TCFScrollLeftExecute();
    void TCFScrollRightExecute();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void MakeFolder();
    void TabActivated(int index);
    void TabContextMenu(const QPoint &pos);

    TFrame2 &FPane;
    QWidget *FTabPanel = nullptr;
    QTabBar *FTabBar = nullptr;
    QToolButton *FNewTabButton = nullptr;
    std::unique_ptr<TTabFolder> FTabFolder;
};
