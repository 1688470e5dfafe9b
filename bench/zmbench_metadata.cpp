// Metadata of many files through the viewer's stay-open exiftool client, for
// a whole-process timer beside exiftool itself (bench/metadata_runs.sh).
//   zmbench_metadata --make FOLDER [N]   writes N small tagged JPEGs (1000)
//   zmbench_metadata --client FOLDER     reads every .jpg of the folder through one client
#include "platform/uPathBytes.h"
#include "platform/uProgramSearch.h"
#include "viewer/ExifTool.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>

#include <cstdio>

namespace {

int Make(const QString &folder, int count)
{
    QDir().mkpath(folder);
    QImage image(64, 48, QImage::Format_RGB32);
    for (int i = 0; i < count; ++i) {
        image.fill(QColor::fromHsv(i % 360, 200, 200));
        if (!image.save(QStringLiteral("%1/photo%2.jpg").arg(folder).arg(i, 4, 10, QLatin1Char('0')), "JPEG"))
            return 1;
    }
    // One exiftool run tags them all: a camera, a position, an orientation.
    QProcess tag;
    tag.start(ZMFindProgram(QStringLiteral("exiftool")),
              {"-q", "-overwrite_original", "-Make=Bench", "-Model=B1", "-GPSLatitude=47.5", "-GPSLatitudeRef=N",
               "-GPSLongitude=8.5", "-GPSLongitudeRef=E", "-Orientation#=6", "-Comment=benchmark", folder});
    return tag.waitForFinished(600000) && tag.exitCode() == 0 ? 0 : 1;
}

int ReadAll(const QString &folder)
{
    TExifToolStayOpen client;
    client.SetExifToolPath(ZMFindProgram(QStringLiteral("exiftool")));
    client.SetSelectedGroups({CatOther, CatAuthor, CatImage, CatLocation, CatCamera, CatTime});
    int failed = 0;
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QString path = ZMPathFromBytes(QFile::encodeName(QDir(folder).absoluteFilePath(name)));
        if (!client.GetExifInfo(path) || client.GetExifInfoRecord("Camera", "Make").Value != QLatin1String("Bench"))
            ++failed;
    }
    std::printf("%lld files, %d without their answer\n", qlonglong(names.size()), failed);
    return failed == 0 && !names.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == "--make")
        return Make(args[2], args.size() > 3 ? args[3].toInt() : 1000);
    if (args.size() == 3 && args[1] == "--client")
        return ReadAll(args[2]);
    std::fprintf(stderr, "zmbench_metadata --make FOLDER [N] | --client FOLDER\n");
    return 2;
}
