/*
 * Finds text or bytes in whatever the viewer shows and steps from match to match. SearchNext and
 * SearchPrev go through Start, which passes the search to the code view, the document or the rich
 * text, or else builds a TZMSearchRequest and runs ZMFindBytes in a job. The job's answer arrives
 * in OnJobFinished, which may run a second job to wrap round before FindResult is emitted.
 * FStarted, FLastMatch and FLastBackward decide where the next step begins, and NewSequence ends
 * the sequence when the value, an option or the target changes. At most one of the four targets is
 * set at a time.
 */
#include "viewer/uViewerSearch.h"

#include "platform/uMappedFile.h"
#include "viewer/uCodeView.h"
#include "viewer/frmDocumentHost.h"
#include "viewer/uZMATBinHex.h"


#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <cstring>
#include <utility>

namespace {

constexpr qint64 ProgressStep = 16 * 1024 * 1024;

// Folds A to Z only (0x41 to 0x61); a byte from 0x80 up has to match as it is, even in a search
// that ignores case.
uchar Fold(uchar b) { return b >= 'A' && b <= 'Z' ? uchar(b + 32) : b; }

bool IsWordByte(uchar b) { return b == '_' || (b >= '0' && b <= '9') || (Fold(b) >= 'a' && Fold(b) <= 'z') || b >= 0x80; }

// Matches in a window of the file read into memory: Data holds the bytes from
// file offset Base up to End.
struct TMatcher
{
    const uchar *Data;
    qint64 Base;
    qint64 End;
    const TZMSearchRequest &Request;

    uchar At(qint64 pos) const { return Data[pos - Base]; }

    // Tells whether the character at pos belongs to a word. In UTF-16 the byte order picks the
    // high byte: 61 00 in little endian and 00 61 in big endian are both the letter a. A unit with
    // a non-zero high byte counts as part of a word, punctuation included.
    bool IsWordUnit(qint64 pos) const
    {
        if (Request.Unit == 1)
            return IsWordByte(At(pos));
        const uchar hi = Request.BigEndian ? At(pos) : At(pos + 1);
        const uchar lo = Request.BigEndian ? At(pos + 1) : At(pos);
        return hi != 0 || IsWordByte(lo);
    }

    // Checks one candidate in full: range, alignment, bytes, then neighbours. Positions are file
    // offsets, so with Unit 2 a hit at offset 7 is refused, as it would begin in the middle of a
    // character.
    bool MatchesAt(qint64 pos) const
    {
        const QByteArray &n = Request.Needle;
        const qint64 len = n.size();
        if (pos < Base || pos + len > End || pos % Request.Unit)
            return false;
        if (Request.CaseSensitive) {
            if (std::memcmp(Data + (pos - Base), n.constData(), size_t(len)) != 0)
                return false;
        } else {
            for (qint64 i = 0; i < len; ++i)
                if (Fold(At(pos + i)) != Fold(uchar(n[i])))
                    return false;
        }
        if (Request.WholeWord) {
            // A neighbour outside the window counts as a boundary; SearchPart reads one unit more
            // on each side, so this happens only at the file's ends or after a short read. In a
            // search for "cat", "concat" fails on the n before it.
            if (pos - Request.Unit >= Base && IsWordUnit(pos - Request.Unit))
                return false;
            if (pos + len + Request.Unit <= End && IsWordUnit(pos + len))
                return false;
        }
        return true;
    }

