#include "viewer/uHostPreview.h"

#include "Utils/uThumbnails.h"
#include "lang/uLang.h"
#include "platform/uDesktopThumbnailers.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"

#include <QFile>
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

TProviderTable &Providers()
{
    static TProviderTable table;
    return table;
}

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
    if (ZMPosix::OpenFile(file, path, QIODevice::ReadOnly))
        head = file.read(4096);
    const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(ZMPathForDisplay(path), head);
    return QStringList{type.name()} + type.allAncestors();
}

TZMPreviewProvider ZMPreviewProviderFor(const QString &path)
{
    const QStringList types = ZMMimeTypesOf(path) << QStringLiteral("*");
    TProviderTable &table = Providers();
    QMutexLocker locker(&table.Lock);
    for (const QString &type : types)
        if (const auto found = table.ByType.constFind(type); found != table.ByType.constEnd())
            return *found;
    return {};
}

TPreviewType ZMPreviewTypeOf(const QString &path)
{
    if (ZMPreviewProviderFor(path))
        return ptPreviewHandler;
    if (PictureExtensionList().contains(ExtensionOfName(path)))
        return ptThumbnail;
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
    FPreview = nullptr;
    FThumbnail = nullptr;
}
