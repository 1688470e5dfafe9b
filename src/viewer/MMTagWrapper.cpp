/*
 * Reads one song's tags, stream figures and cover pictures into a plain value object. The
 * extension picks the file kind, the kind and the name's bytes go to the tags module, and what it
 * fills in is copied to the fields. Embedded pictures that decode are kept; when none does, a
 * thumbnail of the file stands in as the cover. The file kind is set only once the module has
 * answered, and HasAudioFile goes by it.
 */
#include "viewer/MMTagWrapper.h"

#include "Utils/uThumbnails.h"
#include "platform/uModules.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"

#include <cstdio>

TAudioFileType AudioFileTypeOfName(const QString &path)
{
    // A dot in a folder's name makes no extension: in "/a.b/song" the dot at 2 lies before the
    // last slash at 4.
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot <= path.lastIndexOf(u'/'))
        return at_Invalid;
    const QString ext = path.mid(dot + 1).toLower();
    static const QList<QPair<QStringList, TAudioFileType>> kinds = {
        {{"mp1", "mp2", "mp3"}, at_Mp3},  {{"ogg", "oga"}, at_Ogg},      {{"flac", "fla"}, at_Flac},
        {{"m4a", "m4b", "mp4", "aac"}, at_M4A}, {{"ape", "mac"}, at_Monkey}, {{"wv"}, at_WavPack},
        {{"mpc", "mp+", "mpp"}, at_MusePack}, {{"ofr", "ofs"}, at_OptimFrog}, {{"tta"}, at_TrueAudio},
        {{"wma", "asf"}, at_Wma},         {{"wav"}, at_Wav},
    };
    for (const auto &[extensions, type] : kinds)
        if (extensions.contains(ext))
            return type;
    return at_Invalid;
}

TZMAudioFiles::TZMAudioFiles(const QString &filePath) { SetFilepath(filePath); }

QImage TZMAudioFiles::GetPicture(int index) const
{
    return index >= 0 && index < FPictures.size() ? FPictures.at(index) : QImage();
}

QImage TZMAudioFiles::DecodePicture(const QByteArray &data)
{
    QImage image;
    if (image.loadFromData(data, "JPEG") || image.loadFromData(data, "PNG"))
        return image;
    return {};
}

void TZMAudioFiles::SetFilepath(const QString &filePath)
{
    // Reset before the checks, so a path that is not read shows no picture of the former song.
    FPictures.clear();
    FFileType = at_Invalid;
    const TAudioFileType type = AudioFileTypeOfName(filePath);
    // Only local files: a stream's name is no path.
    if (type == at_Invalid || !ZMPosix::IsRegularFile(filePath))
        return;
    // Looked up once per process: a failure is printed once, and later songs return without tags.
    static const auto read = [] {
        QString error;
        const auto entry = ZM_MODULE_FUNCTION("tags", ZMReadAudioTags, &error);
        if (!entry)
            std::fprintf(stderr, "%s\n", qPrintable(error)); // songs then show without tags
        return entry;
    }();
    const QByteArray name = ZMPathToBytes(filePath);
    TAudioTagValues values;
    if (!read || !read(&name, int(type), &values))
        return;
    FFileType = type;
    FFilepath = filePath;
    FArtist = values.Artist;
    FAlbum = values.Album;
    FTitle = values.Title;
    FGenre = values.Genre;
    FTrack = values.Track;
    FYear = values.Year;
    FFileSize = ZMPosix::FileSize(filePath).value_or(0);
    FDurationSec = values.DurationSec;
    FBitrate = values.Bitrate;
    FChannels = values.Channels;
    FSampleRate = values.SampleRate;
    for (const QByteArray &data : std::as_const(values.Pictures)) {
        const QImage picture = DecodePicture(data);
        if (!picture.isNull())
            FPictures << picture;
    }
    // Embedded pictures that did not decode count as none here.
    if (FPictures.isEmpty()) {
        TThumbRequestFormats request;
        request.Width = request.Height = 600;
        request.AllowIcon = false;
        if (GetShellThumbnailOfFile(filePath, request) && !request.Bitmap.isNull())
            FPictures << request.Bitmap.copy();
    }
}