    // First match starting in [from, to).
    qint64 Forward(qint64 from, qint64 to) const
    {
        const qint64 len = Request.Needle.size();
        // No match can start where fewer than len bytes are left: with End 100 and len 4 the last
        // start is 96, so to becomes 97 at most.
        to = qMin(to, End - len + 1);
        if (Request.CaseSensitive) {
            const uchar *p = Data + (from - Base);
            const uchar *stop = Data + (to - Base);
            while (p < stop) {
                // The range is longer by len - 1 bytes so that a match starting just before stop
                // is seen whole; the clamp of to keeps it inside the window.
                const void *hit = memmem(p, size_t(stop - p) + size_t(len) - 1, Request.Needle.constData(), size_t(len));
                if (!hit)
                    return -1;
                const qint64 at = Base + (static_cast<const uchar *>(hit) - Data);
                if (at >= to)
                    return -1;
                if (MatchesAt(at))
                    return at;
                // The bytes are there, but off the unit or inside a longer word. Go on one byte
                // later, as the next match may overlap this one.
                p = static_cast<const uchar *>(hit) + 1;
            }
            return -1;
        }
        const uchar first = Fold(uchar(Request.Needle[0]));
        for (qint64 pos = from; pos < to; ++pos)
            if (Fold(At(pos)) == first && MatchesAt(pos))
                return pos;
        return -1;
    }

    // Last match starting in [from, to).
    qint64 Backward(qint64 from, qint64 to) const
    {
        const uchar first = Fold(uchar(Request.Needle[0]));
        for (qint64 pos = qMin(to, End - Request.Needle.size() + 1) - 1; pos >= from; --pos)
            if (Fold(At(pos)) == first && MatchesAt(pos))
                return pos;
        return -1;
    }
};

// Reads the part of the file that the matches starting in [from, to) need,
// with a character of context on each side for whole words, through the file
// and never the map: a file shortened meanwhile gives a short read, not SIGBUS.
class TChunkReader
{
public:
    TChunkReader(const TZMMappedFile &file, const TZMSearchRequest &request)
        : FFile(file), FRequest(request), FSize(file.Size())
    {
    }

    // Searches one chunk, a part small enough for the processor's cache at a
    // time; ZMFindFileShrank when bytes it needed are gone and what is left
    // of them holds no match.
    qint64 Search(qint64 from, qint64 to, bool backward)
    {
        constexpr qint64 ReadStep = 1024 * 1024;
        if (!backward) {
            // Each part covers match starts only; a match running over a part's end is still found
            // because SearchPart reads on past it. Any answer but -1 ends the search, be it an
            // offset or ZMFindFileShrank.
            for (qint64 at = from; at < to; at += ReadStep)
                if (const qint64 hit = SearchPart(at, qMin(to, at + ReadStep), false); hit != -1)
                    return hit;
            return -1;
        }
        for (qint64 end = to; end > from; end -= ReadStep)
            if (const qint64 hit = SearchPart(qMax(from, end - ReadStep), end, true); hit != -1)
                return hit;
        return -1;
    }

private:
    qint64 SearchPart(qint64 from, qint64 to, bool backward)
    {
        // For starts from 1000 up to 2000, a needle of 5 bytes and Unit 1, the bytes from 999 up
        // to 2005 are read: the last match (1999 to 2003) and a character on each side.
        const qint64 base = qMax<qint64>(0, from - FRequest.Unit);
        const qint64 end = qMin(FSize, to + FRequest.Needle.size() - 1 + FRequest.Unit);
        if (end <= base)
            return -1;
        FBuffer.resize(qsizetype(end - base));
        const qint64 got = FFile.ReadAt(base, end - base, FBuffer.data());
        if (got < 0)
            return ZMFindFileShrank;
        const TMatcher matcher{reinterpret_cast<const uchar *>(FBuffer.constData()), base, base + got, FRequest};
        const qint64 found = backward ? matcher.Backward(from, qMin(to, base + got)) : matcher.Forward(from, qMin(to, base + got));
        // A match in the bytes that did arrive still counts; only a miss after a short read is
        // answered as a shrunk file, since the lost part may have held one.
        return found < 0 && got < end - base ? ZMFindFileShrank : found;
    }

