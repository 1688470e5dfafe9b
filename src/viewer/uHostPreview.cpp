/*
 * Chooses how a file is previewed and shows it in a child widget. ZMPreviewTypeOf looks for a
 * provider of the file's MIME types and then for a source of thumbnails; TFrmPrevHdlr remembers
 * that answer and builds either a provider host or a thumbnail label from it. Opening replaces the
 * earlier child, so the frame holds at most one. The provider table may be used from several
 * threads and is read and changed under its lock.
 */
#include "viewer/uHostPreview.h"

#include "Utils/uThumbnails.h"
#include "Utils/uZMJob.h"
#include "lang/uLang.h"
#include "platform/uDesktopThumbnailers.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"

#include <QFile>
#include <QImage>
#include <QHash>
#include <QMimeDatabase>
#include <QMutex>
#include <QPainter>
#include <QVBoxLayout>

namespace {

struct TProviderTable
{
    QMutex Lock;
    QHash<QString, TZMPreviewProvider> ByType;
};

// Built at the first call, so a provider registered during static initialisation already finds the
// table.
TProviderTable &Providers()
{
    static TProviderTable table;
    return table;
}

// The desktop's own previews: the picture its thumbnailer makes of a file,
// made off the UI thread (a thumbnailer may take seconds) and scaled to the
// view keeping its proportions.
class TZMDesktopThumbnailPreview : public TZMPreviewWidget
{
public:
    explicit TZMDesktopThumbnailPreview(QWidget *parent) : TZMPreviewWidget(parent)
    {
        FLabel = new QLabel(this);
        FLabel->setAlignment(Qt::AlignCenter);
        // A label showing a pixmap asks for at least the pixmap's size; the explicit minimum lets
        // the view shrink again.
        FLabel->setMinimumSize(1, 1);
        (new QVBoxLayout(this))->addWidget(FLabel);
    }

