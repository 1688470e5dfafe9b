/*
 * Ties file name extensions to the functions that open each kind of book. Registered openers take
 * a path, so a reader that wants bytes is wrapped by FromBytes, which loads the file through
 * ZMReadDocumentFile first. The extensions pdb and prc do not settle the format, so
 * OpenPalmDatabase looks at the content before it picks a reader.
 */
#include "viewer/uDocBookFormats.h"

#include "platform/uFileContent.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "viewer/uDocChm.h"
#include "viewer/uDocDjvu.h"
#include "viewer/uDocEpub.h"
#include "viewer/uDocFb2.h"
#include "viewer/uDocMobi.h"
#include "viewer/uDocPalm.h"
#include "viewer/uDocXps.h"
#include "viewer/uZMDocument.h"

#include <vector>

bool ZMReadDocumentFile(const QByteArray &path, QByteArray &content, QString *error)
{
    std::vector<char> buffer(1 << 20);
    qint64 size = 0;
    int code = 0;
    content.clear();
    // One byte more than the limit is asked for: a file of exactly MaxPartBytes is accepted, while
    // a longer one gives itself away by the extra byte. After a false return, content may still
    // hold what was read.
    const bool read = ZMPosix::ReadFileBlocks(
        ZMPathFromBytes(path), buffer.data(), qint64(buffer.size()), ZMDocLimits::MaxPartBytes + 1,
        [&content](const char *data, qint64 length) {
            content.append(data, qsizetype(length));
            return true;
        },
        &size, &code);
    if (!read) {
        if (error)
            *error = ZMPosix::ErrorText(code);
        return false;
    }
    if (content.size() > ZMDocLimits::MaxPartBytes) {
        if (error)
            *error = QStringLiteral("The file is larger than a document may be.");
        return false;
    }
    return true;
}

namespace {

// An opener for a reader that takes the file's bytes.
TZMDocumentOpener FromBytes(std::unique_ptr<TZMDocument> (*open)(const QByteArray &, QString *))
{
    // The lambda holds its own copy of the function pointer, so it stays usable after FromBytes
    // has returned.
    return [open](const QByteArray &path, QString *error) -> std::unique_ptr<TZMDocument> {
        QByteArray content;
        if (!ZMReadDocumentFile(path, content, error))
            return nullptr;
        return open(content, error);
    };
}

// Palm databases hold PalmDOC text or, under the same names, Mobipocket books.
std::unique_ptr<TZMDocument> OpenPalmDatabase(const QByteArray &path, QString *error)
{
    QByteArray content;
    if (!ZMReadDocumentFile(path, content, error))
        return nullptr;
    // Mobipocket has to be ruled out before the PalmDOC reader gets the bytes. ZMMobi::Open takes
    // the path, not the content read here.
    if (ZMPalm::IsMobipocket(content))
        return ZMMobi::Open(path, error);
    return ZMPalm::Open(content, error);
}

} // namespace

void ZMRegisterBookDocumentFormats()
{
    ZMRegisterDocumentFormat({QStringLiteral("xps"), QStringLiteral("oxps")}, ZMXps::Open);
    ZMRegisterDocumentFormat({QStringLiteral("djvu"), QStringLiteral("djv")}, ZMDjvu::Open);
    ZMRegisterDocumentFormat({QStringLiteral("chm")}, ZMChm::Open);
    ZMRegisterDocumentFormat({QStringLiteral("mobi"), QStringLiteral("azw"), QStringLiteral("azw3")}, ZMMobi::Open);
    ZMRegisterDocumentFormat({QStringLiteral("pdb"), QStringLiteral("prc")}, OpenPalmDatabase);
    ZMRegisterDocumentFormat({QStringLiteral("epub")}, FromBytes(ZMEpub::Open));
    ZMRegisterDocumentFormat({QStringLiteral("fb2"), QStringLiteral("fb2z"), QStringLiteral("zfb2"),
                              QStringLiteral("fb2.zip")},
                             FromBytes(ZMFb2::Open));
}
