/*
 * Describes what each archive format can be created with and derives the choices for level,
 * method, threads, dictionary, word size and solid block, each as a list with a preselected entry.
 * The lists build on one another: level and method come first, the thread count feeds the memory
 * estimate behind the dictionary choice, and the dictionary sets the default solid block.
 * CompressionInfoFor walks that chain and stores the chosen values. The remaining functions turn
 * these values into text and back, build archive names and parse volume sizes.
 */
#include "nonwinfs/uCompressionInfo.h"

#include "lang/uLang.h"

#include <QFileInfo>

using M = NCompressMethodID;

namespace {

constexpr quint64 KiB = 1024, MiB = 1024 * KiB;

QList<TFormatInfo> BuildFormats()
{
    // The flags are read by position and must be exactly seven: filter, solid, multithreading,
    // SFX, encryption, encrypted file names, single file.
    auto row = [](const char *name, quint32 levels, TArchiveType type, QList<M> methods, M defaultMethod,
                  const char *extension, const char *extensionTar, QList<bool> flags) {
        TFormatInfo f;
        f.Name = QString::fromLatin1(name);
        f.LevelsMask = levels;
        f.ArcType = type;
        f.MethodIDs = std::move(methods);
        f.DefaultMethod = defaultMethod;
        f.Extension = QString::fromLatin1(extension);
        f.ExtensionTar = QString::fromLatin1(extensionTar);
        f.Filter = flags[0], f.Solid = flags[1], f.MultiThread = flags[2], f.SFX = flags[3], f.Encrypt = flags[4],
        f.EncryptFileNames = flags[5], f.MonoFile = flags[6];
        return f;
    };
    // Bit n of the mask allows level n: 0x2AB is levels 0, 1, 3, 5, 7 and 9, 0x2AA lacks 0, 0x2A2
    // lacks 0 and 3, and 0x1 leaves only 0. A ".*" in an extension is filled in by
    // ArchiveNameOfMask.
    return {
        row("7zip", 0x2AB, at7z, {M::kLZMA, M::kLZMA2, M::kPPMd, M::kBZip2}, M::kLZMA, ".7z", ".7z",
            {true, true, true, true, true, true, false}),
        row("Zip", 0x2AB, atZip, {M::kLZMA, M::kBZip2, M::kDeflate, M::kDeflate64, M::kPPMdZip}, M::kDeflate, ".zip",
            ".zip", {false, false, true, false, true, false, false}),
        row("GZip", 0x2A2, atGz, {M::kDeflate}, M::kDeflate, ".gz", ".tgz", {false, false, false, false, false, false, true}),
        row("BZip2", 0x2AA, atBz2, {M::kBZip2}, M::kBZip2, ".*.bz2", ".tbz2",
            {false, false, true, false, false, false, true}),
        row("Xz", 0x2AA, atXz, {M::kLZMA2}, M::kLZMA2, ".*.xz", ".txz", {false, false, true, false, false, false, true}),
        row("Tar", 0x1, atTar, {M::kGnu, M::kPosix}, M::kGnu, ".tar", ".tar",
            {false, false, false, false, false, false, false}),
        row("Wim", 0x1, atWim, {}, M::kCopy, ".wim", ".wim", {false, false, false, false, false, false, false}),
    };
}

// Indexed by level. A null marks a level that has no name and is not offered, whatever the
// format's mask says.
const char *const LevelKeys[10] = {"ZMArcCompLvlStore", "ZMArcCompLvlFastest", nullptr, "ZMArcCompLvlFast", nullptr,
                                   "ZMArcCompLvlNormal", nullptr, "ZMArcCompLvlMaximum", nullptr, "ZMArcCompLvlUltra"};

TOptionEntry SizeEntry(quint64 bytes) { return {OptionSizeText(bytes), bytes}; }

// 1, 2, 3, 4, 6, 8, 12 ... MiB up to limit: 2^i and 2^i + 2^(i-1).
QList<quint64> SizeSeries(quint64 limit)
{
    QList<quint64> sizes;
    for (int i = 20; i <= 30; ++i) {
        const quint64 base = quint64(1) << i;
        for (quint64 size : {base, base + base / 2}) {
            // Leaves out 1.5 MiB, so the series starts 1, 2, 3, 4. The limit is inclusive: 64 MiB
            // ends the list with 48 and 64.
            if (i == 20 && size != base)
                continue;
            if (size <= limit)
                sizes << size;
        }
    }
    return sizes;
}

} // namespace

