/*
 * Checks item lists, which are chains of items closed by a zero count, each item led by a two-byte
 * count that includes itself. The text form writes each byte as "#" and its decimal value. The
 * tests build lists from single items, take them apart again and send them through text or raw
 * bytes and back. Input that does not form a whole chain gives the none list, never a shortened
 * one. None differs from the desktop, which is a valid list without items.
 */
#include "platform/ItemIdList.h"

#include <gtest/gtest.h>

TEST(ItemIdList, DesktopIsTheTerminatorAlone)
{
    const ItemIdList desktop = ItemIdList::Desktop();
    EXPECT_TRUE(desktop.IsDesktop());
    EXPECT_FALSE(desktop.IsNone());
    EXPECT_EQ(desktop.Count(), 0);
    EXPECT_EQ(desktop.ToText(), "#0#0");
    EXPECT_EQ(ItemIdList::FromText("#0#0"), desktop);
    // None has no bytes at all, not even the terminator, so its text is empty while the desktop's
    // is "#0#0".
    EXPECT_TRUE(ItemIdList().IsNone());
    EXPECT_EQ(ItemIdList().ToText(), "");
}

TEST(ItemIdList, ItemLayoutIsCountedLittleEndian)
{
    // One item of 20 bytes: count 20 (including itself) + 18 payload bytes.
    const ItemIdList item = ItemIdList::EntryItem(QByteArray(17, 'a'));
    // The item's 20 bytes and the two of the terminator make 22, and the text below has one "#"
    // for each. The 3 after the count marks an entry; 97 is "a".
    ASSERT_EQ(item.Size(), 22);
    EXPECT_EQ(quint8(item.Bytes().at(0)), 20);
    EXPECT_EQ(quint8(item.Bytes().at(1)), 0);
    const QString text = item.ToText();
    EXPECT_EQ(text.count('#'), 22);
    EXPECT_TRUE(text.startsWith("#20#0#3#97"));
    EXPECT_TRUE(text.endsWith("#97#0#0"));

    // A payload above 255 bytes needs the high count byte.
    const ItemIdList big = ItemIdList::EntryItem(QByteArray(300, 'b'));
    // 300 name bytes, one kind byte and two count bytes make 303, stored as 47 (303 - 256) and
    // then 1.
    EXPECT_EQ(quint8(big.Bytes().at(0)), (303) & 0xFF);
    EXPECT_EQ(quint8(big.Bytes().at(1)), 303 >> 8);
    EXPECT_EQ(ItemIdList::FromText(big.ToText()), big);
}

TEST(ItemIdList, ComposeAndSplit)
{
    const ItemIdList abs = ItemIdList::Desktop()
                               .Appended(ItemIdList::RootItem(TItemRoot::Computer))
                               .Appended(ItemIdList::VolumeItem("/mnt/data/", "ext4"))
                               .Appended(ItemIdList::EntryItem("docs"))
                               .Appended(ItemIdList::EntryItem("a b.txt"));
    ASSERT_EQ(abs.Count(), 4);
    EXPECT_EQ(abs.Kind(0), TItemKind::Root);
    EXPECT_EQ(abs.RootOf(0), TItemRoot::Computer);
    EXPECT_EQ(abs.VolumeMountPoint(1), "/mnt/data/");
    EXPECT_EQ(abs.VolumeFsType(1), "ext4");
    EXPECT_EQ(abs.EntryName(3), "a b.txt");
    EXPECT_EQ(abs.Last(), ItemIdList::EntryItem("a b.txt"));
    EXPECT_EQ(abs.Parent().Count(), 3);
    // Each cut is a list with its own terminator, and Appended joins the two with just one at the
    // end.
    EXPECT_EQ(abs.Left(2).Appended(abs.Mid(2)), abs);
    EXPECT_TRUE(abs.StartsWith(abs.Left(2)));
    EXPECT_FALSE(abs.Left(2).StartsWith(abs));
    EXPECT_TRUE(ItemIdList::Desktop().Parent().IsDesktop());
    // Valid indexes are 0 to 3; asking for the item at Count() gives none.
    EXPECT_TRUE(abs.Item(4).IsNone());
    EXPECT_EQ(ItemIdList::FromText(abs.ToText()), abs);

    const ItemIdList trash = ItemIdList::TrashEntryItem("/home/u/.local/share/Trash/", "x.2");
    EXPECT_EQ(trash.Kind(0), TItemKind::TrashEntry);
    EXPECT_EQ(trash.TrashDir(0), "/home/u/.local/share/Trash/");
    EXPECT_EQ(trash.EntryName(0), "x.2");
    // Nothing can be appended to none, so a failed step stays visible in the result. Building has
    // to start from Desktop() or an item.
    EXPECT_TRUE(ItemIdList().Appended(trash).IsNone());
}

