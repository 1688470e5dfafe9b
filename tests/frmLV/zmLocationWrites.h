#pragma once
// What a location writes of the location contract: the five operations every
// location must write, and the defaults it replaces (found by comparing the
// functions its virtual calls reach with those of a bare location).
#include "frmLV/uLocationSource.h"

#include <QStringList>

#include <functional>

namespace ZMLocationWrites {

// A location that writes only what every location must.
class TBareLocation : public TLocationSource
{
public:
    bool OpenFolder(const QString &) override { return true; }
    QString FolderText() const override { return QStringLiteral("bare"); }
    TZMJob::TWork ListingWork(TLocationBatchSink sink) override
    {
        return [sink](TZMJob &) {
            auto *item = new TFSItem;
            item->DisplayName = QStringLiteral("only");
            sink({item});
            return TZMJobResult::Done();
        };
    }
    TLocationCapabilities Capabilities() const override { return {}; }
    QString ItemText(PFSItem item, int column, int) override { return column == 0 ? item->DisplayName : QString(); }
};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpmf-conversions"
// The function a virtual call reaches (a GCC extension).
template <typename TObject, typename TMember>
const void *Resolved(TObject &object, TMember member)
{
    return reinterpret_cast<const void *>((void (*)())(object.*member));
}
#define ZM_RESOLVES_MEMBERS 1

struct TOperation
{
    const char *Name;
    std::function<const void *(TLocationSource &)> Target;
};
#define ZM_LOC(name) TOperation{#name, [](TLocationSource &l) { return Resolved(l, &TLocationSource::name); }}

// The operations of the contract that have a default.
inline const QList<TOperation> &DefaultedOperations()
{
    static const QList<TOperation> operations{
        ZM_LOC(ItemHint),  ZM_LOC(ItemIconIndex), ZM_LOC(ColumnKind),   ZM_LOC(SortText),
        ZM_LOC(SortDate),  ZM_LOC(SortSize),      ZM_LOC(ParentFolder), ZM_LOC(Rename),
        ZM_LOC(NameForRenaming), ZM_LOC(CreateFolder), ZM_LOC(RunItem), ZM_LOC(MakeJob),
        // What the pane asks of a location beyond listing and texts.
        ZM_LOC(OpenFolderID), ZM_LOC(FolderID), ZM_LOC(OpenFallbackFolder), ZM_LOC(FolderView), ZM_LOC(Crumbs),
        ZM_LOC(Attach), ZM_LOC(Detach), ZM_LOC(LanguageChanged), ZM_LOC(ListingEnded), ZM_LOC(ItemAdopted),
        ZM_LOC(ReadsByDifference), ZM_LOC(PrepareItem), ZM_LOC(ItemName), ZM_LOC(OwnColumns), ZM_LOC(CompareIDs),
        ZM_LOC(ShowsDrives), ZM_LOC(CountsAs), ZM_LOC(Enter), ZM_LOC(LeaveRoot), ZM_LOC(LeftAtItsRoot), ZM_LOC(ReRead), ZM_LOC(IsRelativePath), ZM_LOC(IsAbsolutePath),
        ZM_LOC(IsStillAvailable), ZM_LOC(EnumerateIDs), ZM_LOC(EnumeratePaths), ZM_LOC(FolderHasSubFolder),
        ZM_LOC(ItemCapabilities), ZM_LOC(CanRename), ZM_LOC(RenameRefusal), ZM_LOC(CanCreateFolder),
        ZM_LOC(OffersNewItems), ZM_LOC(CreateFolderIn), ZM_LOC(CreateNewItem), ZM_LOC(FolderSize),
        ZM_LOC(ShowItemProperties), ZM_LOC(ContextMenu), ZM_LOC(ClipboardData), ZM_LOC(DragData),
        ZM_LOC(DragEnded), ZM_LOC(Paste), ZM_LOC(DropEffect), ZM_LOC(Drop),
    };
    return operations;
}

// What a location writes: the five every location must, and the defaults it replaces.
inline QStringList Written(TLocationSource &location)
{
    TBareLocation bare;
    QStringList written{"OpenFolder", "FolderText", "ListingWork", "Capabilities", "ItemText"};
    for (const TOperation &op : DefaultedOperations())
        if (op.Target(location) != op.Target(bare))
            written << QString::fromLatin1(op.Name);
    return written;
}
#endif

} // namespace ZMLocationWrites
