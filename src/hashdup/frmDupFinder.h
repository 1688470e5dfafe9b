#pragma once
// The duplicate finder window: folders, masks and options to scan, scan,
// pause, resume and reset, the four result lists as a tree of groups with
// check boxes, the thumbnail strip of the focused group, auto-selection and
// the manage dialog. Runs as the "-ZMDupFinder" role.
#include "hashdup/clsDuplicateFinder.h"
#include "hashdup/uDuplicateManager.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class TfrmDupOps;

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QGroupBox;
class TZMIniFile;
class TFormFoldersCheck;

class TformDupFinder : public QWidget
{
    Q_OBJECT
public:
    explicit TformDupFinder(const QString &folderArgument, QWidget *parent = nullptr);
    ~TformDupFinder() override;

    // Questions and messages go through this (text, message-box flags) and
    // answer 1 OK, 2 Cancel, 6 Yes, 7 No; tests put an answering table here.
    std::function<int(const QString &text, unsigned flags)> Ask;
    // What "Manage..." hands to its dialog: the checked items in tree order,
    // each with the copy its group keeps (content lists only).
    struct TManageList
    {
        QStringList Paths;
        QVector<QString> KeptPaths;
        bool MustBeEmpty = false; // the empty files or folders
        quint64 Checked = 0;      // the items checked in the window
        int LastCopiesKept = 0;   // groups whose every copy is checked: their first stays
    };
    // Runs the manage dialog on the list; true when it changed something.
    // Tests replace the default (the modal dialog).
    std::function<bool(const TManageList &list)> RunManageDialog;
    // The manage dialog filled with the list, as RunManageDialog shows it.
    std::unique_ptr<TfrmDupOps> MakeManageDialog(const TManageList &list);

    TDuplicateFinder *Finder() const { return FDupFinder.get(); }
    quint64 SelectedItems() const { return FSelectedItems; }

    // Commands, as the buttons run them.
    void btnScanClick();
    void btnPauseResumeClick();
    void ShowResults(TFindDuplicateContentTaskType task);
    void ChooseAutoSelectMode(int mode);
    void btnAutoSelApplyClick();
    void btnDeselectAllClick();
    void btnManageDupsClick();
    void StopAndReset();
    bool ConfirmAbortScan();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildUi();
    void LoadSettings();
    void SaveSettings();
    void ResetScanUI();
    void ResetAutoSelectPanel();
    void ClearProgressLabels();
    void DisableResultCategories();
    void EnableResultCategories(bool enabled);
    void ClearResults();
    void StoreMasks();
    void CheckOptionsChanged();
    void ApplyScanOptions();
    void OnProgressRec();
    void OnTaskEnded(const TDupScanInfo &info);
    void ShowProgress(const TDupScanInfo &info);
    void LoadDuplicatesToTree(TDuplicateGroups *dups);
    void UpdateSelectionStats();
    // The tree's boxes marked as the items' marks say, KApplyRowsPerTurn rows
    // per turn of the event loop, the bar showing the share done; then
    // whenDone. Started again, the run before is dropped; so is it when the
    // results are cleared.
    void ApplySelectionToTree(std::function<void()> whenDone = {});
    struct TApplyPlace
    {
        int Group, Row, Done, Rows;
    };
    void ApplySelectionSlice(quint64 run, TApplyPlace at);
    void SetApplyingSelection(bool applying);
    void RemoveVanishedRows();
    void OnTreeItemChanged(QTreeWidgetItem *row, int column);
    void OnCurrentRowChanged();
    void FillThumbnailStrip(TDuplicateGroup *group);
    void RequestThumbnail(TDuplicateItem *item, QListWidgetItem *cell);
    void OnStripItemChanged(QListWidgetItem *cell);
    void ShowItemMenu(QTreeWidgetItem *row, const QPoint &globalPos);
    void RefreshMenuGlyphs(const QTreeWidgetItem *hot);
    void ViewWithZM(QTreeWidgetItem *row);
    void BrowseFolders();
    void ApplyLanguage();
    TDuplicateItem *ItemOfRow(const QTreeWidgetItem *row) const;
    TDuplicateGroup *GroupOfRow(const QTreeWidgetItem *row) const;
    QStringList ResultFolders() const;
    bool ListedGroupsAreCopies() const { return FCurrentTaskType == ttContent; }

    std::unique_ptr<TDuplicateFinder> FDupFinder;
    std::unique_ptr<TDuplicateManager> FDuplicateManager;
    bool FInMemDB = true;
    qint64 FTimerLastUpdateUI = 0;
    TFindDuplicateContentStage FLastProgressStage = fcsTaskFinished;
    TFindDuplicateContentTaskType FCurrentTaskType = ttScanDir;
    QString FMask, FMaskExclude;
    QString FDBPath;
    quint64 FSelectedItems = 0;
    int FMaxViewedItems = 6;
    bool FSyncingChecks = false;
    quint64 FApplyRun = 0; // the marking of the tree's boxes under way
    std::function<void()> FApplyDone;
    bool FAskingReset = false; // the reset question is on the screen
    bool FScanRunning = false; // the Scan button reads "Reset database"
    bool FSettingsSaved = false;
    // Whether Scan was the default button when a text field took the Enter
    // that is now on its way up to the window; none for other keys.
    std::optional<bool> FScanDefaultAtFieldEnter;
    int FDateToUse = 0;
    int FAutoSelMode = 0;
    // The row under the last press in the tree and its check state then.
    const QTreeWidgetItem *FPressedRow = nullptr;
    Qt::CheckState FPressedRowCheck = Qt::Unchecked;
    TDuplicateGroup *FStripGroup = nullptr;
    quint64 FStripGeneration = 0;

    QLineEdit *btnedFolderList;
    QToolButton *btnBrowse;
    QPushButton *btnScan, *btnPauseResume;
    QComboBox *cbFileMask, *cbFileMaskExclude, *cbAutoSelFileMask;
    QCheckBox *chkInMemDB, *chkRecursive, *chkIgnoreReparse, *chkIgnoreHardLinks, *chkIgnoreOnlineOnly;
    QToolButton *btnShowNameSize, *btnShowContent, *btnShowEmptyFolders, *btnShowEmptyFiles;
    QTreeWidget *VTV;
    QListWidget *SmartView;
    QProgressBar *pgbGeneral, *pgbIndividual;
    QLabel *lblItStage, *lblItFilepath, *lblItDupFound, *lblItFileFound, *lblDateHint;
    QGroupBox *gbAutoSelect, *gbManage, *gbScanOptions;
    QToolButton *btnAutoSelMode, *btnAutoSelDate, *btnAutoSelFolders;
    QMenu *FModeMenu, *FDateMenu;
    QStackedWidget *tcAutoSelParams;
    QPushButton *btnAutoSelApply, *btnDeselectAll, *btnManageDups, *btnCancel, *btnHelp;
    QLabel *lblFolders, *lblInclude, *lblExclude;
    QPointer<TFormFoldersCheck> FFoldersCheck;
};

// Entry of the "-ZMDupFinder" role: the window on the folder of the second
// argument; returns the process exit code.
int DupFinderRoleMain(const QStringList &args);
