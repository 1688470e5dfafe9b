#include "nonwinfs/uNonFSKinds.h"

#include "frmLV/clsFrmLVControler.h"
#include "frmLV/uLocationRegistry.h"
#include "frmLV/uNonFSModelIntf.h"
#include "lang/uLang.h"
#include "Utils/uPIDL.h"
#include "UtilsUI/uZMCommons.h"

#include <algorithm>
#include <memory>

namespace {

const QString ArchiveKind = QStringLiteral("archive");
const QString ServerKind = QStringLiteral("ftp");

// The connections one pane keeps to servers, and where the pane goes when it
// leaves them.
class TServerConnections
{
public:
    TServerConnections(TFrmLVControler &pane, const TFrmLVModelMakers &makers)
        : FPane(pane), FNewLocation(makers.NewFTPLocation), FTlsAvailable(makers.TlsAvailable)
    {
    }

    // The connection last shown, while it is open.
    TCommonFrmLVModel *Current() const { return FCurrent; }

    // A typed ftp:// or ftps:// text: the folder on an open connection to
    // that server, else a new connection.
    bool Open(const QString &text)
    {
        if (text.startsWith(QLatin1String("ftps://"), Qt::CaseInsensitive) && !(FTlsAvailable && FTlsAvailable())) {
            FPane.Tell(ZMText("ZMListFTPSMissingSSLTLS"), MB_OK | MB_ICONERROR);
            return false;
        }
        const QString plain = LocationWithoutPassword(text);
        for (TCommonFrmLVModel *server : FPane.KindModels(ServerKind)) {
            if (IsOnFTPConnection(plain, NonFSSourceName(server).toLower())) {
                FCurrent = server;
                FPane.UseModel(server);
                // The folder typed after the connection's name, on the same connection.
                return server->SetPath(plain, false);
            }
        }
        const auto settings = ParseFTPLocation(text);
        if (!settings) {
            FPane.TellUnreachable(plain);
            return false;
        }
        FPane.ConnectionLog.clear();
        if (!FPane.IsKindModel(FPane.ModelInUse(), ServerKind))
            FBeforeServers = FPane.ModelInUse();
        return Connect(*settings);
    }

    // A model of a connection asks to be left (a connection lost or closed,
    // Back at its root).
    void Leave(TCommonFrmLVModel &server)
    {
        TCommonFrmLVModel *back = FBeforeServers ? FBeforeServers : FPane.ModelInUseForThisFS();
        // A connection that never opened failed to connect, even when that
        // was known only after the pane showed it: the pane goes back to the
        // model it showed before (the server kept open when the user chose
        // not to close it), as for a connection refused at once.
        const TNonFSLocation *location = NonFSLocationOf(&server);
        if (&server == FConnecting && location && !location->ConnectionOpened() && FPane.OwnsModel(FInUseBeforeConnecting))
            back = FInUseBeforeConnecting;
        Close(&server);
        if (FPane.IsKindModel(back, ServerKind))
            FCurrent = back;
        FPane.UseModel(back);
        back->ReReadSource();
    }

private:
    bool Connect(const TFTPSettings &settings)
    {
        if (TCommonFrmLVModel *current = FCurrent; current && FPane.ModelInUse() == current) {
            const int answer = MessageDlgRemembered(QStringLiteral("List_ConfirmCloseFTP"), ZMText("ZMListConfirmCloseFTP"),
                                                    ZMText("ZMMsgRememberChoice"), tiQuestion,
                                                    CommonButton(cbYes) | CommonButton(cbNo));
            if (answer == mrYes)
                Close(current);
        }
        std::unique_ptr<TNonFSLocation> made = FNewLocation ? FNewLocation() : nullptr;
        if (!made) {
            FPane.ReReadSource();
            return false;
        }
        TNonFSLocation *server = made.get();
        std::unique_ptr<TCommonFrmLVModel> model = NonFSModel(std::move(made));
        server->OnLogChanged = [this] {
            if (FPane.OnConnectionLogChanged)
                FPane.OnConnectionLogChanged();
        };
        FPane.PrepareKindModel(ServerKind, *model);
        bool ok = false;
        try {
            ok = server->Connect(settings, &FPane.ConnectionLog);
        } catch (const std::exception &) {
            ok = false;
        }
        if (!ok) {
            model->CloseFS();
            if (FPane.ModelInUse() == FBeforeServers || !FBeforeServers)
                FPane.ReReadSource();
            return false;
        }
        // The connection's name is its key: the location texts naming its user, host and port are its.
        const QString name = NonFSSourceName(model.get());
        FConnecting = model.get();
        FInUseBeforeConnecting = FPane.ModelInUse();
        FCurrent = &FPane.KeepKindModel(ServerKind, name.toLower(), std::move(model));
        FPane.UseModel(FCurrent);
        if (FPane.OnConnectionChange)
            FPane.OnConnectionChange(nullptr, name, FPane.KindModelCount(ServerKind) - 1, TConnectionAction::Opened);
        return true;
    }

