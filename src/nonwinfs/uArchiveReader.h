#pragma once
// What the archive handler needs of a back-end that reads an archive: its
// entries, and the bytes of chosen entries pushed into a sink. The archive
// library (uSevenZip.h) and libarchive (uLibArchiveReader.h) both serve it,
// so the safety and collision rules of an extraction live once, in the
// handler.
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// The fields a listing reads come first and the flags share one word: a
// listing walks thousands of these in a row.
struct TArcEntry
{
    QString Path; // as stored, delimiter "/"
    QString Method;
    QString HostOS;
    quint64 Size = 0;
    quint64 PackSize = 0;
    quint64 FileTime = 0; // UTC FILETIME; 0 when the archive has none
    qint64 UnpVer = 0;
    quint32 Attributes = 0; // the archive's attribute word (0x8000: POSIX mode in the high 16 bits)
    quint32 PosixMode = 0;
    quint32 Crc = 0;
    bool IsFolder = false;
    bool HasAttributes = false;
    bool HasPosixMode = false;
    bool HasCrc = false;
    bool IsLink = false;
    bool IsFifo = false;
    bool IsDevice = false; // a character or block device node
    // Set by the libarchive reader, which refuses what it cannot decrypt; the
    // archive library asks for a password itself as it meets encrypted data.
    bool Encrypted = false;
    QByteArray LinkTarget; // when the archive keeps it apart from the data
    QString HardLinkTarget; // a second name of an entry stored before it: that entry's path
};

// Result of one entry, in the archive library's numbering.
enum TArcOpResult : int {
    arOK = 0, arUnsupportedMethod = 1, arDataError = 2, arCRCError = 3, arUnavailable = 4,
    arUnexpectedEnd = 5, arDataAfterEnd = 6, arIsNotArc = 7, arHeadersError = 8, arWrongPassword = 9,
    // Ours: encrypted data the back-end cannot decrypt (RAR through libarchive).
    arEncryptionUnsupported = 100,
};

enum class TSinkAnswer { Write, Skip, Abort };

// Receives an extraction; called on the extracting thread.
class TArcExtractSink
{
public:
    virtual ~TArcExtractSink() = default;
    virtual TSinkAnswer BeginEntry(int index) = 0;
    // False stops the extraction (write failure or cancel).
    virtual bool Write(const char *data, qint64 size) = 0;
    // Every begun entry ends here once, written or not.
    virtual void EndEntry(int result) = 0;
    // False stops (cancelled).
    virtual bool Progress(quint64 done, quint64 total) = 0;
    // The password of an encrypted entry; false when none is given.
    virtual bool Password(QString &password) = 0;
};

// Asked for a password while an archive opens; false when cancelled.
using TArcPasswordAsk = std::function<bool(QString &password)>;

class TArcReader
{
public:
    virtual ~TArcReader() = default;
    // Reads the listing; false with error set when the archive cannot be read.
    virtual bool Open(const QString &path, const TArcPasswordAsk &askPassword, QString &error) = 0;
    virtual const QList<TArcEntry> &Entries() const = 0;
    // Extracts the entries of the given indexes (all when empty) in archive
    // order; false with error set when the extraction as a whole failed.
    virtual bool Extract(const QList<int> &indexes, TArcExtractSink &sink, QString &error) = 0;
    // What opening and the last extraction found wrong with the archive as
    // a whole rather than with one entry (it ends before its proper end, its
    // headers are damaged): entries may be missing. Empty when nothing was.
    virtual QString ArchiveDamage() const { return {}; }
};
