// A pane's selection commands, and its selection kept across a re-read.
#include "frmLV/frmFrame2Selection.h"

#include "frmLV/frmFrame2.h"
#include "frmLV/frmLVSyncsManager.h"
#include "Utils/uZMJob.h"
#include "UtilsUI/uZMCommons.h"

#include <QApplication>
#include <QElapsedTimer>

#include <bit>
#include <condition_variable>
#include <mutex>

// The names of a saved selection in the list's order, and where each of them
// is in it. That look-up, which a whole big folder makes costly, is built on a
// pool thread, and so are the names of a big selection, read from its records
// (held from being freed meanwhile); the selection waits for them when it
// comes back, which is seldom before the folder has been read again. It keeps each name's hash beside its
// position, so that a name that is not there (most rows, when a few were
// selected) is told from one place in memory, without reading other names.
struct TSavedSelection
{
    QString Folder;
    QStringList Names;
    std::mutex Lock;
    std::condition_variable Built;
    bool Ready = false;
    struct TSlot
    {
        size_t Hash = 0;
        qsizetype Position = -1; // -1: empty
    };
    std::vector<TSlot> Slots; // open addressing, a power of two, at most half full
    size_t Mask = 0;

    void BuildPositions()
    {
        std::vector<TSlot> table(std::bit_ceil(size_t(std::max<qsizetype>(8, Names.size() * 2))));
        const size_t mask = table.size() - 1;
        for (qsizetype i = 0; i < Names.size(); ++i) {
            const size_t hash = qHash(Names.at(i));
            size_t at = hash & mask;
            while (table[at].Position >= 0)
                at = (at + 1) & mask;
            table[at] = {hash, i};
        }
        {
            const std::lock_guard lock(Lock);
            Slots = std::move(table);
            Mask = mask;
            Ready = true;
        }
        Built.notify_all();
    }

    // Names and Slots are read once they are built.
    void WaitBuilt()
    {
        std::unique_lock lock(Lock);
        Built.wait(lock, [this] { return Ready; });
    }

    // Where the name is among the saved ones, -1 when it is not.
    qsizetype PositionOf(const QString &name)
    {
        WaitBuilt();
        const size_t hash = qHash(name);
        for (size_t at = hash & Mask; Slots[at].Position >= 0; at = (at + 1) & Mask)
            if (Slots[at].Hash == hash && Names.at(Slots[at].Position) == name)
                return Slots[at].Position;
        return -1;
    }
};

// A saved selection given back to a big list in slices between events. User
// input that reaches any widget meanwhile first lets it finish, so that no
// command acts on a selection given back in part.
struct TPaneSelection::TSelectionRestore : QObject
{
    TPaneSelection *Selection = nullptr;
    std::shared_ptr<TSavedSelection> Saved;
    TCommonFrmLVModel *In = nullptr;
    int Row = 0;          // the next row to give its state
    qsizetype Next = 0;   // the saved name after the last one found
    int Count = 0;        // the rows when the restore began or last went on
    PFSItem Last = nullptr; // the record of row Row - 1
    bool Queued = false;
    bool Filtering = false; // it watches the application's input

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (IsUserInputEvent(event->type()))
            Selection->FinishSelectionRestore();
        return false;
    }
};

TPaneSelection::TPaneSelection(TFrame2 &pane) : FPane(pane) {}

TPaneSelection::~TPaneSelection()
{
    if (FRestoring)
        qApp->removeEventFilter(FRestoring.get());
}

void TPaneSelection::Changed()
{
    FPane.Views()->RepaintAll();
    FPane.SetAppHintToSelectionState();
}

void TPaneSelection::SelectAll(bool withFolders)
{
    FinishSelectionRestore();
    FPane.Shown()->SelectAll(withFolders);
    Changed();
}

TFilterAttributes WithoutEmptyMask(TFilterAttributes filter)
{
    QString rest = filter.CurFilterFN;
    rest.remove(u'*');
    rest = rest.trimmed();
    if (rest.isEmpty() || rest == QLatin1String("."))
        filter.bFilterOnFN = false;
    return filter;
}

void TPaneSelection::ResetSelFilter(const TFilterAttributes &filter)
{
    FPane.Shown()->SelectionAttrs = WithoutEmptyMask(filter);
}

void TPaneSelection::SelectByFilter()
{
    FinishSelectionRestore();
    FPane.Shown()->SelectByFilter();
    Changed();
}

void TPaneSelection::DeSelectByFilter()
{
    FinishSelectionRestore();
    FPane.Shown()->DeselectByFilter();
    Changed();
}

void TPaneSelection::DeselectAll()
{
    SaveCurrentSelection();
    FPane.Shown()->DeselectAll();
    Changed();
}

void TPaneSelection::Inverserlaselection()
{
    FinishSelectionRestore();
    FPane.Shown()->InvertSelection();
    Changed();
}

