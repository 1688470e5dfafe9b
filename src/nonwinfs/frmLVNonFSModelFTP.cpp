#include "nonwinfs/frmLVNonFSModelFTP.h"

#include "fileops/trdFileOperations.h"
#include "fileops/frmFileOperationsProgress.h"
#include "fileops/frmGetPassWord.h"
#include "fileops/uFileOpTypes.h"
#include "Utils/libFileUtils.h"
#include "Utils/libShellNew.h"
#include "lang/uLang.h"
#include "nonwinfs/clsArcBaseNonWinFS.h"
#include "nonwinfs/frmUnArchive.h"
#include "platform/IconRegistry.h"
#include "platform/ShellFolder.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "UtilsUI/uTaskDialog.h"
#include "UtilsUI/uZMCommons.h"
#include "frmLV/uLocationRegistry.h"
#include "frmLV/clsZMColumnHeader.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QTimer>

namespace {

QString WithFinalSlash(const QString &path) { return path.endsWith(u'/') ? path : path + u'/'; }

// A server path from what a pane hands over: a location's text (its folder
// percent-decoded as a new connection reads it; "/" the root; none at all:
// the login folder, home), an absolute server path, or a name relative to
// the folder shown. Empty for the login folder while it is not known yet.
QString ServerPathOf(const QString &text, const QString &current, const QString &home = {})
{
    QString path = text;
    if (const qsizetype scheme = path.indexOf(QLatin1String("://")); scheme > 0 && scheme <= 5) {
        const qsizetype slash = path.indexOf(u'/', scheme + 3);
        if (slash < 0)
            return home;
        const auto place = ParseFTPLocation(text);
        path = place ? place->InitDir : path.mid(slash);
    }
    if (path.isEmpty())
        path = QStringLiteral("/");
    if (!path.startsWith(u'/'))
        path = current + path;
    return WithFinalSlash(QDir::cleanPath(path));
}

// The text of a server path in a location (see TFTPLocation::LocationOf).
QString PercentWritten(const QString &serverPath)
{
    QString text = serverPath;
    return text.replace(u'%', QLatin1String("%25"));
}

} // namespace

TFTPConnectOptions FTPConnectOptionsOf(const TFTPSettings &settings)
{
    TFTPConnectOptions o;
    o.Host = settings.TargetHost;
    o.Port = quint16(settings.TargetPort.toUInt() ? settings.TargetPort.toUInt() : 21);
    o.UserName = settings.UserName.isEmpty() ? QStringLiteral("anonymous") : settings.UserName;
    o.Password = settings.Password;
    o.TimeoutMs = settings.Timeout > 0 ? settings.Timeout : 15000;
    o.Passive = settings.PassiveMode;
    o.AutoTLS = settings.AutoTLS;
    return o;
}

QString FTPConnectionName(const TFTPSettings &settings)
{
    QString name = settings.AutoTLS ? QStringLiteral("ftps://") : QStringLiteral("ftp://");
    if (!settings.UserName.isEmpty())
        name += settings.UserName + u'@';
    name += settings.TargetHost;
    if (const QString port = settings.TargetPort.trimmed(); !port.isEmpty() && port != QLatin1String("21"))
        name += u':' + port;
    return name;
}

// ---------------------------------------------------------------- the location

TFTPLocation::TFTPLocation()
    : TLocationRows(this), TLocationExtras(this), FLogSink(std::make_unique<TFTPLogSink>(nullptr)), FState(std::make_shared<TListingState>())
{
    AskLogin = [](const QString &connection, QString &user, QString &password) {
        return AskFTPLogin(connection, user, password);
    };
    OnError = [](const QString &text) { TaskMessageDlg(text, QString(), CommonButton(cbOK), tiError); };
    OnInformation = [](const QString &text) { TaskMessageDlg(text, QString(), CommonButton(cbOK), tiInformation); };
    Beep = [] { QApplication::beep(); };
    AskReconnect = [] {
        return MessageDlgRemembered(QStringLiteral("List_FTPConfirmReconnect"), ZMText("ZMListConfirmReconnectFTP"),
                                    ZMText("ZMMsgRememberChoice"), tiQuestion,
                                    CommonButton(cbYes) | CommonButton(cbNo))
               != mrNo;
    };
    AskClose = [] {
        return MessageDlgRemembered(QStringLiteral("List_FTPConfirmClose"), ZMText("ZMListConfirmCloseFTP"),
                                    ZMText("ZMMsgRememberChoice"), tiQuestion,
                                    CommonButton(cbOK) | CommonButton(cbCancel))
               == mrOk;
    };
    FLogSink->OnChanged = [this] {
        if (OnLogChanged)
            OnLogChanged();
    };
}

TFTPLocation::~TFTPLocation() = default;

