// The metadata reader against the real exiftool on pictures the test makes,
// and against small scripts standing in for an exiftool that misbehaves:
// every answer belongs to its own file whatever its name holds, values come
// back whole, a silent exiftool costs one request, and two readers share one
// exiftool without mixing their answers. A text file's counts, made by the
// reader, are the ones exiftool gives when it reads the file whole.
#include "platform/uPathBytes.h"
#include "platform/uProgramSearch.h"
#include "viewer/ExifTool.h"
#include "viewer/uTextCounts.h"
#include "viewer/uTextInfo.h"
#include "viewer/uZMMetadataMM.h"
#include "zmTestEnv.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

QString ExifTool() { return ZMFindProgram(QStringLiteral("exiftool")); }

// A small JPEG at a path of any bytes, its tags written by exiftool itself.
bool MakePhoto(const QString &path, const QStringList &tagArguments)
{
    const QString plain = ZMTest::NewTempFolder(QStringLiteral("photo")) + QStringLiteral("p.jpg");
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    if (!image.save(plain, "JPEG"))
        return false;
    QProcess tag;
    tag.start(ExifTool(), QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original")} << tagArguments << plain);
    if (!tag.waitForFinished(30000) || tag.exitCode() != 0)
        return false;
    return ::rename(QFile::encodeName(plain).constData(), ZMPathToBytes(path).constData()) == 0;
}

QString WriteScript(const QString &name, const QByteArray &body)
{
    const QString path = ZMTest::NewTempFolder(QStringLiteral("script")) + name;
    ZMTest::WriteFile(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Asks from the event loop and waits for the answer; none when it never came.
std::optional<bool> AnswerFromTheEventLoop(TExifToolStayOpen &reader, const QString &path)
{
    std::optional<bool> result;
    reader.GetExifInfoAsync(path, [&result](bool answered) { result = answered; });
    return QTest::qWaitFor([&] { return result.has_value(); }, 30000) ? result : std::nullopt;
}

class ExifToolReader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (ExifTool().isEmpty())
            GTEST_SKIP() << "exiftool is not installed (scripts/deps.sh installs it)";
        Client.SetExifToolPath(ExifTool());
        Client.SetSelectedGroups({CatOther, CatImage, CatLocation});
    }
    TExifToolStayOpen Client;
};

TEST_F(ExifToolReader, EachAnswerBelongsToItsFileWhateverTheNameHolds)
{
    const QByteArray folder = ZMPathToBytes(ZMTest::NewTempFolder(QStringLiteral("names")));
    const QByteArray names[] = {
        "line\nbreak.jpg", "-lead.jpg", "a=b.jpg", "not-utf8-\xff\xfe.jpg", "back\\slash\ttab\r.jpg",
        "$HOME@x \"q\".jpg", "ends-in-newline.jpg\n", "-execute.jpg",
    };
    QList<QString> paths;
    for (const QByteArray &name : names) {
        paths << ZMPathFromBytes(folder + name);
        ASSERT_TRUE(MakePhoto(paths.last(), {QStringLiteral("-Comment=") + QString::number(paths.size())}))
            << name.toStdString();
    }
    // Twice round, so a request answered by the previous one's output would show.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(names[i].toStdString());
            ASSERT_TRUE(Client.GetExifInfo(paths[i]));
            EXPECT_EQ(Client.GetExifInfoRecord("Image", "Comment").Value, QString::number(i + 1));
            EXPECT_EQ(Client.CurrentFilename(), paths[i]);
        }
    }
    // exiftool cannot take "$" or "@" in a name that also needs escapes: refused, never misread.
    const QString inexpressible = ZMPathFromBytes(folder + "cost$5\n@home.jpg");
    ASSERT_TRUE(MakePhoto(inexpressible, {}));
    EXPECT_FALSE(Client.GetExifInfo(inexpressible));
    EXPECT_FALSE(Client.GetExifInfo(ZMPathFromBytes(folder + "missing.jpg")));
    EXPECT_TRUE(Client.TagsAll().isEmpty());
    EXPECT_FALSE(Client.GetExifInfo(QStringLiteral("relative/name.jpg")));
    ASSERT_TRUE(Client.GetExifInfo(paths[0]));
}

