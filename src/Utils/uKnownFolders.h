#pragma once
// TZMKnownFoldersManager lists the known folders (uKnownFolderPlaces.h) for
// menus, with their item-ID lists and display names.
#include "Utils/uKnownFolderPlaces.h"

#include <QList>
#include <QString>
#include <QUuid>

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
