#pragma once
// A list model over hand-made items and a view that records what the model
// asks of it: enough to drive the common model without any widget.
#include "frmLV/clsCommonFrmLVModel.h"
#include "frmLV/uNonFSModelIntf.h"
#include "platform/ShellFolder.h"

#include <QFile>

#include <QList>

namespace ZMFakeModel {

constexpr quint32 Dir = FILE_ATTRIBUTE_DIRECTORY;
constexpr quint32 File = FILE_ATTRIBUTE_NORMAL;

// Columns of the fake model: the eight default columns.
enum TFakeColumn { fcName, fcOnline, fcSize, fcType, fcModified, fcAccessed, fcCreated, fcAttrs };

class TFakeViewSync : public TLVViewSync
{
public:
    int Count = 0;
    int Focused = -1;
    QList<int> Repainted;
    QList<int> MadeVisible;
    QPoint LastHitPoint;
    int HitIndex = -1;

    int ItemsCount() const override { return Count; }
    void SetItemsCount(int count) override { Count = count; }
    void RepaintAll() override {}
    void BeginUpdate() override {}
    void EndUpdate() override {}
    int FocusedItemIndex() const override { return Focused; }
    void SetFocusedItemIndex(int index) override { Focused = index; }
    void MakeVisible(int index, bool) override { MadeVisible.append(index); }
    void RepaintItem(int index) override { Repainted.append(index); }
    void SetSortingHeaderIcon(int, int) override {}
    int GetItemAt(const QPoint &point) const override
    {
        const_cast<TFakeViewSync *>(this)->LastHitPoint = point;
        return HitIndex;
    }
};

class TFakeListModel : public TCommonFrmLVModel
{
public:
    int InitCalls = 0;
    int DropAsks = 0;
    int NextEffect = 1;
    bool ComputerFolder = false;

    QString GetSortText(PFSItem item, int column) override
    {
        switch (column) {
        case fcType: return item->TypeName;
        case fcAttrs: return item->Extra().LVAttrs;
        default: return item->DisplayName;
        }
    }
    quint64 GetSortDate(PFSItem item, int column) override
    {
        switch (column) {
        case fcAccessed: return item->FileData.ftLastAccessTime;
        case fcCreated: return item->FileData.ftCreationTime;
        default: return item->FileData.ftLastWriteTime;
        }
    }
    // Like the real models, sort keys come from the find data when the row
    // was never painted.
    qint64 GetSortSize(PFSItem item, int) override
    {
        return item->LVSize == LVSizeNotComputed ? SizeOf(item->FileData) : item->LVSize;
    }
    static qint64 SizeOf(const FindData &data)
    {
        return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? LVSizeFolder
               : data.dwFileAttributes == 0                     ? LVSizeNone
                                                                : qint64(data.nFileSize);
    }
    bool ColumnIsDate(int column) override { return column >= fcModified && column <= fcCreated; }
    bool ColumnIsSize(int column) override { return column == fcSize; }
    bool ColumnsAreShell() override { return false; }
    void InitFSItems(int startIndex, int endIndex) override
    {
        ++InitCalls;
        for (int i = std::max(0, startIndex); i <= endIndex && i < Count(); ++i) {
            PFSItem item = Item(i);
            if (!item->Empty)
                continue;
            const quint32 attributes = item->FileData.dwFileAttributes;
            item->LVSize = SizeOf(item->FileData);
            item->Empty = false;
        }
    }
    void GetDropEffectOnPath(const QMimeData *, const TZMShiftState &, const QPoint &, int &effect) override
    {
        ++DropAsks;
        effect = NextEffect;
    }
    void GetDropEffectOnItem(const QMimeData *, int, const TZMShiftState &, const QPoint &, int &effect) override
    {
        ++DropAsks;
        effect = NextEffect;
    }

    // Appends an item; returns it for further set-up.
    PFSItem Add(const QString &name, quint32 attributes, qint64 size = 0, quint64 modified = 0)
    {
        auto *item = new TFSItem;
        item->DisplayName = name;
        item->SetFullPath(QStringLiteral("/fake/") + name);
        item->FileData.cFileName = name;
        item->FileData.dwFileAttributes = attributes;
        item->FileData.nFileSize = quint64(size);
        item->FileData.ftLastWriteTime = modified;
        item->IsFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        item->IsFileSystem = attributes != 0;
        item->IndexInList = Count();
        Items().append(item);
        return item;
    }
    PFSItem AddUpDir()
    {
        PFSItem item = Add(QStringLiteral(".."), FILE_ATTRIBUTE_DIRECTORY);
        item->IsUpDir = true;
        return item;
    }
    QStringList Names() const
    {
        QStringList names;
        for (PFSItem item : Items())
            names.append(item->DisplayName);
        return names;
    }

protected:
    bool IsComputerFolder() const override { return ComputerFolder; }
};

// A model bound to a fake view, as a pane would set it up.
struct TFakePane
{
    TFakeViewSync View;
    TFakeListModel Model;
    TFakePane()
    {
        Model.InitFS(&View, nullptr);
        Model.PathIsVirtualFolder = false;
    }
    void Sync() { View.Count = Model.Count(); }
};

// An archive or FTP model over nothing: records what it is asked.
class TFakeNonFSModel : public TNonFSFolderModel
{
public:
    explicit TFakeNonFSModel(QString kind) : Kind(std::move(kind)) {}
    QString Kind;
    QString Source;       // archive path or connection name
    QStringList Visited;  // inner paths shown
    TFTPSettings Settings;
    bool ConnectOk = true;
    int ReReads = 0;

    // A fake server is a connection with a log, as a real one.
    TLocationCapabilities ShownLocationCapabilities() const override
    {
        TLocationCapabilities caps = TNonFSFolderModel::ShownLocationCapabilities();
        caps.ConnectionLog = Kind == QLatin1String("ftp");
        return caps;
    }

    bool DoYouHandleThisNonFSAndKeepHandler(const ItemIdList &file, bool force) override
    {
        const QString path = PathOfAbsoluteList(file);
        if (!path.endsWith(QLatin1String(".zip")) && !force)
            return false;
        Source = path;
        return path.endsWith(QLatin1String(".zip"));
    }
    QString CurrentNonWinFSName() const override { return Source; }
    bool SetPathFTP(const TFTPSettings &s, QStringList *log) override
    {
        Settings = s;
        log->append(QStringLiteral("USER ") + s.UserName);
        Source = QStringLiteral("ftp://%1@%2:%3/").arg(s.UserName, s.TargetHost, s.TargetPort);
        return ConnectOk;
    }
    bool SetPath(const QString &path, bool) override
    {
        Visited << path;
        return true;
    }
    bool SetPath(const ItemIdList &, const ItemIdList &, int) override
    {
        Visited << QStringLiteral("<root>");
        return true;
    }
    void ReReadSource() override { ++ReReads; }
    void Back() override { Visited << QStringLiteral("<back>"); }
    bool IsThisPathRelative(QString &, bool) override { return false; }
    bool IsThisPathAbsolute(QString &, bool) override { return false; }
    bool IsPathStillAvailable() override { return QFile::exists(Source); }
    // New items: whether they are offered, and the tags asked for.
    bool TakesNewItems = false;
    QList<int> NewItemTags;
    bool CanCreateNewItems() override { return TakesNewItems; }
    QString CreateShortcut(int tag, const QString &, const QString &) override
    {
        NewItemTags << tag;
        return {};
    }
};

} // namespace ZMFakeModel
