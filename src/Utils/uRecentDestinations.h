#pragma once
// The one list of recent destination folders ([RecentDest] "Rec1".."Rec50",
// most recent first) that the operation, extraction and archive creation
// dialogs share: each reads it when it opens and writes it back whole, so no
// dialog drops the entries another one made.
#include <QString>
#include <QStringList>

class TZMIniFile;

namespace ZMRecentDestinations {

inline constexpr int MaxCount = 50;

// The non-empty values of Rec1..Rec50, in order.
QStringList Read(const TZMIniFile &ini);
// Replaces the section with the list's first MaxCount entries (the file is
// written by the caller).
void Write(TZMIniFile &ini, const QStringList &list);
// The list with destination moved (or added) to the top, at most MaxCount long.
QStringList Pushed(QStringList list, const QString &destination);
// Reads the settings file, puts destination on top and writes it back;
// false when the settings file could not be written.
bool Remember(const QString &settingsFile, const QString &destination);

} // namespace ZMRecentDestinations
