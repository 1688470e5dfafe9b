#include "frmLV/clsFrmLVControler.h"

#include "frmLV/frmSearchFS.h"
#include "lang/uLang.h"
#include "Utils/uPIDL.h"
#include "UtilsUI/uZMCommons.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The leading part of a text that names an existing file (an archive), and
// what follows it; empty when no part does.
QString FindArchivePrefix(const QString &text, QString *inner)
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
    if (FMakers.NewArchiveModel) {
        FNonFSModel = FMakers.NewArchiveModel();
        InitModel(*FNonFSModel);
        WatchLeaving(*FNonFSModel);
    }
    RegisterBuiltInKinds();
}

void TFrmLVControler::RegisterBuiltInKinds()
{
    // The shell namespace shows what no kind claims; it registers nothing.
    TLocationKind sftp;
    sftp.Name = QStringLiteral("sftp");
    sftp.Schemes = {QStringLiteral("sftp://")};
    sftp.OpenText = [this](const QString &) {
        Tell(ZMText("ZMListSFTPunsupp"), MB_OK | MB_ICONERROR);
        return false;
    };
    FKinds.Register(std::move(sftp));
    // An FTP server: a model per connection, kept while it is connected.
    TLocationKind ftp;
    ftp.Name = QStringLiteral("ftp");
    ftp.Schemes = {QStringLiteral("ftp://"), QStringLiteral("ftps://")};
    ftp.OpenText = [this](const QString &text) { return OpenFTP(text); };
    FKinds.Register(std::move(ftp));
    // An archive file: shown by the archive model, which picks its handler.
    if (FNonFSModel) {
        TLocationKind archive;
        archive.Name = QStringLiteral("archive");
        archive.ClaimsItem = [this](const ItemIdList &item, bool force) {
            try {
                TNonFSLocation *location = NonFSLocationOf(FNonFSModel.get());
                return location && location->DoYouHandleThisNonFSAndKeepHandler(item, force);
            } catch (const std::exception &) {
                return false;
            }
        };
        archive.OpenItem = [this](const ItemIdList &item, const QString &innerPath, bool goToPath) {
            return OpenArchive(item, innerPath, goToPath);
        };
        FKinds.Register(std::move(archive));
    }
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
    auto found = std::find_if(FKindModels.begin(), FKindModels.end(), [&kind](const auto &m) { return m.first == kind.Name; });
    if (found == FKindModels.end()) {
        auto model = std::make_unique<TCommonFrmLVModel>(kind.MakeLocation());
        InitModel(*model);
        model->SetbSortFolders(FFolderMustBeSorted);
        model->SetSortWithLogicalOrder(FSortWithLogicalOrder);
        model->SetSortOrderAsc(FSortOrderAsc);
        model->SetSortColumnIndex(FSortColumn);
        model->SetAlternativeView(FAlternativeView);
        model->OnErrorMessage = FShellModel->OnErrorMessage;
        WatchLeaving(*model);
        FKindModels.emplace_back(kind.Name, std::move(model));
        found = std::prev(FKindModels.end());
    }
    TCommonFrmLVModel *model = found->second.get();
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
    if (FNonFSModel)
        FNonFSModel->CloseFS();
    for (auto &ftp : FarrNonFSModelFTP)
        ftp->CloseFS();
    FarrNonFSModelFTP.clear();
    if (FSearchModel)
        FSearchModel->CloseFS();
    for (auto &kindModel : FKindModels)
        kindModel.second->CloseFS();
    FShellModel->CloseFS();
}

void TFrmLVControler::InitModel(TCommonFrmLVModel &model)
{
    model.InitFS(FViews, FThreadCallbackDestinator);
    model.SizeFormat = FSizeFormat;
}

void TFrmLVControler::UseModel(TCommonFrmLVModel *model)
{
    FModel = model;
    if (FViews)
        FViews->SetItemQueries(model);
}

void TFrmLVControler::SetSizeFormat(int value)
{
    FSizeFormat = value;
    ForEachListModel([value](TCommonFrmLVModel &m) { m.SizeFormat = value; });
    if (FSearchModel)
        FSearchModel->SizeFormat = value;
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
    if (FNonFSModel)
        f(*FNonFSModel);
    for (auto &ftp : FarrNonFSModelFTP)
        f(*ftp);
    for (auto &kindModel : FKindModels)
        f(*kindModel.second);
}

void TFrmLVControler::WatchLeaving(TCommonFrmLVModel &model)
{
    if (TLocationSource *location = model.Location())
        location->OnLeave = [this, shown = &model] { NonFSNeedToQuit(shown); };
}

TCommonFrmLVModel *TFrmLVControler::ModelInUseForNonWinFSFTP() const
{
    return FCurrentFTPIdx >= 0 && FCurrentFTPIdx < int(FarrNonFSModelFTP.size())
               ? FarrNonFSModelFTP[size_t(FCurrentFTPIdx)].get()
               : nullptr;
}

