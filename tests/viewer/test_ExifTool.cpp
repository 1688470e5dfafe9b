// The metadata reader against the real exiftool on pictures the test makes,
// and against small scripts standing in for an exiftool that misbehaves:
// every answer belongs to its own file whatever its name holds, values come
// back whole, a silent exiftool costs one request, and two readers share one
// exiftool without mixing their answers.
#include "platform/uPathBytes.h"
#include "platform/uProgramSearch.h"
#include "viewer/ExifTool.h"
#include "viewer/uZMMetadataMM.h"
#include "zmTestEnv.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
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

} // namespace
