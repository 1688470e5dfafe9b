/*
 * Shows a paged document in a scroll area, drawn by a worker that lives on a thread of its own.
 * The frame posts requests to the worker's event queue, and the worker posts its answers back to
 * the frame's. Each open, close or change of zoom raises a generation number; searches have a
 * second one. Both sides compare these numbers, so outdated requests and answers fall away without
 * the queue being emptied. Pages are asked for lazily: painting a page with no picture requests
 * it, and the answer triggers the next paint. Words, links and marks are kept in page units, so
 * they outlive a zoom.
 */
#include "viewer/frmDocumentHost.h"

#include "Utils/uSettings.h"
#include "Utils/uUserQuestions.h"
#include "lang/uLang.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "viewer/uViewerPrint.h"
#include "viewer/uZMDocument.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPagedPaintDevice>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QVBoxLayout>

#include <atomic>
#include <climits>

namespace {

constexpr int PageGap = 8;       // pixels between pages and around them
constexpr int KeptPages = 24;    // pictures kept beyond the ones in view
// Limits for FitScale, in pixels per page point. The lower one keeps the scale above zero even
// when the viewport is smaller than the gaps around a page, and PointAt and PointOn divide by it.
constexpr double MinScale = 0.05, MaxScale = 8.0;
constexpr int KeptTexts = 4096;  // pages whose words the worker keeps for the next search
constexpr int PdfModeContinuous = 4; // "Continuous", then "Continuous facing" and "Continuous book view"

// A search travels to the worker by value, so the worker needs nothing from the frame's fields
// while it runs. Page counts from 0, and From is a place in that page's text; INT_MAX stands for
// its end in a backward search.
struct TFindRequest
{
    QString Value;
    int Page = 0;
    int From = 0;
    bool Backward = false;
    bool CaseSensitive = false;
    bool WholeWord = false;
};

} // namespace

// --- the page worker ----------------------------------------------------------
// Lives on the frame's thread of its own; every member is touched there only,
// but for the two atomics the frame sets.
class TZMDocumentWorker : public QObject
{
public:
    std::unique_ptr<TZMDocument> Document;
    // Compared for equality, so one store by the frame turns down every render still waiting in
    // the queue.
    std::atomic<quint64> Wanted{0}; // requests of an older generation are skipped
    std::atomic<quint64> WantedFind{0}; // a search the user replaced stops at its next page
    std::atomic<bool> CancelPrint{false};

    // The old document goes first, even when the request itself is outdated. The answer is sent in
    // either case: empty sizes mean failure, and OnOpened drops an answer whose generation has
    // passed.
    void Open(QPointer<TfrmDocumentHost> host, quint64 generation, const QByteArray &path)
    {
        Document.reset();
        Texts.clear();
        QString error;
        QList<QSizeF> sizes;
        if (generation == Wanted) {
            Document = ZMOpenDocument(path, &error);
            // All the sizes are read up front, so the frame can lay out the whole document without
            // asking the worker again.
            for (int i = 0; Document && i < Document->PageCount(); ++i)
                sizes << Document->PageSize(i);
            if (Document && sizes.isEmpty())
                error = QStringLiteral("The document has no pages.");
        }
        Answer(host, [=](TfrmDocumentHost *h) { h->OnOpened(generation, sizes, error); });
    }

    void Render(QPointer<TfrmDocumentHost> host, quint64 generation, int page, double scale, bool withWords)
    {
        // A zoom can leave several pages waiting at the old scale; they end here before any
        // drawing is done.
        if (generation != Wanted || !Document)
            return;
        const QImage image = Document->RenderPage(page, scale);
        const QString error = image.isNull() ? Document->Error() : QString();
        // Stays null when the frame already has the page's words or the drawing failed; OnRendered
        // then leaves its stored words as they are.
        std::shared_ptr<const TfrmDocumentHost::TPageWords> words;
        if (withWords && !image.isNull())
            words = std::make_shared<TfrmDocumentHost::TPageWords>(
                TfrmDocumentHost::TPageWords{TextOf(page), Document->PageLinks(page)});
        Answer(host, [=](TfrmDocumentHost *h) { h->OnRendered(generation, page, image, error, words); });
    }

