#pragma once
// Drawing files (.dwg, and .dwf/.dxf handed to the same reader) carry a small
// preview bitmap in their header area: a directory of entries at the offset
// stored at byte 13, of which code 2 is a device-independent bitmap (40-byte
// header, colour table, pixels). TDWGView names the drawing's format version
// and extracts that preview without a CAD library.
// Every offset, size and count comes from an untrusted file: each is checked
// against the file's size and the bitmap rules before anything is read or
// allocated; a bad file gives no preview. Safe on any thread.
#include <QImage>
#include <QString>

#include <functional>

class QIODevice;

struct TDWGPreview
{
    QString Version; // the 6-character signature, empty when unreadable
    QImage Preview;  // null when the drawing has no (sound) preview bitmap
};

namespace DWG {
// The preview of a drawing read from a device positioned anywhere.
TDWGPreview Read(QIODevice &Device);
// The label of a version signature: "AutoCAD R2000" and the like.
QString VersionLabel(const QString &Signature);
// The bitmap file made from a preview entry (exposed for tests): empty when
// the entry breaks the rules.
QByteArray PreviewBitmapFile(QIODevice &Device, qint64 Start, qint64 Size);
} // namespace DWG

class TDWGView
{
public:
    // The version signature of the loaded drawing.
    QString DWGVersion() const { return FDWGVersion; }
    QString DWGFile() const { return FDWGFile; }
    // Loads the drawing at once: the preview goes to the image receiver and
    // the version's label to the label receiver, when they are set.
    void SetDWGFile(const QString &Path);

    // Receivers standing in for the label and image controls; the label one
    // may stay unset.
    std::function<void(const QString &)> VersionLable;
    std::function<void(const QImage &)> ImageCtrl;

    // The preview of the loaded drawing (null when it has none).
    QImage Preview() const { return FPreview; }

private:
    QString FDWGVersion;
    QString FDWGFile;
    QImage FPreview;
};
