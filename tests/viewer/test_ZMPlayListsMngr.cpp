// The file list and the playlist readers on small fixtures: detection, paths
// made absolute, the directives and links that are not media, and XML that
// names other files or a server through entities.
#include "viewer/ZMPlayListsMngr.h"

#include "zmTestEnv.h"

#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Returns the full path, so a fixture can be written inside the call that reads it. The name is
// appended directly, which requires the folder to end with a slash.
QString Write(const QString &folder, const QString &name, const QByteArray &bytes)
{
    ZMTest::WriteFile(folder + name, bytes);
    return folder + name;
}

// Most fixtures have an extension that says nothing, so the type must come from the content. In
// g.m3u8 and h.lap the first line says nothing and the extension decides; notes.txt has neither
// and stays ptUnk.
TEST(Playlists, TypeComesFromTheFirstNonBlankLineElseFromTheExtension)
{
    const QString dir = ZMTest::NewTempFolder();
    const struct
    {
        const char *Name;
        // A byte array and not a C string, since the UTF-16 fixture contains zero bytes. Its
        // marker is 7 characters, hence 14 bytes. The literal is split before the 3 because "\03"
        // would be read as a single octal escape.
        QByteArray Bytes;
        TZMPlaylistType Type;
    } cases[] = {
        {"list.txt", "\n  \n#EXTM3U\nsong.mp3\n", ptM3U},
        {"a.txt", "[PlayList]\nFile1=x\n", ptPLS},
        {"b.txt", "<ASX version=\"3.0\">", ptASX},
        {"c.txt", "mpcplaylist\n", ptMPCPL},
        {"d.txt", "<?wpl version=\"1.0\"?>", ptWPL},
        {"e.txt", "<?xml version=\"1.0\"?><playlist><trackList/></playlist>", ptXSPF},
        {"f.txt", "<?xml version=\"1.0\"?><plist><dict/></plist>", ptiTunesXML},
        {"g.m3u8", "song.mp3\n", ptM3U},
        {"h.lap", "x\n", ptLAP},
        {"notes.txt", "just text\n", ptUnk},
        // Lines that reach past the first few KiB read on (blanks, a long first line).
        {"late.txt", QByteArray(6000, '\n') + "[playlist]\n", ptPLS},
        {"crlf.txt", QByteArray(3000, ' ') + "\r\n" + QByteArray(3000, '\t') + "#EXTM3U\r\n", ptM3U},
        {"long.txt", "#EXTM3U" + QByteArray(6000, 'x') + "\n", ptM3U},
        {"longtext.txt", QByteArray(6000, 'x') + "#EXTM3U\n", ptUnk},
        // Only the head counts: a marker after 64 KiB of blank lines is not seen.
        {"deep.txt", QByteArray(70000, '\n') + "#EXTM3U\n", ptUnk},
        {"utf16.txt", QByteArray("\xFF\xFE", 2) + QByteArray("\n\0", 2).repeated(3000) + QByteArray("#\0E\0X\0T\0M\0" "3\0U\0", 14), ptM3U},
    };
    // Detection gets just a path. In crlf.txt the marker starts after 3000 + 2 + 3000 = 6002 bytes
    // and is found; in deep.txt it starts after 70000, beyond the 65536 that are looked at.
    for (const auto &c : cases)
        EXPECT_EQ(TZMPlaylistManager::DetectPlaylistType(Write(dir, c.Name, c.Bytes)), c.Type) << c.Name;
}

TEST(Playlists, ItemPathsBecomeAbsoluteAndStreamsStay)
{
    // The folder is passed without a closing slash, so the function has to supply it. Names with a
    // known scheme or a leading slash ignore the folder; a file URL loses its scheme, its percent
    // codes and its XML entities; blanks and a carriage return around a name are cut off.
    const struct
    {
        const char *Item;
        const char *Expected;
    } cases[] = {
        {"song.mp3", "/music/list/song.mp3"},
        {"sub/song.mp3", "/music/list/sub/song.mp3"},
        {"/abs/song.mp3", "/abs/song.mp3"},
        {"http://host/stream", "http://host/stream"},
        {"rtsp://host/s", "rtsp://host/s"},
        {"HTTP://host/s", "/music/list/HTTP://host/s"}, // schemes compare case-sensitively
        {"file:///m/caf%C3%A9%20bar.mp3", "/m/caf\u00e9 bar.mp3"},
        {"file:///m/a&amp;b.mp3", "/m/a&b.mp3"},
        {"  \tpadded.mp3 \r", "/music/list/padded.mp3"},
    };
    // Both sides are decoded from UTF-8 so that the comparison is between characters and does not
    // depend on the literals' bytes. After the loop, the byte FF, which cannot occur in UTF-8,
    // must come back as the lone surrogate U+DCFF, from which the byte can be recovered.
    for (const auto &c : cases)
        EXPECT_EQ(MakeAbsolutePath("/music/list", QString::fromUtf8(c.Item)), QString::fromUtf8(c.Expected)) << c.Item;
    // A name that is not UTF-8 keeps its bytes.
    EXPECT_TRUE(MakeAbsolutePath("/m/", "file:///m/%FF.mp3").endsWith(QChar(0xDCFF) + QStringLiteral(".mp3")));
}

