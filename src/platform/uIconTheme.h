#pragma once
// The icon theme outside a desktop session: Qt then knows no theme and looks
// only in its own resources, so named icons come out empty.
#include <QString>

// When no theme is in force: adds the "icons" folders of the XDG data
// folders to the theme search path and makes the preferred theme current
// when one of them holds it. Returns whether a theme is in force afterwards.
bool EnsureIconTheme(const QString &preferred);
