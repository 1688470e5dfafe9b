#pragma once
// Finding text or bytes in the shown file. The search reads the mapped file on
// a job of its own, so the window stays live while a search crosses gigabytes;
// its result is applied only when it is still the search the user started.
//
// ZMFindBytes is the search itself: forward finds the first match at or after
// From, backward the last match that starts before From. Holes of a sparse
// file are skipped when the needle holds a byte that is not zero. It reads
// the file in chunks into a buffer of its own, never through the shared map,
// so a file another program shortens meanwhile ends the search with
// ZMFindFileShrank instead of a fault.
#include "Utils/uZMJob.h"

#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QPointer>

#include <memory>

class TZMATBinHex;
class TfrmDocumentHost;
class TZMCodeView;
class TZMMappedFile;
class QTextEdit;

struct TZMSearchRequest
{
    QByteArray Needle;
    qint64 From = 0;
    qint64 Limit = -1; // forward: no match starts at or after it (-1: the file's end)
    bool Backward = false;
    bool CaseSensitive = false;
    bool WholeWord = false;
    int Unit = 1; // 2 in the Unicode modes: matches start on even offsets
    bool BigEndian = false;
};

constexpr qint64 ZMFindCancelled = -2;
constexpr qint64 ZMFindFileShrank = -3;
// The match's offset, or -1; ZMFindCancelled when the job was cancelled,
// ZMFindFileShrank when the file lost bytes the search had to read.
qint64 ZMFindBytes(const TZMMappedFile &file, const TZMSearchRequest &request, TZMJob *job = nullptr);

// "ABC" -> bytes 0A BC; false for text that is not hexadecimal.
bool ZMHexTextToBytes(const QString &text, QByteArray &bytes);
bool IsValidHexText(const QString &text);

class TZMViewerSearch : public QObject
{
    Q_OBJECT
public:
    explicit TZMViewerSearch(QObject *parent = nullptr);
    ~TZMViewerSearch() override;

    // The control searched: the text/hex view, the code view, rich text or
    // the pages of a document, one at a time.
    void SetViewerObject(TZMATBinHex *viewer);
    void SetViewerObject(TZMCodeView *codeView);
    void SetViewerObject(TfrmDocumentHost *document);
    void SetViewerObject(QTextEdit *richText);
    TZMATBinHex *ViewerObject() const { return FViewer; }
    TZMCodeView *CodeViewObject() const;

    QString SearchValue() const { return FSearchValue; }
    void SetSearchValue(const QString &value);
    bool CaseSensitive() const { return FCaseSensitive; }
    bool WholeWordOnly() const { return FWholeWord; }
    bool ValueIsHexa() const { return FHexa; }
    // A changed option searches again (RefreshResults).
    void SetCaseSensitive(bool on);
    void SetWholeWordOnly(bool on);
    void SetValueIsHexa(bool on);
    // Marks every match too: all of them in the code view, those on screen in the text view.
    bool HighlightAll() const { return FHighlightAll; }
    void SetHighlightAll(bool on);
    QColor HighlightColor = QColor(0xFF, 0xFF, 0x00);
    QString LastSearchValueUsed() const { return FLastValueUsed; }

    // Seeds the value from the selection (its first line); with nothing
    // selected and no value given, the word at the caret is selected first.
    void Init();
    // The search run since Init again, from the selection's start, as a new
    // sequence (after an option changed); nothing before the first search.
    void RefreshResults();
    // Start a search; the answer arrives as FindResult. False when the value
    // cannot be searched (empty, or not hexadecimal while hexadecimal is on).
    bool SearchNext();
    bool SearchPrev();
    void CloseSearch();
    bool SearchIsStarted() const { return FStarted; }
    bool IsSearching() const { return FJob != nullptr; }

signals:
    // found, wrapped; on found the viewer selects the match.
    void FindResult(bool found, bool wrapped);
    // The value is not hexadecimal: the caller tells the user.
    void InvalidHexValue(const QString &value);
    // The file was shortened or replaced while it was searched: the search
    // ended without a result and the caller tells the user.
    void FileShrank();

private:
    bool Start(bool backward);
    void RunJob(const TZMSearchRequest &request, bool backward, bool mayWrap);
    void OnJobFinished(qint64 found, bool backward, bool mayWrap);
    bool BuildNeedle(QByteArray &needle);
    static bool SameSearch(const TZMSearchRequest &a, const TZMSearchRequest &b);
    // Forgets the sequence under way: the next search starts at the caret.
    void NewSequence();
    // The code view holds its whole text: searched at once, to its end.
    bool SearchInCodeView(bool backward);
    void InitCodeView();
    // Rich text holds characters, not bytes: searched in its document.
    void SearchInRichText(bool backward);

    QPointer<TZMATBinHex> FViewer;
    QPointer<TZMCodeView> FCodeView;
    QPointer<TfrmDocumentHost> FDocument;
    QPointer<QTextEdit> FRichText;
    QString FSearchValue;
    QString FLastValueUsed;
    bool FCaseSensitive = false;
    bool FWholeWord = false;
    bool FHexa = false;
    bool FHighlightAll = false;
    bool FStarted = false;
    bool FSearchRan = false; // a search was started since Init
    bool FLastBackward = false;
    qint64 FLastMatch = -1;
    TZMSearchRequest FRequest;
    std::shared_ptr<const TZMMappedFile> FFile;
    TZMJob *FJob = nullptr;
    bool FJobOfSequence = false; // the running job belongs to the sequence under way
    int FStepsAhead = 0;         // repeats asked while it ran, taken from its match
    quint64 FGeneration = 0;
    bool FWrappedNow = false;
};
