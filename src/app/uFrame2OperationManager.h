#pragma once
// Copy, move, link, archive and unarchive from one pane to the other, as one
// request that names the two panes' locations: one route picks the work from
// what each location can do (copy, upload, download, extract or pack), never
// from what kind it is. Between two locations of local paths the source
// pane's own operation runs; local files go into an archive or a server
// through the target's location, and out of one through the source's; what
// must be packed or unpacked on the way, or cross between two archives or
// servers, goes through the route's one private temporary folder.
//
// A route is a chain of steps. Each step starts its work (an engine job, an
// archive or FTP worker) and the next step runs from that work's result, on
// the UI thread, so a worker may ask the user mid-step without anything
// waiting for it. The route lives on the heap, holds both panes and owns its
// temporary folder until its last step ends, however it ends.
//
// The routines talk only to the two panes through TOperationPane, and to the
// user through TOperationUser, so they run the same on real panes and on
// panes over an in-memory source.
#include "Utils/libFileQueries.h"
#include "Utils/uZMJob.h"
#include "frmLV/uLocationSource.h"
#include "platform/ItemIdList.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TFrmLVControler;
class TFrame2;

// How one step of a route ends: called once, on the UI thread, with the
// result of the step's work (at once when the work needed no job). A step
// that raises calls nothing; the route ends with the exception's message.
using TStepDone = std::function<void(const TZMJobResult &result)>;

// How one step of a route runs.
struct TStepOptions
{
    bool BackGround = false;        // the operation's dialog stays modeless
    bool PartOfSerie = false;       // one step of a longer route: silent, without the callbacks
    bool SrcIsParentFolder = false; // the folder shown instead of its selection
};

// The pane calls the routes need.
class TOperationPane
{
public:
    virtual ~TOperationPane() = default;

    // What the location shown can do: a route goes straight between two
    // locations of local paths, and through a temporary folder otherwise.
    virtual TLocationCapabilities Capabilities() const = 0;
    // The location as the user reads it (for the questions).
    virtual QString LocationText() const = 0;
    // The folder shown.
    virtual ItemIdList Folder() const = 0;
    virtual TFrmLVControler *Controler() const = 0;

    // The steps. Each ends through done, exactly once unless it raises.
    // The selection (or the folder shown) into the other pane's location /
    // into a folder.
    virtual void QueryFileOpFromOuterFrame(TOperationPane &target, TOperationKind operation,
                                           const TStepOptions &options, TStepDone done) = 0;
    virtual void QueryFileOpFromOuterFrame(const ItemIdList &target, TOperationKind operation,
                                           const TStepOptions &options, TStepDone done) = 0;
    // The selection packed into a new archive in target / unpacked into it
    // (unpacking takes the selection, never the folder shown).
    virtual void DoArchiveSelected(const ItemIdList &target, const TStepOptions &options, TStepDone done) = 0;
    virtual void UnArchiveSelected(const ItemIdList &target, const TStepOptions &options, TStepDone done) = 0;
    // The same for given files; a pane showing an archive or FTP location
    // hands them to its own model (into its location, or a new archive
    // elsewhere).
    virtual void DoArchiveItems(const ItemIdList &target, const QStringList &items, const TStepOptions &options,
                                TStepDone done) = 0;
    virtual void UnArchiveItems(const ItemIdList &target, const QStringList &items, const TStepOptions &options,
                                TStepDone done) = 0;

    virtual bool CanCreateDir() const = 0;
    virtual bool IsItemRenamable(int index) const = 0;
    virtual qint64 NbrOfFiles() const = 0;
    virtual void RefreshListIfChangeInFolder() = 0;
};

// A pane reached through its controller: the controller's model in use does
// the work; archive and unarchive use the controller's archive model.
class TControlerOperationPane : public TOperationPane
{
public:
    explicit TControlerOperationPane(TFrmLVControler *controler) : FControler(controler) {}

    TLocationCapabilities Capabilities() const override;
    QString LocationText() const override;
    ItemIdList Folder() const override;
    TFrmLVControler *Controler() const override { return FControler; }
    void QueryFileOpFromOuterFrame(TOperationPane &target, TOperationKind operation, const TStepOptions &options,
                                   TStepDone done) override;
    void QueryFileOpFromOuterFrame(const ItemIdList &target, TOperationKind operation, const TStepOptions &options,
                                   TStepDone done) override;
    void DoArchiveSelected(const ItemIdList &target, const TStepOptions &options, TStepDone done) override;
    void UnArchiveSelected(const ItemIdList &target, const TStepOptions &options, TStepDone done) override;
    void DoArchiveItems(const ItemIdList &target, const QStringList &items, const TStepOptions &options,
                        TStepDone done) override;
    void UnArchiveItems(const ItemIdList &target, const QStringList &items, const TStepOptions &options,
                        TStepDone done) override;
    bool CanCreateDir() const override;
    bool IsItemRenamable(int index) const override;
    qint64 NbrOfFiles() const override;
    void RefreshListIfChangeInFolder() override;

    // How a deletion from an archive or server is confirmed (Yes = true).
    std::function<bool(const QString &text)> ConfirmDeletion;
    // Run after a route changed the location (the pane re-reads it).
    std::function<void()> OnRefresh;

private:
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

// How the routes talk to the user. Confirm answers true to go on (Yes or OK).
struct TOperationUser
{
    std::function<bool(const QString &text, bool okCancel)> Confirm;
    std::function<void(const QString &text)> Error;
    std::function<void()> Beep;
};
// Task dialogs with the question or error icon, and the desktop's bell.
TOperationUser DialogOperationUser();

// Called once when a route has ended: true when its last step succeeded.
using TRouteFinished = std::function<void(bool done)>;

// One operation between two panes: the source pane's selection (or the
// folder it shows) copied, moved, linked, packed or unpacked into the folder
// the target pane shows.
struct TPaneOperationRequest
{
    std::shared_ptr<TOperationPane> Source;
    std::shared_ptr<TOperationPane> Target;
    TOperationKind Kind = okCopy;
    bool SrcIsParentFolder = false;
};

// Starts the route of the request; returns at once. The route keeps both
// panes until it ends. A pane call that raises ends the route with its
// message shown; a step the user cancelled ends it silently.
void DispatchPaneOperation(TPaneOperationRequest request, const TOperationUser &user, TRouteFinished finished = {});
