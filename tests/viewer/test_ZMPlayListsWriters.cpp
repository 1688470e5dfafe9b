// Saved playlists and the songs' tags: the writers' files byte for byte and
// read back by the readers, and tags and covers of real audio files made by
// GStreamer and tagged through TagLib here.
#include "viewer/MMTagWrapper.h"
#include "viewer/ZMPlayListsMngr.h"
#include "viewer/frmViewer.h"

#include "Utils/libFileQueries.h"
#include "Utils/uUserQuestions.h"
#include "platform/uPathBytes.h"
#include "zmTestEnv.h"
#include "zmTestImages.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/xiphcomment.h>

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace {

// A tone of about three seconds encoded by GStreamer.
QString MakeSong(const QString &folder, const QString &name, const QStringList &encoder)
{
    const QString path = folder + name;
    // The call blocks until the pipeline ends. With the source's defaults of 1024 samples a buffer
    // at 44100 Hz, 130 buffers are 133120 samples, or 3.02 seconds, which is where the duration of
    // 3 in the tests below comes from.
    const int code = QProcess::execute(QStringLiteral("gst-launch-1.0"),
                                       QStringList{"-q", "audiotestsrc", "num-buffers=130", "!", "audioconvert", "!"} +
                                           encoder + QStringList{"!", "filesink", "location=" + path});
    // A program that is missing or fails gives an empty path, which SetUp turns into a failed
    // test.
    return code == 0 ? path : QString();
}

// The covers are square and of one colour, so a test can tell them apart by width or by a single
// pixel.
QByteArray Picture(int side, QColor color, const char *format) { return ZMTest::FilledImageBytes(color, side, format); }

// The length is passed along because image data contains zero bytes, where a C string would end.
TagLib::ByteVector Bytes(const QByteArray &data) { return TagLib::ByteVector(data.constData(), uint(data.size())); }

// Returns nothing because ASSERT_TRUE can be used only in void functions. A failure in here leaves
// this helper but does not stop the test that called it.
void TagMp3(const QString &path, const char *artist, const char *title, const char *album,
            const QList<QByteArray> &covers = {})
{
    TagLib::MPEG::File file(QFile::encodeName(path).constData());
    // The argument makes TagLib create the tag if the file has none, so the pointer can be used
    // without a check. It belongs to the file object and must not be deleted.
    TagLib::ID3v2::Tag *tag = file.ID3v2Tag(true);
    tag->setArtist(TagLib::String(artist, TagLib::String::UTF8));
    tag->setTitle(TagLib::String(title, TagLib::String::UTF8));
    tag->setAlbum(TagLib::String(album, TagLib::String::UTF8));
    for (const QByteArray &cover : covers) {
        // Created with new and not deleted here, because addFrame hands the frame over to the tag,
        // which frees it.
        auto *frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setPicture(Bytes(cover));
        tag->addFrame(frame);
    }
    ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2));
}

class SongsFolder : public ::testing::Test
{
protected:
    // Encoding is slow, so the songs are made once and shared by all tests of this suite. A test
    // that tags the shared file changes it for the tests after it; those that need special tags or
    // covers therefore work on copies, or set the tags they rely on themselves.
    static void SetUpTestSuite()
    {
        Folder = ZMTest::NewTempFolder("songs");
        Mp3 = MakeSong(Folder, "Tagged song.mp3", {"lamemp3enc", "target=bitrate", "cbr=true", "bitrate=64"});
        Wav = MakeSong(Folder, "plain é.wav", {"wavenc"});
        Flac = MakeSong(Folder, "covers.flac", {"flacenc"});
    }
    void SetUp() override
    {
        // A failed assertion in SetUp skips the test's body, so no test works with an empty path.
        ASSERT_FALSE(Mp3.isEmpty() || Wav.isEmpty() || Flac.isEmpty()) << "gst-launch-1.0 made no songs";
    }
    // Static because SetUpTestSuite runs before any object of the class exists; inline so that no
    // separate definition is needed.
    static inline QString Folder, Mp3, Wav, Flac;
};