    // Page by page from the request's place, once round the document.
    void Find(QPointer<TfrmDocumentHost> host, quint64 generation, const TFindRequest &request)
    {
        if (generation != WantedFind || !Document)
            return;
        const int count = Document->PageCount();
        int page = std::clamp(request.Page, 0, count - 1);
        int from = request.From;
        bool wrapped = false;
        // Runs count + 1 times, so that the start page is visited twice. With 3 pages and a
        // forward search from page 1 the order is 1, 2, 0, 1; the last visit covers the part of
        // page 1 before the starting place. A newer search ends the loop between two pages.
        for (int step = 0; step <= count && generation == WantedFind; ++step) {
            const TZMDocPageText &text = TextOf(page);
            const int at = text.Find(request.Value, from, request.Backward, request.CaseSensitive, request.WholeWord);
            if (at >= 0) {
                // The length is that of the needle as the text class prepares it, which need not
                // be the length of what the user typed.
                const int length = int(TZMDocPageText::Needle(request.Value).size());
                // The text is copied into the answer because the reference points into Texts,
                // which a later TextOf may clear. The frame needs it to mark a page that it has
                // not received yet.
                Answer(host, [=, text = text](TfrmDocumentHost *h) { h->OnFound(generation, page, at, length, wrapped, text); });
                return;
            }
            if (request.Backward) {
                // Every page after the first is searched in full: backwards from its end, forwards
                // from 0.
                from = INT_MAX;
                if (--page < 0)
                    page = count - 1, wrapped = true;
            } else {
                from = 0;
                if (++page >= count)
                    page = 0, wrapped = true;
            }
        }
        // A search that was replaced ends without a word, since a "not found" from it would belong
        // to the wrong search.
        if (generation == WantedFind)
            Answer(host, [=](TfrmDocumentHost *h) { h->OnFound(generation, -1, 0, 0, wrapped, {}); });
    }

    void Print(QPointer<TfrmDocumentHost> host, std::shared_ptr<QPagedPaintDevice> printer, int fromPage, int toPage)
    {
        QString error;
        bool ok = Document != nullptr;
        if (ok) {
            const int count = Document->PageCount();
            // The page numbers come in counted from 1, with 0 or less meaning no limit, and are
            // turned into indexes from 0. In a document of 10 pages, 3 to 99 becomes 2 to 9, and 0
            // to 0 becomes 0 to 9.
            int from = fromPage > 0 ? fromPage - 1 : 0;
            int to = toPage > 0 ? qMin(toPage, count) - 1 : count - 1;
            QPainter painter;
            ok = painter.begin(printer.get());
            // Drawn to fill the printable area, at no more than 300 dots an inch.
            const double dotsCap = qMin(1.0, 300.0 / qMax(1, printer->logicalDpiX()));
            for (int page = from; ok && page <= to && !CancelPrint; ++page) {
                // Beginning the painter already opens the first sheet, so a new one is asked for
                // only between pages.
                if (page > from && !printer->newPage()) {
                    ok = false;
                    break;
                }
                const QRect area = painter.viewport();
                const QSizeF points = Document->PageSize(page);
                const QSize fitted = points.toSize().scaled(area.size(), Qt::KeepAspectRatio);
                // The picture may be coarser than the area it fills. At 600 dots an inch the cap
                // is 300 / 600 = 0.5: a page 612 points wide, fitted to 4800 dots, is drawn at
                // 4800 / 612 * 0.5, about 3.92, which gives some 2400 pixels that drawImage then
                // stretches to 4800.
                const QImage image = Document->RenderPage(page, fitted.width() / qMax(1.0, points.width()) * dotsCap);
                if (image.isNull()) {
                    error = Document->Error();
                    ok = false;
                    break;
                }
                // Centred across the sheet but kept at its top.
                painter.drawImage(QRect(area.topLeft() + QPoint((area.width() - fitted.width()) / 2, 0), fitted), image);
            }
            if (painter.isActive())
                painter.end();
            if (!ok && error.isEmpty())
                error = QStringLiteral("The printer refused the pages.");
        }
        printer.reset();
        Answer(host, [=](TfrmDocumentHost *h) { emit h->Printed(ok, error); });
    }

private:
    // The reference holds only until the next call, which may empty the cache. When the cache is
    // full it is cleared as a whole, before the new page goes in, so the entry returned is never
    // the one thrown away.
    const TZMDocPageText &TextOf(int page)
    {
        if (auto kept = Texts.constFind(page); kept != Texts.cend())
            return *kept;
        if (Texts.size() >= KeptTexts)
            Texts.clear();
        return *Texts.insert(page, TZMDocPageText(Document->PageText(page)));
    }

