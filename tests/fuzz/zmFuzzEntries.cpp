/*
 * Runs untrusted bytes through the program's parsers and calls std::abort when a result breaks a
 * promise its users rely on; crashes inside a parser surface by themselves. Each entry takes a
 * buffer and its size, and returns 0 whether the input was accepted or refused, so only an abort
 * or a crash counts as a failure. Image, archive type, FTP and book parsers read the caller's
 * buffer in place, while playlists and settings first go through a file in a temporary folder
 * shared by the whole process.
 */
#include "zmFuzzEntries.h"

#include "Utils/uDWGView.h"
#include "Utils/uQoiImage.h"
#include "nonwinfs/uArchiveTypes.h"
#include "nonwinfs/uFTPList.h"
#include "platform/TZMIniFile.h"
#include "platform/uPathBytes.h"
#include "viewer/ZMPlayListsMngr.h"
#include "viewer/uDocEpub.h"
#include "viewer/uDocFb2.h"
#include "viewer/uDocPalm.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace ZMFuzz {

namespace {
// Pictures beyond this are legal but only cost the fuzzer memory and time.
constexpr qint64 MaxFuzzPixels = qint64(1) << 16;
} // namespace

int Qoi(const uint8_t *Data, size_t Size)
{
    const auto *bytes = reinterpret_cast<const uchar *>(Data);
    ::Qoi::THeader header;
    // Only a valid, allowed header can cause the skip: 256 x 256 is exactly 65536 pixels and still
    // runs, 257 x 256 does not. Headers that are refused go on to Decode, so its refusal path is
    // exercised too.
    if (::Qoi::ReadHeader(bytes, Size, header) && ::Qoi::SizeAllowed(header)
        && header.Width * header.Height > MaxFuzzPixels)
        return 0;
    const TQoiImageRec rec =
        TQoiImage::Decode(QByteArray::fromRawData(reinterpret_cast<const char *>(Data),
                                                  qsizetype(Size)));
    // Holds for a refused image as well: its pixel count must still match its width times height.
    if (qint64(rec.Pixels.size()) != qint64(rec.Width) * rec.Height)
        std::abort();
    // Encoding must lose nothing, so the decoded picture is compared with itself after a round
    // trip, not with the input bytes, which may encode the same pixels differently.
    const TQoiImageRec again = TQoiImage::Decode(TQoiImage::Encode(rec));
    if (again.Width != rec.Width || again.Height != rec.Height || again.Pixels != rec.Pixels)
        std::abort();
    return 0;
}

int Dwg(const uint8_t *Data, size_t Size)
{
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(Data), qsizetype(Size));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return 0;
    const TDWGPreview preview = DWG::Read(buffer);
    // A null preview is a valid answer; one that is not null must have a real area.
    if (!preview.Preview.isNull() && (preview.Preview.width() <= 0 || preview.Preview.height() <= 0))
        std::abort();
    return 0;
}

namespace {
// The fuzzer's bytes as a file; reads past the end give what is there.
class TBytesSource : public TDetectSource
{
public:
    TBytesSource(const uint8_t *data, size_t size) : FData(data), FSize(qint64(size)) {}
    qint64 Size() const override { return FSize; }
    qint64 ReadAt(qint64 offset, char *data, qint64 size) override
    {
        if (offset < 0 || size < 0)
            std::abort(); // detection never asks for this
        // With 10 bytes, a read of 4 at offset 8 gives 2; at offset 12 the remainder is -2, which
        // is raised to 0 so that it never reaches memcpy as a huge size_t.
        const qint64 count = std::max<qint64>(0, std::min(size, FSize - offset));
        if (count > 0)
            std::memcpy(data, FData + offset, size_t(count));
        return count;
    }

private:
    const uint8_t *FData;
    qint64 FSize;
};
} // namespace

int ArchiveType(const uint8_t *Data, size_t Size)
{
    TBytesSource source(Data, Size);
    const TArchiveType type = DetectArchiveType(source);
    // Besides staying inside the enum's range, detection from content alone must not answer atBkf
    // or atSplit here.
    if (int(type) >= ArchiveTypeCount || type == atBkf || type == atSplit)
        std::abort();
    return 0;
}

namespace {
void CheckListing(const TFTPListing &listing)
{
    // Names are checked as bytes, after conversion back from the decoded text. The dot entries are
    // tested separately because they would stand for the folder itself or its parent.
    for (const TFTPListEntry &entry : listing.Entries) {
        const QByteArray raw = ZMPathToBytes(entry.Name);
        if (!IsAcceptableFTPName(raw) || raw == "." || raw == "..")
            std::abort();
    }
}
} // namespace

int FtpListing(const uint8_t *Data, size_t Size)
{
    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char *>(Data), qsizetype(Size));
    CheckListing(ParseMLSD(data));
    // A fixed "now", so a year-less date lands the same way on every run.
    static const QDateTime now(QDate(2026, 6, 15), QTime(12, 0));
    CheckListing(ParseLIST(data, now));
    return 0;
}