bool TFTPLocation::Connect(const TFTPSettings &settings, QStringList *log)
{
    TFTPSettings s = settings;
    if (s.Password.isEmpty()) {
        QString user = s.UserName.isEmpty() ? QStringLiteral("anonymous") : s.UserName;
        QString password;
        if (!AskLogin || !AskLogin(FTPConnectionName(s), user, password))
            return false;
        s.UserName = user;
        s.Password = password;
    }
    FLogLines = log;
    FLogSink->SetLog(log);
    FSettings = s;
    FName = FTPConnectionName(s);
    FFolder = FShownFolder = QStringLiteral("/");
    FHome.clear();
    FConnection = std::make_shared<TFTPConnection>(FTPConnectOptionsOf(s), QPointer<TFTPLogSink>(FLogSink.get()));
    FState = std::make_shared<TListingState>();
    FReconnectAllowed = false;
    TLocationHost *pane = Host();
    if (!pane)
        return false;
    // Without a folder, not even "/", the server's login folder (the
    // connection's own name names it).
    return pane->ShowFolder(s.InitDir.isEmpty() ? FName : s.InitDir, true);
}

QList<PFSItem> TFTPLocation::Selection() const
{
    QList<PFSItem> selected;
    TLocationHost *pane = Host();
    if (!pane)
        return selected;
    for (PFSItem item : pane->ShownItems())
        if (item->Selected && !item->IsUpDir)
            selected << item;
    if (selected.isEmpty())
        if (PFSItem focused = pane->FocusedItem(); focused && !focused->IsUpDir)
            selected << focused;
    return selected;
}

void TFTPLocation::ServerChanged(const QString &focus, bool select)
{
    TLocationHost *pane = Host();
    if (!pane)
        return;
    // The listing that shows the change may end later, on its job: the
    // focus and the pane's counts follow it then.
    FAfterChangeListed = [pane, focus, select] {
        if (!focus.isEmpty() && pane->FocusItem({}, focus) && select)
            if (PFSItem item = pane->FocusedItem())
                item->Selected = true; // a renamed item stays selected, as in a folder
        if (const auto after = pane->AfterOperation())
            after();
    };
    pane->ListAgain();
    if (!pane->HostState().Listing)
        ListingEnded(true);
}

void TFTPLocation::ListingEnded(bool ok)
{
    const auto after = std::exchange(FAfterChangeListed, nullptr);
    if (!FState->Home.isEmpty())
        FHome = FState->Home;
    if (!ok)
        Recover(FWanted, true);
    else if (const QString found = FState->FoundFolder; !found.isEmpty() && found != FFolder)
        ShowSoon(LocationOf(found)); // the pane showed the folder as named: it names the one listed
    else if (after)
        after();
}

bool TFTPLocation::OpenFallbackFolder(ItemIdList &)
{
    FAfterChangeListed = nullptr;
    Recover(FWanted, false);
    return false;
}

void TFTPLocation::Recover(const QString &wanted, bool late)
{
    if (!FConnection)
        return;
    const TListingState state = *FState;
    if (state.LoginFailed) {
        if (OnError)
            OnError(state.Error);
        // Failing at once, the connection is refused to the controller;
        // later, the pane leaves it.
        if (late)
            Quit();
        return;
    }
    if (state.ConnectionLost) {
        if (AskReconnect && AskReconnect()) {
            FReconnectAllowed = true;
            ShowSoon(wanted);
        } else {
            Quit();
        }
        return;
    }
    if (OnError)
        OnError(state.Error.isEmpty() ? ZMText("ZMListErrListing") : state.Error);
    FFolder = FShownFolder;
    // Shown in parts already: the folder before comes back.
    if (late)
        QTimer::singleShot(0, FLogSink.get(), [this] {
            if (TLocationHost *pane = Host())
                pane->ListAgain();
        });
}

void TFTPLocation::ShowSoon(const QString &wanted)
{
    FFolder = FShownFolder;
    QTimer::singleShot(0, FLogSink.get(), [this, wanted] {
        TLocationHost *pane = Host();
        if (!pane)
            return;
        // Listed by the location itself, not by the pane: the pane follows
        // (its address bar, history and counts) once it shows.
        FAfterChangeListed = [pane] {
            if (const auto after = pane->AfterOperation())
                after();
        };
        if (pane->ShowFolder(wanted, true) && !pane->HostState().Listing)
            ListingEnded(true);
    });
}

QString TFTPLocation::LocationOf(const QString &serverPath) const { return FName + PercentWritten(serverPath); }

void TFTPLocation::Quit()
{
    // Leaving deletes the pane's model and this location: it happens after the current call.
    QTimer::singleShot(0, FLogSink.get(), [this] {
        if (OnLeave)
            OnLeave();
    });
}

