/*
 * Holds the favourites in memory and moves them to and from a section of an INI file. Loading
 * sends each usable entry through AddFav, the same way a new favourite takes, so path, display
 * name and disk flag are worked out afresh from the item ID; the file holds just the ID, comment
 * and alias, beside the visible flag. A load can therefore ask the user about colliding aliases.
 * Long ID texts are cut into numbered pieces, and an entry without a first piece ends the list.
 * Changes reach the disk only through SaveToIni.
 */
#include "app/uZMFavList.h"

#include "Utils/uKnownFolderPlaces.h"
#include "Utils/uPIDL.h"
#include "Utils/uSettingsFiles.h"
#include "Utils/uUserQuestions.h"
#include "UtilsUI/uTaskDialog.h"
#include "UtilsUI/uZMCommons.h"
#include "lang/uLang.h"
#include "platform/TZMIniFile.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"

#include <QDir>

#include <algorithm>
#include <stdexcept>

namespace {

constexpr int PieceLength = 1024;

// Cuts every character up to U+0020 from both ends, so tabs, line breaks and other control
// characters go too. A text made of nothing else gives an empty string, as start stops at end.
QString TrimmedOfControls(const QString &text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && text[start].unicode() <= 0x20)
        ++start;
    while (end > start && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(start, end - start);
}

// Any answer other than yes counts as a refusal.
bool AskReplaceFavorite(const QString &alias)
{
    return MessageDlgRemembered(QStringLiteral("Fav_CreateCollision"), ZMTextWithName("ZMOpsTrdErrCreateCollision", alias),
                                ZMText("ZMMsgRememberChoice"), tiWarning, CommonButton(cbYes) | CommonButton(cbNo))
           == mrYes;
}

} // namespace

// Shared with the application bar: an item-ID text in pieces of 1024
// characters, keyed <prefix>i-1, <prefix>i-2, ...
QString ReadPIDLPieces(const TZMIniFile &ini, const QString &section, int index)
{
    QString text;
    for (int n = 1;; ++n) {
        const QString piece = ini.ReadString(section, QStringLiteral("PIDL%1-%2").arg(index).arg(n), QString());
        // An empty piece is the end mark, so a gap in the numbering cuts the text off there.
        if (piece.isEmpty())
            return text;
        text += piece;
    }
}

void WritePIDLPieces(TZMIniFile &ini, const QString &section, int index, const QString &text)
{
    // Rounds up without an empty last piece: 1024 characters give 1023 / 1024 + 1 = 1 piece, 1025
    // give 2, and 2500 give 3 of 1024, 1024 and 452. An empty text writes no key, which the reader
    // takes as no entry.
    const int pieces = text.isEmpty() ? 0 : int((text.size() - 1) / PieceLength + 1);
    for (int n = 1; n <= pieces; ++n)
        ini.WriteString(section, QStringLiteral("PIDL%1-%2").arg(index).arg(n), text.mid((n - 1) * PieceLength, PieceLength));
}

QString FavoritesIniPath() { return IniFolder + QStringLiteral("ZMFavorites.ini"); }

void TellSaveResult(bool saved, const QString &error, QString &lastTold)
{
    // A success forgets the last message, so the same failure later is told anew.
    if (saved) {
        lastTold.clear();
        return;
    }
    if (error == lastTold)
        return; // the same failure again is not told again
    // Stored before the question opens, so a repeat of the failure that arrives meanwhile finds it
    // already told.
    lastTold = error;
    AskUser(ZMText("ZMIniErrWriteCaption").arg(ZMPathForDisplay(FavoritesIniPath())) + u'\n' + error,
            ZMText("ZMIniErrWriteTitle"), MB_OK | MB_ICONERROR, IDOK);
}

bool TZMFavList::AddFav(const ItemIdList &fullPidl, const QString &comment, const QString &alias)
{
    TFavItem item;
    item.FullPIDL = fullPidl;
    // Trimming only decides whether the alias counts as empty; an alias that is kept is stored
    // with its blanks.
    item.Alias = TrimmedOfControls(alias).isEmpty() ? GetPIDLDisplayName(fullPidl) : alias;
    const int existing = IndexOfAlias(item.Alias);
    if (existing >= 0) {
        if (!AskReplaceFavorite(item.Alias))
            return false;
        // The replaced favourite gives up its place, as the new one goes to the end. On a refusal
        // the list is unchanged.
        FItems.removeAt(existing);
    }
    item.Comment = comment;
    item.Path = PIDLToPath(fullPidl);
    item.DisplayName = GetPIDLDisplayName(fullPidl);
    item.IsFileSystem = PIDLIsFileSystem(fullPidl);
    FItems << item;
    return true;
}

void TZMFavList::DeleteFavItem(int index)
{
    if (index < 0 || index >= FItems.size())
        throw std::out_of_range("favourite index out of range");
    FItems.removeAt(index);
}

void TZMFavList::DeleteFavItemByPath(const QString &path)
{
    const ItemIdList pidl = PathToPIDL(path);
    if (!pidl.IsNone())
        DeleteFavItem(pidl);
}

void TZMFavList::DeleteFavItem(const ItemIdList &fullPidl)
{
    // Leaves at the first match, so the loop never runs on over a list whose indexes have shifted.
    for (qsizetype i = 0; i < FItems.size(); ++i)
        if (FItems[i].FullPIDL == fullPidl) {
            FItems.removeAt(i);
            return;
        }
}

