#pragma once
// The shell namespace: folders that list their children as item-ID lists with
// find data, bind to sub-folders, parse names and answer names and attributes.
// Desktop > Home, Computer (one volume per visible mount), Network (network
// file-system mounts), Trash; file-system folders below volumes, Home and
// trashed folders. Flag values are the ones the stored settings and the rest
// of the program use.
#include "platform/FindData.h"
#include "platform/ItemIdList.h"

#include <QString>
#include <QUuid>
#include <QtCore/qnamespace.h>

#include <memory>
#include <vector>

// Display-name flags.
enum : quint32 {
    SHGDN_NORMAL = 0x0,
    SHGDN_INFOLDER = 0x1,
    SHGDN_FOREDITING = 0x1000,
    SHGDN_FORADDRESSBAR = 0x4000,
    SHGDN_FORPARSING = 0x8000,
};

// Attribute flags.
enum : quint32 {
    SFGAO_CANCOPY = 0x1,
    SFGAO_CANMOVE = 0x2,
    SFGAO_CANLINK = 0x4,
    SFGAO_STORAGE = 0x8,
    SFGAO_CANRENAME = 0x10,
    SFGAO_CANDELETE = 0x20,
    SFGAO_HASPROPSHEET = 0x40,
    SFGAO_DROPTARGET = 0x100,
    SFGAO_ENCRYPTED = 0x2000,
    SFGAO_ISSLOW = 0x4000,
    SFGAO_GHOSTED = 0x8000,
    SFGAO_LINK = 0x10000,
    SFGAO_SHARE = 0x20000,
    SFGAO_READONLY = 0x40000,
    SFGAO_HIDDEN = 0x80000,
    SFGAO_NONENUMERATED = 0x100000,
    SFGAO_NEWCONTENT = 0x200000,
    SFGAO_STREAM = 0x400000,
    SFGAO_STORAGEANCESTOR = 0x800000,
    SFGAO_VALIDATE = 0x1000000,
    SFGAO_REMOVABLE = 0x2000000,
    SFGAO_COMPRESSED = 0x4000000,
    SFGAO_BROWSABLE = 0x8000000,
    SFGAO_FILESYSANCESTOR = 0x10000000,
    SFGAO_FOLDER = 0x20000000,
    SFGAO_FILESYSTEM = 0x40000000,
    SFGAO_HASSUBFOLDER = 0x80000000,
};

// Enumeration flags.
enum : quint32 {
    SHCONTF_FOLDERS = 0x20,
    SHCONTF_NONFOLDERS = 0x40,
    SHCONTF_INCLUDEHIDDEN = 0x80,
};

// Drop effects.
enum : quint32 {
    DROPEFFECT_NONE = 0,
    DROPEFFECT_COPY = 1,
    DROPEFFECT_MOVE = 2,
    DROPEFFECT_LINK = 4,
};

// Parsing names of the virtual folders are "::{GUID}" with these identifiers.
namespace ShellGuids {
extern const QUuid Desktop;
extern const QUuid Computer;
extern const QUuid Home;
extern const QUuid Trash;
extern const QUuid Network;
} // namespace ShellGuids
QString VirtualParsingName(const QUuid &guid); // "::{...}"

struct TShellChild
{
    ItemIdList Id; // relative, one item
    FindData Data;
};

class ShellFolder;
using ShellFolderPtr = std::shared_ptr<ShellFolder>;

class ShellFolder
{
public:
    explicit ShellFolder(ItemIdList absolute) : FAbsolute(std::move(absolute)) {}
    virtual ~ShellFolder() = default;
    ShellFolder(const ShellFolder &) = delete;
    ShellFolder &operator=(const ShellFolder &) = delete;

    const ItemIdList &AbsoluteList() const { return FAbsolute; }
    // The file-system folder behind this one, with a trailing "/"; empty when virtual.
    virtual QString FileSystemPath() const { return {}; }

    // Children with their find data, filtered by SHCONTF flags; false when the
    // folder cannot be read (errno-style code in *error).
    virtual bool EnumObjects(quint32 flags, std::vector<TShellChild> &children, int *error = nullptr) = 0;
    // The folder of a relative list (one or more items); null when it names no folder.
    ShellFolderPtr BindToObject(const ItemIdList &relative);
    // A relative list for a name this folder understands; none on failure.
    virtual ItemIdList ParseDisplayName(const QString &name) = 0;
    // Name of a one-item child; with SHGDN_FORPARSING its path or "::{GUID}"
    // (only the name in the folder with SHGDN_INFOLDER too); empty on failure.
    virtual QString GetDisplayNameOf(const ItemIdList &child, quint32 flags) = 0;
    // The SFGAO bits of a child that are asked for; 0 when it cannot be read.
    virtual quint32 GetAttributesOf(const ItemIdList &child, quint32 requested) = 0;
    virtual bool GetFindDataOf(const ItemIdList &child, FindData &data) = 0;
    // Order of two children: folders first, then by name.
    virtual int CompareIDs(const ItemIdList &a, const ItemIdList &b);
    // Renames a child; the new child list, or none (errno-style code in *error).
    virtual ItemIdList SetNameOf(const ItemIdList &child, const QString &newName, int *error = nullptr);
    // Theme icon name of a child.
    virtual QString IconKey(const ItemIdList &child) = 0;
    // The effect a drop of items onto a child folder would have, by the keys
    // held; draggedFrom is the absolute list of the first dragged item (may be none).
    virtual quint32 DropEffect(const ItemIdList &child, Qt::KeyboardModifiers keys, const ItemIdList &draggedFrom);

protected:
    // The folder of a single child item; null when it is not a folder of this one.
    virtual ShellFolderPtr BindChild(const ItemIdList &child) = 0;
    // Binds several entry items at once where the folder can (file-system folders).
    virtual ShellFolderPtr BindPath(const ItemIdList &relative);

private:
    ItemIdList FAbsolute;
};

// The root of the namespace.
ShellFolderPtr DesktopShellFolder();
// The folder of an absolute list; null when the list names no folder.
ShellFolderPtr BindToAbsolute(const ItemIdList &absolute);
// A file-system folder seen through a given absolute list (used by the models
// that show file-system paths under a virtual parent).
ShellFolderPtr FileSystemShellFolder(const ItemIdList &absolute, const QString &path);

// The canonical absolute list of a POSIX path (trash contents map to the Trash
// folder); none for a relative path or one that does not exist when mustExist.
ItemIdList AbsoluteListOfPath(const QString &path, bool mustExist = true);
// The POSIX path an absolute list stands for; empty for virtual folders.
QString PathOfAbsoluteList(const ItemIdList &absolute);
// Whether a raw name is a single safe path component.
bool IsSafeEntryName(const QByteArray &rawName);
