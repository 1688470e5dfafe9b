#pragma once
// Shortcuts: a symlink for a target in the file system, a desktop entry of
// Type=Link for a virtual target (one without a path). Both are read back to
// their target.
#include "platform/ItemIdList.h"

#include <QString>

// A virtual target's shortcut file: its suffix, and the key of its desktop
// entry that holds the target's parsing name.
namespace ZMShortcutFiles {
extern const QString DesktopSuffix;
extern const QString ParsingNameKey;
} // namespace ZMShortcutFiles

// The text begins with a scheme and "://" (ftp://host, trash:///).
bool IsSchemeAddress(const QString &text);
// The parsing name of an address desktop programs use: a file URL's path,
// the "::{GUID}" name of the Trash, Computer or Network for trash:,
// computer: and network:; a path or a parsing name stays as it is; empty for
// any other address.
QString ParsingNameOfUrl(const QString &url);

struct TShellLinkInfo
{
    QString PathName;         // the target path (empty for a virtual target)
    QString Arguments;
    QString Description;
    QString WorkingDirectory;
    QString IconLocation;     // icon file or theme icon name
    int IconIndex = 0;
    int ShowCmd = 1;
    quint16 HotKey = 0;
    ItemIdList PIDL;          // the target as an item-ID list
    bool UsePIDLWhenSet = false;
};

// What a shortcut to the item points at, as CreateShortcut takes it: its
// path, or the "::{GUID}" parsing name of a virtual folder (the Trash, the
// computer); empty for an item that has neither.
QString ShortcutTargetOf(const ItemIdList &item);
// The name a shortcut to the target takes: the target's file name, or the
// name a virtual folder shows ("Trash").
QString ShortcutNameOf(const QString &target);

// Creates a shortcut to a target given by its parsing name (a path, or a
// "::{GUID}" name of a virtual folder). A file-system target gives a symlink
// at linkFile; a virtual one gives linkFile + ".desktop" (unless it already
// ends so) holding the description. An existing file is never replaced: the
// answer is then false. createdFile receives the file made, error the reason
// of a failure.
bool CreateShortcut(const QString &target, const QString &description, const QString &linkFile,
                    QString *createdFile = nullptr, QString *error = nullptr);
bool CreateShortcutToPIDL(const ItemIdList &target, const QString &description, const QString &linkFile,
                          QString *createdFile = nullptr, QString *error = nullptr);

// Whether the file is a shortcut of ours (a symlink or a desktop entry of Type=Link).
bool IsShellLink(const QString &linkFile);
// Reads the details; false (with what was read so far) when the file is no
// shortcut or its target no longer exists.
bool GetShellLinkInfo(const QString &linkFile, TShellLinkInfo &info);
// The target path; empty for a virtual target, a missing target or no shortcut.
QString GetShellLinkTarget(const QString &linkFile);
// The target as a path or "::{GUID}" name; empty when it does not exist.
QString GetShellLinkTargetParsingName(const QString &linkFile);
// The target as an item-ID list; none when it does not exist.
ItemIdList GetShellLinkTargetPIDL(const QString &linkFile);
ItemIdList GetShellLinkTargetPIDLOfItem(const ItemIdList &linkItem);
