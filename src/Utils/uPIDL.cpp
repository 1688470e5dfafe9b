/*
 * Answers questions about shell items named by item-ID lists: names, paths, attributes, icons,
 * type texts, times and drop effects. An absolute list is split by BindToParentFolder into a bound
 * parent folder and the last item, and that folder is then asked about the item. Special-folder
 * numbers go through a small table to known-folder ids, which LookupKnownFolder turns into a
 * virtual list or a path that PathToPIDL parses. Shared state is the set of cached lists, filled
 * once by InitSpecialFolderPIDLs before they are read, and the icon provider, which is guarded by
 * a mutex.
 */
#include "Utils/uPIDL.h"

#include "Utils/libFileUtils.h"
#include "Utils/uKnownFolderPlaces.h"
#include "lang/uLang.h"
#include "platform/uMounts.h"
#include "platform/uPosixFiles.h"
#include "platform/uTrash.h"
#include "platform/uXdgDirs.h"
#include "platform/uPaths.h"

#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMutex>
#include <QTimeZone>

#include <mutex>

// These stay empty until InitSpecialFolderPIDLs has run, and reading them takes no lock, so a
// reader on another thread must start after that call has returned.
ShellFolderPtr ShellDesktopFolder;
ItemIdList PIDLDesktop;
ItemIdList PIDLDesktopDirectory;
ItemIdList PIDLMyComputer;
ItemIdList PIDLNetwork;
ItemIdList PIDLRecycleBin;
ItemIdList PIDLControlPanel;
ItemIdList PIDLSystemFolder;
ItemIdList PIDLLibraries;

namespace {

// Following links: 0 missing, 1 file, 2 folder.
int ExistsAs(const QString &path)
{
    if (!ZMPosix::Exists(path))
        return 0;
    return ZMPosix::IsFolder(path) ? 2 : 1;
}

// Masks the answer, so extra bits the folder returns do not count. A null folder or a none child
// gives false, the same as an item without the attribute.
bool ChildHas(const ShellFolderPtr &folder, const ItemIdList &child, quint32 bit)
{
    return folder && !child.IsNone() && (folder->GetAttributesOf(child, bit) & bit) == bit;
}

QString AbsoluteDisplayName(const ItemIdList &absolute, quint32 flags)
{
    ShellFolderPtr folder;
    ItemIdList child;
    return BindToParentFolder(absolute, folder, child) ? GetShellItemDisplayName(folder, child, flags) : QString();
}

bool AbsoluteHas(const ItemIdList &absolute, quint32 bit)
{
    ShellFolderPtr folder;
    ItemIdList child;
    return BindToParentFolder(absolute, folder, child) && ChildHas(folder, child, bit);
}

QMutex GIconLock;
TIconIndexProvider GIconProvider;

// The provider runs while GIconLock is held, so its calls never overlap each other or a change of
// provider. The mutex is not recursive: a provider that calls back into the icon-index functions
// or SetIconIndexProvider would deadlock.
int IconIndexOfKey(const QString &key)
{
    QMutexLocker lock(&GIconLock);
    return GIconProvider && !key.isEmpty() ? GIconProvider(key) : -1;
}

QString LocalTimeText(quint64 fileTime)
{
    const QDateTime local = FileTimeToLocalDateTime(fileTime);
    return local.isValid() ? QLocale().toString(local, QLocale::ShortFormat) : QString();
}

// Fills the first "%s" of a language text.
QString Fill(const char *key, const QString &value)
{
    // The value is put in by position, so percent signs inside it are left as they are. With the
    // text "Size: %s" and the value "3 kB" this gives "Size: 3 kB"; a translation without "%s"
    // gets the value appended after a space.
    QString text = ZMText(key);
    const int at = int(text.indexOf(QLatin1String("%s")));
    return at < 0 ? text + ' ' + value : text.replace(at, 2, value);
}

struct TCsidlPlace
{
    int Csidl;
    QUuid KnownFolder;
};

// Special folders that have a meaning here, through the known folders.
const QList<TCsidlPlace> &CsidlPlaces()
{
    using namespace KnownFolderIds;
    // CSIDL_DESKTOP needs no row: GetSpecialFolderPIDL and GetSpecialFolderPath handle it before
    // they search, each with a different answer.
    static const QList<TCsidlPlace> places{
        {CSIDL_PERSONAL, Documents},         {CSIDL_MYMUSIC, Music},
        {CSIDL_MYVIDEO, Videos},             {CSIDL_MYPICTURES, Pictures},
        {CSIDL_DESKTOPDIRECTORY, Desktop},   {CSIDL_TEMPLATES, Templates},
        {CSIDL_APPDATA, RoamingAppData},     {CSIDL_LOCAL_APPDATA, LocalAppData},
        {CSIDL_INTERNET_CACHE, InternetCache}, {CSIDL_PROFILE, Profile},
        {CSIDL_FONTS, Fonts},                {CSIDL_COMMON_DOCUMENTS, Public},
        {CSIDL_DRIVES, ComputerFolder},      {CSIDL_NETWORK, NetworkFolder},
        {CSIDL_BITBUCKET, RecycleBinFolder},
    };
    return places;
}

QUuid KnownFolderOfCsidl(int csidl)
{
    for (const TCsidlPlace &p : CsidlPlaces())
        if (p.Csidl == csidl)
            return p.KnownFolder;
    return {};
}

} // namespace