    QHash<int, TZMDocPageText> Texts;

    template <typename F> static void Answer(QPointer<TfrmDocumentHost> host, F &&call)
    {
        // The call is queued to the frame's event loop, so the On... handlers run on the frame's
        // thread and may touch its widgets. The pointer is checked again there, as time passes
        // between posting and running.
        if (host)
            QMetaObject::invokeMethod(host, [host, call] {
                if (host)
                    call(host.data());
            }, Qt::QueuedConnection);
    }
};

// --- the pages --------------------------------------------------------------

class TZMDocPagesView : public QWidget
{
public:
    explicit TZMDocPagesView(TfrmDocumentHost *host) : QWidget(host), FHost(host) {}

    // Where each page shown lies, at the host's scale.
    QList<QPair<int, QRect>> PageRects() const
    {
        QList<QPair<int, QRect>> rects;
        const int first = FHost->FContinuous ? 0 : FHost->FCurrentPage;
        // With no document PageCount() - 1 is -1, so the loop below does not run and FPageSizes is
        // not indexed.
        const int last = FHost->FContinuous ? FHost->PageCount() - 1 : qMin(FHost->FCurrentPage, FHost->PageCount() - 1);
        int y = PageGap;
        for (int page = first; page <= last; ++page) {
            // At least one pixel each way, so that a tiny page at a small scale still has a
            // rectangle.
            const QSize size = (FHost->FPageSizes[page] * FHost->FScale).toSize().expandedTo(QSize(1, 1));
            // Centred, but never closer to the left edge than the gap: in a view 1000 wide a page
            // 600 wide starts at 200. Two pages 700 high start at 8 and at 8 + 700 + 8 = 716.
            rects.append({page, QRect(QPoint(qMax(PageGap, (width() - size.width()) / 2), y), size)});
            y += size.height() + PageGap;
        }
        return rects;
    }

    QSize ContentSize() const
    {
        // Uses only the widths of the rectangles, not their x, so UpdateLayout can call this
        // before the view has its new size. QRect::bottom() is the last row inside the rectangle,
        // hence the + 1: one page of 600 x 700 gives 616 x 716.
        int w = 0, h = PageGap;
        for (const auto &[page, rect] : PageRects()) {
            w = qMax(w, rect.width() + 2 * PageGap);
            h = rect.bottom() + 1 + PageGap;
        }
        return {w, h};
    }

