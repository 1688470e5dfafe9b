#pragma once
// The content test of the file search: does a file hold a phrase? The file's
// start decides how it is read: a UTF-16 byte-order mark (either order)
// searches the phrase's UTF-16 form, anything else (a UTF-8 mark, or none:
// the 8-bit code page here is UTF-8) its UTF-8 form. The file is read once,
// in blocks of ContentBlockSize bytes, and the test stops at the first
// occurrence that counts.
//
// Every occurrence is found, also one that overlaps a partial match before it
// ("aab" in "aaab") or lies across two blocks. Without case sensitivity text
// and phrase are compared through lower-case tables (ASCII letters for 8-bit
// text, every 16-bit character for UTF-16); with whole word the characters
// before and after an occurrence must not be letters or digits (the start and
// end of the file count as such delimiters; a UTF-8 character is decoded
// whole for the test).
//
// Thread rules: any thread; the tables are built once, on first use.
#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

enum TContentSearchOption : quint8 {
    csoCaseSensitive = 0x1,
    csoWholeWord = 0x2,
    csoNegate = 0x4,
};
using TContentSearchOptions = quint8;

inline constexpr int ContentBlockSize = 61440;

// The forms of a phrase the test compares with.
struct TStringVariants
{
    QByteArray Utf8;              // also the 8-bit form
    std::vector<char16_t> Unicode;

    static TStringVariants FromText(const QString &phrase);
    // A phrase given as bytes (typed in hexadecimal): its 8-bit form is those
    // bytes; its UTF-16 form is their text when they are UTF-8, else each byte
    // as the character of that number.
    static TStringVariants FromBytes(const QByteArray &bytes);
    bool IsEmpty() const { return Utf8.isEmpty() && Unicode.empty(); }
};

// Reads up to size bytes into buffer; fewer only at the end, -1 on an error.
using TContentReader = std::function<qint64(char *buffer, qint64 size)>;

// Whether the content holds the phrase (csoNegate is not looked at). A read
// error answers false.
bool FileContainsPhrase(const TContentReader &read, const TStringVariants &phrase, TContentSearchOptions options,
                        bool *readError = nullptr);

// "4D 5A" -> the bytes 0x4D 0x5A: blanks are dropped, the rest must be pairs
// of hexadecimal digits. False (and bytes untouched) when it is not.
bool ParseHexPhrase(const QString &text, QByteArray &bytes);
