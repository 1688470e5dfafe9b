// The folders of the shell namespace.
#include "platform/ShellFolder.h"

#include "lang/uLang.h"
#include "platform/uMounts.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "platform/uTrash.h"
#include "platform/uVolumeSpace.h"
#include "platform/uXdgDirs.h"
#include "platform/uPaths.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ShellGuids {
// GetDisplayNameOf of the Desktop folder writes these identifiers into parsing names and
// ParseDisplayName compares against them, so changing one makes names written earlier unreadable.
const QUuid Desktop = QUuid::fromString(QLatin1String("{109DCB4B-A40B-42A5-9DD8-4A5C3E6C0E43}"));
const QUuid Computer = QUuid::fromString(QLatin1String("{4B858955-E609-4EC4-A5FB-08B28071F298}"));
const QUuid Home = QUuid::fromString(QLatin1String("{4297BB97-841E-4CF2-BB4C-F6975E3FF9EF}"));
const QUuid Trash = QUuid::fromString(QLatin1String("{53F0F25E-CD77-415C-A879-470DD40B180F}"));
const QUuid Network = QUuid::fromString(QLatin1String("{BE0082DE-9C09-4FCD-B76B-34D5619FA9B9}"));
} // namespace ShellGuids

QString VirtualParsingName(const QUuid &guid)
{
    // QUuid writes lower-case digits and reads either case, so the upper-case form still parses
    // back to the same identifier.
    return QStringLiteral("::") + guid.toString(QUuid::WithBraces).toUpper();
}

