#include "frmLV/clsFrmLVControler.h"

#include "frmLV/frmSearchFS.h"
#include "lang/uLang.h"
#include "Utils/libFileUtils.h"
#include "Utils/libShellLink.h"
#include "Utils/uPIDL.h"
#include "UtilsUI/uZMCommons.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// The leading part of a text that names an existing file (one a kind opens as
// folders), and what follows it; empty when no part does.
QString FindFilePrefix(const QString &text, QString *inner)
{
    QString candidate = QDir::cleanPath(text);
    for (int guard = 0; guard < 256 && candidate.startsWith(u'/'); ++guard) {
        if (QFileInfo(candidate).isFile()) {
            *inner = text.mid(candidate.size());
            while (inner->startsWith(u'/'))
                inner->remove(0, 1);
            return candidate;
        }
        const QString parent = QFileInfo(candidate).path();
        if (parent == candidate)
            break;
        candidate = parent;
    }
    return {};
}

} // namespace

TFrmLVControler::TFrmLVControler(TLVViewSync *views, QObject *callbackDestinator, TFrmLVModelMakers makers)
    : FViews(views), FThreadCallbackDestinator(callbackDestinator), FMakers(std::move(makers)),
      FShellLocation(new TIShellFolderList),
      FShellModel(std::make_unique<TCommonFrmLVModel>(std::unique_ptr<TLocationSource>(FShellLocation)))
{
    InitModel(*FShellModel);
    UseModel(FShellModel.get());
    RegisterBuiltInKinds();
}

void TFrmLVControler::RegisterBuiltInKinds()
{
    // The shell namespace shows what no kind claims; it registers nothing.
    // The kinds of the program's modules come first (installed at start-up).
    TLocationRegistry::InstallPaneKinds(FKinds, *this, FMakers);
    // Kinds of the program, then of this pane, are asked before the built-in ones.
    const TLocationRegistry &startUp = TLocationRegistry::StartUp();
    for (int i = startUp.Count() - 1; i >= 0; --i)
        FKinds.Register(startUp.At(i));
    if (FMakers.RegisterKinds)
        FMakers.RegisterKinds(FKinds);
}

bool TFrmLVControler::ShowInKindModel(const TLocationKind &kind, const QString &text, const ItemIdList &item)
{
    if (!kind.MakeLocation)
        return false;
    TCommonFrmLVModel *model = KindModel(kind.Name);
    if (!model) {
        auto made = std::make_unique<TCommonFrmLVModel>(kind.MakeLocation());
        made->OnErrorMessage = FShellModel->OnErrorMessage;
        model = &AddKindModel(kind.Name, QString(), std::move(made));
    }
    TCommonFrmLVModel *before = FModel;
    UseModel(model);
    const bool shown = item.IsNone() ? model->SetPath(text, false) : model->SetPath(item, ItemIdList(), 0);
    if (!shown && model->Count() == 0) {
        UseModel(before); // nothing of the kind to show: the pane stays where it was
        FModel->ReReadSource();
    }
    return shown;
}

TFrmLVControler::~TFrmLVControler()
{
    if (FViews)
        FViews->SetItemQueries(nullptr); // the models go with us
    for (TKindModel &kindModel : FKindModels)
        kindModel.Model->CloseFS();
    FKindModels.clear();
    FShellModel->CloseFS();
}

void TFrmLVControler::InitModel(TCommonFrmLVModel &model)
{
    model.InitFS(FViews, FThreadCallbackDestinator);
    model.SizeFormat = FSizeFormat;
}

void TFrmLVControler::PrepareKindModel(const QString &kind, TCommonFrmLVModel &model)
{
    InitModel(model);
    const TLocationKind *rules = FKinds.Find(kind);
    model.SetbSortFolders(FFolderMustBeSorted || (rules && rules->AlwaysFoldersFirst));
    model.SetSortWithLogicalOrder(FSortWithLogicalOrder || (rules && rules->AlwaysLogicalOrder));
    model.SetSortOrderAsc(FSortOrderAsc);
    model.SetSortColumnIndex(FSortColumn);
    model.SetImageSortAscIdx(FImageSortAscIdx);
    model.SetImageSortDescIdx(FImageSortDescIdx);
    model.SetAlternativeView(FAlternativeView);
    WatchLeaving(model);
    if (FBindModel)
        FBindModel(model);
}

TCommonFrmLVModel &TFrmLVControler::AddKindModel(const QString &kind, const QString &key,
                                                 std::unique_ptr<TCommonFrmLVModel> model)
{
    PrepareKindModel(kind, *model);
    return KeepKindModel(kind, key, std::move(model));
}

