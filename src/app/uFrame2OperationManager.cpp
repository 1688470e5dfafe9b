#include "app/uFrame2OperationManager.h"

#include "Utils/libFileUtils.h"
#include "Utils/uOperationService.h"
#include "UtilsUI/uZMCommons.h"
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/clsIShellFolderList.h"
#include "frmLV/frmFrame2.h"
#include "lang/uLang.h"
#include "platform/ShellFolder.h"
#include "platform/uZMRemoval.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>

#include <stdexcept>

// ------------------------------------------------------------ controller pane

bool TControlerOperationPane::InNonFSModel() const
{
    TBaseFrmLVModel *model = FControler->ModelInUse();
    return model && (model == FControler->ModelInUseForNonWinFS() || model == FControler->ModelInUseForNonWinFSFTP());
}

bool TControlerOperationPane::IsWindowsFS() const
{
    return !InNonFSModel() && FControler->ModelInUse() && FControler->ModelInUse()->IsWindowsFS();
}

QString TControlerOperationPane::LocationText() const
{
    if (const TNonFSFolderModel *model = InNonFSModel() ? static_cast<TNonFSFolderModel *>(FControler->ModelInUse())
                                                          : nullptr)
        return model->CurrentNonWinFSName() + FControler->Path();
    return FControler->Path();
}

ItemIdList TControlerOperationPane::Folder() const { return FControler->FullPIDL(); }

QList<ItemIdList> TControlerOperationPane::SelectedItems(bool srcIsParentFolder) const
{
    TBaseFrmLVModel *model = FControler->ModelInUse();
    if (srcIsParentFolder)
        return {model->FullPIDL};
    QList<ItemIdList> items;
    for (PFSItem item : model->Items())
        if (item->Selected && !item->IsUpDir)
            items << item->FullID();
    if (items.isEmpty())
        if (PFSItem focused = model->GetFSItemFocused(); focused && !focused->IsUpDir)
            items << focused->FullID();
    return items;
}

bool TControlerOperationPane::QueryFileOpFromOuterFrame(TOperationPane &target, TOperationBetweenFrames operation,
                                                        bool backGround, bool partOfSerie, bool srcIsParentFolder)
{
    // Into an archive or a server, the target's model takes the files.
    if (!InNonFSModel() && !target.IsWindowsFS() && target.Controler()) {
        const QList<ItemIdList> items = SelectedItems(srcIsParentFolder);
        if (items.isEmpty())
            return false;
        return target.Controler()->ModelInUse()->LaunchFileOperation(
            target.Folder(), {}, items, operation, QGuiApplication::queryKeyboardModifiers(), backGround, partOfSerie);
    }
    return QueryFileOpFromOuterFrame(target.Folder(), operation, backGround, partOfSerie, srcIsParentFolder);
}

bool TControlerOperationPane::QueryFileOpFromOuterFrame(const ItemIdList &target, TOperationBetweenFrames operation,
                                                        bool backGround, bool partOfSerie, bool srcIsParentFolder)
{
    if ((operation == opKill || operation == opRecycle) && InNonFSModel() && ConfirmDeletion
        && !ConfirmDeletion(ZMText("ZMListConfirmDeletion")))
        return false;
    // A command between folders is confirmed in the operation dialog, also
    // when it is to run in the background (the engine's own launcher starts
    // background requests, drops and pastes, without it).
    TBaseFrmLVModel *model = FControler->ModelInUse();
    if (!partOfSerie && !InNonFSModel()
        && (operation == opCopy || operation == opMoveRename || operation == opLink)) {
        TZMOperationRequest request;
        request.Kind = operation;
        request.Start = TZMOperationStart::Dialog;
        request.BackGround = backGround;
        request.Target = PathOfAbsoluteList(target);
        request.CurrentDirectory = model->PathIsVirtualFolder ? QString() : model->Path;
        for (const ItemIdList &item : SelectedItems(srcIsParentFolder))
            if (const QString path = PathOfAbsoluteList(item); !path.isEmpty())
                request.Sources << path;
        if (StartOperation(request))
            return true;
    }
    return model->LaunchFileOperation(target, {}, operation, backGround, partOfSerie, srcIsParentFolder);
}