    const TZMMappedFile &FFile;
    const TZMSearchRequest &FRequest;
    const qint64 FSize;
    QByteArray FBuffer;
};

qint64 FindInFile(const TZMMappedFile &file, const TZMSearchRequest &request, TZMJob *job)
{
    const qint64 size = file.Size();
    const qint64 len = request.Needle.size();
    TChunkReader reader(file, request);
    // A needle of nothing but zeros can lie wholly inside a hole, so no hole is skipped for it.
    const bool allZero = request.Needle.count('\0') == len;
    if (!request.Backward) {
        const qint64 limit = request.Limit < 0 ? size : qMin(request.Limit, size);
        qint64 pos = qMax<qint64>(0, request.From);
        while (pos < limit) {
            // Skip holes: a match holds a byte that is not zero, so it lies within
            // len - 1 bytes of a data extent.
            qint64 dataStart = pos, dataEnd = limit;
            if (!allZero) {
                dataStart = file.NextData(pos);
                if (dataStart >= limit)
                    return -1;
                dataEnd = qMin(limit, file.NextHole(dataStart));
                // Steps back for needles that begin with zeros: with len 4 and data from 4096 the
                // search starts at 4093. It never goes below pos, as the part before that is done.
                dataStart = qMax(pos, dataStart - len + 1);
            }
            for (qint64 chunk = dataStart; chunk < dataEnd; chunk += ProgressStep) {
                if (job && !job->CheckPoint())
                    return ZMFindCancelled;
                const qint64 chunkEnd = qMin(dataEnd, chunk + ProgressStep);
                const qint64 hit = reader.Search(chunk, chunkEnd, false);
                if (hit >= 0 || hit == ZMFindFileShrank)
                    return hit;
                if (job)
                    job->AddProcessed(chunkEnd - chunk, 0);
            }
            pos = dataEnd;
        }
        return -1;
    }
    // Backward, From is exclusive: the first chunk takes starts below it, so a search from the
    // last match does not find it again. Limit plays no part in this direction.
    for (qint64 chunkEnd = qMin(request.From, size); chunkEnd > 0; chunkEnd -= ProgressStep) {
        if (job && !job->CheckPoint())
            return ZMFindCancelled;
        const qint64 chunkStart = qMax<qint64>(0, chunkEnd - ProgressStep);
        // The chunk also takes matches that start in it and run on past its end.
        const qint64 hit = reader.Search(chunkStart, chunkEnd, true);
        if (hit >= 0 || hit == ZMFindFileShrank)
            return hit;
        if (job)
            job->AddProcessed(chunkEnd - chunkStart, 0);
    }
    return -1;
}

} // namespace

qint64 ZMFindBytes(const TZMMappedFile &file, const TZMSearchRequest &request, TZMJob *job)
{
    const qint64 len = request.Needle.size();
    // The matcher reads the needle's first byte, so an empty needle has to stop here.
    if (len == 0 || len > file.Size() || !file.IsOpen())
        return -1;
    const qint64 found = FindInFile(file, request, job);
    // A file cut short where the search had already passed, or past the holes
    // it skipped, leaves no short read behind: its size tells.
    if (found == -1 && file.CurrentSize() < file.Size())
        return ZMFindFileShrank;
    return found;
}

// Takes hex digits with or without spaces and writes bytes only on success. An odd count gets a
// leading zero: "ABC" becomes 0A BC.
bool ZMHexTextToBytes(const QString &text, QByteArray &bytes)
{
    QString digits = text;
    digits.remove(u' ');
    if (digits.isEmpty())
        return false;
    for (const QChar c : digits)
        if (!isxdigit(c.unicode() < 128 ? c.toLatin1() : 'x'))
            return false;
    if (digits.size() % 2)
        digits.prepend(u'0');
    bytes = QByteArray::fromHex(digits.toLatin1());
    return true;
}

bool IsValidHexText(const QString &text)
{
    QByteArray bytes;
    return ZMHexTextToBytes(text.trimmed(), bytes);
}

TZMViewerSearch::TZMViewerSearch(QObject *parent) : QObject(parent) {}

TZMViewerSearch::~TZMViewerSearch()
{
    // The job is a child of this object and its worker calls into it, so the worker has to end
    // before the children are destroyed.
    if (FJob) {
        FJob->Cancel();
        FJob->Wait();
    }
}