TCommonFrmLVModel *TFrmLVControler::ModelThatCan(bool TLocationCapabilities::*need) const
{
    if (FShellModel->ShownLocationCapabilities().*need)
        return FShellModel.get();
    for (const TKindModel &m : FKindModels)
        if (m.Model->ShownLocationCapabilities().*need)
            return m.Model.get();
    return nullptr;
}

TCommonFrmLVModel *TFrmLVControler::KindModel(const QString &kind, const QString &key) const
{
    for (const TKindModel &m : FKindModels)
        if (m.Kind == kind && m.Key == key)
            return m.Model.get();
    return nullptr;
}

int TFrmLVControler::KindModelCount(const QString &kind) const
{
    return int(std::count_if(FKindModels.cbegin(), FKindModels.cend(), [&kind](const TKindModel &m) { return m.Kind == kind; }));
}

bool TFrmLVControler::IsKindModel(const TCommonFrmLVModel *model, const QString &kind) const
{
    return model && std::any_of(FKindModels.cbegin(), FKindModels.cend(),
                                [&](const TKindModel &m) { return m.Model.get() == model && m.Kind == kind; });
}

std::vector<TCommonFrmLVModel *> TFrmLVControler::KindModels(const QString &kind) const
{
    std::vector<TCommonFrmLVModel *> models;
    for (const TKindModel &m : FKindModels)
        if (m.Kind == kind)
            models.push_back(m.Model.get());
    return models;
}

TCommonFrmLVModel *TFrmLVControler::KindModelShown(const QString &kind) const
{
    const TLocationKind *rules = FKinds.Find(kind);
    return rules && rules->Current ? rules->Current() : nullptr;
}

TCommonFrmLVModel &TFrmLVControler::KeepKindModel(const QString &kind, const QString &key,
                                                  std::unique_ptr<TCommonFrmLVModel> model)
{
    FKindModels.push_back({kind, key, std::move(model)});
    return *FKindModels.back().Model;
}

void TFrmLVControler::DropKindModel(TCommonFrmLVModel *model)
{
    model->CloseFS();
    std::erase_if(FKindModels, [model](const TKindModel &m) { return m.Model.get() == model; });
}

const TLocationKind *TFrmLVControler::KindOf(const TCommonFrmLVModel &model) const
{
    for (const TKindModel &m : FKindModels)
        if (m.Model.get() == &model)
            return FKinds.Find(m.Kind);
    return nullptr;
}

void TFrmLVControler::BindEveryModel(std::function<void(TCommonFrmLVModel &model)> bind)
{
    FBindModel = std::move(bind);
    if (!FBindModel)
        return;
    FBindModel(*FShellModel);
    for (TKindModel &m : FKindModels)
        FBindModel(*m.Model);
}

void TFrmLVControler::UseModel(TCommonFrmLVModel *model)
{
    FModel = model;
    if (FViews)
        FViews->SetItemQueries(model ? model->Cells() : nullptr);
}

void TFrmLVControler::SetSizeFormat(int value)
{
    FSizeFormat = value;
    ForEachListModel([value](TCommonFrmLVModel &m) { m.SizeFormat = value; });
}

int TFrmLVControler::Tell(const QString &text, unsigned flags)
{
    return OnMessage ? OnMessage(text, flags) : 7;
}

void TFrmLVControler::TellUnreachable(const QString &location)
{
    const QString text = ZMText("ZMListCannotBrowseCaption").arg(location);
    if (OnPathUnreachable)
        OnPathUnreachable(text);
    else
        Tell(text, MB_OK | MB_ICONERROR);
}

template <typename F> void TFrmLVControler::ForEachListModel(F f)
{
    f(*FShellModel);
    for (TKindModel &kindModel : FKindModels)
        f(*kindModel.Model);
}

void TFrmLVControler::WatchLeaving(TCommonFrmLVModel &model)
{
    if (TLocationSource *location = model.Location())
        location->OnLeave = [this, shown = &model] { Leave(shown); };
}

// ---------------------------------------------------------------- navigation