// --- writers ------------------------------------------------------------------

TEST_F(SongsFolder, ExtendedListsCarryTagsAndEveryFormReadsBack)
{
    // The tags have to be in the file before the list is saved, since the writer takes artist and
    // title from there.
    TagMp3(Mp3, "Ann Artist", "Song Title", "First Album");
    // A name that is not UTF-8 is written back byte for byte.
    const QByteArray rawBytes = ZMPathToBytes(Folder) + "raw\xE9name.txt";
    // The file is made with the system call, which takes the name as bytes. The lone E9 is not
    // valid UTF-8 and would be at risk in an ordinary conversion to a string.
    const int fd = ::open(rawBytes.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const QString rawName = ZMPathFromBytes(rawBytes);
    const QString stream = "http://radio.example/live";
    TZMPlaylistManager list;
    // The four items are the four kinds a writer meets: a song with tags, a song without, a
    // stream, and a file that is no audio.
    list.AssignList({Mp3, Wav, stream, rawName});

    const QString m3u8 = Folder + "out";
    ASSERT_TRUE(list.SaveToM3U(m3u8, true, false, true, true));
    // The name was given without an extension; the list remembers the one really written.
    EXPECT_EQ(list.PlaylistPath(), m3u8 + ".m3u8");
    // The stream and the text file have no audio file: no information line.
    const QByteArray expected = "#EXTM3U\r\n#EXTINF:3,Ann Artist - Song Title\r\n" + ZMPathToBytes(Mp3) +
                                "\r\n#EXTINF:3,plain \xC3\xA9.wav\r\n" + ZMPathToBytes(Wav) + "\r\n" +
                                stream.toUtf8() + "\r\n" + rawBytes + "\r\n";
    // Compared as bytes, since the raw name would not survive decoding as text. Lines end with CR
    // LF, and the song without tags is titled by its file name.
    EXPECT_EQ(ZMTest::ReadFile(m3u8 + ".m3u8"), expected);

    // Each form read back by the readers gives the same items.
    const struct
    {
        const char *Name;
        std::function<bool(const QString &)> Save;
    } forms[] = {
        {"bom.m3u8", [&](const QString &p) { return list.SaveToM3U(p, true, true, true, false); }},
        {"plain.m3u", [&](const QString &p) { return list.SaveToM3U(p, false, false, false, false); }},
        {"list.xspf", [&](const QString &p) { return list.SaveToXSPF(p, false); }},
    };
    // All forms are written from the same list, so the reader must give back identical items
    // whatever the encoding, the stream and the raw name included.
    for (const auto &form : forms) {
        const QString path = Folder + form.Name;
        ASSERT_TRUE(form.Save(path)) << form.Name;
        // A separate list does the reading, so that the original stays available for comparison.
        TZMPlaylistManager back;
        ASSERT_TRUE(back.LoadFromAnyFile(path)) << form.Name;
        EXPECT_EQ(back.FilePathsAsStrings(), list.FilePathsAsStrings())
            << form.Name << "\n" << ZMTest::ReadFile(path).constData();
    }
    ::unlink(rawBytes.constData()); // the sandbox's clean-up cannot name it
    // The byte order mark must stand directly before the header, with nothing in between.
    EXPECT_TRUE(ZMTest::ReadFile(Folder + "bom.m3u8").startsWith("\xEF\xBB\xBF#EXTM3U\r\n"));
    // Looking for "#EXT" covers both the header and the information lines, neither of which
    // belongs in a plain list.
    EXPECT_FALSE(ZMTest::ReadFile(Folder + "plain.m3u").contains("#EXT"));
}

TEST_F(SongsFolder, XspfHasTagsForSongsAndOnlyLocationAndTitleForTheRest)
{
    // Set again here although the test above writes the same tags, so that this test can also run
    // alone.
    TagMp3(Mp3, "Ann Artist", "Song Title", "First Album");
    const QString text = Folder + "notes.txt";
    ASSERT_TRUE(ZMTest::WriteFile(text, "words"));
    TZMPlaylistManager list;
    list.AssignList({Mp3, text});
    // The name is given without an extension. It gets .xspf, while the title inside the file is
    // the bare "mix".
    ASSERT_TRUE(list.SaveToXSPF(Folder + "mix", true));
    EXPECT_EQ(list.PlaylistPath(), Folder + "mix.xspf");
    const QString xml = QString::fromUtf8(ZMTest::ReadFile(Folder + "mix.xspf"));
    // Slashes are exempt from the percent encoding so that the path stays readable as a path,
    // while the blank in "Tagged song.mp3" becomes %20. The duration is in milliseconds: 3 whole
    // seconds are written as 3000.
    const QString expected =
        "<playlist xmlns=\"http://xspf.org/ns/0/\" version=\"1\">\n"
        "    <title>mix</title>\n"
        "    <trackList>\n"
        "        <track>\n"
        "            <location>file://" + QString::fromLatin1(ZMPathToBytes(Mp3).toPercentEncoding("/")) + "</location>\n"
        "            <title>Song Title</title>\n"
        "            <creator>Ann Artist</creator>\n"
        "            <album>First Album</album>\n"
        "            <duration>3000</duration>\n"
        "        </track>\n"
        "        <track>\n"
        "            <location>file://" + QString::fromUtf8(text.toUtf8().toPercentEncoding("/")) + "</location>\n"
        "            <title>notes.txt</title>\n"
        "        </track>\n"
        "    </trackList>\n"
        "</playlist>\n";
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
    // The XML declaration is checked by the line above, so the comparison starts at the root
    // element. It is exact down to the indentation.
    EXPECT_EQ(xml.mid(xml.indexOf("<playlist")), expected) << xml.toStdString() << "\n" << expected.toStdString();
}

TEST(PlaylistWriters, ForcedExtensionsAndPlainListEncodings)
{
    const QString dir = ZMTest::NewTempFolder();
    TZMPlaylistManager list;
    list.AssignList({"/music/a\xC3\xA9.mp3", "/music/b.ogg"});
    const struct
    {
        // The encoding decides the extension. An extension already fitting is kept whatever its
        // case, and a different one is not replaced but followed by the right one, so songs.txt
        // becomes songs.txt.m3u.
        const char *Given;
        bool Utf8;
        const char *Written;
    } names[] = {
        {"songs", true, "songs.m3u8"},
        {"SONGS.M3U8", true, "SONGS.M3U8"},
        {"songs.txt", false, "songs.txt.m3u"},
        {"old.m3u", false, "old.m3u"},
    };
    for (const auto &n : names) {
        ASSERT_TRUE(list.SaveToM3U(dir + n.Given, n.Utf8, false, false, true));
        EXPECT_EQ(list.PlaylistPath(), dir + n.Written) << n.Given;
        EXPECT_TRUE(QFile::exists(dir + n.Written)) << n.Given;
    }

    const struct
    {
        // Plain lists hold bare names without folders. In UTF-16 the two lines are 8 + 7 = 15
        // characters, so 30 bytes, and the byte order mark makes 32. The length has to be given
        // because every second byte here is zero or may be.
        TZMListEncoding Encoding;
        QByteArray Bytes;
    } plain[] = {
        {leUtf8, "a\xC3\xA9.mp3\r\nb.ogg\r\n"},
        {leAnsi, "a\xC3\xA9.mp3\r\nb.ogg\r\n"}, // the tests run under a UTF-8 locale
        {leUtf16LE, QByteArray("\xFF\xFE" "a\0\xE9\0.\0m\0p\0" "3\0\r\0\n\0b\0.\0o\0g\0g\0\r\0\n\0", 32)},
        {leUtf16BE, QByteArray("\xFE\xFF\0a\0\xE9\0.\0m\0p\0" "3\0\r\0\n\0b\0.\0o\0g\0g\0\r\0\n", 32)},
    };
    // Taken after the loop above, so it holds the last playlist saved, old.m3u, and not an empty
    // path.
    const QString before = list.PlaylistPath();
    for (const auto &p : plain) {
        // Each pass writes to the same name, so a shorter result must also replace a longer one
        // from the pass before. The name gets no extension.
        ASSERT_TRUE(list.SaveToFile(dir + "names", p.Encoding));
        EXPECT_EQ(ZMTest::ReadFile(dir + "names"), p.Bytes) << int(p.Encoding);
    }
    EXPECT_EQ(list.PlaylistPath(), before); // a plain list is no playlist to come back to
}

TEST(PlaylistWriters, AFailedWriteThrowsAndRemembersNoPath)
{
    const QString dir = ZMTest::NewTempFolder();
    ASSERT_TRUE(ZMTest::WriteFile(dir + "file", "x"));
    TZMPlaylistManager list;
    list.AssignList({"/music/a.mp3"});
    // The three calls cover a missing folder for two writers and a path that runs through a file
    // for the third. The failure is reported by an exception and not by the return value, so
    // callers need a handler.
    EXPECT_THROW(list.SaveToM3U(dir + "missing/list", true, false, false, true), EZMFileError);
    EXPECT_THROW(list.SaveToXSPF(dir + "file/list", true), EZMFileError); // a file where a folder should be
    EXPECT_THROW(list.SaveToFile(dir + "missing/names", leUtf8), EZMFileError);
    // The path is set only once a write has succeeded; otherwise a later action could go back to a
    // playlist that does not exist.
    EXPECT_TRUE(list.PlaylistPath().isEmpty());
}

// "Save Playlist": the name gets its extension after the dialog, so an
// existing file of that name is asked about there.
class RecordedQuestions : public TZMUserQuestions
{
public:
    // Stands in for the dialog: it keeps the question's text and returns the prepared answer at
    // once, so the test does not wait for a user.
    int MessageBox(const QString &text, const QString &, unsigned) override
    {
        Asked << text;
        return Answer;
    }
    QStringList Asked;
    // Refusing is the default, so a test has to allow overwriting explicitly.
    int Answer = IDNO;
};

TEST(SavePlaylist, AnExistingFileUnderTheForcedNameIsAskedAbout)
{
    const QString dir = ZMTest::NewTempFolder();
    RecordedQuestions questions;
    // The program keeps a pointer to this local object, so it must be reset before the test ends,
    // as the last line does.
    SetUserQuestions(&questions);
    ASSERT_TRUE(ZMTest::WriteFile(dir + "a.txt", "a") && ZMTest::WriteFile(dir + "b.txt", "b"));
    TFrmViewer viewer;
    viewer.OpenFileList({dir + "a.txt", dir + "b.txt"}, false);
    // Anything asked while the files were being opened is dropped, so that the count below
    // concerns saving alone.
    questions.Asked.clear();
    ASSERT_TRUE(ZMTest::WriteFile(dir + "mine.xspf", "keep"));

    // Filter 4 is the XSPF form. The name given, "mine", does not exist, but "mine.xspf" does, so
    // the question must be about the completed name.
    EXPECT_FALSE(viewer.SavePlaylistAs(dir + "mine", 4));
    EXPECT_EQ(questions.Asked.size(), 1);
    EXPECT_EQ(ZMTest::ReadFile(dir + "mine.xspf"), "keep");

    // The same call with the other answer replaces the file, which shows that the refusal above
    // came from the answer and not from a failed write.
    questions.Answer = IDYES;
    EXPECT_TRUE(viewer.SavePlaylistAs(dir + "mine", 4));
    EXPECT_TRUE(ZMTest::ReadFile(dir + "mine.xspf").contains("<trackList>"));

    // Filters 5 to 8 write the name as given, without asking.
    questions.Asked.clear();
    // The target exists from the previous step, so the absence of a question is a real result.
    // Filter 7 writes UTF-16, low byte first, as the mark FF FE shows.
    EXPECT_TRUE(viewer.SavePlaylistAs(dir + "mine.xspf", 7));
    EXPECT_TRUE(questions.Asked.isEmpty());
    EXPECT_TRUE(ZMTest::ReadFile(dir + "mine.xspf").startsWith("\xFF\xFE"));

    QString error;
    // Here the failure comes back as false with a message in the optional argument, whereas the
    // list's own writers throw.
    EXPECT_FALSE(viewer.SavePlaylistAs(dir + "no/such/folder/x", 1, &error));
    EXPECT_FALSE(error.isEmpty());
    SetUserQuestions(nullptr);
}

// --- tags and covers ------------------------------------------------------------

TEST_F(SongsFolder, CoversComeInTheirFormsOrderAndUndecodableOnesAreSkipped)
{
    // The sides differ, 10 and 20, so the width alone tells which picture came back and in what
    // order.
    const QByteArray red10 = Picture(10, Qt::red, "JPEG"), blue20 = Picture(20, Qt::blue, "PNG");
    const QString twoCovers = Folder + "two.mp3", gifCover = Folder + "gif.mp3";
    // Copies are tagged so that the shared song stays without covers for the other tests.
    ASSERT_TRUE(QFile::copy(Mp3, twoCovers) && QFile::copy(Mp3, gifCover));
    TagMp3(twoCovers, "A", "T", "Al", {red10, blue20});
    TagMp3(gifCover, "A", "T", "Al", {Picture(12, Qt::green, "GIF")});
    {
        // The inner block closes the FLAC file before it is opened again for reading below.
        TagLib::FLAC::File flac(QFile::encodeName(Flac).constData());
        for (const auto &[bytes, type] : {qMakePair(red10, TagLib::FLAC::Picture::FrontCover),
                                          qMakePair(blue20, TagLib::FLAC::Picture::BackCover)}) {
            // addPicture takes the object over, so it is not deleted here.
            auto *picture = new TagLib::FLAC::Picture;
            picture->setType(type);
            picture->setData(Bytes(bytes));
            flac.addPicture(picture);
        }
        // The argument creates the comment block if the encoder has written none.
        flac.xiphComment(true)->setTitle("Flac Title");
        ASSERT_TRUE(flac.save());
    }
    const struct
    {
        QString Path;
        QList<int> Sides; // of the pictures, in order
    } cases[] = {
        {twoCovers, {10, 20}}, // tag order
        {Flac, {20, 10}},      // last block first
        {gifCover, {}},        // GIF is no cover here; no thumbnail on this thread either
    };
    for (const auto &c : cases) {
        const TZMAudioFiles tags(c.Path);
        ASSERT_TRUE(tags.HasAudioFile()) << c.Path.toStdString();
        QList<int> sides;
        // The count covers only pictures that could be decoded, so each index below it gives an
        // image. For the GIF cover the loop does not run at all.
        for (int i = 0; i < tags.PictureCount(); ++i)
            sides << tags.GetPicture(i).width();
        EXPECT_EQ(sides, c.Sides) << c.Path.toStdString();
        // An index equal to the count is one past the end and gives a null image, not an error.
        EXPECT_TRUE(tags.GetPicture(tags.PictureCount()).isNull());
    }
    const TZMAudioFiles flac(Flac);
    EXPECT_EQ(flac.Title(), "Flac Title");
    // The song lasts about 3.02 seconds and the duration is in whole seconds.
    EXPECT_EQ(flac.DurationSec(), 3);
    EXPECT_EQ(flac.SampleRate(), 44100);
    EXPECT_EQ(flac.FileSize(), QFileInfo(Flac).size());
}

TEST_F(SongsFolder, ASongWithoutCoverTakesTheDesktopThumbnailAndOthersStayEmpty)
{
    // A thumbnailer of the test's own for WAV files; thumbnailers run off the UI thread only.
    const QString made = Folder + "thumb.png";
    QImage thumb(64, 48, QImage::Format_RGB32);
    thumb.fill(Qt::darkCyan);
    ASSERT_TRUE(thumb.save(made));
    const QString folder = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("thumbnailers/");
    // The command ignores its input and copies the ready picture. Several names are listed because
    // WAV goes by more than one MIME type, and the entry has to match the one in use.
    ASSERT_TRUE(ZMTest::WriteFile(folder + "zmwav.thumbnailer",
                                  ("[Thumbnailer Entry]\nTryExec=/bin/cp\nExec=/bin/cp " + made +
                                   " %o\nMimeType=audio/x-wav;audio/vnd.wave;audio/wav;\n")
                                      .toUtf8()));
    // Held by pointer so that the object can be created on the other thread and still be used here
    // after that thread has ended.
    std::unique_ptr<TZMAudioFiles> wav;
    // Joining at once makes the thread finish before the next line, so the object is not used by
    // two threads at a time.
    std::thread([&] { wav = std::make_unique<TZMAudioFiles>(Wav); }).join();
    // Taken away before the checks, so that later tests find no thumbnailer for WAV files. The
    // picture is already held by the object.
    QFile::remove(folder + "zmwav.thumbnailer");
    ASSERT_TRUE(wav->HasAudioFile());
    ASSERT_EQ(wav->PictureCount(), 1);
    // PNG is lossless and the picture has one colour, so an exact comparison holds at any pixel.
    EXPECT_EQ(wav->GetPicture(0).pixelColor(5, 5), QColor(Qt::darkCyan));

    // A kind TagLib has no reader for, a song that is no song, a stream.
    const QString ofr = Folder + "song.ofr", fake = Folder + "fake.mp3";
    ASSERT_TRUE(ZMTest::WriteFile(ofr, "OFR "));
    ASSERT_TRUE(ZMTest::WriteFile(fake, QByteArray(64, 'x')));
    // In all three cases the object can still be queried and gives empty texts, no pictures and
    // zero seconds, so callers need no special path for them.
    for (const QString &path : {ofr, fake, QStringLiteral("http://radio.example/a.mp3")}) {
        const TZMAudioFiles none(path);
        EXPECT_FALSE(none.HasAudioFile()) << path.toStdString();
        EXPECT_TRUE(none.Title().isEmpty() && none.Artist().isEmpty() && none.PictureCount() == 0);
        EXPECT_EQ(none.DurationSec(), 0);
    }
    TZMPlaylistManager list;
    list.AssignList({ofr, Wav});
    // False means that no tags were found, yet the item is marked as loaded; the flag says that
    // reading was tried, not that it succeeded.
    EXPECT_FALSE(list.LoadTags(0));
    EXPECT_TRUE(list.PlayListItem(0)->IsTagsLoaded);
    EXPECT_TRUE(list.LoadTags(1));
    // Index 2 is one past the end and gives false as well.
    EXPECT_FALSE(list.LoadTags(2));
}

} // namespace

