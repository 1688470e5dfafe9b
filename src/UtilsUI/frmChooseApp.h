#pragma once
// "Choose applications": the programs installed on the computer, gathered
// once per process off the UI thread (a dialog shown while a gathering runs
// waits for that one). Two uses:
// - ForOpenWith: one program is chosen to open a file; "Always use" makes it
//   the default application of the file's type.
// - ForAppBar: programs are checked to be added to a bar; those already on it
//   are shown checked and stay so.
// "Browse" adds a program that is not listed.
#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

struct TAppListRec
{
    QString Application; // the name shown
    QString CmdLine;     // the Exec line, empty for a browsed program
    QString AppPath;     // the .desktop file, or the program itself
    QString DesktopId;   // empty for a browsed program
    QString Icon;
    bool Checked = false;
    bool PreSelected = false; // already on the bar when the list was shown
};

class TfrmChooseApp : public QDialog
{
    Q_OBJECT
public:
    enum TMode { ForOpenWith, ForAppBar };
    TfrmChooseApp(TMode mode, QWidget *parent = nullptr);

    // ForAppBar: whether an entry is on the bar already.
    void SetIsOnBar(std::function<bool(const TAppListRec &)> isOnBar) { FIsOnBar = std::move(isOnBar); }
    // ForOpenWith: the file to open (named in the caption).
    void SetFile(const QString &path);

    // Gathers the list when this process has none yet, then shows it.
    void Gather();
    bool Initialized() const { return FInitialized; }
    const QList<TAppListRec> &AppList() const { return FAppList; }

    // ForAppBar: the checked entries that were not on the bar.
    QList<TAppListRec> NewlyChecked() const;
    // ForOpenWith: the chosen entry (null when none) and the check box.
    const TAppListRec *Chosen() const;
    bool AlwaysUse() const;

    void SelectAll();
    void Restore();
    // Adds a program as a checked (or chosen) row at the end.
    void AddBrowsed(const QString &program);
    void SetCheckedAt(int row, bool checked);

    // Starts the chosen application on the file and, with "Always use", makes
    // it the type's default; failures are shown. True when it started.
    bool OpenChosen();

    // The dialog the open-with menus show ("Choose..."): opens without a
    // nested event loop and acts when the user is done.
    static void ShowForFile(QWidget *parent, const QString &path);

signals:
    void ListShown();

private:
    void ShowList(const QList<TAppListRec> &apps);
    void EnableControls(bool enabled);
    void BrowseClicked();
    void ItemChanged(QTreeWidgetItem *item, int column);

    TMode FMode;
    QString FFile;
    std::function<bool(const TAppListRec &)> FIsOnBar;
    QList<TAppListRec> FAppList;
    bool FInitialized = false;
    bool FFilling = false;
    QLabel *FLabel;
    QTreeWidget *FTree;
    QProgressBar *FBusy;
    QCheckBox *FAlwaysUse = nullptr;
    QPushButton *FOk, *FBrowse, *FRestore = nullptr, *FSelectAll = nullptr;
};
