#pragma once
// The window of the comparison tool process ("-ZMDiff A B"): one text
// comparison frame and one folder comparison frame, shown by mode; the paths
// of the command line; the [Comparison] and [FolderComparison] settings; and
// the folder frame's requests to compare, view or edit a file, answered with
// new processes of the same executable or the configured editor.
#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QToolBar;
class TFrameDiffDir;
class TFrameDiffTxt;
class TZMIniFile;

enum TDiffMode { dmFiles, dmFolders, dmImages };

class TFormDiffs : public QMainWindow
{
    Q_OBJECT
public:
    using TMessageHandler = std::function<int(const QString &text, unsigned flags)>;

    explicit TFormDiffs(const QStringList &arguments, QWidget *parent = nullptr);
    ~TFormDiffs() override;

    TDiffMode DiffMode() const { return FDiffMode; }
    void SetDiffMode(TDiffMode mode);
    QString PathA() const { return FPathA; }
    QString PathB() const { return FPathB; }
    void SetPathA(const QString &path);
    void SetPathB(const QString &path);
    void Compare();

    TFrameDiffTxt *FrameDiffTxt1 = nullptr;
    TFrameDiffDir *FrameDiffDir1 = nullptr;
    QAction *Action(const QString &name) const;
    void SetMessageHandler(TMessageHandler handler);

    // The folder frame's requests.
    void EditFile(const QString &file);
    void CompareFilesInNewWindow(const QString &file1, const QString &file2);
    void QuickViewFile(const QString &file);

signals:
    // A comparison of the visible frame has finished.
    void OnCompared();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildActions();
    void ReadSettings();
    void WriteSettings();
    void ApplyCommandLine();
    void UpdateToolbarActions();
    void SelectFile(bool sideA);
    void SelectFolder(bool sideA);
    void SaveDiffReport();
    void OpenHelp();
    bool OwnExecutable(const QString &refusal);
    int Message(const QString &text, unsigned flags);

    QStringList FArguments;
    TDiffMode FDiffMode = dmFiles;
    QString FPathA, FPathB;
    bool FShownOnce = false;
    bool FSettingsWritten = false;
    QToolBar *tbMainDiff = nullptr;
    QString FReportFolder;
    TMessageHandler FMessage;
    // Copies of archive or server entries handed to this window: deleted
    // when it goes.
    QStringList FHandedOverCopies;
};

// The "-ZMDiff" role: runs the window and returns the exit code.
int RunDiffToolRole(const QStringList &args);
