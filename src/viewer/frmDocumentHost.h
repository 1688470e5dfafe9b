#pragma once
// The viewer's document frame: shows any paged document a registered reader
// opens (uZMDocument.h), one page at a time or all pages in a column, with
// the commands NextPage, PrevPage, AdjustWindow, Continuous and Print.
//
// Threads: the document lives on the frame's page worker, which opens it,
// draws its pages and prints; the frame only shows the pictures it gets
// back. A result of an earlier document (or an earlier zoom) is dropped by
// its generation. Nothing waits on the worker: answers come as queued calls.
#include <QHash>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QWidget>

#include <memory>

class QLabel;
class QPrinter;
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
    // Prints every page (or the printer's page range) to the printer, which
    // the frame takes over; Printed follows.
    void PrintTo(std::unique_ptr<QPrinter> printer);

    int PageCount() const { return int(FPageSizes.size()); }
    int CurrentPage() const { return FCurrentPage; } // 0-based
    double Scale() const { return FScale; }
    // The picture of a page as last drawn; null when not drawn yet.
    QImage PageImage(int page) const;
    QScrollArea *ScrollArea() const { return FScroll; }

signals:
    void Opened();
    void OpenFailed(const QString &error);
    void PageChanged(int page);
    void PageRendered(int page);
    void Printed(bool ok, const QString &error);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class TZMDocPagesView;
    friend class TZMDocumentWorker;
    void OnOpened(quint64 generation, const QList<QSizeF> &sizes, const QString &error);
    void OnRendered(quint64 generation, int page, const QImage &image, const QString &error);
    void RequestPage(int page);
    void UpdateLayout();
    void ShowPage(int page);
    double FitScale(bool wholePage) const;
    void ShowMessage(const QString &text);
    void StartPrint(std::shared_ptr<QPrinter> printer);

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
};
