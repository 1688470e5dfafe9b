#pragma once
// The folder view the main window shows until the pane frame is built: the
// user's home folder in the details view; a double-click enters a folder,
// Backspace goes up, F2 renames in place.
#include <QMainWindow>
#include <memory>

class TfrmLVSyncsManager;
class TIShellFolderList;
class TLVModelBinding;

class TfrmFolderViewWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmFolderViewWindow(const QString &startPath, QWidget *parent = nullptr);
    ~TfrmFolderViewWindow() override;

    TfrmLVSyncsManager *Frame() const { return FFrame; }
    TIShellFolderList *Model() const { return FModel.get(); }
    void UpdateCaption();

private:
    TfrmLVSyncsManager *FFrame;
    std::unique_ptr<TIShellFolderList> FModel;
    TLVModelBinding *FBinding;
};
