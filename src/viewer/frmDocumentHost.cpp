#include "viewer/frmDocumentHost.h"

#include "lang/uLang.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "viewer/uZMDocument.h"

#include <QAction>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QVBoxLayout>

#include <atomic>

namespace {

constexpr int PageGap = 8;       // pixels between pages and around them
constexpr int KeptPages = 24;    // pictures kept beyond the ones in view
constexpr double MinScale = 0.05, MaxScale = 8.0;

} // namespace

// --- the page worker ----------------------------------------------------------
// Lives on the frame's thread of its own; every member is touched there only,
// but for the two atomics the frame sets.
class TZMDocumentWorker : public QObject
{
public:
    std::unique_ptr<TZMDocument> Document;
    std::atomic<quint64> Wanted{0}; // requests of an older generation are skipped
    std::atomic<bool> CancelPrint{false};

    void Open(QPointer<TfrmDocumentHost> host, quint64 generation, const QByteArray &path)
    {
        Document.reset();
        QString error;
        QList<QSizeF> sizes;
        if (generation == Wanted) {
            Document = ZMOpenDocument(path, &error);
            for (int i = 0; Document && i < Document->PageCount(); ++i)
                sizes << Document->PageSize(i);
            if (Document && sizes.isEmpty())
                error = QStringLiteral("The document has no pages.");
        }
        Answer(host, [=](TfrmDocumentHost *h) { h->OnOpened(generation, sizes, error); });
    }

    void Render(QPointer<TfrmDocumentHost> host, quint64 generation, int page, double scale)
    {
        if (generation != Wanted || !Document)
            return;
        const QImage image = Document->RenderPage(page, scale);
        const QString error = image.isNull() ? Document->Error() : QString();
        Answer(host, [=](TfrmDocumentHost *h) { h->OnRendered(generation, page, image, error); });
    }

    void Print(QPointer<TfrmDocumentHost> host, std::shared_ptr<QPrinter> printer)
    {
        QString error;
        bool ok = Document != nullptr;
        if (ok) {
            const int count = Document->PageCount();
            int from = printer->fromPage() > 0 ? printer->fromPage() - 1 : 0;
            int to = printer->toPage() > 0 ? qMin(printer->toPage(), count) - 1 : count - 1;
            QPainter painter;
            ok = painter.begin(printer.get());
            // Drawn to fill the printable area, at no more than 300 dots an inch.
            const double dotsCap = qMin(1.0, 300.0 / qMax(1, printer->resolution()));
            for (int page = from; ok && page <= to && !CancelPrint; ++page) {
                if (page > from && !printer->newPage()) {
                    ok = false;
                    break;
                }
                const QRect area = painter.viewport();
                const QSizeF points = Document->PageSize(page);
                const QSize fitted = points.toSize().scaled(area.size(), Qt::KeepAspectRatio);
                const QImage image = Document->RenderPage(page, fitted.width() / qMax(1.0, points.width()) * dotsCap);
                if (image.isNull()) {
                    error = Document->Error();
                    ok = false;
                    break;
                }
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
    template <typename F> static void Answer(QPointer<TfrmDocumentHost> host, F &&call)
    {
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
        const int last = FHost->FContinuous ? FHost->PageCount() - 1 : qMin(FHost->FCurrentPage, FHost->PageCount() - 1);
        int y = PageGap;
        for (int page = first; page <= last; ++page) {
            const QSize size = (FHost->FPageSizes[page] * FHost->FScale).toSize().expandedTo(QSize(1, 1));
            rects.append({page, QRect(QPoint(qMax(PageGap, (width() - size.width()) / 2), y), size)});
            y += size.height() + PageGap;
        }
        return rects;
    }

    QSize ContentSize() const
    {
        int w = 0, h = PageGap;
        for (const auto &[page, rect] : PageRects()) {
            w = qMax(w, rect.width() + 2 * PageGap);
            h = rect.bottom() + 1 + PageGap;
        }
        return {w, h};
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), palette().color(QPalette::Dark));
        for (const auto &[page, rect] : PageRects()) {
            if (!rect.intersects(event->rect()))
                continue;
            const QImage image = FHost->FImages.value(page);
            if (image.isNull()) {
                painter.fillRect(rect, Qt::white);
                FHost->RequestPage(page);
            } else {
                painter.drawImage(rect, image);
            }
        }
    }

private:
    TfrmDocumentHost *FHost;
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
    FScroll->setWidget(FPages);
    FScroll->setWidgetResizable(false);
    layout->addWidget(FScroll);
    FMessage = new QLabel(this);
    FMessage->setAlignment(Qt::AlignCenter);
    FMessage->setWordWrap(true);
    FMessage->hide();
    layout->addWidget(FMessage);

    FThread = new QThread(this);
    FWorker = new TZMDocumentWorker;
    FWorker->moveToThread(FThread);
    connect(FThread, &QThread::finished, FWorker, &QObject::deleteLater);
    FThread->start();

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
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, command.Run);
        addAction(action);
    }
    setContextMenuPolicy(Qt::ActionsContextMenu);

    connect(FScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int top) {
        if (!FContinuous)
            return;
        for (const auto &[page, rect] : FPages->PageRects())
            if (rect.bottom() >= top + FScroll->viewport()->height() / 3) {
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
    FThread->quit();
    FThread->wait();
}

bool TfrmDocumentHost::open(const QString &path)
{
    Close();
    FFilePath = path;
    if (!ZMPosix::IsRegularFile(path) || !ZMDocumentOpenerFor(ZMPathToBytes(path))) {
        FError = ZMText("ZMErrItemNotFound") + QLatin1Char('\n') + ZMPathForDisplay(path);
        ShowMessage(FError);
        return false;
    }
    const quint64 generation = ++FGeneration;
    FWorker->Wanted = generation;
    QPointer<TfrmDocumentHost> self(this);
    const QByteArray bytes = ZMPathToBytes(path);
    QMetaObject::invokeMethod(FWorker, [worker = FWorker, self, generation, bytes] { worker->Open(self, generation, bytes); });
    return true;
}

void TfrmDocumentHost::Close()
{
    FWorker->Wanted = ++FGeneration;
    FLoaded = false;
    FFilePath.clear();
    FError.clear();
    FPageSizes.clear();
    FImages.clear();
    FRequested.clear();
    FCurrentPage = 0;
    FMessage->hide();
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
    FLoaded = true;
    FCurrentPage = 0;
    FMessage->hide();
    FScroll->show();
    UpdateLayout();
    emit Opened();
    emit PageChanged(0);
}

void TfrmDocumentHost::OnRendered(quint64 generation, int page, const QImage &image, const QString &error)
{
    if (generation != FGeneration)
        return;
    FRequested.remove(page);
    if (image.isNull()) {
        FError = error;
        return;
    }
    // Pictures far from the current page go first when too many are kept.
    if (FImages.size() > KeptPages) {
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
    QMetaObject::invokeMethod(FWorker, [worker = FWorker, self, generation = FGeneration, page, scale = FScale] {
        worker->Render(self, generation, page, scale);
    });
}

QImage TfrmDocumentHost::PageImage(int page) const { return FImages.value(page); }

double TfrmDocumentHost::FitScale(bool wholePage) const
{
    if (FPageSizes.isEmpty())
        return 1.0;
    const QSizeF page = FPageSizes.value(FCurrentPage);
    const QSize room = FScroll->viewport()->size() - QSize(2 * PageGap + FScroll->verticalScrollBar()->sizeHint().width(), 2 * PageGap);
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
        FWorker->Wanted = ++FGeneration;
        FImages.clear();
        FRequested.clear();
    }
    FPages->resize(FPages->ContentSize().expandedTo(QSize(FScroll->viewport()->width(), 1)));
    FPages->update();
}

void TfrmDocumentHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (FLoaded)
        UpdateLayout();
}

