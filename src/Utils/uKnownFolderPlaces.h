#pragma once
// Known folders: the XDG user folders, the base folders of configuration,
// data and cache, and the virtual roots of the shell namespace, each with an
// identifier of our own, and where each one is.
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

struct TKnownFolderDef
{
    QUuid Id;
    const char *CanonicalName;
    quint8 Category;
    const char *NameKey; // language key of its name when it does not exist
};
// Every known folder, in the order the lists offer them.
const QList<TKnownFolderDef> &KnownFolderDefinitions();