bool TControlerOperationPane::ArchiveStep(const ItemIdList &target, const QList<ItemIdList> &items,
                                          TOperationBetweenFrames operation, bool backGround, bool partOfSerie,
                                          bool givenItems)
{
    TBaseFrmLVModel *model = FControler->ModelInUse();
    TBaseFrmLVModel *packer = FControler->ModelInUseForNonWinFS();
    if (InNonFSModel()) {
        // An archive or server pane packs nothing of its own selection; given
        // files are added to its location.
        if (!givenItems) {
            if (model == packer)
                throw std::runtime_error(ZMText(operation == opArchive ? "ZMListErrDoArcFromNonFS"
                                                                       : "ZMListErrUnArcFromNonFS").toStdString());
            return false;
        }
        packer = model;
    }
    if (!packer || items.isEmpty())
        return false;
    return packer->LaunchFileOperation(target, {}, items, operation, Qt::NoModifier, backGround, partOfSerie);
}

bool TControlerOperationPane::DoArchiveSelected(const ItemIdList &target, bool backGround, bool partOfSerie,
                                                bool srcIsParentFolder)
{
    return ArchiveStep(target, SelectedItems(srcIsParentFolder), opArchive, backGround, partOfSerie, false);
}

bool TControlerOperationPane::UnArchiveSelected(const ItemIdList &target, bool backGround, bool partOfSerie)
{
    return ArchiveStep(target, SelectedItems(false), opUnarchive, backGround, partOfSerie, false);
}

namespace {

QList<ItemIdList> ListsOfPaths(const QStringList &paths)
{
    QList<ItemIdList> lists;
    for (const QString &path : paths) {
        const ItemIdList list = AbsoluteListOfPath(path, true);
        if (!list.IsNone())
            lists << list;
    }
    return lists;
}

} // namespace

bool TControlerOperationPane::DoArchiveItems(const ItemIdList &target, const QStringList &items, bool backGround,
                                             bool partOfSerie)
{
    return ArchiveStep(target, ListsOfPaths(items), opArchive, backGround, partOfSerie, true);
}

bool TControlerOperationPane::UnArchiveItems(const ItemIdList &target, const QStringList &items, bool backGround,
                                             bool partOfSerie)
{
    return ArchiveStep(target, ListsOfPaths(items), opUnarchive, backGround, partOfSerie, true);
}

bool TControlerOperationPane::CanCreateDir() const { return FControler->CanCreateDir(); }
bool TControlerOperationPane::IsItemRenamable(int index) const { return FControler->ItemRenamable(index); }
qint64 TControlerOperationPane::NbrOfFiles() const { return FControler->ModelInUse()->NbrOfFiles; }

void TControlerOperationPane::RefreshListIfChangeInFolder()
{
    if (OnRefresh)
        OnRefresh();
    else
        FControler->ReReadSource();
}

TFrame2OperationPane::TFrame2OperationPane(TFrame2 *pane) : TControlerOperationPane(pane->Controler())
{
    OnRefresh = [pane] { pane->RefreshListIfChangeInFolder(); };
    ConfirmDeletion = [](const QString &text) { return TaskMessageBox(text, MB_YESNO | MB_ICONQUESTION) == mrYes; };
}

// ------------------------------------------------------------------ the user

TOperationUser DialogOperationUser()
{
    TOperationUser user;
    user.Confirm = [](const QString &text, bool okCancel) {
        const int answer = TaskMessageBox(text, (okCancel ? MB_OKCANCEL : MB_YESNO) | MB_ICONQUESTION);
        return answer == mrYes || answer == mrOk;
    };
    user.Error = [](const QString &text) { TaskMessageBox(text, MB_OK | MB_ICONERROR); };
    user.Beep = [] { QApplication::beep(); };
    return user;
}

// ------------------------------------------------------------------ the routes

namespace {

// The private temporary folder of one route: made fresh (0700, by us) and
// removed with everything in it when the route ends, also on an exception.
class TRouteTempFolder
{
public:
    TRouteTempFolder() : FPath(CreateUniqueTempFolder())
    {
        if (!FPath.isEmpty())
            FList = AbsoluteListOfPath(FPath, true);
    }
    ~TRouteTempFolder()
    {
        if (!FPath.isEmpty())
            RemoveTreeNoFollow(FPath);
    }
    TRouteTempFolder(const TRouteTempFolder &) = delete;
    TRouteTempFolder &operator=(const TRouteTempFolder &) = delete;