    // A box in page points as pixels of this view.
    QRect PixelsOf(const QRect &pageRect, const QRectF &box) const
    {
        const double scale = FHost->FScale;
        // Rounds outwards, so a mark covers the whole of its box and is not cut by a fraction of a
        // pixel.
        return QRectF(pageRect.topLeft() + box.topLeft() * scale, box.size() * scale).toAlignedRect();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), palette().color(QPalette::Dark));
        QColor mark = palette().color(QPalette::Highlight);
        mark.setAlpha(110);
        for (const auto &[page, rect] : PageRects()) {
            // This test also decides what gets rendered: a page outside the painted area is not
            // requested.
            if (!rect.intersects(event->rect()))
                continue;
            const QImage image = FHost->FImages.value(page);
            if (image.isNull()) {
                // A blank sheet holds the place until the picture arrives. Repeated paints cost
                // nothing more, as RequestPage ignores a page that is already on its way.
                painter.fillRect(rect, Qt::white);
                FHost->RequestPage(page);
            } else {
                painter.drawImage(rect, image);
            }
            // Painted after the picture and half transparent, so the text stays readable through
            // the mark.
            if (page == FHost->FMark.Page)
                for (const QRectF &box : FHost->MarkedBoxes())
                    painter.fillRect(PixelsOf(rect, box), mark);
        }
    }

    // A press on a link follows it when released there; elsewhere it starts
    // selecting words of that page.
    void mousePressEvent(QMouseEvent *event) override
    {
        FSelecting = false;
        FPressedLink = false;
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        const auto [page, point] = PointAt(event->position().toPoint());
        if (page < 0)
            return FHost->SetMark({});
        if (FHost->LinkAt(page, point)) {
            FPressedLink = true;
            return;
        }
        FAnchorPage = page;
        FAnchorWord = FHost->FTexts.value(page).WordNear(point);
        // A page whose words have not arrived, or that has none, gives no word to start from, and
        // the drag then selects nothing.
        FSelecting = FAnchorWord >= 0;
        FHost->SetMark({});
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (FSelecting && (event->buttons() & Qt::LeftButton)) {
            const TZMDocPageText text = FHost->FTexts.value(FAnchorPage);
            const int word = text.WordNear(PointOn(FAnchorPage, event->position().toPoint()));
            // The drag may run either way from the anchor: from word 5 back to word 2 it marks
            // words 2 to 5, from the start of 2 to the end of 5.
            const int first = std::min(FAnchorWord, word), last = std::max(FAnchorWord, word);
            FHost->SetMark({FAnchorPage, text.WordStart(first), text.WordEnd(last) - text.WordStart(first)});
            return;
        }
        const auto [page, point] = PointAt(event->position().toPoint());
        if (page >= 0 && FHost->LinkAt(page, point))
            setCursor(Qt::PointingHandCursor);
        else if (page >= 0 && FHost->FTexts.value(page).WordCount() > 0)
            setCursor(Qt::IBeamCursor);
        else
            unsetCursor();
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (FPressedLink && event->button() == Qt::LeftButton) {
            const auto [page, point] = PointAt(event->position().toPoint());
            if (page >= 0)
                FHost->FollowLink(page, point);
        }
        FPressedLink = false;
        FSelecting = false;
    }

private:
    // The page under Pixel and the place on it in page points; -1 when none.
    std::pair<int, QPointF> PointAt(const QPoint &pixel) const
    {
        // Gives -1 for the gaps and the background, which callers must test before they use the
        // point. At scale 2, a pixel 300 to the right of the page's edge is 150 points into the
        // page.
        for (const auto &[page, rect] : PageRects())
            if (rect.contains(pixel))
                return {page, QPointF(pixel - rect.topLeft()) / FHost->FScale};
        return {-1, QPointF()};
    }

    // Pixel in the points of Page, wherever it lies (a drag may leave the page).
    QPointF PointOn(int page, const QPoint &pixel) const
    {
        return QPointF(pixel - FHost->PageRect(page).topLeft()) / FHost->FScale;
    }

    TfrmDocumentHost *FHost;
    bool FPressedLink = false;
    bool FSelecting = false;
    // A drag stays on the page where it began, as a mark holds one page only.
    int FAnchorPage = -1;
    int FAnchorWord = -1;
};

// --- the frame ----------------------------------------------------------------

