/*
 * Entries come in through AddEntry, called directly or by PutFiles, which walks real folders with
 * AddReal; the entry goes to FAll and its bytes to FContents under the same full path. SetPath
 * picks the current folder and fills FShown with its direct children, and GetPArcZMItem serves
 * items by their index there. GetFiles and DeleteItems take a chosen path together with everything
 * below it. FShown is rebuilt in SetPath alone, so entries added later show up after the next
 * SetPath call.
 */
#pragma once
// An archive held in memory, behind the non-folder source contract: a flat
// list of entries with full paths and file contents. Its operations run at
// once (no thread): extraction writes real files, insertion reads them.
#include "nonwinfs/clsBaseNonWinFS.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace ZMMemoryNonWinFS {

class TMemoryNonWinFS : public TBaseNonWinFS
{
public:
    explicit TMemoryNonWinFS(int caps) : TBaseNonWinFS(nwtARCZMX) { FNonFSCaps = caps; }

    // The next operation (GetFiles, PutFiles or DeleteItems) fails.
    bool FailNextOperation = false;

    // The returned pointer stays good while more entries are added, because the vector moves its
    // unique_ptrs and not the items; DeleteItems can end it. Paths are not checked for duplicates:
    // a second call with the same path adds a second entry, and both share the newer content.
    PArcZMItem AddEntry(const QString &fullPath, bool folder, qint64 size = 0, quint32 attributes = 0,
                        const QByteArray &content = {})
    {
        auto entry = std::make_unique<TFSItem>();
        entry->SetFullPath(fullPath);
        entry->DisplayName = fullPath.section(FDelimiter, -1);
        entry->IsFolder = folder;
        // Content decides the size when there is some: 3 bytes with size 5000 give 3. No bytes
        // with size 5000 give 5000, though extraction then writes an empty file.
        entry->ExtraToWrite().UnpSize = content.isEmpty() ? size : content.size();
        entry->FileData.nFileSize = quint64(entry->Extra().UnpSize);
        entry->FileData.dwFileAttributes = attributes | (folder ? FILE_ATTRIBUTE_DIRECTORY : 0);
        FContents[fullPath] = content;
        FAll.push_back(std::move(entry));
        return FAll.back().get();
    }
    QByteArray Content(const QString &fullPath) const { return FContents.value(fullPath); }
    QStringList AllPaths() const
    {
        QStringList paths;
        for (const auto &entry : FAll)
            paths << entry->FullPath();
        paths.sort();
        return paths;
    }

    void SetPath(const QString &value) override
    {
        QString path = value.startsWith(FDelimiter) ? value.mid(1) : value;
        if (!path.isEmpty())
            path = AddEndPathDelim(path);
        // Climbs until a folder entry is found: for "a/b/x/" where "a/b" is known and "x" is not,
        // "a/b/" stays.
        while (!path.isEmpty() && !FolderExistsInArc(RemoveEndPathDelim(path)))
            path = AddEndPathDelim(RemoveEndPathDelim(path).section(FDelimiter, 0, -2));
        // The root is kept as an empty FPath, which matches the empty parent of a top-level entry
        // below.
        if (path == QString(FDelimiter))
            path.clear();
        FPath = path;
        FShown.clear();
        for (const auto &entry : FAll) {
            const QString parent = entry->FullPath().section(FDelimiter, 0, -2);
            if (parent == RemoveEndPathDelim(FPath))
                FShown.append(entry.get());
        }
        FItemCount = int(FShown.size());
    }
    PArcZMItem GetPArcZMItem(int index) override { return FShown.value(index); }
    QString GetItemText(PArcZMItem item, int) override { return item->DisplayName; }
    bool FolderExistsInArc(const QString &name) override { return Exists(name, true); }
    bool FileExistsInArc(const QString &name) override { return Exists(name, false); }
    bool FolderIsSubfolderOfThisArc(const QString &path) override { return FolderExistsInArc(RemoveEndPathDelim(path)); }
    bool FolderIsSubfolderOfThisPath(const QString &path) override
    {
        return FolderExistsInArc(FPath + RemoveEndPathDelim(path));
    }
    void OpenNonWinFS(const QString &path) override
    {
        if (path.isEmpty())
            throw EZMNonWinFSError(QStringLiteral("cannot open"));
        CurrentFileDealingWith = path;
    }
    void CloseNonWinFS() override {}

