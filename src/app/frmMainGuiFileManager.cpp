// The main window as the desktop's file manager: the requests of
// org.freedesktop.FileManager1 (a browser's "Show in folder", another
// program's "Open containing folder").
#include "app/frmMainGui.h"

#include "Utils/uPIDL.h"
#include "Utils/uSettings.h"
#include "app/uToolLaunchers.h"
#include "frmLV/frmItemProperties.h"
#include "frmLV/uFileClipboard.h"
#include "platform/uPathBytes.h"
#include "platform/uFileManagerBus.h"
#include "platform/uPaths.h"


#include <algorithm>

namespace {

// The items of a request by their folder, the folders in the order given.
QList<QPair<QString, QStringList>> ItemsByFolder(const QStringList &paths)
{
    QList<QPair<QString, QStringList>> folders;
    for (const QString &path : paths) {
        const QString clean = ExcludeTrailingSlash(path); // "dir/" names "dir" in its parent
        const QString folder = ParentFolderOf(clean);
        const QString name = clean.section(u'/', -1);
        auto known = std::find_if(folders.begin(), folders.end(), [&](const auto &entry) { return entry.first == folder; });
        if (known == folders.end())
            folders.append({folder, {name}});
        else
            known->second << name;
    }
    return folders;
}

// The items a new window is to show selected: their "file:" URLs, one a
// line, in the environment of its start (a path's bytes travel encoded).
constexpr char ShowItemsVariable[] = "ZM_SHOW_ITEMS";

} // namespace

bool TfrmMainGui::ShowItemsOfStart()
{
    const QByteArray urls = qgetenv(ShowItemsVariable);
    qunsetenv(ShowItemsVariable); // not for the programs this window starts
    TFileManagerRequest request;
    request.What = TFileManagerShow::Items;
    for (const QByteArray &url : urls.split('\n'))
        if (const QByteArray path = PathOfFileUrl(url); !path.isEmpty())
            request.Paths << ZMPathFromBytes(path);
    if (request.Paths.isEmpty())
        return false;
    ShowFileManagerRequest(request, true);
    return true;
}

void TfrmMainGui::ShowFileManagerRequest(const TFileManagerRequest &request, bool inThisWindow)
{
    if (request.What == TFileManagerShow::ItemProperties) {
        QList<ItemIdList> items;
        for (const QString &path : request.Paths)
            items << PathToPIDL(path);
        ShowItemProperties(this, items);
        RestoreMainWindow(request.StartupId);
        return;
    }
    // Without "one instance" every start opens a window of its own, and so
    // does each folder asked for here; the item a path names is focused there.
    const auto folders = ItemsByFolder(request.Paths);
    if (!ZMSettings::RunOnce && !inThisWindow) {
        if (request.What == TFileManagerShow::Folders) {
            for (const QString &path : request.Paths)
                LaunchTool(OwnRolePlan(QStringLiteral("-New"), {QStringLiteral("-ZMLeft"), path}));
        } else {
            // "-ZMLeft" takes a folder (a file there opens as an archive): the
            // window starts on the folder and is told its items to select.
            for (const auto &[folder, names] : folders) {
                QByteArray urls;
                for (const QString &name : names)
                    urls += FileUrlOfPath(ZMPathToBytes(IncludeTrailingSlash(folder) + name)) + '\n';
                qputenv(ShowItemsVariable, urls);
                LaunchTool(OwnRolePlan(QStringLiteral("-New"), {QStringLiteral("-ZMLeft"), folder}));
                qunsetenv(ShowItemsVariable);
            }
        }
        return;
    }
    // The focused pane shows the first folder, the other pane a second one.
    TFrame2 *pane = FFocused ? FFocused.data() : FFrame21;
    const QList<TFrame2 *> panes{pane, pane == FFrame21 ? FFrame22 : FFrame21};
    if (request.What == TFileManagerShow::Folders) {
        for (int i = 0; i < request.Paths.size() && i < panes.size(); ++i)
            panes[i]->ChangePath(request.Paths[i]);
    } else {
        for (int i = 0; i < folders.size() && i < panes.size(); ++i)
            panes[i]->ShowItemsSelected(folders[i].first, folders[i].second);
    }
    RestoreMainWindow(request.StartupId);
    pane->setFocus();
}
