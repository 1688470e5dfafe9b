/*
 * Turns RTF bytes into formatted text in a QTextDocument, in one pass from front to back. Run
 * splits the input into braces, control words and plain bytes; ControlWord parses a word with its
 * number and Apply acts on it. A stack of states gives each group its own format, which ends with
 * the group. Plain bytes gather in a buffer and are decoded together, so whatever inserts text or
 * changes the format must call Flush first, or text would come out in the wrong order or style.
 */
#include "viewer/uRtfReader.h"

#include "platform/uCodePages.h"

#include <QColor>
#include <QList>
#include <QFont>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

namespace {

// The destinations whose text is not part of the document.
const QList<QByteArray> SkippedDestinations = {"fonttbl", "stylesheet", "info", "pict", "object", "header", "footer",
                                               "headerl", "headerr", "footerl", "footerr", "listtable",
                                               "listoverridetable", "revtbl", "rsidtbl", "generator", "xmlnstbl",
                                               "themedata", "colorschememapping", "latentstyles", "datastore",
                                               "fldinst", "bkmkstart", "bkmkend", "filetbl", "pgdsctbl"};

// Copied at each opening brace and dropped at the closing one, so a change inside a group ends
// with it.
struct TState
{
    QTextCharFormat Format;
    bool Skip = false;
    int UnicodeSkip = 1;
};

class TRtfReader
{
public:
    TRtfReader(const QByteArray &rtf, QTextDocument &document) : FRtf(rtf), FCursor(&document)
    {
        // Used until \ansicpg names a code page that the decoder knows.
        FDecoder = std::make_unique<TZMTextDecoder>(QByteArrayLiteral("CP1252"));
    }

    void Run()
    {
        // The base state lies below all groups, and a surplus closing brace does not remove it, so
        // State always has an entry.
        FStack.append(TState{});
        const qsizetype n = FRtf.size();
        while (FPos < n) {
            const char c = FRtf[FPos];
            if (c == '{') {
                // No Flush is needed here: the copy has the same format, so waiting bytes still
                // come out right.
                FStack.append(FStack.last());
                ++FPos;
            } else if (c == '}') {
                // The waiting bytes belong to the group that ends, so they must go out before its
                // format is dropped.
                Flush();
                if (FStack.size() > 1)
                    FStack.removeLast();
                ++FPos;
            } else if (c == '\\') {
                ControlWord();
            } else if (c == '\r' || c == '\n') {
                ++FPos;
            } else {
                if (FSkipChars > 0)
                    --FSkipChars;
                else
                    AddByte(uchar(c));
                ++FPos;
            }
        }
        Flush();
    }

private:
    TState &State() { return FStack.last(); }

    void AddByte(uchar b)
    {
        // Skipped text is stopped here, which is why Flush need not look at Skip.
        if (!State().Skip)
            FBytes.append(char(b));
    }

    void AddText(const QString &text)
    {
        Flush();
        if (!State().Skip)
            FCursor.insertText(text, State().Format);
    }

    // Bytes of the document's code page become text in one go.
    void Flush()
    {
        if (FBytes.isEmpty())
            return;
        const QString text = FDecoder->Decode(FBytes);
        // Collecting first matters for double-byte code pages, where one character may come as two
        // \' escapes that mean nothing when decoded apart.
        FBytes.clear();
        FCursor.insertText(text, FStack.last().Format);
    }

    void ControlWord()
    {
        ++FPos; // the backslash
        if (FPos >= FRtf.size())
            return;
        const char c = FRtf[FPos];
        if (!isalpha(uchar(c))) {
            ++FPos;
            switch (c) {
            case '\'': {
                // Both hex digits must be there. FPos may end up past the end, which the loops
                // take as the end of input. The escape counts as one fallback character.
                const bool ok = FPos + 2 <= FRtf.size();
                const uchar b = ok ? uchar(FRtf.mid(FPos, 2).toUInt(nullptr, 16)) : 0;
                FPos += 2;
                if (FSkipChars > 0)
                    --FSkipChars;
                else if (ok)
                    AddByte(b);
                break;
            }
            case '*':
                State().Skip = true; // an optional destination we do not know
                break;
            case '~':
                AddText(QString(QChar(0xA0)));
                break;
            case '_':
                AddText(QString(QChar(0x2011)));
                break;
            case '\\': case '{': case '}':
                AddByte(uchar(c));
                break;
            case '\r': case '\n':
                Paragraph();
                break;
            default:
                break;
            }
            return;
        }
        const qsizetype start = FPos;
        while (FPos < FRtf.size() && isalpha(uchar(FRtf[FPos])))
            ++FPos;
        // In "\fs24 Hello" the word is fs and the number 24; the one space after it only ends the
        // word and is not text.
        const QByteArray word = FRtf.mid(start, FPos - start);
        bool hasParam = false;
        int param = 0;
        const qsizetype numStart = FPos;
        if (FPos < FRtf.size() && (FRtf[FPos] == '-' || isdigit(uchar(FRtf[FPos])))) {
            ++FPos;
            // Reads at most ten characters, sign included. A number too large for int leaves
            // hasParam false and param 0.
            while (FPos < FRtf.size() && isdigit(uchar(FRtf[FPos])) && FPos - numStart < 10)
                ++FPos;
            param = FRtf.mid(numStart, FPos - numStart).toInt(&hasParam);
        }
        if (FPos < FRtf.size() && FRtf[FPos] == ' ')
            ++FPos;
        Apply(word, hasParam, param);
    }