    bool Ok() const { return !FPath.isEmpty() && !FList.IsNone(); }
    const QString &Path() const { return FPath; }
    const ItemIdList &List() const { return FList; }
    // Everything the route put there, hidden names too: the folder is ours.
    QStringList Entries() const { return ListFolderEntries(FPath, QStringLiteral("*"), true, {}, true, true, true); }

private:
    QString FPath;
    ItemIdList FList;
};

QString Say(const char *key, const TOperationPane &target) { return ZMText(key).arg(target.LocationText()); }

// One route through the temporary folder, with the user told of each failure.
struct TRoute
{
    TOperationPane &Source;
    TOperationPane &Target;
    const TOperationUser &User;
    std::unique_ptr<TRouteTempFolder> Temp;

    bool Fail(const char *key)
    {
        User.Error(ZMText(key));
        return false;
    }
    bool MakeTemp()
    {
        Temp = std::make_unique<TRouteTempFolder>();
        return Temp->Ok() || Fail("ZMOpsMngrErrTmpFolderFailed");
    }
    // The source's selection into the temporary folder; a failed or empty
    // extraction is reported and ends the route.
    bool Extract(QStringList &entries)
    {
        if (!MakeTemp())
            return false;
        if (!Source.QueryFileOpFromOuterFrame(Temp->List(), opCopy, false, true, false))
            return Fail("ZMOpsMngrErrUnArcFailed");
        return ListOrFail(entries, "ZMOpsMngrErrUnArcFailed");
    }
    bool ListOrFail(QStringList &entries, const char *key)
    {
        entries = Temp->Entries();
        return !entries.isEmpty() || Fail(key);
    }
    // The target shows what a route changed: after success, or always.
    bool RefreshIf(bool done)
    {
        if (done)
            Target.RefreshListIfChangeInFolder();
        return done;
    }
    bool RefreshAnyway(bool done)
    {
        Target.RefreshListIfChangeInFolder();
        return done;
    }
    // An OK/Cancel question, then the source's selection into the temporary folder.
    bool ConfirmAndExtract(const char *question, QStringList &entries)
    {
        return User.Confirm(Say(question, Target), true) && Extract(entries);
    }
    void RemoveEntries(const QStringList &entries)
    {
        for (const QString &entry : entries)
            RemoveTreeNoFollow(entry);
    }
};

} // namespace

bool DoOperationFS2FS(TOperationPane &source, TOperationPane &target, TOperationBetweenFrames operation,
                      bool srcIsParentFolder, const TOperationUser &user)
{
    switch (operation) {
    case opCopy:
    case opMoveRename:
    case opLink:
        return source.QueryFileOpFromOuterFrame(target, operation, true, false, srcIsParentFolder);
    case opArchive:
        return source.DoArchiveSelected(target.Folder(), true, false, srcIsParentFolder);
    case opUnarchive:
        return source.UnArchiveSelected(target.Folder(), true, false);
    default:
        (void)user;
        return false;
    }
}

bool DoOperationFS2NonFS(TOperationPane &source, TOperationPane &target, TOperationBetweenFrames operation,
                         bool srcIsParentFolder, const TOperationUser &user)
{
    TRoute route{source, target, user, nullptr};
    switch (operation) {
    case opCopy:
    case opMoveRename: {
        const bool copy = operation == opCopy;
        if (!user.Confirm(Say(copy ? "ZMOpsMngrCopyFS2NonFS" : "ZMOpsMngrNoMove2NonFS", target), false))
            return false;
        return source.QueryFileOpFromOuterFrame(target, operation, copy, !copy, srcIsParentFolder);
    }
    case opArchive: {
        if (!target.CanCreateDir())
            return route.Fail("ZMErrNonFSReadOnly");
        if (!user.Confirm(Say("ZMOpsMngrArcFS2NonFS", target), false) || !route.MakeTemp())
            return false;
        QStringList entries;
        if (!source.DoArchiveSelected(route.Temp->List(), false, false, srcIsParentFolder))
            return route.Fail("ZMOpsMngrErrTmpArcFailed");
        if (!route.ListOrFail(entries, "ZMOpsMngrErrTmpArcFailed"))
            return false;
        return target.DoArchiveItems(target.Folder(), entries, false, false);
    }
    case opUnarchive: {
        if (!user.Confirm(Say("ZMOpsMngrUnarcFS2NonFS", target), false) || !route.MakeTemp())
            return false;
        QStringList entries;
        if (!source.UnArchiveSelected(route.Temp->List(), false, false))
            return route.Fail("ZMOpsMngrErrUnArcFailed");
        if (!route.ListOrFail(entries, "ZMOpsMngrErrUnArcFailed"))
            return false;
        return route.RefreshIf(target.DoArchiveItems(target.Folder(), entries, false, false));
    }
    default:
        user.Beep();
        return false;
    }
}

