#pragma once
// An FTP or FTPS server in a pane: the pane's model is the shared one over
// the server's location (TFTPLocation), which lists one server folder at a
// time through the pane's lasting connection, on a job, so a server that
// never answers never freezes the window, and does what a connection needs:
// the login, the log, the question to reconnect after a loss and closing at
// the root.
//
// The password stays in memory, in the connection settings, for
// reconnecting; no text the pane shows, keeps in its history or saves
// holds it.
//
// Its operations start through the operation service: the location builds
// the request (download, upload, delete, rename, new folder) naming itself,
// and the service has it make the job and watches that job.
//
// Thread rules: UI thread, except the listing work and the operations,
// which run on jobs.
#include "frmLV/uLocationSource.h"
#include "frmLV/uNonFSModelIntf.h"
#include "nonwinfs/frmLVNonFSModel.h"
#include "nonwinfs/trdFTP.h"
#include "nonwinfs/uFTPConnection.h"

#include <QPointer>

#include <functional>
#include <memory>

// A server's columns, in order.
enum TFTPColumn { FTPColumnName, FTPColumnSize, FTPColumnType, FTPColumnDate, FTPColumnAttrs, FTPColumnCount };
constexpr int FTPNameColumnWidth = 300;

// The connection options of a location's settings.
TFTPConnectOptions FTPConnectOptionsOf(const TFTPSettings &settings);
// "ftp://user@host" or "ftps://user@host", with ":port" when it is not 21
// (so that the text shown opens the same server again); never a password.
QString FTPConnectionName(const TFTPSettings &settings);

// The server's entries a request acts on (download, delete, rename), in its
// LocationOptions: what the listing said of each (folder, link, size, time).
Q_DECLARE_METATYPE(QList<TFTPRemoteItem>)

class TFTPLocation : public TNonFSLocation, public TLocationRows, public TLocationExtras
{
public:
    TFTPLocation();
    ~TFTPLocation() override;

    QString ConnectionName() const { return FName; }
    // The server folder shown, "/" rooted, ending with "/"; empty while the
    // first listing of a location without a folder finds the login folder.
    QString ServerFolder() const { return FFolder; }

    // ---- the pane's controller
    QString SourceName() const override { return FName; }
    // Asks for the login when the settings give no password, connects and
    // lists the start folder (on a job). False when the login failed.
    bool Connect(const TFTPSettings &settings, QStringList *log) override;
    bool ConnectionOpened() const override { return FState && FState->LoggedIn; }

    // ---- the location
    bool OpenFolder(const QString &path) override;
    // After a listing that failed at once: the reconnection question, the
    // error, or leaving; the pane keeps what it showed.
    bool OpenFallbackFolder(ItemIdList &focus) override;
    QString FolderText() const override { return LocationOf(FFolder); }
    // With the ".." row that goes up (at the root: closes the connection).
    TLocationFolderView FolderView() override;
    // The server, then its folders down to the one shown.
    TLocationCrumbs Crumbs() override;
    TZMJob::TWork ListingWork(TLocationBatchSink sink) override;
    void Attach(TLVViewSync *views, QObject *callbackDestinator) override;
    void Detach() override;
    TLocationCapabilities Capabilities() const override;
    QString ItemText(PFSItem item, int column, int sizeFormat) override;
    QString ItemHint(PFSItem item) override;
    QString ParentFolder() const override;
    // Asks whether to close the connection.
    void LeaveRoot() override;
    bool IsRelativePath(QString &path, bool mayRewrite) override;
    bool IsAbsolutePath(QString &path, bool mayRewrite) override;
    static bool IsServerOnlyPath(const QString &text);
    // A file is downloaded into a temporary folder and opened there.
    TLocationAnswer Enter(PFSItem item) override;
    TLocationAnswer Rename(PFSItem item, const QString &newName) override;
    // A folder (or "a/b": both levels) made in the folder shown.
    TLocationAnswer CreateFolder(const QString &folderPath, const QString &name) override;
    TLocationAnswer MakeJob(const TLocationRequest &request) override;
    TLocationRows *Rows() override { return this; }
    TLocationExtras *Extras() override { return this; }

    // ---- its rows
    void ListingEnded(bool ok) override;
    int ItemIconIndex(PFSItem item) override;
    TLocationColumnKind ColumnKind(int column) override;
    QString NameForRenaming(PFSItem item) override { return item->DisplayName; }

