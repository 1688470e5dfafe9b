#pragma once
// Compiled HTML help (.chm) through chmlib: the topics in the order of the
// table of contents, flowed as pages, with the contents as the outline and
// pictures from the file itself.
#include "viewer/uZMDocument.h"

namespace ZMChm {
// Null with *Error saying why chmlib refused the file.
std::unique_ptr<TZMDocument> Open(const QByteArray &path, QString *error);
} // namespace ZMChm