void TFrmLVControler::SetPath(const QString &text, bool)
{
    // "." segments go and ".." segments are resolved, but a lone ".." still means "up".
    const QString clean = text.startsWith(u'/') ? QDir::cleanPath(text) : text; // "scheme://" locations stay
    const QString before = FModel->Path;
    if (FViews)
        FViews->BeginUpdate();
    UpdateModelForThisPath(clean, true);
    // Up to a folder named by its text (a typed path, a segment of the
    // address bar): the folder just left is focused, as Backspace does, also
    // where the location was opened again from its root (a file shown as folders).
    const auto noSlash = [](QString p) {
        while (p.size() > 1 && p.endsWith(u'/'))
            p.chop(1);
        return p;
    };
    if (noSlash(FModel->Path) == noSlash(clean))
        if (const QString left = TCommonFrmLVModel::FolderLeftBelow(clean, before); !left.isEmpty())
            FModel->SetFocusedByCaption(left);
    // Forcing a kind holds for this navigation only, also when it never
    // reached a file (a folder, a location of a kind).
    FForceItemKind = false;
    if (FViews)
        FViews->EndUpdate();
}

void TFrmLVControler::SetPath(const ItemIdList &list, const ItemIdList &preselected, int selectPosition)
{
    if (FViews)
        FViews->BeginUpdate();
    UpdateModelForThisPath(list, true);
    FModel->SetFocusedItem(selectPosition, false);
    if (!preselected.IsNone())
        FModel->SetFocusedByPidl(preselected);
    if (FViews)
        FViews->EndUpdate();
}

void TFrmLVControler::EnterOrDblClickPressed(int index)
{
    const PFSItem item = FModel->GetFSItem(index);
    if (!item)
        return;
    if (item->IsUpDir) {
        Back();
        return;
    }
    if (FModel->GetFSItemFocused() != item)
        FModel->SetFocusedItem(index, false);
    if (FViews)
        FViews->BeginUpdate();
    UpdateModelForThisPath(index, FModel, true);
    if (FViews)
        FViews->EndUpdate();
}

void TFrmLVControler::KeyDown(int key, Qt::KeyboardModifiers)
{
    if (key == Qt::Key_Backspace) {
        Back();
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        const PFSItem focused = FModel->GetFSItemFocused();
        if (!focused)
            return;
        if (focused->IsUpDir)
            Back();
        else
            EnterOrDblClickPressed(focused->IndexInList);
    }
}

void TFrmLVControler::Back() { FModel->Back(); }

void TFrmLVControler::ReReadSource()
{
    if (const TLocationKind *kind = KindOf(*FModel); kind && kind->Gone && !FModel->IsPathStillAvailable()) {
        kind->Gone(*FModel);
        return;
    }
    FModel->ReReadSource();
}

void TFrmLVControler::ForceItemKind()
{
    if (FModel == FShellModel.get())
        FForceItemKind = true;
}

void TFrmLVControler::UpdateModelForThisPath(int itemIndex, TCommonFrmLVModel *model, bool goToPath)
{
    if (model != FShellModel.get()) {
        model->ListViewDblClick(); // the models of kinds open their own items
        return;
    }
    const PFSItem item = FShellModel->GetFSItem(itemIndex);
    if (item)
        ItemIdListRoute(item->FullID(), QString(), itemIndex, goToPath);
}

void TFrmLVControler::UpdateModelForThisPath(const ItemIdList &list, bool goToPath)
{
    ItemIdListRoute(list, QString(), -1, goToPath);
}

void TFrmLVControler::UpdateModelForThisPath(const QString &textIn, bool goToPath)
{
    // A blank text leads where the location shown says (a server: its
    // root). Where it names no place the pane stays, unless it shows no
    // folder yet (a start folder left empty): then the file system's root.
    if (textIn.trimmed().isEmpty()) {
        QString typed = textIn;
        if (FModel->IsThisPathRelative(typed, true) || FModel->IsThisPathAbsolute(typed, true)) {
            if (goToPath)
                FModel->SetPath(typed, false);
            return;
        }
        if (!FModel->Path.isEmpty())
            return;
    }
    QString text = textIn.isEmpty() ? QStringLiteral("/") : textIn;
    if (text == QStringLiteral("..")) {
        FModel->Back();
        return;
    }
    // Only the scheme at the start makes a location of a kind: a folder whose
    // name holds "scheme://" is still a folder.
    if (const TLocationKind *kind = FKinds.ForText(text)) {
        const bool shown = kind->OpenText ? kind->OpenText(text) : ShowInKindModel(*kind, text, ItemIdList());
        if (!shown && kind->OpenText)
            FModel->ReReadSource();
        return;
    }
    const bool known = FModel->IsThisPathRelative(text, true) || FModel->IsThisPathAbsolute(text, true);
    // An absolute folder belongs to the shell model, whatever model is in use.
    if (known && goToPath && (FModel == FShellModel.get() || !text.startsWith(u'/'))) {
        FModel->SetPath(text, false);
        return;
    }
    // An address no kind claims: the Trash, Computer, Network or a file by
    // the address desktop programs give them; any other is none this
    // program opens, and no folder above it is there to climb to.
    if (IsSchemeAddress(text)) {
        text = ParsingNameOfUrl(text);
        if (text.isEmpty()) {
            TellUnreachable(textIn);
            return;
        }
    }
    if (text.startsWith(QStringLiteral("::"))) {
        const ItemIdList list = PathToPIDL(text);
        if (!list.IsNone()) {
            ItemIdListRoute(list, QString(), -1, goToPath);
            return;
        }
    }
    if (text.startsWith(u'~'))
        text = QDir::homePath() + text.mid(1);
    // A file and a path inside it named as typed, else with the blanks around
    // the text gone.
    QString inner, file;
    for (const QString &form : TypedPathForms(text))
        if (file = FindFilePrefix(form, &inner); !file.isEmpty()) {
            text = form;
            break;
        }
    const QString target = file.isEmpty() ? text : file;
    if (target.startsWith(u'/') && QFileInfo::exists(target)) {
        const ItemIdList list = AbsoluteListOfPath(QDir::cleanPath(target), true);
        if (list.IsNone()) {
            TellUnreachable(text);
            return;
        }
        ItemIdListRoute(list, inner, -1, goToPath);
        return;
    }
    if (goToPath) {
        UseModel(FShellModel.get());
        FShellModel->SetPath(text, true);
    }
}