TEST_F(ExifToolReader, ReadsGpsOrientationAndValuesHoldingSeparators)
{
    const QString photo = ZMTest::NewTempFolder(QStringLiteral("gps")) + QStringLiteral("photo.jpg");
    ASSERT_TRUE(MakePhoto(photo, {"-GPSLatitude=47.2095", "-GPSLatitudeRef=N", "-GPSLongitude=8.5",
                                  "-GPSLongitudeRef=E", "-Orientation#=6", "-Comment=a=b=c\nnext\tline"}));
    ASSERT_TRUE(Client.GetExifInfo(photo));

    const TDescValNum latitude = Client.GetExifInfoRecord("Location", "GPSLatitude");
    EXPECT_TRUE(latitude.Exists);
    EXPECT_EQ(latitude.Value, "47 12' 34.20000000 N");
    EXPECT_EQ(latitude.NumericValue, "47.2095");

    const TDescValNum orientation = Client.GetExifInfoRecord("Image", "Orientation");
    EXPECT_EQ(orientation.Value, "Rotate 90 CW");
    EXPECT_TRUE(orientation.HasNumericValue);
    EXPECT_EQ(orientation.NumericValue, "6");

    const TDescValNum comment = Client.GetExifInfoRecord("Image", "Comment");
    EXPECT_EQ(comment.Value, "a=b=c\\nnext\\tline");
    EXPECT_FALSE(comment.HasNumericValue);
    EXPECT_TRUE(Client.Tags(CatImage).contains("Comment=Comment=a=b=c\\nnext\\tline"));

    EXPECT_EQ(Client.GetExifInfoRecord("Other", "Directory").Value + "/photo.jpg", photo);
    EXPECT_FALSE(Client.GetExifInfoRecord("NoSuchGroup", "Comment").Exists);
    EXPECT_FALSE(Client.GetExifInfoRecord("Image", "NoSuchTag").Exists);
    // The selection keeps its order; the groups outside it stay out.
    const QStringList selected = Client.TagsSelectedGroups();
    ASSERT_FALSE(selected.isEmpty());
    EXPECT_EQ(selected.first(), "Other");
    EXPECT_LT(selected.indexOf("Image"), selected.indexOf("Location"));
    EXPECT_FALSE(selected.contains("Time"));
    EXPECT_TRUE(Client.TagsAll().contains("Time"));
}

TEST_F(ExifToolReader, ThePathIsSetOnce)
{
    Client.SetExifToolPath(QStringLiteral("/bin/false"));
    EXPECT_EQ(Client.ExifToolPath(), ExifTool());
}

// A stand-in that answers every request with the same JSON and its ready line.
TEST(ExifToolAnswers, NumbersStayAsWrittenAndUnknownGroupsAreLeftOut)
{
    const QString answer = ZMTest::NewTempFolder(QStringLiteral("answer")) + QStringLiteral("answer.json");
    ZMTest::WriteFile(answer, R"([{
  "SourceFile": "/x",
  "Other": {"Big": {"desc": "Big", "val": 1, "num": 12345678901234567890},
            "Version": {"desc": "Version", "val": 12.40},
            "List": {"desc": "Keywords", "val": ["one", "two=2"]},
            "Escaped": {"desc": "Quote \" and \u00e9", "val": "tab\there"}},
  "Martian": {"Tag": {"desc": "Tag", "val": "x"}}
}]
)");
    const QString script = WriteScript(QStringLiteral("canned"), QByteArray(R"(
while IFS= read -r line; do
  case "$line" in
    -execute*) cat ')") + answer.toUtf8() + R"('; printf '{ready%s}\n' "${line#-execute}";;
  esac
done
)");
    TExifToolStayOpen client;
    client.SetExifToolPath(script);
    ASSERT_TRUE(client.GetExifInfo(QStringLiteral("/any/file.jpg")));
    const TDescValNum big = client.GetExifInfoRecord("Other", "Big");
    EXPECT_EQ(big.Value, "1");
    EXPECT_EQ(big.NumericValue, "12345678901234567890");
    EXPECT_EQ(client.GetExifInfoRecord("Other", "Version").Value, "12.40");
    EXPECT_EQ(client.GetExifInfoRecord("Other", "List").Value, "one, two=2");
    EXPECT_EQ(client.GetExifInfoRecord("Other", "Escaped").Description, QString::fromUtf8("Quote \" and \xc3\xa9"));
    EXPECT_EQ(client.GetExifInfoRecord("Other", "Escaped").Value, "tab\\there");
    EXPECT_FALSE(client.GetExifInfoRecord("Martian", "Tag").Exists);
    EXPECT_FALSE(client.TagsAll().join('\n').contains("Martian"));
}

