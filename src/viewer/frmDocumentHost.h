#pragma once
// The viewer's document frame: shows any paged document a registered reader
// opens (uZMDocument.h), one page at a time or all pages in a column, with
// the commands NextPage, PrevPage, AdjustWindow, Continuous and Print, a
// search through the pages' text, a selection of words to copy, and links
// that lead to other pages of the same document.
//
// Threads: the document lives on the frame's page worker, which opens it,
// draws its pages and prints; the frame only shows the pictures it gets
// back. A result of an earlier document (or an earlier zoom) is dropped by
// its generation. Nothing waits on the worker: answers come as queued calls.
#include "viewer/uZMDocText.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QWidget>

#include <memory>

class QLabel;
class QPagedPaintDevice;
class QScrollArea;
class QThread;
class TZMDocPagesView;
class TZMDocumentWorker;

class TfrmDocumentHost : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmDocumentHost(QWidget *parent = nullptr);
    ~TfrmDocumentHost() override;

    // Starts opening the document; false at once when no reader takes its
    // name or it is not a file. Opened or OpenFailed follows.
    bool open(const QString &path);
    void Close();
    QString FilePath() const { return FFilePath; }
    bool IsLoaded() const { return FLoaded; }
    QString ErrorText() const { return FError; }

    void NextPage();
    void PrevPage();
    // Zooms so the whole current page fits the window (again: back to the width).
    void AdjustWindow();
    // All pages in one column, or one page at a time.
    void Continuous();
    bool IsContinuous() const { return FContinuous; }
    // Asks for a printer and prints there.
    void Print();
    // Prints every page (or the pages fromPage to toPage, from 1) to the
    // printer, which the frame keeps while it prints; Printed follows.
    void PrintTo(std::shared_ptr<QPagedPaintDevice> printer, int fromPage = 0, int toPage = 0);

    int PageCount() const { return int(FPageSizes.size()); }
    int CurrentPage() const { return FCurrentPage; } // 0-based
    double Scale() const { return FScale; }
    // The picture of a page as last drawn; null when not drawn yet.
    QImage PageImage(int page) const;
    QScrollArea *ScrollArea() const { return FScroll; }
    // Where the page lies in the scroll area's pages widget; empty when not shown.
    QRect PageRect(int page) const;

    // Looks for Value in the pages' text, from the marked text (or the
    // current page) on, once round the document; FindResult follows, and a
    // match is marked and shown.
    void Find(const QString &value, bool backward, bool caseSensitive, bool wholeWord);
    // The marked text: the last match or the words selected with the mouse.
    QString SelectedText() const;
    // The marked text's boxes in page points, on MarkedPage(); -1 when none.
    int MarkedPage() const { return FMark.Page; }
    QList<QRectF> MarkedBoxes() const;
    void CopySelection();
    // Marks every word of the current page.
    void SelectAll();
    // Follows the link at Point (page points) of Page; false when none is there.
    bool FollowLink(int page, const QPointF &point);

signals:
    void Opened();
    void OpenFailed(const QString &error);
    void PageChanged(int page);
    void PageRendered(int page);
    void Printed(bool ok, const QString &error);
    void FindResult(bool found, bool wrapped);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TZMDocPagesView;
    friend class TZMDocumentWorker;
    struct TPageWords
    {
        TZMDocPageText Text;
        QList<TZMDocLink> Links;
    };
    struct TMark
    {
        int Page = -1;
        int From = 0;
        int Length = 0;
    };
    void OnOpened(quint64 generation, const QList<QSizeF> &sizes, const QString &error);
    void OnRendered(quint64 generation, int page, const QImage &image, const QString &error,
                    std::shared_ptr<const TPageWords> words);
    void OnFound(quint64 generation, int page, int from, int length, bool wrapped, const TZMDocPageText &text);
    void RequestPage(int page);
    void UpdateLayout();
    // Shows the page; with a Box (page points) scrolls until the box is in view.
    void ShowPage(int page, const QRectF &box = QRectF());
    bool PageInView(int page) const;
    void SetMark(const TMark &mark);
    const TZMDocLink *LinkAt(int page, const QPointF &point) const;
    double FitScale(bool wholePage) const;
    void ShowMessage(const QString &text);

    QThread *FThread;
    TZMDocumentWorker *FWorker;
    QScrollArea *FScroll;
    TZMDocPagesView *FPages;
    QLabel *FMessage;
    QString FFilePath;
    QString FError;
    bool FLoaded = false;
    bool FContinuous = false;
    bool FFitPage = false;
    quint64 FGeneration = 0;
    QList<QSizeF> FPageSizes;
    int FCurrentPage = 0;
    double FScale = 1.0;
    QHash<int, QImage> FImages;   // drawn at FScale
    QHash<int, bool> FRequested;  // asked of the worker at FScale
    // The words and links of the pages drawn so far (whatever the scale).
    QHash<int, TZMDocPageText> FTexts;
    QHash<int, QList<TZMDocLink>> FLinks;
    TMark FMark;
    quint64 FFindGeneration = 0;
};
