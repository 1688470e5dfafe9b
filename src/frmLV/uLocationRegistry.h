#pragma once
// The kinds of location a pane can show, each registered once at start-up
// with what it claims - a scheme ("ftp://"), a path prefix, item-ID lists
// (a file it opens) - and how its location, or its model, is made. The pane
// controller asks the registry which kind shows a location; the shell
// namespace shows what no kind claims.
#include "frmLV/uLocationSource.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TCommonFrmLVModel;
class TFrmLVControler;
class TNonFSLocation;
class TLocationRegistry;
struct TFrmLVModelMakers;

struct TLocationKind
{
    QString Name;
    // Texts that start with one of these (letter case ignored) are this kind's.
    QStringList Schemes;
    // Absolute paths below this folder are this kind's.
    QString PathPrefix;
    // Whether this kind shows an item (a file of the file system it opens);
    // force: the user asked to open it this way. Set for kinds that claim items.
    std::function<bool(const ItemIdList &item, bool force)> ClaimsItem;
    // A file the user asked to open by its content (force) that no kind
    // claims: tells the user why. Set for kinds that read files by content.
    std::function<void(const ItemIdList &item)> Unclaimed;
    // Makes the location of a new model; the shared model owns and shows it.
    std::function<std::unique_ptr<TLocationSource>()> MakeLocation;
    // Its lists put folders first, or sort names in logical order, whatever
    // the pane's settings say (search results gathered from many folders).
    bool AlwaysFoldersFirst = false;
    bool AlwaysLogicalOrder = false;
    // Opens a claimed text or item where the kind keeps models of its own
    // (one per connection, one for every archive): true when it is shown.
    // Kinds without it get one shared model over MakeLocation.
    std::function<bool(const QString &text)> OpenText;
    std::function<bool(const ItemIdList &item, const QString &innerPath, bool goToPath)> OpenItem;
    // A model of this kind asks to be left (its location's OnLeave): the kind
    // shows what the pane goes back to and closes what it keeps. Unset: the
    // model stays for the next visit and the pane shows the file system's
    // folder it showed before.
    std::function<void(TCommonFrmLVModel &model)> Leave;
    // The folder a model of this kind shows is gone at a re-read (its file
    // removed): the kind shows where the pane goes. Unset: the model reads
    // its folder again.
    std::function<void(TCommonFrmLVModel &model)> Gone;
    // Of a kind that keeps several models: the one shown last, while it is kept.
    std::function<TCommonFrmLVModel *()> Current;
    // Its models list without the pane's request engine (icons, thumbnails):
    // the engine's results are not handed to them.
    bool ListsWithoutRequests = false;
};

// Adds kinds to one pane's registry, and the models they keep from the start
// (TLocationKind::OpenText, OpenItem), with the pane's controller as their host.
using TPaneKindsInstaller =
    std::function<void(TLocationRegistry &kinds, TFrmLVControler &pane, const TFrmLVModelMakers &makers)>;

class TLocationRegistry
{
public:
    // Kinds registered later are asked first: a program's own kinds come
    // before the built-in ones they refine.
    void Register(TLocationKind kind);
    // The kind a typed location text belongs to, or none.
    const TLocationKind *ForText(const QString &text) const;
    // The kind that shows an item, or none.
    const TLocationKind *ForItem(const ItemIdList &item, bool force) const;
    // A file forced on the kinds that none claims: the first that reads
    // files by content tells the user why (TLocationKind::Unclaimed).
    void TellUnclaimed(const ItemIdList &item) const;
    const TLocationKind *Find(const QString &name) const;
    int Count() const { return int(FKinds.size()); }
    const TLocationKind &At(int index) const { return FKinds.at(size_t(index)); }

    // Kinds every pane offers, registered at start-up (before the first pane);
    // each pane adds its own on top.
    static TLocationRegistry &StartUp();
    // The installers of the program's modules that have kinds keeping models
    // of their own, added once at start-up (again under a name: replaced).
    // Every pane's controller runs them first, in the order added, so the
    // kinds of StartUp and of the pane are asked before theirs.
    static void AddPaneKinds(const QString &name, TPaneKindsInstaller install);
    static void InstallPaneKinds(TLocationRegistry &kinds, TFrmLVControler &pane, const TFrmLVModelMakers &makers);

private:
    std::vector<TLocationKind> FKinds;
};

// How a pane makes what the kinds of the program's modules show: the archive
// model, and the location of each FTP connection (each shown in a model of
// its own). A missing maker means that kind of location is not offered.
// Search results are a kind the pane registers (RegisterKinds).
struct TFrmLVModelMakers
{
    std::function<std::unique_ptr<TCommonFrmLVModel>()> NewArchiveModel;
    std::function<std::unique_ptr<TNonFSLocation>()> NewFTPLocation;
    // Whether the TLS library that FTPS needs is there.
    std::function<bool()> TlsAvailable;
    // Registers the pane's own location kinds (after the built-in ones and
    // those of TLocationRegistry::StartUp, so it may replace them).
    std::function<void(TLocationRegistry &kinds)> RegisterKinds;
};