int TZMFavList::DeleteUnreachable()
{
    int removed = 0;
    // Going backwards keeps the indexes still to be tested valid, since a removal shifts only the
    // items behind it.
    for (qsizetype i = FItems.size() - 1; i >= 0; --i)
        if (!PIDLIsReachable(FItems[i].FullPIDL)) {
            FItems.removeAt(i);
            ++removed;
        }
    return removed;
}

QString TZMFavList::GetPath(int index) const
{
    return index >= 0 && index < FItems.size() ? FItems[index].Path : QString();
}

ItemIdList TZMFavList::GetPIDL(int index) const
{
    return index >= 0 && index < FItems.size() ? FItems[index].FullPIDL : ItemIdList();
}

QString TZMFavList::GetHint(int index) const
{
    if (index < 0 || index >= FItems.size())
        return QString();
    const TFavItem &item = FItems[index];
    // Virtual folders have a "::{GUID}" as their path, which would tell the user nothing.
    const QString location = item.IsFileSystem ? ZMPathForDisplay(item.Path) : item.DisplayName;
    return item.Alias + QStringLiteral(" - ") + item.Comment + QStringLiteral(" (") + location + u')';
}

void TZMFavList::SetAlias(int index, const QString &alias)
{
    if (!alias.isEmpty())
        FItems[index].Alias = alias;
}

int TZMFavList::IndexOfAlias(const QString &alias, int except) const
{
    // The default except of -1 equals no index, so every favourite is tested; a caller renaming a
    // favourite passes its index to keep it from colliding with itself.
    for (qsizetype i = 0; i < FItems.size(); ++i)
        if (i != except && QString::localeAwareCompare(FItems[i].Alias.toCaseFolded(), alias.toCaseFolded()) == 0)
            return int(i);
    return -1;
}

void TZMFavList::SortList()
{
    const int sign = FSortOrder == soDescending ? -1 : 1;
    // The sign flips the comparison instead of reversing the result, so favourites with equal
    // aliases keep their order in both directions.
    std::stable_sort(FItems.begin(), FItems.end(), [sign](const TFavItem &a, const TFavItem &b) {
        return sign * QString::localeAwareCompare(a.Alias.toCaseFolded(), b.Alias.toCaseFolded()) < 0;
    });
}

void TZMFavList::LoadFromIni(const QString &iniPath, const QString &section)
{
    FItems.clear();
    // Tested before the file is opened, so nothing the opening does can change the answer.
    const bool fileExists = ZMPosix::Exists(iniPath);
    std::unique_ptr<TZMIniFile> ini = OpenIniWithRetry(iniPath);
    if (ini) {
        Visible = ini->ReadBool(section, QStringLiteral("Visible"), true);
        for (int i = 0;; ++i) {
            const QString text = ReadPIDLPieces(*ini, section, i);
            // A missing entry ends the list, while an unreadable one is only skipped: with 0 good,
            // 1 bad and 2 good, two favourites load, and the next save numbers them 0 and 1.
            if (text.isEmpty())
                break;
            const ItemIdList pidl = StringToPIDL(text);
            if (pidl.IsNone())
                continue; // a hand-edited entry that names nothing
            AddFav(pidl, ini->ReadString(section, QStringLiteral("Comment%1").arg(i), QString()),
                   ini->ReadString(section, QStringLiteral("Alias%1").arg(i), QString()));
        }
    }
    // A file that exists but lists nothing stays empty, so a user who removed every favourite does
    // not get the defaults back.
    if (!fileExists && FItems.isEmpty())
        AddDefaults();
}

void TZMFavList::AddDefaults()
{
    AddFav(PIDLDesktop, QString(), QString());
    // Both sides of the comparison below are cleaned, so "/home/u/" and "/home/u" count as the
    // same folder.
    const QString home = QDir::cleanPath(QDir::homePath());
    for (const QUuid &id : {KnownFolderIds::Documents, KnownFolderIds::Pictures, KnownFolderIds::Music,
                            KnownFolderIds::Videos}) {
        const QString path = GetKnownFolderPath(id);
        if (path.isEmpty() || QDir::cleanPath(path) == home || !ZMPosix::IsFolder(path))
            continue; // an XDG folder left at home would only repeat home
        const ItemIdList pidl = PathToPIDL(path);
        if (!pidl.IsNone())
            AddFav(pidl, QString(), QString());
    }
}

bool TZMFavList::SaveToIni(const QString &iniPath, const QString &section, QString *error) const
{
    try {
        std::unique_ptr<TZMIniFile> ini = OpenIniWithRetry(iniPath);
        // Thrown so that a file that cannot be opened leaves through the same handler as a failed
        // write.
        if (!ini)
            throw EZMIniFileError(ZMText("ZMIniErrWriteCaption").arg(ZMPathForDisplay(iniPath)).toStdString());
        // Old entries must go first: after shrinking from five favourites to three, entries 3 and
        // 4 would still follow in sequence and be loaded again.
        ini->EraseSection(section);
        ini->WriteBool(section, QStringLiteral("Visible"), Visible);
        for (int i = 0; i < FItems.size(); ++i) {
            WritePIDLPieces(*ini, section, i, PIDLToString(FItems[i].FullPIDL));
            ini->WriteString(section, QStringLiteral("Comment%1").arg(i), FItems[i].Comment);
            ini->WriteString(section, QStringLiteral("Alias%1").arg(i), FItems[i].Alias);
        }
        ini->UpdateFile();
        return true;
    } catch (const EZMIniFileError &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}