const QList<TFormatInfo> &ArchiveFormats()
{
    // Built on the first call and kept until the program ends, so references to its rows stay
    // valid.
    static const QList<TFormatInfo> formats = BuildFormats();
    return formats;
}

void TOptionList::SelectLargestNotAbove(quint64 value)
{
    Selected = -1;
    // Relies on entries in ascending order. With values 8, 12 and 16, asking for 13 selects 12,
    // while 5 falls back to the first entry; an empty list keeps -1.
    for (int i = int(Entries.size()) - 1; i >= 0; --i)
        if (Entries[i].Value <= value) {
            Selected = i;
            break;
        }
    if (Selected < 0 && !Entries.isEmpty())
        Selected = 0;
}

QString MethodDisplayName(NCompressMethodID method)
{
    // Indexed by the method id, so the order must follow NCompressMethodID. "PPMd" stands at both
    // 3 and 7.
    static const char *const names[CompressMethodCount] = {"Copy", "LZMA", "LZMA2", "PPMd", "BZip2", "Deflate",
                                                           "Deflate64", "PPMd", "SHA256", "SHA1", "CRC32", "CRC64",
                                                           "GNU", "POSIX"};
    const int index = int(method);
    return index >= 0 && index < CompressMethodCount ? QString::fromLatin1(names[index]) : QString();
}

int MethodOfDisplayName(const QString &text)
{
    // The first match wins, so "PPMd" gives 3. Text that names no method gives -1.
    for (int i = 0; i < CompressMethodCount; ++i)
        if (MethodDisplayName(NCompressMethodID(i)) == text)
            return i;
    return -1;
}

QString LevelName(int level) { return level >= 0 && level <= 9 && LevelKeys[level] ? ZMText(LevelKeys[level]) : QString(); }

int LevelOfName(const QString &text)
{
    // Compares with the texts ZMText returns at the time of the call, so the name must come from
    // the same language. Unknown text gives 255, which is no valid level.
    for (int level = 0; level <= 9; ++level)
        if (LevelKeys[level] && ZMText(LevelKeys[level]) == text)
            return level;
    return 255;
}

QString OptionSizeText(quint64 bytes)
{
    // Uses the largest unit that divides the size exactly, so no fraction is shown: 1.5 MiB
    // becomes 1536 in KB. Zero divides by everything and is kept out to be shown in bytes.
    if (bytes != 0 && bytes % MiB == 0)
        return QString::number(bytes / MiB) + u' ' + ZMText("ZMUnitMB");
    if (bytes != 0 && bytes % KiB == 0)
        return QString::number(bytes / KiB) + u' ' + ZMText("ZMUnitKB");
    return QString::number(bytes) + u' ' + ZMText("ZMUnitByte");
}

bool IsSfxMethod(NCompressMethodID method) { return method == M::kLZMA || method == M::kLZMA2 || method == M::kPPMd; }

TOptionList LevelsFor(const TFormatInfo &format, int &lastLevel)
{
    TOptionList list;
    for (int level = 0; level <= 9; ++level)
        if ((format.LevelsMask & (1u << level)) && LevelKeys[level])
            list.Entries << TOptionEntry{LevelName(level), quint64(level)};
    // The caller's variable is corrected too: anything but 1, 3, 5, 7 or 9 becomes 5, including 0.
    if (lastLevel != 1 && lastLevel != 3 && lastLevel != 5 && lastLevel != 7 && lastLevel != 9)
        lastLevel = 5;
    // Preselects the first entry in case the format lacks lastLevel: GZip has no level 3, so 3
    // selects level 1 and lastLevel stays 3.
    list.Selected = list.Entries.isEmpty() ? -1 : 0;
    for (int i = 0; i < list.Entries.size(); ++i)
        if (list.Entries[i].Value == quint64(lastLevel))
            list.Selected = i;
    return list;
}

TOptionList MethodsFor(const TFormatInfo &format, bool sfxTicked)
{
    TOptionList list;
    // Walks the ids and not the format's own list, so entries appear in id order however the table
    // row is written.
    for (int i = 0; i < CompressMethodCount; ++i) {
        const auto method = NCompressMethodID(i);
        if (!format.MethodIDs.contains(method) || (sfxTicked && !IsSfxMethod(method)))
            continue;
        // The size before the append is the index this entry is about to get.
        if (method == format.DefaultMethod)
            list.Selected = int(list.Entries.size());
        list.Entries << TOptionEntry{MethodDisplayName(method), quint64(i)};
    }
    return list;
}

