#pragma once
// Copy, move, link, archive and unarchive from one pane to the other, by the
// kind of each pane: between two file-system folders the source pane's own
// operation runs; every route with an archive or FTP side goes through a
// private temporary folder (extract into it, then add, pack or unpack from
// it), removed when the route ends, whatever happened.
//
// The routines talk only to the two panes through TOperationPane, and to the
// user through TOperationUser, so they run the same on real panes and on
// panes over an in-memory source.
#include "Utils/libFileQueries.h"
#include "platform/ItemIdList.h"

#include <QString>
#include <QStringList>

#include <functional>

class TFrmLVControler;
class TFrame2;

// The pane calls the routes need.
class TOperationPane
{
public:
    virtual ~TOperationPane() = default;

    // A folder of the file system (not an archive or FTP location).
    virtual bool IsWindowsFS() const = 0;
    // The location as the user reads it (for the questions).
    virtual QString LocationText() const = 0;
    // The folder shown.
    virtual ItemIdList Folder() const = 0;
    virtual TFrmLVControler *Controler() const = 0;

    // The selection (or the folder shown, with srcIsParentFolder) into the
    // other pane's location / into a folder. partOfSerie: silent, no
    // callbacks (one step of a route).
    virtual bool QueryFileOpFromOuterFrame(TOperationPane &target, TOperationBetweenFrames operation,
                                           bool backGround, bool partOfSerie, bool srcIsParentFolder) = 0;
    virtual bool QueryFileOpFromOuterFrame(const ItemIdList &target, TOperationBetweenFrames operation,
                                           bool backGround, bool partOfSerie, bool srcIsParentFolder) = 0;
    // The selection packed into a new archive in target / unpacked into it.
    virtual bool DoArchiveSelected(const ItemIdList &target, bool backGround, bool partOfSerie,
                                   bool srcIsParentFolder) = 0;
    virtual bool UnArchiveSelected(const ItemIdList &target, bool backGround, bool partOfSerie) = 0;
    // The same for given files; a pane showing an archive or FTP location
    // hands them to its own model (into its location, or a new archive
    // elsewhere).
    virtual bool DoArchiveItems(const ItemIdList &target, const QStringList &items, bool backGround,
                                bool partOfSerie) = 0;
    virtual bool UnArchiveItems(const ItemIdList &target, const QStringList &items, bool backGround,
                                bool partOfSerie) = 0;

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

    bool IsWindowsFS() const override;
    QString LocationText() const override;
    ItemIdList Folder() const override;
    TFrmLVControler *Controler() const override { return FControler; }
    bool QueryFileOpFromOuterFrame(TOperationPane &target, TOperationBetweenFrames operation, bool backGround,
                                   bool partOfSerie, bool srcIsParentFolder) override;
    bool QueryFileOpFromOuterFrame(const ItemIdList &target, TOperationBetweenFrames operation, bool backGround,
                                   bool partOfSerie, bool srcIsParentFolder) override;
    bool DoArchiveSelected(const ItemIdList &target, bool backGround, bool partOfSerie,
                           bool srcIsParentFolder) override;
    bool UnArchiveSelected(const ItemIdList &target, bool backGround, bool partOfSerie) override;
    bool DoArchiveItems(const ItemIdList &target, const QStringList &items, bool backGround,
                        bool partOfSerie) override;
    bool UnArchiveItems(const ItemIdList &target, const QStringList &items, bool backGround,
                        bool partOfSerie) override;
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
    bool ArchiveStep(const ItemIdList &target, const QList<ItemIdList> &items, TOperationBetweenFrames operation,
                     bool backGround, bool partOfSerie, bool givenItems);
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

// The four routes; each answers the result of its last pane call.
bool DoOperationFS2FS(TOperationPane &source, TOperationPane &target, TOperationBetweenFrames operation,
                      bool srcIsParentFolder, const TOperationUser &user);
bool DoOperationFS2NonFS(TOperationPane &source, TOperationPane &target, TOperationBetweenFrames operation,
                         bool srcIsParentFolder, const TOperationUser &user);
bool DoOperationNonFS2FS(TOperationPane &source, TOperationPane &target, TOperationBetweenFrames operation,
                         const TOperationUser &user);
bool DoOperationNonFS2NonFS(TOperationPane &source, TOperationPane &target, TOperationBetweenFrames operation,
                            const TOperationUser &user);

// Picks the route by the kind of each pane. A pane call that raises ends the
// route with its message shown and false.
bool DispatchPaneOperation(TOperationPane &source, TOperationPane &target, bool srcIsParentFolder,
                           TOperationBetweenFrames operation, const TOperationUser &user);
