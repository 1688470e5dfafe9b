#pragma once
// Item-ID list routines used everywhere: text form, copies, binding to
// folders, names, attributes, special folders, find-data texts, time
// conversions and drop effects. Failures answer none, an empty text, -1 or
// false.
#include "platform/FindData.h"
#include "platform/ItemIdList.h"
#include "platform/ShellFolder.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <functional>

class QMimeData;

// Special-folder numbers. Those without a meaning here give none and an empty path.
enum : int {
    CSIDL_DESKTOP = 0x00,
    CSIDL_PROGRAMS = 0x02,
    CSIDL_CONTROLS = 0x03,
    CSIDL_PRINTERS = 0x04,
    CSIDL_PERSONAL = 0x05,
    CSIDL_FAVORITES = 0x06,
    CSIDL_STARTUP = 0x07,
    CSIDL_RECENT = 0x08,
    CSIDL_SENDTO = 0x09,
    CSIDL_BITBUCKET = 0x0A,
    CSIDL_STARTMENU = 0x0B,
    CSIDL_MYMUSIC = 0x0D,
    CSIDL_MYVIDEO = 0x0E,
    CSIDL_DESKTOPDIRECTORY = 0x10,
    CSIDL_DRIVES = 0x11,
    CSIDL_NETWORK = 0x12,
    CSIDL_NETHOOD = 0x13,
    CSIDL_FONTS = 0x14,
    CSIDL_TEMPLATES = 0x15,
    CSIDL_APPDATA = 0x1A,
    CSIDL_LOCAL_APPDATA = 0x1C,
    CSIDL_INTERNET_CACHE = 0x20,
    CSIDL_HISTORY = 0x22,
    CSIDL_COMMON_APPDATA = 0x23,
    CSIDL_WINDOWS = 0x24,
    CSIDL_SYSTEM = 0x25,
    CSIDL_PROGRAM_FILES = 0x26,
    CSIDL_MYPICTURES = 0x27,
    CSIDL_PROFILE = 0x28,
    CSIDL_COMMON_DOCUMENTS = 0x2E,
};

// ---- cached special folders (filled once by InitSpecialFolderPIDLs) --------
extern ShellFolderPtr ShellDesktopFolder;
extern ItemIdList PIDLDesktop;
extern ItemIdList PIDLDesktopDirectory;
extern ItemIdList PIDLMyComputer;
extern ItemIdList PIDLNetwork;
extern ItemIdList PIDLRecycleBin;
extern ItemIdList PIDLControlPanel; // none: no such folder here
extern ItemIdList PIDLSystemFolder; // none
extern ItemIdList PIDLLibraries;    // none
// Fills the cached lists once (later calls return at once); the start-up
// sequence calls it before anything reads them.
void InitSpecialFolderPIDLs();

// ---- lists and binding ----------------------------------------------------
// Releases a list variable: it becomes none. Lists are values, so the cached
// special-folder lists are never affected.
void FreePIDL(ItemIdList &list);
QByteArray PIDLToBytes(const ItemIdList &list); // terminator included
QString PIDLToString(const ItemIdList &list);   // "#n" form; empty for none
// Reads the "#n" form, each number giving its low 8 bits; none for a malformed
// text or a broken count chain.
ItemIdList StringToPIDL(const QString &text);
ItemIdList GetParentPIDL(const ItemIdList &list); // none for none
// The parent folder of a list (relative to start, else absolute) and its last
// item. A one-item list gives the start folder (or the Desktop) and the list
// itself. False, with folder null, when the list is none or its parent does
// not bind.
bool BindToParentFolder(const ItemIdList &list, ShellFolderPtr &folder, ItemIdList &child,
                        const ShellFolderPtr &start = nullptr);
// The absolute list of a path ("/..." or a "::{GUID}" parsing name); none when
// it does not parse or does not exist.
ItemIdList PathToPIDL(const QString &path);
ItemIdList GetSpecialFolderPIDL(int csidl);
ItemIdList GetKnownFolderPIDL(const QUuid &folderId);

