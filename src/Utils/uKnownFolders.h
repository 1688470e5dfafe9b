#pragma once
// Known folders: the XDG user folders, the base folders of configuration,
// data and cache, and the virtual roots of the shell namespace, each with an
// identifier of our own. TZMKnownFoldersManager lists them for menus.
#include "platform/ItemIdList.h"
#include "platform/ShellFolder.h"

#include <QList>
#include <QString>
#include <QUuid>

namespace KnownFolderIds {
extern const QUuid Desktop;        // the desktop's folder (XDG DESKTOP)
extern const QUuid Documents;
extern const QUuid Downloads;
extern const QUuid Music;
extern const QUuid Pictures;
extern const QUuid Videos;
extern const QUuid Templates;
extern const QUuid Public;
extern const QUuid Profile;        // the home folder
extern const QUuid RoamingAppData; // $XDG_CONFIG_HOME
extern const QUuid LocalAppData;   // $XDG_DATA_HOME
extern const QUuid InternetCache;  // $XDG_CACHE_HOME
extern const QUuid Fonts;          // the user's fonts folder
// The virtual roots go by the identifiers of their parsing names.
inline const QUuid &ComputerFolder = ShellGuids::Computer;
inline const QUuid &NetworkFolder = ShellGuids::Network;
inline const QUuid &RecycleBinFolder = ShellGuids::Trash;
inline const QUuid &HomeRoot = ShellGuids::Home;
} // namespace KnownFolderIds

enum : quint8 { KF_CATEGORY_VIRTUAL = 1, KF_CATEGORY_FIXED = 2, KF_CATEGORY_COMMON = 3, KF_CATEGORY_PERUSER = 4 };

// Where a known folder is: its path (folder paths with a trailing "/", empty
// for virtual ones) or its virtual root list.
struct TKnownFolderPlace
{
    QString Path;
    ItemIdList VirtualList; // none for file-system folders
};
// false for an identifier that names no known folder.
bool LookupKnownFolder(const QUuid &id, TKnownFolderPlace &place);

struct TZMKnownFolder
{
    QUuid GUID;
    ItemIdList PIDL; // none when the folder does not exist
    QString Path;    // file-system path, else "shell:" + canonical name
    QString DisplayName;
    quint8 Category = 0;
};

class TZMKnownFoldersManager
{
public:
    static TZMKnownFoldersManager &Instance();
    // Copies of all records, in definition order or sorted by display name (case ignored).
    QList<TZMKnownFolder> GetAllKnownFolders(bool SortByDisplayName) const;
    QList<TZMKnownFolder> GetAllKnownFoldersByCategory(quint8 category, bool SortByDisplayName) const;
    // Builds the list from the current environment (the instance does it once).
    static QList<TZMKnownFolder> BuildKnownFolders();

private:
    TZMKnownFoldersManager();
    QList<TZMKnownFolder> FKnownFolders;
};
