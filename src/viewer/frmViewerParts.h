#pragma once
// What the files of the viewer frame (frmViewer*.cpp) share: the parts of a
// shown path they name files and dialogs by.
#include <QString>

// "/a/b.txt" -> "/a/", "b" -> "".
inline QString ViewerFolderOf(const QString &path) { return path.left(path.lastIndexOf(u'/') + 1); }

// "/a/b.txt" -> "b.txt".
inline QString ViewerNameOf(const QString &path) { return path.mid(path.lastIndexOf(u'/') + 1); }

// The name's extension in lower case: "/a/b.TXT" -> "txt", "/a.d/b" -> "".
inline QString ViewerExtensionOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/'), dot = path.lastIndexOf(u'.');
    return dot > slash ? path.mid(dot + 1).toLower() : QString();
}