void TFTPLocation::LeaveRoot()
{
    if (FConnection && OnLeave && AskClose && AskClose())
        Quit();
}

void TFTPLocation::Attach(TLVViewSync *views, QObject *callbackDestinator)
{
    TNonFSLocation::Attach(views, callbackDestinator);
    FLogOwner = callbackDestinator;
}

void TFTPLocation::Detach()
{
    const QString end = QStringLiteral("END ZM FTP LOG:");
    if (FConnection && FLogLines && FLogOwner) {
        // The logout runs after the pane has let go of the server: its lines
        // and the log's end reach the log through a sink of their own, which
        // lives no longer than the pane that keeps the log.
        auto *farewell = new TFTPLogSink(FLogLines);
        farewell->setParent(FLogOwner);
        farewell->OnChanged = OnLogChanged;
        FConnection->HandOverLog(farewell, end);
    } else if (FConnection && FLogLines) {
        FLogLines->append(end);
    }
    FConnection.reset();
    FLogLines = nullptr;
    FLogSink->SetLog(nullptr);
}

namespace {

// The date column's text of a time given in local time.
QString ServerDateText(const QDateTime &local) { return QLocale().toString(local, QLocale::ShortFormat); }

// A blank location on a server is its root.
bool IsBlankServerLocation(QString &path, bool mayRewrite)
{
    if (!path.trimmed().isEmpty())
        return false;
    if (mayRewrite)
        path = QStringLiteral("/");
    return true;
}

} // namespace

bool TFTPLocation::IsRelativePath(QString &path, bool mayRewrite)
{
    if (!FConnection)
        return false;
    if (IsBlankServerLocation(path, mayRewrite))
        return true;
    const QString text = path.trimmed();
    const bool otherLocation = text.indexOf(QLatin1String("://")) > 0 && !IsOnFTPConnection(text, FName);
    if (otherLocation || text.startsWith(u'/'))
        return false;
    // A name on a server may begin or end with a blank: a path of several
    // names is taken as typed; one name as typed, else the first of its forms
    // without the blanks before or after it that names a folder listed here.
    // While the folder's listing has not come, its job asks the server for
    // those forms in the same order (OpenFolder).
    const TLocationHost *pane = Host();
    const bool listed = pane && !pane->HostState().Listing;
    if (mayRewrite && listed && !path.contains(u'/'))
        for (const QString &form : TypedPathForms(path))
            if (FState->FolderNames.contains(form)) {
                path = form;
                break;
            }
    return true;
}

bool TFTPLocation::IsAbsolutePath(QString &path, bool mayRewrite)
{
    if (!FConnection)
        return false;
    if (IsBlankServerLocation(path, mayRewrite))
        return true;
    const QString text = path.trimmed();
    if (IsServerOnlyPath(text)) {
        // Named with the connection: a path from the root alone would be
        // this machine's for the pane.
        if (mayRewrite)
            path = FName + PercentWritten(text);
        return true;
    }
    if (!IsOnFTPConnection(text, FName))
        return false;
    if (mayRewrite)
        path = text;
    return true;
}

// "/pub" typed in a server's pane: a path from the root is this machine's as
// well as the server's. It is the server's when its first folder is not
// found here ("/pub"); "/home/..." or "/tmp/..." stay this machine's, as
// typed in any other pane (the connection's name in front names the
// server's for sure).
bool TFTPLocation::IsServerOnlyPath(const QString &text)
{
    if (!text.startsWith(u'/'))
        return false;
    const QString first = text.section(u'/', 1, 1);
    return !first.isEmpty() && !ZMPosix::Exists(u'/' + first);
}

bool TFTPLocation::OpenFolder(const QString &path)
{
    FWanted = path;
    if (!FConnection)
        return false;
    const QString folder = ServerPathOf(path, FFolder, FHome);
    if (!TZMFTPSend::IsSafeArgument(folder))
        return false;
    // A server path, whole or relative to the folder shown, is tried as typed
    // first: a name may end in a blank. When no folder is named so, the
    // listing tries it without the blanks around it, as a new connection
    // given the same text does.
    FTrimmedForms.clear();
    for (const QString &form : TypedPathForms(path))
        if (const QString trimmed = ServerPathOf(form, FFolder, FHome);
            trimmed != folder && !FTrimmedForms.contains(trimmed) && TZMFTPSend::IsSafeArgument(trimmed))
            FTrimmedForms << trimmed;
    FShownFolder = FFolder;
    FFolder = folder;
    return true;
}

