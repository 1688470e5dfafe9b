#pragma once
// Named icons of the icon theme that read a picture only when it is drawn,
// and only the file of the size drawn. The file is chosen as Qt's own theme
// icons choose it (the freedesktop lookup: the current theme, what it
// inherits, hicolor; exact size first, else the nearest), so the pictures are
// the same; PNG files are read by the built-in reader, which spares loading
// every image-format plug-in to find out which one reads PNG.
//
// User-interface thread only (like QIcon::fromTheme), but where marked.
#include <QIcon>
#include <QString>
#include <QStringList>

// The theme's icon for Name, empty (isNull) when the theme has none under
// that name or its shorter dashed forms ("go-up-symbolic" -> "go-up"). An
// absolute path is read as that file.
QIcon ZMThemeIcon(const QString &Name);
// The same, or Fallback when the theme has no such icon.
QIcon ZMThemeIcon(const QString &Name, const QIcon &Fallback);
// Whether the theme has an icon for Name.
bool ZMHasThemeIcon(const QString &Name);

// Lists, on a worker, the folders of the icon themes that have no cache (a
// theme without one names hundreds of folders, most of them empty), so the
// first icon looked up takes them instead of reading them then. For a start
// that looks up an icon soon; does nothing once icons have been looked up.
void ZMListIconThemeAhead();

// Starts reading, on a worker, the picture the theme's icon is drawn from at
// Size x Size pixels, when that is a PNG file, for the first of Names the
// theme has under that very name (as the icon registry picks one): drawing
// the icon at that size soon after takes the picture read instead of reading
// it then (a theme's 512 px picture takes milliseconds to read). For a window
// that knows what it draws first. Any thread: on a worker, in the themes the
// user-interface thread last looked icons up in, and nothing when as many
// reads wait to be taken as are kept.
void ZMReadThemeIconAhead(const QStringList &Names, int Size);