quint64 DictionaryMemoryNeed(const TFormatInfo &, int, NCompressMethodID method, int threads, quint64 dictionary)
{
    // A thread count below 1 is taken as 1, so the estimate never drops to zero.
    const quint64 encoders = quint64(std::max(1, threads));
    switch (method) {
    // Multiplying by 23 before halving gives a factor of 11.5 in integers: a 16 MiB dictionary
    // needs 184 + 6 = 190 MiB.
    case M::kLZMA: return dictionary * 23 / 2 + 6 * MiB;
    // Counts one encoder for every two threads, rounded up: 8 threads give 4 encoders, so 16 MiB
    // needs 760 MiB.
    case M::kLZMA2: return (dictionary * 23 / 2 + 6 * MiB) * std::max<quint64>(1, (encoders + 1) / 2);
    case M::kPPMd: return dictionary + 2 * MiB;
    case M::kPPMdZip: return (dictionary + 2 * MiB) * encoders;
    default: return dictionary;
    }
}

TOptionList DictionarySizesFor(const TFormatInfo &format, int level, NCompressMethodID method, int threads,
                               quint64 memory)
{
    TOptionList list;
    // Memory limits only which entry is preselected; sizes that do not fit are still listed.
    auto fits = [&](quint64 size) { return DictionaryMemoryNeed(format, level, method, threads, size) <= memory; };
    switch (method) {
    case M::kLZMA:
    case M::kLZMA2: {
        const quint64 d = level >= 9 ? 64 * MiB : level >= 7 ? 32 * MiB : level >= 5 ? 16 * MiB : level >= 3 ? MiB : 64 * KiB;
        list.Entries << SizeEntry(64 * KiB);
        // 64 KiB is the fallback when no larger size passes both the level and the memory test.
        list.Selected = 0;
        for (quint64 size : SizeSeries(64 * MiB)) {
            // Sizes ascend, so the last one that passes stays selected. At level 5 the target is
            // 16 MiB, but with 100 MiB of memory LZMA stops at 8 MiB, which needs 98.
            if (size <= d && fits(size))
                list.Selected = int(list.Entries.size());
            list.Entries << SizeEntry(size);
        }
        break;
    }
    case M::kPPMd: {
        // Memory is not consulted for this method; the level alone picks the default.
        const quint64 d = level >= 9 ? 192 * MiB : level >= 7 ? 64 * MiB : level >= 5 ? 16 * MiB : 4 * MiB;
        for (quint64 size : SizeSeries(512 * MiB))
            list.Entries << SizeEntry(size);
        list.SelectLargestNotAbove(d);
        break;
    }
    case M::kBZip2: {
        const quint64 d = level >= 5 ? 900 * KiB : level >= 3 ? 500 * KiB : 100 * KiB;
        for (quint64 size = 100 * KiB; size <= 900 * KiB; size += 100 * KiB) {
            if (size <= d)
                list.Selected = int(list.Entries.size());
            list.Entries << SizeEntry(size);
        }
        break;
    }
    // A single fixed size is no choice, so CompressionInfoFor does not store it.
    case M::kDeflate: list.Entries << SizeEntry(32 * KiB); list.Selected = 0; break;
    case M::kDeflate64: list.Entries << SizeEntry(64 * KiB); list.Selected = 0; break;
    case M::kPPMdZip: {
        // Doubles with each level: level 5 gives 2^24, 16 MiB, and level 8 gives 128 MiB. Level 9
        // stays at 128 MiB instead of doubling again.
        const quint64 d = level < 9 ? quint64(1) << (level + 19) : 128 * MiB;
        for (int i = 20; i <= 28; ++i) {
            const quint64 size = quint64(1) << i;
            if (size <= d && fits(size))
                list.Selected = int(list.Entries.size());
            list.Entries << SizeEntry(size);
        }
        break;
    }
    default: break;
    }
    return list;
}