TLocationFolderView TFTPLocation::FolderView()
{
    // The folder listed in place of the one named (the login folder, or a
    // typed folder found only without the blanks around it) is the folder
    // shown once its listing is complete (asked while it runs, the folder
    // follows when the listing ends).
    if (const TLocationHost *pane = Host(); pane && !pane->HostState().Listing && !FState->FoundFolder.isEmpty())
        FFolder = FState->FoundFolder;
    TLocationFolderView view = TLocationSource::FolderView();
    view.DisplayName = FName; // a server's folders show its connection's name on their tab
    // A server has five columns of its own: name, size, type, date and the
    // permission text. They are made when the pane comes from another kind
    // of folder, so widths the user set stay while the server is browsed.
    static const struct
    {
        const char *Key;
        Qt::Alignment Alignment;
        int Width;
    } columns[FTPColumnCount] = {{"ZMListColName", Qt::AlignLeft, FTPNameColumnWidth},
                                 {"ZMListColSize", Qt::AlignRight, 50},
                                 {"ZMListColType", Qt::AlignLeft, 120},
                                 {"ZMListColDate", Qt::AlignRight, 50},
                                 {"ZMListColAttrs", Qt::AlignLeft, 120}};
    // Another kind's five columns (the Trash's) are not the server's.
    const auto showsServerColumns = [this] {
        if (ColumnHeaders->IsDefaultColumns || ColumnHeaders->Count() != FTPColumnCount)
            return false;
        for (int i = 0; i < FTPColumnCount; ++i)
            if (const PColumnItem column = ColumnHeaders->ColumnItem(i); !column || column->Name != ZMText(columns[i].Key))
                return false;
        return true;
    };
    if (ColumnHeaders && !showsServerColumns()) {
        // The size and date columns are widened to show their texts whole:
        // a folder's, the ten digits of a big size, a date of any month.
        QStringList texts[FTPColumnCount];
        texts[FTPColumnSize] = {ZMText("ZMListDirType"), QLocale().toString(9999999999LL)};
        for (int month = 1; month <= 12; ++month)
            texts[FTPColumnDate] << ServerDateText(QDateTime(QDate(2000, month, 28), QTime(23, 59, 59)));
        ColumnHeaders->ClearList();
        for (int i = 0; i < FTPColumnCount; ++i)
            ColumnHeaders->AddColumn(ZMText(columns[i].Key),
                                     ColumnHeaders->WidthFitting(texts[i] << ZMText(columns[i].Key), columns[i].Width),
                                     columns[i].Alignment, i, 0);
        ColumnHeaders->ApplyColumnTitles(true);
        if (OnColumnsChanged)
            OnColumnsChanged();
    }
    return view; // with the ".." row of a root of its own
}

TLocationCrumbs TFTPLocation::Crumbs()
{
    TLocationCrumbs crumbs;
    crumbs.OpenPrefix = FName;
    crumbs.IconIndex = IconRegistry::Instance().IndexOf({QStringLiteral("network-server"), QStringLiteral("folder-remote")},
                                                        TFallbackIcon::Folder);
    crumbs.Segments.append({FName, ItemIdList(), QStringLiteral("/")});
    // A segment opens by the connection's name and its path: a location text.
    QString folder = QStringLiteral("/");
    for (const QString &name : FFolder.split(u'/', Qt::SkipEmptyParts)) {
        folder += name + u'/';
        crumbs.Segments.append({name, ItemIdList(), PercentWritten(folder)});
    }
    return crumbs;
}

QString TFTPLocation::ParentFolder() const
{
    if (FFolder == QLatin1String("/"))
        return {};
    QString parent = FFolder;
    parent.chop(1);
    return parent.left(parent.lastIndexOf(u'/') + 1);
}