    // ---- its extras
    TLocationAnswer CreateNewItem(int senderTag, const QString &folderPath, const QString &name, QString &made) override;
    TLocationAnswer Drop(const QMimeData *data, PFSItem target, const TZMShiftState &shift, int &effect,
                         bool dragDropFromThisApp, const TFileOpCallbacks &callbacks) override;
    // The job of a request that names this location, on its own connection.
    bool PerformOperation(const TZMOperationRequest &request, const TZMJobAttach &attach) override;

    // What the last listing found wrong (UI thread, after it ended).
    struct TListingState
    {
        QString Error;
        bool LoginFailed = false;    // never got in
        bool ConnectionLost = false; // was in, the server went away
        bool LoggedIn = false;
        QStringList Names;           // of the folder listed, for the collision checks
        QStringList FolderNames;     // those of them that are folders
        // The folder listed when it is not the one named: the login folder
        // for a location without one, or the typed folder's form without
        // the blanks around it when only that one is there.
        QString FoundFolder;
        // The folder the server puts the user in at login (PWD then).
        QString Home;
    };
    const TListingState &LastListing() const { return *FState; }

    // The login question: user preset, password empty; false when refused.
    std::function<bool(const QString &connection, QString &user, QString &password)> AskLogin;
    // Tells the user why a listing or a change failed, or that a change was
    // not needed; a change that does nothing beeps.
    std::function<void(const QString &text)> OnError;
    std::function<void(const QString &text)> OnInformation;
    std::function<void()> Beep;
    // Yes to reconnect after a loss.
    std::function<bool()> AskReconnect;
    // Yes to close the connection when going up from the root.
    std::function<bool()> AskClose;
    // Asks where a download goes and which files it takes (preset: the
    // target folder); exactly one of accepted and cancelled runs, later.
    // None: a download starts at once.
    using TAskDownload = std::function<void(const TExtractChoice &preset,
                                            std::function<void(const TExtractChoice &)> accepted,
                                            std::function<void()> cancelled)>;
    TAskDownload AskDownload;
    // Asks before a file is downloaded to be opened, and opens it.
    TArchivePaneUser User;

private:
    TLocationAnswer AskThenDownload(const TZMOperationRequest &request, const TFileOpCallbacks &callbacks);
    // The worker's request of a request of the service; false when it cannot be done here.
    bool WorkOf(const TZMOperationRequest &request, TFTPOperationRequest &work) const;
    // A request on entries of the server.
    static TZMOperationRequest OnEntries(TOperationKind kind, const QList<TFTPRemoteItem> &entries,
                                         const QStringList &paths);
    static TFTPRemoteItem RemoteItemOf(PFSItem item);
    // The pane's selection, or its focused item (the operations' default sources).
    QList<PFSItem> Selection() const;
    // An operation changed the server: the listing again, then the focus.
    void ServerChanged(const QString &focus, bool select = false);
    // After a listing failed: reconnect, go back or leave.
    void Recover(const QString &wanted, bool late);
    // Lists a folder once the call under way has returned, the pane following.
    void ShowSoon(const QString &wanted);
    void Quit();
    // The location's text of a server path: the connection's name, then the
    // path with "%" written "%25", so that reading it back (which decodes
    // the percent-encoded triplets a typed location may hold) gives the path.
    QString LocationOf(const QString &serverPath) const;

    TFTPSettings FSettings;
    QString FName;
    QString FFolder = QStringLiteral("/");
    QString FShownFolder = QStringLiteral("/");
    QString FWanted; // the folder a listing is for
    QString FHome;   // the login folder, once a listing logged in
    // The forms of a typed server path without the blanks around it, tried
    // by the next listing when the path as typed names no folder.
    QStringList FTrimmedForms;
    std::unique_ptr<TFTPLogSink> FLogSink;
    QStringList *FLogLines = nullptr;
    // The pane that keeps the log (its callbacks' object): a logout that
    // ends after this location is gone still writes there while it lives.
    QPointer<QObject> FLogOwner;
    std::shared_ptr<TFTPConnection> FConnection;
    std::shared_ptr<TListingState> FState;
    // The folder entry a drop lands on while it is made into a job; empty: the folder shown.
    QString FDropFolder;
    bool FReconnectAllowed = false;
    // What follows the listing that shows a change made on the server: the
    // item to focus and the pane's update (counts, selection, commands).
    std::function<void()> FAfterChangeListed;
    // Lives as long as this object: a dialog closing later finds it gone.
    std::shared_ptr<char> FLife = std::make_shared<char>();
};

struct TFrmLVModelMakers;
// Adds the FTP connections' locations and the TLS check to a pane's makers;
// the locations talk to the user through user.
void AddFTPModelMakers(TFrmLVModelMakers &makers, const TArchivePaneUser &user = {});