namespace {

TEST_F(SongsFolder, ThePlayerShowsArtistAndTitleElseTheNameAndTheAlbumAndFirstCover)
{
    const QString both = Folder + "both.mp3", titleOnly = Folder + "title.mp3", artistOnly = Folder + "artist.mp3";
    for (const QString &copy : {both, titleOnly, artistOnly})
        ASSERT_TRUE(QFile::copy(Mp3, copy));
    const QString untagged = Folder + "untagged.wav";
    ASSERT_TRUE(QFile::copy(Wav, untagged));
    // The two covers differ in width, so the 10 expected below shows that the first one is taken.
    TagMp3(both, "Ann", "Song", "Disc", {Picture(10, Qt::red, "PNG"), Picture(20, Qt::blue, "PNG")});
    // The empty texts matter: the copies may carry tags that an earlier test wrote into the shared
    // song, and these clear them.
    TagMp3(titleOnly, "", "Song", "");
    TagMp3(artistOnly, "Ann", "", "");
    const QString notes = Folder + "notes.txt";
    ASSERT_TRUE(ZMTest::WriteFile(notes, "words"));
    TZMPlaylistManager list;
    list.AssignList({both, titleOnly, artistOnly, untagged, notes});
    const struct
    {
        // An empty album stays empty without the "Album: " prefix, and a width of 0 stands for no
        // cover. The untagged song has none because this runs on the UI thread, where no
        // thumbnailer is used.
        const char *ArtistTitle, *Album;
        int CoverSide;
    } shown[] = {
        {"Ann -- Song", "Album: Disc", 10},
        {"Song", "", 0},
        {"artist.mp3", "", 0}, // an artist alone is not shown
        {"untagged.wav", "", 0},
    };
    // Four rows for five items: the last item, the text file, is checked separately below.
    for (int i = 0; i < 4; ++i) {
        TZMSongTexts texts;
        ASSERT_TRUE(list.SongTexts(i, texts)) << i;
        EXPECT_EQ(texts.ArtistTitle, shown[i].ArtistTitle) << i;
        EXPECT_EQ(texts.Album, shown[i].Album) << i;
        EXPECT_EQ(texts.Cover.width(), shown[i].CoverSide) << i;
    }
    // Filled beforehand so that the check can tell "left alone" from "cleared". For a file that is
    // not audio the function returns false and does not write to the texts.
    TZMSongTexts untouched{"before", "album", {}};
    EXPECT_FALSE(list.SongTexts(4, untouched));
    EXPECT_EQ(untouched.ArtistTitle, "before");
}

} // namespace