// ---- names and paths ------------------------------------------------------
QString GetShellItemDisplayName(const ShellFolderPtr &folder, const ItemIdList &child, quint32 flags);
QString GetPIDLDisplayName(const ItemIdList &absolute);
QString GetPathDisplayName(const QString &path);
// The for-parsing name: a path for file-system items (volume roots end with
// "/", other folders do not), "::{GUID}" for virtual folders.
QString PIDLToPath(const ItemIdList &absolute);
// Paths of special and known folders, without a trailing "/" (volume roots
// excepted); empty when there is none.
QString GetSpecialFolderPath(int csidl);
QString GetKnownFolderPath(const QUuid &folderId);
QString GetShellItemTypeName(const ItemIdList &absolute, const FindData &data, bool withExtensionPrefix);
// A file's type text in the Type column: "[.ext]" and two spaces before the
// type's name (the name alone without an extension). Runs of white space in
// the name (some translations of the MIME comments carry doubled spaces or
// line breaks) read as one space; the two after the extension stay.
QString ExtensionTypeText(const QString &lowerSuffix, const QString &typeName);
QString GetShellItemInfoTip(const ShellFolderPtr &folder, const ItemIdList &child, const QString &firstLine);
// Replaces each "/"-separated segment "{GUID}" that names a known folder by its path.
QString ExpandKnownFolderGuids(const QString &name);

// ---- attributes of a child of a folder --------------------------------------
bool ShellItemIsFolder(const ShellFolderPtr &folder, const ItemIdList &child);
bool ShellItemIsLink(const ShellFolderPtr &folder, const ItemIdList &child);
bool ShellItemIsGhosted(const ShellFolderPtr &folder, const ItemIdList &child);
bool ShellItemIsShared(const ShellFolderPtr &folder, const ItemIdList &child);
bool ShellItemIsFileSystem(const ShellFolderPtr &folder, const ItemIdList &child);
bool ShellItemCanRename(const ShellFolderPtr &folder, const ItemIdList &child);
bool ShellItemHasSubFolders(const ShellFolderPtr &folder, const ItemIdList &child);
bool ShellItemIsDropTarget(const ShellFolderPtr &folder, const ItemIdList &child); // true for the Desktop itself
bool ShellItemCanMove(const ShellFolderPtr &folder, const ItemIdList &child);
bool ShellItemCanLink(const ShellFolderPtr &folder, const ItemIdList &child);
bool ShellItemCanCopy(const ShellFolderPtr &folder, const ItemIdList &child);
bool ShellItemCanDelete(const ShellFolderPtr &folder, const ItemIdList &child);
bool PIDLIsFolder(const ItemIdList &absolute);
bool PIDLIsLink(const ItemIdList &absolute);
bool PIDLIsFileSystem(const ItemIdList &absolute);

// ---- location tests ---------------------------------------------------------
// False only for a path on a local volume that exists neither as folder nor as
// file (network volumes and virtual names count as reachable, unprobed).
bool PIDLIsReachable(const ItemIdList &absolute);
bool PIDLIsVirtualFolder(const ItemIdList &absolute); // its name exists neither as folder nor as file
bool PIDLIsFolderItem(const ItemIdList &absolute);
bool PIDLIsFileItem(const ItemIdList &absolute);

// ---- icons --------------------------------------------------------------------
// The system image list registers itself here; until then icon indexes are -1.
using TIconIndexProvider = std::function<int(const QString &iconKey)>;
void SetIconIndexProvider(const TIconIndexProvider &provider);
QString GetShellItemIconKey(const ItemIdList &absolute);
int GetSystemIconIndexInFolder(const ShellFolderPtr &folder, const ItemIdList &child, const ItemIdList &absolute);
int GetSystemIconIndexOfPIDL(const ItemIdList &absolute);
int GetSystemIconIndexOfPath(const QString &path);
// Zero-based overlay: 1 for links (the shortcut overlay); -1 (or 0) for none.
int GetShellOverlayIndex(const ItemIdList &absolute, bool zeroWhenNone);

// ---- find data ------------------------------------------------------------------
bool FindDataIsFolder(const FindData &data);
// -1 for a folder, -2 when there are no attributes, else the size; both become 0 with the flag.
qint64 GetFindDataSize(const FindData &data, bool zeroForFolders);
QString FindDataModifiedText(const FindData &data);
QString FindDataAccessedText(const FindData &data);
QString FindDataCreatedText(const FindData &data);
QString FindDataAttributesText(const FindData &data);

// ---- times --------------------------------------------------------------------
// Both ways use the time-zone rules in force at the date converted.
QDateTime FileTimeToLocalDateTime(quint64 fileTime); // invalid for 0
quint64 LocalDateTimeToFileTime(const QDateTime &local); // 0 for an invalid date-time

// ---- drop effect ----------------------------------------------------------------
// The effect a drop onto target would have, given the dragged data, the number
// of dragged lists, the keys held and the first dragged item; nothing is dropped.
quint32 GetDropEffectOnShellItem(const QMimeData *data, int draggedCount, Qt::KeyboardModifiers keys,
                                 const ItemIdList &target, const ItemIdList &firstDragged);
