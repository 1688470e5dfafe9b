#include "frmLV/clsCommonFrmLVModel.h"
#include "frmLV/uPlainNameOrder.h"
#include "platform/IconRegistry.h"

#include "frmLV/clsZMColumnHeader.h"
#include "Utils/uPIDL.h"
#include "Utils/uSettings.h"
#include "Utils/uThumbnails.h"
#include "Utils/uSettingsLists.h"
#include "Utils/uThreadManager.h"
#include "Utils/uZMJob.h"
#include "Utils/uZMMask.h"
#include "frmLV/uDroppedData.h"
#include "platform/uProcessMemory.h"

#include <QFileInfo>
#include <QLocale>
#include <QVariant>
#include <QtEndian>

#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <iterator>
#include <new>
#include <type_traits>

namespace {

int Sign(int value)
{
    return (value > 0) - (value < 0);
}

template <typename T>
int ThreeWay(T a, T b)
{
    return (a > b) - (a < b);
}

// The compiled mask of the last rule text asked for; rules change rarely
// while every listed item is tested.
const TZMMask &MaskFor(const QString &text)
{
    static thread_local TZMMask cached;
    if (cached.Text() != text || (text.isEmpty() && cached.Text().isNull() != text.isNull()))
        cached = TZMMask(text);
    return cached;
}

// Trims the characters up to the space (code 32 and below) at both ends.
QString TrimControls(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

TColor GetFileColorForName(const QString &fileName)
{
    for (const TFileColor &rule : std::as_const(ZMSettings::FileColors)) {
        const QString masks = TrimControls(rule.FileExtension);
        if (!masks.isEmpty() && TZMMask(masks).Matches(fileName))
            return rule.FileColor;
    }
    return clNone;
}

namespace {

// The "C" locale compares code points only (no digit runs, no case folding):
// collate with the language-neutral English rules instead.
QLocale CollationLocale()
{
    const QLocale locale;
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
}

// Names in the order people read them: numbers by value, case ignored.
QCollator LogicalCollator()
{
    QCollator collator(CollationLocale());
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace

void TCommonFrmLVModel::MakeNameOrderAhead() { TPlainNameOrder::MakeAhead(LogicalCollator()); }

TCommonFrmLVModel::TCommonFrmLVModel()
{
    Filter = QStringLiteral("*.*");
    FDraggingOverListDropEffect = -1;
    FDraggingOverListShiftState = {};
    FLogicalCollator = LogicalCollator();
    TPlainNameOrder::MakeAhead(FLogicalCollator);
    FLocaleCollator = QCollator(CollationLocale());
    FLocaleCollator.setCaseSensitivity(Qt::CaseSensitive);
}

TCommonFrmLVModel::TCommonFrmLVModel(std::unique_ptr<TLocationSource> location) : TCommonFrmLVModel()
{
    FOwnedLocation = std::move(location);
    SetLocation(FOwnedLocation.get());
}

void TCommonFrmLVModel::SetLocation(TLocationSource *location)
{
    if (FLocation && FLocation->Host() == this)
        FLocation->SetHost(nullptr);
    FLocation = location;
    FPlainRows = location ? std::make_unique<TLocationRows>(location) : nullptr;
    FPlainExtras = location ? std::make_unique<TLocationExtras>(location) : nullptr;
    if (FLocation)
        FLocation->SetHost(this);
}

TLocationRows *TCommonFrmLVModel::LocationRows() const
{
    if (!FLocation)
        return nullptr;
    TLocationRows *own = FLocation->Rows();
    return own ? own : FPlainRows.get();
}

TLocationExtras *TCommonFrmLVModel::LocationExtras() const
{
    if (!FLocation)
        return nullptr;
    TLocationExtras *own = FLocation->Extras();
    return own ? own : FPlainExtras.get();
}

TCommonFrmLVModel::~TCommonFrmLVModel()
{
    StopListing();
    if (FAlternativeView && FAlternativeView->CurrentSource() == this) {
        FAlternativeView->Clear();
        FAlternativeView->SetCurrentSource(nullptr); // the view reads no item of a model gone
    }
    FreeItems();
    SetLocation(nullptr); // a location this model owns goes without a host
}

// ---------------------------------------------------------------- set-up

void TCommonFrmLVModel::InitFS(TLVViewSync *viewSync, QObject *callbackDestinator)
{
    FCanCalcDirSize = true;
    OnlineStorageFolder = false;
    LVSync = viewSync;
    FThreadCallbackDestinator = callbackDestinator;
    FItemRequests.SetDestinator(callbackDestinator);
    FilterAttrs.bFilterOnFN = false;
    FilterAttrs.bFilterOnModDate = false;
    FilterAttrs.bFilterOnCreatDate = false;
    FilterAttrs.bFilterOnLastAccDate = false;
    FilterAttrs.bFilterOnAttr = false;
    FSortOrderAsc = true;
    FSortWithLogicalOrder = true;
    DesktopPath = PIDLToPath(PIDLDesktopDirectory);
    sTempInternetFiles = GetSpecialFolderPath(CSIDL_INTERNET_CACHE);
    sFontsDir = GetSpecialFolderPath(CSIDL_FONTS);
    sHistory = GetSpecialFolderPath(CSIDL_HISTORY);
    PathIsVirtualFolder = true;
    BoldedListItem = nullptr;
    if (FLocation) {
        const TLocationCapabilities caps = FLocation->Capabilities();
        FCanCalcDirSize = caps.FolderSizes;
        if (caps.ShowsAllItsItems)
            bShowHiddenSystem = true;
        if (caps.RowsAsFound)
            FirstRowsWaitMs = 0;
        FLocation->Attach(viewSync, callbackDestinator);
    }
}

void TCommonFrmLVModel::CloseFS()
{
    if (FLocation) {
        FLocation->Detach();
        if (FLocation->FolderID().IsNone())
            FullPIDL = ItemIdList(); // the file it showed is no longer shown
    }
    if (FThreadCallbackDestinator)
        SharedThreadManager()->FlushAllMessageCache(FThreadCallbackDestinator, nullptr);
}

bool TCommonFrmLVModel::IsComputerFolder() const
{
    if (FLocation)
        return FLocation->Capabilities().ShowsDrives;
    return !FullPIDL.IsNone() && FullPIDL == PIDLMyComputer;
}

// ---------------------------------------------------------------- item access

PFSItem TCommonFrmLVModel::GetFSItem(int index)
{
    if (index < 0 || index >= Count())
        return nullptr;
    return FItems.at(index);
}

PFSItem TCommonFrmLVModel::GetFSItem(const ItemIdList &list)
{
    if (list.IsNone())
        return nullptr;
    const TFSItemMatcher matcher(list);
    for (PFSItem item : std::as_const(FItems)) {
        if (matcher.Matches(*item))
            return item;
    }
    return nullptr;
}

PFSItem TCommonFrmLVModel::GetFSItemFocused()
{
    if (!LVSync || LVSync->FocusedItemIndex() < 0)
        return nullptr;
    return GetFSItem(LVSync->FocusedItemIndex());
}

int TCommonFrmLVModel::DragOverWichItem()
{
    return BoldedListItem ? BoldedListItem->IndexInList : -1;
}

// ---------------------------------------------------------------- sorting

void TCommonFrmLVModel::SetSortOrderAsc(bool value)
{
    FSortOrderAsc = value;
}

void TCommonFrmLVModel::SetbSortFolders(bool value)
{
    FbSortFolders = value;
}

void TCommonFrmLVModel::SetSortColumnIndex(int value)
{
    FSortColumnIndex = value;
}

void TCommonFrmLVModel::SetAlternativeView(TLVAlterView *view)
{
    FAlternativeView = view;
}

void TCommonFrmLVModel::SetHeaderIcon(int column, bool ascending)
{
    if (LVSync)
        LVSync->SetSortingHeaderIcon(column, ascending ? FImageSortAscIdx : FImageSortDescIdx);
}

const QCollator &TCommonFrmLVModel::SortCollator() const
{
    return FSortWithLogicalOrder ? FLogicalCollator : FLocaleCollator;
}

int TCommonFrmLVModel::CompareSortTexts(const QString &a, const QString &b) const
{
    return Sign(SortCollator().compare(a, b));
}

TCommonFrmLVModel::TKeyKind TCommonFrmLVModel::SortKeyKind()
{
    if (ColumnsAreShell())
        return TKeyKind::Shell;
    if (ColumnIsDate(FSortColumnIndex))
        return TKeyKind::Date;
    if (ColumnIsSize(FSortColumnIndex) || ColumnIsNumber(FSortColumnIndex))
        return TKeyKind::Size;
    return TKeyKind::Text;
}

TCommonFrmLVModel::TSortRules TCommonFrmLVModel::CurrentSortRules()
{
    TSortRules rules;
    rules.Kind = SortKeyKind();
    rules.Column = FSortColumnIndex;
    rules.Ascending = FSortOrderAsc;
    rules.SortFolders = FbSortFolders;
    rules.ComputerFolder = IsComputerFolder();
    rules.VirtualFolder = PathIsVirtualFolder;
    rules.Logical = FSortWithLogicalOrder;
    return rules;
}

// Dates and sizes come from the find data the listing gathered; nothing is
// asked of the file system here. Texts are shared copies, not made anew.
const QString &TCommonFrmLVModel::EntryText(const QString *text)
{
    static const QString none;
    return text ? *text : none;
}

TCommonFrmLVModel::TSortEntry TCommonFrmLVModel::MakeSortEntry(PFSItem item, const TSortRules &rules, TSortTexts &texts,
                                                               TNameKeys *keys, const TPlainNameOrder *keyOrder,
                                                               bool keepName)
{
    TSortEntry entry;
    entry.Item = item;
    entry.UpDir = item->IsUpDir;
    entry.Bare = item->FileData.dwFileAttributes == 0;
    entry.Folder = item->IsFolder;
    QString name = GetSortText(item, 0);
    const bool keyed = keys && keyOrder && keys->Append(*keyOrder, name);
    if (keepName || !keyed)
        entry.Name = texts.Add(std::move(name));
    if (entry.Folder && FoldersByDisplay(rules)) {
        entry.Other = texts.Add(item->DisplayName); // the column's key is never asked for then
        return entry;
    }
    switch (rules.Kind) {
    case TKeyKind::Shell: break;
    case TKeyKind::Date: entry.Number = qint64(GetSortDate(item, rules.Column)); break;
    case TKeyKind::Size: entry.Number = GetSortSize(item, rules.Column); break;
    case TKeyKind::Text:
        if (rules.Column != dcName)
            entry.Other = texts.Add(GetSortText(item, rules.Column));
        break;
    }
    return entry;
}

namespace {

// Runs part(k) for every k below parts side by side: the first part on this
// thread, the others on the pool. A sort runs on a pool thread itself (a
// pool's engine started from there finds no thread left and runs every part
// on one), so a part the pool cannot start while this thread works is run
// here once the first is done. Every part has ended when this returns, also
// when one failed.
void RunSortParts(size_t parts, const std::function<void(size_t)> &part)
{
    std::vector<QFuture<void>> others;
    others.reserve(parts > 0 ? parts - 1 : 0);
    for (size_t k = 1; k < parts; ++k)
        others.push_back(QtConcurrent::run([&part, k] { part(k); }));
    std::exception_ptr failure;
    try {
        if (parts > 0)
            part(0);
    } catch (...) {
        failure = std::current_exception();
    }
    for (QFuture<void> &other : others) {
        try {
            other.waitForFinished(); // runs a part not started yet on this thread
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCollator MakeSortCollator(const QCollator &like)
{
    QCollator collator(like.locale());
    collator.setNumericMode(like.numericMode());
    collator.setCaseSensitivity(like.caseSensitivity());
    return collator;
}

} // namespace

// Orders entries by index. Collation keys compare as bytes; each is made
// once, the first time a comparison needs it, and lives as long as the order.
class TCommonFrmLVModel::TEntryOrder
{
public:
    // The entries to order, kept by the caller.
    class TEntries
    {
    public:
        TEntries(const std::vector<TSortEntry> &list) : FList(list.data()), FCount(list.size()) {}
        TEntries(const TSortEntryBuffer &list) : FList(list.Data()), FCount(list.Size()) {}
        const TSortEntry &operator[](size_t i) const { return FList[i]; }
        size_t size() const { return FCount; }

    private:
        const TSortEntry *FList = nullptr;
        size_t FCount = 0;
    };

    // names: the rank keys of the entries' names, made already in the
    // collator's plain order (taken over), or none.
    TEntryOrder(TEntries entries, const TSortRules &rules, const QCollator &collator, TCommonFrmLVModel *model,
                TNameKeys *names = nullptr)
        : FEntries(entries), FRules(rules), FCollator(&collator), FModel(model),
          FKeys(std::make_shared<TKeyStore>()), FPlainOrder(TPlainNameOrder::For(collator))
    {
        MakeKeys(rules, names);
    }
    // The same order for another thread: the keys are shared (each thread
    // makes those of its own entries), the collator is the thread's own.
    TEntryOrder(const TEntryOrder &other, const QCollator &collator) : TEntryOrder(other) { FCollator = &collator; }

    // The order of the panes: ".." first; outside virtual folders, items
    // without attributes next; folders before files; folders in name order
    // unless they sort by column (always by column in the Computer folder);
    // then the column's key in the chosen direction, equal keys by ascending name.
    int Compare(size_t i, size_t j)
    {
        const TSortEntry &a = FEntries[i];
        const TSortEntry &b = FEntries[j];
        if (!a.Item || !b.Item || a.Item == b.Item)
            return 0;
        if (a.UpDir)
            return -1;
        if (b.UpDir)
            return 1;
        if (!FRules.VirtualFolder && a.Bare != b.Bare)
            return a.Bare ? -1 : 1;
        if (a.Folder != b.Folder)
            return a.Folder ? -1 : 1;
        TKeyStore &keys = *FKeys;
        if (a.Folder && FoldersByDisplay(FRules))
            return CompareTexts(keys.Display, i, EntryText(a.Other), j, EntryText(b.Other));
        int r = 0;
        switch (FRules.Kind) {
        case TKeyKind::Shell:
            r = FModel ? -Sign(FModel->ComparePIDLs(FRules.Column, a.Item->ID(), b.Item->ID())) : 0;
            break;
        case TKeyKind::Date:
        case TKeyKind::Size: r = -ThreeWay(a.Number, b.Number); break;
        case TKeyKind::Text:
            r = FRules.Column == dcName ? -CompareTexts(keys.Name, i, EntryText(a.Name), j, EntryText(b.Name))
                                        : -CompareTexts(keys.Text, i, EntryText(a.Other), j, EntryText(b.Other));
            break;
        }
        if (FRules.Ascending)
            r = -r;
        if (FRules.Column != dcName && r == 0)
            return CompareTexts(keys.Name, i, EntryText(a.Name), j, EntryText(b.Name));
        return r;
    }

    // A stable merge sort of indexes: entries that compare equal keep their
    // order. Off the UI thread a long list is cut into parts sorted side by
    // side, then merged in order (which keeps it stable).
    std::vector<PFSItem> Sorted()
    {
        if (std::optional<std::vector<PFSItem>> byName = SortedByPlainNames())
            return std::move(*byName);
        std::vector<quint32> order(FEntries.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = quint32(i);
        const auto by = [](TEntryOrder &o) { return [&o](quint32 a, quint32 b) { return o.Compare(a, b) < 0; }; };
        const size_t parts = FModel ? 1 : SortParts(order.size());
        if (parts <= 1) {
            std::stable_sort(order.begin(), order.end(), by(*this));
        } else {
            std::vector<size_t> bounds(parts + 1);
            for (size_t k = 0; k <= parts; ++k)
                bounds[k] = order.size() * k / parts;
            RunSortParts(parts, [&](size_t k) {
                const QCollator own = MakeSortCollator(*FCollator); // a collator serves one thread
                TEntryOrder view(*this, own);
                std::stable_sort(order.begin() + qsizetype(bounds[k]), order.begin() + qsizetype(bounds[k + 1]), by(view));
            });
            for (size_t k = 1; k < parts; ++k)
                std::inplace_merge(order.begin(), order.begin() + qsizetype(bounds[k]),
                                   order.begin() + qsizetype(bounds[k + 1]), by(*this));
        }
        std::vector<PFSItem> items(order.size());
        for (size_t i = 0; i < order.size(); ++i)
            items[i] = FEntries[order[i]].Item;
        return items;
    }

private:
    // The order by name of a list whose names are all plain, as Compare
    // makes it, on a compact copy: each entry's place (".." first, then
    // entries without attributes, then folders) and the rank key it is
    // ordered by, its first bytes held in place (24 bytes a row, so that
    // the sort moves little memory).
    struct TPlainRow
    {
        // The key's first 16 bytes, big-endian, 0 after its end (a key holds
        // no 0 byte): most names differ within them. Complemented in a row
        // compared in descending order.
        quint64 Head;
        quint64 Next;
        quint32 Index;
        quint8 Place;
        bool Reversed; // compared in descending order
        bool Display;  // ordered by the display name's key, not the name's
    };
    static_assert(sizeof(TPlainRow) <= 24);
    static quint64 KeyBytes(const char *key, quint32 length, quint32 from)
    {
        if (from + 8 <= length)
            return qFromBigEndian<quint64>(key + from); // most keys: one load
        quint64 bytes = 0;
        for (quint32 k = from; k < from + 8; ++k)
            bytes = (bytes << 8) | (k < length ? quint8(key[k]) : 0U);
        return bytes;
    }
    // The whole rank key of a row, for the rare rows whose first 16 bytes tie.
    QByteArrayView PlainKey(const TPlainRow &row) const
    {
        const TKeys &text = row.Display ? FKeys->Display : FKeys->Name;
        return QByteArrayView(text.Plain.constData() + text.Start[row.Index],
                              text.Start[row.Index + 1] - text.Start[row.Index]);
    }
    // Rows of the same place whose first 16 bytes tie: the rest of their
    // keys decides, a key that ends there first (the other way round for
    // rows compared in descending order).
    int CompareTails(const TPlainRow &a, const TPlainRow &b) const
    {
        const QByteArrayView ka = PlainKey(a), kb = PlainKey(b);
        if (ka.size() <= 16 && kb.size() <= 16)
            return 0;
        const int r = Sign(ka.sliced(std::min<qsizetype>(ka.size(), 16)).compare(kb.sliced(std::min<qsizetype>(kb.size(), 16))));
        return a.Reversed ? -r : r;
    }
    // The order of the rows: their place, their first 16 key bytes (held
    // complemented by rows in descending order, so that one comparison of
    // words serves both directions), the rest of their keys, their index.
    bool PlainRowBefore(const TPlainRow &a, const TPlainRow &b) const
    {
        if (a.Place != b.Place)
            return a.Place < b.Place;
        if (a.Head != b.Head)
            return a.Head < b.Head;
        if (a.Next != b.Next)
            return a.Next < b.Next;
        const int r = CompareTails(a, b);
        return r != 0 ? r < 0 : a.Index < b.Index;
    }
    // Entry i's row: its place and its rank key's first bytes.
    TPlainRow PlainRow(size_t i, bool foldersByDisplay) const
    {
        const TSortEntry &entry = FEntries[i];
        const bool display = foldersByDisplay && entry.Folder;
        const TKeys &text = display ? FKeys->Display : FKeys->Name;
        TPlainRow row;
        const char *key = text.Plain.constData() + text.Start[i];
        const quint32 length = text.Start[i + 1] - text.Start[i];
        row.Head = KeyBytes(key, length, 0);
        row.Next = KeyBytes(key, length, 8);
        row.Index = quint32(i);
        const bool bareFirst = !FRules.VirtualFolder && entry.Bare;
        row.Place = entry.UpDir ? 0 : quint8(1 + (bareFirst ? 0 : 2) + (entry.Folder ? 0 : 1));
        row.Reversed = !display && !FRules.Ascending;
        row.Display = display;
        if (row.Reversed) {
            row.Head = ~row.Head;
            row.Next = ~row.Next;
        }
        return row;
    }
    std::optional<std::vector<PFSItem>> SortedByPlainNames()
    {
        const TKeyStore &keys = *FKeys;
        if (!FPlainOrder || FRules.Kind != TKeyKind::Text || FRules.Column != dcName)
            return std::nullopt;
        const bool foldersByDisplay = FoldersByDisplay(FRules);
        for (size_t i = 0; i < FEntries.size(); ++i) {
            const TSortEntry &entry = FEntries[i];
            const TKeys &text = foldersByDisplay && entry.Folder ? keys.Display : keys.Name;
            if (!entry.Item || !text.IsPlain[i])
                return std::nullopt;
        }
        // Equal keys keep their order: the index decides, as a stable sort
        // would. Off the UI thread a long list is cut into parts, each made
        // into rows and sorted side by side, then merged straight into the
        // order (no copy of the rows): its first half from the parts' fronts
        // and the rest from their backs, side by side.
        std::vector<TPlainRow> rows(FEntries.size());
        const size_t parts = FModel ? 1 : PlainSortParts(rows.size());
        std::vector<size_t> bounds(parts + 1);
        for (size_t k = 0; k <= parts; ++k)
            bounds[k] = rows.size() * k / parts;
        const auto part = [&](size_t k) { return rows.begin() + qsizetype(bounds[k]); };
        const auto before = [this](const TPlainRow &a, const TPlainRow &b) { return PlainRowBefore(a, b); };
        const auto sortPart = [&](size_t k) {
            for (size_t i = bounds[k]; i < bounds[k + 1]; ++i)
                rows[i] = PlainRow(i, foldersByDisplay);
            std::sort(part(k), part(k + 1), before);
        };
        std::vector<PFSItem> items(rows.size());
        if (parts <= 1) {
            sortPart(0);
            for (size_t i = 0; i < rows.size(); ++i)
                items[i] = FEntries[rows[i].Index].Item;
            return items;
        }
        RunSortParts(parts, sortPart);
        const size_t half = items.size() / 2;
        constexpr size_t ahead = 8; // the entries of a part's rows a little ahead are fetched meanwhile
        const auto fronts = [&] {
            std::vector<size_t> next(bounds.begin(), bounds.end() - 1); // each part's first row not taken yet
            for (size_t i = 0; i < half; ++i) {
                size_t first = parts;
                for (size_t k = 0; k < parts; ++k)
                    if (next[k] < bounds[k + 1] && (first == parts || before(rows[next[k]], rows[next[first]])))
                        first = k;
                if (const size_t soon = next[first] + ahead; soon < bounds[first + 1])
                    __builtin_prefetch(&FEntries[rows[soon].Index]);
                items[i] = FEntries[rows[next[first]++].Index].Item;
            }
        };
        const auto backs = [&] {
            std::vector<size_t> end(bounds.begin() + 1, bounds.end()); // each part's rows not taken yet end here
            for (size_t i = items.size(); i-- > half;) {
                size_t last = parts;
                for (size_t k = 0; k < parts; ++k)
                    if (end[k] > bounds[k] && (last == parts || before(rows[end[last] - 1], rows[end[k] - 1])))
                        last = k;
                if (end[last] > bounds[last] + ahead)
                    __builtin_prefetch(&FEntries[rows[end[last] - 1 - ahead].Index]);
                items[i] = FEntries[rows[--end[last]].Index].Item;
            }
        };
        RunSortParts(2, [&](size_t k) { k == 0 ? fronts() : backs(); });
        return items;
    }

    // The keys of one text of each entry: plain names' rank keys, made at
    // the start back to back, else collation keys, made when first needed.
    struct TKeys
    {
        QByteArray Plain;
        std::vector<quint32> Start; // entry i's rank key: [Start[i], Start[i + 1]) of Plain
        std::vector<quint8> IsPlain;
        std::vector<std::optional<QCollatorSortKey>> Full;
    };
    struct TKeyStore
    {
        TKeys Name, Text, Display;
    };

    // The rank keys of the texts the rules compare; entries whose text is not plain get none.
    // Off the UI thread a long list's keys are made in parts side by side,
    // each into a buffer of its own, then joined.
    enum class TKeyed { All, Folders, NotFolders };
    void MakePlainKeys(TKeys &keys, const QString *TSortEntry::*text, TKeyed keyed)
    {
        const size_t count = FEntries.size();
        keys.Start.assign(count + 1, 0);
        keys.IsPlain.assign(count, 0);
        const size_t parts = FModel ? 1 : PlainSortParts(count);
        std::vector<size_t> bounds(parts + 1);
        for (size_t k = 0; k <= parts; ++k)
            bounds[k] = count * k / parts;
        std::vector<QByteArray> own(parts); // the first part's keys go straight to Plain
        std::vector<quint8> allPlain(parts, 1);
        const auto makePart = [&](size_t k) {
            QByteArray &plain = k == 0 ? keys.Plain : own[k];
            plain.reserve(qsizetype(bounds[k + 1] - bounds[k]) * 12);
            for (size_t i = bounds[k]; i < bounds[k + 1]; ++i) {
                const TSortEntry &entry = FEntries[i];
                if (keyed == TKeyed::All || (keyed == TKeyed::Folders) == entry.Folder) {
                    keys.IsPlain[i] = FPlainOrder->AppendKey(EntryText(entry.*text), plain);
                    allPlain[k] = allPlain[k] && keys.IsPlain[i];
                }
                keys.Start[i + 1] = quint32(plain.size()); // within the part's own keys
            }
        };
        if (parts <= 1) {
            makePart(0);
        } else {
            RunSortParts(parts, makePart);
            for (size_t k = 1; k < parts; ++k) {
                const quint32 base = quint32(keys.Plain.size());
                for (size_t i = bounds[k]; i < bounds[k + 1]; ++i)
                    keys.Start[i + 1] += base;
                keys.Plain += own[k];
                own[k] = QByteArray();
            }
        }
        if (std::find(allPlain.begin(), allPlain.end(), quint8(0)) != allPlain.end())
            keys.Full.resize(count);
    }
    void MakeKeys(const TSortRules &rules, TNameKeys *names)
    {
        TKeyStore &keys = *FKeys;
        const size_t count = FEntries.size();
        if (!FPlainOrder) {
            keys.Name.Full.resize(count);
            keys.Display.Full.resize(count);
            keys.Text.Full.resize(rules.Kind == TKeyKind::Text ? count : 0);
            return;
        }
        if (names && names->Plain.size() == count && names->Start.size() == count + 1) {
            keys.Name.Plain = std::move(names->Keys);
            keys.Name.Start = std::move(names->Start);
            keys.Name.IsPlain = std::move(names->Plain);
            if (std::find(keys.Name.IsPlain.begin(), keys.Name.IsPlain.end(), quint8(0)) != keys.Name.IsPlain.end())
                keys.Name.Full.resize(count);
        } else {
            MakePlainKeys(keys.Name, &TSortEntry::Name, TKeyed::All);
        }
        // Folders hold their display names in place of the column's text then.
        const bool byDisplay = FoldersByDisplay(rules);
        if (byDisplay)
            MakePlainKeys(keys.Display, &TSortEntry::Other, TKeyed::Folders);
        if (rules.Kind == TKeyKind::Text && rules.Column != dcName)
            MakePlainKeys(keys.Text, &TSortEntry::Other, byDisplay ? TKeyed::NotFolders : TKeyed::All);
    }

    static size_t SortParts(size_t count)
    {
        if (count < 40000)
            return 1;
        return size_t(std::clamp(QThread::idealThreadCount() / 2, 1, 4));
    }
    // Rows of plain names cost no collator: each processor takes a part,
    // but for one. A sort ends a big listing while the window lays out and
    // paints its rows: with a part on every processor the window's thread
    // waited its turn behind them (two processors: the stall grew several
    // times over what the window itself had to do).
    static size_t PlainSortParts(size_t count)
    {
        if (count < 40000)
            return 1;
        return size_t(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
    }

    const QCollatorSortKey &FullKey(TKeys &keys, size_t index, const QString &text)
    {
        std::optional<QCollatorSortKey> &key = keys.Full[index];
        if (!key)
            key = FCollator->sortKey(text);
        return *key;
    }
    int CompareTexts(TKeys &keys, size_t i, const QString &a, size_t j, const QString &b)
    {
        if (!keys.IsPlain.empty() && keys.IsPlain[i] && keys.IsPlain[j]) {
            const char *plain = keys.Plain.constData();
            return Sign(QByteArrayView(plain + keys.Start[i], keys.Start[i + 1] - keys.Start[i])
                            .compare(QByteArrayView(plain + keys.Start[j], keys.Start[j + 1] - keys.Start[j])));
        }
        return Sign(FullKey(keys, i, a).compare(FullKey(keys, j, b)));
    }

    const TEntries FEntries;
    const TSortRules &FRules;
    const QCollator *FCollator;
    TCommonFrmLVModel *FModel;
    std::shared_ptr<TKeyStore> FKeys;
    const TPlainNameOrder *FPlainOrder;
};

std::vector<PFSItem> TCommonFrmLVModel::OrderEntries(const std::vector<TSortEntry> &entries, const TSortRules &rules,
                                                     const QCollator &collator, TCommonFrmLVModel *model)
{
    return TEntryOrder(entries, rules, collator, model).Sorted();
}

void TCommonFrmLVModel::ApplyOrder(const std::vector<PFSItem> &order, bool alternativeViewLater)
{
    ForgetListedEntries();
    // The records lie where they were made, not in the new order: each is
    // asked for some rows ahead, so that a long list waits for memory once,
    // not once a row.
    constexpr size_t ahead = 16;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i + ahead < order.size())
            __builtin_prefetch(&order[i + ahead]->IndexInList, 1);
        FItems[qsizetype(i)] = order[i];
        order[i]->IndexInList = int(i);
    }
    if (!FAlternativeView)
        return;
    if (!alternativeViewLater) {
        FillAlternativeView();
        return;
    }
    // The alternative view takes the new order at the next turn: filling it
    // waits for its render thread to go round, which need not lengthen the
    // step that applies a long list's order (a listing under way fills it
    // when it ends).
    if (!FAlternativeFillQueued) {
        FAlternativeFillQueued = true;
        if (!FSortContext)
            FSortContext = std::make_unique<QObject>();
        RunAfterPendingEvents(FSortContext.get(), [this] {
            FAlternativeFillQueued = false;
            if (!FListing)
                FillAlternativeView();
        });
    }
}

int TCommonFrmLVModel::CompareItems(PFSItem a, PFSItem b)
{
    if (!a || !b || a == b)
        return 0;
    const TSortRules rules = CurrentSortRules();
    TSortTexts texts;
    const std::vector<TSortEntry> entries{MakeSortEntry(a, rules, texts), MakeSortEntry(b, rules, texts)};
    return TEntryOrder(entries, rules, SortCollator(), this).Compare(0, 1);
}

void TCommonFrmLVModel::SortItems()
{
    ++FSortTicket; // a background sort still running is outdated now
    FSortPending = false;
    ForgetListedEntries();
    const TSortRules rules = CurrentSortRules();
    std::vector<TSortEntry> entries;
    TSortTexts texts;
    entries.reserve(size_t(FItems.size()));
    for (PFSItem item : std::as_const(FItems))
        entries.push_back(MakeSortEntry(item, rules, texts));
    ApplyOrder(OrderEntries(entries, rules, SortCollator(), this));
    PostSortWaiters();
}

void TCommonFrmLVModel::RunWhenSorted(QObject *context, std::function<void()> then)
{
    FSortWaiters.emplace_back(context, std::move(then));
    PostSortWaiters();
}

void TCommonFrmLVModel::PostSortWaiters()
{
    if (FSortPending)
        return;
    for (auto &[context, then] : std::exchange(FSortWaiters, {}))
        if (context)
            QMetaObject::invokeMethod(context, std::move(then), Qt::QueuedConnection);
}

// One background sort: the list as it was when the sort began, the entries
// copied from it slice by slice, and the order the worker made of them.
struct TCommonFrmLVModel::TSortRun
{
    quint64 Ticket = 0;
    TSortRules Rules;
    QCollator Like;
    std::vector<PFSItem> Items;
    std::vector<TSortEntry> Entries;
    TSortTexts Texts;
    std::optional<TListedEntries> Listed; // entries made as a listing's rows arrived
    std::optional<TNameKeys> Names; // the keys of their names, in the list's order
    std::vector<PFSItem> Order;
    bool Misfit = false; // those entries did not fit the rows: they are copied again
};

void TCommonFrmLVModel::AddListedEntries(qsizetype from)
{
    if (from >= FItems.size())
        return;
    TListedEntries &listed = FListedEntries;
    const TSortRules rules = CurrentSortRules();
    if (rules.Kind == TKeyKind::Shell) { // compared through the model: nothing to copy
        ForgetListedEntries();
        return;
    }
    const TPlainNameOrder *keyOrder = TPlainNameOrder::For(SortCollator());
    if (listed.Column < 0) {
        // The first rows since the list was last ordered: those before them
        // get their entries when the sort starts.
        listed.Head = from;
        listed.Kind = rules.Kind;
        listed.Column = rules.Column;
        listed.FoldersByDisplay = FoldersByDisplay(rules);
        listed.KeyOrder = keyOrder;
        listed.AllNames = !keyOrder;
        listed.Entries.Resize(size_t(from));
    } else if (!listed.Fits(rules, keyOrder) || listed.Entries.Size() != size_t(from)) {
        ForgetListedEntries();
        return;
    }
    for (qsizetype i = from; i < FItems.size(); ++i) {
        listed.Entries.Append(MakeSortEntry(FItems[i], rules, listed.Texts, keyOrder ? &listed.Names : nullptr,
                                            keyOrder, listed.AllNames));
        // A name without a key: from now on every entry keeps its name.
        if (!listed.AllNames && listed.Entries[size_t(i)].Name && !KeepListedNames(listed)) {
            ForgetListedEntries();
            return;
        }
    }
}

void TCommonFrmLVModel::TSortEntryBuffer::Reserve(size_t capacity)
{
    static_assert(std::is_trivially_copyable_v<TSortEntry>, "entries are moved as bytes");
    static_assert(sizeof(void *) != 8 || sizeof(TSortEntry) <= 32, "a listing keeps one entry per row: keep it small");
    auto *data = static_cast<TSortEntry *>(
        ResizeMappedBlock(FData, FCapacity * sizeof(TSortEntry), capacity * sizeof(TSortEntry)));
    if (!data)
        throw std::bad_alloc();
    FData = data;
    FCapacity = capacity;
}

TCommonFrmLVModel::TSortEntryBuffer::~TSortEntryBuffer() { FreeMappedBlock(FData, FCapacity * sizeof(TSortEntry)); }

void TCommonFrmLVModel::TSortEntryBuffer::Append(const TSortEntry &entry)
{
    if (FSize == FCapacity)
        Reserve(std::max<size_t>(1024, FCapacity * 2));
    new (FData + FSize++) TSortEntry(entry);
}

void TCommonFrmLVModel::TSortEntryBuffer::Resize(size_t size)
{
    if (size > FCapacity)
        Reserve(size);
    for (; FSize < size; ++FSize)
        new (FData + FSize) TSortEntry;
}

bool TCommonFrmLVModel::KeepListedNames(TListedEntries &listed)
{
    listed.AllNames = true;
    // Entry i is FItems[i]'s: its name is read from the row, never through
    // a record the list may have let go.
    for (size_t i = 0; i < listed.Entries.Size(); ++i) {
        TSortEntry &entry = listed.Entries[i];
        const qsizetype at = qsizetype(i);
        if (!entry.Item || entry.Name)
            continue;
        if (at >= FItems.size() || FItems[at] != entry.Item)
            return false;
        entry.Name = listed.Texts.Add(GetSortText(FItems[at], 0));
    }
    return true;
}

bool TCommonFrmLVModel::TNameKeys::Append(const TPlainNameOrder &order, const QString &name)
{
    Plain.push_back(order.AppendKey(name, Keys));
    Start.push_back(quint32(Keys.size()));
    return Plain.back();
}

void TCommonFrmLVModel::ForgetListedEntries()
{
    if (FListedEntries.Column >= 0)
        FListedEntries = {};
}

std::optional<TCommonFrmLVModel::TListedEntries> TCommonFrmLVModel::TakeListedEntries(const TSortRules &rules)
{
    TListedEntries listed = std::exchange(FListedEntries, {});
    if (!FSortingListed || !listed.Fits(rules, TPlainNameOrder::For(SortCollator()))
        || listed.Entries.Size() != size_t(FItems.size()))
        return std::nullopt;
    // That each entry is its row's is checked on the worker, which reads them all anyway.
    for (qsizetype i = 0; i < listed.Head; ++i) {
        TSortEntry &entry = listed.Entries[size_t(i)];
        entry = MakeSortEntry(FItems[i], rules, listed.Texts, listed.KeyOrder ? &listed.HeadNames : nullptr,
                              listed.KeyOrder, listed.AllNames);
        if (!listed.AllNames && entry.Name && !KeepListedNames(listed))
            return std::nullopt;
    }
    return listed;
}

void TCommonFrmLVModel::SortItemsKeepingFocus(std::function<void()> applied)
{
    const TSortRules rules = CurrentSortRules();
    if (FItems.size() < BackgroundSortThreshold || rules.Kind == TKeyKind::Shell) {
        const PFSItem focused = GetFSItemFocused();
        SortItems();
        if (focused)
            SetFocusedItem(focused->IndexInList, true);
        if (applied)
            applied();
        return;
    }
    if (!FSortContext)
        FSortContext = std::make_unique<QObject>();
    auto run = std::make_shared<TSortRun>();
    run->Ticket = ++FSortTicket;
    FSortPending = true;
    run->Rules = rules;
    run->Like = SortCollator();
    run->Items.assign(FItems.cbegin(), FItems.cend());
    if (std::optional<TListedEntries> listed = TakeListedEntries(rules)) {
        run->Listed = std::move(listed);
        OrderInBackground(run, std::move(applied));
        return;
    }
    run->Entries.reserve(run->Items.size());
    GatherSortSlice(run, std::move(applied));
}

// The entries are copied on the UI thread, which owns the items, a slice per
// turn of the event loop, so that painting and input go on meanwhile. A list
// that changed between slices is caught when the order is applied.
void TCommonFrmLVModel::GatherSortSlice(const std::shared_ptr<TSortRun> &run, std::function<void()> applied)
{
    if (run->Ticket != FSortTicket)
        return; // a newer sort, or a cleared list, took over
    const size_t from = run->Entries.size();
    size_t to = std::min(run->Items.size(), from + size_t(std::max(1, SortGatherSlice)));
    QElapsedTimer spent;
    spent.start();
    for (size_t i = from; i < to; ++i) {
        if (i > from && (i & 255) == 0 && spent.elapsed() >= SortGatherSliceMs) {
            to = i;
            break;
        }
        if (qsizetype(i) >= FItems.size() || FItems[qsizetype(i)] != run->Items[i]) {
            // The list changed under the sort: start over with the list as it is.
            FSortPending = false;
            SortItemsKeepingFocus(std::move(applied));
            return;
        }
        run->Entries.push_back(MakeSortEntry(run->Items[i], run->Rules, run->Texts));
    }
    if (to < run->Items.size()) {
        RunAfterPendingEvents(FSortContext.get(), [this, run, applied = std::move(applied)]() mutable {
            GatherSortSlice(run, std::move(applied));
        });
        return;
    }
    OrderInBackground(run, std::move(applied));
}

void TCommonFrmLVModel::OrderInBackground(const std::shared_ptr<TSortRun> &run, std::function<void()> applied)
{
    RunInBackground(
        FSortContext.get(),
        [run] {
            if (!JoinListedEntries(*run))
                return QVariant();
            const QCollator collator = MakeSortCollator(run->Like); // collators are not shared across threads
            run->Order = !run->Listed ? OrderEntries(run->Entries, run->Rules, collator, nullptr)
                                      : TEntryOrder(run->Listed->Entries, run->Rules, collator, nullptr,
                                                    run->Names ? &*run->Names : nullptr)
                                            .Sorted();
            run->Names.reset();
            // Freed here, not on the UI thread.
            std::vector<TSortEntry>().swap(run->Entries);
            run->Texts = TSortTexts();
            run->Listed.reset();
            return QVariant();
        },
        [this, run, applied](const QVariant &) { FinishBackgroundSort(run, applied); });
}

bool TCommonFrmLVModel::JoinListedEntries(TSortRun &run)
{
    if (!run.Listed)
        return true;
    TListedEntries &listed = *run.Listed;
    bool allNamed = true;
    run.Misfit = listed.Entries.Size() != run.Items.size();
    for (size_t i = 0; i < listed.Entries.Size() && !run.Misfit; ++i) {
        const TSortEntry &entry = listed.Entries[i];
        run.Misfit = entry.Item != run.Items[i];
        allNamed = allNamed && entry.Name;
    }
    const bool keyed = listed.Keyed();
    // Entries without names are ordered by their names' keys alone.
    run.Misfit = run.Misfit || (!keyed && !allNamed);
    if (run.Misfit) {
        run.Listed.reset();
        return false;
    }
    if (!keyed)
        return true;
    // The keys of the rows before Head lead those of the others (as a rule
    // there are none: a list that was empty when its listing began).
    TNameKeys &names = run.Names.emplace(std::move(listed.HeadNames));
    if (names.Count() == 0) {
        names = std::move(listed.Names);
        return true;
    }
    const quint32 base = quint32(names.Keys.size());
    names.Keys += listed.Names.Keys;
    names.Start.reserve(names.Start.size() + listed.Names.Count());
    for (size_t i = 1; i < listed.Names.Start.size(); ++i)
        names.Start.push_back(base + listed.Names.Start[i]);
    names.Plain.insert(names.Plain.end(), listed.Names.Plain.cbegin(), listed.Names.Plain.cend());
    listed.Names = TNameKeys();
    return true;
}

void TCommonFrmLVModel::FinishBackgroundSort(const std::shared_ptr<TSortRun> &run, const std::function<void()> &applied)
{
    if (run->Ticket != FSortTicket)
        return;
    FSortPending = false;
    if (run->Misfit) {
        SortItemsKeepingFocus(applied); // copies the entries from the rows this time
        return;
    }
    // The items the sort saw must still lead the list (a listing may have
    // appended more; those keep their place after them).
    const size_t n = run->Items.size();
    if (size_t(FItems.size()) < n || !std::equal(run->Items.begin(), run->Items.end(), FItems.cbegin())) {
        SortItemsKeepingFocus(applied);
        return;
    }
    const PFSItem focused = GetFSItemFocused();
    ApplyOrder(run->Order, true);
    if (focused)
        SetFocusedItem(focused->IndexInList, true);
    if (applied)
        applied();
    PostSortWaiters();
    SettleMemory();
}

void TCommonFrmLVModel::SettleMemory()
{
    if (!FListing && !FSortPending && FItems.size() >= BackgroundSortThreshold)
        ReleaseFreedHeap();
}

// ---------------------------------------------------------------- filter

bool TCommonFrmLVModel::ItemPassesFilter(const FindData &data, const TFilterAttributes &filter)
{
    if (filter.bFilterOnFN && Filter.compare(filter.CurFilterFN, Qt::CaseInsensitive) != 0)
        Filter = filter.CurFilterFN;
    return FilterAttributesPass(data, filter, MaskFor(filter.CurFilterFN));
}

// ---------------------------------------------------------------- selection

void TCommonFrmLVModel::SelectAll(bool withFolders)
{
    for (PFSItem item : std::as_const(FItems)) {
        if (item->IsFileSystem || PathIsVirtualFolder)
            item->Selected = withFolders || !item->IsFolder;
    }
    if (!FItems.isEmpty() && FItems.first()->IsUpDir)
        FItems.first()->Selected = false;
}

QList<PFSItem> TCommonFrmLVModel::ActionItems()
{
    QList<PFSItem> items;
    for (PFSItem item : std::as_const(FItems))
        if (item->Selected && !item->IsUpDir)
            items << item;
    const PFSItem focused = GetFSItemFocused();
    if (focused && !focused->IsUpDir && !focused->Selected)
        items << focused;
    return items;
}

QStringList TCommonFrmLVModel::SelectedItemNames(bool fullPath)
{
    QStringList names;
    for (PFSItem item : std::as_const(FItems))
        if (item->Selected && !item->IsUpDir)
            names << GetItemName(item, fullPath);
    return names;
}

QList<PFSItem> TCommonFrmLVModel::TakeSelection()
{
    QList<PFSItem> selected;
    for (PFSItem item : std::as_const(FItems)) {
        if (item->Selected && !item->IsUpDir)
            selected << item;
        item->Selected = false;
    }
    return selected;
}

TLocationRows::TNameReader TCommonFrmLVModel::ItemNameReader() const
{
    if (TLocationRows *rows = LocationRows())
        return rows->NameReader();
    return [](PFSItem item) { return item->DisplayName; };
}

void TCommonFrmLVModel::DeselectAll()
{
    for (PFSItem item : std::as_const(FItems))
        item->Selected = false;
}

void TCommonFrmLVModel::InvertSelection()
{
    for (PFSItem item : std::as_const(FItems))
        item->Selected = !item->Selected;
    if (!FItems.isEmpty() && FItems.first()->IsUpDir)
        FItems.first()->Selected = false;
}

bool TCommonFrmLVModel::PassesSelectionRule(PFSItem item, const TZMMask &mask) const
{
    if (item->IsUpDir || (item->FileData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    return FilterAttributesPass(item->FileData, SelectionAttrs, mask);
}

void TCommonFrmLVModel::SelectByFilter()
{
    ItemPassesFilter(FindData(), SelectionAttrs); // keeps Filter in step with the rule
    if (FLocation)
        LocationRows()->ReadEntriesFor(SelectionAttrs);
    const TZMMask mask(SelectionAttrs.CurFilterFN);
    for (PFSItem item : std::as_const(FItems)) {
        if (item->FileData.dwFileAttributes != 0 && PassesSelectionRule(item, mask))
            item->Selected = true;
    }
}

void TCommonFrmLVModel::DeselectByFilter()
{
    ItemPassesFilter(FindData(), SelectionAttrs);
    if (FLocation)
        LocationRows()->ReadEntriesFor(SelectionAttrs);
    const TZMMask mask(SelectionAttrs.CurFilterFN);
    for (PFSItem item : std::as_const(FItems)) {
        if (PassesSelectionRule(item, mask))
            item->Selected = false;
    }
}

TSelectionStats TCommonFrmLVModel::ReturnSelectionStats()
{
    TSelectionStats stats;
    const bool altShowsThis = FAlternativeView && FAlternativeView->CurrentSource() == this;
    constexpr qsizetype ahead = 16; // a long list's records are asked for some rows ahead
    for (qsizetype i = 0; i < FItems.size(); ++i) {
        if (i + ahead < FItems.size())
            __builtin_prefetch(&FItems.at(i + ahead)->IndexInList);
        const PFSItem item = FItems.at(i);
        if (altShowsThis)
            FAlternativeView->SetSelectedItem(int(i), item->Selected);
        if (!item->Selected)
            continue;
        // Its size is known once it is initialised (the views do it lazily):
        // a file's, and a folder's whose location sums its entries (an
        // archive), as the list shows them; a selection kept through a
        // refresh is counted before the rows are painted again.
        if (item->Empty)
            InitFSItems(int(i), int(i));
        ++stats.NbShellItems;
        const TItemCount counts = FLocation ? LocationRows()->CountsAs(item)
                                             : item->IsFolder ? TItemCount::Folder : TItemCount::File;
        if (counts == TItemCount::Virtual) {
            ++stats.NbVirtuals;
        } else if (counts == TItemCount::Folder) {
            ++stats.NbFolders;
            if (item->LVSize >= 0)
                stats.SizeFolders += item->LVSize;
        } else {
            ++stats.NbFiles;
            if (item->LVSize >= 0)
                stats.SizeFiles += item->LVSize;
        }
    }
    NbrOfSelectedItems = stats.NbShellItems;
    return stats;
}

// ---------------------------------------------------------------- focus

bool TCommonFrmLVModel::SetFocusedItem(int index, bool scrollToIt)
{
    if (FItems.isEmpty() || !LVSync || index < 0 || index > LVSync->ItemsCount() - 1)
        return false;
    if (index != 0 && FItems.first()->IsUpDir)
        FItems.first()->Focused = false;
    if (FocusedIndex >= 0 && FocusedIndex < Count())
        FItems.at(FocusedIndex)->Focused = false;
    if (index > Count() - 1)
        return false;
    FItems.at(index)->Focused = true;
    FocusedIndex = index;
    LVSync->SetFocusedItemIndex(index);
    if (scrollToIt && LVSync->FocusedItemIndex() >= 0)
        LVSync->MakeVisible(LVSync->FocusedItemIndex(), false);
    if (FAlternativeView && FAlternativeView->CurrentSource() == this)
        FAlternativeView->SetFocusedItem(index);
    return true;
}

// Focuses item 0 first, then the first item (not "..") that matches; when
// none matches item 0 keeps the focus and the answer is false.
void TCommonFrmLVModel::FocusFirstThen(const std::function<bool(PFSItem)> &matches, bool &found)
{
    found = false;
    if (!FItems.isEmpty())
        SetFocusedItem(0, true);
    for (qsizetype i = 0; i < FItems.size(); ++i) {
        const PFSItem item = FItems.at(i);
        if (!item->IsUpDir && matches(item)) {
            found = SetFocusedItem(int(i), true);
            return;
        }
    }
}

bool TCommonFrmLVModel::SetFocusedByPidl(const ItemIdList &list)
{
    bool found = false;
    const TFSItemMatcher matcher(list);
    FocusFirstThen([&](PFSItem item) { return matcher.Matches(*item); }, found);
    return found;
}

bool TCommonFrmLVModel::SetFocusedByFileName(const QString &name)
{
    bool found = false;
    FocusFirstThen([&](PFSItem item) { return item->FileData.cFileName == name; }, found);
    return found;
}

bool TCommonFrmLVModel::SetFocusedByCaption(const QString &caption)
{
    bool found = false;
    FocusFirstThen([&](PFSItem item) { return item->DisplayName == caption; }, found);
    return found;
}

bool TCommonFrmLVModel::SetFocusedByFullPath(const QString &path)
{
    bool found = false;
    FocusFirstThen([&](PFSItem item) { return item->FullPath() == path; }, found);
    return found;
}

int TCommonFrmLVModel::FindLVIndexByCaption(const QString &caption)
{
    for (qsizetype i = 0; i < FItems.size(); ++i) {
        if (FItems.at(i)->DisplayName == caption)
            return int(i);
    }
    return LVSync ? LVSync->FocusedItemIndex() : -1;
}

int TCommonFrmLVModel::FindLVIndexByFileName(const QString &name)
{
    for (qsizetype i = 0; i < FItems.size(); ++i) {
        if (FItems.at(i)->FileData.cFileName == name)
            return int(i);
    }
    return LVSync ? LVSync->FocusedItemIndex() : -1;
}

// ---------------------------------------------------------------- display

TColor TCommonFrmLVModel::GetItemTextColor(int index)
{
    const PFSItem item = GetFSItem(index);
    if (index == 0 || !item)
        return clNone;
    if (item->TextColor == clNone && ZMSettings::CustomizeColors)
        item->TextColor = GetFileColorForName(item->FileData.cFileName);
    return item->TextColor;
}

void TCommonFrmLVModel::ListviewGetImageIndex(int index, int column, bool overlay, bool &ghosted, int &imageIndex)
{
    if (column != dcName)
        return;
    const PFSItem item = GetFSItem(index);
    if (!item)
        return;
    if (item->ImageIndex == -1)
        CreateRightIcone(index);
    imageIndex = overlay ? item->OverlayIndex : item->ImageIndex;
    ghosted = item->IsGhosted;
}

// ---------------------------------------------------------------- alternative view

void TCommonFrmLVModel::FillAlternativeView()
{
    if (!FAlternativeView)
        return;
    FAlternativeView->SetCurrentSource(this);
    {
        FAlternativeView->BeginUpdate();
        struct TEndUpdate
        {
            TLVAlterView *View;
            ~TEndUpdate() { View->EndUpdate(); }
        } endUpdate{FAlternativeView};
        FAlternativeView->Clear();
        for (PFSItem item : std::as_const(FItems))
            FAlternativeView->AddItem(item);
    }
    // The view's current item (and its caption) is the list's focused one,
    // also when the list was focused before the view showed this model.
    if (FocusedIndex >= 0 && FocusedIndex < Count())
        FAlternativeView->SetFocusedItem(FocusedIndex);
}

void TCommonFrmLVModel::UpdateAlternativeView()
{
    FillAlternativeView();
}

void TCommonFrmLVModel::ThumbGenerated(PFSItem item)
{
    if (!item)
        return;
    // Only its row, and only where rows draw thumbnails (the details and list
    // views show the icon whatever the thumbnail).
    if (LVSync && ViewModeDrawsThumbnails(LVSync->ViewMode()))
        LVSync->RepaintItem(item->IndexInList);
    if (FAlternativeView && FAlternativeView->CurrentSource() == this)
        FAlternativeView->ThumbGenerated(item);
}

void TCommonFrmLVModel::IconGenerated(PFSItem item)
{
    if (!item)
        return;
    if (LVSync)
        LVSync->RepaintItem(item->IndexInList);
    if (FAlternativeView && FAlternativeView->CurrentSource() == this)
        FAlternativeView->IconGenerated(item);
}

void TCommonFrmLVModel::ClearItems()
{
    StopListing();
    FItemRequests.NewGeneration(); // results still on their way belong to the records freed now
    if (FAlternativeView && FAlternativeView->CurrentSource() == this)
        FAlternativeView->Clear();
    ++FSortTicket; // a background sort of these items is void now
    FSortPending = false;
    ForgetListedEntries();
    FreeItems();
    PostSortWaiters();
}

// ---------------------------------------------------------------- drag over

void TCommonFrmLVModel::ClearDropHighlight()
{
    if (!BoldedListItem)
        return;
    const PFSItem item = std::exchange(BoldedListItem, nullptr);
    item->Bolded = false;
    FBoldedDropEffect = -1;
    FBoldedShiftState = {};
    if (LVSync)
        LVSync->RepaintItem(item->IndexInList);
}

void TCommonFrmLVModel::DoDragOver(const QMimeData *data, const TZMShiftState &shift, const QPoint &point, int &effect)
{
    const int index = LVSync ? LVSync->GetItemAt(point) : -1;
    const PFSItem item = GetFSItem(index);
    if (!item) {
        if (!BoldedListItem && FDraggingOverListDropEffect != -1 && FDraggingOverListShiftState == shift) {
            effect = FDraggingOverListDropEffect;
            return;
        }
        ClearDropHighlight();
        GetDropEffectOnPath(data, shift, point, effect);
        FDraggingOverListDropEffect = effect;
        FDraggingOverListShiftState = shift;
        effect |= DROPEFFECT_SCROLL;
        return;
    }
    if (item == BoldedListItem && FBoldedShiftState == shift && item->Bolded) {
        effect = FBoldedDropEffect;
        return;
    }
    if (BoldedListItem && BoldedListItem != item) {
        const PFSItem previous = std::exchange(BoldedListItem, nullptr);
        previous->Bolded = false;
        if (LVSync)
            LVSync->RepaintItem(previous->IndexInList);
    }
    BoldedListItem = item;
    GetDropEffectOnItem(data, index, shift, point, effect);
    item->Bolded = effect != 0;
    FBoldedDropEffect = effect;
    FBoldedShiftState = shift;
    if (LVSync)
        LVSync->RepaintItem(item->IndexInList);
    effect |= DROPEFFECT_SCROLL;
}

void TCommonFrmLVModel::DoDragLeave()
{
    ClearDropHighlight();
    FDraggingOverListDropEffect = -1;
    FDraggingOverListShiftState = {};
}

// ---------------------------------------------------------------- drops without item IDs

QStringList TCommonFrmLVModel::DoDropDataNoPIDL(const TDroppedData &data, const ItemIdList &target, QString *errorText)
{
    return StoreDroppedData(data, PathOfAbsoluteList(target), errorText);
}

// ---------------------------------------------------------------- up-folder pictures

namespace {
int GUpDirIconIndex = -1;
bool GUpDirIconDone = false;
std::unique_ptr<TThumbRequestFormats> GUpDirThumbnail;
} // namespace

int UpDirIconIndex()
{
    // Without a picture of its own, the theme's "up" icon.
    return GUpDirIconIndex >= 0 ? GUpDirIconIndex : IconRegistry::Instance().StandardIndex(TFallbackIcon::Up);
}

const TThumbRequestFormats *UpDirThumbnail()
{
    return GUpDirThumbnail.get();
}

void FreeUpDirThumbnail()
{
    GUpDirThumbnail.reset();
}

void TCommonFrmLVModel::SetUpDirIcons(const QString &upIcon16, const QString &upIcon256)
{
    if (!GUpDirIconDone) {
        GUpDirIconIndex = -1;
        if (!upIcon16.isEmpty() && QFileInfo::exists(upIcon16)) {
            GUpDirIconIndex = GetSystemIconIndexOfPath(upIcon16);
            GUpDirIconDone = true;
        }
    }
    if (upIcon256.isEmpty() || !QFileInfo::exists(upIcon256))
        return;
    if (!GUpDirThumbnail)
        GUpDirThumbnail = std::make_unique<TThumbRequestFormats>();
    GUpDirThumbnail->Clear();
    GUpDirThumbnail->AllowIcon = true;
    GUpDirThumbnail->Width = ZMSettings::Size;
    GUpDirThumbnail->Height = ZMSettings::Size;
    GetShellThumbnailOfFile(upIcon256, *GUpDirThumbnail);
}
