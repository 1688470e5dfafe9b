// Results of icon, thumbnail and cloud-state look-ups find their item again,
// or are dropped when the listing or the item changed meanwhile.
#include "frmLV/clsLVItemRequests.h"

#include "Utils/uThreadRequests.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct LVItemRequests : ::testing::Test
{
    void SetUp() override
    {
        for (const char *name : {"a", "b", "c"}) {
            auto item = std::make_unique<TFSItem>();
            item->SetFullID(ItemIdList::EntryItem(name));
            item->IndexInList = int(FList.size());
            FList << item.get();
            FOwned.push_back(std::move(item));
        }
    }

    // A result as the engine delivers it, made for item index of the list.
    template <typename TRequest>
    std::unique_ptr<TRequest> ResultFor(int index)
    {
        auto request = std::make_unique<TRequest>();
        request->Item = FList[index];
        request->Tag = index;
        request->Generation = FRequests.Generation();
        request->PIDL = FList[index]->FullID();
        return request;
    }

    TLVItemRequests FRequests;
    QList<PFSItem> FList;
    std::vector<std::unique_ptr<TFSItem>> FOwned;
};

} // namespace

TEST_F(LVItemRequests, ResultsReachTheirItemOnlyWhileItIsTheSameListing)
{
    auto status = ResultFor<TOnlineStatusThreadRequest>(1);
    status->FOnlineStorageStatus = 3;
    FList[1]->OnlineStatusIsExtracting = true;
    PFSItem item = nullptr;
    EXPECT_EQ(FRequests.Apply(status.get(), FList, item), TLVItemRequests::TResult::OnlineStatus);
    EXPECT_EQ(item, FList[1]);
    EXPECT_EQ(FList[1]->OnlineStorageStatus, 3);
    EXPECT_FALSE(FList[1]->OnlineStatusIsExtracting);

    // The item moved to another row: found by identity.
    FList.move(1, 2);
    EXPECT_EQ(FRequests.ItemOfResult(status.get(), FList), FList[2]);

    // A new listing: the record may be freed, the result is dropped unread.
    FRequests.NewGeneration();
    FList[2]->OnlineStorageStatus = 0;
    EXPECT_EQ(FRequests.Apply(status.get(), FList, item), TLVItemRequests::TResult::None);
    EXPECT_EQ(FList[2]->OnlineStorageStatus, 0);

    // Gone from the list.
    auto icon = ResultFor<TShellIconThreadRequest>(0);
    FList.removeAt(0);
    EXPECT_EQ(FRequests.ItemOfResult(icon.get(), FList), nullptr);
}

TEST_F(LVItemRequests, IconAndThumbnailResultsFillTheItem)
{
    auto icon = ResultFor<TShellIconThreadRequest>(0);
    icon->ImageIndex = 7;
    FList[0]->IsLink = true;
    FList[0]->OverlayIndex = -1; // as queued: no overlay known yet
    FList[0]->IconIsExtracting = true;
    PFSItem item = nullptr;
    EXPECT_EQ(FRequests.Apply(icon.get(), FList, item), TLVItemRequests::TResult::Icon);
    EXPECT_EQ(FList[0]->ImageIndex, 7);
    EXPECT_EQ(FList[0]->ClosedImageIndex, 7);
    EXPECT_EQ(FList[0]->OverlayIndex, 1) << "links get the link overlay";
    EXPECT_FALSE(FList[0]->IconIsExtracting);

    // The record now holds another entry: the old result does not apply.
    auto late = ResultFor<TShellIconThreadRequest>(0);
    late->ImageIndex = 9;
    FList[0]->SetFullID(ItemIdList::EntryItem("other"));
    EXPECT_EQ(FRequests.Apply(late.get(), FList, item), TLVItemRequests::TResult::None);
    EXPECT_EQ(FList[0]->ImageIndex, 7);

    auto thumb = ResultFor<TThumbnailThreadRequest>(2);
    FList[2]->ThumbExtractionStatus = tesExtracting;
    EXPECT_EQ(FRequests.Apply(thumb.get(), FList, item), TLVItemRequests::TResult::Thumbnail);
    EXPECT_EQ(FList[2]->ThumbExtractionStatus, tesExtractedIfAny);
    ASSERT_TRUE(FList[2]->ThumbRqstFrmt);
    EXPECT_TRUE(FList[2]->ThumbIsForViewOnly) << "no picture: the icon stands in";
}

TEST_F(LVItemRequests, IconResultsThatChangeNothingShownSaySo)
{
    struct TCase
    {
        const char *Label;
        int ImageBefore, OverlayBefore;
        bool IsLink;
        int Result; // the image index the worker found
        bool ChangesShown;
    };
    const TCase cases[] = {
        {"the icon the row already draws", 5, -1, false, 5, false},
        {"the worker found no better icon", 5, -1, false, -1, false},
        {"a link already wearing its overlay", 5, 1, true, 5, false},
        {"another icon", 5, -1, false, 6, true},
        {"a first icon", -1, -1, false, 6, true},
        {"a link gets its overlay", 5, -1, true, 5, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Label);
        FList[1]->ImageIndex = c.ImageBefore;
        FList[1]->OverlayIndex = c.OverlayBefore;
        FList[1]->IsLink = c.IsLink;
        FList[1]->IconIsExtracting = true;
        auto icon = ResultFor<TShellIconThreadRequest>(1);
        icon->ImageIndex = c.Result;
        PFSItem item = nullptr;
        bool changesShown = !c.ChangesShown;
        EXPECT_EQ(FRequests.Apply(icon.get(), FList, item, &changesShown), TLVItemRequests::TResult::Icon);
        EXPECT_EQ(changesShown, c.ChangesShown);
        EXPECT_FALSE(FList[1]->IconIsExtracting) << "waits no more either way";
    }

    // A cloud state: only a new one changes the row.
    FList[0]->OnlineStorageStatus = 2;
    for (const quint8 state : {quint8(2), quint8(3)}) {
        auto status = ResultFor<TOnlineStatusThreadRequest>(0);
        status->FOnlineStorageStatus = state;
        PFSItem item = nullptr;
        bool changesShown = state == 2;
        EXPECT_EQ(FRequests.Apply(status.get(), FList, item, &changesShown), TLVItemRequests::TResult::OnlineStatus);
        EXPECT_EQ(changesShown, state != 2) << int(state);
    }

    // A result that applies to nothing changes nothing.
    auto stale = ResultFor<TShellIconThreadRequest>(2);
    stale->ImageIndex = 8;
    FRequests.NewGeneration();
    PFSItem item = nullptr;
    bool changesShown = true;
    EXPECT_EQ(FRequests.Apply(stale.get(), FList, item, &changesShown), TLVItemRequests::TResult::None);
    EXPECT_FALSE(changesShown);
}
