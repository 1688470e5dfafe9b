#pragma once
// What the pane controller needs of the models that show archives and FTP
// servers (the models over the non-Windows file-system handlers), and the
// connection details an ftp:// or ftps:// location gives.
#include "frmLV/uLocationSource.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TZMColumnHeader;

struct TFTPSettings
{
    QString TargetHost;
    QString TargetPort = QStringLiteral("21");
    QString UserName;
    QString Password; // kept in memory for the connection only
    QString InitDir;  // the start folder with its leading "/" ("/": the root); empty: none named, the login folder
    int Timeout = 15000;
    bool PassiveMode = true;
    bool AutoTLS = false; // ftps://
    bool FullSSL = false;
};

// The connection an ftp:// or ftps:// location names: the user part ends at
// the last "@" of the authority, user and password are percent-decoded, a
// port goes into TargetPort (21 by default), the folder is percent-decoded
// as bytes (a name that is no UTF-8 stays its bytes). None for other texts or
// a location without a host.
std::optional<TFTPSettings> ParseFTPLocation(const QString &text);
// The location text without the password it may carry, for history, tabs and
// settings.
QString LocationWithoutPassword(const QString &text);
// Whether the location text names a place on the open connection called name
// ("ftp://user@host[:port]"): the same scheme, user, host and port, the port
// 21 where none is given. "ftp://user@host2" and "ftp://user@host:2121" are
// other servers. Case is ignored (connections are kept under their lower-case
// names).
bool IsOnFTPConnection(const QString &text, const QString &name);

// A location that performs its own operations (an archive, a server): it
// hands each request to the operation service naming itself, and the service
// has it make the job. It keeps why the last one did not start.
class TPerformingLocation : public TZMOperationPerformer
{
protected:
    TLocationAnswer StartPerformed(TZMOperationRequest request, const TFileOpCallbacks &callbacks);
    // Refuses the request being performed with reason (false).
    bool RefusePerforming(const QString &reason);

private:
    QString FRefusal;
};

// The location of a pane that shows a server: what the pane's controller asks
// of it beyond the location contract.
class TNonFSLocation : public TLocationSource, public TPerformingLocation
{
public:
    // The connection's location (never with a password).
    virtual QString SourceName() const = 0;
    // Connects and shows the start folder; false when that failed.
    virtual bool Connect(const TFTPSettings &settings, QStringList *log) = 0;
    // Whether the connection ever opened: a server that refused the login or
    // could not be reached, also after Connect returned, never did.
    virtual bool ConnectionOpened() const { return true; }
    // Whether this location shows the file (an archive format it reads); when
    // it does, it keeps the handler for the next opening. force: the user
    // asked to open the file as an archive. Servers take none.
    virtual bool DoYouHandleThisNonFSAndKeepHandler(const ItemIdList &, bool) { return false; }
    // A file the user asked to open as an archive that no handler reads:
    // tells the user so. Servers take no files and tell nothing.
    virtual void TellUnknownFormat() {}

    // The pane's column model, which a location with columns of its own
    // fills, and the notice that the set of columns changed (set by the pane).
    TZMColumnHeader *ColumnHeaders = nullptr;
    std::function<void()> OnColumnsChanged;

    // Set by the pane's controller: lines were added to its log.
    std::function<void()> OnLogChanged;
};

class TCommonFrmLVModel;
// The archive's or server's location a pane model shows, if it shows one.
TNonFSLocation *NonFSLocationOf(const TCommonFrmLVModel *model);
// The archive's path or the connection's location it shows (never with a
// password); empty for other models.
QString NonFSSourceName(const TCommonFrmLVModel *model);
// The pane model of an archive or a server: the shared pane model over the
// location, which it owns.
std::unique_ptr<TCommonFrmLVModel> NonFSModel(std::unique_ptr<TNonFSLocation> location);