TfrmDocumentHost::TfrmDocumentHost(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("spPnlSumatra"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FScroll = new QScrollArea(this);
    FScroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    FPages = new TZMDocPagesView(this);
    // Without tracking, move events come only while a button is down, and the cursor would not
    // change over links and text.
    FPages->setMouseTracking(true);
    FScroll->setWidget(FPages);
    // UpdateLayout sets the size of the pages itself; the scroll area must not stretch them.
    FScroll->setWidgetResizable(false);
    FScroll->viewport()->installEventFilter(this);
    layout->addWidget(FScroll);
    FMessage = new QLabel(this);
    FMessage->setAlignment(Qt::AlignCenter);
    FMessage->setWordWrap(true);
    FMessage->hide();
    layout->addWidget(FMessage);

    FThread = new QThread(this);
    // Created without a parent, because Qt does not move an object that has one to another thread.
    FWorker = new TZMDocumentWorker;
    FWorker->moveToThread(FThread);
    // The worker, and the document it owns, is deleted on its own thread as that thread ends.
    connect(FThread, &QThread::finished, FWorker, &QObject::deleteLater);
    // The thread starts with the first document: most viewers never show one.

    // The commands, from the keyboard and the context menu.
    const struct
    {
        const char *Key;
        QKeySequence Keys;
        void (TfrmDocumentHost::*Run)();
    } commands[] = {
        {"ZMViewDocNextPage", QKeySequence(Qt::Key_PageDown), &TfrmDocumentHost::NextPage},
        {"ZMViewDocPrevPage", QKeySequence(Qt::Key_PageUp), &TfrmDocumentHost::PrevPage},
        {"ZMViewDocAdjustWindow", QKeySequence(Qt::CTRL | Qt::Key_0), &TfrmDocumentHost::AdjustWindow},
        {"ZMViewDocContinuous", QKeySequence(Qt::CTRL | Qt::Key_7), &TfrmDocumentHost::Continuous},
        {"ZMViewDocPrint", QKeySequence(), &TfrmDocumentHost::Print},
    };
    for (const auto &command : commands) {
        auto *action = new QAction(ZMText(command.Key), this);
        action->setShortcut(command.Keys);
        // The keys work only while the focus is in this frame or one of its children, so Page Up
        // and Page Down stay free for other widgets.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, command.Run);
        // Adding the action to the frame makes its shortcut work and also puts it in the context
        // menu, which is built from the frame's actions.
        addAction(action);
    }
    // Copying has its keys in the viewer's Edit menu; here it is only in the context menu.
    auto *copy = new QAction(ZMText("ZMViewMenuCopy"), this);
    connect(copy, &QAction::triggered, this, &TfrmDocumentHost::CopySelection);
    addAction(copy);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    connect(FScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int top) {
        if (!FContinuous)
            return;
        for (const auto &[page, rect] : FPages->PageRects())
            if (rect.bottom() >= top + FScroll->viewport()->height() / 3) {
                // The current page is the first one that reaches a third of the way down the
                // viewport or further. With a viewport 900 high scrolled to 500 the line is at
                // 800: a first page ending at 707 is passed over and the second becomes current.
                // The signal is sent only when the page changes, not at each scroll step.
                if (page != FCurrentPage) {
                    FCurrentPage = page;
                    emit PageChanged(page);
                }
                break;
            }
    });
}

TfrmDocumentHost::~TfrmDocumentHost()
{
    // The worker ends its current page (a print stops at the next one) before the frame goes.
    FWorker->Wanted = ~quint64(0);
    FWorker->CancelPrint = true;
    // A thread that never ran sends no finished signal, so the worker has to be deleted here.
    if (!FThread->isRunning()) {
        delete FWorker; // never moved on: its thread did not start
        return;
    }
    FThread->quit();
    // The thread object is a child of the frame and must not be destroyed while it runs.
    FThread->wait();
}

bool TfrmDocumentHost::open(const QString &path)
{
    // Comes first, since it clears the path and error set below and makes answers for the previous
    // document outdated.
    Close();
    FFilePath = path;
    // Failures found here return false at once with the message shown. Anything the opener itself
    // finds wrong comes later, through OpenFailed, so true means only that the request was queued.
    if (!ZMPosix::IsRegularFile(path) || !ZMDocumentOpenerFor(ZMPathToBytes(path))) {
        FError = ZMText("ZMErrItemNotFound") + QLatin1Char('\n') + ZMPathForDisplay(path);
        ShowMessage(FError);
        return false;
    }
    // A document opens in the display mode chosen in the options; the
    // continuous ones show the pages one under another (facing and book
    // views have no layout here and show single pages).
    FContinuous = ZMSettings::SumatraPDFDefaultDisplayMode >= PdfModeContinuous;
    const quint64 generation = ++FGeneration;
    FWorker->Wanted = generation;
    if (!FThread->isRunning())
        FThread->start();
    QPointer<TfrmDocumentHost> self(this);
    const QByteArray bytes = ZMPathToBytes(path);
    // The worker belongs to another thread, so the call is queued. Requests run one by one in the
    // order posted, which puts the opening before any page asked for later.
    QMetaObject::invokeMethod(FWorker, [worker = FWorker, self, generation, bytes] { worker->Open(self, generation, bytes); });
    return true;
}

