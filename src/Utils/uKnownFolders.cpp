/*
 * Turns the known-folder definitions into records ready for display and hands out copies of them.
 * The single instance builds its records once, on first use, so a folder created later does not
 * change them; BuildKnownFolders makes a fresh list at each call. Filtering and sorting work on
 * copies, which leaves the stored definition order intact.
 */
#include "Utils/uKnownFolders.h"

#include "Utils/uPIDL.h"
#include "lang/uLang.h"

#include <algorithm>

QList<TZMKnownFolder> TZMKnownFoldersManager::BuildKnownFolders()
{
    QList<TZMKnownFolder> list;
    for (const TKnownFolderDef &def : KnownFolderDefinitions()) {
        TZMKnownFolder rec;
        rec.GUID = def.Id;
        rec.Category = def.Category;
        rec.PIDL = GetKnownFolderPIDL(def.Id);
        rec.Path = rec.PIDL.IsNone() ? QString() : PIDLToPath(rec.PIDL);
        // A missing folder has no path, and a result starting with :: is not a file-system path;
        // both get a name such as shell:RecycleBinFolder instead.
        if (rec.Path.isEmpty() || rec.Path.startsWith(QLatin1String("::")))
            rec.Path = QStringLiteral("shell:") + QLatin1String(def.CanonicalName);
        rec.DisplayName = rec.PIDL.IsNone() ? ZMText(def.NameKey) : GetPIDLDisplayName(rec.PIDL);
        list.append(rec);
    }
    return list;
}

TZMKnownFoldersManager::TZMKnownFoldersManager() : FKnownFolders(BuildKnownFolders()) {}

TZMKnownFoldersManager &TZMKnownFoldersManager::Instance()
{
    static TZMKnownFoldersManager instance;
    return instance;
}

namespace {
QList<TZMKnownFolder> Sorted(QList<TZMKnownFolder> list, bool sort)
{
    // The stable sort keeps names that differ only in case in definition order.
    if (sort)
        std::stable_sort(list.begin(), list.end(), [](const TZMKnownFolder &a, const TZMKnownFolder &b) {
            return a.DisplayName.compare(b.DisplayName, Qt::CaseInsensitive) < 0;
        });
    return list;
}
} // namespace

QList<TZMKnownFolder> TZMKnownFoldersManager::GetAllKnownFolders(bool SortByDisplayName) const
{
    return Sorted(FKnownFolders, SortByDisplayName);
}

QList<TZMKnownFolder> TZMKnownFoldersManager::GetAllKnownFoldersByCategory(quint8 category, bool SortByDisplayName) const
{
    QList<TZMKnownFolder> list;
    for (const TZMKnownFolder &rec : FKnownFolders)
        if (rec.Category == category)
            list.append(rec);
    return Sorted(list, SortByDisplayName);
}