// ---- cached special folders -------------------------------------------------
void InitSpecialFolderPIDLs()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ShellDesktopFolder = DesktopShellFolder();
        PIDLDesktop = ItemIdList::Desktop();
        PIDLDesktopDirectory = GetSpecialFolderPIDL(CSIDL_DESKTOPDIRECTORY);
        PIDLMyComputer = GetSpecialFolderPIDL(CSIDL_DRIVES);
        PIDLNetwork = GetSpecialFolderPIDL(CSIDL_NETWORK);
        PIDLRecycleBin = GetSpecialFolderPIDL(CSIDL_BITBUCKET);
        // No Control Panel, System folder or Libraries here: they stay none.
    });
}

// ---- lists and binding -------------------------------------------------------
void FreePIDL(ItemIdList &list) { list = ItemIdList(); }

QByteArray PIDLToBytes(const ItemIdList &list) { return list.Bytes(); }

QString PIDLToString(const ItemIdList &list) { return list.ToText(); }

ItemIdList StringToPIDL(const QString &text) { return ItemIdList::FromText(text); }

ItemIdList GetParentPIDL(const ItemIdList &list) { return list.IsNone() ? list : list.Parent(); }

bool BindToParentFolder(const ItemIdList &list, ShellFolderPtr &folder, ItemIdList &child, const ShellFolderPtr &start)
{
    // Both results are cleared first, so a failure leaves a null folder and a none child, not
    // values from an earlier use. For the same reason list and child must not be the same
    // variable.
    folder.reset();
    child = ItemIdList();
    if (list.IsNone())
        return false;
    const ShellFolderPtr root = start ? start : DesktopShellFolder();
    // A list this short has no parent list to bind, so the root itself is the folder. A longer
    // one, say items A, B and C, binds A and B from the root and returns C as the child.
    if (list.Count() <= 1) {
        folder = root;
        child = list;
        return true;
    }
    folder = root->BindToObject(list.Parent());
    if (!folder)
        return false;
    child = list.Last();
    return true;
}

ItemIdList PathToPIDL(const QString &path)
{
    QString name = path;
    // The long-path prefix is four characters and is dropped before parsing, so "\\?\/home" is
    // read as "/home". The empty test comes after it because a text that is only the prefix leaves
    // nothing to parse.
    if (name.startsWith(QLatin1String("\\\\?\\")))
        name = name.mid(4);
    if (name.isEmpty())
        return {};
    return DesktopShellFolder()->ParseDisplayName(name);
}

ItemIdList GetKnownFolderPIDL(const QUuid &folderId)
{
    TKnownFolderPlace place;
    if (!LookupKnownFolder(folderId, place))
        return {};
    return place.VirtualList.IsNone() ? PathToPIDL(place.Path) : place.VirtualList;
}