namespace {
using TBookOpener = std::unique_ptr<TZMDocument> (*)(const QByteArray &, QString *);

// The byte array does not copy Data, so the book must not outlive this call; the local unique_ptr
// ensures that.
int ReadBook(TBookOpener open, const uint8_t *Data, size_t Size)
{
    QString error;
    const std::unique_ptr<TZMDocument> book =
        open(QByteArray::fromRawData(reinterpret_cast<const char *>(Data), qsizetype(Size)), &error);
    if (!book) {
        if (error.isEmpty())
            std::abort(); // a refusal always says why
        return 0;
    }
    const int pages = book->PageCount();
    if (pages < 1 || pages > ZMDocLimits::MaxPages)
        std::abort();
    // First and last page stand for the whole book to keep a run short; a one-page book has page 0
    // checked twice. The scale of 0.1 keeps the images small.
    for (const int page : {0, pages - 1}) {
        const QImage image = book->RenderPage(page, 0.1);
        if (image.isNull() || book->PageSize(page).isEmpty())
            std::abort();
        for (const TZMDocTextBox &word : book->PageText(page))
            if (word.Text.isEmpty())
                std::abort();
        for (const TZMDocLink &link : book->PageLinks(page))
            if (link.Page < 0 || link.Page >= pages)
                std::abort();
    }
    // Unlike a link, an outline item may have page -1; with 5 pages the accepted range is -1 to 4.
    for (const TZMDocOutlineItem &item : book->Outline())
        if (item.Page < -1 || item.Page >= pages)
            std::abort();
    book->Metadata();
    return 0;
}
} // namespace

int Epub(const uint8_t *Data, size_t Size) { return ReadBook(ZMEpub::Open, Data, Size); }
int Fb2(const uint8_t *Data, size_t Size) { return ReadBook(ZMFb2::Open, Data, Size); }
int PalmDoc(const uint8_t *Data, size_t Size) { return ReadBook(ZMPalm::Open, Data, Size); }

namespace {
// The readers take a file: the bytes are written to one of a private folder
// that goes with the process.
QString WriteInput(const char *name, const uint8_t *Data, size_t Size)
{
    // Being static, the folder is made once per process, and each input overwrites the previous
    // file of the same name. The returned path therefore holds this input only until the next call
    // with that name.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/zmfuzz-XXXXXX"));
    const QString path = folder.filePath(QLatin1String(name));
    QFile file(path);
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char *>(Data), qint64(Size)) != qint64(Size))
        std::abort(); // the machine, not the input: stop rather than fuzz nothing
    return path;
}

void CheckPlaylist(const TZMPlaylistManager &list)
{
    for (const QString &path : list.FilePathsAsStrings())
        if (path.isEmpty() || (!path.startsWith(u'/') && !IsMMProtocolPath(path)))
            std::abort();
}

using TIniValues = QList<QPair<QString, QList<QPair<QString, QString>>>>;

TIniValues IniValues(const TZMIniFile &ini, const QString &skipped)
{
    TIniValues values;
    for (const QString &section : ini.ReadSections())
        if (section.compare(skipped, Qt::CaseInsensitive) != 0)
            values.append({section, ini.ReadSectionValues(section)});
    return values;
}
} // namespace

int Playlist(const uint8_t *Data, size_t Size)
{
    const QString path = WriteInput("list", Data, Size);
    using TReader = bool (TZMPlaylistManager::*)(const QString &);
    for (const TReader reader :
         {&TZMPlaylistManager::LoadFromM3U, &TZMPlaylistManager::LoadFromASX, &TZMPlaylistManager::LoadFromPLS,
          &TZMPlaylistManager::LoadFromXSPF, &TZMPlaylistManager::LoadFromWPL, &TZMPlaylistManager::LoadFromMPCPL,
          &TZMPlaylistManager::LoadFromLAP, &TZMPlaylistManager::LoadFromiTunesXML,
          &TZMPlaylistManager::LoadFromAnyFile}) {
        // A fresh list for each reader keeps entries from one out of the check of another. The
        // reader's result is ignored, because whatever it left in the list must be valid even
        // after a failure.
        TZMPlaylistManager list;
        (list.*reader)(path);
        CheckPlaylist(list);
    }
    return 0;
}

int IniStore(const uint8_t *Data, size_t Size)
{
    const QString path = WriteInput("settings.ini", Data, Size);
    const QString written = QStringLiteral("zmfuzz written");
    try {
        TZMIniFile first(path);
        // The section about to be written is left out of both snapshots, since the input may
        // already contain it. The comparison is sensitive to order, so sections and keys must also
        // keep their sequence.
        const TIniValues before = IniValues(first, written);
        first.WriteString(written, QStringLiteral("Key"), QStringLiteral("value"));
        first.UpdateFile();
        // A second object reads the file back, which is why UpdateFile has to come first. The key
        // is written as "Key" and read as "key" to check that lookup ignores case.
        const TZMIniFile again(path);
        if (IniValues(again, written) != before
            || again.ReadString(written, QStringLiteral("key"), QString()) != QLatin1String("value"))
            std::abort();
    } catch (const EZMIniFileError &) {
        // a refusal of the file is an answer too
    }
    return 0;
}

} // namespace ZMFuzz
