#pragma once
// RAR archives through libarchive: the archive library lists RAR without its
// codec, so reading RAR4 and RAR5 (unencrypted) goes through libarchive
// instead. Encrypted data is refused with the reason. The reader lives in the
// archive module (platform/uModules.h): libarchive and the libraries it pulls
// in stay unmapped until a RAR archive is opened.
#include "nonwinfs/uArchiveReader.h"

class TLibArchiveReader final : public TArcReader
{
public:
    bool Open(const QString &path, const TArcPasswordAsk &askPassword, QString &error) override;
    const QList<TArcEntry> &Entries() const override { return FEntries; }
    bool Extract(const QList<int> &indexes, TArcExtractSink &sink, QString &error) override;

private:
    QString FPath;
    QList<TArcEntry> FEntries;
};

extern "C" {
// The module's entry: a new reader, owned by the caller.
TArcReader *ZMNewLibArchiveReader();
}