TZMJob::TWork TFTPLocation::ListingWork(TLocationBatchSink sink)
{
    const QString folder = FFolder;
    // Each listing gets its own state: an older one still running never
    // writes into what a newer one reports.
    auto state = std::make_shared<TListingState>();
    state->LoggedIn = FState->LoggedIn;
    state->Home = FState->Home;
    FState = state;
    const QStringList trimmedForms = std::exchange(FTrimmedForms, {});
    const bool mayLogIn = !state->LoggedIn || std::exchange(FReconnectAllowed, false);
    auto log = LogToSink(QPointer<TFTPLogSink>(FLogSink.get()));
    // An item's path is the whole location: no code that takes it for a
    // path of this computer can reach a local file with it.
    const QString prefix = FName;
    return [connection = FConnection, folder, trimmedForms, prefix, state, sink, mayLogIn, log](TZMJob &job) -> TZMJobResult {
        QList<PFSItem> items;
        const bool ok = connection->Run([&](TZMFTPSend &client) {
            // A connection that was open is tested first: it may have died
            // since, and reconnecting is the user's decision.
            if (client.IsConnected() && !client.Noop() && !client.IsConnected())
                state->ConnectionLost = state->LoggedIn;
            if (!client.IsConnected()) {
                if (!mayLogIn) {
                    state->ConnectionLost = true;
                    return false;
                }
                const QString host = client.Options().Host;
                log(QStringLiteral("BEGIN ZM FTP LOG:"));
                log(TZMFTPSend::LogTime() + QStringLiteral(" : LOGIN attempt on ") + host);
                if (!client.Login()) {
                    log(TZMFTPSend::LogTime() + QStringLiteral(" : LOGIN FAILED!"));
                    state->LoginFailed = !state->LoggedIn;
                    state->ConnectionLost = state->LoggedIn;
                    return false;
                }
                log(TZMFTPSend::LogTime() + QStringLiteral(" : LOGIN SUCCEEDED"));
                state->LoggedIn = true;
                state->ConnectionLost = false;
                // Where the server put the user: the folder of a location
                // that names none.
                QString home;
                state->Home = client.PrintDir(home) && home.startsWith(u'/') ? WithFinalSlash(home) : QStringLiteral("/");
            }
            // No folder named: the login folder.
            QString listed = folder.isEmpty() ? state->Home : folder;
            if (listed.isEmpty())
                listed = QStringLiteral("/");
            if (listed != folder)
                state->FoundFolder = listed;
            if (!client.ChangeDir(listed)) {
                const auto trimmed = std::find_if(trimmedForms.begin(), trimmedForms.end(), [&](const QString &form) {
                    return client.IsConnected() && client.ChangeDir(form);
                });
                if (trimmed == trimmedForms.end()) {
                    state->ConnectionLost = !client.IsConnected();
                    return false;
                }
                listed = state->FoundFolder = *trimmed;
            }
            TFTPListing listing;
            if (!client.List(QString(), listing)) {
                state->ConnectionLost = !client.IsConnected();
                return false;
            }
            for (const QString &line : std::as_const(listing.Refused))
                log(FTPText("ZMFTPNameLeftOut", ZMPathForDisplay(line)));
            for (const TFTPListEntry &entry : std::as_const(listing.Entries)) {
                auto *item = new TFSItem;
                item->SetFullPath(prefix + PercentWritten(listed + entry.Name));
                item->DisplayName = ZMPathForDisplay(entry.Name);
                item->FileData.cFileName = entry.Name;
                quint32 attributes = entry.IsFolder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
                if (entry.Name.startsWith(u'.'))
                    attributes |= FILE_ATTRIBUTE_HIDDEN;
                if (entry.IsLink)
                    attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
                item->FileData.dwFileAttributes = attributes;
                item->FileData.nFileSize = entry.IsFolder ? 0 : entry.Size;
                if (entry.Modified.isValid())
                    item->FileData.ftLastWriteTime = DateTimeToFileTime(entry.Modified.toUTC());
                item->IsFolder = entry.IsFolder;
                item->IsLink = entry.IsLink;
                TFSItemExtra &remote = item->ExtraToWrite();
                remote.FileTime = item->FileData.ftLastWriteTime;
                remote.LVAttrs = entry.Permissions;
                remote.UnpSize = qint64(entry.Size);
                item->LVSize = entry.IsFolder ? LVSizeFolder : qint64(entry.Size);
                state->Names << entry.Name;
                if (entry.IsFolder)
                    state->FolderNames << entry.Name;
                items << item;
            }
            return true;
        }, [&job] { return job.IsCancelled(); });
        if (!ok) {
            qDeleteAll(items);
            state->Error = connection->LastError();
            return TZMJobResult::Error(state->Error);
        }
        sink(std::move(items));
        return TZMJobResult::Done();
    };
}

TLocationCapabilities TFTPLocation::Capabilities() const
{
    TLocationCapabilities caps;
    caps.Rename = caps.Delete = caps.CreateFolder = caps.AcceptDrops = true;
    caps.CopyOut = true; // downloads
    caps.ConnectionLog = true;
    caps.FolderSizes = false;
    return caps;
}

// The server's columns: name, size, type, modification date and the
// permission text as the server listed it.
QString TFTPLocation::ItemText(PFSItem item, int column, int sizeFormat)
{
    switch (column) {
    case FTPColumnName: return item->DisplayName;
    case FTPColumnSize: return NonFSSizeColumnText(*item, sizeFormat);
    case FTPColumnType: {
        if (item->IsUpDir)
            return ZMText("ZMListUpDirType") + QStringLiteral(" ZM-FTP");
        // The type of the name's extension, as archive entries show theirs.
        if (item->IsFolder)
            return GetFileTypeDescription(QString(), ZM_FILE_ATTRIBUTE_DIRECTORY);
        const qsizetype dot = item->DisplayName.lastIndexOf(u'.');
        return GetFileTypeDescription(dot <= 0 ? QString() : item->DisplayName.mid(dot), 0);
    }
    case FTPColumnDate: {
        const QDateTime t = FileTimeToUtcDateTime(item->Extra().FileTime);
        return t.isValid() ? ServerDateText(t.toLocalTime()) : QString();
    }
    case FTPColumnAttrs: return item->Extra().LVAttrs;
    default: return {};
    }
}

