#pragma once
// The user's favourite folders: shell items (folders of the disk or virtual
// folders) with an alias and a comment, kept in the [Favorites] section of
// "ZMFavorites.ini". UI thread only; a collision of aliases is a question to
// the user, remembered under "Fav_CreateCollision" when asked to.
#include "platform/ItemIdList.h"

#include <QList>
#include <QString>

struct TFavItem
{
    ItemIdList FullPIDL;
    QString Alias;
    QString Comment;
    QString Path;        // parsing name: a path, or "::{GUID}" of a virtual folder
    QString DisplayName; // normal display name
    bool IsFileSystem = false;
};

class TZMFavList
{
public:
    enum TSortOrder { soAscending, soDescending };

    int Count() const { return int(FItems.size()); }
    const TFavItem &Item(int index) const { return FItems.at(index); }

    // Adds at the end. An empty alias (after trimming blanks and control
    // characters) becomes the item's display name; an alias that exists
    // (without regard to case) asks whether to replace that favourite. True
    // when the favourite was added.
    bool AddFav(const ItemIdList &fullPidl, const QString &comment, const QString &alias);
    // Raises std::out_of_range for an index out of range.
    void DeleteFavItem(int index);
    // Deletes the first favourite of the path / of the item; nothing when none.
    void DeleteFavItemByPath(const QString &path);
    void DeleteFavItem(const ItemIdList &fullPidl);
    void Clear() { FItems.clear(); }
    // Removes, from the last to the first, every favourite whose item cannot
    // be reached; the number removed.
    int DeleteUnreachable();

    // Raise std::out_of_range for an index out of range.
    QString GetAlias(int index) const { return FItems.at(index).Alias; }
    QString GetComment(int index) const { return FItems.at(index).Comment; }
    QString GetDisplayName(int index) const { return FItems.at(index).DisplayName; }
    // Empty / none for an index out of range.
    QString GetPath(int index) const;
    ItemIdList GetPIDL(int index) const;
    // "alias - comment (location)": the path for disk items, the display name otherwise.
    QString GetHint(int index) const;
    // An empty alias is ignored (no uniqueness test here); an empty comment is stored.
    void SetAlias(int index, const QString &alias);
    void SetComment(int index, const QString &comment) { FItems[index].Comment = comment; }
    // The index of another favourite with this alias (case-insensitive), -1 when none.
    int IndexOfAlias(const QString &alias, int except = -1) const;

    TSortOrder SortOrder() const { return FSortOrder; }
    void SetSortOrder(TSortOrder order) { FSortOrder = order; }
    // By alias, locale-aware and case-insensitive, in the sort order.
    void SortList();

    bool Visible = true;

    // Reads the section; a file that does not exist gives the default set
    // (the Desktop, then the user's Documents, Pictures, Music and Videos
    // folders). An entry whose item-ID text is bad is skipped.
    void LoadFromIni(const QString &iniPath, const QString &section);
    // Writes the section atomically; false with the system's reason in *error.
    bool SaveToIni(const QString &iniPath, const QString &section, QString *error = nullptr) const;

private:
    void AddDefaults();

    QList<TFavItem> FItems;
    TSortOrder FSortOrder = soAscending;
};

// Where favourites and the application bar are kept.
QString FavoritesIniPath();

// Tells a failed save of "ZMFavorites.ini" with the system's reason, once
// until a save succeeds again (lastTold remembers what was told).
void TellSaveResult(bool saved, const QString &error, QString &lastTold);

class TZMIniFile;
// An item-ID text stored in pieces of at most 1024 characters, keyed
// "PIDL<index>-<n>" with n from 1; read up to the first empty piece.
QString ReadPIDLPieces(const TZMIniFile &ini, const QString &section, int index);
void WritePIDLPieces(TZMIniFile &ini, const QString &section, int index, const QString &text);
