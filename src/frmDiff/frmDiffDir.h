#pragma once
// The folder comparison frame: two folders compared by a TTrdCompare run and
// shown as two mirrored trees, the left items in one and the right items in
// the other, one row per pair at the same height on both sides (one model,
// two views sharing their selection and their vertical offset). The user
// filters what is shown, moves between differences, marks pairs for copy,
// move or deletion, and synchronises: the sync dialog carries the marks out
// through the file operations and the folders are compared again.
//
// The comparison tool window hosts it: it sets the colours and options and
// answers the requests to compare, view or edit files of a pair.
#include "frmDiff/formDiffOps.h"
#include "frmDiff/trdCompare.h"

#include <QByteArray>
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QSplitter;
class QToolBar;
class QTreeView;
class TDiffDirModel;
class TformComparisonProgress;
class TfrmDiffOps;

// Theme colours of the trees.
struct TDiffDirThemeColors
{
    QColor BackGround, Text, FocusedBackGround, FocusedText, SelectedBackground, SelectedText;
};

class TFrameDiffDir : public QWidget
{
    Q_OBJECT
public:
    // Shows a message box with TaskMessageBox flags and returns its answer;
    // tests and hosts may replace it.
    using TMessageHandler = std::function<int(const QString &text, unsigned flags)>;

    explicit TFrameDiffDir(QWidget *parent = nullptr);
    ~TFrameDiffDir() override;

    // Roots: opening one drops every result; neither compares.
    void OpenFolder1(const QString &folder) { OpenFolder(0, folder); }
    void OpenFolder2(const QString &folder) { OpenFolder(1, folder); }
    QString Folder1() const { return FFolder[0]; }
    QString Folder2() const { return FFolder[1]; }
    void Reset();
    void ResetAndCompare();
    // Starts a run with the progress dialog; OnCompared follows when the
    // trees are filled (or the run was refused or aborted).
    void DoCompare();
    bool Comparing() const { return FRun != nullptr; }

    // Compare options: each change compares again.
    const TDirCompareOptions &Options() const { return FOptions; }
    // Where the toolbar and the option panels are docked, as the tool
    // window stores it; restoring an empty or foreign layout changes nothing.
    QByteArray ToolbarLayout() const;
    bool RestoreToolbarLayout(const QByteArray &layout);
    void SetIgnoreNameCase(bool value);
    void SetIgnoreContent(bool value);
    void SetIgnoreDate(bool value);
    void SetRecursive(bool value);
    void SetIgnoreReparse(bool value);
    void SetIgnoreHardLinks(bool value);
    void SetIgnoreOnlineOnly(bool value);
    void SetMask(const QString &mask);
    void SetMaskExclude(const QString &mask);
    // Display filters: each change shows or hides rows.
    bool ShowDiffOnBoth() const { return FShow[0]; }
    bool ShowDiffOnLeft() const { return FShow[1]; }
    bool ShowDiffOnRight() const { return FShow[2]; }
    bool ShowSimilar() const { return FShow[3]; }
    void SetShowDiffOnBoth(bool value) { SetShow(0, value); }
    void SetShowDiffOnLeft(bool value) { SetShow(1, value); }
    void SetShowDiffOnRight(bool value) { SetShow(2, value); }
    void SetShowSimilar(bool value) { SetShow(3, value); }
    void SetMaskHistory(const QStringList &history);

    QColor ColorAdded() const { return FClrAdded; }
    QColor ColorDeleted() const { return FClrDeleted; }
    QColor ColorModified() const { return FClrModified; }
    void SetColorAdded(const QColor &color);
    void SetColorDeleted(const QColor &color);
    void SetColorModified(const QColor &color);
    TDiffDirThemeColors ThemeColors() const { return FTheme; }
    void SetThemeColors(const TDiffDirThemeColors &colors);

    // Navigation between differences (pairs not on both sides, or modified).
    void FocusFirstDiff();
    void FocusLastDiff();
    void FocusNextDiff();
    void FocusPrevDiff();
    // Marks the selected pairs (or all) for copying; nothing is copied yet.
    void CopyDiffLTR(bool onlySelectedDiff) { MarkItems(otCopyLTR, onlySelectedDiff); }
    void CopyDiffRTL(bool onlySelectedDiff) { MarkItems(otCopyRTL, onlySelectedDiff); }

    static bool IsOperationAllowed(TOperationTodo mark, const TFolderDiffItem &pair);
    void MarkItems(TOperationTodo mark, bool onlySelected);
    static void MarkSubtree(TFolderDiffItem &pair, TOperationTodo mark);
    void UpdateActions();
    // Runs the action of a mark (as the user's click does).
    QAction *Action(TOperationTodo mark) const { return FActions[mark]; }
    QAction *SynchronizeAction() const { return actSynchronize; }