// ---------------------------------------------------------------- navigation

void TFrmLVControler::SetPath(const QString &text, bool)
{
    // "." segments go and ".." segments are resolved, but a lone ".." still means "up".
    const QString clean = text.startsWith(u'/') ? QDir::cleanPath(text) : text; // locations such as ftp:// stay
    const QString before = FModel->Path;
    if (FViews)
        FViews->BeginUpdate();
    UpdateModelForThisPath(clean, true);
    // Up to a folder named by its text (a typed path, a segment of the
    // address bar): the folder just left is focused, as Backspace does, also
    // where the location was opened again from its root (an archive).
    const auto noSlash = [](QString p) {
        while (p.size() > 1 && p.endsWith(u'/'))
            p.chop(1);
        return p;
    };
    if (noSlash(FModel->Path) == noSlash(clean))
        if (const QString left = TCommonFrmLVModel::FolderLeftBelow(clean, before); !left.isEmpty())
            FModel->SetFocusedByCaption(left);
    // Forcing the archive handlers holds for this navigation only, also when
    // it never reached a file (a folder, an FTP location).
    FForceInArchive = false;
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
    if (FNonFSModel && FModel == FNonFSModel.get() && !FNonFSModel->IsPathStillAvailable()) {
        const QString archive = NonFSSourceName(FNonFSModel.get());
        UseModel(FShellModel.get());
        FShellModel->SetPath(archive, true); // climbs to the nearest existing folder
        return;
    }
    FModel->ReReadSource();
}

void TFrmLVControler::ForceInArchive()
{
    if (FModel == FShellModel.get())
        FForceInArchive = true;
}

