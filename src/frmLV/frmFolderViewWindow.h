#pragma once
// The folder view the main window shows until the pane frame is built: the
// user's home folder in the details view; a double-click enters a folder,
// Backspace goes up, F2 renames in place; the context menu, the clipboard
// keys and Delete act on the items.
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
    // Acts on the result of a context menu (rename and delete are the pane's).
    void MenuReturned(int result, const QString &createdPath);

private:
    void BindUserActions();
    void BeginRenameLater(int index);

    TfrmLVSyncsManager *FFrame;
    std::unique_ptr<TIShellFolderList> FModel;
    TLVModelBinding *FBinding;
};