    // The source/destination lists of the marks (even index source, odd
    // index destination; deletions pair a path with an empty string).
    struct TSyncLists
    {
        QStringList CopyLTR, CopyRTL, MoveLTR, MoveRTL, DelL, DelR;
    };
    TSyncLists BuildCopyMoveLists() const;
    TSyncLists BuildDeletionLists() const;
    // Opens the sync dialog on the copy and move marks; the folders are
    // compared again when it closes.
    void Synchronize();
    void DeleteMarked();
    TfrmDiffOps *SyncDialog() const { return FSyncDialog; }

    bool SaveDiffReport(const QString &reportPath, QString &error) const;

    // The result of the last run (null before one) and the focused pair.
    const TDirComparison *Comparison() const { return FData.get(); }
    TFolderDiffItem *FocusedPair() const;
    void FocusPair(TFolderDiffItem *pair);
    QList<TFolderDiffItem *> SelectedPairs() const;
    bool RowVisible(const TFolderDiffItem *pair) const;
    QString StatusLine() const;
    QStringList StatusTexts() const;
    int ItemsModified() const { return FItemsModified; }
    int ItemsRightOnly() const { return FItemsRightOnly; }
    int ItemsLeftOnly() const { return FItemsLeftOnly; }
    QTreeView *Tree(int side) const { return FTree[side]; }
    QLineEdit *PathEdit(int side) const { return FEdPath[side]; }
    QWidget *ProgressWindow() const;
    TTrdCompare *CurrentRun() const { return FRun; }
    TDiffDirModel *Model() const { return FModel; }

    void SetMessageHandler(TMessageHandler handler) { FMessage = std::move(handler); }
    void SetBeepHandler(std::function<void()> beep) { FBeep = std::move(beep); }

signals:
    void OnFileCompareWanted(const QString &file1, const QString &file2);
    void OnEditWanted(const QString &file);
    void OnQuickViewWanted(const QString &file);
    void OnCompared();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void BuildControls();
    void BuildOptionsPanels();
    void BuildActions();
    void OpenFolder(int side, const QString &folder);
    void SetCompareOption(bool TDirCompareOptions::*field, QCheckBox *box, bool value);
    void SetShow(int which, bool value);
    void StartRun();
    void CompareThreadTerminated();
    void FillTree();
    void ShowStatistics();
    void SetItemsVisibility();
    void ApplyNodeVisibility(TFolderDiffItem *pair);
    void FocusIndex(const QModelIndex &index);
    void CurrentChanged();
    void FocusDiff(bool forward, bool fromEnd);
    void RunMark(TOperationTodo mark);
    void AskDeletion();
    void ShowSyncDialog(TfrmDiffOps *dialog);
    void RunFileCommand(TOperationTodo command);
    void ShowContextMenu(const QPoint &globalPos);
    void Browse(int side);
    void ApplyMaskCombo(int which);
    int Message(const QString &text, unsigned flags);
    void Beep();

    std::array<QString, 2> FFolder;
    std::array<bool, 2> FOpened{false, false};
    TDirCompareOptions FOptions;
    std::array<bool, 4> FShow{true, true, true, true};
    std::unique_ptr<TDirComparison> FData;
    TTrdCompare *FRun = nullptr;
    bool FRestarting = false;
    int FItemsModified = 0, FItemsRightOnly = 0, FItemsLeftOnly = 0;
    QColor FClrAdded, FClrDeleted, FClrModified;
    TDiffDirThemeColors FTheme;
    bool FChanging = false;
    int FSplitterRatioPerc = 50;

    TDiffDirModel *FModel = nullptr;
    std::array<QTreeView *, 2> FTree{};
    std::array<QLineEdit *, 2> FEdPath{};
    QSplitter *pnlTrees = nullptr;
    QMainWindow *FDocks = nullptr; // the toolbar and the option panels dock here
    QToolBar *tbMainDiffDir = nullptr;
    QLabel *lblDiffState = nullptr;
    QLabel *stbLblDel = nullptr, *stbLblMod = nullptr, *stbLblAdd = nullptr, *stbLblTotalItems = nullptr;
    QCheckBox *chkIgnoreCase = nullptr, *chkRecursive = nullptr, *chkIgnoreDate = nullptr,
              *chkIgnoreContent = nullptr, *chkIgnoreReparsePoints = nullptr, *chkIgnoreHardLinks = nullptr,
              *chkIgnoreOnlineOnlyFiles = nullptr;
    std::array<QCheckBox *, 4> FChkShow{};
    QComboBox *cbFileMask = nullptr, *cbFileMaskExclude = nullptr;
    std::array<QAction *, 13> FActions{};
    QAction *actSynchronize = nullptr;
    TformComparisonProgress *FProgress = nullptr;
    QPointer<TfrmDiffOps> FSyncDialog;

    TMessageHandler FMessage;
    std::function<void()> FBeep;
};
