// Detection over a file of the disk; kept apart from the tests themselves so
// the fuzz target builds them without the platform layer.
#include "nonwinfs/uArchiveTypes.h"

#include "platform/uPosixFiles.h"

#include <QFile>

namespace {

class TFileSource : public TDetectSource
{
public:
    explicit TFileSource(QFile &file) : FFile(file) {}
    qint64 Size() const override { return FFile.size(); }
    qint64 ReadAt(qint64 offset, char *data, qint64 size) override
    {
        if (size <= 0)
            return 0;
        if (offset < 0 || !FFile.seek(offset))
            return -1;
        return FFile.read(data, size);
    }

private:
    QFile &FFile;
};

} // namespace

TArchiveType DetectArchiveTypeOfFile(const QString &path)
{
    QFile file;
    int error = 0;
    if (!ZMPosix::OpenFile(file, path, QIODevice::ReadOnly | QIODevice::Unbuffered, &error))
        throw EArchiveDetectError(ZMPosix::ErrorText(error).toStdString());
    TFileSource source(file);
    return DetectArchiveType(source);
}
