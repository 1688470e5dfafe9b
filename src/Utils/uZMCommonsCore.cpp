/*
 * Tells the encoding of a text from its first bytes or its content, and deletes old files from a
 * background thread. DetectFileEncoding opens the file and leaves the decision to
 * DetectStreamEncoding, which scans the content only when no byte-order mark is found. The thread
 * object starts itself unless told otherwise, does its work in PruneFolder and is freed after it
 * finishes.
 */
#include "Utils/uZMCommonsCore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

bool IsValidUtf8Stream(QIODevice &stream)
{
    constexpr qint64 BlockSize = 32768;
    constexpr qint64 ScanLimit = 1024 * 1024;
    stream.seek(0);
    int pending = 0; // continuation bytes still expected, carried across blocks
    bool sawMultiByte = false, valid = true;
    while (valid) {
        const QByteArray block = stream.read(BlockSize);
        if (block.isEmpty())
            break;
        for (const char ch : block) {
            const auto c = static_cast<unsigned char>(ch);
            // For "é" as C3 A9, the lead C3 sets pending to 1 and A9 & 0xC0 = 0x80 brings it back
            // to 0. A continuation byte with no lead before it matches none of the lead patterns
            // below and is invalid.
            if (pending > 0) {
                if ((c & 0xC0) != 0x80) {
                    valid = false;
                    break;
                }
                --pending;
                continue;
            }
            if (c < 0x80)
                continue;
            if ((c & 0xE0) == 0xC0)
                pending = 1;
            else if ((c & 0xF0) == 0xE0)
                pending = 2;
            else if ((c & 0xF8) == 0xF0)
                pending = 3;
            else {
                valid = false;
                break;
            }
            sawMultiByte = true;
        }
        // While a sequence is open at the 1 MiB mark, another block is read, so the limit does not
        // cut a character.
        if (block.size() < BlockSize || (stream.pos() >= ScanLimit && pending == 0))
            break;
    }
    // A sequence cut by the end of the data is invalid.
    if (pending > 0 && stream.atEnd())
        valid = false;
    stream.seek(0);
    return valid && sawMultiByte;
}

TZMTextEncoding DetectStreamEncoding(QIODevice &stream)
{
    const qint64 start = stream.pos();
    const QByteArray two = stream.read(2);
    if (two == QByteArray("\xFF\xFE", 2))
        return teUtf16LE;
    if (two == QByteArray("\xFE\xFF", 2))
        return teUtf16BE;
    // Fewer than two bytes, or two that are no mark, are part of the text and must be read again.
    stream.seek(start);
    if (stream.size() - start >= 3) {
        if (stream.read(3) == QByteArray("\xEF\xBB\xBF", 3))
            return teUtf8;
        stream.seek(start);
    }
    const bool utf8 = IsValidUtf8Stream(stream);
    // IsValidUtf8Stream leaves the device at 0; the caller gets its own position back.
    stream.seek(start);
    return utf8 ? teUtf8 : teAnsi;
}

TZMTextEncoding DetectFileEncoding(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return teAnsi;
    return DetectStreamEncoding(file);
}

TDeleteOldFilesThread::TDeleteOldFilesThread(const QString &rootFolder, const QString &extension, int ageInDays,
                                             bool recursive, bool createSuspended)
    : FRootFolder(rootFolder.endsWith(u'/') ? rootFolder : rootFolder + u'/')
    , FExtension(extension.toLower())
    , FAgeInDays(ageInDays)
    , FRecursive(recursive)
{
    if (!FExtension.startsWith(u'.'))
        FExtension.prepend(u'.');
    // Deletion follows the end of the thread, so the object must come from new and may not be
    // touched afterwards.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    if (!createSuspended)
        start(QThread::LowestPriority);
}

void TDeleteOldFilesThread::run()
{
    if (QFileInfo(FRootFolder).isDir())
        PruneFolder(FRootFolder);
}

void TDeleteOldFilesThread::PruneFolder(const QString &folder)
{
    if (isInterruptionRequested())
        return;
    // Taken anew for each folder, so a long walk measures age from the time it reaches the folder.
    const QDateTime limit = QDateTime::currentDateTimeUtc().addDays(-FAgeInDays);
    const QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo &file : files) {
        // The listing was made beforehand; a request to stop takes effect between two files, and
        // what was deleted stays deleted.
        if (isInterruptionRequested())
            return;
        // A plain suffix test in lower case: ".log" matches "A.LOG" and "a.old.log", but not
        // "a.log.1".
        if (!file.fileName().toLower().endsWith(FExtension))
            continue;
        // A link ages with the file it names; removing it leaves that file
        // alone. A link whose file is gone has no age and stays.
        const QDateTime written = file.lastModified();
        if (written.isValid() && written.toUTC() < limit)
            QFile::remove(file.filePath()); // a file that cannot go stays
    }
    if (!FRecursive)
        return;
    const QFileInfoList folders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo &sub : folders) {
        if (!sub.isSymLink()) // a linked folder may lead anywhere, or back up
            PruneFolder(sub.filePath() + u'/');
    }
}
