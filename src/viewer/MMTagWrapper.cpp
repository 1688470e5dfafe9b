#include "viewer/MMTagWrapper.h"

#include "Utils/uThumbnails.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"

#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/trueaudiofile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>

#include <memory>

namespace {

QString FromTagLib(const TagLib::String &text) { return QString::fromUtf8(text.toCString(true)).trimmed(); }

QByteArray FromTagLib(const TagLib::ByteVector &data) { return QByteArray(data.data(), qsizetype(data.size())); }

// The TagLib reader of the kind; none for kinds TagLib has no reader for.
std::unique_ptr<TagLib::File> OpenTagLibFile(TAudioFileType type, const QByteArray &name)
{
    const char *file = name.constData();
    switch (type) {
    case at_Mp3:
        return std::make_unique<TagLib::MPEG::File>(file);
    case at_Ogg:
        return std::make_unique<TagLib::Ogg::Vorbis::File>(file);
    case at_Flac:
        return std::make_unique<TagLib::FLAC::File>(file);
    case at_M4A:
        return std::make_unique<TagLib::MP4::File>(file);
    case at_Monkey:
        return std::make_unique<TagLib::APE::File>(file);
    case at_WavPack:
        return std::make_unique<TagLib::WavPack::File>(file);
    case at_MusePack:
        return std::make_unique<TagLib::MPC::File>(file);
    case at_TrueAudio:
        return std::make_unique<TagLib::TrueAudio::File>(file);
    case at_Wma:
        return std::make_unique<TagLib::ASF::File>(file);
    case at_Wav:
        return std::make_unique<TagLib::RIFF::WAV::File>(file);
    default:
        return {};
    }
}

// The APE tag of the APE-tagged kinds TagLib reads.
TagLib::APE::Tag *ApeTagOf(TagLib::File *file, TAudioFileType type)
{
    switch (type) {
    case at_Monkey:
        return static_cast<TagLib::APE::File *>(file)->APETag();
    case at_WavPack:
        return static_cast<TagLib::WavPack::File *>(file)->APETag();
    case at_MusePack:
        return static_cast<TagLib::MPC::File *>(file)->APETag();
    default:
        return nullptr;
    }
}

// Embedded pictures in the order the player offers them.
QList<QByteArray> EmbeddedPictureData(TagLib::File *file, TAudioFileType type)
{
    QList<QByteArray> pictures;
    if (type == at_Mp3) {
        if (TagLib::ID3v2::Tag *tag = static_cast<TagLib::MPEG::File *>(file)->ID3v2Tag())
            for (TagLib::ID3v2::Frame *frame : tag->frameList("APIC"))
                if (auto *picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(frame))
                    pictures << FromTagLib(picture->picture());
    } else if (type == at_Flac) {
        const auto blocks = static_cast<TagLib::FLAC::File *>(file)->pictureList();
        for (auto it = blocks.end(); it != blocks.begin();) {
            --it;
            pictures << FromTagLib((*it)->data());
        }
    } else if (TagLib::APE::Tag *tag = ApeTagOf(file, type)) {
        // A picture item holds a description, a NUL, then the picture.
        for (const auto &entry : tag->itemListMap()) {
            const TagLib::APE::Item &item = entry.second;
            if (item.type() != TagLib::APE::Item::Binary ||
                !FromTagLib(entry.first).startsWith(QLatin1String("COVER ART"), Qt::CaseInsensitive))
                continue;
            const QByteArray data = FromTagLib(item.binaryData());
            const qsizetype nul = data.indexOf('\0');
            if (nul >= 0)
                pictures << data.mid(nul + 1);
        }
    }
    return pictures;
}

} // namespace

TAudioFileType AudioFileTypeOfName(const QString &path)
{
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
    FPictures.clear();
    FFileType = at_Invalid;
    const TAudioFileType type = AudioFileTypeOfName(filePath);
    // Only local files: a stream's name is no path.
    if (type == at_Invalid || !ZMPosix::IsRegularFile(filePath))
        return;
    const std::unique_ptr<TagLib::File> file = OpenTagLibFile(type, ZMPathToBytes(filePath));
    // A name with a song's extension whose content holds no audio is no song.
    if (!file || !file->isValid() || !file->audioProperties() || file->audioProperties()->sampleRate() <= 0)
        return;
    FFileType = type;
    FFilepath = filePath;
    if (const TagLib::Tag *tag = file->tag()) {
        FArtist = FromTagLib(tag->artist());
        FAlbum = FromTagLib(tag->album());
        FTitle = FromTagLib(tag->title());
        FGenre = FromTagLib(tag->genre());
        FTrack = tag->track() ? QString::number(tag->track()) : QString();
        FYear = tag->year() ? QString::number(tag->year()) : QString();
    }
    FFileSize = ZMPosix::FileSize(filePath).value_or(0);
    if (const TagLib::AudioProperties *audio = file->audioProperties()) {
        FDurationSec = audio->lengthInSeconds();
        FBitrate = audio->bitrate();
        FChannels = audio->channels();
        FSampleRate = audio->sampleRate();
    }
    for (const QByteArray &data : EmbeddedPictureData(file.get(), type)) {
        const QImage picture = DecodePicture(data);
        if (!picture.isNull())
            FPictures << picture;
    }
    if (FPictures.isEmpty()) {
        TThumbRequestFormats request;
        request.Width = request.Height = 600;
        request.AllowIcon = false;
        if (GetShellThumbnailOfFile(filePath, request) && !request.Bitmap.isNull())
            FPictures << request.Bitmap.copy();
    }
}
