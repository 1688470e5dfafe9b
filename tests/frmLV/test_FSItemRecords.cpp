// Records of a list dropped whole: every record goes, with what it holds
// (its name, its folder's shared record, its extra fields), whatever the
// order of the rows.
#include "frmLV/uFSItem.h"

#include <QList>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// A shared name and folder record: what each record holds of them shows in
// their use counts.
struct TRecordParts
{
    QString Name = QStringLiteral("k07_123.dat").repeated(2);
    TFSItemParentPtr Parent = std::make_shared<TFSItemParent>();
};

QList<PFSItem> MakeRecords(const TRecordParts &parts, qsizetype count)
{
    QList<PFSItem> items;
    for (qsizetype i = 0; i < count; ++i) {
        auto *item = new TFSItem;
        item->Parent = parts.Parent;
        item->FileData.cFileName = parts.Name;
        item->IDForm = TFSItemIDForm::FromName;
        if (i % 97 == 0)
            item->ExtraToWrite().sInfoTip = parts.Name;
        items << item;
    }
    return items;
}

} // namespace

TEST(FSItemRecords, AListDroppedWholeFreesEveryRecordAndWhatItHolds)
{
    // A short list goes in its rows' order, a long one in its memory's: both
    // with null entries among the rows, which are left alone.
    for (const qsizetype count : {qsizetype(0), qsizetype(1), qsizetype(50), qsizetype(20000)}) {
        SCOPED_TRACE(count);
        TRecordParts parts;
        QList<PFSItem> items = MakeRecords(parts, count);
        // Rows in another order than they were made, as a sorted list has them.
        std::reverse(items.begin(), items.end());
        for (qsizetype i = 0; i < items.size(); i += 1000)
            items.insert(i, nullptr);
        ASSERT_EQ(parts.Parent.use_count(), 1 + count);
        ASSERT_EQ(parts.Name.isDetached(), count == 0);
        DeleteFSItems(std::move(items));
        EXPECT_EQ(parts.Parent.use_count(), 1) << "every record let go of its folder";
        EXPECT_TRUE(parts.Name.isDetached()) << "every record and its extra fields let go of the name";
    }
}
