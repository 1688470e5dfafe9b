/*
 * Lists and unpacks RAR4 and RAR5 archives by walking libarchive's headers in stored order. A read
 * handle only moves forward, so Open makes one pass to fill FEntries, and Extract opens the same
 * path again for a second pass. An entry's position in FEntries is all that ties it to its header,
 * so both passes must count headers alike, those read with a warning included.
 */
#include "nonwinfs/uLibArchiveReader.h"

#include "lang/uLang.h"
#include "platform/uPathBytes.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <vector>

namespace {

// Lets a TArchivePtr close the file and free the handle on every early return.
struct TArchiveFree
{
    void operator()(archive *a) const { archive_read_free(a); }
};
using TArchivePtr = std::unique_ptr<archive, TArchiveFree>;

// Seconds since 1601 in 100 ns steps.
quint64 FileTimeOf(qint64 unixSeconds, long nanoseconds)
{
    // 11644473600 is the number of seconds from 1601 to 1970: Unix time 0 gives
    // 116444736000000000, and 250 ns add 2 steps, the remainder being cut.
    return quint64((unixSeconds + 11644473600LL) * 10000000LL + nanoseconds / 100);
}

TArchivePtr OpenRar(const QString &path, QString &error)
{
    TArchivePtr a(archive_read_new());
    archive_read_support_format_rar(a.get());
    archive_read_support_format_rar5(a.get());
    if (archive_read_open_filename(a.get(), ZMPathToBytes(path).constData(), 1 << 16) != ARCHIVE_OK) {
        error = ZMText("ZMArcErrOpenArc") + QStringLiteral("\r\n") + path;
        return nullptr;
    }
    return a;
}

} // namespace

bool TLibArchiveReader::Open(const QString &path, const TArcPasswordAsk &, QString &error)
{
    FPath = path;
    FEntries.clear();
    TArchivePtr a = OpenRar(path, error);
    if (!a)
        return false;
    archive_entry *e = nullptr;
    int status;
    while ((status = archive_read_next_header(a.get(), &e)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
        TArcEntry entry;
        entry.Path = ZMPathFromBytes(QByteArray(archive_entry_pathname(e)));
        // A folder stored as "docs/" is listed as "docs"; IsFolder comes from the mode, not from
        // the slash.
        if (entry.Path.endsWith(QLatin1Char('/')))
            entry.Path.chop(1);
        const mode_t mode = archive_entry_mode(e);
        entry.IsFolder = S_ISDIR(mode);
        entry.HasPosixMode = true;
        entry.PosixMode = mode;
        entry.Size = quint64(archive_entry_size(e));
        if (archive_entry_mtime_is_set(e))
            entry.FileTime = FileTimeOf(archive_entry_mtime(e), archive_entry_mtime_nsec(e));
        if (const char *link = archive_entry_symlink(e)) {
            entry.IsLink = true;
            entry.LinkTarget = link;
        }
        entry.Encrypted = archive_entry_is_encrypted(e);
        FEntries.append(entry);
        archive_read_data_skip(a.get());
    }
    if (status != ARCHIVE_EOF) {
        // Encrypted headers cannot be read without a password libarchive
        // does not take for RAR.
        error = QString::fromUtf8(archive_error_string(a.get()));
        // Only a positive answer means encrypted entries were found; libarchive uses negative ones
        // for "not known" and "not supported".
        if (archive_read_has_encrypted_entries(a.get()) > 0)
            error = ZMText("ZMArcErrRarEncrypted");
        if (error.isEmpty())
            error = ZMText("ZMArcErrBadArchive");
        // Entries read before the failure are dropped, so a failed Open leaves an empty list.
        FEntries.clear();
        return false;
    }
    return true;
}

bool TLibArchiveReader::Extract(const QList<int> &indexes, TArcExtractSink &sink, QString &error)
{
    TArchivePtr a = OpenRar(FPath, error);
    if (!a)
        return false;
    // An empty index list means all entries; otherwise indexes out of range are ignored and
    // duplicates count once.
    std::vector<bool> wanted(size_t(FEntries.size()), indexes.isEmpty());
    for (int index : indexes)
        if (index >= 0 && index < FEntries.size())
            wanted[size_t(index)] = true;
    const quint64 total = [&] {
        quint64 sum = 0;
        for (int i = 0; i < FEntries.size(); ++i)
            sum += wanted[size_t(i)] ? FEntries[i].Size : 0;
        return sum;
    }();
    quint64 done = 0;
    std::vector<char> buffer(1 << 18);
    archive_entry *e = nullptr;
    for (int index = 0; index < FEntries.size(); ++index) {
        const int status = archive_read_next_header(a.get(), &e);
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            error = ZMText("ZMArcErrBadArchive");
            return false;
        }
        // The data need not be read here: the next header call steps over it.
        if (!wanted[size_t(index)])
            continue;
        const TSinkAnswer answer = sink.BeginEntry(index);
        if (answer == TSinkAnswer::Abort) {
            error = ZMText("ZMArcErrEAborted");
            return false;
        }
        if (answer == TSinkAnswer::Skip) {
            sink.EndEntry(arOK);
            continue;
        }
        // Encrypted entries end with their own result and the walk goes on. Their size stays in
        // total but never reaches done, so progress can finish below total.
        if (FEntries[index].Encrypted) {
            sink.EndEntry(arEncryptionUnsupported);
            continue;
        }
        int result = arOK;
        for (;;) {
            const la_ssize_t got = archive_read_data(a.get(), buffer.data(), buffer.size());
            if (got == 0)
                break;
            // Damaged data fails this entry alone: the sink learns it from EndEntry, and Extract
            // can still return true.
            if (got < 0) {
                result = arDataError;
                break;
            }
            done += quint64(got);
            if (!sink.Write(buffer.data(), got) || !sink.Progress(done, total)) {
                // The entry was begun, so it is ended before leaving; an Abort from BeginEntry
                // gets no EndEntry.
                sink.EndEntry(arUnexpectedEnd);
                error = ZMText("ZMArcErrEAborted");
                return false;
            }
        }
        sink.EndEntry(result);
    }
    return true;
}