void TfrmDocumentHost::Close()
{
    FWorker->Wanted = ++FGeneration;
    FWorker->WantedFind = ++FFindGeneration;
    FTexts.clear();
    FLinks.clear();
    FMark = {};
    FLoaded = false;
    FFilePath.clear();
    FError.clear();
    FPageSizes.clear();
    FImages.clear();
    FRequested.clear();
    FCurrentPage = 0;
    FMessage->hide();
    // With no sizes left the scale falls back to 1 and the pages view shrinks to an empty strip.
    UpdateLayout();
}

void TfrmDocumentHost::ShowMessage(const QString &text)
{
    FMessage->setText(text);
    FMessage->show();
    FScroll->hide();
}

void TfrmDocumentHost::OnOpened(quint64 generation, const QList<QSizeF> &sizes, const QString &error)
{
    if (generation != FGeneration)
        return;
    if (sizes.isEmpty()) {
        FError = error;
        ShowMessage(error);
        emit OpenFailed(error);
        return;
    }
    FPageSizes = sizes;
    // Set before the pages are shown, as RequestPage does nothing until then.
    FLoaded = true;
    FCurrentPage = 0;
    FMessage->hide();
    FScroll->show();
    UpdateLayout();
    emit Opened();
    emit PageChanged(0);
}

void TfrmDocumentHost::OnRendered(quint64 generation, int page, const QImage &image, const QString &error,
                                  std::shared_ptr<const TPageWords> words)
{
    if (generation != FGeneration)
        return;
    // Cleared for a failed page too, so that a later paint can ask for it again.
    FRequested.remove(page);
    if (words) {
        FTexts.insert(page, words->Text);
        FLinks.insert(page, words->Links);
    }
    // No repaint is asked for here: the page still has no picture, and painting it would request
    // it again at once, over and over.
    if (image.isNull()) {
        FError = error;
        return;
    }
    // Pictures far from the current page go first when too many are kept.
    if (FImages.size() > KeptPages) {
        // Anything more than 12 pages away is dropped. With page 30 current, pages 18 to 42 stay.
        // The new picture goes in after this, so it is kept wherever it lies.
        const QList<int> pages = FImages.keys();
        for (int kept : pages)
            if (qAbs(kept - FCurrentPage) > KeptPages / 2)
                FImages.remove(kept);
    }
    FImages.insert(page, image);
    FPages->update();
    emit PageRendered(page);
}

void TfrmDocumentHost::RequestPage(int page)
{
    if (!FLoaded || FRequested.value(page))
        return;
    FRequested.insert(page, true);
    QPointer<TfrmDocumentHost> self(this);
    // Generation and scale are copied now, on the frame's thread, so the request describes the
    // zoom at which it was made even if the user changes it before the worker gets there.
    QMetaObject::invokeMethod(FWorker, [worker = FWorker, self, generation = FGeneration, page, scale = FScale,
                                        withWords = !FTexts.contains(page)] {
        worker->Render(self, generation, page, scale, withWords);
    });
}

QImage TfrmDocumentHost::PageImage(int page) const { return FImages.value(page); }

// An empty rectangle means the page is not laid out, as with the other pages in single-page mode;
// PageInView relies on it touching nothing.
QRect TfrmDocumentHost::PageRect(int page) const
{
    for (const auto &[shown, rect] : FPages->PageRects())
        if (shown == page)
            return rect;
    return {};
}

double TfrmDocumentHost::FitScale(bool wholePage) const
{
    if (FPageSizes.isEmpty())
        return 1.0;
    // One scale serves all pages and follows the current one, so in a document of mixed sizes it
    // can change with the page.
    const QSizeF page = FPageSizes.value(FCurrentPage);
    // Room for the vertical scroll bar is kept while it is hidden, so that the
    // width stays the same when a tall page makes it appear.
    const QScrollBar *bar = FScroll->verticalScrollBar();
    // With a viewport of 1000 x 800 and a hidden bar 16 wide, the room is 1000 - 16 - 16 = 968 by
    // 800 - 16 = 784. A page of 612 x 792 then gets 968 / 612, about 1.58, for its width, or 784 /
    // 792, about 0.99, as a whole page.
    const int barWidth = bar->isVisibleTo(FScroll) ? 0 : bar->sizeHint().width();
    const QSize room = FScroll->viewport()->size() - QSize(2 * PageGap + barWidth, 2 * PageGap);
    double scale = room.width() / qMax(1.0, page.width());
    if (wholePage)
        scale = qMin(scale, room.height() / qMax(1.0, page.height()));
    return qBound(MinScale, scale, MaxScale);
}