    // True means only that the work was started: the picture arrives later, and a failure shows as
    // text in the label, which ShowScaled leaves alone while the picture is null.
    bool LoadFile(const QString &path) override
    {
        RunInBackground(
            this, [path] { return QVariant::fromValue(DesktopThumbnailers::Generate(path, 1024)); },
            [this](const QVariant &image) {
                FPicture = image.value<QImage>();
                if (FPicture.isNull())
                    FLabel->setText(ZMText("ZMViewNoPreview"));
                ShowScaled();
            });
        return true;
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        TZMPreviewWidget::resizeEvent(event);
        ShowScaled();
    }

private:
    void ShowScaled()
    {
        if (!FPicture.isNull())
            FLabel->setPixmap(QPixmap::fromImage(
                FPicture.scaled(FLabel->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }

    QLabel *FLabel;
    // Kept at its generated size, so each resize scales from the original and not from an already
    // shrunken copy.
    QImage FPicture;
};

// Pictures and media show in the viewer's own modes; other types the
// desktop has a thumbnailer for are previewed by it.
bool DesktopPreviewsType(const QString &mimeType)
{
    return !mimeType.startsWith(QLatin1String("image/")) && !mimeType.startsWith(QLatin1String("video/"))
           && !mimeType.startsWith(QLatin1String("audio/")) && DesktopThumbnailers::ForMimeType(mimeType);
}

// "/a.d/Photo.JPG" gives "jpg"; "/a.d/readme" and ".profile" give nothing, since dots in folders
// and a leading dot do not count.
QString ExtensionOfName(const QString &path)
{
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.mid(dot + 1).toLower() : QString();
}

} // namespace

void ZMRegisterPreviewProvider(const QString &mimeType, TZMPreviewProvider provider)
{
    TProviderTable &table = Providers();
    QMutexLocker locker(&table.Lock);
    if (provider)
        table.ByType.insert(mimeType, std::move(provider));
    else
        table.ByType.remove(mimeType);
}

QStringList ZMMimeTypesOf(const QString &path)
{
    QFile file;
    QByteArray head;
    // A file that cannot be opened leaves head empty, and the type then rests on its name.
    if (ZMPosix::OpenFile(file, path, QIODevice::ReadOnly))
        head = file.read(4096);
    const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(ZMPathForDisplay(path), head);
    return QStringList{type.name()} + type.allAncestors();
}

// Types are tried nearest first and "*" last, so a "*" provider also keeps the desktop's
// thumbnailer from being reached.
TZMPreviewProvider ZMPreviewProviderFor(const QString &path)
{
    const QStringList types = ZMMimeTypesOf(path);
    {
        TProviderTable &table = Providers();
        QMutexLocker locker(&table.Lock);
        // The provider is copied while the lock is held, so the caller can run it even after
        // another thread has replaced or removed the entry.
        for (const QString &type : types + QStringList{QStringLiteral("*")})
            if (const auto found = table.ByType.constFind(type); found != table.ByType.constEnd())
                return *found;
    }
    // No provider of the program's: the desktop's thumbnailer of the type, if any.
    for (const QString &type : types)
        if (DesktopPreviewsType(type))
            return [](QWidget *parent) { return new TZMDesktopThumbnailPreview(parent); };
    return {};
}

TPreviewType ZMPreviewTypeOf(const QString &path)
{
    if (ZMPreviewProviderFor(path))
        return ptPreviewHandler;
    if (PictureExtensionList().contains(ExtensionOfName(path)))
        return ptThumbnail;
    // Unlike the provider lookup, this does not leave out pictures and media: a video whose type
    // has a thumbnailer gets a thumbnail here.
    for (const QString &type : ZMMimeTypesOf(path))
        if (DesktopThumbnailers::ForMimeType(type))
            return ptThumbnail;
    return ptNone;
}

// --- the provider's host -----------------------------------------------------

THostPreviewHandler::THostPreviewHandler(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void THostPreviewHandler::SetFilePath(const QString &path)
{
    FFilePath = path;
    FLoaded = false;
    // FPreview is a QPointer and turns null here, so with no provider, or one that returns null,
    // paintEvent finds nothing and draws its text.
    delete FPreview;
    const TZMPreviewProvider provider = ZMPreviewProviderFor(path);
    if (provider && (FPreview = provider(this))) {
        layout()->addWidget(FPreview);
        FLoaded = FPreview->LoadFile(path);
    }
    update();
}

void THostPreviewHandler::paintEvent(QPaintEvent *)
{
    if (FPreview)
        return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter, ZMText("ZMViewNoPreview"));
}

// --- the thumbnail -----------------------------------------------------------

THostThumbnail::THostThumbnail(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setMinimumSize(1, 1);
}

void THostThumbnail::SetFilePath(const QString &path)
{
    FFilePath = path;
    TThumbRequestFormats request;
    request.AllowIcon = false;
    // Asks for at least 256 a side, so a control that is still tiny gets a usable picture: 100 by
    // 300 asks for 256 by 300.
    const QSize size = this->size().expandedTo(QSize(256, 256));
    request.Width = size.width();
    request.Height = size.height();
    FThumbnail = GetItemThumbnail(path, request) ? request.Bitmap : QImage();
    ShowScaled();
}

void THostThumbnail::ShowScaled()
{
    if (FThumbnail.isNull()) {
        clear();
        return;
    }
    setPixmap(QPixmap::fromImage(FThumbnail.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void THostThumbnail::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    ShowScaled();
}

// --- the frame ---------------------------------------------------------------

TFrmPrevHdlr::TFrmPrevHdlr(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

bool TFrmPrevHdlr::FileSupported(const QString &path)
{
    FLastCheckedPreviewType = ZMPreviewTypeOf(path);
    FLastCheckedFilePath = path;
    return FLastCheckedPreviewType != ptNone;
}

bool TFrmPrevHdlr::Open(const QString &path)
{
    Close();
    // A path just tested by FileSupported is not examined again.
    if (path != FLastCheckedFilePath)
        FileSupported(path);
    switch (FLastCheckedPreviewType) {
    case ptPreviewHandler:
        FPreview = new THostPreviewHandler(this);
        layout()->addWidget(FPreview);
        FPreview->SetFilePath(path);
        return FPreview->IsLoaded();
    case ptThumbnail:
        FThumbnail = new THostThumbnail(this);
        layout()->addWidget(FThumbnail);
        // The layout has not placed the new label yet, and SetFilePath takes its request size from
        // the label.
        FThumbnail->resize(size());
        FThumbnail->SetFilePath(path);
        return FThumbnail->IsLoaded();
    default:
        return false;
    }
}

void TFrmPrevHdlr::Close()
{
    delete FPreview;
    delete FThumbnail;
    // These pointers are plain, so they are cleared to keep a second Close from deleting twice.
    FPreview = nullptr;
    FThumbnail = nullptr;
}
