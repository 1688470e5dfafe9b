#pragma once
// The viewer's preview mode: a file shown by a preview provider registered
// for its MIME type, or else by its thumbnail. Providers register by type; a
// file finds the provider of its type, then of the types it derives from,
// then of "*". The desktop has no per-type preview components; where none is
// registered, the desktop's thumbnailer of a type that is neither a picture
// nor media stands in as its provider (its picture, large).
//
// Threads: registration and lookup on any thread; the widgets on the UI thread.
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

enum TPreviewType { ptNone = 0, ptPreviewHandler = 1, ptThumbnail = 2 };

// What a provider makes: a widget that loads one file.
class TZMPreviewWidget : public QWidget
{
public:
    using QWidget::QWidget;
    virtual bool LoadFile(const QString &path) = 0;
};
using TZMPreviewProvider = std::function<TZMPreviewWidget *(QWidget *parent)>;

// Registering a type again replaces its provider; a null provider removes it.
void ZMRegisterPreviewProvider(const QString &mimeType, TZMPreviewProvider provider);
// The MIME type of a file (by its name and first bytes) and the types it derives from, nearest first.
QStringList ZMMimeTypesOf(const QString &path);
TZMPreviewProvider ZMPreviewProviderFor(const QString &path);
// A provider's preview, else a thumbnail (a desktop thumbnailer or one of
// our picture decoders reads the type), else none.
TPreviewType ZMPreviewTypeOf(const QString &path);

// Hosts the provider's widget for one file.
class THostPreviewHandler : public QWidget
{
public:
    explicit THostPreviewHandler(QWidget *parent = nullptr);
    void SetFilePath(const QString &path);
    QString FilePath() const { return FFilePath; }
    bool IsLoaded() const { return FLoaded; }
    QWidget *Preview() const { return FPreview; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString FFilePath;
    bool FLoaded = false;
    QPointer<TZMPreviewWidget> FPreview;
};

// The file's thumbnail, centred and scaled to the control keeping its proportions.
class THostThumbnail : public QLabel
{
public:
    explicit THostThumbnail(QWidget *parent = nullptr);
    void SetFilePath(const QString &path);
    QString FilePath() const { return FFilePath; }
    bool IsLoaded() const { return !FThumbnail.isNull(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void ShowScaled();
    QString FFilePath;
    QImage FThumbnail;
};

// The frame the viewer shows in its preview mode.
class TFrmPrevHdlr : public QWidget
{
public:
    explicit TFrmPrevHdlr(QWidget *parent = nullptr);
    bool FileSupported(const QString &path);
    bool Open(const QString &path);
    void Close();
    QString LastCheckedFilePath() const { return FLastCheckedFilePath; }
    TPreviewType LastCheckedPreviewType() const { return FLastCheckedPreviewType; }
    THostPreviewHandler *PreviewHost() const { return FPreview; }
    THostThumbnail *ThumbnailHost() const { return FThumbnail; }

private:
    THostPreviewHandler *FPreview = nullptr;
    THostThumbnail *FThumbnail = nullptr;
    QString FLastCheckedFilePath;
    TPreviewType FLastCheckedPreviewType = ptNone;
};