namespace {

QString Decode(const QByteArray &raw) { return ZMPathFromBytes(raw); }

// Accepts a path only if cleaning leaves it as it was, a trailing slash aside: "/mnt/usb" and
// "/mnt/usb/" pass, while "/mnt/../etc/" cleans to "/etc" and fails. It guards paths taken out of
// item bytes, which can hold any text.
bool IsCleanAbsolute(const QString &path)
{
    return path.startsWith('/') && IncludeTrailingSlash(QDir::cleanPath(path)) == IncludeTrailingSlash(path);
}

// Uses lstat, which looks at a link itself, so a link whose target is gone still counts as
// existing.
bool PathExists(const QString &path)
{
    struct stat st{};
    return lstat(ZMPathToBytes(path).constData(), &st) == 0;
}

// Follows links, so the device is that of a link's target. The value dev_t(-1) means failure and
// must be tested before two results are compared.
dev_t DeviceOf(const QString &path)
{
    struct stat st{};
    return stat(ZMPathToBytes(path).constData(), &st) == 0 ? st.st_dev : dev_t(-1);
}

bool HasSubFolder(const QString &folder)
{
    bool found = false;
    ReadFolderEntries(folder, false, [&](const QByteArray &, const FindData &d) {
        // Returning false ends the reading, so the scan stops at the first folder and later
        // entries cannot overwrite found.
        found = d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        return !found;
    });
    return found;
}

QString FileIconKey(const QString &name, quint32 attrs)
{
    if (attrs & FILE_ATTRIBUTE_DIRECTORY)
        return QStringLiteral("folder");
    static const QMimeDatabase db;
    // Matches by the name alone and reads no file content, which keeps icons cheap in large
    // folders.
    const QMimeType type = db.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    return type.iconName();
}

// Attributes of a file-system item from its find data and its folder's writability.
quint32 FileSystemAttributes(const FindData &d, bool folderWritable, quint32 requested, const QString &path)
{
    // The attributes here belong to the item, while folderWritable speaks of the folder that holds
    // it; the two decide different bits below.
    const bool isDir = d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    const bool readOnly = d.dwFileAttributes & FILE_ATTRIBUTE_READONLY;
    quint32 a = SFGAO_CANCOPY | SFGAO_CANLINK | SFGAO_FILESYSTEM | SFGAO_HASPROPSHEET;
    // Moving, deleting and renaming change the entry in the holding folder, so that folder's write
    // permission counts and not the item's own.
    if (folderWritable)
        a |= SFGAO_CANMOVE | SFGAO_CANDELETE | SFGAO_CANRENAME;
    if (isDir) {
        a |= SFGAO_FOLDER | SFGAO_FILESYSANCESTOR | SFGAO_STORAGEANCESTOR;
        // A drop writes into the folder itself, so here its own read-only mark decides.
        if (!readOnly)
            a |= SFGAO_DROPTARGET;
        // Finding a sub-folder means reading the directory, so it is done only when the caller
        // asks for this bit.
        if ((requested & SFGAO_HASSUBFOLDER) && HasSubFolder(path + '/'))
            a |= SFGAO_HASSUBFOLDER;
    } else {
        a |= SFGAO_STREAM;
    }
    if (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        a |= SFGAO_LINK;
    if (d.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)
        a |= SFGAO_HIDDEN | SFGAO_GHOSTED;
    if (readOnly)
        a |= SFGAO_READONLY;
    if (d.dwFileAttributes & FILE_ATTRIBUTE_COMPRESSED)
        a |= SFGAO_COMPRESSED;
    // Bits are collected freely above and cut down to the requested ones only here.
    return a & requested;
}

bool FolderWritable(const QString &folder)
{
    // Asks the system for the current user's real permission; a folder on a read-only mount also
    // fails, and so does an empty path.
    return access(ZMPathToBytes(folder).constData(), W_OK) == 0;
}

bool PassesFilter(const FindData &d, quint32 flags)
{
    const bool isDir = d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    // The hidden test comes first and holds for folders and files alike.
    if ((d.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) && !(flags & SHCONTF_INCLUDEHIDDEN))
        return false;
    return isDir ? (flags & SHCONTF_FOLDERS) : (flags & SHCONTF_NONFOLDERS);
}

// Most folder methods take exactly one item; this turns away longer lists, the empty list, none,
// and items of another kind.
bool IsSingle(const ItemIdList &child, TItemKind kind) { return child.Count() == 1 && child.Kind(0) == kind; }

// ---------------------------------------------------------------------------
class TFileSystemFolder : public ShellFolder
{
public:
    // A real directory seen at some place in the namespace. FPath gets a trailing slash here and
    // keeps it, so other methods form a child's path by plain joining. The absolute list and the
    // path are separate values: the same directory can be shown below a volume, Home or a trashed
    // folder.
    TFileSystemFolder(ItemIdList absolute, QString path) : ShellFolder(std::move(absolute)), FPath(IncludeTrailingSlash(path)) {}

    QString FileSystemPath() const override { return FPath; }

    bool EnumObjects(quint32 flags, std::vector<TShellChild> &children, int *error) override
    {
        // The mount is looked up once for the whole folder, and its read-only state is handed to
        // the reader for the entries.
        const auto mount = MountOfPath(CurrentMounts(), FPath);
        const bool readOnly = mount && mount->ReadOnly;
        return ReadFolderEntries(
            FPath, readOnly,
            [&](const QByteArray &raw, const FindData &d) {
                // The item keeps the raw bytes of the name, not a decoded string, so it can
                // address the file again exactly. Entries that are filtered out do not stop the
                // reading.
                if (PassesFilter(d, flags))
                    children.push_back({ItemIdList::EntryItem(raw), d});
                return true;
            },
            error);
    }

    ItemIdList ParseDisplayName(const QString &name) override
    {
        QString relative = name;
        if (relative.startsWith('/')) {
            // FPath ends with a slash, so a folder "/home/a/" does not claim the path
            // "/home/ab/x".
            if (!relative.startsWith(FPath))
                return {};
            relative = relative.mid(FPath.size());
        }
        // Cleaning resolves inner dots first: "x/../b" becomes "b". A ".." that is left can then
        // only stand at the front, where the next test finds it.
        const QString clean = QDir::cleanPath(relative);
        // Refuses the folder itself and whatever lies outside it, since a relative list can only
        // lead downward.
        if (clean.isEmpty() || clean == "." || clean.startsWith("../") || clean == ".." || clean.startsWith('/'))
            return {};
        if (!PathExists(FPath + clean))
            return {};
        // The empty list serves as the start of a relative list; "docs/a.txt" ends up as two Entry
        // items.
        ItemIdList result = ItemIdList::Desktop();
        for (const QString &part : clean.split('/'))
            result = result.Appended(ItemIdList::EntryItem(ZMPathToBytes(part)));
        return result;
    }

    QString GetDisplayNameOf(const ItemIdList &child, quint32 flags) override
    {
        // An empty name is how ChildName says that the item is not a valid child of this folder.
        const QString name = ChildName(child);
        if (name.isEmpty())
            return {};
        // The full path is given only for SHGDN_FORPARSING without SHGDN_INFOLDER; other
        // combinations get the bare name.
        if ((flags & SHGDN_FORPARSING) && !(flags & SHGDN_INFOLDER))
            return FPath + name;
        return name;
    }

    quint32 GetAttributesOf(const ItemIdList &child, quint32 requested) override
    {
        FindData d;
        if (!GetFindDataOf(child, d))
            return 0;
        return FileSystemAttributes(d, FolderWritable(FPath), requested, FPath + ChildName(child));
    }

    bool GetFindDataOf(const ItemIdList &child, FindData &data) override
    {
        const QString name = ChildName(child);
        // The file is looked up by its raw bytes, while the decoded name only serves to check the
        // item.
        if (name.isEmpty() || !GetFindDataOfBytes(ChildPathBytes(child), data))
            return false;
        const auto mount = MountOfPath(CurrentMounts(), FPath);
        // A read-only mount makes each child read-only whatever its own mode says.
        // FILE_ATTRIBUTE_NORMAL means that no other attribute is set, so it has to go when another
        // one is added.
        if (mount && mount->ReadOnly)
            data.dwFileAttributes = (data.dwFileAttributes & ~quint32(FILE_ATTRIBUTE_NORMAL)) | FILE_ATTRIBUTE_READONLY;
        return true;
    }

    ItemIdList SetNameOf(const ItemIdList &child, const QString &newName, int *error) override
    {
        const QString name = ChildName(child);
        const QByteArray raw = ZMPathToBytes(newName);
        // The new name must be a single component; a "/" in it would turn the rename into a move
        // to another folder.
        if (name.isEmpty() || !IsSafeEntryName(raw)) {
            if (error)
                *error = EINVAL;
            return {};
        }
        const QByteArray from = ChildPathBytes(child);
        const QByteArray to = ZMPathToBytes(FPath) + raw;
        // RENAME_NOREPLACE makes the kernel refuse an existing target in the same step as the
        // rename, so no other program can create the target in between. An unchanged name skips
        // the call, because the file would collide with itself and fail with EEXIST.
        if (from != to && renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
            if (error)
                *error = errno;
            return {};
        }
        // The caller gets a new child item; item lists it still holds with the former name are not
        // changed.
        return ItemIdList::EntryItem(raw);
    }

    QString IconKey(const ItemIdList &child) override
    {
        FindData d;
        return GetFindDataOf(child, d) ? FileIconKey(d.cFileName, d.dwFileAttributes) : QStringLiteral("unknown");
    }

protected:
    virtual QString ChildName(const ItemIdList &child) const
    {
        const QByteArray raw = child.EntryName(0);
        // EntryName also answers for TrashEntry items, so the kind is tested separately.
        return IsSingle(child, TItemKind::Entry) && IsSafeEntryName(raw) ? Decode(raw) : QString();
    }

    // The child's path with its name exactly as the item-ID list keeps it.
    QByteArray ChildPathBytes(const ItemIdList &child) const { return ZMPathToBytes(FPath) + child.EntryName(0); }

    // A single item is a path of length one, so both ways of binding share the same checks.
    ShellFolderPtr BindChild(const ItemIdList &child) override { return BindPath(child); }

    // Joins the names of all items into one path and makes a single folder object for the last,
    // without objects for the levels between. The disk is not consulted, so a result does not show
    // that the directory exists.
    ShellFolderPtr BindPath(const ItemIdList &relative) override
    {
        QString path = FPath;
        for (int i = 0; i < relative.Count(); ++i) {
            const QByteArray raw = relative.EntryName(i);
            // Each item is checked, since one "..", or a name with a slash, would lead out of this
            // folder.
            if (relative.Kind(i) != TItemKind::Entry || !IsSafeEntryName(raw))
                return nullptr;
            path += Decode(raw) + '/';
        }
        // The new folder's list extends this one's, so a folder reached through Home keeps an
        // address that starts at Home.
        return std::make_shared<TFileSystemFolder>(AbsoluteList().Appended(relative), path);
    }

    QString FPath;
};

// ---------------------------------------------------------------------------
// A list of volumes: Computer (every visible mount) or Network (network mounts).
class TVolumeListFolder : public ShellFolder
{
public:
    // One class serves both roots; FRoot decides whether the list is narrowed to network file
    // systems.
    TVolumeListFolder(TItemRoot root) : ShellFolder(ItemIdList::RootItem(root)), FRoot(root) {}

    bool EnumObjects(quint32 flags, std::vector<TShellChild> &children, int *) override
    {
        // Volumes are folders, so a request for files alone succeeds with nothing added, and no
        // volume is asked for its size.
        if (!(flags & SHCONTF_FOLDERS))
            return true;
        // The mounts are fetched once and kept, because the sizes are matched to them by position
        // below; a second fetch could differ.
        const QList<TMountEntry> mounts = Mounts();
        QStringList points;
        for (const TMountEntry &m : mounts)
            points << m.MountPoint;
        // All volumes are asked at once; a hanging one shows no size.
        const std::vector<ZMVolumeSpace::TSpace> spaces = ZMVolumeSpace::QueryAll(points);
        for (int i = 0; i < mounts.size(); ++i) {
            TShellChild c{ItemIdList::VolumeItem(mounts[i].MountPoint, mounts[i].FsType), {}};
            FillVolumeData(mounts[i], c.Data, spaces[size_t(i)]);
            children.push_back(c);
        }
        return true;
    }

    ItemIdList ParseDisplayName(const QString &name) override
    {
        // AbsoluteListOfPath answers with Computer, then the volume, then the entries. Taking off
        // the first item leaves a list relative to this folder: with a mount at "/mnt/usb/", the
        // path "/mnt/usb/a" gives the volume item and the entry "a". Paths inside a trash folder
        // start with another root and are refused.
        const ItemIdList abs = AbsoluteListOfPath(name);
        if (abs.Count() < 2 || abs.RootOf(0) != TItemRoot::Computer)
            return {};
        if (FRoot == TItemRoot::Network && !IsNetworkFsType(abs.VolumeFsType(1)))
            return {};
        return abs.Mid(1);
    }

    QString GetDisplayNameOf(const ItemIdList &child, quint32 flags) override
    {
        const auto m = MountOf(child);
        if (!m)
            return {};
        // A volume has no shorter parsing name, so SHGDN_INFOLDER makes no difference here.
        if (flags & SHGDN_FORPARSING)
            return m->MountPoint;
        return VolumeLabel(*m);
    }

    quint32 GetAttributesOf(const ItemIdList &child, quint32 requested) override
    {
        const auto m = MountOf(child);
        if (!m)
            return 0;
        // SFGAO_HASSUBFOLDER is claimed without reading the volume, so asking for attributes does
        // not wait for a slow mount. Move, rename and delete are not offered for volumes.
        quint32 a = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR | SFGAO_STORAGEANCESTOR | SFGAO_HASSUBFOLDER
                    | SFGAO_CANLINK | SFGAO_CANCOPY | SFGAO_HASPROPSHEET;
        a |= m->ReadOnly ? SFGAO_READONLY : SFGAO_DROPTARGET;
        if (IsRemovableMountPoint(m->MountPoint))
            a |= SFGAO_REMOVABLE;
        if (IsNetworkFsType(m->FsType))
            a |= SFGAO_ISSLOW;
        return a & requested;
    }

    bool GetFindDataOf(const ItemIdList &child, FindData &data) override
    {
        const auto m = MountOf(child);
        // When the item is not a volume, data is left as the caller passed it.
        if (m)
            FillVolumeData(*m, data, ZMVolumeSpace::Query(m->MountPoint));
        return bool(m);
    }

    QString IconKey(const ItemIdList &child) override
    {
        const auto m = MountOf(child);
        if (!m)
            return QStringLiteral("unknown");
        // Tested before the removable check, so a network mount keeps its remote icon wherever it
        // is mounted.
        if (IsNetworkFsType(m->FsType))
            return QStringLiteral("folder-remote");
        return IsRemovableMountPoint(m->MountPoint) ? QStringLiteral("drive-removable-media")
                                                    : QStringLiteral("drive-harddisk");
    }

protected:
    ShellFolderPtr BindChild(const ItemIdList &child) override
    {
        // Binding works from the item's own bytes and does not search the mounts, so the item of a
        // volume that is gone still binds. For another kind of item the mount point is empty and
        // the checks below refuse it.
        const QString mp = child.VolumeMountPoint(0);
        if (!IsSingle(child, TItemKind::Volume) || !IsCleanAbsolute(mp))
            return nullptr;
        // Network must not open a local volume, even when the item itself is well formed.
        if (FRoot == TItemRoot::Network && !IsNetworkFsType(child.VolumeFsType(0)))
            return nullptr;
        return std::make_shared<TFileSystemFolder>(AbsoluteList().Appended(child), mp);
    }

private:
    QList<TMountEntry> Mounts() const
    {
        // Read anew at each call, so mounts that come and go are seen without any refresh step.
        QList<TMountEntry> mounts = VisibleMounts();
        if (FRoot == TItemRoot::Network)
            mounts.removeIf([](const TMountEntry &m) { return !IsNetworkFsType(m.FsType); });
        return mounts;
    }

    // The mount a volume item names; a stored item whose mount is gone still
    // answers from its own bytes.
    std::optional<TMountEntry> MountOf(const ItemIdList &child) const
    {
        const QString mp = child.VolumeMountPoint(0);
        if (!IsSingle(child, TItemKind::Volume) || !IsCleanAbsolute(mp))
            return std::nullopt;
        // A live mount is preferred because only it knows the current read-only state.
        for (const TMountEntry &m : Mounts())
            if (m.MountPoint == mp)
                return m;
        TMountEntry gone;
        gone.MountPoint = IncludeTrailingSlash(mp);
        gone.FsType = child.VolumeFsType(0);
        return gone;
    }

    static QString VolumeLabel(const TMountEntry &m)
    {
        // The directory name of "/" is empty, so the root needs a label of its own.
        if (m.MountPoint == QLatin1String("/"))
            return ZMText("ZMShellFileSystemRoot");
        return QDir(m.MountPoint).dirName();
    }

    static void FillVolumeData(const TMountEntry &m, FindData &d, const ZMVolumeSpace::TSpace &space)
    {
        d = FindData();
        d.cFileName = VolumeLabel(m);
        d.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY | (m.ReadOnly ? quint32(FILE_ATTRIBUTE_READONLY) : 0U);
        // For a volume the size field carries its total capacity. It stays at its initial value
        // when the volume gave no answer.
        if (space)
            d.nFileSize = quint64(space->Total);
    }

    TItemRoot FRoot;
};

// ---------------------------------------------------------------------------
class TTrashFolder : public ShellFolder
{
public:
    // Shows the contents of all trash folders as one list; each item carries the trash folder it
    // came from, so two items with the same name stay distinct.
    TTrashFolder() : ShellFolder(ItemIdList::RootItem(TItemRoot::Trash)) {}

    bool EnumObjects(quint32 flags, std::vector<TShellChild> &children, int *) override
    {
        for (const TTrashItem &item : ListAllTrash()) {
            TShellChild c{ItemIdList::TrashEntryItem(item.TrashDir, item.Name), {}};
            // Hidden items are listed whatever the caller's flags say, so a trashed ".profile" can
            // still be found. An item whose file cannot be read is left out.
            if (FillData(item, c.Data) && PassesFilter(c.Data, flags | SHCONTF_INCLUDEHIDDEN))
                children.push_back(c);
        }
        return true;
    }

    ItemIdList ParseDisplayName(const QString &name) override
    {
        const ItemIdList abs = AbsoluteListOfPath(name);
        // Only a path inside a trash folder yields the Trash root; the root item is then taken off
        // to make the list relative.
        return abs.Count() >= 2 && abs.RootOf(0) == TItemRoot::Trash ? abs.Mid(1) : ItemIdList();
    }

    QString GetDisplayNameOf(const ItemIdList &child, quint32 flags) override
    {
        TTrashItem item;
        if (!ItemOf(child, item))
            return {};
        // Three names exist for one item: its name in the trash, its full path there, and the name
        // it had before. Display uses the last, which can differ from the name in the trash.
        if (flags & SHGDN_FORPARSING)
            return (flags & SHGDN_INFOLDER) ? Decode(item.Name) : item.FilesPath();
        return QDir(item.OriginalPath).dirName();
    }

    quint32 GetAttributesOf(const ItemIdList &child, quint32 requested) override
    {
        FindData d;
        if (!GetFindDataOf(child, d))
            return 0;
        // The folder is passed as writable, so move and delete are offered without a permission
        // test. The sub-folder bit is removed from the request because no path is given that could
        // be scanned for it.
        const quint32 a = FileSystemAttributes(d, true, requested & ~quint32(SFGAO_HASSUBFOLDER), {});
        // Trashed items cannot be renamed, linked or dropped on, and hidden ones are not drawn as
        // ghosts. SetNameOf is not overridden here, so a rename attempt ends with EPERM in the
        // base class.
        return a & ~quint32(SFGAO_CANRENAME | SFGAO_DROPTARGET | SFGAO_CANLINK | SFGAO_HIDDEN | SFGAO_GHOSTED);
    }

    bool GetFindDataOf(const ItemIdList &child, FindData &data) override
    {
        TTrashItem item;
        return ItemOf(child, item) && FillData(item, data);
    }

    QString IconKey(const ItemIdList &child) override
    {
        FindData d;
        // FillData has put the former name into the find data, so the icon follows the extension
        // the file had before it was trashed.
        return GetFindDataOf(child, d) ? FileIconKey(d.cFileName, d.dwFileAttributes) : QStringLiteral("unknown");
    }

    // Items inside the trash take no drops; dropping on the Trash folder itself is decided by its
    // parent, the Desktop folder.
    quint32 DropEffect(const ItemIdList &, Qt::KeyboardModifiers, const ItemIdList &) override { return DROPEFFECT_NONE; }

protected:
    ShellFolderPtr BindChild(const ItemIdList &child) override
    {
        TTrashItem item;
        if (!ItemOf(child, item))
            return nullptr;
        // From here down the trashed folder behaves as an ordinary directory, while its absolute
        // list still starts at Trash.
        return std::make_shared<TFileSystemFolder>(AbsoluteList().Appended(child), item.FilesPath());
    }

private:
    static bool ItemOf(const ItemIdList &child, TTrashItem &item)
    {
        // Both parts of the item are checked before a path is built from them, so that it cannot
        // lead outside the trash folder's files.
        if (!IsSingle(child, TItemKind::TrashEntry) || !IsSafeEntryName(child.EntryName(0)))
            return false;
        const QString dir = child.TrashDir(0);
        if (!IsCleanAbsolute(dir))
            return false;
        if (ReadTrashInfo(dir, child.EntryName(0), item))
            return true;
        // No info file (or a broken one): still addressable by its place in files/.
        item = TTrashItem{IncludeTrailingSlash(dir), child.EntryName(0), {}, {}};
        // The former location is unknown here. The leading slash makes a path whose last component
        // is the name, which is what FillData and GetDisplayNameOf take from it.
        item.OriginalPath = '/' + Decode(item.Name);
        return PathExists(item.FilesPath());
    }

    static bool FillData(const TTrashItem &item, FindData &d)
    {
        if (!GetFindData(item.FilesPath(), d))
            return false;
        // The data describes the file where it lies now, but shows the name it had before.
        d.cFileName = QDir(item.OriginalPath).dirName();
        return true;
    }
};

// ---------------------------------------------------------------------------
class TDesktopFolder : public ShellFolder
{
public:
    // Its children are the fixed roots, and a list relative to it is also an absolute list. That
    // is why several methods here accept more than one item and pass the question down.
    TDesktopFolder() : ShellFolder(ItemIdList::Desktop()) {}

    bool EnumObjects(quint32 flags, std::vector<TShellChild> &children, int *) override
    {
        if (!(flags & SHCONTF_FOLDERS))
            return true;
        // The order here is the order in which the children are returned. Files in the user's
        // desktop directory are not added.
        for (TItemRoot root : {TItemRoot::Home, TItemRoot::Computer, TItemRoot::Network, TItemRoot::Trash}) {
            TShellChild c{ItemIdList::RootItem(root), {}};
            GetFindDataOf(c.Id, c.Data);
            children.push_back(c);
        }
        return true;
    }

    ItemIdList ParseDisplayName(const QString &name) override
    {
        if (name.startsWith(QLatin1String("::{"))) {
            // Skips the two colons and leaves "{...}" for QUuid. Broken text gives a null
            // identifier, which matches none of the roots, and the name is not tried as a path
            // afterwards.
            const QUuid guid = QUuid::fromString(QStringView(name).mid(2));
            if (guid == ShellGuids::Desktop)
                return ItemIdList::Desktop();
            for (TItemRoot root : {TItemRoot::Home, TItemRoot::Computer, TItemRoot::Network, TItemRoot::Trash})
                if (guid == GuidOf(root))
                    return ItemIdList::RootItem(root);
            return {};
        }
        // The absolute list can be returned as it is, because this folder is where absolute lists
        // start.
        return AbsoluteListOfPath(name);
    }

    QString GetDisplayNameOf(const ItemIdList &child, quint32 flags) override
    {
        // The empty list names the Desktop itself; its parsing name is the user's desktop
        // directory.
        if (child.IsDesktop())
            return (flags & SHGDN_FORPARSING) ? ExcludeTrailingSlash(XdgUserDir("DESKTOP")) : ZMText("ZMShellDesktop");
        if (child.Count() > 1) { // an absolute list: ask its parent folder
            // Binds the list without its last item and asks that folder about the last one. The
            // parent may be of another class, so its own naming rules apply.
            const ShellFolderPtr parent = BindToObject(child.Parent());
            return parent ? parent->GetDisplayNameOf(child.Last(), flags) : QString();
        }
        const TItemRoot root = child.RootOf(0);
        // A root byte outside the known values gives a null identifier, which keeps unknown roots
        // out of the lookups below.
        if (!IsSingle(child, TItemKind::Root) || GuidOf(root).isNull())
            return {};
        if (flags & SHGDN_FORPARSING) {
            // Home has a real path and gives it, unless only the name in the folder is wanted; the
            // other roots have just their identifier.
            if (root == TItemRoot::Home && !(flags & SHGDN_INFOLDER))
                return ExcludeTrailingSlash(HomeFolder());
            return VirtualParsingName(GuidOf(root));
        }
        return ZMText(NameKey(root));
    }

    quint32 GetAttributesOf(const ItemIdList &child, quint32 requested) override
    {
        if (child.IsDesktop())
            return (SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_FILESYSANCESTOR | SFGAO_DROPTARGET) & requested;
        if (child.Count() > 1) {
            const ShellFolderPtr parent = BindToObject(child.Parent());
            // A list whose parent cannot be bound has no attributes, which callers read as an item
            // that does not exist.
            return parent ? parent->GetAttributesOf(child.Last(), requested) : 0;
        }
        // Sub-folders are claimed for each root without looking, so drawing the top level reads no
        // directory.
        quint32 a = SFGAO_FOLDER | SFGAO_HASSUBFOLDER;
        switch (child.RootOf(0)) {
        case TItemRoot::Home:
            a |= SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR | SFGAO_STORAGEANCESTOR | SFGAO_DROPTARGET | SFGAO_CANCOPY
                 | SFGAO_CANLINK;
            break;
        case TItemRoot::Computer:
            a |= SFGAO_FILESYSANCESTOR | SFGAO_CANLINK;
            break;
        case TItemRoot::Network:
            a |= SFGAO_CANLINK;
            break;
        case TItemRoot::Trash:
            a |= SFGAO_DROPTARGET | SFGAO_CANLINK;
            break;
        // RootOf gives 0 for items that are not roots, so these end here together with unknown
        // root values.
        default:
            return 0;
        }
        return IsSingle(child, TItemKind::Root) ? a & requested : 0;
    }

    bool GetFindDataOf(const ItemIdList &child, FindData &data) override
    {
        if (!IsSingle(child, TItemKind::Root) || GuidOf(child.RootOf(0)).isNull())
            return false;
        data = FindData();
        // Home takes dates and attributes from the real directory. The result is not checked,
        // since the name and the folder attribute are set afterwards in any case.
        if (child.RootOf(0) == TItemRoot::Home)
            GetFindData(HomeFolder(), data);
        data.cFileName = ZMText(NameKey(child.RootOf(0)));
        // Forces the folder attribute, because the other roots have no directory to take it from,
        // and drops FILE_ATTRIBUTE_NORMAL, which cannot stand beside it.
        data.dwFileAttributes = (data.dwFileAttributes & ~quint32(FILE_ATTRIBUTE_NORMAL)) | FILE_ATTRIBUTE_DIRECTORY;
        return true;
    }

    QString IconKey(const ItemIdList &child) override
    {
        if (child.IsDesktop())
            return QStringLiteral("user-desktop");
        switch (child.RootOf(0)) {
        case TItemRoot::Home: return QStringLiteral("user-home");
        case TItemRoot::Computer: return QStringLiteral("computer");
        case TItemRoot::Network: return QStringLiteral("network-workgroup");
        case TItemRoot::Trash: return QStringLiteral("user-trash");
        }
        return QStringLiteral("unknown");
    }

    quint32 DropEffect(const ItemIdList &child, Qt::KeyboardModifiers keys, const ItemIdList &draggedFrom) override
    {
        // Dropping on Trash is a move whatever keys are held. Items already in the trash are
        // refused, and a drag of unknown origin is treated as coming from outside.
        if (IsSingle(child, TItemKind::Root) && child.RootOf(0) == TItemRoot::Trash)
            return draggedFrom.IsNone() || !draggedFrom.StartsWith(ItemIdList::RootItem(TItemRoot::Trash))
                       ? DROPEFFECT_MOVE
                       : DROPEFFECT_NONE;
        return ShellFolder::DropEffect(child, keys, draggedFrom);
    }

protected:
    ShellFolderPtr BindChild(const ItemIdList &child) override
    {
        if (!IsSingle(child, TItemKind::Root))
            return nullptr;
        switch (child.RootOf(0)) {
        case TItemRoot::Home:
            // The child list serves as the absolute list, since this folder is the root of the
            // namespace.
            return std::make_shared<TFileSystemFolder>(child, HomeFolder());
        case TItemRoot::Computer:
        case TItemRoot::Network:
            return std::make_shared<TVolumeListFolder>(child.RootOf(0));
        case TItemRoot::Trash:
            return std::make_shared<TTrashFolder>();
        }
        return nullptr;
    }

private:
    static QUuid GuidOf(TItemRoot root)
    {
        switch (root) {
        case TItemRoot::Home: return ShellGuids::Home;
        case TItemRoot::Computer: return ShellGuids::Computer;
        case TItemRoot::Network: return ShellGuids::Network;
        case TItemRoot::Trash: return ShellGuids::Trash;
        }
        // Reached when the value came from an item byte that names no known root; callers test for
        // the null identifier.
        return {};
    }

    static const char *NameKey(TItemRoot root)
    {
        switch (root) {
        case TItemRoot::Home: return "ZMShellHome";
        case TItemRoot::Computer: return "ZMShellComputer";
        case TItemRoot::Network: return "ZMShellNetwork";
        case TItemRoot::Trash: return "ZMShellTrash";
        }
        return "";
    }
};

} // namespace

// ---------------------------------------------------------------------------
ShellFolderPtr ShellFolder::BindToObject(const ItemIdList &relative)
{
    if (relative.IsNone())
        return nullptr;
    // The empty list would mean this very folder, which has no shared pointer to hand out;
    // BindToAbsolute treats the Desktop separately for that reason.
    if (relative.IsDesktop())
        return nullptr; // a folder does not bind to itself
    // Tries the whole list in one go first. Virtual folders answer null and are walked item by
    // item: for Computer, volume, "a", "b" the first two items are bound singly, and the volume's
    // folder then takes "a" and "b" together.
    if (ShellFolderPtr direct = BindPath(relative))
        return direct;
    ShellFolderPtr folder = BindChild(relative.First());
    if (!folder || relative.Count() == 1)
        return folder;
    // The folder just bound continues with the rest, so each level applies its own rules to its
    // children.
    return folder->BindToObject(relative.Mid(1));
}

ShellFolderPtr ShellFolder::BindPath(const ItemIdList &) { return nullptr; }

int ShellFolder::CompareIDs(const ItemIdList &a, const ItemIdList &b)
{
    // Only the folder bit is requested, which avoids a scan for sub-folders during sorting.
    const bool aFolder = GetAttributesOf(a, SFGAO_FOLDER);
    const bool bFolder = GetAttributesOf(b, SFGAO_FOLDER);
    if (aFolder != bFolder)
        return aFolder ? -1 : 1;
    const int byName = GetDisplayNameOf(a, SHGDN_INFOLDER).compare(GetDisplayNameOf(b, SHGDN_INFOLDER), Qt::CaseInsensitive);
    if (byName != 0)
        return byName < 0 ? -1 : 1;
    // Names that differ only in case, such as "A" and "a", get a fixed order from their bytes.
    // Only identical lists compare as 0, which keeps sorting stable between runs.
    const int byBytes = a.Bytes().compare(b.Bytes());
    return byBytes < 0 ? -1 : (byBytes > 0 ? 1 : 0);
}

ItemIdList ShellFolder::SetNameOf(const ItemIdList &, const QString &, int *error)
{
    // The answer for folders that do not override this: their children cannot be renamed.
    if (error)
        *error = EPERM;
    return {};
}

quint32 ShellFolder::DropEffect(const ItemIdList &child, Qt::KeyboardModifiers keys, const ItemIdList &draggedFrom)
{
    const quint32 needed = SFGAO_DROPTARGET | SFGAO_FOLDER;
    // Both bits are needed: a read-only folder lacks the first, a file lacks both.
    if ((GetAttributesOf(child, needed) & needed) != needed)
        return DROPEFFECT_NONE;
    const bool ctrl = keys & Qt::ControlModifier;
    const bool shift = keys & Qt::ShiftModifier;
    // Tested before the single keys, since Ctrl with Shift would otherwise be taken as Ctrl alone.
    if ((ctrl && shift) || (keys & Qt::AltModifier))
        return DROPEFFECT_LINK;
    if (ctrl)
        return DROPEFFECT_COPY;
    if (shift)
        return DROPEFFECT_MOVE;
    // Without keys: move within a volume, copy across volumes. An item that
    // cannot leave its folder (a folder the user may not write) is copied:
    // a move there would only be refused.
    const QString target = PathOfAbsoluteList(AbsoluteList().Appended(child));
    const QString source = PathOfAbsoluteList(draggedFrom);
    // Virtual folders and drags of unknown origin have no path to compare, and a copy leaves the
    // source in place.
    if (target.isEmpty() || source.isEmpty())
        return DROPEFFECT_COPY;
    const dev_t targetDev = DeviceOf(target);
    // If both lookups failed, the two error values would be equal and pass for one volume; testing
    // the first against dev_t(-1) prevents that.
    const bool sameVolume = targetDev != dev_t(-1) && targetDev == DeviceOf(source);
    // The parent of Home or of a volume has no path, so it counts as not writable and dragging
    // such an item means a copy.
    return sameVolume && FolderWritable(PathOfAbsoluteList(draggedFrom.Parent())) ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
}

ShellFolderPtr DesktopShellFolder()
{
    // Created at the first call and shared by all callers for the life of the process.
    static const ShellFolderPtr desktop = std::make_shared<TDesktopFolder>();
    return desktop;
}

ShellFolderPtr BindToAbsolute(const ItemIdList &absolute)
{
    // BindToObject refuses the empty list, so the Desktop has to be answered here; a none list
    // falls through and gives null.
    if (absolute.IsDesktop())
        return DesktopShellFolder();
    return DesktopShellFolder()->BindToObject(absolute);
}

ShellFolderPtr FileSystemShellFolder(const ItemIdList &absolute, const QString &path)
{
    // The list is taken as given and not compared with the path, so the caller decides where in
    // the namespace the folder appears.
    return std::make_shared<TFileSystemFolder>(absolute, path);
}

bool IsSafeEntryName(const QByteArray &rawName)
{
    // Only the exact names "." and ".." are refused; "..x" is an ordinary name. A NUL would cut
    // the path short in system calls.
    return !rawName.isEmpty() && rawName != "." && rawName != ".." && !rawName.contains('/') && !rawName.contains('\0');
}

ItemIdList AbsoluteListOfPath(const QString &path, bool mustExist)
{
    if (!path.startsWith('/'))
        return {};
    const QString clean = QDir::cleanPath(path);
    // With mustExist false a list can be made for a path that is not there, such as one about to
    // be created.
    if (mustExist && !PathExists(clean))
        return {};
    ItemIdList list = ItemIdList::Desktop();
    QString rest;
    // Asked before the mounts, because a trash folder also lies on some volume and would otherwise
    // be given as plain entries below it.
    const QString trashDir = TrashDirHolding(clean);
    if (!trashDir.isEmpty()) {
        rest = clean.mid(trashDir.size() + 6);
        // The part before the first slash is the trashed item and the rest lies inside it:
        // "old/sub/f" gives the item "old" and the entries "sub" and "f". Without a slash the
        // position is -1, and left(-1) returns the whole string.
        const int slash = int(rest.indexOf('/'));
        list = list.Appended(ItemIdList::RootItem(TItemRoot::Trash))
                   .Appended(ItemIdList::TrashEntryItem(trashDir, ZMPathToBytes(rest.left(slash))));
        rest = slash < 0 ? QString() : rest.mid(slash + 1);
    } else {
        const auto mount = MountOfPath(VisibleMounts(), clean);
        if (!mount)
            return {};
        list = list.Appended(ItemIdList::RootItem(TItemRoot::Computer))
                   .Appended(ItemIdList::VolumeItem(mount->MountPoint, mount->FsType));
        // The added slash lets the mount's own path be cut as well: "/mnt/usb" with the mount
        // "/mnt/usb/" leaves nothing. For "/mnt/usb/a" it leaves "a/", whose empty last part
        // AppendedEntries skips.
        rest = IncludeTrailingSlash(clean).mid(mount->MountPoint.size());
    }
    // If an item above could not be built, the list is none by now and stays none.
    return list.AppendedEntries(ZMPathToBytes(rest));
}

QString PathOfAbsoluteList(const ItemIdList &absolute)
{
    const int n = absolute.Count();
    if (n == 0)
        return {};
    QString base;
    // The index of the first plain entry: 1 below Home, 2 where a volume or trashed item follows
    // the root.
    int next = 1;
    switch (absolute.RootOf(0)) {
    case TItemRoot::Home:
        base = HomeFolder();
        break;
    case TItemRoot::Computer:
    case TItemRoot::Network:
        base = absolute.VolumeMountPoint(1);
        next = 2;
        // This also catches the bare Computer or Network list, whose missing second item gives an
        // empty mount point.
        if (!IsCleanAbsolute(base))
            return {};
        break;
    case TItemRoot::Trash: {
        const QString dir = absolute.TrashDir(1);
        const QByteArray raw = absolute.EntryName(1);
        // The bare Trash list fails here, as it has no item at index 1 and no single path stands
        // for it.
        if (absolute.Kind(1) != TItemKind::TrashEntry || !IsCleanAbsolute(dir) || !IsSafeEntryName(raw))
            return {};
        base = IncludeTrailingSlash(dir) + "files/" + Decode(raw) + '/';
        next = 2;
        break;
    }
    default:
        return {};
    }
    QString path = base;
    for (int i = next; i < n; ++i) {
        const QByteArray raw = absolute.EntryName(i);
        // One item of another kind or with an unusable name voids the whole path, so a shortened
        // path that names some other folder is never returned.
        if (absolute.Kind(i) != TItemKind::Entry || !IsSafeEntryName(raw))
            return {};
        path += Decode(raw) + '/';
    }
    // True only for a volume with nothing after it: "/mnt/usb/" keeps its slash, while an entry
    // "a" below it gives "/mnt/usb/a". For Home and trashed items the slash is taken off.
    const bool volumeRoot = next == n && absolute.RootOf(0) != TItemRoot::Trash && absolute.RootOf(0) != TItemRoot::Home;
    return volumeRoot ? base : ExcludeTrailingSlash(path); // volume roots keep their "/", like drive roots
}