void TFrmLVControler::ItemIdListRoute(const ItemIdList &list, const QString &innerPath, int openIndex, bool goToPath)
{
    const bool force = std::exchange(FForceItemKind, false);
    const QString path = PathOfAbsoluteList(list);
    const bool isFile = !path.isEmpty() && QFileInfo(path).isFile();
    if (const TLocationKind *kind = isFile ? FKinds.ForItem(list, force) : nullptr) {
        if (kind->OpenItem)
            kind->OpenItem(list, innerPath, goToPath);
        else if (goToPath)
            ShowInKindModel(*kind, QString(), list);
        return;
    }
    if (force && isFile) {
        // A file is opened by a kind or not at all: the user is told why not.
        FKinds.TellUnclaimed(list);
        return;
    }
    UseModel(FShellModel.get());
    if (!goToPath)
        return;
    if (openIndex >= 0)
        FShellModel->ListViewDblClick(); // runs files, follows links, enters folders
    else
        FShellModel->SetPath(list, list, 0); // a file: its folder with the file focused
}

bool TFrmLVControler::OwnsModel(const TCommonFrmLVModel *model) const
{
    if (!model)
        return false;
    return model == FShellModel.get()
           || std::any_of(FKindModels.begin(), FKindModels.end(), [model](const TKindModel &m) { return m.Model.get() == model; });
}

void TFrmLVControler::Leave(TCommonFrmLVModel *sender)
{
    if (const TLocationKind *kind = sender ? KindOf(*sender) : nullptr; kind && kind->Leave) {
        kind->Leave(*sender);
        return Left();
    }
    // A model of a registered kind stays for the next visit; the pane shows
    // the folder of the file system it showed before.
    if (sender != FModel)
        return;
    UseModel(FShellModel.get());
    FShellModel->ReReadSource();
    Left();
}

void TFrmLVControler::Left()
{
    if (OnLocationLeft)
        OnLocationLeft();
}

// ---------------------------------------------------------------- settings

void TFrmLVControler::SetShowHiddenAndSystem(bool value)
{
    FShowHiddenAndSystem = value;
    FModel->bShowHiddenSystem = value;
}

void TFrmLVControler::SetUseShellNameSpacesIfPossible(bool value)
{
    FUseShellNS = value;
    FModel->EnumFileSystemTroughShell = value;
}

void TFrmLVControler::SetFolderMustBeSorted(bool value)
{
    FFolderMustBeSorted = value;
    ForEachListModel([this, value](TCommonFrmLVModel &m) {
        const TLocationKind *kind = KindOf(m);
        m.SetbSortFolders(value || (kind && kind->AlwaysFoldersFirst));
    });
}

void TFrmLVControler::SetSortWithLogicalOrder(bool value)
{
    FSortWithLogicalOrder = value;
    ForEachListModel([this, value](TCommonFrmLVModel &m) {
        const TLocationKind *kind = KindOf(m);
        m.SetSortWithLogicalOrder(value || (kind && kind->AlwaysLogicalOrder));
    });
}

void TFrmLVControler::SetSortOrderAsc(bool value)
{
    FSortOrderAsc = value;
    ForEachListModel([value](TCommonFrmLVModel &m) { m.SetSortOrderAsc(value); });
}