void TZMViewerSearch::SetViewerObject(TZMATBinHex *viewer)
{
    SetViewerObject(static_cast<TfrmDocumentHost *>(nullptr));
    FViewer = viewer;
}

void TZMViewerSearch::SetViewerObject(TZMCodeView *codeView)
{
    SetViewerObject(static_cast<TfrmDocumentHost *>(nullptr));
    FCodeView = codeView;
}

// Detaches the old target and ends the sequence; the other overloads call it with null as their
// common reset and set their own target afterwards. Marks are cleared while FViewer still points
// to the old viewer.
void TZMViewerSearch::SetViewerObject(TfrmDocumentHost *document)
{
    if (FViewer)
        FViewer->ClearShownMatches();
    if (FDocument)
        disconnect(FDocument, &TfrmDocumentHost::FindResult, this, nullptr);
    FDocument = document;
    FViewer = nullptr;
    FCodeView = nullptr;
    FRichText = nullptr;
    NewSequence();
    // The document searches on its own worker and marks what it finds.
    if (document)
        connect(document, &TfrmDocumentHost::FindResult, this, &TZMViewerSearch::FindResult);
}

void TZMViewerSearch::SetViewerObject(QTextEdit *richText)
{
    SetViewerObject(static_cast<TfrmDocumentHost *>(nullptr));
    FRichText = richText;
}

TZMCodeView *TZMViewerSearch::CodeViewObject() const { return FCodeView; }

void TZMViewerSearch::SetHighlightAll(bool on)
{
    const bool changed = on != FHighlightAll;
    FHighlightAll = on;
    if (!on && FCodeView)
        FCodeView->ClearHighlights();
    if (!on && FViewer)
        FViewer->ClearShownMatches();
    if (changed)
        RefreshResults();
}

void TZMViewerSearch::SetSearchValue(const QString &value)
{
    if (value != FSearchValue)
        NewSequence();
    FSearchValue = value;
}

void TZMViewerSearch::SetCaseSensitive(bool on)
{
    if (on != FCaseSensitive) {
        FCaseSensitive = on;
        RefreshResults();
    }
}

void TZMViewerSearch::SetWholeWordOnly(bool on)
{
    if (on != FWholeWord) {
        FWholeWord = on;
        RefreshResults();
    }
}

void TZMViewerSearch::SetValueIsHexa(bool on)
{
    if (on != FHexa) {
        FHexa = on;
        RefreshResults();
    }
}

// Searches again after an option changed, but only once a search has run since Init or
// CloseSearch, so that setting options beforehand starts none. In the file viewer the new sequence
// starts at the selection, so a selected match is found again if it still fits.
void TZMViewerSearch::RefreshResults()
{
    NewSequence();
    FLastMatch = -1;
    if (FSearchRan && !FSearchValue.isEmpty())
        Start(false);
}

namespace {

// The first line of a selection, without leading line breaks.
QString SelectedFirstLine(QString text)
{
    while (text.startsWith(u'\r') || text.startsWith(u'\n'))
        text.remove(0, 1);
    const qsizetype cr = text.indexOf(u'\r'), lf = text.indexOf(u'\n');
    const qsizetype cut = cr < 0 ? lf : (lf < 0 ? cr : qMin(cr, lf));
    return cut < 0 ? text : text.left(cut);
}

} // namespace

