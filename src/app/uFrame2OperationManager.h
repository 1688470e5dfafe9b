#pragma once
// A pane as one side of an operation between two locations: the operation
// service's route (Utils/uOperationService.h, StartRoute) picks the work from
// what the two sides' locations can do and runs its steps through these
// calls, which hand each step to the pane's controller and its model. The
// route talks to the user through a TOperationUser: task dialogs here.
#include "Utils/libFileQueries.h"
#include "Utils/uOperationService.h"
#include "Utils/uZMJob.h"
#include "frmLV/uLocationSource.h"
#include "platform/ItemIdList.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TCommonFrmLVModel;
class TFrmLVControler;
class TFrame2;

// A pane reached through its controller: the controller's model in use does
// the work; packing and unpacking of local files go to the model whose
// location can pack (PacksFiles).
class TControlerOperationPane : public TOperationSide
{
public:
    explicit TControlerOperationPane(TFrmLVControler *controler) : FControler(controler) {}

    bool LocalPaths() const override;
    QString LocationText() const override;
    ItemIdList Folder() const override;
    void QueryFileOpFromOuterFrame(TOperationSide &target, TOperationKind operation, const TStepOptions &options,
                                   TStepDone done) override;
    void QueryFileOpFromOuterFrame(const ItemIdList &target, TOperationKind operation, const TStepOptions &options,
                                   TStepDone done) override;
    void TakeItems(const ItemIdList &target, const QList<ItemIdList> &items, TOperationKind operation,
                   const TStepOptions &options, TStepDone done) override;
    void DoArchiveSelected(const ItemIdList &target, const TStepOptions &options, TStepDone done) override;
    void UnArchiveSelected(const ItemIdList &target, const TStepOptions &options, TStepDone done) override;
    void DoArchiveItems(const ItemIdList &target, const QStringList &items, const TStepOptions &options,
                        TStepDone done) override;
    void UnArchiveItems(const ItemIdList &target, const QStringList &items, const TStepOptions &options,
                        TStepDone done) override;
    bool CanCreateDir() const override;
    bool RenamesItems() const override;
    qint64 NbrOfFiles() const override;
    void RefreshListIfChangeInFolder() override;

    // How a deletion from an archive or server is confirmed (Yes = true).
    std::function<bool(const QString &text)> ConfirmDeletion;
    // Run after a route changed the location (the pane re-reads it).
    std::function<void()> OnRefresh;
    // Reads the location again, whatever changed (a search runs again).
    std::function<void()> OnListAgain;

private:
    // The model of the location the pane shows.
    TCommonFrmLVModel *Shown() const;
    QList<ItemIdList> SelectedItems(bool srcIsParentFolder) const;
    QString DeleteForGoodQuestion(bool srcIsParentFolder) const;
    void ArchiveStep(const ItemIdList &target, const QList<ItemIdList> &items, TOperationKind operation,
                     const TStepOptions &options, bool givenItems, TStepDone done);
    bool InNonFSModel() const;

    TFrmLVControler *FControler;
};

// A real pane: its controller, the pane's own refresh and the deletion
// question in a task dialog.
class TFrame2OperationPane : public TControlerOperationPane
{
public:
    explicit TFrame2OperationPane(TFrame2 *pane);
};

// Task dialogs with the question or error icon, and the desktop's bell.
TOperationUser DialogOperationUser();

// Starts the operation route of the service between two real panes, the
// user asked through task dialogs; false (nothing started) without a service.
bool StartPaneRoute(TFrame2 *source, TFrame2 *target, TOperationKind kind);