// Each fixture mixes media entries with lines that look similar, such as a title in a .pls or a
// type line in a .mpcpl, and the expected list names just the media in file order.
TEST(Playlists, TextReadersTakeOnlyMediaLines)
{
    const QString dir = ZMTest::NewTempFolder();
    const struct
    {
        const char *Name;
        QByteArray Bytes;
        // Items are given as the file has them; the loop turns the relative ones into full paths.
        QStringList Items;
    } cases[] = {
        // Comments and directives of any kind are never items.
        {"a.m3u", "#EXTM3U\n#EXTINF:1,T\none.mp3\n#EXT-X-VERSION:3\n# note\n\ntwo.mp3\n", {"one.mp3", "two.mp3"}},
        {"b.pls", "[playlist]\nNumberOfEntries=2\nFile1 = one.mp3\nTitle1=x\nFile2=/abs/two.mp3\n",
         {"one.mp3", "/abs/two.mp3"}},
        {"c.mpcpl", "MPCPLAYLIST\n1,type,0\n1,filename,one.mp3\n2,filename,two.mp3\n", {"one.mp3", "two.mp3"}},
        {"d.lap", ">header\none.mp3\n", {"one.mp3"}},
        // Only a ref's href is media: the moreinfo link and the entryref are not.
        {"e.asx",
         "<ASX version=\"3.0\">\n<Entry>\n<Ref href=\"one.mp3\"/>\n<MoreInfo href=\"http://info/\"/>\n</Entry>\n"
         "<Entry><ref href = \"two.mp3\" /></Entry>\n<EntryRef href=\"other.asx\"/>\n</ASX>\n",
         {"one.mp3", "two.mp3"}},
        {"f.m3u8", "\xEF\xBB\xBF#EXTM3U\ncaf\xC3\xA9.mp3\n", {"caf\u00e9.mp3"}},
    };
    for (const auto &c : cases) {
        // A new list for each file, so items left from the previous case cannot make a reader look
        // successful.
        TZMPlaylistManager list;
        ASSERT_TRUE(list.LoadFromAnyFile(Write(dir, c.Name, c.Bytes))) << c.Name;
        QStringList expected;
        // Relative names are resolved against the playlist's own folder: one.mp3 becomes the
        // folder followed by one.mp3, while /abs/two.mp3 stays as it is.
        for (const QString &item : c.Items)
            expected << (item.startsWith('/') ? item : dir + item);
        EXPECT_EQ(list.FilePathsAsStrings(), expected) << c.Name;
        // Loading also records where the list came from, which is separate from the items and is
        // checked for each format.
        EXPECT_EQ(list.PlaylistPath(), dir + c.Name);
    }
}

TEST(Playlists, APlaylistWithoutItemsLeavesTheListAsItWas)
{
    const QString dir = ZMTest::NewTempFolder();
    TZMPlaylistManager list;
    // The list starts with two items so that "left as it was" can be told from "emptied".
    list.AssignList({"/a", "/b"});
    // These differ from the forms read in the test above: single quotes around the href, the
    // header in lower case, and the header on the second line. Detecting a type is more lenient
    // than reading it, as the lower-case mpcplaylist is still recognised as ptMPCPL.
    for (const auto &[name, bytes] : {std::pair{"q.asx", QByteArray("<ASX><Entry><Ref href='single.mp3'/></Entry></ASX>")},
                                      std::pair{"m.mpcpl", QByteArray("mpcplaylist\n1,filename,x.mp3\n")},
                                      std::pair{"late.mpcpl", QByteArray("\nMPCPLAYLIST\n1,filename,x.mp3\n")}}) {
        // The result is not looked at; what matters here is that the two old items survive.
        list.LoadFromAnyFile(Write(dir, name, bytes));
        EXPECT_EQ(list.FilePathsAsStrings(), (QStringList{"/a", "/b"})) << name;
    }
}