// Nothing on a server is packed: an entry's hint is its name, its type and,
// for a file, its size; the first row says where it leads.
QString TFTPLocation::ItemHint(PFSItem item)
{
    if (item->IsUpDir)
        return ZMText("ZMListParentFolder");
    const QString crlf = QStringLiteral("\r\n");
    QString hint = item->DisplayName + crlf + ItemText(item, FTPColumnType, ZMSizeFormatDynamic);
    if (!item->IsFolder)
        hint += crlf + FormatFileSize(ZMSizeFormatDynamic, item->Extra().UnpSize);
    return hint;
}

int TFTPLocation::ItemIconIndex(PFSItem item)
{
    return IconRegistry::Instance().IndexForFileName(item->DisplayName, item->IsFolder);
}

TLocationColumnKind TFTPLocation::ColumnKind(int column)
{
    return column == FTPColumnSize ? TLocationColumnKind::Size
           : column == FTPColumnDate ? TLocationColumnKind::Date
                                     : TLocationColumnKind::Text;
}

TFTPRemoteItem TFTPLocation::RemoteItemOf(PFSItem item)
{
    QString path = ServerPathOf(item->FullPath(), QStringLiteral("/"));
    path.chop(1); // an entry, not a folder
    return {path, item->IsFolder, item->IsLink, quint64(qMax<qint64>(0, item->Extra().UnpSize)),
            FileTimeToUtcDateTime(item->Extra().FileTime)};
}

TZMOperationRequest TFTPLocation::OnEntries(TOperationKind kind, const QList<TFTPRemoteItem> &entries,
                                            const QStringList &paths)
{
    TZMOperationRequest request;
    request.Kind = kind;
    request.Sources = paths;
    request.LocationOptions = QVariant::fromValue(entries);
    return request;
}

TLocationAnswer TFTPLocation::Enter(PFSItem item)
{
    if (item->IsUpDir || item->IsFolder)
        return TNonFSLocation::Enter(item);
    const TLocationAnswer answer = RunFromTempFolder(
        User, item->DisplayName, OnEntries(okDownload, {RemoteItemOf(item)}, {item->FullPath()}),
        [this](const TZMOperationRequest &made, const TFileOpCallbacks &callbacks) { return StartPerformed(made, callbacks); });
    if (!answer.Ok && OnError)
        OnError(answer.Reason);
    return answer;
}

TLocationAnswer TFTPLocation::Rename(PFSItem item, const QString &newName)
{
    const QString oldName = item->FileData.cFileName;
    const auto refuse = [this](const QString &reason) {
        if (OnError)
            OnError(reason);
        return TLocationAnswer::Refused(reason);
    };
    // The same name, also in other letter case, changes nothing: a beep.
    if (newName.isEmpty() || newName.compare(oldName, Qt::CaseInsensitive) == 0) {
        if (Beep)
            Beep();
        return TLocationAnswer::Refused(FTPText("ZMListCannotRename", item->DisplayName));
    }
    if (newName.contains(u'/') || !TZMFTPSend::IsSafeArgument(newName))
        return refuse(FTPText("ZMListCannotRename", item->DisplayName));
    // A folder of that name is never replaced; a file is, once the user agreed.
    if (FState->FolderNames.contains(newName))
        return refuse(FTPText("ZMOpsTrdErrCreateFileCollision", ZMPathForDisplay(newName)));
    TZMOperationRequest request = OnEntries(okRename, {RemoteItemOf(item)}, {item->FullPath()});
    request.Destinations << LocationOf(FFolder + newName);
    return StartPerformed(request, {});
}

TLocationAnswer TFTPLocation::CreateFolder(const QString & /*folderPath*/, const QString &name)
{
    const QString first = name.section(u'/', 0, 0, QString::SectionSkipEmpty);
    if (first.isEmpty() || !TZMFTPSend::IsSafeArgument(name) || name.split(u'/').contains(QStringLiteral("..")))
        return TLocationAnswer::Refused(FTPText("ZMOpsTrdErrCreateDir", name));
    if (!name.contains(u'/') && FState->Names.contains(name)) {
        if (OnInformation)
            OnInformation(ZMText("ZMOpsTrdConfirmDirExists"));
        return TLocationAnswer::Refused(ZMText("ZMOpsTrdConfirmDirExists"));
    }
    TZMOperationRequest request;
    request.Kind = okCreateFolder;
    request.Target = FolderText();
    request.Destinations << LocationOf(FFolder + name);
    return StartPerformed(request, {});
}

