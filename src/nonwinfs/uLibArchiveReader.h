#pragma once
// RAR archives through libarchive: the archive library lists RAR without its
// codec, so reading RAR4 and RAR5 (unencrypted) goes through libarchive
// instead. Encrypted data is refused with the reason.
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