TOptionList WordSizesFor(int level, NCompressMethodID method)
{
    static const QList<quint64> lzma = {8, 12, 16, 24, 32, 48, 64, 96, 128, 192, 256, 273};
    QList<quint64> sizes;
    quint64 w = 0;
    switch (method) {
    case M::kLZMA:
    case M::kLZMA2: sizes = lzma; w = level < 7 ? 32 : 64; break;
    case M::kPPMd:
        sizes = {2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20, 24, 28, 32};
        w = level >= 9 ? 32 : level >= 7 ? 16 : level >= 5 ? 6 : 4;
        break;
    case M::kDeflate:
    case M::kDeflate64:
        // Drops 273, the LZMA maximum, and puts the method's own top value in its place.
        sizes = lzma.mid(0, lzma.size() - 1); // 8 ... 256
        sizes << (method == M::kDeflate ? 258 : 257);
        w = level >= 9 ? 128 : level >= 7 ? 64 : 32;
        break;
    case M::kPPMdZip:
        for (quint64 n = 2; n <= 16; ++n)
            sizes << n;
        // Level 5 gives 8 and level 9 gives 12, both inside the list of 2 to 16.
        w = quint64(level + 3);
        break;
    default: break;
    }
    TOptionList list;
    for (quint64 size : std::as_const(sizes))
        list.Entries << TOptionEntry{QString::number(size), size};
    if (!list.Entries.isEmpty())
        list.SelectLargestNotAbove(w);
    return list;
}

TOptionList SolidBlocksFor(const TFormatInfo &format, int level, quint64 dictionary)
{
    TOptionList list;
    // An empty list means that the format or level has no solid setting, which differs from the
    // entry for no solid blocks.
    if (!format.Solid || level == 0)
        return list;
    list.Entries << TOptionEntry{ZMText("ZMArcSolidNone"), 0};
    // The entry values are exponents and not bytes, with 0 for none and 64 for full;
    // SolidBlockBytes converts them. The label restarts at 30: 29 shows 512 MB, 30 shows 1 GB and
    // 36 shows 64 GB.
    for (int i = 20; i <= 36; ++i)
        list.Entries << TOptionEntry{QString::number(1 << (i % 10)) + u' ' + ZMText(i < 30 ? "ZMUnitMB" : "ZMUnitGB"),
                                     quint64(i)};
    list.Entries << TOptionEntry{ZMText("ZMArcSolidFull"), 64};
    quint64 byDefault = 64;
    // Finds the largest block of at most 128 times the dictionary, capped at 2^32: 16 MiB is 2^24
    // and gives 31, or 2 GB. A dictionary under 8 KiB matches nothing and keeps the full setting.
    for (int i = 32; i >= 20; --i)
        if (dictionary >= (quint64(1) << (i - 7))) {
            byDefault = quint64(i);
            break;
        }
    list.SelectLargestNotAbove(byDefault);
    return list;
}

TOptionList ThreadsFor(const TFormatInfo &format, int method, int processors)
{
    TOptionList list;
    if (!format.MultiThread)
        return list;
    int limit = 1;
    if (method == int(M::kLZMA))
        limit = 2;
    else if (method == int(M::kLZMA2) || method == int(M::kBZip2))
        limit = 32;
    // Replaces the limit set by method, so for zip the method does not matter.
    if (format.ArcType == atZip)
        limit = 128;
    // Offers up to twice the processors but preselects their number, as far as the limit allows.
    // With 8 processors LZMA2 lists 1 to 16 and selects 8, while LZMA lists 1 and 2 and selects 2.
    const int count = std::min(2 * std::max(1, processors), limit);
    for (int n = 1; n <= count; ++n)
        list.Entries << TOptionEntry{QString::number(n), quint64(n)};
    list.SelectLargestNotAbove(quint64(std::max(1, processors)));
    return list;
}

QStringList EncryptionModesFor(const TFormatInfo &format)
{
    if (format.ArcType == at7z)
        return {QStringLiteral("AES-256")};
    if (format.ArcType == atZip)
        return {QStringLiteral("ZipCrypto"), QStringLiteral("AES-256")};
    return {};
}

quint64 SolidBlockBytes(qint64 value)
{
    if (value <= 0)
        return 0;
    // Testing for 64 first also keeps the shift below the width of the type. A value of 24 gives
    // 16 MiB.
    if (value >= 64)
        return SolidUnset;
    return quint64(1) << value;
}

QString ArchiveExtension(const TFormatInfo &format, bool sfx, bool tarFirst)
{
    // A self-extracting archive is named .exe even when a tar is made first.
    return sfx ? QStringLiteral(".exe") : tarFirst ? format.ExtensionTar : format.Extension;
}