    void Paragraph()
    {
        Flush();
        if (!State().Skip)
            FCursor.insertBlock();
    }

    void Apply(const QByteArray &word, bool hasParam, int param)
    {
        TState &s = State();
        // \b and \b1 switch on, \b0 switches off.
        const bool on = !hasParam || param != 0;
        if (SkippedDestinations.contains(word)) {
            s.Skip = true;
        } else if (word == "colortbl") {
            ReadColorTable();
        } else if (word == "par" || word == "sect" || word == "page") {
            Paragraph();
        } else if (word == "line") {
            AddText(QString(QChar::LineSeparator));
        } else if (word == "tab") {
            AddText(QStringLiteral("\t"));
        } else if (word == "b") {
            Flush(), s.Format.setFontWeight(on ? QFont::Bold : QFont::Normal);
        } else if (word == "i") {
            Flush(), s.Format.setFontItalic(on);
        } else if (word == "ul") {
            Flush(), s.Format.setFontUnderline(on);
        } else if (word == "ulnone") {
            Flush(), s.Format.setFontUnderline(false);
        } else if (word == "strike") {
            Flush(), s.Format.setFontStrikeOut(on);
        } else if (word == "fs" && hasParam && param > 0) {
            // RTF gives sizes in half points: \fs24 is 12 points.
            Flush(), s.Format.setFontPointSize(param / 2.0);
        } else if (word == "cf" && hasParam) {
            Flush();
            // Entry 0 and numbers outside the table fall back to the default text colour.
            if (param > 0 && param < FColors.size())
                s.Format.setForeground(FColors[param]);
            else
                s.Format.clearForeground();
        } else if (word == "plain") {
            Flush(), s.Format = QTextCharFormat();
        } else if (word == "ansicpg" && hasParam) {
            auto decoder = std::make_unique<TZMTextDecoder>("CP" + QByteArray::number(param));
            if (decoder->IsValid())
                FDecoder = std::move(decoder);
        } else if (word == "uc" && hasParam) {
            s.UnicodeSkip = qMax(0, param);
        } else if (word == "u" && hasParam) {
            // RTF writes the unit as a signed 16-bit number, so values above 32767 come as
            // negatives: -4064 becomes 61472.
            const char16_t unit = char16_t(param < 0 ? param + 65536 : param);
            AddText(QString(QChar(unit)));
            FSkipChars = s.UnicodeSkip;
        } else if (word == "emdash") {
            AddText(QString(QChar(0x2014)));
        } else if (word == "endash") {
            AddText(QString(QChar(0x2013)));
        } else if (word == "bullet") {
            AddText(QString(QChar(0x2022)));
        } else if (word == "lquote" || word == "rquote") {
            AddText(QString(QChar(word == "lquote" ? 0x2018 : 0x2019)));
        } else if (word == "ldblquote" || word == "rdblquote") {
            AddText(QString(QChar(word == "ldblquote" ? 0x201C : 0x201D)));
        }
    }

    // "\red0\green0\blue255;" entries up to the group's end; entry 0 is "auto".
    void ReadColorTable()
    {
        // Reads up to the closing brace but leaves it for Run, which then ends the group. From
        // ";\red255\green0\blue0;" come two entries, and \cf1 is red.
        FColors.clear();
        int r = 0, g = 0, b = 0;
        while (FPos < FRtf.size() && FRtf[FPos] != '}') {
            const char c = FRtf[FPos];
            if (c == ';') {
                FColors.append(QColor(r, g, b));
                r = g = b = 0;
                ++FPos;
            } else if (c == '\\') {
                const qsizetype start = ++FPos;
                while (FPos < FRtf.size() && isalpha(uchar(FRtf[FPos])))
                    ++FPos;
                const QByteArray word = FRtf.mid(start, FPos - start);
                const qsizetype num = FPos;
                while (FPos < FRtf.size() && isdigit(uchar(FRtf[FPos])) && FPos - num < 4)
                    ++FPos;
                // No digits give 0, and values above 255 are cut to 255.
                const int value = qBound(0, FRtf.mid(num, FPos - num).toInt(), 255);
                if (word == "red")
                    r = value;
                else if (word == "green")
                    g = value;
                else if (word == "blue")
                    b = value;
            } else {
                ++FPos;
            }
        }
    }

    // Only a reference, so the caller's bytes must outlive the reader.
    const QByteArray &FRtf;
    qsizetype FPos = 0;
    QTextCursor FCursor;
    QList<TState> FStack;
    QByteArray FBytes;
    QList<QColor> FColors;
    int FSkipChars = 0;
    std::unique_ptr<TZMTextDecoder> FDecoder;
};

} // namespace

// The document is emptied even when the result is false. True says only that the input begins as
// RTF; damaged content after that still gives whatever text could be read.
bool ZMRtfToDocument(const QByteArray &rtf, QTextDocument &document)
{
    document.clear();
    if (!rtf.startsWith("{\\rtf"))
        return false;
    TRtfReader(rtf, document).Run();
    return true;
}
