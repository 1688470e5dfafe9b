// The common list model's filter test, selection, focus, statistics,
// ownership of records and drag-over feedback.
#include "platform/IconRegistry.h"
#include "zmFakeModel.h"

#include "Utils/uSettings.h"
#include "Utils/uSettingsLists.h"
#include "Utils/uThreadRequests.h"
#include "Utils/uThumbnails.h"
#include "Utils/uZMMask.h"
#include "zmTestEnv.h"

#include <QImage>

#include <memory>

#include <gtest/gtest.h>

namespace {

using namespace ZMFakeModel;

// One timestamp fills all three date fields, so the same helper serves the modified, created and
// accessed rules. "AccessOutside" uses this: 150 is also the access time, and it misses the range
// 300 to 400.
FindData Data(const QString &name, quint32 attributes, quint64 modified = 0)
{
    FindData data;
    data.cFileName = name;
    data.dwFileAttributes = attributes;
    data.ftLastWriteTime = modified;
    data.ftCreationTime = modified;
    data.ftLastAccessTime = modified;
    return data;
}

TEST(ListModelFilter, RulesForOneItem)
{
    struct TCase
    {
        const char *Label;
        FindData Item;
        TFilterAttributes Rule;
        bool Passes;
    };
    TFilterAttributes txt;
    txt.bFilterOnFN = true;
    txt.CurFilterFN = QStringLiteral("*.txt; *.MD");
    // A copy that differs in one flag, so "src" passes under txt and fails here for no other
    // reason than that folders are now tested against the mask.
    TFilterAttributes txtWithFolders = txt;
    txtWithFolders.bFilterOnFNIncFolder = true;
    TFilterAttributes modified;
    modified.bFilterOnModDate = true;
    modified.CurFilterModDateFrom = 100;
    modified.CurFilterModDateTo = 200;
    TFilterAttributes created = {};
    created.bFilterOnCreatDate = true;
    // Both bounds are 150 and both are inclusive, so the range holds exactly one value and
    // "CreationExact" sits on it.
    created.CurFilterCreatDateFrom = 150;
    created.CurFilterCreatDateTo = 150;
    TFilterAttributes accessed = {};
    accessed.bFilterOnLastAccDate = true;
    accessed.CurFilterLastAccDateFrom = 300;
    accessed.CurFilterLastAccDateTo = 400;
    TFilterAttributes hiddenSystem;
    hiddenSystem.bFilterOnAttr = true;
    // The item must carry each attribute asked for, not just one of them: hidden with system
    // passes, hidden alone fails.
    hiddenSystem.CurFilterAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NORMAL;

    const TCase cases[] = {
        {"MaskMatches", Data("Notes.TXT", File), txt, true},
        {"SecondMaskMatches", Data("readme.md", File), txt, true},
        {"MaskFails", Data("photo.png", File), txt, false},
        {"FolderPassesAtOnce", Data("src", Dir), txt, true},
        {"VirtualItemPassesAtOnce", Data("printer", 0), txt, true},
        {"FolderTestedWhenIncluded", Data("src", Dir), txtWithFolders, false},
        {"FromBoundIncluded", Data("a", File, 100), modified, true},
        {"ToBoundIncluded", Data("a", File, 200), modified, true},
        {"BeforeRange", Data("a", File, 99), modified, false},
        {"AfterRange", Data("a", File, 201), modified, false},
        {"CreationExact", Data("a", File, 150), created, true},
        {"AccessOutside", Data("a", File, 150), accessed, false},
        // Only the five rule bits count; "normal" in the rule is ignored.
        {"HiddenAndSystem", Data("a", File | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), hiddenSystem, true},
        {"HiddenOnly", Data("a", File | FILE_ATTRIBUTE_HIDDEN), hiddenSystem, false},
    };
    TFakePane pane;
    for (const TCase &c : cases)
        EXPECT_EQ(pane.Model.ItemPassesFilter(c.Item, c.Rule), c.Passes) << c.Label;
    // The last eight cases carry no name rule, so this also shows that such rules leave the
    // remembered mask in place. Both name rules use the same mask text, which is why txt can stand
    // for either.
    EXPECT_EQ(pane.Model.Filter, txt.CurFilterFN); // the model remembers the mask applied
}

TEST(ListModelFilter, HandlerEntryWithoutAttributesIsFilteredByName)
{
    TFSItem entry;
    // A size cut to 32 bits would come out as 705032704, which the check on nFileSize below would
    // catch.
    entry.ExtraToWrite().UnpSize = 5'000'000'000; // beyond 32 bits
    PrepareHandlerEntryForListing(entry, QStringLiteral("inside.bin"));
    // An item with attributes 0 passes a name rule at once, as "VirtualItemPassesAtOnce" shows.
    // Preparing the entry must therefore give it a real attribute, or "inside.bin" would get
    // through the *.txt rule below.
    EXPECT_EQ(entry.FileData.dwFileAttributes, quint32(FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(entry.FileData.nFileSize, quint64(5'000'000'000));
    TFilterAttributes txt;
    txt.bFilterOnFN = true;
    txt.CurFilterFN = QStringLiteral("*.txt");
    EXPECT_FALSE(FilterAttributesPass(entry.FileData, txt, TZMMask(txt.CurFilterFN)));
}

// ".." + folder "docs" + files a.txt, b.png + a virtual item.
struct TSelectionPane : TFakePane
{
    // Declared in row order: Up is row 0 and Virtual is row 4. The tests below use these row
    // numbers directly, so adding or reordering items here means changing them too.
    PFSItem Up, Docs, A, B, Virtual;
    TSelectionPane()
    {
        Up = AddUpDir(Model);
        Docs = Add(Model, QStringLiteral("docs"), Dir);
        A = Add(Model, QStringLiteral("a.txt"), File, 10);
        B = Add(Model, QStringLiteral("b.png"), File, 20);
        Virtual = Add(Model, QStringLiteral("printer"), 0);
        // Fills the display fields of rows 0 to 4 now instead of at painting. Tests that overwrite
        // such a field, for instance LVSize, do so after this call.
        Model.InitFSItems(0, Model.Count() - 1);
        Sync();
    }
    QList<bool> Selection() const
    {
        // Same order as the rows, so each expected list reads "..", docs, a.txt, b.png, printer.
        return {Up->Selected, Docs->Selected, A->Selected, B->Selected, Virtual->Selected};
    }
};

TEST(ListModelSelection, SelectAllInvertAndDeselect)
{
    TSelectionPane pane;
    // Selected beforehand so that the false expected for docs proves SelectAll(false) clears a
    // folder; if it merely skipped folders, this would stay true.
    pane.Docs->Selected = true;
    pane.Model.SelectAll(false); // folders are deselected; the virtual item is not in the file system
    EXPECT_EQ(pane.Selection(), (QList<bool>{false, false, true, true, false}));
    pane.Model.SelectAll(true);
    EXPECT_EQ(pane.Selection(), (QList<bool>{false, true, true, true, false}));
    // In a virtual folder the item without attributes becomes selectable, which is the one
    // difference between this result and the previous one.
    pane.Model.PathIsVirtualFolder = true;
    pane.Model.SelectAll(true);
    EXPECT_EQ(pane.Selection(), (QList<bool>{false, true, true, true, true}));
    // The other four go from selected to unselected, while ".." was unselected and must stay so:
    // inverting never picks it up here.
    pane.Model.InvertSelection();
    EXPECT_EQ(pane.Selection(), (QList<bool>{false, false, false, false, false}));
    // Inverts the empty selection once more, so that DeselectAll has something to clear.
    pane.Model.InvertSelection();
    pane.Model.DeselectAll();
    EXPECT_EQ(pane.Selection(), (QList<bool>{false, false, false, false, false}));
}

TEST(ListModelSelection, SelectAndDeselectByRule)
{
    TSelectionPane pane;
    pane.Model.SelectionAttrs.bFilterOnFN = true;
    // The mask names an item of each kind on purpose. Since docs and printer match by name, only
    // their kind can keep them out of the selection.
    pane.Model.SelectionAttrs.CurFilterFN = QStringLiteral("*.txt;printer;docs");
    pane.Model.SelectByFilter(); // files only; never folders or items without attributes
    EXPECT_EQ(pane.Selection(), (QList<bool>{false, false, true, false, false}));

    pane.Model.SelectAll(true);
    pane.Model.PathIsVirtualFolder = true;
    // The second SelectAll adds printer, so the rule starts from four selected items. a.txt
    // matches and printer passes without a test, so both are dropped; b.png fails the mask and
    // stays, and docs stays because folders are left alone even when their name matches.
    pane.Model.SelectAll(true);
    pane.Model.DeselectByFilter(); // items without attributes pass the rule and are deselected
    EXPECT_EQ(pane.Selection(), (QList<bool>{false, true, false, true, false}));
}

TEST(ListModelSelection, StatisticsCountFilesFoldersAndVirtuals)
{
    // The location says what is virtual: an item outside the file system is
    // one of the shell's, a file anywhere else.
    for (const bool shellCounts : {false, true}) {
        SCOPED_TRACE(shellCounts);
        TSelectionPane pane;
        pane.Location.ShellCounts = shellCounts;
        pane.Model.PathIsVirtualFolder = true;
        // Selects docs, a.txt, b.png and printer. The total is 4 either way; printer counts as the
        // third file or as the one virtual item, depending on what the location answers, so files,
        // folders and virtuals add up to 4 in both rounds.
        pane.Model.SelectAll(true);
        const TSelectionStats stats = pane.Model.ReturnSelectionStats();
        EXPECT_EQ(stats.NbShellItems, 4);
        EXPECT_EQ(stats.NbFolders, 1);
        EXPECT_EQ(stats.NbFiles, shellCounts ? 2 : 3);
        EXPECT_EQ(stats.NbVirtuals, shellCounts ? 1 : 0);
    }
    TSelectionPane pane;
    pane.Location.ShellCounts = true;
    pane.Model.PathIsVirtualFolder = true;
    pane.Model.SelectAll(true);
    pane.Docs->LVSize = 1000; // a computed folder size
    const TSelectionStats stats = pane.Model.ReturnSelectionStats();
    // 10 for a.txt plus 20 for b.png; printer was added without a size and contributes nothing.
    EXPECT_EQ(stats.SizeFiles, 30);
    EXPECT_EQ(stats.SizeFolders, 1000);
    EXPECT_EQ(pane.Model.NbrOfSelectedItems, 4);

    // LVSizeFolder and LVSizeNotComputed are markers, not sizes, and must not enter a sum. With
    // a.txt marked, its 10 bytes drop out and 20 remain: the totals come from LVSize and do not
    // fall back on the size in the listing.
    pane.Docs->LVSize = LVSizeFolder; // not computed: counted, adds nothing
    pane.A->LVSize = LVSizeNotComputed;
    const TSelectionStats partial = pane.Model.ReturnSelectionStats();
    EXPECT_EQ(partial.NbFolders, 1);
    EXPECT_EQ(partial.SizeFolders, 0);
    EXPECT_EQ(partial.SizeFiles, 20);
}

TEST(ListModelFocus, MovesFocusAndScrolls)
{
    TSelectionPane pane;
    EXPECT_TRUE(pane.Model.SetFocusedItem(0, false));
    EXPECT_TRUE(pane.Up->Focused);
    // The true asks for scrolling, which the fake view records in MadeVisible. Calling last()
    // below needs a non-empty list, so it relies on this call having scrolled.
    EXPECT_TRUE(pane.Model.SetFocusedItem(2, true));
    EXPECT_FALSE(pane.Up->Focused);
    EXPECT_TRUE(pane.A->Focused);
    EXPECT_EQ(pane.View.Focused, 2);
    EXPECT_EQ(pane.View.MadeVisible.last(), 2);
    EXPECT_EQ(pane.Model.GetFSItemFocused(), pane.A);
    EXPECT_TRUE(pane.Model.SetFocusedItem(3, false));
    EXPECT_FALSE(pane.A->Focused);
    EXPECT_TRUE(pane.B->Focused);
    // Beyond the view's rows, or negative: refused, focus unchanged.
    EXPECT_FALSE(pane.Model.SetFocusedItem(5, false));
    EXPECT_FALSE(pane.Model.SetFocusedItem(-1, false));
    EXPECT_TRUE(pane.B->Focused);
}

TEST(ListModelFocus, FocusByNameCaptionAndPath)
{
    TSelectionPane pane;
    EXPECT_TRUE(pane.Model.SetFocusedByFileName(QStringLiteral("b.png")));
    EXPECT_EQ(pane.View.Focused, 3);
    EXPECT_TRUE(pane.Model.SetFocusedByFullPath(QStringLiteral("/fake/a.txt")));
    EXPECT_EQ(pane.View.Focused, 2);
    EXPECT_TRUE(pane.Model.SetFocusedByCaption(QStringLiteral("docs")));
    EXPECT_EQ(pane.View.Focused, 1);
    // Not listed (names compare case-sensitively): false, and item 0 keeps the focus.
    EXPECT_FALSE(pane.Model.SetFocusedByFileName(QStringLiteral("B.PNG")));
    EXPECT_EQ(pane.View.Focused, 0);
    EXPECT_TRUE(pane.Up->Focused);
    EXPECT_FALSE(pane.Docs->Focused);
    EXPECT_EQ(pane.Model.FindLVIndexByFileName(QStringLiteral("a.txt")), 2);
    // A caption that is not found gives the focused row, here 0, and not a negative index. A
    // caller cannot recognise a miss from the returned value alone.
    EXPECT_EQ(pane.Model.FindLVIndexByCaption(QStringLiteral("nothing")), pane.View.Focused);
    EXPECT_EQ(pane.Model.GetFSItem(99), nullptr);
    EXPECT_EQ(pane.Model.GetFSItem(-1), nullptr);
}

TEST(ListModelItems, TextColoursFromRules)
{
    // The colour settings are shared by the whole process, so the switch is saved here and put
    // back at the end, and the rules are cleared, to keep later tests unaffected.
    const bool oldCustomize = ZMSettings::CustomizeColors;
    // The blank mask must match nothing: rows 0 and 3 get clNone, not 0x0000FF. The second mask
    // has spaces around it and capitals, yet colours a.txt, so masks are trimmed and compared
    // without regard to case.
    ZMSettings::FileColors = {{QStringLiteral("  "), 0x0000FF}, {QStringLiteral(" *.TXT "), 0x00FF00}};
    ZMSettings::CustomizeColors = true;
    TSelectionPane pane;
    EXPECT_EQ(pane.Model.GetItemTextColor(0), clNone);
    EXPECT_EQ(pane.Model.GetItemTextColor(2), 0x00FF00);
    EXPECT_EQ(pane.Model.GetItemTextColor(3), clNone);
    ZMSettings::CustomizeColors = false;
    EXPECT_EQ(pane.Model.GetItemTextColor(3), clNone);
    // The colour of a.txt was worked out while the rules were on, so switching them off does not
    // change it. Any change of rules has the same limit for items already asked.
    EXPECT_EQ(pane.Model.GetItemTextColor(2), 0x00FF00); // computed once, kept
    ZMSettings::FileColors.clear();
    ZMSettings::CustomizeColors = oldCustomize;
}

TEST(ListModelDrag, HighlightAndCachedEffects)
{
    TSelectionPane pane;
    const TZMShiftState copy{Qt::ControlModifier, Qt::LeftButton};
    int effect = 0;
    // Over the empty area: asked once, then answered from the cache.
    pane.View.HitIndex = -1;
    pane.Location.NextEffect = DROPEFFECT_MOVE;
    pane.Model.DoDragOver(nullptr, copy, QPoint(5, 5), effect);
    // The scroll flag comes with the fresh answer; the cached answer below is the bare effect.
    EXPECT_EQ(effect, int(DROPEFFECT_MOVE) | DROPEFFECT_SCROLL);
    // The point differs from the previous call, yet the location is not asked again: the cache
    // depends on the item under the pointer and the keys, not on the exact position.
    pane.Model.DoDragOver(nullptr, copy, QPoint(6, 5), effect);
    EXPECT_EQ(effect, int(DROPEFFECT_MOVE));
    EXPECT_EQ(pane.Location.DropAsks, 1);

    // Over an item: it is highlighted, and the answer is cached per item.
    pane.View.HitIndex = 1;
    pane.Location.NextEffect = DROPEFFECT_COPY;
    pane.Model.DoDragOver(nullptr, copy, QPoint(5, 20), effect);
    EXPECT_TRUE(pane.Docs->Bolded);
    // The model reports the row being dragged over, and -1 once the drag has left, as checked
    // further down.
    EXPECT_EQ(pane.Model.DragOverWichItem(), 1);
    pane.Model.DoDragOver(nullptr, copy, QPoint(6, 20), effect);
    EXPECT_EQ(effect, int(DROPEFFECT_COPY));
    EXPECT_EQ(pane.Location.DropAsks, 2);
    // Other keys over the same item: asked again, and that answer cached.
    const TZMShiftState link{Qt::ControlModifier | Qt::ShiftModifier, Qt::LeftButton};
    pane.Location.NextEffect = DROPEFFECT_LINK;
    pane.Model.DoDragOver(nullptr, link, QPoint(6, 20), effect);
    pane.Model.DoDragOver(nullptr, link, QPoint(7, 20), effect);
    EXPECT_EQ(effect, int(DROPEFFECT_LINK));
    EXPECT_EQ(pane.Location.DropAsks, 3);

    // Another item takes the highlight; leaving clears everything.
    pane.View.HitIndex = 2;
    pane.Model.DoDragOver(nullptr, copy, QPoint(5, 40), effect);
    EXPECT_FALSE(pane.Docs->Bolded);
    EXPECT_TRUE(pane.A->Bolded);
    pane.Model.DoDragLeave();
    EXPECT_FALSE(pane.A->Bolded);
    EXPECT_EQ(pane.Model.DragOverWichItem(), -1);
    pane.View.HitIndex = -1;
    pane.Model.DoDragOver(nullptr, copy, QPoint(5, 5), effect);
    // The five questions are: the empty area, docs, docs with other keys, a.txt, and the empty
    // area again after leaving. Had the first answer survived DoDragLeave, the count would stay at
    // 4.
    EXPECT_EQ(pane.Location.DropAsks, 5); // the empty-area cache was dropped too
}

TEST(ListModelItems, AnOperationWithoutALocationIsRefusedWithAReason)
{
    TFakePane pane;
    pane.Model.SetLocation(nullptr);
    AddUpDir(pane.Model);
    Add(pane.Model, QStringLiteral("a.txt"), FILE_ATTRIBUTE_NORMAL);
    EXPECT_NO_THROW(pane.Model.ReReadSource());
    EXPECT_EQ(pane.Model.Count(), 2); // nothing to read again: the items stay
    // Renaming needs the location, so it returns false and leaves its reason in LastRefusal. The
    // reason must name the item concerned, which is what the next check looks for.
    EXPECT_FALSE(pane.Model.RenameItem(1, QStringLiteral("b.txt")));
    EXPECT_TRUE(pane.Model.LastRefusal.contains(QStringLiteral("a.txt")));
}


// A worker's result for an item of the pane's listing, as the engine hands it back.
template <typename TRequest>
std::unique_ptr<TRequest> ResultFor(const TFakePane &pane, PFSItem item)
{
    // Generation and PIDL are taken from the current state, so the model accepts the result as
    // long as neither the listing nor the item changes before delivery. Tag is the item's row, so
    // IndexInList must be right by now. The caller owns the request; the callback gets a plain
    // pointer and must not delete it.
    auto request = std::make_unique<TRequest>();
    request->Item = item;
    request->Tag = item->IndexInList;
    request->Generation = pane.Model.ListingGeneration();
    request->PIDL = item->FullID();
    return request;
}

TEST(ListModelItems, AnIconResultRepaintsItsRowOnlyWhenTheIconChanged)
{
    TFakePane pane;
    const PFSItem item = Add(pane.Model, QStringLiteral("a.sh"), File);
    pane.Sync();
    item->ImageIndex = 4; // what its extension gave it, drawn already
    // 4 is the icon already drawn and -1 means the worker found none. Neither alters the row, so
    // neither may repaint it.
    for (const int found : {4, -1}) {
        auto same = ResultFor<TShellIconThreadRequest>(pane, item);
        same->ImageIndex = found;
        pane.Model.WMCommonThreadCallback(same.get());
        EXPECT_TRUE(pane.View.Repainted.isEmpty()) << found;
    }
    auto other = ResultFor<TShellIconThreadRequest>(pane, item);
    other->ImageIndex = 9;
    pane.Model.WMCommonThreadCallback(other.get());
    // Repainted was still empty after the two results above, so this list also proves that the row
    // was repainted exactly once.
    EXPECT_EQ(pane.View.Repainted, QList<int>{0});
    EXPECT_EQ(item->ImageIndex, 9);
}


TEST(ListModelItems, AThumbnailRepaintsItsRowOnlyInViewsThatDrawThumbnails)
{
    const struct
    {
        TLVViewMode Mode;
        bool Drawn;
    } cases[] = {{vmReport, false}, {vmList, false}, {vmIcon, false}, {vmReportLarge, true}, {vmThumbs, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.Mode));
        TFakePane pane;
        // Puts the tested item in row 1, so the expected repaint cannot be mistaken for a default
        // index of 0.
        Add(pane.Model, QStringLiteral("a.png"), File);
        const PFSItem item = Add(pane.Model, QStringLiteral("b.png"), File);
        pane.Sync();
        pane.View.Mode = c.Mode;
        item->ThumbExtractionStatus = tesExtracting;
        auto thumb = ResultFor<TThumbnailThreadRequest>(pane, item);
        thumb->Thumb.Bitmap = QImage(8, 8, QImage::Format_ARGB32);
        thumb->Thumb.Bitmap.fill(Qt::red);
        pane.Model.WMCommonThreadCallback(thumb.get());
        ASSERT_TRUE(item->ThumbRqstFrmt && item->ThumbRqstFrmt->HasBitmap()) << "the picture is kept either way";
        EXPECT_EQ(pane.View.Repainted, c.Drawn ? QList<int>{1} : QList<int>{});
    }
}

// A thumbnail without a picture shows the item's icon, also when the item's
// own icon (a program's, looked up on a worker) comes after the thumbnail: the
// icon the thumbnail worker found for the file stands in meanwhile, and the
// item's icon replaces it where they differ. A picture stays. A view that
// draws thumbnails repaints the row only when what it draws changed.
TEST(ListModelItems, AThumbnailThatIsTheIconFollowsTheItemsIcon)
{
    // Each case starts with item icon 4. In the fourth, the thumbnail shows 9 until the own
    // look-up finds none, then returns to 4, so the row repaints although ImageIndex never
    // changed. In the second, the thumbnail's icon stays 9 but ImageIndex goes from 4 to 9, and a
    // repaint is expected too. In the sixth both stay 4, so nothing is repainted.
    const struct
    {
        const char *Label;
        bool Picture, OwnIconOnItsWay;
        int Found;          // the icon the thumbnail worker found, -1 none
        int ShownByThumb;   // the thumbnail's icon once it came
        int OwnIcon;        // the item's own icon look-up, -1 found none
        int ShownAtLast;
        bool Repainted;     // by the own icon's result
    } cases[] = {
        {"the item's icon is known: it stands in", false, false, 9, 4, 9, 9, true},
        {"own icon on its way: the worker's stands in, the same comes", false, true, 9, 9, 9, 9, true},
        {"own icon on its way finds another", false, true, 9, 9, 11, 11, true},
        {"own icon on its way finds none: the item keeps its icon", false, true, 9, 9, -1, 4, true},
        {"own icon on its way, the worker found none", false, true, -1, 4, 9, 9, true},
        {"own icon on its way finds the one shown", false, true, 4, 4, 4, 4, false},
        {"a picture", true, true, -1, -1, 9, -1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Label);
        TFakePane pane;
        const PFSItem item = Add(pane.Model, QStringLiteral("tool"), File);
        pane.Sync();
        pane.View.Mode = vmThumbs;
        item->ImageIndex = 4; // the generic file icon its name gave it
        // This flag decides which icon stands in when the thumbnail has no picture: while it is
        // set, the worker's icon is used if it found one; otherwise the item's own icon is.
        item->IconIsExtracting = c.OwnIconOnItsWay;
        item->ThumbExtractionStatus = tesExtracting;
        auto thumb = ResultFor<TThumbnailThreadRequest>(pane, item);
        thumb->Thumb.IconIndex = c.Found;
        if (c.Picture) {
            thumb->Thumb.Bitmap = QImage(8, 8, QImage::Format_RGB32);
            thumb->Thumb.Bitmap.fill(Qt::red);
        }
        pane.Model.WMCommonThreadCallback(thumb.get());
        ASSERT_TRUE(item->ThumbRqstFrmt);
        EXPECT_EQ(item->ThumbRqstFrmt->IconIndex, c.ShownByThumb);

        // Forgets the repaint caused by the thumbnail, so that the check below sees the effect of
        // the icon result alone.
        pane.View.Repainted.clear();
        auto icon = ResultFor<TShellIconThreadRequest>(pane, item);
        icon->ImageIndex = c.OwnIcon;
        pane.Model.WMCommonThreadCallback(icon.get());
        EXPECT_EQ(item->ThumbRqstFrmt->IconIndex, c.ShownAtLast);
        EXPECT_EQ(!pane.View.Repainted.isEmpty(), c.Repainted);
        EXPECT_EQ(item->ThumbRqstFrmt->Bitmap.isNull(), !c.Picture);
        // With a picture the thumbnail's IconIndex stays -1 while the item's icon becomes 9, so
        // the two are compared only when an icon is what the thumbnail shows.
        if (!c.Picture)
            EXPECT_EQ(item->ThumbRqstFrmt->IconIndex, item->ImageIndex) << "the item's icon, as its row shows it";
    }
}

} // namespace

namespace {

TEST(ListModelItems, UpFolderPictures)
{
    TFakePane pane;
    // Neither file exists, so the small icon falls back to the theme's and no large picture is
    // held at all.
    pane.Model.SetUpDirIcons(QStringLiteral("/nonexistent/up16.png"), QStringLiteral("/nonexistent/up256.png"));
    EXPECT_EQ(UpDirIconIndex(), IconRegistry::Instance().StandardIndex(TFallbackIcon::Up)) << "the theme's up icon";
    EXPECT_EQ(UpDirThumbnail(), nullptr);

    const QString picture = ZMTest::NewTempFolder() + QStringLiteral("up256.png");
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::green);
    // Stops the test if the file could not be written; otherwise the check on the thumbnail would
    // fail for an unrelated reason.
    ASSERT_TRUE(image.save(picture));
    pane.Model.SetUpDirIcons(QString(), picture);
    ASSERT_NE(UpDirThumbnail(), nullptr);
    EXPECT_TRUE(UpDirThumbnail()->HasBitmap());
    // The up-folder picture is reached through free functions and does not belong to the pane, so
    // it would outlive this test if it were not released here.
    FreeUpDirThumbnail();
}

} // namespace
