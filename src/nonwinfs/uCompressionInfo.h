#pragma once
// The options of new archives: the record that travels from the creation
// dialog to the archive handler (TCompressionInfo), the seven formats offered
// (TFormatInfo), and the rules that fill the dialog's lists from the chosen
// format, level and method. The rules know no widget: each gives the entries
// of a list with their values and the entry to select.
#include "nonwinfs/clsBaseNonWinFS.h"
#include "nonwinfs/uArchiveTypes.h"
#include "nonwinfs/uSevenZipOut.h"

#include <QList>
#include <QString>
#include <QStringList>

enum class TNonWinFSType : quint8;

constexpr quint32 OptionUnset = 0xFFFFFFFFu;
constexpr quint64 SolidUnset = ~quint64(0);

struct TCompressionInfo
{
    QStringList OriginalItems; // absolute paths of the files and folders to pack
    QString DestMask;          // destination folder, "/" and name mask
    QString Filter;            // not applied by the handler
    bool OneArcByItem = false;
    TArchiveType ArcFormat = at7z;
    TNonWinFSType ArcType = nwtARCZMX; // the kind of handler that creates the archive
    bool ArcPrecedeByTar = false;
    bool CreateSFX = false; // not applied by the handler
    bool secEncrypt = false;
    QString secPassWord;
    QString secEncryptMode; // "AES256", "ZipCrypto"; empty: the format's default
    bool secEncryptHeaderNames = false;
    bool secEncryptHeaderAllowed = false;
    quint32 optComprLvl = OptionUnset;
    quint32 optComprMthd = OptionUnset; // NCompressMethodID
    quint32 optDictSize = OptionUnset;
    quint32 optOrder = OptionUnset;
    quint64 optSolidBlockSize = SolidUnset; // bytes; 0 non-solid
    quint32 optNbrThread = OptionUnset;
    bool optSplitVolumes = false;        // not applied by the handler
    QList<quint64> optVolumesSizes;      // not applied by the handler
};

struct TFormatInfo
{
    QString Name;
    quint32 LevelsMask = 0;
    TArchiveType ArcType = atUnk;
    QList<NCompressMethodID> MethodIDs;
    NCompressMethodID DefaultMethod = NCompressMethodID::kCopy;
    QString Extension;
    QString ExtensionTar;
    bool Filter = false, Solid = false, MultiThread = false, SFX = false, Encrypt = false, EncryptFileNames = false,
         MonoFile = false;
};

// The formats offered, in the order of the dialog's format box.
const QList<TFormatInfo> &ArchiveFormats();

// One entry of an option list; Value is what the entry stands for (a level,
// a method, a size in bytes, a word size, a solid block exponent, a count).
struct TOptionEntry
{
    QString Text;
    quint64 Value = 0;
};
struct TOptionList
{
    QList<TOptionEntry> Entries;
    int Selected = -1;
    // The largest entry not above value; the first when none is.
    void SelectLargestNotAbove(quint64 value);
    quint64 SelectedValue(quint64 fallback) const
    {
        return Selected >= 0 && Selected < Entries.size() ? Entries[Selected].Value : fallback;
    }
};

QString MethodDisplayName(NCompressMethodID method);
// The method of a display name (the first equal one); -1 for none.
int MethodOfDisplayName(const QString &text);
// "Normal", "Ultra"...; empty for levels without a name.
QString LevelName(int level);
// The level of a name; 255 for any other text.
int LevelOfName(const QString &text);
// "64 MB", "900 KB", "12 Bytes".
QString OptionSizeText(quint64 bytes);

// The methods allowed in a self-extracting archive.
bool IsSfxMethod(NCompressMethodID method);

TOptionList LevelsFor(const TFormatInfo &format, int &lastLevel);
TOptionList MethodsFor(const TFormatInfo &format, bool sfxTicked);
TOptionList DictionarySizesFor(const TFormatInfo &format, int level, NCompressMethodID method, int threads,
                               quint64 memory);
TOptionList WordSizesFor(int level, NCompressMethodID method);
// dictionary: the selected size (1 when the list has fewer than two entries).
TOptionList SolidBlocksFor(const TFormatInfo &format, int level, quint64 dictionary);
TOptionList ThreadsFor(const TFormatInfo &format, int method, int processors);
QStringList EncryptionModesFor(const TFormatInfo &format);
// Bytes of a solid block entry's value (0 non-solid, SolidUnset for "Solid").
quint64 SolidBlockBytes(qint64 value);

// Our estimate of the memory a compression needs with this dictionary.
quint64 DictionaryMemoryNeed(const TFormatInfo &format, int level, NCompressMethodID method, int threads,
                             quint64 dictionary);

// The options the creation dialog starts with for a format at a level, with
// a method of the format (-1: its default); DestMask and the items are left
// to the caller.
TCompressionInfo CompressionInfoFor(const TFormatInfo &format, int level, int method, int processors, quint64 memory);

// The extension an archive of the format gets, and the archive name built
// from the name mask with it.
QString ArchiveExtension(const TFormatInfo &format, bool sfx, bool tarFirst);
QString ArchiveNameOfMask(const QString &nameMask, const QString &extension);

// "10M 20M" -> sizes in bytes; false for text that is not a list of sizes.
bool ParseVolumeSizes(const QString &text, QList<quint64> &sizes);