void TfrmDocumentHost::ShowPage(int page)
{
    if (!FLoaded || page < 0 || page >= PageCount())
        return;
    FCurrentPage = page;
    UpdateLayout();
    for (const auto &[shown, rect] : FPages->PageRects())
        if (shown == page)
            FScroll->verticalScrollBar()->setValue(FContinuous ? rect.top() - PageGap : 0);
    FCurrentPage = page; // the scroll may have moved it
    emit PageChanged(page);
}

void TfrmDocumentHost::NextPage() { ShowPage(FCurrentPage + 1); }
void TfrmDocumentHost::PrevPage() { ShowPage(FCurrentPage - 1); }

void TfrmDocumentHost::AdjustWindow()
{
    FFitPage = !FFitPage;
    ShowPage(FCurrentPage);
}

void TfrmDocumentHost::Continuous()
{
    FContinuous = !FContinuous;
    ShowPage(FCurrentPage);
}

void TfrmDocumentHost::Print()
{
    if (!FLoaded)
        return;
    // The dialog is shown, not run: printing starts once it is gone.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setFromTo(1, PageCount());
    auto *dialog = new QPrintDialog(printer.get(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinMax(1, PageCount());
    dialog->setOption(QAbstractPrintDialog::PrintPageRange, true);
    auto accepted = std::make_shared<bool>(false);
    connect(dialog, &QDialog::accepted, this, [accepted] { *accepted = true; });
    connect(dialog, &QObject::destroyed, this, [this, printer, accepted] {
        if (*accepted)
            StartPrint(printer);
    });
    dialog->open();
}

void TfrmDocumentHost::PrintTo(std::unique_ptr<QPrinter> printer) { StartPrint(std::shared_ptr<QPrinter>(std::move(printer))); }

void TfrmDocumentHost::StartPrint(std::shared_ptr<QPrinter> printer)
{
    if (!FLoaded) {
        emit Printed(false, FError);
        return;
    }
    FWorker->CancelPrint = false;
    QPointer<TfrmDocumentHost> self(this);
    QMetaObject::invokeMethod(FWorker, [worker = FWorker, self, printer] { worker->Print(self, printer); });
}
