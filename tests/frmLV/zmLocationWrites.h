#pragma once
// What a location writes of the location contract: the five operations every
// location must write, the core's defaults it replaces, and the operations of
// the optional roles it writes (found by comparing the functions its virtual
// calls reach with those of a bare location and of the roles' defaults).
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

template <typename TRole>
struct TOperation
{
    const char *Name;
    std::function<const void *(TRole &)> Target;
};
#define ZM_CORE(name) TOperation<TLocationSource>{#name, [](TLocationSource &l) { return Resolved(l, &TLocationSource::name); }}
#define ZM_ROWS(name) TOperation<TLocationRows>{#name, [](TLocationRows &r) { return Resolved(r, &TLocationRows::name); }}
#define ZM_EXTRAS(name) TOperation<TLocationExtras>{#name, [](TLocationExtras &e) { return Resolved(e, &TLocationExtras::name); }}

// The operations of the core that have a default.
inline const QList<TOperation<TLocationSource>> &CoreDefaults()
{
    static const QList<TOperation<TLocationSource>> operations{
        ZM_CORE(OpenFolderID), ZM_CORE(FolderID),       ZM_CORE(OpenFallbackFolder), ZM_CORE(FolderView),
        ZM_CORE(Crumbs),       ZM_CORE(ParentFolder),   ZM_CORE(IsRelativePath),     ZM_CORE(IsAbsolutePath),
        ZM_CORE(IsStillAvailable), ZM_CORE(Enter),      ZM_CORE(LeaveRoot),          ZM_CORE(ReRead),
        ZM_CORE(ItemCapabilities), ZM_CORE(MakeJob),    ZM_CORE(Rename),             ZM_CORE(CreateFolder),
        ZM_CORE(Attach),       ZM_CORE(Detach),         ZM_CORE(Rows),               ZM_CORE(Extras),
    };
    return operations;
}

// The operations of the optional roles.
inline const QList<TOperation<TLocationRows>> &RowsOperations()
{
    static const QList<TOperation<TLocationRows>> operations{
        ZM_ROWS(ItemHint),      ZM_ROWS(ItemIconIndex), ZM_ROWS(ItemName),     ZM_ROWS(NameForRenaming),
        ZM_ROWS(RenameRefusal), ZM_ROWS(LanguageChanged), ZM_ROWS(ColumnKind), ZM_ROWS(SortText),
        ZM_ROWS(SortDate),      ZM_ROWS(SortSize),      ZM_ROWS(CompareIDs),   ZM_ROWS(PrepareItem),
        ZM_ROWS(CountsAs),      ZM_ROWS(ReadEntriesFor), ZM_ROWS(ItemAdopted), ZM_ROWS(ListingEnded),
    };
    return operations;
}

inline const QList<TOperation<TLocationExtras>> &ExtrasOperations()
{
    static const QList<TOperation<TLocationExtras>> operations{
        ZM_EXTRAS(ContextMenu),   ZM_EXTRAS(ShowItemProperties), ZM_EXTRAS(ClipboardData), ZM_EXTRAS(DragData),
        ZM_EXTRAS(DragEnded),     ZM_EXTRAS(Paste),              ZM_EXTRAS(DropEffect),    ZM_EXTRAS(Drop),
        ZM_EXTRAS(CreateNewItem), ZM_EXTRAS(FolderSize),         ZM_EXTRAS(EnumerateIDs),  ZM_EXTRAS(EnumeratePaths),
        ZM_EXTRAS(FolderHasSubFolder),
    };
    return operations;
}

// The names of those of operations that role writes in place of plain's.
template <typename TRole>
QStringList WrittenOf(TRole *role, TRole &plain, const QList<TOperation<TRole>> &operations, const QString &prefix)
{
    QStringList written;
    for (const TOperation<TRole> &op : operations)
        if (role && op.Target(*role) != op.Target(plain))
            written << prefix + QString::fromLatin1(op.Name);
    return written;
}

// What a location writes: the five every location must, the core's defaults
// it replaces, then those of its optional roles ("Rows." and "Extras.").
inline QStringList Written(TLocationSource &location)
{
    TBareLocation bare;
    TLocationRows plainRows(&bare);
    TLocationExtras plainExtras(&bare);
    QStringList written{"OpenFolder", "FolderText", "ListingWork", "Capabilities", "ItemText"};
    written << WrittenOf(&location, static_cast<TLocationSource &>(bare), CoreDefaults(), QString());
    written << WrittenOf(location.Rows(), plainRows, RowsOperations(), QStringLiteral("Rows."));
    written << WrittenOf(location.Extras(), plainExtras, ExtrasOperations(), QStringLiteral("Extras."));
    return written;
}
#endif

} // namespace ZMLocationWrites
