#pragma once
// Code pages through iconv (and the single-byte ones it lacks through Qt's
// converters, ICU's tables): the viewer decodes the bytes of a file in the
// code page the user picks, one character at a time so that every character
// keeps the file offset it came from, and encodes search texts back into it.
//
// Thread rules: a decoder is used by one thread at a time (iconv keeps state);
// each thread makes its own. The code-page list is constant.
#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <memory>

struct TZMCodePageInfo
{
    const char *Name;  // the iconv name, also stored in settings
    const char *Group; // submenu of the code-page menu; empty at the top level
    bool Oem = false;  // a DOS code page: its box-drawing characters want the OEM font
    // Its characters depend on escape or shift sequences met before them:
    // a view that decodes each character where it stands cannot show it.
    bool Shifts = false;
};

// The code pages offered to the user, in menu order: the code pages a
// Windows system numbers (all but the two UTF-16 ones, which are the
// Unicode modes' own), by region. Those no converter here knows are listed
// all the same, unavailable.
const QList<TZMCodePageInfo> &ZMCodePages();
// Whether iconv on this system knows the code page.
bool ZMCodePageAvailable(const QByteArray &name);
// Whether the text view can show a file in that code page: iconv or Qt's
// converters know it and it keeps no shift state from one character to the next.
bool ZMCodePageShowable(const TZMCodePageInfo &page);
// The code page of the user's locale ("UTF-8" for the C locale).
QByteArray ZMSystemCodePage();
// Makes the C library's character type UTF-8 when the process was started in
// the plain C locale; call once on the main thread before other threads run.
void ZMPreferUtf8CharacterType();

class TZMTextDecoder
{
public:
    explicit TZMTextDecoder(const QByteArray &codePage = QByteArrayLiteral("UTF-8"));
    ~TZMTextDecoder();
    TZMTextDecoder(const TZMTextDecoder &) = delete;
    TZMTextDecoder &operator=(const TZMTextDecoder &) = delete;

    bool IsValid() const { return FKind != TKind::Invalid; }
    QByteArray CodePage() const { return FCodePage; }
    // Bytes of one code unit: 2 for UTF-16, else 1.
    int UnitSize() const { return FKind == TKind::Utf16LE || FKind == TKind::Utf16BE ? 2 : 1; }
    bool IsSingleByte() const { return FKind == TKind::SingleByte; }
    // The character that starts at data (avail bytes readable there): its code
    // point in ch, and the bytes it takes, at least one unit. Bytes that form
    // no character give U+FFFD for one unit.
    int Next(const uchar *data, qint64 avail, char32_t &ch) const;
    QString Decode(const uchar *data, qint64 size) const;
    QString Decode(const QByteArray &bytes) const
    {
        return Decode(reinterpret_cast<const uchar *>(bytes.constData()), bytes.size());
    }
    // The text in this code page; empty when a character has no form in it.
    QByteArray Encode(const QString &text) const;

private:
    enum class TKind { Invalid, Utf8, Utf16LE, Utf16BE, SingleByte, MultiByte };
    int NextMultiByte(const uchar *data, qint64 avail, char32_t &ch) const;
    void TakeTableFromQt();
    QByteArray EncodeByTable(const QString &text) const;

    QByteArray FCodePage;
    TKind FKind = TKind::Invalid;
    std::array<char32_t, 256> FTable{}; // single bytes; 0xFFFFFFFF for a lead byte
    void *FIconv = nullptr;             // iconv_t from the code page to UTF-32LE
};