TLocationAnswer TFTPLocation::CreateNewItem(int senderTag, const QString &folderPath, const QString &name, QString &made)
{
    made.clear();
    // Only folders are made on a server; a typed "a/b" makes both levels.
    if (senderTag != ZMNewFolder || folderPath.startsWith(u'/') || name.startsWith(u'/')) {
        if (OnError)
            OnError(TLocationSource::NotSupportedText());
        return TLocationAnswer::Refused(TLocationSource::NotSupportedText());
    }
    const QString base = name.isEmpty() ? ZMText("ZMNewFolderName") : name;
    const QString relative = folderPath.isEmpty() ? base : folderPath + u'/' + base;
    const TLocationAnswer answer = CreateFolder(QString(), relative);
    if (answer.Ok)
        made = LocationOf(FFolder + relative);
    return answer;
}

TLocationAnswer TFTPLocation::Drop(const QMimeData *data, PFSItem target, const TZMShiftState &shift, int &effect,
                                   bool dragDropFromThisApp, const TFileOpCallbacks &callbacks)
{
    // Onto a folder entry the files go up into that folder; anywhere else
    // into the folder shown, which the pane keeps showing either way.
    FDropFolder = target && target->IsFolder && !target->IsUpDir && FConnection
                      ? LocationOf(ServerPathOf(target->FullPath(), QStringLiteral("/")))
                      : QString();
    const TLocationAnswer answer = TLocationExtras::Drop(data, target, shift, effect, dragDropFromThisApp, callbacks);
    FDropFolder.clear();
    return answer;
}

TLocationAnswer TFTPLocation::MakeJob(const TLocationRequest &request)
{
    const TFileOpCallbacks &callbacks = request.Callbacks;
    const bool deletion = request.Kind == okKill || request.Kind == okRecycle;
    const bool copyOrMove = request.Kind == okCopy || request.Kind == okMove;
    // A route hands the files it made (an archive packed for this server)
    // to be added to the location, as archives take them.
    const bool addedHere = request.Kind == okPack && request.Target.IsNone();
    if (!request.Items.isEmpty() && (copyOrMove || addedHere)) {
        // Local files into the folder shown: an upload.
        TZMOperationRequest upload;
        upload.Kind = okUpload;
        upload.Target = FDropFolder.isEmpty() ? FolderText() : FDropFolder;
        for (const ItemIdList &local : request.Items)
            if (const QString path = PathOfAbsoluteList(local); !path.isEmpty())
                upload.Sources << path;
        if (upload.Sources.isEmpty())
            return TLocationAnswer::Refused(TLocationSource::NotSupportedText());
        return StartPerformed(upload, callbacks);
    }
    if (!request.Items.isEmpty() || !(deletion || copyOrMove))
        return TLocationAnswer::Refused(TLocationSource::NotSupportedText());
    QList<TFTPRemoteItem> entries;
    QStringList paths;
    const auto take = [&](PFSItem item) {
        if (!item->IsUpDir) {
            entries << RemoteItemOf(item);
            paths << item->FullPath();
        }
    };
    if (request.SourceIsParentFolder) {
        TFTPRemoteItem folder;
        folder.Path = FFolder.size() > 1 ? FFolder.chopped(1) : FFolder;
        folder.IsFolder = true;
        entries << folder;
        paths << FolderText();
    } else if (!request.Entries.isEmpty()) {
        // Entries named by their full paths: rows of the folder shown.
        for (PFSItem item : Host() ? Host()->ShownItems() : QList<PFSItem>())
            if (request.Entries.contains(item->FullPath()))
                take(item);
    } else {
        for (PFSItem item : Selection())
            take(item);
    }
    if (entries.isEmpty())
        return TLocationAnswer::Refused(TLocationSource::NotSupportedText());
    if (deletion)
        return StartPerformed(OnEntries(okKill, entries, paths), callbacks);
    // The items out to a folder of this computer: a download.
    TZMOperationRequest download = OnEntries(okDownload, entries, paths);
    download.Target = WithFinalSlash(PathOfAbsoluteList(request.Target));
    if (download.Target == QLatin1String("/") && request.Target.IsNone())
        return TLocationAnswer::Refused(TLocationSource::NotSupportedText());
    if (request.Silent || !AskDownload)
        return StartPerformed(download, callbacks);
    return AskThenDownload(download, callbacks);
}