ItemIdList GetSpecialFolderPIDL(int csidl)
{
    // Here the Desktop is the root of the shell, not a directory. CSIDL_DESKTOPDIRECTORY is the
    // number that leads to the directory through the table.
    if (csidl == CSIDL_DESKTOP)
        return ItemIdList::Desktop();
    const QUuid known = KnownFolderOfCsidl(csidl);
    return known.isNull() ? ItemIdList() : GetKnownFolderPIDL(known);
}

// ---- names and paths ----------------------------------------------------------
QString GetShellItemDisplayName(const ShellFolderPtr &folder, const ItemIdList &child, quint32 flags)
{
    if (!folder || child.IsNone())
        return {};
    const QString name = folder->GetDisplayNameOf(child, flags);
    return (flags & SHGDN_FORPARSING) ? ExpandKnownFolderGuids(name) : name;
}

QString GetPIDLDisplayName(const ItemIdList &absolute) { return AbsoluteDisplayName(absolute, SHGDN_NORMAL); }

QString GetPathDisplayName(const QString &path) { return GetPIDLDisplayName(PathToPIDL(path)); }

QString PIDLToPath(const ItemIdList &absolute) { return AbsoluteDisplayName(absolute, SHGDN_FORPARSING); }

QString GetKnownFolderPath(const QUuid &folderId)
{
    TKnownFolderPlace place;
    if (!LookupKnownFolder(folderId, place) || place.Path.isEmpty())
        return {};
    return ExcludeTrailingSlash(place.Path);
}

QString GetSpecialFolderPath(int csidl)
{
    // A path cannot name the shell root, so the Desktop number gives the desktop directory here,
    // unlike in GetSpecialFolderPIDL.
    if (csidl == CSIDL_DESKTOP)
        return GetKnownFolderPath(KnownFolderIds::Desktop);
    const QUuid known = KnownFolderOfCsidl(csidl);
    return known.isNull() ? QString() : GetKnownFolderPath(known);
}

QString ExpandKnownFolderGuids(const QString &name)
{
    if (!name.contains('{') || !name.contains('}'))
        return name;
    QStringList parts = name.split('/');
    for (QString &part : parts) {
        // A segment must be a GUID from end to end. If {id} names a folder at /data/docs,
        // "{id}/a.txt" becomes "/data/docs/a.txt", while "::{id}" starts with a colon and stays a
        // virtual name. Unknown ids, and ids without a path, are also kept as they are.
        if (!part.startsWith('{') || !part.endsWith('}'))
            continue;
        const QUuid id = QUuid::fromString(part);
        const QString path = id.isNull() ? QString() : GetKnownFolderPath(id);
        if (!path.isEmpty())
            part = ExcludeTrailingSlash(path);
    }
    return parts.join('/');
}

QString GetShellItemTypeName(const ItemIdList &absolute, const FindData &data, bool withExtensionPrefix)
{
    ShellFolderPtr folder;
    ItemIdList child;
    if (!BindToParentFolder(absolute, folder, child))
        return {};
    const bool isFolder = ChildHas(folder, child, SFGAO_FOLDER) || FindDataIsFolder(data);
    QString typeName;
    // This test comes before the folder test, so a volume is called a system folder even when it
    // is a file-system folder as well.
    if (!ChildHas(folder, child, SFGAO_FILESYSTEM) || child.Kind(0) == TItemKind::Volume)
        typeName = ZMText("ZMShellSystemFolder");
    else if (isFolder)
        typeName = ZMText("ZMShellFileFolder");
    else {
        // MatchExtension goes by the name alone, so the type is found without reading the file's
        // content.
        static const QMimeDatabase db;
        const QString name = data.cFileName.isEmpty() ? folder->GetDisplayNameOf(child, SHGDN_INFOLDER) : data.cFileName;
        typeName = db.mimeTypeForFile(name, QMimeDatabase::MatchExtension).comment();
    }
    const QString suffix = QFileInfo(data.cFileName).suffix().toLower();
    if (typeName.isEmpty())
        return GetFileTypeDescription(suffix, data.dwFileAttributes);
    if (withExtensionPrefix && !isFolder)
        return ExtensionTypeText(suffix, typeName);
    // The result keeps a leading space, which GetShellItemInfoTip trims off before it fills its
    // line.
    return ' ' + typeName;
}