// Hangs on a name holding "hang", answers others with the name as "FileName".
QString SometimesSilentExifTool()
{
    return WriteScript(QStringLiteral("sometimes-silent"), R"(
while IFS= read -r line; do
  case "$line" in
    *hang*) exec sleep 60;;
    /*) file="$line";;
    -execute*) printf '[{\n"Other": {"FileName": {"desc": "File Name", "val": "%s"}}\n}]\n{ready%s}\n' "$file" "${line#-execute}";;
  esac
done
)");
}

TEST(ExifToolAnswers, ASilentExiftoolTimesOutAndTheNextRequestWorks)
{
    const QString script = SometimesSilentExifTool();
    TExifToolStayOpen client;
    client.SetExifToolPath(script);
    client.AnswerTimeoutMs = 700;
    ASSERT_TRUE(client.GetExifInfo(QStringLiteral("/first.jpg")));
    const qint64 firstProcess = client.InternalProcess();

    EXPECT_FALSE(client.GetExifInfo(QStringLiteral("/hang.jpg"))); // a silence without its time-out holds this for good
    EXPECT_TRUE(client.TagsAll().isEmpty());

    ASSERT_TRUE(client.GetExifInfo(QStringLiteral("/after.jpg")));
    EXPECT_EQ(client.GetExifInfoRecord("Other", "FileName").Value, "/after.jpg");
    EXPECT_NE(client.InternalProcess(), firstProcess);
}

// The asynchronous form: a silent exiftool fails the request from the event
// loop after the time-out, the next request gets its own answer, and
// closing drops a pending request without answering it.
TEST(ExifToolAnswers, AnAsynchronousRequestEndsByItsAnswerItsTimeOutOrClosing)
{
    TExifToolStayOpen client;
    client.SetExifToolPath(SometimesSilentExifTool());
    client.AnswerTimeoutMs = 700;
    std::optional<bool> result;
    auto ask = [&](const char *path) {
        result.reset();
        client.GetExifInfoAsync(QString::fromLatin1(path), [&result](bool answered) { result = answered; });
        return QTest::qWaitFor([&] { return result.has_value(); }, 5000);
    };
    ASSERT_TRUE(ask("/hang.jpg"));
    EXPECT_FALSE(*result);
    EXPECT_FALSE(client.HasPendingRequest());
    ASSERT_TRUE(ask("/after.jpg"));
    EXPECT_TRUE(*result);
    EXPECT_EQ(client.GetExifInfoRecord("Other", "FileName").Value, "/after.jpg");

    result.reset();
    client.GetExifInfoAsync(QStringLiteral("/dropped.jpg"), [&result](bool answered) { result = answered; });
    client.CloseExifTool();
    QTest::qWait(300);
    EXPECT_FALSE(result.has_value());
    ASSERT_TRUE(ask("/reopened.jpg"));
    EXPECT_EQ(client.GetExifInfoRecord("Other", "FileName").Value, "/reopened.jpg");
}

TEST(ExifToolAnswers, AMissingProgramFailsEveryRequest)
{
    TExifToolStayOpen client;
    client.SetExifToolPath(QStringLiteral("/nonexistent/exiftool"));
    EXPECT_FALSE(client.StartupET(true));
    EXPECT_FALSE(client.GetExifInfo(QStringLiteral("/x.jpg")));
    TZMMetadataList list;
    EXPECT_FALSE(FillMetadataList(QStringLiteral("/x.jpg"), list, &client));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].Name, "Unexpected error");
    EXPECT_EQ(list[0].Value, "Error reading from file");
}

TEST(ExifToolAnswers, ASharedExiftoolHandedToAClientRunningItsOwnIsRefusedWithAWarning)
{
    TExifToolStayOpen client; // manages its own pipes
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { logged << text; });
    const bool taken = client.SetPipeToWriteTo(1) || client.SetPipeToReadFrom(0) || client.SetProcessFromOutside(1);
    qInstallMessageHandler(previous);
    EXPECT_FALSE(taken);
    EXPECT_EQ(logged, QStringList({"Cannot assign pipes if ManagePipes is true", "Cannot assign pipes if ManagePipes is true",
                                   "Cannot assign process if ManagePipes is true"}));
    EXPECT_TRUE(client.ManagePipes());
    EXPECT_EQ(client.InternalProcess(), 0);
}

TEST_F(ExifToolReader, TwoReadersShareOneExiftoolWithoutMixingAnswers)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("shared"));
    QStringList photos;
    for (int i = 0; i < 4; ++i) {
        photos << folder + QStringLiteral("%1.jpg").arg(i);
        ASSERT_TRUE(MakePhoto(photos.last(), {QStringLiteral("-Comment=photo %1").arg(i)}));
    }
    ASSERT_TRUE(Client.StartupET(true));
    ASSERT_GT(Client.PipeToWriteTo(), 0);

    // The second reader gets the pipes as a viewer process inherits them.
    TExifToolStayOpen viewer;
    viewer.SetExifToolPath(ExifTool());
    EXPECT_FALSE(viewer.SetPipeToWriteTo(::dup(Client.PipeToWriteTo()))) << "refused while it manages its own pipes";
    ASSERT_TRUE(viewer.StartupET(false));
    ASSERT_TRUE(viewer.SetPipeToWriteTo(::fcntl(Client.PipeToWriteTo(), F_DUPFD_CLOEXEC, 0)));
    ASSERT_TRUE(viewer.SetPipeToReadFrom(::fcntl(Client.PipeToReadFrom(), F_DUPFD_CLOEXEC, 0)));
    ASSERT_TRUE(viewer.SetProcessFromOutside(Client.InternalProcess()));
    EXPECT_FALSE(viewer.SetPipeToWriteTo(0)) << "a write pipe is set already";

    auto askAll = [&photos](TExifToolStayOpen &reader, int offset, int *wrong) {
        for (int round = 0; round < 15; ++round) {
            const int i = (round + offset) % photos.size();
            if (!reader.GetExifInfo(photos[i])
                || reader.GetExifInfoRecord("Image", "Comment").Value != QStringLiteral("photo %1").arg(i))
                ++*wrong;
        }
    };
    int wrongOwner = 0, wrongViewer = 0;
    std::thread other([&] { askAll(viewer, 1, &wrongViewer); });
    askAll(Client, 0, &wrongOwner);
    other.join();
    EXPECT_EQ(wrongOwner, 0);
    EXPECT_EQ(wrongViewer, 0);
    EXPECT_EQ(viewer.InternalProcess(), Client.InternalProcess());

    // The owner's exiftool ends: the viewer starts its own.
    const qint64 shared = Client.InternalProcess();
    Client.CloseExifTool();
    ASSERT_TRUE(viewer.GetExifInfo(photos[2]));
    EXPECT_EQ(viewer.GetExifInfoRecord("Image", "Comment").Value, "photo 2");
    EXPECT_TRUE(viewer.ManagePipes());
    EXPECT_NE(viewer.InternalProcess(), shared);
}

// The counts by exiftool's rules, on the cases where they are easy to get
// wrong: which bytes part words, which records split lines, a line end found
// late, and the encoding of what lies past the first 64 KiB.
TEST(TextCounts, LinesWordsLineEndAndEncodingByTheReadersRules)
{
    const QByteArray ascii64k(65540, 'a');
    // Seven words in 20 bytes: every blank, and bytes that are blanks with the
    // high bit set (not blanks); nine times, so that they fall at every place
    // in a group of eight.
    const QByteArray everyAlignment = QByteArray("w\tw\nw\vw\fw\rw w\x89w\xa0w\x85w ").repeated(9);
    const struct
    {
        const char *Name;
        QByteArray Data;
        QByteArray FirstNewline, FirstEncoding;
        qint64 Lines, Words;
        QByteArray Newline, Encoding;
    } cases[] = {
        {"LF, a last line without its end", "one two\n\nthree", "\n", "us-ascii", 3, 3, "\n", "us-ascii"},
        {"CRLF splits, a lone LF or CR does not", "a b\r\nc\nd\re\r\n f", "\r\n", "us-ascii", 3, 6, "\r\n", "us-ascii"},
        {"VT and FF part words, 0x85 and 0xA0 do not", "a\x0b" "b\x0c" "c\xa0" "d\x85" "e", "", "us-ascii", 1, 3, "", "us-ascii"},
        {"none in the file, a last CR", "abc\r", "", "us-ascii", 1, 1, "\r", "us-ascii"},
        {"none in the first look, CRLF after", QByteArray(70000, 'x') + "\r\ny\n", "", "us-ascii", 2, 2, "\r\n", "us-ascii"},
        {"UTF-8 past 64 KiB", ascii64k + "\ncaf\xc3\xa9\n", "\n", "us-ascii", 2, 2, "\n", "utf-8"},
        {"a line across 64 KiB is checked whole", ascii64k.left(65529) + " \xc3\xa9tre\n", "\n", "us-ascii", 1, 2, "\n", "utf-8"},
        {"Latin-1, then a C1 byte", ascii64k + "\n\xe9t\xe9\nok\n\x93\n", "\n", "us-ascii", 4, 4, "\n", "unknown-8bit"},
        {"a bad lead byte, no C1", ascii64k + "\n\xc0\xaf\n", "\n", "us-ascii", 2, 2, "\n", "iso-8859-1"},
        {"UTF-8 cut at the line end", ascii64k + "\n\xc3\n", "\n", "utf-8", 2, 2, "\n", "iso-8859-1"},
        {"a surrogate is not UTF-8", ascii64k + "\n\xed\xa0\x80\n", "\n", "utf-8", 2, 2, "\n", "unknown-8bit"},
        {"before 64 KiB is the first look's", "\xe9\n" + ascii64k, "\n", "us-ascii", 2, 2, "\n", "us-ascii"},
        {"words at every place in a group of eight", everyAlignment, "\n", "us-ascii", 10, 63, "\n", "us-ascii"},
        {"a word across groups, no blank at all", QByteArray(67, 'x'), "\n", "us-ascii", 1, 1, "\n", "us-ascii"},
        {"blanks only", QByteArray(" \t\r\x0b\x0c", 5).repeated(5), "\n", "us-ascii", 1, 0, "\n", "us-ascii"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const TZMTextCounts counts = ZMCountTextFile(c.Data, c.FirstNewline, c.FirstEncoding);
        EXPECT_EQ(counts.Lines, c.Lines);
        EXPECT_EQ(counts.Words, c.Words);
        EXPECT_EQ(counts.Newline, c.Newline);
        EXPECT_EQ(counts.Encoding, c.Encoding);
    }

    // Asked with -fast: text longer than the first look, short of the 20 MB limit.
    const QByteArray text(1024, 'a');
    EXPECT_FALSE(ZMTextWorthCounting(text, 65536, "a.txt")) << "read whole by the first look";
    EXPECT_TRUE(ZMTextWorthCounting(text, 65537, "a.txt"));
    EXPECT_TRUE(ZMTextWorthCounting(text, ZMTextCountLimit, "README"));
    EXPECT_FALSE(ZMTextWorthCounting(text, ZMTextCountLimit + 1, "a.txt")) << "not counted by the reader";
    EXPECT_FALSE(ZMTextWorthCounting(text, 70000, "table.CSV")) << "rows and columns, not lines";
    EXPECT_TRUE(ZMTextWorthCounting("\xef\xbb\xbf" "caf\xc3\xa9\tx\r\n", 70000, "a.txt"));
    EXPECT_FALSE(ZMTextWorthCounting(QByteArray("\xff\xfe" "a\0", 4), 70000, "a.txt")) << "UTF-16";
    EXPECT_FALSE(ZMTextWorthCounting(QByteArray("ab\0", 3), 70000, "a.txt"));
    EXPECT_FALSE(ZMTextWorthCounting("a\x1b[0m", 70000, "a.txt"));
}

// A text file is asked for with -fast and counted here; the lines shown are
// the ones exiftool gives when it reads the whole file, in English and in
// another language, asked at once or from the event loop. A file exiftool
// takes for something else, or whose line end it must name, is asked again
// whole.
TEST_F(ExifToolReader, TextFilesShowTheCountsExiftoolGivesReadingThemWhole)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("texts"));
    QByteArray lines;
    while (lines.size() < 300000)
        lines += "a line of text for the viewer, with some words in it\n";
    QByteArray filler; // past the first 64 KiB, with line ends in them
    while (filler.size() < 66000)
        filler += "filler line\n";
    // Who counts the lines: this reader, exiftool reading the file whole, or none (not counted text).
    enum TCounter { Here, Exiftool, None };
    const struct
    {
        const char *Name;
        QByteArray Content;
        TCounter Counter;
    } files[] = {
        {"plain.txt", lines, Here},
        {"crlf.txt", "one two\r\nthree\nfour\rfive\r\n\r\nsix\r\n" + filler, Here},
        {"late-utf8.txt", filler + "caf\xc3\xa9\n", Here},
        {"late-latin.txt", filler + "\xe9t\xe9\nok\n\x93\n", Here},
        {"bom.txt", "\xef\xbb\xbfword \xc3\xa9t\xc3\xa9\n" + filler, Here},
        {"blanks.txt", "a\x0b" "b\x0c" "c\xa0" "d\x85" "e\n" + filler, Here},
        {"no-extension", "just text\nin two lines\n" + filler, Here},
        {"short", "one line, read whole by exiftool\n", Exiftool},
        {"long-first-line", QByteArray(70000, 'x') + "\r\ny\n", Exiftool},
        {"object.json", "{\"a\": 1, \"b\": \"text\"}\n", None},
        {"table.csv", "a,b\n1,2\n", None},
        {"utf16.txt", QByteArray("\xff\xfe" "a\0\n\0", 6), None},
    };
    TExifToolStayOpen whole;
    whole.SetExifToolPath(ExifTool());
    whole.CountTextItself = false;
    auto shown = [](const TExifToolStayOpen &reader) { return reader.Tags(CatOther) + reader.Tags(CatDocument); };
    auto exiftoolCounted = [](const TExifToolStayOpen &reader) { return reader.ETout().join(u'\n').contains("LineCount"); };
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("de")}) {
        Client.SetLanguage(language);
        whole.SetLanguage(language);
        for (const auto &f : files) {
            SCOPED_TRACE(std::string(f.Name) + " " + language.toStdString());
            const QString path = folder + QLatin1String(f.Name);
            ASSERT_TRUE(ZMTest::WriteFile(path, f.Content));
            ASSERT_TRUE(whole.GetExifInfo(path));
            ASSERT_TRUE(Client.GetExifInfo(path));
            EXPECT_EQ(shown(Client), shown(whole));
            EXPECT_EQ(exiftoolCounted(Client), f.Counter == Exiftool);
            EXPECT_EQ(shown(Client).join(u'|').contains(QLatin1String("LineCount=")), f.Counter != None);
        }
    }
    ASSERT_TRUE(Client.GetExifInfo(folder + QStringLiteral("plain.txt")));
    EXPECT_TRUE(shown(Client).contains(QStringLiteral("LineCount=Line Count=%1").arg(lines.count('\n'))));
    EXPECT_TRUE(shown(Client).contains(QStringLiteral("WordCount=Word Count=%1").arg(12 * lines.count('\n'))));

    // From the event loop, counted here and asked again whole.
    Client.SetLanguage(QStringLiteral("en"));
    whole.SetLanguage(QStringLiteral("en"));
    for (const char *name : {"plain.txt", "object.json", "long-first-line"}) {
        SCOPED_TRACE(name);
        const QString path = folder + QLatin1String(name);
        EXPECT_EQ(AnswerFromTheEventLoop(Client, path), true);
        ASSERT_TRUE(whole.GetExifInfo(path));
        EXPECT_EQ(shown(Client), shown(whole));
    }

    // A pipe is never opened to be counted (that would wait for a writer).
    const QString pipe = folder + QStringLiteral("pipe.txt");
    ASSERT_EQ(::mkfifo(ZMPathToBytes(pipe).constData(), 0600), 0);
    Client.GetExifInfo(pipe);
    EXPECT_FALSE(Client.GetExifInfoRecord("Document", "LineCount").Exists);

    // A viewer sharing the owner's exiftool counts as well.
    ASSERT_TRUE(Client.StartupET(true));
    TExifToolStayOpen viewer;
    viewer.SetExifToolPath(ExifTool());
    ASSERT_TRUE(viewer.StartupET(false));
    ASSERT_TRUE(viewer.SetPipeToWriteTo(::fcntl(Client.PipeToWriteTo(), F_DUPFD_CLOEXEC, 0)));
    ASSERT_TRUE(viewer.SetPipeToReadFrom(::fcntl(Client.PipeToReadFrom(), F_DUPFD_CLOEXEC, 0)));
    ASSERT_TRUE(viewer.SetProcessFromOutside(Client.InternalProcess()));
    const QString plain = folder + QStringLiteral("no-extension"); // a *.txt is not asked of exiftool at all
    ASSERT_TRUE(viewer.GetExifInfo(plain));
    ASSERT_TRUE(whole.GetExifInfo(plain));
    EXPECT_EQ(shown(viewer), shown(whole));
    EXPECT_FALSE(exiftoolCounted(viewer));
}

// A plain text file's lines are made here, without exiftool, once its words
// in the language are learnt: every line (name, folder, size, permissions,
// type, encoding, times, byte order mark, line end, counts) is the one
// exiftool gives reading the file whole, in each language the pane speaks.
// What is not plain text to exiftool is still asked of it.
TEST_F(ExifToolReader, APlainTextFileIsAnsweredHereAsExiftoolAnswersIt)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("own-texts"));
    QByteArray mib;
    while (mib.size() < 1048576)
        mib += "a line of text for the viewer benchmark, with some words in it\n";
    const QByteArray filler = mib.left(66000);
    const QByteArray cut = QByteArray(65535, 'x') + "\xc3\xa9\n"; // a character across the first 64 KiB's end
    // Made here, or asked of exiftool.
    enum TWho { Here, Exiftool };
    const struct
    {
        const char *Name;
        QByteArray Content;
        TWho Who;
    } files[] = {
        {"ascii.txt", "hello world\nsecond line\n", Here},
        {"utf8.txt", "h\xc3\xa9llo w\xc3\xb6rld\n", Here},
        {"utf8-bom.txt", "\xef\xbb\xbfh\xc3\xa9llo\n", Here},
        {"astral.txt", "\xf0\x9f\x98\x80 smile\n", Here},
        {"crlf.txt", "hello\r\nworld\r\n", Here},
        {"cr.txt", "old\rmac\r", Here},
        {"no-end.txt", "one line", Here},
        {"blanks.txt", "a\x0b" "b\x0c" "c\xa0" "d\x85" "e\n", Here},
        {"latin1.txt", "caf\xe9\n", Here},
        {"c1.txt", "\x93quoted\x94\n", Here},
        {"one-mib.txt", mib, Here},
        {"late-utf8.txt", filler + "caf\xc3\xa9\n", Here},
        {"late-latin.txt", filler + "\xe9t\xe9\nok\n\x93\n", Here},
        {"late-line-end.txt", QByteArray(70000, 'x') + "\r\ny\n", Here},
        {"cut-at-64k.txt", cut, Here},
        {"UPPER.TXT", "shouting\n", Here},
        {"over-20mb.txt", QByteArray(ZMTextCountLimit + 1 - 6, 'w') + "\n\xc3\xa9 z\n", Here}, // neither counted nor checked past 64 KiB
        {"sp ace=eq.txt", "a name with a blank\n", Here},
        {"empty.txt", "", Exiftool},
        {"utf16.txt", QByteArray("\xff\xfe" "a\0\n\0", 6), Exiftool},
        {"escape-first.txt", "\x1b[0m colour\n", Exiftool},
        {"control-late.txt", QByteArray(2000, 'a') + '\x01' + "\n", Exiftool},
        {"ff-late.txt", QByteArray(2000, 'a') + "\xff\n", Here},
        {"escape-late.txt", QByteArray(2000, 'a') + "\x1b[0m\n", Here},
        {"notes.md", "# not a .txt\n", Exiftool},
    };
    for (const auto &f : files) {
        ASSERT_TRUE(ZMTest::WriteFile(folder + QLatin1String(f.Name), f.Content));
        // Read once, so that neither reader moves the access time the other reports.
        QFile read(folder + QLatin1String(f.Name));
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        read.readAll();
    }
    TExifToolStayOpen whole;
    whole.SetExifToolPath(ExifTool());
    whole.CountTextItself = false;
    auto shown = [](const TExifToolStayOpen &reader) {
        return reader.Tags(CatOther) + reader.Tags(CatTime) + reader.Tags(CatDocument) + reader.Tags(CatAuthor);
    };
    const QString languages[] = {"en", "cs", "de", "es", "fr", "it", "ja", "nl", "pl", "ru", "sv", "zh_cn"};
    for (const QString &language : languages) {
        Client.SetLanguage(language);
        whole.SetLanguage(language);
        // The first plain text in a language teaches the words.
        ASSERT_TRUE(Client.GetExifInfo(folder + QStringLiteral("ascii.txt")));
        for (const auto &f : files) {
            SCOPED_TRACE(std::string(f.Name) + " " + language.toStdString());
            const QString path = folder + QLatin1String(f.Name);
            const bool answered = whole.GetExifInfo(path);
            EXPECT_EQ(Client.GetExifInfo(path), answered);
            EXPECT_EQ(shown(Client), shown(whole));
            EXPECT_EQ(Client.ETout().isEmpty(), f.Who == Here) << "asked of exiftool: " << (f.Who == Exiftool);
        }
    }
    // The records hold what the answer's do (the pane and the map read them).
    Client.SetLanguage(QStringLiteral("en"));
    whole.SetLanguage(QStringLiteral("en"));
    ASSERT_TRUE(Client.GetExifInfo(folder + QStringLiteral("one-mib.txt")));
    ASSERT_TRUE(whole.GetExifInfo(folder + QStringLiteral("one-mib.txt")));
    for (const auto &[group, tag] : {std::pair{"Other", "FileSize"}, {"Other", "FilePermissions"}, {"Time", "FileModifyDate"},
                                     {"Document", "Newlines"}, {"Document", "LineCount"}}) {
        const TDescValNum mine = Client.GetExifInfoRecord(group, tag), theirs = whole.GetExifInfoRecord(group, tag);
        EXPECT_TRUE(mine.Exists) << tag;
        EXPECT_EQ(mine.Value, theirs.Value) << tag;
        EXPECT_EQ(mine.HasNumericValue, theirs.HasNumericValue) << tag;
        EXPECT_EQ(mine.NumericValue, theirs.NumericValue) << tag;
    }

    // From the event loop too: made on a worker, or asked of exiftool.
    for (const char *name : {"one-mib.txt", "utf16.txt"}) {
        SCOPED_TRACE(name);
        const QString path = folder + QLatin1String(name);
        EXPECT_EQ(AnswerFromTheEventLoop(Client, path), true);
        ASSERT_TRUE(whole.GetExifInfo(path));
        EXPECT_EQ(shown(Client), shown(whole));
    }

    // Taken before the event loop runs, as the viewer's first paint takes it:
    // the answer is in and Done has run once when the wait returns; the
    // worker's own report, delivered after, calls it no more.
    {
        const QString path = folder + QStringLiteral("one-mib.txt");
        EXPECT_FALSE(Client.SettleOwnCount(0)); // no count runs
        int calls = 0;
        bool answered = false;
        Client.GetExifInfoAsync(path, [&](bool a) {
            ++calls;
            answered = a;
        });
        ASSERT_TRUE(Client.SettleOwnCount(30000));
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(answered);
        EXPECT_FALSE(Client.HasPendingRequest());
        ASSERT_TRUE(whole.GetExifInfo(path));
        EXPECT_EQ(shown(Client), shown(whole));
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(Client.SettleOwnCount(0));
    }

    // Remembered in the settings: another reader of the same exiftool
    // answers without starting it.
    TExifToolStayOpen later;
    later.SetExifToolPath(ExifTool());
    later.SetLanguage(QStringLiteral("de"));
    whole.SetLanguage(QStringLiteral("de"));
    const QString crlf = folder + QStringLiteral("crlf.txt");
    EXPECT_TRUE(later.AnswersItself(crlf));
    ASSERT_TRUE(later.GetExifInfo(crlf));
    EXPECT_FALSE(later.IsStarted());
    ASSERT_TRUE(whole.GetExifInfo(crlf));
    EXPECT_EQ(shown(later), shown(whole));
    // A file that changed into something else is asked of exiftool.
    ASSERT_TRUE(ZMTest::WriteFile(crlf, QByteArray("\xff\xfe" "a\0", 4)));
    ASSERT_TRUE(later.GetExifInfo(crlf));
    EXPECT_TRUE(later.IsStarted());
    ASSERT_TRUE(whole.GetExifInfo(crlf));
    EXPECT_EQ(shown(later), shown(whole));
}

// Words are kept only when what is made here for the samples is exiftool's
// answer for them: an answer with one value otherwise, a tag more, or fewer
// objects than samples teaches nothing.
TEST(ExifToolAnswers, TextWordsAreKeptOnlyWhenTheSamplesAreAnsweredAlike)
{
    const QList<TZMTextSample> samples = ZMWriteTextSamples(ZMTest::NewTempFolder(QStringLiteral("samples")));
    ASSERT_EQ(samples.size(), 4);
    const QString exiftool = ExifTool();
    if (exiftool.isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    QStringList arguments = {QStringLiteral("-g2"), QStringLiteral("-c"), QStringLiteral("%2d %2d' %2.8f"),
                             QStringLiteral("-d"), QStringLiteral("%c"), QStringLiteral("-json"), QStringLiteral("-l"),
                             QStringLiteral("--b")};
    for (const TZMTextSample &sample : samples)
        arguments << sample.Path;
    QProcess run;
    run.start(exiftool, arguments);
    ASSERT_TRUE(run.waitForFinished(60000));
    const QByteArray answer = run.readAllStandardOutput();
    const std::optional<TZMTextWords> words = ZMLearnTextWords(answer, samples);
    ASSERT_TRUE(words.has_value());
    EXPECT_EQ(words->Newlines.value(QStringLiteral("\\r\\n")), QStringLiteral("Windows CRLF"));
    EXPECT_EQ(words->BomYes, QStringLiteral("Yes"));
    const std::optional<TZMTextWords> saved = TZMTextWords::Load(words->Save());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->Descriptions, words->Descriptions);
    EXPECT_EQ(saved->Newlines, words->Newlines);

    QByteArray otherValue = answer; // a value made here, not a word learnt
    otherValue.replace("\"val\": \"us-ascii\"", "\"val\": \"ascii\"");
    QByteArray moreTags = answer;
    moreTags.replace("\"Document\": {", "\"Author\": {\"Creator\": {\"desc\": \"Creator\", \"val\": \"x\"}}, \"Document\": {");
    for (const QByteArray &changed : {otherValue, moreTags}) {
        ASSERT_NE(changed, answer);
        EXPECT_FALSE(ZMLearnTextWords(changed, samples).has_value());
    }
    EXPECT_FALSE(ZMLearnTextWords(answer, samples.mid(0, 3)).has_value());
}

} // namespace