    // Closes a connection: the pane's listener is told, its model goes.
    void Close(TCommonFrmLVModel *server)
    {
        const std::vector<TCommonFrmLVModel *> servers = FPane.KindModels(ServerKind);
        const int index = int(std::find(servers.cbegin(), servers.cend(), server) - servers.cbegin());
        if (FPane.OnConnectionChange)
            FPane.OnConnectionChange(nullptr, NonFSSourceName(server), index, TConnectionAction::Closed);
        if (index < int(servers.size())) {
            if (server == FConnecting)
                FConnecting = FInUseBeforeConnecting = nullptr;
            if (server == FInUseBeforeConnecting)
                FInUseBeforeConnecting = nullptr;
            if (FPane.ModelInUse() == server)
                FPane.UseModel(FBeforeServers ? FBeforeServers : FPane.ModelInUseForThisFS());
            FPane.DropKindModel(server);
        }
        FCurrent = nullptr;
    }

    TFrmLVControler &FPane;
    std::function<std::unique_ptr<TNonFSLocation>()> FNewLocation;
    std::function<bool()> FTlsAvailable;
    TCommonFrmLVModel *FCurrent = nullptr;       // the connection last shown, while open
    TCommonFrmLVModel *FBeforeServers = nullptr; // the model shown before the first server
    // The connection opened last and the model in use when it was opened: a
    // connection that fails before it ever opened takes the pane back there.
    TCommonFrmLVModel *FConnecting = nullptr;
    TCommonFrmLVModel *FInUseBeforeConnecting = nullptr;
};

void AddServerKinds(TLocationRegistry &kinds, TFrmLVControler &pane, const TFrmLVModelMakers &makers)
{
    TLocationKind sftp;
    sftp.Name = QStringLiteral("sftp");
    sftp.Schemes = {QStringLiteral("sftp://")};
    sftp.OpenText = [&pane](const QString &) {
        pane.Tell(ZMText("ZMListSFTPunsupp"), MB_OK | MB_ICONERROR);
        return false;
    };
    kinds.Register(std::move(sftp));
    // A server: a model per connection, kept while it is connected.
    auto connections = std::make_shared<TServerConnections>(pane, makers);
    TLocationKind ftp;
    ftp.Name = ServerKind;
    ftp.Schemes = {QStringLiteral("ftp://"), QStringLiteral("ftps://")};
    ftp.OpenText = [connections](const QString &text) { return connections->Open(text); };
    ftp.Leave = [connections](TCommonFrmLVModel &model) { connections->Leave(model); };
    ftp.Current = [connections] { return connections->Current(); };
    ftp.ListsWithoutRequests = true;
    kinds.Register(std::move(ftp));
}

// Archive files: one model shows them all, its location picking the handler
// of each file it is asked about.
void AddArchiveKind(TLocationRegistry &kinds, TFrmLVControler &pane, const TFrmLVModelMakers &makers)
{
    if (!makers.NewArchiveModel)
        return;
    TCommonFrmLVModel *model = &pane.AddKindModel(ArchiveKind, QString(), makers.NewArchiveModel());
    TLocationKind archive;
    archive.Name = ArchiveKind;
    archive.ClaimsItem = [model](const ItemIdList &item, bool force) {
        try {
            TNonFSLocation *location = NonFSLocationOf(model);
            return location && location->DoYouHandleThisNonFSAndKeepHandler(item, force);
        } catch (const std::exception &) {
            return false;
        }
    };
    archive.Unclaimed = [model](const ItemIdList &) {
        if (TNonFSLocation *location = NonFSLocationOf(model))
            location->TellUnknownFormat();
    };
    archive.OpenItem = [&pane, model](const ItemIdList &item, const QString &innerPath, bool goToPath) {
        model->FilterAttrs = pane.ModelInUseForThisFS()->FilterAttrs;
        pane.UseModel(model);
        if (goToPath) {
            model->SetPath(item, ItemIdList(), 0);
            if (!innerPath.isEmpty())
                model->SetPath(innerPath, true);
        }
        return true;
    };
    // Left: the file's folder, with the file focused.
    archive.Leave = [&pane](TCommonFrmLVModel &shown) {
        const QString path = NonFSSourceName(&shown);
        const ItemIdList file = AbsoluteListOfPath(path, true);
        TCommonFrmLVModel *folders = pane.ModelInUseForThisFS();
        pane.UseModel(folders);
        if (file.IsNone())
            folders->SetPath(path, true);
        else
            folders->SetPath(file, file, 0);
        shown.CloseFS();
    };
    // The file gone: the nearest folder that is still there.
    archive.Gone = [&pane](TCommonFrmLVModel &shown) {
        const QString path = NonFSSourceName(&shown);
        pane.UseModel(pane.ModelInUseForThisFS());
        pane.ModelInUseForThisFS()->SetPath(path, true);
    };
    archive.ListsWithoutRequests = true;
    kinds.Register(std::move(archive));
}

} // namespace

void InstallNonFSKinds()
{
    TLocationRegistry::AddPaneKinds(QStringLiteral("nonwinfs"),
                                    [](TLocationRegistry &kinds, TFrmLVControler &pane, const TFrmLVModelMakers &makers) {
                                        AddServerKinds(kinds, pane, makers);
                                        AddArchiveKind(kinds, pane, makers);
                                    });
}
