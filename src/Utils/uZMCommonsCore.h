#pragma once
// The widget-free helpers shared across the program: text-encoding detection
// and pruning of old files.
#include <QString>
#include <QThread>

class QIODevice;

enum TZMTextEncoding { teAnsi, teUtf8, teUtf16LE, teUtf16BE };
// From the byte-order mark (the device stays after it), else UTF-8 when the
// content is valid UTF-8 with at least one multi-byte sequence, else the
// locale's 8-bit encoding.
TZMTextEncoding DetectStreamEncoding(QIODevice &stream);
TZMTextEncoding DetectFileEncoding(const QString &fileName);
// Checks up to about 1 MiB from the start, in blocks; a sequence cut by a block
// end is carried into the next block. True only when no invalid sequence was
// met and at least one multi-byte sequence was seen. Rewinds the device.
bool IsValidUtf8Stream(QIODevice &stream);

// Deletes, at the lowest priority, the files of a folder (and its sub-folders
// when recursive) whose names end with the extension and whose last write is
// more than AgeInDays days old. A link to a file goes by its file's last write
// (only the link is deleted); linked folders are not entered.
// Deletes itself when done.
class TDeleteOldFilesThread : public QThread
{
    Q_OBJECT
public:
    TDeleteOldFilesThread(const QString &rootFolder, const QString &extension, int ageInDays, bool recursive,
                          bool createSuspended = false);
    QString FRootFolder; // with a trailing "/"
    QString FExtension;  // lower-case, with its leading "."
    int FAgeInDays;
    bool FRecursive;

    // The work itself, on the calling thread (run() calls it).
    void PruneFolder(const QString &folder);

protected:
    void run() override;
};
