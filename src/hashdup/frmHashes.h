#pragma once
// The hash tool's window: the user collects files and folders, picks
// algorithms, and a THashThread job hashes every file once; results show in
// a tree, single values go to the clipboard, checksum files and CSV/TSV
// exports are written, and VirusTotal may be asked about the files.
#include "hashdup/trdHash.h"
#include "hashdup/uHashSettings.h"

#include <QStyledItemDelegate>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeView;
class QTreeWidget;
class THashResultsModel;
class TVirusTotal;
class TVirusTotalKeyStore;

// Lays a progress bar over the "Path" cell of the file being read.
class THashProgressDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    int Row = -1;
    int Percent = -1;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The drop-down of "Save to files": which values to write.
class TfrmPopupChooseHash : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmPopupChooseHash(QWidget *parent = nullptr);
    void Fill(const QStringList &hashNames);
    QStringList Checked() const;
    int CheckedCount() const { return int(Checked().size()); }
    std::function<void()> OnConfirmSelection;
    std::function<void()> OnNothingChecked;
    QListWidget *chklbHashesToSave = nullptr;
    QPushButton *btnConfirm = nullptr;
};

class TformHashes : public QWidget
{
    Q_OBJECT
public:
    explicit TformHashes(QWidget *parent = nullptr);
    ~TformHashes() override;

    // The start-up argument: a file, a folder, or the list file.
    void OpenArgument(const QString &path);
    void AddFile(const QString &fileName);
    void AddFolder(const QString &folderName);
    // Starts a run with the checked algorithms over the listed entries.
    void ComputeHashes();
    void CancelAndBackToSettings();
    bool Running() const;

    // The writers; the save dialogs call them with the chosen path.
    void SaveChecksumFilesTo(const QString &basePath, const QStringList &hashNames);
    // The deepest folder holding every hashed file, where saving starts;
    // empty for the root.
    QString InputsFolder() const;
    void SaveExportTo(const QString &path, QChar separator);
    void SortResults(int column);
    // Copy menu entries and their values for the selected file.
    QMenu *BuildCopyMenu();

    // Seams: message boxes (answers as TaskMessageBox), the save dialogs and
    // opening addresses; tests replace them.
    std::function<int(const QString &text, unsigned flags)> MessageBox;
    // AskSavePath gets the folder to start in and the proposed name as one
    // path ("folder/" for no name).
    std::function<QString(const QString &proposedPath, bool exportDialog, QChar &separator)> AskSavePath;
    std::function<void(const QUrl &url)> OpenUrl;

    THashResultsModel *Model() const { return FModel; }
    QTreeView *ResultsTree() const { return VTV; }
    QTreeWidget *InputList() const { return lvInput; }
    QCheckBox *AlgorithmBox(THashAlgo algo) const { return FAlgoBoxes[int(algo)]; }
    QCheckBox *RecursiveBox() const { return chkRecursive; }
    QCheckBox *VirusTotalBox() const { return chkVirusTotal; }
    TfrmPopupChooseHash *SavePopup() const { return FPopup; }
    QLabel *VTFileResultLabel() const { return lblVTFileResult; }
    QLabel *VTSummaryLabel(int i) const { return FSummary[i]; }
    QString VTKey() const { return FVTKey; }
    // The personal key, else the installation's shared one (may be empty).
    QString KeyInUse() const;
    void SetVTKey(const QString &key);
    int CurrentTab() const;
    // The distinct files of the tree's selection, in row order.
    QList<int> SelectedFiles() const;

signals:
    void RunFinished(bool cancelled);
    void VirusTotalDone();
    void StartupListIssues(const QStringList &badLines);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildSettingsPage(QWidget *page);
    void BuildResultsPage(QWidget *page);
    void LoadSettings();
    void SaveSettings();
    THashChoice CheckedAlgorithms() const;
    void UpdateComputeEnabled();
    void AddEntry(const QString &path);
    void AddFilesClick();
    void AddFolderClick();
    void RemoveSelectedClick();
    void ComputeClick();
    void OnHashProgress(int serial);
    void OnHashThreadTerminate(int serial, const TZMJobResult &result);
    void SaveFilesClick();
    void SaveCSVClick();
    void ShowSavePopup();
    void HelpClick();
    void chkVirusTotalClick();
    void ChangeKeyClick(std::function<void()> then = {});
    int Message(const QString &text, unsigned flags);

    // VirusTotal side.
    void VirusTotalLookup();
    void ApplyVirusTotalAnswers(TVirusTotal *client, bool ok);
    void ClearVirusTotalReportPanel();
    void ShowVirusTotalSummary();
    void ShowVirusTotalFileReport();
    void SubmitToVirusTotalClick();
    void SetLink(const QString &text, const QUrl &url);
    QUrl ApiHost() const;

    THashToolSettings FSettings;
    THashChoice FRunChoice;
    std::unique_ptr<THashThread> FHashThread;
    int FRunSerial = 0;
    bool FRunEnded = true;
    // Copies the main window made for this window (of archive entries):
    // deleted when the window goes.
    QStringList FHandedOverCopies;

    QTabWidget *FPages = nullptr;
    QTreeWidget *lvInput = nullptr;
    QCheckBox *FAlgoBoxes[HashAlgoCount] = {};
    QCheckBox *chkRecursive = nullptr;
    QCheckBox *chkVirusTotal = nullptr;
    QPushButton *btnVTChangeAPIKey = nullptr;
    QPushButton *btnComputeHashes = nullptr;

    QTreeView *VTV = nullptr;
    THashResultsModel *FModel = nullptr;
    THashProgressDelegate *FDelegate = nullptr;
    QLabel *pnlListing = nullptr;
    QToolButton *btnSaveFiles = nullptr;
    TfrmPopupChooseHash *FPopup = nullptr;
    QStringList FRunHashNames; // result order
    int FSortedColumn = 0;
    bool FSortDescending = false;

    QWidget *pnlVirusTotal = nullptr;
    QLabel *FSummary[4] = {};
    QLabel *lblVTSelect1 = nullptr;
    QLabel *lblVTFileName = nullptr;
    QLabel *lblVTFileResult = nullptr;
    QLabel *lblVTLink = nullptr;
    QPushButton *btnSubmitToVT = nullptr;
    TVirusTotalKeyStore *FKeyStore = nullptr;
    QString FVTKey;
    bool FKeyChosen = false; // set once a key was given here: a later load leaves it alone
    bool bVirusTotalFetched = false;
    int iVTNbrSubmission = 0, iVTNbrReported = 0, iVTNbrPositive = 0, iVTNbrScans = 0, iVTNbrOfUnk = 0;
};

// The "-ZMHash" role: the window alone in its process.
int RunHashToolRole(const QStringList &args);
