#pragma once
// Deleting files and folder trees without ever following a symbolic link: a
// link is removed as a link, never the files it points to.
#include <QString>

// Removes a file or a symbolic link (whatever it points to); false when
// nothing was removed.
bool RemoveFileNoFollow(const QString &path);
// Removes a folder with everything below it; a symbolic link in the tree, or
// as the path itself, is removed as a link. False when something remained.
bool RemoveTreeNoFollow(const QString &path);

// The same for a relative path below a base folder, refused (false) when a
// folder between the base and the target is a symbolic link, so a linked
// "Resources/" never leads the removal outside the base.
bool RemoveFileBelowNoFollow(const QString &baseFolder, const QString &relativePath);
bool RemoveTreeBelowNoFollow(const QString &baseFolder, const QString &relativePath);
