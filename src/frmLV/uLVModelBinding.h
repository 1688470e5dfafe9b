#pragma once
// Connects a view frame to a list model: every query of the frame is answered
// from the model's items, the selection marks live in the items, and the
// model's background results come back through the request engine. The pane
// frame does this for its controller's model in use; the main window's first
// folder view and the tests use this link directly.
#include "platform/ItemIdList.h"

#include <QObject>
#include <QString>

#include <functional>

class TfrmLVSyncsManager;
class TBaseFrmLVModel;
struct TFSItem;

class TLVModelBinding : public QObject
{
    Q_OBJECT
public:
    // Initialises the model for the frame (InitFS) and answers the frame's
    // queries from it. Neither is owned.
    TLVModelBinding(TfrmLVSyncsManager *frame, TBaseFrmLVModel *model, QObject *parent = nullptr);
    ~TLVModelBinding() override;

    TfrmLVSyncsManager *Frame() const { return FFrame; }
    // Shows a failure to the user (F2 on an item that cannot be renamed).
    std::function<void(const QString &)> OnErrorMessage;
    // Whether the last failed rename was the user's choice (an overwrite declined).
    std::function<bool()> RenameWasDeclined;
    TBaseFrmLVModel *Model() const { return FModel; }

    // Opens the rename editor on an item (F2 does the same).
    void BeginRename(int index);

signals:
    // An item was opened or the user went up: the location may be another.
    void LocationMayHaveChanged();

private:
    void BindQueries();
    void BindActions();
    // The row of the item being renamed now (it may have moved, or be gone: -1).
    int RenamedItemIndex() const;

    TfrmLVSyncsManager *FFrame;
    TBaseFrmLVModel *FModel;
    // The item being renamed, told by identity: a re-read may move its row
    // or free it while the editor is open. The record is only compared.
    TFSItem *FRenamedItem = nullptr;
    ItemIdList FRenamedID;
    QString FRenamedName;
};