void TFrmLVControler::UpdateModelForThisPath(int itemIndex, TCommonFrmLVModel *model, bool goToPath)
{
    if (model != FShellModel.get()) {
        model->ListViewDblClick(); // archive, FTP and search models open their own items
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
    QString text = textIn.isEmpty() ? QStringLiteral("/") : textIn;
    if (text == QStringLiteral("..")) {
        FModel->Back();
        return;
    }
    // Only the scheme at the start makes a location of a kind (an FTP
    // server): a folder whose name holds "ftp://" is still a folder.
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
    if (text.startsWith(QStringLiteral("::"))) {
        const ItemIdList list = PathToPIDL(text);
        if (!list.IsNone()) {
            ItemIdListRoute(list, QString(), -1, goToPath);
            return;
        }
    }
    if (text.startsWith(u'~'))
        text = QDir::homePath() + text.mid(1);
    QString inner;
    const QString archive = FindArchivePrefix(text, &inner);
    const QString target = archive.isEmpty() ? text : archive;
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

bool TFrmLVControler::OpenFTP(const QString &text)
{
    if (text.startsWith(QLatin1String("ftps://"), Qt::CaseInsensitive) && !(FMakers.TlsAvailable && FMakers.TlsAvailable())) {
        Tell(ZMText("ZMListFTPSMissingSSLTLS"), MB_OK | MB_ICONERROR);
        return false;
    }
    const QString plain = LocationWithoutPassword(text).toLower();
    for (size_t i = 0; i < FarrNonFSModelFTP.size(); ++i) {
        const QString name = NonFSSourceName(FarrNonFSModelFTP[i].get()).toLower();
        if (!name.isEmpty() && plain.startsWith(name)) {
            FCurrentFTPIdx = int(i);
            UseModel(FarrNonFSModelFTP[i].get());
            // The folder typed after the connection's name, on the same connection.
            return FModel->SetPath(LocationWithoutPassword(text), false);
        }
    }
    const auto settings = ParseFTPLocation(text);
    if (!settings) {
        TellUnreachable(LocationWithoutPassword(text));
        return false;
    }
    FTPLog.clear();
    if (!ModelInUseForNonWinFSFTP() || FModel != ModelInUseForNonWinFSFTP())
        FLastModelBeforeFTP = FModel;
    return SetPathFTP(*settings);
}

bool TFrmLVControler::OpenArchive(const ItemIdList &list, const QString &innerPath, bool goToPath)
{
    FNonFSModel->FilterAttrs = FShellModel->FilterAttrs;
    UseModel(FNonFSModel.get());
    if (goToPath) {
        FNonFSModel->SetPath(list, ItemIdList(), 0);
        if (!innerPath.isEmpty())
            FNonFSModel->SetPath(innerPath, true);
    }
    return true;
}

void TFrmLVControler::ItemIdListRoute(const ItemIdList &list, const QString &innerPath, int openIndex, bool goToPath)
{
    const bool force = std::exchange(FForceInArchive, false);
    const QString path = PathOfAbsoluteList(list);
    const bool isFile = !path.isEmpty() && QFileInfo(path).isFile();
    if (const TLocationKind *kind = isFile ? FKinds.ForItem(list, force) : nullptr) {
        if (kind->OpenItem)
            kind->OpenItem(list, innerPath, goToPath);
        else if (goToPath)
            ShowInKindModel(*kind, QString(), list);
        return;
    }
    if (force && isFile)
        return; // a file is opened as an archive or not at all
    UseModel(FShellModel.get());
    if (!goToPath)
        return;
    if (openIndex >= 0)
        FShellModel->ListViewDblClick(); // runs files, follows links, enters folders
    else
        FShellModel->SetPath(list, list, 0); // a file: its folder with the file focused
}

// ---------------------------------------------------------------- FTP

bool TFrmLVControler::SetPathFTP(const TFTPSettings &settings)
{
    if (TCommonFrmLVModel *current = ModelInUseForNonWinFSFTP(); current && FModel == current) {
        const int answer = MessageDlgRemembered(QStringLiteral("List_ConfirmCloseFTP"), ZMText("ZMListConfirmCloseFTP"),
                                                ZMText("ZMMsgRememberChoice"), tiQuestion,
                                                CommonButton(cbYes) | CommonButton(cbNo));
        if (answer == mrYes) {
            if (OnFTPConnectAction)
                OnFTPConnectAction(nullptr, NonFSSourceName(current), FCurrentFTPIdx,
                                   TFTPConnectionAction::ftpcaDisconnect);
            RemoveFTPModel(FCurrentFTPIdx);
            FCurrentFTPIdx = -1;
        }
    }
    if (!FMakers.NewFTPModel) {
        ReReadSource();
        return false;
    }
    std::unique_ptr<TCommonFrmLVModel> model = FMakers.NewFTPModel();
    TNonFSLocation *server = NonFSLocationOf(model.get());
    if (!server)
        return false;
    InitModel(*model);
    WatchLeaving(*model);
    server->OnLogChanged = [this] {
        if (OnFTPLogChanged)
            OnFTPLogChanged();
    };
    model->SetAlternativeView(FAlternativeView);
    if (OnFTPModelMade)
        OnFTPModelMade(*model);
    bool ok = false;
    try {
        ok = server->Connect(settings, &FTPLog);
    } catch (const std::exception &) {
        ok = false;
    }
    if (!ok) {
        model->CloseFS();
        if (FModel == FLastModelBeforeFTP || !FLastModelBeforeFTP)
            ReReadSource();
        return false;
    }
    FConnecting = model.get();
    FInUseBeforeConnecting = FModel;
    FarrNonFSModelFTP.push_back(std::move(model));
    FCurrentFTPIdx = int(FarrNonFSModelFTP.size()) - 1;
    UseModel(FarrNonFSModelFTP.back().get());
    if (OnFTPConnectAction)
        OnFTPConnectAction(nullptr, NonFSSourceName(FarrNonFSModelFTP.back().get()), FCurrentFTPIdx,
                           TFTPConnectionAction::ftpcaConnect);
    return true;
}

void TFrmLVControler::RemoveFTPModel(int index)
{
    if (index < 0 || index >= int(FarrNonFSModelFTP.size()))
        return;
    TCommonFrmLVModel *gone = FarrNonFSModelFTP[size_t(index)].get();
    if (gone == FConnecting)
        FConnecting = FInUseBeforeConnecting = nullptr;
    if (gone == FInUseBeforeConnecting)
        FInUseBeforeConnecting = nullptr;
    if (FModel == gone)
        UseModel(FLastModelBeforeFTP ? FLastModelBeforeFTP : FShellModel.get());
    gone->CloseFS();
    FarrNonFSModelFTP.erase(FarrNonFSModelFTP.begin() + index);
    if (FCurrentFTPIdx > index)
        --FCurrentFTPIdx;
}

int TFrmLVControler::FTPModelIndex(const TCommonFrmLVModel *model) const
{
    for (size_t i = 0; i < FarrNonFSModelFTP.size(); ++i)
        if (FarrNonFSModelFTP[i].get() == model)
            return int(i);
    return -1;
}

bool TFrmLVControler::OwnsModel(const TCommonFrmLVModel *model) const
{
    if (!model)
        return false;
    if (model == FShellModel.get() || model == FNonFSModel.get() || model == FSearchModel.get()
        || FTPModelIndex(model) >= 0)
        return true;
    return std::any_of(FKindModels.begin(), FKindModels.end(), [model](const auto &m) { return m.second.get() == model; });
}

void TFrmLVControler::NonFSNeedToQuit(TCommonFrmLVModel *sender)
{
    for (size_t i = 0; i < FarrNonFSModelFTP.size(); ++i) {
        if (FarrNonFSModelFTP[i].get() != sender)
            continue;
        if (OnFTPConnectAction)
            OnFTPConnectAction(nullptr, NonFSSourceName(FarrNonFSModelFTP[i].get()), int(i),
                               TFTPConnectionAction::ftpcaDisconnect);
        TCommonFrmLVModel *back = FLastModelBeforeFTP ? FLastModelBeforeFTP : FShellModel.get();
        // A connection that never opened failed to connect, even when that
        // was known only after the pane showed it: the pane goes back to the
        // model it showed before (the server kept open when the user chose
        // not to close it), as for a connection refused at once.
        const TNonFSLocation *server = NonFSLocationOf(sender);
        if (sender == FConnecting && server && !server->ConnectionOpened() && OwnsModel(FInUseBeforeConnecting))
            back = FInUseBeforeConnecting;
        RemoveFTPModel(int(i));
        FCurrentFTPIdx = FTPModelIndex(back);
        UseModel(back);
        FModel->ReReadSource();
        return;
    }
    if (FNonFSModel && sender == FNonFSModel.get()) {
        const QString path = NonFSSourceName(FNonFSModel.get());
        const ItemIdList archive = AbsoluteListOfPath(path, true);
        UseModel(FShellModel.get());
        if (archive.IsNone())
            FShellModel->SetPath(path, true);
        else
            FShellModel->SetPath(archive, archive, 0);
        FNonFSModel->CloseFS();
        return;
    }
    // A model of a registered kind stays for the next visit; the pane shows
    // the folder of the file system it showed before.
    if (sender != FModel)
        return;
    UseModel(FShellModel.get());
    FShellModel->ReReadSource();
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
    ForEachListModel([value](TCommonFrmLVModel &m) { m.SetbSortFolders(value); });
    if (FSearchModel)
        FSearchModel->SetbSortFolders(true);
}

void TFrmLVControler::SetSortWithLogicalOrder(bool value)
{
    FSortWithLogicalOrder = value;
    ForEachListModel([value](TCommonFrmLVModel &m) { m.SetSortWithLogicalOrder(value); });
    if (FSearchModel)
        FSearchModel->SetSortWithLogicalOrder(true);
}

void TFrmLVControler::SetSortOrderAsc(bool value)
{
    FSortOrderAsc = value;
    ForEachListModel([value](TCommonFrmLVModel &m) { m.SetSortOrderAsc(value); });
    if (FSearchModel)
        FSearchModel->SetSortOrderAsc(value);
}

void TFrmLVControler::SetSortColumn(int value)
{
    FSortColumn = value;
    ForEachListModel([value](TCommonFrmLVModel &m) { m.SetSortColumnIndex(value); });
    if (FSearchModel)
        FSearchModel->SetSortColumnIndex(value);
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
    if (view)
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

bool TFrmLVControler::IsListingInProgress() const
{
    const auto *listing = dynamic_cast<const TCommonFrmLVModel *>(FModel);
    return listing && listing->IsListingInProgress();
}

TLocationCapabilities TFrmLVControler::Capabilities() const
{
    const auto *model = dynamic_cast<const TCommonFrmLVModel *>(FModel);
    return model ? model->ShownLocationCapabilities() : TLocationCapabilities{};
}

int TFrmLVControler::GetFocusedItemIndex()
{
    const PFSItem item = FModel->GetFSItemFocused();
    return item ? item->IndexInList : -1;
}

void TFrmLVControler::WMCommonThreadCallback(TCommonThreadRequest *request)
{
    // The archive and FTP models never ask the request engine.
    const bool kindModel = std::any_of(FKindModels.cbegin(), FKindModels.cend(),
                                       [this](const auto &m) { return m.second.get() == FModel; });
    if (FModel == FShellModel.get() || (FSearchModel && FModel == FSearchModel.get()) || kindModel)
        FModel->WMCommonThreadCallback(request);
}

void TFrmLVControler::SearchFrameShow()
{
    if (!FSearchModel) {
        // The results are a kind of location the pane registered, shown by a model of their own.
        if (const TLocationKind *kind = FKinds.Find(QString::fromLatin1(TFrmSearchFS::KindName)); kind && kind->MakeLocation)
            FSearchModel = std::make_unique<TCommonFrmLVModel>(kind->MakeLocation());
        else if (FMakers.NewSearchModel)
            FSearchModel = FMakers.NewSearchModel();
        else
            return;
        InitModel(*FSearchModel);
        FSearchModel->SetImageSortAscIdx(FImageSortAscIdx);
        FSearchModel->SetImageSortDescIdx(FImageSortDescIdx);
    }
    UseModel(FSearchModel.get());
}

void TFrmLVControler::SearchFrameQuit()
{
    if (!FSearchModel || FModel != FSearchModel.get())
        throw EZMControlerError(ZMText("ZMListErrFindOnNonSearch").toStdString());
}
