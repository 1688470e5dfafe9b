// Comparing a folder's shown records with a fresh listing: what was added,
// removed and changed, matched by exact name, and the fresh records of
// unchanged files freed.
#include "frmLV/uListingDiff.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

namespace {

struct TEntry
{
    const char *Name;
    quint64 Size;
    quint64 Time;
    quint32 Attributes = FILE_ATTRIBUTE_NORMAL;
};

PFSItem Record(const TEntry &e)
{
    auto *item = new TFSItem;
    item->FileData.cFileName = QString::fromUtf8(e.Name);
    item->FileData.nFileSize = e.Size;
    item->FileData.ftLastWriteTime = e.Time;
    item->FileData.dwFileAttributes = e.Attributes;
    return item;
}

QStringList Names(const std::vector<PFSItem> &items)
{
    QStringList names;
    for (PFSItem item : items)
        names << item->FileData.cFileName;
    return names;
}

} // namespace

TEST(ListingDiff, FindsWhatChangedByExactName)
{
    const TEntry shownEntries[] = {
        {"same.txt", 10, 100},        {"grown.txt", 10, 100},  {"touched.txt", 10, 100},
        {"gone.txt", 10, 100},        {"old-name.txt", 5, 50}, {"Case.txt", 7, 70},
        {"now-hidden.txt", 3, 30},    {"folder", 0, 40, FILE_ATTRIBUTE_DIRECTORY},
    };
    const TEntry freshEntries[] = {
        {"new.txt", 1, 1},            {"same.txt", 10, 100},   {"grown.txt", 15, 100},
        {"touched.txt", 10, 101},     {"new-name.txt", 5, 50}, {"case.txt", 7, 70},
        {"now-hidden.txt", 3, 30, FILE_ATTRIBUTE_HIDDEN}, {"folder", 0, 40, FILE_ATTRIBUTE_DIRECTORY},
    };
    std::vector<std::unique_ptr<TFSItem>> owned;
    std::vector<PFSItem> shown;
    auto *up = new TFSItem;
    up->IsUpDir = true;
    up->FileData.cFileName = QStringLiteral("..");
    owned.emplace_back(up);
    shown.push_back(up);
    for (const TEntry &e : shownEntries) {
        owned.emplace_back(Record(e));
        shown.push_back(owned.back().get());
    }
    QList<PFSItem> fresh;
    for (const TEntry &e : freshEntries)
        fresh << Record(e);

    TListingDiff diff = DiffListings(shown, fresh);
    // A rename is one file gone and one new; names that differ only in case are different files.
    EXPECT_EQ(Names(diff.Removed), QStringList({"gone.txt", "old-name.txt", "Case.txt"}));
    EXPECT_EQ(Names(diff.Added), QStringList({"new.txt", "new-name.txt", "case.txt"}));
    QStringList changed;
    for (const auto &[old, now] : diff.Changed) {
        EXPECT_EQ(old->FileData.cFileName, now->FileData.cFileName);
        EXPECT_NE(old, now);
        changed << old->FileData.cFileName;
    }
    EXPECT_EQ(changed, QStringList({"grown.txt", "touched.txt", "now-hidden.txt"}));
    EXPECT_FALSE(diff.IsEmpty());
    // The fresh records of the unchanged files were freed; the rest are the caller's.
    for (PFSItem item : diff.Added)
        delete item;
    for (const auto &pair : diff.Changed)
        delete pair.second;
}

TEST(ListingDiff, AnUnchangedFolderGivesNothing)
{
    std::vector<std::unique_ptr<TFSItem>> owned;
    std::vector<PFSItem> shown;
    QList<PFSItem> fresh;
    for (const TEntry &e : {TEntry{"a", 1, 1}, TEntry{"b", 2, 2}}) {
        owned.emplace_back(Record(e));
        shown.push_back(owned.back().get());
        fresh << Record(e);
    }
    EXPECT_TRUE(DiffListings(shown, fresh).IsEmpty());
    // Both folders empty.
    EXPECT_TRUE(DiffListings({}, {}).IsEmpty());
}