bool TPaneSelection::SaveCurrentSelection(bool rowsLeave)
{
    FinishSelectionRestore();
    TCommonFrmLVModel *shown = FPane.Shown();
    QList<PFSItem> selected = shown->TakeSelection();
    const bool any = !selected.isEmpty();
    if (any) {
        // The selection saved before, a big folder's names, is freed on the pool.
        if (FSaved)
            RunInBackground(&FPane, [old = std::move(FSaved)]() mutable {
                old.reset();
                return QVariant();
            }, nullptr);
        auto saved = std::make_shared<TSavedSelection>();
        saved->Folder = FPane.FPath;
        std::shared_ptr<void> hold;
        if (!rowsLeave || selected.size() < SelectionNamesOnPoolFrom) {
            saved->Names.reserve(selected.size());
            for (const PFSItem item : std::as_const(selected))
                saved->Names << shown->GetItemName(item, false);
            selected.clear();
        } else {
            hold = TBaseFrmLVModel::HoldRecords(); // the re-read lets go of them at once
        }
        RunInBackground(&FPane, [saved, selected, hold, read = shown->ItemNameReader()]() mutable {
            if (!selected.isEmpty()) {
                saved->Names.reserve(selected.size());
                for (const PFSItem item : std::as_const(selected))
                    saved->Names << read(item);
                selected.clear();
                hold.reset();
            }
            saved->BuildPositions();
            return QVariant();
        }, nullptr);
        FSaved = std::move(saved);
    }
    FPane.Views()->RepaintAll();
    return any;
}

void TPaneSelection::RestoreSelection()
{
    if (FRestoring)
        qApp->removeEventFilter(FRestoring.get());
    FRestoring.reset();
    TCommonFrmLVModel *shown = FPane.Shown();
    if (!FSaved || FSaved->Folder != FPane.FPath) {
        shown->DeselectAll();
        Changed();
        return;
    }
    auto restore = std::make_unique<TSelectionRestore>();
    restore->Selection = this;
    restore->Saved = FSaved;
    restore->In = shown;
    restore->Count = shown->Count();
    FRestoring = std::move(restore);
    GiveSelectionBack(false);
}

void TPaneSelection::FinishSelectionRestore()
{
    if (FRestoring)
        GiveSelectionBack(true);
}

int TPaneSelection::GiveStates(TSelectionRestore &r, TCommonFrmLVModel *shown, bool whole)
{
    TSavedSelection &saved = *r.Saved;
    saved.WaitBuilt();
    const QStringList &names = saved.Names;
    // The rows mostly come in the order their names were saved in (the
    // folder read again, or shown through a filter): the name after the last
    // one found is tried first, then the look-up.
    QElapsedTimer spent;
    spent.start();
    const int first = r.Row;
    int i = first;
    for (; i < r.Count; ++i) {
        if (!whole && (i - first) % 256 == 0 && i > first && spent.elapsed() >= SelectionRestoreSliceMs)
            break;
        const PFSItem it = shown->GetFSItem(i);
        if (!it)
            continue;
        if (it->IsUpDir) {
            it->Selected = false;
            continue;
        }
        const QString name = shown->GetItemName(i, false);
        const qsizetype found = r.Next < names.size() && names.at(r.Next) == name ? r.Next : saved.PositionOf(name);
        it->Selected = found >= 0;
        if (found >= 0)
            r.Next = found + 1;
    }
    return i;
}

void TPaneSelection::GiveSelectionBack(bool whole)
{
    TSelectionRestore &r = *FRestoring;
    TCommonFrmLVModel *shown = FPane.Controler() ? FPane.Shown() : nullptr;
    if (!shown || shown != r.In) {
        // Another list is shown: the selection was of the one before.
        qApp->removeEventFilter(&r);
        FRestoring.reset();
        return;
    }
    // Rows taken out, put in or ordered anew since the last slice: every row
    // is given its state again.
    if (shown->Count() != r.Count || (r.Row > 0 && (r.Row > shown->Count() || shown->GetFSItem(r.Row - 1) != r.Last))) {
        r.Row = 0;
        r.Next = 0;
        r.Count = shown->Count();
    }
    const int i = GiveStates(r, shown, whole);
    r.Row = i;
    r.Last = i > 0 ? shown->GetFSItem(i - 1) : nullptr;
    if (i < r.Count) {
        if (!r.Queued) {
            r.Queued = true;
            if (!r.Filtering) {
                r.Filtering = true;
                qApp->installEventFilter(&r);
            }
            RunAfterPendingEvents(&r, [this] {
                FRestoring->Queued = false;
                GiveSelectionBack(false);
            });
        }
        return;
    }
    qApp->removeEventFilter(&r);
    FRestoring.reset();
    Changed();
}
