#pragma once
// Archive formats known to the archive library, recognised by the content of
// a file (never by its extension). Detection reads through TDetectSource so
// that it runs the same over a file and over a buffer (the fuzz target).
#include <QString>
#include <QtGlobal>

#include <array>
#include <stdexcept>

enum TArchiveType : quint8 {
    atUnk, atRar, atZip, at7z, atZ, atTar, atCab, atArj, atLzh, atGz, atBz2, atIso, atChm, atDeb, atRpm,
    atCpio, atNsis, atWim, atComp, atLzma, atPe, atElf, atMach_O, atUdf, atXar, atMub, atHfs, atDmg, atBkf,
    atSplit, atXz, atLzma86, atMSLZ, atSquashFS, atCramFS, atSWF, atSWFc, atFLV, atMBR,
};
inline constexpr int ArchiveTypeCount = atMBR + 1;

// Short names, indexed by the type ("7zdll-" + name is the handler name).
extern const std::array<const char *, ArchiveTypeCount> ArchiveTypeNames;

// The byte of the library's format class identifier {23170F69-40C1-278A-1000-000110xx0000}
// for a type; -1 for atUnk.
int FormatClassByte(TArchiveType type);

// The bytes detection may look at: a size and reads at any offset.
class TDetectSource
{
public:
    virtual ~TDetectSource() = default;
    virtual qint64 Size() const = 0;
    // Reads up to size bytes at offset; the count read, or -1 on a read error.
    virtual qint64 ReadAt(qint64 offset, char *data, qint64 size) = 0;
};

// A read error of the file while detecting.
class EArchiveDetectError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Runs the executable test (self-extractor scan, NSIS probe) or the chain of
// signature tests on the head of the source. Throws EArchiveDetectError when a
// read fails.
TArchiveType DetectArchiveType(TDetectSource &source);

// Detection on a file given by path; throws EArchiveDetectError when the file
// cannot be opened or read.
TArchiveType DetectArchiveTypeOfFile(const QString &path);

// Reflected CRC-32 (EDB88320h), as zip and 7z use it.
quint32 ArchiveCrc32(const void *data, qint64 size, quint32 crc = 0);