bool DoOperationNonFS2FS(TOperationPane &source, TOperationPane &target, TOperationBetweenFrames operation,
                         const TOperationUser &user)
{
    TRoute route{source, target, user, nullptr};
    switch (operation) {
    case opCopy:
    case opMoveRename: {
        const bool copy = operation == opCopy;
        const bool done = source.QueryFileOpFromOuterFrame(target, opCopy, copy, false, false);
        // The items leave the archive or server only once they are out.
        if (!copy && done)
            return source.QueryFileOpFromOuterFrame(source.Folder(), opKill, true, false, false);
        return done;
    }
    case opArchive: {
        QStringList entries;
        if (!route.ConfirmAndExtract("ZMOpsMngrArcNonFS2FS", entries))
            return false;
        return route.RefreshAnyway(source.DoArchiveItems(target.Folder(), entries, false, false));
    }
    case opUnarchive: {
        QStringList entries;
        if (!route.ConfirmAndExtract("ZMOpsMngrUnarcNonFS2FS", entries))
            return false;
        return route.RefreshIf(target.UnArchiveItems(target.Folder(), entries, false, false));
    }
    default:
        user.Beep();
        return false;
    }
}

bool DoOperationNonFS2NonFS(TOperationPane &source, TOperationPane &target, TOperationBetweenFrames operation,
                            const TOperationUser &user)
{
    TRoute route{source, target, user, nullptr};
    QStringList entries;
    switch (operation) {
    case opCopy:
    case opMoveRename: {
        const bool copy = operation == opCopy;
        if (!route.ConfirmAndExtract(copy ? "ZMOpsMngrCopyNonFS2NonFS" : "ZMOpsMngrNoMove2NonFS", entries))
            return false;
        bool done = target.DoArchiveItems(target.Folder(), entries, false, false);
        if (!copy && done)
            done = source.QueryFileOpFromOuterFrame(source.Folder(), opKill, false, false, false);
        return route.RefreshIf(done);
    }
    case opArchive: {
        if (!user.Confirm(Say("ZMOpsMngrArcNonFS2NonFS", target), true))
            return false;
        // A single-file archive format (renamable, no folders) that already
        // holds a file takes no second one.
        if (target.IsItemRenamable(0) && !target.CanCreateDir() && target.NbrOfFiles() > 0)
            return route.Fail("ZMErrArcOnlyOneFile");
        if (!route.Extract(entries))
            return false;
        if (!source.DoArchiveItems(route.Temp->List(), entries, false, false))
            return route.Fail("ZMOpsMngrErrTmpArcFailed");
        route.RemoveEntries(entries);
        if (!route.ListOrFail(entries, "ZMOpsMngrErrUnArcFailed"))
            return false;
        return route.RefreshAnyway(target.DoArchiveItems(target.Folder(), entries, false, false));
    }
    case opUnarchive: {
        if (!route.ConfirmAndExtract("ZMOpsMngrUnarcNonFS2NonFS", entries))
            return false;
        if (!target.UnArchiveItems(route.Temp->List(), entries, false, false))
            return route.Fail("ZMOpsMngrErrUnArcFailed");
        route.RemoveEntries(entries);
        if (!route.ListOrFail(entries, "ZMOpsMngrErrUnArcFailed"))
            return false;
        return route.RefreshAnyway(target.DoArchiveItems(target.Folder(), entries, false, false));
    }
    default:
        user.Beep();
        return false;
    }
}

bool DispatchPaneOperation(TOperationPane &source, TOperationPane &target, bool srcIsParentFolder,
                           TOperationBetweenFrames operation, const TOperationUser &user)
{
    try {
        if (source.IsWindowsFS())
            return target.IsWindowsFS() ? DoOperationFS2FS(source, target, operation, srcIsParentFolder, user)
                                        : DoOperationFS2NonFS(source, target, operation, srcIsParentFolder, user);
        return target.IsWindowsFS() ? DoOperationNonFS2FS(source, target, operation, user)
                                    : DoOperationNonFS2NonFS(source, target, operation, user);
    } catch (const std::exception &e) {
        user.Error(QString::fromUtf8(e.what()));
        return false;
    }
}
