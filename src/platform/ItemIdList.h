#pragma once
// Item-ID lists: addresses of locations in the shell namespace, kept in the
// byte layout the stored settings use. A list is a run of items, each a 16-bit
// little-endian byte count (counting the two count bytes) followed by its
// payload, ended by a 16-bit zero. The empty list (terminator alone) is the
// Desktop; an absolute list starts there, a relative list starts at a folder.
//
// Payload byte 0 tells the kind of item:
//   Root        virtual root folder: byte 1 = TItemRoot (computer, home, trash, network)
//   Volume      a mount: mount point (UTF-8 path with trailing "/") + NUL + filesystem type
//   Entry       a folder or file: one raw name component (bytes as on disk)
//   TrashEntry  an item of a trash folder: trash folder path + NUL + raw name in its files/
//
// Canonical absolute form of a path: Desktop > Computer > the mount with the
// longest matching prefix > one Entry per path component.
#include <QByteArray>
#include <QHashFunctions>
#include <QList>
#include <QString>

enum class TItemKind : quint8 { Root = 1, Volume = 2, Entry = 3, TrashEntry = 4 };
enum class TItemRoot : quint8 { Computer = 1, Home = 2, Trash = 3, Network = 4 };

class ItemIdList
{
public:
    ItemIdList() = default; // none: no list at all (distinct from the Desktop)

    static ItemIdList Desktop();
    // A list from its bytes (terminator included); none when the count chain
    // is broken (an item shorter than its count, or no terminator at the end).
    static ItemIdList FromBytes(const QByteArray &bytes);
    // A relative list of one item with the given payload (none for an empty payload
    // or one that does not fit a 16-bit count).
    static ItemIdList FromPayload(const QByteArray &payload);

    // Builders of single items.
    static ItemIdList RootItem(TItemRoot root);
    static ItemIdList VolumeItem(const QString &mountPoint, const QByteArray &fsType);
    static ItemIdList EntryItem(const QByteArray &rawName);
    static ItemIdList TrashEntryItem(const QString &trashDir, const QByteArray &rawName);

    bool IsNone() const { return FBytes.isEmpty(); }
    bool IsDesktop() const { return FBytes.size() == 2; } // the terminator alone
    int Count() const;                 // number of items; 0 for the Desktop and none
    QByteArray Bytes() const { return FBytes; } // terminator included; empty for none
    int Size() const { return int(FBytes.size()); }

    QByteArray Payload(int index) const;   // payload of one item; empty when out of range
    ItemIdList Item(int index) const;      // one item as a relative list
    ItemIdList First() const { return Item(0); }
    ItemIdList Last() const { return Item(Count() - 1); }
    ItemIdList Parent() const;             // without its last item; the Desktop stays the Desktop
    ItemIdList Left(int count) const;      // the first count items
    ItemIdList Mid(int from) const;        // the items from index on (relative)
    ItemIdList Appended(const ItemIdList &relative) const; // none when either is none
    // The list with an Entry item appended for each "/"-separated part of a
    // path's bytes (empty parts skipped), built at once: the same as
    // appending the parts' EntryItems one by one.
    ItemIdList AppendedEntries(QByteArrayView path) const;
    bool StartsWith(const ItemIdList &prefix) const;

    // Decoding of one item's payload (a list of exactly one item, or the given index).
    TItemKind Kind(int index) const;       // 0-valued kind when out of range
    TItemRoot RootOf(int index) const;
    QString VolumeMountPoint(int index) const;
    QByteArray VolumeFsType(int index) const;
    QByteArray EntryName(int index) const; // raw name of an Entry or TrashEntry
    QString TrashDir(int index) const;

    bool operator==(const ItemIdList &other) const { return FBytes == other.FBytes; }
    bool operator!=(const ItemIdList &other) const { return FBytes != other.FBytes; }

    // The "#n" text form: every byte, terminator included, as "#" + decimal value.
    QString ToText() const;
    // Reads the "#n" form, each number giving its low 8 bits (256 is byte 0);
    // none when a run is not a decimal number or the bytes do not form a valid
    // count chain.
    static ItemIdList FromText(const QString &text);

private:
    explicit ItemIdList(QByteArray bytes) : FBytes(std::move(bytes)) {}
    int OffsetOf(int index) const; // byte offset of an item, -1 when out of range
    QByteArray FBytes;
};

inline size_t qHash(const ItemIdList &list, size_t seed = 0) { return qHash(list.Bytes(), seed); }
