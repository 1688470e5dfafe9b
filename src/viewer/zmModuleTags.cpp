// The tags module's entry (MMTagWrapper.h): TagLib reads the values and the
// embedded pictures of one song.
#include "viewer/MMTagWrapper.h"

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

// Asks TagLib for UTF-8, which fromUtf8 expects, and trims blanks at both ends.
QString FromTagLib(const TagLib::String &text) { return QString::fromUtf8(text.toCString(true)).trimmed(); }

// Copies by explicit size, so zero bytes inside a picture are kept and the copy outlives the
// TagLib file.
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
        // The empty pointer tells ZMReadAudioTags that the kind is not supported.
        return {};
    }
}

// The APE tag of the APE-tagged kinds TagLib reads.
TagLib::APE::Tag *ApeTagOf(TagLib::File *file, TAudioFileType type)
{
    // The casts are unchecked: the type must be the one the file was opened with. The result can
    // also be null for these kinds, when the file has no APE tag.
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
    // Stays empty for kinds without a branch below and for files without pictures. The type must
    // match the opened file here too.
    QList<QByteArray> pictures;
    if (type == at_Mp3) {
        if (TagLib::ID3v2::Tag *tag = static_cast<TagLib::MPEG::File *>(file)->ID3v2Tag())
            for (TagLib::ID3v2::Frame *frame : tag->frameList("APIC"))
                if (auto *picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(frame))
                    pictures << FromTagLib(picture->picture());
    } else if (type == at_Flac) {
        const auto blocks = static_cast<TagLib::FLAC::File *>(file)->pictureList();
        // Walks the blocks from last to first. The step back comes before the access because end()
        // is no element; an empty list skips the loop.
        for (auto it = blocks.end(); it != blocks.begin();) {
            --it;
            pictures << FromTagLib((*it)->data());
        }
    } else if (TagLib::APE::Tag *tag = ApeTagOf(file, type)) {
        // A picture item holds a description, a NUL, then the picture.
        for (const auto &entry : tag->itemListMap()) {
            const TagLib::APE::Item &item = entry.second;
            // Accepts binary items whose key starts with "COVER ART" in either case, such as
            // "Cover Art (Front)".
            if (item.type() != TagLib::APE::Item::Binary ||
                !FromTagLib(entry.first).startsWith(QLatin1String("COVER ART"), Qt::CaseInsensitive))
                continue;
            const QByteArray data = FromTagLib(item.binaryData());
            const qsizetype nul = data.indexOf('\0');
            // With "cover.jpg" as description the NUL is at 9 and the picture starts at 10. An
            // item without a NUL adds nothing.
            if (nul >= 0)
                pictures << data.mid(nul + 1);
        }
    }
    return pictures;
}

} // namespace

// Both pointers must be valid. On false the values are left untouched; on true the audio figures
// and pictures are set, while the text fields keep their earlier content if the file has no tag.
bool ZMReadAudioTags(const QByteArray *name, int type, TAudioTagValues *values)
{
    const std::unique_ptr<TagLib::File> file = OpenTagLibFile(TAudioFileType(type), *name);
    // A name with a song's extension whose content holds no audio is no song.
    if (!file || !file->isValid() || !file->audioProperties() || file->audioProperties()->sampleRate() <= 0)
        return false;
    if (const TagLib::Tag *tag = file->tag()) {
        values->Artist = FromTagLib(tag->artist());
        values->Album = FromTagLib(tag->album());
        values->Title = FromTagLib(tag->title());
        values->Genre = FromTagLib(tag->genre());
        // TagLib reports a missing track or year as 0, which becomes an empty text here instead of
        // "0".
        values->Track = tag->track() ? QString::number(tag->track()) : QString();
        values->Year = tag->year() ? QString::number(tag->year()) : QString();
    }
    const TagLib::AudioProperties *audio = file->audioProperties();
    values->DurationSec = audio->lengthInSeconds();
    values->Bitrate = audio->bitrate();
    values->Channels = audio->channels();
    values->SampleRate = audio->sampleRate();
    // Gets the same type as the opening above, on which the casts inside depend.
    values->Pictures = EmbeddedPictureData(file.get(), TAudioFileType(type));
    return true;
}