QString ExtensionTypeText(const QString &lowerSuffix, const QString &typeName)
{
    const QString name = typeName.simplified();
    return lowerSuffix.isEmpty() ? name : "[." + lowerSuffix + "]  " + name;
}

QString GetShellItemInfoTip(const ShellFolderPtr &folder, const ItemIdList &child, const QString &firstLine)
{
    FindData data;
    if (!folder || child.IsNone() || !folder->GetFindDataOf(child, data))
        return {}; // no tip: the caller builds its own
    const ItemIdList absolute = folder->AbsoluteList().Appended(child);
    QStringList lines;
    lines << Fill("ZMShellTipType", GetShellItemTypeName(absolute, data, false).trimmed());
    if (!FindDataIsFolder(data))
        lines << Fill("ZMShellTipSize", QLocale().formattedDataSize(qint64(data.nFileSize)));
    if (data.ftLastWriteTime)
        lines << Fill("ZMShellTipModified", FindDataModifiedText(data));
    TTrashItem trashed;
    // The kind is tested first, so ReadTrashInfo does not run for items outside the trash. When it
    // fails, the original path and the deletion date are left out and the rest of the tip stays.
    if (child.Kind(0) == TItemKind::TrashEntry && ReadTrashInfo(child.TrashDir(0), child.EntryName(0), trashed)) {
        lines << Fill("ZMShellTipOriginalPath", ParentFolderOf(trashed.OriginalPath));
        lines << Fill("ZMShellTipDeleted", QLocale().toString(trashed.DeletionDate, QLocale::ShortFormat));
    }
    const QString tip = lines.join("\r\n");
    // The first line is added only when the tip does not already begin with it, ignoring case, so
    // the same text is not shown twice.
    if (!firstLine.isEmpty() && tip.left(firstLine.size()).compare(firstLine, Qt::CaseInsensitive) != 0)
        return firstLine + '\n' + tip;
    return tip;
}

// ---- attributes -----------------------------------------------------------------
bool ShellItemIsFolder(const ShellFolderPtr &f, const ItemIdList &c) { return ChildHas(f, c, SFGAO_FOLDER); }
bool ShellItemIsLink(const ShellFolderPtr &f, const ItemIdList &c) { return ChildHas(f, c, SFGAO_LINK); }
bool ShellItemIsGhosted(const ShellFolderPtr &f, const ItemIdList &c) { return ChildHas(f, c, SFGAO_GHOSTED); }
bool ShellItemIsShared(const ShellFolderPtr &f, const ItemIdList &c) { return ChildHas(f, c, SFGAO_SHARE); }
bool ShellItemIsFileSystem(const ShellFolderPtr &f, const ItemIdList &c) { return ChildHas(f, c, SFGAO_FILESYSTEM); }
bool ShellItemCanRename(const ShellFolderPtr &f, const ItemIdList &c) { return ChildHas(f, c, SFGAO_CANRENAME); }
bool ShellItemHasSubFolders(const ShellFolderPtr &f, const ItemIdList &c) { return ChildHas(f, c, SFGAO_HASSUBFOLDER); }
bool ShellItemCanMove(const ShellFolderPtr &f, const ItemIdList &c) { return ChildHas(f, c, SFGAO_CANMOVE); }
bool ShellItemCanLink(const ShellFolderPtr &f, const ItemIdList &c) { return ChildHas(f, c, SFGAO_CANLINK); }
bool ShellItemCanCopy(const ShellFolderPtr &f, const ItemIdList &c) { return ChildHas(f, c, SFGAO_CANCOPY); }
bool ShellItemCanDelete(const ShellFolderPtr &f, const ItemIdList &c) { return ChildHas(f, c, SFGAO_CANDELETE); }

