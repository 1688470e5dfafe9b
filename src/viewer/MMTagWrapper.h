#pragma once
// The tags and cover pictures of one audio file, read through TagLib and
// kept as plain values and pictures for the player and the playlist writers.
//
// The file is read once, when the path is set; no file stays open afterwards,
// so a playlist of thousands of songs holds no descriptors.
//
// Thread rules: any thread, one object per thread at a time. Off the UI
// thread a file without a cover may run the desktop's thumbnailers for the
// fallback picture; on the UI thread only their cache is looked at.
#include <QImage>
#include <QList>
#include <QString>

// The file kinds the reader tells apart, by the name's extension.
enum TAudioFileType {
    at_Invalid = 0,
    at_Mp3,
    at_Ogg,
    at_Flac,
    at_M4A,
    at_Monkey,
    at_WavPack,
    at_MusePack,
    at_OptimFrog,
    at_TrueAudio,
    at_Wma,
    at_Wav,
    at_AbstractApe,
};

TAudioFileType AudioFileTypeOfName(const QString &path);

// What the tags module (platform/uModules.h) reads of one song: TagLib stays
// unmapped in a process that plays nothing.
struct TAudioTagValues
{
    QString Artist, Title, Album, Genre, Track, Year;
    int DurationSec = 0, Bitrate = 0, Channels = 0, SampleRate = 0;
    QList<QByteArray> Pictures; // the embedded pictures' bytes
};

extern "C" {
// The module's entry: the values of the song named Name (bytes) of kind Type
// (a TAudioFileType); false when it holds no audio.
bool ZMReadAudioTags(const QByteArray *name, int type, TAudioTagValues *values);
}

class TZMAudioFiles
{
public:
    explicit TZMAudioFiles(const QString &filePath);

    // Reads everything again for the path; an unsupported or unreadable file
    // leaves no audio file and the values as they were.
    void SetFilepath(const QString &filePath);
    QString Filepath() const { return FFilepath; }
    // True when the file was read: the values below belong to it.
    bool HasAudioFile() const { return FFileType != at_Invalid; }
    TAudioFileType FileType() const { return FFileType; }

    QString Artist() const { return FArtist; }
    QString Title() const { return FTitle; }
    QString Album() const { return FAlbum; }
    QString Genre() const { return FGenre; }
    QString Track() const { return FTrack; }
    QString Year() const { return FYear; }
    qint64 FileSize() const { return FFileSize; }
    int DurationSec() const { return FDurationSec; }
    int Bitrate() const { return FBitrate; }
    int Channels() const { return FChannels; }
    int SampleRate() const { return FSampleRate; }

    int PictureCount() const { return int(FPictures.size()); }
    // A null picture when the index is out of range.
    QImage GetPicture(int index) const;

    // Cover bytes as JPEG, else as PNG; other formats are not covers here.
    static QImage DecodePicture(const QByteArray &data);

private:
    TAudioFileType FFileType = at_Invalid;
    int FSampleRate = 0;
    int FDurationSec = 0;
    QString FYear;
    QString FFilepath;
    QString FGenre;
    int FChannels = 0;
    QString FTrack;
    QString FTitle;
    int FBitrate = 0;
    QString FArtist;
    qint64 FFileSize = 0;
    QString FAlbum;
    QList<QImage> FPictures;
};