void TfrmDocumentHost::UpdateLayout()
{
    const double scale = FitScale(FFitPage);
    if (!qFuzzyCompare(scale, FScale)) {
        // Another zoom: every picture is drawn again.
        FScale = scale;
        // The new generation and the emptied FRequested belong together. OnRendered drops outdated
        // answers before it clears their entry, so pages still on their way would otherwise count
        // as requested for good and stay blank.
        FWorker->Wanted = ++FGeneration;
        FImages.clear();
        FRequested.clear();
    }
    // At least as wide as the viewport, so that PageRects has room to centre a narrow page.
    FPages->resize(FPages->ContentSize().expandedTo(QSize(FScroll->viewport()->width(), 1)));
    FPages->update();
}

// The viewport also changes size when a scroll bar comes or goes.
bool TfrmDocumentHost::eventFilter(QObject *watched, QEvent *event)
{
    // Waiting for FLoaded matters: a layout can raise the generation, and during an opening that
    // would make its answer outdated.
    if (watched == FScroll->viewport() && event->type() == QEvent::Resize && FLoaded)
        UpdateLayout();
    return QWidget::eventFilter(watched, event);
}

void TfrmDocumentHost::ShowPage(int page, const QRectF &box)
{
    if (!FLoaded || page < 0 || page >= PageCount())
        return;
    // Set before the layout, which takes the scale, and in single-page mode the page shown, from
    // it.
    FCurrentPage = page;
    UpdateLayout();
    const QRect rect = PageRect(page);
    FScroll->verticalScrollBar()->setValue(FContinuous ? rect.top() - PageGap : 0);
    if (box.isValid()) {
        const QRect pixels = FPages->PixelsOf(rect, box);
        // The margins are measured from the centre of the box, so half its size plus a border
        // brings all of it into view with some space around.
        FScroll->ensureVisible(pixels.center().x(), pixels.center().y(), pixels.width() / 2 + 2 * PageGap,
                               pixels.height() / 2 + 4 * PageGap);
    }
    FCurrentPage = page; // the scroll may have moved it
    emit PageChanged(page);
}

bool TfrmDocumentHost::PageInView(int page) const
{
    if (!FContinuous)
        return page == FCurrentPage;
    const QRect view(0, FScroll->verticalScrollBar()->value(), FPages->width(), FScroll->viewport()->height());
    return PageRect(page).intersects(view);
}

// --- text -------------------------------------------------------------------

void TfrmDocumentHost::Find(const QString &value, bool backward, bool caseSensitive, bool wholeWord)
{
    const quint64 generation = ++FFindGeneration;
    // Raised before the checks below, so that an empty search text also stops a search still
    // running.
    FWorker->WantedFind = generation;
    if (!FLoaded || TZMDocPageText::Needle(value).isEmpty()) {
        emit FindResult(false, false);
        return;
    }
    // On from the marked text while it is in view, else from the page shown.
    TFindRequest request{value, FCurrentPage, backward ? INT_MAX : 0, backward, caseSensitive, wholeWord};
    if (FMark.Page >= 0 && PageInView(FMark.Page)) {
        request.Page = FMark.Page;
        // Forward starts one place after the start of the mark, or the same match would be found
        // again: a mark at 40 continues from 41.
        request.From = backward ? FMark.From : FMark.From + 1;
    }
    QPointer<TfrmDocumentHost> self(this);
    QMetaObject::invokeMethod(FWorker, [worker = FWorker, self, generation, request] { worker->Find(self, generation, request); });
}

void TfrmDocumentHost::OnFound(quint64 generation, int page, int from, int length, bool wrapped, const TZMDocPageText &text)
{
    if (generation != FFindGeneration || !FLoaded)
        return;
    if (page < 0) {
        emit FindResult(false, wrapped);
        return;
    }
    // The text must be stored before the mark is set, because MarkedBoxes takes the boxes from it
    // and the page may not have been drawn yet.
    FTexts.insert(page, text);
    SetMark({page, from, length});
    QRectF shown;
    // A match can have several boxes, for example when it runs over two lines; the view scrolls to
    // the area around them all.
    for (const QRectF &box : MarkedBoxes())
        shown = shown.united(box);
    ShowPage(page, shown);
    emit FindResult(true, wrapped);
}