#include "viewer/frmMediaPlayer.h"
#include "zmMediaFixtures.h"

#include <QLabel>

namespace {

TEST_F(SongsFolder, ThePlayerShowsTheSongsTagsAndCoverAsItOpensIt)
{
    // Called before the player is created, so that the setting is in place when it opens its first
    // song.
    ZMMediaTest::UseNullOutputs();
    const QString tagged = Folder + "player.mp3", untagged = Folder + "player.wav";
    ASSERT_TRUE(QFile::copy(Mp3, tagged) && QFile::copy(Wav, untagged));
    TagMp3(tagged, "Ann", "Song", "Disc", {Picture(10, Qt::red, "PNG")});
    TZMPlaylistManager list;
    list.AssignList({tagged, untagged});
    // Declared after the list, the player is destroyed before it. It holds a plain pointer to the
    // list, so the list has to live longer.
    TfrmMMPlayer player;
    player.Playlist = &list;
    player.resize(480, 320);
    player.show();

    // The current index is set before Open, so that the list and the player agree on which song is
    // meant.
    list.SetCurrentIndex(0);
    player.Open(*list.PlayListItem(0));
    EXPECT_EQ(player.TitleLabel()->text(), "Ann -- Song");
    EXPECT_EQ(player.AlbumLabel()->text(), "Album: Disc");
    // The width of 10 identifies the picture put into the tag, in its original size and not scaled
    // for display.
    EXPECT_EQ(player.Cover().width(), 10);
    // The small cover beside the texts shows it too, square.
    const auto smallCoverCentre = [&] {
        // The pixmap is fetched on every call, so the same function serves both songs. Without a
        // pixmap the result is an invalid colour, which equals no real one.
        const QImage shown = player.SmallCover()->pixmap().toImage();
        return shown.isNull() ? QColor() : shown.pixelColor(shown.width() / 2, shown.height() / 2);
    };
    EXPECT_EQ(smallCoverCentre(), QColor(Qt::red));
    EXPECT_EQ(player.SmallCover()->width(), player.SmallCover()->height());

    // Opening a song without tags right after one with tags shows whether title, album and cover
    // are renewed, or left over from the song before.
    list.SetCurrentIndex(1);
    player.Open(*list.PlayListItem(1));
    EXPECT_EQ(player.TitleLabel()->text(), "player.wav");
    EXPECT_TRUE(player.AlbumLabel()->text().isEmpty());
    EXPECT_TRUE(player.Cover().isNull());
    // Only the absence of the old red is required; what the small label shows for a song without a
    // cover is left open.
    EXPECT_NE(smallCoverCentre(), QColor(Qt::red));
    // Closed while the list still exists, since the player refers to it.
    player.Close(true);
}

} // namespace
