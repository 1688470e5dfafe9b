#pragma once
// The trailing "/" of folder paths, the same everywhere. An empty path names
// nothing and stays empty (it never turns into the root); the root "/" keeps
// its slash.
#include <QString>

// "a/b" -> "a/b/", "a/b/" unchanged, "" -> "".
inline QString IncludeTrailingSlash(const QString &path)
{
    return path.isEmpty() || path.endsWith(u'/') ? path : path + u'/';
}

// "a/b/" and "a/b//" -> "a/b", "/" and "//" -> "/", "" -> "".
inline QString ExcludeTrailingSlash(const QString &path)
{
    qsizetype end = path.size();
    while (end > 1 && path[end - 1] == u'/')
        --end;
    return end == path.size() ? path : path.left(end);
}

// The folder holding the path's last component: "/a/b" -> "/a", "/a" -> "/",
// "a" -> "" (no folder named).
inline QString ParentFolderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// The path's last component: "/a/b" -> "b", "a" -> "a", "/" and "/a/" -> "".
inline QString LastComponentOf(const QString &path) { return path.mid(path.lastIndexOf(u'/') + 1); }

// What follows the last dot of the last component: "/a/b.tar.gz" -> "gz",
// "/a.d/b" -> "", ".profile" -> "profile".
inline QString ExtensionOf(const QString &path)
{
    const QString name = LastComponentOf(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}