    // Entries (with everything below them) into dstFullPath, named relative
    // to containerPath.
    bool GetFiles(const QStringList &srcFullPaths, const QString &containerPath, const QString &dstFullPath,
                  const QString &, const QString &, const TActionToEnd &actionToEnd, bool, bool) override
    {
        // The exchange reads and clears the flag in one step, so one operation fails and the next
        // works again. Nothing has been written by then, and actionToEnd is not called.
        if (std::exchange(FailNextOperation, false))
            return false;
        const QString container = containerPath.isEmpty() ? QString() : AddEndPathDelim(containerPath);
        for (const auto &entry : FAll) {
            // The delimiter added to src keeps whole names apart: "a" takes "a/f" but not "ab/f".
            const bool chosen = std::any_of(srcFullPaths.begin(), srcFullPaths.end(), [&](const QString &src) {
                return entry->FullPath() == src || entry->FullPath().startsWith(AddEndPathDelim(src));
            });
            if (!chosen)
                continue;
            // Cuts the container off by length: with "a/b/" (4 characters) "a/b/c/f" becomes
            // "c/f". The chosen paths therefore have to lie under containerPath.
            const QString target = QDir(dstFullPath).filePath(entry->FullPath().mid(container.size()));
            if (entry->IsFolder) {
                QDir().mkpath(target);
                continue;
            }
            // The parent's own entry may come later in FAll or not be chosen at all, so the folder
            // is made here too.
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile file(target);
            if (!file.open(QIODevice::WriteOnly) || file.write(FContents.value(entry->FullPath())) < 0)
                return false;
        }
        // Runs in the caller's thread before the return, also when no entry matched.
        if (actionToEnd)
            actionToEnd();
        return true;
    }
    // Real files and folders added under containerPath.
    bool PutFiles(const QStringList &srcFullPaths, const QString &containerPath, const QString &, const QString &,
                  const TActionToEnd &actionToEnd, bool) override
    {
        if (std::exchange(FailNextOperation, false))
            return false;
        const QString container = containerPath.isEmpty() ? QString() : AddEndPathDelim(containerPath);
        for (const QString &source : srcFullPaths)
            AddReal(QFileInfo(source), container);
        if (actionToEnd)
            actionToEnd();
        return true;
    }
    bool DeleteItems(const QList<PArcZMItem> &items, const QString &, const TActionToEnd &actionToEnd, bool) override
    {
        if (std::exchange(FailNextOperation, false))
            return false;
        // Paths are copied first, since the items belong to FAll and are destroyed while it is
        // being filtered.
        QStringList paths;
        for (PArcZMItem item : items)
            paths << item->FullPath();
        std::erase_if(FAll, [&](const std::unique_ptr<TFSItem> &entry) {
            return std::any_of(paths.begin(), paths.end(), [&](const QString &path) {
                return entry->FullPath() == path || entry->FullPath().startsWith(AddEndPathDelim(path));
            });
        });
        // FShown still points at destroyed items until this call rebuilds it, so it comes before
        // actionToEnd, which may look at the list. If the current folder itself was deleted, this
        // also climbs to the nearest one left.
        SetPath(FPath);
        if (actionToEnd)
            actionToEnd();
        return true;
    }

    // The rest of the contract is not used by these tests.
    void PrepareExtraction(TTrdNonFS *, bool, const QStringList *, const QString &, const QString &, const QString &) override {}
    void ThreadExtract(TTrdNonFS *, const QStringList *, const QString &, const QString &, const QString &) override {}
    void ThreadInsert(TTrdNonFS *, const QStringList *, const QString &, const QString &) override {}
    void ThreadRename(TTrdNonFS *, const QString &, const QString &) override {}
    void ThreadAddOrCreateDir(TTrdNonFS *, const QStringList *, bool) override {}
    void ThreadDelete(TTrdNonFS *, const QStringList *) override {}
    void OperationThreadTerminated(TTrdNonFS *) override {}
    QString GetDestinationPath(const QString &, const QString &) override { return {}; }
    bool RenameItem(PArcZMItem, const QString &, const TActionToEnd &, bool) override { return false; }
    bool CreateDir(const QString &, const TActionToEnd &, bool) override { return false; }
    void GetHeaders(THeaderCol &) override {}
    void SortList(int, bool) override {}
    QString GetLastErrorMsg() override { return {}; }
    TSortType ColumnSortType(int) override { return stString; }
    TFormatType ColumnFormatType(int) override { return ftNone; }
    QString GetHintText(PArcZMItem) override { return {}; }
    void CalcDirSize(PArcZMItem) override {}
    bool IsOperationThreadRunning() override { return false; }
    bool CanYouHandleThis(const QString &) override { return false; }
    QString GetPluginName() override { return QStringLiteral("Plugin/memory"); }
    QString GetItemsProperties(bool, PArcZMItem) override { return {}; }
    bool EnumerateSubFolders(const QString &, bool, bool, bool, QStringList &) override { return false; }
    bool HasSubFolder(const QString &) override { return false; }

private:
    void AddReal(const QFileInfo &info, const QString &container)
    {
        const QString path = container + info.fileName();
        // isDir() is true for a link to a folder as well; the second check keeps such a link from
        // being walked, which could go round in circles. It is then added as an empty file,
        // because a folder cannot be opened for reading.
        if (info.isDir() && !info.isSymLink()) {
            AddEntry(path, true);
            // Hidden brings in dot files, and NoDotAndDotDot keeps the recursion from entering the
            // folder itself again or its parent.
            for (const QFileInfo &child : QDir(info.filePath()).entryInfoList(QDir::AllEntries | QDir::Hidden
                                                                              | QDir::NoDotAndDotDot))
                AddReal(child, path + FDelimiter);
            return;
        }
        QFile file(info.filePath());
        AddEntry(path, false, 0, 0, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    // Ignores case and looks for an entry of its own: with just "a/f" added, folder "a" does not
    // exist.
    bool Exists(const QString &name, bool folder) const
    {
        for (const auto &entry : FAll) {
            if (entry->IsFolder == folder && entry->FullPath().compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }
    std::vector<std::unique_ptr<TFSItem>> FAll;
    QList<PArcZMItem> FShown;
    QHash<QString, QByteArray> FContents;
};

} // namespace ZMMemoryNonWinFS
