/*
 * Builds, cuts, joins and decodes lists of counted items held in one flat byte array. Bytes from
 * outside enter through FromBytes, which FromText also ends in, and are kept only if the count
 * chain is sound; the builders produce sound chains themselves. The walking methods rely on that
 * and follow the counts without bounds checks of their own. Operations return new lists, and a
 * none list stands for failure, so a chain of Appended calls can be checked once at its end.
 */
#include "platform/ItemIdList.h"

#include "platform/uPathBytes.h"

#include <QtEndian>

#include <limits>

namespace {

constexpr int KCountSize = 2;
constexpr int KMaxItemSize = 0xFFFF;

// Reads the count byte by byte order, not machine order; the caller must make sure two bytes
// remain at the offset.
quint16 CountAt(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

// The low byte comes first: a count of 260 is stored as the bytes 4, 1. The cast drops higher
// bits, so callers check against KMaxItemSize beforehand.
QByteArray CountBytes(int count)
{
    QByteArray out(KCountSize, '\0');
    qToLittleEndian<quint16>(quint16(count), out.data());
    return out;
}

// Follows the counts from item to item until a zero count, which must be the last two bytes. A
// count that runs past the end leaves the loop and fails, and so do bytes after the terminator.
// The bytes 3 0 65 0 0 pass: one item of three bytes, then the zero at offset 3.
bool IsValidChain(const QByteArray &bytes)
{
    int offset = 0;
    while (offset + KCountSize <= bytes.size()) {
        const int count = CountAt(bytes, offset);
        if (count == 0)
            return offset + KCountSize == bytes.size();
        if (count <= KCountSize) // an item must hold at least one payload byte
            return false;
        offset += count;
    }
    return false;
}

QByteArray Terminator() { return QByteArray(KCountSize, '\0'); }

} // namespace

ItemIdList ItemIdList::Desktop() { return ItemIdList(Terminator()); }

ItemIdList ItemIdList::FromBytes(const QByteArray &bytes)
{
    return IsValidChain(bytes) ? ItemIdList(bytes) : ItemIdList();
}

ItemIdList ItemIdList::FromPayload(const QByteArray &payload)
{
    // The count includes its own two bytes, so the longest payload is 65533 bytes.
    const int count = int(payload.size()) + KCountSize;
    if (payload.isEmpty() || count > KMaxItemSize)
        return {};
    return ItemIdList(CountBytes(count) + payload + Terminator());
}

ItemIdList ItemIdList::RootItem(TItemRoot root)
{
    QByteArray payload;
    payload.append(char(TItemKind::Root)).append(char(root));
    return FromPayload(payload);
}

ItemIdList ItemIdList::VolumeItem(const QString &mountPoint, const QByteArray &fsType)
{
    QByteArray payload;
    // The NUL marks where the mount point ends; a POSIX path cannot contain one, so SplitPair can
    // cut at the first it finds.
    payload.append(char(TItemKind::Volume)).append(ZMPathToBytes(mountPoint)).append('\0').append(fsType);
    return FromPayload(payload);
}

ItemIdList ItemIdList::EntryItem(const QByteArray &rawName)
{
    // Without this test an item holding only the kind byte would be built, since FromPayload sees
    // one byte and accepts it.
    if (rawName.isEmpty())
        return {};
    QByteArray payload;
    payload.append(char(TItemKind::Entry)).append(rawName);
    return FromPayload(payload);
}

ItemIdList ItemIdList::TrashEntryItem(const QString &trashDir, const QByteArray &rawName)
{
    if (rawName.isEmpty())
        return {};
    QByteArray payload;
    payload.append(char(TItemKind::TrashEntry)).append(ZMPathToBytes(trashDir)).append('\0').append(rawName);
    return FromPayload(payload);
}

// Steps over index items by adding their counts. The terminator's position is not an item, so
// asking for index Count() gives -1; Left and Mid build their end cases on that.
int ItemIdList::OffsetOf(int index) const
{
    if (index < 0 || IsNone())
        return -1;
    int offset = 0;
    for (int i = 0; i < index; ++i) {
        const int count = CountAt(FBytes, offset);
        if (count == 0)
            return -1;
        offset += count;
    }
    return CountAt(FBytes, offset) == 0 ? -1 : offset;
}

int ItemIdList::Count() const
{
    if (IsNone())
        return 0;
    int n = 0;
    for (int offset = 0; CountAt(FBytes, offset) != 0; offset += CountAt(FBytes, offset))
        ++n;
    return n;
}

QByteArray ItemIdList::Payload(int index) const
{
    const int offset = OffsetOf(index);
    if (offset < 0)
        return {};
    // The count covers its own two bytes, which are skipped at the front and taken off the length.
    return FBytes.mid(offset + KCountSize, CountAt(FBytes, offset) - KCountSize);
}

ItemIdList ItemIdList::Item(int index) const
{
    const int offset = OffsetOf(index);
    if (offset < 0)
        return {};
    return ItemIdList(FBytes.mid(offset, CountAt(FBytes, offset)) + Terminator());
}

ItemIdList ItemIdList::Left(int count) const
{
    if (IsNone())
        return {};
    if (count <= 0)
        return Desktop();
    // OffsetOf fails when count equals or exceeds the number of items, and then the whole list is
    // the answer.
    const int end = OffsetOf(count);
    if (end < 0)
        return *this;
    return ItemIdList(FBytes.left(end) + Terminator());
}

ItemIdList ItemIdList::Mid(int from) const
{
    if (IsNone())
        return {};
    const int offset = OffsetOf(from);
    // Starting at or past the end leaves no items, which is the empty list and not none.
    if (offset < 0)
        return Desktop();
    // The tail already carries the terminator, so none is added, unlike in Item and Left.
    return ItemIdList(FBytes.mid(offset));
}

ItemIdList ItemIdList::Parent() const
{
    const int n = Count();
    return n == 0 ? *this : Left(n - 1);
}

ItemIdList ItemIdList::Appended(const ItemIdList &relative) const
{
    if (IsNone() || relative.IsNone())
        return {};
    // The first list loses its terminator and the second brings its own. Appending the Desktop
    // list therefore changes nothing.
    return ItemIdList(FBytes.left(FBytes.size() - KCountSize) + relative.FBytes);
}

ItemIdList ItemIdList::AppendedEntries(QByteArrayView path) const
{
    if (IsNone())
        return {};
    QByteArray bytes;
    bytes.reserve(FBytes.size() + path.size() * 2 + KCountSize);
    bytes.append(FBytes.constData(), FBytes.size() - KCountSize);
    // For "a//b" the parts are "a", an empty one that is skipped, and "b"; each kept part becomes
    // an item of 2 + 1 + 1 = 4 bytes.
    for (qsizetype from = 0; from < path.size();) {
        qsizetype end = path.indexOf('/', from);
        if (end < 0)
            end = path.size();
        if (end > from) {
            const qsizetype count = KCountSize + 1 + (end - from); // the kind byte, then the name
            // One name that is too long voids the whole result, so a caller never gets a list that
            // lacks a part in the middle.
            if (count > KMaxItemSize)
                return {};
            bytes.append(CountBytes(int(count))).append(char(TItemKind::Entry)).append(path.sliced(from, end - from));
        }
        from = end + 1;
    }
    return ItemIdList(bytes.append(Terminator()));
}

bool ItemIdList::StartsWith(const ItemIdList &prefix) const
{
    if (IsNone() || prefix.IsNone())
        return false;
    const int n = prefix.Count();
    // Compares whole items: Left puts a terminator behind the first n items, so equal bytes mean
    // equal items. The Desktop, with no items, is a prefix of every list but none.
    return n <= Count() && Left(n) == prefix;
}

TItemKind ItemIdList::Kind(int index) const
{
    const QByteArray p = Payload(index);
    return p.isEmpty() ? TItemKind(0) : TItemKind(quint8(p.at(0)));
}

TItemRoot ItemIdList::RootOf(int index) const
{
    const QByteArray p = Payload(index);
    // RootOf gives 0 for other kinds of item too, so a switch over its result also sorts out items
    // that are not roots.
    if (p.size() < 2 || TItemKind(quint8(p.at(0))) != TItemKind::Root)
        return TItemRoot(0);
    return TItemRoot(quint8(p.at(1)));
}

namespace {
// Splits "kind + first + NUL + second" payloads.
bool SplitPair(const QByteArray &payload, TItemKind kind, QByteArray &first, QByteArray &second)
{
    if (payload.isEmpty() || TItemKind(quint8(payload.at(0))) != kind)
        return false;
    // The search starts after the kind byte. With "/mnt/" as the first part the NUL is at index 6,
    // and the part is the 5 bytes from index 1.
    const int nul = int(payload.indexOf('\0', 1));
    if (nul < 0)
        return false;
    first = payload.mid(1, nul - 1);
    second = payload.mid(nul + 1);
    return true;
}
} // namespace

QString ItemIdList::VolumeMountPoint(int index) const
{
    QByteArray mount, fs;
    return SplitPair(Payload(index), TItemKind::Volume, mount, fs) ? ZMPathFromBytes(mount) : QString();
}

QByteArray ItemIdList::VolumeFsType(int index) const
{
    QByteArray mount, fs;
    return SplitPair(Payload(index), TItemKind::Volume, mount, fs) ? fs : QByteArray();
}

QByteArray ItemIdList::EntryName(int index) const
{
    const QByteArray p = Payload(index);
    if (p.isEmpty())
        return {};
    if (TItemKind(quint8(p.at(0))) == TItemKind::Entry)
        return p.mid(1);
    // Volume and Root items fail the kind test in SplitPair and yield an empty name.
    QByteArray dir, name;
    return SplitPair(p, TItemKind::TrashEntry, dir, name) ? name : QByteArray();
}

QString ItemIdList::TrashDir(int index) const
{
    QByteArray dir, name;
    return SplitPair(Payload(index), TItemKind::TrashEntry, dir, name) ? ZMPathFromBytes(dir) : QString();
}

QString ItemIdList::ToText() const
{
    QString out;
    out.reserve(FBytes.size() * 4);
    for (char c : FBytes) {
        out += QLatin1Char('#');
        // The cast keeps bytes from 128 up positive: 200 is written as 200 and not as -56.
        out += QString::number(quint8(c));
    }
    return out;
}

ItemIdList ItemIdList::FromText(const QString &text)
{
    // Text before the first "#" is skipped without being looked at.
    const int first = int(text.indexOf(QLatin1Char('#')));
    if (first < 0)
        return {};
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    const QStringView view(text);
    int start = first + 1;
    // The equal sign lets a "#" at the very end start one more, empty run, so "#0#0#" is refused
    // while "#0#0" reads as the Desktop.
    while (start <= view.size()) {
        int end = int(view.indexOf(QLatin1Char('#'), start));
        if (end < 0)
            end = int(view.size());
        const QStringView run = view.mid(start, end - start);
        if (run.isEmpty())
            return {};
        // A decimal number of the integer range; its low 8 bits are the byte.
        quint64 value = 0;
        for (QChar c : run) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return {};
            value = value * 10 + uint(c.unicode() - '0');
            // Checked after each digit, so value stays small enough that the next multiplication
            // by ten cannot overflow 64 bits.
            if (value > quint64(std::numeric_limits<qint32>::max()))
                return {};
        }
        bytes.append(char(value & 0xFF));
        start = end + 1;
    }
    return FromBytes(bytes);
}