TEST(Playlists, XmlReadersTakeLocationsAndSources)
{
    const QString dir = ZMTest::NewTempFolder();
    // One list is used for all three files, so each check also shows that a successful load
    // replaces the earlier items and does not append to them.
    TZMPlaylistManager list;
    ASSERT_TRUE(list.LoadFromAnyFile(Write(dir, "a.xspf",
                                           "<?xml version=\"1.0\"?><playlist version=\"1\"><trackList>"
                                           "<track><location>file:///m/one.ogg</location></track>"
                                           "<track><location>two.ogg</location></track></trackList></playlist>")));
    EXPECT_EQ(list.FilePathsAsStrings(), (QStringList{"/m/one.ogg", dir + "two.ogg"}));
    // The relative source gets the playlist's folder and the absolute one is kept, by the same
    // rule as in the text formats.
    ASSERT_TRUE(list.LoadFromAnyFile(Write(dir, "b.wpl",
                                           "<?wpl version=\"1.0\"?><smil><body><seq><media src=\"x.wma\"/>"
                                           "<media src=\"/y.wma\"/></seq></body></smil>")));
    EXPECT_EQ(list.FilePathsAsStrings(), (QStringList{dir + "x.wma", "/y.wma"}));
    // The ampersand is escaped twice. The XML reader turns a&amp;amp;b into a&amp;b, and making
    // the path absolute turns that into a&b. The value counts because it follows the Location key;
    // the string after Name is not an item.
    ASSERT_TRUE(list.LoadFromAnyFile(Write(dir, "c.xml",
                                           "<?xml version=\"1.0\"?><plist><dict><dict><dict><key>Name</key>"
                                           "<string>n</string><key>Location</key><string>file:///m/a&amp;amp;b.m4a</string>"
                                           "</dict></dict></dict></plist>")));
    EXPECT_EQ(list.FilePathsAsStrings(), (QStringList{"/m/a&b.m4a"}));
}

TEST(Playlists, XspfEntitiesNamingAFileOrAServerAreNeverFetched)
{
    const QString dir = ZMTest::NewTempFolder();
    // The marker text occurs in this file alone, so finding it among the items would prove that
    // the file was read through the entity.
    const QString secret = Write(dir, "secret.txt", "TOPSECRET");
    QTcpServer server;
    // The server has to listen before the document is put together, because the system picks a
    // free port and the entity's address contains it.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QByteArray doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE playlist [\n"
                           "<!ENTITY local SYSTEM \"file://" + secret.toUtf8() + "\">\n"
                           "<!ENTITY remote SYSTEM \"http://127.0.0.1:" + QByteArray::number(server.serverPort()) + "/x\">\n"
                           "]>\n<playlist><trackList>"
                           "<track><location>a&local;.ogg</location></track>"
                           "<track><location>b&remote;.ogg</location></track>"
                           "<track><location>plain.ogg</location></track>"
                           "</trackList></playlist>";
    TZMPlaylistManager list;
    // The result is left unchecked on purpose: refusing the document and reading part of it are
    // both acceptable, as long as nothing is fetched.
    list.LoadFromAnyFile(Write(dir, "evil.xspf", doc));
    // The items are joined so that one search covers all of them, wherever the text might have
    // ended up.
    EXPECT_FALSE(list.FilePathsAsStrings().join('|').contains("TOPSECRET"));
    // A connection becomes pending only when the event loop runs. Without this wait the next check
    // would pass even if the reader had connected.
    QTest::qWait(200);
    EXPECT_FALSE(server.hasPendingConnections()) << "nothing connected to the server";
}

TEST(Playlists, ItemsKeepTheirNamesAndStreamFlags)
{
    TZMPlaylistManager list;
    // A path of blanks is refused with -1 and adds nothing, which is why the next item still gets
    // index 0.
    EXPECT_EQ(list.AddPlaylistItemPath(" \t"), -1);
    EXPECT_EQ(list.AddPlaylistItemPath("/m/a.mp3"), 0);
    EXPECT_EQ(list.AddPlaylistItemPath("http://h/s"), 1);
    // A file is listed by its last path part, a stream by its whole address.
    EXPECT_EQ(list.FileNamesAsStrings(), (QStringList{"a.mp3", "http://h/s"}));
    EXPECT_TRUE(list.PlayListItem(1)->IsMMProtocol);
    // An index past the end gives null and not an error, so callers have to check the pointer.
    EXPECT_EQ(list.PlayListItem(2), nullptr);
    EXPECT_EQ(list.IndexOfItem(list.PlayListItem(1)), 1);
    // The search goes by address and not by content: a copy with the same fields is not found.
    const TZMPlayListItem stranger = *list.PlayListItem(1); // equal, but not the list's
    EXPECT_EQ(list.IndexOfItem(&stranger), -1);
    EXPECT_EQ(list.IndexOfItem(nullptr), -1);
    // Removing the first item moves the stream from index 1 to 0, so indexes kept from before a
    // removal are out of date.
    list.RemovePlaylistItem(0);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.IndexOfItem(list.PlayListItem(0)), 0);
    // An index outside the list is ignored and the count stays the same.
    list.RemovePlaylistItem(5);
    EXPECT_EQ(list.Count(), 1);
}

} // namespace
