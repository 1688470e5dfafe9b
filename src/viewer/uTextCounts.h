#pragma once
// What the metadata reader (exiftool) finds in a plain text file by reading
// it whole: its lines, its words, the line end when its start has none, and
// the MIME encoding of the whole file. The reader is asked with its -fast
// option, which keeps it to the file's first 64 KiB (in perl, counting a
// mebibyte costs about as much as starting the reader), and these are made here,
// by the same rules, from that first look:
// - lines are the records the line end splits the file into, a last one
//   without its end included ("\n" splits when the start had no line end);
// - words are runs of bytes other than tab, LF, VT, FF, CR and blank;
// - a start without a line end takes the first one the records show;
// - every record that ends at or past 64 KiB is checked again for the
//   encoding: ASCII or valid UTF-8 so far, a record with UTF-8 makes it
//   "utf-8", one that is not valid UTF-8 makes it "iso-8859-1", or
//   "unknown-8bit" when the record holds bytes 0x80-0x9F; once past UTF-8,
//   "iso-8859-1" turns "unknown-8bit" at the first record holding those.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

struct TZMTextCounts
{
    qint64 Lines = 0;
    qint64 Words = 0;
    QByteArray Newline;  // "\n", "\r\n", "\r"; empty for none
    QByteArray Encoding; // us-ascii, utf-8, iso-8859-1 or unknown-8bit
};

// The file's bytes may only be read through, the reader's first look gives
// the line end it found in the first 64 KiB (empty for none) and the encoding
// it named for them.
TZMTextCounts ZMCountTextFile(QByteArrayView data, QByteArrayView firstNewline, QByteArrayView firstEncoding);

// Whether a file the reader would take for plain text, by its first bytes
// (at most 1 KiB), its size and name, is worth asking for with -fast: text it
// counts (no UTF-16 or UTF-32 mark, not a .csv, at most the 20 MB it counts)
// and longer than the 64 KiB it reads anyway. A guess: the answer tells
// what the reader made of the file.
bool ZMTextWorthCounting(QByteArrayView head, qint64 size, const QString &fileName);

// The reader's test for UTF-8: 0 no byte above 0x7F, 1 valid (2 with
// characters past U+FFFF), -1 not; with cutAtEnd a sequence cut by the end
// counts as valid (the reader's first look at a file).
int ZMUtf8Kind(QByteArrayView bytes, bool cutAtEnd = false);

// The reader counts no lines or words in a text file larger than this.
inline constexpr qint64 ZMTextCountLimit = 20000000;