void TFrmLVControler::SetSortColumn(int value)
{
    FSortColumn = value;
    ForEachListModel([value](TCommonFrmLVModel &m) { m.SetSortColumnIndex(value); });
}

void TFrmLVControler::SetImageSortAscIdx(int value)
{
    FImageSortAscIdx = value;
    ForEachListModel([value](TCommonFrmLVModel &m) { m.SetImageSortAscIdx(value); });
}

void TFrmLVControler::SetImageSortDescIdx(int value)
{
    FImageSortDescIdx = value;
    ForEachListModel([value](TCommonFrmLVModel &m) { m.SetImageSortDescIdx(value); });
}

void TFrmLVControler::SetAlternativeView(TLVAlterView *view)
{
    FAlternativeView = view;
    ForEachListModel([view](TCommonFrmLVModel &m) { m.SetAlternativeView(view); });
    // A model that has shown no folder yet (a window that is being built) has
    // nothing to read again: the folder it opens first fills the view.
    if (view && FModel->HasOpenedAFolder())
        FModel->ReReadSource();
}

// ---------------------------------------------------------------- other operations

bool TFrmLVControler::SetFocusedByParenthood(const ItemIdList &child)
{
    for (int i = 1; i < FModel->Count(); ++i) {
        const PFSItem item = FModel->GetFSItem(i);
        if (item && !item->FullID().IsNone() && child.StartsWith(item->FullID())) {
            FModel->SetFocusedItem(i, false);
            return true;
        }
    }
    return false;
}

bool TFrmLVControler::CreateNewDir(const QString &name)
{
    if (name.startsWith(u'/'))
        return FShellModel->CreateNewDir(QString(), name);
    return FModel->CreateNewDir(QString(), name);
}

int TFrmLVControler::ItemImageIndex(int i)
{
    bool ghosted = false;
    int image = -1;
    FModel->ListviewGetImageIndex(i, 0, false, ghosted, image);
    return image;
}

bool TFrmLVControler::IsListingInProgress() const { return FModel->IsListingInProgress(); }

TLocationCapabilities TFrmLVControler::Capabilities() const { return FModel->ShownLocationCapabilities(); }

ItemIdList TFrmLVControler::FolderID() const { return FModel->FullPIDL; }

qint64 TFrmLVControler::FilesShown() const { return FModel->NbrOfFiles; }

QString TFrmLVControler::LocationText() const
{
    const QString path = FModel->Path;
    // A folder text may name the place it is in already.
    const QString source = FModel->Location() ? FModel->Location()->SourceName() : QString();
    return source.isEmpty() || path.startsWith(source) ? path : source + path;
}

int TFrmLVControler::GetFocusedItemIndex()
{
    const PFSItem item = FModel->GetFSItemFocused();
    return item ? item->IndexInList : -1;
}

void TFrmLVControler::WMCommonThreadCallback(TCommonThreadRequest *request)
{
    // The models of kinds that list without it never ask the request engine.
    if (const TLocationKind *kind = KindOf(*FModel); !kind || !kind->ListsWithoutRequests)
        FModel->WMCommonThreadCallback(request);
}

void TFrmLVControler::SearchFrameShow()
{
    TCommonFrmLVModel *results = KindModel(QString::fromLatin1(TFrmSearchFS::KindName));
    if (!results) {
        // The results are a kind of location the pane registered, shown by a model of their own.
        const TLocationKind *kind = FKinds.Find(QString::fromLatin1(TFrmSearchFS::KindName));
        if (!kind || !kind->MakeLocation)
            return;
        auto made = std::make_unique<TCommonFrmLVModel>(kind->MakeLocation());
        made->OnErrorMessage = FShellModel->OnErrorMessage;
        results = &AddKindModel(kind->Name, QString(), std::move(made));
    }
    UseModel(results);
}

TFrmSearchFS *TFrmLVControler::SearchResults() const
{
    const TCommonFrmLVModel *results = KindModel(QString::fromLatin1(TFrmSearchFS::KindName));
    return results ? dynamic_cast<TFrmSearchFS *>(results->Location()) : nullptr;
}

TFrmSearchFS &TFrmLVControler::SearchInUse() const
{
    TFrmSearchFS *results = SearchResults();
    if (!results || KindModel(QString::fromLatin1(TFrmSearchFS::KindName)) != FModel)
        throw EZMControlerError(ZMText("ZMListErrFindOnNonSearch").toStdString());
    return *results;
}

void TFrmLVControler::SearchFrameStart() { SearchInUse().SearchStart(); }

void TFrmLVControler::SearchFrameAbort() { SearchInUse().SearchAbort(); }

void TFrmLVControler::SearchFrameQuit() { SearchInUse(); }
