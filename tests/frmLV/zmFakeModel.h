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
    TLVViewMode Mode = vmReport;

    int ItemsCount() const override { return Count; }
    TLVViewMode ViewMode() const override { return Mode; }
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

// A location over nothing: the test adds the items to its model itself
// (Add), and the location answers for their sort keys, rows and drops.
class TFakeListLocation : public TLocationSource, public TLocationRows, public TLocationExtras
{
public:
    TFakeListLocation() : TLocationRows(this), TLocationExtras(this) {}
    TLocationRows *Rows() override { return this; }
    TLocationExtras *Extras() override { return this; }

    int InitCalls = 0; // rows made ready
    int DropAsks = 0;
    int NextEffect = 1;
    bool ComputerFolder = false;
    bool ShellCounts = false; // items outside the file system count as virtual, as the shell's do

    bool OpenFolder(const QString &) override { return true; }
    QString FolderText() const override { return QStringLiteral("/fake"); }
    TItemCount CountsAs(PFSItem item) override
    {
        return ShellCounts && !item->IsFileSystem ? TItemCount::Virtual : TLocationRows::CountsAs(item);
    }
    TZMJob::TWork ListingWork(TLocationBatchSink) override
    {
        return [](TZMJob &) { return TZMJobResult::Done(); };
    }
    TLocationCapabilities Capabilities() const override
    {
        TLocationCapabilities caps;
        caps.ShowsDrives = ComputerFolder;
        return caps;
    }
    QString ItemText(PFSItem item, int column, int) override { return column == 0 ? item->DisplayName : QString(); }
    QString SortText(PFSItem item, int column) override
    {
        switch (column) {
        case fcType: return item->TypeName;
        case fcAttrs: return item->Extra().LVAttrs;
        default: return item->DisplayName;
        }
    }
    quint64 SortDate(PFSItem item, int column) override
    {
        switch (column) {
        case fcAccessed: return item->FileData.ftLastAccessTime;
        case fcCreated: return item->FileData.ftCreationTime;
        default: return item->FileData.ftLastWriteTime;
        }
    }
    // Like the real locations, sort keys come from the find data when the
    // row was never painted.
    qint64 SortSize(PFSItem item, int) override
    {
        return item->LVSize == LVSizeNotComputed ? SizeOf(item->FileData) : item->LVSize;
    }
    static qint64 SizeOf(const FindData &data)
    {
        return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? LVSizeFolder
               : data.dwFileAttributes == 0                     ? LVSizeNone
                                                                : qint64(data.nFileSize);
    }
    TLocationColumnKind ColumnKind(int column) override
    {
        if (column >= fcModified && column <= fcCreated)
            return TLocationColumnKind::Date;
        return column == fcSize ? TLocationColumnKind::Size : TLocationColumnKind::Text;
    }
    void PrepareItem(TFSItem &item) override
    {
        ++InitCalls;
        item.LVSize = SizeOf(item.FileData);
        item.Empty = false;
    }
    int DropEffect(const QMimeData *, PFSItem, const TZMShiftState &) override
    {
        ++DropAsks;
        return NextEffect;
    }
};

// Appends an item to a model's list; returns it for further set-up.
inline PFSItem Add(TCommonFrmLVModel &model, const QString &name, quint32 attributes, qint64 size = 0,
                   quint64 modified = 0)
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
    item->IndexInList = model.Count();
    model.Items().append(item);
    return item;
}

inline PFSItem AddUpDir(TCommonFrmLVModel &model)
{
    PFSItem item = Add(model, QStringLiteral(".."), FILE_ATTRIBUTE_DIRECTORY);
    item->IsUpDir = true;
    return item;
}

inline QStringList Names(const TCommonFrmLVModel &model)
{
    QStringList names;
    for (PFSItem item : model.Items())
        names.append(item->DisplayName);
    return names;
}

// The shared model over a fake location, bound to a fake view, as a pane
// would set it up.
struct TFakePane
{
    TFakeViewSync View;
    TFakeListLocation Location;
    TCommonFrmLVModel Model;
    TFakePane()
    {
        Model.SetLocation(&Location);
        Model.InitFS(&View, nullptr);
        Model.PathIsVirtualFolder = false;
    }
    void Sync() { View.Count = Model.Count(); }
};

// An archive or FTP location over nothing: records what it is asked.
class TFakeNonFSLocation : public TNonFSLocation, public TLocationExtras
{
public:
    explicit TFakeNonFSLocation(QString kind) : TLocationExtras(this), Kind(std::move(kind)) {}
    TLocationExtras *Extras() override { return this; }
    QString Kind;
    QString Source;       // archive path or connection name
    QStringList Visited;  // inner paths shown
    TFTPSettings Settings;
    bool ConnectOk = true;
    int ReReads = 0;

    bool OpenFolder(const QString &path) override
    {
        Visited << path;
        return true;
    }
    bool OpenFolderID(const ItemIdList &, ItemIdList &) override
    {
        Visited << QStringLiteral("<root>");
        return true;
    }
    QString FolderText() const override { return Source; }
    TZMJob::TWork ListingWork(TLocationBatchSink) override
    {
        return [](TZMJob &) { return TZMJobResult::Done(); };
    }
    // A fake server is a connection with a log, as a real one.
    TLocationCapabilities Capabilities() const override
    {
        TLocationCapabilities caps;
        caps.ConnectionLog = Kind == QLatin1String("ftp");
        caps.NewItems = TakesNewItems;
        return caps;
    }
    QString ItemText(PFSItem item, int column, int) override { return column == 0 ? item->DisplayName : QString(); }

    bool DoYouHandleThisNonFSAndKeepHandler(const ItemIdList &file, bool force) override
    {
        const QString path = PathOfAbsoluteList(file);
        if (!path.endsWith(QLatin1String(".zip")) && !force)
            return false;
        Source = path;
        return path.endsWith(QLatin1String(".zip"));
    }
    QString SourceName() const override { return Source; }
    bool Connect(const TFTPSettings &s, QStringList *log) override
    {
        Settings = s;
        log->append(QStringLiteral("USER ") + s.UserName);
        Source = QStringLiteral("ftp://%1@%2:%3/").arg(s.UserName, s.TargetHost, s.TargetPort);
        return ConnectOk;
    }
    // Nothing is handed to the operation service to perform here.
    bool PerformOperation(const TZMOperationRequest &, const TZMJobAttach &) override { return false; }
    bool ReRead() override
    {
        ++ReReads;
        return true;
    }
    void LeaveRoot() override { Visited << QStringLiteral("<back>"); }
    bool IsStillAvailable() override { return QFile::exists(Source); }
    // New items: whether they are offered, and the tags asked for.
    bool TakesNewItems = false;
    QList<int> NewItemTags;
    TLocationAnswer CreateNewItem(int tag, const QString &, const QString &, QString &) override
    {
        NewItemTags << tag;
        return TLocationAnswer::Done();
    }
};

// The pane's model over a fake archive or FTP location; made gets the location.
inline std::unique_ptr<TCommonFrmLVModel> FakeNonFSModel(const QString &kind, TFakeNonFSLocation **made = nullptr)
{
    auto location = std::make_unique<TFakeNonFSLocation>(kind);
    if (made)
        *made = location.get();
    return std::make_unique<TCommonFrmLVModel>(std::move(location));
}

} // namespace ZMFakeModel