bool ShellItemIsDropTarget(const ShellFolderPtr &f, const ItemIdList &c)
{
    return c.IsDesktop() || ChildHas(f, c, SFGAO_DROPTARGET);
}

bool PIDLIsFolder(const ItemIdList &absolute) { return AbsoluteHas(absolute, SFGAO_FOLDER); }
bool PIDLIsLink(const ItemIdList &absolute) { return AbsoluteHas(absolute, SFGAO_LINK); }
bool PIDLIsFileSystem(const ItemIdList &absolute) { return AbsoluteHas(absolute, SFGAO_FILESYSTEM); }

// ---- location tests -----------------------------------------------------------------
bool PIDLIsReachable(const ItemIdList &absolute)
{
    if (absolute.IsNone())
        return false;
    // The Desktop is the root of every location: it is there even when the
    // home has no desktop folder for its parsing name to point at.
    if (absolute.IsDesktop())
        return true;
    const QString name = PIDLToPath(absolute);
    // Names that do not begin with "/", such as "::{GUID}", have no place on a disk to check. The
    // empty name of an item whose parent does not bind also takes this way out.
    if (!name.startsWith('/'))
        return true;
    const auto mount = MountOfPath(CurrentMounts(), name);
    if (mount && IsNetworkFsType(mount->FsType))
        return true; // never probe a server that may be gone
    return ZMPosix::EntryStat(name).has_value(); // a dangling link is still there
}

bool PIDLIsVirtualFolder(const ItemIdList &absolute)
{
    // This follows links and does probe network paths, unlike PIDLIsReachable. It is also true for
    // a path that has been deleted and for a dangling link, so it does not prove that the item is
    // virtual.
    return !absolute.IsNone() && ExistsAs(PIDLToPath(absolute)) == 0;
}

bool PIDLIsFolderItem(const ItemIdList &absolute)
{
    const QString name = PIDLToPath(absolute);
    // An existing file that its parent also reports as a folder is not a folder item. For a
    // non-empty name exactly one of this and PIDLIsFileItem holds, as long as the disk does not
    // change between the calls; for an empty name both are false.
    return !name.isEmpty() && ExistsAs(name) != 1 && PIDLIsFolder(absolute);
}

bool PIDLIsFileItem(const ItemIdList &absolute)
{
    const QString name = PIDLToPath(absolute);
    return !name.isEmpty() && (ExistsAs(name) == 1 || !PIDLIsFolder(absolute));
}

// ---- icons ------------------------------------------------------------------------
void SetIconIndexProvider(const TIconIndexProvider &provider)
{
    QMutexLocker lock(&GIconLock);
    GIconProvider = provider;
}

QString GetShellItemIconKey(const ItemIdList &absolute)
{
    ShellFolderPtr folder;
    ItemIdList child;
    return BindToParentFolder(absolute, folder, child) ? folder->IconKey(child) : QString();
}

int GetSystemIconIndexInFolder(const ShellFolderPtr &folder, const ItemIdList &child, const ItemIdList &absolute)
{
    // When the folder is already bound, its answer is used directly and absolute is ignored, which
    // saves binding the parent again.
    if (folder && !child.IsNone())
        return IconIndexOfKey(folder->IconKey(child));
    return IconIndexOfKey(GetShellItemIconKey(absolute));
}

int GetSystemIconIndexOfPIDL(const ItemIdList &absolute) { return IconIndexOfKey(GetShellItemIconKey(absolute)); }

int GetSystemIconIndexOfPath(const QString &path)
{
    const ItemIdList list = PathToPIDL(path);
    return list.IsNone() ? -1 : GetSystemIconIndexOfPIDL(list);
}

int GetShellOverlayIndex(const ItemIdList &absolute, bool zeroWhenNone)
{
    constexpr int KLinkOverlay = 2; // one-based, as the image list numbers overlays
    if (PIDLIsLink(absolute))
        return KLinkOverlay - 1;
    return zeroWhenNone ? 0 : -1;
}

// ---- find data --------------------------------------------------------------------
bool FindDataIsFolder(const FindData &data) { return data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY; }

