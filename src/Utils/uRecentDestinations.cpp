/*
 * Stores a short list of folders under numbered keys of one ini section. Remember runs the whole
 * cycle on a freshly opened file: Read, Pushed, Write, then UpdateFile, with false when opening or
 * writing fails.
 */
#include "Utils/uRecentDestinations.h"

#include "Utils/uSettingsFiles.h"
#include "platform/TZMIniFile.h"

namespace ZMRecentDestinations {

namespace {
const QString Section = QStringLiteral("RecentDest");
QString Key(int position) { return QStringLiteral("Rec%1").arg(position); }
} // namespace

QStringList Read(const TZMIniFile &ini)
{
    QStringList list;
    for (int i = 1; i <= MaxCount; ++i)
        if (const QString value = ini.ReadString(Section, Key(i), {}); !value.isEmpty())
            list.append(value);
    return list;
}

void Write(TZMIniFile &ini, const QStringList &list)
{
    // Erased first, so a list shorter than the stored one leaves no old entries behind for Read to
    // pick up.
    ini.EraseSection(Section);
    for (int i = 0; i < qMin(int(list.size()), MaxCount); ++i)
        ini.WriteString(Section, Key(i + 1), list[i]);
}

QStringList Pushed(QStringList list, const QString &destination)
{
    if (destination.isEmpty())
        return list;
    // Removing before prepending avoids duplicates: B pushed onto A, B gives B, A.
    list.removeAll(destination);
    list.prepend(destination);
    while (list.size() > MaxCount)
        list.removeLast();
    return list;
}

bool Remember(const QString &settingsFile, const QString &destination)
{
    const std::unique_ptr<TZMIniFile> file = OpenIniWithRetry(settingsFile);
    if (!file)
        return false;
    Write(*file, Pushed(Read(*file), destination));
    try {
        file->UpdateFile();
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

} // namespace ZMRecentDestinations
