#pragma once
// What the page readers share: the pixel size of a page drawn at a scale,
// checked against the limits before anything is allocated, and opening a
// reader object that reports its refusal through *Error.
#include "viewer/uZMDocument.h"

#include <QSize>

namespace ZMDocPages {
// The page's pixels at Scale pixels per point; an empty size when the page
// is empty, the scale not positive or the picture over the pixel limit.
QSize PixelsAt(const QSizeF &points, double scale);

// A TReader whose Open(path, error) says whether it could read the file.
template <typename TReader>
std::unique_ptr<TZMDocument> OpenWith(const QByteArray &path, QString *error)
{
    QString localError;
    auto document = std::make_unique<TReader>();
    if (!document->Open(path, error ? error : &localError))
        return nullptr;
    return document;
}
} // namespace ZMDocPages