QString ArchiveNameOfMask(const QString &nameMask, const QString &extension)
{
    const qsizetype slash = nameMask.lastIndexOf(u'/');
    const qsizetype dot = nameMask.lastIndexOf(u'.');
    // A dot before the last slash belongs to a folder: "dir.d/name" has no extension and gets the
    // new one appended.
    const bool hasExtension = dot > slash;
    QString result = extension;
    if (result.contains(QLatin1String(".*"))) {
        const QString maskExtension = hasExtension ? nameMask.mid(dot) : QString();
        // For ".*.bz2" the old extension is kept: "b.txt" becomes "b.txt.bz2". The mask "*.*"
        // gives "*.bz2", because its own ".*" is dropped. An extension without ".*" replaces the
        // old one: "b.txt" becomes "b.7z".
        result.replace(QLatin1String(".*"), maskExtension == QLatin1String(".*") ? QString() : maskExtension);
    }
    return (hasExtension ? nameMask.left(dot) : nameMask) + result;
}

bool ParseVolumeSizes(const QString &text, QList<quint64> &sizes)
{
    sizes.clear();
    QStringList tokens = text.split(u' ');
    bool afterNumber = false;
    while (!tokens.isEmpty()) {
        QString token = tokens.takeFirst().trimmed().toUpper();
        // A lone dash ends the list, and whatever follows it is ignored.
        if (token == QLatin1String("-"))
            return true;
        // Empty text and doubled spaces end up here. On failure sizes keeps the values read so
        // far, so callers must go by the result.
        if (token.isEmpty())
            return false;
        // A unit counts only right after a number, and clearing the flag stops a second one: "10
        // M" is accepted, "10 M K" fails.
        if (afterNumber && token.size() == 1 && QStringLiteral("BKMG").contains(token[0])) {
            static const quint64 factors[] = {1, KiB, MiB, 1024 * MiB};
            sizes.last() *= factors[QStringLiteral("BKMG").indexOf(token[0])];
            afterNumber = false;
            continue;
        }
        if (!token[0].isDigit())
            return false;
        qsizetype digits = 0;
        while (digits < token.size() && token[digits].isDigit())
            ++digits;
        bool ok = false;
        const quint64 size = token.left(digits).toULongLong(&ok);
        // Refuses zero as well as numbers too large for 64 bits.
        if (!ok || size == 0)
            return false;
        sizes << size;
        afterNumber = true;
        // Puts the rest back as a token of its own, so "700M" is handled like "700 M". In "10MB"
        // the rest is "MB", which is neither a unit nor a number, and parsing fails.
        if (digits < token.size())
            tokens.prepend(token.mid(digits));
    }
    return true;
}

TCompressionInfo CompressionInfoFor(const TFormatInfo &format, int level, int method, int processors, quint64 memory)
{
    TCompressionInfo ci;
    ci.ArcFormat = format.ArcType;
    // The level is a copy here, so correcting it does not reach the caller.
    const TOptionList levels = LevelsFor(format, level);
    const int chosenLevel = int(levels.SelectedValue(0));
    // A value is stored only where there was more than one entry; otherwise the field keeps the
    // default it was created with.
    if (levels.Entries.size() > 1)
        ci.optComprLvl = quint32(chosenLevel);
    TOptionList methods = MethodsFor(format, false);
    for (int i = 0; i < methods.Entries.size(); ++i)
        if (method >= 0 && methods.Entries[i].Value == quint64(method))
            methods.Selected = i;
    const auto chosenMethod = NCompressMethodID(methods.SelectedValue(0));
    if (methods.Entries.size() > 1)
        ci.optComprMthd = quint32(chosenMethod);
    // Threads must be settled before the dictionary, whose memory estimate depends on them. For
    // 7zip at level 5 with LZMA, 8 processors and ample memory this gives 2 threads, a 16 MiB
    // dictionary, word size 32 and 2 GiB solid blocks.
    const TOptionList threads = ThreadsFor(format, int(chosenMethod), processors);
    const int threadCount = int(threads.SelectedValue(1));
    const TOptionList dictionaries = DictionarySizesFor(format, chosenLevel, chosenMethod, threadCount, memory);
    if (dictionaries.Entries.size() > 1)
        ci.optDictSize = quint32(dictionaries.SelectedValue(0));
    const TOptionList words = WordSizesFor(chosenLevel, chosenMethod);
    if (words.Entries.size() > 1)
        ci.optOrder = quint32(words.SelectedValue(0));
    const TOptionList solid =
        SolidBlocksFor(format, chosenLevel, dictionaries.Entries.size() < 2 ? 1 : dictionaries.SelectedValue(1));
    if (!solid.Entries.isEmpty())
        ci.optSolidBlockSize = SolidBlockBytes(qint64(solid.SelectedValue(0)));
    if (threads.Entries.size() > 1)
        ci.optNbrThread = quint32(threadCount);
    ci.secEncryptHeaderAllowed = format.EncryptFileNames;
    return ci;
}