// A value may wrap to a byte, but the resulting bytes must still form a chain that ends exactly at
// its terminator. For instance "#5#0#3#65#0#0" takes one terminator byte into the item and leaves
// a single byte where two are needed.
TEST(ItemIdList, MalformedTextGivesNone)
{
    struct Case { const char *text; bool valid; };
    const Case cases[] = {
        {"#0#0", true},
        {"junk#0#0", true},           // characters before the first "#" are ignored
        {"#4#0#3#65#0#0", true},
        {"#4#0#3#65#256#0", true},    // a value above 255 keeps its low 8 bits
        {"#4#0#3#1000#0#0", true},    // 1000 gives byte 232
        {"#4#0#3#99999999999#0#0", false}, // beyond the integer range
        {"#4#0#3##0#0", false},       // empty run
        {"#4#0#3#x#0#0", false},
        {"#4#0#3# 5#0#0", false},
        {"#4#0#3#-1#0#0", false},
        {"#0#0#", false},
        {"", false},
        {"#0", false},                // terminator cut short
        {"#9#0#3#65#0#0", false},     // count runs past the end
        {"#5#0#3#65#0#0", false},     // count leaves a stray byte before the end
        {"#2#0#0#0", false},          // an item without payload
        {"#4#0#3#65", false},         // no terminator
        {"#0#0#0#0", false},          // bytes after the terminator
    };
    for (const Case &c : cases)
        EXPECT_EQ(!ItemIdList::FromText(QString::fromLatin1(c.text)).IsNone(), c.valid) << c.text;
    // 256 wraps to 0, so the text ends in the same two zero bytes as the plain form.
    EXPECT_EQ(ItemIdList::FromText("#4#0#3#65#256#0"), ItemIdList::FromText("#4#0#3#65#0#0"));
}

TEST(ItemIdList, FromBytesChecksTheChain)
{
    EXPECT_TRUE(ItemIdList::FromBytes(QByteArray()).IsNone());
    EXPECT_TRUE(ItemIdList::FromBytes(QByteArray("\x03\x00\x03", 3)).IsNone());
    // The same three bytes as above, now with the terminator: a count of 3 covers itself and one
    // payload byte.
    EXPECT_EQ(ItemIdList::FromBytes(QByteArray("\x03\x00\x03\x00\x00", 5)).Count(), 1);
    EXPECT_TRUE(ItemIdList::EntryItem(QByteArray()).IsNone());
    // 65535 payload bytes and the two count bytes make 65537, more than a 16-bit count can hold.
    EXPECT_TRUE(ItemIdList::FromPayload(QByteArray(0xFFFF, 'x')).IsNone());
}

// A path's entries appended at once give the list that appending their
// items one by one gives, a part too long for an item included.
TEST(ItemIdList, EntriesOfAPathAppendedAtOnce)
{
    const ItemIdList volume = ItemIdList::Desktop()
                                  .Appended(ItemIdList::RootItem(TItemRoot::Computer))
                                  .Appended(ItemIdList::VolumeItem("/", "ext4"));
    const QByteArray tooLong(70000, 'n');
    // The 65532-byte name is the longest that fits: with its three leading bytes it reaches a
    // count of 65535. Empty parts, as in "/a//b/", add no item.
    const QByteArray paths[] = {"", "a", "a/b/c", "/a//b/", "docs/r\xc3\xa9sum\xc3\xa9/\xff\xfe.txt",
                                QByteArray(65532, 'x') + "/y", "a/" + tooLong + "/b"};
    for (const ItemIdList &base : {volume, ItemIdList::Desktop(), ItemIdList()}) {
        for (const QByteArray &path : paths) {
            ItemIdList oneByOne = base;
            for (const QByteArray &part : path.split('/'))
                if (!part.isEmpty())
                    oneByOne = oneByOne.Appended(ItemIdList::EntryItem(part));
            // Only the first 40 bytes go into the failure message, as some of these paths run to
            // 70000.
            EXPECT_EQ(base.AppendedEntries(path), oneByOne) << path.left(40).toStdString();
        }
    }
    EXPECT_EQ(volume.AppendedEntries("a/b").Count(), 4);
    EXPECT_EQ(volume.AppendedEntries("a/b").EntryName(3), "b");
    // A part that does not fit makes the whole result none; returning the list up to "a" would
    // name a different folder.
    EXPECT_TRUE(volume.AppendedEntries("a/" + tooLong).IsNone());
}