TLocationAnswer TFTPLocation::AskThenDownload(const TZMOperationRequest &request, const TFileOpCallbacks &callbacks)
{
    // The caller waits for the end from here on, also when the user cancels.
    if (callbacks.OnCreated)
        callbacks.OnCreated(nullptr);
    TFileOpCallbacks rest = callbacks;
    rest.OnCreated = nullptr;
    auto end = [rest](const TZMJobResult &result) {
        if (rest.OnFinished)
            rest.OnFinished(result);
    };
    TExtractChoice preset;
    preset.Destination = request.Target;
    AskDownload(
        preset,
        [this, life = std::weak_ptr<char>(FLife), request, rest, end](const TExtractChoice &choice) {
            if (life.expired())
                return end(TZMJobResult::Cancelled());
            TZMOperationRequest chosen = request;
            if (!choice.Destination.isEmpty())
                chosen.Target = WithFinalSlash(choice.Destination);
            chosen.Filter = choice.Mask;
            if (const TLocationAnswer answer = StartPerformed(chosen, rest); !answer.Ok)
                end(TZMJobResult::Error(answer.Reason));
        },
        [end] { end(TZMJobResult::Refused()); });
    return TLocationAnswer::Done();
}

bool TFTPLocation::WorkOf(const TZMOperationRequest &request, TFTPOperationRequest &work) const
{
    work.Kind = request.Kind;
    work.Remote = request.LocationOptions.value<QList<TFTPRemoteItem>>();
    switch (request.Kind) {
    case okDownload:
        work.LocalFolder = WithFinalSlash(request.Target);
        work.Mask = request.Filter;
        return !work.Remote.isEmpty() && !request.Target.isEmpty();
    case okKill: return !work.Remote.isEmpty();
    case okUpload:
        work.Local = request.Sources;
        work.RemoteFolder = ServerPathOf(request.Target, FFolder);
        return !work.Local.isEmpty();
    case okRename: {
        // A new name in the entry's own folder.
        const QString to = ServerPathOf(request.Destinations.value(0), FFolder).chopped(1);
        const QString from = work.Remote.value(0).Path;
        work.NewName = to.section(u'/', -1);
        // The worker asks before it replaces a file of that name.
        work.ReplacesFile = FState->Names.contains(work.NewName);
        return work.Remote.size() == 1 && request.Destinations.size() == 1 && !work.NewName.isEmpty()
               && TZMFTPSend::IsSafeArgument(work.NewName)
               && to.left(to.lastIndexOf(u'/')) == from.left(from.lastIndexOf(u'/'));
    }
    case okCreateFolder: {
        work.RemoteFolder = ServerPathOf(request.Target, FFolder);
        const QString folder = ServerPathOf(request.Destinations.value(0), FFolder);
        work.NewName = folder.mid(work.RemoteFolder.size()).chopped(1);
        return request.Destinations.size() == 1 && folder.startsWith(work.RemoteFolder) && !work.NewName.isEmpty();
    }
    default: return false;
    }
}

bool TFTPLocation::PerformOperation(const TZMOperationRequest &request, const TZMJobAttach &attach)
{
    TFTPOperationRequest work;
    if (!WorkOf(request, work))
        return RefusePerforming({});
    work.Connection = FConnection->Options();
    // What the pane focuses once the change is listed.
    const QString focus = request.Kind == okRename ? work.NewName
                          : request.Kind == okCreateFolder ? work.NewName.section(u'/', 0, 0)
                                                           : QString();
    const bool changesServer = request.Kind != okDownload;
    // A renamed entry that was selected is selected again under its new name.
    bool select = false;
    if (request.Kind == okRename && Host())
        for (PFSItem item : Host()->ShownItems())
            select = select || (item->Selected && !item->IsUpDir && request.Sources.contains(item->FullPath()));
    TZMJob *job = StartFTPOperation(work, QPointer<TFTPLogSink>(FLogSink.get()), [&](TZMJob &j) {
        // The job may outlive the pane that started it (its window closed meanwhile): only a live pane rereads.
        if (changesServer)
            QObject::connect(&j, &TZMJob::Finished, &j, [this, focus, select, life = std::weak_ptr<char>(FLife)] {
                if (!life.expired())
                    ServerChanged(focus, select);
            });
        attach(j, &j);
    });
    return job || RefusePerforming(ZMText("ZMOpsTrdErrUnk"));
}

void AddFTPModelMakers(TFrmLVModelMakers &makers, const TArchivePaneUser &user)
{
    makers.NewFTPLocation = [user]() -> std::unique_ptr<TNonFSLocation> {
        auto server = std::make_unique<TFTPLocation>();
        server->User = user;
        server->AskDownload = [](const TExtractChoice &preset, std::function<void(const TExtractChoice &)> accepted,
                                 std::function<void()> cancelled) {
            OpenExtractDialog(QApplication::activeWindow(), preset, true, std::move(accepted), std::move(cancelled));
        };
        return server;
    };
    makers.TlsAvailable = [] { return TZMFTPSend::TlsAvailable(); };
}
