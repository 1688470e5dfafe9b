// An extended M3U8 of many tagged songs, every song's tags and cover read
// through TagLib, for a whole-process timer.
//   zmbench_playlist_tags make DIR [COUNT]   (COUNT tagged MP3 songs with a cover, default 1000)
//   zmbench_playlist_tags save DIR OUT       (the songs of DIR as OUT.m3u8)
// The peer for comparison reads the same tags of the same files in one run:
//   exiftool -fast -Artist -Title -Album -Duration DIR
#include "viewer/ZMPlayListsMngr.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <cstdio>

namespace {

int Make(const QString &folder, int count)
{
    QDir().mkpath(folder);
    const QString tone = folder + "/tone.mp3.src";
    if (QProcess::execute("gst-launch-1.0", {"-q", "audiotestsrc", "num-buffers=130", "!", "audioconvert", "!",
                                             "lamemp3enc", "target=bitrate", "cbr=true", "bitrate=64", "!", "filesink",
                                             "location=" + tone}) != 0) {
        std::fprintf(stderr, "gst-launch-1.0 failed\n");
        return 1;
    }
    QImage cover(64, 64, QImage::Format_RGB32);
    cover.fill(Qt::darkBlue);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    cover.save(&buffer, "JPEG");
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QString::asprintf("/%04d song.mp3", i);
        QFile::remove(path);
        QFile::copy(tone, path);
        TagLib::MPEG::File file(QFile::encodeName(path).constData());
        TagLib::ID3v2::Tag *tag = file.ID3v2Tag(true);
        tag->setArtist(TagLib::String(QString("Artist %1").arg(i % 37).toStdString(), TagLib::String::UTF8));
        tag->setTitle(TagLib::String(QString("Title number %1").arg(i).toStdString(), TagLib::String::UTF8));
        tag->setAlbum(TagLib::String(QString("Album %1").arg(i % 80).toStdString(), TagLib::String::UTF8));
        auto *frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setMimeType("image/jpeg");
        frame->setPicture(TagLib::ByteVector(jpeg.constData(), uint(jpeg.size())));
        tag->addFrame(frame);
        file.save(TagLib::MPEG::File::ID3v2);
    }
    QFile::remove(tone);
    return 0;
}

int Save(const QString &folder, const QString &out)
{
    QStringList paths;
    for (const QString &name : QDir(folder).entryList({"*.mp3"}, QDir::Files, QDir::Name))
        paths << folder + '/' + name;
    TZMPlaylistManager list;
    list.AssignList(paths);
    list.SaveToM3U(out, true, false, true, true);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == "make")
        return Make(args[2], args.size() > 3 ? args[3].toInt() : 1000);
    if (args.size() >= 4 && args[1] == "save")
        return Save(args[2], args[3]);
    std::fprintf(stderr, "usage: %s make DIR [COUNT] | save DIR OUT\n", argv[0]);
    return 2;
}