qint64 GetFindDataSize(const FindData &data, bool zeroForFolders)
{
    qint64 size = qint64(data.nFileSize);
    if (FindDataIsFolder(data))
        size = -1;
    else if (data.dwFileAttributes == 0)
        size = -2;
    return zeroForFolders && size < 0 ? 0 : size;
}

QString FindDataModifiedText(const FindData &data) { return LocalTimeText(data.ftLastWriteTime); }
QString FindDataAccessedText(const FindData &data) { return LocalTimeText(data.ftLastAccessTime); }
QString FindDataCreatedText(const FindData &data) { return LocalTimeText(data.ftCreationTime); }

QString FindDataAttributesText(const FindData &data)
{
    // The order of the rows is the order of the letters, not that of the bits: a hidden directory
    // reads "HD" and a read-only archive file "RA".
    static const QList<QPair<quint32, const char *>> letters{
        {FILE_ATTRIBUTE_READONLY, "R"},   {FILE_ATTRIBUTE_HIDDEN, "H"},   {FILE_ATTRIBUTE_SYSTEM, "S"},
        {FILE_ATTRIBUTE_DIRECTORY, "D"},  {FILE_ATTRIBUTE_ARCHIVE, "A"},  {FILE_ATTRIBUTE_DEVICE, "X"},
        {FILE_ATTRIBUTE_NORMAL, "N"},     {FILE_ATTRIBUTE_TEMPORARY, "T"}, {FILE_ATTRIBUTE_SPARSE_FILE, "P"},
        {FILE_ATTRIBUTE_REPARSE_POINT, "L"}, {FILE_ATTRIBUTE_COMPRESSED, "C"}, {FILE_ATTRIBUTE_OFFLINE, "O"},
        {FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, "I"}, {FILE_ATTRIBUTE_ENCRYPTED, "E"},
        {FILE_ATTRIBUTE_PINNED, "(P)"},   {FILE_ATTRIBUTE_UNPINNED, "(U)"},
        {FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS, "(M)"}};
    QString text;
    for (const auto &[bit, letter] : letters)
        if (data.dwFileAttributes & bit)
            text += QLatin1String(letter);
    return text;
}

// ---- times --------------------------------------------------------------------------
QDateTime FileTimeToLocalDateTime(quint64 fileTime)
{
    // The step through UTC lets toLocalTime apply the offset in force on that date, so a July time
    // read in January keeps its summer offset.
    const QDateTime utc = FileTimeToUtcDateTime(fileTime);
    return utc.isValid() ? utc.toLocalTime() : QDateTime();
}

quint64 LocalDateTimeToFileTime(const QDateTime &local)
{
    if (!local.isValid())
        return 0;
    // Read the wall-clock value as local time of that date, whatever zone the value carries.
    const QDateTime asLocal(local.date(), local.time(), Qt::LocalTime);
    // A value that says 12:00 in UTC is therefore taken as 12:00 local time, which in a zone two
    // hours ahead is 10:00 UTC.
    return DateTimeToFileTime(asLocal.toUTC());
}

// ---- drop effect ----------------------------------------------------------------------
quint32 GetDropEffectOnShellItem(const QMimeData *data, int draggedCount, Qt::KeyboardModifiers keys,
                                 const ItemIdList &target, const ItemIdList &firstDragged)
{
    ShellFolderPtr folder;
    ItemIdList child;
    if (!data || !BindToParentFolder(target, folder, child))
        return DROPEFFECT_NONE;
    if (draggedCount > 0 && !firstDragged.IsNone()) {
        // Only the first dragged item is compared, which covers the whole drag when all items come
        // from one folder. The drop-target test sits in the same block, so a drag with no known
        // items goes straight to the folder's DropEffect.
        if (firstDragged.Parent() == target)
            return DROPEFFECT_NONE; // dropping items onto their own folder
        if (!ShellItemIsDropTarget(folder, child))
            return DROPEFFECT_NONE;
    }
    return folder->DropEffect(child, keys, firstDragged);
}