void TfrmDocumentHost::SetMark(const TMark &mark)
{
    FMark = mark;
    FPages->update();
}

QList<QRectF> TfrmDocumentHost::MarkedBoxes() const
{
    return FMark.Page < 0 ? QList<QRectF>() : FTexts.value(FMark.Page).Boxes(FMark.From, FMark.Length);
}

QString TfrmDocumentHost::SelectedText() const
{
    return FMark.Page < 0 ? QString() : FTexts.value(FMark.Page).Copy(FMark.From, FMark.Length);
}

void TfrmDocumentHost::CopySelection()
{
    // With nothing marked, the clipboard keeps what it has.
    if (const QString text = SelectedText(); !text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void TfrmDocumentHost::SelectAll()
{
    // Takes the current page only, and only once its words have arrived.
    if (FLoaded && FTexts.contains(FCurrentPage))
        SetMark({FCurrentPage, 0, int(FTexts.value(FCurrentPage).Text().size())});
}

const TZMDocLink *TfrmDocumentHost::LinkAt(int page, const QPointF &point) const
{
    const auto links = FLinks.constFind(page);
    if (links == FLinks.cend())
        return nullptr;
    // The first link that holds the point wins. The pointer returned leads into FLinks, so use it
    // before that page's entry is replaced or cleared.
    for (const TZMDocLink &link : *links)
        if (link.Box.contains(point))
            return &link;
    return nullptr;
}

bool TfrmDocumentHost::FollowLink(int page, const QPointF &point)
{
    const TZMDocLink *link = LinkAt(page, point);
    // A link without a target page in this document is not followed, and the caller learns so from
    // the false.
    if (!link || link->Page < 0 || link->Page >= PageCount())
        return false;
    ShowPage(link->Page);
    return true;
}

// Past either end nothing happens, as ShowPage ignores a page out of range.
void TfrmDocumentHost::NextPage() { ShowPage(FCurrentPage + 1); }
void TfrmDocumentHost::PrevPage() { ShowPage(FCurrentPage - 1); }

// Like the page commands, the view modes wait for a document: a toggle
// before it arrives would change how the next one opens.
void TfrmDocumentHost::AdjustWindow()
{
    if (!FLoaded)
        return;
    FFitPage = !FFitPage;
    // Lays the pages out anew and brings the current page back into view, since its position
    // changes with the mode.
    ShowPage(FCurrentPage);
}

void TfrmDocumentHost::Continuous()
{
    if (!FLoaded)
        return;
    FContinuous = !FContinuous;
    ShowPage(FCurrentPage);
}

void TfrmDocumentHost::Print()
{
    if (!FLoaded)
        return;
    // The dialog is shown, not run: printing starts once it is gone.
    TZMPrintSetup setup;
    setup.FirstPage = 1;
    setup.LastPage = PageCount();
    setup.HighResolution = true;
    QPointer<TfrmDocumentHost> self(this);
    QString error;
    const bool opened = ZMOpenPrintDialog(
        this, setup,
        [self](std::shared_ptr<QPagedPaintDevice> printer, const TZMPrintChoice &choice) {
            // The answer comes after this method has returned, when the frame may already be gone.
            if (self)
                self->PrintTo(std::move(printer), choice.FromPage, choice.ToPage);
        },
        &error);
    if (!opened)
        AskUser(error, QString(), MB_OK | MB_ICONERROR, IDOK);
}

void TfrmDocumentHost::PrintTo(std::shared_ptr<QPagedPaintDevice> printer, int fromPage, int toPage)
{
    // The document may have been closed while the dialog was open.
    if (!FLoaded) {
        emit Printed(false, FError);
        return;
    }
    FWorker->CancelPrint = false;
    QPointer<TfrmDocumentHost> self(this);
    // The request keeps a share in the printer until the worker is done with it. Printing uses the
    // same queue as drawing, so pages asked for meanwhile appear once it has finished.
    QMetaObject::invokeMethod(FWorker, [worker = FWorker, self, printer, fromPage, toPage] {
        worker->Print(self, printer, fromPage, toPage);
    });
}