// Picks the value for a new search in this order: the selection's first line, the value already
// there, the word at the caret, the last value searched for. For a document the word at the caret
// is left out.
void TZMViewerSearch::Init()
{
    NewSequence();
    FSearchRan = false;
    if (FCodeView) {
        InitCodeView();
        return;
    }
    if (FDocument) {
        if (const QString selected = FDocument->SelectedText(); !selected.isEmpty())
            FSearchValue = SelectedFirstLine(selected);
        if (FSearchValue.isEmpty())
            FSearchValue = FLastValueUsed;
        return;
    }
    if (FRichText) {
        QTextCursor cursor = FRichText->textCursor();
        if (!cursor.hasSelection() && FSearchValue.isEmpty()) {
            cursor.select(QTextCursor::WordUnderCursor);
            FRichText->setTextCursor(cursor);
        }
        // Paragraphs are parted by U+2029 in the selected text.
        if (cursor.hasSelection())
            FSearchValue = SelectedFirstLine(cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n'));
        if (FSearchValue.isEmpty())
            FSearchValue = FLastValueUsed;
        return;
    }
    if (!FViewer)
        return;
    if (FViewer->SelLength() == 0 && FSearchValue.isEmpty())
        FViewer->SelectWordAtCaret();
    if (FViewer->SelLength() > 0)
        FSearchValue = SelectedFirstLine(FViewer->SelectedText());
    if (FSearchValue.isEmpty())
        FSearchValue = FLastValueUsed;
}

void TZMViewerSearch::InitCodeView()
{
    if (FSearchValue.isEmpty())
        FCodeView->SelectWordAtCaret();
    if (FCodeView->SelLength() > 0)
        FSearchValue = SelectedFirstLine(QString::fromUtf8(FCodeView->SelectedBytes()));
    if (FSearchValue.isEmpty())
        FSearchValue = FLastValueUsed;
}

bool TZMViewerSearch::SearchInCodeView(bool backward)
{
    QByteArray needle;
    if (FHexa) {
        if (!ZMHexTextToBytes(FSearchValue, needle)) {
            emit InvalidHexValue(FSearchValue);
            return false;
        }
    } else {
        needle = FSearchValue.toUtf8();
    }
    FLastValueUsed = FSearchValue;
    // Hex values are raw bytes, so case has to match and word limits do not apply: 41 finds 0x41
    // but not 0x61.
    const int flags = (FWholeWord && !FHexa ? 2 : 0) | (FCaseSensitive || FHexa ? 4 : 0);
    const qint64 length = FCodeView->TextLength();
    if (FHighlightAll)
        FCodeView->HighlightMatches(needle, flags, HighlightColor);
    else
        FCodeView->ClearHighlights();
    const bool continuing = FStarted && FLastMatch >= 0;
    bool wrapped = false;
    qint64 end = -1, found = -1;
    if (!continuing) {
        // A new sequence starts at the first match of the whole document.
        found = FCodeView->FindBytes(needle, flags, 0, length, &end);
    } else if (!backward) {
        found = FCodeView->FindBytes(needle, flags, FLastMatch + 1, length, &end);
        if (found < 0 && (wrapped = true))
            found = FCodeView->FindBytes(needle, flags, 0, length, &end);
    } else {
        found = FCodeView->FindBytes(needle, flags, FLastMatch, 0, &end);
        if (found < 0 && (wrapped = true))
            found = FCodeView->FindBytes(needle, flags, length, 0, &end);
    }
    FLastMatch = found;
    FLastBackward = backward;
    FStarted = found >= 0;
    if (found >= 0)
        FCodeView->ShowMatch(found, end - found);
    else
        FCodeView->SetSelection(FCodeView->SelStart(), 0);
    emit FindResult(found >= 0, wrapped);
    return true;
}

void TZMViewerSearch::SearchInRichText(bool backward)
{
    FLastValueUsed = FSearchValue;
    QTextDocument::FindFlags flags;
    if (FCaseSensitive)
        flags |= QTextDocument::FindCaseSensitively;
    if (FWholeWord)
        flags |= QTextDocument::FindWholeWords;
    if (backward)
        flags |= QTextDocument::FindBackward;
    QTextDocument *document = FRichText->document();
    // On from the match shown (after it, or before it backward); a new
    // sequence from the selection's start. Past the end it wraps to the other end.
    const QTextCursor current = FRichText->textCursor();
    // Before anything was found the selection's start is used, so a match that is selected already
    // counts as the first; afterwards forward goes on from its end and does not find it again.
    const int from = backward || !FStarted ? current.selectionStart() : current.selectionEnd();
    QTextCursor found = document->find(FSearchValue, from, flags);
    bool wrapped = false;
    if (found.isNull()) {
        wrapped = true;
        found = document->find(FSearchValue, backward ? document->characterCount() - 1 : 0, flags);
    }
    FStarted = !found.isNull();
    FLastBackward = backward;
    if (FStarted) {
        FRichText->setTextCursor(found);
        FRichText->ensureCursorVisible();
    }
    emit FindResult(FStarted, wrapped);
}

// Text is encoded by the viewer's own decoder, so that the needle can be compared with the file's
// bytes directly. False means there is nothing to look for, and Start then begins no search.
bool TZMViewerSearch::BuildNeedle(QByteArray &needle)
{
    if (FHexa) {
        if (!ZMHexTextToBytes(FSearchValue, needle)) {
            emit InvalidHexValue(FSearchValue);
            return false;
        }
        return true;
    }
    needle = FViewer->Decoder().Encode(FSearchValue);
    return !needle.isEmpty();
}

bool TZMViewerSearch::SearchNext() { return Start(false); }

bool TZMViewerSearch::SearchPrev() { return Start(true); }

// Returns whether a search was begun, not whether it found something. For the file viewer the
// outcome comes later, in FindResult from OnJobFinished.
bool TZMViewerSearch::Start(bool backward)
{
    FSearchRan = true;
    if (FCodeView)
        return !FSearchValue.isEmpty() && SearchInCodeView(backward);
    if (FDocument) {
        // Pages hold text, not bytes: hexadecimal values do not apply.
        if (TZMDocPageText::Needle(FSearchValue).isEmpty())
            return false;
        FLastValueUsed = FSearchValue;
        FDocument->Find(FSearchValue, backward, FCaseSensitive, FWholeWord);
        return true;
    }
    if (FRichText) {
        if (FSearchValue.isEmpty())
            return false;
        SearchInRichText(backward);
        return true;
    }
    if (!FViewer || !FViewer->File() || FSearchValue.isEmpty())
        return false;
    TZMSearchRequest request;
    if (!BuildNeedle(request.Needle))
        return false;
    request.Backward = backward;
    // Hex values compare byte for byte: no folding, no word limits and a unit of 1, so that a
    // match may start at an odd offset even in UTF-16 text.
    request.CaseSensitive = FCaseSensitive || FHexa;
    request.WholeWord = FWholeWord && !FHexa;
    request.Unit = FViewer->IsUnicodeMode() && !FHexa ? 2 : 1;
    request.BigEndian = FViewer->UnicodeBigEndian();
    // Asked again before the running search of the sequence has answered
    // (Enter pressed right after Find): the step goes on from that answer's
    // match once it arrives. Started over from the caret instead, it would
    // find the same match again and the key would seem lost.
    if (FJob && FJobOfSequence && FFile == FViewer->File() && SameSearch(request, FRequest)) {
        ++FStepsAhead;
        return true;
    }
    if (FJob) {
        FJob->Cancel();
        FJob->deleteLater();
        FJob = nullptr;
    }
    FStepsAhead = 0;
    // A sequence continues from its last match in its own direction; a new one
    // starts at the caret (or the selection start).
    const bool continuing = FStarted && FLastBackward == backward && FLastMatch >= 0;
    FLastBackward = backward;
    FLastValueUsed = FSearchValue;
    // After a match at 500, forward looks from 501, or from 502 in UTF-16 to stay on whole
    // characters; backward takes starts below 500.
    if (continuing)
        request.From = backward ? FLastMatch : FLastMatch + request.Unit;
    else
        request.From = FViewer->SelLength() > 0 ? FViewer->SelStart() : FViewer->PosOffset();
    FRequest = request;
    if (FHighlightAll)
        FViewer->SetShownMatches(request, HighlightColor);
    else
        FViewer->ClearShownMatches();
    FFile = FViewer->File();
    FWrappedNow = false;
    FJobOfSequence = true;
    RunJob(FRequest, backward, true);
    return true;
}

void TZMViewerSearch::RunJob(const TZMSearchRequest &request, bool backward, bool mayWrap)
{
    // Each job answers once; a result of a search the user has replaced meanwhile is dropped.
    const quint64 generation = ++FGeneration;
    FJob = new TZMJob(this);
    connect(FJob, &TZMJob::Finished, this, [this, generation, backward, mayWrap](const TZMJobResult &result) {
        if (generation == FGeneration)
            OnJobFinished(result.Text.toLongLong(), backward, mayWrap);
    });
    const auto file = FFile;
    // The worker gets its own copies of the request and the file handle, so it reads no member
    // that may change meanwhile. The offset, or the code for a failed search, travels back as
    // decimal text.
    FJob->Start([request, file](TZMJob &job) {
        return TZMJobResult{TZMJobCode::Done, QString::number(ZMFindBytes(*file, request, &job))};
    });
}

void TZMViewerSearch::OnJobFinished(qint64 found, bool backward, bool mayWrap)
{
    TZMJob *job = FJob;
    // Cleared first: with the finished job still in FJob, the Start below would take it for a
    // running one and only count another step ahead.
    FJob = nullptr;
    if (job)
        job->deleteLater();
    if (found == ZMFindCancelled)
        return;
    if (found == ZMFindFileShrank) {
        NewSequence();
        FLastMatch = -1;
        emit FileShrank();
        return;
    }
    if (found < 0 && mayWrap && FFile) {
        // Once round: from the other end up to where this search began.
        FWrappedNow = true;
        // FRequest keeps the first start; only this copy changes for the second run. Forward from
        // 500 it covers 0 up to 500; backward it goes down from the file's end. That run may not
        // wrap again, so a value found nowhere ends after two jobs.
        TZMSearchRequest request = FRequest;
        if (backward) {
            request.From = FFile->Size();
        } else {
            request.Limit = request.From;
            request.From = 0;
        }
        RunJob(request, backward, false);
        return;
    }
    FStarted = found >= 0;
    FLastMatch = found;
    // The result belongs to the file it was searched in.
    const bool shown = found >= 0 && FViewer && FViewer->File() == FFile;
    if (shown)
        FViewer->SetSelection(found, FRequest.Needle.size());
    emit FindResult(found >= 0, FWrappedNow);
    // The steps asked while it ran go on from this match, one at a time.
    const int stepsAhead = std::exchange(FStepsAhead, 0);
    // Start sets FStepsAhead to 0, so the rest of the count is put back after it: three waiting
    // steps start one search and leave two.
    if (stepsAhead > 0 && shown && Start(backward))
        FStepsAhead = stepsAhead - 1;
}

// Compares what the user asked for and leaves out From and Limit, which belong to a single step.
bool TZMViewerSearch::SameSearch(const TZMSearchRequest &a, const TZMSearchRequest &b)
{
    return a.Needle == b.Needle && a.Backward == b.Backward && a.CaseSensitive == b.CaseSensitive
           && a.WholeWord == b.WholeWord && a.Unit == b.Unit && a.BigEndian == b.BigEndian;
}

// Leaves a running job alone, but with FJobOfSequence off the next Start replaces that job instead
// of queueing a step behind it.
void TZMViewerSearch::NewSequence()
{
    FStarted = false;
    FJobOfSequence = false;
    FStepsAhead = 0;
}

void TZMViewerSearch::CloseSearch()
{
    NewSequence();
    FSearchRan = false;
    if (FCodeView)
        FCodeView->ClearHighlights();
    if (FViewer)
        FViewer->ClearShownMatches();
    FLastMatch = -1;
    if (FJob) {
        FJob->Cancel();
        FJob->deleteLater();
        FJob = nullptr;
        // No RunJob follows here, so the generation is raised by hand to drop an answer the
        // cancelled job may still give.
        ++FGeneration;
    }
}
